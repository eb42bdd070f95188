// What an annotation state reported, as text, for comparing two runs of the
// concept annotation in tests.
#pragma once
#include <stdint.h>

#include <string>

#include "search/qa/records/annotations.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"

// Each reported annotation in order as "unit/context: words|"; with
// concept_hits, each concept's name and hit count follow.
inline std::string annotation_log_text(const annotation_state* s, bool concept_hits) {
  const uint32_t end_of_words = 100000001;
  std::string out;
  for (int32_t i = 0; i < s->log_count; i++) {
    uint32_t k = (uint32_t)i;
    uint32_t sequence = (uint32_t)get_int_array(s->log_sequences, k);
    out += std::to_string(get_int_array(s->log_documents, k)) + "/" + std::to_string(get_int_array(s->log_offsets, k)) +
           ":";
    for (uint32_t w = (uint32_t)get_int_array(s->sequence_offsets, sequence);
         (uint32_t)get_int_array(s->sequence_words, w) != end_of_words; w++)
      out += " " + std::to_string(get_int_array(s->sequence_words, w));
    out += "|";
  }
  if (concept_hits)
    for (int32_t c = 0; c < s->concept_count; c++)
      out += std::string(get_d_strings(nullptr, s->concept_names, (uint32_t)c)) + "=" +
             std::to_string(get_int_array(s->concept_hits, (uint32_t)c)) + " ";
  return out;
}

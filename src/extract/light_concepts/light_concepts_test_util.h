// A hand-built light concept object for the tests, the fuzz seeds, the
// allocation sweep and the benchmark.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "extract/light_concepts/light_concepts.h"

namespace light_concepts_test {

// An object of the named concepts and patterns (concept indexes per pattern),
// with words and "/" in one token; no dictionary or automaton yet.
inline light_concepts* make(const std::vector<std::string>& concepts,
                            const std::vector<std::vector<uint32_t>>& patterns) {
  light_concepts* s = new_light_concepts();
  s->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9/]");
  d_strings* names = new_d_strings(4);
  for (const std::string& c : concepts) append_d_strings(names, c.c_str());
  s->concept_count = (uint32_t)concepts.size();
  s->concept_names = new_static_d_strings(s->concept_count, names);
  free_d_strings(names, 0);
  s->pattern_count = (uint32_t)patterns.size();
  s->pattern_concept_counts = (uint32_t*)alloc_mem(4 * patterns.size());
  s->pattern_concepts = new_builder_static_int_lists(s->pattern_count);
  for (size_t p = 0; p < patterns.size(); p++) {
    s->pattern_concept_counts[p] = (uint32_t)patterns[p].size();
    add_list_static_int_lists(s->pattern_concepts, patterns[p].data(), (uint32_t)patterns[p].size());
  }
  finish_static_int_lists(s->pattern_concepts);
  return s;
}

}  // namespace light_concepts_test

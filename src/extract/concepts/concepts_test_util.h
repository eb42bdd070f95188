// A hand-built concept set and its memory image, for the concept set tests,
// the fuzz seeds, the allocation sweep and the benchmark.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "extract/concepts/concepts.h"
#include "extract/normalizer/normalizer.h"
#include "extract/concepts/concepts_image_layout.h"
#include "extract/extraction_data/qx_data_test_util.h"

namespace concepts_test {

// A one-text attribute table.
inline static_d_strings* one_text_table(const char* text) {
  d_strings* l = new_d_strings(1);
  append_d_strings(l, text);
  static_d_strings* t = new_static_d_strings(1, l);
  free_d_strings(l, 0);
  return t;
}

// Concepts n (names "Top/A", "Top/A/B", "C", then "G<i>" up to n - 1 and the
// relation concept "R" last), their offsets, name index and children; levels
// and the relation text; the extraction data sample; Author and Query tables;
// a default context of match type 2.
inline concepts* sample_set(uint32_t n = 4, bool with_extraction = true) {
  if (n < 4) n = 4;
  concepts* s = new_concepts();
  std::vector<std::string> names = {"Top/A", "Top/A/B", "C"};
  for (uint32_t i = 3; i + 1 < n; i++) names.push_back("G" + std::to_string(i));
  names.push_back("R");
  std::string bytes;
  s->leaf_offsets = new_int_array(n);
  s->full_offsets = new_int_array(n);
  hash_string* index = new_hash_string(2 * n + 1, 0);
  for (uint32_t i = 0; i < n; i++) {
    size_t slash = names[i].rfind('/');
    set_int_array(s->full_offsets, i, (int32_t)bytes.size());
    set_int_array(s->leaf_offsets, i, (int32_t)(bytes.size() + (slash == std::string::npos ? 0 : slash + 1)));
    set_hash_string(index, names[i].c_str(), i);
    set_hash_string(index, names[i].substr(slash == std::string::npos ? 0 : slash + 1).c_str(), i);
    bytes.append(names[i]).push_back('\0');
  }
  s->nb_concepts = n;
  s->concept_names = new_d_string(bytes.size());
  set_bytes_d_string(s->concept_names, bytes.data(), bytes.size());
  s->name_index = new_static_hash_string(index);
  free_hash_string(index);
  static_int_lists* kids = new_builder_static_int_lists(n);
  const uint32_t top[] = {1}, none[] = {QB_ABSENT};
  for (uint32_t i = 0; i < n; i++) add_list_static_int_lists(kids, i == 0 ? top : none, 1);
  finish_static_int_lists(kids);
  s->children = kids;
  s->relation_index = new_hash_string(7, 0);
  set_hash_string(s->relation_index, "R", 0);
  s->relation_texts = new_d_string(8);
  set_bytes_d_string(s->relation_texts, "A,B\0", 4);
  s->max_level = 2;
  s->concept_levels = new_hash_string(7, 0);
  set_hash_string(s->concept_levels, "A", 1);
  set_hash_string(s->concept_levels, "B", 2);
  if (with_extraction) s->extraction = qx_test::sample(nullptr);
  s->attributes[CONCEPTS_ATTR_AUTHOR] = one_text_table("ann");
  s->attributes[CONCEPTS_ATTR_QUERY] = one_text_table("q1");
  s->default_context = new_concepts_context();
  set_match_type_concepts_context(s->default_context, 2);
  s->ref_count = 1;
  return s;
}

// Drops the members of the sample extraction data that have no image form
// here (its level automaton and normalizer), so a set can be laid out.
inline void strip_for_image(concepts* s) {
  qx_data* d = s->extraction;
  if (!d) return;
  for (uint32_t i = 0; i < d->nb_levels; i++) {
    if (d->level_automata && d->level_automata[i]) release_fso_for_owner(d->level_automata[i], 0);
    if (d->level_automata) d->level_automata[i] = nullptr;
  }
  for (uint32_t i = 0; i < d->nb_patterns; i++) {
    if (d->normalizers && d->normalizers[i]) free_normalizer(d->normalizers[i], 0);
    if (d->normalizers) d->normalizers[i] = nullptr;
  }
}

// The text of concept i's full name.
inline std::string full_name(concepts* s, uint32_t i) {
  return s->concept_names->buf + get_int_array(s->full_offsets, i);
}
inline std::string leaf_name(concepts* s, uint32_t i) {
  return s->concept_names->buf + get_int_array(s->leaf_offsets, i);
}

}  // namespace concepts_test

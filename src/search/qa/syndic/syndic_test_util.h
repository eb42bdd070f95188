// A synonym dictionary built in code for the tests: a concept set with
// PERSON ("john smith", "mary"), words and concept names as elements, keys in
// a one-band automaton and packed entries.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fsobject.h"
#include "search/qa/syndic/syndic.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_term_test_util.h"
#include "scratch_dir.h"

namespace syndic_test {

struct entry {
  std::vector<std::string> key;
  uint32_t class_index;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (canonical position, key position)
  std::string info;
};

struct dictionary_plan {
  std::vector<entry> entries;
  std::vector<std::vector<uint32_t>> classes;             // member entry indexes by class
  std::vector<std::vector<std::string>> canonical;        // by class
  uint32_t person_weight = 2500;
  std::vector<std::string> not_terms;                     // elements never search terms
};

inline void put_word(std::string& bytes, uint32_t v) {
  for (int i = 0; i < 4; i++) bytes.push_back((char)(v >> (8 * i)));
}

// The dictionary of the plan (count 0).
inline syndic_dictionary* dictionary(const scratch_dir& dir, const dictionary_plan& plan) {
  syndic_dictionary* d = new_syndic_dictionary();
  d->concept_set = concepts_test::term_set(dir, {"PERSON"}, {"john/smith,0", "mary,0"});
  d->concept_set->ref_count = 0;
  d->context = new_concepts_context();
  d->weights = new_hash_string(10, 0);
  set_hash_string(d->weights, "PERSON", plan.person_weight);
  set_hash_string(d->weights, "UNUSED", 0);
  alph_o* a = init_alp_dic_d143(new_alp_dic_d143(100));
  add_ref_alph_o(a);  // the dictionary's own reference
  d->elements = a;
  auto id = [&](const std::string& text) { return a->add(a, text.c_str()); };
  d->keys = new_fso_from_alphs(1, &a, 1);
  d->entry_offsets = new_int_array(10);
  std::string bytes;
  for (uint32_t e = 0; e < plan.entries.size(); e++) {
    const entry& x = plan.entries[e];
    set_int_array(d->entry_offsets, e, (int32_t)bytes.size());
    std::vector<uint32_t> path;
    put_word(bytes, (uint32_t)x.key.size());
    for (const std::string& k : x.key) {
      path.push_back(id(k));
      put_word(bytes, path.back());
    }
    path.push_back(QB_LIST_END);
    add_path_fso(d->keys, 0, path.data(), e + 1);
    put_word(bytes, x.class_index);
    put_word(bytes, (uint32_t)x.pairs.size());
    for (auto [c, k] : x.pairs) {
      put_word(bytes, c);
      put_word(bytes, k);
    }
    put_word(bytes, (uint32_t)x.info.size());
    bytes += x.info;
  }
  d->entry_count = (uint32_t)plan.entries.size();
  d->entry_bytes = new_d_string(bytes.size() + 1);
  set_bytes_d_string(d->entry_bytes, bytes.data(), bytes.size());
  d->class_sizes = new_int_array(10);
  d->class_starts = new_int_array(10);
  d->class_members = new_int_array(10);
  d->canonical_offsets = new_int_array(10);
  d->canonical_items = new_int_array(10);
  uint32_t members = 0, items = 0;
  for (uint32_t c = 0; c < plan.classes.size(); c++) {
    set_int_array(d->class_sizes, c, (int32_t)plan.classes[c].size());
    set_int_array(d->class_starts, c, (int32_t)members);
    for (uint32_t m : plan.classes[c]) set_int_array(d->class_members, members++, (int32_t)m);
    set_int_array(d->canonical_offsets, c, (int32_t)items);
    for (const std::string& t : plan.canonical[c]) set_int_array(d->canonical_items, items++, (int32_t)id(t));
    set_int_array(d->canonical_items, items++, (int32_t)QB_LIST_END);
  }
  d->not_a_term = new_d_string(10);
  for (const std::string& t : plan.not_terms) {
    uint32_t i = id(t);
    put_char_d_string(d->not_a_term, i, 1);
    if (d->not_a_term->len <= i) set_len_d_string(d->not_a_term, i + 1);
  }
  return d;
}

// Class 0 (canonical "where PERSON born"): entry 0 "where PERSON born"
// (identity), entry 1 "birthplace of PERSON" ("of" optional, "born" without
// counterpart), entry 2 "when PERSON born" (lacks "where": never generated),
// and a member index past the entries. Class 1: entry 3 "where john smith
// born", words only.
inline dictionary_plan birthplace(bool with_concept_key = true, const std::string& info = "[TYPE:AFF],[X:Y]") {
  dictionary_plan s;
  s.entries.push_back({{"where", "PERSON", "born"}, 0, {{0, 0}, {1, 1}, {2, 2}}, info});
  s.entries.push_back({{"birthplace", "of", "PERSON"}, 0, {{0, 0}, {SYNDIC_OPTIONAL, 1}, {1, 2}, {2, SYNDIC_NOT_A_TERM}}, info});
  s.entries.push_back({{"when", "PERSON", "born"}, 0, {{0, SYNDIC_OPTIONAL}, {1, 1}, {2, 2}}, info});
  s.entries.push_back({{"where", "john", "smith", "born"}, 1, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, "[TYPE:WORDS]"});
  if (!with_concept_key) s.entries[0].key = {"nowhere"};
  s.classes = {{0, 1, 2, 99}, {3}};
  s.canonical = {{"where", "PERSON", "born"}, {"where", "john", "smith", "born"}};
  s.not_terms = {"of"};
  return s;
}

}  // namespace syndic_test

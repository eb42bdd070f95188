// Hand-made classifiers for the tests and the fuzz seeds.
#pragma once
#include <string.h>

#include <string>
#include <vector>

#include "containers/hash/hash_long.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "unicode/unicode_db/case_mapping.h"

namespace li_classifier_test {


// The length is not kept with the block, so whoever stores the result must set the matching count
// field by hand.
inline uint32_t* words(std::vector<uint32_t> v) {
  uint32_t* a = (uint32_t*)alloc_mem(v.size() * 4);
  memcpy(a, v.data(), v.size() * 4);
  return a;
}

// Copies by size, so NULs inside s survive, and adds one NUL at the end: "a" takes 2 bytes.
inline char* bytes(const std::string& s) {
  char* b = (char*)alloc_mem(s.size() + 1);
  memcpy(b, s.data(), s.size());
  b[s.size()] = 0;
  return b;
}

// The builder is told the number of lists up front, and they are added in order before the
// finishing call.
inline static_int_lists* lists(const std::vector<std::vector<uint32_t>>& l) {
  static_int_lists* t = new_builder_static_int_lists((uint32_t)l.size());
  for (auto& v : l) add_list_static_int_lists(t, v.data(), (uint32_t)v.size());
  finish_static_int_lists(t);
  return t;
}

// Info strings for values 0..n-1 of a dictionary.
inline fpat_values* infos(const std::vector<std::string>& texts) {
  // Each offset is taken before its text is appended, and each text keeps its own NUL. For
  // "0:x,1:y" and "0:z" the offsets are 0 and 8 and info_size is 12.
  fpat_values* v = new_fpat_values();
  std::string all;
  std::vector<uint32_t> offsets;
  for (auto& t : texts) offsets.push_back((uint32_t)all.size()), all += t, all.push_back('\0');
  v->compressed = 0;
  v->info_size = (uint32_t)all.size();
  v->info_text = (char*)alloc_mem(all.size());
  memcpy(v->info_text, all.data(), all.size());
  v->nb_infos = (uint32_t)texts.size();
  v->info_offsets = words(offsets);
  return v;
}

// Hangs the info table on a hand-built dictionary; info needs one text for each key.
inline fpat* dictionary(const std::vector<std::string>& keys, const std::vector<std::string>& info) {
  fpat* d = fpat_test::hand_built(keys);
  d->values = infos(info);
  return d;
}

// Concepts 0 PERSON, 1 ANIMAL. Concept sets {0}, {0,1}. Plain keys
// "/big/dog/" -> set 1, "/dog/" -> set 0. Entries: 0 an annotated term
// "/The/big/" of PERSON with one export group of ANIMAL ("a"); 1 a REGEX:
// entry of ANIMAL. Entry sets {0}, {1}. Regex union: "big dog", "g do", "dog"
// and "ab", "bc", all of entry set 1.
inline li_classifier* sample() {
  li_classifier* c = new_li_classifier();
  d_strings* names = new_d_strings(2);
  append_d_strings(names, "PERSON");
  append_d_strings(names, "ANIMAL");
  c->concept_count = 2;
  c->concept_names = new_static_d_strings(2, names);
  free_d_strings(names, 0);
  c->concept_set_count = 2;
  // The sizes repeat the lengths of the lists on the next line, 1 for {0} and 2 for {0, 1}, so
  // change both together.
  c->concept_set_sizes = words({1, 2});
  c->concept_set_members = lists({{0}, {0, 1}});
  c->plain_dictionary = dictionary({"/big/dog/", "/dog/"}, {"0:x,1:y", "0:z"});
  c->plain_key_count = 2;
  // Key 0 uses set 1, which holds concepts 0 and 1, so its info "0:x,1:y" has a piece for both;
  // key 1 uses set 0 and has only "0:z".
  c->plain_key_sets = words({1, 0});
  c->entry_set_count = 2;
  c->entry_set_sizes = words({1, 1});
  c->entry_set_members = lists({{0}, {1}});
  c->entry_count = 2;
  c->entry_concepts = words({0, 1});
  c->entry_group_counts = words({1, 0});
  // Entry 0 owns group words 0 to 4 and entry 1 starts at word 5. Both runs end in QB_ABSENT, so
  // entry 1, with no groups, still takes one word.
  c->entry_group_starts = words({0, 5});
  c->group_word_count = 6;
  c->group_words = words({1, 0, 1, 1, QB_ABSENT, QB_ABSENT});
  // This size counts the closing NUL that bytes() adds, while group_kind_size below leaves it out.
  c->token_text_size = 2;
  c->token_texts = bytes("a");
  c->group_kind_size = 1;
  c->group_kinds = (uint8_t*)bytes("0");
  // Entry 0 starts at kind 0; entry 1 has no groups and so no start.
  c->entry_kind_starts = words({0, QB_ABSENT});
  c->annotated_dictionary = dictionary({"/The/big/"}, {"0:t"});
  c->annotated_key_count = 1;
  c->annotated_key_sets = words({0});
  c->regex_automaton = fpat_test::trie({"big dog", "g do", "dog", "ab", "bc"}, {2, 2, 2, 2, 2});
  c->regex_info_count = 2;
  // Both starts are 0, so the two values share the text "1:r", whose 4 bytes include the NUL.
  c->regex_info_starts = words({0, 0});
  c->regex_info_size = 4;
  c->regex_infos = bytes("1:r");
  return c;
}

// Everything sample() has, plus folded parts and every component.
inline li_classifier* full_sample() {
  // Builds on the record from sample(), so a change to the concepts or sets there also reaches the
  // folded parts added here.
  li_classifier* c = sample();
  c->folded_plain_dictionary = dictionary({"/big/dog/"}, {"1:f"});
  c->folded_plain_key_count = 1;
  c->folded_plain_key_sets = words({0});
  c->folded_regex_automaton = fpat_test::trie({"cat"}, {2});
  c->folded_concepts = new_hash_long(11);
  set_hash_long(c->folded_concepts, 7, 1);
  c->folded_concept_count = 1;
  c->folded_suffix = new_copy_d_string("_I");
  c->priorities = new_hash_long(11);
  set_hash_long(c->priorities, 7, 3);
  c->tokenizer = new_charset_from_str_tokenizer_o("[a-zA-Z]");
  c->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
  c->paragraph_tokenizer = build_from_config_str_sentence_tkzo("\n", nullptr);
  c->case_semantic = fpat_test::sample_cases();
  c->case_mapping = new_case_mapping();
  return c;
}

}  // namespace li_classifier_test

// Allocation failures while rule classifiers are read: a clean failure or a
// complete classifier at every failure point.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "oom_sweep.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "rules/rule_classifier/li_classifier.h"
#include "rules/rule_classifier/li_classifier_test_util.h"

namespace {

using oom::stream_loader;
using oom::sweep;

std::string form_of(li_classifier* c) {
  FILE* f = tmpfile();
  write_li_classifier(f, c);
  release_file_cookies(f);
  std::string s = (fflush(f), rewind(f), read_rest(f));
  fclose(f);
  return s;
}

TEST(OutOfMemory, RuleClassifierReader) {
  li_classifier* c = li_classifier_test::full_sample();
  // The case mapping's own reader has its own sweep; its 70000-entry tables would make this one slow.
  release_case_mapping(c->case_mapping, 0);
  c->case_mapping = nullptr;
  sweep("read_li_classifier",
        stream_loader<li_classifier>(form_of(c), read_li_classifier,
                                     [](FILE* f, li_classifier* x) { write_li_classifier(f, x); },
                                     [](li_classifier* x) { free_li_classifier(x, 0); }));
  free_li_classifier(c, 0);
}

// A builder holding plain and annotated terms.
li_classifier_builder* filled_builder() {
  li_classifier_builder* b = new_li_classifier_builder();
  set_tokenizer_li_classifier_builder(b, new_charset_from_str_tokenizer_o("[a-zA-Z]"));
  hash_string* ids = new_hash_string(11, 0);
  set_hash_string(ids, "PERSON", 7);
  set_hash_string(ids, "LOW", 8);
  b->concept_alphabet = new_alph_o_hash_string(ids);
  set_priority_li_classifier_builder(b, "PERSON", 3);
  // Plain and annotated terms: each dictionary costs two whole incremental builds per failure point.
  const char* entries[][2] = {{"PERSON", "big dog,x"}, {"LOW", "big dog,y"}, {"PERSON", "[export=LOW:a b;coref=d] dog,t"}};
  for (auto& e : entries) add_classifier_entry_li_classifier_builder(b, e[0], e[1]);
  return b;
}

// What a classifier does with one text: every match with its sets' members.
std::string behaviour(li_classifier* c) {
  const char* text = "The big dog big cat";
  const char* tokens = "The/big/dog/big/cat";
  const char* folded_tokens = "the/big/dog/big/cat";
  int_array* text_map = new_int_array(32);
  int_array* token_map = new_int_array(32);
  uint32_t token = 0;
  set_int_array(token_map, 0, 0);
  for (uint32_t i = 0; tokens[i]; i++) {
    set_int_array(text_map, i, (int32_t)token);
    if (tokens[i] == '/') token++;
    set_int_array(token_map, i + 1, (int32_t)token);
  }
  set_int_array(token_map, (uint32_t)strlen(tokens) + 1, (int32_t)token + 1);
  scratch_pool* sp = new_scratch_pool();
  li_classifier_matches* m = new_li_classifier_matches();
  match_text_li_classifier(m, text, text, tokens, text_map, token_map, folded_tokens, token_map, nullptr, nullptr,
                           nullptr, c, sp);
  std::string out;
  for (uint32_t i = 0; i < m->concept_match_count; i++) {
    out += "C" + std::to_string(m->concept_firsts[i]) + "-" + std::to_string(m->concept_lasts[i]) + ":" +
           get_concept_info_li_classifier_matches(nullptr, m, i) + "{";
    for (uint32_t k = 0; k < get_concept_set_size_li_classifier(c, m->concept_sets[i]); k++)
      out += std::to_string(get_concept_set_member_li_classifier(c, m->concept_sets[i], k)) + " ";
    out += "}";
  }
  for (uint32_t i = 0; i < m->entry_match_count; i++) {
    uint32_t set = m->entry_sets[i];
    out += "E" + std::to_string(m->entry_firsts[i]) + "-" + std::to_string(m->entry_lasts[i]) + ":" +
           get_entry_info_li_classifier_matches(nullptr, m, i) + "{";
    for (uint32_t k = 0; k < get_entry_set_size_li_classifier(c, set); k++) {
      uint32_t e = get_entry_set_member_li_classifier(c, set, k);
      out += std::to_string(e) + "/" + std::to_string(get_group_count_li_classifier(c, e)) + " ";
    }
    out += "}";
  }
  out += "P" + std::to_string(get_priority_li_classifier(c, 7)) + "I" +
         std::to_string(is_case_insensitive_li_classifier(c, 8));
  free_li_classifier_matches(m);
  release_scratch_pool(sp, 0);
  free_array(text_map);
  free_array(token_map);
  return out;
}

}  // namespace

// The build from a filled builder (made with every allocation allowed): a
// clean failure, or a classifier that matches as one built without failure.
TEST(OutOfMemory, RuleClassifierBuild) {
  oom::loader l = {[]() -> void* {
                     int64_t limit = counting_hooks::succeed_first;
                     uint64_t before = counting_hooks::allocs;
                     counting_hooks::succeed_first = -1;
                     li_classifier_builder* b = filled_builder();
                     if (limit >= 0) counting_hooks::succeed_first = limit + (int64_t)(counting_hooks::allocs - before);
                     li_classifier* c = build_from_builder_li_classifier(b, b->work);
                     counting_hooks::succeed_first = -1;
                     free_li_classifier_builder(b, 0);
                     return c;
                   },
                   [](void* c) { return behaviour((li_classifier*)c); },
                   [](void* c) { free_li_classifier((li_classifier*)c, 0); }};
  // Each point rebuilds the whole classifier (about 0.4 s under the sanitizers):
  // a lighter sample keeps the test within its minute.
  EXPECT_GT(sweep("build_from_builder_li_classifier", l, 30, 70), 50u);
}

/*
 * Checks what a stemming entry leaves in a builder whose language package holds a user word list:
 * the key symbol, the classifier entries and the stored term. A single test runs the calls in
 * sequence on one builder, and later steps depend on the entries and the error list left by
 * earlier ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_build/li_translate.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "extract/language_pkg/language_pkg.h"
#include "scratch_dir.h"
#include "test_support.h"

TEST(StemInt, WithUserListPackage) {
  capture_errors errors;
  scratch_dir dir;
  std::string users = dir.path + "/users.txt";
  ASSERT_TRUE(write_file_text(users, "run:runs,ran\n"));
  language_pkg* p = new_language_pkg();
  ASSERT_EQ(add_user_language_pkg(p, users.c_str()), 1u);
  li_builder* b = new_li_builder();
  set_tokenizer_li_classifier_builder(b->classifier_builder, new_charset_from_str_tokenizer_o("[^ \t\n]"));
  li_builder_engine* e = new_li_builder_engine();
  set_language_pkg_li_builder(b, p);
  d_string_holder key;
  EXPECT_EQ(update_stemming_entry_li_builder(key.s, "run", "V", 0, b, e), 0);
  // The key is the word, CJS, the case flag, TAG and the tag letter, here run + CJS + 0 + TAG + V.
  EXPECT_EQ(key.text(), "runCJS0TAGV");
  EXPECT_EQ(b->language_context->letter_mode, 1);
  EXPECT_EQ(b->language_context->filter_letter, 'V');
  uint32_t n = b->classifier_builder->entry_count + b->classifier_builder->plain_entry_count;
  // Matches run and its two listed forms.
  EXPECT_EQ(n, 3u);
  d_string_holder term;
  str_alph_o(b->alphabet, term.s, find_hash_long(find_alph_o(b->alphabet, "runCJS0TAGV"), b->stemming_map));
  EXPECT_EQ(term.text(), "run@V");
  EXPECT_EQ(update_stemming_entry_li_builder(key.s, "run", "V", 0, b, e), 0);
  // Repeating the same entry adds nothing.
  EXPECT_EQ(b->classifier_builder->entry_count + b->classifier_builder->plain_entry_count, n);
  EXPECT_EQ(update_stemming_entry_li_builder(key.s, "run", "X", 0, b, e), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unknown X tag in the stemming rule");
  EXPECT_EQ(update_stemming_entry_li_builder(key.s, "Walk", "", 1, b, e), 1);
  // Flag 1 and an empty tag leave nothing behind TAG.
  EXPECT_EQ(key.text(), "WalkCJS1TAG");
  EXPECT_EQ(is_case_insensitive_li_builder(b, "WalkCJS1TAG"), 1u);
  add_concept_rule_li_builder(b, "C", "run@n", "", 0);
  build_from_concept_sequence_li_builder(b, "C", "run@n", 0, 0, 100000000, e);
  // Position 2 holds the first word, behind two node codes. The lower-case tag n has become N.
  EXPECT_EQ(get_int_array(b->labels, 2), (int32_t)find_alph_o(b->alphabet, "runCJS0TAGN"));
  free_li_builder_engine(e, 0);
  free_li_builder(b, 0);
}

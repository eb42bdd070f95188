/*
 * Checks the parser of FSO, SCRAMBLE and EXACT texts, the lookup of substitutions, the marking of
 * concept words and the writer of SCRAMBLE texts. Parsed results are read back through counts and
 * two-dimensional arrays, indexed by position and alternative for SCRAMBLE and by row and position
 * for EXACT. Several texts are often parsed into one object in turn, so the counts checked must
 * come from the latest parse and not from an earlier one. The writer test feeds its own output to
 * the parser, which ties the two formats together.
 */
#include "search/qa/transform/transformation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

// Owns the parse result for one test. A failed ASSERT returns from the test body at once, and the
// destructor still frees p then.
struct parsed {
  parsed_transformation* p = new_parsed_transformation();
  ~parsed() { free_parsed_transformation(p); }
  std::string name(uint32_t pos, uint32_t alt) const { return get_d_strings_2d(p->names, pos, alt); }
  std::string word(uint32_t row, uint32_t pos) const { return get_d_strings_2d(p->words, row, pos); }
};

TEST(Transformation, FsoTextIsKindThreeWithoutReadingTheRest) {
  parsed t;
  // The open brackets would be malformed in any bracketed form, yet the answer is 1: the prefix
  // alone decides.
  EXPECT_EQ(parse_transformation(t.p, "FSO[NB_STATES=((("), 1);
  EXPECT_EQ(t.p->kind, TRANSFORMATION_FSO);
  EXPECT_EQ(parse_transformation(t.p, "FSO["), 1);
  EXPECT_EQ(t.p->kind, TRANSFORMATION_FSO);
}

TEST(Transformation, ScrambleTexts) {
  parsed t;
  // No items at all is a well-formed text with zero positions, not a failure.
  ASSERT_EQ(parse_transformation(t.p, "SCRAMBLE[]"), 1);
  EXPECT_EQ(t.p->kind, TRANSFORMATION_SCRAMBLE);
  EXPECT_EQ(t.p->position_count, 0);

  ASSERT_EQ(parse_transformation(t.p, "SCRAMBLE[<a,0>,(<b,0>|<c,1>)]"), 1);
  EXPECT_EQ(t.p->kind, TRANSFORMATION_SCRAMBLE);
  // The kept text starts after "SCRAMBLE[" and still includes the closing "]".
  EXPECT_EQ(std::string(t.p->text->buf), "<a,0>,(<b,0>|<c,1>)]");
  ASSERT_EQ(t.p->position_count, 2);
  // A bare item is a position with one alternative, while the group in parentheses is one position
  // with two.
  EXPECT_EQ(get_int_array(t.p->alternative_counts, 0), 1);
  EXPECT_EQ(get_int_array(t.p->alternative_counts, 1), 2);
  EXPECT_EQ(t.name(0, 0), "a");
  EXPECT_EQ(t.name(1, 0), "b");
  EXPECT_EQ(t.name(1, 1), "c");
  // The number is the part after the comma: "<b,0>" sits at position 1, alternative 0, and "<c,1>"
  // at position 1, alternative 1.
  EXPECT_EQ(get_int_array_2d(t.p->numbers, 1, 0), 0);
  EXPECT_EQ(get_int_array_2d(t.p->numbers, 1, 1), 1);
  EXPECT_EQ(get_int_array_2d(t.p->presence, 1, 1), 1);

  // An empty group is a position without alternatives; the text may end without "]".
  ASSERT_EQ(parse_transformation(t.p, "SCRAMBLE[(),<PERSON_,1>"), 1);
  // The empty group still takes index 0, so the item after it is found at position 1.
  ASSERT_EQ(t.p->position_count, 2);
  EXPECT_EQ(get_int_array(t.p->alternative_counts, 0), 0);
  EXPECT_EQ(t.name(1, 0), "PERSON_");
}

TEST(Transformation, ExactRowsWithOptionalWords) {
  parsed t;
  // "|" parts rows and "/" parts positions, so this text gives rows of three and one. The optional
  // word is stored as "is", without its marks.
  ASSERT_EQ(parse_transformation(t.p, "EXACT[who/(is,?)/x|y]"), 1);
  EXPECT_EQ(t.p->kind, TRANSFORMATION_EXACT);
  ASSERT_EQ(t.p->row_count, 2);
  EXPECT_EQ(get_int_array(t.p->row_lengths, 0), 3);
  EXPECT_EQ(get_int_array(t.p->row_lengths, 1), 1);
  EXPECT_EQ(t.word(0, 0), "who");
  EXPECT_EQ(t.word(0, 1), "is");
  EXPECT_EQ(t.word(0, 2), "x");
  EXPECT_EQ(t.word(1, 0), "y");
  // For EXACT rows, numbers holds 1 at an optional word and 0 elsewhere, while presence holds 0 at
  // an optional word and 10 at a required one.
  const int32_t optional[] = {0, 1, 0};
  for (uint32_t i = 0; i < 3; i++) {
    EXPECT_EQ(get_int_array_2d(t.p->numbers, 0, i), optional[i]) << i;
    EXPECT_EQ(get_int_array_2d(t.p->presence, 0, i), optional[i] ? 0 : 10) << i;
  }
  // Two "|" in a row make a row without positions.
  ASSERT_EQ(parse_transformation(t.p, "EXACT[a||b]"), 1);
  ASSERT_EQ(t.p->row_count, 3);
  EXPECT_EQ(get_int_array(t.p->row_lengths, 1), 0);
  EXPECT_EQ(t.p->substitution_count, 0);
}

TEST(Transformation, SubstitutionsAfterJunk) {
  parsed t;
  // The bytes between the rows and the block are skipped. In the block, "x" is the pattern and
  // "y,z" lists its alternatives.
  ASSERT_EQ(parse_transformation(t.p, "EXACT[a]junk[s/x/y,z]"), 1);
  EXPECT_EQ(t.p->row_count, 1);
  ASSERT_EQ(t.p->substitution_count, 1);
  d_strings* out = new_d_strings(4);
  EXPECT_EQ(find_substitution_transformation(out, "x", t.p), 2u);
  EXPECT_STREQ(get_d_strings(nullptr, out, 0), "y");
  EXPECT_STREQ(get_d_strings(nullptr, out, 1), "z");
  // "y" occurs only as an alternative, and alternatives are not searched; the empty word matches
  // no pattern either.
  EXPECT_EQ(find_substitution_transformation(out, "y", t.p), 0u);
  EXPECT_EQ(find_substitution_transformation(out, "", t.p), 0u);
  // The first matching block wins; a block without "/" has no alternatives.
  ASSERT_EQ(parse_transformation(t.p, "EXACT[a][s/x/1][s/x/2,3][s/q"), 1);
  // Each block counts, including the repeated pattern and the unclosed last one.
  ASSERT_EQ(t.p->substitution_count, 3);
  EXPECT_EQ(find_substitution_transformation(out, "x", t.p), 1u);
  EXPECT_STREQ(get_d_strings(nullptr, out, 0), "1");
  EXPECT_EQ(find_substitution_transformation(out, "q", t.p), 0u);
  free_d_strings(out, 0);
}

TEST(Transformation, MalformedTextsGiveZeroWithinBounds) {
  const char* texts[] = {
      "",                    // no prefix
      "SCRAMBLE",            // prefix cut
      "scramble[<a,0>]",     // prefix case
      "SCRAMBLE[<a,0>",      // ended by the end of the text: well formed
      "SCRAMBLE[<a>]",       // no comma
      "SCRAMBLE[<a,x>]",     // number not decimal
      "SCRAMBLE[<a,0]",      // no ">"
      "SCRAMBLE[(<a,0>|]",   // group cut
      "SCRAMBLE[(<a,0>",     // group never closed
      "SCRAMBLE[<a,0>;<b,1>]",  // wrong separator
      "SCRAMBLE[x]",         // item of no form
      "EXACT[(a]",           // optional word without ",?)"
      "EXACT[(a,?]",         // ",?)" cut
      "EXACT[a/(b,?)c]",     // bytes after an optional word
      "EXACT[a]junk[s/",     // block cut at its pattern
  };
  // Runs parallel to texts, so a new case needs an entry at the same index in both. The last text
  // gives 1 because its rows were complete before the block was cut.
  const int32_t expected[] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // One object serves the whole loop: the last text must still parse after ten rejected ones in a
  // row.
  parsed t;
  for (size_t i = 0; i < sizeof texts / sizeof *texts; i++)
    EXPECT_EQ(parse_transformation(t.p, texts[i]), expected[i]) << texts[i];
  // A huge decimal saturates instead of overflowing.
  ASSERT_EQ(parse_transformation(t.p, "SCRAMBLE[<a,99999999999999999999999>]"), 1);
  EXPECT_EQ(get_int_array_2d(t.p->numbers, 0, 0), INT32_MAX);
}

TEST(Transformation, MarkConceptWord) {
  d_string_holder out;
  // Among these cases only a word made up wholly of capitals gains a "_". A small letter, a digit
  // or a "_" already there leaves the word as it is, and the empty word becomes "_".
  const std::pair<const char*, const char*> cases[] = {
      {"PERSON", "PERSON_"}, {"Person", "Person"}, {"", "_"}, {"A1", "A1"}, {"CITY_", "CITY_"}};
  for (const auto& [in, want] : cases) {
    mark_concept_word(out.s, in);
    EXPECT_EQ(out.text(), want) << in;
  }
}

TEST(Transformation, ScrambleWriterAndTermList) {
  term_list* terms = new_term_list();
  add_word_term_list(terms, "who");
  // The index is kept because a variant is attached to its term by index.
  uint32_t wrote = add_word_term_list(terms, "wrote");
  add_variant_term_list(terms, wrote, "write");
  // The first text of a concept ends at the comma, so "extra info" appears neither here nor in the
  // written text.
  add_concept_term_list(terms, "PERSON,extra info");
  EXPECT_FALSE(is_word_term_list(terms, 2));
  EXPECT_STREQ(get_first_term_list(terms, 2), "PERSON");
  transformation_holder* h = new_transformation_holder();
  // A last argument of 0 fills primary and leaves second_flag at 0; 1 fills second and sets the
  // flag. A term with variants is written as a group, and the number is 0 for words and 1 for
  // concepts.
  write_scramble_transformation(h, terms, 0);
  EXPECT_STREQ(h->primary->buf, "SCRAMBLE[<who,0>,(<wrote,0>|<write,0>),<PERSON,1>]");
  EXPECT_EQ(h->second_flag, 0);
  write_scramble_transformation(h, terms, 1);
  EXPECT_STREQ(h->second->buf, h->primary->buf);
  EXPECT_EQ(h->second_flag, 1);
  // What the writer writes reads back.
  parsed t;
  ASSERT_EQ(parse_transformation(t.p, h->primary->buf), 1);
  EXPECT_EQ(t.p->position_count, 3);
  EXPECT_EQ(t.name(1, 1), "write");
  EXPECT_EQ(get_int_array_2d(t.p->numbers, 2, 0), 1);

  clear_term_list(terms);
  EXPECT_EQ(terms->count, 0u);
  write_scramble_transformation(h, terms, 0);
  EXPECT_STREQ(h->primary->buf, "SCRAMBLE[]");
  // The cleared list is filled again, so the returned index is used instead of a fixed one. The
  // concept itself counts as its one variant.
  uint32_t i = add_concept_term_list(terms, "LOCATION");
  EXPECT_FALSE(is_word_term_list(terms, i));
  EXPECT_EQ(get_variant_count_term_list(terms, i), 1u);
  free_transformation_holder(h, 0);
  free_term_list(terms);
}

}  // namespace

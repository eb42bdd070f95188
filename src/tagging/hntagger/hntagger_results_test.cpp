// Tagging results: word accessors by index, reset, concept spans.
#include "tagging/hntagger/hntagger_results.h"

#include <gtest/gtest.h>

#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tokenizers/sentence/token_list.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tagging/hntagger/hntagger_test_util.h"
#include "test_support.h"

namespace {

// Fills results as tagging "The big dog barks ." would.
void fill(hntagger_results* r) {
  const char* text = "The big dog barks .";
  const char* words[] = {"The", "big", "dog", "barks", "."};
  const char* tags[] = {"xDT", "xJJ", "xNN", "xVB", "xPUN"};
  const char* canon[] = {"the", "big", "dog", "bark", "."};
  // Each word takes two slots, its first byte and its last byte inclusive. "barks" is word 3, so
  // its pair sits at indexes 6 and 7 and reads 12 and 16.
  const int32_t spans[] = {0, 2, 4, 6, 8, 10, 12, 16, 18, 18};
  append_d_string(r->text, text);
  for (int i = 0; i < 5; i++) {
    append_d_strings(r->words, words[i]);
    append_d_strings(r->tags, tags[i]);
    append_d_strings(r->canonicals, canon[i]);
    set_int_array(r->tag_ids, i, i);
  }
  set_range_int_array(r->spans, 0, 10, spans);
  // The lists above are filled directly, so the count is set by hand. It has to match the five
  // entries, since the tests expect the accessors to give nothing from index 5 on.
  r->word_count = 5;
}

// Owns the model for one test. It is declared before the results and destroyed at scope exit,
// after the explicit frees of the results, because these point at the model's tokenizer.
struct model_holder {
  hntagger* h;
  model_holder() {
    hntagger_test::parts p;
    p.cases = false;
    h = hntagger_test::model(p);
  }
  ~model_holder() { free_hntagger(h, 0); }
};

TEST(HntaggerResults, WordAccessorsStopAtTheWordCount) {
  capture_errors errors;
  model_holder m;
  hntagger_results* r = new_hntagger_results(m.h);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->tokenizer, m.h->tokenizer);
  EXPECT_EQ(get_word_hntagger_results(r, 0), nullptr);
  fill(r);
  EXPECT_STREQ(get_word_hntagger_results(r, 3), "barks");
  EXPECT_STREQ(get_tag_hntagger_results(r, 3), "xVB");
  EXPECT_STREQ(get_canonical_hntagger_results(r, 3), "bark");
  EXPECT_EQ(get_start_hntagger_results(r, 3), 12u);
  EXPECT_EQ(get_end_hntagger_results(r, 3), 16u);
  EXPECT_EQ(get_word_hntagger_results(r, 5), nullptr);
  EXPECT_EQ(get_tag_hntagger_results(r, 5), nullptr);
  EXPECT_EQ(get_canonical_hntagger_results(r, 5), nullptr);
  // An index past the end gives 0 for the numeric accessors, which is also a real offset. A null
  // word is what tells the two cases apart.
  EXPECT_EQ(get_start_hntagger_results(r, 5), 0u);
  EXPECT_EQ(get_end_hntagger_results(r, 5), 0u);
  EXPECT_EQ(get_sentence_hntagger_results(r, 5), 0u);
  // Gives the reset below a concept to clear, so that the zero concept count proves something.
  ASSERT_EQ(add_concept_hntagger_results(r, 1, 2), 1u);
  reset_hntagger_results(r);
  EXPECT_EQ(r->word_count, 0u);
  EXPECT_EQ(r->concept_count, 0u);
  EXPECT_EQ(r->text->len, 0u);
  EXPECT_EQ(r->tokenizer, m.h->tokenizer);  // reset keeps the tokenizer
  EXPECT_EQ(get_word_hntagger_results(r, 0), nullptr);
  EXPECT_EQ(set_tokenizer_hntagger_results(r, nullptr), 1u);
  EXPECT_EQ(r->tokenizer, m.h->tokenizer);
  free_hntagger_results(r, 5);  // another key: nothing
  free_hntagger_results(r, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(HntaggerResults, ConceptSpans) {
  capture_errors errors;
  model_holder m;
  hntagger_results* r = new_hntagger_results(m.h);
  fill(r);
  EXPECT_EQ(add_concept_hntagger_results(r, 1, 2), 1u);
  // The answer is the new number of concepts, so the concept's index is one less: this one is
  // concept 1. A refusal answers 0.
  EXPECT_EQ(add_concept_hntagger_results(r, 1, 3), 2u);
  EXPECT_EQ(add_concept_hntagger_results(r, 0, 0), 3u);
  EXPECT_EQ(add_concept_hntagger_results(r, 2, 5), 0u);  // past the last word: refused
  // A span whose first word lies after its last is refused too, and the count below stays at 3.
  EXPECT_EQ(add_concept_hntagger_results(r, 3, 2), 0u);
  EXPECT_EQ(r->concept_count, 3u);
  uint32_t a = 0, b = 0;
  ASSERT_EQ(get_concept_span_hntagger_results(r, 1, &a, &b), 1u);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(1u, 3u));
  ASSERT_EQ(get_concept_offsets_hntagger_results(r, 1, &a, &b), 1u);
  // Concept 1 covers words 1 to 3, so it runs from the start of "big" at 4 to the inclusive end of
  // "barks" at 16.
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(4u, 16u));
  d_string_holder s(8);
  ASSERT_EQ(get_concept_text_hntagger_results(s.s, 0, r), 1u);
  EXPECT_EQ(s.text(), "big dog");
  // The same string is used again without a reset, so this also checks that the old text is
  // replaced and not extended.
  ASSERT_EQ(get_concept_text_hntagger_results(s.s, 2, r), 1u);
  EXPECT_EQ(s.text(), "The");
  EXPECT_EQ(get_concept_text_hntagger_results(s.s, 3, r), 0u);
  // Spans are registered under their first word, keep marks start at 0.
  EXPECT_EQ(get_int_array(r->starts_count, 1), 2);
  // Concepts 0 and 1 both begin at word 1 and concept 2 begins at word 0, hence the counts 2 and
  // 1.
  EXPECT_EQ(get_int_array(r->starts_count, 0), 1);
  EXPECT_EQ(r->keep->len, 3u);
  // The OR of the three bytes is 0 only when each of them is 0.
  EXPECT_EQ(r->keep->buf[0] | r->keep->buf[1] | r->keep->buf[2], 0);
  free_hntagger_results(r, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// Results of n words "w0".."wn-1" at bytes 10i .. 10i+3, each with a token state.
hntagger_results* part_of(hntagger* h, uint32_t n) {
  hntagger_results* r = new_hntagger_results(h);
  for (uint32_t i = 0; i < n; i++) {
    std::string w = "w" + std::to_string(i);
    append_d_strings(r->words, w.c_str());
    append_d_strings(r->tags, "xNN");
    append_d_strings(r->canonicals, w.c_str());
    set_int_array(r->tag_ids, i, hntagger_test::NN);
    set_int_array(r->spans, 2 * i, (int32_t)(10 * i));
    // The spans are made up and do not measure the text: "w0" has two bytes but gets 0 to 3. The
    // append test therefore checks shifted numbers, not recomputed ones.
    set_int_array(r->spans, 2 * i + 1, (int32_t)(10 * i + 3));
    // The last two arguments come back as the token's first_word and last_word, so word i owns the
    // range from i to i + 1.
    add_token_with_text_token_list(r->tokens, r->tokenizer, nullptr, w.c_str(), 10 * i, 10 * i + 3, i, i + 1);
  }
  r->word_count = n;
  return r;
}

TEST(HntaggerResults, AppendShiftsSpansTokensAndConcepts) {
  capture_errors errors;
  model_holder m;
  hntagger_results* all = part_of(m.h, 5);
  hntagger_results* part = part_of(m.h, 3);
  ASSERT_EQ(add_concept_hntagger_results(part, 1, 2), 1u);
  // Appends at byte 100 as sentence 2 and answers the new word count, 5 + 3 = 8.
  EXPECT_EQ(append_concepts_hntagger_results(all, part, 100, 2), 8u);
  for (uint32_t k = 5; k < 8; k++) {
    SCOPED_TRACE(k);
    // Word k of the whole is word k - 5 of the part. For k = 6 the start is 100 + 10 = 110 and the
    // end 103 + 10 = 113.
    EXPECT_EQ(get_start_hntagger_results(all, k), 100 + 10 * (k - 5));
    EXPECT_EQ(get_end_hntagger_results(all, k), 103 + 10 * (k - 5));
    EXPECT_EQ(get_word_hntagger_results(all, k), "w" + std::to_string(k - 5));
    tkzo_state* s = get_token_token_list(all->tokens, k);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::make_pair(s->first_word, s->last_word), std::make_pair(k, k + 1));
    EXPECT_EQ(s->start, 100 + 10 * (k - 5));
    EXPECT_EQ(get_sentence_hntagger_results(all, k), 2u);
  }
  uint32_t a = 0, b = 0;
  ASSERT_EQ(all->concept_count, 1u);
  get_concept_span_hntagger_results(all, 0, &a, &b);
  // The part's concept over words 1 to 2 moves up by the five words already present. Its bytes 10
  // to 23 move by 100, giving 110 to 123 below.
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(6u, 7u));
  get_concept_offsets_hntagger_results(all, 0, &a, &b);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(110u, 123u));
  EXPECT_EQ(get_int_array(all->starts_count, 6), 1);
  // The part is unchanged by the first append, so it can be appended again: 8 + 3 = 11 words, of
  // which word 10 is the last.
  EXPECT_EQ(append_paragraph_hntagger_results(all, part, 200, 0, 4), 11u);
  EXPECT_EQ(get_paragraph_hntagger_results(all, 10), 4u);
  free_hntagger_results(part, 0);
  free_hntagger_results(all, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(HntaggerResults, ParagraphsNumberTokensByStart) {
  capture_errors errors;
  model_holder m;
  hntagger_results* r = part_of(m.h, 8);  // tokens start at 0, 10, .., 70
  int_array* starts = new_int_array(2);
  const int32_t s[] = {0, 50};
  set_range_int_array(starts, 0, 2, s);
  EXPECT_EQ(set_paragraphs_hntagger_results(r, nullptr, 2), 0u);
  EXPECT_EQ(set_paragraphs_hntagger_results(nullptr, starts, 2), 0u);
  ASSERT_EQ(set_paragraphs_hntagger_results(r, starts, 2), 1u);
  // A token belongs to the last paragraph that starts at or before it. Token 5 starts exactly at
  // 50 and so already counts as paragraph 1.
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(get_paragraph_hntagger_results(r, i), i < 5 ? 0u : 1u) << i;
  EXPECT_EQ(get_paragraph_hntagger_results(r, 8), 0u);
  free_array(starts);
  free_hntagger_results(r, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

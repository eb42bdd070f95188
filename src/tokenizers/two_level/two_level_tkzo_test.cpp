/*
 * Checks the two-level tokenizer and the markup-segment scanner from outside, through the slots
 * and the record's fields. The tokenizer tests follow a life from building through tokenizing or
 * imaging to freeing, and look at reference counts and offsets on the way. The scanner test is a
 * table of calls that also pins what happens to the outputs when no segment is found.
 */
#include "tokenizers/two_level/two_level_tkzo.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/shared/shared_bodies.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "test_support.h"
#include "tokens.h"

namespace {

// Pieces cut at "|", words of lower-case letters inside them.
tokenizer_o* pieces_then_letters() {
  // The sub-tokenizers are handed over without an extra reference, so the new tokenizer holds the
  // only one.
  return new_two_level_tokenizer_o(tokenizer_from_spec("SEPSET=[|]"), new_charset_from_str_tokenizer_o("[a-z]"));
}

TEST(TwoLevelTokenizer, InnerTokensWithOffsetsInTheWholeText) {
  tokenizer_o* t = pieces_then_letters();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, TWO_LEVEL_TKZO_KIND);
  EXPECT_EQ(t->write, nullptr);
  EXPECT_EQ(t->read, nullptr);
  const char* text = "0123456789a b|---|c";
  // The pieces start at 0, 14 and 18; "---" yields nothing, and "c" is at 18 + 0. Ends are
  // inclusive, hence equal to the starts for single letters.
  EXPECT_EQ(tokens_of(t, text), (std::vector<token_seen>{{10, 10, "a"}, {12, 12, "b"}, {18, 18, "c"}}));
  // There are pieces here but no letters, so the search runs through them all and ends with null.
  EXPECT_TRUE(tokens_of(t, "1|2|").empty());
  EXPECT_TRUE(tokens_of(t, "").empty());

  // A copied state carries both sub-states: tokenizing goes on from the copy.
  tkzo_state* a = t->new_state(t);
  tkzo_state* b = t->new_state(t);
  ASSERT_TRUE(t->first_token(t, a, text));
  t->copy_state(t, b, a);
  EXPECT_EQ(b->start, 10u);
  ASSERT_TRUE(t->next_token(t, b, text));
  EXPECT_EQ(b->start, 12u);
  ASSERT_TRUE(t->next_token(t, b, text));
  EXPECT_EQ(b->start, 18u);
  EXPECT_EQ(t->next_token(t, b, text), nullptr);
  // b has already run to the end, yet a still stands on its first token: the two states share no
  // position.
  ASSERT_TRUE(t->next_token(t, a, text));
  EXPECT_EQ(a->start, 12u);

  // States and the tokenizer go only for their owner.
  a->owner = 4;
  t->free_state(t, a, 5);
  // The wrong key made free_state return at once, so a can still be read.
  EXPECT_EQ(a->start, 12u);
  t->free_state(t, a, 4);
  t->free_state(t, b, 0);
  t->owner = 4;
  t->free(t, 5);
  EXPECT_EQ(tokens_of(t, "x").size(), 1u);
  t->free(t, 4);
}

TEST(TwoLevelTokenizer, SubTokenizersAreShared) {
  tokenizer_o* outer = tokenizer_from_spec("SEPSET=[|]");
  tokenizer_o* inner = new_charset_from_str_tokenizer_o("[a-z]");
  add_ref_object(outer);  // the caller keeps the outer tokenizer too
  tokenizer_o* t = new_two_level_tokenizer_o(outer, inner);
  // One reference came from add_ref_object and one from the constructor; the inner tokenizer has
  // just the constructor's.
  EXPECT_EQ(outer->ref_count, 2u);
  EXPECT_EQ(inner->ref_count, 1u);
  EXPECT_EQ(((two_level_tkzo*)t->data)->ref_count, 1u);
  t->free(t, 0);
  // Freeing the two-level tokenizer gives back its own reference only, so the caller's outer
  // tokenizer still works.
  EXPECT_EQ(outer->ref_count, 1u);
  EXPECT_EQ(token_texts(outer, "a|b"), (std::vector<std::string>{"a", "b"}));
  outer->free(outer, 0);
  EXPECT_EQ(new_two_level_tokenizer_o(nullptr, nullptr), nullptr);
}

TEST(TwoLevelTokenizer, MemoryImageHoldsBothSubTokenizers) {
  tokenizer_o* t = pieces_then_letters();
  // The parts are the tokenizer header, the two-level record and two sub-images. All are multiples
  // of 8, so rounding adds nothing and the sum is 1128.
  ASSERT_EQ(t->image_size(t), 176u + 24u + 464u + 464u);
  // Whole 64-bit words give the block the 8-byte alignment that the pointers in it need.
  std::vector<uint64_t> block(1128 / 8);
  char* base = (char*)block.data();
  ASSERT_EQ(write_image_tokenizer_o(base, t), 1128u);
  two_level_tkzo* record = (two_level_tkzo*)(base + 176);
  EXPECT_EQ(((tokenizer_o*)base)->data, record);
  // 176 + 24 = 200 for the outer image, and 200 + 464 = 664 for the inner one.
  EXPECT_EQ((char*)record->outer, base + 200);
  EXPECT_EQ((char*)record->inner, base + 664);
  EXPECT_EQ(record->outer->kind, 3837483u);
  EXPECT_EQ(((tokenizer_o*)(base + 664))->data, base + 664 + 176);
  t->free(t, 0);

  // A sub-tokenizer without an image leaves none for the whole.
  tokenizer_o* no_image = new_two_level_tokenizer_o(new_charset_from_str_tokenizer_o("[a]"),
                                                    new_two_level_tokenizer_o(new_charset_from_str_tokenizer_o("[b]"),
                                                                              new_charset_from_str_tokenizer_o("[c]")));
  ((two_level_tkzo*)((two_level_tkzo*)no_image->data)->inner->data)->inner->image_size = nullptr;
  capture_errors errors;
  EXPECT_EQ(no_image->image_size(no_image), 0u);
  // The gap is two levels down: the nested tokenizer reports it and answers 0, and the level above
  // passes the 0 on without a second report.
  EXPECT_EQ(errors.size(), 1u);
  no_image->free(no_image, 0);
}

TEST(MarkupSegments, TagsTextAndUnclosedTags) {
  struct segment_case {
    const char* text;
    uint32_t start;
    uint32_t answer, end, type;
  };
  const segment_case cases[] = {
      {"<b>x", 0, 1, 2, MARKUP_SEGMENT_TAG},
      {"<b>x", 3, 1, 3, MARKUP_SEGMENT_TEXT},
      {"<b>x", 4, 0, 99, 99},
      {"<b", 0, 1, 2, MARKUP_SEGMENT_OPEN_TAG},
      {"ab<i>", 0, 1, 1, MARKUP_SEGMENT_TEXT},
      {"ab<i>", 1, 1, 1, MARKUP_SEGMENT_TEXT},
      {"x<", 1, 1, 2, MARKUP_SEGMENT_OPEN_TAG},
      {"", 0, 0, 99, 99},
  };
  for (const segment_case& c : cases) {
    // 99 is a marker: rows with answer 0 expect it back, which shows that neither output was
    // stored.
    uint32_t end = 99, type = 99;
    EXPECT_EQ(next_markup_segment(c.text, c.start, &end, &type), c.answer) << c.text << " @" << c.start;
    EXPECT_EQ(end, c.end) << c.text << " @" << c.start;
    EXPECT_EQ(type, c.type) << c.text << " @" << c.start;
  }
}

}  // namespace

#include "filters/tagged/tag_strip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "test_support.h"

namespace {

struct token {
  std::string text;
  uint32_t start, end;
  bool operator==(const token& o) const { return text == o.text && start == o.start && end == o.end; }
};
std::ostream& operator<<(std::ostream& os, const token& t) {
  return os << "(" << t.text << " " << t.start << "-" << t.end << ")";
}

std::vector<token> tokens_of(tokenizer_o* t, const char* text) {
  std::vector<token> out;
  tkzo_state* s = t->new_state(t);
  for (tkzo_state* at = t->first_token(t, s, text); at && out.size() < 100; at = t->next_token(t, s, text))
    out.push_back({std::string(s->text->buf), s->start, s->end});
  t->free_state(t, s, s->owner);
  return out;
}

typedef tag_strip_kind* (*new_kind_fn)(uint32_t);
typedef tokenizer_o* (*wrap_fn)(tag_strip_kind*);

TEST(TagStrip, SpansThroughTheSlots) {
  capture_errors errors;
  struct span_case {
    const char* text;
    uint32_t keep_tags;
    std::vector<token> tokens;
  };
  const span_case cases[] = {
      {"a<b>c", 0, {{"a", 0, 0}, {"c", 4, 4}}},
      {"a<b>c", 1, {{"a", 0, 0}, {"<b>", 1, 3}, {"c", 4, 4}}},
      {"x <p>yz</p>", 0, {{"x ", 0, 1}, {"yz", 5, 6}}},
      {"ab<unclosed", 0, {{"ab", 0, 1}}},
      {"ab<unclosed", 1, {{"ab", 0, 1}, {"<unclosed", 2, 10}}},
      {"<", 1, {{"<", 0, 0}}},
      {"<a><b>", 0, {}},
      {"", 1, {}},
  };
  for (const span_case& c : cases) {
    tag_strip_kind* k = slot_fn<new_kind_fn>(651)(c.keep_tags);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->ref_count, 0u);
    tokenizer_o* t = slot_fn<wrap_fn>(650)(k);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, TAG_STRIP_KIND);
    EXPECT_EQ(k->ref_count, 1u);
    EXPECT_EQ(tokens_of(t, c.text), c.tokens) << c.text << " keep " << c.keep_tags;
    free_tokenizer_o(t, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(TagStrip, SharedKindAndOwners) {
  tag_strip_kind* k = new_tag_strip_kind(0);
  tokenizer_o* a = wrap_tag_strip_tokenizer_o(k);
  tokenizer_o* b = wrap_tag_strip_tokenizer_o(k);
  EXPECT_EQ(k->ref_count, 2u);
  a->ref_count = 2;
  free_tokenizer_o(a, 5);  // another owner: nothing
  EXPECT_EQ(a->ref_count, 2u);
  free_tokenizer_o(a, 0);
  EXPECT_EQ(a->ref_count, 1u);
  free_tokenizer_o(a, 0);
  EXPECT_EQ(k->ref_count, 1u);
  EXPECT_EQ(tokens_of(b, "q<i>r").size(), 2u);
  free_tokenizer_o(b, 0);
  EXPECT_EQ(wrap_tag_strip_tokenizer_o(nullptr), nullptr);
}

TEST(TagStrip, LetterTokenizerOverMarkup) {
  tokenizer_o* t = new_tag_strip_tokenizer_o(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(tokens_of(t, "<p>Caf\xE9 au lait</p>"),
            (std::vector<token>{{"Caf\xE9", 3, 6}, {"au", 8, 9}, {"lait", 11, 14}}));
  EXPECT_EQ(tokens_of(t, "<b>x1y</b> <i"), (std::vector<token>{{"x", 3, 3}, {"y", 5, 5}}));
  free_tokenizer_o(t, 0);
  tokenizer_o* keep = new_tag_strip_tokenizer_o(1);
  // With tags kept their letters are words too.
  EXPECT_EQ(tokens_of(keep, "<em>so</em>").size(), 3u);
  free_tokenizer_o(keep, 0);
}

TEST(TagStrip, ImageRebuiltElsewhereTokenizesAlike) {
  capture_errors errors;
  tokenizer_o* t = wrap_tag_strip_tokenizer_o(new_tag_strip_kind(1));
  ASSERT_EQ(t->image_size(t), 192u);
  std::vector<uint64_t> image(192 / 8, 0);
  ASSERT_EQ(write_image_tokenizer_o(image.data(), t), 192u);
  const tag_strip_kind* kind_copy = (const tag_strip_kind*)((char*)image.data() + 176);
  EXPECT_EQ(((tokenizer_o*)image.data())->data, (void*)kind_copy);
  EXPECT_EQ(kind_copy->keep_tags, 1u);

  // Moved to another address, as a mapped file would be.
  std::vector<uint64_t> moved(image);
  image_move move = image_move_between(image.data(), moved.data());
  tokenizer_o* rebuilt = offset_pointers_tokenizer_o_with_plmr((tokenizer_o*)moved.data(), move.magnitude,
                                                              move.direction, nullptr);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->owner, (uint32_t)-1);
  EXPECT_EQ(rebuilt->data, (void*)((char*)moved.data() + 176));
  const char* text = "a<b>c<d";
  EXPECT_EQ(tokens_of(rebuilt, text), tokens_of(t, text));
  rebuilt->free(rebuilt, 0);  // a rebuilt copy is not freed here
  rebuilt->free(rebuilt, (uint32_t)-1);
  EXPECT_EQ(tokens_of(rebuilt, "x").size(), 1u);
  rebuilt->free_image(rebuilt);

  // The checked rebuild follows nothing outside the mapping.
  image_range range{moved.data(), moved.data() + moved.size()};
  tokenizer_o* checked = offset_pointers_in_range_tokenizer_o((tokenizer_o*)moved.data(), move, nullptr, range);
  ASSERT_NE(checked, nullptr);
  checked->free_image(checked);
  image_range short_range{moved.data(), (char*)moved.data() + 180};
  EXPECT_EQ(offset_pointers_in_range_tokenizer_o((tokenizer_o*)moved.data(), move, nullptr, short_range), nullptr);
  ((tokenizer_o*)moved.data())->data = (char*)image.data() + 100000;
  EXPECT_EQ(offset_pointers_in_range_tokenizer_o((tokenizer_o*)moved.data(), move, nullptr, range), nullptr);
  EXPECT_EQ(errors.size(), 2u);
  free_tokenizer_o(t, 0);
}

}  // namespace

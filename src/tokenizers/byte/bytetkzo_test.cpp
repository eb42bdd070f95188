/*
 * Checks the byte tokenizer mostly through the slots of its tokenizer_o: the tokens and counters
 * it yields, the bytes it writes and reads back, and its release. Malformed bodies go straight to
 * read_byte_tkzo, so that the null result and the single reported error can be seen. Each test
 * builds its own tokenizer, and a state goes back to the tokenizer that made it before that one is
 * freed.
 */
#include "tokenizers/byte/bytetkzo.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "tokens.h"

namespace {

TEST(ByteTokenizer, OneTokenPerByteAndCountersGoOn) {
  tokenizer_o* t = new_byte_tokenizer_o();
  EXPECT_EQ(t->kind, BYTE_TKZO_KIND);
  EXPECT_EQ(t->ready, nullptr);
  EXPECT_EQ(t->image_size, nullptr);
  tkzo_state* s = t->new_state(t);
  // The space yields no token but uses up word number 2, so c is word 3 and not word 2.
  EXPECT_EQ(tokens_of(t, "ab c", s), (std::vector<token_seen>{{0, 0, "a"}, {1, 1, "b"}, {3, 3, "c"}}));
  EXPECT_EQ(s->first_word, 3u);
  EXPECT_EQ(s->last_word, 3u);
  EXPECT_EQ(s->position, 4u);
  // first_token does not reset the word counters.
  ASSERT_TRUE(t->first_token(t, s, " z"));
  EXPECT_EQ(s->start, 1u);
  // The offset starts again with the new text while the word number goes on: z follows c's 3 with
  // 4, the leading space using up no number.
  EXPECT_EQ(s->first_word, 4u);
  EXPECT_TRUE(tokens_of(t, "   ").empty());
  EXPECT_TRUE(tokens_of(t, "").empty());
  t->free_state(t, s, 0);
  t->free(t, 0);
}

TEST(ByteTokenizer, StoredFormAndMalformedBodies) {
  tokenizer_o* t = new_byte_tokenizer_o();
  byte_tkzo* b = (byte_tkzo*)t->data;
  b->separators['-'] = 1;
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { t->write(t, f); });
  std::vector<uint8_t> expected = le_words({BYTE_TKZO_KIND, BYTE_TKZO_KIND});
  append_bytes(expected, b->separators, 256);
  EXPECT_EQ(bytes, expected);

  // The read slot replaces the default record with the stored one.
  tokenizer_o* back = new_byte_tokenizer_o();
  FILE* f = stream_with(bytes);
  // The read slot expects the stream just past the first kind word, so that word is consumed here.
  EXPECT_EQ(read_uint32_stream(f), BYTE_TKZO_KIND);
  back->read(back, f);
  fclose(f);
  ASSERT_NE(back->data, nullptr);
  EXPECT_EQ(token_texts(back, "a-b c"), token_texts(t, "a-b c"));
  EXPECT_EQ(token_texts(back, "a-b c"), (std::vector<std::string>{"a", "b", "c"}));
  back->free(back, 0);

  struct malformed_case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> body(expected.begin() + 4, expected.end());
  std::vector<uint8_t> wrong_tag = body;
  // The tag is little-endian and even, so flipping the lowest bit of its first byte turns
  // 564642352 into 564642353.
  wrong_tag[0] ^= 1;
  const malformed_case cases[] = {
      {"empty", {}, "Unknown type"},
      {"wrong tag", wrong_tag, "Unknown type"},
      {"table cut", std::vector<uint8_t>(body.begin(), body.end() - 1), "Incorrect file type"},
  };
  for (const malformed_case& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_from_bytes(c.bytes, [](FILE* s) { return read_byte_tkzo(s); }), nullptr) << c.what;
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message))) << c.what;
  }
  t->free(t, 0);
}

TEST(ByteTokenizer, ReleaseRules) {
  tokenizer_o* t = new_byte_tokenizer_o();
  t->owner = 0xFFFFFFFFu;
  t->free(t, 0xFFFFFFFFu);  // a rebuilt image is never freed through the count
  expect_lax_release(t);
}

}  // namespace

/*
 * Checks the segmenter through its tokenizer slots and by direct calls: how classes shape tokens,
 * what the stored form holds, which bodies are refused, and how objects are released. Most tests
 * build a tokenizer from a small class table, compare the token texts or offsets with literal
 * lists, and free the tokenizer at the end. The stored form test writes one tokenizer to bytes,
 * reads them into a second one and then damages copies of the same bytes.
 */
#include "tokenizers/dic_segmenter/dic_segmenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/frozen_hash/ml_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "tokens.h"

namespace {

// A segmenter whose table gives each listed character its class.
tokenizer_o* segmenter_with(const std::vector<std::pair<std::string, uint64_t>>& classes) {
  // The holder is filled by hand instead of being read from a stream; once attached it is released
  // by the tokenizer's free slot.
  dic_segmenter* h = (dic_segmenter*)alloc_zeroed_mem(sizeof(dic_segmenter));
  h->classes = new_ml_hash_string();
  for (const auto& [key, value] : classes) add_ml_hash_string(h->classes, key.c_str(), value, 1);
  tokenizer_o* t = new_dic_segmenter_tokenizer_o();
  set_data_tokenizer_o(t, h);
  return t;
}

// Letters other than x are left out on purpose, so they get the absent class. E4 B8 80 is listed
// and E4 B8 81 is not, which shows that the whole character is the key. 9 is none of the named
// classes.
const std::vector<std::pair<std::string, uint64_t>> CLASSES = {
    {" ", SEGMENT_SKIP}, {".", SEGMENT_SINGLE}, {"\xe4\xb8\x80", SEGMENT_SINGLE}, {"~", 9}, {"x", SEGMENT_RUN}};

TEST(DicSegmenter, ClassesMakeTheTokens) {
  tokenizer_o* t = segmenter_with(CLASSES);
  using texts = std::vector<std::string>;
  struct segment_case {
    const char* text;
    texts tokens;
  };
  const segment_case cases[] = {
      {"ab cd", {"ab", "cd"}},
      {"ab.cd", {"ab", ".", "cd"}},
      {"-ab", {"-", "ab"}},
      {"a-b", {"a-b"}},                                   // '-' splits only where a token begins
      {"axb", {"axb"}},                                   // class 2 runs like an absent character
      {"a~b", {"a", "~", "b"}},                           // any other class stands alone
      {"ab \xe4\xb8\x80\xe4\xb8\x81 ", {"ab", "\xe4\xb8\x80", "\xe4\xb8\x81"}},
      {"ab\xe4\xb8", {"ab\xe4\xb8"}},                     // a cut character stops at the NUL
      {"\xf0\x9f", {"\xf0\x9f"}},
      {"   ", {}},
      {"", {}},
  };
  for (const segment_case& c : cases) EXPECT_EQ(token_texts(t, c.text), c.tokens) << c.text;
  // Offsets count bytes and the end is inclusive: the space at 0 is skipped, so "ab" covers 1 to
  // 2.
  EXPECT_EQ(tokens_of(t, " ab.c"), (std::vector<token_seen>{{1, 2, "ab"}, {3, 3, "."}, {4, 4, "c"}}));

  // Only start, end and text are the segmenter's.
  tkzo_state* s = t->new_state(t);
  // Arbitrary values that must survive first_token.
  s->first_word = 7;
  s->token_type = 4;
  ASSERT_TRUE(t->first_token(t, s, "ab"));
  EXPECT_EQ(s->first_word, 7u);
  EXPECT_EQ(s->token_type, 4u);
  t->free_state(t, s, 0);

  uint32_t end = 0;
  // Unlike the state's end, *end is exclusive: the space at 2 is skipped and "cd" covers 3 to 4,
  // giving 5.
  EXPECT_EQ(segment_dic_segmenter((dic_segmenter*)t->data, "ab cd", 2, &end), 3u);
  EXPECT_EQ(end, 5u);
  EXPECT_EQ(segment_dic_segmenter((dic_segmenter*)t->data, "ab ", 2, &end), 100000000u);
  t->free(t, 0);
}

TEST(DicSegmenter, DashAndSkipClasses) {
  tokenizer_o* dash_runs = segmenter_with({{"-", SEGMENT_RUN}});
  EXPECT_EQ(token_texts(dash_runs, "-ab"), (std::vector<std::string>{"-", "ab"}));
  dash_runs->free(dash_runs, 0);
  tokenizer_o* dash_skipped = segmenter_with({{"-", SEGMENT_SKIP}});
  // Skipping applies at the start of a token, and class 3 also ends the run "ab", so neither dash
  // shows up.
  EXPECT_EQ(token_texts(dash_skipped, "-ab-c"), (std::vector<std::string>{"ab", "c"}));
  dash_skipped->free(dash_skipped, 0);
}

TEST(DicSegmenter, StoredFormAndMalformedBodies) {
  tokenizer_o* t = segmenter_with(CLASSES);
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { t->write(t, f); });
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(le_word_at(bytes, 0), DIC_SEGMENTER_KIND);
  EXPECT_EQ(le_word_at(bytes, 1), DIC_SEGMENTER_KIND);
  EXPECT_EQ(le_word_at(bytes, 2), 1u);
  // Drops the kind word, which the read slot expects to be consumed already.
  std::vector<uint8_t> body(bytes.begin() + 4, bytes.end());

  tokenizer_o* back = new_dic_segmenter_tokenizer_o();
  FILE* f = stream_with(body);
  back->read(back, f);
  fclose(f);
  ASSERT_NE(back->data, nullptr);
  EXPECT_EQ(tokens_of(back, "ab.cd ~-x"), tokens_of(t, "ab.cd ~-x"));
  back->free(back, 0);

  std::vector<uint8_t> wrong_tag = body, version_2 = body;
  wrong_tag[0] ^= 1;
  // Byte 4 is the low byte of the version word, as the tag takes bytes 0 to 3.
  version_2[4] = 2;
  // In order: an empty stream, a wrong tag, a wrong version, the two header words without a table,
  // and a table cut 3 bytes short.
  const std::vector<uint8_t> malformed[] = {
      {}, wrong_tag, version_2, std::vector<uint8_t>(body.begin(), body.begin() + 8),
      std::vector<uint8_t>(body.begin(), body.end() - 3)};
  for (const std::vector<uint8_t>& m : malformed) {
    capture_errors errors;
    EXPECT_EQ(read_from_bytes(m, [](FILE* s) { return read_dic_segmenter(s); }), nullptr) << m.size();
    // A refused body gives null and reports no error.
    EXPECT_TRUE(errors.empty());
  }
  t->free(t, 0);
}

TEST(DicSegmenter, ReleaseRulesAndListPairs) {
  expect_lax_release(segmenter_with(CLASSES));

  list_pair* pair = new_list_pair();
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->first->size, 100u);
  EXPECT_EQ(pair->second->size, 100u);
  // Index 500 lies beyond the initial size of 100, so the pair is freed after one array had to
  // grow.
  set_int_array(pair->second, 500, 3);
  free_list_pair(pair);
  free_list_pair(nullptr);
}

}  // namespace

// Token-level matching: token strings with their escapes, the transducer fast
// path (leftmost-longest whole words) and single words.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>

#include "entry_fixture.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "tokens.h"

namespace {

struct found {
  std::vector<std::vector<int32_t>> rows;  // token start, token end, byte start, byte end, value
};

struct outputs {
  int_array* spans = new_int_array(8);
  int_array* offsets = new_int_array(8);
  int_array* values = new_int_array(8);
  ~outputs() {
    free_array(spans);
    free_array(offsets);
    free_array(values);
  }
  std::vector<std::vector<int32_t>> rows(uint32_t n) const {
    std::vector<std::vector<int32_t>> out;
    for (uint32_t k = 0; k < n; k++)
      out.push_back({get_int_array(spans, 2 * k), get_int_array(spans, 2 * k + 1), get_int_array(offsets, 2 * k),
                     get_int_array(offsets, 2 * k + 1), get_int_array(values, k)});
    return out;
  }
};

typedef uint32_t (*tokens_fn)(int_array*, int_array*, void*, int_array*, const char*, uint32_t, fpat*,
                              fpat_match_buffers*);
typedef uint32_t (*words_fn)(int_array*, int_array*, void*, int_array*, const char*, void*, fpat*, void*);
typedef fpat_match_buffers* (*new_buffers_fn)(void);
typedef void (*free_buffers_fn)(fpat_match_buffers*, int32_t);

TEST(FpatTokens, TokenStringsWithEscapes) {
  capture_errors errors;
  fpat_match_buffers* b = slot_fn<new_buffers_fn>(476)();
  ASSERT_TRUE(b);
  fpat* d = fpat_test::hand_built({"/new/york/", "/a sb/", "/york"});
  d->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9/]");
  outputs o;
  uint32_t n = slot_fn<tokens_fn>(552)(o.spans, o.offsets, nullptr, o.values, "in New York, a/b", 1, d, b);
  // '/new/york/' ends on the delimiter after 'york': its end token is 'york'.
  EXPECT_EQ(o.rows(n), (std::vector<std::vector<int32_t>>{{1, 2, 3, 10, 1}, {3, 3, 13, 15, 2}}));
  EXPECT_EQ(std::string(b->token_text->buf), "/in/new/york/a sb/");
  n = slot_fn<tokens_fn>(551)(o.spans, o.offsets, nullptr, o.values, "in New York", 1, d, b);
  EXPECT_EQ(n, 0u);
  // Separators: each is a token of its own.
  d->has_separators = 1;
  d->separators = (uint8_t*)alloc_zeroed_mem(256);
  d->separators[(uint8_t)','] = 1;
  ASSERT_NE(token_string_fpat(b, "new york,x", d), QB_ABSENT);
  EXPECT_EQ(std::string(b->token_text->buf), "/new/york/,/x/");
  n = match_tokens_fpat(o.spans, o.offsets, nullptr, o.values, "new york,x", 0, d, b);
  EXPECT_EQ(o.rows(n), (std::vector<std::vector<int32_t>>{{1, 1, 4, 7, 3}, {0, 1, 0, 7, 1}}));
  // Without a tokenizer nothing matches.
  tokenizer_o* t = d->tokenizer;
  d->tokenizer = nullptr;
  EXPECT_EQ(match_tokens_fpat(o.spans, o.offsets, nullptr, o.values, "new york", 0, d, b), 0u);
  d->tokenizer = t;
  free_fpat(d, 0);
  slot_fn<free_buffers_fn>(485)(b, 0);
  EXPECT_TRUE(errors.empty());
}

// One set of buffers serves text after text: a long text that outgrows them
// and then a short one find what fresh buffers find, with nothing of the
// earlier text in the token string.
TEST(FpatTokens, ReusedBuffersMatchLikeFreshOnes) {
  capture_errors errors;
  fpat* d = fpat_test::hand_built({"/new/york/", "/a sb/", "/york"});
  d->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9/]");
  std::string long_text;
  while (long_text.size() < 30000) long_text += "in New York, a/b and more words ";
  const std::string texts[3] = {long_text, "York a/b", "new york"};
  fpat_match_buffers* reused = new_match_buffers_fpat();
  ASSERT_TRUE(reused);
  for (const std::string& text : texts) {
    fpat_match_buffers* fresh = new_match_buffers_fpat();
    ASSERT_TRUE(fresh);
    outputs a, b;
    uint32_t n = match_tokens_fpat(a.spans, a.offsets, nullptr, a.values, text.c_str(), 1, d, reused);
    uint32_t m = match_tokens_fpat(b.spans, b.offsets, nullptr, b.values, text.c_str(), 1, d, fresh);
    EXPECT_EQ(a.rows(n), b.rows(m)) << text.substr(0, 20);
    EXPECT_EQ(std::string(reused->token_text->buf), std::string(fresh->token_text->buf));
    EXPECT_EQ(reused->token_text->len, strlen(reused->token_text->buf));
    free_match_buffers_fpat(fresh, 0);
  }
  free_match_buffers_fpat(reused, 0);
  free_fpat(d, 0);
  EXPECT_TRUE(errors.empty());
}

// Entries tokenized into token paths by the numbered build, then matched over
// the token string of a text: numbers come back through the value table.
TEST(FpatTokens, NormalizedEntriesMatchTokenStrings) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.write("entries", "new york, 12\nyork,5\na/b,7\n");
  // A word tokenizer that gives punctuation tokens of their own, and keeps "a/b" one token.
  FILE* config = stream_with_text("SEPERATOR=[.,]\nALPHABETIC=[A-Za-z/]\nDIGIT=[0-9]\nLANGUAGE=ENGLISH\n");
  gram_tokenizer* g = build_from_config_gram_tokenizer(config);
  fclose(config);
  ASSERT_TRUE(g);
  tokenizer_o* t = new_gram_tokenizer_o(g);
  fpat* d = build_normalized_dicnum_fpat(path.c_str(), t, nullptr, 0);
  ASSERT_TRUE(d);
  fpat_match_buffers* b = new_match_buffers_fpat();
  outputs o;
  const char* text = "to new york, via a/b";
  uint32_t n = slot_fn<tokens_fn>(551)(o.spans, o.offsets, nullptr, o.values, text, 0, d, b);
  std::vector<std::vector<int32_t>> got;
  for (uint32_t k = 0; k < n; k++)
    got.push_back({get_int_array(o.spans, 2 * k), get_int_array(o.spans, 2 * k + 1), get_int_array(o.offsets, 2 * k),
                   get_int_array(o.offsets, 2 * k + 1), (int32_t)get_number_fpat((uint32_t)get_int_array(o.values, k), d)});
  std::sort(got.begin(), got.end());
  // 'a/b' is one token, written '/a sb/' in the token string as in the entry.
  EXPECT_EQ(got, (std::vector<std::vector<int32_t>>{{1, 2, 3, 10, 12}, {2, 2, 7, 10, 5}, {5, 5, 17, 19, 7}}));
  EXPECT_EQ(std::string(b->token_text->buf), "/to/new/york/,/via/a sb/");
  n = match_tokens_fpat(o.spans, o.offsets, nullptr, o.values, "newyork", 0, d, b);
  EXPECT_EQ(n, 0u);
  free_match_buffers_fpat(b, 0);
  free_fpat(d, 0);  // it holds the tokenizer's reference
}

// A transducer dictionary of whole words with a word tokenizer; values are the
// entries' ranks in byte order.
fpat* transducer_dictionary(const std::vector<std::string>& sorted_entries) {
  std::vector<uint32_t> ones(sorted_entries.size(), 1);
  fsobject* t = fpat_test::trie(sorted_entries, ones);
  fpat* d = new_fpat();
  d->transducer_mode = 1;
  d->fso = fso_from_tr_d143(order_fso_tr_d143(t, nullptr, 0));
  t->releaseFSO(t, 0);
  d->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z]");
  return d;
}

TEST(FpatTokens, TransducerFastPathAndSingleWords) {
  capture_errors errors;
  fpat* d = transducer_dictionary({"new", "new/york", "york/city"});
  fpat_match_buffers* b = new_match_buffers_fpat();
  outputs o;
  const char* text = "new york city, new";
  uint32_t n = match_tokens_fpat(o.spans, o.offsets, nullptr, o.values, text, 0, d, b);
  EXPECT_EQ(o.rows(n), (std::vector<std::vector<int32_t>>{{0, 2, 0, 8, 1}, {3, 4, 15, 18, 0}}));
  n = slot_fn<words_fn>(549)(o.spans, o.offsets, nullptr, o.values, text, nullptr, d, nullptr);
  EXPECT_EQ(o.rows(n), (std::vector<std::vector<int32_t>>{{0, 0, 0, 3, 0}, {3, 3, 15, 18, 0}}));
  n = slot_fn<words_fn>(550)(o.spans, o.offsets, nullptr, o.values, "NEW", nullptr, d, nullptr);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(match_tokens_fpat(o.spans, o.offsets, nullptr, o.values, " ,, 12 ", 0, d, b), 0u);
  EXPECT_EQ(match_words_fpat(o.spans, o.offsets, nullptr, o.values, " ,, 12 ", nullptr, d, nullptr), 0u);
  // A container accumulates its sub-dictionaries' matches.
  fpat* c = fpat_test::container_of({d, transducer_dictionary({"city"})});
  n = match_words_fpat(o.spans, o.offsets, nullptr, o.values, text, nullptr, c, nullptr);
  EXPECT_EQ(o.rows(n), (std::vector<std::vector<int32_t>>{{0, 0, 0, 3, 0}, {3, 3, 15, 18, 0}, {2, 2, 9, 13, 0}}));
  // A failure-link dictionary has no single-word lookup.
  fpat* fl = fpat_test::hand_built({"new"});
  fl->tokenizer = new_charset_from_str_tokenizer_o("[a-z]");
  EXPECT_EQ(match_words_fpat(o.spans, o.offsets, nullptr, o.values, text, nullptr, fl, nullptr), 0u);
  free_fpat(fl, 0);
  free_fpat(c, 0);
  free_match_buffers_fpat(b, 0);
  EXPECT_TRUE(errors.empty());
}

// A table-mode charset tokenizer's token string is written from the spans of
// its byte classes; it must be the string, byte map and token offsets that
// the tokenizer's own state walk gives, and find the same matches.
TEST(FpatTokens, CharsetSpansWriteWhatTheTokenizerStateWrites) {
  capture_errors errors;
  std::string long_text;
  while (long_text.size() < 20000) long_text += "Ab/cd \xc3\xa9t\xc3\xa9 ab  cd,,x/ ";
  const char* texts[] = {"", " ", "ab", "  ab  ", "ab/cd a/b", "/ab/", "\xc3\xa9t\xc3\xa9 ab\xff", ",ab,,cd,",
                         "x", long_text.c_str()};
  for (const char* charset : {"[a-z]", "[a-z/]", "[^ ,]"}) {
    fpat* d = fpat_test::hand_built({"/ab/", "/cd", "/a sb/", "/\xc3\xa9t\xc3\xa9/"});
    d->tokenizer = new_charset_from_str_tokenizer_o(charset);
    ASSERT_TRUE(table_record_charset_tokenizer_o(d->tokenizer));
    tokenizer_o by_state = charset_behind_host_slots(d->tokenizer);
    ASSERT_FALSE(table_record_charset_tokenizer_o(&by_state));
    fpat_match_buffers* spans = new_match_buffers_fpat();
    fpat_match_buffers* states = new_match_buffers_fpat();
    ASSERT_TRUE(spans && states);
    tokenizer_o* own = d->tokenizer;
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(charset) + " " + std::string(text).substr(0, 20));
      d->tokenizer = own;
      uint32_t a = token_string_fpat(spans, text, d);
      outputs x;
      uint32_t n = match_tokens_fpat(x.spans, x.offsets, nullptr, x.values, text, FPAT_MATCH_LONGEST, d, spans);
      d->tokenizer = &by_state;
      uint32_t b = token_string_fpat(states, text, d);
      outputs y;
      uint32_t m = match_tokens_fpat(y.spans, y.offsets, nullptr, y.values, text, FPAT_MATCH_LONGEST, d, states);
      ASSERT_EQ(a, b);
      EXPECT_EQ(std::string(spans->token_text->buf), std::string(states->token_text->buf));
      for (uint32_t k = 0; k < a; k++)
        ASSERT_EQ(get_int_array(spans->token_of_byte, k), get_int_array(states->token_of_byte, k)) << k;
      uint32_t tokens = a ? (uint32_t)get_int_array(states->token_of_byte, a - 1) : 0;
      for (uint32_t k = 0; k < 2 * tokens; k++)
        ASSERT_EQ(get_int_array(spans->token_offsets, k), get_int_array(states->token_offsets, k)) << k;
      EXPECT_EQ(x.rows(n), y.rows(m));
    }
    d->tokenizer = own;
    free_match_buffers_fpat(spans, 0);
    free_match_buffers_fpat(states, 0);
    free_fpat(d, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(FpatTokens, CursorAndPositionsConversion) {
  fpat_match_cursor* c = slot_fn<fpat_match_cursor* (*)(void)>(475)();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->start + c->end + c->word, 0u);
  slot_fn<void (*)(fpat_match_cursor*, uint32_t)>(481)(c, 9);
  EXPECT_EQ(c->word, 9u);
  free_mem(c);
  // A begin marker's -1 start is clamped to the first token.
  fpat_match_buffers* b = new_match_buffers_fpat();
  fpat* d = fpat_test::hand_built({"x"});
  d->tokenizer = new_charset_from_str_tokenizer_o("[a-z]");
  token_string_fpat(b, "ab cd", d);
  int_array* bytes = new_int_array(4);
  set_int_array(bytes, 0, -1);
  set_int_array(bytes, 1, 4);
  outputs o;
  EXPECT_EQ(matches_to_positions_fpat(o.spans, o.offsets, 1, b->token_text->buf, '/', bytes, b->token_of_byte,
                                      b->token_offsets),
            1u);
  EXPECT_EQ(get_int_array(o.spans, 0), 0);
  EXPECT_EQ(get_int_array(o.spans, 1), 1);
  EXPECT_EQ(get_int_array(o.offsets, 1), 4);
  free_array(bytes);
  free_fpat(d, 0);
  free_match_buffers_fpat(b, 0);
}

}  // namespace

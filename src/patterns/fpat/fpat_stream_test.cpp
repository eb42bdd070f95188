// Pull-style matching over a ring: raw bytes against the byte matcher, token
// streams of a large text through small rings against a brute-force token
// scan, oversize tokens and their callbacks, copies, the end, and refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "entry_fixture.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_stream.h"
#include "patterns/fpat/fpat_strings.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "test_support.h"

namespace {

using fpat_test::triple;

// These signatures are applied to functions fetched by slot number, so they must be kept in step
// with the declarations in the header.
typedef fpat_stream* (*new_fn)(void);
typedef int32_t (*start_fn)(fpat_stream*, fpat*, const char*);
typedef int32_t (*next_fn)(fpat_stream*);
typedef uint32_t (*get_fn)(uint32_t*, uint32_t*, uint32_t*, fpat_stream*);
typedef int32_t (*size_fn)(fpat_stream*, uint64_t);
typedef void (*free_fn)(fpat_stream*);
typedef void (*copy_fn)(fpat_stream*, fpat_stream*);

// Every occurrence the stream gives, values mapped through the dictionary's table when it has one.
std::vector<triple> drain(fpat_stream* c, fpat* d, const char* text) {
  std::vector<triple> out;
  auto next = slot_fn<next_fn>(543);
  auto get = slot_fn<get_fn>(527);
  // The start call already delivers the first occurrence, so the body reads before next is called.
  // A start that returns 0, whether refused or without a match, gives an empty list.
  for (int32_t more = slot_fn<start_fn>(546)(c, d, text); more; more = next(c)) {
    uint32_t s, e, v;
    // The getter also returns the start, which is checked against the value it wrote.
    EXPECT_EQ(get(&s, &e, &v, c), s);
    out.emplace_back((int32_t)s, (int32_t)e, (int32_t)(d->values ? get_number_fpat(v, d) : v));
  }
  return out;
}

// The vectors are compared element by element, so the order of occurrences is tested as well as
// their content. One stream serves all four texts, which also exercises the reset inside start;
// the empty text and "xyz" must give nothing.
TEST(FpatStream, RawBytesLikeTheByteMatcher) {
  capture_errors errors;
  fpat* d = fpat_test::hand_built({"he", "she", "his", "hers"});
  fpat_stream* c = slot_fn<new_fn>(478)();
  ASSERT_NE(c, nullptr);
  for (const char* text : {"ushers", "hishershe", "", "xyz"}) {
    int_array* pos = new_int_array(16);
    int_array* val = new_int_array(16);
    uint32_t n = match_fpat(pos, nullptr, val, text, d, FPAT_MATCH_ALL);
    std::vector<triple> want = fpat_test::triples(pos, val, n);
    free_array(pos);
    free_array(val);
    EXPECT_EQ(drain(c, d, text), want) << text;
  }
  // After the end the last occurrence is still there.
  drain(c, d, "ushers");
  uint32_t s, e, v;
  EXPECT_EQ(slot_fn<next_fn>(543)(c), 0);
  slot_fn<get_fn>(527)(&s, &e, &v, c);
  // The last occurrence in "ushers" is hers, at bytes 2 to 5 with the end inclusive, and 4 is its
  // value as the fourth pattern.
  EXPECT_EQ(std::make_tuple(s, e, v), std::make_tuple(2u, 5u, 4u));
  EXPECT_EQ(get_value_fpat_stream(&v, c), 1);
  EXPECT_EQ(v, 4u);
  // The stream goes first, because releasing its iterators needs the dictionary.
  slot_fn<free_fn>(542)(c);
  free_fpat(d, 0);
  EXPECT_TRUE(errors.empty());
}

struct token {
  std::string text;
  int32_t start, end;
};

// The reference tokens come from the dictionary's own tokenizer, so a difference in the results
// points to the matching or the ring and not to how the text was split. The text is copied out
// since the state is reused for the next token.
std::vector<token> tokens_of(tokenizer_o* t, const char* text) {
  std::vector<token> out;
  tkzo_state* s = t->new_state(t);
  for (tkzo_state* r = t->first_token(t, s, text); r; r = t->next_token(t, s, text))
    out.push_back({std::string(s->text->buf, s->text->len), (int32_t)s->start, (int32_t)s->end});
  t->free_state(t, s, 0);
  return out;
}

// Occurrences of token sequences, by last token, fewer tokens first.
std::vector<triple> brute_tokens(const std::vector<token>& toks, const std::vector<std::vector<std::string>>& pats,
                                 const std::vector<uint32_t>& values) {
  // The loops produce the stream's order directly: by last token, then from one token up to three,
  // the longest pattern the fixture makes. For tokens cat and dog ending at dog, the pattern "dog"
  // is listed before "cat dog".
  std::vector<triple> out;
  for (size_t e = 0; e < toks.size(); e++)
    for (size_t len = 1; len <= e + 1 && len <= 3; len++)
      for (size_t k = 0; k < pats.size(); k++) {
        if (pats[k].size() != len) continue;
        bool same = true;
        for (size_t j = 0; j < len && same; j++) same = toks[e + 1 - len + j].text == pats[k][j];
        if (same) out.emplace_back(toks[e + 1 - len].start, toks[e].end, (int32_t)values[k]);
      }
  return out;
}

// Builds a dictionary of 12 distinct random patterns of one to three words. It advances the
// caller's generator, so whatever the test draws afterwards depends on the draws made here.
struct token_fixture {
  std::vector<std::vector<std::string>> pats;
  std::vector<uint32_t> values;
  fpat* d = nullptr;
  explicit token_fixture(std::mt19937& rng) {
    const char* words[] = {"a", "bb", "cat", "dog", "eel", "fox"};
    fpat_strings* s = new_fpat_strings();
    set_replace_from_fpat_strings(s, ' ');
    // Spaces in the patterns become '/', the delimiter the stream puts between tokens when the
    // dictionary sets none.
    set_replace_to_fpat_strings(s, '/');
    std::set<std::string> seen;
    while (pats.size() < 12) {
      std::vector<std::string> p;
      std::string joined;
      for (uint32_t k = 0, n = 1 + rng() % 3; k < n; k++) {
        p.push_back(words[rng() % 6]);
        joined += (k ? " " : "") + p.back();
      }
      // A repeated pattern is skipped before anything is stored, which keeps pats and values
      // parallel and lets the brute-force scan report a sequence once.
      if (!seen.insert(joined).second) continue;
      pats.push_back(p);
      // The size is read after the push, so the values run from 1001 to 1012.
      values.push_back(1000 + (uint32_t)pats.size());
      add_fpat_strings(s, joined.c_str(), values.back());
    }
    d = build_fpat_strings(s);
    free_fpat_strings(s);
    if (d) d->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  }
  ~token_fixture() { free_fpat(d, 0); }
};

TEST(FpatStream, LongTokenTextThroughSmallRings) {
  capture_errors errors;
  std::mt19937 rng(105);
  token_fixture fx(rng);
  ASSERT_NE(fx.d, nullptr);
  // "Cat" and "gnu" are in no pattern. They break up sequences, and "Cat" also shows that case is
  // respected, since the brute-force scan compares exactly.
  const char* words[] = {"a", "bb", "cat", "dog", "eel", "fox", "Cat", "gnu"};
  std::string text;
  // At least 1 MiB of text makes both rings wrap many times, while the longest possible pattern,
  // three words of three letters with four delimiters, takes 13 bytes and fits easily into 64.
  while (text.size() < (1u << 20)) {
    text += words[rng() % 8];
    text += rng() % 5 ? " " : ", ";
  }
  std::vector<token> toks = tokens_of(fx.d->tokenizer, text.c_str());
  std::vector<triple> want = brute_tokens(toks, fx.pats, fx.values);
  // Guards against a comparison that passes because hardly anything matched.
  ASSERT_GT(want.size(), 1000u);
  fpat_stream* c = new_fpat_stream();
  for (uint64_t ring : {64u, 1024u}) {
    EXPECT_EQ(slot_fn<size_fn>(547)(c, ring), 0);
    EXPECT_EQ(drain(c, fx.d, text.c_str()), want) << "ring " << ring;
  }
  // A copy taken mid-way goes on exactly like its source.
  const char* part = text.c_str();
  start_fpat_stream(c, fx.d, part);
  // The start call stands on the first occurrence, so 500 more steps bring the stream to the
  // 501st, well after the ring has wrapped.
  for (int k = 0; k < 500; k++) next_fpat_stream(c);
  fpat_stream* copy = new_fpat_stream();
  slot_fn<copy_fn>(482)(copy, c);
  for (int k = 0; k < 200; k++) {
    uint32_t a[3], b[3];
    // The two streams advance in turn. If they shared a tokenizer state or a ring, each would
    // consume or overwrite the other's tokens and the results would drift apart.
    ASSERT_EQ(next_fpat_stream(c), next_fpat_stream(copy));
    get_match_fpat_stream(&a[0], &a[1], &a[2], c);
    get_match_fpat_stream(&b[0], &b[1], &b[2], copy);
    ASSERT_EQ(std::vector<uint32_t>(a, a + 3), std::vector<uint32_t>(b, b + 3)) << k;
  }
  free_fpat_stream(copy);
  free_fpat_stream(c);
  EXPECT_TRUE(errors.empty());
}

// A ring size it cannot take is refused and said so, the ring kept as it was; a null
// context is refused by every setter and reader instead of being read.
TEST(FpatStream, RingSizeRefusalsAndNullContexts) {
  capture_errors errors;
  fpat_stream* c = new_fpat_stream();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(set_ring_size_fpat_stream(c, 64), 0);
  struct refusal {
    uint64_t size;
    const char* text;
  };
  // The sizes lie on both sides of the accepted range: 0, and 2 to the power of 33, which is above
  // the 32-bit limit of 4294967295.
  const refusal refusals[] = {{0, "Invalid ring size 0"}, {1ull << 33, "Invalid ring size 8589934592"}};
  for (const refusal& r : refusals) {
    errors.clear();
    EXPECT_EQ(set_ring_size_fpat_stream(c, r.size), -1) << r.size;
    ASSERT_EQ(errors.size(), 1u) << r.size;
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, r.text);
    // The ring of 64 set earlier must survive each refusal.
    EXPECT_EQ(c->ring_size, 64u);
  }
  errors.clear();
  EXPECT_EQ(set_ring_size_fpat_stream(nullptr, 64), -1);
  uint32_t start = 7, end = 7, value = 7;
  EXPECT_EQ(get_match_fpat_stream(&start, &end, &value, nullptr), 0u);
  EXPECT_EQ(get_value_fpat_stream(&value, nullptr), 0);
  // Three untouched sevens add up to 21, so neither getter wrote through its pointers.
  EXPECT_EQ(start + end + value, 21u);
  EXPECT_TRUE(errors.empty());
  free_fpat_stream(c);
}

// Shared by the whole file, so a test has to set it to 0 before counting.
int token_calls = 0;
void count_token(uint32_t, uint32_t, void*, void*) { token_calls++; }

TEST(FpatStream, OversizeTokensAndRefusals) {
  capture_errors errors;
  std::mt19937 rng(7);
  token_fixture fx(rng);
  ASSERT_NE(fx.d, nullptr);
  // The long token covers offsets 4 to 103 and takes 101 bytes with its delimiter, which is more
  // than the ring of 64.
  std::string text = "cat " + std::string(100, 'z') + " dog";
  fpat_stream* c = new_fpat_stream();
  set_ring_size_fpat_stream(c, 64);
  set_token_cb_fpat_stream(c, count_token, nullptr);
  token_calls = 0;
  drain(c, fx.d, text.c_str());
  EXPECT_EQ(token_calls, 1);
  // warn is still 1 on this stream; nothing is reported because the counting callback has replaced
  // the default one.
  EXPECT_TRUE(errors.empty());
  // The default callback warns with the token's offsets, unless warn is 0.
  fpat_stream* quiet = new_fpat_stream();
  set_ring_size_fpat_stream(quiet, 64);
  set_warn_fpat_stream(quiet, 0);
  drain(quiet, fx.d, text.c_str());
  EXPECT_TRUE(errors.empty());
  fpat_stream* loud = new_fpat_stream();
  set_ring_size_fpat_stream(loud, 64);
  drain(loud, fx.d, text.c_str());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 1u);
  EXPECT_EQ(errors[0].second, "Token too large for ring buffer [4-103]");
  errors.clear();
  // Transducer dictionaries and containers are refused.
  fpat* t = fpat_test::hand_built({"ab"});
  // The dictionary is otherwise an ordinary one, so the refusal can be put down to this field
  // alone.
  t->transducer_mode = 1;
  EXPECT_EQ(start_fpat_stream(c, t, "ab"), 0);
  // The refused start has already dropped the earlier dictionary, so next finds nothing to work on
  // and t can be freed while c lives on.
  EXPECT_EQ(next_fpat_stream(c), 0);
  free_fpat(t, 0);
  fpat* box = fpat_test::container_of({fpat_test::hand_built({"ab"})});
  EXPECT_EQ(start_fpat_stream(c, box, "ab"), 0);
  free_fpat(box, 0);
  // The streams are freed before the fixture goes out of scope and takes its dictionary with it.
  slot_fn<free_fn>(542)(loud);
  free_fpat_stream(quiet);
  free_fpat_stream(c);
  free_fpat_stream(nullptr);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

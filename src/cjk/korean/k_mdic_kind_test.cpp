// The Korean tokenizer kind over a built dictionary, reached as a host
// reaches it: loaded by slot 1879, tokens through slots 1955/1961/1962, the
// token kind (1969), span mode (1965), token analyses (1921) and the word
// analysis Japanese expansion relies on (1867).
#include "cjk/korean/k_mdic_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "cjk/korean/k_mdic.h"
#include "cjk/korean/k_mdic_analysis.h"
#include "cjk/korean/k_mdic_kit.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "test_support.h"
#include "u_tokenizer_slots.h"

using namespace k_mdic_kit;

namespace {

typedef u_tokenizer_o* (*load_fn)(const char*);
// The slots are called by number, so this type and the three after it must be kept equal to the
// declarations in k_mdic_kind.h by hand.
typedef uint32_t (*kind_fn)(u_tkzo_state*);
typedef void (*set_fn)(u_tokenizer_o*, uint32_t);
typedef int32_t (*word_fn)(d_ustring*, const uint16_t*, u_tokenizer_o*);
typedef uint32_t (*token_analysis_fn)(int_array*, d_ustring*, u_tkzo_state*, u_tokenizer_o*);

// Copies by length and does not stop at a 0 unit, so a 0 counted in the string shows up in
// comparisons.
std::u16string u16(const d_ustring* s, uint32_t n = 0xFFFFFFFF) {
  std::u16string r;
  for (uint32_t i = 0; i < s->length && i < n; i++) r.push_back((char16_t)s->units[i]);
  return r;
}
// The tokenizer finds the end of a text by its 0 unit, which a u16string's iterators leave out.
std::vector<uint16_t> z(const std::u16string& s) {
  std::vector<uint16_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

// Start and end are inclusive offsets in the whole text, so a token of one syllable has both
// equal.
struct token {
  uint32_t start, end, kind;
  std::u16string text, tag;
  bool operator==(const token& o) const = default;
};
std::ostream& operator<<(std::ostream& os, const token& t) {
  std::string text, tag;
  for (char16_t c : t.text) text += std::to_string((int)c) + " ";
  return os << "{" << t.start << "," << t.end << ",kind " << t.kind << ", " << text << "}";
}

// A built sample loaded through slot 1879, released at scope end.
struct loaded {
  scratch_dir dir;
  u_tokenizer_o* t = nullptr;
  explicit loaded(bool scores = false, bool sub = true) {
    std::string path = dir.write("k.utk", sample_file_bytes(scores, sub));
    t = slot_fn<load_fn>(1879)(path.c_str());
  }
  ~loaded() {
    if (t) t->free(t, 0);
  }
  std::vector<token> tokens(const std::u16string& text) {
    std::vector<uint16_t> u = z(text);
    u_tkzo_state* state = u_slots::new_state(t);
    std::vector<token> out;
    // The limit of 100 ends the loop if a tokenizer ever stops advancing; the comparison then
    // fails instead of the test hanging.
    for (u_tkzo_state* s = u_slots::first_token(t, state, u.data()); s && out.size() < 100;
         s = u_slots::next_token(t, state, u.data()))
      out.push_back({s->start, s->end, slot_fn<kind_fn>(1969)(s), u16(s->token_text), u16(s->tag_text)});
    u_slots::free_state(t, state, 0);
    return out;
  }
};

TEST(KoreanKind, CutsHangulLatinAndOtherScripts) {
  capture_errors errors;
  loaded k;
  ASSERT_NE(k.t, nullptr);
  EXPECT_EQ(k.t->kind, K_MDIC_KIND);
  std::vector<token> want = {
      {0, 2, 2, u"사람은", u"사람:N/은:J/|"},
      {4, 6, 1, u"ABC", u""},
      {8, 9, 1, u"學校", u""},
      {11, 12, 2, u"갔다", u"가다:VP"},
      {14, 15, 1, u"de", u""},
  };
  // With span mode 0 each Hangul run is one token whose tag text holds the analyses, or the stem
  // as for 갔다. 學校 has kind 1 like the Latin runs, but comes straight from the scan.
  EXPECT_EQ(k.tokens(u"사람은 ABC 學校 갔다 de"), want);
  // Blank text runs through the space loop to the final 0, so the very first call already returns
  // null.
  EXPECT_TRUE(k.tokens(u"   ").empty());
  EXPECT_TRUE(k.tokens(u"").empty());
  EXPECT_TRUE(errors.empty());
}

TEST(KoreanKind, SpanModeJoinsDisputedBoundaries) {
  capture_errors errors;
  loaded k;
  ASSERT_NE(k.t, nullptr);
  slot_fn<set_fn>(1965)(k.t, 1);
  // 가나+다 and 가+나다 disagree inside: one span; 사람+은 agree: two.
  std::vector<token> want = {
      {0, 2, 2, u"가나다", u""},
      {4, 5, 2, u"사람", u""},
      {6, 6, 2, u"은", u""},
      {8, 9, 3, u"먹먹", u""},
  };
  // Span tokens carry no tag text. The run 사람은 starts at 4, so its relative spans (0, 1) and (2,
  // 2) appear as 4 to 5 and 6 to 6. 먹먹 fits no tag sequence, yields no span and comes out whole
  // with kind 3.
  EXPECT_EQ(k.tokens(u"가나다 사람은 먹먹"), want);
  EXPECT_TRUE(errors.empty());
}

TEST(KoreanKind, TokenAnalysesThroughSlot1921) {
  capture_errors errors;
  loaded k;
  ASSERT_NE(k.t, nullptr);
  // The Latin word comes first so that the same state is asked once about a sub-tokenizer token,
  // which must give 0, and once about a Hangul token.
  std::vector<uint16_t> u = z(u"ABC 사람은");
  u_tkzo_state* state = u_slots::new_state(k.t);
  int_array* positions = new_int_array(10);
  d_ustring* names = new_d_ustring(10);
  ASSERT_NE(u_slots::first_token(k.t, state, u.data()), nullptr);
  EXPECT_EQ(slot_fn<token_analysis_fn>(1921)(positions, names, state, k.t), 0u);
  ASSERT_NE(u_slots::next_token(k.t, state, u.data()), nullptr);
  ASSERT_EQ(slot_fn<token_analysis_fn>(1921)(positions, names, state, k.t), 1u);
  // The 0 unit that closes an analysis is counted in the length, so it has to be part of the
  // expected string.
  EXPECT_EQ(u16(names), std::u16string(u"N,J") + u'\0');
  std::vector<int32_t> pos(positions->items, positions->items + 4);
  // 사람 starts at 0 and 은 at 2; 3 is the word length, followed by the end mark.
  EXPECT_EQ(pos, (std::vector<int32_t>{0, 2, 3, (int32_t)QB_LIST_END}));
  k_mdic_scan* x = (k_mdic_scan*)state->kind_ext;
  // Tag ids are not an output of this slot but stay in the state's scan: two ids for two
  // morphemes, then the end mark at index 2.
  EXPECT_EQ(x->tag_ids->items[2], (int32_t)QB_LIST_END);
  free_array(positions);
  free_d_ustring(names);
  u_slots::free_state(k.t, state, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(KoreanKind, WordAnalysesAndStems) {
  capture_errors errors;
  loaded k;
  ASSERT_NE(k.t, nullptr);
  d_ustring* out = new_d_ustring(10);
  // The result is 1 only for a lone VP or AD morpheme with a stem rule. 걸어 must return to 걷다,
  // whose last consonant changes before a vowel. 사람은 has two morphemes and is therefore listed
  // with result 0.
  struct row {
    std::u16string word, text;
    int32_t result;
  } rows[] = {
      {u"갔다", u"가다:VP", 1},
      {u"걸어", u"걷다:VP", 1},
      {u"먹고", u"먹다:VP", 1},
      {u"작은", u"작다:AD", 1},
      {u"사람은", u"사람:N/은:J/|", 0},
      // Two analyses of equal length, no scores: both, in the order they complete.
      {u"가나다", u"가:N/나다:J/|가나:N/다:J/|", 0},
      {u"먹먹", u"", 0},
  };
  // The same out serves each row, so the empty text expected for 먹먹 also shows that the previous
  // row's text is cleared.
  for (const row& r : rows) {
    std::vector<uint16_t> w = z(r.word);
    EXPECT_EQ(slot_fn<word_fn>(1867)(out, w.data(), k.t), r.result);
    EXPECT_EQ(u16(out), r.text);
  }
  // A rule that removes more bytes than the word has gives the analyses.
  k_mdic* d = k_mdic_of_u_tokenizer_o(k.t);
  // With each offset 0, all verb forms share the one rule text set below.
  std::vector<uint32_t> offsets(d->verb.count, 0);
  ASSERT_TRUE(set_stem_rules_k_mdic(&d->verb, d->verb.automaton, d->verb.count, offsets.data(), 3, "99"));
  std::vector<uint16_t> w = z(u"갔다");
  EXPECT_EQ(slot_fn<word_fn>(1867)(out, w.data(), k.t), 0);
  // The form itself is listed, in the morpheme and tag layout, in place of the stem 가다.
  EXPECT_EQ(u16(out), u"갔다:VP/|");
  free_d_ustring(out);
  EXPECT_TRUE(errors.empty());
}

TEST(KoreanKind, ScoresKeepTheBestOfEqualLengths) {
  capture_errors errors;
  loaded k(true);
  ASSERT_NE(k.t, nullptr);
  k_mdic* d = k_mdic_of_u_tokenizer_o(k.t);
  k_mdic_work* w = new_k_mdic_work();
  d_ustring* names = new_d_ustring(10);
  int_array* ids = new_int_array(10);
  int_array* pos = new_int_array(10);
  std::vector<uint16_t> word = z(u"가나다");
  // 가+나다 and 가나+다 have two morphemes each, so the count alone cannot separate them; without
  // scoring both stay, even though this dictionary has scores.
  EXPECT_EQ(analyze_k_mdic(names, ids, pos, word.data(), d, 0, w), 2u);
  EXPECT_EQ(analyze_k_mdic(names, ids, pos, word.data(), d, 1, w), 1u);
  // The second position tells the two apart: 가나+다 gives 0, 2, 3 and 가+나다 would give 0, 1, 3.
  EXPECT_EQ(pos->items[1], 2);  // 가나 (score 10) + 다
  free_k_mdic_work(w, 0);
  free_d_ustring(names);
  free_array(ids);
  free_array(pos);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

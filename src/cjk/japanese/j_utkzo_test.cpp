// The Japanese tokenizer kinds as a host reaches them: files loaded through
// slot 1879, tokens through slots 1955 and 1960-1962, the extra text through
// slot 1865; and the chunking of long texts.
#include "cjk/japanese/j_utkzo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "cjk/j_mdic/j_mdic_kit.h"
#include "cjk/japanese/j_mdic_seg.h"
#include "base/dstrings/d_ustring.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "u_tokenizer_slots.h"

namespace {

typedef u_tokenizer_o* (*load_fn)(const char*);
typedef int32_t (*extra_fn)(d_ustring*, u_tkzo_state*);

// A null string, or one without units, reads as empty, so a missing tag or extra text equals the
// u"" in the expected tokens.
std::u16string u16(const d_ustring* s) {
  return s && s->units ? std::u16string((const char16_t*)s->units, s->length) : std::u16string();
}

struct token {
  uint32_t start, end;
  std::u16string text, tag;
  uint32_t type, counter;
  std::u16string extra;
  // Compares each field, the extra text included, so one EXPECT_EQ over two vectors checks
  // offsets, texts, tags, types and counters together.
  bool operator==(const token& o) const = default;
};
// Units go out as hex numbers because char16_t has no narrow stream output. The closing std::dec
// matters: without it the offsets of the next token printed would be hex as well.
std::ostream& operator<<(std::ostream& os, const token& t) {
  os << "{" << t.start << "," << t.end << ", type " << t.type << ", counter " << t.counter << ", ";
  for (char16_t c : t.text) os << std::hex << (int)c << " ";
  os << "/ ";
  for (char16_t c : t.tag) os << std::hex << (int)c << " ";
  return os << std::dec << "}";
}

// A tokenizer file of d: the compiled form (28394847, kind word, body) or the
// plain binary form, which opens as the greedy kind.
std::string file_bytes(j_mdic* d, bool compiled) {
  const std::string form = j_mdic_kit::written(d);
  return compiled ? le32_text(J_MDIC_FILE_WORD) + le32_text(J_MDIC_TAG) + form : form;
}

// Owns the scratch file, the tokenizer and one state for a test's duration. The constructor takes
// over the caller's reference to d: it writes the dictionary to the file first and then releases
// it, so a test must read what it needs from d before constructing this. If loading fails, t and
// state stay null, which is why the tests assert on t first.
struct loaded {
  scratch_dir dir;
  u_tokenizer_o* t = nullptr;
  u_tkzo_state* state = nullptr;
  loaded(j_mdic* d, bool compiled) {
    std::string path = dir.write("j.utk", file_bytes(d, compiled));
    release_j_mdic(d);
    t = slot_fn<load_fn>(1879)(path.c_str());
    if (t) state = u_slots::new_state(t);
  }
  ~loaded() {
    // The state goes first, since freeing it still needs its tokenizer.
    if (state) u_slots::free_state(t, state, 0);
    if (t) t->free(t, 0);
  }
  // Runs the whole text through the one shared state and copies each token out before the next
  // call changes it. The limit ends the loop should the tokenizer never return null; a text of
  // more than 100 tokens needs a larger one.
  std::vector<token> tokens(const std::u16string& text, size_t limit = 100) {
    std::vector<uint16_t> u = c_mdic_kit::units(text);
    std::vector<token> out;
    d_ustring* extra = new_d_ustring(10);
    for (u_tkzo_state* s = u_slots::first_token(t, state, u.data()); s && out.size() < limit;
         s = u_slots::next_token(t, state, u.data())) {
      // The buffer is shared by all tokens, so it is emptied to keep one compound's information
      // from showing up under a later token.
      clear_d_ustring(extra);
      slot_fn<extra_fn>(1865)(extra, s);
      out.push_back({s->start, s->end, u16(s->token_text), u16(s->tag_text), s->token_type, s->counter, u16(extra)});
    }
    free_d_ustring(extra);
    return out;
  }
};

// The token type the gram sub-tokenizer gives the whole of bytes.
uint32_t sub_type(const char* bytes) {
  tokenizer_o* g = c_mdic_kit::gram_sub_tokenizer();
  tkzo_state* s = g->new_state(g);
  uint32_t type = first_token_tokenizer_o(g, s, bytes) ? s->token_type : 0;
  g->free_state(g, s, 0);
  free_tokenizer_o(g, 0);
  return type;
}

TEST(JapaneseKinds, FilesOpenAsTheirKinds) {
  capture_errors errors;
  for (bool compiled : {true, false}) {
    j_mdic* d = j_mdic_kit::sample();
    const std::string form = j_mdic_kit::written(d);
    loaded l(d, compiled);
    ASSERT_NE(l.t, nullptr) << compiled;
    EXPECT_EQ(l.t->kind, J_MDIC_TAG);
    // Both kinds carry the same kind word, so the first_token slot is what tells them apart.
    EXPECT_EQ(l.t->first_token == first_token_j_mdic, compiled);
    // The write slot: the kind word, then the dictionary.
    std::vector<uint8_t> w = bytes_written([&](FILE* f) { l.t->write(l.t, f); });
    EXPECT_EQ(std::string(w.begin(), w.end()), le32_text(J_MDIC_TAG) + form);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(JapaneseKinds, LatticeTokens) {
  capture_errors errors;
  loaded l(j_mdic_kit::sample(), true);
  ASSERT_NE(l.t, nullptr);
  const std::u16string text = u"、コンピュータ１２年（ひらがな）学校 ABC de食べた（ひら";
  const uint32_t ascii = sub_type("ABC"), ascii2 = sub_type("de");
  // Ends are inclusive. The opening 、 is U+3001 and gets type 5, while （ is U+FF08, outside
  // U+3000..U+303F, and gets 2. The spaces at 18 and 22 give no token. The counter is not an
  // index: it goes from 6 to 8 at ABC, and de and 食べた share 9.
  std::vector<token> want = {
      {0, 0, u"、", u"UNKNOWN", 5, 0, u""},
      {1, 6, u"コンピュータ", u"KATAKANA", 2, 0, u""},
      {7, 8, u"１２", u"NUM", 2, 1, u""},
      {9, 9, u"年", u"年;NP|ROOT", 2, 2, u""},
      {10, 10, u"（", u"UNKNOWN", 2, 3, u""},
      {11, 14, u"ひらがな", u"HIRAGANA", 2, 4, u""},
      {15, 15, u"）", u"UNKNOWN", 2, 5, u""},
      {16, 17, u"学校", u"学校;NP|ROOT", 3, 6, u"school"},
      {19, 21, u"ABC", u"ASCII", ascii, 8, u""},
      {23, 24, u"de", u"ASCII", ascii2, 9, u""},
      {25, 27, u"食べた", u"食べる;VSN|ROOT", 2, 9, u""},
      {28, 28, u"（", u"UNKNOWN", 2, 10, u""},
      {29, 30, u"ひら", u"UNKNOWN", 2, 11, u""},
  };
  EXPECT_EQ(l.tokens(text), want);
  // The same state over the text again: the counters restart.
  EXPECT_EQ(l.tokens(text), want);
  EXPECT_TRUE(errors.empty());
}

TEST(JapaneseKinds, LatinWithoutSubTokenizerAndLongTexts) {
  capture_errors errors;
  j_mdic* d = j_mdic_kit::sample();
  tokenizer_o* sub = d->sub_tokenizer;
  // Detached before the dictionary is written, so the loaded file has no sub-tokenizer; the
  // dictionary no longer frees it, so the test does.
  d->sub_tokenizer = nullptr;
  free_tokenizer_o(sub, 0);
  loaded l(d, true);
  ASSERT_NE(l.t, nullptr);
  std::vector<token> got = l.tokens(u"年 ABC de年");
  ASSERT_EQ(got.size(), 3u);
  // With nothing to split it, the run stays one word token, spaces included: units 1 to 7.
  EXPECT_EQ(got[1], (token{1, 7, u" ABC de", u"ASCII", 2, 1, u""}));
  // Three chunks: every token at its place in the whole text.
  std::u16string years(2500, u'年');
  got = l.tokens(years, 3000);
  ASSERT_EQ(got.size(), 2500u);
  // The samples 0, 499, 998, 1497, 1996 and 2495 fall in all three chunks, so a start left
  // relative to its chunk would show, such as 497 for 1497.
  for (uint32_t i = 0; i < 2500; i += 499) EXPECT_EQ(got[i].start, i);
  EXPECT_EQ(got.back().end, 2499u);
  EXPECT_TRUE(errors.empty());
}

TEST(JapaneseKinds, Chunks) {
  // Made for 2 chunks though the first row needs 3, and reused for every row, so a shorter text
  // must also hide the chunks of a longer one.
  text_chunks* c = new_text_chunks(2);
  ASSERT_NE(c, nullptr);
  struct row {
    const char* name;
    std::u16string text;
    std::vector<uint32_t> ends;
  } rows[] = {
      {"no cut points", std::u16string(2500, u'字'), {1000, 2000, 2500}},
      {"space after 950", std::u16string(950, u'字') + u" " + std::u16string(200, u'字'), {950, 1151}},
      {"line feed before 900 goes on", std::u16string(500, u'字') + u"\n" + std::u16string(600, u'字'), {1000, 1101}},
      {"symbol after 900", std::u16string(920, u'字') + u"、" + std::u16string(10, u'字'), {920, 931}},
      {"empty", u"", {}},
  };
  for (const row& r : rows) {
    std::vector<uint16_t> u = c_mdic_kit::units(r.text);
    ASSERT_EQ(split_text_chunks(c, u.data()), r.ends.size()) << r.name;
    uint32_t from = 0;
    for (uint32_t i = 0; i < r.ends.size(); i++) {
      // Two different starting values, so an output that is not written cannot pass for the
      // expected start.
      uint32_t a = 99, b = 98;
      const uint16_t* chunk = get_text_chunks(&a, &b, c, i);
      ASSERT_NE(chunk, nullptr) << r.name;
      EXPECT_EQ(a, from) << r.name;
      EXPECT_EQ(b, from) << r.name;
      // Read up to its NUL, so this also checks that the chunk is terminated at its own end.
      EXPECT_EQ(std::u16string((const char16_t*)chunk), r.text.substr(from, r.ends[i] - from)) << r.name << i;
      from = r.ends[i];
    }
    EXPECT_EQ(get_text_chunks(nullptr, nullptr, c, (uint32_t)r.ends.size()), nullptr) << r.name;
  }
  release_text_chunks(c, 0);
}

// Either kind asked for tokens without its state gives none and says why.
TEST(JapaneseKinds, NoStateIsSaid) {
  capture_errors errors;
  for (bool compiled : {true, false}) {
    loaded l(j_mdic_kit::sample(), compiled);
    ASSERT_NE(l.t, nullptr);
    std::vector<uint16_t> u = c_mdic_kit::units(u"テレビ");
    EXPECT_EQ(u_slots::first_token(l.t, nullptr, u.data()), nullptr) << compiled;
    EXPECT_EQ(u_slots::next_token(l.t, nullptr, u.data()), nullptr) << compiled;
  }
  // Two kinds times two calls, first and next.
  ASSERT_EQ(errors.size(), 4u);
  for (size_t i = 0; i < errors.size(); i++)
    EXPECT_EQ(errors[i], (std::pair<uint32_t, std::string>{
                             1, "No state for the Japanese tokenizer: make one with its new state operation"}));
}

TEST(JapaneseKinds, GreedyTokens) {
  capture_errors errors;
  loaded l(j_mdic_kit::dictionary({{u"テレビ", 2}, {u"食べた", 3}, {u"年", 2}, {u"三分", 2}},
                                  {j_mdic_kit::ENTRIES[0], j_mdic_kit::ENTRIES[1]}),
           false);
  ASSERT_NE(l.t, nullptr);
  ASSERT_EQ(l.t->first_token == first_token_j_mdic, false);
  // Leaves out type and extra text.
  auto brief = [](const std::vector<token>& v) {
    std::vector<std::tuple<uint32_t, uint32_t, std::u16string, std::u16string, uint32_t>> out;
    for (const token& t : v) out.emplace_back(t.start, t.end, t.text, t.tag, t.counter);
    return out;
  };
  using row = std::tuple<uint32_t, uint32_t, std::u16string, std::u16string, uint32_t>;
  // The span covers the two leading spaces, the token text does not. Counters start at 1 here, at
  // 0 in the lattice kind.
  EXPECT_EQ(brief(l.tokens(u"  ABC")), (std::vector<row>{{0, 4, u"ABC", u"", 1}}));
  // The numeral run of 4 units beats the dictionary word 三分 of 2.
  EXPECT_EQ(brief(l.tokens(u"三分の一")), (std::vector<row>{{0, 3, u"三分の一", u"三分の一;NUM", 1}}));
  EXPECT_EQ(brief(l.tokens(u"テレビ食べた年")),
            (std::vector<row>{{0, 2, u"テレビ", u"テレビ;NP|ROOT", 1},
                              {3, 5, u"食べた", u"食べる;VSN|ROOT", 2},
                              {6, 6, u"年", u"年;NP|ROOT", 3}}));
  // The katakana run of 4 units beats テレビ with 3, and its tag is empty because no dictionary word
  // was taken.
  EXPECT_EQ(brief(l.tokens(u"テレビア、ＡＢ猫")),
            (std::vector<row>{{0, 3, u"テレビア", u"", 1}, {4, 4, u"、", u"", 2}, {5, 6, u"ＡＢ", u"", 3}, {7, 7, u"猫", u"", 4}}));
  // A state used for a long text starts the next, shorter one at 0.
  EXPECT_EQ(brief(l.tokens(u"年")), (std::vector<row>{{0, 0, u"年", u"年;NP|ROOT", 1}}));
  EXPECT_TRUE(errors.empty());
}

}  // namespace

// Japanese segmentation: candidates and their runs, lattice weights, tag
// texts, and the region walk with its katakana step, each over a small
// dictionary made for the case.
#include "cjk/japanese/j_mdic_seg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cjk/j_mdic/j_mdic_kit.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "test_support.h"

namespace {

std::vector<uint16_t> z(const std::u16string& s) { return c_mdic_kit::units(s); }

// Words numbered 2 (entry "0;NP|ROOT") unless given, and a frequency list.
j_mdic* dictionary(const std::vector<std::pair<std::u16string, uint32_t>>& words, const std::string& frequencies) {
  j_mdic* d = j_mdic_kit::dictionary(words, {j_mdic_kit::ENTRIES[0], j_mdic_kit::ENTRIES[1]});
  if (d && !frequencies.empty()) d->frequency = j_mdic_kit::holder(frequencies);
  return d;
}

struct token {
  std::u16string text;
  uint32_t tag;
  bool operator==(const token& o) const = default;
};
std::ostream& operator<<(std::ostream& os, const token& t) {
  os << "{";
  for (char16_t c : t.text) os << std::hex << (int)c << " ";
  return os << std::dec << t.tag << "}";
}

struct segmenter {
  cjk_seg_workspace* w = new_cjk_seg_workspace();
  int_array* ends = new_int_array(10);
  int_array* tags = new_int_array(10);
  ~segmenter() {
    release_cjk_seg_workspace(w, 0);
    free_array(ends);
    free_array(tags);
  }
  std::vector<token> run(const std::u16string& text, j_mdic* d) {
    std::vector<uint16_t> u = z(text);
    uint32_t n = segment_j_mdic(ends, tags, u.data(), d, w);
    std::vector<token> out;
    uint32_t from = 0;
    for (uint32_t i = 0; i < n; i++) {
      uint32_t to = (uint32_t)ends->items[i];
      out.push_back({text.substr(from, to - from), (uint32_t)tags->items[i]});
      from = to;
    }
    return out;
  }
};

constexpr uint32_t WORD = 2, EATEN = 3;

TEST(JapaneseSegmentation, RunsAndWords) {
  capture_errors errors;
  j_mdic* d = dictionary({{u"食べた", EATEN}, {u"年", WORD}, {u"学校", WORD}, {u"ア", WORD}}, "年,20000\n");
  ASSERT_NE(d, nullptr);
  segmenter s;
  struct row {
    const char* name;
    std::u16string text;
    std::vector<token> tokens;
  } rows[] = {
      {"unlisted katakana word", u"コンピュータ", {{u"コンピュータ", KATAKANA_RUN_TAG}}},
      {"numerals and a word", u"１２年", {{u"１２", NUMERAL_RUN_TAG}, {u"年", WORD}}},
      {"kanji numerals", u"三百年", {{u"三百", NUMERAL_RUN_TAG}, {u"年", WORD}}},
      {"bracketed hiragana", u"（ひらがな）",
       {{u"（", UNKNOWN_TAG}, {u"ひらがな", PAREN_HIRAGANA_TAG}, {u"）", UNKNOWN_TAG}}},
      {"no closing bracket", u"（ひらがな", {{u"（", UNKNOWN_TAG}, {u"ひらがな", UNKNOWN_TAG}}},
      {"Latin among Japanese", u"学校 and ABC.年", {{u"学校", WORD}, {u" and ABC.", ASCII_RUN_TAG}, {u"年", WORD}}},
      {"full-width Latin", u"ＡＢＣ食べた", {{u"ＡＢＣ", FULLWIDTH_LATIN_TAG}, {u"食べた", EATEN}}},
      // A katakana run that is a word of the same length keeps the word.
      {"katakana word", u"ア", {{u"ア", WORD}}},
      {"unknown unit", u"猫", {{u"猫", UNKNOWN_TAG}}},
  };
  for (const row& r : rows) EXPECT_EQ(s.run(r.text, d), r.tokens) << r.name;
  release_j_mdic(d);
  EXPECT_TRUE(errors.empty());
}

TEST(JapaneseSegmentation, CandidatesOfOnePosition) {
  j_mdic* d = dictionary({{u"ア", WORD}, {u"アイ", WORD}}, "");
  int_array* c = new_int_array(10);
  d_string* flags = new_d_string(10);
  std::vector<uint16_t> u = z(u"アイウ");
  // ア and アイ are words: the run アイウ (longer) is added; イ gets its run イウ
  // and ウ its own; no frequency classifier, so no flags.
  uint32_t n = find_candidates_j_mdic(c, u.data(), d, flags);
  std::vector<std::vector<uint32_t>> got;
  for (uint32_t i = 0; i < n; i++) {
    seg_candidate x = get_seg_candidate(c, i);
    got.push_back({x.start, x.end, x.length, x.tag, (uint32_t)get_char_d_string(flags, i)});
  }
  std::vector<std::vector<uint32_t>> want = {{0, 0, 1, WORD, 0},
                                             {0, 1, 2, WORD, 0},
                                             {0, 2, 3, KATAKANA_RUN_TAG, 0},
                                             {1, 2, 2, KATAKANA_RUN_TAG, 0},
                                             {2, 2, 1, KATAKANA_RUN_TAG, 0}};
  EXPECT_EQ(got, want);
  // Every word at every position, and an unknown unit where none starts.
  n = find_all_candidates_j_mdic(c, u.data(), d, flags);
  got.clear();
  for (uint32_t i = 0; i < n; i++) {
    seg_candidate x = get_seg_candidate(c, i);
    got.push_back({x.start, x.end, x.tag});
  }
  want = {{0, 0, WORD}, {0, 1, WORD}, {1, 1, UNKNOWN_TAG}, {2, 2, UNKNOWN_TAG}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(is_numeral_char_j_mdic(0x3007), 1);
  EXPECT_EQ(is_numeral_char_j_mdic(0xFF15), 1);
  EXPECT_EQ(is_numeral_char_j_mdic(0x5146), 1);
  EXPECT_EQ(is_numeral_char_j_mdic(0x5E74), 0);
  free_array(c);
  free_d_string(flags);
  release_j_mdic(d);
}

TEST(JapaneseSegmentation, LatticeWeights) {
  j_mdic* d = dictionary({{u"学校", WORD}, {u"ア", WORD}, {u"年", WORD}, {u"未知語", WORD}},
                         "学校,3000\nア,500\n年,300\n");
  const std::u16string region = u"学校ア年未知語未知語";
  std::vector<uint16_t> u = z(region);
  int_array* c = new_int_array(10);
  d_string* flags = new_d_string(10);
  struct row {
    uint32_t start, end, flag, weight;
  } rows[] = {
      {0, 1, 1, 3500},           // (10000 - 3000) / 2
      {2, 2, 1, 20000 - 500},    // a lone katakana unit
      {3, 3, 1, 10000 - 30},     // another lone unit: a tenth of its frequency
      {0, 2, 1, 20000},          // unknown, at the region's start
      {4, 6, 1, 10000},          // unknown, later
      {0, 1, 0, 20000},          // not weighed by frequency
  };
  for (uint32_t i = 0; i < 6; i++) {
    set_seg_candidate(c, i, rows[i].start, rows[i].end, rows[i].end - rows[i].start + 1, WORD);
    set_char_d_string(flags, i, (char)rows[i].flag);
  }
  fsobject* l = build_lattice_j_mdic(6, c, 10, nullptr, flags, u.data(), d);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->stateType(l, 10), 5u);
  fso_iter* it = l->getTransX(l);
  for (const row& r : rows) {
    bool found = false;
    for (fso_iter* t = l->firstTransX(l, it, r.start); t && !found; t = l->nextTransX(l, t))
      found = l->arrStateX(l, t) == r.end + 1 && (uint32_t)l->labelX(l, t, 0) == r.weight;
    EXPECT_TRUE(found) << r.start << "-" << r.end << " weight " << r.weight;
  }
  l->freeTransX(l, it);
  release_fso_for_owner(l, 0);
  free_array(c);
  free_d_string(flags);
  release_j_mdic(d);
}

TEST(JapaneseSegmentation, TagTexts) {
  j_mdic* d = j_mdic_kit::sample(false);
  d_ustring* out = new_d_ustring(10);
  std::vector<uint16_t> ate = z(u"食べた");
  struct row {
    uint32_t tag;
    std::u16string text;
  } rows[] = {{0, u"UNKN"},
              {1, u"UNKN"},
              {99, u"UNKN"},
              {ASCII_RUN_TAG, u"ASCII"},
              {FULLWIDTH_LATIN_TAG, u"ASCII"},
              {KATAKANA_RUN_TAG, u"KATAKANA"},
              {PAREN_HIRAGANA_TAG, u"HIRAGANA"},
              {UNKNOWN_TAG, u"UNKNOWN"},
              {NUMERAL_RUN_TAG, u"NUM"},
              {2, u"食べた;NP|ROOT"},
              {3, u"食べる;VSN|ROOT"}};
  for (const row& r : rows) {
    tag_name_j_mdic(out, ate.data(), r.tag, d);
    EXPECT_EQ(std::u16string((const char16_t*)out->units, out->length), r.text) << r.tag;
  }
  free_d_ustring(out);
  release_j_mdic(d);
}

TEST(JapaneseSegmentation, KatakanaStepAndCoveringWords) {
  capture_errors errors;
  // 校テ, 校ハ and 校ラ join the school word to the katakana run, so that the
  // lattice path reads word, katakana run, word.
  j_mdic* d = dictionary({{u"学校", WORD},
                          {u"年", WORD},
                          {u"校テ", WORD},
                          {u"校ハ", WORD},
                          {u"校ラ", WORD},
                          {u"テレビ", WORD},
                          {u"ゲーム", WORD},
                          {u"ソフト", WORD},
                          {u"ハイ", WORD},
                          {u"イク", WORD},
                          {u"ラジオ", WORD}},
                         "学校,3000\n年,20000\n");
  ASSERT_NE(d, nullptr);
  segmenter s;
  struct row {
    const char* name;
    std::u16string text;
    std::vector<token> tokens;
  } rows[] = {
      {"re-segmented", u"学校テレビゲームソフト年",
       {{u"学校", WORD}, {u"テレビ", WORD}, {u"ゲーム", WORD}, {u"ソフト", WORD}, {u"年", WORD}}},
      // ハイ then ク alone: a later piece of one unit keeps the run whole.
      {"one-unit piece", u"学校ハイク年", {{u"学校", WORD}, {u"ハイク", KATAKANA_RUN_TAG}, {u"年", WORD}}},
      {"unknown unit left", u"学校ラジオア年", {{u"学校", WORD}, {u"ラジオア", KATAKANA_RUN_TAG}, {u"年", WORD}}},
  };
  for (const row& r : rows) EXPECT_EQ(s.run(r.text, d), r.tokens) << r.name;
  release_j_mdic(d);

  // A covering word the frequencies list is one token; unlisted, its four
  // hiragana go through the lattice, which prefers the two cheap words.
  for (bool listed : {true, false}) {
    j_mdic* h = dictionary({{u"たべもの", WORD}, {u"たべ", EATEN}, {u"もの", WORD}},
                           std::string("たべ,9000\nもの,9000\n") + (listed ? "たべもの,0\n" : ""));
    std::vector<token> want = listed ? std::vector<token>{{u"たべもの", WORD}}
                                     : std::vector<token>{{u"たべ", EATEN}, {u"もの", WORD}};
    EXPECT_EQ(s.run(u"たべもの", h), want) << listed;
    release_j_mdic(h);
  }
  EXPECT_TRUE(errors.empty());
}

// Two paths of equal cost through one region: 甲 + 乙丙 and 甲乙 + 丙 both
// weigh 20000 + 10000 (words the frequencies do not list). The least-cost
// search keeps the route it reached first: a cheaper one replaces it, an
// equal one does not.
TEST(JapaneseSegmentation, EqualCostPathsKeepTheRouteFoundFirst) {
  capture_errors errors;
  j_mdic* d = dictionary({{u"甲", WORD}, {u"甲乙", WORD}, {u"乙丙", EATEN}, {u"丙", EATEN}}, "の,5\n");
  ASSERT_NE(d, nullptr);
  segmenter s;
  EXPECT_EQ(s.run(u"甲乙丙", d), (std::vector<token>{{u"甲", WORD}, {u"乙丙", EATEN}}));
  release_j_mdic(d);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

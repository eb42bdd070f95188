/*
 * Tests the tokenizer map, the root extraction and the writing of wrapper tokenizer files, both
 * through direct calls and through numbered slots of an entry table. The fixture fills a scratch
 * directory with small Korean, Japanese and character-map files, and each test adds its own
 * configuration or dictionary before loading. Reports are captured, so the tests can check that
 * good input stays silent and that bad input is reported. The root test needs no files: it sets
 * the kind, label and token text by hand.
 */
#include "cjk/tokenizer_files/tokenizer_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/c_seg_dic/c_seg_dic_kit.h"
#include "cjk/chinese_tokenizer/cjk_wrapper_test_util.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/j_mdic/j_mdic_kit.h"
#include "cjk/korean/k_mdic.h"
#include "cjk/korean/k_mdic_kind.h"
#include "cjk/korean/k_mdic_kit.h"
#include "cjk/thai/thai_utkzo.h"
#include "cjk/tokenizer_files/cjk_tokenizer_file.h"
#include "cjk/tokenizer_files/unitok.h"
#include "encoding/chmap/chmap.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "entry_fixture.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "u_tokenizer_slots.h"

namespace {

// A character-map file whose set has iso_count ISO-8859 slots (all empty).
std::string chmap_file(uint32_t iso_count) {
  chmap* empty = (chmap*)alloc_zeroed_mem(sizeof(chmap));
  // The count is the one field that differs between the maps written here, so a test can tell from
  // it which file was loaded.
  empty->iso_count = iso_count;
  // The map writer needs a stream, so the bytes pass through a temporary file and are read back as
  // a string.
  FILE* f = tmpfile();
  write_uint32_stream(f, 1);
  write_uint32_stream(f, CHMAP_TAG);
  write_chmap(f, empty);
  free_mem(empty);
  std::vector<uint8_t> b = stream_contents(f);
  close_file_cookies(f);
  return std::string(b.begin(), b.end());
}

std::string japanese_file() {
  j_mdic* d = j_mdic_kit::sample();
  // The kind word comes first because the loader picks the reader from it; the dictionary body
  // follows.
  std::string s = le32_text(J_MDIC_TAG) + j_mdic_kit::written(d);
  release_j_mdic(d);
  return s;
}

// Creates the sample files anew for each test. The two character maps differ in iso_count, 1
// against 3, which shows which of two CHMAP lines won.
struct TokenizerMap : ::testing::Test {
  scratch_dir dir;
  std::string at(const std::string& name) { return dir.path + "/" + name; }
  void SetUp() override {
    write_file_text(at("korean.utk"), k_mdic_kit::sample_file_bytes());
    write_file_text(at("japanese.utk"), japanese_file());
    write_file_text(at("one.chm"), chmap_file(1));
    write_file_text(at("three.chm"), chmap_file(3));
  }
};

}  // namespace

TEST_F(TokenizerMap, LanguagesByNameAndCode) {
  capture_errors errors;
  ASSERT_EQ(system(("mkdir -p " + at("sub")).c_str()), 0);
  write_file_text(at("sub/japanese.utk"), japanese_file());
  // The lines cover the parser's branches: a comment, blank lines, two maps, blanks and tabs
  // around ':', text after a comma, a path with its own directory, and a line without ':'. Four
  // language lines remain, hence the count of 4 below.
  const std::string config = "# tokenizers\n\n   \n"
                             "CHMAP: " + at("one.chm") + "\n"
                             "\tCHMAP:\t" + at("three.chm") + "\r\n"
                             "KOREAN : korean.utk, anything after\n"
                             "Japanese:" + at("sub/japanese.utk") + "\n"
                             "no colon here\n"
                             "my-own-name: japanese.utk\n"
                             "CHINESE\t:\tchinese.utk\n";
  // The dictionary must be on disk before the map is loaded, since the CHINESE line opens
  // chinese.utk.
  c_seg_dic* chinese = c_seg_dic_kit::sample(dir.path);
  ASSERT_EQ(save_c_seg_dic(at("chinese.utk").c_str(), chinese), 0);
  free_c_seg_dic(chinese, 0);
  write_file_text(at("map.cfg"), config);
  tokenizer_map* m = load_tokenizer_map(at("map.cfg").c_str());
  for (auto& e : errors.log()) ADD_FAILURE() << e.second;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->owner, 1u);
  EXPECT_EQ(m->count, 4u);
  ASSERT_NE(m->map, nullptr);
  // The second map replaced the first.
  EXPECT_EQ(m->map->iso_count, 3u);
  u_tokenizer_o* korean = find_tokenizer_map(m, "KOREAN");
  ASSERT_NE(korean, nullptr);
  EXPECT_EQ(korean->kind, K_MDIC_KIND);
  EXPECT_EQ(korean->owner, 1u);
  // Span mode is set while the line is read, because the name has the Korean code and the loaded
  // kind is the Korean dictionary.
  EXPECT_EQ(((k_mdic*)korean->data)->span_mode, 1u);
  // "ko" is not a configured name, so this goes through the language code and has to reach the
  // same object.
  EXPECT_EQ(find_tokenizer_map(m, "ko"), korean);
  EXPECT_EQ(find_tokenizer_map(m, "KOREAN-UTF8"), nullptr);
  u_tokenizer_o* japanese = find_tokenizer_map(m, "Japanese");
  ASSERT_NE(japanese, nullptr);
  EXPECT_EQ(japanese->kind, J_MDIC_TAG);
  EXPECT_EQ(find_tokenizer_map(m, "ja"), japanese);
  // A name that is no language is found by its exact spelling only.
  u_tokenizer_o* own = find_tokenizer_map(m, "my-own-name");
  ASSERT_NE(own, nullptr);
  // Both lines lead to a Japanese dictionary, but each line loads its own object, so the pointers
  // differ.
  EXPECT_NE(own, japanese);
  EXPECT_EQ(find_tokenizer_map(m, "MY-OWN-NAME"), nullptr);
  EXPECT_EQ(find_tokenizer_map(m, "THAI"), nullptr);
  ASSERT_NE(find_tokenizer_map(m, "zh"), nullptr);
  EXPECT_EQ(find_tokenizer_map(m, "zh")->kind, C_SEG_DIC_KIND);
  // The key 7 does not match the map's key 1, so the call returns before touching anything and the
  // next lookup still works.
  release_tokenizer_map(m, 7);  // another owner: nothing
  EXPECT_EQ(find_tokenizer_map(m, "ko"), korean);
  release_tokenizer_map(m, 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TokenizerMap, FailuresGiveNull) {
  struct bad_case {
    std::string config;
    std::string message;  // the first report, "" for none
  };
  // In the second case the Korean tokenizer has already loaded when the next line fails, so the
  // partly filled map has to be released. In the third the first line fails, and the Korean line
  // is not read at all.
  const bad_case cases[] = {
      {"# only comments\n\n  \t\n", at("bad.cfg") + ": incorrect file type"},
      {"KOREAN: korean.utk\nJAPANESE: missing.utk\n", "missing.utk: cannot open file"},
      {"CHMAP: " + at("missing.chm") + "\nKOREAN: korean.utk\n", "Unable to open " + at("missing.chm") + "."},
      // A bare tokenizer path is read from the configuration's directory, not the current one.
      {"KOREAN: ./korean.utk\n", "./korean.utk: cannot open file"},
  };
  for (const bad_case& c : cases) {
    capture_errors errors;
    write_file_text(at("bad.cfg"), c.config);
    EXPECT_EQ(load_tokenizer_map(at("bad.cfg").c_str()), nullptr) << c.config;
    if (c.message.empty()) {
      EXPECT_TRUE(errors.empty()) << c.config;
    } else {
      bool found = false;
      // The expected text may stand in any of the captured reports, so the search covers the whole
      // log.
      for (auto& e : errors.log()) found = found || e.second.find(c.message) != std::string::npos;
      EXPECT_TRUE(found) << c.config;
    }
  }
  capture_errors errors;
  EXPECT_EQ(load_tokenizer_map(at("none.cfg").c_str()), nullptr);
  // A configuration that cannot be opened gives exactly one report; the naming wrapper must not
  // add a second.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + at("none.cfg") + ".");
}

TEST(TokenRoots, LabelsOfKoreanAndJapaneseTokens) {
  struct roots_case {
    uint32_t kind;
    std::u16string label;
    std::u16string roots;
    uint32_t count;
  };
  // The two rows without a usable Korean label fall back to the token text and still return 0. The
  // last two kinds have no root rule, so the output must keep its earlier content.
  const roots_case cases[] = {
      {K_MDIC_KIND, u"사람:N/은:J|사람은:N", u"사람|은|", 2},
      {K_MDIC_KIND, u"가:VP", u"가|", 1},
      {K_MDIC_KIND, u"", u"사람은|", 0},
      {K_MDIC_KIND, u"|x:N", u"사람은|", 0},
      {J_MDIC_TAG, u"食べる;VSN|ROOT", u"食べる|", 1},
      {J_MDIC_TAG, u"NP", u"NP|", 1},
      {C_SEG_DIC_KIND, u"n,v", u"untouched", 0},
      {THAI_KIND, u"", u"untouched", 0},
  };
  u_tokenizer_o* t = new_u_tokenizer_o();
  u_tkzo_state* s = new_u_tkzo_state();
  d_ustring* out = new_d_ustring(10);
  set_chars_d_ustring(s->token_text, "");
  for (const roots_case& c : cases) {
    t->kind = c.kind;
    std::vector<uint16_t> label(c.label.begin(), c.label.end());
    // The label is scanned up to a 0 unit, which the vector does not have by itself.
    label.push_back(0);
    set_d_ustring(s->tag_text, label.data());
    const std::u16string text = u"사람은";
    std::vector<uint16_t> z(text.begin(), text.end());
    z.push_back(0);
    set_d_ustring(s->token_text, z.data());
    const std::u16string untouched = u"untouched";
    std::vector<uint16_t> u(untouched.begin(), untouched.end());
    u.push_back(0);
    // Refilled before every case, so leftovers from the row before cannot pass for a result, and
    // an untouched output can be recognised.
    set_d_ustring(out, u.data());
    EXPECT_EQ(get_token_roots_u_tokenizer_o(out, s, t), c.count) << c.kind;
    EXPECT_EQ(std::u16string((const char16_t*)out->units, out->length), c.roots) << c.kind;
  }
  free_d_ustring(out);
  release_u_tkzo_state(s, 0);
  free_mem(t);
}

TEST_F(TokenizerMap, CjkTokenizerFileFromPaths) {
  capture_errors errors;
  write_file_text(at("c_seg.utk"), std::string());
  c_seg_dic* d = c_seg_dic_kit::sample(dir.path);
  ASSERT_EQ(save_c_seg_dic(at("c_seg.utk").c_str(), d), 0);
  free_c_seg_dic(d, 0);
  ASSERT_EQ(write_cjk_tokenizer_file(at("chinese.tok").c_str(), at("c_seg.utk").c_str(), at("one.chm").c_str()), 0);
  const std::string file = file_text(at("chinese.tok"));
  const std::vector<uint8_t> bytes(file.begin(), file.end());
  ASSERT_GE(bytes.size(), 16u);
  const uint32_t head[] = {0, TOKENIZER_FILE_TYPE, 544590807, 544590807};
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(le_word_at(bytes, i), head[i]) << i;
  tokenizer_o* t = load_tokenizer_o(at("chinese.tok").c_str());
  ASSERT_NE(t, nullptr);
  // Offsets are UTF-8 bytes with an inclusive end: two characters of 3 bytes each cover 0 to 5,
  // and the next two cover 6 to 11.
  const std::vector<cjk_wrapper_test::token> expected = {{0, 5, "中国"}, {6, 11, "人民"}};
  EXPECT_EQ(cjk_wrapper_test::tokens_of(t, "中国人民"), expected);
  free_tokenizer_o(t, 0);
  EXPECT_TRUE(errors.empty());

  // Nothing is written when a part does not load, nor when the output cannot be made.
  struct bad_case {
    std::string tokenizer, map, output;
  };
  // One part is wrong in each row: the tokenizer path, the map path, then the output directory.
  const bad_case cases[] = {
      {at("missing.utk"), at("one.chm"), at("a.tok")},
      {at("c_seg.utk"), at("missing.chm"), at("b.tok")},
      {at("c_seg.utk"), at("one.chm"), at("no/such/dir/c.tok")},
  };
  for (const bad_case& c : cases) {
    capture_errors bad;
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_cjk_tokenizer_file(c.output.c_str(), c.tokenizer.c_str(), c.map.c_str()), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    // Either no file or an empty one is accepted here; what matters is that no content was
    // written.
    EXPECT_EQ(file_text(c.output), "");
    EXPECT_EQ(printed, "") << c.output;
    EXPECT_FALSE(bad.empty()) << c.output;
  }
}

TEST_F(TokenizerMap, ThroughTheEntryTable) {
  capture_errors errors;
  using build_fn = int32_t (*)(const char*, const char*, const char*, const char*, const char*, const chmap*);
  write_file_text(at("plain.txt"), "\u0E01\u0E02\n\u0E04\u0E07\u0E08\n");
  write_file_text(at("punc.txt"), ".\n");
  testing::internal::CaptureStderr();
  // The Thai tokenizer file is built from the word list and punctuation list written above; the
  // later steps all depend on it.
  EXPECT_EQ(slot_fn<build_fn>(1902)(at("thai.utk").c_str(), at("plain.txt").c_str(), at("punc.txt").c_str(), nullptr,
                                    dir.path.c_str(), nullptr),
            0);
  testing::internal::GetCapturedStderr();
  u_tokenizer_o* thai = slot_fn<u_tokenizer_o* (*)(const char*)>(1879)(at("thai.utk").c_str());
  ASSERT_NE(thai, nullptr);
  EXPECT_EQ(thai->kind, THAI_KIND);
  u_slots::free(thai, 0);

  // Exported as a wrapper file with the map loaded from its path.
  EXPECT_EQ(slot_fn<int32_t (*)(const char*, const char*, const char*)>(1938)(
                at("thai.tok").c_str(), at("thai.utk").c_str(), at("one.chm").c_str()),
            0);
  tokenizer_o* w = slot_fn<tokenizer_o* (*)(const char*)>(1876)(at("thai.tok").c_str());
  ASSERT_NE(w, nullptr);
  // Two Thai letters take 6 bytes, 0 to 5; the space is byte 6; the three letters after it take 9
  // bytes, 7 to 15.
  const std::vector<cjk_wrapper_test::token> expected = {{0, 5, "\u0E01\u0E02"}, {7, 15, "\u0E04\u0E07\u0E08"}};
  EXPECT_EQ(cjk_wrapper_test::tokens_of(w, "\u0E01\u0E02 \u0E04\u0E07\u0E08"), expected);
  free_tokenizer_o(w, 0);

  write_file_text(at("map.cfg"), "THAI: thai.utk\n");
  tokenizer_map* m = slot_fn<tokenizer_map* (*)(const char*)>(1873)(at("map.cfg").c_str());
  ASSERT_NE(m, nullptr);
  // The configuration says "THAI", so "th" is found through the language code. The map keeps
  // ownership of the result.
  u_tokenizer_o* t = slot_fn<u_tokenizer_o* (*)(tokenizer_map*, const char*)>(1890)(m, "th");
  ASSERT_NE(t, nullptr);
  u_tkzo_state* s = t->new_state(t);
  d_ustring* out = new_d_ustring(10);
  const std::u16string text = u"\u0E01\u0E02";
  std::vector<uint16_t> z(text.begin(), text.end());
  z.push_back(0);
  ASSERT_NE(t->first_token(t, s, z.data()), nullptr);
  // The Thai kind has no root rule, so the call returns 0 and the new string keeps its length of
  // 0.
  EXPECT_EQ(slot_fn<uint32_t (*)(d_ustring*, u_tkzo_state*, u_tokenizer_o*)>(1869)(out, s, t), 0u);
  EXPECT_EQ(out->length, 0u);
  free_d_ustring(out);
  // The state is freed through the tokenizer's own slot, so this must come before the map is
  // released and takes the tokenizer with it.
  t->free_state(t, s, 0);
  // Key 1 is the owner stamped at the end of loading; any other key would leave the map allocated.
  slot_fn<void (*)(tokenizer_map*, uint32_t)>(1891)(m, 1);

  unitok* h = slot_fn<unitok* (*)(void*)>(1954)(nullptr);
  ASSERT_NE(h, nullptr);
  slot_fn<void (*)(unitok*, uint32_t)>(1945)(h, 0);
  tokenizer_o* empty = slot_fn<tokenizer_o* (*)(void)>(1841)();
  ASSERT_NE(empty, nullptr);
  // The same number appears as the third and fourth word of the wrapper file checked in the test
  // above.
  EXPECT_EQ(empty->kind, 544590807u);
  free_tokenizer_o(empty, 0);
  EXPECT_TRUE(errors.empty());
}

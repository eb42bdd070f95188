#include "cjk/thai/thai_utkzo.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cjk/chinese_tokenizer/chinese_tkzo.h"
#include "cjk/chinese_tokenizer/cjk_wrapper_test_util.h"
#include "cjk/thai/thai_build.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/tokenizer_files/cjk_tokenizer_file.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using span = std::pair<uint32_t, uint32_t>;

// Every token of text: start and end units.
std::vector<span> spans_of(u_tokenizer_o* t, const std::u16string& text) {
  std::vector<span> out;
  std::vector<uint16_t> z(text.begin(), text.end());
  z.push_back(0);
  u_tkzo_state* s = t->new_state(t);
  for (u_tkzo_state* r = t->first_token(t, s, z.data()); r && out.size() < 1000; r = t->next_token(t, s, z.data())) {
    out.emplace_back(s->start, s->end);
    EXPECT_EQ(std::u16string((const char16_t*)s->token_text->units, s->token_text->length),
              text.substr(s->start, s->end - s->start + 1));
  }
  t->free_state(t, s, 0);
  return out;
}

// 16-bit big-endian lines after a byte-order mark, each ended by U+000A.
std::string utf16_lines(const std::vector<std::u16string>& lines) {
  std::string out = "\xFE\xFF";
  for (const std::u16string& l : lines) {
    for (char16_t u : l + u"\n") {
      out.push_back((char)(u >> 8));
      out.push_back((char)(u & 0xFF));
    }
  }
  return out;
}

// ก ข ค ง จ ม น
const std::string KO = "\u0E01", KHO = "\u0E02", KHO2 = "\u0E04", NGO = "\u0E07", CHO = "\u0E08", MO = "\u0E21",
                  NO = "\u0E19";

struct ThaiTokenizer : ::testing::Test {
  scratch_dir dir;
  std::string at(const char* name) { return dir.path + "/" + name; }
  // The dictionary build over a segmented list, a plain list and punctuation.
  u_tokenizer_o* built(const std::string& segmented, const std::string& plain, bool with_segmented = true) {
    write_file_text(at("seg.txt"), segmented);
    write_file_text(at("plain.txt"), plain);
    write_file_text(at("punc.txt"), ".\n!\n");
    set_quiet_builders(1);
    testing::internal::CaptureStderr();
    const int32_t r = build_thai_tokenizer(at("thai.utk").c_str(), at("plain.txt").c_str(), at("punc.txt").c_str(),
                                           with_segmented ? at("seg.txt").c_str() : nullptr, dir.path.c_str(),
                                           nullptr);
    build_stderr = testing::internal::GetCapturedStderr();
    set_quiet_builders(1);
    EXPECT_EQ(r, 0) << build_stderr;
    EXPECT_EQ(build_stderr, "");
    build_warnings.clear();
    for (auto& e : capture_errors::log()) {
      if (e.first == ERR_WARNING) build_warnings += e.second + "\n";
      else ADD_FAILURE() << e.second;
    }
    capture_errors::log().clear();
    return load_u_tokenizer_o(at("thai.utk").c_str());
  }
  std::string build_stderr;
  std::string build_warnings;  // one a line
};

}  // namespace

TEST_F(ThaiTokenizer, DictionaryBuildSegmentsGluesAndSplits) {
  capture_errors errors;
  // กขคงจ is cut 2/3; the plain list also gives it (as one word: the sorted
  // first line wins), กข and คงจ, and a line with a comma that is ignored.
  u_tokenizer_o* t = built(KO + KHO + "/" + KHO2 + NGO + CHO + "\n",
                           KO + KHO + "\n" + KHO2 + NGO + CHO + "\n" + KO + KHO + KHO2 + NGO + CHO + "\n" + NO + MO +
                               ",x\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, THAI_KIND);

  const std::string file = file_text(at("thai.utk"));
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(le_word_at(std::vector<uint8_t>(file.begin(), file.begin() + 4), 0), THAI_KIND);
  struct text_case {
    std::u16string text;
    std::vector<span> spans;
  };
  const text_case cases[] = {
      // The entry 2/3 splits the five-unit match.
      {u"\u0E01\u0E02\u0E04\u0E07\u0E08", {{0, 1}, {2, 4}}},
      // Two lines are two pieces; the line break is in neither.
      {u"\u0E04\u0E07\u0E08\n\u0E01\u0E02", {{0, 2}, {4, 5}}},
      // An unlisted run is one token.
      {u"\u0E21\u0E19\u0E21", {{0, 2}}},
      // A blank between two words is no token.
      {u"\u0E01\u0E02 \u0E04\u0E07\u0E08", {{0, 1}, {3, 5}}},
      // An unlisted run takes the blank after it.
      {u"\u0E21\u0E19\u0E21 \u0E01\u0E02", {{0, 3}, {4, 5}}},
      // Punctuation ends a piece.
      {u"ab.\u0E01\u0E02", {{0, 2}, {3, 4}}},
  };
  for (const text_case& c : cases) EXPECT_EQ(spans_of(t, c.text), c.spans) << (int)c.text.size();
  // The line with a comma gave no word.
  EXPECT_EQ(file_text(at("dic-templ.txt")).find(NO + MO), std::string::npos);
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ThaiTokenizer, ATemplateLineWhoseLengthsDoNotFitIsLeftOut) {
  capture_errors errors;
  // A build without the segmented list uses the template already there.
  write_file_text(at("dic-templ.txt"), MO + NO + MO + ",2/3\n" + KO + KHO + ",1/1\n");
  u_tokenizer_o* t = built("", "", false);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(build_warnings.find("length mismatch\n"), std::string::npos);
  const std::string dicnum = file_text(at("dicnum.txt"));
  EXPECT_EQ(dicnum.find("\x0E\x21\x0E\x19\x0E\x21"), std::string::npos);
  EXPECT_NE(dicnum.find("\x0E\x01\x0E\x02"), std::string::npos);
  // Cut 1/1 and glued again: ก starts but never ends a word.
  EXPECT_EQ(spans_of(t, u"\u0E01\u0E02"), (std::vector<span>{{0, 1}}));
  t->free(t, 0);
}

// Builds that cannot give a working tokenizer say so and name the file; a
// tokenizer asked for tokens without its state says so too.
TEST_F(ThaiTokenizer, BuildsAndCallsThatCannotWorkSayWhy) {
  capture_errors errors;
  write_file_text(at("punc.txt"), ".\n");
  write_file_text(at("empty.txt"), "");
  write_file_text(at("commas.txt"), "a,b\n\n");
  const std::string missing = at("missing.txt");
  const struct {
    const char* name;
    std::string segmented, plain;  // empty: none
    std::string message;
  } cases[] = {
      {"missing segmented list", missing, "", "Cannot open template file: " + missing},
      {"missing plain list", "", missing, "Cannot open template file: " + missing},
      {"empty list", at("empty.txt"), "",
       "No word to build the Thai tokenizer from: the word lists (" + at("empty.txt") + ", none) hold none"},
      {"only lines with commas", "", at("commas.txt"),
       "No word to build the Thai tokenizer from: the word lists (none, " + at("commas.txt") + ") hold none"},
  };
  for (const auto& c : cases) {
    errors.clear();
    remove(at("dic-templ.txt").c_str());
    remove(at("out.utk").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(build_thai_tokenizer(at("out.utk").c_str(), c.plain.empty() ? nullptr : c.plain.c_str(),
                                   at("punc.txt").c_str(), c.segmented.empty() ? nullptr : c.segmented.c_str(),
                                   dir.path.c_str(), nullptr),
              -1)
        << c.name;
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, c.message})) << c.name;
    EXPECT_EQ(file_text(at("out.utk")), "") << c.name;
  }

  errors.clear();
  u_tokenizer_o* t = built(KO + KHO + "\n", "");
  ASSERT_NE(t, nullptr);
  const uint16_t text[] = {0x0E01, 0x0E02, 0};
  EXPECT_EQ(t->first_token(t, nullptr, text), nullptr);
  u_tkzo_state* foreign = new_u_tkzo_state();  // made by no tokenizer: no token list
  EXPECT_EQ(t->first_token(t, foreign, text), nullptr);
  EXPECT_EQ(t->next_token(t, foreign, text), nullptr);
  release_u_tkzo_state(foreign, 0);
  ASSERT_EQ(errors.size(), 3u);
  for (const auto& e : capture_errors::log())
    EXPECT_EQ(e, (std::pair<uint32_t, std::string>{1, "No state for the Thai tokenizer: make one with its new state operation"}));
  t->free(t, 0);
}

TEST_F(ThaiTokenizer, TwoListBuildIsCompleteAndKeepsWordsWhole) {
  capture_errors errors;
  write_file_text(at("dic16.txt"), utf16_lines({u"\u0E01\u0E02", u"\u0E04\u0E07\u0E08"}));
  write_file_text(at("punc16.txt"), utf16_lines({u"."}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(build_thai_tokenizer_from_lists(at("lists.utk").c_str(), at("dic16.txt").c_str(),
                                            at("punc16.txt").c_str()),
            0);
  testing::internal::GetCapturedStderr();
  u_tokenizer_o* t = load_u_tokenizer_o(at("lists.utk").c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_GT(((thai_data*)t->data)->words->nb_states, 1u);
  EXPECT_EQ(spans_of(t, u"\u0E04\u0E07\u0E08"), (std::vector<span>{{0, 2}}));
  // With a class table of zeros every token ending in a Thai character takes the next one.
  EXPECT_EQ(spans_of(t, u"\u0E01\u0E02\u0E04\u0E07\u0E08 \u0E01\u0E02"), (std::vector<span>{{0, 7}}));
  // A blank between two words is dropped, yet copied into their merged token.
  EXPECT_EQ(spans_of(t, u"\u0E01\u0E02 \u0E04\u0E07\u0E08"), (std::vector<span>{{0, 5}}));
  EXPECT_EQ(spans_of(t, u"\u0E01\u0E02.ab"), (std::vector<span>{{0, 2}, {3, 4}}));
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());

  // A dictionary list without a word makes no tokenizer.
  errors.clear();
  write_file_text(at("empty16.txt"), "\xFE\xFF");
  testing::internal::CaptureStderr();
  EXPECT_EQ(build_thai_tokenizer_from_lists(at("empty.utk").c_str(), at("empty16.txt").c_str(),
                                            at("punc16.txt").c_str()),
            -1);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{
                           0, "No word to build the Thai tokenizer from: " + at("empty16.txt") + " holds none"}));
  errors.clear();

  // Both lists are required; nothing is created without them.
  EXPECT_EQ(build_thai_tokenizer_from_lists(at("none.utk").c_str(), nullptr, at("punc16.txt").c_str()), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "punc and dictinoary are requiered to build thai dicitonary");
  EXPECT_EQ(file_text(at("none.utk")), "");
}

TEST_F(ThaiTokenizer, ExportedWrapperTokenizesUtf8Thai) {
  capture_errors errors;
  u_tokenizer_o* t = built(KO + KHO + "/" + KHO2 + NGO + CHO + "\n", KO + KHO + "\n" + KHO2 + NGO + CHO + "\n");
  ASSERT_NE(t, nullptr);
  t->free(t, 0);
  EXPECT_EQ(write_cjk_tokenizer_file_chmap(at("thai.tok").c_str(), at("thai.utk").c_str(), nullptr), 0);
  tokenizer_o* w = load_tokenizer_o(at("thai.tok").c_str());
  ASSERT_NE(w, nullptr);
  const std::string text = KHO2 + NGO + CHO + " " + KO + KHO;
  const std::vector<cjk_wrapper_test::token> expected = {{0, 8, KHO2 + NGO + CHO}, {10, 15, KO + KHO}};
  EXPECT_EQ(cjk_wrapper_test::tokens_of(w, text), expected);
  free_tokenizer_o(w, 0);
  EXPECT_TRUE(errors.empty());

  // A universal tokenizer that does not load: its loader's message, no file, -1.
  EXPECT_EQ(write_cjk_tokenizer_file_chmap(at("none.tok").c_str(), at("missing.utk").c_str(), nullptr), -1);
  EXPECT_FALSE(errors.empty());
  EXPECT_EQ(file_text(at("none.tok")), "");
}

TEST_F(ThaiTokenizer, OneTokenizerSharedByTwoHoldersGoesInEitherOrder) {
  capture_errors errors;
  u_tokenizer_o* t = built(KO + KHO + "/" + KHO2 + NGO + CHO + "\n", "");
  ASSERT_NE(t, nullptr);
  for (int order = 0; order < 2; order++) {
    u_tokenizer_o* u = load_u_tokenizer_o(at("thai.utk").c_str());
    ASSERT_NE(u, nullptr);
    tokenizer_o* wrapper = new_from_u_tokenizer_o_tokenizer_o(u);
    u->ref_count++;  // a second holder, as a bundle would be
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(cjk_wrapper_test::tokens_of(wrapper, KO + KHO).size(), 1u);
    if (order == 0) {
      free_tokenizer_o(wrapper, 0);
      EXPECT_EQ(spans_of(u, u"\u0E01\u0E02").size(), 1u);
      u->free(u, 0);
    } else {
      u->free(u, 0);
      EXPECT_EQ(cjk_wrapper_test::tokens_of(wrapper, KO + KHO).size(), 1u);
      free_tokenizer_o(wrapper, 0);
    }
  }
  t->free(t, 0);
  EXPECT_TRUE(errors.empty());
}

namespace {

// The body (kind word left out) of a tokenizer built from a one-word
// dictionary and one separator, in dir; empty when the build failed.
std::vector<uint8_t> one_word_body(const scratch_dir& dir) {
  capture_errors errors;
  write_file_text(dir.path + "/dic16.txt", utf16_lines({u"\u0E01\u0E02"}));
  write_file_text(dir.path + "/punc16.txt", utf16_lines({u"."}));
  testing::internal::CaptureStderr();
  int32_t built = build_thai_tokenizer_from_lists((dir.path + "/t.utk").c_str(), (dir.path + "/dic16.txt").c_str(),
                                                  (dir.path + "/punc16.txt").c_str());
  testing::internal::GetCapturedStderr();
  const std::string file = file_text(dir.path + "/t.utk");
  if (built != 0 || file.size() < 4) return {};
  return std::vector<uint8_t>(file.begin() + 4, file.end());
}

}  // namespace

TEST(ThaiData, MalformedBodiesGiveNone) {
  scratch_dir dir;
  std::vector<uint8_t> body = one_word_body(dir);
  ASSERT_FALSE(body.empty());
  // Every cut fails with a message; a huge entry count of the strings too.
  for (size_t cut = 0; cut < body.size(); cut += (body.size() / 40 + 1)) {
    capture_errors errors;
    FILE* f = stream_with(std::vector<uint8_t>(body.begin(), body.begin() + cut));
    thai_data* d = read_thai_data(f);
    close_file_cookies(f);
    EXPECT_EQ(d, nullptr) << cut;
    EXPECT_FALSE(errors.empty()) << cut;
  }
  {
    capture_errors errors;
    std::vector<uint8_t> wrong = body;
    // The d_strings count (after the class table and entry count) made huge.
    const size_t strings_at = body.size() - 4 * 4;
    for (int k = 0; k < 4; k++) wrong[strings_at + k] = 0xFF;
    FILE* f = stream_with(wrong);
    EXPECT_EQ(read_thai_data(f), nullptr);
    close_file_cookies(f);
    EXPECT_FALSE(errors.empty());
  }
  {
    capture_errors errors;
    FILE* f = stream_with(body);
    thai_data* d = read_thai_data(f);
    close_file_cookies(f);
    ASSERT_NE(d, nullptr);
    FILE* g = tmpfile();
    write_thai_data(g, d);
    EXPECT_EQ(stream_contents(g), body);
    close_file_cookies(g);
    free_thai_data(d, 0);
  }
}

// The write slot of a tokenizer whose data lacks what the reader needs (a new
// tokenizer, new data, data without its separators) writes nothing and says
// why; with both automata it writes the body it was read from.
TEST(ThaiData, WriteSlotWritesNothingWithoutBothAutomata) {
  scratch_dir dir;
  std::vector<uint8_t> body = one_word_body(dir);
  ASSERT_FALSE(body.empty());
  auto read_body = [&] {
    FILE* f = stream_with(body);
    thai_data* d = read_thai_data(f);
    close_file_cookies(f);
    return d;
  };
  capture_errors errors;
  const struct {
    const char* what;
    u_tokenizer_o* (*make)(thai_data* whole);
    const char* message;
  } rows[] = {
      {"new tokenizer", [](thai_data*) { return new_thai_u_tokenizer_o(); },
       "Thai tokenizer without a dictionary cannot be written."},
      {"new data", [](thai_data*) { return wrap_thai_u_tokenizer_o(new_thai_data()); },
       "Thai dictionary without a word automaton cannot be written."},
      {"data without separators",
       [](thai_data* d) {
         release_fso_for_owner(d->separators->automaton, 0);
         d->separators->automaton = nullptr;
         return wrap_thai_u_tokenizer_o(d);
       },
       "Thai dictionary without a separator automaton cannot be written."},
      {"whole data", [](thai_data* d) { return wrap_thai_u_tokenizer_o(d); }, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    errors.clear();
    thai_data* whole = read_body();
    ASSERT_NE(whole, nullptr);
    u_tokenizer_o* t = row.make(whole);
    ASSERT_NE(t, nullptr);
    if (t->data != whole) free_thai_data(whole, 0);
    const std::vector<uint8_t> written = bytes_written([&](FILE* f) { t->write(t, f); });
    t->free(t, 0);
    if (!row.message) {
      EXPECT_EQ(written, body);
      EXPECT_TRUE(errors.empty());
      continue;
    }
    EXPECT_TRUE(written.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(row.message)));
  }
}

// The Korean tokenizer build through slot 1905, as a host calls it: the file
// it writes, its by-products, its chunks and its refusals.
#include "cjk/korean_build/k_build.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "cjk/korean/k_mdic_kit.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "base/dstrings/d_ustring.h"
#include "test_support.h"

using namespace k_mdic_kit;

namespace {

// The eight strings after the count share one type, so swapped arguments would still compile; the
// order has to match build_korean_tokenizer by hand.
typedef void (*build_fn)(const char*, d_strings*, d_strings*, uint32_t, const char*, const char*, const char*,
                         const char*, const char*, const char*, const char*, const char*);

// True for a directory as well as a file, since stat succeeding is the whole test.
bool exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// Runs one build with its work directory one level below the scratch root, next to out.k. The
// count comes from the names, so lists and names have to stay parallel.
void build_through_slot(const scratch_dir& dir, const sources& s) {
  std::string work = dir.file("work");
  mkdir(work.c_str(), 0700);
  d_strings* lists = strings_of(s.lists);
  d_strings* names = strings_of(s.names);
  slot_fn<build_fn>(1905)(dir.file("out.k").c_str(), lists, names, (uint32_t)s.names.size(), or_null(s.verb_stems),
                          or_null(s.verb_endings), or_null(s.adjective_stems), or_null(s.adjective_endings),
                          or_null(s.pattern), or_null(s.scores), or_null(s.sub_tokenizer), work.c_str());
  free_d_strings(lists, 0);
  free_d_strings(names, 0);
}

TEST(KoreanBuild, WritesTokenizerFileAndByProducts) {
  capture_errors errors;
  scratch_dir dir;
  sources s = write_sample(dir, true, true);
  build_through_slot(dir, s);
  // Each captured message becomes its own failure, so a broken build shows its reasons before the
  // file checks below stop the test.
  for (const auto& e : errors.log()) ADD_FAILURE() << e.first << " " << e.second;
  std::string out = file_text(dir.file("out.k"));
  ASSERT_GT(out.size(), 16u);
  EXPECT_EQ(le_word_at(std::vector<uint8_t>(out.begin(), out.end()), 0), K_MDIC_FILE_WORD);
  EXPECT_EQ(le_word_at(std::vector<uint8_t>(out.begin(), out.end()), 1), K_MDIC_KIND);
  for (const char* f : {"pattern.fso", "N.fso", "J.fso", "korean.weights", "vp.fso", "ap.fso", "vp.uni", "ap.uni",
                        "vp_tmp", "vp_stem_tmp", "korean.weights.vp.0", "korean.weights.adj.0", "vp_pt.dcp",
                        "vp_pt.code", "vp_pt.sort", "vp_pt.uniq", "vp_pt.at", "vp_stem.fso", "adj_stem.fso",
                        "korean.kmd"})
    EXPECT_TRUE(exists(dir.file("work/") + f)) << f;
  // Score lines read form, comma, stem, colon, tag; a noun is its own stem, so the word stands
  // twice.
  EXPECT_NE(file_text(dir.file("work/korean.weights")).find("사람,사람:N\n"), std::string::npos);
  std::string vp = file_text(dir.file("work/korean.weights.vp.0"));
  // 가 and 았 share the vowel ㅏ, so they contract to 갔; the next check covers a stem whose final ㄷ
  // turns into ㄹ.
  EXPECT_NE(vp.find("갔다,가다:VP\n"), std::string::npos) << vp;
  EXPECT_NE(vp.find("걸어,걷다:VP\n"), std::string::npos) << vp;
  EXPECT_NE(file_text(dir.file("work/korean.weights.adj.0")).find("작은,작다:AD\n"), std::string::npos);
  u_tokenizer_o* t = load_u_tokenizer_o(dir.file("out.k").c_str());
  ASSERT_NE(t, nullptr);
  k_mdic* d = k_mdic_of_u_tokenizer_o(t);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->sub_tokenizer, nullptr);
  EXPECT_GT(d->score_count, 0u);
  EXPECT_NE(d->verb.automaton, nullptr);
  EXPECT_NE(d->adjective.automaton, nullptr);
  t->free(t, 0);
}


// Lines of a file split at LF.
std::vector<std::string> lines_of(const std::string& text) {
  // Text after the last LF is dropped, so the result has one entry per LF and a missing or empty
  // file gives none.
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
  return out;
}

TEST(KoreanBuild, StemListsGoInChunksOfAThousandLines) {
  capture_errors errors;
  scratch_dir dir;
  sources s = write_sample(dir, false, false);
  // 2,500 two-syllable verbs (a few lines empty), all taking the same rule.
  std::vector<std::u16string> stems;
  // Steps of 28 skip the trailing consonants, so both syllables are open, and i / 50 with i % 50
  // makes each pair distinct. The empty lines are 7, 407, 807, then 1207, 1607, then 2007, 2407:
  // three, two and two per chunk.
  for (uint32_t i = 0; i < 2500; i++)
    stems.push_back(i % 400 == 7 ? u"" : std::u16string{(char16_t)(0xAC00 + (i / 50) * 28), (char16_t)(0xAC00 + (i % 50) * 28), u'다'});
  s.verb_stems = dir.write("many.lst", utf16_lines(stems));
  // The stems mix bright and other vowels, so the ending carries both open-stem markers. Each
  // non-empty stem then gives exactly one form, and the line counts below equal the stem counts.
  s.verb_endings = dir.write("go.lst", utf16_lines({u"고 \\PV1\\PV2"}));
  build_through_slot(dir, s);
  EXPECT_TRUE(errors.empty());
  std::vector<size_t> per_chunk;
  for (int c = 0; c < 3; c++)
    per_chunk.push_back(lines_of(file_text(dir.file("work/korean.weights.vp." + std::to_string(c)))).size());
  // Lines 1-1000, 1001-2000 and 2001-2500, less the empty ones.
  EXPECT_EQ(per_chunk, (std::vector<size_t>{997, 998, 498}));
  // Chunks are numbered from 0, so 2,500 lines end at chunk 2.
  EXPECT_FALSE(exists(dir.file("work/korean.weights.vp.3")));
  // One rule string, met again in each chunk: a new id and a new line each time.
  std::vector<std::string> code = lines_of(file_text(dir.file("work/vp_pt.code")));
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(code[0], code[1]);
  EXPECT_EQ(code[0], std::string("2\x04\x69", 3));  // the last 2 bytes go, "다" comes back
  EXPECT_NE(file_text(dir.file("work/vp_pt.uniq")).find(",3\n"), std::string::npos);
  u_tokenizer_o* t = load_u_tokenizer_o(dir.file("out.k").c_str());
  ASSERT_NE(t, nullptr);
  // A form of the last chunk has its stem: the merged rules reach every chunk.
  d_ustring* out = new_d_ustring(10);
  // The stem at i = 2499, where 2499 / 50 and 2499 % 50 are both 49, with 다 replaced by 고. It is
  // not one of the empty lines, as 2499 % 400 is 99.
  const uint16_t last[] = {(uint16_t)(0xAC00 + 49 * 28), (uint16_t)(0xAC00 + 49 * 28), u'고', 0};
  EXPECT_EQ(analyze_word_k_mdic(out, last, t), 1);
  EXPECT_EQ(std::u16string(out->units, out->units + out->length),
            (std::u16string{(char16_t)last[0], (char16_t)last[1], u'다', u':', u'V', u'P'}));
  free_d_ustring(out);
  t->free(t, 0);
}

// Each case has its own error capture and scratch directory, so files or messages from one case
// cannot decide the checks of the next.
TEST(KoreanBuild, RefusesUnsafeTagNamesAndMissingInputs) {
  {
    capture_errors errors;
    scratch_dir dir;
    sources s = write_sample(dir, false, false);
    // The bad name comes second, so the missing pattern.fso below shows that the names are checked
    // before the first file is written, not one by one as they are used.
    s.names[1] = "../x";
    build_through_slot(dir, s);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Invalid tag name (../x)"}));
    EXPECT_FALSE(exists(dir.file("out.k")));
    // Seen from the work directory, ../x.fso would land here in the scratch root.
    EXPECT_FALSE(exists(dir.file("x.fso")));
    EXPECT_FALSE(exists(dir.file("work/pattern.fso")));
  }
  // One name for each remaining refusal: empty, slash, backslash and a control character.
  for (const char* bad : {"", "a/b", "a\\b", "a\tb"}) {
    capture_errors errors;
    scratch_dir dir;
    sources s = write_sample(dir, false, false);
    s.names[0] = bad;
    build_through_slot(dir, s);
    EXPECT_EQ(errors.size(), 1u) << bad;
    EXPECT_FALSE(exists(dir.file("work/korean.weights"))) << bad;
  }
  struct row {
    const char* what;
    // A pointer to member lets each row choose which source path is replaced by a missing file.
    std::string sources::*member;
    std::string message;
  } rows[] = {
      {"pattern", &sources::pattern, "I can't open pattern file."},
      {"verb endings", &sources::verb_endings, "Unable to open "},
      {"scores", &sources::scores, "Unable to open "},
  };
  for (const row& r : rows) {
    capture_errors errors;
    scratch_dir dir;
    sources s = write_sample(dir, false, false);
    // Scores may be left out, but a path that is given has to open, so this row stops the build
    // too.
    s.*r.member = dir.file("missing.lst");
    build_through_slot(dir, s);
    ASSERT_FALSE(errors.empty()) << r.what;
    // Compares a prefix, because the full message goes on with a path that differs from run to
    // run.
    EXPECT_EQ(errors[0].second.substr(0, r.message.size()), r.message) << r.what;
    EXPECT_FALSE(exists(dir.file("out.k"))) << r.what;
  }
}

TEST(KoreanBuild, EmptyStemListLeavesThatPassOut) {
  capture_errors errors;
  scratch_dir dir;
  sources s = write_sample(dir, false, false);
  // The file exists and has two lines, both empty: the pass is left out for lack of stems, not
  // because a file is missing.
  s.adjective_stems = dir.write("none.lst", utf16_lines({u"", u""}));
  // This pattern names just N, J and VP, leaving out AD, whose dictionary this build does not
  // make.
  s.pattern = dir.write("pattern2.txt", "N/J\nN\nVP\n");
  build_through_slot(dir, s);
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(exists(dir.file("work/ap.fso")));
  u_tokenizer_o* t = load_u_tokenizer_o(dir.file("out.k").c_str());
  ASSERT_NE(t, nullptr);
  k_mdic* d = k_mdic_of_u_tokenizer_o(t);
  EXPECT_EQ(d->adjective.automaton, nullptr);
  EXPECT_NE(d->verb.automaton, nullptr);
  // With both write_sample flags off there are no scores and no sub-tokenizer, the reverse of the
  // first test.
  EXPECT_EQ(d->score_count, 0u);
  EXPECT_EQ(d->sub_tokenizer, nullptr);
  t->free(t, 0);
}

}  // namespace

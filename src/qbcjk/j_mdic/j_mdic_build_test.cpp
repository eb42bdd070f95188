// The Japanese compile: conjugation and normalization, the line steps, the
// whole compile through the entry table, the compiles that stop, and user words.
#include "qbcjk/j_mdic/j_mdic_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "qbcjk/j_mdic/j_mdic_build_kit.h"
#include "qbcjk/j_mdic/j_mdic_build_lines.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace j_mdic_build_kit;
typedef std::vector<std::string> lines_t;

// One compile of a single word list. The flag decides the root given to the VSN rows of a
// noun-verb: with 0, 勉強し has the root 勉強する; with 1, it has the root 勉強. The NV|ROOT row is the
// same for both.
struct conjugation_case {
  const char* name;
  const char* words;
  uint32_t flag;
  lines_t expected;
};

// Expected lines read "surface, root; word: tag|form". AJA drops the final か before an ending, so
// 静か with the ending かった gives 静かった, and the noun form is 静さ.
TEST(JMdicBuild, ConjugationFormsOfEachClass) {
  const conjugation_case cases[] = {
      {"noun-verb", "勉強, 勉強; NV: pat1 x\n", 0,
       {"勉強, 勉強; 勉強: NV|ROOT", "勉強し, 勉強する; 勉強: VSN|a", "勉強, 勉強する; 勉強: VSN|b"}},
      {"noun-verb, flag", "勉強, 勉強; NV: pat1 x\n", 1,
       {"勉強, 勉強; 勉強: NV|ROOT", "勉強し, 勉強; 勉強: VSN|a", "勉強, 勉強; 勉強: VSN|b"}},
      {"verbal noun", "運動, 運動; VSN: pat1 x\n", 0, {"運動し, 運動する; 運動: VSN|a"}},
      {"plain noun", "本, 本; NC: pat1 x\n", 0, {"本, 本; 本: NC|ROOT"}},
      {"AJA", "静か, 静か; AJ:AJA pat2 y\n", 0,
       {"静かった, 静か; 静か: AJ|k", "静, 静か; 静か: AJ|s", "静さ, 静か; 静か: NC|AJG"}},
      // An ending holding "stem" is the bare-stem form: the whole word for AJAY.
      {"AJAY", "美しい, 美しい; AJ:AJAY pat3 y\n", 0,
       {"美かった, 美しい; 美しい: AJ|k", "美しい, 美しい; 美しい: AJ|s", "美よさ, 美しい; 美しい: NC|AJG"}},
      {"undefined class, comment, broken line", "#本, 本; NC: pat1\n本, 本; ZZZ:ZZZ pat1\n本; 本, NC\n", 0, {}},
  };
  // Each case gets its own directory and error log, so no output or report carries over to the
  // next one.
  for (const conjugation_case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_errors errors;
    scratch_dir d;
    const std::string out = d.file("out.txt");
    // The last case also has to return 1: a comment, an undefined class and a broken line are
    // skipped without a report and leave no output lines.
    ASSERT_EQ(make_conjugations_j_mdic(out.c_str(), d.write("w", euc(c.words)).c_str(),
                                       d.write("c", euc(CFORMS)).c_str(), d.path.c_str(), c.flag),
              1);
    EXPECT_EQ(utf8_lines(out), c.expected);
    EXPECT_TRUE(errors.empty());
  }
}

// Three calls share one output path, and the error log is cleared between them so that each count
// stands for one call.
TEST(JMdicBuild, CformsFailures) {
  capture_errors errors;
  scratch_dir d;
  const std::string out = d.file("out.txt");
  const std::string words = d.write("w", euc("静か, 静か; AJ:AJA pat2 y\n勉強, 勉強; NV: pat1 x\n"));
  const std::string missing = d.file("none");
  EXPECT_EQ(make_conjugations_j_mdic(out.c_str(), words.c_str(), missing.c_str(), nullptr, 0), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, missing + ": cannot open the cforms file\n"));
  EXPECT_EQ(file_text(out), "");
  errors.clear();
  // A header that is not a capital: the classes before it stay.
  const std::string cforms = d.write("c", euc("AJA\nf,k;かった\nbad,line\n$\nlower\nf,x;y\n$\nSURU1\nf,a;し\n$\n"));
  // A bad header ends the reading of the table but not the compile, which still returns 1. The
  // line "bad,line" inside AJA adds no form and no report of its own.
  EXPECT_EQ(make_conjugations_j_mdic(out.c_str(), words.c_str(), cforms.c_str(), nullptr, 0), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect syntax in the cforms file\n")));
  // SURU1 comes after the bad header, so 勉強 gets its ROOT line and no VSN forms. 静さ appears
  // although the table lists no such ending: the AJG noun form does not depend on a table entry.
  EXPECT_EQ(utf8_lines(out), (lines_t{"静かった, 静か; 静か: AJ|k", "静さ, 静か; 静か: NC|AJG", "勉強, 勉強; 勉強: NV|ROOT"}));
  errors.clear();
  // The table still has its bad header, so two reports are expected, with the failure to open the
  // words second. Unlike the bad header, this one makes the call return 0.
  EXPECT_EQ(make_conjugations_j_mdic(out.c_str(), missing.c_str(), cforms.c_str(), nullptr, 0), 0);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("Cannot open input/output files\n")));
}

// Both steps take only the directory and pass their work on through files with fixed names in it,
// so the input must be called mkconjnv_out.txt and the calls must keep this order.
TEST(JMdicBuild, GroupsByRootAndBuildsTheNormalizationTable) {
  capture_errors errors;
  scratch_dir d;
  d.write("mkconjnv_out.txt", euc("綺麗, 綺麗; 綺麗: AJ|ROOT\n"
                                  "きれい, 綺麗; 綺麗: AJ|ROOT\n"
                                  "本, 本; 本: NC|ROOT\n"
                                  "綺麗だ, 綺麗; 綺麗: AJ|da\n"
                                  "奇麗, 綺麗; 綺麗: AJ|ROOT\n"
                                  "broken line\n"
                                  "木霊, 木霊; 木霊: NC|ROOT\n"
                                  "きれい, 木霊; 木霊: NC|ROOT\n"
                                  "こだま, 木霊; 木霊: NC|ROOT\n"));
  ASSERT_EQ(group_by_root_j_mdic(d.path.c_str()), 1);
  // Each line is turned round to start with its root and tag. 綺麗だ and 奇麗 follow 本 in the input but
  // move up to the other 綺麗 lines; within a root the input order stays, and the broken line is
  // dropped.
  EXPECT_EQ(utf8_lines(d.file("mkconjnv.srt")),
            (lines_t{"綺麗: AJ|ROOT 綺麗, 綺麗;", "綺麗: AJ|ROOT きれい, 綺麗;", "綺麗: AJ|da 綺麗だ, 綺麗;",
                     "綺麗: AJ|ROOT 奇麗, 綺麗;", "本: NC|ROOT 本, 本;", "木霊: NC|ROOT 木霊, 木霊;",
                     "木霊: NC|ROOT きれい, 木霊;", "木霊: NC|ROOT こだま, 木霊;"}));
  ASSERT_EQ(build_normalization_j_mdic(d.path.c_str()), 1);
  // 本 has one spelling; きれい was listed under an earlier root; the last root is written.
  EXPECT_EQ(utf8_lines(d.file("normalization_presort.txt")), (lines_t{"綺麗,きれい,奇麗", "木霊,こだま"}));
  lines_t sorted = lines(file_text(d.file("normalization_presort.txt")));
  std::sort(sorted.begin(), sorted.end());
  // Compared as raw bytes, because the file is sorted in its stored encoding and the order could
  // differ after conversion to UTF-8.
  EXPECT_EQ(lines(file_text(d.file("normalization.euc"))), sorted);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

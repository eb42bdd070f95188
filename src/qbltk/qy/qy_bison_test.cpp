// The canonical LR(1) tables of the engine's grammars against GNU bison's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "qbltk/qy/qy.h"
#include "qbltk/qy/qy_bison_counts.h"
#include "qbltk/qy/qy_grammar_lines.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using qy_bison::bison_counts;
using qy_bison::counts_of;
using qy_bison::lr_counts;

struct grammar_case {
  const char* file;
  lr_counts qy;  // expected of the engine
};

TEST(QyBison, StatesAndConflictsAgreeWithBison) {
  capture_errors errors;
  scratch_dir dir;
  const grammar_case cases[] = {
      {"arith.grammar", {0, 0, 0}},
      {"rule_check.grammar", {286, 11, 9}},
      {"xml.grammar", {63, 11, 1}},
      {"regex.grammar", {0, 0, 0}},
  };
  for (const auto& g : cases) {
    auto rules = qy_grammar::parse_lines(qy_grammar::read_file(std::string(RVQB_TEST_DATA) + "/qy/" + g.file));
    ASSERT_FALSE(rules.empty()) << g.file;
    qy_lri* t = qy_grammar::build_tables(rules);
    ASSERT_NE(t, nullptr) << g.file;
    lr_counts ours = counts_of(t), theirs = bison_counts(qy_grammar::bison_text(rules), dir.path);
    EXPECT_EQ(ours.states + 1, theirs.states) << g.file;
    EXPECT_EQ(ours.shift_reduce, theirs.shift_reduce) << g.file;
    EXPECT_EQ(ours.reduce_reduce, theirs.reduce_reduce) << g.file;
    if (g.qy.states) {
      EXPECT_EQ(ours.states, g.qy.states) << g.file;
      EXPECT_EQ(ours.shift_reduce, g.qy.shift_reduce) << g.file;
      EXPECT_EQ(ours.reduce_reduce, g.qy.reduce_reduce) << g.file;
    }
    free_qy_lri(t, 0);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace

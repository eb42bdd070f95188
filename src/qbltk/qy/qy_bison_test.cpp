// The canonical LR(1) tables of the engine's grammars against GNU bison's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "qbltk/qy/qy.h"
#include "qbltk/qy/qy_bison_counts.h"
#include "qbltk/qy/qy_grammar_lines.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using qy_bison::bison_counts;
using qy_bison::counts_of;
using qy_bison::lr_counts;

// A zero state count in qy means that no fixed numbers are kept for the grammar, and only the
// comparison with bison applies.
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
    // An empty rule list stops the test here, since two empty tables could otherwise agree and
    // prove nothing.
    auto rules = qy_grammar::parse_lines(qy_grammar::read_file(std::string(RVQB_TEST_DATA) + "/qy/" + g.file));
    ASSERT_FALSE(rules.empty()) << g.file;
    qy_lri* t = qy_grammar::build_tables(rules);
    ASSERT_NE(t, nullptr) << g.file;
    // Both sides start from the same parsed rules, so the comparison covers the table construction
    // and not the reading of the grammar file.
    lr_counts ours = counts_of(t), theirs = bison_counts(qy_grammar::bison_text(rules), dir.path);
    // Bison counts one state more than the engine for the same grammar: 63 here has to meet 64
    // there. Conflict counts are compared without any adjustment.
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

// The tables of the engine's grammars, none with an empty rule, as stored
// bytes: a change to the construction must not move a state or an entry.
TEST(QyBison, TablesOfTheEngineGrammarsKeepTheirBytes) {
  capture_errors errors;
  const struct {
    const char* file;
    uint64_t digest;  // FNV-1a of the written tables
  } cases[] = {
      {"arith.grammar", 15256269353855276322ull},      {"grammar.grammar", 17396281473965509269ull},
      {"lexfile.grammar", 4656829675665488644ull},     {"regex.grammar", 5823847247740730604ull},
      {"request.grammar", 17045268947316702793ull},    {"rule_check.grammar", 3751375482738626667ull},
      {"xml.grammar", 6850530946820254704ull},
  };
  for (const auto& g : cases) {
    auto rules = qy_grammar::parse_lines(qy_grammar::read_file(std::string(RVQB_TEST_DATA) + "/qy/" + g.file));
    qy_lri* t = qy_grammar::build_tables(rules);
    ASSERT_NE(t, nullptr) << g.file;
    // The tables are hashed in their written form, so a change to the writer alters the digest
    // just as a change to the construction does. The stream must be read back before fclose, which
    // deletes the temporary file.
    FILE* f = tmpfile();
    write_qy_lri(f, t);
    std::vector<uint8_t> bytes = stream_contents(f);
    fclose(f);
    uint64_t h = 14695981039346656037ull;
    // FNV-1a takes the exclusive or before the multiplication; swapping them gives a different
    // hash. The product wraps modulo 2^64 by the rules of unsigned arithmetic.
    for (uint8_t c : bytes) h = (h ^ c) * 1099511628211ull;
    // The byte count in the message tells a change of table size from a change of content at equal
    // length.
    EXPECT_EQ(h, g.digest) << g.file << " " << bytes.size();
    free_qy_lri(t, 0);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace

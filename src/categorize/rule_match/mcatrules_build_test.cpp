// Rules configurations compiled into rule sets through the host's entry (slot 759).
#include "categorize/rule_match/mcatrules_build.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include <algorithm>
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcatrules.h"
#include "scratch_dir.h"
#include "test_support.h"

// Drives the rule-set build end to end through the host's slot table and checks the three things a
// build leaves behind: the returned arrays, the files written beside the configuration, and the
// reported messages. Each test sets up an error capture and a scratch directory, saves a tokenizer
// file there, writes a small configuration and passes both paths to the build. Rules are addressed
// by their index among the non-empty lines, and the expected field and term numbers follow from
// the order of the rules in the configuration text, so editing a configuration shifts them.
struct tokenizer_o;
struct concepts;
struct d_strings;
struct clmatcher;

namespace {

// Returned by a field lookup that finds nothing, and stored in macro_sets for a rule that no other
// rule refers to.
constexpr uint32_t ABSENT = 100000000;
// Closes the variable-length lists checked here: rule programs, macro set items and dependency
// lists.
constexpr uint32_t END = 100000001;

using build_fn = mcatrules* (*)(const char*, const char*, const char*, int32_t, const char*, const char*, int32_t,
                                int32_t, const char*, const char*, int32_t, concepts*, const char*, int32_t,
                                d_strings*, clmatcher*);

// A character-set tokenizer file, made through the host's slots.
std::string tokenizer_file(const scratch_dir& dir) {
  auto make = slot_fn<tokenizer_o* (*)(const char*)>(1535);
  auto save = slot_fn<int32_t (*)(const char*, tokenizer_o*)>(1520);
  std::string path = dir.file("words.tok");
  tokenizer_o* t = make("[A-Za-z0-9]");
  EXPECT_EQ(save(path.c_str(), t), 1);
  // The builds take the tokenizer by path, so the object is needed only until it is saved.
  free_tokenizer_o(t, 0);
  return path;
}

// The receiver owns rules and must release it with free_mcatrules when it is not null; err is
// whatever the build wrote to stderr.
struct built {
  mcatrules* rules;
  std::string err;
};

// Arguments are positional, in the order of build_simple_from_config_mcatrules: the 2 is the
// default mode, the later 1 the link flag, and the null before last means no rule names. An empty
// tokenizer string is passed on as null.
built run(const std::string& config, const std::string& tokenizer, int32_t check_only = 0) {
  testing::internal::CaptureStderr();
  mcatrules* r = slot_fn<build_fn>(759)(config.c_str(), tokenizer.empty() ? nullptr : tokenizer.c_str(), nullptr,
                                        check_only, nullptr, nullptr, 0, 2, nullptr, nullptr, 0, nullptr, nullptr, 1,
                                        nullptr, nullptr);
  return {r, testing::internal::GetCapturedStderr()};
}

// Matches part of a message and ignores its code, so tests that care about the code or the order
// compare entries of the capture directly.
bool any_error(const std::string& text) {
  for (const auto& e : capture_errors::log())
    if (e.second.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(McatRulesBuild, FailingRuleIsLoggedAndReplacedByThePlaceholder) {
  capture_errors errors;
  scratch_dir dir;
  std::string tok = tokenizer_file(dir);
  // The unclosed quote makes R1 fail. The blank line takes no index, so the rules are 0, 1 and 2.
  std::string config = dir.write("rules", "R0:(AND,_a:\"apple\",_b:\"pear\")\n\nR1:(AND,\"broken\nR2:(OR,_a:\"DIST_x\",_b:\"IBM_Q\")\n");
  built b = run(config, tok);
  ASSERT_NE(b.rules, nullptr) << b.err;
  mcatrules* r = b.rules;
  EXPECT_EQ(r->rule_count, 3u);  // the empty line is no rule
  // Field ids follow first appearance: rule 0 names a, then b.
  EXPECT_EQ(find_name_mcat_fields(r->fields, "a"), 0u);
  EXPECT_EQ(find_name_mcat_fields(r->fields, "b"), 1u);
  // No configured rule uses this field; it exists only because the placeholder was compiled in
  // place of rule 1.
  EXPECT_NE(find_name_mcat_fields(r->fields, "qwertyuiopasd"), ABSENT);
  // Rule 1 is the placeholder: AND of a term and the NOT of the same term.
  const uint32_t* p = r->program_words + r->program_starts[1];
  EXPECT_EQ(p[0], 1u);
  EXPECT_EQ(p[1], 2u);
  EXPECT_EQ(p[3], 3u);
  // A program's length leaves out its closing END word, which sits at that index.
  EXPECT_EQ(p[r->program_lengths[1]], END);
  EXPECT_EQ(r->position_flags[0], 0);
  EXPECT_EQ(r->position_flags[2], 1);  // "DIST_" inside a term still counts
  // The "_Q" term is cut in its term file and flagged.
  std::string b_terms = file_text(config + ".tc.a1.tmp");
  EXPECT_NE(b_terms.find("IBM,"), std::string::npos) << b_terms;
  EXPECT_EQ(b_terms.find("IBM_Q"), std::string::npos);
  // Terms are numbered in rule order, so the last term of the last rule has the highest index. A
  // rule added after R2 would break this.
  uint32_t ibm = r->term_count - 1;
  EXPECT_EQ(r->term_concept_flags[ibm], 1u);
  EXPECT_EQ(r->term_concept_flags[0], 0u);
  EXPECT_NE(file_text(config + ".tc.a0.tmp").find("apple,0\n"), std::string::npos);
  std::string log = file_text(config + ".parse_error_log");
  EXPECT_EQ(log.rfind("Rule not parsed. Name: --- Rule: ", 0), 0u) << log;
  // An entry takes two lines, the rule and the compiler's message, so two newlines mean exactly
  // one failed rule.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_TRUE(any_error("1 rule(s) not parsed. please check " + config + ".parse_error_log file."));
  // Problems reach the error handler and not stderr.
  EXPECT_EQ(b.err, "");
  EXPECT_EQ(r->level_count, 1u);
  EXPECT_EQ(r->default_mode, 2u);
  // The built set holds together for its own reader.
  FILE* f = tmpfile();
  // The stream is written, rewound and read back into a second, separate set, so both sets are
  // freed.
  ASSERT_EQ(write_mcatrules(f, r), 1);
  rewind(f);
  mcatrules* back = read_mcatrules(f);
  close_file_cookies(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->term_count, r->term_count);
  free_mcatrules(back, 0);
  free_mcatrules(r, 0);
}

TEST(McatRulesBuild, NoFieldGivesAllAndCheckOnlyGivesNone) {
  capture_errors errors;
  scratch_dir dir;
  std::string tok = tokenizer_file(dir);
  std::string config = dir.write("rules", "R0:(AND,\"x\",\"y\")\n");
  built b = run(config, tok);
  ASSERT_NE(b.rules, nullptr) << b.err;
  // Terms without a field qualifier go into a field named all, which gets id 0 here.
  EXPECT_EQ(find_name_mcat_fields(b.rules->fields, "all"), 0u);
  free_mcatrules(b.rules, 0);
  built check = run(config, tok, 1);
  // Null is the normal result of a check, so success shows only in the message.
  EXPECT_EQ(check.rules, nullptr);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[errors.size() - 1], std::make_pair((uint32_t)ERR_MESSAGE, std::string("Rule Parsed.")));
  EXPECT_EQ(check.err, "");
}

TEST(McatRulesBuild, MacroLevelsAndSharedMacroSets) {
  capture_errors errors;
  scratch_dir dir;
  std::string tok = tokenizer_file(dir);
  std::string config = dir.write("rules",
                                 "R0:(AND,_a:\"apple\")\nR1:(DIST_3,_a:\"pear\",_qmac:\"@0\")\nR2:(OR,_qmac:\"@0\")\n");
  built b = run(config, tok);
  ASSERT_NE(b.rules, nullptr) << b.err;
  mcatrules* r = b.rules;
  // Rule 0 refers to nothing and has level 0; rules 1 and 2 refer to it and so sit one level up,
  // giving two levels.
  EXPECT_EQ(r->level_count, 2u);
  EXPECT_EQ(r->macro_levels[0], 0u);
  EXPECT_EQ(r->macro_levels[1], 1u);
  ASSERT_NE(r->macro_sets, nullptr);
  // macro_sets is indexed by the rule referred to, and its value indexes set_starts, which gives
  // the offset into set_items.
  ASSERT_NE(r->macro_sets[0], ABSENT);
  EXPECT_EQ(r->macro_sets[1], ABSENT);
  // Both terms referring to rule 0 are items of its one macro set.
  uint32_t at = r->set_starts[r->macro_sets[0]];
  EXPECT_NE(r->set_items[at], END);
  EXPECT_NE(r->set_items[at + 1], END);
  EXPECT_EQ(r->set_items[at + 2], END);
  // Rule 0 depends on no rule, so its list starts directly with END.
  EXPECT_EQ(r->dependency_lists[r->dependency_starts[0]], END);
  EXPECT_EQ(r->position_flags[0], 1);  // passed on by rule 1's DIST_
  free_mcatrules(r, 0);
}

TEST(McatRulesBuild, FailuresGiveNone) {
  capture_errors errors;
  scratch_dir dir;
  std::string tok = tokenizer_file(dir);
  // Each rule refers to the other, which gives the two pairs the message counts.
  std::string cycle = dir.write("cycle", "R0:(AND,_qmac:\"@1\")\nR1:(AND,_qmac:\"@0\")\n");
  built b = run(cycle, tok);
  EXPECT_EQ(b.rules, nullptr);
  EXPECT_TRUE(any_error("Cyclic rules: 2 rules pair(s) involved in cycles"));
  // The path is only formed, never written, so opening it fails.
  std::string missing = dir.file("missing");
  b = run(missing, tok);
  EXPECT_EQ(b.rules, nullptr);
  EXPECT_TRUE(any_error(missing + ": cannot open file"));
  std::string config = dir.write("rules", "R0:(AND,\"x\")\n");
  std::string no_tok = dir.file("none.tok");
  b = run(config, no_tok);
  EXPECT_EQ(b.rules, nullptr);
  EXPECT_EQ(b.err, "");
  EXPECT_TRUE(any_error("Unable to open " + no_tok + "."));
  // The tokenizer failure is also written to the parse log, where it is the whole content.
  EXPECT_EQ(file_text(config + ".parse_error_log"), "Unable to open " + no_tok + ".\n");
  // A term file that cannot be created (a directory holds its name).
  std::string blocked = dir.write("blocked", "R0:(AND,_a:\"x\")\n");
  // A directory of that name makes opening the file for writing fail whatever the user's
  // permissions.
  ASSERT_EQ(mkdir((blocked + ".tc.a0.tmp").c_str(), 0700), 0);
  b = run(blocked, tok);
  EXPECT_EQ(b.rules, nullptr);
  EXPECT_TRUE(any_error(blocked + ".tc.a0.tmp: cannot open file for writing"));
  // The explicit length 8 keeps the zero bytes; without it the string would end after the first
  // byte.
  std::string other = dir.write("other.tok", std::string("\x01\x00\x00\x00\x05\x00\x00\x00", 8));
  b = run(config, other);
  EXPECT_EQ(b.rules, nullptr);
  EXPECT_EQ(b.err, "");
  EXPECT_EQ(errors[errors.size() - 1], std::make_pair((uint32_t)ERR_ERROR, "Unknown file type in " + other + "."));
}

TEST(McatRulesBuild, ParseErrorLogNamesTheRuleAndQuotesItFromTheStop) {
  capture_errors errors;
  scratch_dir dir;
  std::string tok = tokenizer_file(dir);
  d_strings* names = new_d_strings(4);
  for (const char* n : {"first", "second", "third"}) append_d_strings(names, n);
  // R1 stops at the stray z after its closing parenthesis. R2 lacks that parenthesis and runs to
  // the end of its line, so nothing is left to quote. Despite the blank line R2 has index 2 and
  // takes the name third.
  std::string config = dir.write("rules", "R0:(AND,\"x\")\nR1:(AND,\"x\")z\n\nR2:(OR,\"y\"\n");
  testing::internal::CaptureStderr();
  // Called directly because run passes no names; the list is the argument before last.
  mcatrules* r = slot_fn<build_fn>(759)(config.c_str(), tok.c_str(), nullptr, 0, nullptr, nullptr, 0, 2, nullptr,
                                        nullptr, 0, nullptr, nullptr, 1, names, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rule_count, 3u);
  // Names by rule index (the empty line takes none), the line from the compiler's stop, its message.
  EXPECT_EQ(file_text(config + ".parse_error_log"),
            "Rule not parsed. Name:second --- Rule: z\nInvalid operand or missing comma.\n"
            "Rule not parsed. Name:third --- Rule: \nSyntax Error.\n");
  EXPECT_EQ(err, "");
  std::string warning = "2 rule(s) not parsed. please check " + config + ".parse_error_log file.";
  ASSERT_FALSE(errors.empty());
  // The warning comes last, since the count of failed rules is known only after all were compiled.
  EXPECT_EQ(errors[errors.size() - 1], std::make_pair((uint32_t)ERR_WARNING, warning));
  free_mcatrules(r, 0);
  // The test still owns the name list after the build and frees it itself.
  free_d_strings(names, names->owner);
}

// The canonical LR(1) tables of the engine's grammars against GNU bison's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "parsekit/lexer/qlex.h"
#include "parsekit/lexer/qlex_builder.h"
#include "parsekit/lr_parser/qy.h"
#include "parsekit/lr_parser/qy_builder.h"
#include "parsekit/lr_parser/qy_bison_counts.h"
#include "parsekit/lr_parser/qy_grammar_lines.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using qy_bison::bison_counts;
using qy_bison::counts_of;
using qy_bison::lr_counts;
using qy_bison::report_counts;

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
    FILE* f = tmpfile();
    write_qy_lri(f, t);
    std::vector<uint8_t> bytes = stream_contents(f);
    fclose(f);
    uint64_t h = 14695981039346656037ull;
    for (uint8_t c : bytes) h = (h ^ c) * 1099511628211ull;
    EXPECT_EQ(h, g.digest) << g.file << " " << bytes.size();
    free_qy_lri(t, 0);
  }
  EXPECT_TRUE(errors.empty());
}

// ---- generated grammars with empty rules against a canonical LR(1) parser

using qy_grammar::rule_line;

const char* const NONTERMINALS[] = {"s", "n", "m"};
const char* const TERMINALS[] = {"A", "B", "C"};

bool is_nonterminal(const std::string& s) { return s[0] >= 'a' && s[0] <= 'z'; }

// The nonterminals that derive the empty text.
std::set<std::string> nullable_of(const std::vector<rule_line>& rules) {
  std::set<std::string> nullable;
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 1; i < rules.size(); i++) {
      bool all = true;
      for (const auto& s : rules[i].symbols) all = all && nullable.count(s);
      if (all && nullable.insert(rules[i].head).second) grew = true;
    }
  }
  return nullable;
}

// A grammar fit for the comparison: every nonterminal reachable from s and
// deriving some text, and none deriving itself (X =>+ X through rules whose other
// symbols derive the empty text). A canonical LR(1) parser reduces such a cycle
// without end, and the grammar is ambiguous anyway.
bool fit(const std::vector<rule_line>& rules) {
  std::set<std::string> productive;
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 1; i < rules.size(); i++) {
      bool all = true;
      for (const auto& s : rules[i].symbols) all = all && (!is_nonterminal(s) || productive.count(s));
      if (all && productive.insert(rules[i].head).second) grew = true;
    }
  }
  std::set<std::string> reached{"s"};
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 1; i < rules.size(); i++)
      if (reached.count(rules[i].head))
        for (const auto& s : rules[i].symbols)
          if (is_nonterminal(s) && reached.insert(s).second) grew = true;
  }
  if (productive != reached || !productive.count("s")) return false;
  std::set<std::string> nullable = nullable_of(rules);
  // unit[x] holds y when x ::= a y b with a and b both deriving the empty text.
  std::map<std::string, std::set<std::string>> unit;
  for (size_t i = 1; i < rules.size(); i++) {
    const auto& r = rules[i].symbols;
    for (size_t k = 0; k < r.size(); k++) {
      bool rest = true;
      for (size_t j = 0; j < r.size(); j++) rest = rest && (j == k || nullable.count(r[j]));
      if (rest && is_nonterminal(r[k])) unit[rules[i].head].insert(r[k]);
    }
  }
  for (const char* x : NONTERMINALS) {
    std::set<std::string> seen, todo(unit[x].begin(), unit[x].end());
    while (!todo.empty()) {
      std::string y = *todo.begin();
      todo.erase(todo.begin());
      if (y == x) return false;
      if (seen.insert(y).second) todo.insert(unit[y].begin(), unit[y].end());
    }
  }
  return true;
}

// Rules over s, n, m and A, B, C: each nonterminal one to three alternatives of
// zero to three symbols, empty ones frequent.
std::vector<rule_line> generated(std::mt19937& rng) {
  std::vector<rule_line> rules{{"#ROOT", {"s"}, ""}};
  for (const char* head : NONTERMINALS) {
    uint32_t alternatives = 1 + rng() % 3;
    for (uint32_t a = 0; a < alternatives; a++) {
      rule_line r{head, {}, ""};
      uint32_t length = rng() % 4;
      for (uint32_t k = 0; k < length; k++)
        r.symbols.push_back(rng() % 5 < 2 ? NONTERMINALS[rng() % 3] : TERMINALS[rng() % 3]);
      rules.push_back(r);
    }
  }
  return rules;
}

// Every text over a, b and c of one to five letters, letters apart. (A text
// without a token is a lexer error to the engine's driver, whatever the grammar.)
std::vector<std::string> all_inputs() {
  std::vector<std::string> out{"a", "b", "c"};
  for (size_t from = 0; out.size() < 3 + 9 + 27 + 81 + 243; from++)
    for (const char* c : {"a", "b", "c"}) out.push_back(out[from] + " " + c);
  return out;
}

// The bison grammar of the rules as parser number i (its functions prefixed p<i>_),
// with the scanner of the shared text `in`.
std::string bison_parser(const std::vector<rule_line>& rules, uint32_t i) {
  std::string prefix = "p" + std::to_string(i) + "_";
  std::set<std::string> tokens;
  for (const auto& r : rules)
    for (const auto& s : r.symbols)
      if (!is_nonterminal(s)) tokens.insert(s);
  std::string lex;
  for (const auto& t : tokens) lex += "    case '" + std::string(1, (char)(t[0] + 32)) + "': in++; return " + t + ";\n";
  return "%define api.prefix {" + prefix + "}\n%{\nint " + prefix + "lex(void);\nvoid " + prefix +
         "error(const char* m);\nextern const char* in;\n%}\n" + qy_grammar::bison_text(rules) + "%%\nint " + prefix +
         "lex(void) {\n  while (*in == ' ') in++;\n  switch (*in) {\n" + lex +
         "    case 0: return 0;\n    default: in++; return 1000;\n  }\n}\nvoid " + prefix +
         "error(const char* m) { (void)m; }\n";
}

// The driver of n parsers: reads the input lines, then prints for each parser a
// line of 1 (accepted) or 0 per input.
std::string bison_driver(uint32_t n) {
  std::string decls, table;
  for (uint32_t i = 0; i < n; i++) {
    decls += "int p" + std::to_string(i) + "_parse(void);\n";
    table += "p" + std::to_string(i) + "_parse, ";
  }
  return "#include <stdio.h>\n#include <string.h>\n" + decls + "const char* in;\nstatic int (*parsers[])(void) = {" +
         table +
         "};\nstatic char lines[4096][16];\n"
         "int main(void) {\n  int n = 0;\n"
         "  while (n < 4096 && fgets(lines[n], sizeof lines[n], stdin)) lines[n][strcspn(lines[n], \"\\n\")] = 0, n++;\n"
         "  for (unsigned p = 0; p < sizeof parsers / sizeof parsers[0]; p++) {\n"
         "    for (int i = 0; i < n; i++) { in = lines[i]; putchar(parsers[p]() == 0 ? '1' : '0'); }\n"
         "    putchar('\\n');\n  }\n  return 0;\n}\n";
}

// A lexer of a, b and c as the token types A, B and C, blanks ignored.
qlex* letters_lexer() {
  qlex_builder* lb = new_qlex_builder();
  set_state_qlex_builder(lb, 0, 0);
  add_text_rule_qlex_builder(lb, 0, "a", 0, "A", nullptr);
  add_text_rule_qlex_builder(lb, 0, "b", 0, "B", nullptr);
  add_text_rule_qlex_builder(lb, 0, "c", 0, "C", nullptr);
  add_text_rule_qlex_builder(lb, 0, " ", 0, "__ignore", nullptr);
  qlex* lexer = finish_qlex_builder(lb);
  free_qlex_builder(lb, 0);
  if (lexer) lexer->refcount++;  // the test's own reference
  return lexer;
}

// Generated grammars with empty rules, side by side and nested, that bison's
// canonical LR(1) construction finds free of conflicts: the engine's tables have
// bison's states and accept exactly the texts bison's parser accepts. Grammars
// where a nonterminal derives itself are never generated (bison's parser reduces
// such a cycle without end), and bison runs under a time limit all the same.
TEST(QyBison, GeneratedGrammarsWithEmptyRulesAcceptWhatBisonAccepts) {
  capture_errors errors;
  scratch_dir dir;
  const uint32_t WANTED = 10;
  std::mt19937 rng(95);
  std::vector<std::vector<rule_line>> grammars;
  std::vector<lr_counts> counts;
  std::string sources;
  for (uint32_t attempt = 0; attempt < 2000 && grammars.size() < WANTED; attempt++) {
    std::vector<rule_line> rules = generated(rng);
    if (!fit(rules)) continue;
    uint32_t i = (uint32_t)grammars.size();
    std::string g = dir.path + "/g" + std::to_string(i);
    ASSERT_TRUE(write_file_text(g + ".y", bison_parser(rules, i)));
    std::string command = "timeout 20 bison -Wnone --report=state --report-file=" + g + ".output -o " + g + ".c " + g +
                          ".y";
    ASSERT_EQ(system(command.c_str()), 0) << "bison (Debian package bison) must be installed";
    lr_counts theirs = report_counts(g + ".output");
    if (theirs.shift_reduce || theirs.reduce_reduce) continue;
    grammars.push_back(rules);
    counts.push_back(theirs);
    sources += " " + g + ".c";
  }
  ASSERT_EQ(grammars.size(), WANTED);
  const std::vector<std::string> inputs = all_inputs();
  std::string input_text;
  for (const auto& in : inputs) input_text += in + "\n";
  ASSERT_TRUE(write_file_text(dir.path + "/inputs", input_text));
  ASSERT_TRUE(write_file_text(dir.path + "/driver.c", bison_driver(WANTED)));
  std::string build = "cc -w -o " + dir.path + "/oracle " + dir.path + "/driver.c" + sources;
  ASSERT_EQ(system(build.c_str()), 0);
  std::string run = "timeout 20 " + dir.path + "/oracle < " + dir.path + "/inputs > " + dir.path + "/accepted";
  ASSERT_EQ(system(run.c_str()), 0);
  std::string accepted = file_text(dir.path + "/accepted");
  ASSERT_EQ(accepted.size(), WANTED * (inputs.size() + 1));

  qlex* lexer = letters_lexer();
  ASSERT_NE(lexer, nullptr);
  qlex_run_context* rc = new_qlex_run_context();
  uint32_t with_empty = 0, accepting = 0;
  for (uint32_t i = 0; i < WANTED; i++) {
    const std::string text = file_text(dir.path + "/g" + std::to_string(i) + ".y");
    qy_builder* b = new_qy_builder();
    set_lexer_qy_builder(b, lexer);
    qy_grammar::add_rules(b, grammars[i]);
    qy_lri* t = build_qy_lri(b);
    ASSERT_NE(t, nullptr) << text;
    lr_counts ours = counts_of(t);
    EXPECT_EQ(ours.states + 1, counts[i].states) << text;
    EXPECT_EQ(ours.shift_reduce + ours.reduce_reduce, 0u) << text;
    std::string got;
    for (const auto& in : inputs) got += parse_str_qy_lri(nullptr, in.c_str(), t, rc) ? '1' : '0';
    std::string expected = accepted.substr(i * (inputs.size() + 1), inputs.size());
    EXPECT_EQ(got, expected) << text;
    free_qy_lri(t, 0);
    if (!nullable_of(grammars[i]).empty()) with_empty++;
    if (expected.find('1') != std::string::npos) accepting++;
  }
  // The comparison means something: most grammars have empty rules and accept texts.
  EXPECT_GE(with_empty, WANTED / 2);
  EXPECT_GE(accepting, WANTED / 2);
  free_qlex_run_context(rc, 0);
  free_qlex(lexer, 0);
  errors.clear();  // the reports of the rejected texts
}

}  // namespace

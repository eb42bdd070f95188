// Ruxo translation of rules through the entry table (slots 822 and 745).
#include "categorize/rule_match/mcat_ruxo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

// Both types repeat the signatures of mcat_ruxo.h parameter for parameter and must change together
// with them, because the tests reach the functions by slot number and not by name.
typedef int32_t (*convert_fn)(const char*, const char*, d_string*, d_string*, d_string*, d_strings*);
typedef char* (*no_break_fn)(d_strings*, d_string*);

// One translation with all its outputs. The tests take a new object for each rule, so notes and
// list entries can only come from that rule. The result starts at -1, which the conversion does
// not return for success or failure, so a run that never took place cannot pass for either.
struct translation {
  d_string_holder output, message, notes;
  d_strings* no_break = new_d_strings(10);
  int32_t result = -1;
  ~translation() { free_d_strings(no_break, 0); }
  void run(const char* rule, const char* prefix = nullptr) {
    result = slot_fn<convert_fn>(822)(rule, prefix, output.s, message.s, notes.s, no_break);
  }
  // Copies the entries out in list order, so that a test can compare the whole list, its length
  // included, in one step.
  std::vector<std::string> entries() const {
    std::vector<std::string> v;
    for (uint32_t i = 0; i < no_break->count; i++) v.push_back(get_d_strings(nullptr, no_break, i));
    return v;
  }
};

// The prefix lands between "PREDICATE_RULE:" and "(term):", and without one the two simply meet.
// The result 1 goes together with empty notes: a single note would turn it into 0.
TEST(McatRuxo, AndWithAndWithoutPrefix) {
  capture_errors errors;
  translation t;
  t.run("(AND,\"a\",\"b\")", "P");
  EXPECT_EQ(t.output.text(), "PREDICATE_RULE:P(term):(AND,\"_term{a}\",\"_term{b}\")");
  EXPECT_EQ(t.result, 1);
  EXPECT_EQ(t.notes.text(), "");
  translation u;
  u.run("(AND,\"a\",\"b\")");
  EXPECT_EQ(u.output.text(), "PREDICATE_RULE:(term):(AND,\"_term{a}\",\"_term{b}\")");
  EXPECT_TRUE(errors.empty());
}

// NOTIN keeps its first operand, wrapped in an OR, and sends the terms of the later ones to the
// list: "a" stays as _term{a} while "b" leaves as _c{b}. The note about the imitation alone brings
// the result to 0, although the output is complete.
TEST(McatRuxo, NotinBecomesNoBreakLines) {
  capture_errors errors;
  translation t;
  t.run("(NOTIN,\"a\",\"b\")");
  EXPECT_EQ(t.output.text(), "PREDICATE_RULE:(term):(OR,\"_term{a}\")");
  EXPECT_EQ(t.notes.text(), "NOTIN is simulated RUXO using NO_BREAK\n");
  EXPECT_EQ(t.entries(), (std::vector<std::string>{"_c{b}"}));
  EXPECT_EQ(t.result, 0);
  d_string_holder lines;
  char* buf = slot_fn<no_break_fn>(745)(t.no_break, lines.s);
  // The same pointer, not merely equal text: the caller gets the buffer of the string it passed in
  // and has nothing more to free.
  EXPECT_EQ(buf, lines.s->buf);
  EXPECT_EQ(lines.text(), "NO_BREAK:NOTIN_NOBREAK:_c{b}\n");
  // Later operands, an operator node included, all go to the list with their field.
  translation u;
  u.run("(AND,\"x\",(NOTIN,\"a\",_title:\"b\",(OR,\"c\",\"d\")))");
  EXPECT_EQ(u.output.text(), "PREDICATE_RULE:(term):(AND,\"_term{x}\",(OR,\"_term{a}\"))");
  // The field stays in front of the wrapped term, and the inner OR leaves no trace: its two terms
  // become separate entries.
  EXPECT_EQ(u.entries(), (std::vector<std::string>{"_title:_c{b}", "_c{c}", "_c{d}"}));
  // A NOTIN inside a later operand keeps the outer one in charge until its ")".
  translation v;
  v.run("(NOTIN,\"a\",(AND,(NOTIN,\"b\",\"c\"),\"d\"),\"e\")");
  EXPECT_EQ(v.output.text(), "PREDICATE_RULE:(term):(OR,\"_term{a}\")");
  // The inner NOTIN's first operand "b" goes to the list as well, though it would stay in the
  // output if that NOTIN stood alone. The entries follow the order of the text.
  EXPECT_EQ(v.entries(), (std::vector<std::string>{"_c{b}", "_c{c}", "_c{d}", "_c{e}"}));
  EXPECT_TRUE(errors.empty());
}

// In these rows the result is 1 exactly where an output is expected and the notes are empty. A
// rule that does not parse gives 0 with both empty, so empty notes alone do not mean success.
TEST(McatRuxo, EdgeCases) {
  capture_errors errors;
  struct ruxo_case {
    const char* rule;
    const char* output;  // without the PREDICATE_RULE: prefix; "" for none
    const char* notes;
    int32_t result;
  } cases[] = {
      {"(AND,\"a\",(NOT,\"b\"))", "(term):(AND,\"_term{a}\",(NOT,\"b\"))", "", 1},
      {"(AND,\"a\",(NOT,\"b\",\"d\"))", "(term):(AND,\"_term{a}\",(NOT,\"b\"),(NOT,\"d\"))", "", 1},
      {"(MIN_2,\"a\",\"b\")", "(term):(AND,\"_term{a}\",\"_term{b}\")", "MIN replaced with AND in RUXO\n", 0},
      {"(DIST_5,\"a\",\"b\")", "(term):(DIST_5,\"_term{a}\",\"_term{b}\")", "", 1},
      {"(ORDDIST_3,\"a\")", "(term):(ORDDIST_3,\"_term{a}\")", "", 1},
      {"(START_3,\"a\")", "(term):(SENTSTART_3,\"_term{a}\")", "START replaced with SENTSTART in RUXO\n", 0},
      {"(END_2,\"a\")", "(term):(SENTEND_2,\"_term{a}\")", "END replaced with SENTEND in RUXO\n", 0},
      {"(PAR,(SENT,\"a\"))", "(term):(PARA,(SENT,\"_term{a}\"))", "", 1},
      {"(PARPOS_1,\"a\")", "(term):(PARA,\"_term{a}\")", "PARPOS replaced with PARA in RUXO\n", 0},
      {"(MINOC_2,\"a\")", "(term):(OR,\"_term{a}\")", "MINOC replaced with OR in RUXO\n", 0},
      {"(MAXOC_2,\"a\")", "(term):(OR,\"_term{a}\")", "MAXOC replaced with OR in RUXO\n", 0},
      {"(MAXPAR_2,\"a\")", "(term):(PARA,\"_term{a}\")", "MAXPAR replaced with PARA in RUXO\n", 0},
      {"(MAXSENT_2,\"a\")", "(term):(PARA,\"_term{a}\")", "MAXSENT replaced with PARA in RUXO\n", 0},
      {"(AND,_title:\"a\")", "(term):(AND,_title:\"_term{a}\")", "", 1},
      {"(AND,\"a_C\")", "(term):(AND,\"_term{a}\")", "Case sensitive term matches not supported in RUXO \n", 0},
      {"(AND,\"a_C_L\")", "(term):(AND,\"_term{a}\")",
       "Literal term matches not supported in RUXO \nCase sensitive term matches not supported in RUXO \n", 0},
      {"(AND,\"a_Q\")", "(term):(AND,\"a\"))", "", 1},  // the NOT form, its ")" included
      {"(AND,\"a*b*\")", "(term):(AND,\"_term{ab}\")", "Wildcard character matches not supported in RUXO \n", 0},
      {"(AND,\"[cpt]\")", "(term):(AND,\"_term{cpt}\")", "References to concepts not currently supported in RUXO\n", 0},
      {"(AND,_qmac:\"@3/name\")", "(term):(AND,\"_term{name}\")", "", 1},
      {"(AND,\"a\":5:)", "(term):(AND,\"_term{a}\")", "Metadata not supported in RUXO\n", 0},
      {"(AND[0.5],\"a\")", "(term):(AND,\"_term{a}\")", "Partial Rule Weighting not supported in RUXO\n", 0},
      {"(AND,_price>10.5)", "(term):(AND,_price>10.5)", "", 1},
      {"(AND,\"a\",(NOTINSENT,\"b\",\"d\"))", "(term):(AND,\"_term{a}\")", "NOTINSENT not supported in RUXO\n", 0},
      {"(AND,\"a\",(NOTINPAR,\"b\"))", "(term):(AND,\"_term{a}\")", "NOTINPAR not supported in RUXO\n", 0},
      {"(AND,\"a\",(NOTINDIST_4,\"b\"))", "(term):(AND,\"_term{a}\")", "NOTINDIST not supported in RUXO\n", 0},
      {"(AND,\"a\",(OR))", "(term):(AND,\"_term{a}\",)", "", 1},
      {"(NOTINSENT,\"a\")", "", "NOTINSENT not supported in RUXO\n", 0},
      {"(AND,_author:1)", "", "Field existence rules not supported in RUXO\n", 0},
      {"(AND,\"a\"", "", "", 0},
      {"R1:(AND,\"a\")", "", "", 0},
      // The rule's number after it has no counterpart: the translation leaves it out.
      {"(AND,\"a\"):7:", "(term):(AND,\"_term{a}\")", "", 1},
      {"(AND,\"a\"):7:x", "", "", 0},
  };
  for (const ruxo_case& c : cases) {
    SCOPED_TRACE(c.rule);
    translation t;
    t.run(c.rule);
    // An empty expectation stays empty instead of becoming a bare header: (NOTINSENT,"a") leaves a
    // note but no body, and the unclosed (AND,"a" leaves neither.
    std::string expected = *c.output ? std::string("PREDICATE_RULE:") + c.output : "";
    EXPECT_EQ(t.output.text(), expected);
    // Compared as one text, so the order of the notes counts: "a_C_L" expects the literal note
    // before the case note, although _C comes first in the term.
    EXPECT_EQ(t.notes.text(), c.notes);
    EXPECT_EQ(t.result, c.result);
  }
  // A failing rule hands back the compiler's message; the existence test has none.
  translation f;
  f.run("(AND,\"a\"");
  EXPECT_EQ(f.message.text(), "Syntax Error.");
  translation e;
  e.run("(AND,_author:1)");
  // With output and message both empty, only the note "Field existence rules not supported in
  // RUXO" tells why this rule gave nothing.
  EXPECT_EQ(e.message.text(), "");
  // Covers the table and both rules after it: a rule that fails to parse is told through the
  // message and the result, without an error being reported.
  EXPECT_TRUE(errors.empty());
}

}  // namespace

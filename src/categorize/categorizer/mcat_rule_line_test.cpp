// The rule-line checker through slot 743, as an editing host calls it.
#include "categorize/categorizer/mcat_rule_line.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

typedef uint32_t (*check_line_fn)(d_string*, const char*);

// Repeats the checker's own text, which is private to its source file, so a change of wording has
// to be made in both places.
const char* const UNMATCHED =
    "The syntax is invalid because unmatched parentheses exist or a comma is missing after an operator.\n";

struct line_case {
  const char* line;
  uint32_t result;
  const char* message;  // null: the message is left as it was
};

// Rows worth tracing: in _flag:12 the 1 is taken as the whole value, so the scan stops at 2. In
// _title"x") the name ends at the quote, which sets the "Error at" message but still reads the
// quoted term; when a comma or parenthesis follows, that message stays, and when a space follows,
// a syntax error replaces it. Parentheses are compared at the end of the line, so two opened and
// one closed give the unmatched text there.
const line_case CASES[] = {
    {"12:Sports:(AND,\"a\",\"b\")", 1, nullptr},
    {"12:Sports: (AND, \"a\", \"b\") ", 1, nullptr},
    // The id and the name.
    {"A1:Sports:(AND,\"a\")", 0, "Rule Id Missing"},
    {"12;Sports:(AND,\"a\")", 0, "Rule Id Missing"},
    {"12:Sports", 0, "Rule Id Missing"},
    {"12", 0, "Rule Id Missing"},
    {"", 0, "Rule Id Missing"},
    {"12:Sports:", 1, nullptr},
    // Parentheses.
    {"12:S:(AND,\"a\",(OR,\"b\")", 0, UNMATCHED},
    {"12:S:(AND,\"a\",\"b\"", 0, "Syntax error at "},  // a term must end its operand
    {"12:S:(AND,\"a\",\"b\"))", 0, UNMATCHED},
    // Operators.
    {"12:S:(FOO,\"a\")", 0, "Unknown operator at FOO,\"a\")"},
    {"12:S:( AND,\"a\")", 0, "Unknown operator at  AND,\"a\")"},
    {"12:S:(NOTINDIST_3,\"a\",\"b\")", 1, nullptr},
    {"12:S:(PARPOS_2,\"a\")", 1, nullptr},
    {"12:S:(MIN_2,\"a\",(ORD,\"b\",\"c\"),(NOTINSENT,\"d\",\"e\"),(OR))", 1, nullptr},
    // Operands and commas.
    {"12:S:(AND,x)", 0, "Syntax error at x)"},
    {"12:S:(AND, x)", 0, "Syntax error at x)"},
    {"12:S:(AND,\"a\" \"b\")", 0, "Syntax error at  \"b\")"},
    {"12:S:(AND,", 0, "Syntax error at "},
    // Quoted terms.
    {"12:S:(AND,\"a\\\"b\")", 1, nullptr},
    {"12:S:(AND,\"@a\")", 1, nullptr},
    {"12:S:(AND,\"a)", 0, "Missing closing quote.\n"},
    {"12:S:(AND,\"a\\\")", 0, "Missing closing quote.\n"},
    // Field terms.
    {"12:S:(AND,_title:\"x\")", 1, nullptr},
    {"12:S:(AND,_flag:1)", 1, nullptr},
    {"12:S:(AND,_flag:12)", 0, "Syntax error at 2)"},
    {"12:S:(AND,_title:x)", 0, "Missing quote.\n"},
    {"12:S:(AND,_title)", 0, "Missing quote.\n"},
    {"12:S:(AND,_ti/tle:\"x\")", 0, "Invalid slash character in XML field definition at /tle:\"x\")"},
    {"12:S:(AND,_/doc/title:\"x\")", 1, nullptr},
    {"12:S:(AND,_/doc/a[@k=\"v\"]:\"x\")", 1, nullptr},
    {"12:S:(AND,_para\\lang=\"en\":\"x\")", 1, nullptr},
    {"12:S:(AND,_para\\lang=\"en\")", 0, "Missing quote.\n"},
    {"12:S:(AND,_title\"x\")", 0, "Error at \n\"x\")"},
    {"12:S:(AND,_title\"x\" )", 0, "Syntax error at  )"},
    // Comparisons.
    {"12:S:(AND,_year>2000)", 1, nullptr},
    {"12:S:(AND,_price<10.5,\"a\")", 1, nullptr},
    {"12:S:(AND,_year>abc)", 0, "Missing quote.\n"},
    {"12:S:(AND,_year>\"2000\")", 0, "Missing numeric argument.\n"},
    {"12:S:(AND,_year>20x)", 0, "Syntax error at x)"},
};

TEST(mcat_rule_line, checks_lines_through_slot_743) {
  check_line_fn check = slot_fn<check_line_fn>(743);
  d_string_holder message(16);
  for (const line_case& c : CASES) {
    // Reset for each row, so a message left by the previous row cannot pass for this one, and an
    // accepted line proves that the message was not touched.
    set_d_string(message.s, "untouched");
    EXPECT_EQ(check(message.s, c.line), c.result) << c.line;
    EXPECT_EQ(message.text(), c.message ? c.message : "untouched") << c.line;
  }
}

// The first call returns before a message could be set. The second fails on FOO with no message to
// fill, so the failing path has to test the pointer; the third shows that an accepted line needs
// none either.
TEST(mcat_rule_line, null_line_and_message) {
  d_string_holder message(16);
  EXPECT_EQ(check_rule_line_mcatobj(message.s, nullptr), 0u);
  EXPECT_EQ(check_rule_line_mcatobj(nullptr, "12:S:(FOO)"), 0u);
  EXPECT_EQ(check_rule_line_mcatobj(nullptr, "12:S:(AND,\"a\")"), 1u);
}

}  // namespace

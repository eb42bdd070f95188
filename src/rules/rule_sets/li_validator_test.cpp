/*
 * Drives a rule validator through its numbered slots: each case hands over rule text or a file and
 * compares the accumulated message text and the error count with exact values. The Validator
 * fixture makes a validator and a context, installs a tokenizer and frees both records afterwards;
 * its text() and named() run a validation and then read the messages back. The two table tests
 * push their rows through expect_lines on one shared validator, so they also depend on each
 * validation discarding the previous result. The tests without the fixture cover a validator with
 * no tokenizer, the lexer shared with the repository, and the reference and allocation counts at
 * release.
 */
#include "rules/rule_sets/li_validator.h"

#include <gtest/gtest.h>

#include <string>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_build/li_repository.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// The validator as a host reaches it.
typedef li_rule_validator* (*new_validator_fn)(void);
// The second argument is an owner key. The release test passes 7 for records that go with key 0,
// and nothing is freed.
typedef void (*free_validator_fn)(li_rule_validator*, uint32_t);
typedef int32_t (*set_tokenizer_fn)(li_rule_validator*, tokenizer_o*);
// The result does not tell whether the file loaded: the tests get 1 for a good file and for a
// missing one, and the failure shows only in the error handler.
typedef int32_t (*load_tokenizer_fn)(li_rule_validator*, const char*);
typedef void (*clear_messages_fn)(li_rule_validator*);
typedef uint32_t (*nb_errors_fn)(li_rule_validator*);
typedef const char* (*messages_fn)(li_rule_validator*);
typedef li_validation_context* (*new_context_fn)(void);
typedef void (*free_context_fn)(li_validation_context*, uint32_t);
typedef void (*clear_context_fn)(li_validation_context*);
// One signature serves four slots. For 2133 and 2134 the string is rule text, for 2131 and 2132 it
// is a file path; 2132 and 2134 expect a concept name in the rule lines, 2131 and 2133 do not.
typedef int32_t (*validate_fn)(li_rule_validator*, const char*, li_validation_context*);

// The validator appends a blank, at most ten characters of the line, "..." and the line number.
// "concept:x" has nine characters and appears whole, while "concept:abcdefghijk" is cut to
// "concept:ab".
const char* const INVALID_CODE =
    "Code is invalid because it includes either an incorrect rule type or rules that are not in upper case "
    "characters. Edit the rule and validate again.";

// Rule text tokenizes at blanks, so "_c{", words and "}" are tokens of their own.
tokenizer_o* word_tokenizer() { return new_charset_from_str_tokenizer_o("[^ \t\n]"); }

// GoogleTest constructs a new fixture for each test, so messages, tokenizer and captured errors do
// not carry over from one test to another.
struct Validator : ::testing::Test {
  capture_errors errors;
  li_rule_validator* v = nullptr;
  li_validation_context* c = nullptr;

  // A failed ASSERT here keeps the test body from running, so the bodies can use v and c without
  // checking them again.
  void SetUp() override {
    v = slot_fn<new_validator_fn>(2075)();
    ASSERT_NE(v, nullptr);
    // The tests do not free this tokenizer after handing it over. The release test makes one the
    // same way and still ends with no live allocation, so it goes with the validator.
    EXPECT_EQ(slot_fn<set_tokenizer_fn>(2136)(v, word_tokenizer()), 1);
    c = slot_fn<new_context_fn>(2076)();
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override {
    // Key 0 matches the records as they were made; another key would leave them allocated.
    slot_fn<free_context_fn>(2166)(c, 0);
    slot_fn<free_validator_fn>(2135)(v, 0);
  }
  // Validates lines that carry no concept name, as in "CONCEPT:a b". The call returns 0 whether or
  // not the rules have faults, so the verdict has to be read from the messages.
  std::string text(const char* rules) {
    EXPECT_EQ(slot_fn<validate_fn>(2133)(v, rules, c), 0);
    return messages();
  }
  // Like text(), but for lines with a name between type and rule: in "CONCEPT:A:a b" the name is A
  // and the rule is "a b".
  std::string named(const char* rules) {
    EXPECT_EQ(slot_fn<validate_fn>(2134)(v, rules, c), 0);
    return messages();
  }
  // The copy into a std::string makes comparisons go by content and lets a test keep an earlier
  // result, as the file test does with its first message.
  std::string messages() { return slot_fn<messages_fn>(2130)(v); }
  uint32_t count() { return slot_fn<nb_errors_fn>(2129)(v); }
};

// One line of rule text with the exact messages and the count it must give. The pointers are
// borrowed, so a string built at run time must outlive the table.
struct line_case {
  const char* line;
  const char* messages;
  // Counts reports, not newlines: the "CONCEPT:_/a[:x" row has three newlines in its messages, one
  // of them inside the XPATH report, and counts 2.
  uint32_t count;
};

// Runs the rows in order on the same validator and context. The checks are EXPECTs, so one wrong
// row does not hide the ones after it.
void expect_lines(Validator* t, const line_case* rows, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // The rows share the same two check lines, so without the trace a failure would not say which
    // rule text caused it.
    SCOPED_TRACE(rows[i].line);
    // Must come before the count check, because text() runs the validation whose count is then
    // read.
    EXPECT_EQ(t->text(rows[i].line), rows[i].messages);
    EXPECT_EQ(t->count(), rows[i].count);
  }
}

TEST_F(Validator, LinesGiveTheirMessagesAndCounts) {
  // Kept in a named string because its row stores only c_str(); a temporary would be gone before
  // expect_lines reads it.
  const std::string invalid = std::string(INVALID_CODE) + " concept:x... at line:1\n";
  // Faulty rows stand beside close variants that pass. "a(b)" is reported but "a(?:b)" is
  // accepted; "_a/b" lacks the leading slash that "_/a/b" has. For UNLESS, the second argument may
  // be neither an OR nor a plain string, and the context may not sit in the first argument. The
  // last row counts 2 because the bad field name is reported once for itself and once for the
  // CONCEPT rule that holds it.
  const line_case rows[] = {
      {"", "", 0},
      {"# CONCEPT_RULE:(AND, \"a\")", "", 0},
      {"concept:x", invalid.c_str(), 1},
      {"CONCEPT_RULE:(AND, \"a\", \"b\")",
       "syntax error: CONCEPT_RULE parsing concept rule missing context specifiers(_c{ and }) \"  at line:1\n", 1},
      {"CONCEPT_RULE:(AND, \"_c{ a }\", \"_c{ b }\")",
       "syntax error: invalid specification of more than one _c{ for AND rule at line:1\n", 1},
      // The only context stands in the second argument of an UNLESS.
      {"CONCEPT_RULE:(UNLESS, \"a\", (OR, \"_c{ b }\", \"c\"))",
       "syntax error: UNLESS operator's 2nd argument  must be AND, SENT, DIST, ORD, ORDDIST at line:1\n", 1},
      {"CONCEPT_RULE:(UNLESS, \"a\", \"_c{ b }\")",
       "syntax error: UNLESS operator's 2nd argument needs to be a Boolean rule with an operator AND, SENT, DIST, "
       "ORD, or ORDDIST at line:1\n",
       1},
      {"CONCEPT_RULE:(UNLESS, \"a\", (AND, \"_c{ b }\", \"c\"))", "", 0},
      {"CONCEPT_RULE:(UNLESS, \"_c{ a }\", (AND, \"b\", \"c\"))",
       "syntax error: invalid _c{ or _arg{ in the first argument of UNLESS operator at line:1\n", 1},
      {"PREDICATE_RULE:(x, y):(AND, \"_x{ a }\", \"b\")", "syntax error: Unreferenced argument  y at line:1\n", 1},
      {"REGEX:a(b)",
       "syntax error: invalid REGEX syntax : parenthesis must be escaped or need to use (?: for grouping at  a(b) "
       "at line:1\n",
       1},
      {"REGEX:a(?:b)", "", 0},
      {"CONCEPT:_/a/b:word", "", 0},
      {"CONCEPT:_a/b:word", "syntax error: XPATH expr must start with /.  a/b at line:1\n", 1},
      {"CONCEPT:_a b:word",
       "syntax error: invalid field name  a b at line:1\nsyntax error: CONCEPT rule parsing field name   at line:1\n",
       2},
  };
  // The division gives the number of rows and works only while rows is still an array here, so a
  // new row needs no other edit.
  expect_lines(this, rows, sizeof rows / sizeof rows[0]);
}

// The other rule types and the checks that stop at their first report.
TEST_F(Validator, RuleTypesAndTheirChecks) {
  // Several rows show how far a check got before it reported. For "PRIORITY=5x:a" the digit 5 is
  // taken and the message quotes the rest, "x:a"; "PRIORITY:1a" quotes "a" in the same way. The
  // REGEX row with "[(]x\(y,INFO,z(" passes because its parentheses stand in a bracket class,
  // behind a backslash, or after the ",INFO," part. ALIGNED with three arguments gives the same
  // message twice, hence a count of 2.
  const line_case rows[] = {
      {"RULE:anything (AND,", "", 0},
      {"CLASSIFIER:", "syntax error: CLASSIFIER empty rule term   at line:1\n", 1},
      {"CLASSIFIER:a [coref=x", "syntax error: CLASSIFIER with coref arguments incorrectly specified   at line:1\n",
       1},
      {"CLASSIFIER:a,b,c", "syntax error: CLASSIFIER rule term has more than one comma   at line:1\n", 1},
      {"CLASSIFIER:_title:a b,INFO", "", 0},
      {"CONCEPT:a (OR, b", "syntax error: invalid of use of Boolean operator(s)  (OR, at line:1\n", 1},
      {"REGEX:", "syntax error: REGEX empty rule term   at line:1\n", 1},
      {"REGEX:a(?=b)", "syntax error: invalid syntax REGEX grouping. usage: (?: ) at  a(?=b) at line:1\n", 1},
      {"REGEX:[(]x\\(y,INFO,z(", "", 0},
      {"REGEX:a[", "syntax error: REGEX: a[ at line:1\n", 1},
      {"CONCEPT:PRIORITY=5:a", "", 0},
      {"CONCEPT:PRIORITY=5x:a",
       "syntax error: CONCEPT PRIORITY value must be integer x:a at line:1\n"
       "syntax error: CONCEPT rule parsing concept name   at line:1\n",
       2},
      {"C_CONCEPT[opt]:_c{ a } b", "", 0},
      {"C_CONCEPT[opt", "syntax error: CONCEPT missing ] at line:1\nsyntax error: C_CONCEPT rule parsing concept name   at line:1\n", 2},
      {"CONCEPT:_c{ a", "syntax error: CONCEPT definition unbalanced braces(}) at line:1\n", 1},
      {"CONCEPT:a } b", "syntax error: C_CONCEPT definition unbalanced braces(}) at line:1\n", 1},
      {"C_CONCEPT:a }x _c{ b }", "syntax error: C_CONCEPT missing opening braces(_c{) at line:1\n", 1},
      {"NO_BREAK:_c{ a }_F", "", 0},
      {"SEQUENCE:(x):_x{ a } b", "", 0},
      {"SEQUENCE:(x):_y{ a }", "syntax error: SEQUENCE unknown argument y at line:1\n", 1},
      {"SEQUENCE:(x):a }", "syntax error: SEQUENCE incorrect argument closing(}) } at line:1\n", 1},
      {"SEQUENCE:(x):_x{ a _x{", "syntax error: SEQUENCE incorrect argument opening({) _x{ at line:1\n", 1},
      {"SEQUENCE:(x):_x{ a", "syntax error: SEQUENCE incorrect argument specifiers({ or })  at line:1\n", 1},
      {"SEQUENCE:():a",
       "syntax error: PREDICATE_RULE/SEQUENCE needs at least one argument   at line:1\n"
       "syntax error: SEQUENCE incorrect arguments   at line:1\n",
       2},
      {"PREDICATE_RULE:(x:a", "syntax error: PREDICATE_RULE/SEQUENCE incorrect arguments   at line:1\n", 1},
      {"PREDICATE_RULE:(x):PRIORITY=3", "syntax error: PREDICATE_RULE/SEQUENCE missing colon(:) after priority value at line:1\n", 1},
      // The argument the span meant is then unreferenced too.
      {"PREDICATE_RULE:(x):(AND, \"_z{ a }\", \"b\")",
       "syntax error: PREDICATE RULE unknown argument z at line:1\nsyntax error: Unreferenced argument  x at line:1\n",
       2},
      {"PREDICATE_RULE:(x):(AND, \"_x{ a\", \"b\")",
       "syntax error: PREDICATE_RULE incorrect argument specifiers({ or }) at line:1\n", 1},
      {"PREDICATE_RULE:(x):(AND \"_x{ a }\")",
       "syntax error: parsing PREDICATE_RULE invalid syntax   \"_x{ a }\") at line:1\n", 1},
      {"CONCEPT_RULE:(AND, \"_d{ a }\", \"b\")",
       "syntax error: CONCEPT_RULE invalid context specifier d at line:1\n"
       "syntax error: CONCEPT_RULE parsing concept rule missing context specifiers(_c{ and }) \"  at line:1\n",
       2},
      {"CONCEPT_RULE:(AND, \"_c{ a } _c{ b }\", \"c\")",
       "syntax error: CONCEPT_RULE invalid specification of more than one context specifiers _c{} c at line:1\n", 1},
      {"CONCEPT_RULE:(AND, \"_c{ a\", \"b\")",
       "syntax error: CONCEPT_RULE or incorrect argument specifiers({ or }) at line:1\n", 1},
      {"CONCEPT_RULE:(AND, _title:\"_c{ a }\", \"b\")", "", 0},
      {"CONCEPT_RULE:(AND, \"_c{ a }\", (NOT, \"b\"))", "", 0},
      {"CONCEPT_RULE:(OR, \"_c{ a }\", (NOT, \"b\"))",
       "syntax error: NOT operator must be enclosed by AND operator at line:1\n", 1},
      {"CONCEPT_RULE:(AND, (NOT, \"_c{ a }\"), \"b\")",
       "syntax error: NOT operator: invalid specification of { } markers for NOT argument at line:1\n", 1},
      {"CONCEPT_RULE:(DIST_3, \"_c{ a }\")",
       "syntax error: DIST or ORDDIST operator needs at least two arguments at line:1\n", 1},
      {"CONCEPT_RULE:(AFTER, \"_c{ a }\", \"b\", \"c\")",
       "syntax error: AFTER/BEFORE operator accepts exactly two arguments at line:1\n", 1},
      {"CONCEPT_RULE:(OR, \"_c{ a }\", \"_c{ b }\")", "", 0},
      {"REMOVE_ITEM:(ALIGNED, \"_c{ a }\", \"b\")", "", 0},
      {"REMOVE_ITEM:(ALIGNED, \"_c{ a }\", \"b\", \"c\")",
       "syntax error: ALIGNED operator takes only two arguments at line:1\n"
       "syntax error: ALIGNED operator takes only two arguments at line:1\n",
       2},
      {"REMOVE_ITEM:(AND, \"_c{ a }\", \"b\")", "syntax error: REMOVE_ITEM allows only ALIGNED operator at line:1\n", 1},
      {"REMOVE_ITEM:(ALIGNED, \"a\", \"b\")",
       "syntax error: REMOVE_ITEM rule missing context specifiers(_c{ and }) \"  at line:1\n", 1},
      {"REMOVE_ITEM:(ALIGNED \"a\")", "syntax error: parsing REMOVE_ITEM definition invalid syntax   \"a\") at line:1\n",
       1},
      {"PRIORITY:12", "", 0},
      {"PRIORITY:1a",
       "syntax error: CONCEPT PRIORITY value must be integer a at line:1\nsyntax error: parsing PRIORITY rule    at "
       "line:1\n",
       2},
      {"EXPORT_TOKEN_TYPE:x",
       "syntax error: EXPORT_TOKEN_TYPE value must be integer x at line:1\nsyntax error: parsing EXPORT_TOKEN_TYPE "
       "rule    at line:1\n",
       2},
      {"ACTIVATE:", "syntax error: no concept specified to ACTIVATE   at line:1\n", 1},
      {"ACTIVATE:A", "", 0},
      {"CONCEPT:_/a[:x",
       "syntax error: XPATH expr  invalid expression: Cannot find a terminal grammar rule to apply.  Current "
       "string:\n at line:1\nsyntax error: CONCEPT rule parsing field name   at line:1\n",
       2},
  };
  // The rows have to run first, so that the loop after this sees whatever they sent to the error
  // handler.
  expect_lines(this, rows, sizeof rows / sizeof rows[0]);
  // Rule text faults are the validator's messages, never the error handler's.
  for (size_t i = 0; i < errors.size(); i++) ADD_FAILURE() << errors[i].second;
}

// Covers line numbering over several lines, mixed line ends, and what must not pass from one line
// or one validation to the next.
TEST_F(Validator, EveryLineIsCheckedAndNumbered) {
  EXPECT_EQ(text("concept:abcdefghijk\r\n\nCONCEPT:a\r\nCONCEPT_RULE:(AND, \"a\", \"b\")"),
            std::string(INVALID_CODE) + " concept:ab... at line:1\n" +
                "syntax error: CONCEPT_RULE parsing concept rule missing context specifiers(_c{ and }) \"  at line:4\n");
  EXPECT_EQ(count(), 2u);
  // Each validation starts afresh; nodes and arguments of a line never reach the next.
  EXPECT_EQ(text("PREDICATE_RULE:(x):(AND, \"_x{ a }\", \"b\")\nPREDICATE_RULE:(y):(AND, \"_x{ a }\", \"b\")"),
            "syntax error: PREDICATE RULE unknown argument x at line:2\n"
            "syntax error: Unreferenced argument  y at line:2\n");
  EXPECT_EQ(count(), 2u);
  // The comment goes before the check, except inside the quotes of an operator rule.
  EXPECT_EQ(text("CONCEPT:a b # (AND, c\nCONCEPT_RULE:(AND, \"_c{ a # }\", \"b\") # (x"), "");
}

// Long argument lists and deep nesting cost heap, never the caller's stack.
TEST_F(Validator, LongAndDeepExpressions) {
  // Builds one AND with 20001 arguments: the context string and then 20000 times "b".
  std::string wide = "CONCEPT_RULE:(AND, \"_c{ a }\"";
  for (int i = 0; i < 20000; i++) wide += ", \"b\"";
  wide += ")";
  EXPECT_EQ(text(wide.c_str()), "");
  // Builds an outer OR with 5000 more nested in it, and at the bottom an AND that holds a NOT.
  std::string deep = "CONCEPT_RULE:(OR, \"_c{ a }\", ";
  for (int i = 0; i < 5000; i++) deep += "(OR, \"b\", ";
  // The AND and the NOT are closed within the literal, so the 5001 parentheses close the outer OR
  // and the 5000 nested ones.
  deep += "(AND, \"b\", (NOT, \"c\"))" + std::string(5001, ')');
  EXPECT_EQ(text(deep.c_str()), "");
  // Replaces the four characters "(AND" at the bottom with "(SENT". The text holds only one AND,
  // so the NOT loses the enclosing operator it needs, and the single report has to come up from
  // the deepest level.
  deep.replace(deep.find("(AND, \"b\""), 4, "(SENT");
  EXPECT_EQ(text(deep.c_str()), "syntax error: NOT operator must be enclosed by AND operator at line:1\n");
}

TEST_F(Validator, NamedFormsDropTheConceptName) {
  // A concept name must be one token. The fixture's tokenizer splits at blanks, so "two words"
  // becomes two tokens and is refused.
  EXPECT_EQ(named("CONCEPT:two words:a b"),
            "syntax error: Invalid concept name: two words tokenizes into multiple tokens  at line:1\n");
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(named("\n# CONCEPT:x y:(AND,\nCONCEPT:A:a b # (AND, c\n"
                  "PREDICATE_RULE:P(x, y):(AND, \"_x{ a }\", \"_y{ b }\")\n"
                  "CONCEPT_RULE[opt]:B:PRIORITY=2:(AND, \"_c{ a }\", \"b\")\n"
                  "C_CONCEPT:C:_c{ x \\# y }\n"
                  "SEQUENCE:S(x):_x{ a } b\n"
                  "CONCEPT:D:(OR, a"),
            "syntax error: invalid of use of Boolean operator(s)  (OR, at line:8\n");
  EXPECT_EQ(count(), 1u);
  // A line without any ":" has no name to drop.
  EXPECT_EQ(named("\nPRIORITY"), std::string(INVALID_CODE) + " PRIORITY... at line:2\n");
}

// The steps share one validator and build on each other, so their order matters: a good file, a
// missing one, a named one, an empty one, then an explicit clear.
TEST_F(Validator, MessagesAndFilesThroughTheSlots) {
  scratch_dir dir;
  std::string path = dir.path + "/rules.txt";
  write_file_text(path, "CONCEPT:a\n\nconcept:b\n");
  EXPECT_EQ(slot_fn<validate_fn>(2131)(v, path.c_str(), c), 0);
  std::string first = std::string(INVALID_CODE) + " concept:b... at line:3\n";
  EXPECT_EQ(messages(), first);
  EXPECT_EQ(count(), 1u);
  // An unreadable file is reported and changes nothing.
  std::string missing = dir.path + "/missing.txt";
  // The result is 0 here too, so a caller learns of the unopened file only from the error handler.
  EXPECT_EQ(slot_fn<validate_fn>(2131)(v, missing.c_str(), c), 0);
  EXPECT_EQ(slot_fn<validate_fn>(2132)(v, missing.c_str(), c), 0);
  // One report from each of the two calls. The check is an ASSERT because the next lines index
  // into errors.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "Unable to open " + missing + ".");
  // The messages are still those of the earlier file, so after a failed open they say nothing
  // about the path just given.
  EXPECT_EQ(messages(), first);
  EXPECT_EQ(count(), 1u);
  write_file_text(path, "CONCEPT:two words:a\n");
  // The two-word name in this file is the kind of fault that the named slot reports.
  EXPECT_EQ(slot_fn<validate_fn>(2132)(v, path.c_str(), c), 0);
  EXPECT_EQ(count(), 1u);
  // An empty file has no line to report.
  write_file_text(path, "");
  EXPECT_EQ(slot_fn<validate_fn>(2131)(v, path.c_str(), c), 0);
  // Unlike a missing file, an empty one counts as a validation and drops the previous result, so
  // the count goes from 1 to 0.
  EXPECT_EQ(count(), 0u);
  // Run only to leave a message behind, so that the clear has something to remove; the returned
  // text is not needed.
  text("concept:x");
  slot_fn<clear_messages_fn>(2128)(v);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(count(), 0u);
}

// Saves a tokenizer, loads it into the validator in place of the fixture's one, and then checks
// that a failed load does not take it away.
TEST_F(Validator, TokenizerFromAFile) {
  scratch_dir dir;
  std::string path = dir.path + "/words.tkz";
  tokenizer_o* t = word_tokenizer();
  ASSERT_EQ(save_tokenizer_o(path.c_str(), t), 1);
  // Freed with its own owner key before the load, so the validator can work only from what the
  // file holds.
  free_tokenizer_o(t, t->owner);
  EXPECT_EQ(slot_fn<load_tokenizer_fn>(2137)(v, path.c_str()), 1);
  EXPECT_EQ(named("CONCEPT:two words:a"),
            "syntax error: Invalid concept name: two words tokenizes into multiple tokens  at line:1\n");
  // A file that does not load leaves the tokenizer in place.
  std::string missing = dir.path + "/none.tkz";
  // Again 1 in spite of the failure, which is why the captured errors are checked next.
  EXPECT_EQ(slot_fn<load_tokenizer_fn>(2137)(v, missing.c_str()), 1);
  EXPECT_FALSE(errors.empty());
  // Without a tokenizer this would give "no tokenizer set", so an empty result shows that one is
  // still installed.
  EXPECT_EQ(named("CONCEPT:A:a"), "");
}

// Uses no fixture, because SetUp would install a tokenizer.
TEST(ValidatorWithoutTokenizer, RecordsOneMessage) {
  capture_errors errors;
  li_rule_validator* v = slot_fn<new_validator_fn>(2075)();
  li_validation_context* c = slot_fn<new_context_fn>(2076)();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(c, nullptr);
  for (uint32_t slot : {2133u, 2134u}) {
    EXPECT_EQ(slot_fn<validate_fn>(slot)(v, "concept:x\nCONCEPT:a b:c", c), 0);
    EXPECT_STREQ(slot_fn<messages_fn>(2130)(v), "syntax error: no tokenizer set at line:0\n");
    EXPECT_EQ(slot_fn<nb_errors_fn>(2129)(v), 1u);
  }
  EXPECT_TRUE(errors.empty());
  slot_fn<free_context_fn>(2166)(c, 0);
  slot_fn<free_validator_fn>(2135)(v, 0);
}

// The validator keeps its own reference on the repository's operator lexer.
TEST(ValidatorAndRepository, OutlivesTheRepository) {
  capture_errors errors;
  // A rule compile earlier in the program may have left the parse repository
  // current on purpose: this test must be its only user.
  while (release_parse_repository()) {
  }
  // With older references drained, this is the only one the test holds, so the release at the end
  // can show whether the validator left any behind.
  init_parse_repository();
  ASSERT_EQ(init_li_repository(), 1u);
  // Only borrowed for the comparison below; the test takes no reference of its own on it.
  qlex* shared = get_li_repository()->operator_lexer;
  li_rule_validator* v = new_li_rule_validator();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lexer, shared);
  // Gives up the repository while the validator is alive. The operator rule validated below still
  // needs the lexer, so it works only through the validator's own reference.
  EXPECT_EQ(release_li_repository(), 1u);
  set_tokenizer_li_rule_validator(v, word_tokenizer());
  li_validation_context* c = new_li_validation_context();
  // The first line uses the operator lexer, the second the parse repository.
  validate_text_li_rule_validator(v, "CONCEPT_RULE:(AND, \"_c{ a }\", \"_c{ b }\")\nREGEX:a(?:b)", c);
  EXPECT_STREQ(get_messages_li_rule_validator(v),
               "syntax error: invalid specification of more than one _c{ for AND rule at line:1\n");
  free_li_validation_context(c, 0);
  free_li_rule_validator(v, 0);
  // The REGEX line's use of the parse repository was given back.
  EXPECT_EQ(release_parse_repository(), 1u);
  // Null, since the release just before gave back the last reference.
  EXPECT_EQ(get_parse_repository(), nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST(ValidatorRelease, EverythingGoesAtTheLastReference) {
  capture_errors errors;
  // Has to come before the first allocation, so that the live count covers whatever the validator
  // and the context allocate and can return to 0.
  counting_hooks::install();
  li_rule_validator* v = slot_fn<new_validator_fn>(2075)();
  li_validation_context* c = slot_fn<new_context_fn>(2076)();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(c, nullptr);
  slot_fn<set_tokenizer_fn>(2136)(v, word_tokenizer());
  // Chosen to leave many kinds of data behind: two arguments with nested operators, a regular
  // expression, a field path and a message. Only the last line is a fault, hence the count of 1.
  slot_fn<validate_fn>(2133)(v,
                             "PREDICATE_RULE:(x, y):(AND, \"_x{ a }\", (OR, \"_y{ b }\", \"c\"))\n"
                             "REGEX:a(?:b)\nCONCEPT:_/a/b:x\nconcept:x",
                             c);
  EXPECT_EQ(slot_fn<nb_errors_fn>(2129)(v), 1u);
  // Taken after the validation; the four refused or shared frees below must leave it unchanged.
  int64_t live = counting_hooks::live;
  // Another owner key or a shared record: nothing freed.
  slot_fn<free_validator_fn>(2135)(v, 7);
  slot_fn<free_context_fn>(2166)(c, 7);
  // Set by hand to act as a second holder. The free with the right key then only lowers the count
  // from 2 to 1.
  c->ref_count = 2;
  slot_fn<free_context_fn>(2166)(c, 0);
  EXPECT_EQ(c->ref_count, 1u);
  v->ref_count = 2;
  slot_fn<free_validator_fn>(2135)(v, 0);
  EXPECT_EQ(v->ref_count, 1u);
  EXPECT_EQ(counting_hooks::live, live);
  // Empties the context but keeps its argument array, which is why arguments->count can still be
  // read afterwards.
  slot_fn<clear_context_fn>(2165)(c);
  EXPECT_EQ(c->nb_arguments, 0u);
  EXPECT_EQ(c->arguments->count, 0u);
  // Now key 0 meets a count of 1, so these two calls really release the records.
  slot_fn<free_context_fn>(2166)(c, 0);
  slot_fn<free_validator_fn>(2135)(v, 0);
  EXPECT_EQ(counting_hooks::live, 0);
  // Removed only after the live count has been read.
  counting_hooks::remove();
  EXPECT_TRUE(errors.empty());
}

}  // namespace

// The rule validator, through the entry table as an editor reaches it (slots
// 713, 705, 706, 744, 752, 825) and directly for the expressions the
// rule-line scan would stop first.
#include "categorize/rule_match/mcat_validator.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "entry_fixture.h"
#include "oom/oom_sweep.h"
#include "automata/fsobject/fso_match.h"
#include "parsekit/xml/nxml_xpath.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

// The entry table is called by slot number, so these spell out the signature expected behind each
// slot. check_line_fn takes the message string first, then the line.
typedef mcat_rule_validator* (*new_validator_fn)();
typedef void (*free_validator_fn)(mcat_rule_validator*);
typedef mcat_rule_validator_context* (*new_context_fn)();
typedef void (*free_context_fn)(mcat_rule_validator_context*);
typedef uint32_t (*check_line_fn)(d_string*, const char*, mcat_rule_validator*, mcat_rule_validator_context*);

const char* const NOT_MSG = "A NOT operator must occur underneath an AND operator to be valid.";
const char* const NAME_MSG = "Syntax error: invalid XML field name ";

// One expression with the result and message expected from each of the two validators. An empty
// message beside a 0 marks a rejection for which the validator gives no reason.
struct validator_case {
  const char* expression;
  uint32_t full;
  const char* full_message;
  uint32_t lenient;
  const char* lenient_message;
  bool scans;  // the rule-line scan lets it through to the validator
};

// Rows that differ between the validators show what the lenient one lets pass: operand counts and
// mixed fields. (MIN_3,"a","b") asks for more than its two operands and fails only in full, while
// (MIN_0,"a") passes in both. The number in MIN_99999999999 is stored as 2147483647, still far
// above one operand. In (PAR,(AND,_title:"a",_body:"b")) the two fields are found through the
// inner AND, although an AND by itself may mix fields.
const validator_case CASES[] = {
    // Operand counts: the full validator only.
    {"(AND,\"a\")", 1, "", 1, "", true},
    {"(OR,\"a\",(AND,\"b\"))", 0, "", 1, "", true},
    {"(AND,(AND,\"a\"))", 0, "", 1, "", true},
    {"(SENT,\"a\")", 0, "", 1, "", true},
    {"(SENT,(OR,\"a\",\"b\"))", 1, "", 1, "", true},
    {"(SENT,\"a\",\"b\")", 1, "", 1, "", true},
    {"(DIST_2,(OR,\"a\",\"b\"))", 1, "", 1, "", true},
    {"(MIN_3,\"a\",\"b\")", 0, "", 1, "", true},
    {"(MIN_0,\"a\")", 1, "", 1, "", true},
    {"(MIN_99999999999,\"a\")", 0, "", 1, "", true},
    {"(ORD,\"a\")", 0, "", 1, "", true},
    {"(ORD,\"a\",\"b\")", 1, "", 1, "", true},
    {"(NOTIN,\"a\",\"b\")", 1, "", 1, "", true},
    {"(NOTINDIST_3,\"a\",\"b\")", 1, "", 1, "", true},
    {"(PARPOS_2,\"a\")", 1, "", 1, "", true},
    {"(ORDDIST_2,\"a\",\"b\")", 1, "", 1, "", true},
    {"(ORDDIST_2,\"a\")", 0, "", 1, "", true},
    {"(NOTINSENT,\"a\",\"b\")", 1, "", 1, "", true},
    {"(NOTINPAR,\"a\",(OR,\"b\"))", 1, "", 1, "", true},
    {"(MINOC_2,\"a\")", 1, "", 1, "", true},
    {"(MAXOC_1,\"a\")", 1, "", 1, "", true},
    {"(START_3,\"a\")", 1, "", 1, "", true},
    {"(END_3,\"a\")", 1, "", 1, "", true},
    {"(MAXSENT_2,\"a\",\"b\")", 1, "", 1, "", true},
    {"(MAXPAR_2,\"a\",_title:\"b\")", 0, "", 1, "", true},
    // The empty disjunction builds no node.
    {"(OR)", 0, "", 1, "", true},
    // NOT placement: both validators, with the message.
    {"(NOT,\"a\")", 0, NOT_MSG, 0, NOT_MSG, true},
    {"(AND,\"a\",(NOT,\"b\"))", 1, "", 1, "", true},
    {"(OR,\"a\",(NOT,\"b\"))", 0, NOT_MSG, 0, NOT_MSG, true},
    {"(AND,\"a\",(NOT,(NOT,\"b\")))", 0, NOT_MSG, 0, NOT_MSG, true},
    // One field per proximity operator: unfielded terms are one field.
    {"(DIST_3,\"a\",_title:\"b\")", 0, "", 1, "", true},
    {"(AND,\"a\",_title:\"b\")", 1, "", 1, "", true},
    {"(NOTIN,\"a\",_title:\"b\")", 0, "", 1, "", true},
    {"(PAR,(AND,_title:\"a\",_title:\"b\"))", 1, "", 1, "", true},
    {"(PAR,(AND,_title:\"a\",_body:\"b\"))", 0, "", 1, "", true},
    // Parse failures: an empty message.
    {"(AND,\"\")", 0, "", 0, "", true},
    {"(and,\"a\")", 0, "", 0, "", false},
    {"(AND \"a\")", 0, "", 0, "", true},
    {"(AND,\"a\"", 0, "", 0, "", false},
    {"\"a\"", 0, "", 0, "", false},
    {"(AND,\"a\")[0.5]", 0, "", 0, "", false},
    {"", 0, "", 0, "", true},
    // White space between any two tokens.
    {"( MIN_ 2 , \"a\" , \"b\" )", 1, "", 1, "", false},
    // Field terms of every form.
    {"(AND,_flag:1)", 1, "", 1, "", true},
    {"(AND,_price<10.5)", 1, "", 1, "", true},
    {"(AND,_price > -3)", 1, "", 1, "", false},
    {"(AND,_lang=\"en\")", 1, "", 1, "", false},
    {"(AND,_para\\lang=\"en\":\"x\")", 1, "", 1, "", true},
    // XML field names.
    {"(AND,_a:\"x\")", 0, "Syntax error: invalid XML field name a", 0, "Syntax error: invalid XML field name a", true},
    {"(AND,_ab:\"x\")", 1, "", 1, "", true},
    {"(AND,_1ab:\"x\")", 0, "Syntax error: invalid XML field name 1ab", 0,
     "Syntax error: invalid XML field name 1ab", true},
    {"(AND,_a\\x/y:\"t\")", 0, "Syntax error: XPath expression must start with /.", 0,
     "Syntax error: XPath expression must start with /.", false},
    {"(AND,_/doc/title:\"x\")", 1, "", 1, "", true},
    // Escaped quotes and bytes above 127 read as letters.
    {"(AND,\"a\\\"b\")", 1, "", 1, "", true},
    {"(AND,\"caf\xc3\xa9\")", 1, "", 1, "", true},
};

// The members are created through the entry table before the test body runs, and the destructor
// releases them through the same table. It also runs when the ASSERT on null members fails, which
// works because the free functions accept null.
struct entry_validators : ::testing::Test {
  mcat_rule_validator* full = slot_fn<new_validator_fn>(713)();
  mcat_rule_validator* lenient = slot_fn<new_validator_fn>(705)();
  mcat_rule_validator_context* context = slot_fn<new_context_fn>(706)();
  ~entry_validators() override {
    slot_fn<free_validator_fn>(825)(full);
    slot_fn<free_validator_fn>(825)(lenient);
    slot_fn<free_context_fn>(752)(context);
  }
};

TEST_F(entry_validators, rule_lines_through_slot_744) {
  ASSERT_TRUE(full && lenient && context);
  EXPECT_EQ(full->check_arity, 1u);
  EXPECT_EQ(full->check_single_field, 1u);
  // The lenient validator has two flags off: the structure check and the single-field check.
  EXPECT_EQ(lenient->check_arity, 0u);
  EXPECT_EQ(lenient->check_not, 1u);
  EXPECT_EQ(lenient->check_single_field, 0u);
  EXPECT_EQ(lenient->check_xml_fields, 1u);
  check_line_fn check = slot_fn<check_line_fn>(744);
  d_string_holder message(16);
  for (const validator_case& c : CASES) {
    if (!c.scans) continue;
    std::string line = std::string("12:Sports:") + c.expression;
    std::string before = line;
    for (int lenient_one = 0; lenient_one < 2; lenient_one++) {
      mcat_rule_validator* v = lenient_one ? lenient : full;
      uint32_t want = lenient_one ? c.lenient : c.full;
      std::string want_message = lenient_one ? c.lenient_message : c.full_message;
      // The marker text tells the outcomes apart: an accepted line must leave the string alone, a
      // refused one must replace it, with "Syntax Error" when the validator has no reason of its
      // own.
      set_d_string(message.s, "untouched");
      uint32_t got = check(message.s, line.c_str(), v, context);
      EXPECT_EQ(got, want) << c.expression << (lenient_one ? " (lenient)" : " (full)");
      if (want) {
        EXPECT_EQ(message.text(), "untouched") << c.expression;
      }
      else
        EXPECT_EQ(message.text(), want_message.empty() ? "Syntax Error" : want_message) << c.expression;
      EXPECT_EQ(context->used_count, 0u) << c.expression;
      EXPECT_EQ(line, before);
    }
  }
  // The pool only grows to the largest expression's need.
  EXPECT_GT(context->free_count, 0u);
}

// The validator's own results, message included, for every case (the engine
// linked in, so that expressions the line scan would stop reach it).
TEST(mcat_rule_validator, full_and_lenient_results_with_messages) {
  mcat_rule_validator* full = new_mcat_rule_validator();
  mcat_rule_validator* lenient = new_lenient_mcat_rule_validator();
  mcat_rule_validator_context* context = new_mcat_rule_validator_context();
  ASSERT_TRUE(full && lenient && context);
  for (const validator_case& c : CASES) {
    std::string text = c.expression;
    // The two validators take turns on one context, so a field table or a node left over from the
    // full run could disturb the lenient one.
    EXPECT_EQ(check_rule_mcat_rule_validator(full, context, text.c_str()), c.full) << c.expression;
    EXPECT_STREQ(full->message->buf, c.full_message) << c.expression;
    EXPECT_EQ(context->used_count, 0u);
    EXPECT_EQ(check_rule_mcat_rule_validator(lenient, context, text.c_str()), c.lenient) << c.expression;
    EXPECT_STREQ(lenient->message->buf, c.lenient_message) << c.expression;
    EXPECT_EQ(context->used_count, 0u);
    EXPECT_EQ(text, c.expression) << "the caller's text changed";
  }
  free_mcat_rule_validator_context(context);
  free_mcat_rule_validator(lenient);
  free_mcat_rule_validator(full);
}

// The expected text is put together from a separate checker's own reason, so the test does not
// depend on its wording. The path /doc[ opens a bracket without closing it; the lexer still reads
// it whole as FIELD, since a name that begins with / runs up to a colon, backslash or white space.
TEST(mcat_rule_validator, xpath_field_names_carry_the_checkers_reason) {
  mcat_rule_validator* v = new_lenient_mcat_rule_validator();
  mcat_rule_validator_context* context = new_mcat_rule_validator_context();
  xpath_syntax* checker = new_xpath_syntax();
  ASSERT_TRUE(v && context && checker);
  const char* path = "/doc[";
  ASSERT_EQ(check_syntax_xpath(path, checker), 0u);
  const char* why = get_errors_xpath_syntax(checker);
  std::string want = std::string("Syntax error: XPath ") + (why ? why : "");
  EXPECT_EQ(check_rule_mcat_rule_validator(v, context, "(AND,_/doc[:\"x\")"), 0u);
  EXPECT_EQ(std::string(v->message->buf), want);
  // A second rejection of the same path does not pile up the reasons.
  EXPECT_EQ(check_rule_mcat_rule_validator(v, context, "(AND,_/doc[:\"y\")"), 0u);
  EXPECT_EQ(std::string(v->message->buf), want);
  free_xpath_syntax(checker, 0);
  free_mcat_rule_validator_context(context);
  free_mcat_rule_validator(v);
}

// Rejections with a reason alternate with silent ones, so a reason left over from the call before
// would show. The silent ones come from two stages: (and,"a") does not parse, as operator words
// are upper case only, and (SENT,"a") parses but fails the structure check.
TEST(mcat_rule_validator, message_is_emptied_by_the_next_validation) {
  mcat_rule_validator* v = new_mcat_rule_validator();
  mcat_rule_validator_context* context = new_mcat_rule_validator_context();
  ASSERT_TRUE(v && context);
  EXPECT_EQ(check_rule_mcat_rule_validator(v, context, "(NOT,\"a\")"), 0u);
  EXPECT_STREQ(v->message->buf, NOT_MSG);
  EXPECT_EQ(check_rule_mcat_rule_validator(v, context, "(and,\"a\")"), 0u);
  EXPECT_STREQ(v->message->buf, "");
  EXPECT_EQ(check_rule_mcat_rule_validator(v, context, "(AND,_a:\"x\")"), 0u);
  EXPECT_STREQ(v->message->buf, (std::string(NAME_MSG) + "a").c_str());
  EXPECT_EQ(check_rule_mcat_rule_validator(v, context, "(SENT,\"a\")"), 0u);
  EXPECT_STREQ(v->message->buf, "");
  free_mcat_rule_validator_context(context);
  free_mcat_rule_validator(v);
}

TEST(mcat_rule_validator, nodes_are_recycled_between_validations) {
  mcat_rule_validator* v = new_mcat_rule_validator();
  mcat_rule_validator_context* context = new_mcat_rule_validator_context();
  ASSERT_TRUE(v && context);
  const char* rule = "(AND,\"a\",(OR,\"b\",\"c\"),(NOT,\"d\"))";
  EXPECT_EQ(check_rule_mcat_rule_validator(v, context, rule), 1u);
  uint32_t pooled = context->free_count;
  EXPECT_EQ(pooled, 7u);  // four terms, the OR, the NOT's node and the AND's list
  // The same rule needs the same 7 nodes, so these runs must be served from the free list alone
  // and leave its size unchanged.
  for (int i = 0; i < 5; i++) EXPECT_EQ(check_rule_mcat_rule_validator(v, context, rule), 1u);
  EXPECT_EQ(context->free_count, pooled);
  // A rejection by an action's parse error leaves the pool whole as well.
  EXPECT_EQ(check_rule_mcat_rule_validator(v, context, "(AND,\"a\",(OR,\"b\",\"c\"),(NOT,\"d\"),"), 0u);
  EXPECT_EQ(context->used_count, 0u);
  EXPECT_EQ(context->free_count, pooled);
  free_mcat_rule_validator_context(context);
  free_mcat_rule_validator(v);
}

// Nesting is bounded by memory, not by the stack: the checks walk with a stack of their own.
TEST(mcat_rule_validator, deep_nesting_is_judged_without_recursion) {
  mcat_rule_validator* full = new_mcat_rule_validator();
  mcat_rule_validator_context* context = new_mcat_rule_validator_context();
  ASSERT_TRUE(full && context);
  const int depth = 100000;
  std::string ors;
  for (int i = 0; i < depth; i++) ors += "(OR,";
  // The tree has 100003 nodes: the SENT list, 100000 OR lists and two terms. SENT has a single
  // operand yet passes, because of the two alternatives at the very bottom, as in
  // (SENT,(OR,"a","b")).
  std::string deep = "(SENT," + ors + "\"a\",\"b\"" + std::string(depth, ')') + ")";
  EXPECT_EQ(check_rule_mcat_rule_validator(full, context, deep.c_str()), 1u);
  EXPECT_EQ(context->used_count, 0u);
  // The same depth with a NOT at the bottom and terms of two fields.
  std::string bad = "(SENT," + ors + "\"a\",_title:\"b\"" + std::string(depth, ')') + ")";
  EXPECT_EQ(check_rule_mcat_rule_validator(full, context, bad.c_str()), 0u);
  // The AND at the top does not help: the NOT stands directly under an OR, so it is refused with
  // NOT_MSG.
  std::string not_deep = "(AND," + ors + "(NOT,\"a\")" + std::string(depth, ')') + ")";
  EXPECT_EQ(check_rule_mcat_rule_validator(full, context, not_deep.c_str()), 0u);
  EXPECT_STREQ(full->message->buf, NOT_MSG);
  EXPECT_EQ(context->used_count, 0u);
  free_mcat_rule_validator_context(context);
  free_mcat_rule_validator(full);
}

// The name check walks from the first byte only; it must agree with taking
// the first of the longest matches at every start and comparing its length.
TEST(mcat_rule_validator, xml_names_agree_with_the_search_from_every_start) {
  mcat_rule_validator* v = new_lenient_mcat_rule_validator();
  mcat_rule_validator_context* context = new_mcat_rule_validator_context();
  int_array* matches = new_int_array(10);
  ASSERT_TRUE(v && context && matches);
  // Mixes the classes of the pattern: letters and _ may stand in any place, 1, - and . not in the
  // first, and #, ( and ! in none. None of them ends the lexer's FIELD token, so the whole name
  // reaches the check.
  const char alphabet[] = "aZ1-._#(!x";
  // A fixed seed gives the same 400 names on each run, so a failure can be repeated.
  uint32_t seed = 12345, accepted = 0, rejected = 0;
  for (int i = 0; i < 400; i++) {
    std::string name;
    seed = seed * 1103515245 + 12345;
    // Uses the upper bits, since the low bits of such a generator repeat after few steps. The
    // length is 1 to 6.
    int length = 1 + (int)((seed >> 16) % 6);
    for (int j = 0; j < length; j++) {
      seed = seed * 1103515245 + 12345;
      // The size of the array counts its closing NUL, so 1 is taken off to pick among the 10
      // characters.
      name += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    // Indexes 0 and 1 must hold the first pair of this name, not of the one before.
    clear_int_array(matches);
    uint32_t found = find_matches_fso(matches, name.c_str(), v->xml_name, FSO_MATCH_LONGEST);
    // The end of a pair is inclusive, hence the + 1: ab gives the pair 0 and 1, length 2. A length
    // equal to the name's can only come from a match over the whole name. In 1ab the longest match
    // is ab, length 2 against 3, so the name is refused.
    bool want = found && (size_t)(get_int_array(matches, 1) - get_int_array(matches, 0)) + 1 == name.size();
    std::string rule = "(AND,_" + name + ":\"x\")";
    uint32_t got = check_rule_mcat_rule_validator(v, context, rule.c_str());
    EXPECT_EQ(got, want ? 1u : 0u) << name;
    if (!want) {
      EXPECT_EQ(std::string(v->message->buf), std::string(NAME_MSG) + name);
    }
    (want ? accepted : rejected)++;
  }
  // Keeps the comparison from passing on names that all go the same way.
  EXPECT_GT(accepted, 20u);
  EXPECT_GT(rejected, 20u);
  // A long name costs time in its length, not its square.
  std::string long_name(200000, 'a');
  EXPECT_EQ(check_rule_mcat_rule_validator(v, context, ("(AND,_" + long_name + ":\"x\")").c_str()), 1u);
  // The ! comes after 200000 valid characters, so the name is refused only at its end. A search
  // restarted at each position would take some 20 billion steps here.
  EXPECT_EQ(check_rule_mcat_rule_validator(v, context, ("(AND,_" + long_name + "!:\"x\")").c_str()), 0u);
  free_array(matches);
  free_mcat_rule_validator_context(context);
  free_mcat_rule_validator(v);
}

// A validation that runs out of memory anywhere is a clean rejection: nothing
// left allocated, the context still whole.
TEST(mcat_rule_validator, out_of_memory_during_validation) {
  mcat_rule_validator* v = new_mcat_rule_validator();
  ASSERT_TRUE(v);
  // Takes eleven nodes: seven terms, three lists and the NOT. Both terms under SENT are in title,
  // so the rule is valid whenever memory suffices.
  const char* rule = "(AND,\"a\",(SENT,_title:\"b\",_title:1),(NOT,\"d\"),(OR,\"e\",\"f\",\"g\"))";
  oom::loader validation = {
      [&]() -> void* {
        // The context is new in each attempt, so its pool is empty and the nodes have to be
        // allocated. A reused context would serve them from the free list and hide those failures.
        mcat_rule_validator_context* c = new_mcat_rule_validator_context();
        // Only a full success with no node left in use returns the context; any other outcome
        // frees it and reports null.
        if (c && check_rule_mcat_rule_validator(v, c, rule) == 1 && c->used_count == 0) return c;
        free_mcat_rule_validator_context(c);
        return nullptr;
      },
      [](void*) { return std::string("valid"); },
      [](void* c) { free_mcat_rule_validator_context((mcat_rule_validator_context*)c); }};
  EXPECT_GT(oom::sweep("rule validation", validation), 10u);
  free_mcat_rule_validator(v);
}

TEST(mcat_rule_validator, null_arguments_are_rejections) {
  mcat_rule_validator* v = new_mcat_rule_validator();
  mcat_rule_validator_context* context = new_mcat_rule_validator_context();
  ASSERT_TRUE(v && context);
  // Each argument is null once while the other two are valid, so no null can hide behind another.
  EXPECT_EQ(check_rule_mcat_rule_validator(v, context, nullptr), 0u);
  EXPECT_EQ(check_rule_mcat_rule_validator(v, nullptr, "(AND,\"a\")"), 0u);
  EXPECT_EQ(check_rule_mcat_rule_validator(nullptr, context, "(AND,\"a\")"), 0u);
  free_mcat_rule_validator_context(context);
  free_mcat_rule_validator(v);
  free_mcat_rule_validator(nullptr);
  free_mcat_rule_validator_context(nullptr);
}

}  // namespace

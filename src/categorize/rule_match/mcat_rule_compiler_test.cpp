// Rule compiler: programs, terms, fields, weights, metadata, macros and every failure.
#include "categorize/rule_match/mcat_rule_compiler.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <string.h>

#include <string>
#include <vector>

#include "containers/hash/hash_long.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcat_rule_macros.h"
#include "test_support.h"

namespace {

// One rule set's build state with its tables, compiled rule by rule.
struct rule_set {
  // Members are initialised in declaration order, so the field and macro tables exist before the
  // initialiser of state reads them. Moving state above them would hand unset pointers to the
  // build state.
  mcat_fields* fields = new_mcat_fields();
  mcat_rule_macros* macros = new_mcat_rule_macros();
  mcat_rule_build_state* state;
  mcat_compiled_rule* out = new_mcat_compiled_rule();
  explicit rule_set(uint32_t bound = 100, const char* groups = nullptr)
      : state(new_mcat_rule_build_state(fields, macros, groups, bound)) {}
  // The build state does not own the field and macro tables, so they are freed separately, and
  // only after the state that points at them is gone.
  ~rule_set() {
    free_mcat_compiled_rule(out);
    free_mcat_rule_build_state(state);
    free_mcat_rule_macros(macros, 0);
    free_mcat_fields(fields, 0);
  }
  // Passes no translation outputs, so the text needs its full head such as "0:". Rule term ids run
  // on across calls on the same rule_set, while out is overwritten each time.
  int32_t compile(const char* text) { return compile_rule_mcatrules(text, state, out, nullptr); }
  // Copies only the first program_length words, so the result stays valid after the next compile
  // overwrites out.
  std::vector<int32_t> program() const {
    return std::vector<int32_t>(out->program->items, out->program->items + out->program_length);
  }
  // Walks the packed texts by stepping over each NUL: for the terms a and b the buffer holds "a",
  // NUL, "b", NUL, and the second text starts at offset 2. The term count ends the walk, not a
  // terminator.
  std::vector<std::string> texts() const {
    std::vector<std::string> v;
    const char* p = out->term_texts->buf;
    for (uint32_t i = 0; i < out->term_count; i++) {
      v.push_back(p);
      p += strlen(p) + 1;
    }
    return v;
  }
  std::vector<int32_t> fields_of_terms() const {
    return std::vector<int32_t>(out->term_fields->items, out->term_fields->items + out->term_count);
  }
  // Nodes count in the order their "(" is read, so node 0 is the outermost operator. The value
  // means something only after a rule that carries weights.
  float weight(uint32_t node) const {
    float w = 0;
    get_float_array(out->node_weights, node, &w);
    return w;
  }
  std::string message() const { return out->message->buf; }
};

// Each expected program is the flat word list. For (AND,"a",(NOT,"b")) it is 1 for AND, 2
// operands, 1000 for term 0, 3 for NOT, which stores no count, and 1001 for term 1. Numbered
// keywords put their number before the count: DIST_5 gives 5, 5, 2. PARPOS_3 is stored as 2, yet
// PARPOS_0 stays 0, and a number too large for the word is held at 2147483647.
TEST(McatRuleCompiler, ProgramsOfTheOperators) {
  capture_errors errors;
  struct program_case {
    const char* rule;
    std::vector<int32_t> program;
    uint32_t only_or;
  } cases[] = {
      {"R0:(AND,\"a\",(NOT,\"b\"))", {1, 2, 1000, 3, 1001}, 0},
      {"0:(DIST_5,\"a\",\"b\")", {5, 5, 2, 1000, 1001}, 0},
      {"0:(PARPOS_3,\"a\")", {17, 2, 1, 1000}, 0},
      {"0:(PARPOS_0,\"a\")", {17, 0, 1, 1000}, 0},
      {"0:(OR,(OR,\"a\"),\"b\")", {2, 2, 2, 1, 1000, 1001}, 1},
      {"0:(OR,(AND,\"a\"),\"b\")", {2, 2, 1, 1, 1000, 1001}, 0},
      {"0:(ORDDIST_4,\"a\")", {18, 4, 1, 1000}, 0},
      {"0:(NOTINDIST_2 ,\"a\")", {20, 2, 1, 1000}, 0},
      {"0:(MINOC_3,\"a\",,\"b\",)", {11, 3, 2, 1000, 1001}, 0},  // stray commas are skipped
      {"0:(AND)", {1, 0}, 0},                                      // no operand at all
      {"0:(DIST_99999999999,\"a\")", {5, 2147483647, 1, 1000}, 0},
      {"0:( AND ,\"a\")", {}, 0},  // placeholder: fails below
  };
  for (const program_case& c : cases) {
    SCOPED_TRACE(c.rule);
    // A fresh set per case restarts the rule term ids at 0, which is why each expected program can
    // begin its terms at 1000.
    rule_set rs;
    int32_t result = rs.compile(c.rule);
    // An empty list stands for "must fail". It cannot be confused with a real result, since even
    // (AND) compiles to two words.
    if (c.program.empty()) {
      EXPECT_EQ(result, 0);
      continue;
    }
    ASSERT_EQ(result, 1) << rs.message();
    EXPECT_EQ(rs.program(), c.program);
    EXPECT_EQ(rs.out->only_or, c.only_or);
    // On success the stop position is the end of the text, so nothing was left unread.
    EXPECT_EQ(rs.out->stop, strlen(c.rule));
    // The rules here have number 0 and no ":n:" tail, so slot 0 holds the "none" value.
    EXPECT_EQ(get_int_array(rs.out->trailers, 0), 100000000);
  }
  EXPECT_TRUE(errors.empty());
}

// Three rules share one set, so term ids and field ids both run on: the rules own the terms 0 to
// 1, 2 to 5 and 6 to 9.
TEST(McatRuleCompiler, TermsTheirFieldsAndIds) {
  capture_errors errors;
  rule_set rs;
  ASSERT_EQ(rs.compile("R0:(AND,\"a\",(NOT,\"b\"))"), 1);
  EXPECT_EQ(rs.texts(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rs.fields_of_terms(), (std::vector<int32_t>{0, 0}));
  // With no group names given, a term without a field falls under the field "all", entered at its
  // first use and therefore id 0 here.
  EXPECT_STREQ(get_field_name_mcat_fields(0, rs.fields), "all");
  // The second rule's terms go on numbering from the first's.
  ASSERT_EQ(rs.compile("R1:(AND,_title:\"x\",_price>10.5,_author:1, _x:0)"), 1) << rs.message();
  EXPECT_EQ(rs.texts(), (std::vector<std::string>{"x", "QBNUMGT10.5", "FIELDEXIST", "FIELDNOTEXIST"}));
  EXPECT_EQ(rs.fields_of_terms(), (std::vector<int32_t>{1, 2, 3, 4}));
  // Four operands with the ids 2 to 5, each stored with 1000 added.
  EXPECT_EQ(rs.program(), (std::vector<int32_t>{1, 4, 1002, 1003, 1004, 1005}));
  EXPECT_EQ(rs.out->term_ids->items[0], 2);
  EXPECT_EQ(rs.state->term_marks->buf[4], 0);  // existence tests are unmarked
  // Id 3 is _price>10.5. A numeric comparison is marked like a quoted term, although its text was
  // rewritten to QBNUMGT10.5.
  EXPECT_EQ(rs.state->term_marks->buf[3], 1);
  // Escapes, paths, attributes and a colon inside a field name.
  ASSERT_EQ(rs.compile("R2:(AND,\"say \\\"hi\\\" a\\\\b\",_/doc/(x):\"p\",_meta\\name=\"v:1\":\"q\",_a:b:\"r\")"), 1)
      << rs.message();
  // Only the backslash before a quote is dropped. The two backslashes between a and b stay two in
  // the term text.
  EXPECT_EQ(rs.texts(), (std::vector<std::string>{"say \"hi\" a\\\\b", "p", "q", "r"}));
  // Names are entered without their leading "_" and take the next ids after the five already
  // there. Parentheses, the quoted attribute value with its colon, and an inner colon all remain
  // part of the name.
  EXPECT_EQ(find_name_mcat_fields(rs.fields, "/doc/(x)"), 5u);
  EXPECT_EQ(find_name_mcat_fields(rs.fields, "meta\\name=\"v:1\""), 6u);
  EXPECT_EQ(find_name_mcat_fields(rs.fields, "a:b"), 7u);
  EXPECT_TRUE(errors.empty());
}

TEST(McatRuleCompiler, TermsWithoutFieldUseTheGroups) {
  rule_set rs(100, " body, text ,");
  // The unfielded "y" takes a single field id, 1, between title and date, although two groups are
  // named. Ids are given in the order the terms are read.
  ASSERT_EQ(rs.compile("0:(AND,_title:\"x\",\"y\",_date:\"z\")"), 1);
  EXPECT_EQ(rs.fields_of_terms(), (std::vector<int32_t>{0, 1, 2}));
  // The blank entry after the last comma is not counted as a group.
  EXPECT_EQ(rs.fields->group_count, 2u);
  // Once group names are given, "all" is not entered, so the lookup reports it as absent.
  EXPECT_EQ(find_name_mcat_fields(rs.fields, "all"), 100000000u);
}

// Stop positions are offsets into the whole rule text, head included. In 0:(AND,(FOO,"a")) the
// stop 7 is the inner "(" whose keyword is unknown. A rule that ends too early may point back to
// the start of its expression instead: R12:(AND, stops at 4, just behind the head. A refused
// weight points at its first character, as 14 does in 0:(AND[F],(OR[0.5],"a")).
TEST(McatRuleCompiler, FailuresWithTheirStopPositions) {
  capture_errors errors;
  struct failure_case {
    const char* rule;
    const char* message;
    uint32_t stop;
  } cases[] = {
      {"R0(AND,\"a\")", "Expecting ':'.", 11},
      {"0:", "Unexpected end of rule. (Perhaps missing ')'.)", 2},
      {"R12:(AND,", "Unexpected end of rule. (Perhaps missing ')'.)", 4},
      {"0:(AND,(OR,\"a\")", "Unexpected end of rule. (Perhaps missing ')'.)", 2},
      {"0:(AND,\"a\"", "Syntax Error.", 10},
      {"0:\"a\"", "Syntax Error.", 5},
      {"0:(AND,\"a\" \"b\")", "Syntax Error.", 11},
      {"0:(AND,\n\"a\")", "Syntax Error.", 7},
      {"0:(AND,x)", "Syntax Error.", 7},
      {"0:(AND,(FOO,\"a\"))", "Illegal operator.", 7},
      {"0:( AND,\"a\")", "Illegal operator.", 2},
      {"0:(AND[F],(OR[0.5],\"a\"))", "Illegal node weight.", 14},
      {"0:(AND[.],\"a\")", "Illegal node weight.", 7},
      {"0:(AND[NW],(OR[1.5],\"a\"))", "Illegal node weight.", 15},
      {"0:(AND[F][NW],\"a\")", "Node cannot have more than one weight type.", 10},
      {"0:(AND[NW][F],\"a\")", "Node cannot have more than one weight type.", 11},
      {"0:(AND[X],\"a\")", "Invalid node weight type.", 7},
      {"0:(AND[0.5 x],\"a\")", "Invalid node weight type or missing ']'.", 11},
      {"0:(AND[NW],(OR[0.5],(AND[0.5],\"a\")))", "All children of normalized weighted nodes must be normalized.", 29},
      {"0:(AND[NW],(OR,\"a\"))", "Child nodes of normalized weighted nodes must have weights.", 14},
      {"0:(AND \"a\")", "Illegal operator or missing comma after operator.", 7},
      {"0:(MIN_2)", "Illegal operator or missing comma after operator.", 9},
      {"0:(NOT,\"a\")", "A NOT operator must occur underneath an AND operator to be valid.", 3},
      {"0:(OR,\"a\",(NOT,\"b\"))", "A NOT operator must occur underneath an AND operator to be valid.", 11},
      {"0:)", "Too many ')'s in rule.", 2},
      {"0:\"a\")", "Too many ')'s in rule.", 5},
      {"0:(AND,(OR,\"a\"),x)", "Invalid or missing operand.", 16},
      {"0:(AND,(OR,\"a\")x)", "Invalid operand or missing comma.", 15},
      {"0:(AND,\"a\")x", "Invalid operand or missing comma.", 11},
      {"0:(AND,\"a\"))", "Extra characters after end of rule (Too many ')'s).", 11},
      {"0:(AND,\"a\"),\"b\"", "Extra characters after end of rule (Too many ')'s).", 12},
      {"0:(AND,\"a\"),x", "Invalid or missing operand.", 12},
      {"0:(AND,_title\"x\")", "Expecting colon.", 16},
      {"0:(AND,_title)", "Expecting quotes.", 13},
      {"0:(AND,_title:x)", "Expecting quotes.", 15},  // ":x" belongs to the name
      {"0:(AND,_a\\b=c:\"x\")", "Quotes must follow fieldname\\attribute name= ", 11},
      {"0:(AND,_a\\b=\"c", "attribute value must end with quotes ", 14},
      {"0:(AND,_price>1x5)", "Expecting a number.", 15},
      {"0:(AND,\"a???\")", "Undefined macro.", 13},
      {"0:(AND,\"abc", "Unexpected end of rule. Missing close quote.", 2},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.rule);
    // A new set per case keeps fields, term ids and open nodes of one failed rule from affecting
    // the next case.
    rule_set rs;
    EXPECT_EQ(rs.compile(c.rule), 0);
    EXPECT_EQ(rs.message(), c.message);
    EXPECT_EQ(rs.out->stop, c.stop);
  }
  EXPECT_TRUE(errors.empty());  // failures are results, never reports
}

// Covers both the weights and the per-node types: 3 for NW, 1 for F, 2 for a node with weights
// below it, 0 for none.
TEST(McatRuleCompiler, NodeWeights) {
  capture_errors errors;
  {
    rule_set rs;
    // Blanks inside the brackets and a newline behind them are accepted here, whereas a newline in
    // front of an operand is a syntax error.
    ASSERT_EQ(rs.compile("0:(AND[NW],(OR[0.5],\"a\"),(OR[ 0.5 ]\n,\"b\"))"), 1) << rs.message();
    EXPECT_EQ(rs.out->node_count, 3u);
    // A node without a number of its own weighs 1.
    EXPECT_EQ(rs.weight(0), 1.0f);
    EXPECT_EQ(rs.weight(1), 0.5f);
    EXPECT_EQ(rs.weight(2), 0.5f);
    EXPECT_EQ(rs.out->weight_types->items[0], 3);
    EXPECT_EQ(rs.out->weight_types->items[1], 0);
    EXPECT_EQ(rs.out->weight_types->items[2], 0);
  }
  {
    rule_set rs;
    ASSERT_EQ(rs.compile("0:(AND,(OR[0.3],\"a\"),\"b\")"), 1) << rs.message();
    EXPECT_EQ(rs.out->node_count, 2u);
    // The AND has no weight itself; it gets type 2 because the OR beneath it carries one.
    EXPECT_EQ(rs.out->weight_types->items[0], 2);
    EXPECT_EQ(rs.weight(0), 1.0f);
    // The comparison is exact, so the text 0.3 must be rounded to the same float as the literal.
    EXPECT_EQ(rs.weight(1), 0.3f);
    // A rule without weights reports no nodes, and the types start over.
    ASSERT_EQ(rs.compile("1:(AND,(OR,\"a\"),\"b\")"), 1);
    EXPECT_EQ(rs.out->node_count, 0u);
    // Slot 0 held 2 after the previous rule, so a leftover value would show here.
    EXPECT_EQ(get_int_array(rs.out->weight_types, 0), 0);
  }
  {
    // Inside an F node the letter F is accepted and changes nothing; F is cleared at its ")".
    rule_set rs;
    ASSERT_EQ(rs.compile("0:(AND[F],(OR[F],\"a\"))"), 1) << rs.message();
    EXPECT_EQ(rs.out->weight_types->items[0], 1);
    EXPECT_EQ(rs.out->weight_types->items[1], 0);
    ASSERT_EQ(rs.compile("1:(AND,(OR[F],\"a\"),(OR[0.25],\"b\"))"), 1) << rs.message();
    // Node 2 is the second OR. Had the F of the first OR outlived its ")", the 0.25 would have
    // been refused as an illegal node weight, as any number below an F node is.
    EXPECT_EQ(rs.weight(2), 0.25f);
    // F and a number on one node: the F applies from the node's children on.
    ASSERT_EQ(rs.compile("2:(AND[F][0.5],\"a\")"), 1) << rs.message();
    EXPECT_EQ(rs.weight(0), 0.5f);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(McatRuleCompiler, WeightsReadInTheCLocaleWhateverTheHostSet) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "C.UTF-8"};
  // The null locale stands for "none found yet"; the loop stops at the first name the host can
  // open.
  locale_t comma = (locale_t)0;
  for (const char* n : names)
    if ((comma = newlocale(LC_NUMERIC_MASK, n, (locale_t)0)) != (locale_t)0) break;
  if (comma == (locale_t)0) GTEST_SKIP() << "no locale with a decimal comma installed";
  // uselocale switches only the calling thread and returns the previous setting, which must be
  // kept to undo the change.
  locale_t before = uselocale(comma);
  // Must be read while the new locale is active. The last name in the list has a decimal point, so
  // opening a locale does not prove that it uses a comma.
  bool is_comma = strcmp(localeconv()->decimal_point, ",") == 0;
  rule_set rs;
  int32_t result = rs.compile("0:(AND,(OR[0.5],\"a\"))");
  // Restored before any check can leave the test, and before freelocale, because a locale still in
  // use must not be freed.
  uselocale(before);
  freelocale(comma);
  if (!is_comma) GTEST_SKIP() << "installed locales all use a decimal point";
  ASSERT_EQ(result, 1) << rs.message();
  // A number reader that follows the host's decimal comma would stop behind the 0 of 0.5.
  EXPECT_EQ(rs.weight(1), 0.5f);
}

// The per-term tables are indexed by rule term id and not by position in the rule: the three rules
// own the ids 0 to 1, 2 to 3 and 4 to 6.
TEST(McatRuleCompiler, MetadataAndUNumbers) {
  capture_errors errors;
  rule_set rs;
  ASSERT_EQ(rs.compile("R0:(AND,\"a\":5:lbl:,\"b\")"), 1) << rs.message();
  mcat_rule_build_state* b = rs.state;
  EXPECT_EQ(b->meta_numbers->items[0], 5);
  EXPECT_EQ(b->meta_numbers->items[1], 100000000);
  EXPECT_EQ(b->term_marks->buf[0], 1);
  // "b" is quoted and would be marked in a rule without metadata; since "a" carries some, only "a"
  // keeps the mark.
  EXPECT_EQ(b->term_marks->buf[1], 0);
  EXPECT_EQ(b->meta_text_flags->buf[0], 1);
  EXPECT_EQ(b->meta_text_flags->buf[1], 0);
  ASSERT_EQ(b->meta_text_offsets->items[0], 0);
  EXPECT_STREQ(b->meta_texts->buf, "lbl");
  // Three letters and the NUL. The next metadata text must therefore start at offset 4, which the
  // second rule confirms.
  EXPECT_EQ(b->meta_texts_length, 4u);
  // Metadata without text; then a rule without metadata marks every term.
  ASSERT_EQ(rs.compile("R1:(AND,\"c\":7:,\"d\":8:x:)"), 1) << rs.message();
  EXPECT_EQ(b->meta_numbers->items[2], 7);
  EXPECT_EQ(b->meta_text_flags->buf[2], 0);
  EXPECT_EQ(b->meta_text_offsets->items[2], 100000000);
  EXPECT_EQ(b->meta_text_offsets->items[3], 4);
  ASSERT_EQ(rs.compile("R2:(AND,\"e\",\"[concept]_U:42\",\"[c]_x]_U:3\")"), 1) << rs.message();
  EXPECT_EQ(b->term_marks->buf[4], 1);
  // The "_U:" part is cut from the term text; its number goes to u_numbers under the term's id.
  EXPECT_EQ(rs.texts(), (std::vector<std::string>{"e", "[concept]", "[c]"}));
  EXPECT_EQ(find_hash_long(5, b->u_numbers), 42u);
  EXPECT_EQ(find_hash_long(6, b->u_numbers), 100000000u);  // cut at its first "_", not a U
  EXPECT_TRUE(errors.empty());
}

TEST(McatRuleCompiler, MacroReferencesAndTrailers) {
  capture_errors errors;
  // A bound of 5 admits the rule numbers 0 to 4, both as the rule being compiled and as the macro
  // referred to.
  rule_set rs(5);
  ASSERT_EQ(rs.compile("R0:(AND,_qmac:\"@3\",_qmac:\"@3\")"), 1) << rs.message();
  EXPECT_EQ(rs.texts(), (std::vector<std::string>{"3", "3"}));
  EXPECT_EQ(rs.fields_of_terms(), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(rs.fields->macro_field, 0u);
  // Two references to the same macro make two pairs; duplicates are kept. The pairs lie flat as
  // rule, macro, rule, macro, and row 0 lists the macros of rule 0.
  ASSERT_EQ(rs.macros->count, 2u);
  EXPECT_EQ(rs.macros->pairs->items[0], 0);
  EXPECT_EQ(rs.macros->pairs->items[1], 3);
  EXPECT_EQ(get_int_array_2d(rs.macros->rows, 0, 1), 3);
  // Outside the rule count the reference fails and records nothing.
  EXPECT_EQ(rs.compile("R1:(AND,_qmac:\"@7\")"), 0);
  EXPECT_EQ(rs.message(), "Undefined macro.");
  EXPECT_EQ(rs.compile("R1:(AND,_qmac:\"@-1\")"), 0);
  EXPECT_EQ(rs.macros->count, 2u);
  // A head number outside the bound compiles but indexes nothing.
  EXPECT_EQ(rs.compile("R9:(AND,_qmac:\"@1\")"), 1);
  EXPECT_EQ(rs.macros->count, 2u);
  // Either the table never grew as far as slot 9 or the slot still holds 0. A written entry would
  // show as 100000000, the value for a rule without a trailer.
  EXPECT_EQ(rs.out->trailers->size <= 9 || get_int_array(rs.out->trailers, 9) == 0, true);
  // A field only beginning with qmac drops the "@" but records nothing.
  ASSERT_EQ(rs.compile("R2:(AND,_qmacro:\"@4\")"), 1);
  EXPECT_EQ(rs.texts(), (std::vector<std::string>{"4"}));
  EXPECT_EQ(rs.macros->count, 2u);
  EXPECT_TRUE(errors.empty());
}

// A complete rule may end with ":n:", its number (a relation's id): it compiles and
// n becomes its trailer. Every other tail fails as text after the end of the rule.
TEST(McatRuleCompiler, RuleNumberAfterTheRule) {
  capture_errors errors;
  const char* extra = "Extra characters after end of rule (Too many ')'s).";
  struct tail_case {
    const char* rule;
    int32_t result;
    int32_t trailer;
    const char* message;
    uint32_t stop;  // 0: the end of the text
  } cases[] = {
      {"R3:(AND,\"a\",\"b\"):7:", 1, 7, "", 0},
      {"R3:(AND,\"a\",\"b\"):17:   ", 1, 17, "", 0},
      {"R3:(AND,\"a\",\"b\") :0:", 1, 0, "", 0},
      {"R3:(AND,(OR,\"a\"),\"b\"):123456:", 1, 123456, "", 0},
      {"R3:(AND,\"a\",\"b\")", 1, 100000000, "", 0},
      {"R3:(AND,\"a\",\"b\"):7", 0, 7, extra, 16},
      {"R3:(AND,\"a\",\"b\"):x:", 0, 0, extra, 16},
      {"R3:(AND,\"a\",\"b\"):7:junk", 0, 7, extra, 16},
      {"R3:(AND,\"a\",\"b\"):7::", 0, 7, extra, 16},
      {"R3:(AND,\"a\",\"b\")::", 0, 0, extra, 16},
      {"R3:(AND,\"a\",\"b\"):-7:", 0, -7, extra, 16},
      {"R3:(AND,\"a\",\"b\"):7: x", 0, 7, extra, 16},
      {"R3:(AND,\"a\",\"b\")):7:", 0, (int32_t)100000000, extra, 16},
  };
  // The program of the bare rule, compiled in a set of its own so that its term ids start at 0
  // like those of the cases compared with it.
  std::vector<int32_t> plain;
  {
    rule_set rs;
    ASSERT_EQ(rs.compile("R3:(AND,\"a\",\"b\")"), 1);
    plain = rs.program();
  }
  for (const tail_case& c : cases) {
    SCOPED_TRACE(c.rule);
    rule_set rs;
    EXPECT_EQ(rs.compile(c.rule), c.result);
    EXPECT_EQ(rs.message(), c.message);
    // Stop 16 is the offset just behind the closing ")" of R3:(AND,"a","b"), where the refused
    // tail begins, and not the character that spoiled it.
    EXPECT_EQ(rs.out->stop, c.stop ? c.stop : strlen(c.rule));
    // Checked for failing rules too: the number is stored before the rest of the tail is judged,
    // so ":7" without its last colon fails and still leaves 7. A second ")" is no tail at all and
    // leaves the "none" value.
    EXPECT_EQ(get_int_array(rs.out->trailers, 3), c.trailer);
    // Offset 8 is the first operand. The case with a nested OR has "(" there and a different
    // program, so it is left out of the comparison.
    if (c.result && c.rule[8] == '"') {
      EXPECT_EQ(rs.program(), plain);
    }  // the tail adds no code
  }
  // A tail inside the rule is no rule number.
  rule_set rs;
  EXPECT_EQ(rs.compile("R3:(AND,(OR,\"a\"):7:,\"b\")"), 0);
  EXPECT_TRUE(errors.empty());
}

// A compiler that called itself once per level would risk running out of stack at this depth.
TEST(McatRuleCompiler, DeepNestingUsesNoRecursion) {
  std::string rule = "0:";
  const int depth = 100000;
  for (int i = 0; i < depth; i++) rule += "(AND,";
  rule += "\"a\"";
  for (int i = 0; i < depth; i++) rule += ")";
  rule_set rs;
  ASSERT_EQ(rs.compile(rule.c_str()), 1) << rs.message();
  // Each AND adds two words, its opcode and the count 1, and the single term adds one: 200001
  // words.
  EXPECT_EQ(rs.out->program_length, 2u * depth + 1);
}

}  // namespace

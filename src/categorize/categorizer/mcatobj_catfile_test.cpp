// Category files through the entry slots, as a host builds rules from them.
#include "categorize/categorizer/mcatobj_catfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "test_support.h"

namespace {

// Checks the category file code from single term lines up to whole rules files. Tables of cases
// drive the line parser and the block reader with its rule generator, largely through functions
// fetched by slot number, and reuse one record from case to case so that leftovers would show. The
// later tests run each builder pass between two temporary streams and check the messages for
// absent arguments. Reported errors are captured, so a test can also demand that nothing was
// reported.
typedef category_term_line* (*new_line_fn)(void);
typedef void (*reset_line_fn)(category_term_line*);
typedef int32_t (*parse_line_fn)(category_term_line*, const char*, int32_t);
typedef category_block* (*new_block_fn)(void);
typedef int32_t (*read_block_fn)(category_block*, FILE*, category_term_line*);
typedef int32_t (*make_rule_fn)(d_string*, const category_block*);
typedef int32_t (*get_term_fn)(d_string*, uint32_t, const category_block*);

// Built from the stored length, not up to the first terminator, so a wrong len or a stray zero
// byte makes a comparison fail.
std::string str(const d_string* s) { return s->buf ? std::string(s->buf, s->len) : std::string(); }

// Flags as one text: stem n v thes plain + - -- * ** ? rule.
std::string flags(const category_term_line* t) {
  const uint32_t f[] = {t->stem,         t->stem_noun, t->stem_verb,   t->thesaurus, t->plain, t->plus,
                        t->minus,        t->double_minus, t->star,     t->double_star, t->question, t->rule};
  std::string s;
  for (uint32_t v : f) s += v ? '1' : '0';
  return s;
}

struct line_case {
  const char* text;
  int32_t default_stemming;
  const char* flags;  // stem n v thes plain + - -- * ** ? rule
  const char* op;
  const char* term;
  const char* head;
  const char* last_word;
};

// The rows pin down how prefix, marker and default interact: "+" is not stemmed by marker or
// default, "--" ignores "@N", a lower-case "v" counts as "V", an unknown letter stems without a
// word class, and "!" holds off the default. In a rule line a trailing "@" is part of the
// expression, and an empty line sets no flag at all.
const line_case LINE_CASES[] = {
    {"+new car", 1, "000001000000", "+", "new car", "new ", "car"},
    {"+car@", 0, "000001000000", "+", "car", "", "car"},
    {"--used car", 0, "000000010000", "--", "used car", "used ", "car"},
    {"--car@N", 1, "000000010000", "--", "car", "", "car"},
    {"*car@N", 0, "110000001000", "*", "car", "", "car"},
    {"**car@v", 0, "101000000100", "**", "car", "", "car"},
    {"?big car@x", 0, "100000000010", "?", "big car", "big ", "car"},
    {"auto~", 0, "000110000000", "", "auto", "", "auto"},
    {"spare-part!", 1, "000010000000", "", "spare-part", "spare-", "part"},
    {"car", 1, "100010000000", "", "car", "", "car"},
    {"car", 0, "000010000000", "", "car", "", "car"},
    {"-car", 1, "100000100000", "-", "car", "", "car"},
    {"(AND,\"a\",\"b\")@", 1, "000000000001", "", "(AND,\"a\",\"b\")@", "", ""},
    {"", 1, "000000000000", "", "", "", ""},
};

TEST(mcatobj_catfile, parses_term_lines_through_the_slots) {
  capture_errors errors;
  category_term_line* t = slot_fn<new_line_fn>(701)();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(flags(t), "000000000000");
  // One record serves all rows, so the order matters: the rule row follows "-car" and expects an
  // empty op, which fails if the earlier prefix survives.
  for (const line_case& c : LINE_CASES) {
    EXPECT_EQ(slot_fn<parse_line_fn>(786)(t, c.text, c.default_stemming), 1) << c.text;
    EXPECT_EQ(flags(t), c.flags) << c.text;
    EXPECT_EQ(str(t->op), c.op) << c.text;
    EXPECT_EQ(str(t->term), c.term) << c.text;
    EXPECT_EQ(str(t->head), c.head) << c.text;
    EXPECT_EQ(str(t->last_word), c.last_word) << c.text;
    EXPECT_EQ(str(t->line), c.text);
  }
  // Reset keeps the line and the operator.
  slot_fn<parse_line_fn>(786)(t, "+new car", 1);
  slot_fn<reset_line_fn>(785)(t);
  EXPECT_EQ(flags(t), "000000000000");
  EXPECT_EQ(str(t->term) + str(t->head) + str(t->last_word), "");
  EXPECT_EQ(str(t->line), "+new car");
  EXPECT_EQ(str(t->op), "+");
  free_category_term_line(t);
  EXPECT_TRUE(errors.empty());
}

// complete is the expected result of the reader and generated that of the rule writer; rule stays
// null for incomplete blocks, whose rule is not asked for.
struct block_case {
  const char* file;
  int32_t complete;
  int32_t generated;
  const char* rule;
};

// The MIN counts follow from the divisor. In the first row ratio 50 gives 100 / 50 = 2, so four
// plain terms need 2. With six plain and two starred terms the counts are 8 / 2 = 4, 8 / 4 = 2 and
// 4 - 2 = 2. Three "**" terms need ceil(3 / 2 * 0.25) = 1. A generated value of 0 still comes with
// a rule text, as in the blocks with "+" or excluding terms alone.
const block_case BLOCK_CASES[] = {
    {"Category:V\nRatio: 50\n+v\nw\nx\ny\nz\nEndcategory\n", 1, 1, "(AND,\"v\",(OR,(MIN_2,\"w\",\"x\",\"y\",\"z\")))"},
    // Ratio 0 reads as 1: divisor 100.
    {"Category:R\nRatio: 0\na\nb\nEndcategory\n", 1, 1, "(OR,(MIN_1,\"a\",\"b\"))"},
    // Min 2 over five terms: divisor 5 / 2 = 2.
    {"Category:M\nMin: 2\na\nb\nc\nd\ne\nEndcategory\n", 1, 1, "(OR,(MIN_3,\"a\",\"b\",\"c\",\"d\",\"e\"))"},
    // Min 0 gives divisor 0: every count is 0.
    {"Category:Z\nMIN: 0\na\nb\n-c\nEndcategory\n", 1, 1, "(AND,(NOT,(MIN_0,\"c\")),(OR,(MIN_0,\"a\",\"b\")))"},
    {"category:S\nRATIO:10\n(AND,\"a\",_title:\"b\")\nEndcategory\n", 1, 1, "(AND,\"a\",_title:\"b\")"},
    // A rule line among other terms is an operand written bare.
    {"Category:S\nRatio:100\n(AND,\"a\")\nb\nEndcategory\n", 1, 1, "(OR,(MIN_2,(AND,\"a\"),\"b\"))"},
    {"Category:E\nRatio:50\nEndcategory\n", 1, 0, "(OR)"},
    {"Category:P\nRatio:50\n+x\n+y\nEndcategory\n", 1, 0, "(AND,\"x\",\"y\")"},
    {"Category:D\nRatio:50\n--a\n--b\n-c\n-d\nEndcategory\n", 1, 0,
     "(AND,(NOT,\"a\"),(NOT,\"b\"),(NOT,(MIN_1,\"c\",\"d\")))"},
    {"Category:S\nRatio:50\np1\np2\np3\np4\np5\np6\n*s1\n*s2\nEndcategory\n", 1, 1,
     "(OR,(MIN_4,\"p1\",\"p2\",\"p3\",\"p4\",\"p5\",\"p6\"),(MIN_2,\"s1\",\"s2\",(MIN_2,\"p1\",\"p2\",\"p3\",\"p4\",\"p5\",\"p6\")))"},
    {"Category:T\nRatio:50\n**a\n**b\n**c\n?d\nEndcategory\n", 1, 1,
     "(OR,(MIN_1,\"d\"),(MIN_1,\"a\",\"b\",\"c\"))"},
    // Both a ratio and a minimum: the ratio decides.
    {"Category:B\nMin:1\nRatio:50\na\nb\nEndcategory\n", 1, 1, "(OR,(MIN_1,\"a\",\"b\"))"},
    {"Ratio:50\na\nEndcategory\n", 0, 0, nullptr},
    {"Category:N\na\nEndcategory\n", 0, 0, nullptr},
    {"Category:N\nRatio:50\na\n", 0, 0, nullptr},
};

TEST(mcatobj_catfile, reads_blocks_and_writes_their_rules) {
  capture_errors errors;
  category_block* b = slot_fn<new_block_fn>(699)();
  category_term_line* t = new_category_term_line();
  ASSERT_NE(b, nullptr);
  d_string_holder rule(16);
  for (const block_case& c : BLOCK_CASES) {
    FILE* f = tmpfile();
    fputs(c.file, f);
    rewind(f);
    EXPECT_EQ(slot_fn<read_block_fn>(714)(b, f, t), c.complete) << c.file;
    fclose(f);
    // The expected rule is null in these rows, and comparing a string with a null pointer is
    // undefined.
    if (!c.complete) continue;
    EXPECT_EQ(slot_fn<make_rule_fn>(733)(rule.s, b), c.generated) << c.file;
    EXPECT_EQ(rule.text(), c.rule) << c.file;
  }
  free_category_block(b);
  free_category_term_line(t);
  EXPECT_TRUE(errors.empty());
}

TEST(mcatobj_catfile, blocks_follow_one_another_and_lists_are_readable) {
  capture_errors errors;
  category_block* b = new_category_block();
  category_term_line* t = new_category_term_line();
  FILE* f = tmpfile();
  // The first block gathers the lenient cases: carriage returns, blanks and a sign before the
  // ratio, letters after it, and extra words after the end keyword. The second follows at once, to
  // show that reading stops right behind the end line.
  fputs("Category: Sports\r\nRatio:  +50x\r\n+p\n-m\n--dm\n*s\n**ds\nw\nEndcategory and more\n"
        "Category:Next\nMin:1\nq\nEndcategory\n",
        f);
  rewind(f);
  ASSERT_EQ(read_category_block(b, f, t), 1);
  // The blank after the colon belongs to the name, while the carriage return at the end of the
  // line does not.
  EXPECT_EQ(str(b->name), " Sports");
  EXPECT_EQ(b->divisor, 2.0);
  d_string_holder out(16);
  // Each slot is paired with the one term its list should hold, so two getters swapped in the slot
  // table would be noticed.
  const struct {
    uint32_t slot;
    const char* term;
  } lists[] = {{739, "w"}, {736, "p"}, {734, "m"}, {735, "dm"}, {737, "s"}, {738, "ds"}};
  for (const auto& l : lists) {
    EXPECT_EQ(slot_fn<get_term_fn>(l.slot)(out.s, 0, b), 0);
    EXPECT_EQ(out.text(), l.term) << l.slot;
  }
  // Reads into the same block again: the "+" term of the first category must be gone, and one
  // plain term over minimum 1 gives divisor 1.
  ASSERT_EQ(read_category_block(b, f, t), 1);
  EXPECT_EQ(str(b->name), "Next");
  EXPECT_EQ(b->counts[0], 1u);
  EXPECT_EQ(b->counts[1], 0u);
  EXPECT_EQ(b->divisor, 1.0);
  make_rule_category_block(out.s, b);
  EXPECT_EQ(out.text(), "(OR,(MIN_1,\"q\"))");
  // Nothing is left in the stream after the second end line, so the third read finds no block.
  EXPECT_EQ(read_category_block(b, f, t), 0);
  fclose(f);
  free_category_block(b);
  free_category_term_line(t);
  EXPECT_TRUE(errors.empty());
}

TEST(mcatobj_catfile, numbers_read_like_strtol) {
  const struct {
    const char* text;
    // Digits stop at the first other character and no digits at all give 0; the last text has
    // twenty digits, beyond the range of int64_t, and saturates.
    int64_t value;
  } cases[] = {{"  42", 42}, {"\t-7x", -7}, {"+3", 3}, {"x1", 0}, {"", 0}, {"99999999999999999999", INT64_MAX}};
  for (const auto& c : cases) EXPECT_EQ(parse_decimal_catfile(c.text), c.value) << c.text;
}

}  // namespace

namespace {

typedef void (*build_fn)(const char*, const char*, const char*, const char*, const char*, int32_t);

// Takes a plain function pointer, so callers pass lambdas without captures that fill in the
// remaining arguments. Both streams are rewound between writing and reading, because each is used
// in both directions.
std::string run_pass(const char* text, void (*pass)(FILE*, FILE*)) {
  FILE* in = tmpfile();
  FILE* out = tmpfile();
  fputs(text, in);
  rewind(in);
  pass(in, out);
  rewind(out);
  std::string s;
  // c is an int because EOF lies outside the character values and would be lost in a char.
  for (int c; (c = fgetc(out)) != EOF;) s += (char)c;
  fclose(in);
  fclose(out);
  return s;
}

TEST(mcatobj_catfile_build, incomplete_blocks_are_skipped_with_a_warning) {
  capture_errors errors;
  // The second block has no ratio or minimum and the third no name, yet both have their end line,
  // so the pass goes on to the last one. That one gets number 1, as skipped blocks use up no
  // number. The blank line at the end closes the pass without a third warning.
  const char* file =
      "Category: Sports\nRatio:50\n+v\nw\nx\nEndcategory\n"
      "Category:Broken\na\nEndcategory\n"
      "Ratio:50\nb\nEndcategory\n"
      "Category:Last\nMin:1\nc\nEndcategory\n\n";
  std::string rules = run_pass(file, [](FILE* in, FILE* out) { write_rules_category_file(in, out); });
  EXPECT_EQ(rules,
            "0: Sports:(AND,\"v\",(OR,(MIN_1,\"w\",\"x\")))\n"
            "1:Last:(OR,(MIN_1,\"c\"))\n");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Incomplete category block 2 skipped.")));
  EXPECT_EQ(errors[1], std::make_pair(1u, std::string("Incomplete category block 3 skipped.")));

  // A block cut off by the end of the file ends the pass with the same warning.
  errors.clear();
  rules = run_pass("Category:A\nRatio:50\na\nEndcategory\nCategory:B\nRatio:50\nb\n",
                   [](FILE* in, FILE* out) { write_rules_category_file(in, out); });
  EXPECT_EQ(rules, "0:A:(OR,(MIN_1,\"a\"))\n");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Incomplete category block 2 skipped.");
}

TEST(mcatobj_catfile_build, first_pass_copies_keywords_and_rewrites_terms) {
  capture_errors errors;
  // Without a package or thesaurus a marked line stands as read.
  std::string text = run_pass("Category:X\nratio:5\nMin: 2\n+car@\ncar~\n*red car\n(AND,\"a\")\nEndcategory junk\n",
                              [](FILE* in, FILE* out) {
                                // Default stemming is on here. "+car@" takes no stemming and is
                                // written from its parts, losing the marker; "car~" and "*red car"
                                // do ask for expansion, but with nothing to expand them they go
                                // out as read.
                                expand_category_file(in, out, nullptr, nullptr, nullptr, nullptr, 1);
                              });
  EXPECT_EQ(text, "Category:X\nratio:5\nMin: 2\n+car\ncar~\n*red car\n(AND,\"a\")\nEndcategory junk\n");
  EXPECT_TRUE(errors.empty());
}

TEST(mcatobj_catfile_build, arguments_are_checked_in_order) {
  capture_errors errors;
  build_fn build = slot_fn<build_fn>(762);
  // The first row shows that one call lists all absent arguments, in the order they are tested. In
  // the last row the loader reports the path itself, before the builder adds its own message.
  const struct {
    const char *package, *context, *thesaurus, *input;
    std::vector<std::string> messages;
  } cases[] = {
      {nullptr, "c", nullptr, nullptr,
       {"Stemming data not defined.", "Thesaurus not defined.", "No input file specified."}},
      {"p", nullptr, "t", "in", {"Stemming data not defined."}},
      {"p", "c", nullptr, "in", {"Thesaurus not defined."}},
      {"p", "c", "t", nullptr, {"No input file specified."}},
      {"/nonexistent/pkg", "c", "t", "in", {"/nonexistent/pkg: cannot open file", "Unable to open stemming data."}},
  };
  for (const auto& c : cases) {
    errors.clear();
    // The table's order differs from the parameters: input comes second here. In every row the
    // call returns before it gets to the output path.
    build("/nonexistent/out", c.input, c.package, c.context, c.thesaurus, 0);
    std::vector<std::string> got;
    for (size_t i = 0; i < errors.size(); i++) got.push_back(errors[i].second);
    EXPECT_EQ(got, c.messages);
  }
}

}  // namespace

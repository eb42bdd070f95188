/*
 * Exercises the process-wide rule grammars from creation to release, partly through numbered slots
 * and partly by direct calls. Parse contexts and checkers take their parser from the repository
 * when they are made, so a test sets the repository up first and creates them afterwards. Results
 * are turned into short strings: shape and parse_shape for operator trees, check_codes for rule
 * lines. The same strings then serve to compare the built parsers with ones written to a file and
 * loaded again. The fixture captures errors and puts the process-wide state back after each test.
 */
#include "rules/rule_build/li_repository.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/lr_parser/qy.h"
#include "rules/rule_build/li_rule_checker.h"
#include "rules/rule_build/li_rule_parse.h"
#include "rules/rule_build/li_rule_tree.h"
#include "rules/rule_build/li_top.h"
#include "base/array/int_array.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Signatures for functions fetched by slot number. The first five are those of init, release, get,
// write and load in li_repository.h, at slots 2067, 2068, 2069, 2167 and 2180.
typedef uint32_t (*init_fn)(void);
typedef uint32_t (*release_fn)(void);
typedef li_repository* (*get_fn)(void);
typedef void (*write_fn)(FILE*);
typedef int32_t (*load_fn)(const char*);
typedef li_rule_checker* (*new_checker_fn)(void);
typedef void (*clear_checker_fn)(li_rule_checker*);
typedef uint32_t (*nb_errors_fn)(li_rule_checker*);
typedef int32_t (*get_error_fn)(li_rule_checker*, uint32_t);
typedef void (*free_checker_fn)(li_rule_checker*, uint32_t);

// Each test starts with the parse repository and no rule repository, and
// gives back the parse repository it made: a later test may count on being
// its only holder.
struct LiRepository : ::testing::Test {
  capture_errors errors;
  // Set only when SetUp built the parse repository itself, so that TearDown does not release one
  // that was there before.
  bool made_parse_repository = false;
  void SetUp() override {
    // The parse repository has to exist before init_li_repository, which takes its regex parser
    // for building the lexers and parsers.
    if (!get_parse_repository()) made_parse_repository = init_parse_repository() != 0;
    release_li_repository();
  }
  void TearDown() override {
    // Many tests have released the repository already; the call then returns 0 and does nothing.
    release_li_repository();
    if (made_parse_repository) release_parse_repository();
  }
};

// The tree with every child spliced in as "{...}".
std::string shape(const li_rule_tree* t) {
  if (!t) return "null";
  std::string s;
  // Advances only at a child marker, which pairs the markers with the children in order. Codes 11,
  // marker, 12 over a child with two empty leaves give "11 {{} {}} 12".
  uint32_t child = 0;
  for (uint32_t i = 0; i < t->nb_codes; i++) {
    if (!s.empty()) s += ' ';
    int32_t code = get_code_li_rule_tree(t, i);
    if ((uint32_t)code == LI_RULE_TREE_CHILD) s += "{" + shape(get_child_li_rule_tree(t, child++)) + "}";
    else s += std::to_string(code);
  }
  return s;
}

// What a parse of text leaves: the result tree and every OR list, or "fails".
std::string parse_shape(li_rule_parse_context* ctx, const char* text) {
  // Drops what the previous text left. After the call the result and the OR lists stay in ctx
  // until the next reset, and the flattening test works on them there.
  reset_li_rule_parse_context(ctx);
  if (!parse_li_rule_parse_context(ctx, text)) return "fails";
  std::string s = shape(ctx->result);
  for (int32_t i = 0; i < ctx->nb_or_lists; i++) s += " | " + shape(get_or_list_li_rule_parse_context(ctx, i));
  return s;
}

// The codes the rule-check actions record for line, after "0" when it does not parse.
std::string check_codes(li_rule_checker* c, const char* line) {
  // Codes pile up over parses, so without this a line would also show those of the line before.
  clear_li_rule_checker(c);
  // A failed parse puts "fails" in front, and codes recorded before the failure would follow it.
  // Each code brings its own leading space, hence expected strings such as " 1 2".
  std::string s = parse_str_qy(c, line, c->parser, c->run) ? "" : "fails";
  for (uint32_t i = 0; i < get_nb_errors_li_rule_checker(c); i++) s += " " + std::to_string(get_error_li_rule_checker(c, i));
  return s;
}

// Parsed before and after a save and load. They cover numbered operators, nesting, OR lists, a
// removal and a field argument, and the last one fails to parse, which must stay so.
const char* const EXPRESSIONS[] = {
    "(SENT, \"a\", \"b\")",
    "(SENT_2, \"a\", \"b\")",
    "(DIST_3, \"a\", (ORDDIST_2, \"b\", \"c\"))",
    "(OR, \"a\", \"b\", \"c\")",
    "(AND, (OR, \"a\", \"b\"), (UNLESS, \"c\", (NOT, \"d\")))",
    "REMOVE_ITEM \"X\" (PARA, \"a\", _title:\"b\")",
    "(SENTSTART_4, \"a\")",
    "(MATCH, \"a\")",
};

// The rule-check counterpart: lines without errors, lines giving codes 1, 2 and 4, and a last one
// that does not parse.
const char* const RULE_LINES[] = {
    "CONCEPT:X:a b c",
    "CONCEPT_RULE:X:(AND \"a\", \"b\")",
    "CONCEPT_RULE:X:(FOO, \"a\", \"b\")",
    "CONCEPT_RULE:X:(ALIGNED, \"a\", (AND, \"b\", \"c\"))",
    "NO_BREAK:_c{Mr. Smith}",
    "CONCEPT_RULE:X:",
};

}  // namespace

TEST_F(LiRepository, SlotsCreateOnceAndReleaseOnce) {
  auto init = slot_fn<init_fn>(2067);
  auto release = slot_fn<release_fn>(2068);
  auto get = slot_fn<get_fn>(2069);
  // SetUp released any repository left over, so none exists yet.
  EXPECT_EQ(get(), nullptr);
  EXPECT_EQ(init(), 1u);
  li_repository* first = get();
  ASSERT_NE(first, nullptr);
  // A second init also returns 1 but builds nothing; the unchanged pointer shows it.
  EXPECT_EQ(init(), 1u);
  EXPECT_EQ(get(), first);
  // init returns 1 even when a part could not be built and was left null, so each member is looked
  // at on its own.
  EXPECT_NE(first->operator_lexer, nullptr);
  EXPECT_NE(first->rule_lexer, nullptr);
  EXPECT_NE(first->operator_parser, nullptr);
  EXPECT_NE(first->rule_check_parser, nullptr);
  EXPECT_EQ(release(), 1u);
  EXPECT_EQ(get(), nullptr);
  EXPECT_EQ(release(), 0u);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST_F(LiRepository, OperatorTrees) {
  // Must come before the context is made, which would otherwise find no operator parser.
  init_li_repository();
  li_rule_parse_context* ctx = new_li_rule_parse_context();
  ASSERT_NE(ctx, nullptr);
  // Without a build attached, every quoted argument is an empty leaf.
  struct {
    const char* text;
    // An operator becomes an opening code, its number if it keeps one, a child holding the
    // arguments, and a closing code: DIST_3 gives 13 3 {{} {}} 14. SENT with no number, 0 or 1
    // gives the plain pair 23 and 24, while SENT_2 gives 44 2 and 45. An OR leaves 17 and the
    // number of its list, counted from 1. Inner lists are numbered first, so in the case with
    // three ORs the last list refers to list 2 and is itself list 3.
    const char* shape;
  } cases[] = {
      {"(SENT, \"a\", \"b\")", "23 {{} {}} 24"},
      {"(SENT_1, \"a\", \"b\")", "23 {{} {}} 24"},
      {"(SENT_0, \"a\", \"b\")", "23 {{} {}} 24"},
      {"(SENT_2, \"a\", \"b\")", "44 2 {{} {}} 45"},
      {"(DIST_3, \"a\", \"b\")", "13 3 {{} {}} 14"},
      {"(ORDDIST_12, \"a\", \"b\")", "15 12 {{} {}} 16"},
      {"(SENTSTART_4, \"a\")", "46 4 {} 47"},
      {"(SENTEND_2, \"a\")", "48 2 {} 49"},
      {"(AND, \"a\", (ORD, \"b\", \"c\"))", "11 {{} {25 {{} {}} 26}} 12"},
      {"(ALIGNED, \"a\", _f:\"b\")", "21 {{} {}} 22"},
      {"(PARA, (BEFORE, \"a\", \"b\"), (AFTER, \"c\", \"d\"))", "42 {{51 {{} {}} 52} {53 {{} {}} 54}} 43"},
      {"(UNLESS, \"a\", (NOT, \"b\"))", "59 {{} {55 {} 56}} 60"},
      // Three arguments lean right; the OR is a reference to its list.
      {"(OR, \"a\", \"b\", \"c\")", "17 1 | {} {{} {}}"},
      {"(AND, (OR, \"a\", \"b\"), (OR, \"c\", (OR, \"d\", \"e\")))", "11 {{17 1} {17 3}} 12 | {} {} | {} {} | {} {17 2}"},
      {"REMOVE_ITEM \"X\" (AND, \"a\", \"b\")", "27 0 {11 {{} {}} 12}"},
      {"(MATCH, \"a\")", "fails"},
      {"(AND \"a\", \"b\")", "fails"},
      {"(AND, \"a\", \"b\"", "fails"},
      {"(ALIGNED, \"a\", (AND, \"b\", \"c\"))", "fails"},
      {"", "fails"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_shape(ctx, c.text), c.shape) << c.text;
  // The flags the translation reads (and clears before each parse).
  ctx->or_unless = 0;
  // The flag was set to 0 by hand: AND has to leave it so, and UNLESS has to raise it.
  parse_shape(ctx, "(AND, \"a\", \"b\")");
  EXPECT_EQ(ctx->or_unless, 0);
  parse_shape(ctx, "(UNLESS, \"a\", \"b\")");
  EXPECT_EQ(ctx->or_unless, 1);
  // UNLESS raises or_unless but keeps its arguments in the tree, so it makes no OR list.
  EXPECT_EQ(ctx->nb_or_lists, 0);
  free_li_rule_parse_context(ctx, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST_F(LiRepository, OperatorNumbers) {
  struct {
    const char* text;
    const char* prefix;
    // fallback is the answer for a name without the prefix, as 1 for SENT. Once the prefix
    // matches, the digits after it decide: SENT_0 gives 0 and not 1, and DIST_12x stops at the x
    // and gives 12. The prefix has to start the name, so ORDDIST_7 does not match DIST_. A number
    // too large is held at INT32_MAX.
    int32_t fallback, n;
  } cases[] = {
      {"DIST_3", "DIST_", 0, 3},    {"DIST_", "DIST_", 0, 0},      {"DIST_12x", "DIST_", 0, 12},
      {"SENT", "SENT_", 1, 1},      {"SENT_0", "SENT_", 1, 0},     {"ORDDIST_7", "DIST_", 0, 0},
      {"DIST_99999999999", "DIST_", 0, INT32_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(operator_number_li_rule(c.text, c.prefix, c.fallback), c.n) << c.text;
}

// Leaves given codes by hand stand for translated string arguments: 2, id, 3.
TEST_F(LiRepository, FlatteningSplitsOrListsIntoAlternatives) {
  init_li_repository();
  li_rule_parse_context* ctx = new_li_rule_parse_context();
  li_rule_tree* out = new_li_rule_tree();
  ASSERT_TRUE(ctx && out);
  // Captured by reference in fill and set back to 100 before each new expression, so the expected
  // ids stay readable.
  int32_t next_id = 100;
  // Fills every empty leaf under t with 2, id, 3, ids in reading order.
  std::function<void(li_rule_tree*)> fill = [&](li_rule_tree* t) {
    // Only a tree without codes is a leaf to fill. An OR reference such as 17 1 has codes but no
    // children, so fill passes over it and leaves it as it is.
    if (t->nb_codes == 0) {
      add_code_li_rule_tree(t, LI_TOP_START_MATCH);
      add_code_li_rule_tree(t, next_id++);
      add_code_li_rule_tree(t, LI_TOP_END_MATCH);
      return;
    }
    for (uint32_t i = 0; i < t->nb_children; i++) fill(get_child_li_rule_tree(t, i));
  };
  auto children = [&](li_rule_tree* t) {
    std::vector<std::string> v;
    for (uint32_t i = 0; i < t->nb_children; i++) v.push_back(shape(get_child_li_rule_tree(t, i)));
    return v;
  };

  // The list comes out of the parser as {} {{} {}}, leaning right; flattening has to turn that
  // into three alternatives side by side.
  ASSERT_NE(parse_shape(ctx, "(OR, \"a\", \"b\", \"c\")"), "fails");
  li_rule_tree* list = get_or_list_li_rule_parse_context(ctx, 0);
  fill(list);
  // The last two arguments are an offset for sub-network numbers and a level. Level 0 shows up one
  // higher in the codes around each alternative, 18 1 before and 19 1 after.
  ASSERT_EQ(flatten_li_rule_tree(out, list, ctx, 0, 0), 1u);
  // Three codes for three children: the alternatives are children of out and no other code is
  // added at the top.
  EXPECT_EQ(out->nb_codes, 3u);
  EXPECT_EQ(children(out), (std::vector<std::string>{"18 1 2 100 3 19 1", "18 1 2 101 3 19 1", "18 1 2 102 3 19 1"}));

  // The whole tree as one sequence: the sub-network number gets the offset.
  next_id = 100;
  ASSERT_NE(parse_shape(ctx, "(AND, \"a\", (OR, \"b\", \"c\"))"), "fails");
  fill(ctx->result);
  // With 100000000 as the last argument no alternatives are made and the codes go straight into
  // out. The OR was list 1, and 1 plus the offset 5 gives 17 6. The inner OR reference is not
  // expanded.
  ASSERT_EQ(flatten_li_rule_tree(out, ctx->result, ctx, 5, 100000000), 1u);
  EXPECT_EQ(shape(out), "11 2 100 3 17 6 12");
  // A trailer after the program pointer keeps its codes.
  add_code_li_rule_tree(ctx->result, LI_TOP_SET_PROG_POINTER);
  add_code_li_rule_tree(ctx->result, LI_TOP_START_RTN);
  add_code_li_rule_tree(ctx->result, 4);
  // In the trailer 17 is followed by 4 and must stay 4, although the 17 before it is again moved
  // from 1 to 6. out still holds the previous result, which the call has to replace.
  ASSERT_EQ(flatten_li_rule_tree(out, ctx->result, ctx, 5, 100000000), 1u);
  EXPECT_EQ(shape(out), "11 2 100 3 17 6 12 7 17 4");

  // An alternative that opens an operator takes the arguments after it along.
  next_id = 100;
  ASSERT_NE(parse_shape(ctx, "(OR, (AND, \"a\", \"b\"), \"c\")"), "fails");
  list = get_or_list_li_rule_parse_context(ctx, 0);
  fill(list);
  // Level 2 gives 18 3 and 19 3. Ids follow reading order, so "c", number 102, comes after the
  // closing 12 of the AND.
  ASSERT_EQ(flatten_li_rule_tree(out, list, ctx, 0, 2), 1u);
  EXPECT_EQ(children(out), (std::vector<std::string>{"18 3 11 2 100 3 2 101 3 12 2 102 3 19 3"}));
  // A nested OR stays a reference inside its alternative; the inner list,
  // reduced first, is list 1.
  next_id = 100;
  ASSERT_NE(parse_shape(ctx, "(OR, \"a\", (OR, \"b\", \"c\"))"), "fails");
  // Lists are fetched from 0 but referred to from 1: the inner OR is index 0 and written 17 1, the
  // outer one is index 1. Offset 10 then turns the reference into 17 11.
  list = get_or_list_li_rule_parse_context(ctx, 1);
  fill(list);
  ASSERT_EQ(flatten_li_rule_tree(out, list, ctx, 10, 1), 1u);
  EXPECT_EQ(children(out), (std::vector<std::string>{"18 2 2 100 3 19 2", "18 2 17 11 19 2"}));

  free_li_rule_tree(out, 0);
  free_li_rule_parse_context(ctx, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST_F(LiRepository, TreePoolReusesTreesUntilReset) {
  li_rule_tree_pool* pool = new_li_rule_tree_pool();
  ASSERT_NE(pool, nullptr);
  li_rule_tree* a = take_li_rule_tree(pool);
  li_rule_tree* b = take_li_rule_tree(pool);
  ASSERT_TRUE(a && b && a != b);
  add_code_li_rule_tree(a, 5);
  EXPECT_EQ(pool->nb_used, 2u);
  EXPECT_EQ(pool->nb_allocated, 2u);
  // Rewinding the count by hand hands the same trees out again without allocating.
  pool->nb_used = 0;
  // Reused as it was left: the caller clears it.
  EXPECT_EQ(take_li_rule_tree(pool), a);
  EXPECT_EQ(a->nb_codes, 1u);
  // Unlike the rewind, this also brings the allocated count to 0. a and b are not used after it.
  reset_li_rule_tree_pool(pool);
  EXPECT_EQ(pool->nb_used, 0u);
  EXPECT_EQ(pool->nb_allocated, 0u);
  // The pool still gives out trees after a reset.
  EXPECT_NE(take_li_rule_tree(pool), nullptr);
  free_li_rule_tree_pool(pool, 0);
}

TEST_F(LiRepository, RuleCheckCodes) {
  auto new_checker = slot_fn<new_checker_fn>(2078);
  auto clear = slot_fn<clear_checker_fn>(2079);
  auto nb_errors = slot_fn<nb_errors_fn>(2080);
  auto get_error = slot_fn<get_error_fn>(2081);
  auto free_checker = slot_fn<free_checker_fn>(2082);
  // Made while no repository exists: the checker itself is still created, only its parser is null.
  // It does not pick one up later, so a new checker is made after init.
  li_rule_checker* early = new_checker();
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->parser, nullptr);
  free_checker(early, 0);

  init_li_repository();
  li_rule_checker* c = new_checker();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->parser, nullptr);
  struct {
    const char* line;
    // Codes: 1 for a missing comma, 2 for an unknown operator, 3 for no operator, 4 for an
    // operator nested inside ALIGNED, 5 for an underscore inside a plain word. Such lines still
    // parse, and one line can give several codes. "fails" is for lines the grammar cannot take
    // even with these error rules.
    const char* codes;
  } cases[] = {
      {"CONCEPT:X:a b c", ""},
      {"CONCEPT_RULE:X:(AND, \"a\", \"b\")", ""},
      {"PREDICATE_RULE:P(x, y):(ORD, \"_x{a}\", \"_y{b}\")", ""},
      {"SEQUENCE:S(x):a _x{b} c", ""},
      {"C_CONCEPT:X:a _c{b} c", ""},
      {"REMOVE_ITEM:X:(ALIGNED, \"a\", \"b\")", ""},
      {"NO_BREAK:_c{Mr. Smith}", ""},
      {"ENABLE:X", ""},
      {"PRIORITY:X:5", ""},
      {"CLASSIFIER:X:a, b", ""},
      {"CONCEPT_RULE:X:(AND \"a\", \"b\")", " 1"},
      {"CONCEPT_RULE:X:(AND, \"a\", (OR, \"b\", \"c\") (AND, \"d\", \"e\"))", " 1"},
      {"CONCEPT_RULE:X:(FOO, \"a\", \"b\")", " 2"},
      {"CONCEPT_RULE:X:(, \"a\", \"b\")", " 3"},
      {"CONCEPT_RULE:X:(ALIGNED, \"a\", (AND, \"b\", \"c\"))", " 4"},
      {"CONCEPT:X:a my_word", " 5"},
      {"CONCEPT_RULE:X:(FOO \"a\", \"b\")", " 1 2"},
      {"CONCEPT_RULE:X:", "fails"},
      {"CONCEPT_RULE:my_concept:(AND, \"a\", \"b\")", "fails"},
      {"FOO:X:a", "fails"},
      {"REGEX:X:a(", "fails"},
  };
  for (const auto& k : cases) EXPECT_EQ(check_codes(c, k.line), k.codes) << k.line;
  // Codes stay until cleared; clearing zeroes them.
  check_codes(c, "CONCEPT_RULE:X:(FOO \"a\", \"b\")");
  EXPECT_EQ(nb_errors(c), 2u);
  EXPECT_EQ(get_error(c, 1), 2);
  // An index past the recorded codes reads as 0, so 0 never stands for an error.
  EXPECT_EQ(get_error(c, 1000), 0);
  clear(c);
  EXPECT_EQ(nb_errors(c), 0u);
  EXPECT_EQ(get_error(c, 0), 0);
  EXPECT_EQ(get_error(c, 1), 0);
  free_checker(c, 0);
}

// The repository's own objects go with it; a context or checker made earlier
// keeps working on its own references.
TEST_F(LiRepository, ContextAndCheckerOutliveRelease) {
  init_li_repository();
  li_rule_parse_context* ctx = new_li_rule_parse_context();
  li_rule_checker* checker = new_li_rule_checker();
  ASSERT_TRUE(ctx && checker);
  // Returns 1 although the context and the checker still hold references on the parsers.
  EXPECT_EQ(release_li_repository(), 1u);
  EXPECT_EQ(parse_shape(ctx, "(DIST_3, \"a\", \"b\")"), "13 3 {{} {}} 14");
  EXPECT_EQ(check_codes(checker, "CONCEPT_RULE:X:(FOO, \"a\", \"b\")"), " 2");
  free_li_rule_parse_context(ctx, 0);
  free_li_rule_checker(checker, 0);
  // Another owner key leaves them alone.
  init_li_repository();
  ctx = new_li_rule_parse_context();
  // The key does not match the owner 0, so the call frees nothing; the parse that follows needs
  // the context intact, and the free with key 0 is the real one.
  free_li_rule_parse_context(ctx, 7);
  EXPECT_EQ(parse_shape(ctx, "(AND, \"a\", \"b\")"), "11 {{} {}} 12");
  free_li_rule_parse_context(ctx, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

TEST_F(LiRepository, WrittenAndLoadedParsersAgree) {
  scratch_dir dir;
  std::string path = dir.path + "/grammars.rep";
  init_li_repository();
  std::vector<std::string> built, checked;
  li_rule_parse_context* ctx = new_li_rule_parse_context();
  // Taken from the parsers built from the grammar text, as the reference for the loaded ones.
  for (const char* e : EXPRESSIONS) built.push_back(parse_shape(ctx, e));
  free_li_rule_parse_context(ctx, 0);
  li_rule_checker* checker = new_li_rule_checker();
  for (const char* l : RULE_LINES) checked.push_back(check_codes(checker, l));
  free_li_rule_checker(checker, 0);

  FILE* f = open_stream(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  slot_fn<write_fn>(2167)(f);
  // The stream is closed through the cookie-aware call, since a lexer shared by a parser is
  // tracked in the stream's cookies while writing.
  ASSERT_EQ(close_file_cookies(f), 0);
  li_repository* before = get_li_repository();
  EXPECT_EQ(slot_fn<load_fn>(2180)(path.c_str()), 0);
  ASSERT_NE(get_li_repository(), nullptr);
  EXPECT_NE(get_li_repository(), before);

  // A new context takes its parser from the loaded repository, so these parses run the actions
  // that were bound again by name.
  ctx = new_li_rule_parse_context();
  for (size_t i = 0; i < std::size(EXPRESSIONS); i++) EXPECT_EQ(parse_shape(ctx, EXPRESSIONS[i]), built[i]) << EXPRESSIONS[i];
  free_li_rule_parse_context(ctx, 0);
  checker = new_li_rule_checker();
  for (size_t i = 0; i < std::size(RULE_LINES); i++) EXPECT_EQ(check_codes(checker, RULE_LINES[i]), checked[i]) << RULE_LINES[i];
  free_li_rule_checker(checker, 0);
  // Checked before the next part, which provokes an error on purpose and then expects it to be the
  // only one.
  EXPECT_TRUE(errors.empty()) << errors[0].second;

  // Without a repository nothing is written.
  release_li_repository();
  std::string empty_path = dir.path + "/empty.rep";
  f = open_stream(empty_path.c_str(), "wb");
  slot_fn<write_fn>(2167)(f);
  close_file_cookies(f);
  EXPECT_EQ(file_text(empty_path), "");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Non existant li repository")));
}

TEST_F(LiRepository, BadFilesLeaveNoRepository) {
  scratch_dir dir;
  init_li_repository();
  std::string good_path = dir.path + "/good.rep";
  FILE* f = open_stream(good_path.c_str(), "wb");
  write_rep_qy_li_repository(f);
  close_file_cookies(f);
  std::string good = file_text(good_path);
  // 16 bytes are the four header words, so there is more than a header to cut from.
  ASSERT_GT(good.size(), 16u);
  // Overwrites one 32-bit word, lowest byte first. The header words start at 0, 4, 8 and 12:
  // with_word(12, 2) turns version 1 into 2.
  auto with_word = [&](size_t at, uint32_t w) {
    std::string s = good;
    for (int i = 0; i < 4; i++) s[at + i] = (char)(w >> (8 * i));
    return s;
  };
  // The new name has the same length as the old one, so the rest of the file keeps its layout and
  // only the binding by name can go wrong.
  auto renamed = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  struct {
    const char* name;
    // The word at 4 is checked by load_li_repository, whose message names the path, and the word
    // at 8 by read_li_repository, whose message does not. An empty file already stops at the first
    // of these checks.
    std::string bytes;
    const char* message;  // %s: the path
  } cases[] = {
      {"type", with_word(4, 2394838), "Incorrect file type in %s."},
      {"tag", with_word(8, 2394838), "Incorrect file type"},
      {"version", with_word(12, 2), "Unknown version"},
      {"cut", good.substr(0, good.size() / 2), nullptr},
      {"header only", good.substr(0, 16), nullptr},
      {"empty", "", "Incorrect file type in %s."},
      // An action this engine does not have: the parser could not build its trees.
      {"renamed action", renamed("and_rule_tty", "and_rule_ttz"), nullptr},
  };
  for (const auto& c : cases) {
    std::string path = dir.path + "/" + c.name;
    ASSERT_TRUE(write_file_text(path, c.bytes));
    // The failed load before left no repository, so one is built again for this load to replace.
    init_li_repository();
    // Makes errors[0] the first report of this load.
    errors.clear();
    EXPECT_EQ(load_li_repository(path.c_str()), 1) << c.name;
    EXPECT_EQ(get_li_repository(), nullptr) << c.name;
    ASSERT_FALSE(errors.empty()) << c.name;
    // Cases without a message only need at least one report, whatever its text.
    if (c.message) {
      std::string expected = c.message;
      size_t p = expected.find("%s");
      if (p != std::string::npos) expected.replace(p, 2, path);
      EXPECT_EQ(errors[0], std::make_pair(0u, expected)) << c.name;
    }
  }
  errors.clear();
  std::string missing = dir.path + "/missing.rep";
  // The path is opened only after the old repository is released, so a missing file leaves none as
  // well.
  EXPECT_EQ(load_li_repository(missing.c_str()), 1);
  EXPECT_EQ(get_li_repository(), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + missing + "."));
}

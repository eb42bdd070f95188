// Sort expressions: the parse trees, the parse context's memory, the
// evaluation messages, and the order of 10,000 synthetic hits checked
// against sqlite3's ORDER BY of the same values.
#include "search/query/sort_expr/sortexpr.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/index/core/qix.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "search/rank/ranked_search/hit_compare.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/engine/request_execution.h"
#include "search/rank/result_set/ranking.h"
#include "search/rank/result_set/result_set.h"
#include "search/query/sort_expr/sortexpr_text_fixture.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// The tree as text: op(arg,...), texts quoted, numbers with %g, "-" for a
// missing range bound.
std::string show(const sortexpr_node* n) {
  // A range bound left open arrives as a node argument whose node is null, so the null check here,
  // reached through the recursion, is what prints the "-".
  if (!n) return "-";
  std::string s = std::to_string(n->op);
  // Operators without arguments print as the bare code, so (cosine) is "1", while a number keeps
  // its value as an argument and prints as "10(0.5)".
  if (!n->argument_count) return s;
  s += "(";
  for (uint32_t i = 0; i < n->argument_count; i++) {
    sortexpr_argument* a = get_sortexpr_argument_qix(n, i);
    if (i) s += ",";
    if (a->kind == SORTEXPR_ARG_NODE) s += show(a->node);
    else if (a->kind == SORTEXPR_ARG_TEXT) s += "\"" + std::string(a->text) + "\"";
    else {
      char b[64];
      snprintf(b, sizeof b, "%g", a->number);
      s += b;
    }
  }
  return s + ")";
}

// One parser serves a whole suite, and each test gets its own context. Both suite names below are
// aliases of this one class, so the static pointer is created and cleared once per suite. The
// context holds the tree of its latest parse: a node returned by parse() must not be used after
// the next parse() or after TearDown.
struct parser_fixture : ::testing::Test {
  static inline expr_parser* parser = nullptr;
  sortexpr_context* context = nullptr;
  static void SetUpTestSuite() { parser = new_sortexpr_parser(); }
  static void TearDownTestSuite() {
    free_sortexpr_parser_qix(parser);
    parser = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use parser and
    // context without checking them again.
    ASSERT_NE(parser, nullptr);
    context = new_sortexpr_context_qix();
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override { free_sortexpr_context_qix(context); }
  sortexpr_node* parse(const char* text) { return parse_sortexpr_qix(parser, context, text, nullptr); }
};

using SortexprParse = parser_fixture;

TEST_F(SortexprParse, TextsGiveTheirTrees) {
  // A range always shows six arguments: tested value, opening bracket, low bound, high bound,
  // closing bracket, result. So [0.5,] around (cosine) with (date) gives
  // 14(1,"[",10(0.5),-,"]",2), where the brackets are kept as texts because they decide whether a
  // bound is included.
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"(cosine)", "1"},
      {"(tiebreaker,(reverse,(date)),(cosine))", "12(13(2),1)"},
      {"(range,(cosine),[0.5,],(date))", "14(1,\"[\",10(0.5),-,\"]\",2)"},
      {"(range,(cosine),<0.5,12>,(date))", "14(1,\"<\",10(0.5),10(12),\">\",2)"},
      {"(range,(cosine),[,12],(date))", "14(1,\"[\",-,10(12),\"]\",2)"},
      {"(range,(cosine),<,],(date))", "14(1,\"<\",-,-,\"]\",2)"},
      {"(reverse,(tiebreaker,(info,\"title\"),(reverse,(tiebreaker,(dist),(geodist)))))",
       "13(12(11(\"title\"),13(12(4,5))))"},
      {"(nfield,\"price\")", "3(\"price\")"},
      {"(+,(*,0.5,(cosine)),(/,(date),12))", "6(8(10(0.5),1),9(2,10(12)))"},
      {"(-,(nterm),(nbfield))", "7(15,16)"},
      {"(+,(+,(proximity),(position)),(+,(density),(freshness)))", "6(6(17,18),6(19,20))"},
      {"12", "10(12)"},
      {"(info,\"a b,c\")", "11(\"a b,c\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sortexpr_node* root = parse(c.text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, context->root);
    EXPECT_EQ(show(root), c.tree);
    // Its text reads back to the same tree.
    std::string again = sortexpr_test::text_of(root);
    // This parse goes into the same context and replaces the first tree, so root is stale from
    // here on and the next check reads context->root. The text itself is held in a separate string
    // and survives the replacement.
    ASSERT_NE(parse(again.c_str()), nullptr) << again;
    EXPECT_EQ(show(context->root), c.tree);
  }
}

// The whole text has to be one expression: a valid start followed by more, as in "(cosine)(date)",
// fails too. Case and blanks count, and operand types are checked while parsing, not at
// evaluation.
TEST_F(SortexprParse, SyntaxErrorsGiveNone) {
  const char* bad[] = {"",
                       "(cosine",
                       "( cosine)",
                       "(cosine))",
                       "(COSINE)",
                       "(info,title)",
                       "(nfield,\"\")",
                       "(+,(cosine))",
                       "(plus,(cosine),(date))",  // operators are signs, not words
                       "(+,(info,\"a\"),(cosine))",  // info is not numeric
                       "(range,(cosine),[0.5],(date))",
                       "(range,(cosine),(0.5,1),(date))",
                       "(reverse,(cosine),(date))",
                       "(tiebreaker,(cosine))",
                       "\"open",
                       "(cosine)(date)",
                       "(x)"};
  for (const char* t : bad) {
    SCOPED_TRACE(t);
    EXPECT_EQ(parse(t), nullptr);
    // A refused text must leave the context empty, with no nodes or names from the part that had
    // already been read before the error.
    EXPECT_EQ(context->root, nullptr);
    EXPECT_EQ(context->node_count, 0u);
    EXPECT_EQ(context->name_count, 0u);
  }
  // A tree too deep to walk safely is refused like a syntax error.
  std::string deep;
  // Together with the 100 levels accepted below, this only fixes that the limit lies somewhere
  // between 100 and 300 nested operators. A change of the limit inside that span passes.
  for (int i = 0; i < 300; i++) deep += "(reverse,";
  deep += "(cosine)";
  deep += std::string(300, ')');
  EXPECT_EQ(parse(deep.c_str()), nullptr);
  std::string fine;
  for (int i = 0; i < 100; i++) fine += "(reverse,";
  fine += "(cosine)" + std::string(100, ')');
  EXPECT_NE(parse(fine.c_str()), nullptr);
}

TEST_F(SortexprParse, RepeatedParsesKeepNothingBehind) {
  const char* texts[] = {"(tiebreaker,(info,\"title\"),(range,(cosine),[0.5,],(date)))", "(cosine", "(dist)"};
  int64_t live = 0;
  {
    counting_hooks_scope hooks;
    // The three texts rotate between a large tree, a syntax error and a small tree. The last round
    // is i = 999, and 999 % 3 = 0 picks the large one, which is why a root is expected right after
    // the loop.
    for (int i = 0; i < 1000; i++) parse(texts[i % 3]);
    live = counting_hooks::live;
    // What is still held is the last parse's tree, freed with the context.
    EXPECT_NE(context->root, nullptr);
    parse("(cosine");
    // A failing parse first gives up the tree before it, so the count of live allocations may fall
    // but not rise.
    EXPECT_LE(counting_hooks::live, live);
    live = counting_hooks::live;
    EXPECT_EQ(context->node_count, 0u);
  }
  // After a failed parse only the context's own lists remain: a second round
  // of 1,000 leaves the same count.
  {
    counting_hooks_scope hooks;
    for (int i = 0; i < 1000; i++) parse(texts[i % 3]);
    parse("(cosine");
    // The first round may still grow the context's lists, so it is only compared with itself. By
    // now they have their size, and every allocation made in this round must have been released
    // again, hence exactly zero.
    EXPECT_EQ(counting_hooks::live, 0);
  }
}

// Only (dist) counts, not (geodist). The nested cases hide the operator in the upper bound of a
// range, inside a sum, a reverse and a tiebreaker, so a search that skipped range bounds would
// miss it.
TEST_F(SortexprParse, CartesianDistanceIsFoundAtAnyDepth) {
  const struct {
    const char* text;
    uint32_t uses;
  } cases[] = {{"(dist)", 1},
               {"(geodist)", 0},
               {"(tiebreaker,(cosine),(reverse,(range,(cosine),[,(+,1,(dist))],(date))))", 1},
               {"(tiebreaker,(cosine),(reverse,(range,(cosine),[,(+,1,(geodist))],(date))))", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_NE(parse(c.text), nullptr);
    EXPECT_EQ(uses_cartesian_distance_qix(context->root), c.uses);
  }
  EXPECT_EQ(uses_cartesian_distance_qix(nullptr), 0u);
}

// ---- synthetic hits

using namespace sortexpr_test;

using SortexprHits = parser_fixture;

TEST_F(SortexprHits, EvaluationFollowsTheOperators) {
  capture_errors errors;
  accessors a;
  // The price is read as the number at the start of the text: "12.5kg" gives 12.5 and "n/a" gives
  // 0. The last two values are the document's x and y.
  a.table.docs = {{"12.5kg", "b", 3, 4}, {"n/a", "a", 0, 0}};
  hit_row h0 = {0.5, 20000, 0, 3, 2, {0.25, 0.5, 0.75, 1}};
  hit_row h1 = {0.75, 10000, 1, 1, 1, {0, 0, 0, 0}};
  // With the request at the origin, (dist) for the first document is 3*3 + 4*4 = 25: the square of
  // the distance, with no root taken.
  a.hits.loc_x = 0, a.hits.loc_y = 0;
  // A value outside the range yields 0, not the third operand. The score of h0 is exactly 0.5, so
  // it separates the brackets: [0.5,] gives its date 20000, <0.5,] gives 0. The feature case for
  // h0 is 0.25*0.5 + 0.75/1 = 0.875.
  const struct {
    const char* text;
    double v0, v1;
  } cases[] = {
      {"(cosine)", 0.5, 0.75},
      {"(date)", 20000, 10000},
      {"(nfield,\"price\")", 12.5, 0},
      {"(dist)", 25, 0},
      {"(-,(nterm),(nbfield))", 1, 0},
      {"(+,(*,(proximity),(position)),(/,(density),(freshness)))", 0.875, 0.0 / 1.0},
      {"(range,(cosine),[0.5,],(date))", 20000, 10000},
      {"(range,(cosine),<0.5,],(date))", 0, 10000},
      {"(range,(cosine),[,0.5],(date))", 20000, 0},
      {"(range,(cosine),[,0.5>,(date))", 0, 0},
      {"(range,(cosine),<,>,2)", 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sortexpr_node* n = parse(c.text);
    ASSERT_NE(n, nullptr);
    EXPECT_DOUBLE_EQ(evaluate_sortexpr_qix(n, &h0, &a.hits), c.v0);
    // All features of h1 are 0, so the one case with a division ends in NaN, which never compares
    // equal to anything. Its v1 in the table is a filler that is not read.
    if (std::string(c.text).find("(/") == std::string::npos) {
      EXPECT_DOUBLE_EQ(evaluate_sortexpr_qix(n, &h1, &a.hits), c.v1);
    }
    else
      EXPECT_TRUE(std::isnan(evaluate_sortexpr_qix(n, &h1, &a.hits)));  // 0 / 0 as IEEE says
  }
  EXPECT_TRUE(errors.empty());
  // geodist: one degree of longitude on the equator with pi taken as 3.14.
  a.table.docs[0].x = 0, a.table.docs[0].y = 1;
  // x is the latitude and y the longitude, both in degrees. The expected value is about 69.08, and
  // a more exact pi would miss the tolerance.
  EXPECT_NEAR(evaluate_sortexpr_qix(parse("(geodist)"), &h0, &a.hits), 3959.864 * 3.14 / 180, 1e-9);
  // (reverse,(cosine)) puts the least relevant first.
  ASSERT_NE(parse("(reverse,(cosine))"), nullptr);
  // A positive result means that the first hit belongs before the second. The scores are 0.5 and
  // 0.75, so under reverse h0 leads and the result is 1.
  EXPECT_EQ(compare_sortexpr_hits_qix(context->root, &h0, &h1, &a.hits), 1);
  EXPECT_EQ(compare_sortexpr_hits_qix(context->root, &h1, &h0, &a.hits), -1);
  EXPECT_EQ(compare_sortexpr_hits_qix(context->root, &h0, &h0, &a.hits), 0);
  // info: ascending bytes; "b" after "a".
  ASSERT_NE(parse("(info,\"title\")"), nullptr);
  EXPECT_EQ(compare_sortexpr_hits_qix(context->root, &h0, &h1, &a.hits), -1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SortexprHits, FaultsWarnAndDegrade) {
  capture_errors errors;
  accessors a;
  a.table.docs = {{"1", "a", 1, 1}, {"2", "b", 2, 2}};
  a.table.has_coordinates = false;
  hit_row h0 = {0.5, 2, 0, 0, 0, {}}, h1 = {0.25, 1, 1, 0, 0, {}};
  const char* unsupported = "ERROR CODE 9234560: this sort method is not supported for the index";
  // dist and geodist without coordinate tables: the message at each evaluation, distance 0.
  for (const char* t : {"(dist)", "(geodist)"}) {
    SCOPED_TRACE(t);
    errors.clear();
    sortexpr_node* n = parse(t);
    EXPECT_EQ(evaluate_sortexpr_qix(n, &h0, &a.hits), 0);
    EXPECT_EQ(compare_sortexpr_hits_qix(n, &h0, &h1, &a.hits), 0);
    // One message comes from the direct evaluation and two from the comparison, which evaluates
    // the expression once for each hit. Both distances are 0, so the hits tie.
    ASSERT_EQ(errors.size(), 3u);
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(errors[i], std::make_pair(1u, std::string(unsupported)));
  }
  // Coordinates but no request location: the same.
  a.table.has_coordinates = true;
  a.hits.has_location = 0;
  errors.clear();
  EXPECT_EQ(evaluate_sortexpr_qix(parse("(dist)"), &h0, &a.hits), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, unsupported);

  // Non-numeric operators, an unknown code and wrong arguments.
  errors.clear();
  // These texts parse well, but their root orders hits and has no numeric value, so evaluating
  // them directly reports a message and gives 0.
  for (const char* t : {"(info,\"title\")", "(tiebreaker,(cosine),(date))", "(reverse,(cosine))"})
    EXPECT_EQ(evaluate_sortexpr_qix(parse(t), &h0, &a.hits), 0);
  ASSERT_EQ(errors.size(), 3u);
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(errors[i], std::make_pair(1u, std::string("not support numeric operator")));

  sortexpr_node* n = parse("(+,(cosine),(date))");
  ASSERT_NE(n, nullptr);
  errors.clear();
  // The parser's own codes run from 1 to 20 in the trees above, so the node is altered by hand to
  // reach the handling of an unknown code.
  n->op = 21;
  EXPECT_EQ(evaluate_sortexpr_qix(n, &h0, &a.hits), 0);
  EXPECT_EQ(compare_sortexpr_hits_qix(n, &h0, &h1, &a.hits), 0);
  // Evaluation and comparison each report once, with different wording. The comparison gives up on
  // the operator itself and does not go on to evaluate both hits.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("not support numeric operator")));
  EXPECT_EQ(errors[1], std::make_pair(1u, std::string("not supported sort operator")));
  // A text where a sub-expression belongs: evaluation goes on with 0 for it.
  n->op = SORTEXPR_PLUS;
  sortexpr_argument* second = get_sortexpr_argument_qix(n, 1);
  second->kind = SORTEXPR_ARG_TEXT;
  second->text = "x";
  errors.clear();
  // The score 0.5 plus 0 for the unusable second operand leaves 0.5, with a single message.
  EXPECT_EQ(evaluate_sortexpr_qix(n, &h0, &a.hits), 0.5);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("arguments mismatch")));
  n->op = SORTEXPR_TIEBREAKER;
  errors.clear();
  // The scores 0.5 and 0.25 would already decide the first key. The result is still 0, so a
  // malformed tiebreaker makes the hits tie as a whole and does not fall back on its good part.
  EXPECT_EQ(compare_sortexpr_hits_qix(n, &h0, &h1, &a.hits), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("wrong format sortexpr")));
  second->kind = SORTEXPR_ARG_NODE;

  // Hit records have no term counts or features.
  a.hits.term_count = nullptr, a.hits.feature = nullptr;
  errors.clear();
  // Each missing accessor counts as 0 and reports its own message, hence two for the one sum.
  EXPECT_EQ(evaluate_sortexpr_qix(parse("(+,(nterm),(density))"), &h0, &a.hits), 0);
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(SortexprHits, DefaultHandlerLetsTheProcessGoOn) {
  accessors a;
  a.table.docs = {{"1", "a", 1, 1}};
  a.table.has_coordinates = false;
  hit_row h = {0.5, 2, 0, 0, 0, {}};
  sortexpr_node* dist = parse("(dist)");
  ASSERT_NE(dist, nullptr);
  // The block runs in a child process. Code 7 shows that both evaluations returned and gave 0; a
  // handler that ended the process after the first message would leave another code. The output is
  // flushed by hand because _exit does not flush stdio buffers.
  EXPECT_EXIT(
      {
        restore_default_error_handler();
        double v = evaluate_sortexpr_qix(dist, &h, &a.hits);
        v += evaluate_sortexpr_qix(dist, &h, &a.hits);
        fflush(stderr);
        _exit(v == 0 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(SortexprHits, TheSortStepsCompareThroughTheBoundExpression) {
  accessors a;
  a.table.docs = {{"1", "a", 1, 1}};
  hit_row h0 = {0.5, 2, 0, 0, 0, {}}, h1 = {0.25, 1, 0, 0, 0, {}};
  // The comparison takes only two hits, so the expression and accessors it uses are state kept
  // outside the call. With nothing bound, all hits tie.
  EXPECT_EQ(compare_by_sort_expression_qix(&h0, &h1), 0);
  bind_sortexpr_compare_qix(parse("(reverse,(cosine))"), &a.hits);
  EXPECT_EQ(compare_by_sort_expression_qix(&h0, &h1), -1);
  EXPECT_EQ(compare_by_sort_expression_qix(&h1, &h0), 1);
  // The tree goes away with the context in TearDown and the accessors with this function, so the
  // binding must be cleared before the test ends or later comparisons would follow dangling
  // pointers.
  bind_sortexpr_compare_qix(nullptr, nullptr);
  EXPECT_EQ(compare_by_sort_expression_qix(&h0, &h1), 0);
}

// ---- the ordering oracle

std::string run_sqlite(const scratch_dir& dir, const std::string& script) {
  // Every call works on the same hits.db in the scratch directory, so the table loaded by the
  // first call is there for the later queries. Error output is merged into the result, so any
  // complaint from sqlite3 shows up in the text the caller compares.
  std::string in = dir.write("script.sql", script);
  std::string out = dir.file("out.txt");
  std::string cmd = "sqlite3 -batch " + dir.file("hits.db") + " < " + in + " > " + out + " 2>&1";
  if (system(cmd.c_str()) != 0) return "failed: " + file_text(out);
  return file_text(out);
}

// The same rows go into a database and into the accessors. Each expression then sorts the
// positions in memory, and sqlite3 sorts them by a hand-written ORDER BY; both lists must agree
// line by line.
TEST_F(SortexprHits, OrderMatchesSqlite) {
  if (system("sqlite3 -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
  capture_errors errors;
  scratch_dir dir;
  accessors a;
  const uint32_t N = 10000;
  // The seed is fixed and values are taken with % instead of a library distribution, so every run
  // and platform works on the same hits.
  std::mt19937 rng(146);
  std::vector<hit_row> hits(N);
  // A single transaction around the inserts spares sqlite3 a commit for each of the 10,000 rows.
  std::string load = "CREATE TABLE hits(pos INTEGER, score REAL, date REAL, price REAL, title TEXT, x REAL, y REAL);\n"
                     "BEGIN;\n";
  for (uint32_t i = 0; i < N; i++) {
    // Few distinct values, so that ties are common and the tie-breaks matter.
    double score = (double)(rng() % 41) / 40;
    double date = 20000 + (double)(rng() % 300);
    // Prices are multiples of 0.125 up to 249.875. Three decimals write them exactly, so the
    // number read back from the text equals the one stored in the database.
    double price = (double)(rng() % 2000) / 8;
    std::string title(1, (char)('a' + rng() % 5));
    title += (char)('a' + rng() % 5);
    // Some titles end in a two-byte UTF-8 letter. Its bytes are above 0x7f, so a comparison of
    // signed chars would order them differently from sqlite3, which compares text as unsigned
    // bytes by default.
    if (rng() % 7 == 0) title += "\xc3\xa9";
    double x = (double)(rng() % 1801) / 10 - 90, y = (double)(rng() % 3601) / 10 - 180;
    char price_text[32];
    snprintf(price_text, sizeof price_text, "%.3f", price);
    a.table.docs.push_back({price_text, title, x, y});
    hits[i] = {score, date, i, 0, 0, {}};
    char row[256];
    // Seventeen significant digits bring a double back unchanged, so both sides compare the same
    // values.
    snprintf(row, sizeof row, "INSERT INTO hits VALUES(%u,%.17g,%.17g,%.17g,'%s',%.17g,%.17g);\n", i, score, date, price,
             title.c_str(), x, y);
    load += row;
  }
  load += "COMMIT;\n";
  ASSERT_EQ(run_sqlite(dir, load), "");
  const double lx = a.hits.loc_x * 3.14 / 180, ly = a.hits.loc_y * 3.14 / 180;
  char geo[1024];
  // The formula repeats the constants 3.14 and 3959.864 and treats x as latitude. The arguments
  // must follow the placeholders in order: ly, lx, lx, ly, lx, lx, ly. These queries need an
  // sqlite3 built with its math functions.
  snprintf(geo, sizeof geo,
           "(3959.864 * atan2(sqrt(power(cos(x*3.14/180)*sin(y*3.14/180 - %.17g), 2) + "
           "power(cos(%.17g)*sin(x*3.14/180) - sin(%.17g)*cos(x*3.14/180)*cos(y*3.14/180 - %.17g), 2)), "
           "sin(%.17g)*sin(x*3.14/180) + cos(%.17g)*cos(x*3.14/180)*cos(y*3.14/180 - %.17g)))",
           ly, lx, lx, ly, lx, lx, ly);
  char dist[256];
  snprintf(dist, sizeof dist, "((x - %.17g)*(x - %.17g) + (y - %.17g)*(y - %.17g))", a.hits.loc_x, a.hits.loc_x,
           a.hits.loc_y, a.hits.loc_y);
  // Numeric values sort highest first, distances nearest first and info texts ascending; reverse
  // flips whichever applies. An empty order marks a text that the parser has to refuse.
  const struct {
    const char* expression;
    std::string order;
  } cases[] = {
      {"(tiebreaker,(reverse,(date)),(cosine))", "date ASC, score DESC"},
      {"(range,(cosine),[0.5,],(date))", "CASE WHEN score >= 0.5 THEN date ELSE 0 END DESC"},
      {"(range,(cosine),<0.5,],(date))", "CASE WHEN score > 0.5 THEN date ELSE 0 END DESC"},
      {"(range,(price),[10,100],(cosine))", ""},  // not a valid text: price needs nfield
      {"(range,(nfield,\"price\"),[10,100],(cosine))",
       "CASE WHEN price >= 10 AND price <= 100 THEN score ELSE 0 END DESC"},
      {"(range,(nfield,\"price\"),<10,100>,(cosine))", "CASE WHEN price > 10 AND price < 100 THEN score ELSE 0 END DESC"},
      {"(nfield,\"price\")", "price DESC"},
      {"(tiebreaker,(info,\"title\"),(cosine))", "title ASC, score DESC"},
      {"(dist)", std::string(dist) + " ASC"},
      {"(geodist)", std::string(geo) + " ASC"},
      {"(tiebreaker,(reverse,(geodist)),(date))", std::string(geo) + " DESC, date DESC"},
      {"(+,(*,(cosine),1000),(-,(/,(date),4),(nfield,\"price\")))",
       "(score*1000 + (date/4 - price)) DESC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    sortexpr_node* n = parse(c.expression);
    if (c.order.empty()) {
      EXPECT_EQ(n, nullptr);
      continue;
    }
    ASSERT_NE(n, nullptr);
    std::vector<uint32_t> order(N);
    for (uint32_t i = 0; i < N; i++) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t p, uint32_t q) {
      int32_t r = compare_sortexpr_hits_qix(n, &hits[p], &hits[q], &a.hits);
      // Equal hits fall back to their position, matching the ", pos" added to each query.
      // std::sort is not stable, so without this the order of ties would be arbitrary.
      return r != 0 ? r > 0 : p < q;
    });
    std::string mine;
    for (uint32_t p : order) mine += std::to_string(p) + "\n";
    EXPECT_EQ(run_sqlite(dir, "SELECT pos FROM hits ORDER BY " + c.order + ", pos;\n"), mine);
  }
  EXPECT_TRUE(errors.empty());
}

// ---- one order whatever the hit representation

// Eight documents on disk with distinct dates (not in document order) and an
// integer info field with ties, built as one index and as two halves.
struct dated_indexes {
  static constexpr uint32_t DATES[8] = {20200105, 20200301, 20190101, 20211212, 20200202, 20180808, 20220707, 20170303};
  // Rank 5 is shared by documents 0, 2 and 7, rank 3 by 1 and 4, and rank 1 by 3 and 6, so a sort
  // by rank needs a second key to give a definite order.
  static constexpr uint32_t RANKS[8] = {5, 3, 5, 1, 3, 9, 1, 5};
  scratch_dir dir;
  qix* whole = nullptr;
  qix* halves[2] = {nullptr, nullptr};
  qix* set = nullptr;
  // Document numbers run on across the halves: the second one holds p4 to p7, so its results read
  // like those of the whole index. Returns null when the build does not succeed; the test checks
  // for that, as a constructor cannot.
  qix* build(const std::string& name, uint32_t first, uint32_t count) {
    std::string list;
    for (uint32_t n = first; n < first + count; n++) {
      std::string text = "<d><who>p" + std::to_string(n) + "</who><rank>" + std::to_string(RANKS[n]) +
                         "</rank><body>common w" + std::to_string(n) + "</body><pdate>" + std::to_string(DATES[n]) +
                         "</pdate></d>";
      list += dir.write("doc" + std::to_string(n) + ".xml", text) + "\n";
    }
    std::string fields = dir.write("fields", "std:body:body\ninfo:who\ninfo:rank\n");
    std::string prefix = dir.path + "/" + name;
    if (builder_fixture::build_and_write({{"-fields", fields},
                                          {"-ext", "xml xml"},
                                          {"-list", dir.write(name + ".list", list)},
                                          {"-prefix", prefix}},
                                         prefix) != 1)
      return nullptr;
    return builder_fixture::load_index(prefix);
  }
  dated_indexes() {
    testing::internal::CaptureStdout();  // the build's progress lines
    whole = build("whole", 0, 8);
    halves[0] = build("first", 0, 4);
    halves[1] = build("second", 4, 4);
    testing::internal::GetCapturedStdout();
    set = new_qix();
    set->kind = QIX_SET;
    set->member_count = 2;
    // The set points at the array inside this object, so the object must stay where it was built
    // and must not be copied.
    set->members = halves;
  }
  ~dated_indexes() {
    // The member array is not a heap block of the set's own. It is detached before the set is
    // removed, and each half is then removed once by itself.
    set->members = nullptr;
    set->member_count = 0;
    rm_qix(set, 0);
    for (qix* x : {whole, halves[0], halves[1]}) rm_qix(x, 0);
  }
};

// Runs request text on index through both execution steps; the documents
// of the result by their info field "who" ("p3" -> '3'), best first.
struct request_runner {
  // The objects are reused by all runs of a test, so each request also checks that nothing from
  // the one before it alters the order.
  qix_protocol_parser* parsers = new_protocol_parser_qix();
  qix_query_context* context = new_query_context_qix();
  qix_request* request = new_qix_request();
  qix_search_result* result = new_qix_search_result();
  d_string* who = new_d_string(16);
  ~request_runner() {
    free_d_string(who);
    release_qix_search_result(result);
    free_qix_request(request, 0);
    free_query_context_qix(context, 0);
    free_protocol_parser_qix(parsers, 0);
  }
  std::string run(const std::string& text, qix* index) {
    // A refused request returns a text that no expected order equals, so it fails the comparison
    // visibly.
    if (!run_request_text_qix(request, parsers, nullptr, context, text.c_str(), index)) return "(not prepared)";
    execute_request_qix(result, request, index, nullptr, nullptr, context);
    gather_results_qix(result, request, index, nullptr, context);
    std::string order;
    for (uint32_t i = 0; i < result->entry_count; i++) {
      const char* w = get_info_field_of_entry_qix(who, result, i, "who");
      // Only the character after the "p" is kept, which limits this to single-digit document
      // numbers. A missing or unexpected field shows as '?' and keeps the length of the result.
      order += w[0] == 'p' && w[1] ? w[1] : '?';
    }
    return order;
  }
};

// The same hits come out in the same order from the three hit
// representations: the ranked search's result list (FSEARCH on one index),
// the boolean search's hit records (BSEARCH) and the merge of an index set's
// member results (FSEARCH on a set of two halves). Dates come from the
// documents' own date elements.
TEST_F(SortexprHits, ThreeRepresentationsGiveOneOrder) {
  capture_errors errors;
  dated_indexes ix;
  ASSERT_TRUE(ix.whole && ix.halves[0] && ix.halves[1]);
  request_runner r;
  ASSERT_NE(r.parsers, nullptr);
  // Dates are numbers of the form YYYYMMDD, so adding rank * 10000 moves a document by rank years:
  // document 6 becomes 20220707 + 10000 = 20230707 and passes document 1 at 20200301 + 30000 =
  // 20230301. In the [3,5] case documents 5, 3 and 6 fall outside, share the value 0 and are
  // ordered by the second key, oldest first.
  const struct {
    const char* expression;
    const char* order;
  } cases[] = {
      {"(date)", "63140257"},
      {"(reverse,(date))", "75204136"},
      {"(tiebreaker,(nfield,\"rank\"),(reverse,(date)))", "57204136"},
      {"(tiebreaker,(range,(nfield,\"rank\"),[3,5],(date)),(reverse,(date)))", "14027536"},
      {"(tiebreaker,(range,(nfield,\"rank\"),<3,5],(date)),(reverse,(date)))", "02754136"},
      {"(+,(date),(*,(nfield,\"rank\"),10000))", "50261437"},
      {"(reverse,(info,\"who\"))", "76543210"},
  };
  // Room for ten results and an open date span let all eight documents through, so each order
  // string names every document.
  const std::string window = " FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=27 BLNDISP=0 ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    std::string sortexpr = std::string("SORTEXPR={") + c.expression + "}";
    std::string fsearch = "FSEARCH " + sortexpr + window + "TYPE=\"body\" QUERY=\"common\" ENDTYPE ENDRQ";
    std::string bsearch = "BSEARCH " + sortexpr + window + "QUERY={^common^} ENDRQ";
    EXPECT_EQ(r.run(fsearch, ix.whole), c.order);
    EXPECT_EQ(r.run(bsearch, ix.whole), c.order);
    EXPECT_EQ(r.run(fsearch, ix.set), c.order);
  }
  // The date codes agree with the expression (newest first, oldest first).
  const std::string by_date = "FSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=";
  const std::string rest = " BLNDISP=0 TYPE=\"body\" QUERY=\"common\" ENDTYPE ENDRQ";
  EXPECT_EQ(r.run(by_date + "3" + rest, ix.whole), "63140257");
  EXPECT_EQ(r.run(by_date + "4" + rest, ix.whole), "75204136");
  // The streamed part is evaluated only when the check fails, so errors[0] is not touched while
  // the list is empty.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

}  // namespace

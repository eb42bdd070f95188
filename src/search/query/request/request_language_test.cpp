#include "search/query/request/request_language.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "search/query/request/protocol_parsed.h"
#include "search/query/request/request_test_util.h"
#include "containers/attr_tree/attr_tree.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "test_support.h"

namespace {

// One parser for the whole program, as a server builds it once.
qy* shared_parser() {
  static qy* parser = [] {
    qy_context* c = new_qy_context();
    qy* p = new_request_parser_qix(new_protocol_lexer_qix(c), c);
    if (p) p->refcount++;
    free_qy_context(c, 0);
    return p;
  }();
  return parser;
}

// A caller's record and run context.
struct request_parse {
  qix_protocol_parsed_obj* record = new_qix_protocol_parsed_obj();
  qlex_run_context* rc = new_qlex_run_context();
  request_parse() = default;
  request_parse(const request_parse&) = delete;
  request_parse& operator=(const request_parse&) = delete;
  ~request_parse() {
    free_qix_protocol_parsed_obj(record, 0);
    free_qlex_run_context(rc, 0);
  }
  uint32_t parse(const std::string& line) {
    clear_qix_protocol_parsed_obj(record);
    return parse_str_qy(record, line.c_str(), shared_parser(), rc);
  }
  std::string error() {
    d_string_holder out;
    format_parse_error_qy(out.s, rc);
    return out.text();
  }
  std::string dump() { return request_test::dump(record); }
};

struct RequestLanguage : ::testing::Test {
  capture_errors errors;
  request_parse p;
  void SetUp() override { ASSERT_NE(shared_parser(), nullptr); }
};

TEST_F(RequestLanguage, BuildsWithEveryActionBound) {
  qy_context* c = new_qy_context();
  qlex* lexer = new_protocol_lexer_qix(c);
  ASSERT_NE(lexer, nullptr);
  qy* parser = new_request_parser_qix(lexer, c);
  ASSERT_NE(parser, nullptr);
  free_qy_context(c, 0);
  // No binding names an action the grammar lacks (that would be reported).
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  qy_lri* t = parser->tables;
  // The toolkit's root rule, then the grammar's 143 rules below "#ROOT".
  EXPECT_EQ(t->rule_count, 144u);
  std::vector<std::string> names;
  qy_action_fn fsearch_value = nullptr, qasearch_value = nullptr;
  for (uint32_t r = 0; r < t->rule_count; r++) {
    const char* name = get_static_d_strings(r, t->action_names);
    if (!name || !*name) continue;
    EXPECT_NE(t->actions[r], nullptr) << "rule " << r << " " << name;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    if (strcmp(name, "set_opt_val_qix_fsearch_protocol_parsed_obj") == 0) fsearch_value = t->actions[r];
    if (strcmp(name, "set_opt_val_qix_qasearch_protocol_parsed_obj") == 0) qasearch_value = t->actions[r];
  }
  EXPECT_EQ(names.size(), 105u);
  // Both option-value names share one function.
  EXPECT_NE(fsearch_value, nullptr);
  EXPECT_EQ(fsearch_value, qasearch_value);
  free_qy(parser, 0);
  EXPECT_EQ(new_request_parser_qix(nullptr, nullptr), nullptr);
}

struct golden {
  const char* line;
  const char* dump;
};

// Every request kind, the BSEARCH production blocks (plain, trailing option,
// search options, both with two trailing options), and values kept as written.
const golden GOLDEN[] = {
    {R"(FSEARCH INDEX_PREFIX="main ix" LOC_X=-1.5 SESSION_KEY="k 1" CONCEPT_RETURN="all" SORTEXPR={date desc} FROM=007 TO=20 FROMDATE=20010101 TODATE=100000000 SORT=3 STFD=title NORMBOOL=red,green|blue BLNDISP=101 BLNRTN="color","size" BLNSORT=1,2 BLNFBAL=0.5,1.25 MAXBLN=5 NBTERM="n1","n2" TYPE="news","blog" QUERY="apple pie" ENDTYPE TYPE="web" SQUERY={+a {b c} \} d} BTERM="b1","b2" WEIGHT=3 ENDTYPE TYPE="kb" QUERY="x" BTERM="b3" ENDTYPE ENDRQ)",
     R"(Top
  query TYPE="FSEARCH"
    option SORTEXPR="date desc" CONCEPT_RETURN="all" SESSION_KEY="k 1" LOC_X="-1.5" INDEX_PREFIX="main ix"
    docrange FROM="7" TO="20"
    daterange FROMDATE="20010101" TODATE="100000000"
    sort SORT="3" STFD="title"
    normbool BOOL_TERM="red" BOOL_TERM_AND="1"
      NORMBOOL BOOL_TERM="green" BOOL_TERM_AND="1"
        NORMBOOL BOOL_TERM="blue" BOOL_TERM_AND="0"
    blndisp BLNDISP="101" MAXBLN="5"
      BLNRTN BLNRTN="color"
        BLNRTN BLNRTN="size"
      BLNSORT BLNSORT="1"
        BLNSORT BLNSORT="2"
      BLNFBAL BLNFBAL="0.5"
        BLNFBAL BLNFBAL="1.25"
    nbterm NBTERM="n1"
      nbterm NBTERM="n2"
    type_query QUERY="apple pie"
      TYPE TYPE="news"
        TYPE TYPE="blog"
      type_query SQUERY="+a {b c} \} d" WEIGHT="3"
        TYPE TYPE="web"
        BTERM BTERM="b1"
          BTERM BTERM="b2"
        type_query QUERY="x"
          TYPE TYPE="kb"
          BTERM BTERM="b3"
)"},
    {R"(BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 BLNDISP=1 BTERM="t1","t2" NBTERM="n" QUERY={a AND {b c}} ENDRQ)",
     R"(Top
  query TYPE="BSEARCH"
    docrange FROM="0" TO="10"
    daterange FROMDATE="0" TODATE="99"
    sort SORT="1"
    blndisp BLNDISP="1"
    BTERM BTERM="t1"
      BTERM BTERM="t2"
    nbterm NBTERM="n"
    bsearch_query_expr QUERY="a AND {b c}"
)"},
    {R"(BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 NORMBOOL=a BLNDISP=0 QUERY={q} TIMESAMPLING ENDRQ)",
     R"(Top
  query TYPE="BSEARCH"
    docrange FROM="0" TO="10"
    daterange FROMDATE="0" TODATE="99"
    sort SORT="1"
    normbool BOOL_TERM="a" BOOL_TERM_AND="0"
    blndisp BLNDISP="0"
    bsearch_query_expr QUERY="q"
    option TIMESAMPLING="1"
)"},
    {R"(_BSEARCH REL=bm25 CLUSTERING_FIELD="site" FROM=1 TO=2 FROMDATE=3 TODATE=4 SORT=5 BLNCONSTR={f:a \} b} BLNDISP=1 BTERM="t" QUERY={q} ENDRQ)",
     R"(Top
  query TYPE="_BSEARCH"
    option CLUSTERING_FIELD="site" REL="bm25"
    docrange FROM="1" TO="2"
    daterange FROMDATE="3" TODATE="4"
    sort SORT="5"
    boolean_constraints_expr BLNCONSTR="f:a \} b"
    blndisp BLNDISP="1"
    BTERM BTERM="t"
    bsearch_query_expr QUERY="q"
)"},
    {R"(BSEARCH CCD_LINE_WIDTH=80 FROM=1 TO=2 FROMDATE=3 TODATE=4 SORT=5 BLNDISP=1 BTERM="t" QUERY={q} DUMP_FIELD="f" DUMP_TERM="a b" TIMESAMPLINGBYDAY ENDRQ)",
     R"(Top
  query TYPE="BSEARCH"
    option CCD_LINE_WIDTH="80"
    docrange FROM="1" TO="2"
    daterange FROMDATE="3" TODATE="4"
    sort SORT="5"
    blndisp BLNDISP="1"
    BTERM BTERM="t"
    bsearch_query_expr QUERY="q"
    option TIMESAMPLINGBYDAY="1" DUMP_FIELD="f" DUMP_TERM="a b"
)"},
    {R"(BSEARCH FROM=1 TO=2 FROMDATE=3 TODATE=4 SORT=5 BLNDISP=1 BTERM="t" QUERY={q} TIMESAMPLING DUMP_FIELD="f" DUMP_TERM="d" ENDRQ)",
     R"(Top
  query TYPE="BSEARCH"
    docrange FROM="1" TO="2"
    daterange FROMDATE="3" TODATE="4"
    sort SORT="5"
    blndisp BLNDISP="1"
    BTERM BTERM="t"
    bsearch_query_expr QUERY="q"
    option DUMP_FIELD="f" DUMP_TERM="d" TIMESAMPLING="1"
)"},
    {R"(_QASEARCH FROM_A=1 TO_A=2 FROM_D=3 TO_D=4 FIELDS="a,b,c" QUERY={who wrote it} DATA_SOURCE="web" UNKNOWN="u" CONCEPT_SET="people" BSEARCH_AND="x:y" ENDRQ)",
     R"(Top
  query TYPE="_QASEARCH" FROM_A="1" TO_A="2" FROM_D="3" TO_D="4" QUERY="who wrote it"
    option BSEARCH_AND="x:y" CONCEPT_SET="people" DATA_SOURCE="web"
    field FIELD="c"
      field FIELD="b"
        field FIELD="a"
)"},
    {R"(QASEARCH FROM_A=0 TO_A=9 FROM_D=0 TO_D=9 FIELDS="body" QUERY={what}  DATA_SOURCE="ignored" ENDRQ)",
     R"(Top
  query TYPE="QASEARCH" FROM_A="0" TO_A="9" FROM_D="0" TO_D="9" QUERY="what"
    option
    field FIELD="body"
)"},
    {R"(ISEARCH TERMS="apple pie" ENDRQ)",
     R"(Top
  ISEARCH
isearch=1
isearch_terms="apple pie"
)"},
    {R"(CSEARCH MAX_ENTITIES="10"
 MAX_CONCEPTS = "20"	BQUERY={a \} b}
SQUERY ={simple}  CONCEPT_SET= "people,places"
ENDRQ)",
     R"(Top
csearch=1
max_entities=10
max_concepts=20
concept_query_kind=1
concept_query="simple"
concept_set=[people|places]
)"},
    {R"(_CSEARCH BQUERY={x} ENDRQ)",
     R"(Top
csearch=1
concept_query="x"
)"},
    {R"(RELDOC INDEX_PREFIX="ix" FROM=5 TO=x7 FROMDATE=20000101 TODATE=99999999999 BOOL_FIELD="site/3/a/b,lang/-2/en/x/y" QUERY_FIELD="body" QUERY="some text" BLNCONSTR={site:a} TERMS_TO_IGNORE={_f:"v \"w\"",_g="h"} ENDRQ)",
     R"(Top
reldoc=1
reldoc_index_prefix="ix"
reldoc_from=5
reldoc_fromdate=20000101
reldoc_todate=2147483647
bool_field_count=2
bool_field_names=[site|lang]
bool_field_numbers=[3|-2]
bool_field_third=[a|en]
bool_field_fourth=[b|x/y]
reldoc_query_field="body"
reldoc_query="some text"
reldoc_constraints="site:a"
ignored_names=[f|g]
ignored_values=[v "w"|h]
)"},
    {R"(RELDOC INDEX_PREFIX="ix" FROM=1 TO=2 FROMDATE=3 TODATE=4 BOOL_FIELD="a/1,b" QUERY_FIELD="q" QUERY="t" TERMS_TO_IGNORE={_f:"v"} )",
     R"(Top
reldoc=1
reldoc_index_prefix="ix"
reldoc_from=1
reldoc_to=2
reldoc_fromdate=3
reldoc_todate=4
bool_field_count=2
bool_field_names=[a|b]
bool_field_numbers=[1|0]
bool_field_third=[|]
bool_field_fourth=[|]
reldoc_query_field="q"
reldoc_query="t"
ignored_names=[f]
ignored_values=[v]
)"},
    {R"(MORE PING ENDRQ)",
     R"(Top
more=1
ping=1
)"},
    {R"(_GETDOC file:///docs/My File (2).html)",
     R"(Top
getdoc=1
url="file:///docs/My File (2).html"
)"},
};

TEST_F(RequestLanguage, GoldenRequests) {
  for (const golden& g : GOLDEN) {
    ASSERT_EQ(p.parse(g.line), 1u) << g.line << "\n" << p.error();
    EXPECT_EQ(p.dump(), g.dump) << g.line;
    // The same line again gives the same record.
    ASSERT_EQ(p.parse(g.line), 1u);
    EXPECT_EQ(p.dump(), g.dump) << g.line;
  }
  EXPECT_TRUE(errors.empty());
}

// The attribute a node of the dump shows, found by its path in the tree.
std::string attribute(qix_protocol_parsed_obj* r, const char* path, const char* name) {
  attr_node* n = find_path_node_attr_tree(path, r->tree);
  if (!n) return "(no node)";
  d_string_holder out;
  return get_attribute_attr_tree(out.s, name, n) ? out.text() : "(no attribute)";
}

TEST_F(RequestLanguage, NormboolGroupsCountTheBarsAfterEachTerm) {
  const std::string head = "FSEARCH FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 NORMBOOL=";
  const std::string tail = " BLNDISP=1 TYPE=\"t\" QUERY=\"q\" ENDTYPE ENDRQ";
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a", {"a0"}},
      {"a,b|c", {"a1", "b1", "c0"}},
      {"a|b|c", {"a2", "b1", "c0"}},
      {"a|b,c|d,e", {"a2", "b1", "c1", "d0", "e0"}},
  };
  for (const auto& [terms, expected] : cases) {
    ASSERT_EQ(p.parse(head + terms + tail), 1u) << terms << p.error();
    // The chain: "normbool" under the query, each further term a "NORMBOOL" under the previous.
    std::string path = "Top/query/normbool";
    std::vector<std::string> got;
    for (attr_node* n = find_path_node_attr_tree(path.c_str(), p.record->tree); n;
         n = find_path_node_attr_tree((path += "/NORMBOOL").c_str(), p.record->tree))
      got.push_back(attribute(p.record, path.c_str(), "BOOL_TERM") +
                    attribute(p.record, path.c_str(), "BOOL_TERM_AND"));
    EXPECT_EQ(got, expected) << terms;
  }
}

TEST_F(RequestLanguage, NumbersAndRepeatedOptions) {
  ASSERT_EQ(p.parse("_FSEARCH LOC_X=1.5 LOC_X=2 FROM=99999999999 TO=2147483647 FROMDATE=2147483648 TODATE=0 "
                    "SORT=000 BLNDISP=1 TYPE=\"t\" QUERY=\"q\" ENDTYPE ENDRQ"),
            1u)
      << p.error();
  EXPECT_EQ(attribute(p.record, "Top/query", "TYPE"), "_FSEARCH");
  // The first occurrence of a repeated option wins.
  EXPECT_EQ(attribute(p.record, "Top/query/option", "LOC_X"), "1.5");
  EXPECT_EQ(attribute(p.record, "Top/query/docrange", "FROM"), "2147483647");
  EXPECT_EQ(attribute(p.record, "Top/query/docrange", "TO"), "2147483647");
  EXPECT_EQ(attribute(p.record, "Top/query/daterange", "FROMDATE"), "2147483647");
  EXPECT_EQ(attribute(p.record, "Top/query/sort", "SORT"), "0");

  const std::pair<const char*, int32_t> numbers[] = {
      {"12", 12},  {"-7", -7},   {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
      {"x7", 0},   {"", 0},      {" 42abc", 42},              {"2147483648", 2147483647},
      {"+3", 3},   {"-", 0},
  };
  for (const auto& [text, value] : numbers) EXPECT_EQ(read_int_qix_protocol_parsed_obj(text), value) << text;

  // CSEARCH maxima stay absent unless given.
  ASSERT_EQ(p.parse("CSEARCH SQUERY={x} ENDRQ"), 1u);
  EXPECT_EQ(p.record->max_entities, 100000000);
  EXPECT_EQ(p.record->max_concepts, 100000000);
  EXPECT_EQ(p.record->concept_query_kind, 1);
  ASSERT_EQ(p.parse("CSEARCH MAX_CONCEPTS=\"99999999999\" ENDRQ"), 1u);
  EXPECT_EQ(p.record->max_concepts, 2147483647);
}

TEST_F(RequestLanguage, RefusedLines) {
  const std::string fs_tail = "FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 BLNDISP=1 TYPE=\"t\" QUERY=\"q\" ENDTYPE ENDRQ";
  const std::string bs_tail = "FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 BLNDISP=1 QUERY={q} ENDRQ";
  const std::string reldoc = "RELDOC INDEX_PREFIX=\"i\" FROM=1 TO=2 FROMDATE=3 TODATE=4 BOOL_FIELD=\"a/1/b/c\" ";
  // (line, error kind: 1 lexer, 2 grammar)
  const std::pair<std::string, uint32_t> cases[] = {
      {"PING ENDRQ ", 1},
      {"PING  ENDRQ", 1},
      {"PING ENDRQ\n", 1},
      {"MORE MORE PING ENDRQ", 2},
      {"FSEARCH FROM=0 REL=x TO=1 FROMDATE=0 TODATE=1 SORT=0 BLNDISP=1 TYPE=\"t\" QUERY=\"q\" ENDTYPE ENDRQ", 1},
      {"FSEARCH CLUSTERING_FIELD=\"f\" " + fs_tail, 1},
      {"BSEARCH CONCEPT_RETURN=\"c\" " + bs_tail, 1},
      {"FSEARCH " + fs_tail + " ", 1},
      {"FSEARCH FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 BLNDISP=1 ENDRQ", 1},  // no type clause
      {"BSEARCH FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 BLNDISP=1 QUERY={q} TIMESAMPLING TIMESAMPLING ENDRQ", 2},
      {"BSEARCH FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 BLNDISP=1 BTERM=\"t\" NBTERM=\"n\" QUERY={q} TIMESAMPLING "
       "TIMESAMPLING ENDRQ",
       2},
      {"BSEARCH FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 BLNDISP=1 BLNRTN=\"f\" MAXBLN=3 QUERY={q} ENDRQ", 1},
      {"CSEARCH ENDRQ", 2},
      {"CSEARCH", 2},
      {"CSEARCH MAX_ENTITIES=\"1\"ENDRQ", 1},
      {"RELDOC INDEX_PREFIX=\"i\" TO=2 FROM=1 FROMDATE=3 TODATE=4 BOOL_FIELD=\"a/1/b/c\" QUERY_FIELD=\"q\" "
       "QUERY=\"t\" ENDRQ",
       1},
      {reldoc + "QUERY=\"t\" QUERY_FIELD=\"q\" ENDRQ", 1},
      {reldoc + "QUERY_FIELD=\"q\" QUERY=\"t\" ", 2},  // no option and no ENDRQ
      {"ISEARCH  TERMS=\"a\" ENDRQ", 1},
      {"ISEARCH TERMS=\"a\"  ENDRQ", 1},
      {"_ISEARCH TERMS=\"a\" ENDRQ", 1},
      {"", 1},
      {"FSEARCH", 2},
      {"GETDOC", 2},
      {"GETDOC a\nb", 1},
      {"QASEARCH FROM_A=1 TO_A=2 FROM_D=3 TO_D=4 FIELDS=\"a\" QUERY={q} K=\"v\"ENDRQ", 1},
      {std::string(1 << 20, 'A'), 1},
      {"BSEARCH REL=" + std::string(1 << 20, 'x'), 2},
  };
  for (const auto& [line, kind] : cases) {
    EXPECT_EQ(p.parse(line), 0u) << line.substr(0, 200);
    EXPECT_EQ(p.rc->error_kind, kind) << line.substr(0, 200);
    std::string e = p.error();
    const char* start = kind == 1 ? "Lexer parse error.  Showing string from parse error point:\n\n"
                                  : "Grammar parse error:\n\n";
    EXPECT_EQ(e.compare(0, strlen(start), start), 0) << e.substr(0, 200);
  }
  // Nothing is reported: the caller decides what a refused line is worth.
  EXPECT_TRUE(errors.empty());
}

TEST_F(RequestLanguage, ClearingAfterAFailedParseRestoresCreationValues) {
  request_parse fresh;
  const std::string created = fresh.dump();
  EXPECT_EQ(created, "Top\n");
  EXPECT_EQ(fresh.record->tree->marked_count, 1u);
  // Each line fills parts of the record before failing near its end.
  const char* lines[] = {
      "FSEARCH LOC_X=1 FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 NORMBOOL=a|b BLNDISP=1 TYPE=\"t\" QUERY=\"q\" ENDTYPE "
      "ENDRQ!",
      "RELDOC INDEX_PREFIX=\"i\" FROM=1 TO=2 FROMDATE=3 TODATE=4 BOOL_FIELD=\"a/1/b/c\" QUERY_FIELD=\"q\" QUERY=\"t\" "
      "BLNCONSTR={x} TERMS_TO_IGNORE={_a:\"b\"} ENDRQ!",
      "MORE CSEARCH MAX_ENTITIES=\"3\" CONCEPT_SET=\"a,b\" SQUERY={s} ENDRQ!",
      "BSEARCH FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 BLNDISP=1 QUERY={q} TIMESAMPLING TIMESAMPLING ENDRQ",
      "QASEARCH FROM_A=1 TO_A=2 FROM_D=3 TO_D=4 FIELDS=\"a,b\" QUERY={q} DATA_SOURCE=\"d\" ENDRQ!",
  };
  for (const char* line : lines) {
    EXPECT_EQ(p.parse(line), 0u) << line;
    // Clause nodes made before the failure are in the tree's table, unattached.
    EXPECT_TRUE(p.record->tree->node_count > 1 || p.dump() != created) << line;
    clear_qix_protocol_parsed_obj(p.record);
    EXPECT_EQ(p.record->tree->node_count, 1u);
    EXPECT_EQ(p.dump(), created) << line;
    attr_node* root = get_root_attr_tree(p.record->tree);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->child_count, 0u);
    EXPECT_EQ(p.record->tree->marked_count, 1u);
    EXPECT_EQ(p.record->tree->unique_paths, 0u);
    EXPECT_EQ(p.record->bool_field_names->count, 0u);
    EXPECT_EQ(get_int_array(p.record->bool_field_numbers, 0), 0);
  }
}

// 10,000 generated requests with their marks and dumps, parsed once on the
// test thread and shared by the tests below.
struct generated_set {
  std::vector<std::string> lines, dumps;
  std::vector<std::vector<std::string>> marks;
  std::string failure;  // the first line that did not parse, with its error
};

const generated_set& generated() {
  static const generated_set set = [] {
    generated_set g;
    request_test::generator gen(20261215);
    request_parse p;
    for (uint32_t i = 0; i < 10000; i++) {
      std::vector<std::string> marks;
      g.lines.push_back(gen.next(&marks));
      g.marks.push_back(marks);
      if (!p.parse(g.lines.back()) && g.failure.empty()) g.failure = g.lines.back() + "\n" + p.error();
      g.dumps.push_back(p.dump());
    }
    return g;
  }();
  return set;
}

// The generator's requests all parse, and each dump shows every clause the
// request holds; one byte dropped or doubled either parses or fails cleanly.
TEST_F(RequestLanguage, GeneratedRequestsAndTheirMutations) {
  const generated_set& g = generated();
  ASSERT_EQ(g.failure, "");
  std::mt19937 mutate(7);
  uint32_t mutated_ok = 0;
  for (size_t i = 0; i < g.lines.size(); i++) {
    const std::string& line = g.lines[i];
    for (const std::string& m : g.marks[i])
      EXPECT_NE(g.dumps[i].find(m), std::string::npos) << line << "\n" << m << "\n" << g.dumps[i];
    size_t at = mutate() % line.size();
    std::string m = line;
    if (mutate() % 2) m.erase(at, 1);
    else m.insert(at, 1, line[at]);
    if (p.parse(m)) mutated_ok++;
    clear_qix_protocol_parsed_obj(p.record);
    if (HasFailure()) break;
  }
  // Some mutations keep the line valid (a doubled letter inside a value).
  EXPECT_GT(mutated_ok, 0u);
  EXPECT_TRUE(errors.empty());
}

TEST_F(RequestLanguage, ThreadsShareOneParser) {
  const generated_set& g = generated();
  const uint32_t n = (uint32_t)g.lines.size();
  uint32_t mismatches[2] = {0, 0};
  auto work = [&](uint32_t k) {
    request_parse own;
    for (uint32_t i = 0; i < n; i++) {
      // The two threads walk the lines in opposite orders.
      uint32_t j = k ? n - 1 - i : i;
      if (!own.parse(g.lines[j]) || own.dump() != g.dumps[j]) mismatches[k]++;
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  EXPECT_EQ(mismatches[0], 0u);
  EXPECT_EQ(mismatches[1], 0u);
}

}  // namespace

#include "search/exec/engine/request_preparation.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/index/doc_values/auth_set.h"
#include "search/query/request/protocol_parsed.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/index/core/qix_bool_display_switch.h"
#include "search/rank/result_set/concept_return.h"
#include "search/rank/result_set/result_set.h"
#include "search/exec/engine/qix_request.h"
#include "search/exec/question_search/question_query.h"
#include "search/rank/ranked_search/ranked_search_fixture.h"
#include "search/exec/engine/request_execution.h"
#include "search/exec/engine/search_result.h"
#include "search/index/core/qix.h"
#include "search/query/search_query/search_query.h"
#include "search/query/languages/query_language_fixture.h"
#include "search/index/rewrite/qix_rewrite_fixture.h"
#include "termlookup/classifier/term_test_util.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/float_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "search/qa/records/question_record.h"
#include "tokenizers/case/case_semantic.h"
#include "counting_hooks.h"
#include "scratch_dir.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/postings/filter/doc_filter.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "search/postings/cursors/vterm_word.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

namespace {

constexpr uint32_t NONE = 100000000;

// The parser set takes seconds to build under the sanitizers: one for all.
qix_protocol_parser* shared_parsers() {
  static qix_protocol_parser* set = new_protocol_parser_qix();
  return set;
}

// Request lines parsed and prepared over a small index: terms apple (0), pie
// (1), x (2); text fields title (0) and body (1); integer field year.
struct preparation {
  query_language_index ix{{"apple", "pie", "x"}, {"title", "body"}, {"year"}};
  qix_protocol_parser* parsers = shared_parsers();
  qix_protocol_parsed_obj* parsed = new_qix_protocol_parsed_obj();
  qlex_run_context* rc = new_qlex_run_context();
  qix_request* request = new_qix_request();
  qix_search_query* q = request->search;
  ~preparation() {
    free_qix_request(request, 0);
    free_qlex_run_context(rc, 0);
    free_qix_protocol_parsed_obj(parsed, 0);
  }
  // 1 or 0 as preparation answers; the request starts from its reset values.
  uint32_t prepare(const std::string& line, bool with_index = true) {
    parse(line);
    return prepare_parsed(with_index);
  }
  void parse(const std::string& line) {
    clear_qix_protocol_parsed_obj(parsed);
    reset_qix_search_query(q);
    EXPECT_EQ(parse_str_qy(parsed, line.c_str(), parsers->request, rc), 1u) << line;
    set_d_string(parsed->request, line.c_str());
  }
  uint32_t prepare_parsed(bool with_index = true) {
    qix* index = with_index ? ix.x : nullptr;
    return prepare_request_qix(request, parsed, with_index ? ix.x->field_names : nullptr, parsers, ix.c, index);
  }
  float or_weight(uint32_t i) {
    float w = 0;
    return get_float_array(q->or_weights, i, &w);
  }
  float field_weight(uint32_t i) {
    float w = 0;
    return get_float_array(q->field_weights, i, &w);
  }
};

// An FSEARCH line with the given options before the ranges and the given
// type_query blocks (default: one plain QUERY).
std::string fsearch(const std::string& options, const std::string& types = "TYPE=\"title\" QUERY=\"apple\" ENDTYPE",
                    const std::string& keyword = "FSEARCH", const std::string& range = "FROM=0 TO=10") {
  return keyword + " " + options + (options.empty() ? "" : " ") + range +
         " FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=1 " + types + " ENDRQ";
}

TEST(RequestPreparation, ParserSetMadeAndFreed) {
  qix_protocol_parser* set = new_protocol_parser_qix();
  ASSERT_NE(set, nullptr);
  EXPECT_NE(set->request, nullptr);
  EXPECT_NE(set->sortexpr, nullptr);
  free_protocol_parser_qix(set, 0);
}

TEST(RequestPreparation, KindsAndFlags) {
  capture_errors errors;
  preparation p;
  ASSERT_NE(p.parsers, nullptr);
  ASSERT_EQ(p.prepare(fsearch("")), 1u);
  EXPECT_EQ(p.q->kind, (uint32_t)SEARCH_QUERY_FSEARCH);
  EXPECT_EQ(p.q->internal + p.q->stats_reply, 0u);
  EXPECT_EQ(std::string(p.q->request_text->buf), fsearch(""));
  // An internal FSEARCH asks for the statistics reply only when it is ranked
  // by relevance (an index set's statistics pass); others get their hits.
  auto ranked = [](std::string text) { return text.replace(text.find("SORT=1"), 6, "SORT=2"); };
  ASSERT_EQ(p.prepare(fsearch("", "TYPE=\"title\" QUERY=\"apple\" ENDTYPE", "_FSEARCH")), 1u);
  EXPECT_EQ(p.q->kind, (uint32_t)SEARCH_QUERY_FSEARCH);
  EXPECT_EQ(p.q->internal, 1u);
  EXPECT_EQ(p.q->stats_reply, 0u);
  ASSERT_EQ(p.prepare(ranked(fsearch("", "TYPE=\"title\" QUERY=\"apple\" ENDTYPE", "_FSEARCH"))), 1u);
  EXPECT_EQ(p.q->internal, 1u);
  EXPECT_EQ(p.q->stats_reply, 1u);
  // GLOBAL_NB_DOCS clears the statistics reply again.
  ASSERT_EQ(p.prepare(ranked(fsearch("GLOBAL_NB_DOCS=40", "TYPE=\"title\" QUERY=\"apple\" ENDTYPE", "_FSEARCH"))), 1u);
  EXPECT_EQ(p.q->stats_reply, 0u);
  EXPECT_EQ(p.q->global_nb_docs, 40u);
  EXPECT_STREQ(p.q->query_text->buf, "apple");
  ASSERT_EQ(p.prepare("BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 BLNDISP=1 QUERY={^apple^} ENDRQ"), 1u);
  EXPECT_EQ(p.q->kind, (uint32_t)SEARCH_QUERY_BSEARCH);
  EXPECT_EQ(p.q->internal, 0u);
  EXPECT_NE(p.q->root_term, NONE);
  // The FSEARCHes before it left "apple" as their query text; a BSEARCH has
  // none, so its reply gets no spelling or mapping alert of theirs.
  EXPECT_EQ(p.q->query_text->len, 0u);
  // A BSEARCH query that does not parse fails the request.
  EXPECT_EQ(p.prepare("BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 BLNDISP=1 QUERY={apple} ENDRQ"), 0u);
  ASSERT_EQ(p.prepare("PING ENDRQ"), 1u);
  EXPECT_EQ(p.q->ping, 1u);
  EXPECT_EQ(p.q->kind, 0u);
  EXPECT_TRUE(errors.empty());
}

TEST(RequestPreparation, SimpleRequestsSetTheirFlags) {
  capture_errors errors;
  preparation p;
  ASSERT_EQ(p.prepare("MORE PING ENDRQ"), 1u);
  EXPECT_EQ(p.request->more, 1u);
  EXPECT_EQ(p.q->ping, 1u);
  EXPECT_EQ(std::string(p.q->request_text->buf), "MORE PING ENDRQ");
  ASSERT_EQ(p.prepare("ISEARCH TERMS=\"apple pie\" ENDRQ"), 1u);
  EXPECT_EQ(p.request->more, 0u);
  EXPECT_EQ(p.q->isearch, 1u);
  EXPECT_EQ(std::string(p.q->isearch_terms->buf), "apple pie");
  ASSERT_EQ(p.prepare("CSEARCH BQUERY={apple} ENDRQ"), 1u);
  EXPECT_EQ(p.request->mode, (uint32_t)QIX_REQUEST_QUESTION);
  EXPECT_EQ(std::string(p.request->question->question_text->buf), "apple");
  EXPECT_EQ(p.request->question->to_a, 1u);
  EXPECT_EQ(p.q->kind, 0u);
  EXPECT_TRUE(errors.empty());
}

// A CSEARCH is a question read as a query string: its switches, limits and
// concept sets go to the question record.
TEST(RequestPreparation, ConceptSearchFillsTheQuestionRecord) {
  capture_errors errors;
  preparation p;
  struct {
    const char* text;
    int32_t max_entities, max_concepts, all_sets;
    std::vector<std::string> sets;
  } cases[] = {
      {"CSEARCH BQUERY={apple} ENDRQ", 100000000, 100000000, 0, {}},
      {"CSEARCH MAX_ENTITIES=\"5\" MAX_CONCEPTS=\"3\" BQUERY={apple} CONCEPT_SET=\"PERSON_,CITY_\" ENDRQ", 5, 3, 0,
       {"PERSON_", "CITY_"}},
      {"CSEARCH BQUERY={apple} CONCEPT_SET=\"__default\" ENDRQ", 100000000, 100000000, 1, {}},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(p.prepare(k.text), 1u) << k.text;
    question_record* q = p.request->question->question;
    EXPECT_EQ(p.request->mode, (uint32_t)QIX_REQUEST_QUESTION);
    EXPECT_EQ(q->concept_search, 1);
    EXPECT_EQ(q->concept_set, 1);
    EXPECT_EQ(q->all_sets, k.all_sets) << k.text;
    EXPECT_EQ(q->max_entities, k.max_entities) << k.text;
    EXPECT_EQ(q->max_concepts, k.max_concepts) << k.text;
    std::vector<std::string> sets;
    for (int32_t i = 0; i < q->set_name_count; i++) sets.push_back(get_d_strings(nullptr, q->set_names, (uint32_t)i));
    EXPECT_EQ(sets, k.sets) << k.text;
    reset_qix_request(p.request);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(RequestPreparation, RangesChecksAndOptions) {
  capture_errors errors;
  preparation p;
  ASSERT_EQ(p.prepare(fsearch("", "TYPE=\"title\" QUERY=\"apple\" ENDTYPE", "FSEARCH", "FROM=10 TO=10")), 1u);
  EXPECT_EQ(p.q->from, 10u);
  EXPECT_EQ(p.q->to, 10u);
  EXPECT_EQ(p.prepare(fsearch("", "TYPE=\"title\" QUERY=\"apple\" ENDTYPE", "FSEARCH", "FROM=10 TO=5")), 0u);
  // Two BLNRTN values and one BLNSORT value do not pair up.
  EXPECT_EQ(p.prepare("FSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 BLNDISP=1 BLNRTN=\"a\",\"b\" BLNSORT=1 BLNFBAL=0.5 "
                      "MAXBLN=5 TYPE=\"title\" QUERY=\"apple\" ENDTYPE ENDRQ"),
            0u);
  EXPECT_EQ(p.q->blnrtn_count, 2u);
  EXPECT_EQ(p.q->blnsort_count, 1u);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(p.prepare(fsearch("MAX_DIST_FROM_LOC=3")), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Missing location for geographical search")));
  errors.clear();
  ASSERT_EQ(p.prepare(fsearch("LOC_X=1 MAX_DIST_FROM_LOC=3 CCD_LINE_WIDTH=80 TYPE_QUERY_LOGIC=AND")), 1u);
  EXPECT_FLOAT_EQ(p.q->filter->max_dist_sq, 9.0f);
  EXPECT_EQ(p.q->ccd_line_width, 80u);
  EXPECT_EQ(p.q->type_query_and, 1u);
  // The next request starts from the reset values.
  ASSERT_EQ(p.prepare(fsearch("")), 1u);
  EXPECT_EQ(p.q->ccd_line_width, 72u);
  EXPECT_EQ(p.q->type_query_and, 0u);
  EXPECT_EQ(p.q->filter->has_max_dist, 0u);
  EXPECT_TRUE(errors.empty());
}

TEST(RequestPreparation, RelevanceWeightsNeverNaN) {
  capture_errors errors;
  preparation p;
  struct row {
    const char* rel;
    float weights[5];
  } rows[] = {
      {"COSINE:3,PROXIMITY:1", {0.75f, 0.25f, 0, 0, 0}},
      {"COSINE:1,PROXIMITY:1,POSITION:1,DENSITY:1", {0.25f, 0.25f, 0.25f, 0.25f, 0}},
      {"COSINE:2,FRESHNESS:2", {0.5f, 0, 0, 0, 0.5f}},  // each part looked for where the previous ended
      {"PROXIMITY:2", {1, 0, 0, 0, 0}},                // not the first part: nothing read
      {"COSINE:0", {1, 0, 0, 0, 0}},
      {"bm25", {1, 0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    ASSERT_EQ(p.prepare(fsearch(std::string("REL=") + r.rel)), 1u) << r.rel;
    for (uint32_t i = 0; i < 5; i++) EXPECT_FLOAT_EQ(p.q->rel[i], r.weights[i]) << r.rel << " " << i;
  }
  // Weight 0 on the only group: nothing to divide by, the weight stays 0.
  ASSERT_EQ(p.prepare(fsearch("", "TYPE=\"title\" QUERY=\"apple\" WEIGHT=0 ENDTYPE")), 1u);
  ASSERT_EQ(p.q->or_count, 1u);
  EXPECT_FALSE(isnan(p.or_weight(0)));
  EXPECT_EQ(p.or_weight(0), 0.0f);
  EXPECT_TRUE(errors.empty());
}

TEST(RequestPreparation, FieldWeights) {
  capture_errors errors;
  preparation p;
  ASSERT_EQ(p.prepare(fsearch("FIELD_WEIGHTS=\"title:3 body:1\"")), 1u);
  EXPECT_EQ(p.q->field_weights_flag, 1u);
  EXPECT_FLOAT_EQ(p.field_weight(0), 0.75f);
  EXPECT_FLOAT_EQ(p.field_weight(1), 0.25f);
  // The unknown field counts in the sum and is stored nowhere.
  ASSERT_EQ(p.prepare(fsearch("FIELD_WEIGHTS=\"title:3 nosuch:1\"")), 1u);
  EXPECT_FLOAT_EQ(p.field_weight(0), 0.75f);
  ASSERT_EQ(p.prepare(fsearch("FIELD_WEIGHTS=\"title:0\"")), 1u);
  EXPECT_FALSE(isnan(p.field_weight(0)));
  testing::internal::CaptureStderr();
  EXPECT_EQ(p.prepare(fsearch("FIELD_WEIGHTS=\"title:3 body\"")), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "wrong field weight format\n");
  EXPECT_TRUE(errors.empty());
}

TEST(RequestPreparation, TypeQueriesGroupsAndWeights) {
  capture_errors errors;
  preparation p;
  // A type_query block written inside another is its child: converted (and
  // its ORs added) first, with the next group number. Three ORs weighted 2,
  // one weighted 1: the total is 2 + 1.
  ASSERT_EQ(p.prepare(fsearch("", "TYPE=\"title\" QUERY=\"apple pie x\" WEIGHT=2 ENDTYPE "
                                  "TYPE=\"body\",\"nosuch\" QUERY=\"x\" WEIGHT=1 ENDTYPE")),
            1u);
  ASSERT_EQ(p.q->or_count, 4u);
  EXPECT_EQ(p.q->group_count, 2u);
  EXPECT_FLOAT_EQ(p.or_weight(0), 1.0f / 3);
  EXPECT_EQ(get_int_array(p.q->or_groups, 0), 1);
  for (uint32_t i = 1; i < 4; i++) {
    EXPECT_FLOAT_EQ(p.or_weight(i), 2.0f / 3) << i;
    EXPECT_EQ(get_int_array(p.q->or_groups, i), 0) << i;
  }
  // The outer block's TYPE node comes last and sets the type list; every
  // known type marks its id.
  EXPECT_EQ(p.q->filter->field_count, 1u);
  EXPECT_EQ(get_int_array(p.q->filter->fields, 0), 0);
  EXPECT_EQ(std::string(p.q->type_marks->buf), "11");
  EXPECT_TRUE(errors.empty());
}

TEST(RequestPreparation, ClausesFillTheTermFilter) {
  capture_errors errors;
  preparation p;
  ASSERT_EQ(p.prepare("FSEARCH SORTEXPR={(dist)} INTCONSTR={_year:2001} FROM=0 TO=10 FROMDATE=20010101 "
                      "TODATE=20020101 SORT=7 STFD=title NORMBOOL=x|pie,nosuch BLNDISP=1 BLNRTN=\"a\",\"b\" "
                      "BLNSORT=1,2 BLNFBAL=0.5,1.25 MAXBLN=5 NBTERM=\"apple\",\"nosuch\" TYPE=\"title\" "
                      "SQUERY={apple +pie} ENDTYPE ENDRQ"),
            1u);
  qix_term_filter* f = p.q->filter;
  EXPECT_EQ(f->date_flag, 1u);
  EXPECT_EQ(f->from_date, 20010101u);
  EXPECT_EQ(p.q->sort, 7u);
  EXPECT_EQ(std::string(p.q->sort_field->buf), "title");
  // Boolean terms sorted by id, each with its group; the unknown one as 100000000.
  ASSERT_EQ(f->constraint_count, 3u);
  EXPECT_EQ(get_int_array(f->constraint_ids, 0), 1);
  EXPECT_EQ(get_int_array(f->constraint_ids, 1), 2);
  EXPECT_EQ(get_int_array(f->constraint_ids, 2), (int32_t)NONE);
  EXPECT_EQ(p.q->blnrtn_count, 2u);
  EXPECT_EQ(p.q->blnsort_count, 2u);
  EXPECT_EQ(p.q->blnfbal_count, 2u);
  EXPECT_EQ(p.q->maxbln, 5u);
  ASSERT_EQ(f->excluded_count, 1u);  // the unknown term is skipped
  EXPECT_EQ(get_int_array(f->excluded, 0), 0);
  ASSERT_NE(f->int_tree, nullptr);
  ASSERT_NE(p.q->sortexpr, nullptr);
  EXPECT_EQ(f->planar, 1u);  // the expression uses the plain distance
  EXPECT_EQ(p.q->or_count, 1u);  // the SQUERY items make one OR tree
  EXPECT_EQ(std::string(p.q->query_text->buf), "apple +pie");
  EXPECT_TRUE(errors.empty());

  ASSERT_EQ(p.prepare("BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 BLNCONSTR={(AND,_a:^x^)} BLNDISP=1 "
                      "QUERY={^apple^} ENDRQ"),
            1u);
  EXPECT_EQ(p.q->filter->group_count, 1u);
  // Texts of the embedded languages that do not parse fail the request.
  const char* failing[] = {
      "FSEARCH SORTEXPR={(nosuch} FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=27 BLNDISP=1 TYPE=\"title\" QUERY=\"apple\" "
      "ENDTYPE ENDRQ",
      "FSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 BLNDISP=1 TYPE=\"title\" SQUERY={\\(\\)} ENDTYPE ENDRQ",
      "BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 BLNCONSTR={(AND)} BLNDISP=1 QUERY={^apple^} ENDRQ",
  };
  for (const char* line : failing) EXPECT_EQ(p.prepare(line), 0u) << line;
  // SORT 27 asks for an expression the request does not give.
  errors.clear();
  EXPECT_EQ(p.prepare("FSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=27 BLNDISP=1 TYPE=\"title\" QUERY=\"apple\" "
                      "ENDTYPE ENDRQ"),
            0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("can not parse sortexpr")));
}

TEST(RequestPreparation, IndexThatCannotBeLoadedFailsTheRequest) {
  capture_errors errors;
  preparation p;
  // No index at hand: the boolean terms need the one INDEX_PREFIX names.
  EXPECT_EQ(p.prepare("FSEARCH INDEX_PREFIX=\"/nonexistent/ix\" FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 "
                      "NORMBOOL=red BLNDISP=1 TYPE=\"title\" QUERY=\"apple\" ENDTYPE ENDRQ",
                      false),
            0u);
  EXPECT_EQ(p.q->or_count, 0u);
}

TEST(RequestPreparation, ReldocValuesCannotAddClauses) {
  capture_errors errors;
  preparation p;
  const std::string line =
      "RELDOC INDEX_PREFIX=\"ix\" FROM=5 TO=7 FROMDATE=1 TODATE=2 BOOL_FIELD=\"site/3/a/b\" QUERY_FIELD=\"body\" "
      "QUERY=\"t\" BLNCONSTR={site:a} TERMS_TO_IGNORE={_f:\"v\"} ENDRQ";
  // Values that would end their quotes or the query's brace in the nested
  // request, or a key field that is no field name.
  struct row {
    size_t member;
    const char* value;
  } rows[] = {
      {offsetof(qix_protocol_parsed_obj, reldoc_query_field), "bo dy"},
      {offsetof(qix_protocol_parsed_obj, reldoc_query_field), "body:x"},
      {offsetof(qix_protocol_parsed_obj, reldoc_query_field), ""},
      {offsetof(qix_protocol_parsed_obj, reldoc_query), "a\" SORT=\"1"},
      {offsetof(qix_protocol_parsed_obj, reldoc_query), "a} SORT=1 QUERY={b"},
      {offsetof(qix_protocol_parsed_obj, reldoc_query), "a\nb"},
      {offsetof(qix_protocol_parsed_obj, reldoc_index_prefix), "ix\" SORT=1 X=\""},
  };
  for (const row& r : rows) {
    errors.clear();
    p.parse(line);
    set_d_string(*(d_string**)((char*)p.parsed + r.member), r.value);
    ASSERT_EQ(p.prepare_parsed(), 1u) << r.value;
    // Refused before any nested request is run.
    ASSERT_EQ(errors.size(), 1u) << r.value;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("first query for RELDOC is not parsed"))) << r.value;
    EXPECT_EQ(p.q->kind, 0u);
    EXPECT_EQ(p.q->reldoc, 1u);
    EXPECT_EQ(p.q->reldoc_from, 5u);
    EXPECT_EQ(p.q->reldoc_to, 7u);
    EXPECT_EQ(p.q->reldoc_field_count, 1u);
    EXPECT_EQ(find_hash_string("site", p.q->reldoc_field_ids), 0u);
    EXPECT_EQ(find_hash_string("f:v", p.q->reldoc_ignored), 1u);
    EXPECT_EQ(std::string(p.q->reldoc_constraints->buf), "site:a");
  }
}

// The nested BSEARCH is parsed and prepared through run_request_text_qix.
TEST(RequestPreparation, ReldocBecomesNestedBsearch) {
  capture_errors errors;
  preparation p;
  ASSERT_EQ(p.prepare("RELDOC INDEX_PREFIX=\"ix\" FROM=5 TO=7 FROMDATE=1 TODATE=2 BOOL_FIELD=\"site/3/a/b\" "
                      "QUERY_FIELD=\"body\" QUERY=\"apple\" ENDRQ"),
            1u);
  EXPECT_EQ(p.q->kind, (uint32_t)SEARCH_QUERY_BSEARCH);
  EXPECT_EQ(p.q->sort, 24u);
  EXPECT_EQ(p.q->from, 0u);
  EXPECT_EQ(p.q->to, 0u);
  EXPECT_EQ(p.q->reldoc, 1u);
  EXPECT_EQ(p.q->reldoc_from, 5u);
  EXPECT_EQ(p.q->reldoc_to, 7u);
  EXPECT_TRUE(errors.empty());
}

// A phrase matcher over the lines ("words/joined,info"), folding case.
clmatcher* phrase_matcher(const scratch_dir& dir, const std::vector<std::string>& lines) {
  classifier* c = term_test::build(dir, lines, 1);
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  FILE* f = stream_with_text("CASE_STANDARD\nAa\n\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  if (!c || !t || !cs) return nullptr;
  return new_clmatcher(t, c, cs);
}

TEST(RequestPreparation, SqueryPhrasesMarkedByTheLanguageMatcher) {
  capture_errors errors;
  scratch_dir dir;
  preparation p;
  auto squery = [](const std::string& text) {
    return "FSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 BLNDISP=1 TYPE=\"title\" SQUERY={" + text +
           "} ENDTYPE ENDRQ";
  };
  // Without a matcher for the query's language the text is used as written.
  ASSERT_EQ(p.prepare(squery("big apple pie")), 1u);
  EXPECT_EQ(std::string(p.q->query_text->buf), "big apple pie");
  clmatcher* m = phrase_matcher(dir, {"big/apple,NYC", "apple/pie,PIE"});
  ASSERT_NE(m, nullptr);
  qix* x = p.ix.x;
  x->matchers = new_ptr_array(2);
  x->matcher_strings = new_hash_string(10, 0);
  ASSERT_TRUE(x->matchers && x->matcher_strings);
  set_ptr_array(x->matchers, 0, m);  // language 0, the one a request starts with
  set_hash_string(x->matcher_strings, "en", 0);
  struct {
    const char* text;
    const char* used;
  } cases[] = {
      {"the big Apple", "the big Apple \"big Apple\""},  // found folded, copied as written
      {"big apple pie", "big apple pie \"big apple\" \"apple pie\""},
      {"nothing marked", "nothing marked"},
      // Texts with query operators or quotes are the user's own phrasing.
      {"big apple -pie", "big apple -pie"},
      {"big apple +pie", "big apple +pie"},
      {"\"big apple\" pie", "\"big apple\" pie"},
      {"big apple*", "big apple*"},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(p.prepare(squery(k.text)), 1u) << k.text;
    EXPECT_EQ(std::string(p.q->query_text->buf), k.used) << k.text;
  }
  EXPECT_TRUE(errors.empty());
}

// Index records as the switch sees them: local ones on and off, sets
// answering for their first member, followed down.
TEST(BoolDisplaySwitch, FollowsTheFirstMemberDown) {
  auto local = [](uint32_t on) {
    qix* x = new_qix();
    x->bool_display = on;
    return x;
  };
  auto set_of = [](std::vector<qix*> members) {
    qix* s = new_qix();
    s->kind = QIX_SET;
    s->member_count = (uint32_t)members.size();
    s->members = members.empty() ? nullptr : (qix**)alloc_zeroed_mem(members.size() * sizeof(qix*));
    for (size_t i = 0; i < members.size(); i++) s->members[i] = members[i];
    return s;
  };
  qix* remote = new_qix();
  remote->kind = QIX_REMOTE;
  remote->bool_display = 1;  // not a local index: never asked
  struct {
    qix* index;
    uint32_t on;
  } cases[] = {
      {local(1), 1},
      {local(0), 0},
      {set_of({local(1), local(0)}), 1},
      {set_of({local(0), local(1)}), 0},
      {set_of({set_of({local(1)}), local(0)}), 1},
      {set_of({}), 0},
      {remote, 0},
  };
  EXPECT_EQ(has_bool_display_qix(nullptr), 0u);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    EXPECT_EQ(has_bool_display_qix(cases[i].index), cases[i].on) << i;
    rm_qix(cases[i].index, 0);
  }
}

// An index that counts boolean-display groups gets the request's terms
// readied for index sets (every OR of an FSEARCH, the root of a BSEARCH): the
// same prepared tree then runs in each local member of a set.
TEST(RequestPreparation, BoolDisplayIndexReadiesTheTerms) {
  capture_errors errors;
  preparation p;
  p.ix.x->bool_display = 1;
  // Two members numbered like the preparation's index (apple 0, pie 1):
  // apple in units 0 and 2 of the first, 1 of the second; pie in 3 of the
  // first, 0 and 2 of the second.
  qix* members[2] = {posting_fixture::make_loaded(search_fixture::one_unit_corpus(4, {{0, 2}, {3}})),
                     posting_fixture::make_loaded(search_fixture::one_unit_corpus(4, {{1}, {0, 2}}))};
  qix* set = new_qix();
  ASSERT_NE(set, nullptr);
  set->kind = QIX_SET;
  set->member_count = 2;
  set->members = members;
  qix_query_context* context = new_query_context_qix();
  qix_search_result* result = new_qix_search_result();
  ASSERT_TRUE(context && result);
  auto total_over = [&](qix* index) {
    execute_request_qix(result, p.request, index, nullptr, nullptr, context);
    gather_results_qix(result, p.request, index, nullptr, context);
    return result->total;
  };
  struct {
    std::string line;
    uint32_t hits[2];  // in each member
  } cases[] = {
      {fsearch("", "TYPE=\"title\" QUERY=\"apple pie\" ENDTYPE"), {3, 3}},
      {fsearch("", "TYPE=\"title\" QUERY=\"pie\" ENDTYPE"), {1, 2}},
      {"BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=1 QUERY={^apple^} ENDRQ", {2, 1}},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(p.prepare(k.line), 1u) << k.line;
    // The readied terms are evaluated as they stand in each member and in the
    // set, whose hits are its members' together.
    EXPECT_EQ(total_over(members[0]), k.hits[0]) << k.line;
    EXPECT_EQ(total_over(members[1]), k.hits[1]) << k.line;
    EXPECT_EQ(total_over(set), k.hits[0] + k.hits[1]) << k.line;
    EXPECT_EQ(result->merge_count, 2u) << k.line;
  }
  // Readying reports nothing, whatever the request; a failed one is not readied.
  EXPECT_EQ(p.prepare("PING ENDRQ"), 1u);
  EXPECT_EQ(p.prepare(fsearch("", "TYPE=\"title\" QUERY=\"apple\" ENDTYPE", "FSEARCH", "FROM=10 TO=5")), 0u);
  for (const auto& e : errors.log()) EXPECT_NE(e.second, "operation not available");
  release_qix_search_result(result);
  free_query_context_qix(context, 0);
  set->members = nullptr;  // not the set's to free
  set->member_count = 0;
  rm_qix(set, 0);
  for (qix* m : members) posting_fixture::release_index(m);
}

// A request prepared straight over a set takes its words and field names from
// the set's last member, as evaluation looks terms up.
TEST(RequestPreparation, OverASetTheLastMembersVocabularyServes) {
  capture_errors errors;
  preparation p;
  const std::string line = fsearch("", "TYPE=\"title\" QUERY=\"apple pie\" ENDTYPE");
  ASSERT_EQ(p.prepare(line), 1u);
  const uint32_t direct = p.q->or_count;
  ASSERT_EQ(direct, 2u);
  qix* members[1] = {p.ix.x};
  qix* set = new_qix();
  ASSERT_NE(set, nullptr);
  set->kind = QIX_SET;
  set->member_count = 1;
  set->members = members;
  p.parse(line);
  EXPECT_EQ(prepare_request_qix(p.request, p.parsed, nullptr, p.parsers, p.ix.c, set), 1u);
  EXPECT_EQ(p.q->or_count, direct);
  set->members = nullptr;  // not the set's to free
  set->member_count = 0;
  rm_qix(set, 0);
  EXPECT_TRUE(errors.empty());
}

// CONCEPT_RETURN names a concept of the index's concept-return data; an
// unknown name, or an index without such data, leaves the request's concept unset.
TEST(RequestPreparation, ConceptReturnLookedUpInTheIndex) {
  capture_errors errors;
  preparation p;
  auto line = [](const std::string& name) {
    return fsearch("CONCEPT_RETURN=\"" + name + "\" NB_CONCEPT_RETURN=5");
  };
  ASSERT_EQ(p.prepare(line("apple")), 1u);
  EXPECT_EQ(p.q->concept_return, NONE);
  EXPECT_EQ(p.q->nb_concept_return, 0u);
  qix_concept_return* concepts = new_qix_concept_return();
  ASSERT_NE(concepts, nullptr);
  ASSERT_EQ(add_concept_qix_concept_return(concepts, "fruit"), 0u);
  ASSERT_EQ(add_concept_qix_concept_return(concepts, "apple"), 1u);
  p.ix.x->engine_object = concepts;
  struct {
    std::string name;
    uint32_t id;
  } cases[] = {{"apple", 1}, {"fruit", 0}, {"nosuch", NONE}, {"Apple", NONE}};
  for (const auto& k : cases) {
    ASSERT_EQ(p.prepare(line(k.name)), 1u) << k.name;
    EXPECT_EQ(p.q->concept_return, k.id) << k.name;
    EXPECT_EQ(p.q->nb_concept_return, 5u) << k.name;
  }
  // The next request starts from no concept again.
  ASSERT_EQ(p.prepare(fsearch("")), 1u);
  EXPECT_EQ(p.q->concept_return, NONE);
  EXPECT_EQ(p.q->nb_concept_return, 0u);
  p.ix.x->engine_object = nullptr;  // not the index's to free
  free_qix_concept_return(concepts);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

// The query terms of a prepared request as text: each vterm in set order with
// its kind, terms, operator and children, and its filter record (the
// authorization set only as shared with the request or not).
std::string term_dump(qix_search_query* q) {
  auto list = [](const int_array* a, uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; i++) s += std::to_string(get_int_array(a, i)) + ",";
    return s;
  };
  auto filter = [&](const qix_term_filter* f) {
    return "f[" + list(f->fields, f->field_count) + "|" + list(f->others, f->other_count) + "|" +
           list(f->constraint_ids, f->constraint_count) + "|" + list(f->groups, f->constraint_count) + "/" +
           std::to_string(f->group_count) + "|" + list(f->excluded, f->excluded_count) + "|" +
           std::to_string(f->date_flag) + ":" + std::to_string(f->from_date) + "-" + std::to_string(f->to_date) +
           (f->int_tree ? "|tree" : "") + (f->auth == q->filter->auth ? "|shared" : "|own") +
           (f->auth && f->auth != q->filter->auth && (f->auth->in_use || f->auth->answered || f->auth->refcount != 1)
                ? "|dirty"
                : "") +
           "]";
  };
  std::string s = "or:" + list(q->or_terms, q->or_count) +
                  (q->kind == SEARCH_QUERY_BSEARCH ? " root:" + std::to_string(q->root_term) : "") + "\n";
  for (uint32_t i = 0; i < q->terms->count; i++) {
    vterm* v = (vterm*)get_ptr_array(q->terms->vterms, i);
    s += std::to_string(v->id) + " g" + std::to_string(v->group) + " k" + std::to_string(v->kind);
    s += " w" + std::to_string(v->term->term_id) + filter(v->term->chunks);
    s += " p" + list(v->phrase->term_ids, v->phrase->count) + list(v->phrase->offsets, v->phrase->count) +
         filter(v->phrase->chunks);
    vterm_bool* b = v->bool_part;
    s += " b" + std::to_string(b->op) + "/" + std::to_string(b->param) + "/" + std::to_string(b->forward) + ":";
    for (uint32_t c = 0; c < b->count; c++) s += std::to_string(((vterm*)get_ptr_array(b->children, c))->id) + ",";
    s += filter(b->chunks) + (v->range_filter ? " range" : "") + "\n";
  }
  return s;
}

TEST(RequestPreparation, WarmTermsGiveWhatFreshOnesGive) {
  capture_errors errors;
  const std::string requests[] = {
      fsearch("INTCONSTR={_year:[2001:2005]}", "TYPE=\"title\" SQUERY={apple +pie -x \"apple pie\" "
                                                "\\((DIST_5,^apple^,^pie^)\\)} ENDTYPE"),
      "BSEARCH FROM=0 TO=10 FROMDATE=20010101 TODATE=20020101 SORT=1 BLNCONSTR={(AND,_a:^x^)} BLNDISP=1 "
      "QUERY={(AND,^apple^,(OR,^pie^,_title:^x^),(DIST_3,^apple^,^pie^))} ENDRQ",
      fsearch("", "TYPE=\"title\" QUERY=\"apple pie\" ENDTYPE TYPE=\"body\" QUERY=\"x\" ENDTYPE"),
      "BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 BLNDISP=1 QUERY={^apple^} ENDRQ",
  };
  std::vector<std::string> fresh;
  for (const std::string& r : requests) {
    preparation p;
    ASSERT_EQ(p.prepare(r), 1u) << r;
    fresh.push_back(term_dump(p.q));
  }
  // Every request after every other, on one warm request: the same terms.
  preparation warm;
  for (size_t a = 0; a < std::size(requests); a++) {
    for (size_t b = 0; b < std::size(requests); b++) {
      ASSERT_EQ(warm.prepare(requests[a]), 1u);
      ASSERT_EQ(warm.prepare(requests[b]), 1u);
      EXPECT_EQ(term_dump(warm.q), fresh[b]) << "after " << a << ", request " << b;
    }
  }
  // Once warm, the same request is made of the same vterm records, and the
  // vterms take nothing from the memory layer (what else preparation
  // allocates is left out by making the vterms alone).
  auto records = [&] {
    std::vector<vterm*> v;
    for (uint32_t i = 0; i < warm.q->terms->count; i++) v.push_back((vterm*)get_ptr_array(warm.q->terms->vterms, i));
    std::sort(v.begin(), v.end());
    return v;
  };
  for (const std::string& r : requests) {
    ASSERT_EQ(warm.prepare(r), 1u);
    std::vector<vterm*> before = records();
    ASSERT_EQ(warm.prepare(r), 1u);
    EXPECT_EQ(records(), before) << r;
    uint32_t n = warm.q->terms->count;
    counting_hooks_scope hooks;
    clear_vterm_set(warm.q->terms);
    for (uint32_t i = 0; i < n; i++) {
      vterm* v = add_vterm(warm.q->terms);
      copy_chunks_vterm(v, warm.q->filter);
    }
    EXPECT_EQ(counting_hooks::calls(), 0u) << r;
  }
  EXPECT_TRUE(errors.empty());
}

// A host may prepare and run a request over an index it has not made the
// context's current one (and a set's own record has no tokenizer). Words and
// phrases are still split by the index's tokenizer: a simple query finds the
// documents the same words find as a query string, and the caller's current
// index is left as it was. Six documents, "common" in every body, "alpha" in
// three, "common alpha" as a phrase in one, "dupword" in three (one of them
// with alpha).
TEST(RequestPreparation, WordsOfAnIndexNotMadeCurrentAreKnown) {
  capture_errors errors;
  scratch_dir dir;
  ASSERT_EQ(rewrite_fixture::build(dir.path, dir.path + "/ix", 0), 1);
  qix* x = rewrite_fixture::load(dir.path + "/ix");
  ASSERT_NE(x, nullptr);
  qix* members[1] = {x};
  qix* set = new_qix();
  ASSERT_NE(set, nullptr);
  set->kind = QIX_SET;
  set->member_count = 1;
  set->members = members;
  qix_protocol_parser* parsers = shared_parsers();
  qix_query_context* context = new_query_context_qix();
  qix_request* request = new_qix_request();
  qix_search_result* result = new_qix_search_result();
  ASSERT_TRUE(context && request && result);
  auto fsearch_body = [](const std::string& query) {
    return fsearch("", "TYPE=\"body\" " + query + " ENDTYPE", "FSEARCH", "FROM=0 TO=10");
  };
  struct {
    std::string line;
    uint32_t total;
  } cases[] = {
      {fsearch_body("QUERY=\"common\""), 6},
      {fsearch_body("SQUERY={common}"), 6},
      {fsearch_body("SQUERY={alpha}"), 3},
      {fsearch_body("SQUERY={ALPHA}"), 3},
      {fsearch_body("SQUERY={alpha -dupword}"), 2},
      {fsearch_body("SQUERY={+alpha +dupword}"), 1},
      {fsearch_body("QUERY=\"^common alpha^\""), 1},
      {fsearch_body("SQUERY={\"common alpha\"}"), 1},
      {"BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 QUERY={^common alpha^} ENDRQ", 1},
      {fsearch_body("SQUERY={absent}"), 0},
  };
  qix* callers_current[] = {nullptr, x};
  for (qix* index : {x, set}) {
    for (qix* current : callers_current) {
      for (const auto& k : cases) {
        SCOPED_TRACE(k.line + (index == set ? " over the set" : "") + (current ? " made current" : ""));
        context->current = current;
        ASSERT_EQ(run_request_text_qix(request, parsers, nullptr, context, k.line.c_str(), index), 1u);
        EXPECT_EQ(context->current, current);
        execute_request_qix(result, request, index, nullptr, nullptr, context);
        gather_results_qix(result, request, index, nullptr, context);
        EXPECT_EQ(result->total, k.total);
      }
    }
  }
  context->current = nullptr;
  EXPECT_TRUE(errors.empty());
  release_qix_search_result(result);
  free_qix_request(request, 0);
  free_query_context_qix(context, 0);
  set->members = nullptr;  // not the set's to free
  set->member_count = 0;
  rm_qix(set, 0);
  rm_qix(x, 0);
}

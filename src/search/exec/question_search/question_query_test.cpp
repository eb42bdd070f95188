/*
 * Question preparation is checked here by two routes: a QASEARCH line is parsed and carried
 * through the whole request preparation, or the query's inputs are written directly and only the
 * step over the index is run. A fixture holds the index, the parse result, the lexer context and
 * the request; the question query under test is the request's own. Each parsed line must start
 * from a cleared parse result and a reset query, because one fixture serves several cases in a
 * row.
 */
#include "search/exec/question_search/question_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/query/request/protocol_parsed.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/exec/engine/qix_request.h"
#include "search/exec/engine/request_preparation.h"
#include "search/query/languages/query_language_fixture.h"
#include "parsekit/lr_parser/qy.h"
#include "search/qa/records/question_record.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

// NONE holds the place of a word the index lacks, so the ids after it keep their positions; END
// closes the list.
constexpr uint32_t NONE = 100000000;
constexpr uint32_t END = 100000001;

// Built on the first call and kept for the life of the process, so all fixtures share one set and
// none frees it.
qix_protocol_parser* shared_parsers() {
  static qix_protocol_parser* set = new_protocol_parser_qix();
  return set;
}

// QASEARCH lines parsed and prepared over an index of apple (0), pie (1), x (2).
struct question_fixture {
  query_language_index ix{{"apple", "pie", "x"}, {"title", "body"}};
  qix_protocol_parsed_obj* parsed = new_qix_protocol_parsed_obj();
  qlex_run_context* rc = new_qlex_run_context();
  qix_request* request = new_qix_request();
  // Borrowed from the request and released with it, so the destructor does not free it. It must
  // stay declared after request, since members are initialized in declaration order.
  qix_question_query* q = request->question;
  ~question_fixture() {
    free_qix_request(request, 0);
    free_qlex_run_context(rc, 0);
    free_qix_protocol_parsed_obj(parsed, 0);
  }
  uint32_t prepare(const std::string& line, bool with_index = true) {
    // Nothing may carry over from the line before: a case that leaves "web" as data source is
    // followed by one that expects it empty.
    clear_qix_protocol_parsed_obj(parsed);
    reset_qix_question_query(q);
    // An ASSERT cannot be used in a function that returns a value, so a failed parse is recorded
    // and the preparation still runs.
    EXPECT_EQ(parse_str_qy(parsed, line.c_str(), shared_parsers()->request, rc), 1u) << line;
    set_d_string(parsed->request, line.c_str());
    return prepare_request_qix(request, parsed, with_index ? ix.x->field_names : nullptr, shared_parsers(), ix.c,
                               with_index ? ix.x : nullptr);
  }
  std::vector<std::string> list(const d_strings* l) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < l->count; i++) out.push_back(get_d_strings(nullptr, l, i));
    return out;
  }
  // The ids carry no count here; END, which is kept in the result, tells where they stop. The
  // limit of 20 ends the loop when END is missing, and the comparison then fails.
  std::vector<uint32_t> term_ids() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 20; i++) {
      uint32_t v = (uint32_t)get_int_array(q->question->term_ids, i);
      out.push_back(v);
      if (v == END) break;
    }
    return out;
  }
};

// The request line's ranges, question, fields (nested, depth first) and
// options all reach the question query, including options the request
// parser gathers on one node.
TEST(QuestionQuery, RequestLineFillsTheQuery) {
  capture_errors errors;
  question_fixture f;
  struct {
    std::string options;
    std::vector<std::string> sets;
    int32_t all_sets;
    int32_t concept_set;
    std::string source, bsearch_and;
  } cases[] = {
      {"DATA_SOURCE=\"web\" CONCEPT_SET=\"people,places\" BSEARCH_AND=\"x:y\"", {"people", "places"}, 0, 1, "web", "x:y"},
      {"CONCEPT_SET=\"__default\"", {}, 1, 1, "", ""},
      {"CONCEPT_SET=\"people\"", {"people"}, 0, 1, "", ""},
      {"BSEARCH_AND=\"title:apple\"", {}, 0, 0, "", "title:apple"},
  };
  for (const auto& k : cases) {
    std::string line = "QASEARCH FROM_A=1 TO_A=2 FROM_D=3 TO_D=4 FIELDS=\"a,b,c\" QUERY={who wrote it} " + k.options +
                       " ENDRQ";
    ASSERT_EQ(f.prepare(line), 1u) << line;
    EXPECT_EQ(f.request->mode, QIX_REQUEST_QUESTION);
    EXPECT_EQ(std::vector<uint32_t>({f.q->from_a, f.q->to_a, f.q->from_d, f.q->to_d}),
              std::vector<uint32_t>({1, 2, 3, 4}));
    EXPECT_STREQ(f.q->question_text->buf, "who wrote it");
    // The outermost node's name is appended first, so "a,b,c" comes back as c, b, a.
    EXPECT_EQ(f.list(f.q->fields), std::vector<std::string>({"c", "b", "a"}));
    EXPECT_EQ(f.q->field_count, 3u);
    EXPECT_EQ(f.list(f.q->question->set_names), k.sets) << line;
    EXPECT_EQ(f.q->question->set_name_count, (int32_t)k.sets.size());
    // "__default" turns on all_sets and adds no name to the list, while a named set does the
    // reverse; both turn on concept_set.
    EXPECT_EQ(f.q->question->all_sets, k.all_sets) << line;
    EXPECT_EQ(f.q->question->concept_set, k.concept_set) << line;
    EXPECT_EQ(std::string(f.q->data_source->buf), k.source);
    EXPECT_EQ(std::string(f.q->bsearch_and->buf), k.bsearch_and);
    EXPECT_EQ(std::string(f.q->request_text->buf), line);
  }
  EXPECT_TRUE(errors.empty());
  // Reset empties the texts, the fields and the question's concept sets.
  reset_qix_question_query(f.q);
  EXPECT_EQ(f.q->fields->count, 0u);
  EXPECT_EQ(f.q->field_count, 0u);
  EXPECT_EQ(f.q->question_text->len, 0u);
  EXPECT_EQ(f.q->question->concept_set, 0);
  EXPECT_EQ(f.q->question->set_name_count, 0);
}

// Without an index the one named by DATA_SOURCE is loaded; one that cannot
// be fails the preparation with the message on standard error.
TEST(QuestionQuery, IndexThatCannotBeLoadedFailsThePreparation) {
  capture_errors errors;
  question_fixture f;
  // The load failure is written to standard error, so it is caught there and not through the error
  // capture.
  testing::internal::CaptureStderr();
  uint32_t result = f.prepare(
      "QASEARCH FROM_A=0 TO_A=1 FROM_D=0 TO_D=1 FIELDS=\"a\" QUERY={who} DATA_SOURCE=\"/nonexistent/i160/ix\" ENDRQ",
      false);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0u);
  EXPECT_NE(err.find("can't load index for this query"), std::string::npos) << err;
}

// The question's tokens become index term ids, case-folded and looked up
// without growing the index alphabet; ranges, question and BSEARCH_AND are
// copied into the question record, whose kind becomes 3 unless fixed at 1.
TEST(QuestionQuery, PreparedOverTheIndex) {
  capture_errors errors;
  question_fixture f;
  struct {
    std::string question;
    int32_t kind_before, kind_after;
    std::vector<uint32_t> ids;
  } cases[] = {
      {"apple pie", 0, 3, {0, 1, END}},
      {"Apple, zzz PIE x", 2, 3, {0, NONE, 1, 2, END}},
      {"x", 1, 1, {2, END}},
      {"", 0, 3, {END}},
  };
  // Taken before the lookups: had "zzz" been added to the alphabet, the span after the loop would
  // be larger.
  uint32_t span = id_span_qix_alph(f.ix.x->alph);
  for (const auto& k : cases) {
    set_d_string(f.q->question_text, k.question.c_str());
    set_d_string(f.q->bsearch_and, "title:apple");
    f.q->from_a = 1, f.q->to_a = 2, f.q->from_d = 3, f.q->to_d = 4;
    // Set anew for each case, because the preparation before it may have left 3 here.
    f.q->question->kind = k.kind_before;
    ASSERT_EQ(prepare_question_query_qix(f.q, f.ix.x, f.ix.c), 1u);
    // The record is not reset between cases, so a shorter list must overwrite the longer one from
    // the start: after 0, NONE, 1, 2, END, the question "x" must give just 2, END.
    EXPECT_EQ(f.term_ids(), k.ids) << k.question;
    EXPECT_EQ(f.q->question->kind, k.kind_after) << k.question;
    // Case folding touches only the ids; both copies of the question keep their capitals and
    // comma.
    EXPECT_EQ(std::string(f.q->question->question->buf), k.question);
    EXPECT_EQ(std::string(f.q->question->question_for_tokens->buf), k.question);
    EXPECT_STREQ(f.q->question->constraint->buf, "title:apple");
    EXPECT_EQ(f.q->question->answer_from, 1);
    EXPECT_EQ(f.q->question->document_to, 4);
  }
  EXPECT_EQ(id_span_qix_alph(f.ix.x->alph), span);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

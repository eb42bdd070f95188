#include "search/exec/question_search/question_execution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/exec/question_search/concept_pattern.h"
#include "search/exec/question_search/question_index_fixture.h"
#include "search/index/records/qix_context.h"
#include "search/index/core/qix.h"
#include "search/exec/question_search/concept_search_run.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/question_search/question_query.h"
#include "search/exec/engine/request_execution.h"
#include "search/query/search_query/search_query.h"
#include "search/exec/engine/search_result.h"
#include "search/query/languages/query_language_fixture.h"
#include "search/rank/result_set/concept_search.h"
#include "search/rank/result_set/result_set.h"
#include "containers/tree/path_table.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "search/qa/qqd/qqd.h"
#include "search/qa/qqd/qqd_test_util.h"
#include "search/qa/records/annotations.h"
#include "search/qa/records/qa_context.h"
#include "search/qa/records/question_record.h"
#include "search/qa/router/qis_router.h"
#include "search/qa/transform/transformation.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

// A router whose qqd answers "PERSON works for COMPANY" questions with an
// FSO template ("PERSON_" "born" company) and holds the concept tree /A/B/C,
// /A/D (sets A_, B_, C_, D_).
struct router_setup {
  qqd_test::setup files;
  qis_router* router = new_qis_router();
  // Without constraints the routed question asks for its words alone.
  explicit router_setup(bool constraints = true) {
    if (!constraints) files.dir.write("constraints.txt", "");
    EXPECT_EQ(build_qqd(files.out.c_str(), files.config.c_str()), 1);
    EXPECT_NE(load_qqd_qis_router(router, files.out.c_str()), nullptr);
  }
  ~router_setup() { free_qis_router(router, 0); }
};

// A level-3 index without documents: the concept search runs and finds nothing.
struct question_run {
  query_language_index ix{{"john", "smith", "works", "for", "acme", "born", "PERSON_", "A_", "C_", "D_", "X_", "?"},
                          {"body"}};
  qix_request* request = new_qix_request();
  qix_search_result* result = new_qix_search_result();
  question_run() {
    ix.x->context_level = 3;
    request->mode = QIX_REQUEST_QUESTION;
    request->question->to_a = 9;
    request->question->to_d = 9;
  }
  ~question_run() {
    free_qix_search_result(result, 0);
    free_qix_request(request, 0);
  }
  question_record* q() { return request->question->question; }
  void ask(const char* text, void* router) {
    set_d_string(request->question->question_text, text);
    execute_request_qix(result, request, ix.x, router, nullptr, ix.c);
  }
};

// The question options are the router: a kind-3 question is routed and
// searched only when the router makes it ready; without a router it is
// searched as it stands.
TEST(QuestionExecution, RoutingDecidesWhetherTheQuestionIsSearched) {
  capture_errors errors;
  router_setup routed;
  errors.clear();  // the qqd's template line without automaton
  qis_router* bare = new_qis_router();  // neither qqd nor dictionary
  struct {
    const char* question;
    qis_router* router;
    int32_t kind;
    int32_t state;
    bool fso;
  } cases[] = {
      {"john smith works for acme", routed.router, QUESTION_KIND_READY, 1, true},
      {"nothing to see here", routed.router, QUESTION_KIND_ROUTE, 0, false},  // no fact: left as it is
      {"john smith works for acme", bare, QUESTION_KIND_NO_ROUTE, 0, false},
      {"john smith works for acme", nullptr, QUESTION_KIND_ROUTE, 1, false},
  };
  for (const auto& k : cases) {
    question_run run;
    run.ask(k.question, k.router);
    EXPECT_EQ(run.q()->kind, k.kind) << k.question;
    EXPECT_EQ(run.result->state, k.state) << k.question;
    transformation_holder* h = run.q()->transformation;
    std::string primary = h->primary->buf ? h->primary->buf : "";
    EXPECT_EQ(primary.compare(0, 4, "FSO[") == 0, k.fso) << k.question;
    if (k.fso) {
      // The routed FSO text became the concept automaton over this index.
      ASSERT_NE(h->automata[0], nullptr);
      EXPECT_EQ(h->built, 1);
      EXPECT_EQ(h->automata[0]->nb_states, 4u);
    }
  }
  EXPECT_TRUE(errors.empty());
  free_qis_router(bare, 0);
}

// The automaton is made again for every run: a second question through the
// same request is not searched with the first one's automaton.
TEST(QuestionExecution, EachRunBuildsItsOwnAutomaton) {
  capture_errors errors;
  router_setup routed;
  errors.clear();  // the qqd's template line without automaton
  question_run run;
  run.ask("john smith works for acme", routed.router);
  transformation_holder* h = run.q()->transformation;
  ASSERT_NE(h->automata[0], nullptr);
  EXPECT_EQ(h->automata[0]->nb_states, 4u);
  // The host replaces the transformation; without a router it is searched as given.
  set_d_string(h->primary, "FSO[NB_STATES=2;(STATE=0,TYPE=0):-\"john\":1:1->1;(STATE=1,TYPE=1):]");
  run.ask("john smith", nullptr);
  ASSERT_NE(h->automata[0], nullptr);
  EXPECT_EQ(h->automata[0]->nb_states, 2u);
  EXPECT_TRUE(errors.empty());
}

// A routed question over an index below context level 3 fails with the
// index-fatal report, and the context serves the next request.
TEST(QuestionExecution, RoutedQuestionOverALevelTwoIndexFails) {
  capture_errors errors;
  router_setup routed;
  errors.clear();  // the qqd's template line without automaton
  question_run run;
  run.ix.x->context_level = 2;
  run.ask("john smith works for acme", routed.router);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("not enough context level")));
  EXPECT_EQ(run.result->state, 0);
  EXPECT_EQ(run.request->question->answers->answer_count, 0);
  run.request->mode = 0;
  run.request->search->ping = 1;
  execute_request_qix(run.result, run.request, run.ix.x, routed.router, nullptr, run.ix.c);
  EXPECT_EQ(run.result->ping_version, 1);
}

std::vector<std::string> paths_of(const path_table* t) {
  std::vector<std::string> out;
  for (uint32_t i = 0; t && i < t->count; i++) out.push_back(get_path_path_table(t, i));
  return out;
}

// With the concept-set switch, only the sets the router's qqd names are
// marked, the annotations of the marked concepts are collected, and they are
// ranked over the qqd's concept tree into the result tree. Without a router
// nothing is marked or ranked.
TEST(QuestionExecution, ConceptSetsAreMarkedAndRankedOverTheRoutersTree) {
  capture_errors errors;
  router_setup routed;
  errors.clear();  // the qqd's template line without automaton
  for (bool with_router : {true, false}) {
    question_run run;
    question_record* q = run.q();
    qa_result* r = run.request->question->answers;
    run.ix.c->qa_context = new_qa_context();
    q->concept_set = 1;
    for (const char* name : {"C_", "D_", "X_", "B_"}) {
      set_d_strings(q->set_names, (uint32_t)q->set_name_count, name);
      q->set_name_count++;
    }
    q->concept_search = 1;  // no automaton: only the sets matter here
    void* options = with_router ? routed.router : nullptr;
    ASSERT_EQ(run_concept_search_qix(r, q, run.ix.x, options, nullptr, run.ix.c), 1u);
    // C_ and D_ are sets of the tree; X_ is not; B_ is a set the index lacks.
    auto marked = [&](const char* t) {
      uint32_t id = run.ix.id(t);
      return q->term_marks && id < (uint32_t)q->mark_count && q->term_marks->buf[id] != 0;
    };
    EXPECT_EQ(marked("C_"), with_router);
    EXPECT_EQ(marked("D_"), with_router);
    EXPECT_FALSE(marked("X_"));
    // The scan starts from an empty state, as each request does.
    reset_annotation_state(r->annotations);
    // "C_[john] D_[smith] X_[acme]" twice over: what the scan reports per context.
    qix_context* c = new_qix_context();
    for (const char* t : {"john", "smith", "acme"}) add_term_qix_context(c, run.ix.id(t), 0, nullptr);
    add_annotation_qix_context(c, 0, 1, run.ix.id("C_"));
    add_annotation_qix_context(c, 1, 1, run.ix.id("D_"));
    add_annotation_qix_context(c, 1, 1, run.ix.id("X_"));
    ASSERT_EQ(format_qix_context(c), 1u);
    for (int32_t i = 0; i < 2; i++) apply_concept_annotations_qix_context(r->annotations, c, 1, i, q, run.ix.x);
    free_qix_context(c);
    EXPECT_EQ(r->annotations->concept_count, with_router ? 2 : 0);
    ASSERT_EQ(run_concept_search_qix(r, q, run.ix.x, options, nullptr, run.ix.c), 1u);
    if (with_router) {
      // B has one child with occurrences and is not selected: C hangs from the root.
      EXPECT_EQ(paths_of(r->annotations->result_tree), (std::vector<std::string>{"/A", "/A/C", "/A/D"}));
      EXPECT_EQ(r->annotations->concept_tree, routed.router->decomposition->tree);
    } else {
      EXPECT_EQ(paths_of(r->annotations->result_tree), std::vector<std::string>{});
      EXPECT_EQ(r->annotations->concept_tree, nullptr);
    }
  }
  EXPECT_TRUE(errors.empty());
}

// ---- the merge of an index set's answers

struct member_answer {
  std::string text;
  int32_t count, found;
  std::vector<std::pair<int32_t, std::string>> documents;  // score, URL
};

struct merge_case {
  uint32_t from_a, to_a, from_d, to_d;
  std::vector<std::string> answers;  // "text count found: URL/score/member ..."
};

std::string answers_of(const qa_result* r) {
  std::string out;
  for (int32_t k = 0; k < r->answer_count; k++) {
    uint32_t a = (uint32_t)k;
    out += std::string(get_d_strings(nullptr, r->answer_texts, a)) + " " +
           std::to_string(get_int_array(r->answer_counts, a)) + " " +
           std::to_string(get_int_array(r->documents_found, a)) + ":";
    for (int32_t d = 0; d < get_int_array(r->documents_shown, a); d++) {
      uint32_t j = (uint32_t)d;
      out += std::string(" ") + get_d_strings_2d(r->urls, a, j) + "/" +
             std::to_string(get_int_array_2d(r->document_scores, a, j)) + "/" +
             std::to_string(get_int_array_2d(r->document_values, a, j));
    }
    out += "|";
  }
  return out;
}

// Answers of one text over the members are one answer; the window of answers
// and of documents is applied to the merged ranking.
TEST(QuestionExecution, MergeOfMemberAnswers) {
  capture_errors errors;
  std::vector<std::vector<member_answer>> members = {
      {{"paris", 5, 3, {{900, "u1"}, {700, "u2"}}}, {"nice", 7, 1, {{100, "u6"}}}, {"lyon", 2, 1, {{500, "u3"}}}},
      {{"rome", 7, 1, {{300, "u5"}}}, {"paris", 4, 2, {{800, "u4"}}}},
      {},  // a member that found nothing
  };
  std::vector<merge_case> cases = {
      {0, 9, 0, 9, {"paris 9 5: u1/900/0 u4/800/1 u2/700/0", "nice 7 1: u6/100/0", "rome 7 1: u5/300/1",
                    "lyon 2 1: u3/500/0"}},
      // Equal counts keep the gathering order: nice before rome.
      {0, 1, 0, 9, {"paris 9 5: u1/900/0 u4/800/1 u2/700/0", "nice 7 1: u6/100/0"}},
      {2, 2, 0, 9, {"rome 7 1: u5/300/1"}},
      {1, 3, 1, 2, {"nice 7 1:", "rome 7 1:", "lyon 2 1:"}},
      {0, 0, 1, 2, {"paris 9 5: u4/800/1"}},
      {0, 0, 0, 0, {"paris 9 5:"}},
      {4, 9, 0, 9, {}},
  };
  qix_request* request = new_qix_request();
  qix_search_result* merged = new_qix_search_result();
  std::vector<qix_search_result*> parts;
  for (const auto& answers : members) {
    qix_search_result* part = new_qix_search_result();
    qix_concept_search* c = (qix_concept_search*)part->concept_search;
    for (const auto& a : answers) {
      add_entity_qix_concept_search(c, a.text.c_str(), (float)a.count, a.found);
      for (const auto& [score, url] : a.documents) add_item_qix_concept_search(c, "ctx", url.c_str(), "", score);
    }
    set_ptr_array(merged->merge_parts, (uint32_t)parts.size(), part);
    parts.push_back(part);
  }
  merged->merge_count = (uint32_t)parts.size();
  for (const auto& k : cases) {
    qix_question_query* qq = request->question;
    qq->from_a = k.from_a, qq->to_a = k.to_a, qq->from_d = k.from_d, qq->to_d = k.to_d;
    merge_question_results_qix(merged, request, nullptr);
    std::string want;
    for (const auto& a : k.answers) want += a + "|";
    EXPECT_EQ(answers_of(qq->answers), want) << k.from_a << ".." << k.to_a << " " << k.from_d << ".." << k.to_d;
    EXPECT_EQ(qq->answers->concept_number, 4);
    EXPECT_EQ(qq->answers->highest, 9);
  }
  // Members without answers merge into an empty record.
  merged->merge_count = 1;
  set_ptr_array(merged->merge_parts, 0, parts[2]);
  merge_question_results_qix(merged, request, nullptr);
  EXPECT_EQ(request->question->answers->answer_count, 0);
  EXPECT_EQ(request->question->answers->concept_number, 0);
  EXPECT_TRUE(errors.empty());
  for (qix_search_result* p : parts) free_qix_search_result(p, 0);
  free_qix_search_result(merged, 0);
  free_qix_request(request, 0);
}

// A member of an index set leaves its answers for the merge; resetting its
// result empties them.
TEST(QuestionExecution, MemberResultsAreResetWithTheResult) {
  qix_search_result* r = new_qix_search_result();
  qix_concept_search* c = (qix_concept_search*)r->concept_search;
  add_entity_qix_concept_search(c, "paris", 3.0f, 1);
  reset_qix_search_result(r);
  EXPECT_EQ(c->entity_count, 0u);
  free_qix_search_result(r, 0);
}

// ---- searched end to end over a level-3 index

// "PERSON_[john smith] born acme works C_[alpha] D_[beta]", n documents: the
// routed template (PERSON_ born acme, all collected) answers "john smith born
// acme" once per document; C_ and D_ annotate alpha and beta.
std::vector<std::vector<std::string>> documents(uint32_t n) {
  return std::vector<std::vector<std::string>>(
      n, {"SKIP2/PERSON_/John/Smith/born/Acme/works/SKIP1/C_/alpha/SKIP1/D_/beta"});
}

// What one answer weighs per document: three transitions of weight 10000
// (x 1000 each), less the six flattened items it spans.
constexpr int32_t PER_DOC = 3 * 10000 * 1000 - 6;

std::string per_doc(uint32_t n) { return std::to_string(n * PER_DOC); }

TEST(QuestionExecution, RoutedQuestionIsAnsweredAndItsAnnotationsRanked) {
  capture_errors errors;
  router_setup routed(false);
  errors.clear();
  question_fixture::question_index ix(documents(2));
  ASSERT_NE(ix.index, nullptr);
  qix_request* request = new_qix_request();
  qix_search_result* result = new_qix_search_result();
  request->mode = QIX_REQUEST_QUESTION;
  qix_question_query* qq = request->question;
  qq->to_a = 9, qq->to_d = 9;
  set_d_string(qq->question_text, "john smith works for acme");
  question_record* q = qq->question;
  q->concept_set = 1;
  for (const char* name : {"C_", "D_"}) set_d_strings(q->set_names, (uint32_t)q->set_name_count++, name);
  execute_request_qix(result, request, ix.index, routed.router, ix.holder, ix.context);
  EXPECT_EQ(q->kind, QUESTION_KIND_READY);
  EXPECT_EQ(result->state, 1);
  std::string answers = answers_of(qq->answers);
  EXPECT_EQ(answers.substr(0, answers.find(':')), "john smith born acme " + per_doc(2) + " 2");
  EXPECT_EQ(get_int_array(qq->answers->documents_shown, 0), 2);
  // The annotations of both documents, ranked over the router's concept tree.
  annotation_state* a = qq->answers->annotations;
  EXPECT_EQ(a->sequence_count, 2u);
  EXPECT_EQ(paths_of(a->result_tree), (std::vector<std::string>{"/A", "/A/C", "/A/D"}));
  EXPECT_TRUE(errors.empty());
  free_qix_search_result(result, 0);
  free_qix_request(request, 0);
}

// Over a set of two local indexes, each member answers from rank 0 and the
// set's answers are the merge of both, windowed as the request asks.
TEST(QuestionExecution, IndexSetMergesItsMembersAnswers) {
  capture_errors errors;
  router_setup routed(false);
  errors.clear();
  question_fixture::question_index one(documents(2)), two(documents(1));
  ASSERT_TRUE(one.index && two.index);
  qix* set = new_qix();
  set->kind = QIX_SET;
  set->member_count = 2;
  set->members = (qix**)alloc_zeroed_mem(2 * sizeof(qix*));
  set->members[0] = one.index;
  set->members[1] = two.index;
  qix_request* request = new_qix_request();
  qix_search_result* result = new_qix_search_result();
  request->mode = QIX_REQUEST_QUESTION;
  qix_question_query* qq = request->question;
  set_d_string(qq->question_text, "john smith works for acme");
  struct {
    uint32_t from_d, to_d;
    std::vector<int32_t> members;  // of the documents shown
  } cases[] = {{0, 9, {0, 0, 1}}, {1, 2, {0}}, {2, 9, {1}}, {3, 9, {}}};
  for (const auto& k : cases) {
    qq->from_a = 0, qq->to_a = 9, qq->from_d = k.from_d, qq->to_d = k.to_d;
    execute_request_qix(result, request, set, routed.router, one.holder, one.context);
    gather_results_qix(result, request, set, one.holder, one.context);
    EXPECT_EQ(result->state, 2);
    qa_result* r = qq->answers;
    ASSERT_EQ(r->answer_count, 1) << k.from_d;
    EXPECT_STREQ(get_d_strings(nullptr, r->answer_texts, 0), "john smith born acme");
    EXPECT_EQ(get_int_array(r->answer_counts, 0), 3 * PER_DOC);
    EXPECT_EQ(get_int_array(r->documents_found, 0), 3);
    std::vector<int32_t> members;
    for (int32_t d = 0; d < get_int_array(r->documents_shown, 0); d++) {
      members.push_back(get_int_array_2d(r->document_values, 0, (uint32_t)d));
      EXPECT_EQ(get_int_array_2d(r->document_scores, 0, (uint32_t)d), PER_DOC);
    }
    EXPECT_EQ(members, k.members) << k.from_d << ".." << k.to_d;
    // The window the request asked for is left as it was.
    EXPECT_EQ(qq->from_d, k.from_d);
  }
  EXPECT_TRUE(errors.empty());
  free_qix_search_result(result, 0);
  free_qix_request(request, 0);
  set->member_count = 0;  // the members go with their fixtures
  rm_qix(set, 0);
}

}  // namespace

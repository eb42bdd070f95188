// The question-answering reply over QA results filled by hand: answers with
// their documents, the relevance classes, the answer text taken from its
// context, the debug framing and the annotation trees with their contexts.
#include <gtest/gtest.h>

#include <string>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/serve/protocol/reply_writer.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/question_search/question_query.h"
#include "search/index/rewrite/qix_rewrite_fixture.h"
#include "containers/tree/path_table.h"
#include "search/qa/records/annotations.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

struct qa_doc {
  int32_t score;
  const char* url;
  const char* stored;
  const char* context;
};

// Appends answer k with its documents (all shown) and found documents.
void add_answer(qa_result* r, const char* text, int32_t count, int32_t found, std::initializer_list<qa_doc> docs) {
  uint32_t k = (uint32_t)r->answer_count++;
  set_int_array(r->answer_counts, k, count);
  set_d_strings(r->answer_texts, k, text);
  uint32_t j = 0;
  for (const qa_doc& d : docs) {
    set_int_array_2d(r->document_scores, k, j, d.score);
    set_d_strings_2d(r->urls, k, j, d.url);
    set_d_strings_2d(r->stored_texts, k, j, d.stored);
    set_d_strings_2d(r->matcher_texts, k, j, d.context);
    j++;
  }
  set_int_array(r->documents_shown, k, (int32_t)j);
  set_int_array(r->documents_found, k, found);
  if (count > r->highest) r->highest = count;
}

struct qa_fixture {
  qix_request* request = new_qix_request();
  qa_result* r = request->question->answers;
  d_string_holder out{16};
  qa_fixture() { request->mode = QIX_REQUEST_QUESTION; }
  ~qa_fixture() { free_qix_request(request, 0); }
  // The reply as a question request's reply, which must equal the writer's own.
  std::string write(qix* index = nullptr, qix_query_context* context = nullptr) {
    EXPECT_EQ(run_request_qix(out.s, nullptr, index, request, nullptr, context), 1u);
    std::string through_request = out.text();
    EXPECT_EQ(write_qa_reply_qix(out.s, r, index, context), 1u);
    EXPECT_EQ(out.text(), through_request);
    return through_request;
  }
};

TEST(QaReply, RelevanceClasses) {
  const struct {
    int32_t score, highest, klass;
  } cases[] = {
      {1000000, 1000000, 5}, {1000000, 2000000000, 5}, {2000000, 0, 5},
      {36, 36, 4},           {16, 36, 4},              {15, 36, 3},
      {9, 36, 3},            {8, 36, 2},               {4, 36, 2},
      {3, 36, 1},            {1, 36, 1},               {0, 36, 0},
      {444, 1000, 3},        {445, 1000, 4},           {999999, 1000000, 4},
      {10, 1000000, 0},      {-5, 36, 0},              {0, 0, 0},
      {7, 0, 4},  // no highest score: any score is above it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.score) + " of " + std::to_string(c.highest));
    EXPECT_EQ(answer_class_qix(c.score, c.highest), c.klass);
  }
}

TEST(QaReply, AnswersWithTheirDocuments) {
  qa_fixture f;
  f.r->concept_number = 7;
  // Score 1000000: class 5; the answer as its first context writes it; only
  // the URL's first line; the stored text as it stands before "CONTEXT=".
  add_answer(f.r, "new york", 1000000, 4,
             {{812, "http://a/1\nsecond line", "stored one\n", "Flights to NEW York today"},
              {17, "http://a/2", "stored two", "new york again"}});
  // Not in its context (the text is given as it is); no documents shown.
  add_answer(f.r, "Paris", 10, 3, {});
  // A context that only holds the answer's start, then one with no document row.
  add_answer(f.r, "berlin wall", 400000, 1, {{5, "u", "", "a berlin waltz"}});
  EXPECT_EQ(f.write(),
            "NB_ANSWERS 3 7\n"
            "ANSWER 0\nANS=NEW York\nREL=5\nNB_DOCS 2 4"
            "\nDOC 0\nID=0\nDOC_REL=812\nURL=http://a/1\nstored one\nCONTEXT=Flights to NEW York today\nEND_DOC"
            "\nDOC 1\nID=1\nDOC_REL=17\nURL=http://a/2\nstored twoCONTEXT=new york again\nEND_DOC"
            "\nEND_ANSWER\n"
            "ANSWER 1\nANS=Paris\nREL=0\nNB_DOCS 0 3\nEND_ANSWER\n"
            "ANSWER 2\nANS=berlin wall\nREL=3\nNB_DOCS 1 1"
            "\nDOC 0\nID=0\nDOC_REL=5\nURL=u\nCONTEXT=a berlin waltz\nEND_DOC"
            "\nEND_ANSWER\n");
  // No answers at all.
  reset_qa_result(f.r);
  EXPECT_EQ(f.write(), "NB_ANSWERS 0 0\n");
}

TEST(QaReply, DebugTextFramesTheWholeReply) {
  qa_fixture f;
  add_answer(f.r, "x", 1000000, 1, {});
  set_d_string(f.r->text, "route: where\nkind 2");
  EXPECT_EQ(f.write(),
            "__START_DEBUG_INFO\n\nroute: where\nkind 2\n\n__END_DEBUG_INFO\n"
            "NB_ANSWERS 1 0\nANSWER 0\nANS=x\nREL=5\nNB_DOCS 0 1\nEND_ANSWER\n");
}

// An index on disk for the annotation part: term texts, URLs and stored texts.
struct annotated_index {
  scratch_dir dir;
  qix* x = nullptr;
  annotated_index() {
    if (rewrite_fixture::build(dir.path, dir.path + "/ix", 0) == 1) x = rewrite_fixture::load(dir.path + "/ix");
  }
  ~annotated_index() { rm_qix(x, 0); }
  uint32_t id(std::string term) { return lookup_term_qix_alph(x->alph, term.data(), 0, 0, 0, nullptr); }
  std::string url(uint32_t unit) { return get_doc_url_qix(x, x->docs->unit_doc[unit]); }
  std::string stored(uint32_t unit) { return get_doc_text_qix(x, x->docs->unit_doc[unit]); }
};

TEST(QaReply, AnnotationTreesAndTheirContexts) {
  annotated_index ix;
  ASSERT_NE(ix.x, nullptr);
  uint32_t alpha = ix.id("alpha"), common = ix.id("common"), gamma = ix.id("gamma");
  ASSERT_LT(alpha, 100000000u);
  ASSERT_LT(common, 100000000u);
  ASSERT_LT(gamma, 100000000u);
  uint32_t last_unit = ix.x->docs->unit_count - 1;

  qa_fixture f;
  annotation_state* s = f.r->annotations;
  const int32_t common_alpha[] = {(int32_t)common, (int32_t)alpha, 100000001};
  const int32_t just_gamma[] = {(int32_t)gamma, 100000001};
  // Concept C over "common alpha" twice in one context, then in another; D
  // over "gamma" in a third, then back in the second (a context met again
  // after another counts again).
  add_annotation(s, 70, "C_", common_alpha, 0, 0);
  add_annotation(s, 70, "C_", common_alpha, 0, 0);
  add_annotation(s, 70, "C_", common_alpha, 1, 0);
  add_annotation(s, 80, "D", just_gamma, (int32_t)last_unit, 2);
  add_annotation(s, 80, "D", just_gamma, 1, 0);
  rank_annotations(s, nullptr, nullptr);
  // The trees as the ranking over a concept tree /A, /A/B, /A/B/C, /A/B/D
  // would leave them.
  path_table* concepts = new_path_table();
  for (const char* p : {"/A/B/C", "/A/B/D"}) add_path_path_table(concepts, p);
  s->concept_tree = concepts;
  clear_path_table(s->result_tree);
  for (const char* p : {"/A/B/C", "/A/B/D"}) add_path_path_table(s->result_tree, p);
  f.r->concept_number = 2;

  std::string trees = "(A,(B,(C,\"common alpha\"/3),(D,\"gamma\"/2)))\n";
  std::string want = "NB_ANSWERS 0 2\n" + trees + trees + "NB_CONTEXT=4\n";
  // Contexts of selected sequences, consecutive repeats counted once; the
  // index keeps no context records, so each CONTEXT= stays empty.
  for (uint32_t unit : {0u, 1u, last_unit, 1u}) want += "URL=" + ix.url(unit) + "\n" + ix.stored(unit) + "CONTEXT=\n";
  qix_query_context* context = new_query_context_qix();
  {
    capture_errors errors;
    EXPECT_EQ(f.write(ix.x, context), want);
    EXPECT_TRUE(errors.empty());
  }
  // One tree node alone, and a node outside the tree.
  d_string_holder node{16};
  write_debug_tree_qix(node.s, concepts, 2, s, ix.x);
  EXPECT_EQ(node.text(), "(C,\"common alpha\"/3)");
  reset_d_string(node.s);
  write_debug_tree_qix(node.s, concepts, 99, s, ix.x);
  EXPECT_EQ(node.text(), "");

  // Only the first 10 contexts are shown; the count covers all of them.
  for (int32_t k = 0; k < 12; k++) add_annotation(s, 80, "D", just_gamma, 0, 10 + k);
  rank_annotations(s, nullptr, nullptr);
  s->concept_tree = concepts;
  for (const char* p : {"/A/B/C", "/A/B/D"}) add_path_path_table(s->result_tree, p);
  std::string text = f.write(ix.x, context);
  EXPECT_NE(text.find("NB_CONTEXT=16\n"), std::string::npos) << text;
  size_t blocks = 0;
  for (size_t at = text.find("URL="); at != std::string::npos; at = text.find("URL=", at + 1)) blocks++;
  EXPECT_EQ(blocks, 10u);

  s->concept_tree = nullptr;
  free_path_table(concepts, 0);
  free_query_context_qix(context, 0);
}

}  // namespace

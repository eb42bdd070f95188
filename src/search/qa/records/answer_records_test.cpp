/*
 * Exercises question records, term lists, candidate merging, annotation ranking and the release
 * rules through public functions and fields. Each test builds its own records, compares their
 * fields and frees them, so no state passes from one test to the next. Id sequences are handed
 * over closed by END, which the helpers append. Matching releases pass owner key 0; another number
 * stands for a holder that must be refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "containers/tree/path_table.h"
#include "memory/mem/mem.h"
#include "search/qa/qqd/qqd.h"
#include "search/qa/records/annotations.h"
#include "search/qa/records/answers.h"
#include "search/qa/records/qa_context.h"
#include "search/qa/records/question_record.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/static_tables/int_multimap.h"
#include "test_support.h"

namespace {

constexpr int32_t END = 100000001;

// When .data() goes straight into a call, the vector dies at the end of that statement, so the
// callee must copy what it keeps, as add_candidate does.
std::vector<int32_t> seq(std::initializer_list<int32_t> ids) {
  std::vector<int32_t> s(ids);
  s.push_back(END);
  return s;
}

void set_question_terms(question_record* q, std::initializer_list<int32_t> ids) {
  uint32_t i = 0;
  for (int32_t id : ids) set_int_array(q->term_ids, i++, id);
  set_int_array(q->term_ids, i, END);
}

TEST(QuestionRecord, KindUpdates) {
  // The rows imply the strength order 1, 3, 2, 4, 0: a request replaces the kind only when it is
  // stronger. Neighbours among the first four are tried both ways round, such as 2 asked for 3
  // (gives 3) and 3 asked for 2 (stays 3).
  struct row {
    int32_t from, request, want;
  } rows[] = {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {0, 1, 1}, {3, 2, 3}, {4, 2, 2},
              {2, 3, 3}, {0, 2, 2}, {3, 1, 1}, {2, 4, 2}};
  question_record* q = new_question_record();
  ASSERT_NE(q, nullptr);
  for (const row& r : rows) {
    q->kind = r.from;
    update_kind_question_record(q, r.request);
    EXPECT_EQ(q->kind, r.want) << r.from << " <- " << r.request;
  }
  free_question_record(q, 0);
}

TEST(QuestionRecord, ResetKeepsKindTextsAndTerms) {
  question_record* q = new_question_record();
  EXPECT_EQ(q->max_entities, 20);
  EXPECT_EQ(q->max_concepts, 10);
  q->kind = 2;
  set_d_string(q->question, "who");
  set_term(q->terms, 0, 0, "who");
  q->concept_set = q->all_sets = q->concept_search = 1;
  q->max_entities = 3;
  set_d_string(q->constraint, "x");
  // With the check of buf[5] after the reset, this shows that the mark bytes themselves are
  // cleared, not just mark_count.
  set_char_d_string(q->term_marks, 5, 1);
  q->mark_count = 6;
  reset_question_record(q);
  EXPECT_EQ(q->kind, 2);
  EXPECT_STREQ(q->question->buf, "who");
  EXPECT_EQ(q->terms->position_count, 1u);
  EXPECT_EQ(q->concept_set + q->all_sets + q->concept_search + q->mark_count, 0);
  EXPECT_EQ(q->max_entities, 20);
  EXPECT_EQ(q->constraint->len, 0u);
  EXPECT_EQ(q->term_marks->buf[5], 0);
  free_question_record(q, 0);
}

TEST(QuestionRecord, ReleaseFollowsOwnerAndCount) {
  question_record* q = new_question_record();
  q->refcount = 2;
  free_question_record(q, 7);  // another owner: nothing
  EXPECT_EQ(q->refcount, 2u);
  free_question_record(q, 0);
  EXPECT_EQ(q->refcount, 1u);
  free_question_record(q, 0);  // freed: ASan reports a leak otherwise
}

TEST(TermListRecord, SetTermAndDump) {
  term_list_record* t = new_term_list_record();
  set_term(t, 0, 0, "a");
  // Slot 1 of position 0 is skipped and still prints as an empty word, hence the two spaces in "a
  // c ". Position 1 is never set and prints as an empty line, and the entry count is the highest
  // position plus one, 3.
  set_term(t, 0, 2, "c");
  set_term(t, 2, 0, "d");
  d_string_holder out;
  dump_term_list(out.s, t);
  EXPECT_EQ(out.text(), "QQL_QUERY_NBOOL 3 entries\na  c \n\nd \n");
  empty_term_list_record(t);
  set_term(t, 1, 0, "x");
  reset_d_string(out.s);
  dump_term_list(out.s, t);
  EXPECT_EQ(out.text(), "QQL_QUERY_NBOOL 2 entries\n\nx \n");
  free_term_list_record(t, 0);
}

TEST(Candidates, MergeSkipsQuestionRunsAndKeepsBestRelevancy) {
  answer_part* part = new_answer_part();
  question_record* q = new_question_record();
  ASSERT_TRUE(part && q);
  set_question_terms(q, {5, 6, 7});
  candidate_table* t = part->candidates;
  answer_collection* c = part->collection;
  t->document = 4;
  t->context_offset = 9;
  add_candidate(t, 10, 1, seq({6, 7}).data(), 0, 1);  // a run of the question: never merged
  add_candidate(t, 10, 1, seq({6, 8}).data(), 2, 3);  // differs by one term
  add_candidate(t, 30, 2, seq({9}).data(), 4, 4);
  add_candidate(t, 20, 3, seq({9}).data(), 5, 5);     // lower: the first stays
  add_candidate(t, 40, 4, seq({9}).data(), 6, 6);     // higher: replaces
  // Read as u32 this is 2147483648, so the later relevancy 1 does not replace it and start stays
  // 7. A signed comparison would see a negative number and let the second one win.
  add_candidate(t, (int32_t)0x80000000, 5, seq({8}).data(), 7, 7);  // relevancy 1 compared unsigned
  add_candidate(t, 1, 6, seq({8}).data(), 8, 8);
  // Seven calls leave four rows, in order of first arrival: {6, 7}, {6, 8}, {9} and {8}.
  ASSERT_EQ(t->count, 4u);
  EXPECT_EQ(get_int_array(t->relevancy1, 2), 40);
  EXPECT_EQ(get_int_array(t->relevancy2, 2), 4);
  EXPECT_EQ(get_int_array(t->starts, 2), 6);
  EXPECT_EQ(get_int_array(t->starts, 3), 7);
  merge_candidates(c, t, q, part);
  // {6, 7} is dropped and takes no id, so the others close up: {6, 8} gets 0, {9} gets 1 and {8}
  // gets 2.
  ASSERT_EQ(c->answer_count, 3u);
  EXPECT_EQ(get_int_array(c->weights, 0), 10);  // {6, 8}
  EXPECT_EQ(get_int_array(c->weights, 1), 40);  // {9}
  // The same context merged again adds to the weights under the same ids.
  merge_candidates(c, t, q, part);
  EXPECT_EQ(c->answer_count, 3u);
  EXPECT_EQ(get_int_array(c->weights, 1), 80);
  d_string_holder records;
  // Answer 1 has one record from each merge. Merging appends a record even when the same context
  // comes again.
  ASSERT_EQ(get_values_int_multimap(records.s, 1, c->occurrences, nullptr), 2u);
  const int32_t* r = (const int32_t*)records.s->buf;
  const int32_t want[7] = {4, 9, 40, 4, 0, 6, 6};
  for (int k = 0; k < 7; k++) EXPECT_EQ(r[k], want[k]) << k;
  reset_answer_collection(c);
  EXPECT_EQ(c->answer_count, 0u);
  free_question_record(q, 0);
  free_answer_part(part, 0);
}

// A qqd holding only a concept tree.
qqd* tree_qqd(std::initializer_list<const char*> paths) {
  qqd* d = (qqd*)alloc_zeroed_mem(sizeof(qqd));
  d->tree = new_path_table();
  for (const char* p : paths) add_path_path_table(d->tree, p);
  return d;
}

std::vector<std::string> tree_paths(const path_table* t) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < t->count; i++) out.push_back(get_path_path_table(t, i));
  return out;
}

TEST(Annotations, TopSequencesBoundedWithTiesByLowerId) {
  annotation_state* s = new_annotation_state();
  question_record* q = new_question_record();
  // Sequence i (ids {100 + i}) annotated 1 + i % 5 times: counts 1..5 repeat.
  for (int32_t i = 0; i < 25; i++)
    for (int32_t k = 0; k <= i % 5; k++) add_annotation(s, 7, "PERSON_", seq({100 + i}).data(), i, k);
  ASSERT_EQ(s->sequence_count, 25u);
  rank_annotations(s, nullptr, q);
  ASSERT_EQ(s->top_count, 20);
  // Counts 5 (ids 4, 9, ..., 24), then 4, 3, 2; count 1 (ids 0, 5, ...) dropped.
  std::vector<int32_t> want;
  // For c = 5 the inner loop gives 4, 9, 14, 19, 24, and for c = 2 it gives 1, 6, 11, 16, 21. Four
  // counts with five ids each fill the 20 places.
  for (int32_t c = 5; c >= 2; c--)
    for (int32_t i = c - 1; i < 25; i += 5) want.push_back(i);
  for (int32_t k = 0; k < 20; k++) EXPECT_EQ(get_int_array(s->top_sequences, (uint32_t)k), want[k]) << k;
  // One concept, one hit per kept sequence.
  EXPECT_EQ(get_int_array(s->concept_hits, 0), 20);
  EXPECT_EQ(get_int_array(s->selected_concepts, 0), 1);
  EXPECT_EQ(get_int_array(s->selected_sequences, 0), 0);
  EXPECT_EQ(get_int_array(s->selected_sequences, 4), 1);
  free_question_record(q, 0);
  free_annotation_state(s);
}

TEST(Annotations, ConceptCountsOncePerSequence) {
  annotation_state* s = new_annotation_state();
  add_annotation(s, 3, "C_", seq({1, 2}).data(), 0, 0);
  add_annotation(s, 3, "C_", seq({1, 2}).data(), 0, 5);
  add_annotation(s, 4, "D_", seq({1, 2}).data(), 1, 0);
  // While annotations are being added, a hit is counted per call, so the repeated sequence gives
  // 2. Ranking recounts by distinct sequence, which brings it down to 1 below.
  EXPECT_EQ(get_int_array(s->concept_hits, 0), 2);
  EXPECT_EQ(s->log_count, 3);
  EXPECT_EQ(s->last_document, 1);
  rank_annotations(s, nullptr, nullptr);
  EXPECT_EQ(get_int_array(s->concept_hits, 0), 1);
  EXPECT_EQ(get_int_array(s->own_occurrences, 0), 1);
  EXPECT_EQ(get_int_array(s->concept_hits, 1), 1);
  free_annotation_state(s);
}

TEST(Annotations, ResultTreeKeepsSelectedAndBranchingConcepts) {
  qqd* d = tree_qqd({"/A", "/A/B", "/A/B/C", "/A/B/D"});
  annotation_state* s = new_annotation_state();
  add_annotation(s, 1, "C_", seq({1}).data(), 0, 0);
  rank_annotations(s, d, nullptr);
  EXPECT_EQ(s->concept_count, 4);  // C, then A, B and D from the tree
  // B is neither annotated nor a fork between selected concepts, so it drops out and C hangs
  // directly under A.
  EXPECT_EQ(tree_paths(s->result_tree), (std::vector<std::string>{"/A", "/A/C"}));
  // The state points at the qqd's own tree, not at a copy, so d has to outlive the use of s.
  EXPECT_EQ(s->concept_tree, d->tree);

  reset_annotation_state(s);
  add_annotation(s, 1, "C_", seq({1}).data(), 0, 0);
  add_annotation(s, 2, "D_", seq({2}).data(), 0, 1);
  rank_annotations(s, d, nullptr);
  // With both C and D selected, B is where their paths part, so it stays although nothing
  // annotated it.
  EXPECT_EQ(tree_paths(s->result_tree), (std::vector<std::string>{"/A", "/A/B", "/A/B/C", "/A/B/D"}));
  free_annotation_state(s);
  free_qqd(d, 0);
}

TEST(QaRecords, ContextAndResultLifecycles) {
  qa_context* c = new_qa_context();
  ASSERT_NE(c, nullptr);
  // The count goes 2, 2 (owner 3 is refused), 1, then the context is freed. If owner 3 were
  // obeyed, the last call would touch freed memory.
  c->refcount = 2;
  free_qa_context(c, 3);
  free_qa_context(c, 0);
  free_qa_context(c, 0);
  qa_result* r = new_qa_result();
  ASSERT_NE(r, nullptr);
  r->answer_count = 3;
  add_annotation(r->annotations, 1, "X_", seq({1}).data(), 0, 0);
  reset_qa_result(r);
  EXPECT_EQ(r->answer_count, 0);
  EXPECT_EQ(r->annotations->concept_count, 0);
  EXPECT_EQ(r->annotations->last_document, 100000000);
  free_qa_result(r, 0);
}

}  // namespace

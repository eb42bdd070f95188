// The concept search of a QASEARCH or CSEARCH request over one index: the
// question's concept automaton is built once per question, the documents
// where the question's words and the concepts share a sentence are scanned
// (at most QIX_CONCEPT_DOCUMENTS of them), the automaton runs over every
// context of each, and the answers found are ranked with their best
// documents into a QA result record.
#pragma once
#include <stdint.h>

struct ptr_pqueue;
struct qa_result;
struct qix;
struct qix_protocol_holder;
struct qix_query_context;
struct question_record;

// Most documents a concept search scans, and most concepts it counts.
constexpr uint32_t QIX_CONCEPT_DOCUMENTS = 1000;
constexpr uint32_t QIX_CONCEPT_COUNT = 1000;

// One ranked item: its key (higher ranks first; equal keys keep the earlier
// item) and what it stands for.
struct concept_rank_item {
  int32_t key;
  uint32_t order;    // arrival order, the tie break
  int32_t value[2];
};
static_assert(sizeof(concept_rank_item) == 16);

// Keeps the keep best of items[0..n) in heap (reset here) and writes to out,
// best first, those ranked from to keep - 1 (counting from 0). Returns how
// many were written: 0 when from >= keep.
uint32_t rank_window_qix(ptr_pqueue* heap, concept_rank_item* items, uint32_t n, uint32_t keep, uint32_t from,
                         concept_rank_item** out);

// Runs the concept search of q over index into r (answers and their
// documents, per the ranges copied into q). Returns 1; 0 with r empty after
// the index-fatal report "not enough context level\n" when the index keeps
// no concept annotations (context level below 3), after the reader's report
// of a context record that does not decode, or after a report when memory
// runs out. question_options is the question router (qis_router) or
// none; with its trace flag set, r's text becomes the automaton's listing,
// a rule of dashes and the transformation text, once the concept query is
// built; its qqd's concept markers are the table of concept sets, and with
// the concept-set switch the annotations are ranked over its concept tree
// into r's annotation state. holder may be none.
uint32_t run_concept_search_qix(qa_result* r, question_record* q, qix* index, void* question_options,
                                qix_protocol_holder* holder, qix_query_context* context);

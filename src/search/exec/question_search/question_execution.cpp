#include "search/exec/question_search/question_execution.h"

#include "search/exec/question_search/concept_search_run.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/question_search/question_query.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/concept_search.h"
#include "search/rank/result_set/result_set.h"
#include "containers/hash/hash_string.h"
#include "containers/string_map/ptr_pqueue.h"
#include "memory/mem/mem.h"
#include "search/qa/records/annotations.h"
#include "search/qa/records/qa_context.h"
#include "search/qa/records/question_record.h"
#include "search/qa/router/qis_router.h"
#include "search/qa/transform/transformation.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t NONE = 100000000;
constexpr int32_t END = 100000001;

void out_of_memory() { report_error_text(ERR_MEMORY, "out of memory"); }

int32_t int_at(const int_array* a, uint32_t i) { return a && i < a->size ? a->items[i] : 0; }
const char* text_at(const d_strings* l, uint32_t i) {
  const char* t = l && i < l->count ? get_d_strings(nullptr, l, i) : nullptr;
  return t ? t : "";
}

// A member of an index set leaves its answers in its own result for the
// set's merge: one entity per answer (text, count, documents found as its
// number), one item per shown document (matcher text, URL, stored text, its
// score as the number); the record's best score is the member's highest count.
void export_answers(qix_search_result* result, const qa_result* r) {
  qix_concept_search* c = (qix_concept_search*)result->concept_search;
  if (!c) return;
  clear_qix_concept_search(c);
  c->best_score = (float)r->highest;
  for (int32_t k = 0; k < r->answer_count; k++) {
    uint32_t a = (uint32_t)k;
    if (add_entity_qix_concept_search(c, text_at(r->answer_texts, a), (float)int_at(r->answer_counts, a),
                                      int_at(r->documents_found, a)) == NONE) {
      out_of_memory();
      return;
    }
    int32_t shown = int_at(r->documents_shown, a);
    for (int32_t d = 0; d < shown; d++) {
      uint32_t j = (uint32_t)d;
      const char* matcher = get_d_strings_2d(r->matcher_texts, a, j);
      const char* url = get_d_strings_2d(r->urls, a, j);
      const char* stored = get_d_strings_2d(r->stored_texts, a, j);
      if (!add_item_qix_concept_search(c, matcher ? matcher : "", url ? url : "", stored ? stored : "",
                                       get_int_array_2d(r->document_scores, a, j))) {
        out_of_memory();
        return;
      }
    }
  }
}

// One answer of the merge: the members' answers of one text.
struct merged_answer {
  int32_t count;     // summed over the members
  int32_t found;     // documents found, summed
  const qix_concept_search* from;  // where its text is
  uint32_t entity;
  uint32_t documents;  // items listed for it
};

// One document the members listed: its answer, member and item.
struct merged_document {
  uint32_t answer;
  uint32_t part;
  const qix_concept_search* from;
  uint32_t item;
};

}  // namespace

void run_question_request_qix(qix_search_result* result, qix_request* request, qix* index, void* question_options,
                              qix_protocol_holder* holder, qix_query_context* context) {
  if (!result || !request || !request->question || !index || !context) return;
  qix_question_query* qq = request->question;
  if (!qq->answers || !qq->question) return;
  reset_qa_result(qq->answers);
  // The QA context is made with the first question its query context runs.
  if (!context->qa_context && !(context->qa_context = new_qa_context())) {
    out_of_memory();
    return;
  }
  // A member of an index set ranks from the first answer and document: the
  // set's merge shows the window asked for.
  uint32_t member = request->search && request->search->internal ? 1 : 0;
  uint32_t from_a = qq->from_a, from_d = qq->from_d;
  if (member) qq->from_a = qq->from_d = 0;
  uint32_t prepared = prepare_question_query_qix(qq, index, context);
  qq->from_a = from_a;
  qq->from_d = from_d;
  if (!prepared) {
    out_of_memory();
    return;
  }
  question_record* q = qq->question;
  // A question without tokens is not searched: the result stays empty.
  if (!q->term_ids || !q->term_ids->size || get_int_array(q->term_ids, 0) == END) return;
  // The automaton is made for this question over this index's terms.
  if (q->transformation) q->transformation->built = 0;
  qis_router* router = (qis_router*)question_options;
  if (q->kind == QUESTION_KIND_ROUTE && router) {
    route_question_qis_router(q, router, (qa_context*)context->qa_context);
    if (q->kind != QUESTION_KIND_READY) return;
  } else if (q->kind != QUESTION_KIND_READY && q->kind != QUESTION_KIND_ROUTE) {
    return;
  }
  // Without a router a question is searched with the transformation it carries.
  if (!run_concept_search_qix(qq->answers, q, index, question_options, holder, context)) return;
  result->state = 1;
  if (member) export_answers(result, qq->answers);
}

void reset_question_result_qix(qix_search_result* result) {
  if (result && result->concept_search) clear_qix_concept_search((qix_concept_search*)result->concept_search);
}

void merge_question_results_qix(qix_search_result* result, qix_request* request, qix_query_context*) {
  if (!result || !request || !request->question || !request->question->answers) return;
  qix_question_query* qq = request->question;
  qa_result* r = qq->answers;
  reset_qa_result(r);
  uint32_t parts = result->merge_parts ? result->merge_count : 0;
  uint64_t entities = 0, items = 0;
  for (uint32_t p = 0; p < parts; p++) {
    qix_search_result* part = (qix_search_result*)get_ptr_array(result->merge_parts, p);
    const qix_concept_search* c = part ? (const qix_concept_search*)part->concept_search : nullptr;
    if (!c) continue;
    entities += c->entity_count;
    items += c->item_count;
  }
  if (!entities) return;
  if (entities >= NONE || items >= NONE) {
    out_of_memory();
    return;
  }
  merged_answer* answers = (merged_answer*)alloc_zeroed_mem(entities * sizeof(merged_answer));
  merged_document* documents = (merged_document*)alloc_mem((items ? items : 1) * sizeof(merged_document));
  concept_rank_item* ranked = (concept_rank_item*)alloc_mem((entities + items) * sizeof(concept_rank_item));
  concept_rank_item** shown = (concept_rank_item**)alloc_mem((entities + items) * sizeof(void*));
  hash_string* by_text = new_hash_string((uint32_t)entities, 0);
  // The ranking window sets the heap's order itself.
  ptr_pqueue* heap = new_ptr_pqueue(1, nullptr, nullptr, nullptr);
  uint32_t m = 0, n = 0, empty = NONE;
  bool ok = answers && documents && ranked && shown && by_text && heap;
  // The members' answers of one text are one answer: counts and documents found add up.
  for (uint32_t p = 0; ok && p < parts; p++) {
    qix_search_result* part = (qix_search_result*)get_ptr_array(result->merge_parts, p);
    const qix_concept_search* c = part ? (const qix_concept_search*)part->concept_search : nullptr;
    for (uint32_t e = 0; c && ok && e < c->entity_count; e++) {
      const char* text = text_at(c->names, e);
      // The table takes no empty key: the empty text has its own number.
      uint32_t a = *text ? find_hash_string(text, by_text) : empty;
      if (a >= NONE) {
        a = m++;
        answers[a].from = c;
        answers[a].entity = e;
        if (!*text) {
          empty = a;
        } else {
          uint32_t before = by_text->count;
          ok = set_hash_string(by_text, text, a) > before;
        }
      }
      float count = 0;
      get_float_array(c->scores, e, &count);
      answers[a].count += (int32_t)count;
      answers[a].found += int_at(c->numbers, e);
      uint32_t first = (uint32_t)int_at(c->first_items, e), listed = (uint32_t)int_at(c->item_counts, e);
      for (uint32_t i = first; i < first + listed && i < c->item_count; i++) {
        documents[n++] = {a, p, c, i};
        answers[a].documents++;
      }
    }
  }
  if (!ok) {
    out_of_memory();
  } else {
    for (uint32_t a = 0; a < m; a++) {
      ranked[a] = {answers[a].count, a, {(int32_t)a, 0}};
      if (answers[a].count > r->highest) r->highest = answers[a].count;
    }
    r->concept_number = (int32_t)m;
    uint32_t to = qq->to_a < m - 1 ? qq->to_a : m - 1;
    uint32_t count = rank_window_qix(heap, ranked, m, to + 1, qq->from_a, shown);
    // The shown answers' numbers, before the items are reused for documents.
    uint32_t* numbers = (uint32_t*)alloc_mem((uint64_t)(count ? count : 1) * sizeof(uint32_t));
    concept_rank_item* listed = ranked + entities;
    concept_rank_item** best = shown + entities;
    if (!numbers) {
      out_of_memory();
      count = 0;
    }
    for (uint32_t k = 0; k < count; k++) numbers[k] = (uint32_t)shown[k]->value[0];
    for (uint32_t k = 0; k < count; k++) {
      uint32_t a = numbers[k];
      const merged_answer& answer = answers[a];
      set_int_array(r->answer_concepts, k, (int32_t)a);
      set_int_array(r->answer_counts, k, answer.count);
      set_int_array(r->answer_thirds, k, 0);
      set_d_strings(r->answer_texts, k, text_at(answer.from->names, answer.entity));
      // Documents best first by score, ranks FROM_D to min(listed, TO_D) - 1.
      uint32_t d = 0;
      for (uint32_t i = 0; i < n; i++) {
        if (documents[i].answer != a) continue;
        listed[d] = {int_at(documents[i].from->item_numbers, documents[i].item), d, {(int32_t)i, 0}};
        d++;
      }
      uint32_t keep = d < qq->to_d ? d : qq->to_d;
      uint32_t docs = rank_window_qix(heap, listed, d, keep, qq->from_d, best);
      for (uint32_t j = 0; j < docs; j++) {
        const merged_document& doc = documents[best[j]->value[0]];
        set_int_array_2d(r->document_values, k, j, (int32_t)doc.part);
        set_int_array_2d(r->document_scores, k, j, best[j]->key);
        set_d_strings_2d(r->matcher_texts, k, j, text_at(doc.from->item_texts[0], doc.item));
        set_d_strings_2d(r->urls, k, j, text_at(doc.from->item_texts[1], doc.item));
        set_d_strings_2d(r->stored_texts, k, j, text_at(doc.from->item_texts[2], doc.item));
      }
      set_int_array(r->documents_shown, k, (int32_t)docs);
      set_int_array(r->documents_found, k, answer.found);
    }
    r->answer_count = (int32_t)count;
    free_mem(numbers);
  }
  free_ptr_pqueue(heap);
  free_hash_string(by_text);
  free_mem(answers);
  free_mem(documents);
  free_mem(ranked);
  free_mem(shown);
}

/*
 * Builds, grows and releases the storage a query execution keeps between requests, plus two small
 * holders, one for protocol settings and one for a string list. The constructor makes the
 * long-lived members up front, while result arrays, heaps and the feature set are made on demand
 * and then kept. What the accessors return stays owned by the context. An ensure call that has to
 * rebuild frees the old array first, so pointers from an earlier call are dead after it.
 */
#include "search/index/context/query_context.h"

#include "search/index/records/qix_context.h"
#include "search/exec/question_search/concept_query.h"
#include "search/rank/boolean_search/hit_pool.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/query/request/protocol_parsed.h"
#include "search/index/core/qix_loader.h"
#include "search/exec/engine/search_result.h"
#include "search/rank/result_set/ranking.h"
#include "search/query/languages/boolean_constraints.h"
#include "search/query/languages/bsearch_query.h"
#include "search/query/languages/int_constraints.h"
#include "search/query/sort_expr/sortexpr.h"
#include "search/query/languages/squery_clause.h"
#include "search/rank/boolean_search/feature_set.h"
#include "search/postings/cursors/vterm.h"
#include "containers/hash/hash_long.h"
#include "containers/pool/scratch_pool.h"
#include "containers/string_map/ptr_pqueue.h"
#include "containers/trie/byte_count_table.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "search/qa/records/qa_context.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/pool/pool.h"
#include "bitcodes/bit_vector/bit_vector.h"

namespace {

// The pool's memory goes only when last_release_pool reports the last release; otherwise the pool
// is left standing.
void free_object_pool(object_pool* pool, int32_t owner) {
  if (pool && last_release_pool(pool, owner)) free_record_pool(pool);
}

// Pointer and count are both cleared, so a rebuild that then runs out of memory leaves the context
// with no array instead of a dangling one.
void free_results(qix_query_context* c, int32_t owner) {
  if (!c->results) return;
  for (uint32_t i = 0; i < c->result_count; i++) free_qix_search_result(c->results[i], owner);
  free_mem(c->results);
  c->results = nullptr;
  c->result_count = 0;
}

void free_heaps(qix_query_context* c) {
  if (!c->heaps) return;
  for (uint32_t i = 0; i < c->heap_count; i++) free_ptr_pqueue(c->heaps[i]);
  free_mem(c->heaps);
  c->heaps = nullptr;
  c->heap_count = 0;
}

}  // namespace

qix_query_context* new_query_context_qix(void) {
  qix_query_context* c = (qix_query_context*)alloc_zeroed_mem(sizeof(qix_query_context));
  if (!c) return nullptr;
  uint32_t ok = 1;
  // ok drops to 0 at the first null and stays there. The remaining allocations still run, so one
  // that depends on an earlier one needs its own guard.
  auto made = [&](const void* p) { ok &= p != nullptr; };
  made(c->zeroed_pair = alloc_zeroed_mem(2 * sizeof(void*)));
  made(c->parsed = new_qix_protocol_parsed_obj());
  made(c->hit_heap = new_ptr_pqueue(10, nullptr, nullptr, nullptr));
  made(c->byte_counts = new_byte_count_table(100));
  int_array** arrays[] = {&c->doc_bool_terms, &c->token_starts, &c->token_ends, &c->match_first,
                          &c->match_last,     &c->term_ids,     &c->work[0],    &c->work[1],
                          &c->work[2],        &c->work[3],      &c->work[4]};
  for (int_array** a : arrays) made(*a = new_int_array(100));
  d_string** strings[] = {&c->group_marks, &c->further, &c->unit_text, &c->read_buffer, &c->folded};
  for (d_string** s : strings) made(*s = new_d_string(100));
  made(c->pools[0] = new_pool());
  made(c->pools[1] = new_pool());
  made(c->strings = new_d_strings(100));
  made(c->ids = new_hash_long(10000));
  made(c->term_pool = new_vterm_set());
  made(c->hit_pool = new_hit_pool_qix());
  made(c->lexer_run = new_qlex_run_context());
  made(c->bsearch_context = new_bsearch_query_expr_context());
  made(c->squery_context = new_embedded_bsearch_squery_context());
  made(c->blnconstr_context = new_boolean_constraints_context());
  made(c->node_pool = new_qix_filter_node_pool());
  // Built over node_pool, so it is skipped when the pool is missing; ok is already 0 in that case.
  if (c->node_pool) made(c->intconstr_context = new_int_constraints_context(c->node_pool));
  made(c->sortexpr_context = new_sortexpr_context_qix());
  made(c->pointers = new_ptr_array(8));
  made(c->bits = new_bit_vector(100));
  made(c->decoded = new_qix_context());
  made(c->scratch = new_scratch_pool());
  made(c->loader = new_loader_qix());
  made(c->regions[0] = new_plmr(100));
  made(c->regions[1] = new_plmr(100));
  made(c->string_holder = new_string_list_holder());
  made(c->query_bundle = new_qix_query_bundle());
  c->expansion_limit = 50;
  c->proximity_window = 0;
  if (!ok) {
    // Members that could not be made are still null from the zeroed allocation, so the ordinary
    // release also serves a partly built context.
    free_query_context_qix(c, 0);
    return nullptr;
  }
  return c;
}

void free_query_context_qix(qix_query_context* c, int32_t owner) {
  if (!c) return;
  free_mem(c->zeroed_pair);
  free_qix_protocol_parsed_obj(c->parsed, owner);
  free_results(c, owner);
  // The constructor does not make result or sort_state; they are null unless later work filled
  // them in.
  free_qix_search_result(c->result, owner);
  free_qix_sort_state((qix_sort_state*)c->sort_state);
  free_ptr_pqueue(c->hit_heap);
  free_heaps(c);
  free_array_pair(c->byte_counts);
  int_array* arrays[] = {c->doc_bool_terms, c->token_starts, c->token_ends, c->match_first, c->match_last,
                         c->term_ids,       c->work[0],      c->work[1],   c->work[2],     c->work[3],
                         c->work[4]};
  for (int_array* a : arrays) free_array(a);
  d_string* strings[] = {c->group_marks, c->further, c->unit_text, c->read_buffer, c->folded};
  for (d_string* s : strings) free_d_string(s);
  free_object_pool(c->pools[0], owner);
  free_object_pool(c->pools[1], owner);
  free_d_strings(c->strings, owner);
  if (c->ids) release_hash_long(c->ids, owner);
  free_vterm_set((vterm_set*)c->term_pool, owner);
  free_hit_pool_qix((qix_hit_pool*)c->hit_pool);
  if (c->lexer_run) free_qlex_run_context(c->lexer_run, owner);
  free_bsearch_query_expr_context((bsearch_query_context*)c->bsearch_context);
  free_embedded_bsearch_squery_context((embedded_bsearch_squery_context*)c->squery_context);
  free_boolean_constraints_context((boolean_constraints_context*)c->blnconstr_context);
  // Goes before node_pool, over which it was made.
  free_int_constraints_context((int_constraints_context*)c->intconstr_context);
  if (c->sortexpr_context) free_sortexpr_context_qix((sortexpr_context*)c->sortexpr_context);
  free_qix_filter_node_pool(c->node_pool);
  free_array(c->pointers);
  free_array(c->bits);
  free_qix_context(c->decoded);
  release_qix_feature_set((qix_feature_set*)c->feature_set, owner);
  if (c->scratch) release_scratch_pool(c->scratch, owner);
  // Made by run_local_search_qix when a full accumulator calls for a second pass, otherwise null.
  free_qix_search_result(c->second_result, owner);
  free_loader_qix(c->loader, owner);
  free_qix_query_bundle((qix_query_bundle*)c->query_bundle);
  // Made by the first question the context ran, under its own key.
  if (qa_context* qa = (qa_context*)c->qa_context) free_qa_context(qa, qa->owner);
  if (c->regions[0]) free_plmr(c->regions[0]);
  if (c->regions[1]) free_plmr(c->regions[1]);
  free_string_list_holder(c->string_holder);
  free_mem(c);
}

// Gives at least n results. With 4 held, asking for 3 returns the same array and result_count
// stays 4, so callers go by their own n; asking for 5 replaces the array. Reused results are not
// emptied here.
qix_search_result** ensure_search_results_qix_query_context(qix_query_context* c, uint32_t n) {
  if (c->results && c->result_count >= n) return c->results;
  free_results(c, 0);
  // With n of 0 one slot is still allocated, so a null return means failure and not an empty set.
  // The cast makes the size product 64-bit.
  qix_search_result** results = (qix_search_result**)alloc_zeroed_mem((uint64_t)(n ? n : 1) * sizeof(void*));
  if (!results) return nullptr;
  for (uint32_t i = 0; i < n; i++) {
    results[i] = new_qix_search_result();
    if (!results[i]) {
      // Only the first i results exist: if index 2 fails, 0 and 1 are freed. The context is
      // untouched until the array is complete.
      for (uint32_t k = 0; k < i; k++) free_qix_search_result(results[k], 0);
      free_mem(results);
      return nullptr;
    }
  }
  c->results = results;
  c->result_count = n;
  return results;
}

// capacity matters only when heaps are built. After capacity 5 with n 3, asking for capacity 9
// with n 2 returns the same heaps, still bounded at 5; asking for n 4 frees them and makes four
// with the new capacity.
ptr_pqueue** ensure_heaps_qix_query_context(qix_query_context* c, uint32_t capacity, uint32_t n) {
  if (c->heaps && c->heap_count >= n) return c->heaps;
  free_heaps(c);
  ptr_pqueue** heaps = (ptr_pqueue**)alloc_zeroed_mem((uint64_t)(n ? n : 1) * sizeof(void*));
  if (!heaps) return nullptr;
  for (uint32_t i = 0; i < n; i++) {
    heaps[i] = new_ptr_pqueue(capacity, nullptr, nullptr, nullptr);
    if (!heaps[i]) {
      for (uint32_t k = 0; k < i; k++) free_ptr_pqueue(heaps[k]);
      free_mem(heaps);
      return nullptr;
    }
  }
  c->heaps = heaps;
  c->heap_count = n;
  return heaps;
}

void* get_term_pool_qix_query_context(qix_query_context* c) { return c->term_pool; }

// The context has one set, emptied on each later call, so what a caller gathered is lost once the
// set is asked for again. If making it fails, null is stored and the next call tries again.
void* get_feature_set_qix_query_context(qix_query_context* c) {
  if (c->feature_set) {
    clear_qix_feature_set((qix_feature_set*)c->feature_set);
    return c->feature_set;
  }
  c->feature_set = new_qix_feature_set(1000);
  return c->feature_set;
}

string_list_holder* get_string_list_qix_query_context(qix_query_context* c) { return c->string_holder; }

// The question-answering context is made here once its records exist; until
// then there is no template workspace to reach.
void* get_qa_facts_qix_query_context(qix_query_context*) { return nullptr; }
void* get_qa_fact_workspace_qix_query_context(qix_query_context*) { return nullptr; }
void* get_qa_trace_qix_query_context(qix_query_context*) { return nullptr; }

// The value is stored even while there is no question-answering context, in which case the return
// is null.
void* set_qa_trace_flag_qix_query_context(qix_query_context* c, uint32_t value) {
  c->qa_trace = value;
  return c->qa_context;
}

// ---- protocol holder

qix_protocol_holder* new_protocol_holder_qix(void) {
  qix_protocol_holder* h = (qix_protocol_holder*)alloc_zeroed_mem(sizeof(qix_protocol_holder));
  if (!h) return nullptr;
  h->text = new_d_string(100);
  if (!h->text) {
    free_mem(h);
    return nullptr;
  }
  h->first = 1;
  // The same 50 and 0 a new query context starts with as expansion_limit and proximity_window.
  h->limit = 50;
  h->window = 0;
  return h;
}

void free_protocol_holder_qix(qix_protocol_holder* h) {
  if (!h) return;
  free_d_string(h->text);
  free_mem(h);
}

// Stores by position: with 8-byte pointers, index 5 is byte 40 and index 6 below is byte 48. The
// record has to share qix_protocol_holder's layout, because void* hides its type from the
// compiler.
void set_sixth_member(void* record, void* value) { ((void**)record)[5] = value; }
void set_seventh_member(void* record, void* value) { ((void**)record)[6] = value; }
// Byte 56 follows seven 8-byte slots. Only 4 bytes are written, so the word at 60 keeps its value.
void set_eighth_member(void* record, uint32_t value) { *(uint32_t*)((char*)record + 56) = value; }

// ---- string list holder

string_list_holder* new_string_list_holder(void) {
  string_list_holder* h = (string_list_holder*)alloc_zeroed_mem(sizeof(string_list_holder));
  if (!h) return nullptr;
  h->list = new_d_strings(100);
  if (!h->list) {
    free_mem(h);
    return nullptr;
  }
  return h;
}

void free_string_list_holder(string_list_holder* h) {
  if (!h) return;
  free_d_strings(h->list, 0);
  free_mem(h);
}

// Returns the same list, emptied for refilling. The holder's count is separate from the list's
// own, so both are set back. h must not be null.
d_strings* clear_string_list_holder(string_list_holder* h) {
  h->count = 0;
  clear_d_strings(h->list);
  return h->list;
}

// Bounds go by the list's own count, not h->count: with two strings held, index 1 gives the second
// and index 2 gives null.
const char* get_string_list_holder(string_list_holder* h, uint32_t i) {
  if (!h || !h->list || i >= h->list->count) return nullptr;
  return get_d_strings(nullptr, h->list, i);
}

/*
 * Makes, resets and frees the record that holds the settings and terms of one search request, and
 * readies those terms for the index sets. The containers are allocated once, and a reset empties
 * them or zeroes their counts, so one record can serve request after request. ORs are kept as term
 * numbers with weights and groups in parallel arrays, and the numbers point into the query's term
 * set, so the two must be cleared together. The kind and the terms have to be in place before the
 * terms are prepared, since the kind decides which of them are looked up.
 */
#include "search/query/search_query/search_query.h"

#include "search/index/doc_values/auth_set.h"
#include "search/index/doc_values/qix_doc_access.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/postings/filter/doc_filter.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_index_sets.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "containers/hash/hash_string.h"
#include "containers/trie/byte_count_table.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Stands for no value in concept_return, both in a new query and after a reset, so a test for an
// unset value must compare with this number and not with 0.
constexpr uint32_t NONE = 100000000;

// The text members, in one place for making, emptying and freeing.
constexpr size_t TEXTS[] = {
    offsetof(qix_search_query, sort_field),       offsetof(qix_search_query, request_text),
    offsetof(qix_search_query, url),              offsetof(qix_search_query, query_text),
    offsetof(qix_search_query, type_marks),       offsetof(qix_search_query, isearch_terms),
    offsetof(qix_search_query, dump_field),       offsetof(qix_search_query, dump_term),
    offsetof(qix_search_query, index_prefix),     offsetof(qix_search_query, clustering_field),
    offsetof(qix_search_query, reldoc_query_field), offsetof(qix_search_query, reldoc_query),
    offsetof(qix_search_query, reldoc_constraints), offsetof(qix_search_query, session_key),
};

// Returns a reference to the member pointer itself, so the constructor can assign through it. The
// offset must come from TEXTS, as the cast is right just for d_string pointers.
d_string*& text_at(qix_search_query* q, size_t offset) { return *(d_string**)((char*)q + offset); }

void set_concordance_defaults(qix_search_query* q) {
  q->ccd_line_width = 72;
  q->ccd_prev_words = 3;
  q->ccd_next_words = 5;
  q->ccd_nb_shown = 3;
  q->ccd_max_lines = 9;
  q->ccd_max_lines_per_word = 4;
  q->ccd_disp = 1;
}

}  // namespace

qix_search_query* new_qix_search_query(void) {
  qix_search_query* q = (qix_search_query*)alloc_zeroed_mem(sizeof(qix_search_query));
  if (!q) return nullptr;
  uint32_t ok = 1;
  // Notes a failed allocation and lets the rest go on, so there is a single cleanup at the end.
  // The zeroed memory keeps the members not set here at 0 or null.
  auto made = [&](const void* p) { ok &= p != nullptr; };
  made(q->filter = new_qix_term_filter());
  made(q->terms = new_vterm_set());
  made(q->or_terms = new_int_array(16));
  made(q->or_weights = new_float_array(16));
  made(q->or_groups = new_int_array(16));
  made(q->blnrtn = new_d_strings(16));
  made(q->blnsort = new_int_array(16));
  made(q->blnfbal = new_float_array(16));
  made(q->display_groups = new_int_array(16));
  made(q->display_counts = new_byte_count_table(100));
  made(q->type_names = new_ml_hash_string());
  made(q->field_weights = new_float_array(16));
  made(q->global_ft = new_int_array(16));
  made(q->reldoc_field_ids = new_hash_string(100, 0));
  made(q->reldoc_field_numbers = new_int_array(16));
  made(q->reldoc_field_third = new_d_strings(16));
  made(q->reldoc_field_fourth = new_d_strings(16));
  made(q->reldoc_ignored = new_hash_string(100, 0));
  for (size_t at : TEXTS) made(text_at(q, at) = new_d_string(100));
  // The reset does not touch this one, so a later change to it outlives the request that made it.
  q->display_counting = 1;
  q->concept_return = NONE;
  set_concordance_defaults(q);
  if (!ok) {
    free_qix_search_query(q, 0);
    return nullptr;
  }
  return q;
}

void free_qix_search_query(qix_search_query* q, int32_t owner) {
  if (!q) return;
  free_qix_term_filter(q->filter);
  free_vterm_set(q->terms, owner);
  free_array(q->or_terms);
  free_array(q->or_weights);
  free_array(q->or_groups);
  free_d_strings(q->blnrtn, owner);
  free_array(q->blnsort);
  free_array(q->blnfbal);
  free_array(q->display_groups);
  free_array_pair(q->display_counts);
  free_ml_hash_string(q->type_names);
  free_array(q->field_weights);
  free_array(q->global_ft);
  // The release call is kept from a null table, which is possible here because the constructor
  // also comes this way after a failed allocation.
  if (q->reldoc_field_ids) release_hash_string(q->reldoc_field_ids, owner);
  free_array(q->reldoc_field_numbers);
  free_d_strings(q->reldoc_field_third, owner);
  free_d_strings(q->reldoc_field_fourth, owner);
  if (q->reldoc_ignored) release_hash_string(q->reldoc_ignored, owner);
  for (size_t at : TEXTS) free_d_string(text_at(q, at));
  free_mem(q);
}

void reset_qix_search_query(qix_search_query* q) {
  if (!q) return;
  q->kind = SEARCH_QUERY_NONE;
  q->internal = 0;
  reset_qix_term_filter(q->filter);
  clear_vterm_set(q->terms);  // the ORs and the root of the last request went with it
  // The OR arrays keep their old entries; the zero count puts them out of reach, and new ORs
  // overwrite them from slot 0.
  q->or_count = 0;
  q->group_count = 0;
  q->from = 0;
  q->to = 10;
  q->sort = 0;
  q->blndisp = 0;
  q->blnrtn_count = 0;
  clear_d_strings(q->blnrtn);
  q->blnsort_count = 0;
  q->blnfbal_count = 0;
  q->ping = 0;
  q->display_group_count = 0;
  clear_byte_count_table(q->display_counts);
  q->getdoc = 0;
  q->language = 0;
  if (q->type_names) clear_ml_hash_string(q->type_names);
  q->squery_variant = 0;
  q->time_sampling = 0;
  q->isearch = 0;
  q->concept_return = NONE;
  q->nb_concept_return = 0;
  // Only a QUERY or SQUERY text sets it: a request without one (a BSEARCH)
  // would otherwise be answered with the spelling and mapping alerts of the
  // request before it.
  reset_d_string(q->query_text);
  for (float& w : q->rel) w = 0;
  q->field_weights_flag = 0;
  q->global_ft_count = 0;
  // A request that names no index must not load the one the last request named.
  reset_d_string(q->index_prefix);
  set_concordance_defaults(q);
  q->reldoc = 0;
  q->stats_reply = 0;
  // A RELDOC adds to these; what an earlier one left would join it.
  clear_hash_string(q->reldoc_field_ids);
  clear_d_strings(q->reldoc_field_third);
  clear_d_strings(q->reldoc_field_fourth);
  q->reldoc_field_count = 0;
  clear_hash_string(q->reldoc_ignored);
  q->reldoc_from = q->reldoc_to = q->reldoc_fromdate = q->reldoc_todate = 0;
  // The pointer is dropped without a free, here as in free_qix_search_query, so this record does
  // not release what it points to.
  q->sortexpr = nullptr;
  q->type_query_and = 0;
  q->auth_pass = 0;
  q->authorized_run = 0;
}

namespace {

// The term numbered n of the query's set, or none.
vterm* term_at(qix_search_query* q, uint32_t n) {
  // A negative number cast to unsigned becomes huge, -1 turning into 4294967295, and so fails this
  // range check too.
  if (!q->terms || n >= q->terms->count) return nullptr;
  return (vterm*)get_ptr_array(q->terms->vterms, n);
}

}  // namespace

void prepare_query_terms_qix(qix_search_query* q) {
  if (!q) return;
  if (q->kind == SEARCH_QUERY_FSEARCH) {
    for (uint32_t i = 0; i < q->or_count; i++) {
      vterm* v = term_at(q, (uint32_t)get_int_array(q->or_terms, i));
      if (v) prepare_for_index_sets_vterm(v);
    }
  } else if (q->kind == SEARCH_QUERY_BSEARCH) {
    vterm* v = term_at(q, q->root_term);
    if (v) prepare_for_index_sets_vterm(v);
  }
}

uint32_t add_or_term_qix_search_query(qix_search_query* q, vterm* term, float weight, uint32_t group) {
  if (!q || !term) return 0;
  uint32_t n = q->or_count;
  // All three arrays are written at slot n before the count rises. If one write fails the count
  // stays, and the next call overwrites that slot, so the arrays stay in step.
  if (!set_int_array(q->or_terms, n, (int32_t)term->id) || !set_float_array(q->or_weights, n, weight) ||
      !set_int_array(q->or_groups, n, (int32_t)group))
    return 0;
  q->or_count++;
  // The term holds one group, so adding it again under another group replaces this value, while
  // or_groups keeps both.
  term->group = (int32_t)group;
  return 1;
}

uint32_t needs_authorization_qix_search_query(qix_search_query* q, qix* index) {
  // The index is asked just when the filter has an authorization set in use; without one the
  // answer is 0 whatever the index holds.
  if (!q || !q->filter->auth || !q->filter->auth->in_use) return 0;
  return has_doc_access_data_qix(index) ? 1 : 0;
}

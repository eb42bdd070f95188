/*
 * Ranks a list of hits by the query's sort method and copies the best of them into the columns of
 * a search result. sort_results_qix picks the method, a kernel lays out one key per hit and keeps
 * the best hit numbers in a bounded queue, and fill_from_cells reads each document's values in
 * that order. Key buffer, queue and scratch strings live in the sort state of the query context
 * and are reused by each ranking, so one context can serve only one ranking at a time.
 * sort_results_qix creates that state; the kernels read it without checking.
 */
#include "search/rank/result_set/ranking.h"

#include <math.h>
#include <string.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/doc_values/qix_sort_values.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/rank/concordance/concordance.h"
#include "search/rank/bool_display/bool_display.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/concept_return.h"
#include "search/rank/result_set/ranking_keys.h"
#include "search/rank/result_set/result_set.h"
#include "search/rank/boolean_search/feature_set.h"
#include "search/rank/boolean_search/result_list.h"
#include "search/query/sort_expr/sortexpr.h"
#include "containers/hash/hash_string.h"
#include "containers/heap/pqueue.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

using namespace ranking_keys;

// The chain stops at the first allocation that fails. Since the struct starts zeroed, the members
// not reached are null, which lets free_qix_sort_state clean up a half-built state.
qix_sort_state* new_qix_sort_state(void) {
  qix_sort_state* s = (qix_sort_state*)alloc_zeroed_mem(sizeof(qix_sort_state));
  if (!s) return nullptr;
  bool ok = (s->queue = new_pqueue(10, nullptr)) && (s->keys = new_d_string(100)) &&
            (s->merge_parts = new_int_array(100)) && (s->merge_entries = new_int_array(100)) &&
            (s->field = new_d_string(100)) && (s->text = new_d_string(100)) &&
            (s->spare_term_texts = new_d_strings(100)) && (s->spare_term_counts = new_int_array(100)) &&
            (s->expr_hits = (sortexpr_hits*)alloc_zeroed_mem(sizeof(sortexpr_hits))) &&
            (s->expr_hits->first = new_d_string(100)) && (s->expr_hits->second = new_d_string(100)) &&
            (s->names = new_hash_string(100, 0));
  if (!ok) {
    free_qix_sort_state(s);
    return nullptr;
  }
  return s;
}

void free_qix_sort_state(qix_sort_state* s) {
  if (!s) return;
  free_pqueue(s->queue);
  d_string* strings[] = {s->keys, s->field, s->text};
  for (d_string* t : strings)
    if (t) free_d_string(t);
  int_array* ints[] = {s->merge_parts, s->merge_entries, s->spare_term_counts};
  for (int_array* a : ints)
    if (a) free_array(a);
  if (s->spare_term_texts) free_d_strings(s->spare_term_texts, 0);
  free_hash_string(s->names);
  // expr_hits owns two strings, which have to go before the struct that holds their pointers.
  if (s->expr_hits) {
    if (s->expr_hits->first) free_d_string(s->expr_hits->first);
    if (s->expr_hits->second) free_d_string(s->expr_hits->second);
    free_mem(s->expr_hits);
  }
  free_mem(s);
}

// The state is made on first use and then kept in the context. After a failure the member stays
// null, so the error is reported, null is returned and the next call tries again.
qix_sort_state* get_sort_state_qix(qix_query_context* c) {
  if (!c->sort_state) c->sort_state = new_qix_sort_state();
  if (!c->sort_state) report_error_text(ERR_MEMORY, "no memory for the sort state");
  return (qix_sort_state*)c->sort_state;
}

namespace {

// The hit list's view that the expression comparison reads through.
struct hit_view {
  qix_result_list* hits;
  qix* index;
  const float* x;
  const float* y;
  const uint32_t* dates;
};

// The record of one hit for ranking by expression. The comparison receives nothing but two record
// pointers, so each record carries the expression and the accessors along with its hit number.
struct expr_hit {
  const sortexpr_node* node;
  uint32_t pos;
  uint32_t pad12;
  sortexpr_hits* accessors;
};

uint32_t hit_date(const uint32_t* dates, uint32_t doc) { return dates ? dates[doc] : 0; }

// The flags form a table of characters with flag_width columns, one row per hit. With a width of
// 4, hit 2 starts at byte 8, and a row of 1011 counts as 3. The offset is computed in 64 bits,
// because hits times width can exceed 32 bits.
uint32_t count_flags(const qix_result_list* l, uint32_t h) {
  if (!l->flags || !l->flag_width) return 0;
  const char* row = l->flags->buf + (uint64_t)h * l->flag_width;
  uint32_t n = 0;
  for (uint32_t k = 0; k < l->flag_width; k++) n += row[k] == '1';
  return n;
}

double view_score(void* data, const void* hit) {
  const hit_view* v = (const hit_view*)data;
  return v->hits->scores[((const expr_hit*)hit)->pos];
}
double view_date(void* data, const void* hit) {
  const hit_view* v = (const hit_view*)data;
  return hit_date(v->dates, v->hits->docs[((const expr_hit*)hit)->pos]);
}
uint32_t view_doc(void* data, const void* hit) {
  return ((const hit_view*)data)->hits->docs[((const expr_hit*)hit)->pos];
}
const char* view_info_field(void* data, uint32_t doc, const char* name, d_string* out) {
  return get_doc_info_field_qix(out, ((const hit_view*)data)->index, doc, name);
}
uint32_t view_coordinates(void* data, uint32_t doc, double* x, double* y) {
  const hit_view* v = (const hit_view*)data;
  // Without both coordinate tables the function returns 0 and leaves x and y unwritten, so a
  // caller must test the result first.
  if (!v->x || !v->y) return 0;
  *x = v->x[doc];
  *y = v->y[doc];
  return 1;
}
double view_term_count(void* data, const void* hit) {
  return ((const hit_view*)data)->hits->matched[((const expr_hit*)hit)->pos];
}
double view_field_count(void* data, const void* hit) {
  return count_flags(((const hit_view*)data)->hits, ((const expr_hit*)hit)->pos);
}
// which selects proximity (0), position (1), density (2) or freshness (3). Freshness is stored per
// hit, so it is read by h before the entry check. The other three are stored per feature entry,
// and a hit whose entry number is not below the set's count gets 0.
float feature_of(const qix_result_list* l, uint32_t h, uint32_t which) {
  const qix_feature_set* s = l->features;
  uint32_t x = l->feature_entries ? l->feature_entries[h] : 100000000;
  if (which == 3) return s ? l->freshness[h] : 0;
  if (!s || x >= s->count) return 0;
  const float* items[] = {s->proximity_items, s->position_items, s->density_items};
  return items[which] ? items[which][x] : 0;
}
double view_feature(void* data, const void* hit, uint32_t which) {
  return feature_of(((const hit_view*)data)->hits, ((const expr_hit*)hit)->pos, which);
}

int32_t compare_expr_hits(const void* a, const void* b) {
  const expr_hit* x = (const expr_hit*)a;
  int32_t c = compare_sortexpr_hits_qix(x->node, a, b, x->accessors);
  if (c) return c;
  // Equal hits are ordered by record address. The records lie in one array in hit order, so the
  // lower address is the earlier hit and the order is the same on each run.
  return earlier_first(a, b);
}

// State 0 marks a result without a ranking; gathering for a merge passes over such a part.
void empty_window(qix_search_result* r) {
  r->entry_count = 0;
  r->state = 0;
}

// The integer keys of one hit in table order.
struct hit_values {
  uint32_t count, date, flags, field, second;
  float score;
};


// Builds one fixed record per hit from the components chosen, pushes it, and fills.
enum component : uint8_t { C_COUNT, C_DATE, C_FLAGS, C_FIELD, C_SECOND, C_SCORE };
// The parts are the key cells in order of weight, four bytes each. Their number and kinds must
// agree with the spec, because the spec's select reads the cells that rank_fixed writes from this
// list.
struct method_plan {
  uint32_t spec;        // index into KEY_SPECS
  uint8_t n;
  component parts[3];
};

// Fills r from the queue's cells as order_cells left them, best first, then
// zeroes the cells.
void fill_from_cells(qix_search_result* r, qix_result_list* hits, qix_search_query* q, qix* index,
                     qix_query_context* context, uint32_t n) {
  qix_sort_state* s = (qix_sort_state*)context->sort_state;
  pqueue* queue = s->queue;
  const float* xs = get_doc_x_coords_qix(index);
  const float* ys = get_doc_y_coords_qix(index);
  const float* zs = get_doc_z_coords_qix(index);
  const uint32_t* dates = get_doc_dates_qix(index);
  const uint32_t* seconds = get_doc_second_values_qix(index);
  // Only methods 16 to 19 report second values; for the others the column is filled with 0.
  bool want_seconds = seconds && q->sort >= 16 && q->sort <= 19;
  bool want_bool = q->blndisp && !q->auth_pass;
  bool want_ccd = q->ccd_disp && !q->auth_pass;
  r->entry_count = n;
  for (uint32_t rank = 0; rank < n; rank++) {
    // The queue's cells are numbered from 1, so rank 0 is in cell 1. A cell holds the position in
    // the hit list, not the document number.
    uint32_t h = queue->keys[rank + 1];
    uint32_t doc = hits->docs[h];
    set_int_array(r->ids, rank, (int32_t)doc);
    set_float_array(r->scores, rank, hits->scores[h]);
    set_float_array(r->x, rank, xs ? xs[doc] : 0);
    set_float_array(r->y, rank, ys ? ys[doc] : 0);
    set_float_array(r->z, rank, zs ? zs[doc] : 0);
    // Methods 11, 21 and 26 overwrite the hits' scores with values of their own. kept_scores is a
    // separate array that is not changed here, and it goes into details[0]; the four features
    // follow in details[1] to details[4].
    set_float_array(r->details[0], rank, hits->kept_scores ? hits->kept_scores[h] : 0);
    for (uint32_t i = 0; i < 4; i++) set_float_array(r->details[i + 1], rank, feature_of(hits, h, i));
    set_int_array(r->flag_counts, rank, (int32_t)count_flags(hits, h));
    set_int_array(r->dates, rank, (int32_t)hit_date(dates, doc));
    set_int_array(r->counts, rank, (int32_t)hits->matched[h]);
    set_d_strings(r->infos, rank, get_doc_info_qix(s->text, index, doc));
    const char* url = get_doc_url_qix(index, doc);
    set_d_strings(r->urls, rank, url ? url : "");
    // The payload selection is not part of the search query, so no payload is copied.
    set_d_strings(r->payloads, rank, "");
    set_int_array(r->payload_counts, rank, 0);
    // s->text still holds what the row's last use left in it. Without this reset, a query that
    // wants no Boolean text would get the document's info text in that column.
    set_d_string(s->text, "");
    if (want_bool) get_doc_bool_terms_text_qix(s->text, index, doc);
    set_d_strings(r->bool_texts, rank, s->text->buf);
    set_d_string(s->text, "");
    if (want_ccd) get_concordance_qix_concordance_2(s->text, doc, index, q, context);
    // Written even when no concordance is wanted, so a reused result keeps no text from an earlier
    // ranking in this row.
    set_d_strings(r->concordances, rank, s->text->buf);
    set_int_array(r->second_values, rank, want_seconds ? (int32_t)seconds[doc] : 0);
  }
  clear_ordered_cells(queue, n);
  // Set even when n is 0: a ranking that found nothing is still a ranked result, unlike one left
  // by empty_window.
  r->state = 1;
}

// Fills r from the queue ordered by a known key spec.
void fill_by_spec(qix_search_result* r, qix_result_list* hits, qix_search_query* q, qix* index,
                  qix_query_context* context, uint32_t spec) {
  uint32_t n = KEY_SPECS[spec].order(((qix_sort_state*)context->sort_state)->queue);
  fill_from_cells(r, hits, q, index, context, n);
}

}  // namespace

// For a queue that is already filled and whose comparison is known only as a pointer. The cells
// must hold positions in hits, and the sort state must exist.
void fill_result_set_qix(qix_search_result* r, qix_result_list* hits, qix_search_query* q, qix* index,
                         qix_query_context* context) {
  pqueue* queue = ((qix_sort_state*)context->sort_state)->queue;
  uint32_t n = order_cells(queue, through_pointer{queue->compare});
  fill_from_cells(r, hits, q, index, context, n);
}

namespace {

// Keys of one hit from its components. Fields come from the STFD info line.
uint32_t field_value(qix_sort_state* s, qix* index, const qix_search_query* q, uint32_t doc) {
  const char* name = q->sort_field ? q->sort_field->buf : "";
  // s->field is scratch space shared by all hits, so the value is turned into its integer key
  // before the next hit overwrites it.
  return parse_int_key(get_doc_info_field_qix(s->field, index, doc, name));
}

// Lays out one record of plan.n cells per hit, then lets the spec's select choose the window. With
// three parts the stride is 12, so the second cell of hit 5 is at byte 5 * 12 + 4 = 64. The heap
// follows the records in the same buffer.
void rank_fixed(qix_search_result* r, qix_result_list* l, qix_search_query* q, qix* index,
                qix_query_context* context, const method_plan& plan) {
  qix_sort_state* s = (qix_sort_state*)context->sort_state;
  const key_spec& spec = KEY_SPECS[plan.spec];
  uint32_t stride = 4u * plan.n;
  uint32_t window = window_of(q->to, l->count);
  uint64_t heap_at = heap_offset((uint64_t)stride * l->count);
  // Records and heap are requested together, because a second request could move the buffer and
  // leave buf pointing at the old place.
  uint8_t* buf = key_buffer(s, heap_at + heap_bytes(window));
  if (!buf) return empty_window(r);
  start_queue(s, spec.compare, window);
  const uint32_t* dates = get_doc_dates_qix(index);
  const uint32_t* seconds = get_doc_second_values_qix(index);
  const uint32_t* docs = l->docs;
  const uint32_t n = l->count;
  // One key cell at a time over all hits: tight loops, one source each.
  for (uint32_t i = 0; i < plan.n; i++) {
    uint8_t* cell = buf + 4 * i;
    switch (plan.parts[i]) {
      case C_COUNT:
        for (uint32_t h = 0; h < n; h++) put_u32(cell + (uint64_t)h * stride, l->matched[h]);
        break;
      case C_DATE:
        // Without a date table all hits get the key 0, so this cell ties and the remaining keys
        // decide.
        for (uint32_t h = 0; h < n; h++) put_u32(cell + (uint64_t)h * stride, dates ? dates[docs[h]] : 0);
        break;
      case C_FLAGS:
        for (uint32_t h = 0; h < n; h++) put_u32(cell + (uint64_t)h * stride, count_flags(l, h));
        break;
      case C_FIELD:
        for (uint32_t h = 0; h < n; h++) put_u32(cell + (uint64_t)h * stride, field_value(s, index, q, docs[h]));
        break;
      case C_SECOND:
        for (uint32_t h = 0; h < n; h++) put_u32(cell + (uint64_t)h * stride, seconds ? seconds[docs[h]] : 0);
        break;
      case C_SCORE:
        for (uint32_t h = 0; h < n; h++) put_f32(cell + (uint64_t)h * stride, l->scores[h]);
        break;
    }
  }
  // select returns how many hits it kept, and exactly that many rows are filled.
  uint32_t kept = spec.select(s->queue, buf, stride, n, (heap_entry*)(buf + heap_at));
  fill_from_cells(r, l, q, index, context, kept);
}

// Methods whose key is the hit's own score cell.
void rank_score_cells(qix_search_result* r, qix_result_list* l, qix_search_query* q, qix* index,
                      qix_query_context* context, uint32_t spec) {
  qix_sort_state* s = (qix_sort_state*)context->sort_state;
  uint32_t window = window_of(q->to, l->count);
  // Only the heap needs space here. The score array itself serves as the key table, with one float
  // as its stride.
  heap_entry* heap = (heap_entry*)key_buffer(s, heap_bytes(window));
  if (!heap) return empty_window(r);
  start_queue(s, KEY_SPECS[spec].compare, window);
  uint32_t kept = KEY_SPECS[spec].select(s->queue, (const uint8_t*)l->scores, sizeof(float), l->count, heap);
  fill_from_cells(r, l, q, index, context, kept);
}

// Methods 21 and 26 need both coordinate tables and both LOC_X and LOC_Y.
bool distances(qix_result_list* l, qix_search_query* q, qix* index, bool great_circle) {
  const float* xs = get_doc_x_coords_qix(index);
  const float* ys = get_doc_y_coords_qix(index);
  const qix_term_filter* f = q->filter;
  // Checked before any score is changed, so a refused request leaves the hit list as it was.
  if (!xs || !ys || !f || !f->has_loc_x || !f->has_loc_y) {
    report_error_text(ERR_ERROR, "ERROR CODE 43897560: this sort method is not supported for the index");
    return false;
  }
  for (uint32_t h = 0; h < l->count; h++) {
    // The distance replaces the hit's score. It is therefore the sort key and also what the result
    // reports as the score.
    uint32_t doc = l->docs[h];
    l->scores[h] = great_circle ? great_circle_miles(f->loc_x, f->loc_y, xs[doc], ys[doc])
                                : planar_distance_sq(f->loc_x, f->loc_y, xs[doc], ys[doc]);
  }
  return true;
}

// Ranks by comparing hits through the query's sort expression, which has no fixed key to store.
// The expression fetches its values through the accessor table, whose data pointer leads to view.
void rank_by_expression(qix_search_result* r, qix_result_list* l, qix_search_query* q, qix* index,
                        qix_query_context* context) {
  qix_sort_state* s = (qix_sort_state*)context->sort_state;
  // Space for one record per hit is reserved up front, since the queue compares records by address
  // and they must not move once pushed.
  expr_hit* recs = (expr_hit*)key_buffer(s, (uint64_t)sizeof(expr_hit) * l->count);
  if (!recs) return empty_window(r);
  hit_view view = {l, index, get_doc_x_coords_qix(index), get_doc_y_coords_qix(index), get_doc_dates_qix(index)};
  sortexpr_hits* a = s->expr_hits;
  a->data = &view;
  a->score = view_score;
  a->date = view_date;
  a->doc = view_doc;
  a->info_field = view_info_field;
  a->coordinates = view_coordinates;
  a->term_count = view_term_count;
  a->field_count = view_field_count;
  a->feature = view_feature;
  const qix_term_filter* f = q->filter;
  // A location counts only when both coordinates were given. Without a filter they are set to 0,
  // so values from an earlier query in the same state are not left behind.
  a->has_location = f && f->has_loc_x && f->has_loc_y;
  a->loc_x = f ? f->loc_x : 0;
  a->loc_y = f ? f->loc_y : 0;
  start_queue(s, compare_expr_hits, window_of(q->to, l->count));
  inlined<compare_expr_hits> compare;
  for (uint32_t h = 0; h < l->count; h++) {
    // The record must be complete before its push, because the push may compare it at once.
    recs[h] = {q->sortexpr, h, 0, a};
    push_cells(s->queue, h, &recs[h], compare);
  }
  fill_from_cells(r, l, q, index, context, order_cells(s->queue, compare));
  // view lives on this function's stack, while the accessor table stays in the sort state. The
  // pointer may be dropped only here, after order_cells has made the last comparison.
  a->data = nullptr;
}

}  // namespace

void rank_by_info_text_qix(qix_search_result* r, qix_result_list* l, qix_search_query* q, qix* index,
                           qix_query_context* context) {
  rank_by_info_text_and_date_qix(r, l, q, index, context);
}

// Both text kernels: methods 8 and 9 store the text alone, 12 and 13 the text, its
// NUL and the date. The records are all written (the buffer may move while it
// grows) before the first push, so no pushed record ever moves.
void rank_by_info_text_and_date_qix(qix_search_result* r, qix_result_list* l, qix_search_query* q, qix* index,
                                    qix_query_context* context) {
  qix_sort_state* s = (qix_sort_state*)context->sort_state;
  bool with_date = q->sort == 12 || q->sort == 13;
  const char* name = q->sort_field ? q->sort_field->buf : "";
  const uint32_t* dates = get_doc_dates_qix(index);
  d_string* keys = s->keys;
  set_len_d_string(keys, 0);
  uint64_t at = 0;
  for (uint32_t h = 0; h < l->count; h++) {
    uint32_t doc = l->docs[h];
    // The value is copied once, from the info text straight into its record.
    uint64_t n = 0;
    const char* text = find_doc_info_field_qix(index, doc, name, &n);
    // A document without the field gets an empty text as its key and still takes part in the
    // ranking.
    if (!text) n = 0;
    // A record is the text, its NUL and, for methods 12 and 13, four date bytes. The text cheap
    // takes 5 + 1 + 4 = 10 bytes, or 6 without the date.
    uint64_t end = at + n + 1 + (with_date ? 4 : 0);
    // The capacity has to exceed end, not just reach it, as one more NUL is written after the last
    // record.
    if (keys->capacity <= end && !reserve_factor_d_string(keys, end + 1, 2.0f)) {
      report_error_text(ERR_MEMORY, "no memory for the sort keys");
      return empty_window(r);
    }
    // Computed after the reservation, which may have moved the buffer; at is an offset and stays
    // valid.
    char* record = keys->buf + at;
    if (n) memcpy(record, text, n);
    record[n] = 0;
    if (with_date) {
      uint32_t date = hit_date(dates, doc);
      // Copied as bytes, because the place after a text of arbitrary length need not be aligned
      // for an integer.
      memcpy(record + n + 1, &date, 4);
    }
    at = end;
  }
  keys->buf[at] = 0;
  set_len_d_string(keys, at);
  uint32_t spec = q->sort == 8 ? SPEC_TEXT_DESC : q->sort == 9 ? SPEC_TEXT_ASC : q->sort == 12 ? SPEC_TEXT_DATE_DESC
                                                                                                 : SPEC_TEXT_DATE_ASC;
  start_queue(s, KEY_SPECS[spec].compare, window_of(q->to, l->count));
  // The records store no length. with_date tells the walk whether four more bytes follow each NUL
  // before the next record starts.
  KEY_SPECS[spec].push_texts(s->queue, s->keys->buf, l->count, with_date);
  fill_by_spec(r, l, q, index, context, spec);
}

// Methods 14 and 15 use the same three cells and differ only in the spec that compares them.
void rank_by_count_date_score_qix(qix_search_result* r, qix_result_list* l, qix_search_query* q, qix* index,
                                  qix_query_context* context) {
  method_plan plan = {q->sort == 14 ? SPEC_UUF_DDD : SPEC_UUF_DAD, 3, {C_COUNT, C_DATE, C_SCORE}};
  rank_fixed(r, l, q, index, context, plan);
}

// Chooses keys and kernel for the query's method. Some cases replace values in the hit list l
// itself, so afterwards the caller finds its matched counts or scores changed after methods 10,
// 11, 21 and 26.
void sort_results_qix(qix_search_result* r, qix_result_list* l, qix_search_query* q, qix* index,
                      qix_query_context* context) {
  uint32_t m = q->sort;
  // These methods are not ranked here: r stays exactly as it was, with no terms counted and no
  // state set.
  if (m == 5 || m == 24 || m == 25 || m > 27) return;
  // Creates the state that the kernels below take from the context without a null check.
  if (!get_sort_state_qix(context)) return empty_window(r);
  // Returned terms and concept counts, over the hits before any key replaces a value.
  if (q->blnrtn_count || (q->concept_return != 100000000 && get_concept_return_qix(index)))
    count_boolean_terms_qix(r, l, q, index, context);
  bool table = get_doc_second_values_qix(index) != nullptr;
  switch (m) {
    case 0: return rank_fixed(r, l, q, index, context, {SPEC_UU_DD, 2, {C_COUNT, C_DATE}});
    case 1: return rank_fixed(r, l, q, index, context, {SPEC_UU_DA, 2, {C_COUNT, C_DATE}});
    case 2: return rank_score_cells(r, l, q, index, context, SPEC_F_D);
    case 3: return rank_fixed(r, l, q, index, context, {SPEC_U_D, 1, {C_DATE}});
    case 4: return rank_fixed(r, l, q, index, context, {SPEC_U_A, 1, {C_DATE}});
    case 6: return rank_fixed(r, l, q, index, context, {SPEC_U_D, 1, {C_FIELD}});
    case 7: return rank_fixed(r, l, q, index, context, {SPEC_U_A, 1, {C_FIELD}});
    case 8:
    case 9: return rank_by_info_text_qix(r, l, q, index, context);
    case 10:
      // The number of matched query parts stands in for the matched-term count.
      for (uint32_t h = 0; h < l->count; h++) l->matched[h] = count_flags(l, h);
      // The replaced value serves both as the first key and as what the result's counts column
      // reports.
      return rank_fixed(r, l, q, index, context, {SPEC_UF_DD, 2, {C_COUNT, C_SCORE}});
    case 11:
      // ... and here for the score.
      for (uint32_t h = 0; h < l->count; h++) l->scores[h] = (float)count_flags(l, h);
      // The score replaced above is none of the three keys, as C_FLAGS counts the flags itself. It
      // only changes what the result reports as the score.
      return rank_fixed(r, l, q, index, context, {SPEC_UUU_DDD, 3, {C_FLAGS, C_COUNT, C_DATE}});
    case 12:
    case 13: return rank_by_info_text_and_date_qix(r, l, q, index, context);
    case 14:
    case 15: return rank_by_count_date_score_qix(r, l, q, index, context);
    case 16:
      // Without a second value table the date stands in, compared by the other spec: SPEC_U_A for
      // method 16 and SPEC_U_D for 17.
      if (table) return rank_fixed(r, l, q, index, context, {SPEC_U_D, 1, {C_SECOND}});
      return rank_fixed(r, l, q, index, context, {SPEC_U_A, 1, {C_DATE}});
    case 17:
      if (table) return rank_fixed(r, l, q, index, context, {SPEC_U_A, 1, {C_SECOND}});
      return rank_fixed(r, l, q, index, context, {SPEC_U_D, 1, {C_DATE}});
    case 18:
      // Here the second value is only the last key, so an index without the table ranks by the
      // first two.
      if (table) return rank_fixed(r, l, q, index, context, {SPEC_UUU_DDD, 3, {C_COUNT, C_DATE, C_SECOND}});
      return rank_fixed(r, l, q, index, context, {SPEC_UU_DD, 2, {C_COUNT, C_DATE}});
    case 19:
      if (table) return rank_fixed(r, l, q, index, context, {SPEC_UUU_DAD, 3, {C_COUNT, C_DATE, C_SECOND}});
      return rank_fixed(r, l, q, index, context, {SPEC_UU_DA, 2, {C_COUNT, C_DATE}});
    case 20: return rank_fixed(r, l, q, index, context, {SPEC_UF_DD, 2, {C_COUNT, C_SCORE}});
    case 21:
    case 26:
      // This step must come first, since it writes the distances that rank_score_cells then reads
      // as keys.
      if (!distances(l, q, index, m == 26)) return empty_window(r);
      return rank_score_cells(r, l, q, index, context, SPEC_F_A);
    case 22: return rank_fixed(r, l, q, index, context, {SPEC_UU_DD, 2, {C_FIELD, C_DATE}});
    case 23: return rank_fixed(r, l, q, index, context, {SPEC_UF_DD, 2, {C_FIELD, C_SCORE}});
    case 27: return rank_by_expression(r, l, q, index, context);
    default: return;
  }
}

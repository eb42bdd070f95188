// The merge of an index set's member results: gathering, alerts and returned
// terms, the merge kernels, the copy of the best entries, concatenation and time
// sampling.
#include <string.h>

#include <initializer_list>

#include "search/index/doc_values/qix_doc_access.h"
#include "base/array/array_store.h"
#include "search/index/core/qix.h"
#include "search/index/wildcard_expander/wildcard_expander.h"
#include "search/rank/result_set/qix_alerts.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/ranking.h"
#include "search/rank/result_set/ranking_keys.h"
#include "search/rank/result_set/result_set.h"
#include "search/query/sort_expr/sortexpr.h"
#include "containers/hash/hash_string.h"
#include "containers/heap/pqueue.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

using namespace ranking_keys;

namespace {

constexpr uint32_t ABSENT = 100000000;

qix_search_result* part_of(const qix_search_result* merged, uint32_t i) {
  return (qix_search_result*)merged->merge_parts->items[i];
}

// Cells of a part's entry; 0 or "" where a part (read from a remote reply) holds less.
uint32_t int_at(const int_array* a, uint32_t e) { return a && e < a->size ? (uint32_t)a->items[e] : 0; }
float float_at(const float_array* a, uint32_t e) { return a && e < a->size ? a->items[e] : 0; }
// Read in place, as get_d_strings reads it: the copy of a merge's best entries
// reads several texts of each.
inline const char* text_at(const d_strings* l, uint32_t e) {
  if (!l || e >= l->count || e >= l->offsets->size) return "";
  const char* t = l->chars->buf + l->offsets->items[e];
  return t ? t : "";
}

// set_d_strings(l, e, text), but an empty text over an entry that is already
// empty changes nothing and is not stored again: most copied entries carry
// empty concordances, Boolean texts and payloads.
inline void put_text(d_strings* l, uint32_t e, const char* text) {
  if (!*text && e < l->count && e < l->offsets->size && l->offsets->items[e] == 0) return;
  set_d_strings(l, e, text);
}

}  // namespace

void collect_sub_results_qix(qix_search_result* merged, qix_search_result** parts, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    qix_search_result* p = parts[i];
    if (!p) continue;
    if (p->failed) merged->failed = p->failed;
    // A merged part (state 2) is a nested index set already merged below.
    if (p->state != 1 && p->state != 2) continue;
    if (!set_ptr_array(merged->merge_parts, merged->merge_count, p)) {
      report_error_text(ERR_MEMORY, "no memory for the merge parts");
      break;
    }
    merged->merge_count++;
  }
  merged->state = 2;
}

const char* get_info_field_of_entry_qix(d_string* out, const qix_search_result* r, uint32_t entry, const char* name) {
  set_d_string(out, "");
  const char* p = entry < r->entry_count ? text_at(r->infos, entry) : "";
  size_t n = strlen(name);
  while (*p) {
    const char* end = strchr(p, '\n');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    if (len >= n && strncmp(p, name, n) == 0) {
      const char* v = p + n;
      if (v < p + len && *v == '=') v++;
      append_n_d_string(out, v, (uint64_t)(p + len - v));
      break;
    }
    if (!end) break;
    p = end + 1;
  }
  return out->buf;
}

// ---- alerts and returned terms

namespace {

uint32_t find_alert(const qix_alerts* a, const char* name) {
  if (!a) return ABSENT;
  for (uint32_t i = 0; i < a->count; i++) {
    const char* n = get_d_strings(nullptr, a->names, i);
    if (n && strcmp(n, name) == 0) return i;
  }
  return ABSENT;
}

// The field group of a returned term: "xybt-<group>-value", else the text before
// its first ':' (the whole text without one).
void field_group(d_string* out, const char* term) {
  const char* start = term;
  const char* end;
  if (strncmp(term, "xybt-", 5) == 0) {
    start = term + 5;
    end = strchr(start, '-');
  } else {
    end = strchr(term, ':');
  }
  set_n_d_string(out, start, end ? (uint64_t)(end - start) : strlen(start));
}

struct term_record {
  uint32_t group, count, position;
};

// Higher groups first, higher counts first, on equal counts the later term first.
int32_t compare_term_records(const void* a, const void* b) {
  const term_record* x = (const term_record*)a;
  const term_record* y = (const term_record*)b;
  if (x->group != y->group) return x->group > y->group ? -1 : 1;
  if (x->count != y->count) return x->count > y->count ? -1 : 1;
  return x->position > y->position ? -1 : x->position < y->position ? 1 : 0;
}

}  // namespace

void merge_alerts_and_terms_qix(qix_search_result* merged, qix_search_query* q, qix*, qix_query_context* context) {
  qix_sort_state* s = get_sort_state_qix(context);
  if (!s) return;
  // The first part's mapping, and the first part's note on its wildcards
  // (members that expand for themselves say when a limit cut a pattern).
  for (const char* name : {"MAPPING", QIX_EXPANSION_ALERT}) {
    for (uint32_t i = 0; i < merged->merge_count; i++) {
      const qix_alerts* a = part_of(merged, i)->alerts;
      uint32_t k = find_alert(a, name);
      if (k == ABSENT) continue;
      uint32_t n = int_at(a->value_counts, k);
      for (uint32_t v = 0; v < n; v++) {
        const char* text = get_d_strings_2d(a->values, k, v);
        add_alert_qix(merged->alerts, name, text ? text : "");
      }
      break;
    }
  }

  // Sum by text into the spare lists, in order of first appearance.
  d_strings* texts = s->spare_term_texts;
  int_array* counts = s->spare_term_counts;
  clear_d_strings(texts);
  clear_hash_string(s->names);
  uint32_t n = 0, with_terms = 0;
  for (uint32_t i = 0; i < merged->merge_count; i++) {
    const qix_search_result* p = part_of(merged, i);
    with_terms += p->term_count > 0;
    for (uint32_t t = 0; t < p->term_count; t++) {
      const char* text = text_at(p->term_texts, t);
      uint32_t at = find_num_hash_string(0, text, s->names);
      if (at == ABSENT) {
        at = n++;
        set_num_hash_string(s->names, 0, text, at);
        append_d_strings(texts, text);
        set_int_array(counts, at, 0);
      }
      set_int_array(counts, at, counts->items[at] + (int32_t)int_at(p->term_counts, t));
    }
  }
  if (with_terms >= 2) {
    term_record* recs = (term_record*)alloc_mem(sizeof(term_record) * (n ? n : 1));
    if (!recs) {
      report_error_text(ERR_MEMORY, "no memory for the returned terms");
      return;
    }
    uint32_t groups = 0;
    for (uint32_t t = 0; t < n; t++) {
      field_group(s->field, get_d_strings(nullptr, texts, t));
      uint32_t g = find_num_hash_string(1, s->field->buf, s->names);
      if (g == ABSENT) set_num_hash_string(s->names, 1, s->field->buf, g = groups++);
      recs[t] = {g, (uint32_t)counts->items[t], t};
    }
    sort_items_qix(recs, n, sizeof(term_record), compare_term_records);
    // The kept terms go to the result's lists; the summed ones become spares.
    d_strings* kept_texts = merged->term_texts;
    int_array* kept_counts = merged->term_counts;
    clear_d_strings(kept_texts);
    uint32_t kept = 0, in_group = 0;
    for (uint32_t i = 0; i < n; i++) {
      in_group = i > 0 && recs[i].group == recs[i - 1].group ? in_group + 1 : 0;
      if (in_group >= q->maxbln) continue;
      append_d_strings(kept_texts, get_d_strings(nullptr, texts, recs[i].position));
      set_int_array(kept_counts, kept++, (int32_t)recs[i].count);
    }
    free_mem(recs);
    merged->term_count = kept;
    return;
  }
  // Zero or one part returned terms: the summed list is the result's.
  s->spare_term_texts = merged->term_texts;
  s->spare_term_counts = merged->term_counts;
  merged->term_texts = texts;
  merged->term_counts = counts;
  merged->term_count = n;
}

// ---- merge kernels

namespace {

// Entry values a merge key takes, in the merge table's terms.
enum component : uint8_t { C_COUNT, C_DATE, C_SCORE, C_SECOND, C_FIELD, C_SCORE_INT };

struct merge_plan {
  uint32_t spec;
  uint8_t n;
  component parts[3];
};

bool plan_of(uint32_t m, merge_plan* p) {
  switch (m) {
    case 0: *p = {SPEC_UU_DD, 2, {C_COUNT, C_DATE}}; return true;
    case 1: *p = {SPEC_UU_DA, 2, {C_COUNT, C_DATE}}; return true;
    case 2: *p = {SPEC_F_D, 1, {C_SCORE}}; return true;
    case 3: *p = {SPEC_U_D, 1, {C_DATE}}; return true;
    case 4: *p = {SPEC_U_A, 1, {C_DATE}}; return true;
    case 6: *p = {SPEC_U_D, 1, {C_FIELD}}; return true;
    case 7: *p = {SPEC_U_A, 1, {C_FIELD}}; return true;
    case 10:
    case 20: *p = {SPEC_UF_DD, 2, {C_COUNT, C_SCORE}}; return true;
    case 11: *p = {SPEC_UUU_DDD, 3, {C_SCORE_INT, C_COUNT, C_DATE}}; return true;
    case 14: *p = {SPEC_UUF_DDD, 3, {C_COUNT, C_DATE, C_SCORE}}; return true;
    case 15: *p = {SPEC_UUF_DAD, 3, {C_COUNT, C_DATE, C_SCORE}}; return true;
    case 16: *p = {SPEC_U_D, 1, {C_SECOND}}; return true;
    case 17: *p = {SPEC_U_A, 1, {C_SECOND}}; return true;
    case 18: *p = {SPEC_UUU_DDD, 3, {C_COUNT, C_DATE, C_SECOND}}; return true;
    case 19: *p = {SPEC_UUU_DAD, 3, {C_COUNT, C_DATE, C_SECOND}}; return true;
    case 21:
    case 26: *p = {SPEC_F_A, 1, {C_SCORE}}; return true;
    case 22: *p = {SPEC_UU_DD, 2, {C_FIELD, C_DATE}}; return true;
    case 23: *p = {SPEC_UF_DD, 2, {C_FIELD, C_SCORE}}; return true;
    case 25: *p = {SPEC_UF_DD, 2, {C_SECOND, C_SCORE}}; return true;
    default: return false;
  }
}

void fill_from_cells(qix_search_result* merged, const qix_search_query* q, qix_sort_state* s, uint32_t n);

const char* sort_field(const qix_search_query* q) { return q->sort_field ? q->sort_field->buf : ""; }

// Records the first merge position of every part, and the total after the last;
// false (reported) when no memory.
bool number_parts(qix_sort_state* s, const qix_search_result* merged) {
  uint32_t parts = merged->merge_count;
  if (!reserve_int_array(s->merge_parts, parts + 1)) {
    report_error_text(ERR_MEMORY, "no memory for the merge positions");
    return false;
  }
  int32_t* starts = s->merge_parts->items;
  uint32_t at = 0;
  for (uint32_t i = 0; i < parts; i++) {
    starts[i] = (int32_t)at;
    at += part_of(merged, i)->entry_count;
  }
  starts[parts] = (int32_t)at;
  return true;
}

// The part holding merge position pos, and the entry within it (*entry).
const qix_search_result* locate(const qix_sort_state* s, const qix_search_result* merged, uint32_t pos,
                                uint32_t* entry) {
  const int32_t* starts = s->merge_parts->items;
  // The last part starting at or before pos (an empty part shares its start with the next).
  uint32_t lo = 0, hi = merged->merge_count;
  while (hi - lo > 1) {
    uint32_t mid = lo + (hi - lo) / 2;
    if ((uint32_t)starts[mid] <= pos) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  *entry = pos - (uint32_t)starts[lo];
  return part_of(merged, lo);
}

// The n cells of a, 0 where a holds fewer, into key cells stride bytes apart.
void int_column(uint8_t* cell, uint32_t stride, const int_array* a, uint32_t n) {
  uint32_t have = a ? (a->size < n ? a->size : n) : 0;
  if (stride == 4) {
    // Records of one cell: the column is the records.
    if (have) memcpy(cell, a->items, (uint64_t)have * 4);
    memset(cell + (uint64_t)have * 4, 0, (uint64_t)(n - have) * 4);
    return;
  }
  for (uint32_t e = 0; e < have; e++) put_u32(cell + (uint64_t)e * stride, (uint32_t)a->items[e]);
  for (uint32_t e = have; e < n; e++) put_u32(cell + (uint64_t)e * stride, 0);
}

uint64_t entries_of(const qix_search_result* merged) {
  uint64_t n = 0;
  for (uint32_t i = 0; i < merged->merge_count; i++) n += part_of(merged, i)->entry_count;
  return n;
}

void add_totals(qix_search_result* merged) {
  for (uint32_t i = 0; i < merged->merge_count; i++) merged->total += part_of(merged, i)->total;
}

// The merged entries that the expression comparison reads, by merge position.
struct merge_view {
  const qix_search_result* merged;
  const qix_sort_state* state;
};

struct expr_entry {
  const sortexpr_node* node;
  uint32_t pos;
  uint32_t pad12;
  sortexpr_hits* accessors;
};

const qix_search_result* view_part(void* data, uint32_t pos, uint32_t* e) {
  const merge_view* v = (const merge_view*)data;
  return locate(v->state, v->merged, pos, e);
}
uint32_t pos_of(const void* hit) { return ((const expr_entry*)hit)->pos; }

double entry_score(void* data, const void* hit) {
  uint32_t e;
  const qix_search_result* p = view_part(data, pos_of(hit), &e);
  return float_at(p->scores, e);
}
double entry_date(void* data, const void* hit) {
  uint32_t e;
  const qix_search_result* p = view_part(data, pos_of(hit), &e);
  return int_at(p->dates, e);
}
uint32_t entry_doc(void*, const void* hit) { return pos_of(hit); }
const char* entry_info_field(void* data, uint32_t pos, const char* name, d_string* out) {
  uint32_t e;
  const qix_search_result* p = view_part(data, pos, &e);
  return get_info_field_of_entry_qix(out, p, e, name);
}
uint32_t entry_coordinates(void* data, uint32_t pos, double* x, double* y) {
  uint32_t e;
  const qix_search_result* p = view_part(data, pos, &e);
  *x = float_at(p->x, e);
  *y = float_at(p->y, e);
  return 1;
}
double entry_term_count(void* data, const void* hit) {
  uint32_t e;
  const qix_search_result* p = view_part(data, pos_of(hit), &e);
  return int_at(p->counts, e);
}
double entry_field_count(void* data, const void* hit) {
  uint32_t e;
  const qix_search_result* p = view_part(data, pos_of(hit), &e);
  return int_at(p->flag_counts, e);
}
double entry_feature(void* data, const void* hit, uint32_t which) {
  uint32_t e;
  const qix_search_result* p = view_part(data, pos_of(hit), &e);
  return which < 4 ? float_at(p->details[which + 1], e) : 0;
}

int32_t compare_expr_entries(const void* a, const void* b) {
  const expr_entry* x = (const expr_entry*)a;
  int32_t c = compare_sortexpr_hits_qix(x->node, a, b, x->accessors);
  return c ? c : earlier_first(a, b);
}

void merge_by_expression(qix_search_result* merged, qix_search_query* q, qix* index_set, qix_query_context* context,
                         qix_sort_state* s, uint32_t total) {
  expr_entry* recs = (expr_entry*)key_buffer(s, (uint64_t)sizeof(expr_entry) * total);
  if (!recs) return;
  merge_view view = {merged, s};
  sortexpr_hits* a = s->expr_hits;
  a->data = &view;
  a->score = entry_score;
  a->date = entry_date;
  a->doc = entry_doc;
  a->info_field = entry_info_field;
  a->coordinates = entry_coordinates;
  a->term_count = entry_term_count;
  a->field_count = entry_field_count;
  a->feature = entry_feature;
  start_queue(s, compare_expr_entries, window_of(q->to, total));
  inlined<compare_expr_entries> compare;
  for (uint32_t pos = 0; pos < total; pos++) {
    recs[pos] = {q->sortexpr, pos, 0, a};
    push_cells(s->queue, pos, &recs[pos], compare);
  }
  add_totals(merged);
  fill_from_cells(merged, q, s, order_cells(s->queue, compare));
  a->data = nullptr;
}

void merge_by_text(qix_search_result* merged, qix_search_query* q, qix* index_set, qix_query_context* context,
                   qix_sort_state* s, uint32_t total) {
  uint32_t m = q->sort;
  bool with_date = m == 12 || m == 13;
  const char* name = sort_field(q);
  // Every record is written before the first push: the buffer may move while it grows.
  set_len_d_string(s->keys, 0);
  uint64_t want = 0;
  for (uint32_t pos = 0; pos < total; pos++) {
    uint32_t e;
    const qix_search_result* p = locate(s, merged, pos, &e);
    const char* text = get_info_field_of_entry_qix(s->field, p, e, name);
    uint64_t n = strlen(text) + 1;
    append_bytes_d_string(s->keys, text, n);
    want += n;
    if (with_date) {
      uint32_t date = int_at(p->dates, e);
      append_bytes_d_string(s->keys, &date, 4);
      want += 4;
    }
  }
  if (s->keys->len != want) {
    report_error_text(ERR_MEMORY, "no memory for the sort keys");
    return;
  }
  uint32_t spec = m == 8 ? SPEC_TEXT_DESC : m == 9 ? SPEC_TEXT_ASC : m == 12 ? SPEC_TEXT_DATE_DESC : SPEC_TEXT_DATE_ASC;
  start_queue(s, KEY_SPECS[spec].compare, window_of(q->to, total));
  KEY_SPECS[spec].push_texts(s->queue, s->keys->buf, total, with_date);
  add_totals(merged);
  fill_from_cells(merged, q, s, KEY_SPECS[spec].order(s->queue));
}

void merge_fixed(qix_search_result* merged, qix_search_query* q, qix* index_set, qix_query_context* context,
                 qix_sort_state* s, uint32_t total, const merge_plan& plan) {
  uint32_t stride = 4u * plan.n;
  uint32_t window = window_of(q->to, total);
  uint64_t heap_at = heap_offset((uint64_t)stride * total);
  uint8_t* buf = key_buffer(s, heap_at + heap_bytes(window));
  if (!buf) return;
  start_queue(s, KEY_SPECS[plan.spec].compare, window);
  const char* name = sort_field(q);
  // Part by part, one key cell at a time over the part's entries.
  uint64_t base = 0;
  for (uint32_t k = 0; k < merged->merge_count; k++) {
    const qix_search_result* p = part_of(merged, k);
    uint32_t n = p->entry_count;
    for (uint32_t i = 0; i < plan.n; i++) {
      uint8_t* cell = buf + base * stride + 4 * i;
      switch (plan.parts[i]) {
        case C_COUNT: int_column(cell, stride, p->counts, n); break;
        case C_DATE: int_column(cell, stride, p->dates, n); break;
        case C_SECOND: int_column(cell, stride, p->second_values, n); break;
        case C_SCORE: {
          const float_array* a = p->scores;
          uint32_t have = a ? (a->size < n ? a->size : n) : 0;
          if (stride == 4) {
            if (have) memcpy(cell, a->items, (uint64_t)have * 4);
            memset(cell + (uint64_t)have * 4, 0, (uint64_t)(n - have) * 4);
            break;
          }
          for (uint32_t e = 0; e < have; e++) put_f32(cell + (uint64_t)e * stride, a->items[e]);
          for (uint32_t e = have; e < n; e++) put_f32(cell + (uint64_t)e * stride, 0);
          break;
        }
        case C_SCORE_INT:
          for (uint32_t e = 0; e < n; e++)
            put_u32(cell + (uint64_t)e * stride, (uint32_t)(int32_t)float_at(p->scores, e));
          break;
        case C_FIELD:
          for (uint32_t e = 0; e < n; e++)
            put_u32(cell + (uint64_t)e * stride, parse_int_key(get_info_field_of_entry_qix(s->field, p, e, name)));
          break;
      }
    }
    base += n;
  }
  uint32_t kept = KEY_SPECS[plan.spec].select(s->queue, buf, stride, total, (heap_entry*)(buf + heap_at));
  add_totals(merged);
  fill_from_cells(merged, q, s, kept);
}


// Copies entry e of part p to rank r of merged.
void copy_entry(qix_search_result* merged, uint32_t r, const qix_search_result* p, uint32_t e,
                const qix_search_query* q) {
  store_float_array(merged->scores, r, float_at(p->scores, e));
  store_float_array(merged->x, r, float_at(p->x, e));
  store_float_array(merged->y, r, float_at(p->y, e));
  store_float_array(merged->z, r, float_at(p->z, e));
  for (uint32_t i = 0; i < 5; i++) store_float_array(merged->details[i], r, float_at(p->details[i], e));
  store_int_array(merged->flag_counts, r, (int32_t)int_at(p->flag_counts, e));
  store_int_array(merged->dates, r, (int32_t)int_at(p->dates, e));
  store_int_array(merged->counts, r, (int32_t)int_at(p->counts, e));
  // Carried so that an upper merge level can still order by second value.
  store_int_array(merged->second_values, r, (int32_t)int_at(p->second_values, e));
  put_text(merged->urls, r, text_at(p->urls, e));
  put_text(merged->infos, r, text_at(p->infos, e));
  put_text(merged->concordances, r, text_at(p->concordances, e));
  put_text(merged->bool_texts, r, q->blndisp ? text_at(p->bool_texts, e) : "");
  // Info ids are numbers inside each member index; without payloads nothing reads
  // them, and a cell left from an earlier request must not pass for one.
  store_int_array(merged->ids, r, (int32_t)ABSENT);
  put_text(merged->payloads, r, "");
  store_int_array(merged->payload_counts, r, 0);
}

// The columns of the ranks' entries, one column at a time: rank r takes entry
// entries[r] of part parts[r]. Each list sees the same stores, in the same
// order, as copy_entry makes rank after rank.
template <typename Get>
void copy_float_column(float_array* to, uint32_t n, void* const* parts, const uint32_t* entries, Get column) {
  if (to->may_grow && n <= to->size) {
    float* items = to->items;
    for (uint32_t r = 0; r < n; r++) items[r] = float_at(column((const qix_search_result*)parts[r]), entries[r]);
    return;
  }
  for (uint32_t r = 0; r < n; r++)
    store_float_array(to, r, float_at(column((const qix_search_result*)parts[r]), entries[r]));
}

template <typename Get>
void copy_int_column(int_array* to, uint32_t n, void* const* parts, const uint32_t* entries, Get column) {
  if (n <= to->size) {
    int32_t* items = to->items;
    for (uint32_t r = 0; r < n; r++)
      items[r] = (int32_t)int_at(column((const qix_search_result*)parts[r]), entries[r]);
    return;
  }
  for (uint32_t r = 0; r < n; r++)
    store_int_array(to, r, (int32_t)int_at(column((const qix_search_result*)parts[r]), entries[r]));
}

void fill_int_column(int_array* to, uint32_t n, int32_t value) {
  if (n <= to->size) {
    for (uint32_t r = 0; r < n; r++) to->items[r] = value;
    return;
  }
  for (uint32_t r = 0; r < n; r++) store_int_array(to, r, value);
}

template <typename Get>
void copy_text_column(d_strings* to, uint32_t n, void* const* parts, const uint32_t* entries, Get column) {
  for (uint32_t r = 0; r < n; r++) put_text(to, r, text_at(column((const qix_search_result*)parts[r]), entries[r]));
}

// Copies the merge positions in the queue's cells, as order_cells left them, to
// ranks 0 .. n - 1, then zeroes the cells. The cells first take each rank's
// part and entry, so that the copy runs column by column: a thousand ranks
// copied entry by entry spent more on finding their way than on the copying.
void fill_from_cells(qix_search_result* merged, const qix_search_query* q, qix_sort_state* s, uint32_t n) {
  merged->entry_count = n;
  void** parts = s->queue->records + 1;
  uint32_t* entries = s->queue->keys + 1;
  for (uint32_t rank = 0; rank < n; rank++) {
    uint32_t e;
    parts[rank] = (void*)locate(s, merged, entries[rank], &e);
    entries[rank] = e;
  }
  using result = const qix_search_result*;
  copy_float_column(merged->scores, n, parts, entries, [](result p) { return p->scores; });
  copy_float_column(merged->x, n, parts, entries, [](result p) { return p->x; });
  copy_float_column(merged->y, n, parts, entries, [](result p) { return p->y; });
  copy_float_column(merged->z, n, parts, entries, [](result p) { return p->z; });
  for (uint32_t i = 0; i < 5; i++)
    copy_float_column(merged->details[i], n, parts, entries, [i](result p) { return p->details[i]; });
  copy_int_column(merged->flag_counts, n, parts, entries, [](result p) { return p->flag_counts; });
  copy_int_column(merged->dates, n, parts, entries, [](result p) { return p->dates; });
  copy_int_column(merged->counts, n, parts, entries, [](result p) { return p->counts; });
  // Carried so that an upper merge level can still order by second value.
  copy_int_column(merged->second_values, n, parts, entries, [](result p) { return p->second_values; });
  copy_text_column(merged->urls, n, parts, entries, [](result p) { return p->urls; });
  copy_text_column(merged->infos, n, parts, entries, [](result p) { return p->infos; });
  copy_text_column(merged->concordances, n, parts, entries, [](result p) { return p->concordances; });
  if (q->blndisp) {
    copy_text_column(merged->bool_texts, n, parts, entries, [](result p) { return p->bool_texts; });
  } else {
    for (uint32_t r = 0; r < n; r++) put_text(merged->bool_texts, r, "");
  }
  // Info ids are numbers inside each member index; without payloads nothing reads
  // them, and a cell left from an earlier request must not pass for one.
  fill_int_column(merged->ids, n, (int32_t)ABSENT);
  for (uint32_t r = 0; r < n; r++) put_text(merged->payloads, r, "");
  fill_int_column(merged->payload_counts, n, 0);
  clear_ordered_cells(s->queue, n);
}

}  // namespace

void fill_merged_result_set_qix(qix_search_result* merged, qix_search_query* q, qix*, qix_query_context* context) {
  qix_sort_state* s = (qix_sort_state*)context->sort_state;
  fill_from_cells(merged, q, s, order_cells(s->queue, through_pointer{s->queue->compare}));
}

void concatenate_results_qix(qix_search_result* merged, qix_search_query* q, qix*, qix_query_context*) {
  uint64_t cap = (uint64_t)q->to + 1;
  uint32_t n = 0;
  for (uint32_t i = 0; i < merged->merge_count; i++) {
    const qix_search_result* p = part_of(merged, i);
    for (uint32_t e = 0; e < p->entry_count && n < cap; e++) copy_entry(merged, n++, p, e, q);
    merged->total += p->total;
  }
  merged->entry_count = n;
}

void merge_results_qix(qix_search_result* merged, qix_search_query* q, qix* index_set, qix_query_context* context) {
  uint32_t m = q->sort;
  merged->entry_count = 0;
  if (m == SORT_CONCATENATE) return concatenate_results_qix(merged, q, index_set, context);
  merge_plan plan;
  bool fixed = plan_of(m, &plan);
  bool text = m == 8 || m == 9 || m == 12 || m == 13;
  if (!fixed && !text && m != SORT_EXPRESSION) return;
  qix_sort_state* s = get_sort_state_qix(context);
  if (!s) return;
  uint64_t all = entries_of(merged);
  if (all >= ABSENT) {
    report_error_text(ERR_MEMORY, "no memory for the merge positions");
    return;
  }
  uint32_t total = (uint32_t)all;
  if (!number_parts(s, merged)) return;
  if (fixed) return merge_fixed(merged, q, index_set, context, s, total, plan);
  if (text) return merge_by_text(merged, q, index_set, context, s, total);
  merge_by_expression(merged, q, index_set, context, s, total);
}

// ---- time sampling

uint32_t time_bucket_qix(uint32_t date, int32_t mode) {
  uint32_t y = date / 10000, mm = date / 100 % 100, dd = date % 100;
  if (mode == 3) return y;
  if (mode == 2) return y * 12 + mm;
  return y * 372 + mm * 31 + dd;
}

namespace {

// Dates are YYYYMMDD with a four-digit year; a larger value from a damaged table
// would size the histogram by itself, so it is not counted.
constexpr uint32_t LAST_DATE = 99991231;

void add_to_bucket(qix_search_result* r, uint32_t b, int32_t n) {
  int32_t* cell = set_int_array(r->time_buckets, b, int_at(r->time_buckets, b) + n);
  if (!cell) {
    report_error_text(ERR_MEMORY, "no memory for the time samples");
    return;
  }
  if (b + 1 > r->time_bucket_count) r->time_bucket_count = b + 1;
}

}  // namespace

void add_time_sample_qix(qix_search_result* r, uint32_t doc, qix* index) {
  if (r->time_mode == 0) return;
  const uint32_t* dates = get_doc_dates_qix(index);
  uint32_t date = dates ? dates[doc] : 0;
  if (date > LAST_DATE) return;
  add_to_bucket(r, time_bucket_qix(date, r->time_mode), 1);
}

void merge_time_samples_qix(qix_search_result* merged, qix*) {
  for (uint32_t i = 0; i < merged->merge_count; i++) {
    const qix_search_result* p = part_of(merged, i);
    merged->time_mode = p->time_mode;
    for (uint32_t b = 0; b < p->time_bucket_count; b++) {
      int32_t n = (int32_t)int_at(p->time_buckets, b);
      if (n) add_to_bucket(merged, b, n);
    }
    if (p->time_bucket_count > merged->time_bucket_count) merged->time_bucket_count = p->time_bucket_count;
  }
}

#include "search/rank/boolean_search/boolean_search.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/rank/concordance/concordance.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/rank/bool_display/bool_display.h"
#include "search/rank/ranked_search/hit_compare.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/ranking.h"
#include "search/rank/result_set/result_set.h"
#include "search/rank/boolean_search/hit_pool.h"
#include "search/query/sort_expr/sortexpr.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_doc_walk.h"
#include "search/postings/cursors/vterm_word.h"
#include "containers/hash/hash_long.h"
#include "containers/string_map/ptr_pqueue.h"
#include "containers/trie/byte_count_table.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
// A list of up to this many ids is filled by the walk itself.
constexpr uint32_t WALK_IDS = 256;
constexpr char UNSUPPORTED_DISTANCE[] = "ERROR CODE 43897560: this sort method is not supported for the index";

// What one boolean search reads while it keys and ranks its hits.
struct bsearch_run {
  qix* x;
  qix_search_query* q;
  qix_query_context* c;
  vterm* root;
  vterm_score_request score;
  const uint32_t* dates;
  uint32_t doc_count;
  d_string* field;             // scratch for info field values
  uint32_t distance_reported;  // the unsupported-distance error goes out once per search
  sortexpr_hits expr;
};

typedef void (*key_maker_fn)(bsearch_run& r, qix_hit* h, uint32_t unit);
// 1 when a goes before b in the result, -1 after, 0 when no order is defined.
typedef int32_t (*hit_order_fn)(const qix_hit* a, const qix_hit* b, bsearch_run& r);

// ---- key makers

uint32_t date_of(bsearch_run& r, uint32_t doc) { return r.dates && doc < r.doc_count ? r.dates[doc] : 0; }

double score_of(bsearch_run& r, uint32_t unit) {
  double s = 0.0;
  score_vterm(&s, r.root, unit, 0, &r.score, r.x);
  return s;
}

// The STFD info field of doc, into the run's scratch text.
const char* sort_field_of(bsearch_run& r, uint32_t doc) {
  const char* name = r.q->sort_field ? r.q->sort_field->buf : "";
  const char* v = get_doc_info_field_qix(r.field, r.x, doc, name);
  return v ? v : "";
}

// The value read as a decimal integer; 0 when it is not a number.
int32_t decimal_of(const char* s) {
  const char* p = s;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (*p - '0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  return (int32_t)v;
}

void key_date_score(bsearch_run& r, qix_hit* h, uint32_t unit) {
  h->date = date_of(r, h->doc);
  h->score = score_of(r, unit);
}
void key_score(bsearch_run& r, qix_hit* h, uint32_t unit) { h->score = score_of(r, unit); }
void key_doc(bsearch_run&, qix_hit*, uint32_t) {}
void key_int_field(bsearch_run& r, qix_hit* h, uint32_t unit) {
  h->int_key = decimal_of(sort_field_of(r, h->doc));
  h->score = score_of(r, unit);
}
void key_int_field_date(bsearch_run& r, qix_hit* h, uint32_t unit) {
  key_int_field(r, h, unit);
  h->date = date_of(r, h->doc);
}
void key_text_field(bsearch_run& r, qix_hit* h, uint32_t unit) {
  set_d_string(h->text_key, sort_field_of(r, h->doc));
  h->score = score_of(r, unit);
}
void key_hit_count(bsearch_run& r, qix_hit* h, uint32_t unit) {
  h->int_key = (int32_t)count_at_doc_vterm(r.root, unit);
  h->score = score_of(r, unit);
}

// The document's coordinates and the query location, or false (reported
// once per search) when either is missing.
bool location_of(bsearch_run& r, uint32_t doc, float* x, float* y, float* lx, float* ly) {
  const float* xs = get_doc_x_coords_qix(r.x);
  const float* ys = get_doc_y_coords_qix(r.x);
  const qix_term_filter* f = r.q->filter;
  if (!xs || !ys || !f || !f->has_loc_x || !f->has_loc_y || doc >= r.doc_count) {
    if (!r.distance_reported) report_error_text(ERR_ERROR, UNSUPPORTED_DISTANCE);
    r.distance_reported = 1;
    return false;
  }
  *x = xs[doc], *y = ys[doc], *lx = f->loc_x, *ly = f->loc_y;
  return true;
}

void key_planar_distance(bsearch_run& r, qix_hit* h, uint32_t) {
  float x, y, lx, ly;
  if (!location_of(r, h->doc, &x, &y, &lx, &ly)) return;
  float dx = x - lx, dy = y - ly;
  float a = dx * dx, b = dy * dy;
  h->score = a + b;
}

// Degrees to radians with the 3.14 the stored distances were made with.
inline float radians(float degrees) { return (float)((double)degrees * 3.14 / 180); }

void key_great_circle(bsearch_run& r, qix_hit* h, uint32_t) {
  float x, y, lx, ly;
  if (!location_of(r, h->doc, &x, &y, &lx, &ly)) return;
  float p1 = radians(x), pq = radians(lx);
  float dl = radians(y) - radians(ly);
  double a = cos((double)p1) * sin((double)dl);
  double b = sin((double)p1) * cos((double)pq) - cos((double)p1) * sin((double)pq) * cos((double)dl);
  double den = sin((double)pq) * sin((double)p1) + cos((double)pq) * cos((double)p1) * cos((double)dl);
  h->score = atan2(sqrt(a * a + b * b), den) * 3959.864;
}

// ---- orders

template <typename T>
inline int32_t greater(T a, T b) {
  return a > b ? 1 : a < b ? -1 : 0;
}
inline int32_t by_doc(const qix_hit* a, const qix_hit* b) { return greater(a->doc, b->doc); }
inline int32_t then_doc(int32_t c, const qix_hit* a, const qix_hit* b) { return c ? c : by_doc(a, b); }

int32_t newest_first(const qix_hit* a, const qix_hit* b, bsearch_run&) {
  return then_doc(greater(a->date, b->date), a, b);
}
int32_t oldest_first(const qix_hit* a, const qix_hit* b, bsearch_run&) {
  return then_doc(greater(b->date, a->date), a, b);
}
int32_t best_score_first(const qix_hit* a, const qix_hit* b, bsearch_run&) {
  return then_doc(greater(a->score, b->score), a, b);
}
int32_t highest_doc_first(const qix_hit* a, const qix_hit* b, bsearch_run&) { return by_doc(a, b); }
int32_t largest_int_first(const qix_hit* a, const qix_hit* b, bsearch_run&) {
  return then_doc(greater(a->int_key, b->int_key), a, b);
}
int32_t smallest_int_first(const qix_hit* a, const qix_hit* b, bsearch_run&) {
  return then_doc(greater(b->int_key, a->int_key), a, b);
}
int32_t compare_text(const qix_hit* a, const qix_hit* b) {
  int c = strcmp(a->text_key->buf, b->text_key->buf);  // bytes as unsigned characters
  return c > 0 ? 1 : c < 0 ? -1 : 0;
}
int32_t text_descending_first(const qix_hit* a, const qix_hit* b, bsearch_run&) {
  return then_doc(compare_text(a, b), a, b);
}
int32_t text_ascending_first(const qix_hit* a, const qix_hit* b, bsearch_run&) {
  return then_doc(compare_text(b, a), a, b);
}
int32_t nearest_first(const qix_hit* a, const qix_hit* b, bsearch_run&) {
  return then_doc(greater(b->score, a->score), a, b);
}
int32_t largest_int_then_newest(const qix_hit* a, const qix_hit* b, bsearch_run&) {
  int32_t c = greater(a->int_key, b->int_key);
  return then_doc(c ? c : greater(a->date, b->date), a, b);
}
int32_t largest_int_then_score(const qix_hit* a, const qix_hit* b, bsearch_run&) {
  int32_t c = greater(a->int_key, b->int_key);
  return then_doc(c ? c : greater(a->score, b->score), a, b);
}
int32_t no_order(const qix_hit*, const qix_hit*, bsearch_run&) { return 0; }
int32_t count_then_score(const qix_hit* a, const qix_hit* b, bsearch_run&) {
  int32_t c = greater(a->int_key, b->int_key);
  return c ? c : greater(a->score, b->score);
}
int32_t by_expression(const qix_hit* a, const qix_hit* b, bsearch_run& r) {
  if (!r.q->sortexpr) return 0;
  return compare_sortexpr_hits_qix(r.q->sortexpr, a, b, &r.expr);
}

// The table of SORT codes: key maker and order; codes 10 to 20 have none.
struct sort_method {
  key_maker_fn key;
  hit_order_fn order;
};
constexpr sort_method METHODS[28] = {
    {key_date_score, newest_first},        // 0
    {key_date_score, oldest_first},        // 1
    {key_score, best_score_first},         // 2
    {key_date_score, newest_first},        // 3
    {key_date_score, oldest_first},        // 4: equal dates by the higher id, as 1
    {key_score, highest_doc_first},        // 5
    {key_int_field, largest_int_first},    // 6
    {key_int_field, smallest_int_first},   // 7
    {key_text_field, text_descending_first},  // 8
    {key_text_field, text_ascending_first},   // 9
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},  // 10 .. 20
    {key_planar_distance, nearest_first},  // 21
    {key_int_field_date, largest_int_then_newest},  // 22
    {key_int_field, largest_int_then_score},        // 23
    {key_doc, no_order},                   // 24
    {key_hit_count, count_then_score},     // 25
    {key_great_circle, nearest_first},     // 26
    {key_date_score, by_expression},       // 27
};

struct queue_user {
  bsearch_run* run;
  hit_order_fn order;
  qix_hit_pool* pool;
};

int32_t queue_compare(const void* a, const void* b, void* user) {
  queue_user* u = (queue_user*)user;
  return u->order((const qix_hit*)a, (const qix_hit*)b, *u->run);
}

void queue_drop(void* item, void* user) { give_back_hit_qix(((queue_user*)user)->pool, (qix_hit*)item); }

// ---- the SORT 2 kernel: best score first, then the higher doc

// The most hits the kernel ranks on the run's frame; a larger TO goes through the queue.
constexpr uint32_t RANKED_MAX = 256;
// The most words of a root whose weights are taken once per search.
constexpr uint32_t WORDS_WEIGHED = 16;

struct scored_hit {
  double score;
  uint32_t doc;
};

// best_score_first over scored hits.
inline int32_t rank_scored(const scored_hit& a, const scored_hit& b) {
  int32_t c = greater(a.score, b.score);
  return c ? c : greater(a.doc, b.doc);
}

// ptr_pqueue's bounded heap with its steps written out for scored hits, so
// that a hit costs no record from the pool and no call through the queue's
// callbacks: cells 1 to count, the weakest at cell 1; a full heap gives its
// weakest cell to a newcomer that does not rank lower. The steps are the
// queue's own, so the hits kept and their order are the same.
//
// Under a fixed score the hits come in ascending doc order, each ranking
// above all before it, and the heap would only keep the last `bound` of them:
// while that order holds they go round a ring in cells 1 to bound, and are
// made a heap (the same hits, so the same list) before the first hit out of
// order, or at the end.
struct scored_heap {
  uint32_t count;
  uint32_t bound;
  bool ring;
  uint32_t oldest;   // the ring's cell written next once it is full, from 0
  uint32_t last;     // the ring's last doc
  scored_hit cells[RANKED_MAX + 1];
};

void sift_down_scored(scored_hit* a, uint32_t n) {
  for (uint32_t d = 1; d <= n / 2;) {
    uint32_t c = 2 * d;
    if (c + 1 <= n && rank_scored(a[c], a[c + 1]) >= 1) c++;
    if (rank_scored(a[d], a[c]) < 1) break;
    scored_hit t = a[d];
    a[d] = a[c];
    a[c] = t;
    d = c;
  }
}

// The ring's hits made a heap, in place.
void end_ring(scored_heap& h);

inline void push_scored(scored_heap& h, const scored_hit& hit) {
  if (h.bound == 0) return;
  scored_hit* a = h.cells;
  if (h.ring) {
    if (!h.count || hit.doc > h.last) {
      h.last = hit.doc;
      if (h.count < h.bound) {
        a[++h.count] = hit;
      } else {
        a[1 + h.oldest] = hit;
        if (++h.oldest == h.bound) h.oldest = 0;
      }
      return;
    }
    end_ring(h);
  }
  if (h.count < h.bound) {
    uint32_t c = ++h.count;
    a[c] = hit;
    while (c > 1 && rank_scored(a[c / 2], a[c]) >= 1) {
      scored_hit t = a[c / 2];
      a[c / 2] = a[c];
      a[c] = t;
      c /= 2;
    }
    return;
  }
  if (rank_scored(hit, a[1]) < 0) return;
  a[1] = hit;
  sift_down_scored(a, h.count);
}

void end_ring(scored_heap& h) {
  h.ring = false;
  uint32_t n = h.count;
  h.count = 0;
  for (uint32_t i = 1; i <= n; i++) {
    scored_hit hit = h.cells[i];
    push_scored(h, hit);
  }
}

// The weakest hit, removed (the heap is not empty).
scored_hit pop_scored(scored_heap& h) {
  scored_hit* a = h.cells;
  scored_hit top = a[1];
  a[1] = a[h.count];
  h.count--;
  sift_down_scored(a, h.count);
  return top;
}

// How the run scores a hit as score_vterm scores the root: a root of words
// (one word, or an AND or OR of words) with each word's weight taken once per
// search instead of once per hit, a root whose score is fixed, or score_vterm.
struct score_plan {
  enum class how : uint8_t { any, fixed, word, words } kind;
  uint32_t count;
  double fixed;
  vterm_word* words[WORDS_WEIGHED];
  double weight[WORDS_WEIGHED];
};

// Made once the root is open (a word's weight needs its doc count).
void plan_scores(score_plan& p, const bsearch_run& r) {
  p.kind = score_plan::how::any;
  p.count = 0;
  vterm* v = r.root;
  if (!v) return;
  if (r.score.field_weight_count) return;
  if (r.score.constant_scores) {
    p.kind = score_plan::how::fixed;
    p.fixed = 1.0;
    return;
  }
  if (v->kind == VTERM_WORD) {
    p.kind = score_plan::how::word;
    p.words[0] = v->term;
    p.weight[0] = weight_vterm_word(v->term, 0, &r.score, r.x);
    p.count = 1;
    return;
  }
  if (v->kind != VTERM_BOOL || v->bool_part->forward) return;
  const vterm_bool* b = v->bool_part;
  if (b->op != VTERM_OR && b->op != VTERM_AND) {
    p.kind = score_plan::how::fixed;
    p.fixed = 1.0;
    return;
  }
  if (b->count > WORDS_WEIGHED) return;
  for (uint32_t i = 0; i < b->count; i++) {
    const vterm* c = (const vterm*)get_ptr_array(b->children, i);
    if (!c || c->kind != VTERM_WORD) return;
    p.words[i] = c->term;
    p.weight[i] = weight_vterm_word(c->term, 0, &r.score, r.x);
  }
  p.count = b->count;
  p.kind = score_plan::how::words;
}

// score_vterm_word's score of a word whose weight is taken: 0 off the doc.
inline double word_score(const vterm_word* w, double weight, uint32_t unit) {
  return w->read.prev_doc != unit ? 0.0 : weight * (double)w->read.tf;
}

// The root's score at unit, the same as score_of gives.
inline double planned_score(const score_plan& p, bsearch_run& r, uint32_t unit) {
  switch (p.kind) {
    case score_plan::how::fixed: return p.fixed;
    case score_plan::how::word: return word_score(p.words[0], p.weight[0], unit);
    case score_plan::how::words: {
      // As score_vterm_bool adds its children, in order, from 0.
      double sum = 0.0;
      for (uint32_t i = 0; i < p.count; i++) sum += word_score(p.words[i], p.weight[i], unit);
      return sum;
    }
    default: return score_of(r, unit);
  }
}

// ---- sort-expression accessors over hit records

double expr_score(void*, const void* hit) { return ((const qix_hit*)hit)->score; }
double expr_date(void*, const void* hit) { return ((const qix_hit*)hit)->date; }
uint32_t expr_doc(void*, const void* hit) { return ((const qix_hit*)hit)->doc; }
const char* expr_info_field(void* data, uint32_t doc, const char* name, d_string* out) {
  const char* v = get_doc_info_field_qix(out, (qix*)data, doc, name);
  return v ? v : "";
}
uint32_t expr_coordinates(void* data, uint32_t doc, double* x, double* y) {
  qix* index = (qix*)data;
  const float* xs = get_doc_x_coords_qix(index);
  const float* ys = get_doc_y_coords_qix(index);
  if (!xs || !ys || doc >= get_doc_count_qix(index)) return 0;
  *x = xs[doc], *y = ys[doc];
  return 1;
}

// ---- boolean display counting

enum : uint32_t { SLOT_TERM = 0, SLOT_COUNT = 1, SLOT_GROUP = 2, SLOT_WORDS = 3 };

struct display_counts {
  uint32_t groups;    // BLNRTN fields
  uint32_t slots;     // terms counted
  uint32_t failed;    // no memory: counting stopped
};

void start_display(display_counts& d, qix_search_query* q, qix_query_context* c) {
  d.slots = 0;
  d.failed = 0;
  d.groups = q->blnrtn ? q->blnrtn_count : 0;
  if (q->blnrtn && d.groups > q->blnrtn->count) d.groups = q->blnrtn->count;
  if (!d.groups) return;
  clear_hash_long(c->ids);
  clear_byte_count_table(c->byte_counts);
  for (uint32_t g = 0; g < d.groups; g++) add_text_byte_count_table(c->byte_counts, get_d_strings(nullptr, q->blnrtn, g));
}

void count_doc_terms(display_counts& d, qix* x, uint32_t doc, qix_query_context* c) {
  if (d.failed) return;
  const uint32_t* ids = nullptr;
  uint32_t n;
  if (x->patch) {
    n = get_doc_bool_terms_patched_qix(c->doc_bool_terms, x, doc);
    ids = (const uint32_t*)c->doc_bool_terms->items;
  } else {
    n = get_doc_bool_terms_qix(x, doc, &ids);
  }
  int_array* slots = c->work[0];
  for (uint32_t i = 0; i < n; i++) {
    uint32_t term = ids[i];
    const char* text = get_term_qix_alph(x->alph, term);
    uint32_t group = text ? find_prefix_byte_count_table(c->byte_counts, text) : 0;
    if (!group) continue;
    uint32_t slot = find_hash_long(term, c->ids);
    if (slot == ABSENT) {
      slot = d.slots;
      if (!set_int_array(slots, SLOT_WORDS * slot + SLOT_GROUP, (int32_t)(group - 1)) ||
          !set_hash_long(c->ids, term, slot)) {
        d.failed = 1;
        return;
      }
      slots->items[SLOT_WORDS * slot + SLOT_TERM] = (int32_t)term;
      slots->items[SLOT_WORDS * slot + SLOT_COUNT] = 0;
      d.slots++;
    }
    slots->items[SLOT_WORDS * slot + SLOT_COUNT]++;
  }
}

int32_t by_first_word(const void* a, const void* b, void*) { return compare_uint_qix(a, b); }

// Weighs every counted term and appends the best MAXBLN of each field, best first.
void finish_display(display_counts& d, qix_search_result* result, uint32_t matched, qix* x, qix_search_query* q,
                    qix_query_context* c) {
  if (!d.groups || d.failed) return;
  double ratio = result->entry_count ? (double)matched / result->entry_count : 1e8;
  ptr_pqueue** heaps = ensure_heaps_qix_query_context(c, q->maxbln, d.groups);
  int_array* slots = c->work[0];
  int_array* records = c->work[1];
  int_array* taken = c->work[2];
  if (!heaps || !reserve_int_array(records, 2 * d.slots + 2)) return;
  for (uint32_t g = 0; g < d.groups; g++) reset_ptr_pqueue(heaps[g], q->maxbln, by_first_word, nullptr, nullptr);
  qix_bool_counts counts{};
  counts.total = matched;
  for (uint32_t s = 0; s < d.slots; s++) {
    uint32_t term = (uint32_t)slots->items[SLOT_WORDS * s + SLOT_TERM];
    uint32_t group = (uint32_t)slots->items[SLOT_WORDS * s + SLOT_GROUP];
    double scaled = (double)(uint32_t)slots->items[SLOT_WORDS * s + SLOT_COUNT] * ratio;
    uint32_t count = scaled >= 4294967295.0 ? 4294967295u : (uint32_t)scaled;
    counts.scaled_count = count;
    // Records are all written before the first push: the array must not move under the queue.
    records->items[2 * s] = (int32_t)weight_term_frequency_qix(term, count, group, &counts, x, q, c);
    records->items[2 * s + 1] = (int32_t)term;
  }
  for (uint32_t s = 0; s < d.slots; s++)
    push_ptr_pqueue(heaps[slots->items[SLOT_WORDS * s + SLOT_GROUP]], records->items + 2 * s);
  for (uint32_t g = 0; g < d.groups; g++) {
    uint32_t n = 0;
    for (const uint32_t* rec; (rec = (const uint32_t*)pop_ptr_pqueue(heaps[g])) != nullptr; n++) {
      if (!set_int_array(taken, 2 * n, (int32_t)rec[0]) || !set_int_array(taken, 2 * n + 1, (int32_t)rec[1])) return;
    }
    for (uint32_t i = n; i-- > 0;) {
      const char* text = get_term_qix_alph(x->alph, (uint32_t)taken->items[2 * i + 1]);
      if (!text) continue;
      uint32_t at = result->term_count;
      if (!set_d_strings(result->term_texts, at, text) || !set_int_array(result->term_counts, at, taken->items[2 * i]))
        return;
      result->term_count = at + 1;
    }
  }
}

// ---- result filling

// Room for n entries in a, growing by doubling as set_float_array does; false
// when a cannot grow.
bool room_for(float_array* a, uint32_t n) {
  if (n <= a->size) return true;
  uint64_t twice = 2 * (uint64_t)a->size;
  return reserve_float_array(a, twice > n && twice <= UINT32_MAX ? (uint32_t)twice : n) != 0;
}

// in_place: the dates and counts arrays already hold rank.
void fill_hit(qix_search_result* result, uint32_t rank, uint32_t doc, bsearch_run& r, d_string* text, bool in_place) {
  qix* x = r.x;
  qix_search_query* q = r.q;
  if (in_place) {
    result->dates->items[rank] = (int32_t)date_of(r, doc);
    result->counts->items[rank] = 1;
  } else {
    set_int_array(result->dates, rank, (int32_t)date_of(r, doc));
    set_int_array(result->counts, rank, 1);
  }
  const char* url = get_doc_url_qix(x, doc);
  set_d_strings(result->urls, rank, url ? url : "");
  // Info lines that run to the end of the document's text are stored
  // straight from the index, and none as ""; others are cut off in the
  // scratch text first.
  uint64_t info_bytes = 0;
  const char* info = find_doc_info_qix(x, doc, &info_bytes);
  if (info && !info_bytes) {
    info = "";
  } else if (info && info[info_bytes]) {
    clear_d_string(text);
    info = append_n_d_string(text, info, info_bytes);
  }
  set_d_strings(result->infos, rank, info ? info : "");
  if (needs_authorization_qix_search_query(q, x)) {
    uint32_t count = 0;
    const char* payload = get_doc_payload_qix(x, doc, &count);
    set_d_strings(result->payloads, rank, payload ? payload : "");
    set_int_array(result->payload_counts, rank, (int32_t)count);
  }
  if (q->blndisp) {
    set_d_string(text, "");
    get_doc_bool_terms_text_qix(text, x, doc);
    set_d_strings(result->bool_texts, rank, text->buf);
  }
  if (q->display_counting && q->ccd_disp && x->coded_store) {
    set_d_string(text, "");
    get_concordance_qix_concordance_2(text, doc, x, q, r.c);
    set_d_strings(result->concordances, rank, text->buf);
  }
}

// The ids of a walk's first matches into the result's list; false (reported)
// when the list cannot hold them.
bool list_walked(qix_search_result* result, const uint32_t* ids, uint32_t n) {
  if (n && !set_int_array(result->ids, n - 1, (int32_t)ids[n - 1])) {
    report_error_text(ERR_MEMORY, "boolean search: no memory for a hit");
    return false;
  }
  for (uint32_t k = 0; k + 1 < n; k++) result->ids->items[k] = (int32_t)ids[k];
  return true;
}

// Opens the dump file of a request run in-process that names both DUMP_FIELD
// and DUMP_TERM. A request that came over a socket never writes a file here.
FILE* open_dump(const qix_search_query* q) {
  bool wanted = q->dump_field && q->dump_term && q->dump_field->len && q->dump_term->len;
  if (!wanted) return nullptr;
  if (q->served) {
    report_error_text(ERR_WARNING, "Dump ignored for a served request\n");
    return nullptr;
  }
  FILE* f = fopen("qix_dump.txt", "wbe");
  if (!f) report_error_text(ERR_ERROR, "sdl;afjkwoeirjdkslk32");
  return f;
}

}  // namespace

void run_boolean_search_qix(qix_search_result* result, qix_search_query* q, qix* x, qix_query_context* c) {
  uint32_t code = q->sort;
  if (code >= 28 || !METHODS[code].key) {
    d_string* m = new_printf_d_string("Unsupported sort method %u\n", code);
    if (m) report_located_error(ERR_WARNING, __FILE__, __LINE__, __func__, m);
    return;
  }
  qix_hit_pool* pool = (qix_hit_pool*)c->hit_pool;
  vterm* root = q->terms && q->root_term < q->terms->count ? (vterm*)get_ptr_array(q->terms->vterms, q->root_term)
                                                           : nullptr;
  if (!pool || !c->hit_heap) {
    report_error_text(ERR_MEMORY, "boolean search: no hit pool");
    return;
  }
  pool->query = q;
  pool->index = x;

  bsearch_run r;
  memset(&r, 0, sizeof r);
  r.x = x;
  r.q = q;
  r.c = c;
  r.root = root;
  r.score.constant_scores = q->auth_pass ? 1 : 0;
  r.score.global_nb_docs = q->global_nb_docs;
  r.dates = get_doc_dates_qix(x);
  r.doc_count = get_doc_count_qix(x);
  r.field = c->further;
  r.expr.data = x;
  r.expr.score = expr_score;
  r.expr.date = expr_date;
  r.expr.doc = expr_doc;
  r.expr.info_field = expr_info_field;
  r.expr.coordinates = expr_coordinates;
  if (q->filter && q->filter->has_loc_x && q->filter->has_loc_y) {
    r.expr.has_location = 1;
    r.expr.loc_x = q->filter->loc_x;
    r.expr.loc_y = q->filter->loc_y;
  }
  r.expr.first = pool->scratch[0];
  r.expr.second = pool->scratch[1];

  FILE* dump = open_dump(q);
  if (q->time_sampling) result->time_mode = (int32_t)q->time_sampling;
  display_counts display;
  start_display(display, q, c);

  queue_user user = {&r, METHODS[code].order, pool};
  ptr_pqueue* queue = c->hit_heap;
  uint32_t bound = q->to + 1 > q->to ? q->to + 1 : q->to;
  reset_ptr_pqueue(queue, bound, queue_compare, queue_drop, &user);

  uint32_t matched = 0;
  uint32_t units = get_vdoc_count_qix(x);
  // Under a code without order the queue only keeps the first documents in
  // the order found (its compare never moves one): they are listed straight
  // into the result instead, without a hit record each.
  bool listed = METHODS[code].order == no_order && (queue->unbounded || queue->bound == bound);
  uint32_t kept = 0;
  const uint32_t* first_units = get_doc_first_vdocs_qix(x);
  // Listed ids with nothing else asked per document (no dump, time samples or
  // boolean display): the matches need only be listed and counted, which a
  // word or an AND of words does in one walk without a call per document.
  bool bare = listed && !dump && !q->time_sampling && !display.groups;
  // SORT 2 within the kernel's reach ranks plain (score, doc) hits.
  bool ranked = code == 2 && !queue->unbounded && queue->bound == bound && bound <= RANKED_MAX;
  scored_heap top;
  top.count = 0;
  top.bound = bound;
  top.ring = false;
  top.oldest = top.last = 0;
  score_plan plan;
  plan.kind = score_plan::how::any;
  plan.count = 0;
  if (root) {
    open_vterm(root, x, c);
    if (ranked) plan_scores(plan, r);
    top.ring = plan.kind == score_plan::how::fixed;
    uint32_t doc = 0;
    uint32_t start = 0;
    if (bare && bound <= WALK_IDS) {
      uint32_t ids[WALK_IDS];
      uint32_t got = 0;
      uint32_t found = 0;
      uint32_t resume = walk_docs_vterm(&found, ids, &got, bound, root, x, 0, c);
      if (resume != ABSENT && !list_walked(result, ids, got)) {
        start = units;  // reported: the search ends without hits
      } else if (resume != ABSENT) {
        kept = got;
        matched = found;
        start = resume;
      }
    }
    // Under a code without order a full queue already holds an answer: later
    // documents are only counted, not keyed and queued.
    bool unordered = METHODS[code].order == no_order;
    for (uint32_t unit = start < units ? next_doc_vterm(&doc, root, x, start, 0, c) : ABSENT; unit != ABSENT;) {
      qix_hit* h = nullptr;
      if (listed) {
        if (kept < bound) {
          if (!set_int_array(result->ids, kept, (int32_t)doc)) {
            report_error_text(ERR_MEMORY, "boolean search: no memory for a hit");
            break;
          }
          kept++;
        }
      } else if (ranked) {
        push_scored(top, scored_hit{planned_score(plan, r, unit), doc});
      } else if (!unordered || queue->count < bound) {
        h = take_hit_qix(pool);
        if (!h) {
          report_error_text(ERR_MEMORY, "boolean search: no memory for a hit");
          break;
        }
        h->doc = doc;
        METHODS[code].key(r, h, unit);
      }
      if (q->time_sampling) add_time_sample_qix(result, doc, x);
      if (dump) {
        const char* url = get_doc_url_qix(x, doc);
        if (url && *url)
          fprintf(dump, "%s <== %s:%s\n", url, q->dump_field->buf, q->dump_term->buf);
        else
          report_error_text(ERR_ERROR, "asjd;2-390odskjf");
      }
      matched++;
      if (h) push_ptr_pqueue(queue, h);
      if (display.groups) count_doc_terms(display, x, doc, c);
      // The next search starts after the document just found.
      uint32_t next = doc + 1 < r.doc_count ? first_units[doc + 1] : units;
      if (bare && kept == bound && next < units) {
        // The list is full: the rest are only counted.
        uint32_t got = 0;
        uint32_t resume = walk_docs_vterm(&matched, nullptr, &got, 0, root, x, next, c);
        if (resume != ABSENT) next = resume;
        bare = false;  // once: a walk that stopped leaves the rest to the seeks
      }
      unit = next < units ? next_doc_vterm(&doc, root, x, next, 0, c) : ABSENT;
    }
  }

  uint32_t n = listed ? kept : ranked ? top.count : queue->count;
  result->entry_count = n;
  if (listed && n) {
    // The queue gives back its first document last and the others in the
    // order found; the list keeps that order.
    int32_t* ids = result->ids->items;
    int32_t first = ids[0];
    memmove(ids, ids + 1, (size_t)(n - 1) * sizeof(int32_t));
    ids[n - 1] = first;
    // A full list can hold every document: its zeros go in one stroke.
    if (reserve_doubling_int_array(result->second_values, n) && room_for(result->scores, n)) {
      memset(result->second_values->items, 0, (size_t)n * sizeof(int32_t));
      memset(result->scores->items, 0, (size_t)n * sizeof(float));
    } else {
      for (uint32_t k = 0; k < n; k++) {
        set_int_array(result->second_values, k, 0);
        set_float_array(result->scores, k, 0.0f);
      }
    }
  }
  if (top.ring) end_ring(top);
  for (uint32_t k = 0; ranked && k < n; k++) {
    scored_hit h = pop_scored(top);
    uint32_t rank = n - 1 - k;
    set_int_array(result->ids, rank, (int32_t)h.doc);
    set_int_array(result->second_values, rank, 0);
    set_float_array(result->scores, rank, (float)h.score);
  }
  for (uint32_t k = 0; !listed && !ranked && k < n; k++) {
    qix_hit* h = (qix_hit*)pop_ptr_pqueue(queue);
    uint32_t rank = n - 1 - k;
    set_int_array(result->ids, rank, (int32_t)h->doc);
    set_int_array(result->second_values, rank, h->int_key);
    set_float_array(result->scores, rank, (float)h->score);
    give_back_hit_qix(pool, h);
  }
  d_string* text = pool->scratch[1];
  bool in_place = n && reserve_doubling_int_array(result->dates, n) && reserve_doubling_int_array(result->counts, n);
  for (uint32_t k = 0; k < n; k++) fill_hit(result, k, (uint32_t)get_int_array(result->ids, k), r, text, in_place);
  result->total = matched;
  finish_display(display, result, matched, x, q, c);
  result->state = 1;
  if (dump) fclose(dump);
  // The queue keeps no callback into this frame.
  reset_ptr_pqueue(queue, 10, nullptr, nullptr, nullptr);
}

// Key records and their comparisons, shared by the ranking of one index and the
// merge of an index set. A fixed record is 1 to 3 four-byte cells, each an
// unsigned integer or a float, each ordered descending or ascending; a text
// record is a NUL-ended text, optionally followed by a four-byte date.
//
// Every compare gives a positive value when record a ranks before record b.
// Records of one ranking sit in one buffer in hit order, so on equal keys the
// record at the lower address (the earlier hit) ranks first.
#pragma once
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "search/rank/result_set/ranking.h"
#include "containers/heap/pqueue.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace ranking_keys {

enum : uint32_t {
  SPEC_UU_DD,
  SPEC_UU_DA,
  SPEC_F_D,
  SPEC_F_A,
  SPEC_U_D,
  SPEC_U_A,
  SPEC_UF_DD,
  SPEC_UUU_DDD,
  SPEC_UUU_DAD,
  SPEC_UUF_DDD,
  SPEC_UUF_DAD,
  SPEC_TEXT_DESC,
  SPEC_TEXT_ASC,
  SPEC_TEXT_DATE_DESC,
  SPEC_TEXT_DATE_ASC,
  SPEC_COUNT
};

// Scores (and distances) closer than this are equal.
constexpr double FLOAT_EQUAL = 0.00001;

inline int32_t earlier_first(const void* a, const void* b) {
  return (const char*)a < (const char*)b ? 1 : (const char*)a > (const char*)b ? -1 : 0;
}

struct cell_order {
  uint8_t is_float;
  int8_t direction;  // 1 larger first, -1 smaller first
};

struct fixed_layout {
  uint32_t n;
  cell_order cells[3];
};

constexpr fixed_layout LAYOUTS[] = {
    {2, {{0, 1}, {0, 1}}},           {2, {{0, 1}, {0, -1}}},          {1, {{1, 1}}},
    {1, {{1, -1}}},                  {1, {{0, 1}}},                   {1, {{0, -1}}},
    {2, {{0, 1}, {1, 1}}},           {3, {{0, 1}, {0, 1}, {0, 1}}},   {3, {{0, 1}, {0, -1}, {0, 1}}},
    {3, {{0, 1}, {0, 1}, {1, 1}}},   {3, {{0, 1}, {0, -1}, {1, 1}}},
};

template <uint32_t L>
int32_t compare_fixed(const void* a, const void* b) {
  constexpr fixed_layout lay = LAYOUTS[L];
  const uint8_t* pa = (const uint8_t*)a;
  const uint8_t* pb = (const uint8_t*)b;
  for (uint32_t i = 0; i < lay.n; i++) {
    if (lay.cells[i].is_float) {
      float x, y;
      memcpy(&x, pa + 4 * i, 4);
      memcpy(&y, pb + 4 * i, 4);
      double d = (double)x - (double)y;
      if (fabs(d) > FLOAT_EQUAL) return d > 0 ? lay.cells[i].direction : -lay.cells[i].direction;
    } else {
      uint32_t x, y;
      memcpy(&x, pa + 4 * i, 4);
      memcpy(&y, pb + 4 * i, 4);
      if (x != y) return x > y ? lay.cells[i].direction : -lay.cells[i].direction;
    }
  }
  return earlier_first(a, b);
}

template <int32_t DIRECTION, bool WITH_DATE>
int32_t compare_text(const void* a, const void* b) {
  const char* x = (const char*)a;
  const char* y = (const char*)b;
  int32_t c = strcmp(x, y);  // unsigned bytes; a proper prefix sorts first
  if (c) return c > 0 ? DIRECTION : -DIRECTION;
  if (WITH_DATE) {
    uint32_t dx, dy;
    memcpy(&dx, x + strlen(x) + 1, 4);
    memcpy(&dy, y + strlen(y) + 1, 4);
    if (dx != dy) return dx > dy ? 1 : -1;  // dates always latest first
  }
  return earlier_first(a, b);
}

// The queue's own heap steps with the comparison inlined. Each makes exactly the
// comparisons push_pqueue and pop_pqueue make, in the same order, so the entries
// kept and their order are the queue's: float keys equal within 0.00001 are not a
// transitive order, so a different heap could keep a different window.
template <pqueue_compare_fn COMPARE>
struct inlined {
  int32_t operator()(const void* a, const void* b) const { return COMPARE(a, b); }
};
struct through_pointer {
  pqueue_compare_fn compare;
  int32_t operator()(const void* a, const void* b) const { return compare(a, b); }
};

// Moves the entry (key, record) down from cell j within cells 1..last.
template <typename C>
inline void sift_down_cells(void** records, uint32_t* keys, uint32_t j, uint32_t last, void* record, uint32_t key,
                            C compare) {
  while ((uint64_t)2 * j <= last) {
    uint32_t child = 2 * j;
    if (child + 1 <= last && compare(records[child], records[child + 1]) > 0) child++;
    if (compare(record, records[child]) <= 0) break;
    records[j] = records[child];
    keys[j] = keys[child];
    j = child;
  }
  records[j] = record;
  keys[j] = key;
}

// push_pqueue on a bounded queue: 1 when stored, 0 when refused.
template <typename C>
inline int32_t push_cells(pqueue* q, uint32_t key, void* record, C compare) {
  if (q->unbounded) return push_pqueue(q, key, record);
  void** records = q->records;
  uint32_t* keys = q->keys;
  if (q->count < q->bound) {
    uint32_t j = ++q->count;
    while (j > 1 && compare(records[j / 2], record) > 0) {
      records[j] = records[j / 2];
      keys[j] = keys[j / 2];
      j /= 2;
    }
    records[j] = record;
    keys[j] = key;
    return 1;
  }
  if (!q->count || compare(record, records[1]) < 0) return 0;
  sift_down_cells(records, keys, 1, q->count, record, key, compare);
  return 1;
}

// Pops every entry as pop_pqueue would, leaving the queue empty and its cells
// 1..n holding the keys and records popped in reverse: cell 1 the last popped
// (the best), cell n the first. Returns n. The caller reads the cells, then
// zeroes them with clear_ordered_cells.
template <typename C>
inline uint32_t order_cells(pqueue* q, C compare) {
  uint32_t n = q->count;
  void** records = q->records;
  uint32_t* keys = q->keys;
  for (uint32_t last = n; last > 1; last--) {
    void* r = records[1];
    uint32_t k = keys[1];
    sift_down_cells(records, keys, 1, last - 1, records[last], keys[last], compare);
    records[last] = r;
    keys[last] = k;
  }
  q->count = 0;
  return n;
}

// The cells order_cells filled, zeroed as the pops would have left them.
inline void clear_ordered_cells(pqueue* q, uint32_t n) {
  memset(q->records + 1, 0, (uint64_t)n * sizeof(void*));
  memset(q->keys + 1, 0, (uint64_t)n * sizeof(uint32_t));
}

// A queue cell of a fixed-record ranking with the record's first key cell kept
// beside it, so that most comparisons read the heap alone.
struct heap_entry {
  uint32_t cell;
  uint32_t key;
  const uint8_t* record;
};
static_assert(sizeof(heap_entry) == 16);

// compare_fixed<L> on two heap entries: the same result, the first cell read from
// the entry.
template <uint32_t L>
struct entry_order {
  int32_t operator()(const heap_entry& a, const heap_entry& b) const {
    constexpr cell_order c = LAYOUTS[L].cells[0];
    if (c.is_float) {
      float x, y;
      memcpy(&x, &a.cell, 4);
      memcpy(&y, &b.cell, 4);
      double d = (double)x - (double)y;
      if (fabs(d) > FLOAT_EQUAL) return d > 0 ? c.direction : -c.direction;
    } else if (a.cell != b.cell) {
      return a.cell > b.cell ? c.direction : -c.direction;
    }
    return compare_fixed<L>(a.record, b.record);
  }
  // (*this)(a, b) < 0, for an a that sits later in the buffer than b: a test the
  // first cell settles with one comparison in most cases.
  bool below(const heap_entry& a, const heap_entry& b) const {
    constexpr cell_order c = LAYOUTS[L].cells[0];
    if (c.is_float) {
      float x, y;
      memcpy(&x, &a.cell, 4);
      memcpy(&y, &b.cell, 4);
      double d = ((double)x - (double)y) * c.direction;
      if (d < -FLOAT_EQUAL) return true;
      if (d > FLOAT_EQUAL) return false;
    } else if (a.cell != b.cell) {
      return c.direction > 0 ? a.cell < b.cell : a.cell > b.cell;
    }
    return compare_fixed<L>(a.record, b.record) < 0;
  }
};

template <typename C>
inline void sift_down_entries(heap_entry* h, uint32_t j, uint32_t last, heap_entry moving, C compare) {
  while ((uint64_t)2 * j <= last) {
    uint32_t child = 2 * j;
    if (child + 1 <= last && compare(h[child], h[child + 1]) > 0) child++;
    if (compare(moving, h[child]) <= 0) break;
    h[j] = h[child];
    j = child;
  }
  h[j] = moving;
}

// The first of records k .. n - 1 (four bytes each, one key cell) that does
// not rank below the record whose cell is root, or n: entry_order<L>::below
// over such records. With a single cell a later record loses every tie, so a
// record is below exactly when its cell is not beyond root's (by more than
// FLOAT_EQUAL for floats); the test grows with the cell, so a block of eight
// is passed when its largest cell (smallest, ascending) is below.
template <uint32_t L>
uint32_t first_not_below(const uint8_t* records, uint32_t k, uint32_t n, uint32_t root) {
  static_assert(LAYOUTS[L].n == 1);
  constexpr cell_order c = LAYOUTS[L].cells[0];
  constexpr bool larger_first = c.direction > 0;
  float root_value;
  memcpy(&root_value, &root, 4);
  const double r = root_value;
  auto beyond_float = [r](float x) { return ((double)x - r) * LAYOUTS[L].cells[0].direction > FLOAT_EQUAL; };
  auto beyond_uint = [root](uint32_t x) { return larger_first ? x > root : x < root; };
  for (; n - k >= 8; k += 8) {
    const uint8_t* p = records + (uint64_t)k * 4;
    bool any;
    if (c.is_float) {
      // NaN never moves the extreme (and is never beyond).
      float m = larger_first ? -INFINITY : INFINITY;
      for (uint32_t j = 0; j < 8; j++) {
        float x;
        memcpy(&x, p + 4 * j, 4);
        m = larger_first ? (x > m ? x : m) : (x < m ? x : m);
      }
      any = beyond_float(m);
    } else {
      uint32_t m = larger_first ? 0 : UINT32_MAX;
      for (uint32_t j = 0; j < 8; j++) {
        uint32_t x;
        memcpy(&x, p + 4 * j, 4);
        m = larger_first ? (x > m ? x : m) : (x < m ? x : m);
      }
      any = beyond_uint(m);
    }
    if (any) break;
  }
  for (; k < n; k++) {
    const uint8_t* p = records + (uint64_t)k * 4;
    float f;
    uint32_t u;
    memcpy(&f, p, 4);
    memcpy(&u, p, 4);
    if (c.is_float ? beyond_float(f) : beyond_uint(u)) return k;
  }
  return n;
}

// Bytes of heap scratch select_records needs for a window of n.
inline uint64_t heap_bytes(uint32_t n) { return ((uint64_t)n + 1) * sizeof(heap_entry); }
// Where the heap scratch starts in a key buffer after record_bytes of records.
inline uint64_t heap_offset(uint64_t record_bytes) { return (record_bytes + 7) & ~(uint64_t)7; }

// Keeps the best of n fixed records stride bytes apart (record k with key k) in
// the queue's window, with exactly the comparisons and heap steps of pushing each
// into the queue and popping them all, and leaves the queue's cells 1..m holding
// them best first, as order_cells does. Returns m. heap: heap_bytes(bound) of
// 8-aligned scratch.
template <uint32_t L>
uint32_t select_records(pqueue* q, const uint8_t* records, uint32_t stride, uint32_t n, heap_entry* h) {
  entry_order<L> compare;
  if (q->unbounded) {
    inlined<compare_fixed<L>> by_record;
    for (uint32_t k = 0; k < n; k++) push_cells(q, k, (void*)(records + (uint64_t)k * stride), by_record);
    return order_cells(q, by_record);
  }
  uint32_t bound = q->bound, count = 0, k = 0;
  for (; k < n && count < bound; k++) {
    heap_entry e = {0, k, records + (uint64_t)k * stride};
    memcpy(&e.cell, e.record, 4);
    uint32_t j = ++count;
    while (j > 1 && compare(h[j / 2], e) > 0) {
      h[j] = h[j / 2];
      j /= 2;
    }
    h[j] = e;
  }
  if (count) {
    // A record that ranks below the root of the full window goes no further.
    heap_entry root = h[1];
    for (; k < n; k++) {
      if constexpr (LAYOUTS[L].n == 1) {
        if (stride == 4) {
          k = first_not_below<L>(records, k, n, root.cell);
          if (k == n) break;
        }
      }
      heap_entry e = {0, k, records + (uint64_t)k * stride};
      memcpy(&e.cell, e.record, 4);
      if (compare.below(e, root)) continue;
      sift_down_entries(h, 1, count, e, compare);
      root = h[1];
    }
  }
  for (uint32_t last = count; last > 1; last--) {
    heap_entry top = h[1];
    sift_down_entries(h, 1, last - 1, h[last], compare);
    h[last] = top;
  }
  for (uint32_t i = 1; i <= count; i++) {
    q->records[i] = (void*)h[i].record;
    q->keys[i] = h[i].key;
  }
  q->count = 0;
  return count;
}

// Pushes n text records laid end to end (each text, its NUL, then a four-byte date
// when with_date), record k with key k.
template <pqueue_compare_fn COMPARE>
void push_texts(pqueue* q, const char* at, uint32_t n, bool with_date) {
  inlined<COMPARE> compare;
  for (uint32_t k = 0; k < n; k++) {
    push_cells(q, k, (void*)at, compare);
    at += strlen(at) + 1 + (with_date ? 4 : 0);
  }
}

template <pqueue_compare_fn COMPARE>
uint32_t order_records(pqueue* q) {
  return order_cells(q, inlined<COMPARE>());
}

typedef uint32_t (*select_records_fn)(pqueue* q, const uint8_t* records, uint32_t stride, uint32_t n, heap_entry* h);
typedef void (*push_texts_fn)(pqueue* q, const char* at, uint32_t n, bool with_date);
typedef uint32_t (*order_records_fn)(pqueue* q);

struct key_spec {
  pqueue_compare_fn compare;
  select_records_fn select;    // fixed records
  push_texts_fn push_texts;    // text records
  order_records_fn order;
};

template <uint32_t L>
constexpr key_spec fixed_spec() {
  return {compare_fixed<L>, select_records<L>, nullptr, order_records<compare_fixed<L>>};
}

template <int32_t DIRECTION, bool WITH_DATE>
constexpr key_spec text_spec() {
  return {compare_text<DIRECTION, WITH_DATE>, nullptr, push_texts<compare_text<DIRECTION, WITH_DATE>>,
          order_records<compare_text<DIRECTION, WITH_DATE>>};
}

constexpr key_spec KEY_SPECS[SPEC_COUNT] = {
    fixed_spec<0>(),        fixed_spec<1>(),         fixed_spec<2>(),       fixed_spec<3>(),
    fixed_spec<4>(),        fixed_spec<5>(),         fixed_spec<6>(),       fixed_spec<7>(),
    fixed_spec<8>(),        fixed_spec<9>(),         fixed_spec<10>(),      text_spec<1, false>(),
    text_spec<-1, false>(), text_spec<1, true>(),    text_spec<-1, true>(),
};

// A text read as a signed decimal number kept in 32 bits: leading white space and
// one sign allowed, reading stops at the first non-digit, 0 without digits.
inline uint32_t parse_int_key(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  bool minus = *s == '-';
  if (*s == '-' || *s == '+') s++;
  uint32_t v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10u + (uint32_t)(*s++ - '0');
  return minus ? 0u - v : v;
}

// Squared planar distance, in single precision.
inline float planar_distance_sq(float x0, float y0, float x, float y) {
  float dx = x - x0;
  float dy = y - y0;
  return dx * dx + dy * dy;
}

// Great-circle distance in miles from (x0, y0) to (x, y), degrees of latitude and
// longitude. Degrees become radians through 3.14, kept as stored results and
// merges of earlier results were computed with it.
inline float great_circle_miles(float x0, float y0, float x, float y) {
  double p1 = (double)x0 * 3.14 / 180;
  double p2 = (double)x * 3.14 / 180;
  double dl = (double)y * 3.14 / 180 - (double)y0 * 3.14 / 180;
  double a = cos(p2) * sin(dl);
  double b = cos(p1) * sin(p2) - sin(p1) * cos(p2) * cos(dl);
  double angle = atan2(sqrt(a * a + b * b), sin(p1) * sin(p2) + cos(p1) * cos(p2) * cos(dl));
  return (float)(angle * 3959.864);
}

// Entries kept: TO + 1, or all n when fewer (so a huge TO never sizes the queue).
inline uint32_t window_of(uint32_t to, uint32_t n) {
  uint64_t want = (uint64_t)to + 1;
  return want < n ? (uint32_t)want : n;
}

inline void start_queue(qix_sort_state* s, pqueue_compare_fn compare, uint32_t n) {
  set_compare_pqueue(s->queue, compare);
  clear_pqueue(s->queue);
  set_capacity_pqueue(s->queue, n);
}

// The key buffer with room for bytes, 8-aligned from its start; null (reported)
// when no memory.
inline uint8_t* key_buffer(qix_sort_state* s, uint64_t bytes) {
  set_len_d_string(s->keys, 0);
  if (!reserve_d_string(s->keys, bytes + 1)) {
    report_error_text(ERR_MEMORY, "no memory for the sort keys");
    return nullptr;
  }
  return (uint8_t*)s->keys->buf;
}

inline void put_u32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
inline void put_f32(uint8_t* p, float v) { memcpy(p, &v, 4); }

}  // namespace ranking_keys

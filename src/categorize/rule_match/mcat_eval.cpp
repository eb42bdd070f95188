// The node evaluator: one case per operator over a node state whose children
// are all stored. Shared here: the compatibility test, the anchor limit check,
// the anchor sweep, the scoring and the node state helpers.
//
// Window and limit sums (start + distance, field start + n, ...) are formed in
// 64 bits so that a limit near 2^32 never wraps into a small one.
#include "categorize/rule_match/mcat_eval.h"

#include <string.h>

#include "containers/sort/sorted_list.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t W = MCAT_OCCURRENCE_WORDS;
constexpr uint32_t ABSENT = 100000000;

enum occ_word : uint32_t { O_TERM = 0, O_START = 1, O_END = 2, O_SENT = 3, O_PAR = 4, O_FIELD = 5, O_FPAR = 9 };

// Read-only view of the node's per-child members, fetched once per evaluation.
struct node_view {
  mcat_node_state* node;
  uint32_t n;
  const uint32_t* records;   // node->records words
  uint32_t records_words;    // words available in records
};

inline uint32_t child_count(const mcat_node_state* node, uint32_t i) {
  return (uint32_t)get_int_array(node->child_record_count, i);
}
inline uint32_t child_matched(const mcat_node_state* node, uint32_t i) {
  return (uint32_t)get_int_array(node->child_matched, i);
}
inline uint32_t child_is_term(const mcat_node_state* node, uint32_t i) {
  const d_string* s = node->child_is_term;
  return s && i < s->len ? (uint8_t)s->buf[i] : 0;
}
inline float child_weight(const mcat_node_state* node, uint32_t i) {
  const float_array* a = node->child_weight;
  return a && i < a->size ? a->items[i] : 0.0f;
}
inline uint32_t get_cursor(const mcat_node_state* node, uint32_t i) {
  return (uint32_t)get_int_array(node->child_cursor, i);
}
inline void set_cursor(mcat_node_state* node, uint32_t i, uint32_t v) {
  // The cursor array is sized once per evaluation (prepare_cursors), so this never grows.
  if (i < node->child_cursor->size) node->child_cursor->items[i] = (int32_t)v;
}

// Record j of child i, or null when the slice does not lie inside the records.
inline const uint32_t* child_record(const mcat_node_state* node, uint32_t i, uint32_t j) {
  if (j >= child_count(node, i)) return nullptr;
  uint64_t at = (uint64_t)(uint32_t)get_int_array(node->child_first_record, i) + (uint64_t)W * j;
  if (at + W > node->records->size) return nullptr;
  return (const uint32_t*)node->records->items + at;
}

// Number of records of child i that really lie in the records array.
inline uint32_t safe_count(const mcat_node_state* node, uint32_t i) {
  uint32_t k = child_count(node, i);
  if (k == 0) return 0;
  uint64_t first = (uint32_t)get_int_array(node->child_first_record, i);
  uint64_t size = node->records ? node->records->size : 0;
  if (first >= size) return 0;
  uint64_t fit = (size - first) / W;
  return fit < k ? (uint32_t)fit : k;
}

inline bool is_constrained(const mcat_node_state* node) {
  return node->in_sent || node->in_par || node->in_dist || node->in_maxpar || node->in_maxsent ||
         node->in_parpos || node->in_start;
}

inline bool within(uint32_t x, uint32_t base, uint32_t d) { return (uint64_t)x <= (uint64_t)base + d; }

// The unary inherited limits (paragraph-in-field value and limit, sentence limit, start limit).
inline bool passes_limits(const mcat_node_state* node, const uint32_t* r) {
  if (node->in_parpos && r[O_FPAR] != node->parpos_limit) return false;
  if (node->in_maxpar && r[O_FPAR] >= node->maxpar_limit) return false;
  if (node->in_maxsent && r[O_SENT] >= node->maxsent_limit) return false;
  if (node->in_start && r[O_START] >= node->start_limit) return false;
  return true;
}

// Compatibility of r with anchor a under every inherited constraint; with_dist 0 leaves
// out the distance (DIST tests its own).
inline bool compatible(const mcat_node_state* node, const uint32_t* r, const uint32_t* a, bool with_dist = true) {
  if (node->in_sent && r[O_SENT] != a[O_SENT]) return false;
  if (node->in_par && r[O_PAR] != a[O_PAR]) return false;
  if (with_dist && node->in_dist &&
      !(within(r[O_START], a[O_START], node->dist_limit) && within(a[O_START], r[O_START], node->dist_limit)))
    return false;
  return passes_limits(node, r);
}

// An anchor fails the limits on the paragraph-in-field, sentence and start limits.
inline bool anchor_fails(const mcat_node_state* node, const uint32_t* a) {
  return (node->in_maxpar && a[O_FPAR] >= node->maxpar_limit) ||
         (node->in_maxsent && a[O_SENT] >= node->maxsent_limit) ||
         (node->in_start && a[O_START] >= node->start_limit);
}

// Every cursor to 0; 1, or 0 when the cursor array cannot hold n entries.
bool prepare_cursors(mcat_node_state* node) {
  uint32_t n = node->n_children;
  if (n == 0) return true;
  if (node->child_cursor->size < n && !reserve_int_array(node->child_cursor, n)) return false;
  memset(node->child_cursor->items, 0, (size_t)n * sizeof(int32_t));
  return true;
}

// The current record of child i (its cursor-th), or null when used up.
inline const uint32_t* current(const mcat_node_state* node, uint32_t i) {
  uint32_t c = get_cursor(node, i);
  return c < safe_count(node, i) ? child_record(node, i, c) : nullptr;
}

// First anchor: the child whose first record starts first, lowest index on ties.
// Returns the child, or n when no child has a record.
uint32_t first_anchor(const mcat_node_state* node) {
  uint32_t n = node->n_children, best = n;
  uint32_t best_start = 0;
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t* r = current(node, i);
    if (r && (best == n || r[O_START] < best_start)) {
      best = i;
      best_start = r[O_START];
    }
  }
  return best;
}

// Moves the anchor child's cursor on and picks the next anchor among the children,
// visited cyclically from the old anchor child: the smallest start, the first offered on
// ties. Returns the child, or n when none offers a record. stop_at_empty: DIST ends as
// soon as it visits a child that has nothing left.
uint32_t next_anchor(mcat_node_state* node, uint32_t anchor_child, bool stop_at_empty) {
  uint32_t n = node->n_children;
  set_cursor(node, anchor_child, get_cursor(node, anchor_child) + 1);
  uint32_t best = n, best_start = 0;
  for (uint32_t k = 0; k < n; k++) {
    uint32_t i = (anchor_child + k) % n;
    const uint32_t* r = current(node, i);
    if (!r) {
      if (stop_at_empty) return n;
      continue;
    }
    if (best == n || r[O_START] < best_start) {
      best = i;
      best_start = r[O_START];
    }
  }
  return best;
}

// Whether child i has, from its current record on, a record compatible with anchor a.
// Records come in start order and, within a document, in sentence and paragraph
// order, so the scan stops once it is past what a can reach.
bool has_compatible(const mcat_node_state* node, uint32_t i, const uint32_t* a) {
  uint32_t k = safe_count(node, i);
  for (uint32_t j = get_cursor(node, i); j < k; j++) {
    const uint32_t* r = child_record(node, i, j);
    if (node->in_dist && !within(r[O_START], a[O_START], node->dist_limit)) return false;
    if (node->in_sent && r[O_SENT] > a[O_SENT]) return false;
    if (node->in_par && r[O_PAR] > a[O_PAR]) return false;
    if (compatible(node, r, a)) return true;
  }
  return false;
}

// The number of records of child i that, from its current record on, are compatible
// with anchor a one after another, stopping at limit.
uint32_t compatible_run(const mcat_node_state* node, uint32_t i, const uint32_t* a, uint32_t limit) {
  uint32_t k = safe_count(node, i), run = 0;
  for (uint32_t j = get_cursor(node, i); j < k && run < limit; j++) {
    if (!compatible(node, child_record(node, i, j), a)) break;
    run++;
  }
  return run;
}

// ---- record lists of the node

bool reserve_words(int_array* a, uint64_t words) {
  if (words > 0xFFFFFFFFu) return false;
  return a->size >= words || reserve_int_array(a, (uint32_t)words);
}

// Appends record r to new_records; false when no memory.
bool keep_record(mcat_node_state* node, const uint32_t* r) {
  uint64_t at = (uint64_t)node->new_record_count * W;
  if (!reserve_words(node->new_records, at + W)) return false;
  memcpy(node->new_records->items + at, r, W * sizeof(uint32_t));
  node->new_record_count++;
  return true;
}

// Group building: records go to group_records, sizes to group_sizes.
struct group_builder {
  mcat_node_state* node;
  uint32_t words;  // words used in group_records
  bool ok;
};

void begin_groups(group_builder* g, mcat_node_state* node) {
  g->node = node;
  g->words = 0;
  g->ok = true;
  node->group_count = 0;
}
void add_group_record(group_builder* g, const uint32_t* r) {
  if (!g->ok) return;
  if (!reserve_words(g->node->group_records, (uint64_t)g->words + W)) {
    g->ok = false;
    return;
  }
  memcpy(g->node->group_records->items + g->words, r, W * sizeof(uint32_t));
  g->words += W;
}
void close_group(group_builder* g, uint32_t size) {
  if (!g->ok) return;
  if (!set_int_array(g->node->group_sizes, g->node->group_count, (int32_t)size)) {
    g->ok = false;
    return;
  }
  g->node->group_count++;
}
// The groups' records become the node's own list.
bool keep_groups(group_builder* g) {
  mcat_node_state* node = g->node;
  if (!g->ok) return false;
  if (!reserve_words(node->new_records, g->words)) return false;
  if (g->words) memcpy(node->new_records->items, node->group_records->items, (size_t)g->words * sizeof(uint32_t));
  node->new_record_count = g->words / W;
  node->replace_records = 1;
  return true;
}

inline bool all_matched(const mcat_node_state* node) {
  for (uint32_t i = 0; i < node->n_children; i++)
    if (!child_matched(node, i)) return false;
  return true;
}

inline void set_counts(mcat_node_state* node, uint32_t a, uint32_t b) {
  node->count_a = a;
  node->count_b = b;
}

// ---- boolean and counting operators

bool eval_and(mcat_node_state* node) {
  uint32_t n = node->n_children;
  if (!all_matched(node)) return set_counts(node, 0, 0), false;
  uint32_t least = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t k = child_count(node, i);
    if (i == 0 || k < least) least = k;
  }
  set_counts(node, least, least);
  if (n <= 1 || !is_constrained(node)) return true;
  // Every child must bring a record that fits the anchor: an anchor alone is no
  // co-occurrence of the children.
  if (!prepare_cursors(node)) return set_counts(node, 0, 0), false;
  uint32_t anchor = first_anchor(node);
  while (anchor < n) {
    const uint32_t* a = current(node, anchor);
    if (anchor_fails(node, a)) break;
    bool ok = true;
    for (uint32_t k = 0; k < n && ok; k++) ok = has_compatible(node, (anchor + k) % n, a);
    if (ok) return true;
    anchor = next_anchor(node, anchor, false);
  }
  set_counts(node, 0, 0);
  return false;
}

bool eval_or(mcat_node_state* node) {
  uint32_t total = 0;
  bool any = false;
  for (uint32_t i = 0; i < node->n_children; i++) {
    if (child_matched(node, i) == 1) {
      any = true;
      total += child_count(node, i);
    }
  }
  set_counts(node, total, total);
  return any;
}

bool eval_not(mcat_node_state* node) {
  if (child_matched(node, 0)) return set_counts(node, 0, 0), false;
  set_counts(node, 1, 1);
  return true;
}

bool eval_min(mcat_node_state* node) {
  uint32_t n = node->n_children, m = 0, total = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (child_matched(node, i) == 1) m++;
    total += child_count(node, i);
  }
  if (n == 0 || m < node->min_n) return set_counts(node, 0, 0), false;
  if (!is_constrained(node)) return set_counts(node, total, total), true;
  if (!prepare_cursors(node)) return set_counts(node, 0, 0), false;
  uint32_t anchor = first_anchor(node);
  while (anchor < n) {
    const uint32_t* a = current(node, anchor);
    if (anchor_fails(node, a)) break;
    uint32_t tally = 1;
    if (tally >= node->min_n) return set_counts(node, total, total), true;
    bool any_other = false;
    for (uint32_t k = 1; k < n; k++) {
      const uint32_t* r = current(node, (anchor + k) % n);
      if (!r) continue;
      any_other = true;
      if (compatible(node, r, a) && ++tally >= node->min_n) return set_counts(node, total, total), true;
    }
    if (!any_other) break;
    anchor = next_anchor(node, anchor, false);
  }
  set_counts(node, 0, 0);
  return false;
}

// Occurrence total of MINOC (operator children by count_a) and MAXOC (by count_b).
uint32_t occurrence_total(const mcat_node_state* node, bool use_b) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < node->n_children; i++) {
    if (!child_matched(node, i)) continue;
    if (child_is_term(node, i))
      total += child_count(node, i);
    else
      total += (uint32_t)get_int_array(use_b ? node->child_count_b : node->child_count_a, i);
  }
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total;
}

// Tally of MINOC and MAXOC for one anchor: runs of compatible records per child,
// cyclically from the anchor child, bounded by limit.
uint32_t occurrence_tally(const mcat_node_state* node, uint32_t anchor, const uint32_t* a, uint32_t limit) {
  uint32_t n = node->n_children, tally = 0;
  for (uint32_t k = 0; k < n && tally < limit; k++) tally += compatible_run(node, (anchor + k) % n, a, limit - tally);
  return tally;
}

bool eval_minoc(mcat_node_state* node) {
  uint32_t n = node->n_children;
  uint32_t total = occurrence_total(node, false);
  if (total < node->minoc_n) return set_counts(node, 0, total), false;
  if (!is_constrained(node)) return set_counts(node, total, total), true;
  if (node->minoc_n == 0) return set_counts(node, 0, 0), true;
  uint32_t tally = 0;
  if (prepare_cursors(node)) {
    uint32_t anchor = first_anchor(node);
    bool first = true;
    while (anchor < n) {
      const uint32_t* a = current(node, anchor);
      if (!first && anchor_fails(node, a)) break;
      first = false;
      tally = occurrence_tally(node, anchor, a, node->minoc_n);
      if (tally >= node->minoc_n) return set_counts(node, tally, tally), true;
      anchor = next_anchor(node, anchor, false);
    }
  }
  set_counts(node, 0, tally);
  return false;
}

bool eval_maxoc(mcat_node_state* node) {
  uint32_t n = node->n_children;
  uint32_t total = occurrence_total(node, true);
  if (total == 0 || total > node->maxoc_n) return set_counts(node, total, 0), false;
  if (!is_constrained(node)) return set_counts(node, total, total), true;
  uint32_t tally = 0;
  if (prepare_cursors(node)) {
    uint32_t anchor = first_anchor(node);
    bool first = true;
    while (anchor < n) {
      const uint32_t* a = current(node, anchor);
      if (!first && anchor_fails(node, a)) break;
      first = false;
      tally = occurrence_tally(node, anchor, a, node->maxoc_n);
      anchor = next_anchor(node, anchor, false);
    }
  }
  set_counts(node, tally, tally);
  return true;
}

// ---- filters

bool filter_passes(const mcat_node_state* node, const uint32_t* r, const mcat_occurrences* occ) {
  switch (node->op) {
    case MCAT_OP_START: {
      uint32_t first = occ ? (uint32_t)get_int_array(occ->field_first, r[O_FIELD]) : 0;
      return (uint64_t)r[O_START] < (uint64_t)first + node->start_n;
    }
    case MCAT_OP_END: {
      uint32_t last = occ ? (uint32_t)get_int_array(occ->field_last, r[O_FIELD]) : 0;
      uint64_t from = last < node->end_n ? 0 : (uint64_t)last - node->end_n + 1;
      return r[O_START] >= from;
    }
    case MCAT_OP_MAXSENT:
      return r[O_SENT] < node->maxsent_n;
    case MCAT_OP_MAXPAR:
      return r[O_FPAR] < node->maxpar_n;
    default:  // PARPOS
      return r[O_FPAR] == node->parpos_n;
  }
}

bool eval_filter(mcat_node_state* node, const mcat_occurrences* occ) {
  uint32_t n = node->n_children;
  if (!all_matched(node)) return set_counts(node, 0, 0), false;
  node->new_record_count = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t k = safe_count(node, i), kept = 0;
    for (uint32_t j = 0; j < k; j++) {
      const uint32_t* r = child_record(node, i, j);
      if (!filter_passes(node, r, occ)) continue;
      if (!keep_record(node, r)) return node->new_record_count = 0, set_counts(node, 0, 0), false;
      kept++;
    }
    if (kept == 0) return node->new_record_count = 0, set_counts(node, 0, 0), false;
  }
  node->replace_records = 1;
  set_counts(node, node->new_record_count, node->new_record_count);
  node->group_count = 0;
  return true;
}

// ---- exclusions

bool is_hit(const mcat_node_state* node, const uint32_t* a, const uint32_t* b, const mcat_occurrences* occ) {
  switch (node->op) {
    case MCAT_OP_NOTIN:
      if (!occ || occ->xml_tree) return a[O_START] >= b[O_START] && b[O_END] >= a[O_END];
      {
        const int_array* t = occ->byte_offsets;
        uint32_t a_first = (uint32_t)get_int_array(t, 2 * a[O_START]);
        uint32_t a_last = (uint32_t)get_int_array(t, 2 * a[O_END] + 1);
        uint32_t b_first = (uint32_t)get_int_array(t, 2 * b[O_START]);
        uint32_t b_last = (uint32_t)get_int_array(t, 2 * b[O_END] + 1);
        return a_first >= b_first && b_last >= a_last;
      }
    case MCAT_OP_NOTINSENT:
      return a[O_SENT] == b[O_SENT];
    case MCAT_OP_NOTINPAR:
      return a[O_PAR] == b[O_PAR];
    default: {  // NOTINDIST
      uint64_t d = node->dist_n;
      return (a[O_END] <= b[O_START] && (uint64_t)b[O_START] < a[O_END] + d) ||
             (b[O_END] <= a[O_START] && (uint64_t)a[O_START] < b[O_END] + d);
    }
  }
}

bool eval_exclusion(mcat_node_state* node, const mcat_occurrences* occ) {
  node->group_count = 0;
  if (node->n_children < 1 || child_matched(node, 0) != 1) return set_counts(node, 0, 0), false;
  uint32_t ka = safe_count(node, 0);
  bool b_matched = node->n_children >= 2 && child_matched(node, 1);
  uint32_t kb = b_matched ? safe_count(node, 1) : 0;
  node->new_record_count = 0;
  for (uint32_t j = 0; j < ka; j++) {
    const uint32_t* a = child_record(node, 0, j);
    bool hit = false;
    for (uint32_t m = 0; m < kb && !hit; m++) hit = is_hit(node, a, child_record(node, 1, m), occ);
    if (!hit && !keep_record(node, a)) return node->new_record_count = 0, set_counts(node, 0, 0), false;
  }
  if (b_matched && node->new_record_count == 0) return set_counts(node, 0, 0), false;
  node->replace_records = 1;
  set_counts(node, node->new_record_count, node->new_record_count);
  return true;
}

// ---- proximity, order and structure

// DIST's test step: every child's current record lies within d of the anchor and meets
// the inherited constraints other than an enclosing distance.
bool dist_step(const mcat_node_state* node, uint32_t anchor, const uint32_t* a) {
  uint32_t n = node->n_children, d = node->dist_n;
  for (uint32_t k = 0; k < n; k++) {
    const uint32_t* r = current(node, (anchor + k) % n);
    if (!r) return false;
    if (!within(r[O_START], a[O_START], d) || !within(a[O_START], r[O_START], d)) return false;
    if (!compatible(node, r, a, false)) return false;
  }
  return true;
}

// One window [s, s + d]: each child's records starting inside it, child by child.
void dist_window(const mcat_node_state* node, group_builder* g, uint32_t s) {
  uint64_t hi = (uint64_t)s + node->dist_n;
  uint32_t size = 0;
  for (uint32_t i = 0; i < node->n_children; i++) {
    uint32_t k = safe_count(node, i);
    // The slice is in start order: find its first record at or after s.
    uint32_t lo = 0, up = k;
    while (lo < up) {
      uint32_t mid = lo + (up - lo) / 2;
      if (child_record(node, i, mid)[O_START] < s)
        lo = mid + 1;
      else
        up = mid;
    }
    for (uint32_t j = lo; j < k; j++) {
      const uint32_t* r = child_record(node, i, j);
      if (r[O_START] > hi) break;
      add_group_record(g, r);
      size++;
    }
  }
  close_group(g, size);
}

bool eval_dist(mcat_node_state* node, int32_t collect) {
  uint32_t n = node->n_children;
  if (!all_matched(node) || n == 0) return set_counts(node, 0, 0), false;
  if (!prepare_cursors(node)) return set_counts(node, 0, 0), false;
  group_builder g;
  begin_groups(&g, node);
  uint32_t anchor = first_anchor(node);
  bool first = true;
  while (anchor < n) {
    const uint32_t* a = current(node, anchor);
    if (!first && anchor_fails(node, a)) break;
    first = false;
    if (!dist_step(node, anchor, a)) {
      anchor = next_anchor(node, anchor, true);
      continue;
    }
    uint32_t s = a[O_START];
    dist_window(node, &g, s);
    if (!collect) break;
    // The next window starts past this one: every child moves to its first record
    // beyond it, and the earliest of those is the next anchor.
    uint64_t hi = (uint64_t)s + node->dist_n;
    anchor = n;
    uint32_t best_start = 0;
    for (uint32_t i = 0; i < n; i++) {
      uint32_t k = safe_count(node, i), c = get_cursor(node, i);
      while (c < k && child_record(node, i, c)[O_START] <= hi) c++;
      set_cursor(node, i, c);
      if (c >= k) {
        anchor = n;
        break;
      }
      uint32_t st = child_record(node, i, c)[O_START];
      if (anchor == n || st < best_start) {
        anchor = i;
        best_start = st;
      }
    }
    if (anchor == n) break;
    first = false;
  }
  if (g.node->group_count == 0 || !keep_groups(&g)) return set_counts(node, 0, 0), node->group_count = 0, false;
  set_counts(node, node->group_count, node->group_count);
  return true;
}

// SENT and PAR: all children in one sentence (paragraph). Records come in start
// order and so in unit order; the per-child cursors then only move forward. Should a
// list not be in unit order, every search falls back to whole-list scans.
bool eval_unit(mcat_node_state* node) {
  uint32_t n = node->n_children;
  const uint32_t w = node->op == MCAT_OP_SENT ? O_SENT : O_PAR;
  const bool per_pivot = node->op == MCAT_OP_PAR;
  if (!all_matched(node) || n == 0) return set_counts(node, 0, 0), false;
  if (!prepare_cursors(node)) return set_counts(node, 0, 0), false;
  uint32_t pivot = 0;
  for (uint32_t i = 1; i < n; i++)
    if (safe_count(node, i) < safe_count(node, pivot)) pivot = i;
  uint32_t kp = safe_count(node, pivot);
  bool ordered = true;
  for (uint32_t i = 0; i < n && ordered; i++) {
    uint32_t k = safe_count(node, i);
    for (uint32_t j = 1; j < k && ordered; j++) ordered = child_record(node, i, j - 1)[w] <= child_record(node, i, j)[w];
  }
  group_builder g;
  begin_groups(&g, node);
  bool have_last = false;
  uint32_t last_unit = 0;
  for (uint32_t p = 0; p < kp; p++) {
    uint32_t unit = child_record(node, pivot, p)[w];
    bool found = true;
    for (uint32_t i = 0; i < n && found; i++) {
      if (i == pivot) continue;
      uint32_t k = safe_count(node, i), c = ordered ? get_cursor(node, i) : 0;
      if (ordered) {
        while (c < k && child_record(node, i, c)[w] < unit) c++;
        set_cursor(node, i, c);
      } else {
        while (c < k && child_record(node, i, c)[w] != unit) c++;
      }
      found = c < k && child_record(node, i, c)[w] == unit;
    }
    if (!found) continue;
    bool repeat = have_last && unit == last_unit;
    for (uint32_t q = 0; q < p && !repeat && !ordered; q++) repeat = child_record(node, pivot, q)[w] == unit;
    if (repeat) {
      if (per_pivot) close_group(&g, 0);
      continue;
    }
    have_last = true;
    last_unit = unit;
    uint32_t size = 0;
    for (uint32_t i = 0; i < n; i++) {
      uint32_t k = safe_count(node, i);
      // In order, p is the pivot's first record of the unit and every other cursor
      // stands on the child's first record of it.
      uint32_t j = !ordered ? 0 : i == pivot ? p : get_cursor(node, i);
      for (; j < k; j++) {
        const uint32_t* r = child_record(node, i, j);
        if (r[w] != unit) {
          if (ordered) break;
          continue;
        }
        add_group_record(&g, r);
        size++;
      }
    }
    close_group(&g, size);
  }
  if (node->group_count == 0 || !keep_groups(&g)) return set_counts(node, 0, 0), node->group_count = 0, false;
  set_counts(node, node->group_count, node->group_count);
  return true;
}

// ORD: the children one after another. Each sequence found is one group.
bool eval_ord(mcat_node_state* node) {
  uint32_t n = node->n_children;
  if (!all_matched(node) || n == 0) return set_counts(node, 0, 0), false;
  if (!prepare_cursors(node)) return set_counts(node, 0, 0), false;
  group_builder g;
  begin_groups(&g, node);
  uint32_t k0 = safe_count(node, 0);
  if (!is_constrained(node)) {
    // Greedy sequences; every threshold only grows, so the cursors only move forward.
    bool have_prev = false;
    uint32_t prev_start = 0;
    for (;;) {
      uint32_t c0 = get_cursor(node, 0);
      while (c0 < k0 && have_prev && child_record(node, 0, c0)[O_START] <= prev_start) c0++;
      set_cursor(node, 0, c0);
      if (c0 >= k0) break;
      const uint32_t* r0 = child_record(node, 0, c0);
      uint32_t s = r0[O_START], last = s;
      bool complete = true;
      for (uint32_t i = 1; i < n && complete; i++) {
        uint32_t k = safe_count(node, i), c = get_cursor(node, i);
        while (c < k && (child_record(node, i, c)[O_START] <= s || child_record(node, i, c)[O_START] < last)) c++;
        set_cursor(node, i, c);
        complete = c < k;
        if (complete) last = child_record(node, i, c)[O_START];
      }
      if (!complete) break;
      add_group_record(&g, r0);
      for (uint32_t i = 1; i < n; i++) add_group_record(&g, child_record(node, i, get_cursor(node, i)));
      close_group(&g, n);
      have_prev = true;
      prev_start = s;
    }
  } else {
    // One sequence: the first record of the first child that the others can follow
    // with records compatible with it.
    for (uint32_t j0 = 0; j0 < k0; j0++) {
      const uint32_t* r0 = child_record(node, 0, j0);
      uint32_t last = r0[O_START];
      bool complete = true;
      for (uint32_t i = 1; i < n && complete; i++) {
        uint32_t k = safe_count(node, i), c = 0;
        while (c < k) {
          const uint32_t* r = child_record(node, i, c);
          if (r[O_START] > last && compatible(node, r, r0)) break;
          c++;
        }
        set_cursor(node, i, c);
        complete = c < k;
        if (complete) last = child_record(node, i, c)[O_START];
      }
      if (!complete) continue;
      add_group_record(&g, r0);
      for (uint32_t i = 1; i < n; i++) add_group_record(&g, child_record(node, i, get_cursor(node, i)));
      close_group(&g, n);
      break;
    }
  }
  if (node->group_count == 0 || !keep_groups(&g)) return set_counts(node, 0, 0), node->group_count = 0, false;
  set_counts(node, node->group_count, node->group_count);
  return true;
}

// ORDDIST: chains in child order, each record starting within d after the first
// child's record ends.
bool eval_orddist(mcat_node_state* node) {
  uint32_t n = node->n_children;
  if (!all_matched(node) || n == 0) return set_counts(node, 0, 0), false;
  if (!prepare_cursors(node)) return set_counts(node, 0, 0), false;
  // The cursors serve as each child's high-water mark of end positions put into groups.
  group_builder g;
  begin_groups(&g, node);
  uint32_t k0 = safe_count(node, 0);
  for (uint32_t j0 = 0; j0 < k0; j0++) {
    const uint32_t* r0 = child_record(node, 0, j0);
    if (!passes_limits(node, r0)) continue;
    uint64_t reach = (uint64_t)r0[O_END] + node->orddist_n;
    uint32_t chain_end = r0[O_END];
    uint32_t words_before = g.words, size = 1;
    add_group_record(&g, r0);
    bool ok = true;
    for (uint32_t i = 1; i < n && ok; i++) {
      uint32_t k = safe_count(node, i), taken = 0;
      bool first_after = true;
      for (uint32_t j = 0; j < k; j++) {
        const uint32_t* q = child_record(node, i, j);
        if (q[O_START] <= chain_end) continue;
        bool acceptable = q[O_START] <= reach && passes_limits(node, q) &&
                          (!node->in_sent || q[O_SENT] == r0[O_SENT]) && (!node->in_par || q[O_PAR] == r0[O_PAR]);
        if (first_after) {
          first_after = false;
          if (!acceptable) break;
        } else if (!acceptable) {
          if (q[O_START] > reach) break;
          continue;
        }
        taken++;
        chain_end = q[O_END];
        if (q[O_END] > get_cursor(node, i)) {
          set_cursor(node, i, q[O_END]);
          add_group_record(&g, q);
          size++;
        }
      }
      ok = taken > 0;
    }
    if (!ok) {
      g.words = words_before;
      continue;
    }
    close_group(&g, size);
  }
  if (node->group_count == 0 || !keep_groups(&g)) return set_counts(node, 0, 0), node->group_count = 0, false;
  set_counts(node, node->group_count, node->group_count);
  return true;
}

// ---- scoring

float weight_sum(const mcat_node_state* node) {
  float s = 0.0f;
  const float_array* a = node->child_weight;
  uint32_t n = node->n_children;
  if (!a) return 0.0f;
  uint32_t m = n < a->size ? n : a->size;
  for (uint32_t i = 0; i < m; i++) s += a->items[i];
  return s;
}

float weight_type_score(const mcat_node_state* node) {
  switch (node->weight_type) {
    case 0:
      return node->weight_from_children ? get_weight_mcat_node(node) : 1.0f;
    case 1:
      return occurrence_confidence_mcat((int32_t)((double)get_weight_mcat_node(node) + 0.001));
    case 2:
      return weight_sum(node);
    case 3: {
      float u = 0.0f;
      for (uint32_t i = 0; i < node->n_children; i++) {
        float w = child_weight(node, i);
        u = u + w - u * w;
      }
      return u;
    }
    default:
      return 0.0f;
  }
}

float score_node(const mcat_node_state* node, bool matched, int32_t kind) {
  uint32_t op = node->op, n = node->n_children;
  if (kind == MCAT_SCORE_WEIGHT_TYPE) return matched ? weight_type_score(node) * node->weight : 0.0f;
  if (kind != MCAT_SCORE_AVERAGE && kind != MCAT_SCORE_SUM) return 0.0f;
  if (!matched && op != MCAT_OP_OR) return 0.0f;
  float s = weight_sum(node);
  bool avg = kind == MCAT_SCORE_AVERAGE;
  switch (op) {
    case MCAT_OP_OR:
      return avg ? (n <= 1 ? 1.0f : 1.0f + (s - 1.0f) / (float)n) : s;
    case MCAT_OP_NOT:
      return avg ? 1.0f : 0.0f;
    case MCAT_OP_MIN: {
      if (!avg) return s;
      if (n <= 1) return 1.0f;
      float v = 1.0f + s / (float)(n + 1);
      return v > 0.0f ? v : 0.0f;
    }
    case MCAT_OP_NOTIN:
    case MCAT_OP_NOTINSENT:
    case MCAT_OP_NOTINPAR:
    case MCAT_OP_NOTINDIST:
      return child_weight(node, 0);
    default:
      return avg ? s / (float)(n + 1) : s;
  }
}

}  // namespace

float occurrence_confidence_mcat(int32_t k) {
  static const float table[15] = {0.77389f, 0.79667f, 0.81728f, 0.835f,  0.85185f, 0.86667f, 0.87963f, 0.8909f,
                                  0.90185f, 0.91111f, 0.9205f,  0.9285f, 0.9354f,  0.9422f,  0.949f};
  double v;
  if (k == 0) return 0.0f;
  if (k >= 1 && k <= 15) return table[k - 1];
  if (k < 0 || k <= 20)
    v = (double)(k - 15) * 0.0039 + 0.949;
  else if (k <= 30)
    v = (double)(k - 20) * 0.00155 + 0.968;
  else if (k <= 49)
    v = (double)(k - 30) * 0.0008 + 0.984;
  else
    v = 1.0;
  return (float)v;
}

float get_weight_mcat_node(const mcat_node_state* node) {
  switch (node->op) {
    case MCAT_OP_AND:
    case MCAT_OP_OR:
    case MCAT_OP_DIST:
    case MCAT_OP_SENT:
    case MCAT_OP_ORDDIST:
      return weight_sum(node);
    case MCAT_OP_NOT:
      return 0.0f;
    default:
      return (float)node->count_a;
  }
}

int32_t evaluate_mcat_node(mcat_node_state* node, float* score, int32_t kind, int32_t collect,
                           const mcat_occurrences* occurrences, mcat_engine* engine) {
  (void)engine;  // every temporary lives in the node state's own arrays
  bool matched = false;
  node->replace_records = 0;
  node->new_record_count = 0;
  switch (node->op) {
    case MCAT_OP_AND: matched = eval_and(node); break;
    case MCAT_OP_OR: matched = eval_or(node); break;
    case MCAT_OP_NOT:
      matched = eval_not(node);
      *score = score_node(node, matched, kind);
      return matched;
    case MCAT_OP_MIN: matched = eval_min(node); break;
    case MCAT_OP_DIST: matched = eval_dist(node, collect); break;
    case MCAT_OP_SENT:
    case MCAT_OP_PAR: matched = eval_unit(node); break;
    case MCAT_OP_ORD: matched = eval_ord(node); break;
    case MCAT_OP_ORDDIST: matched = eval_orddist(node); break;
    case MCAT_OP_MINOC: matched = eval_minoc(node); break;
    case MCAT_OP_MAXOC: matched = eval_maxoc(node); break;
    case MCAT_OP_START:
    case MCAT_OP_END:
    case MCAT_OP_MAXSENT:
    case MCAT_OP_MAXPAR:
    case MCAT_OP_PARPOS: matched = eval_filter(node, occurrences); break;
    case MCAT_OP_NOTIN:
    case MCAT_OP_NOTINSENT:
    case MCAT_OP_NOTINPAR:
    case MCAT_OP_NOTINDIST: matched = eval_exclusion(node, occurrences); break;
    default:
      set_counts(node, 0, 0);
      *score = 0.0f;
      return 0;
  }
  *score = score_node(node, matched, kind);
  if (node->replace_records) {
    // The node's own list takes the place of its children's records; the arrays trade
    // places so that neither is copied.
    int_array* t = node->records;
    node->records = node->new_records;
    node->new_records = t;
    node->record_count = node->new_record_count;
    node->new_record_count = 0;
    node->replace_records = 0;
  }
  return matched;
}

// ---- node state helpers

void reset_mcat_node_state(mcat_node_state* node) {
  node->op = 0;
  node->n_children = 0;
  node->min_n = node->dist_n = node->start_n = node->end_n = node->minoc_n = 0;
  node->maxoc_n = node->maxpar_n = node->maxsent_n = node->parpos_n = node->orddist_n = 0;
  node->children_done = 0;
  if (node->child_is_term) node->child_is_term->len = 0;
  if (node->child_record_count && node->child_record_count->size)
    memset(node->child_record_count->items, 0, (size_t)node->child_record_count->size * sizeof(int32_t));
  if (node->group_sizes && node->group_sizes->size)
    memset(node->group_sizes->items, 0, (size_t)node->group_sizes->size * sizeof(int32_t));
  node->record_count = 0;
  node->replace_records = 0;
  node->new_record_count = 0;
  node->group_count = 0;
  node->count_a = node->count_b = 0;
  node->weight_from_children = 0;
  node->in_sent = node->in_par = 0;
  node->in_dist = node->dist_limit = 0;
  node->in_maxpar = node->maxpar_limit = 0;
  node->in_maxsent = node->maxsent_limit = 0;
  node->in_parpos = node->parpos_limit = 0;
  node->in_start = node->start_limit = 0;
}

int32_t set_child_mcat_node_state(mcat_node_state* node, uint32_t i, uint32_t is_term, uint32_t matched,
                                  float weight) {
  d_string* flags = node->child_is_term;
  // Children come again rule after rule: the stores mostly land within the arrays.
  int_array* m = node->child_matched;
  if (i < m->size) m->items[i] = (int32_t)matched;
  else if (!set_int_array(m, i, (int32_t)matched)) return 0;
  float_array* w = node->child_weight;
  if (i < w->size) w->items[i] = weight;
  else if (!set_float_array(w, i, weight)) return 0;
  if (i >= flags->capacity && !reserve_d_string(flags, (uint64_t)i + 1)) return 0;
  // Flags not yet written read as operator children.
  if (flags->len < (uint64_t)i + 1) {
    memset(flags->buf + flags->len, 0, (size_t)((uint64_t)i + 1 - flags->len));
    flags->len = (uint64_t)i + 1;
  }
  flags->buf[i] = is_term ? 1 : 0;
  return 1;
}

int32_t add_records_mcat_node_state(mcat_node_state* node, uint32_t i, uint32_t k, const uint32_t* records) {
  uint64_t at = (uint64_t)node->record_count * W;
  if (!reserve_words(node->records, at + (uint64_t)k * W + W)) return 0;
  if (!set_int_array(node->child_first_record, i, (int32_t)at)) return 0;
  if (!set_int_array(node->child_record_count, i, (int32_t)k)) return 0;
  if (k) memcpy(node->records->items + at, records, (size_t)k * W * sizeof(uint32_t));
  node->record_count += k;
  return 1;
}

int32_t compare_mcat_occurrence(const void* a, const void* b) {
  const uint32_t* x = (const uint32_t*)a;
  const uint32_t* y = (const uint32_t*)b;
  if (x[O_START] != y[O_START]) return x[O_START] > y[O_START] ? 1 : -1;
  if (x[O_END] != y[O_END]) return x[O_END] > y[O_END] ? 1 : -1;
  return 0;
}

void sort_records_mcat_node_state(mcat_node_state* node, sorted_list* list) {
  uint32_t k = node->record_count;
  if (k < 2 || (uint64_t)k * W > node->records->size) return;
  // Short lists (the usual case) sort in place without the list's buffers.
  if (k <= 16) {
    uint32_t* r = (uint32_t*)node->records->items;
    for (uint32_t i = 1; i < k; i++) {
      uint32_t tmp[W];
      memcpy(tmp, r + (uint64_t)i * W, sizeof(tmp));
      uint32_t j = i;
      while (j > 0 && compare_mcat_occurrence(r + (uint64_t)(j - 1) * W, tmp) > 0) {
        memcpy(r + (uint64_t)j * W, r + (uint64_t)(j - 1) * W, sizeof(tmp));
        j--;
      }
      memcpy(r + (uint64_t)j * W, tmp, sizeof(tmp));
    }
    return;
  }
  add_items_sorted_list(node->records->items, k, W * sizeof(uint32_t), compare_mcat_occurrence, list);
}

// The kind-2 part: its record and the document-level operations of OR, AND
// and NOT. AND and NOT move a whole info record at a time.
#include <string.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/postings/filter/doc_filter.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_bool_pos.h"
#include "containers/heap/pqueue.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/ptr_array_ops.h"

namespace {

// Doubles as "no doc", "no record" and "nothing remembered yet". It lies above the numbers it is
// compared with, so a search for the least doc can start from it, while a search for the greatest
// has to test for it separately.
constexpr uint32_t ABSENT = 100000000;
// The OR heap's bound at creation.
constexpr uint32_t NEW_HEAP_BOUND = 100;

inline vterm* child(const vterm_bool* b, uint32_t i) { return (vterm*)get_ptr_array(b->children, i); }

// The OR heap orders child matches (five numbers each, in the node's position
// array) by info, doc and pos, then sent: a seek for sentences alone leaves
// every pos 0, and the earlier sentence must still come first. On a tie the
// child of the higher index comes first, which is the later cell of the array.
int32_t compare_positions(const void* a, const void* b) {
  const uint32_t* p = (const uint32_t*)a;
  const uint32_t* q = (const uint32_t*)b;
  // Index 2, the context number, takes no part in the order. Index 4 is the position and index 3
  // the sentence.
  static const uint32_t order[4] = {0, 1, 4, 3};
  for (uint32_t k : order)
    if (p[k] != q[k]) return p[k] < q[k] ? -1 : 1;
  if (p == q) return 0;
  return p > q ? -1 : 1;
}

}  // namespace

vterm_bool* new_vterm_bool(void) {
  vterm_bool* b = (vterm_bool*)alloc_zeroed_mem(sizeof(vterm_bool));
  if (!b) return nullptr;
  b->last_info = ABSENT;
  // ABSENT, unlike 0, means the heap was not filled yet: the first forward OR seek then asks every
  // child and counts those that matched.
  b->heap_count = ABSENT;
  b->children = new_ptr_array(100);
  b->chunks = new_qix_term_filter();
  b->heap = new_pqueue(NEW_HEAP_BOUND, compare_positions);
  b->heap_pos = new_int_array(500);
  if (!b->children || !b->chunks || !b->heap || !b->heap_pos) {
    free_vterm_bool(b, 0);
    return nullptr;
  }
  return b;
}

// Releases the node's own containers and makes no call on the child cursors themselves. The second
// argument is ignored.
void free_vterm_bool(vterm_bool* b, int32_t) {
  if (!b) return;
  free_array(b->children);
  free_qix_term_filter(b->chunks);
  free_pqueue(b->heap);
  free_array(b->heap_pos);
  free_mem(b);
}

void renew_vterm_bool(vterm_bool* b) {
  b->forward = 0;
  b->pad4 = 0;
  b->forward_to = nullptr;
  b->op = VTERM_OR;
  // Only the first count children and their five numbers each (and one
  // spare five) were written; the heap holds anything only once an OR was started.
  uint32_t n = b->count < b->children->size ? b->count : b->children->size;
  if (n) memset(b->children->items, 0, (size_t)n * sizeof(void*));
  // With 3 children this clears 3 * 5 + 5 = 20 numbers, or the whole array if it is shorter. It
  // must run before count is set to 0, since count tells how much was written.
  uint64_t numbers = (uint64_t)b->count * 5 + 5 < b->heap_pos->size ? (uint64_t)b->count * 5 + 5 : b->heap_pos->size;
  if (numbers) memset(b->heap_pos->items, 0, numbers * sizeof(int32_t));
  b->count = 0;
  b->param = 0;
  b->last_info = ABSENT;
  // The heap is left alone only if it is empty, was never started and still has its creation
  // bound; sizing the node for its children may have changed that bound.
  if (b->heap->count || b->heap_count != ABSENT || b->heap->bound != NEW_HEAP_BOUND || b->heap->unbounded) {
    clear_pqueue(b->heap);
    set_capacity_pqueue(b->heap, NEW_HEAP_BOUND);
  }
  b->heap_count = ABSENT;
  b->done = 0;
}

void open_vterm_bool(vterm_bool* b, qix* x, qix_query_context* c) {
  for (uint32_t i = 0; i < b->count; i++) open_vterm(child(b, i), x, c);
  b->last_info = ABSENT;
  // Three children need 20 position numbers and a heap capacity of 3. If that room can't be had,
  // done is set and the position seeks answer ABSENT; the doc seeks below don't look at done.
  b->done = size_state_vterm_bool(b) ? 0 : 1;
  if (b->op == VTERM_OR) {
    clear_pqueue(b->heap);
    b->heap_count = ABSENT;
  }
}

void reset_vterm_bool(vterm_bool* b, qix* x, qix_query_context* c) {
  for (uint32_t i = 0; i < b->count; i++) reset_vterm(child(b, i), x, c);
  // A remembered record would make the next AND or NOT position seek resume from it instead of
  // starting afresh.
  b->last_info = ABSENT;
  b->done = size_state_vterm_bool(b) ? 0 : 1;
}

// OR answers with a doc some child matched. AND and NOT answer with the last doc of the record
// they settle on, or with d itself (cut to the last doc) if its own record qualifies, whether or
// not a child matches that very doc.
uint32_t prev_doc_vterm_bool(uint32_t* info, vterm_bool* b, qix* x, uint32_t d, uint32_t bypass,
                             qix_query_context* c) {
  uint32_t nb_docs = get_vdoc_count_qix(x);
  switch (b->op) {
    case VTERM_OR: {
      uint32_t best = ABSENT, best_info = ABSENT;
      for (uint32_t i = 0; i < b->count; i++) {
        uint32_t g = ABSENT;
        uint32_t doc = prev_doc_vterm(&g, child(b, i), x, d, bypass, c);
        if (doc != ABSENT && (best == ABSENT || doc > best)) best = doc, best_info = g;
      }
      *info = best_info;
      return best;
    }
    case VTERM_AND: {
      // Docs past the last one do not exist: the search starts at the last doc.
      if (!b->count || nb_docs == 0) return ABSENT;
      uint32_t cur = d >= nb_docs ? nb_docs - 1 : d;
      uint32_t g = info_of_doc_vterm(x, cur);
      for (uint32_t i = 0; i < b->count;) {
        uint32_t gi = ABSENT;
        uint32_t doc = prev_doc_vterm(&gi, child(b, i), x, cur, bypass, c);
        if (doc == ABSENT) return ABSENT;
        // No record after gi can hold all children, so the search drops to gi and asks everyone
        // again. With A in records 2 and 5, B in 2 and 4, and a start in 5: B lowers g to 4, A
        // lowers it to 2, and both then agree on 2. As g only falls, the loop ends.
        if (gi < g) {
          g = gi;
          cur = last_doc_of_info_vterm(x, g);
          i = 0;
          continue;
        }
        i++;
      }
      *info = g;
      return cur;
    }
    case VTERM_NOT: {
      if (nb_docs == 0) return ABSENT;
      uint32_t cur = d >= nb_docs ? nb_docs - 1 : d;
      uint32_t g = info_of_doc_vterm(x, cur);
      for (uint32_t i = 0; i < b->count;) {
        uint32_t gi = ABSENT;
        uint32_t doc = prev_doc_vterm(&gi, child(b, i), x, cur, bypass, c);
        // One match anywhere in the record at or before cur rules it out. Children already passed
        // were checked against the later record only, hence the restart at 0.
        if (doc != ABSENT && gi == g) {
          if (g == 0) return ABSENT;
          g--;
          cur = last_doc_of_info_vterm(x, g);
          i = 0;
          continue;
        }
        i++;
      }
      *info = g;
      return cur;
    }
    default: return ABSENT;
  }
}

// The date is turned into a first record, and the search runs forward from that record's first
// doc. AND and NOT return the first doc of the record found.
uint32_t next_doc_from_date_vterm_bool(uint32_t* info, vterm_bool* b, qix* x, uint32_t date, uint32_t bypass,
                                       qix_query_context* c) {
  uint32_t g = first_info_from_date_vterm(x, date);
  if (g == ABSENT) return ABSENT;
  const uint32_t* first = get_doc_first_vdocs_qix(x);
  uint32_t infos = get_doc_count_qix(x);
  uint32_t cur = first[g];
  switch (b->op) {
    case VTERM_OR: {
      // Only a child that could beat the best so far is asked through the filter.
      uint32_t best = ABSENT, best_info = ABSENT;
      for (uint32_t i = 0; i < b->count; i++) {
        uint32_t gi = ABSENT;
        // If best is 40, an unfiltered 55 is dropped at once; an unfiltered 30 is asked again
        // through the filter, and may still lose if that gives 45.
        uint32_t doc = next_doc_vterm(&gi, child(b, i), x, cur, i == 0 ? bypass : 1, c);
        if (i > 0 && bypass == 0 && doc < best) doc = next_doc_vterm(&gi, child(b, i), x, cur, 0, c);
        if (doc < best) best = doc, best_info = gi;
      }
      if (best != ABSENT) *info = best_info;
      return best;
    }
    case VTERM_AND: {
      if (!b->count) return ABSENT;
      for (uint32_t i = 0; i < b->count;) {
        uint32_t gi = ABSENT;
        uint32_t doc = next_doc_vterm(&gi, child(b, i), x, cur, bypass, c);
        if (doc == ABSENT) return ABSENT;
        // The forward counterpart of the step back above: g only rises, and cur moves to the first
        // doc of the new record.
        if (gi > g) {
          g = gi;
          cur = first[g];
          i = 0;
          continue;
        }
        i++;
      }
      *info = g;
      return cur;
    }
    case VTERM_NOT: {
      for (uint32_t i = 0; i < b->count;) {
        uint32_t gi = ABSENT;
        uint32_t doc = next_doc_vterm(&gi, child(b, i), x, cur, bypass, c);
        if (doc != ABSENT && gi == g) {
          // The end is tested before first[g] is read for the new record.
          if (++g >= infos) return ABSENT;
          cur = first[g];
          i = 0;
          continue;
        }
        i++;
      }
      *info = g;
      return cur;
    }
    default: return ABSENT;
  }
}

uint32_t prev_doc_to_date_vterm_bool(uint32_t* info, vterm_bool* b, qix* x, uint32_t date, uint32_t bypass,
                                     qix_query_context* c) {
  uint32_t g = 0;
  uint32_t bound = date_bound_vterm(x, date, &g);
  if (bound == ABSENT) return ABSENT;
  // The date only supplies an upper doc bound; the record found with it is not used.
  return prev_doc_vterm_bool(info, b, x, bound, bypass, c);
}

uint32_t estimate_vterm_bool(vterm_bool* b, qix* x) {
  switch (b->op) {
    case VTERM_OR: {
      uint64_t sum = 0;
      for (uint32_t i = 0; i < b->count; i++) sum += estimate_vterm(child(b, i), x);
      // Summed in 64 bits and capped: 60000000 + 70000000 gives 100000000.
      return sum > ABSENT ? ABSENT : (uint32_t)sum;
    }
    case VTERM_AND: {
      uint32_t least = ABSENT;
      for (uint32_t i = 0; i < b->count; i++) {
        uint32_t e = estimate_vterm(child(b, i), x);
        if (e < least) least = e;
      }
      // The rarest child limits an AND. Without children the result stays ABSENT.
      return least;
    }
    case VTERM_NOT: {
      uint64_t sum = 0;
      for (uint32_t i = 0; i < b->count; i++) sum += estimate_vterm(child(b, i), x);
      uint32_t n = get_vdoc_count_qix(x);
      // With 1000 docs and children estimated at 300 and 200 this gives 500; a sum of 1000 or more
      // gives 1, which also keeps the subtraction from wrapping.
      return sum < n ? n - (uint32_t)sum : 1;
    }
    default: return 1;
  }
}

void score_vterm_bool(double* out, vterm_bool* b, uint32_t doc, uint32_t doc_freq,
                      const vterm_score_request* request, qix* x) {
  // Operators other than OR and AND score a constant 1.0 without asking their children.
  if (b->op != VTERM_OR && b->op != VTERM_AND) {
    *out = 1.0;
    return;
  }
  double sum = 0.0;
  for (uint32_t i = 0; i < b->count; i++) {
    double s = 0.0;
    score_vterm(&s, child(b, i), doc, doc_freq, request, x);
    sum += s;
  }
  *out = sum;
}

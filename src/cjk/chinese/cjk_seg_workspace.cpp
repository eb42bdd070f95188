/*
 * Sets up the arrays that one dictionary segmentation reuses, packs and looks up candidates in
 * flat integer arrays, and finds the cheapest path through an automaton with Dijkstra's algorithm.
 * Creation is all or nothing: if one part is missing, the whole record is released again. The
 * candidate functions take a bare array, so the same code serves the whole text or one region. The
 * path search makes its own distance and predecessor tables per call. When it settles a final
 * state it passes the predecessors to store_path, and the finished path to store_labels.
 */
#include "cjk/chinese/cjk_seg_workspace.h"

#include "containers/heap/int_heap.h"
#include "automata/alp_int/alp_num.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "containers/alphabet/alph_o.h"

fsobject* new_lattice_fso(void) {
  alph_o* ints = new_alph_o_int();
  if (!ints) return nullptr;
  // A count still 0 after the build means the automaton holds no reference to ints, so the
  // alphabet is released here, as it is when the build fails.
  fsobject* f = new_fso_from_alphs(1, &ints, 1);
  // The new object takes a fresh integer alphabet of its own.
  if (!f || ints->refcount == 0) release_alph_o(ints, ints->owner);
  return f;
}

cjk_seg_workspace* new_cjk_seg_workspace(void) {
  cjk_seg_workspace* w = (cjk_seg_workspace*)alloc_zeroed_mem(sizeof(cjk_seg_workspace));
  if (!w) return nullptr;
  w->lattice = new_lattice_fso();
  w->candidates = new_int_array(200000);
  w->region_candidates = new_int_array(200000);
  w->path = new_int_array(50000);
  w->flags = new_d_string(20000);
  w->region_flags = new_d_string(20000);
  w->coverage = new_int_array(10000);
  w->starts = new_int_array(10000);
  w->region_text = new_d_ustring(5000);
  w->path_tags = new_int_array(5000);
  w->furthest = new_int_array(5000);
  // The record starts zeroed, so owner 0 matches and the reference count 0 leads release straight
  // to freeing whatever was made.
  if (!w->lattice || !w->candidates || !w->region_candidates || !w->path || !w->flags || !w->region_flags ||
      !w->coverage || !w->starts || !w->region_text || !w->path_tags || !w->furthest) {
    release_cjk_seg_workspace(w, 0);
    return nullptr;
  }
  return w;
}

void release_cjk_seg_workspace(cjk_seg_workspace* w, uint32_t owner) {
  if (!w || owner != w->owner) return;
  if (w->ref_count > 1) {
    w->ref_count--;
    return;
  }
  if (w->lattice) release_fso_for_owner(w->lattice, (int32_t)owner);
  free_array(w->candidates);
  free_array(w->region_candidates);
  free_array(w->path);
  free_d_string(w->flags);
  free_d_string(w->region_flags);
  free_array(w->coverage);
  free_array(w->starts);
  free_d_ustring(w->region_text);
  free_array(w->path_tags);
  free_array(w->furthest);
  free_mem(w);
}

int32_t set_seg_candidate(int_array* candidates, uint32_t i, uint32_t start, uint32_t end, uint32_t length,
                          uint32_t tag) {
  // Candidate i needs 4i + 4 entries: i = 2 fills entries 8 to 11 and asks for room for 12.
  if (!reserve_doubling_int_array(candidates, 4 * i + 4)) return 0;
  int32_t* at = candidates->items + 4 * (uint64_t)i;
  at[0] = (int32_t)start;
  at[1] = (int32_t)end;
  at[2] = (int32_t)length;
  at[3] = (int32_t)tag;
  return 1;
}

seg_candidate get_seg_candidate(const int_array* candidates, uint32_t i) {
  return {(uint32_t)get_int_array(candidates, 4 * i), (uint32_t)get_int_array(candidates, 4 * i + 1),
          (uint32_t)get_int_array(candidates, 4 * i + 2), (uint32_t)get_int_array(candidates, 4 * i + 3)};
}

uint32_t tag_of_seg_candidates(const int_array* candidates, uint32_t k, uint32_t count, uint32_t start,
                               uint32_t end, bool at_least) {
  // A linear scan in stored order, so with at_least the first match in the list wins, which need
  // not be the one with the nearest start.
  for (; k < count; k++) {
    seg_candidate c = get_seg_candidate(candidates, k);
    if ((at_least ? c.start >= start : c.start == start) && (end == 100000000u || c.end == end)) return c.tag;
  }
  return 0;
}

bool zero_seg_array(int_array* a, uint32_t n) {
  if (!reserve_int_array(a, n)) return false;
  // Entries from n on are not touched, so n must cover the whole range the caller is going to
  // read.
  for (uint32_t k = 0; k < n; k++) a->items[k] = 0;
  return true;
}

void seg_token_out::add(uint32_t end, uint32_t tag) {
  if (!ok) return;
  if (!set_int_array(ends, n, (int32_t)end) || !set_int_array(tags, n, (int32_t)tag)) {
    ok = false;
    return;
  }
  // n moves on only after both stores succeed, so each index below n has an end and its tag.
  n++;
}

namespace {

// Follows prev from s back to state 0 into path (s last); the count, 0 when the
// chain does not reach 0 within n steps.
uint32_t store_path(int_array* path, const uint32_t* prev, uint32_t s, uint32_t n) {
  uint32_t count = 0;
  // The first walk counts and checks the chain, the second fills path from the back. With prev[3]
  // = 2, prev[2] = 1, prev[1] = 0 and s = 3, the count is 3 and path becomes 1, 2, 3.
  for (uint32_t t = s; t != 0; t = prev[t]) {
    // An entry that is no state number ends the walk, and the count limit stops a chain that
    // loops.
    if (t >= n || count >= n) return 0;
    count++;
  }
  if (!reserve_doubling_int_array(path, count)) return 0;
  uint32_t k = count;
  for (uint32_t t = s; t != 0; t = prev[t]) path->items[--k] = (int32_t)t;
  return count;
}

void store_labels(int_array* labels, const int_array* path, uint32_t count, fsobject* a, fso_iter* it) {
  const uint32_t bands = a->spaceDim(a);
  // State 0 is not in path, so count states give count - 1 transitions; the vector of transition k
  // starts at entry k * bands.
  if (count < 2 || !reserve_doubling_int_array(labels, (count - 1) * bands)) return;
  uint32_t vector[16];
  for (uint32_t k = 0; k + 1 < count; k++) {
    uint32_t from = (uint32_t)path->items[k], to = (uint32_t)path->items[k + 1];
    for (fso_iter* t = a->firstTransX(a, it, from); t; t = a->nextTransX(a, t)) {
      if (a->arrStateX(a, t) != to) continue;
      if (bands <= 16) {
        a->labelsX(a, vector, t);
        for (uint32_t b = 0; b < bands; b++) labels->items[k * bands + b] = (int32_t)vector[b];
      }
      break;
    }
  }
}

}  // namespace

uint32_t shortest_path_fso(int_array* path, int_array* labels, uint32_t band, fsobject* a) {
  if (!path || !a) return 0;
  const uint32_t n = a->nb_states;
  if (n == 0) return 0;
  uint32_t* dist = (uint32_t*)alloc_mem((uint64_t)n * 4);
  uint32_t* prev = (uint32_t*)alloc_mem((uint64_t)n * 4);
  int_heap* heap = new_min_int_heap(n);
  fso_iter* it = a->getTransX(a);
  uint32_t count = 0;
  if (dist && prev && heap && it) {
    for (uint32_t s = 0; s < n; s++) {
      dist[s] = s == 0 ? 0 : QB_ABSENT;
      prev[s] = QB_ABSENT;
      // Every state is queued at the start, so a later improvement only has to change a key that
      // is already in the heap.
      push_int_heap(heap, dist[s], s);
    }
    while (heap->count > 0) {
      uint32_t s = 0;
      uint32_t key = pop_int_heap(heap, &s);
      if (s >= n) break;
      dist[s] = key;
      if (a->stateType(a, s) != 0) {
        // The first final state settled ends the search; a final state 0 (or
        // one never reached) has no path.
        if (prev[s] != QB_ABSENT) {
          count = store_path(path, prev, s, n);
          if (labels && count) store_labels(labels, path, count, a, it);
        }
        break;
      }
      // A state no transition reaches has nothing to offer its successors.
      if (key >= QB_ABSENT) continue;
      for (fso_iter* t = a->firstTransX(a, it, s); t; t = a->nextTransX(a, t)) {
        uint32_t to = a->arrStateX(a, t);
        if (to >= n) continue;
        uint64_t w = band == QB_ABSENT ? 1 : a->labelX(a, t, band);
        uint64_t via = (uint64_t)key + w;
        // Labels are unsigned, so a settled state's distance is never above via and its key is not
        // changed again. On a tie the earlier route stays: with dist[to] = 10, via = 10 is skipped
        // and via = 9 replaces it.
        if (via >= QB_ABSENT || dist[to] <= via) continue;
        // The heap is given the old key along with the state, so this must come before dist[to] is
        // overwritten.
        change_key_int_heap(heap, dist[to], to, (uint32_t)via);
        dist[to] = (uint32_t)via;
        prev[to] = s;
      }
    }
  }
  if (it) a->freeTransX(a, it);
  release_int_heap(heap, 0);
  free_mem(dist);
  free_mem(prev);
  return count;
}

// Best-weight paths relaxed in topological order.
#include "automata/fsobject/fso_best_paths.h"

#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_order.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

namespace {

// Best weight per state: a value and whether one was found.
struct best_weight {
  // Meaningful only when found is set; every 32-bit value is a possible total, so none can mark an
  // unreached state.
  int32_t weight;
  uint32_t found;
};

// Wrap-around sum of two 32-bit weights.
inline int32_t add_weight(int32_t a, uint32_t label) { return (int32_t)((uint32_t)a + label); }

// Strict, so a tie leaves the current weight alone; tied paths are still kept later, when
// transitions are tested for equality.
inline bool better(int32_t candidate, int32_t current, uint32_t mode) {
  return mode == 1 ? candidate > current : candidate < current;
}

// Copies the reached states and the transitions on best paths into dst.
void keep_best(fsobject* dst, fsobject* src, const int_array* order, const int_array* position, uint32_t k,
               const best_weight* best, int32_t final_best, fso_iter* it, uint32_t* labels, uint32_t band) {
  // The reached states fill the last k places of order, so place base + i becomes state i of dst.
  // With n = 5 and k = 3, places 2 to 4 become states 0 to 2.
  uint32_t n = src->nb_states, base = n - k, dim = src->spaceDim(src);
  for (uint32_t b = 0; b < dim && b < dst->spaceDim(dst); b++) unify_alph_fso(dst, src->getAlph(src, b), b);
  dst->clearFSO(dst);
  copy_props_fso(dst->props(dst), src->props(src));
  for (uint32_t i = 0; i < k; i++) dst->addState(dst);
  for (uint32_t i = 0; i < k; i++) {
    uint32_t s = (uint32_t)order->items[base + i];
    if (!best[s].found) continue;
    uint32_t type = src->stateType(src, s);
    // A terminal state with a worse total loses its type, so that pruning can drop the paths that
    // lead only to it.
    if (type && best[s].weight == final_best) dst->setStateType(dst, i, type);
    for (fso_iter* t = src->firstTransX(src, it, s); t; t = src->nextTransX(src, t)) {
      uint32_t a = src->arrStateX(src, t);
      if (a >= n || !best[a].found) continue;
      src->labelsX(src, labels, t);
      // Equality keeps each transition that attains the best weight of its arrival, ties included.
      // From weight 3, label 4 is kept towards a state of weight 7, and label 5 is not.
      if (add_weight(best[s].weight, labels[band]) == best[a].weight)
        dst->addTrans(dst, i, labels, (uint32_t)position->items[a] - base);
    }
  }
  int_array* marks = new_int_array(1);
  if (marks) prune_fso_buff(nullptr, dst, marks, 1);
  free_array(marks);
}

}  // namespace

uint32_t best_paths_fso(fsobject* dst, fsobject* src, uint32_t weight_band, uint32_t mode) {
  uint32_t dim = src->spaceDim(src), n = src->nb_states, k = 0;
  // Returns before anything is allocated and leaves dst untouched.
  if (weight_band >= dim) return QB_ABSENT;
  int_array* position = new_int_array(1);
  int_array* order = new_int_array(1);
  // Zeroed memory marks each state as not found; one element is allocated even when there are no
  // states.
  best_weight* best = (best_weight*)alloc_zeroed_mem((uint64_t)(n ? n : 1) * sizeof(best_weight));
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, dim);
  fso_iter* it = src->getTransX(src);
  uint32_t result = QB_ABSENT;
  if (position && order && best && labels && it) {
    topological_order_fso(position, order, src, &k, 0);
    uint32_t base = n - k;
    int32_t final_best = 0;
    bool final_found = false;
    // The empty path reaches state 0 with weight 0; without this entry nothing would be relaxed.
    if (k) best[0] = {0, 1};
    for (uint32_t p = base; p < n; p++) {
      uint32_t s = (uint32_t)order->items[p];
      if (!best[s].found) continue;
      if (src->stateType(src, s) && (!final_found || better(best[s].weight, final_best, mode))) {
        final_best = best[s].weight;
        final_found = true;
      }
      // In an acyclic object the predecessors of s come earlier in the order, so its weight is
      // final before it is passed on.
      for (fso_iter* t = src->firstTransX(src, it, s); t; t = src->nextTransX(src, t)) {
        uint32_t a = src->arrStateX(src, t);
        if (a >= n) continue;
        int32_t candidate = add_weight(best[s].weight, src->labelX(src, t, weight_band));
        if (!best[a].found || better(candidate, best[a].weight, mode)) best[a] = {candidate, 1};
      }
    }
    // Runs after the whole walk, since it compares against final weights, and before the cleanup,
    // since it reuses the iterator and the label buffer.
    if (dst) keep_best(dst, src, order, position, k, best, final_best, it, labels, weight_band);
    // A negative total comes back as its bits: -1 is returned as 4294967295.
    if (final_found) result = (uint32_t)final_best;
  }
  if (it) src->freeTransX(src, it);
  if (labels) free_labels_fso(labels, local);
  free_mem(best);
  free_array(position);
  free_array(order);
  return result;
}

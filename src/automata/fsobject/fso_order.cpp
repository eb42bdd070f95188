// Topological orders, the acyclicity test and the topological copy.
#include "automata/fsobject/fso_order.h"

#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_dfs.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

namespace {

// Sizes a to at least n entries, the first n set to 100000000; 0 when no memory.
uint32_t fill_absent(int_array* a, uint32_t n) {
  if (!reserve_exact_int_array(a, n)) return 0;
  for (uint32_t i = 0; i < n; i++) a->items[i] = (int32_t)QB_ABSENT;
  return 1;
}

}  // namespace

// With n states finishing once each and next starting at n - 1, the last possible call fills
// position 0. The unsigned next then wraps, which does no harm because no call follows.
void set_order_position_fso(uint32_t state, uint32_t, void* context) {
  order_position_context* c = (order_position_context*)context;
  c->order->items[c->next] = (int32_t)state;
  c->position->items[state] = (int32_t)c->next;
  c->next--;
}

uint32_t topological_order_fso(int_array* position, int_array* order, fsobject* fso, uint32_t* count,
                               uint32_t all) {
  *count = 0;
  uint32_t n = fso->nb_states;
  // An empty object counts as acyclic with count 0. Leaving here also keeps n - 1 below from
  // wrapping.
  if (!fill_absent(position, n) || !fill_absent(order, n) || !n) return 1;
  uint8_t* colours = (uint8_t*)alloc_zeroed_mem(n);
  if (!colours) return 1;
  order_position_context c{n - 1, order, position};
  uint32_t acyclic = dfs_walk_fso(fso, colours, all, set_order_position_fso, &c, count);
  free_mem(colours);
  return acyclic == QB_ABSENT ? 1 : acyclic;
}

uint32_t is_acyclic_fso(fsobject* fso) {
  uint32_t n = fso->nb_states, count = 0;
  if (!n) return 1;
  uint8_t* colours = (uint8_t*)alloc_zeroed_mem(n);
  if (!colours) return 1;
  uint32_t acyclic = dfs_walk_fso(fso, colours, 0, nullptr, nullptr, &count);
  free_mem(colours);
  return acyclic == QB_ABSENT ? 1 : acyclic;
}

fsobject* topological_copy_fso(fsobject* dst, fsobject* src, uint8_t* acyclic) {
  if (!dst) dst = new_fso_like(src, 1);
  if (!dst) return nullptr;
  // dst is emptied before src is read, so the two must be different objects.
  dst->clearFSO(dst);
  copy_props_fso(dst->props(dst), src->props(src));
  int_array* position = new_int_array(1);
  int_array* order = new_int_array(1);
  uint32_t k = 0, flag = 1;
  // If either array is missing, k stays 0 and the copying loops touch neither of them.
  if (position && order) flag = topological_order_fso(position, order, src, &k, 0);
  uint32_t n = src->nb_states, local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, src->spaceDim(src));
  fso_iter* it = src->getTransX(src);
  if (labels && it) {
    // The reached states fill the top k places of order. With n = 5 and k = 3, base is 2 and
    // positions 2, 3 and 4 become states 0, 1 and 2.
    uint32_t base = n - k;
    // All states are added before any transition, so an arrival with a higher number already
    // exists when a transition names it.
    for (uint32_t i = 0; i < k; i++) dst->addState(dst);
    for (uint32_t i = 0; i < k; i++) {
      uint32_t s = (uint32_t)order->items[base + i];
      dst->setStateType(dst, i, src->stateType(src, s));
      for (fso_iter* t = src->firstTransX(src, it, s); t; t = src->nextTransX(src, t)) {
        uint32_t a = src->arrStateX(src, t);
        if (a >= n) continue;  // a state number the walk could not index
        src->labelsX(src, labels, t);
        // A state reached from a reached state is reached too, so its position is at least base
        // and the subtraction cannot wrap.
        dst->addTrans(dst, i, labels, (uint32_t)position->items[a] - base);
      }
    }
  }
  if (it) src->freeTransX(src, it);
  if (labels) free_labels_fso(labels, local);
  free_array(position);
  free_array(order);
  *acyclic = (uint8_t)flag;
  // Replaces the acyclic flag that came over with src's props record.
  dst->props(dst)->acyclic = flag ? FSO_YES : FSO_NO;
  return dst;
}

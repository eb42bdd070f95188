/*
 * Orders feature indices so that each child precedes its parent, by repeatedly placing features
 * with no unplaced children. Parent cycles cannot block it: their members go last, in index order.
 */
#include "sentiment/sam_rule/feature_order.h"

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"

int32_t order_features_children_first(const int_array* parents, int_array* order, uint32_t count) {
  if (count >= QB_ABSENT) return 1;
  if (count == 0) return 1;
  if (!reserve_exact_int_array(order, count > order->size ? count : order->size)) return 0;
  // pending[f]: children of f not yet placed; placed features get UINT32_MAX.
  uint32_t* pending = (uint32_t*)alloc_zeroed_mem((uint64_t)count * sizeof(uint32_t));
  if (!pending) return 0;
  for (uint32_t f = 0; f < count; f++) {
    uint32_t p = (uint32_t)get_int_array(parents, f);
    // A negative parent casts to a huge unsigned value, so it fails this test and marks a root.
    if (p < count) pending[p]++;
  }
  uint32_t placed = 0;
  while (placed < count) {
    uint32_t before = placed;
    // Parents {-1, 0, 1} take three passes and give 2, 1, 0.
    for (uint32_t f = 0; f < count; f++) {
      if (pending[f] != 0) continue;
      order->items[placed++] = (int32_t)f;
      pending[f] = UINT32_MAX;
      uint32_t p = (uint32_t)get_int_array(parents, f);
      if (p < count && pending[p] != UINT32_MAX) pending[p]--;
    }
    // A pass that places nothing means only cycles remain.
    if (placed == before) break;
  }
  for (uint32_t f = 0; f < count && placed < count; f++)
    if (pending[f] != UINT32_MAX) order->items[placed++] = (int32_t)f;
  free_mem(pending);
  return 1;
}

// The arrivals of one output state's transitions in a subset construction,
// grouped by the dense id of their label tuple and turned group by group into
// the ascending, duplicate-free, 100000001-ended arrival lists that are
// interned as subsets. Used by the determinizations only.
#pragma once
#include <stdint.h>

#include "base/array/int_array.h"

struct tuple_heap;

struct subset_groups {
  int_array* group;    // tuple id per gathered arrival
  int_array* arrival;  // the arrivals in gathering order
  int_array* head;     // per tuple id: last gathered index + 1, 0 for none
  int_array* next;     // per gathered index: the previous one of its group + 1, 0 at the end
  uint32_t count;      // arrivals gathered
};

// Empty groups; false (nothing held) when no memory.
bool open_subset_groups(subset_groups* g);
void close_subset_groups(subset_groups* g);
// Forgets every gathered arrival.
inline void clear_subset_groups(subset_groups* g) { g->count = 0; }
// The growing path of add_subset_groups.
void grow_subset_groups(subset_groups* g, uint32_t id, uint32_t arrival);
// Gathers arrival under tuple id; groups must be linked (link_subset_groups)
// before they are read.
inline void add_subset_groups(subset_groups* g, uint32_t id, uint32_t arrival) {
  uint32_t i = g->count;
  if (i >= g->group->size || i >= g->arrival->size) {
    grow_subset_groups(g, id, arrival);
    return;
  }
  g->group->items[i] = (int32_t)id;
  g->arrival->items[i] = (int32_t)arrival;
  g->count = i + 1;
}
// Links the arrivals gathered since first (a gathering index) into their
// groups, ids first_id to end_id - 1; false (groups unusable) when no memory.
bool link_subset_groups(subset_groups* g, uint32_t first, uint32_t first_id, uint32_t end_id);
// The arrival list of group id into target (through heap, width 1); returns
// its length.
uint32_t arrivals_subset_groups(subset_groups* g, uint32_t id, tuple_heap* heap, int_array* target);

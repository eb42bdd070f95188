// The order in which a feature tree is walked bottom-up: every feature after
// all of its children.
#pragma once
#include <stdint.h>

struct int_array;

// Fills order[0..count-1] with the features 0..count-1, each after all of its
// children (parents[f] is f's parent; 100000000, or any value at or beyond
// count, is none). Passes over the features place each whose children are all
// placed; a pass that places nothing (a parent cycle in a damaged model) ends
// the passes and the features left follow in index order. A count of
// 100000000 or more gives no order. Returns 1, or 0 when order cannot grow.
int32_t order_features_children_first(const int_array* parents, int_array* order, uint32_t count);

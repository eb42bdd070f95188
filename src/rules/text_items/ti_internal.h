// Small helpers the text-item sources share.
#pragma once
#include <stdint.h>

#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"

namespace ti_detail {

constexpr uint32_t EDGE_WORDS = 6;
enum : uint32_t { EDGE_FROM = 0, EDGE_TO = 1, EDGE_PREV = 2, EDGE_NEXT = 3, EDGE_ITEM = 4, EDGE_LABEL = 5 };

inline uint32_t get(const int_array* a, uint32_t i) { return (uint32_t)get_int_array(a, i); }
inline void put(int_array* a, uint32_t i, uint32_t v) {
  if (i < a->size)
    a->items[i] = (int32_t)v;
  else
    set_int_array(a, i, (int32_t)v);
}
// Row entries of a two-level table, null for a missing row.
inline int32_t* row(const int_array_2d* t, uint32_t r) { return get_row_items_int_array_2d(t, r); }

}  // namespace ti_detail

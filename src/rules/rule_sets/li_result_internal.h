// Small helpers the result sources share.
#pragma once
#include <stdint.h>

#include "rules/rule_sets/li_result.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"

namespace li_result_detail {

inline uint32_t get(const int_array* a, uint32_t i) { return (uint32_t)get_int_array(a, i); }
inline void put(int_array* a, uint32_t i, uint32_t v) {
  if (i < a->size)
    a->items[i] = (int32_t)v;
  else
    set_int_array(a, i, (int32_t)v);
}
// The record at fact position i, 100000000 out of range.
inline uint32_t fact_at(const li_result* r, uint32_t i) {
  return r && i < r->fact_count ? get(r->fact_order, i) : QB_ABSENT;
}
inline uint32_t concept_at(const li_result* r, uint32_t i) {
  return r && i < r->concept_count ? get(r->concept_order, i) : QB_ABSENT;
}

}  // namespace li_result_detail

// Stores into int and float arrays for hot loops: the store is made in place
// when the array already holds the entry (and, for a float array, is not
// frozen, since a frozen float array refuses every store); otherwise the
// array's own setter grows it or refuses, as it always does.
#pragma once
#include "base/array/float_array.h"
#include "base/array/int_array.h"

inline void store_int_array(int_array* a, uint32_t index, int32_t value) {
  if (index < a->size)
    a->items[index] = value;
  else
    set_int_array(a, index, value);
}

inline void store_float_array(float_array* a, uint32_t index, float value) {
  if (a->may_grow && index < a->size)
    a->items[index] = value;
  else
    set_float_array(a, index, value);
}

// set_int_array and set_float_array with their common case, an entry the
// array already holds, written inline: the loops that fill results write a
// few words per match and must not pay a call for each.
#pragma once
#include <stdint.h>

#include "base/array/float_array.h"
#include "base/array/int_array.h"

// Stores v at index i of a, growing it when i is past its size; false when it
// cannot grow (the memory layer says why).
inline bool put_int_array(int_array* a, uint32_t i, int32_t v) {
  if (i < a->size) {
    a->items[i] = v;
    return true;
  }
  return set_int_array(a, i, v) != nullptr;
}

// The same rule for a float array; a frozen one takes nothing, as
// set_float_array refuses it.
inline bool put_float_array(float_array* a, uint32_t i, float v) {
  if (a->may_grow && i < a->size) {
    a->items[i] = v;
    return true;
  }
  return set_float_array(a, i, v) != nullptr;
}

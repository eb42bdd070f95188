// Sparse arrays of separate d_strings created on demand.
#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

// Gives each index its own d_string, created the first time text is stored there and rewritten by
// later stores. An index that was never stored to reads as null. The highest index stored bounds
// the loops that empty or free the entries.
d_string_array* new_d_string_array(uint32_t n) {
  d_string_array* a = (d_string_array*)alloc_zeroed_mem(sizeof(d_string_array));
  if (!a) return nullptr;
  a->entries = new_ptr_array(n);
  if (!a->entries) {
    free_mem(a);
    return nullptr;
  }
  return a;
}

d_string* set_d_string_array(d_string_array* a, uint32_t index, const char* text) {
  uint64_t n = strlen(text);
  d_string* e = (d_string*)get_ptr_array(a->entries, index);
  if (!e) {
    e = a->region ? new_pool_d_string(n + 10, a->region) : new_d_string(n + 10);
    if (!e) return nullptr;
    if (!set_ptr_array(a->entries, index, e)) {
      free_d_string(e);
      return nullptr;
    }
    if (index > a->highest) a->highest = index;
  }
  set_n_d_string(e, text, n);
  return e;
}

const char* get_d_string_array(const d_string_array* a, uint32_t index) {
  d_string* e = (d_string*)get_ptr_array(a->entries, index);
  return e ? e->buf : nullptr;
}

void clear_d_string_array(d_string_array* a) {
  // The counter is 64 bits wide so that the loop still ends when highest is UINT32_MAX.
  for (uint64_t i = 0; i <= a->highest; i++) {
    d_string* e = (d_string*)get_ptr_array(a->entries, (uint32_t)i);
    if (e) reset_d_string(e);
  }
}

void free_d_string_array(d_string_array* a, int32_t owner) {
  if (!a || owner != a->owner) return;
  // Counts of 0 and 1 both free the array; from 2 up a release only counts down.
  if (a->refcount >= 2) {
    a->refcount--;
    return;
  }
  for (uint64_t i = 0; i <= a->highest; i++) free_d_string((d_string*)get_ptr_array(a->entries, (uint32_t)i));
  free_array(a->entries);
  // The region goes after the entries, which may have been allocated from it.
  if (a->owns_region) free_plmr(a->region);
  free_mem(a);
}

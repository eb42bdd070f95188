// Tables of fixed-size elements.
#include "base/array/fixed_tab.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"

namespace {
// A new heap table T of n elements of size bytes, their contents unset; null when
// n x size does not fit 32 bits or no memory.
template <typename T>
T* new_table(uint32_t n, uint32_t size) {
  // Multiplied in 64 bits so that the limit test sees the true product: 70000 elements of 70000
  // bytes make 4900000000, which 32 bits would wrap.
  uint64_t bytes = (uint64_t)n * size;
  if (bytes > UINT32_MAX) return nullptr;
  T* t = (T*)alloc_mem(sizeof(T));
  if (!t) return nullptr;
  // A table of 0 bytes keeps data null, so the failure test below also looks at bytes.
  t->data = bytes ? (uint8_t*)alloc_mem(bytes) : nullptr;
  if (bytes && !t->data) {
    free_mem(t);
    return nullptr;
  }
  t->bytes = (uint32_t)bytes;
  t->count = n;
  t->elem_size = size;
  return t;
}
}  // namespace

do_tab* new_do_tab(uint32_t n, uint32_t size) { return new_table<do_tab>(n, size); }

void* get_do_tab(const do_tab* t, uint32_t i) {
  return i < t->count ? t->data + (uint64_t)i * t->elem_size : nullptr;
}

void* set_do_tab(do_tab* t, uint32_t i, const void* element, uint32_t size) {
  // The size must match before anything else happens, because both the offset of element i and the
  // copy length use it.
  if (size != t->elem_size) {
    report_error_text(ERR_ERROR, "wrong size for do_tab");
    return nullptr;
  }
  if (i >= t->count) {
    // A store at 5 in a table of 3 grows it to 11 elements; a store at 0 in an empty table makes
    // 1.
    uint64_t n = 2 * (uint64_t)i + 1;
    uint64_t bytes = n * size;
    if (bytes > UINT32_MAX) return nullptr;
    // Zeroed memory makes the elements between the old count and i read as zero. Asking for at
    // least 1 byte leaves a null result to mean failure, even for elements of 0 bytes.
    uint8_t* data = (uint8_t*)alloc_zeroed_mem(bytes ? bytes : 1);
    if (!data) return nullptr;
    if (t->bytes) memcpy(data, t->data, t->bytes);
    // The old block goes only after its contents are copied, so a failed allocation leaves the
    // table as it was. Addresses handed out earlier by get_do_tab end here.
    free_mem(t->data);
    t->data = data;
    t->bytes = (uint32_t)bytes;
    t->count = (uint32_t)n;
  }
  uint8_t* at = t->data + (uint64_t)i * size;
  memcpy(at, element, size);
  return at;
}

void free_do_tab(do_tab* t) {
  if (!t) return;
  free_mem(t->data);
  free_mem(t);
}

fixed_tab* new_fixed_tab(uint32_t size, uint32_t n) {
  fixed_tab* t = new_table<fixed_tab>(n, size);
  if (!t) return nullptr;
  // new_table fills just the fields that both table types share; these two are unset until now.
  t->may_grow = 1;
  t->region = nullptr;
  return t;
}

void* set_fixed_tab(fixed_tab* t, uint32_t i, const void* element) {
  if (!t->may_grow) return nullptr;
  if (i >= t->count) {
    // With count 8, a store at 8 grows to 16 and a store at 40 to 41.
    uint64_t n = 2 * (uint64_t)t->count > (uint64_t)i + 1 ? 2 * (uint64_t)t->count : (uint64_t)i + 1;
    uint64_t bytes = n * t->elem_size;
    if (bytes > UINT32_MAX) return nullptr;
    uint8_t* data = (uint8_t*)(t->region ? plmr_alloc(t->region, (uint32_t)bytes) : alloc_mem(bytes ? bytes : 1));
    if (!data) return nullptr;
    if (t->bytes) memcpy(data, t->data, t->bytes);
    // A buffer from a region stays with the region, which does not release pieces one by one.
    if (!t->region) free_mem(t->data);
    t->data = data;
    t->bytes = (uint32_t)bytes;
    t->count = (uint32_t)n;
  }
  uint8_t* at = t->data + (uint64_t)i * t->elem_size;
  memcpy(at, element, t->elem_size);
  return at;
}

void free_fixed_tab(fixed_tab* t) {
  if (!t) return;
  // The record comes from the heap even when the data lies in a region, so only the data depends
  // on region.
  if (!t->region) free_mem(t->data);
  free_mem(t);
}

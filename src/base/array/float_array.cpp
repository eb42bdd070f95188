// Growable heap arrays of f32.
#include "base/array/float_array.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/array_grow.h"
#include "base/array/array_image.h"
#include "base/error/error.h"

using namespace array_detail;

float_array* new_float_array(uint32_t n) {
  float_array* a = (float_array*)alloc_mem(sizeof(float_array));
  if (!a) return nullptr;
  // This record has no region field, so its items come from the heap.
  a->items = alloc_items<float>(n, nullptr);
  if (n && !a->items) {
    free_mem(a);
    return nullptr;
  }
  a->may_grow = 1;
  a->size = n;
  return a;
}

float_array* clone_float_array(const float_array* a) {
  float_array* c = new_float_array(a->size);
  // The size test keeps memcpy away from the null items of an empty array.
  if (c && a->size) memcpy(c->items, a->items, (uint64_t)a->size * 4);
  return c;
}

float get_float_array(const float_array* a, uint32_t index, float* out) {
  *out = index < a->size ? a->items[index] : 0.0f;
  return *out;
}

float* get_ptr_float_array(float_array* a, uint32_t index) { return index < a->size ? &a->items[index] : nullptr; }

float* set_float_array(float_array* a, uint32_t index, float value) {
  // Tested before the index, so a frozen float array refuses stores below its size too;
  // set_int_array accepts those.
  if (!a->may_grow) return nullptr;
  // With size 4, index 4 grows to 8 and index 20 to 21. Growth may move the items, which ends
  // addresses returned earlier.
  if (index >= a->size && !grow_array(a, max_u64((uint64_t)index + 1, 2 * (uint64_t)a->size))) return nullptr;
  a->items[index] = value;
  return &a->items[index];
}

int32_t reserve_float_array(float_array* a, uint32_t n) { return grow_array(a, n) ? 1 : 0; }

void clear_float_array(float_array* a) {
  // All-zero bytes are 0.0 in f32, so memset can clear the entries.
  if (a->size) memset(a->items, 0, (uint64_t)a->size * 4);
}

int32_t shift_float_array(float_array* a, uint32_t index, int32_t k) {
  if (k > 0) {
    uint32_t old = a->size;
    // An index past the end counts as if the array reached it: size 5, index 8 and k 2 give 10
    // entries, while index 2 gives 7. Growth comes first because the gap needs the new room.
    if (!grow_array(a, max_u64(old, index) + (uint64_t)k)) return 0;
    // Passes the size from before the growth, as a->size already counts the added entries.
    open_gap(a->items, old, index, (uint32_t)k);
  } else if (k < 0) {
    // Widened before the sign change, since -(-2147483648) does not fit 32 bits. The size stays as
    // it is.
    close_gap(a->items, a->size, index, (uint32_t)(-(int64_t)k));
  }
  return 1;
}

uint32_t write_float_array(FILE* f, const float_array* a) {
  write_uint32_stream(f, a->size);
  // The floats go out as raw 32-bit words, and the result leaves out the size word written before
  // them.
  return (uint32_t)write_uint32_block_stream(f, (const uint32_t*)a->items, a->size);
}

float_array* read_float_array(FILE* f) {
  uint32_t n;
  bool sized = read_uint32_checked_stream(f, &n);
  float* items = sized ? (float*)read_alloc_stream(f, (uint64_t)n * 4, (uint64_t)n * 4) : nullptr;
  // Each step runs only when the one before it worked, so the single test of a below catches a bad
  // size, a short stream and a lack of memory for the record.
  float_array* a = items ? (float_array*)alloc_mem(sizeof(float_array)) : nullptr;
  if (!a) {
    // The message is for missing items; failing to get the record alone returns null without it.
    if (!items) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_mem(items);
    return nullptr;
  }
  a->may_grow = 1;
  // An empty array gets null items, as new_float_array may give, and the block that was read is
  // released.
  a->items = n ? items : nullptr;
  if (!n) free_mem(items);
  a->size = n;
  return a;
}

uint64_t get_serialized_size_float_array(const float_array* a) {
  return image_size(a);
}

uint64_t serialize_float_array(void* dest, const float_array* a) {
  return write_image(dest, a);
}

float_array* copy_float_array_in_range(const void* image, image_move move, plmr* region, image_range range) {
  return copy_image<float_array>(image, move, region, range);
}

float_array* copy_float_array_with_plmr(const void* image, uint64_t magnitude, int32_t direction, plmr* region) {
  // The two null bounds ask for no range check.
  return copy_float_array_in_range(image, image_move{magnitude, direction}, region, image_range{nullptr, nullptr});
}

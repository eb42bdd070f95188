// Growable arrays of 32-bit integers.
#include "base/array/int_array.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/array_grow.h"
#include "base/array/array_image.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"

using namespace array_detail;

namespace {
uint32_t list_length(const int32_t* list) {
  // The list must hold its terminator, as no other bound stops the count: 7, 9, 100000001 has
  // length 2.
  uint32_t n = 0;
  while ((uint32_t)list[n] != QB_LIST_END) n++;
  return n;
}
}  // namespace

int_array* new_int_array(uint32_t n) { return new_pool_int_array(n ? n : 1, nullptr); }

int_array* new_pool_int_array(uint32_t n, plmr* region) {
  // Only heap arrays get at least one entry; a region array of 0 keeps size 0, and the items test
  // below lets it pass.
  if (!region && n == 0) n = 1;
  int_array* a = (int_array*)(region ? plmr_alloc(region, sizeof(int_array)) : alloc_mem(sizeof(int_array)));
  if (!a) return nullptr;
  a->items = alloc_items<int32_t>(n, region);
  if (n && !a->items) {
    // A record taken from a region is left to the region.
    if (!region) free_mem(a);
    return nullptr;
  }
  a->may_grow = 1;
  a->size = n;
  a->region = region;
  return a;
}

int_array* clone_int_array(const int_array* a) {
  // The copy is a growable heap array even when the source is frozen or lies in a region.
  int_array* c = new_int_array(a->size);
  if (c && a->size) memcpy(c->items, a->items, (uint64_t)a->size * 4);
  return c;
}

int32_t release_pool_int_array(int_array* a) { return 1; }

int32_t* set_int_array(int_array* a, uint32_t index, int32_t value) {
  // There is no test of may_grow here: a frozen array still takes stores below its size, and only
  // the growth is refused.
  if (index >= a->size && !grow_array(a, max_u64((uint64_t)index + 1, 2 * (uint64_t)a->size))) return nullptr;
  a->items[index] = value;
  return &a->items[index];
}

int32_t reserve_int_array(int_array* a, uint32_t n) {
  // The || binds tighter than the ?:, so enough room gives 1 without calling grow_array, even on a
  // frozen array. With size 100, asking for 105 grows to 130 and asking for 200 to 200.
  return n <= a->size || grow_array(a, max_u64(n, grown_1_3(a->size))) ? 1 : 0;
}
int32_t ensure_size_int_array(int_array* a, uint32_t n) { return reserve_int_array(a, n); }
int32_t reserve_doubling_int_array(int_array* a, uint32_t n) {
  // Here a size of 100 asked for 105 becomes 200, which costs more memory but means fewer moves.
  return n <= a->size || grow_array(a, max_u64(n, 2 * (uint64_t)a->size)) ? 1 : 0;
}
int32_t reserve_exact_int_array(int_array* a, uint32_t n) { return grow_array(a, n) ? 1 : 0; }

int32_t set_range_int_array(int_array* a, uint32_t index, uint32_t n, const int32_t* values) {
  // Added in 64 bits, so an index near the 32-bit limit cannot wrap to a small end and skip the
  // growth.
  uint64_t end = (uint64_t)index + n;
  if (end > a->size && !grow_array(a, max_u64(end, grown_1_3(a->size)))) return 0;
  // memmove allows values to overlap the target entries when no growth was needed.
  if (n) memmove(a->items + index, values, (uint64_t)n * 4);
  return 1;
}

uint32_t set_list_int_array(int_array* a, uint32_t index, const int32_t* list) {
  uint32_t len = list_length(list);
  // The extra 1 is for the terminator: 3 values stored from index 4 fill entries 4 to 7, so end is
  // 8.
  uint64_t end = (uint64_t)index + len + 1;
  if (end > a->size && !grow_array(a, max_u64(end, grown_1_3(a->size)))) return QB_ABSENT;
  memmove(a->items + index, list, ((uint64_t)len + 1) * 4);
  return len;
}
uint32_t copy_list_int_array(int_array* a, const int32_t* list) { return set_list_int_array(a, 0, list); }

uint32_t remove_from_list_int_array(int_array* a, int32_t value) {
  // i reads and j writes. As j does not pass i, the list is packed in place: removing 5 from 5, 7,
  // 5, 9 leaves 7, 9 and returns 2.
  uint32_t j = 0, i = 0;
  for (; i < a->size && (uint32_t)a->items[i] != QB_LIST_END; i++)
    if (a->items[i] != value) a->items[j++] = a->items[i];
  // When the entries held no terminator and nothing was removed, j equals the size and there is no
  // place to write one. Entries after the new terminator keep their old values.
  if (j < a->size) a->items[j] = (int32_t)QB_LIST_END;
  return j;
}

uint32_t remove_int_array(int_array* a, int32_t value, uint32_t n) { return remove_equal(a->items, a->size, value, n); }

int32_t shift_int_array(int_array* a, uint32_t index, int32_t k) {
  if (k > 0) {
    uint32_t old = a->size;
    // With size 100, index 20 and k 5 need 105 entries and the size becomes 130; index 120 and k
    // 20 need 140 and get exactly that. The spare entries count in the size.
    uint64_t need = max_u64(old, index) + (uint64_t)k;
    if (!grow_array(a, max_u64(need, grown_1_3(old)))) return 0;
    open_gap(a->items, old, index, (uint32_t)k);
  } else if (k < 0) {
    // Unlike the opening of a gap, this needs no growth, so it works on a frozen array as well.
    close_gap(a->items, a->size, index, (uint32_t)(-(int64_t)k));
  }
  return 1;
}

void clear_int_array(int_array* a) {
  // A frozen array may sit over an image: it never reallocates.
  if (!a->region && a->may_grow && a->size > 1000000) {
    // The small block is obtained before the big one is released; if that fails, the array keeps
    // its buffer and the memset below clears it. Exactly 1000000 entries are also cleared in
    // place.
    int32_t* one = (int32_t*)alloc_zeroed_mem(4);
    if (one) {
      free_mem(a->items);
      a->items = one;
      a->size = 1;
      return;
    }
  }
  if (a->size) memset(a->items, 0, (uint64_t)a->size * 4);
}

void* freeze_int_array(void* array) {
  // Written by offset rather than by field, so that one body serves each record type with may_grow
  // at 0 and items at 8.
  store_at<int32_t>(array, 0, 0);
  return load_at<void*>(array, 8);
}
void unfreeze_int_array(void* array) { store_at<int32_t>(array, 0, 1); }

uint32_t write_int_array(FILE* f, const int_array* a) {
  if (a->size == 0) {
    // Read back, a size of 0 is a single 0 entry: written as that, the form
    // reads and writes again to the same bytes.
    write_uint32_stream(f, 1);
    // This is the entry itself, not a size: the two words say "one entry, value 0", and the result
    // of 1 counts it.
    write_uint32_stream(f, 0);
    return 1;
  }
  write_uint32_stream(f, a->size);
  return (uint32_t)write_uint32_block_stream(f, (const uint32_t*)a->items, a->size);
}

int_array* read_int_array(FILE* f) {
  uint32_t n;
  bool sized = read_uint32_checked_stream(f, &n);
  // A stored size of 0 reads no bytes but still gets room for one entry, keeping the rule that a
  // heap int_array has at least one.
  uint64_t alloc = n ? n : 1;
  int32_t* items = sized ? (int32_t*)read_alloc_stream(f, (uint64_t)n * 4, alloc * 4) : nullptr;
  int_array* a = items ? (int_array*)alloc_mem(sizeof(int_array)) : nullptr;
  if (!a) {
    // Reported only when the items could not be read; a missing record alone gives null without
    // the message.
    if (!items) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    free_mem(items);
    return nullptr;
  }
  a->may_grow = 1;
  a->items = items;
  a->size = (uint32_t)alloc;
  a->region = nullptr;
  return a;
}

char* join_int_array(d_string* out, const int_array* a, uint32_t count, const char* separator) {
  for (uint32_t i = 0; i < count; i++) {
    // The cast prints negative entries as large numbers, -1 as 4294967295. A count past the size
    // is allowed: get_int_array supplies 0 for those.
    append_uint_fast_d_string(out, (uint32_t)get_int_array(a, i));
    // The last entry gets a separator too, so 1 and 2 with "," give "1,2,".
    if (separator) append_fast_d_string(out, separator);
  }
  return out->buf;
}

uint64_t get_serialized_size_int_array(const int_array* a) {
  return image_size(a);
}

uint64_t serialize_int_array(void* dest, const int_array* a) {
  return write_image(dest, a);
}

int_array* copy_int_array_in_range(const void* image, image_move move, plmr* region, image_range range) {
  return copy_image<int_array>(image, move, region, range);
}

int_array* copy_int_array_with_plmr(const void* image, uint64_t magnitude, int32_t direction, plmr* region) {
  // Null bounds on both sides ask for no range check, so the caller must already know that the
  // image is whole.
  return copy_int_array_in_range(image, image_move{magnitude, direction}, region, image_range{nullptr, nullptr});
}

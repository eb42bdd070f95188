/*
 * Shifts recorded pointers by the mover's distance and rebuilds records as writable copies.
 * Failures gather in the mover's ok flag, which rebuild_bit_vector tests before it reads the moved
 * record.
 */
#include "termlookup/huf_hash_string/image_parts.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "bitcodes/bit_vector/bit_vector.h"

namespace term_image {

void* moved(mover& m, const void* p, uint64_t n, uint64_t align) {
  if (!p) return nullptr;
  void* q = offset_pointer(p, m.move.magnitude, m.move.direction);
  // With begin and end both zero the pointer is moved unchecked. A pointer that fails is still
  // returned, so ok must be tested before using it.
  if (m.range.begin || m.range.end) {
    if (!image_aligned(q, align) || !image_range_holds(m.range, q, n)) m.ok = false;
  }
  return q;
}

void* copy_record(plmr* region, const void* src, uint64_t n) {
  void* r = region ? plmr_alloc(region, (uint32_t)n) : alloc_mem(n);
  if (r) memcpy(r, src, n);
  return r;
}

void free_copied_record(void* record, bool in_region) {
  if (!in_region) free_mem(record);
}

bit_vector* rebuild_bit_vector(mover& m, const bit_vector* recorded) {
  const bit_vector* image = (const bit_vector*)moved(m, recorded, sizeof(bit_vector), 8);
  // moved leaves ok true for a null record, so null becomes a failure here.
  if (!image || !m.ok) {
    m.ok = false;
    return nullptr;
  }
  bit_vector* v = (bit_vector*)copy_record(m.region, image, sizeof(bit_vector));
  if (!v) {
    m.ok = false;
    return nullptr;
  }
  v->data = v->byte_size ? (uint8_t*)moved(m, v->data, v->byte_size, 1) : nullptr;
  if (v->byte_size && !v->data) m.ok = false;
  return v;
}

}  // namespace term_image

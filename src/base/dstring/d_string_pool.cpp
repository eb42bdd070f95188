// The pool of scratch strings, and the shared bodies that reach it through a record.
#include "base/dstring/d_string_pool.h"

#include <string.h>

#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/pool/pool_kind.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"

// Taking looks for a free flag before allocating, and releasing only clears the flag at the
// string's index, so flags and items must stay in step. The tmp functions do the same on the pool
// a record points to.
d_string* take_d_string_pool(object_pool* pool) {
  uint32_t i = take_free_index_pool(pool);
  if (i != QB_ABSENT) {
    d_string* s = (d_string*)get_ptr_array(pool->items, i);
    // Reset also drops a big buffer: a heap text of 1000000 bytes comes back with capacity 1, one
    // of 999999 keeps its capacity.
    reset_d_string(s);
    return s;
  }
  d_string* s = new_d_string(100);
  // A string the pool could not list would have no owner, so it is freed here.
  if (s && !append_taken_pool(pool, s)) {
    free_d_string(s);
    return nullptr;
  }
  return s;
}

uint32_t release_d_string_pool(object_pool* pool, d_string* s) {
  for (uint32_t i = 0; i < pool->count; i++) {
    if (get_ptr_array(pool->items, i) == s) {
      pool->flags->buf[i] = 0;
      return i;
    }
  }
  return pool->count;
}

void free_d_string_pool(object_pool* pool, int32_t owner) {
  free_objects_pool<d_string>(pool, owner, free_d_string);
}

namespace {
object_pool* pool_of(void* record) {
  object_pool* pool;
  // The pool pointer is the record's second pointer-sized slot, offset 8 on 64-bit; memcpy reads
  // it without knowing the record's type.
  memcpy(&pool, (char*)record + sizeof(void*), sizeof pool);
  return pool;
}
}  // namespace

d_string* get_tmp_d_string(void* record) {
  if (__builtin_expect(record == nullptr, 0)) {
    REPORT_ERROR(ERR_ERROR, "%s: no record given.", __func__);
    return nullptr;
  }
  return take_d_string_pool(pool_of(record));
}
uint32_t release_tmp_d_string(void* record, d_string* s) {
  if (__builtin_expect(record == nullptr, 0)) {
    REPORT_ERROR(ERR_ERROR, "%s: no record given.", __func__);
    return 0;
  }
  return release_d_string_pool(pool_of(record), s);
}

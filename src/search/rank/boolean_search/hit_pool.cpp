/*
 * Recycles hit records through a stack: giving back pushes a record, taking pops the latest one
 * and resets it, and an empty stack means a fresh allocation. A record in use belongs to its
 * taker. Freeing the pool therefore reaches just the records given back, and leaves the query and
 * index alone.
 */
#include "search/rank/boolean_search/hit_pool.h"

#include "search/index/core/qix.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

void free_hit(qix_hit* h) {
  if (!h) return;
  if (h->text_key) free_d_string(h->text_key);
  free_mem(h);
}

}  // namespace

qix_hit_pool* new_hit_pool_qix(void) {
  qix_hit_pool* p = (qix_hit_pool*)alloc_zeroed_mem(sizeof(qix_hit_pool));
  if (!p) return nullptr;
  p->free_hits = new_ptr_array(128);
  p->scratch[0] = new_d_string(10);
  p->scratch[1] = new_d_string(10);
  if (!p->free_hits || !p->scratch[0] || !p->scratch[1]) {
    free_hit_pool_qix(p);
    return nullptr;
  }
  return p;
}

qix_hit* take_hit_qix(qix_hit_pool* p) {
  if (p->free_count) {
    qix_hit* h = (qix_hit*)get_ptr_array(p->free_hits, --p->free_count);
    // The slot is emptied so the pool keeps no pointer to a record now in use.
    set_ptr_array(p->free_hits, p->free_count, nullptr);
    h->doc = ABSENT;
    h->score = 0;
    h->date = 0;
    set_d_string(h->text_key, "");
    h->int_key = 0;
    return h;
  }
  qix_hit* h = (qix_hit*)alloc_zeroed_mem(sizeof(qix_hit));
  if (!h) return nullptr;
  h->doc = ABSENT;
  h->text_key = new_d_string(1024);
  if (!h->text_key) {
    free_mem(h);
    return nullptr;
  }
  return h;
}

void give_back_hit_qix(qix_hit_pool* p, qix_hit* h) {
  if (!h) return;
  // The count rises only after the store succeeds, so slots below free_count hold real records.
  if (!set_ptr_array(p->free_hits, p->free_count, h)) {
    free_hit(h);
    return;
  }
  p->free_count++;
}

void free_hit_pool_qix(qix_hit_pool* p) {
  if (!p) return;
  if (p->free_hits) {
    for (uint32_t k = 0; k < p->free_count; k++) free_hit((qix_hit*)get_ptr_array(p->free_hits, k));
    free_array(p->free_hits);
  }
  if (p->scratch[0]) free_d_string(p->scratch[0]);
  if (p->scratch[1]) free_d_string(p->scratch[1]);
  free_mem(p);
}

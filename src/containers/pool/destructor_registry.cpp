// Registry of objects and the functions that destroy them.
#include "containers/pool/destructor_registry.h"

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

destructor_registry* new_destructor_registry(void) {
  destructor_registry* r = (destructor_registry*)alloc_zeroed_mem(sizeof(destructor_registry));
  if (!r) return nullptr;
  r->order = new_int_array(100);
  r->objects = new_ptr_array(10000);
  r->destroyers = new_ptr_array(1000);
  if (!r->order || !r->objects || !r->destroyers) {
    free_array(r->order);
    free_array(r->objects);
    free_array(r->destroyers);
    free_mem(r);
    return nullptr;
  }
  return r;
}

void add_destructor_registry(destructor_registry* r, uint32_t slot, void* object, destroy_fn destroy) {
  // A non-null object is what marks a slot as taken.
  if (get_ptr_array(r->objects, slot)) return;
  // Two numberings meet here: order and destroyers are indexed by registration, objects by slot.
  // The count rises last, so when one of these writes fails the registration does not count and
  // the next one reuses its index.
  if (!set_int_array(r->order, r->count, (int32_t)slot)) return;
  if (!set_ptr_array(r->destroyers, r->count, (void*)destroy)) return;
  if (!set_ptr_array(r->objects, slot, object)) return;
  r->count++;
}

void* get_destructor_registry(destructor_registry* r, uint32_t slot) { return get_ptr_array(r->objects, slot); }

void free_destructor_registry(destructor_registry* r, int32_t owner) {
  if (!r || owner != r->owner) return;
  if (r->refcount >= 2) {
    r->refcount--;
    return;
  }
  for (uint32_t i = 0; i < r->count; i++) {
    destroy_fn destroy = (destroy_fn)get_ptr_array(r->destroyers, i);
    // Registration i leads to its slot through order, and the slot to the object. With slots 500,
    // 3 and 20000 registered in turn, the objects are destroyed in that order, not by slot number.
    void* object = get_ptr_array(r->objects, (uint32_t)get_int_array(r->order, i));
    if (destroy) destroy(object);
  }
  free_array(r->order);
  free_array(r->objects);
  free_array(r->destroyers);
  free_mem(r);
}

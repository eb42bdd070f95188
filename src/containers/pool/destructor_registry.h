// destructor_registry: objects remembered under numbered slots together with
// the function that destroys each; the last release destroys them all in the
// order they were registered. A slot holds one object for the registry's life.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;
struct ptr_array;

typedef void (*destroy_fn)(void* object);

struct destructor_registry {
  int32_t refcount;       // 0 after creation
  int32_t owner;
  uint32_t count;         // registrations
  int_array* order;       // slot of the i-th registration (100 entries at creation)
  ptr_array* objects;     // by slot (10000 entries at creation)
  ptr_array* destroyers;  // by registration (1000 entries at creation)
};
static_assert(sizeof(destructor_registry) == 40);
static_assert(offsetof(destructor_registry, count) == 8);
static_assert(offsetof(destructor_registry, order) == 16);
static_assert(offsetof(destructor_registry, objects) == 24);
static_assert(offsetof(destructor_registry, destroyers) == 32);

// Empty registry; null when no memory.
destructor_registry* new_destructor_registry(void);
// Registers object with destroy under slot, unless the slot already holds an object
// (then nothing changes).
void add_destructor_registry(destructor_registry* r, uint32_t slot, void* object, destroy_fn destroy);
// The object registered under slot, or null.
void* get_destructor_registry(destructor_registry* r, uint32_t slot);
// Nothing for another owner; at a count below 2 calls each destroy function on its
// object in registration order, then frees the registry; else lowers the count.
void free_destructor_registry(destructor_registry* r, int32_t owner);

// fsobject: the finite-state object record through which every automaton and
// transducer is used. The storage format behind an object allocates the
// record, fills its operation slots and hangs its own object under it.
//
// The record is 544 bytes and is also the first 544 bytes of a serialized
// image, so its layout is fixed: counts, the image base, 61 slot words (the
// operation slots in their fixed order, with three words of their own among
// them), the inner object, the type code and two attachment words. Only the
// slots that the engine calls so far are typed here; the others stay plain
// words in their places.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct fsobject;

// Gives back one reference under owner: below a count of 2 the object and what
// it owns are released whatever the key; otherwise the count drops by 1 when
// owner is the object's owner key, and nothing happens for another key.
typedef void (*fso_release_fn)(fsobject* fso, int32_t owner);

// Number of slot words before the release slot, and after it up to inner.
constexpr uint32_t FSO_WORDS_BEFORE_RELEASE = 47;
constexpr uint32_t FSO_WORDS_AFTER_RELEASE = 13;

struct fsobject {
  uint32_t refcount;
  int32_t owner;
  uint32_t nb_states;
  uint32_t nb_transitions;
  uint64_t image_base;  // 0 in a live record
  void* slots_before_release[FSO_WORDS_BEFORE_RELEASE];
  fso_release_fn releaseFSO;  // may be null: the object then keeps its references
  void* slots_after_release[FSO_WORDS_AFTER_RELEASE];
  void* inner;  // the storage format's own object
  uint32_t fso_type_code;
  uint32_t reserved;
  void* attach0;
  void* attach1;
};
static_assert(sizeof(fsobject) == 544);
static_assert(offsetof(fsobject, image_base) == 16);
static_assert(offsetof(fsobject, slots_before_release) == 24);
static_assert(offsetof(fsobject, releaseFSO) == 400);
static_assert(offsetof(fsobject, inner) == 512);
static_assert(offsetof(fsobject, fso_type_code) == 520);
static_assert(offsetof(fsobject, attach0) == 528);
static_assert(offsetof(fsobject, attach1) == 536);

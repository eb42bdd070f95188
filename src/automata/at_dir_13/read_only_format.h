// Shared by the read-only dictionary formats (at_dir_13, at_tab_l13): the
// letter alphabet an FSO keeps in attach0, and the pieces of their memory
// images: blocks placed at the next multiple of 8, relocated pointers checked
// against the mapped range (the props image's among them), and records
// rebuilt over an image.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/stream/stream.h"

namespace read_only_format {

// The FSO's letter alphabet, made on first use with the epsilon letter and kept
// in attach0 (a reference taken when its owner key is 0); null when no memory.
inline alph_o* attached_letters(fsobject* fso, uint32_t epsilon_letter) {
  if (!fso->attach0) {
    alph_o* a = new_alph_o_ascii(epsilon_letter);
    if (!a) return nullptr;
    if (a->owner == 0) add_ref_alph_o(a);
    fso->attach0 = a;
  }
  return (alph_o*)fso->attach0;
}

// Copies n bytes at dest + *offset, zeroes the padding up to the next multiple of
// 8 and advances *offset; returns the copy's address.
inline void* place(uint8_t* dest, uint64_t* offset, const void* bytes, uint64_t n) {
  void* at = dest + *offset;
  memcpy(at, bytes, n);
  uint64_t end = align8_size(*offset + n);
  memset(dest + *offset + n, 0, end - *offset - n);
  *offset = end;
  return at;
}

// The relocated address of an image pointer, when its n bytes lie in range at the
// alignment of align; null for a null pointer; *ok false when out of range.
inline const void* relocated(const void* p, uint64_t n, uint64_t align, image_move move, image_range range, bool* ok) {
  if (!p) return nullptr;
  const void* q = offset_pointer(p, move.magnitude, move.direction);
  if ((uintptr_t)q % align != 0 || !image_range_holds(range, q, n)) *ok = false;
  return q;
}

// True when the props image at p and its arrays lie in range.
inline bool props_image_inside(const fso_props* p, image_move move, image_range range) {
  if (!image_range_holds(range, p, sizeof(fso_props)) || (uintptr_t)p % alignof(fso_props) != 0) return false;
  fso_props rec;
  memcpy(&rec, p, sizeof rec);
  // Every band reads its four entries: each array must be there.
  if (rec.dimension == 0 || !rec.subsequential || !rec.p || !rec.epsilon || !rec.defaults) return false;
  bool ok = true;
  uint64_t n = rec.dimension;
  relocated(rec.subsequential, n, 1, move, range, &ok);
  relocated(rec.p, 4 * n, 4, move, range, &ok);
  relocated(rec.epsilon, 4 * n, 4, move, range, &ok);
  relocated(rec.defaults, 4 * n, 4, move, range, &ok);
  return ok;
}

// A copy of rec (from region, else the heap) as a record rebuilt over an image:
// count 0, owner key -1, in_region set when a region holds it, its props cloned
// from props_image. Null when no memory.
template <typename T>
T* rebuilt_record(const T& rec, const fso_props* props_image, image_move move, plmr* region) {
  T* r = region ? (T*)plmr_alloc(region, sizeof(T)) : (T*)alloc_mem(sizeof(T));
  if (!r) return nullptr;
  *r = rec;
  r->refcount = 0;
  r->owner = -1;
  r->in_region = region ? 1 : 0;
  r->props = clone_props_fso(props_image, move.magnitude, move.direction, region);
  if (!r->props) {
    if (!region) free_mem(r);
    return nullptr;
  }
  return r;
}

// The inner-object address stored in an FSO record lying in an image.
inline void* image_inner(const fsobject* image) {
  void* inner;
  memcpy(&inner, (const char*)image + offsetof(fsobject, inner), sizeof inner);
  return inner;
}

// Copies fso's record to buffer as the head of its memory image: the image's own
// address as base, the inner object's image right after the record, nothing the
// record keeps on the heap. Returns where the inner image goes.
inline void* place_fso_record(fsobject* fso, void* buffer) {
  fsobject* image = (fsobject*)buffer;
  memcpy(image, fso, sizeof(fsobject));
  image->image_base = (uint64_t)(uintptr_t)buffer;
  image->inner = (char*)buffer + sizeof(fsobject);
  image->attach0 = image->attach1 = nullptr;
  image->state_name_buf = nullptr;
  return image->inner;
}

// Hangs inner under fso (a reference taken when its owner key is 0) with its
// counts; returns fso, or null for a null fso.
template <typename T>
fsobject* wrap_inner(fsobject* fso, T* inner) {
  if (!fso) return nullptr;
  fso->inner = inner;
  if (inner->owner == 0) inner->refcount++;
  fso->nb_states = inner->nb_states;
  fso->nb_transitions = inner->nb_transitions;
  return fso;
}

// The read slot's end: t (null when its reader failed) under fso with a reference,
// its counts and the type code; 1, or 0 without t.
template <typename T>
int32_t adopt_read(fsobject* fso, T* t, uint32_t code) {
  if (!t) return 0;
  t->refcount++;
  fso->inner = t;
  fso->nb_states = t->nb_states;
  fso->nb_transitions = t->nb_transitions;
  fso->fso_type_code = code;
  return 1;
}

// A usable FSO (owner -1, its record from region when given) over an FSO image
// whose inner image follows the record: rebuild(inner image) makes the inner
// object, fill the record's slots; drop(inner, -1) gives the inner rebuild back
// when no record can be had. Null when the inner image is not right after the
// record or its rebuild fails.
template <typename T, typename Rebuild>
fsobject* fso_over_image(fsobject* image, image_move move, plmr* region, image_range range, Rebuild rebuild,
                         void (*fill)(fsobject*), void (*drop)(T*, int32_t)) {
  if (!image_range_holds(range, image, sizeof(fsobject))) return nullptr;
  char* inner = (char*)offset_pointer(image_inner(image), move.magnitude, move.direction);
  if (inner != (char*)image + sizeof(fsobject)) return nullptr;
  T* t = rebuild(inner);
  if (!t) return nullptr;
  fsobject* fso = alloc_fso_with_plmr(region);
  if (!fso) {
    drop(t, -1);
    return nullptr;
  }
  fill(fso);
  fso->owner = -1;
  fso->inner = t;
  fso->nb_states = t->nb_states;
  fso->nb_transitions = t->nb_transitions;
  return fso;
}

}  // namespace read_only_format

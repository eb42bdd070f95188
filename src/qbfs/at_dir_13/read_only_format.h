// Shared by the read-only dictionary formats (at_dir_13, at_tab_l13): the
// letter alphabet an FSO keeps in attach0, and the pieces of their memory
// images: blocks placed at the next multiple of 8, relocated pointers checked
// against the mapped range (the props image's among them), and records
// rebuilt over an image.
#pragma once
#include <stdint.h>
#include <string.h>

#include "qbdt/alph/alph_o.h"
#include "qbfs/alph_o_fs/alp_ascii.h"
#include "qbfs/fso_props/fso_props.h"
#include "qbfs/fsobject/fsobject.h"
#include "qbmemd/mem/mem.h"
#include "qbmemd/plmr/plmr.h"
#include "qbstd/stream/stream.h"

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
  if (rec.dimension == 0) return false;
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

}  // namespace read_only_format

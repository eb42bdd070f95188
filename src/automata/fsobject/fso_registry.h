// The type registry of finite-state objects and the FSO files.
//
// Each storage format or lazy object registers once under its fso_type_code
// with what it offers: a blank constructor (a record with its slots filled and
// no inner object, ready for the read slot), a reader of its bare file body,
// the relocation of its memory image, empty editable constructors (by room, by
// the kind of band 1, like an existing object, by band count) and a direct lookup. Readers pick the format by the code that precedes its body.
//
// FSO stream: u32 fso_type_code, then the format's own object stream.
// FSO container file: u32 106, u32 543, then the FSO stream. A bare file of a
// format that registers a bare reader (at_l13 24, at_l44 649345, at_tab_l13
// 147, mul_l4 17765) is two words whose second is that code, then the body the
// format's reader expects.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "automata/fsobject/fsobject.h"
#include "base/stream/stream.h"

// Word that announces an embedded FSO (second word of the container header).
constexpr uint32_t FSO_CONTAINER_WORD = 543;

// What one format registers. Any member but type_code and blank may be null.
struct fso_format {
  uint32_t type_code;
  // A blank record of the format (no inner object); null when no memory.
  fsobject* (*blank)(void);
  // The bare file body after its two-word header, wrapped as an FSO; null after
  // the format's own report.
  fsobject* (*read_bare)(FILE* stream);
  // A usable FSO over a record lying in a mapped image (owner key -1); null on failure.
  fsobject* (*relocate)(fsobject* image, uint64_t delta, int32_t direction, plmr* region);
  // An empty editable FSO with room for capacity states; null on failure.
  fsobject* (*new_empty)(uint32_t capacity);
  // Value of text in the format's inner object, or 100000000.
  uint32_t (*direct_lookup)(const char* text, void* inner);
  // An empty editable two-band FSO with room for capacity states whose band 1
  // holds labels of the alphabet kind band1_kind; null when the format has no
  // such band, or on failure.
  fsobject* (*new_empty_bands)(uint32_t capacity, uint32_t band1_kind);
  // An empty editable FSO made like fso by the format's own like-constructor;
  // null when the format refuses (share 0 included), or on failure.
  fsobject* (*new_like)(fsobject* fso, int32_t share);
  // An empty editable FSO of dimension bands with room for capacity states;
  // null when the format cannot hold that many bands, or on failure.
  fsobject* (*new_empty_dim)(uint32_t capacity, uint32_t dimension);
  // relocate checking every pointer it moves against range (unchecked when
  // empty); null on failure. A format with an image fills it; null otherwise.
  fsobject* (*relocate_in_range)(fsobject* image, image_move move, plmr* region, image_range range) = nullptr;
};

// The registered format of code, or null.
const fso_format* find_fso_format(uint32_t type_code);

// Reads one FSO stream: the code, then the registered format's body through its
// read slot. Null after "Unknown object type: ..." for an unregistered code, or
// when the read slot fails (the blank record is dropped).
fsobject* read_internal_fsobject(FILE* stream);
// Writes the container header (106, 543), then the FSO stream through the write
// slot; returns the write slot's result (0 for a null object or slot).
int32_t write_fso(FILE* stream, fsobject* fso);
// Reads a container or a bare format file; null after "%s: Cannot open file",
// "%s: File does not have a compatible file type" or the reader's own report.
fsobject* load_fsobject(const char* path);
// Writes the container to path ("wb"); "I can't open %s in write mode." when it cannot.
void save_fso(const char* path, fsobject* fso);
// A usable FSO over the record fso lying in a mapped image, by its type code's
// relocation; null after "Unknown subobject type\n" for a code without one.
fsobject* offset_pointers_fsobject_with_plmr(fsobject* fso, uint64_t delta, int32_t direction, plmr* region);
// The same for a mapping the caller did not write: the record must lie in range
// on its alignment ("Incorrect file type" otherwise) and its format must check
// its own pointers (relocate_in_range); null after "Unknown subobject type\n"
// for a code whose format does not.
fsobject* offset_pointers_in_range_fsobject(fsobject* image, image_move move, plmr* region,
                                            image_range range);

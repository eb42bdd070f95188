// Reading, creating and mapping alphabets of any kind. Every operation
// dispatches through one table of alphabet kinds keyed by type id: each kind
// lists what it offers (a body reader for automaton files and one for the
// compressed layout, an empty constructor, an image rebuild).
//
// Stored alphabet: u32 8533, u32 version 1, the cookie pair of the stream
// (0, cookie: the alphabet read earlier under it), then u32 106, u32 type id
// and the kind's body. Memory image: u32 type id, 4 bytes of padding, the
// kind's serialized body.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct alph_o;
struct plmr;

// What one kind offers; any member but type may be null.
struct alph_kind {
  uint32_t type;
  // The body after the header (automaton files / compressed layout); null on failure.
  alph_o* (*read_fs)(FILE* stream);
  alph_o* (*read_compress)(FILE* stream);
  // A new empty alphabet; null when no memory.
  alph_o* (*new_empty)(void);
  // An alphabet over the body of an image, its pointers moved and checked against
  // range (unchecked when empty); null on failure.
  alph_o* (*relocate)(const void* body, image_move move, plmr* region, image_range range);
};

// The kind of type, or null.
const alph_kind* find_alph_kind(uint32_t type);

// Reads one stored alphabet; null after "[path,line,read_alph_o] error 0.\nUnknown
// version.\n" or "error read_alph_o :Unknwon alphabet type." (the cookie still
// registered, so later references give null too).
alph_o* read_alph_o_fs(FILE* stream);
// The same for the compressed layout: "Unknown version." and "Unknown alphabet type.".
alph_o* read_alph_o_compress(FILE* stream);
// A new empty alphabet of the type; null after "I can't create this type of
// alphabet in init_alph_o_from_type" for a type without an empty constructor.
alph_o* init_alph_o_from_type(uint32_t type);
// init_alph_o_from_type of a's type.
alph_o* init_alph_o_like(alph_o* a);
// A new alphabet of a's type holding every id of a from 0 to its size - 1, added
// in order; null as init_alph_o_from_type.
alph_o* copy_alph_o(alph_o* a);
// Bytes of a's memory image: 8 plus its serialized body.
uint64_t size_serialized_alph_o(alph_o* a);
// Writes the image at block; returns 8 + the body's bytes.
uint64_t serialize_alph_o(void* block, alph_o* a);
// An alphabet over the image at block; null after "There should be a STATIC_HASH_STRING
// here.\n" (9977) or "Unknown ALPH_O inner object type (%u)\n".
alph_o* offset_pointers_alph_o_with_plmr(void* block, uint64_t delta, int32_t direction, plmr* region);
// The same, checking that the header, the body and what it points to lie in
// range; null after "Incorrect file type" when they do not.
alph_o* offset_pointers_in_range_alph_o(const void* block, image_move move, plmr* region, image_range range);

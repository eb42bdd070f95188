// case_semantic_ext: case semantics serving text of another encoding. It
// bundles a case semantics object, whose letter table lower-cases bytes of
// one encoding (the internal one), with the encoding of the texts and a
// chmap: a text is converted into the internal encoding, lower-cased there
// and converted back.
//
// Stored form (little-endian): u32 29347923, u32 1, the case semantics'
// stored form, u32 internal encoding id, u32 text encoding id, a chmap body.
//
// Sharing: a release naming another owner does nothing; a count above 1
// drops by one; otherwise the case semantics and the chmap are released under
// the same key and the record freed. A read record has count 0 and holds one
// reference on each of its two parts. A rebuild over a mapped image has owner
// key -1; one made in a region goes with the region, one made on the heap is
// given back with release_case_semantic_ext under key -1.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct case_semantic;
struct chmap;
struct d_string;
struct plmr;

constexpr uint32_t CASE_SEMANTIC_EXT_TAG = 29347923;

struct case_semantic_ext {
  uint32_t ref_count;
  uint32_t owner;               // -1 when rebuilt over an image
  case_semantic* semantics;     // one reference
  uint32_t internal_encoding;   // the encoding the letter table works in
  uint32_t text_encoding;       // the encoding of the texts lower-cased
  chmap* map;                   // one reference
};
static_assert(sizeof(case_semantic_ext) == 32);
static_assert(offsetof(case_semantic_ext, semantics) == 8);
static_assert(offsetof(case_semantic_ext, internal_encoding) == 16);
static_assert(offsetof(case_semantic_ext, text_encoding) == 20);
static_assert(offsetof(case_semantic_ext, map) == 24);

// Reads the stored form; null after "Incorrect file type" or "Unknown
// version", or when its case semantics or chmap cannot be read.
case_semantic_ext* read_case_semantic_ext(FILE* f);
void write_case_semantic_ext(FILE* f, const case_semantic_ext* cse);
// Release rule above; nothing for null.
void release_case_semantic_ext(case_semantic_ext* cse, uint32_t owner);
// A usable object (record from region, else the heap) over the image record at
// image, its parts rebuilt with every address moved by delta in direction.
// Trusts the image; null when no memory.
case_semantic_ext* offset_pointers_case_semantic_ext_with_plmr(const case_semantic_ext* image, uint64_t delta,
                                                               int32_t direction, plmr* region);
// The same, checking the record and its parts against the mapped range; null
// after "Incorrect file type" when one falls outside.
case_semantic_ext* offset_pointers_in_range_case_semantic_ext(const case_semantic_ext* image, image_move move,
                                                              plmr* region, image_range range);
// Lower-cases the NUL-terminated text into out: byte by byte through the
// letter table when the two encodings are equal; else converted into the
// internal encoding (a failure stops: an encoding the chmap cannot convert is
// reported by the conversion, a text it cannot decode is not), lower-cased
// into work, and converted back (an encoding the chmap cannot convert is
// reported by the conversion; any other failure reports "unable to map back").
// out holds what the last conversion left.
void tolower_all_brute_case_semantic_ext(d_string* out, const char* text, const case_semantic_ext* cse,
                                         d_string* work);

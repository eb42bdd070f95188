// tr_lt113: a read-only letter transducer packed in one byte array.
//
// A state is the byte position of its list. A list starting with byte 255
// marks a terminal state (value 1) and its transitions begin one byte later;
// each transition is 5 bytes (input byte, output byte, arrival position as 3
// bytes little-endian) and the list ends with byte 254 where the next
// transition would begin. The first state is at position 0.
//
// Stream form (u32 unless said): 106, 29; the props record; the number of
// states; the byte count; the bytes. The number of transitions is counted on
// reading over the states reachable from position 0.
//
// Memory image: this 40-byte record, then at each next multiple of 8 the
// props image and the bytes.
//
// Release: at a count of at most 1 the record goes whatever the owner key;
// above it the count drops for the matching key.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct fso_props;
struct fsobject;
struct plmr;

constexpr uint32_t TR_LT113_TAG = 29;
constexpr uint8_t IS_TERMINAL_TR_LT113 = 255;
constexpr uint8_t END_TRANSI_TR_LT113 = 254;
// Bytes of one transition.
constexpr uint32_t TR_LT113_TRANSITION = 5;

struct tr_lt113 {
  uint32_t refcount;
  int32_t owner;  // -1 when rebuilt over an image
  fso_props* props;  // owned, two bands
  uint32_t nb_states;
  uint32_t nb_transitions;
  uint8_t* bytes;
  uint32_t size;
  uint32_t in_region;  // 1 in a rebuild made in a region (which owns the record)
};
static_assert(sizeof(tr_lt113) == 40);
static_assert(offsetof(tr_lt113, props) == 8);
static_assert(offsetof(tr_lt113, nb_states) == 16);
static_assert(offsetof(tr_lt113, nb_transitions) == 20);
static_assert(offsetof(tr_lt113, bytes) == 24);
static_assert(offsetof(tr_lt113, size) == 32);

// An empty record: counts 0, props of two bands, size bytes set to 254 (no
// transitions anywhere); null when no memory.
tr_lt113* new_tr_lt113(uint32_t size);
void write_tr_lt113(FILE* stream, const tr_lt113* t);
// A new record (count 0); null after "Incorrect object type\n" for a second word
// other than 29, or a body whose size passes the stream, whose reachable lists
// run past the bytes or whose arrivals lie outside them.
tr_lt113* read_tr_lt113(FILE* stream);
void release_tr_lt113(tr_lt113* t, int32_t owner);

uint64_t image_size_tr_lt113(const tr_lt113* t);
uint64_t serialize_tr_lt113(void* block, const tr_lt113* t);
// A usable record (from region, else the heap) over an image: owner -1, props
// rebuilt, bytes left in the image. Null after "Incorrect object type\n" when a
// block is not where the record's counts put it (checked against range when given).
tr_lt113* offset_pointers_tr_lt113_with_plmr(void* image, uint64_t delta, int32_t direction, plmr* region);
tr_lt113* offset_pointers_in_range_tr_lt113(void* image, image_move move, plmr* region, image_range range);

// ---- FSO binding (type code 29): iterators point at a transition's first
// byte; old-protocol handles are its position + 1 (0 none).

fsobject* fso_from_tr_lt113(tr_lt113* t);
fsobject* blank_fso_tr_lt113(void);
fsobject* fso_from_image_tr_lt113(fsobject* image, uint64_t delta, int32_t direction, plmr* region);
fsobject* fso_from_image_in_range_tr_lt113(fsobject* image, image_move move, plmr* region, image_range range);

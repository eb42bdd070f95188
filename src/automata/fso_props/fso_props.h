// fso_props: what is known about a finite-state object, one record per format
// object (owned by it, freed with it), reached through the FSO's props slot.
//
// Tri-state bytes: 1 yes, 0 no, 3 unknown. A new record has every tri-state 3
// except transitions ordered (1); P 0; output space 0; trash state, default
// band and every band's epsilon and default symbols 100000000; the anchors 0.
//
// The live record is also its 80-byte memory image; the four per-band arrays
// follow it in an image, each at the next multiple of 8.
//
// Stored form (u32 each): 106, 89; the word 10001 and the three anchor words
// unless the compatibility date is set and not after 20040908; dimension; six
// flags; ambiguous, minimal, ordered, acyclic, P, functional, ambiguous
// transducer, trash state, output space; the subsequential bytes; the P,
// epsilon and default arrays; default band.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct plmr;

enum : uint8_t { FSO_NO = 0, FSO_YES = 1, FSO_UNKNOWN = 3 };

struct fso_props {
  uint32_t dimension;  // bands; the length of the four arrays
  uint8_t deterministic;
  uint8_t epsilon_trans;
  uint8_t trimmed;
  uint8_t accessible;
  uint8_t coaccessible;
  uint8_t tree;
  uint8_t acyclic;
  uint8_t pad1;
  uint32_t global_p;  // P of global P-subsequentiality, 0 when unknown
  uint8_t ambiguous;
  uint8_t minimal;
  uint8_t ordered;  // every state's transitions in increasing label order
  uint8_t functional;
  uint8_t ambiguous_transducer;
  uint8_t output_space;  // 0 free monoid, 1 integers with addition
  uint8_t pad2[2];
  uint32_t trash_state;  // 100000000 when none
  uint32_t pad3;
  uint8_t* subsequential;  // per band, tri-state
  uint32_t* p;             // per band
  uint32_t* epsilon;       // per band, 100000000 when none
  uint32_t* defaults;      // per band, 100000000 when none
  uint32_t default_band;   // 100000000 when none
  int32_t start_anchor;    // nonzero: byte 2 expected before the text
  int32_t end_anchor;      // nonzero: byte 3 expected after the text
  int32_t anchors_set;     // 1 when the regular-expression compiler recorded the anchors
};
static_assert(sizeof(fso_props) == 80);
static_assert(offsetof(fso_props, deterministic) == 4);
static_assert(offsetof(fso_props, acyclic) == 10);
static_assert(offsetof(fso_props, global_p) == 12);
static_assert(offsetof(fso_props, ambiguous) == 16);
static_assert(offsetof(fso_props, output_space) == 21);
static_assert(offsetof(fso_props, trash_state) == 24);
static_assert(offsetof(fso_props, subsequential) == 32);
static_assert(offsetof(fso_props, p) == 40);
static_assert(offsetof(fso_props, epsilon) == 48);
static_assert(offsetof(fso_props, defaults) == 56);
static_assert(offsetof(fso_props, default_band) == 64);
static_assert(offsetof(fso_props, start_anchor) == 68);
static_assert(offsetof(fso_props, end_anchor) == 72);
static_assert(offsetof(fso_props, anchors_set) == 76);

constexpr uint32_t FSO_PROPS_TAG = 106;
constexpr uint32_t FSO_PROPS_VERSION = 89;
constexpr uint32_t FSO_PROPS_ANCHOR_WORD = 10001;
// Last compatibility date whose stored props have no anchor block.
constexpr int32_t FSO_PROPS_ANCHOR_DATE = 20040908;

// A record of that dimension with the defaults; null when no memory.
fso_props* new_props_fso(uint32_t dimension);
// Frees the four arrays and the record; nothing for null.
void free_props_fso(fso_props* p);
// Every field but the dimension back to the defaults, keeping the arrays.
void reset_props_fso(fso_props* p);
// Every scalar of src into dest (dest's dimension kept) and the first
// min(dimensions) entries of each array; the default band as it is.
void copy_props_fso(fso_props* dest, const fso_props* src);
// The flags, P, trash state and the three anchor fields only.
void copy_flags_props_fso(fso_props* dest, const fso_props* src);
// functional, ambiguous transducer and output space, then src band's four entries
// into dest band; dest band becomes the default band when src band was src's.
void copy_band_props_fso(fso_props* dest, uint32_t dest_band, const fso_props* src, uint32_t src_band);
// Writes the stored form.
void write_props_fso(FILE* stream, const fso_props* p);
// A new record from the stored form; null when the dimension is more than the
// stream holds (or 0 with anchors and no stream left), or the form is cut short.
fso_props* read_props_fso(FILE* stream);
// Writes the display text of the record.
void print_props_fso(FILE* file, const fso_props* p);
// Bytes of the image form: 80 plus each present array rounded up to 8.
uint64_t serialized_size_props_fso(const fso_props* p);
// Writes the image form at dest (array addresses inside dest); returns its size.
uint64_t serialize_props_fso(void* dest, const fso_props* p);
// A usable copy (from region, else the heap) of an image form, each present array
// pointer moved by delta (added when direction > 0); the arrays stay in the image.
fso_props* clone_props_fso(const fso_props* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking that the record and, for a nonzero dimension, each of the
// four arrays (dimension entries, present and aligned) lie in range; null after
// "Incorrect file type" when they do not.
fso_props* clone_props_fso_in_range(const fso_props* image, image_move move, plmr* region, image_range range);

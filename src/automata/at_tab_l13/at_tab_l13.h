// at_tab_l13: the frozen array form of a one-band byte automaton. Every state
// has a value (0 not terminal), a transition count and the index of its first
// word; the transitions of all states lie in one array of words packed as
// label << 24 | arrival, each state's in label order.
//
// Stored form (u32 each): 147, 2, the props record, N, T, N counts, N starts,
// N values, W, W words. Inside an FSO file the write slot puts 147 in front.
// A bare file is a two-word header whose second word is 147, then that form.
//
// Image form: the 64-byte record, then at each next multiple of 8 the props
// image, values, counts, starts and words; stored addresses are those of the
// destination at writing time. A record rebuilt over an image has owner key
// -1, keeps its arrays in the image and frees only what the rebuild made.
//
// Release rule: another owner's release does nothing, except on a rebuild
// over an image; at the last reference everything goes; otherwise the count
// drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct at_l13;
struct fso_props;
struct fsobject;
struct plmr;

struct at_tab_l13 {
  uint32_t refcount;
  int32_t owner;  // -1 when rebuilt over an image
  fso_props* props;
  uint32_t nb_states;       // N
  uint32_t nb_transitions;  // T
  int32_t* values;          // N state values
  uint32_t* counts;         // N transition counts
  uint32_t* starts;         // N indexes of the first word
  uint32_t nb_words;        // W
  uint32_t in_region;       // 0, except in a rebuild made in a region (which owns it)
  uint32_t* words;          // W packed transitions
};
static_assert(sizeof(at_tab_l13) == 64);
static_assert(offsetof(at_tab_l13, props) == 8);
static_assert(offsetof(at_tab_l13, nb_states) == 16);
static_assert(offsetof(at_tab_l13, nb_transitions) == 20);
static_assert(offsetof(at_tab_l13, values) == 24);
static_assert(offsetof(at_tab_l13, counts) == 32);
static_assert(offsetof(at_tab_l13, starts) == 40);
static_assert(offsetof(at_tab_l13, nb_words) == 48);
static_assert(offsetof(at_tab_l13, words) == 56);

// The table of a (states in order, transitions in list order, props copied);
// count 0. Null when no memory.
at_tab_l13* at_l13_to_at_tab_l13(at_l13* a);
// The value text reaches from state 0 (the empty text: state 0's), or 100000000
// (a missing transition, a state of value 0).
uint32_t follow_string_at_tab_l13(const char* text, const at_tab_l13* t);
// Writes the stored form.
void write_at_tab_l13(FILE* stream, const at_tab_l13* t);
// A new table (count 0) from the stored form; null after "Incorrect object type
// (%u)\n" (another tag; N or W beyond what the stream holds; a state's words
// beyond W; an arrival not below N; a form cut short) or "Unknown version (%u)\n".
// When T differs from W, W is trusted (T becomes W).
at_tab_l13* read_at_tab_l13(FILE* stream);
// Release rule above.
void release_at_tab_l13(at_tab_l13* t, int32_t owner);
// For a record that owns nothing else (starting with count and owner key): at
// the last reference under its owner key frees it, else lowers the count.
void release_record_owner(void* record, int32_t owner);

// Bytes of the image form.
uint64_t serialized_size_at_tab_l13(const at_tab_l13* t);
// Writes the image form at dest (8-aligned); returns its size.
uint64_t serialize_at_tab_l13(void* dest, const at_tab_l13* t);
// A usable record (from region, else the heap) over an image written elsewhere:
// owner -1, count 0, props rebuilt, the four arrays moved by delta (added when
// direction > 0) and left in the image. Trusts the image.
at_tab_l13* clone_at_tab_l13(const at_tab_l13* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking the record, the props, the arrays and every state's words
// against the mapped range; null after "Incorrect object type (%u)\n" when one
// falls outside.
at_tab_l13* clone_at_tab_l13_in_range(const at_tab_l13* image, image_move move, plmr* region, image_range range);

// ---- FSO binding (type code 147; read-only)

// An FSO over t (a reference taken when t's owner key is 0), counts N and T.
fsobject* fso_from_at_tab_l13(at_tab_l13* t);
// The slots without a table, for the registry's read path.
fsobject* new_fso_at_tab_l13(void);

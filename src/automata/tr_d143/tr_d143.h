// tr_d143: the read-only, directly indexed form of a deterministic byte
// transducer with 32-bit integer outputs.
//
// Every state has a base in one shared table of n cells. The transition of
// the state at base s on byte b lies in cell s + b and belongs to it exactly
// when check[s + b] == b; outputs[s + b] is its output and next[s + b] the
// arrival's base. Two byte values no transition uses are set aside: the
// filler (empty cells of a converted table hold it) and the final marker: the
// state at base s is terminal when check[s + final] == final, next[s + final]
// holding its value. State 0 of the source has base 0, where lookups start.
// The next array is 32-bit (wide) or 16-bit (narrow); exactly one is present.
// Lookups treat a text byte equal to the filler or the final marker as a
// break in the path.
//
// In practice the outputs number the words: along a word they add up to its
// rank in byte order (numbering transducers).
//
// Stream form (u32 each unless said): 164, 1; the props record; filler and
// final marker (a u32 each), number of states, number of transitions, n; n
// check bytes; n outputs; 1 and n u32 next entries, or 2 and n u16 ones.
//
// Memory image: this 64-byte record with the addresses its parts had at
// writing time, then the props image, the check bytes, the outputs and the
// present next array, each at the next multiple of 8.
//
// Reference counted under the owner-key rule (another owner's release does
// nothing). A record rebuilt over an image has owner key -1, keeps its
// arrays in the image and frees only what its rebuild made.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct fso_props;
struct fsobject;
struct int_array;
struct plmr;
struct tr_l143;

// Type code of the format, first word of its stream form.
constexpr uint32_t TR_D143_TAG = 164;
constexpr uint32_t TR_D143_VERSION = 1;
// Cells a base spans: the bytes 0 to 255.
constexpr uint32_t TR_D143_SPAN = 256;

struct tr_d143 {
  uint32_t refcount;
  int32_t owner;  // -1 when rebuilt over an image
  fso_props* props;  // owned, dimension 2
  uint8_t filler;
  uint8_t final_marker;
  uint8_t in_region;  // 0, except in a rebuild made in a region (which owns it)
  uint8_t pad;
  uint32_t nb_states;
  uint32_t nb_transitions;
  uint32_t n;            // cells: highest base + 256
  uint8_t* check;        // n bytes
  int32_t* outputs;      // n outputs
  uint32_t* next_wide;   // n entries, or null
  uint16_t* next_narrow; // n entries, or null
};
static_assert(sizeof(tr_d143) == 64);
static_assert(offsetof(tr_d143, props) == 8);
static_assert(offsetof(tr_d143, filler) == 16);
static_assert(offsetof(tr_d143, final_marker) == 17);
static_assert(offsetof(tr_d143, nb_states) == 20);
static_assert(offsetof(tr_d143, nb_transitions) == 24);
static_assert(offsetof(tr_d143, n) == 28);
static_assert(offsetof(tr_d143, check) == 32);
static_assert(offsetof(tr_d143, outputs) == 40);
static_assert(offsetof(tr_d143, next_wide) == 48);
static_assert(offsetof(tr_d143, next_narrow) == 56);

// The next entry of cell i in the table's width.
inline uint32_t next_tr_d143(const tr_d143* t, uint32_t i) { return t->next_wide ? t->next_wide[i] : t->next_narrow[i]; }

// ---- building

// An empty record: counts 0, a props record of two bands, no table; null when no memory.
tr_d143* new_tr_d143(void);
// The direct form of t with t's own outputs. A source not known to be trimmed and
// accessible is converted through a pruned copy (t is left as it was). base_map,
// when given, receives the base of each of t's states (100000000 for a state the
// pruning dropped). wide forces 32-bit next entries, which a table above 65535
// cells or a terminal value above 65535 gets anyway. Null after "The input
// automaton should have at least one ASCII character not used." when fewer than
// two byte values are unused, or when no memory.
tr_d143* tr_l143_to_tr_d143(tr_l143* t, int_array* base_map, uint32_t wide);
// The direct form of a deterministic acyclic FSO's band 0 whose outputs number its
// words in byte order (the word counts of the arrivals, 1 more leaving a terminal
// state). Labels of 256 or more have no cell but count in the numbering. base_map
// as above, by fso's states. Null after "The input FSOBJECT must have at least one
// unused ASCII character.\n" or when the words cannot be counted.
tr_d143* order_fso_tr_d143(fsobject* fso, int_array* base_map, uint32_t wide);

// ---- lookups

// The sum of the outputs along text from base 0, whether or not the state reached
// is terminal; when it is, its value goes to *value (when given). 100000000, value
// untouched, when the path breaks.
uint32_t sum_string_tr_d143(uint32_t* value, const char* text, const tr_d143* t);
// The same walk; true when it ends on a terminal state, *sum and *value then set.
bool accepts_tr_d143(uint32_t* sum, uint32_t* value, const char* text, const tr_d143* t);

// ---- stored form and lifetime

void write_tr_d143(FILE* stream, const tr_d143* t);
// A new record (count 0) from the stream form; null after "Unknown data type." (a
// first word other than 164, fewer than 256 cells or more than the stream holds, a
// marker word above 255, a transition leading past the last base, a form cut short)
// or "Unknown version".
tr_d143* read_tr_d143(FILE* stream);
// Owner-key rule; at the last reference frees the props record, the arrays and the
// record (a rebuild only what it made).
void release_tr_d143(tr_d143* t, int32_t owner);

// ---- memory images

// Bytes of the image.
uint64_t image_size_tr_d143(const tr_d143* t);
// Writes the image at block (8-aligned); returns the bytes written.
uint64_t serialize_tr_d143(void* block, const tr_d143* t);
// A usable record (from region, else the heap) over an image: owner -1, count 0,
// props rebuilt, arrays moved by delta (added when direction > 0) and left in the
// image. Trusts the image.
tr_d143* offset_pointers_tr_d143_with_plmr(const void* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking the record, the props, the arrays and every transition cell
// against the mapped range; null after "Unknown data type." when one falls outside.
tr_d143* offset_pointers_in_range_tr_d143(const void* image, image_move move, plmr* region, image_range range);

// ---- FSO binding (type code 164; a state is a base)

// An FSO over t (a reference taken when t's owner key is 0); null when no memory.
fsobject* fso_from_tr_d143(tr_d143* t);
// The same slots without an inner object, for the registry's read path.
fsobject* blank_fso_tr_d143(void);
// A usable FSO (its record from region, else the heap; counts 0) over an FSO image
// whose inner object is a tr_d143 image; null when the inner rebuild fails.
fsobject* fso_from_image_tr_d143(fsobject* image, uint64_t delta, int32_t direction, plmr* region);
// fso_from_image_tr_d143 with every part checked against the mapped range.
fsobject* fso_from_image_in_range_tr_d143(fsobject* image, image_move move, plmr* region, image_range range);

// at_dir_13: the read-only, direct-index form of a deterministic byte
// automaton. Every state is a base position in one array of cells, and its
// transition on byte c is cell base + c, present when that cell's check byte
// is c; the cell's value is the arrival's base. A terminal state holds its
// value in cell base + terminal label, whose check byte is the terminal label.
// Unused cells carry the empty marker. The two markers are the first and the
// second byte value that no transition of the source uses, so a text byte
// equal to either is never a transition. State 0 has base 0; a state is named
// by its base.
//
// Values are one u32 per cell, or one u16 per cell when every base and value
// fits in 16 bits (exactly one of the two arrays is present).
//
// Stored form (u32 unless said): 486949; version 2 (1 when the compatibility
// date is before 20040817); version 2 only: the props record; states,
// transitions; the empty marker and the terminal label (one byte each); cells;
// the check bytes; a width word (1: 32-bit values, else 16-bit) and the values.
//
// Image form: the 72-byte record, then at each next multiple of 8 the props
// image, the check bytes and the value array; stored addresses are those of
// the destination at writing time. A record rebuilt over an image has owner
// key -1, keeps its arrays in the image, and frees only what the rebuild made.
//
// Release rule: at a count of 1 or less the object goes whatever the key;
// otherwise the count drops only for the object's own key.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct at_l13;
struct fso_props;
struct fsobject;
struct int_array;
struct plmr;

struct at_dir_13 {
  uint32_t built;  // 1 after a conversion, 0 after reading
  uint32_t refcount;
  int32_t owner;  // -1 when rebuilt over an image
  uint32_t nb_states;
  uint32_t nb_transitions;
  uint32_t in_region;  // 0, except in a rebuild made in a region (which owns it)
  fso_props* props;
  uint8_t empty_marker;    // check byte of an unused cell
  uint8_t terminal_label;  // check byte of a terminal cell
  uint8_t pad[6];
  uint8_t* check;   // one byte per cell
  uint32_t* wide;   // one u32 per cell, or null
  uint16_t* narrow; // one u16 per cell, or null
  uint32_t nb_cells;
  uint32_t pad2;
};
static_assert(sizeof(at_dir_13) == 72);
static_assert(offsetof(at_dir_13, refcount) == 4);
static_assert(offsetof(at_dir_13, owner) == 8);
static_assert(offsetof(at_dir_13, nb_states) == 12);
static_assert(offsetof(at_dir_13, nb_transitions) == 16);
static_assert(offsetof(at_dir_13, props) == 24);
static_assert(offsetof(at_dir_13, empty_marker) == 32);
static_assert(offsetof(at_dir_13, terminal_label) == 33);
static_assert(offsetof(at_dir_13, check) == 40);
static_assert(offsetof(at_dir_13, wide) == 48);
static_assert(offsetof(at_dir_13, narrow) == 56);
static_assert(offsetof(at_dir_13, nb_cells) == 64);

// Cells a state's base reaches: base + 0 to base + 255.
constexpr uint32_t AT_DIR_13_SPAN = 256;

// A new at_dir_13 of a (a pruned copy when a's props do not say trimmed and
// accessible). positions, when given, receives the base of each of a's states
// (100000000 for a state the pruning removed). The value array is 32-bit when
// force_wide is set, the cells exceed 65535 or a terminal value exceeds 65535.
// Null after "The input automaton should have at least one unused ASCII
// character\n" when fewer than two byte values are unused, or when no memory.
at_dir_13* at_l13_to_at_dir_13(at_l13* a, int_array* positions, int32_t force_wide);

// The value of cell i (of a present transition or terminal cell).
inline uint32_t cell_value_at_dir_13(const at_dir_13* d, uint32_t i) { return d->wide ? d->wide[i] : d->narrow[i]; }
// The arrival base from base b on byte c, or 100000000 (no transition, or c a marker).
inline uint32_t step_at_dir_13(const at_dir_13* d, uint32_t b, uint32_t c) {
  if (c == d->empty_marker || c == d->terminal_label || d->check[b + c] != c) return 100000000;
  return cell_value_at_dir_13(d, b + c);
}
// The value of the state at base b, or 100000000 when it is not terminal.
inline uint32_t terminal_value_at_dir_13(const at_dir_13* d, uint32_t b) {
  uint32_t i = b + d->terminal_label;
  return d->check[i] == d->terminal_label ? cell_value_at_dir_13(d, i) : 100000000;
}
// 1 when base is the base of a state of d (its 256 cells exist).
inline bool base_in_at_dir_13(const at_dir_13* d, uint32_t base) {
  return d->nb_cells >= AT_DIR_13_SPAN && base <= d->nb_cells - AT_DIR_13_SPAN;
}
// The value text reaches from start, or 100000000 (no such path, not terminal,
// a byte equal to a marker, or start not a base).
uint32_t isin_num_from_at_dir_13(const char* text, uint32_t start, const at_dir_13* d);
// The value text reaches from state 0, or 100000000.
uint32_t isin_num_at_dir_13(const char* text, const at_dir_13* d);
// The value of the longest proper prefix of text ending on a terminal state,
// its length in *length; 100000000 and 0 when none.
uint32_t longest_prefix_at_dir_13(uint32_t* length, const char* text, const at_dir_13* d);
// Walks text from its last byte backwards from state 0: the value of the longest
// terminal match (the whole text included), its length in *length; 100000000 and 0 when none.
uint32_t longest_suffix_at_dir_13(uint32_t* length, const char* text, const at_dir_13* d);

// Writes the stored form.
void write_at_dir_13(FILE* stream, const at_dir_13* d);
// A new at_dir_13 (count 0) from the stored form; null after "Incorrect type
// (%u)\n" (another tag, fewer than 256 cells or more than the stream holds, a
// transition value beyond the last base, a form cut short) or "Unknown version
// (%u)".
at_dir_13* read_at_dir_13(FILE* stream);
// Release rule above; a rebuild frees only what it made.
void release_at_dir_13(at_dir_13* d, int32_t owner);
// An empty record (no cells) with a props record of one band; null when no memory.
at_dir_13* new_at_dir_13(void);

// Bytes of the image form.
uint64_t image_size_at_dir_13(const at_dir_13* d);
// Writes the image form at dest (8-aligned); returns its size.
uint64_t serialize_at_dir_13(void* dest, const at_dir_13* d);
// A usable record (from region, else the heap) over an image written elsewhere:
// owner -1, count 0, props rebuilt, array addresses moved by delta (added when
// direction > 0); the arrays stay in the image. Trusts the image.
at_dir_13* clone_at_dir_13(const at_dir_13* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking the record, the props, the arrays and every cell against
// the mapped range; null after "Incorrect type (%u)\n" when one falls outside.
at_dir_13* clone_at_dir_13_in_range(const at_dir_13* image, image_move move, plmr* region, image_range range);

// ---- FSO binding (type code 486949; a state is a base)

// An FSO over d (a reference taken when d's owner key is 0); null when no memory.
fsobject* fso_from_at_dir_13(at_dir_13* d);
// The slots without an inner object, for the registry's read path.
fsobject* blank_fso_at_dir_13(void);
// A usable FSO over an FSO record lying in a memory image: a fresh record (from
// region, else the heap) over the inner record cloned; its counts stay 0.
fsobject* relocate_fso_at_dir_13(fsobject* image, uint64_t delta, int32_t direction, plmr* region);
// The same for a mapping the caller did not write: the inner record and all it
// points to must lie in range ("Incorrect file type" otherwise).
fsobject* relocate_fso_in_range_at_dir_13(fsobject* image, image_move move, plmr* region, image_range range);

// Reads "key,value" lines and writes one "%s,%s\n" line per run of consecutive
// lines with one key, their values joined by commas; lines without a comma are skipped.
void merge_pair_lines(FILE* out, FILE* in);

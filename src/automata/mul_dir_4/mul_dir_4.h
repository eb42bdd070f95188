// mul_dir_4: the read-only, lookup-optimised form of a multi-band automaton
// whose direct band is deterministic.
//
// The transitions of all states lie in shared columns of `cells` cells, one
// column per band. A state is its base, a cell index (the start state has
// base 0, bases are distinct). The state at base s has its transition with
// direct-band label L exactly when the direct column holds L at cell s + L;
// the other columns hold that transition's labels on their bands and the
// arrival column the base of its arrival. Two labels of the direct band are
// reserved: the filler fills every cell no state uses, and the type marker m
// marks a terminal state: the direct column holds m at s + m and the arrival
// column the state's type there. Column entries are 1, 2 or 4 bytes wide,
// arrival entries 2 or 4 (any other arrival width means no arrival column).
//
// Stream form (u32 unless said): 2039843, 1 (version), D, direct band; per
// band 8533 and the alphabet's stored form, or 100000000; D max labels; the
// props record; N, T; filler, type marker; cells; D widths; each column in
// its width; arrival width and, when 2 or 4, the arrival column.
//
// Memory image: this 96-byte record, then at each next multiple of 8 the
// alphabet reference array and each present alphabet's image, the props
// image, the column reference array and each column, the widths, the max
// labels and the arrival column; stored addresses are those at writing time.
//
// Reference counted under the owner-key rule. A record rebuilt over an image
// has owner key -1, keeps its columns, widths, max labels and arrival column
// in the image and frees only what its rebuild made.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct alph_o;
struct fso_props;
struct fsobject;
struct int_array;
struct plmr;

constexpr uint32_t MUL_DIR_4_TAG = 2039843;
constexpr uint32_t MUL_DIR_4_VERSION = 1;
// Most bands a reader accepts (per-band tables are made before their bytes arrive).
constexpr uint32_t MUL_DIR_4_MAX_BANDS = 4096;

struct mul_dir_4 {
  uint32_t refcount;
  int32_t owner;  // -1 when rebuilt over an image
  uint32_t dimension;  // D bands
  uint32_t in_region;  // 1 in a rebuild made in a region (which owns its heap parts)
  alph_o** alphs;      // D entries, each may be null
  fso_props* props;    // owned, D bands
  uint32_t nb_states;
  uint32_t nb_transitions;
  uint32_t direct_band;  // 100000000 when unset
  uint32_t filler;
  uint32_t type_marker;
  uint32_t pad;
  void** columns;        // D columns of cells entries
  uint32_t* widths;      // D entry widths: 1, 2 or 4
  uint32_t* max_labels;  // D largest labels; the direct band's covers both reserved labels
  void* arrivals;        // cells entries of arrival_width bytes, or null
  uint32_t arrival_width;
  uint32_t cells;
};
static_assert(sizeof(mul_dir_4) == 96);
static_assert(offsetof(mul_dir_4, dimension) == 8);
static_assert(offsetof(mul_dir_4, alphs) == 16);
static_assert(offsetof(mul_dir_4, props) == 24);
static_assert(offsetof(mul_dir_4, nb_states) == 32);
static_assert(offsetof(mul_dir_4, nb_transitions) == 36);
static_assert(offsetof(mul_dir_4, direct_band) == 40);
static_assert(offsetof(mul_dir_4, filler) == 44);
static_assert(offsetof(mul_dir_4, type_marker) == 48);
static_assert(offsetof(mul_dir_4, columns) == 56);
static_assert(offsetof(mul_dir_4, widths) == 64);
static_assert(offsetof(mul_dir_4, max_labels) == 72);
static_assert(offsetof(mul_dir_4, arrivals) == 80);
static_assert(offsetof(mul_dir_4, arrival_width) == 88);
static_assert(offsetof(mul_dir_4, cells) == 92);

// Entry i of a column (or the arrival column) of that width; 0 for another width.
inline uint32_t entry_mul_dir_4(const void* column, uint32_t width, uint32_t i) {
  if (width == 1) return ((const uint8_t*)column)[i];
  if (width == 2) return ((const uint16_t*)column)[i];
  if (width == 4) return ((const uint32_t*)column)[i];
  return 0;
}
// The arrival entry of cell i; 100000000 without an arrival column.
inline uint32_t arrival_mul_dir_4(const mul_dir_4* m, uint32_t i) {
  if (!m->arrivals || (m->arrival_width != 2 && m->arrival_width != 4)) return QB_ABSENT;
  return entry_mul_dir_4(m->arrivals, m->arrival_width, i);
}
// True when base is the base of a state whose cells all lie in the columns.
inline bool base_in_mul_dir_4(const mul_dir_4* m, uint32_t base) {
  if (m->direct_band >= m->dimension || !m->columns) return false;
  uint32_t max = m->max_labels[m->direct_band];
  return m->cells > max && base <= m->cells - 1 - max;
}
// The direct column's entry at cell i.
inline uint32_t direct_mul_dir_4(const mul_dir_4* m, uint32_t i) {
  return entry_mul_dir_4(m->columns[m->direct_band], m->widths[m->direct_band], i);
}

// ---- building

// An empty record for D bands: empty alphabet entries, props for D bands, direct
// band 100000000; null when no memory.
mul_dir_4* new_mul_dir_4(uint32_t dimension);
// The direct form of fso (count 0) with band direct as direct band. A source not
// known trimmed and accessible is converted through a pruned copy. Null when no
// memory, the direct band is not a band of fso, or the cells would pass 2^32 - 1
// ("Too many cells for a direct automaton (%llu)\n").
mul_dir_4* fso_to_mul_dir_4(fsobject* fso, uint32_t direct);
// The same; the base of source state i goes to index i of map (its buffer must
// hold the source's states; it is frozen: its may-grow flag is cleared).
mul_dir_4* fso_to_mul_dir_4_with_state_map(fsobject* fso, uint32_t direct, int_array* map);
// Turns the progress messages of the multi-directional automaton conversion on (nonzero
// flag) or off (0, the initial state), process-wide: when on, each conversion reports
// "Compressing %d states: " and its progress as messages (code 4) to the error handler.
void set_verbose_mul_dir_4(int32_t flag);

// ---- stored form and lifetime

void write_mul_dir_4(FILE* stream, mul_dir_4* m);
// A new record (count 0); null after "Unknown version (%u)\n", or after "Incorrect
// file type\n" for a body whose counts, widths, reserved labels or arrivals do not
// hold together or pass what the stream holds (an alphabet reader's own report
// for a bad alphabet).
mul_dir_4* read_mul_dir_4(FILE* stream);
// Owner-key rule; at the last reference frees the props, releases the alphabets
// under the record's key and frees the tables and the record (a rebuild only what
// it made).
void release_mul_dir_4(mul_dir_4* m, int32_t owner);

// ---- memory images

uint64_t serialized_size_mul_dir_4(mul_dir_4* m);
// Writes the image at block (8-aligned); returns the bytes written.
uint64_t serialize_mul_dir_4(void* block, mul_dir_4* m);
// A usable record over an image (owner -1, count 0), its parts rebuilt from
// region when given (else the heap). Trusts the image.
mul_dir_4* offset_pointers_mul_dir_4_with_plmr(void* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking every block against the mapped range and the addresses the
// record's counts give it; null after "Incorrect file type\n" when one is off.
mul_dir_4* offset_pointers_in_range_mul_dir_4(void* image, image_move move, plmr* region, image_range range);

// ---- FSO binding (type code 2039843; a state is a base)

// An FSO over m (a reference taken when m's owner key is 0); null when no memory.
fsobject* fso_from_mul_dir_4(mul_dir_4* m);
// The slots without an inner object, for the registry's read path.
fsobject* blank_fso_mul_dir_4(void);
// A usable FSO (owner -1) over an FSO image whose inner object is a mul_dir_4 image.
fsobject* offset_pointers_fso_mul_dir_4_with_plmr(fsobject* image, uint64_t delta, int32_t direction, plmr* region);
// The same with every part checked against the mapped range.
fsobject* offset_pointers_fso_in_range_mul_dir_4(fsobject* image, image_move move, plmr* region, image_range range);

// gene_map: a generalization map, which rewrites a text character by
// character. The character written for each one depends on the character and
// on as much of its surroundings as the map needs, read outwards alternately
// to the left and to the right (the context, below).
//
// The decision structure is a one-band byte automaton: from state 0 the
// transition on the character leads into a tree of context tests, and each
// state's type indexes a 256-cell table. A cell of 256 or less lets the walk
// go on along the context; one of 257 or more stops it. The character written
// is the low byte of the cell of the state where the walk stops. A map
// without automaton writes "#" for every character.
//
// Stream form (u32 each, little-endian): 34949; version 101 or higher; the
// omission value (its low byte is the character left out of the output);
// state 1; 543 followed by the automaton's FSO stream, or any other word and
// no automaton; the count of table cells, then the cells from cell 0.
//
// Release rule: at a count of 1 or less the map goes whatever the key;
// otherwise the count drops only for the map's own key. A map rebuilt over a
// mapped image carries owner key -1 and leaves its table in the image.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct d_string;
struct fsobject;
struct fso_iter;
struct plmr;

struct gene_map {
  uint32_t state;  // 1 for a usable map
  uint32_t refcount;
  int32_t owner;       // -1 when rebuilt over a mapped image
  uint32_t omission;   // low byte: the character left out; 100000000 before reading
  fsobject* automaton;  // one band of bytes, or null
  fso_iter* iterator;   // taken from the automaton
  uint32_t* table;      // 256 cells indexed by state type
  uint32_t cells_read;  // table cells filled from the stream (at most 256)
  uint32_t in_region;   // 1 when the record comes from a region, which frees it
};
static_assert(sizeof(gene_map) == 48);
static_assert(offsetof(gene_map, refcount) == 4);
static_assert(offsetof(gene_map, owner) == 8);
static_assert(offsetof(gene_map, omission) == 12);
static_assert(offsetof(gene_map, automaton) == 16);
static_assert(offsetof(gene_map, iterator) == 24);
static_assert(offsetof(gene_map, table) == 32);
static_assert(offsetof(gene_map, cells_read) == 40);

// The spellers' name for the record.
using gene_map_fso = gene_map;

constexpr uint32_t GENE_MAP_TAG = 34949;
constexpr uint32_t GENE_MAP_MIN_VERSION = 101;
constexpr uint32_t GENE_MAP_CELLS = 256;

// A new map (count 0) from the stream; null after "Incorrect input type.",
// "Unknown file version." or "I can't read the object in that state." (each
// code 0), or when the automaton or the cells are cut short. Cells beyond the
// 256th are read and dropped.
gene_map* read_gene_map_fso(FILE* stream);
// Writes text rewritten by map into out's buffer (reserved to the text's
// length + 1), NUL-terminated; out's length is the characters written.
// Characters mapped to the omission character are left out unless keep is
// nonzero. scratch holds each position's context. Returns 1 (0 when out
// cannot be reserved).
uint32_t apply_gene_map_fso(d_string* out, const char* text, gene_map* map, uint32_t keep, d_string* scratch);
// Replaces out's text by the context of position in text (n characters): the
// characters to the left and to the right taken alternately, nearest first,
// the left first, each side ending with pad in place of the text's edge and
// the rest of the other side following alone once one is used up: n + 1
// characters. A position beyond the text gives an empty context.
void context_string_gene_map_fso(d_string* out, const char* text, uint32_t position, char pad);
// The release rule above: the iterator goes back to the automaton, which is
// released with owner key 0, the table is freed unless the map lies over an
// image, and the record unless a region holds it.
void release_gene_map_fso(gene_map* map, int32_t owner);
// The spellers' name for the release.
inline void free_gene_map_fso(gene_map* map, int32_t owner) { release_gene_map_fso(map, owner); }
// A usable copy (from region, else the heap) of a map lying in a mapped
// image: count 0, owner key -1, the table pointer moved by delta (added when direction
// > 0), the automaton rebuilt from its image with a new iterator. Null when
// the automaton cannot be rebuilt. Trusts the image.
gene_map* offset_pointers_gene_map_fso_with_plmr(gene_map* map, uint64_t delta, int32_t direction, plmr* region);
// The same, checking the record, the table and the automaton's record against
// the mapped range first; null after "Incorrect input type." (code 0) when one
// falls outside or is misaligned.
gene_map* offset_pointers_in_range_gene_map_fso(const gene_map* image, image_move move, plmr* region,
                                               image_range range);

// mrph_dic: the paradigm dictionary. A paradigm is a small automaton template
// whose transitions carry tag labels and placeholders for word forms, with
// letter-removal codes that derive the forms from a lemma. Given a lemma and
// its paradigm number the dictionary builds the automaton of all the lemma's
// analyses (tags and generated forms), optionally with one weight per
// transition.
//
// Layout of the tables (all indexes checked by the reader):
// - paradigm p's transitions start at cells[trans_start[p]]: for each of its
//   state_counts[p] states in order, (label, target) pairs closed by 100000001;
// - its code j (j < code_counts[p]) is the NUL-terminated text at
//   code_text + code_offsets[code_start[p] + j] (decimal digits: letters to
//   remove from the end of the lemma, none meaning 0; then letters to append),
//   and its cell list starts at cell_lists[cell_list_offsets[cell_list_start[p] + j]];
// - the cells that receive the lemma itself start at lemma_lists[lemma_start[p]];
// - cell lists hold indexes of label cells and end with 100000001;
// - with weights, transition k of paradigm p in list order takes the next of
//   weights[weight_start[p] ...] when the bit of its label cell is set in
//   weighted_cells, else 0.
//
// Stored form (u32 little-endian, arrays in blocks of at most 32 MiB): 3
// (version), 1123 (type); 8533 and the alphabet (write_alph_o), or 100000000;
// P, T, N, default paradigm, proper-noun paradigm, boundary label; state
// counts (P), cells (N), paradigm values (P), extra values (T), code counts (P
// bytes), transition start (P), code start (P); C, code offsets (C); S, code
// texts (S bytes); cell-list start (P), cell-list offsets (C); L, cell lists
// (L); lemma start (P); M, lemma lists (M); weights flag, and when 1 weight
// start (P), weighted cells (write_bit_vector), K, weights (K). Version 3 is
// the only one written. Versions 1 and 103 have no proper-noun paradigm, and
// versions 1 and 2 carry N weight starts; version 103 stops before the
// weights flag. Versions 1, 2 and 103 read their alphabet in the automaton-file
// layout, version 3 in the compressed one.
//
// Release rule: at a count below 2 both alphabets are released and every
// array and the record are freed, whatever the owner key; otherwise the count
// drops only for the record's owner key. The dictionary's references on its
// alphabets are unkeyed and go back under key 0 (another key would leave them
// held for ever). A record rebuilt over an image (owner key -1) releases its
// rebuilt alphabets; in a region the rest is left to the region, on the heap
// its record and bit-vector record copies are freed.
//
// A loaded dictionary is only read by the form builders as long as the
// automaton they fill has its own writable alphabet (see below); generated
// forms then go into that alphabet.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct alph_o;
struct at_lt44;
struct bit_vector;
struct d_string;
struct int_array;
struct plmr;

constexpr uint32_t MRPH_DIC_TYPE = 1123;
constexpr uint32_t MRPH_DIC_VERSION = 3;

struct mrph_dic {
  uint32_t refcount;
  int32_t owner;                // -1 when rebuilt over an image
  alph_o* alph;                 // tags and forms; a reference held
  alph_o* weight_alph;          // integer additive weights (versions 2 and 3), or null
  uint32_t default_paradigm;
  uint32_t proper_paradigm;     // 100000000: none
  uint32_t boundary_label;      // put between tokens by the lattice builder
  uint32_t nb_paradigms;        // P
  uint32_t* state_counts;       // P
  uint32_t nb_extra;            // T
  uint32_t nb_cells;            // N
  uint32_t* cells;              // N
  uint32_t* trans_start;        // P
  uint32_t* paradigm_values;    // P, carried
  uint32_t* extra_values;       // T, carried
  uint32_t weights_flag;        // the five weight members exist
  uint32_t nb_weight_starts;    // P (version 3) or N (versions 1 and 2)
  uint32_t* weight_start;
  bit_vector* weighted_cells;
  uint32_t nb_weights;          // K
  uint32_t in_region;           // a rebuild made in a region (which then owns it)
  uint32_t* weights;            // K
  uint8_t* code_counts;         // P
  uint32_t nb_codes;            // C
  uint32_t pad1;
  uint32_t* code_start;         // P
  uint32_t* code_offsets;       // C
  uint32_t code_text_size;      // S
  uint32_t pad2;
  char* code_text;              // S bytes
  uint32_t* cell_list_start;    // P
  uint32_t* cell_list_offsets;  // C
  uint32_t cell_list_size;      // L
  uint32_t pad3;
  uint32_t* cell_lists;         // L
  uint32_t* lemma_start;        // P
  uint32_t lemma_list_size;     // M
  uint32_t pad4;
  uint32_t* lemma_lists;        // M
};
static_assert(sizeof(mrph_dic) == 232);
static_assert(offsetof(mrph_dic, owner) == 4);
static_assert(offsetof(mrph_dic, alph) == 8);
static_assert(offsetof(mrph_dic, weight_alph) == 16);
static_assert(offsetof(mrph_dic, default_paradigm) == 24);
static_assert(offsetof(mrph_dic, proper_paradigm) == 28);
static_assert(offsetof(mrph_dic, boundary_label) == 32);
static_assert(offsetof(mrph_dic, nb_paradigms) == 36);
static_assert(offsetof(mrph_dic, state_counts) == 40);
static_assert(offsetof(mrph_dic, nb_extra) == 48);
static_assert(offsetof(mrph_dic, nb_cells) == 52);
static_assert(offsetof(mrph_dic, cells) == 56);
static_assert(offsetof(mrph_dic, trans_start) == 64);
static_assert(offsetof(mrph_dic, paradigm_values) == 72);
static_assert(offsetof(mrph_dic, extra_values) == 80);
static_assert(offsetof(mrph_dic, weights_flag) == 88);
static_assert(offsetof(mrph_dic, nb_weight_starts) == 92);
static_assert(offsetof(mrph_dic, weight_start) == 96);
static_assert(offsetof(mrph_dic, weighted_cells) == 104);
static_assert(offsetof(mrph_dic, nb_weights) == 112);
static_assert(offsetof(mrph_dic, weights) == 120);
static_assert(offsetof(mrph_dic, code_counts) == 128);
static_assert(offsetof(mrph_dic, nb_codes) == 136);
static_assert(offsetof(mrph_dic, code_start) == 144);
static_assert(offsetof(mrph_dic, code_offsets) == 152);
static_assert(offsetof(mrph_dic, code_text_size) == 160);
static_assert(offsetof(mrph_dic, code_text) == 168);
static_assert(offsetof(mrph_dic, cell_list_start) == 176);
static_assert(offsetof(mrph_dic, cell_list_offsets) == 184);
static_assert(offsetof(mrph_dic, cell_list_size) == 192);
static_assert(offsetof(mrph_dic, cell_lists) == 200);
static_assert(offsetof(mrph_dic, lemma_start) == 208);
static_assert(offsetof(mrph_dic, lemma_list_size) == 216);
static_assert(offsetof(mrph_dic, lemma_lists) == 224);

// ---- stored form

// Null after "Unknown version (%u)\n" (a version other than 1, 2, 3, 103) or
// "Incorrect file type" (a body cut short or inconsistent: counts beyond the
// stream, an index or offset outside its array, a list not closed inside its
// array). A type other than 1123 is reported "Incorrect object type (%u)\n"
// and reading goes on. Nothing is leaked on failure.
mrph_dic* read_mrph_dic(FILE* stream);
// Writes the version 3 layout, whatever the compatibility date.
void write_mrph_dic(FILE* stream, mrph_dic* d);
// Release rule above; nothing for null.
void free_mrph_dic(mrph_dic* d, int32_t owner);
// True when every count, index, offset and list of d lies inside its array (what
// the reader and the image rebuilds require before the builders index).
bool mrph_dic_consistent(const mrph_dic* d);

// ---- form builders

// The automaton of the lemma's analyses under paradigm (100000000: the default
// one) in a (cleared; a new one of 100 states and 1000 cells when null), the
// dictionary's alphabet taken unless a has a writable copy of it (alphabet type
// 2873843), which it keeps. Each generated form and the lemma are added to the
// automaton's alphabet and stored as the labels of their cells; the last state
// is final (value 5). A code that removes more letters than the lemma has is
// reported "The number of letter to be removed (%d) is larger than the length of
// the word : %s" and its cells keep their template labels, as do the cells of
// a form a read-only alphabet does not hold. A paradigm number outside the
// dictionary leaves a without states. scratch may be null. Null when no
// memory (a made here is freed, a given one cleared).
at_lt44* mcode_at_lt44_mrph_dic(at_lt44* a, uint32_t paradigm, const char* lemma, mrph_dic* d, d_string* scratch);
// The same, storing into weights (from index 0) one weight per transition in
// list order (the paradigm's next weight when the label cell is weighted, else 0). With no weights
// in the dictionary every weight is 0.
at_lt44* mcode_at_lt44_and_weights_mrph_dic(at_lt44* a, int_array* weights, uint32_t paradigm, const char* lemma,
                                            mrph_dic* d, d_string* scratch);

// ---- memory image
//
// The record followed, each at the next multiple of 8, by the alphabet image,
// the weight alphabet image, the weighted-cell vector (as serialize_bit_vector
// lays it out) and every array in member order. Pointers hold addresses as
// built; an absent member is null. The engine only rebuilds such images: the
// hosts that map them lay them out (the tests' helper does the same).

// A copy of the image record in region (the heap when null) with owner key -1,
// both alphabets rebuilt, the weighted-cell vector record copied and every array
// pointer moved by delta (added when direction > 0). Trusts the image.
mrph_dic* offset_pointers_mrph_dic_with_plmr(mrph_dic* image, uint64_t delta, int32_t direction, plmr* region);
// The same checking every part against range on its alignment and the tables'
// consistency; null after "Incorrect file type" otherwise.
mrph_dic* offset_pointers_in_range_mrph_dic(const mrph_dic* image, image_move move, plmr* region,
                                            image_range range);

// index_pf: a word index giving the bit positions of a word's entries in a
// stored text. A word automaton reads the word on band 0 and sums the numeric
// labels of band 1 into the word's number (symbols of several characters
// separated by ':'); the number selects a base position.
//
// Kind 1 has one position per word. Kind 2 may add further positions: the
// word's delta-list start (by its number in the optional multi-position
// automaton, else in the word automaton) opens a run of increments ended by 0
// in the delta table; start 0 means none.
//
// Stream form (u32): version 1, kind, stored count, the word automaton (an FSO
// stream), n and n base positions; kind 2 then adds 543 and the multi-position
// automaton or 100000000, n and n starts, n and n deltas.
//
// Release without owner keys: a count above 1 drops by one; otherwise the
// borrowed iterators go back, the automata are released and the tables freed.
// Walks share the borrowed iterator: one lookup at a time per index.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct fsobject;
struct fso_iter;
struct int_array;

struct index_pf {
  uint32_t refcount;
  uint32_t kind;            // 1 or 2
  uint32_t stored_count;    // kept for the writer
  uint32_t pad;
  fsobject* words;          // word automaton
  fso_iter* words_it;       // borrowed from words
  uint32_t* bases;
  uint32_t base_count;
  uint32_t pad2;
  fsobject* multi;          // kind 2, optional
  fso_iter* multi_it;       // borrowed from multi
  uint32_t* starts;
  uint32_t start_count;
  uint32_t pad3;
  uint32_t* deltas;
  uint32_t delta_count;
  uint32_t pad4;
};
static_assert(sizeof(index_pf) == 96);
static_assert(offsetof(index_pf, words) == 16);
static_assert(offsetof(index_pf, words_it) == 24);
static_assert(offsetof(index_pf, bases) == 32);
static_assert(offsetof(index_pf, base_count) == 40);
static_assert(offsetof(index_pf, multi) == 48);
static_assert(offsetof(index_pf, multi_it) == 56);
static_assert(offsetof(index_pf, starts) == 64);
static_assert(offsetof(index_pf, start_count) == 72);
static_assert(offsetof(index_pf, deltas) == 80);
static_assert(offsetof(index_pf, delta_count) == 88);

// New index read from the stream (count 0); null after "Unknown version.",
// "Unknown type." or "Incorrect file type" (a cut-off form, a count beyond
// what the stream holds, a delta-list start outside the delta table, an
// automaton without two bands).
index_pf* read_index_pf(FILE* stream);
// Writes the stream form; an unknown kind is reported ("Unknown type.") and
// nothing follows the version and kind words.
void write_index_pf(FILE* stream, index_pf* x);
// Release rule above; nothing for null.
void free_index_pf(index_pf* x);
// The word's positions into out from index 0; their number (0 for a word the
// index does not know, or "Unmanagable state." for an unknown kind).
uint32_t positions(int_array* out, const char* word, index_pf* x);
// The number of positions positions() would write.
uint32_t count_positions_index_pf(const char* word, index_pf* x);
// 1 when the word automaton accepts the word, else 0.
uint32_t exists_index_pf(const char* word, index_pf* x);

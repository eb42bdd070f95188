// at_lt44: the append-built one-band automaton with 32-bit labels. Every
// transition lives in one word array: each state owns a contiguous list of
// (label, arrival) pairs closed by 100000001, state 0's first, each list right
// after the previous one's closing word. Only the last state's list can grow,
// so the automaton is filled state after state and reused after clear.
//
// Stored form (u32 each): 106, 9995; the alphabet's stored form (a record
// without one first gets a new integer alphabet, which stays); the props
// record; N, T, state capacity, word capacity, end index; N starts; end index
// + 1 words; N values. Inside an FSO stream 9995 goes first.
//
// Memory image (after the 544-byte FSO record): the record, then, each at the
// next multiple of 8, the alphabet image (none when absent), the props image,
// starts, words, values. A rebuild is a heap copy of the record with owner key
// -1 whose arrays stay in the image.
//
// Release: another owner's release does nothing; the last reference frees
// everything; otherwise the count drops. A record rebuilt over an image frees
// only its heap parts at its last reference.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/pool/pool.h"
#include "base/stream/stream.h"

struct alph_o;
struct fso_props;
struct fsobject;
struct int_array;
struct plmr;

constexpr uint32_t AT_LT44_TAG = 106;
constexpr uint32_t AT_LT44_TYPE = 9995;

struct at_lt44 {
  uint32_t refcount;
  int32_t owner;            // -1 when rebuilt over an image
  alph_o* alph;             // a reference held unless it carries an owner key; may be null
  fso_props* props;         // owned, dimension 1
  uint32_t nb_states;       // N
  uint32_t nb_transitions;  // T
  uint32_t* starts;         // per state, the index of its list's first word
  uint32_t* words;          // the lists: label, arrival, ..., 100000001
  uint32_t end;             // index of the last closing word (0 with no state)
  int32_t* values;          // per state; 0 not terminal
  uint32_t state_capacity;
  uint32_t word_capacity;
};
static_assert(sizeof(at_lt44) == 72);
static_assert(offsetof(at_lt44, alph) == 8);
static_assert(offsetof(at_lt44, props) == 16);
static_assert(offsetof(at_lt44, nb_states) == 24);
static_assert(offsetof(at_lt44, nb_transitions) == 28);
static_assert(offsetof(at_lt44, starts) == 32);
static_assert(offsetof(at_lt44, words) == 40);
static_assert(offsetof(at_lt44, end) == 48);
static_assert(offsetof(at_lt44, values) == 56);
static_assert(offsetof(at_lt44, state_capacity) == 64);
static_assert(offsetof(at_lt44, word_capacity) == 68);

// An empty automaton (no alphabet, props for one band) with room for states and
// words (100000000: 1000 states, 10000 words); null when no memory.
at_lt44* init_at_lt44(uint32_t state_capacity, uint32_t word_capacity);
// Appends a state with an empty list and value 0; the new number of states, or
// the old one when no memory (or a rebuilt image, which never grows).
uint32_t add_state_at_lt44(at_lt44* a);
// Appends label -> arrival to the last state's list; 1, or 0 without a state or memory.
uint32_t append_trans_at_lt44(at_lt44* a, uint32_t label, uint32_t arrival);
// Raises the state capacity to n (new values 0); 1, or 0 when no memory.
uint32_t reserve_states_at_lt44(at_lt44* a, uint32_t n);
// No states, no transitions; capacities and alphabet stay.
void clear_at_lt44(at_lt44* a);
// Word index of the state's first pair labelled label, or 100000000.
uint32_t find_trans_at_lt44(at_lt44* a, uint32_t state, uint32_t label);
// B added to A in place: both run from state 0 to their last state, which has no
// transitions, and B has at least two states and nothing into its state 0 (not
// checked). The final state becomes A's N + B's N - 3 with value 5.
void union_at_lt44(at_lt44* A, at_lt44* B);
// The same keeping one int per transition in list order: a_data for A (then the
// union), b_data for B; scratch is work space.
void union_with_data_at_lt44(at_lt44* A, int_array* a_data, at_lt44* B, int_array* b_data, int_array* scratch);
// Writes the stored form (giving an alphabet-less record its integer alphabet).
void write_at_lt44(FILE* stream, at_lt44* a);
// A new automaton from the stored form; null after "Incorrect object type\n" for a
// second word other than 9995, counts above the capacities or the stream, or
// lists that do not chain (starts not rising from 0, a list not closed before
// the next start, an arrival not below N), or after the alphabet reader's report.
at_lt44* read_at_lt44(FILE* stream);
// Owner-key rule (see above). Nothing for null.
void release_at_lt44(at_lt44* a, int32_t owner);
// The alphabet, made the integer alphabet first when there is none; null when no memory.
alph_o* alph_of_at_lt44(at_lt44* a);

// ---- memory image

// Bytes of the image after the FSO record.
uint64_t serialized_size_at_lt44(at_lt44* a);
// Writes the image at block (8-aligned); returns its bytes.
uint64_t serialize_at_lt44(void* block, at_lt44* a);
// A record rebuilt over the image at image (moved by delta; added when direction
// > 0), owner key -1; null after "Incorrect object type\n" when the lists do not
// chain. The region is not used: the record and its props are heap copies.
at_lt44* offset_pointers_at_lt44_with_plmr(void* image, uint64_t delta, int32_t direction, plmr* region);
// The same for a mapping the caller did not write: the record, the alphabet and
// props images and the three tables must lie in range on their alignment
// (unchecked when range is empty); null after "Incorrect object type\n" (or the
// alphabet's own report) otherwise.
at_lt44* offset_pointers_in_range_at_lt44(const void* image, image_move move, plmr* region, image_range range);
// A usable FSO over the FSO record image whose at_lt44 image follows it.
fsobject* offset_pointers_fso_at_lt44_with_plmr(fsobject* image, uint64_t delta, int32_t direction, plmr* region);
// The same checking every pointer against range, as offset_pointers_in_range_at_lt44;
// the at_lt44 image must follow the FSO record.
fsobject* offset_pointers_fso_in_range_at_lt44(fsobject* image, image_move move, plmr* region, image_range range);

// ---- FSO binding (type code 9995)

// A blank FSO record with the at_lt44 slots, filled by its read or init_new_fso slot.
fsobject* new_fso_at_lt44(void);

// ---- pool of work automata (an object_pool)

// A member not in use whose alphabet is alph, else a new one (100 states, 100
// words, alph set); marked in use. Null when no memory.
at_lt44* take_at_lt44_pool(object_pool* pool, alph_o* alph);
// Count 1 or less: releases every member, the lists and the pool; else lowers the
// count when owner matches. Nothing for null.
void free_at_lt44_pool(object_pool* pool, int32_t owner);

// at_l13: the editable one-band automaton with byte labels.
//
// Every state holds a 32-bit value (0 not terminal, else its terminal value)
// and a list of transitions, each packed in one word as label x 2^24 + arrival.
// State numbers are 24 bits wide: at most 16777216 states; larger automata use
// at_l44. Transition nodes come from a region and are never freed one by one;
// each node carries a nonzero 32-bit number, the handle of the deprecated
// transition protocol.
//
// Stored form (u32 each): 106, 24; the props record; number of states, number
// of transitions, capacity; per state its value, its transition words in list
// order, 100000001. A bare file is 106, 24 and then that form.
//
// Reference counting follows the owner-key rule: another owner's release does
// nothing; at the last reference everything is freed; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct fso_props;
struct fsobject;
struct plmr;
struct d_string;
struct code_o;
struct object_pool;
struct ptr_array;

// Most states an at_l13 can number (0 to 16777215).
constexpr uint32_t AT_L13_MAX_STATES = 16777216;
// Transitions per node chunk taken from the region (one 160000-byte block).
constexpr uint32_t AT_L13_NODES_PER_CHUNK = 10000;

struct at_l13_trans {
  uint32_t word;    // label x 2^24 + arrival
  uint32_t handle;  // this node's number, from 1
  at_l13_trans* next;
};
static_assert(sizeof(at_l13_trans) == 16);

struct at_l13_state {
  uint32_t value;
  // Handle of the node add_trans_at_l13 inserted last in this list, 0 when none
  // or dropped: every node before it has a label not above its own, so a later
  // insertion with a label not below it may start its walk there.
  uint32_t last;
  at_l13_trans* first;
};
static_assert(sizeof(at_l13_state) == 16);

struct at_l13 {
  uint32_t refcount;
  int32_t owner;
  fso_props* props;  // owned, dimension 1
  uint32_t nb_states;
  uint32_t nb_transitions;
  at_l13_state* states;  // room records, one block; those past nb_states are undefined
  uint32_t capacity;     // states reserved; the block grows to it as states are added
  uint32_t room;         // records in the block (may pass the capacity)
  plmr* region;          // transition nodes
  ptr_array* chunks;     // node chunks in handle order
  uint32_t nodes_used;   // nodes taken so far (the last handle given)
  uint32_t relabelled;   // 1 once a label changed in place: the states' last hints are not used
};

// An empty at_l13 with room for capacity states; null after "Number of states %d
// is greater than 16777216 which is the maximum of AT_L13. Please use AT_L44\n"
// for a capacity above 16777215.
at_l13* init_at_l13(uint32_t capacity);
// Reference-counted release.
void release_at_l13(at_l13* a, int32_t owner);
// Frees it whatever its count; nothing for null.
void free_at_l13(at_l13* a);
// No states or transitions, the region reset, flags as for a new one.
void clear_at_l13(at_l13* a);
// Appends a state (value 0, no transitions); returns the new number of states, 0
// when it cannot be added. From 16777215 states on, each add reports that the
// format is full; at 16777216 nothing is added.
uint32_t add_state_atl13(at_l13* a);
// Raises the capacity to new_capacity; below the number of states it writes two
// warning lines to standard error and changes nothing. Returns the capacity.
uint32_t adjust_to_size_atl13(at_l13* a, uint32_t new_capacity);
// Inserts a transition after those with a label not above label; counts it.
// Returns the node, null when no memory.
at_l13_trans* add_trans_at_l13(at_l13* a, uint32_t state, uint32_t label, uint32_t arrival);
// 1 when every list is in non-decreasing label order; else 0 and the first
// offending state in *state when given.
uint32_t is_sorted_at_l13(at_l13* a, uint32_t* state);
// Writes the stored form.
void write_at_l13(FILE* stream, at_l13* a);
// A new at_l13 from the stored form; null after "Incorrect object type\n" (wrong
// version word, a props record of dimension 0, an arrival not below the number of
// states, a stream cut short), "nb_states doesn't fit on three bytes, please use
// AT_L44 instead." or the capacity message of init_at_l13.
at_l13* read_at_l13(FILE* stream);
// Reads a bare file; null after "%s: cannot open file\n", "%s: incorrect file type\n"
// or read_at_l13's report.
at_l13* load_at_l13(const char* path);
// The value of the state reached from state 0 by text's bytes when nonzero, else
// 100000000 (also for a missing transition).
uint32_t follow_string_at_l13(const char* text, at_l13* a);
// For every state, the number of words of its right language into out (one entry
// per state). 0 after "Cyclic automaton: its words cannot be counted\n" when a pass
// over the states completes none.
uint32_t count_words_at_l13(uint32_t* out, at_l13* a);
// Bytes of the at_l13 in a memory image: its props image, 24 per state, the node bytes.
uint64_t image_size_at_l13(at_l13* a);
// Checks the props record and the region; returns 1.
uint32_t check_struct_at_l13(at_l13* a);
// Counts the transitions through a temporary FSO and reports a mismatch; returns 1.
uint32_t assert_struct_at_l13(at_l13* a);
// The state's first transition node, null when none (no check on state).
inline at_l13_trans* first_trans_at_l13(at_l13* a, uint32_t state) { return a->states[state].first; }
// The node of a handle, null for 0 or a handle not given.
at_l13_trans* trans_of_handle_at_l13(at_l13* a, uint32_t handle);

// ---- codes for the Huffman-compressed format

// Canonical Huffman code over the labels of all transitions.
code_o* label_code_at_l13(at_l13* a);
// Best integer code over arrival - source of every transition.
code_o* arrival_code_at_l13(at_l13* a);
// build_hf_ascii_stype_fso over a temporary FSO.
code_o* stype_code_at_l13(at_l13* a);

// ---- FSO binding (type code 24)

// An FSO over a (a reference taken when a's owner key is 0); null when no memory.
fsobject* fso_from_at_l13(at_l13* a);
// The same slots without an inner object, for the registry's read path.
fsobject* blank_fso_at_l13(void);

// ---- path iterator: the words with their values in depth-first label order

struct at_l13_path {
  uint32_t* states;       // state per level
  uint32_t* transitions;  // handle of the transition taken per level
  uint8_t* labels;        // label per level, NUL-terminated
  uint8_t* buffer;        // second byte buffer
  uint32_t depth;
  uint32_t max_depth;     // room of the four arrays
};

// Room for max_depth levels (at least 1); null when no memory.
at_l13_path* new_path_at_l13(uint32_t max_depth);
// Descends from start through first transitions to a terminal state, a state
// without transitions or the maximum depth; the reached state's value, 100000000 when 0.
uint32_t first_path_at_l13(at_l13_path* path, at_l13* a, uint32_t start);
// The next path in depth-first order (the arrays grow when a path is deeper than
// their room); its value, or 100000000 with an empty path when the walk is over.
// One call descends through at most as many states as the automaton has: on a
// cycle without terminal states it answers 100000000 with the path so far.
uint32_t next_path_at_l13(at_l13_path* path, at_l13* a);
// The path's label bytes into out, leaving out band 0's epsilon symbol.
void path_to_d_string_at_l13(d_string* out, at_l13_path* path, at_l13* a);
void free_path_at_l13(at_l13_path* path);

// ---- pool of at_l13 objects (over the engine's generic pool)

typedef object_pool at_l13_pool;
at_l13_pool* new_at_l13_pool(void);
// The first unused at_l13, else a new one (capacity 1000) appended; null when no memory.
at_l13* take_at_l13_pool(at_l13_pool* pool);
// Clears it and marks it unused.
void recycle_at_l13_pool(at_l13_pool* pool, at_l13* a);
// Pool release rule; at the last reference every at_l13 is released (owner key 0).
void release_at_l13_pool(at_l13_pool* pool, int32_t owner);

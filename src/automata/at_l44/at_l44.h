// at_l44: the editable one-band automaton with 32-bit labels and 32-bit state
// numbers, for automata beyond the 24-bit states of at_l13 or whose labels are
// symbol ids of an alphabet. The optional alphabet gives labels their text and
// is stored with the automaton.
//
// Every state holds a 32-bit value (0 not terminal) and a list of transition
// nodes in non-decreasing unsigned label order, a new node going after those
// with an equal label. Nodes come either from a region, freed only with it,
// or from a caller's item allocator of 16-byte blocks, to which nodes go back
// one by one.
//
// Stored form (u32 each): 106, 649345; 8533 and the alphabet as write_alph_o
// stores it (so 8533 twice), or 0 without an alphabet; the props record;
// number of states, number of transitions, capacity; per state its value, a
// (label, arrival) pair per transition, 100000001. A bare file is 106, 649345
// and then that form. The reader recounts the transitions and sorts each list.
//
// Reference counting follows the owner-key rule: another owner's release does
// nothing; at the last reference everything is freed; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct block_pool;
struct fso_props;
struct fsobject;
struct hash_lset;
struct plmr;

constexpr uint32_t AT_L44_TAG = 106;
constexpr uint32_t AT_L44_TYPE = 649345;
// Marker of an embedded alphabet (absent: 0).
constexpr uint32_t AT_L44_ALPHABET_MARKER = 8533;
// Bytes of a node, the item size of a node allocator.
constexpr uint32_t AT_L44_NODE_BYTES = 16;

struct at_l44_trans {
  uint32_t label;
  uint32_t arrival;
  at_l44_trans* next;
};
static_assert(sizeof(at_l44_trans) == AT_L44_NODE_BYTES);

struct at_l44_state {
  uint32_t value;
  uint32_t pad;
  at_l44_trans* first;
  at_l44_trans* last;  // so that lists built in label order append at once
};
static_assert(sizeof(at_l44_state) == 24);

// The table behind the deprecated transition handles (built on demand).
struct at_l44_handles;

struct at_l44 {
  uint32_t refcount;
  int32_t owner;
  alph_o* alph;          // a reference held unless it carries an owner key; or null
  fso_props* props;      // owned, dimension 1
  uint32_t nb_states;
  uint32_t nb_transitions;
  at_l44_state* states;  // room records
  uint32_t capacity;     // states reserved; the records grow to it as states are added
  uint32_t room;         // records allocated
  plmr* region;          // nodes, when there is no item allocator
  block_pool* items;     // nodes, given back one by one (a reference held)
  at_l44_handles* handles;
};

// An empty at_l44 (no states) with room for capacity states, nodes from a region;
// the tree flag 1. Null when no memory.
at_l44* init_at_l44(uint32_t capacity);
// The same taking its nodes from items (16-byte blocks), on which it takes a
// reference. Null when no memory, or after "Incorrect block size: ..." when the
// allocator's blocks are not 16 bytes.
at_l44* init_alloc_at_l44(uint32_t capacity, block_pool* items);
// Appends a state (value 0, no transitions); the new number of states, 0 when no
// memory. When the states reach the capacity it doubles (a capacity of 0 becomes
// 10); a capacity that cannot double past the states writes two warning lines
// to standard error and stays.
uint32_t add_state_at_l44(at_l44* a);
// The name other modules use for add_state_at_l44.
inline uint32_t adjust_to_size_at_l44(at_l44* a) { return add_state_at_l44(a); }
// Inserts label -> arrival after every node of state whose label is not above
// label (unsigned) and counts it. The node, or null for a state not there or no memory.
at_l44_trans* add_trans_at_l44(at_l44* a, uint32_t state, uint32_t label, uint32_t arrival);
// Props reset, no states or transitions (nodes back to the region or the allocator).
void clear_at_l44(at_l44* a);
// Owner-key rule; at the last reference the alphabet and the item allocator give
// back the references taken on them, and everything else is freed.
void release_at_l44(at_l44* a, int32_t owner);
// Frees it whatever its count; the alphabet and the item allocator are released,
// not destroyed, as others may hold them. Nothing for null.
void free_at_l44(at_l44* a);
// Writes the stored form.
void write_at_l44(FILE* stream, at_l44* a);
// A new at_l44 from the stored form; null after "Incorrect object type\n" (a second
// word other than 649345, a list cut short, an arrival not below the number of
// states, counts the stream cannot hold) or the alphabet reader's report. A
// capacity not above the number of states becomes that number + 1.
at_l44* read_at_l44(FILE* stream);
// Writes the display: detail 0 or 3 the props, 0 to 2 the counts, 0 or 1 the states.
void print_at_l44(FILE* file, at_l44* a, uint32_t detail);
// Sorts every list by unsigned label (equal labels keep their order).
void sort_trans_at_l44(at_l44* a);
// The state's first node, null when none (no check on state).
inline at_l44_trans* first_trans_at_l44(at_l44* a, uint32_t state) { return a->states[state].first; }

// Adds the labels (ended by 100000001) as a path from start: existing transitions
// are followed (the first one with each label), new states made for the rest, and
// the last state gets value. A path that ends in another nonzero value keeps it,
// after "The automaton already contains a path labeled %u, but the number
// associated to the terminal number (%u) is incompatible with the new one
// (%u).\n" (the first label), or with an alphabet "... path labeled \"%s\", ..."
// (each label's text followed by "/"). An empty path, or a start that is not a
// state, adds nothing.
void add_path_tree_at_l44(at_l44* a, uint32_t start, const uint32_t* labels, uint32_t value);
// The same with each unit of the 0-terminated 16-bit text as a label.
void add_ustring_tree_at_l44(at_l44* a, uint32_t start, const uint16_t* units, uint32_t value);
// Minimizes in place through gmnm_fso_buff over a temporary FSO (flag, regions
// and set table passed on).
void minimize_at_l44(at_l44* a, int32_t flag, plmr* work, plmr* keys, hash_lset* sets);

// ---- FSO binding (type code 649345)

// An FSO over a (a reference taken when a's owner key is 0); null when no memory.
fsobject* fso_from_at_l44(at_l44* a);
// The same slots without an inner object, for the registry's read path.
fsobject* blank_fso_at_l44(void);

// Parsing token lattices with an rtn grammar.
//
// The lattice is an at_l44 whose labels are symbol ids of the grammar's
// alphabet; the grammar's root is the compiled root NROOT. The result is an
// at_l44 holding the lattice's paths that the grammar derives, each rule
// occurrence but NROOT's framed by its open bracket before and its close
// bracket after; it has no states when the grammar accepts no path.
//
// A forward pass builds closed item sets over the lattice states, as a chart
// parser does, each set the closure of one item read across one lattice
// transition; a backward pass walks the back-pointers from the accepting set
// to the start, carrying the stack of open rules, and each configuration met
// becomes a state of the result.
//
// Rules that derive the empty sequence and lattices with cycles are not
// handled.
#pragma once
#include <stdint.h>

struct at_l44;
struct hash_lset;
struct int_array;
struct rtn;

// The work state of parses: created once, reused for any number of parses
// (one at a time); its buffers grow to the largest parse seen and stay.
struct rtn_workspace {
  hash_lset* items;        // items of the set being built
  hash_lset* sets;         // item sets: four numbers per item, ended by 100000001
  hash_lset* configs;      // configurations: set, item, stack (bottom first), 100000001
  int_array* buffer;       // items of the set being built
  int_array* flat;         // one list being interned
  int_array* current;      // the items of the set being processed
  int_array* back;         // back-pointer records: kind, from set, from item, next record + 1
  int_array* heads;        // per item of every set: its first record + 1 (0 none)
  int_array* building;     // the same for the items of the set being built
  int_array* set_base;     // per set: where its items' heads start (one more entry at the end)
  int_array* set_lattice;  // per set: the lattice state of its first item
  int_array* trans_base;   // per set: where its transitions start (one more entry at the end)
  int_array* trans;        // transitions of the item-set automaton: label, arrival set
  int_array* starts;       // per rule name, its start state in the grammar
};

// A new workspace; null when no memory.
rtn_workspace* new_rtn_workspace(void);
// Frees it; nothing for null.
void free_rtn_workspace(rtn_workspace* ws);

// Parses lattice with grammar in ws. The lattice is changed first: "$" gets an
// id in its alphabet (added when absent), a state of type 5 is appended, and
// every final state becomes non-final with a "$" transition to it. The result
// shares the lattice's alphabet (a reference taken); with state_map, entry i
// receives the lattice state at which result state i stands. Null when no
// memory.
at_l44* parse_workspace_rtn(rtn_workspace* ws, at_l44* lattice, rtn* grammar, int_array* state_map);
// The same with a workspace of its own.
at_l44* parse_at_l44_rtn(at_l44* lattice, rtn* grammar, int_array* state_map);
// The name the extraction run uses.
inline at_l44* parse_fso_rtn(at_l44* lattice, rtn* grammar, int_array* state_map) {
  return parse_at_l44_rtn(lattice, grammar, state_map);
}

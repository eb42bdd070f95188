// Shared between the at_l44 files: nodes, the handle table of the deprecated
// protocol, and the temporary FSO view.
#pragma once
#include <stdint.h>

#include "automata/at_l44/at_l44.h"

struct fsobject;

// The deprecated protocol names a transition by a nonzero 32-bit number: its
// position + 1 when every state's list is laid end to end, states in order. The
// table is built when a handle is first asked for and again after any change to
// the lists; a handle stays valid while the lists are not edited.
struct at_l44_handles {
  at_l44_trans** nodes;  // count nodes in that order
  uint32_t* first;       // per state, the handle of its first node, 0 when none
  uint32_t count;
  uint32_t states;       // entries of first
  uint32_t node_room;
  uint32_t state_room;
  uint32_t fresh;        // 0 when the lists changed since the table was built
};

// A node label -> arrival, not linked; null when no memory.
at_l44_trans* new_node_at_l44(at_l44* a, uint32_t label, uint32_t arrival);
// Gives a node back to the item allocator (a region keeps it until reset).
void give_back_at_l44(at_l44* a, at_l44_trans* t);
// Marks the handle table stale: the lists are about to change.
inline void lists_changed_at_l44(at_l44* a) {
  if (a->handles) a->handles->fresh = 0;
}
// Gives back every node of state; the transition count drops by their number.
void empty_state_at_l44(at_l44* a, uint32_t state);
// The node of handle, null for 0 or a handle not given; builds the table when stale.
at_l44_trans* node_of_handle_at_l44(at_l44* a, uint32_t handle);
// The handle of state's first node, 0 when none; builds the table when stale.
uint32_t first_handle_at_l44(at_l44* a, uint32_t state);
// The handle of the node after handle's in the same list, 0 when none.
uint32_t next_handle_at_l44(at_l44* a, uint32_t handle);
// Releases the alphabet (the reference taken on one without an owner key) and clears it.
void drop_alph_at_l44(at_l44* a);
// Makes alph the alphabet (nothing when it already is), releasing the former one;
// a reference is taken on one without an owner key.
void set_alph_at_l44(at_l44* a, alph_o* alph);
// Frees the handle table; nothing when there is none.
void free_handles_at_l44(at_l44* a);
// Fills *fso (a record on the caller's frame) with the at_l44 slots over a,
// taking no reference: for walks through the generic FSO operations.
void wrap_temp_at_l44(fsobject* fso, at_l44* a);
// Links a list of nodes appended in stored order into label order (equal labels
// keeping their order) and sets the state's last node.
void sort_list_at_l44(at_l44* a, uint32_t state);
// add_path_tree_at_l44 from state 0 when the first known labels are known to
// lead through path[1..known] (path[0] is 0): path[i] becomes the state after
// the first i labels for the rest of the path. path has room for the labels
// and one more. first_arrivals, when given, holds for each label below
// FIRST_ARRIVALS_AT_L44 one more than the state its transition from state 0
// reaches (0 for none) and is kept so; it must start as state 0's transitions
// are. Returns how many labels have their state in path (fewer than the labels
// only when memory ran out).
constexpr uint32_t FIRST_ARRIVALS_AT_L44 = 65536;
uint32_t add_path_tree_known_at_l44(at_l44* a, const uint32_t* labels, uint32_t known, uint32_t* path,
                                    uint32_t* first_arrivals, uint32_t value);

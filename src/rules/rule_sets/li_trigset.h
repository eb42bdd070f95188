// li_trigset: a trigger set, a deterministic automaton over trigger labels
// stored as a row-displaced transition table. State s has a transition on
// label x exactly when base[s] + x < m and check[base[s] + x] == x; its target
// is next[base[s] + x]. Unused cells hold 0 in both arrays.
//
// The match-time trigger set of a match list has no table but an editable
// automaton to which matching adds the trigger paths it finds; the stack
// machine uses that automaton when there is one.
//
// Stored form (u32 each): 2039839, 1, n, n state types, n transition counts,
// n predictor-flag bytes, n first-transition positions, list length L and L
// list words, n bases, m and m check cells, m again and m next cells. The
// match-time automaton is never stored.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct at_l44;
struct fsobject;
struct li_match_state;

constexpr uint32_t LI_TRIGSET_TAG = 2039839;
constexpr uint32_t LI_TRIGSET_VERSION = 1;

struct li_trigset {
  uint32_t owner;
  uint32_t ref_count;
  uint32_t nb_states;
  uint32_t* state_types;    // n
  uint32_t* trans_counts;   // n
  uint8_t* predictors;      // n: 1 when the state has a transition on label 17
  uint32_t* first_trans;    // n: start of each state's run in the list
  uint32_t list_size;
  uint32_t* list;           // per state: (label, target) pairs, then 100000001
  uint32_t* bases;          // n
  uint32_t check_size;      // m
  int32_t* check;           // m
  uint32_t next_size;       // m again
  int32_t* next;            // m
  at_l44* automaton;        // match-time sets only; released with their match list
};
static_assert(offsetof(li_trigset, owner) == 0);
static_assert(offsetof(li_trigset, ref_count) == 4);
static_assert(offsetof(li_trigset, nb_states) == 8);
static_assert(offsetof(li_trigset, state_types) == 16);
static_assert(offsetof(li_trigset, trans_counts) == 24);
static_assert(offsetof(li_trigset, predictors) == 32);
static_assert(offsetof(li_trigset, first_trans) == 40);
static_assert(offsetof(li_trigset, list_size) == 48);
static_assert(offsetof(li_trigset, list) == 56);
static_assert(offsetof(li_trigset, bases) == 64);
static_assert(offsetof(li_trigset, check_size) == 72);
static_assert(offsetof(li_trigset, check) == 80);
static_assert(offsetof(li_trigset, next_size) == 88);
static_assert(offsetof(li_trigset, next) == 96);
static_assert(offsetof(li_trigset, automaton) == 104);
static_assert(sizeof(li_trigset) == 112);

// The table of the automaton: bases chosen first fit in state order, never
// going back. Null when the automaton has no state or memory runs out.
li_trigset* build_li_trigset(fsobject* automaton);
// Checks that every listed transition is found by direct lookup and leads to
// its target; reports "Incompatible set of transitions" / "Incompatible
// arrival state" (code 0) otherwise. Returns 1.
int32_t check_consistency_li_trigset(li_trigset* set);
// Writes the stored form (tag and version included).
void write_li_trigset(FILE* stream, li_trigset* set);
// A trigger set from the stored form; null after "Incorrect file type" or
// "Unknown version" (code 0), or on a cut or inconsistent body (a target not
// below n, a position or end mark outside the list, a cell not below m).
li_trigset* read_li_trigset(FILE* stream);
// Nothing for another owner; below count 2 frees the arrays and the record,
// else lowers the count. The match-time automaton is not released here.
void free_li_trigset(li_trigset* set, uint32_t owner);

// The transition of state on label: its target, or -1 when none.
inline int32_t find_transition_li_trigset(const li_trigset* set, uint32_t state, uint32_t label) {
  uint64_t cell = (uint64_t)set->bases[state] + label;
  if (cell >= set->check_size || set->check[cell] != (int32_t)label) return -1;
  return set->next[cell];
}

// Adds to the match-time automaton the path 2 4 terms 5 name 3 7 29 priority
// tail with terminal 5 (prefixes shared); n follows the automaton. Returns 1.
int32_t add_term_path_li_trigset(li_trigset* set, const uint32_t* terms, uint32_t term_count,
                                 const uint32_t* tail, uint32_t tail_count, uint32_t priority, uint32_t name_id,
                                 li_match_state* state);
// Adds the path 27 g 21 2 4 g 5 g 3 2 values 3 22 7 30 10 the same way. Returns 1.
int32_t add_group_path_li_trigset(li_trigset* set, const uint32_t* values, uint32_t value_count, uint32_t group_id,
                                  li_match_state* state);

// Search nodes of the trigger-set machine and the store they live in.
//
// A node is an offset into the store's node array, never a pointer: the array
// grows (by doubling) while the search runs. Each node is 15 header words,
// then its own operator segment, its own memory segment and, when it has a
// constraint segment, one word holding that segment's offset in the
// constraint store. The three stacks are persistent: a node keeps only its top
// segment and a link to the node holding the rest, so siblings share what they
// have in common.
//
// Also the cursors over a trigger set's transitions, in the table form or in
// the linked form of a match list's editable automaton.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct at_l44_trans;
struct int_array;
struct li_match_state;
struct li_trigset;
struct ti;
struct ti_item;

// Header words of a node.
enum : uint32_t {
  TSN_TI = 0,         // position: last item, or absent
  TSN_TRANS_POS = 1,  // position: item-graph state, or absent
  TSN_X2 = 2,         // offset of the node's pair list in the pair store
  TSN_TYPE = 3,       // node kind: top of the operator stack
  TSN_PREV_OP = 4,
  TSN_OP_SIZE = 5,
  TSN_PREV_MEM = 6,
  TSN_MEM_SIZE = 7,
  TSN_PREV_CON = 8,
  TSN_CON_SIZE = 9,   // 1 when the node has its own constraint segment
  TSN_CONS_SIZE = 10, // entries on the whole constraint stack
  TSN_REG1 = 11,
  TSN_REG2 = 12,
  TSN_REG3 = 13,
  TSN_FIELD = 14,
  TSN_HEADER = 15
};

// Node kinds (operators).
enum : uint32_t {
  TSN_DEFAULT = 0,
  TSN_IN_MATCH = 1,
  TSN_IN_MATCH_PUSH = 2,
  TSN_IN_AND = 3,
  TSN_ALIGNED_MATCH_1 = 4,
  TSN_ALIGNED_MATCH_2 = 5,
  TSN_ALIGNED = 6,
  TSN_IN_SENT = 7,
  TSN_IN_ORD = 8,
  TSN_IN_DIST = 9,
  TSN_IN_ORDDIST = 10,
  TSN_IN_PARA = 11,
  TSN_IN_SENTN = 12,
  TSN_IN_SENTSTART = 13,
  TSN_IN_SENTEND = 14,
  TSN_IN_BEFORE = 15,
  TSN_IN_AFTER = 16,
  TSN_IN_NOT = 17,
  TSN_IN_UNLESS = 18
};

// Successors made for matched items are dropped once the store reaches this many words.
constexpr uint32_t TSN_STORE_LIMIT = 50000000;

struct trigset_node_store {
  uint32_t node_count;
  uint32_t next_free;       // next free node offset, in words
  int_array* nodes;         // the match state's
  int_array* slot_sizes;    // the match state's; indexed by node offset
  int_array* constraints;   // the match state's: segments as count, then entries bottom first
  uint32_t last_con;        // offset of the last segment stored, absent when none
  uint32_t con_free;
  int_array* pairs;         // (state, origin) lists ended by 100000000; scratch
  uint32_t pair_free;
  uint32_t debug;
  int_array* returns;       // per sub-network label: return state, origin; scratch
  int_array* work[3];       // scratch of constraint evaluation, taken once per run
};

struct trigset_node_builder {
  int32_t header[TSN_HEADER];
  uint32_t pair_count;      // in words
  uint32_t op_count;
  uint32_t mem_count;
  uint32_t con_count;
  int_array* pairs;
  int_array* ops;
  int_array* mem;
  int_array* con;
};

struct li_trigset_cursor {
  uint32_t state;
  uint32_t position;        // table form: index of the current pair in the list
  uint32_t label;
  uint32_t target;
  at_l44_trans* entry;      // linked form: current list entry
};

// ---- trigger-set access

// 1 with the cursor on state's first transition, 0 when it has none.
inline int32_t first_transition_li_trigset(const li_trigset* set, li_trigset_cursor* c, uint32_t state);
// 1 with the cursor on the next transition, 0 at the end.
inline int32_t next_transition_li_trigset(const li_trigset* set, li_trigset_cursor* c);
// 1 with c->target set when state has a transition on label, else 0. The table
// form is one addition, one comparison and one load; the linked form a scan.
int32_t find_transition_li_trigset(const li_trigset* set, li_trigset_cursor* c, uint32_t state, uint32_t label);
// The predictor flag: 1 when state has a transition on the sub-network call label.
int32_t has_rtn_start_li_trigset(const li_trigset* set, uint32_t state);
// The number of states, in either form.
inline uint32_t states_li_trigset(const li_trigset* set);

// ---- store and builder

// Lays the store over the match state's arrays (emptied) and takes its pair
// store and return table from the state's pool. 1, or 0 when no memory.
int32_t open_trigset_node_store(trigset_node_store* s, li_match_state* state, uint32_t debug);
// Gives the scratch arrays back; the node arrays keep their contents.
void close_trigset_node_store(trigset_node_store* s, li_match_state* state);
// Takes the builder's segments from the pool. 1, or 0 when no memory.
int32_t open_trigset_node_builder(trigset_node_builder* b, li_match_state* state);
void close_trigset_node_builder(trigset_node_builder* b, li_match_state* state);

// A header word of the node at offset k.
inline int32_t node_word_trigset(const trigset_node_store* s, uint32_t k, uint32_t word);

inline void reset_trigset_node(trigset_node_builder* b);
inline void set_position_trigset_node(trigset_node_builder* b, uint32_t last_item, uint32_t graph_state);
inline void add_state_pair_trigset_node(trigset_node_builder* b, uint32_t state, uint32_t origin);
void push_op_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k, uint32_t kind);
inline void copy_op_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k);
void pop_op_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k);
// K's operator segment with its last entry replaced by kind; 0 after
// "Incorrect op stack size" when that segment is empty, else 1.
int32_t replace_op_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k, uint32_t kind);
void push_mem_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k, int32_t value);
inline void inherit_mem_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k);
void push_con_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k, int32_t code);
inline void inherit_con_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k);
// Cuts K's constraint stack back to below its highest group start; after
// "pop an empty constraint stack" the successor's stack is empty.
void pop_con_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k);
inline void copy_registers_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t node);
// Appends the built node; its offset, or 100000000 when no memory.
uint32_t store_trigset_node(trigset_node_builder* b, trigset_node_store* s);
inline void get_position_trigset_node(const trigset_node_store* s, uint32_t k, uint32_t* last_item, uint32_t* graph_state);
// Copies K's pair list into out, 100000000 at its end; the number of pairs.
uint32_t get_state_pairs_trigset_node(const trigset_node_store* s, uint32_t k, int_array* out);
inline uint32_t get_cons_size_trigset_node(const trigset_node_store* s, uint32_t k);
// Where K's own segments start in the node array.
inline uint32_t op_segment_trigset_node(const trigset_node_store* s, uint32_t k);
inline uint32_t mem_segment_trigset_node(const trigset_node_store* s, uint32_t k);
// Offset of K's constraint segment in the constraint store, absent when K has none.
inline uint32_t con_segment_trigset_node(const trigset_node_store* s, uint32_t k);

// 1 when field is absent or the item lies inside it: inside one of the
// field's XML spans when the text items have them, else when the field is the
// text's current one.
int32_t check_field_trigset_node(uint32_t field, const ti_item* item, ti* t);

// Prints every stored node to standard output under the header line.
void dump_trigset_node_store(const trigset_node_store* s);

#include "automata/at_l44/at_l44.h"
#include "rules/rule_sets/li_trigset.h"
#include "base/array/int_array.h"

// The accessors below run for every node and transition of a match: they
// stay inline so that the search loop is not a chain of calls.

inline int32_t node_word_trigset(const trigset_node_store* s, uint32_t k, uint32_t word) {
  return get_int_array(s->nodes, k + word);
}
// set_int_array with the store inline when the entry exists already; 1, or 0
// when the array could not grow (nothing stored).
inline int32_t put_int_trigset(int_array* a, uint32_t index, int32_t value) {
  if (index < a->size) {
    a->items[index] = value;
    return 1;
  }
  return set_int_array(a, index, value) ? 1 : 0;
}

inline uint32_t states_li_trigset(const li_trigset* set) {
  if (!set) return 0;
  return set->automaton ? set->automaton->nb_states : set->nb_states;
}

namespace trigset_node_detail {
inline int32_t load_table_pair(const li_trigset* set, li_trigset_cursor* c) {
  if (c->position + 1 >= set->list_size || set->list[c->position] == 100000001) return 0;
  c->label = set->list[c->position];
  c->target = set->list[c->position + 1];
  return 1;
}
}  // namespace trigset_node_detail

inline int32_t first_transition_li_trigset(const li_trigset* set, li_trigset_cursor* c, uint32_t state) {
  c->state = state;
  c->position = 0;
  c->entry = nullptr;
  if (!set || state >= states_li_trigset(set)) return 0;
  if (set->automaton) {
    c->entry = set->automaton->states[state].first;
    if (!c->entry) return 0;
    c->label = c->entry->label;
    c->target = c->entry->arrival;
    return 1;
  }
  if (!set->trans_counts[state]) return 0;
  c->position = set->first_trans[state];
  return trigset_node_detail::load_table_pair(set, c);
}

inline int32_t next_transition_li_trigset(const li_trigset* set, li_trigset_cursor* c) {
  if (set->automaton) {
    if (!c->entry) return 0;
    c->entry = c->entry->next;
    if (!c->entry) return 0;
    c->label = c->entry->label;
    c->target = c->entry->arrival;
    return 1;
  }
  c->position += 2;
  return trigset_node_detail::load_table_pair(set, c);
}

inline void get_position_trigset_node(const trigset_node_store* s, uint32_t k, uint32_t* last_item,
                                      uint32_t* graph_state) {
  *last_item = (uint32_t)node_word_trigset(s, k, TSN_TI);
  *graph_state = (uint32_t)node_word_trigset(s, k, TSN_TRANS_POS);
}

inline uint32_t get_cons_size_trigset_node(const trigset_node_store* s, uint32_t k) {
  return (uint32_t)node_word_trigset(s, k, TSN_CONS_SIZE);
}

inline uint32_t op_segment_trigset_node(const trigset_node_store*, uint32_t k) { return k + TSN_HEADER; }

inline uint32_t mem_segment_trigset_node(const trigset_node_store* s, uint32_t k) {
  return k + TSN_HEADER + (uint32_t)node_word_trigset(s, k, TSN_OP_SIZE);
}

inline uint32_t con_segment_trigset_node(const trigset_node_store* s, uint32_t k) {
  if (!node_word_trigset(s, k, TSN_CON_SIZE)) return 100000000;
  uint32_t ref = (uint32_t)node_word_trigset(
      s, k, TSN_HEADER + (uint32_t)node_word_trigset(s, k, TSN_OP_SIZE) + (uint32_t)node_word_trigset(s, k, TSN_MEM_SIZE));
  return ref < s->con_free ? ref : 100000000;
}

// The builder steps below run several times for every node made: inline, so
// that building a node is not a chain of calls.

inline void reset_trigset_node(trigset_node_builder* b) {
  for (uint32_t i = 0; i < TSN_HEADER; i++) b->header[i] = 0;
  b->header[TSN_PREV_OP] = b->header[TSN_PREV_MEM] = b->header[TSN_PREV_CON] = (int32_t)QB_ABSENT;
  b->header[TSN_FIELD] = (int32_t)QB_ABSENT;
  b->pair_count = b->op_count = b->mem_count = b->con_count = 0;
}

inline void set_position_trigset_node(trigset_node_builder* b, uint32_t last_item, uint32_t graph_state) {
  b->header[TSN_TI] = (int32_t)last_item;
  b->header[TSN_TRANS_POS] = (int32_t)graph_state;
}

inline void add_state_pair_trigset_node(trigset_node_builder* b, uint32_t state, uint32_t origin) {
  // A pair that cannot be held is dropped whole: counts never run past the arrays.
  uint32_t n = b->pair_count;
  if (n + 2 <= b->pairs->size) {
    b->pairs->items[n] = (int32_t)state;
    b->pairs->items[n + 1] = (int32_t)origin;
  } else {
    if (!put_int_trigset(b->pairs, n + 1, (int32_t)origin)) return;
    put_int_trigset(b->pairs, n, (int32_t)state);
  }
  b->pair_count = n + 2;
}

inline void copy_op_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k) {
  b->header[TSN_TYPE] = node_word_trigset(s, k, TSN_TYPE);
  b->header[TSN_PREV_OP] = node_word_trigset(s, k, TSN_PREV_OP);
  uint32_t count = (uint32_t)node_word_trigset(s, k, TSN_OP_SIZE), base = op_segment_trigset_node(s, k);
  b->op_count = 0;
  for (uint32_t i = 0; i < count; i++)
    if (put_int_trigset(b->ops, b->op_count, node_word_trigset(s, base + i, 0))) b->op_count++;
}

inline void inherit_mem_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k) {
  b->header[TSN_PREV_MEM] = node_word_trigset(s, k, TSN_MEM_SIZE) ? (int32_t)k : node_word_trigset(s, k, TSN_PREV_MEM);
  b->mem_count = 0;
}

inline void inherit_con_stack_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t k) {
  uint32_t owner = node_word_trigset(s, k, TSN_CON_SIZE) ? k : (uint32_t)node_word_trigset(s, k, TSN_PREV_CON);
  b->header[TSN_PREV_CON] = (int32_t)owner;
  b->header[TSN_CONS_SIZE] = owner == QB_ABSENT ? 0 : node_word_trigset(s, owner, TSN_CONS_SIZE);
  b->con_count = 0;
}

inline void copy_registers_trigset_node(trigset_node_builder* b, trigset_node_store* s, uint32_t node) {
  b->header[TSN_REG1] = node_word_trigset(s, node, TSN_REG1);
  b->header[TSN_REG2] = node_word_trigset(s, node, TSN_REG2);
  b->header[TSN_REG3] = node_word_trigset(s, node, TSN_REG3);
}

// Building a qlex by code: lexer states, each with an editable at_l13 whose
// accepting states name an action, filled by literal rules, character-set
// rules or direct at_l13 edits; finishing minimizes every state's automaton
// and converts it to the direct-index form.
//
// Within one state, when two rules accept the same string with different
// actions, the rule added first keeps it (a literal reports the clash).
// Equal (next state, token type, output) triples share one action index,
// so they never clash.
#pragma once
#include <stdint.h>

struct alph_o;
struct at_l13;
struct d_strings;
struct hash_lset;
struct hash_string;
struct int_array;
struct ptr_array;
struct qlex;

// One lexer state under construction.
struct qlex_builder_state {
  uint32_t refcount;
  int32_t owner;
  at_l13* automaton;  // room for 100 states at creation, with its start state 0
};

struct qlex_builder {
  uint32_t refcount;
  int32_t owner;
  alph_o* types;        // token types; "__DEFAULT" and "__text" from the start
  uint32_t text_id;
  uint32_t ignore_id;   // 100000000 until "__ignore" is named
  int32_t has_classes;  // 1 once a class was given
  int_array* classes;   // class per token type id
  hash_lset* actions;   // interned (next state, token type, output) triples
  uint32_t action_count;  // actions + 1 (index 0 is no action)
  int_array* next_states;  // by action index
  int_array* token_types;
  int_array* outputs;
  hash_string* output_ids;  // output text -> output index; "NO_OUTPUT" is 0
  uint32_t output_count;
  d_strings* output_texts;  // by output index; index 0 is empty
  uint32_t state_count;
  ptr_array* states;        // qlex_builder_state by lexer state
};

// An empty builder (token types "__DEFAULT" and "__text", one output, no
// state); null when no memory.
qlex_builder* new_qlex_builder(void);
// Adds the token type name when new and records its class; "__text" and
// "__ignore" set the builder's special ids. Returns the type's id.
uint32_t set_token_type_qlex_builder(qlex_builder* b, const char* name, uint32_t token_class);
// Adds lexer state id (the next free number; a larger id adds the states up to
// it) with an empty automaton. 1, or 0 after "QLEX_BUILDER_STATE already exists
// (id = %u)\n" for an existing id or "Unknown state type (%u)\n" for a type
// other than 0.
uint32_t set_state_qlex_builder(qlex_builder* b, uint32_t id, uint32_t type);
// The automaton of lexer state s, for direct edits; null when s is not a state.
at_l13* state_automaton_qlex_builder(qlex_builder* b, uint32_t s);
// The action index of (next, token type id, output text or null), interned
// from 1; 100000000 when no memory.
uint32_t add_action_qlex_builder(qlex_builder* b, uint32_t next, uint32_t token_type, const char* output);
// Adds the literal as a path of state s's automaton ending on the rule's
// action; a path that already ends on another action keeps it (reported as
// the dictionary builders report it). 1, or 0 when s is not a state
// ("QLEX_BUILDER_STATE does not exist (id = %u)\n").
uint32_t add_text_rule_qlex_builder(qlex_builder* b, uint32_t s, const char* literal, uint32_t next,
                                    const char* token_type, const char* output);
// One single-byte pattern per byte of the character-set expression (work is
// a 256-byte table of the caller's); the bytes already taken keep their
// action. 1, or 0 when s is not a state.
uint32_t add_charset_rule_qlex_builder(qlex_builder* b, uint32_t s, const char* expression, uint32_t next,
                                       const char* token_type, uint8_t* work);
// The lexer: every state's automaton minimized, then in direct-index form (a
// state the direct-index form cannot hold keeps its minimized at_l13); the
// alphabet shared. Every next state named by an action exists (empty states
// are added). Null when no memory.
qlex* finish_qlex_builder(qlex_builder* b);
// Nothing for another owner; below a count of 2 frees everything; otherwise the
// count drops. Nothing for null.
void free_qlex_builder(qlex_builder* b, int32_t owner);

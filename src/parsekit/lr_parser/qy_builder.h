// Building qy tables: a grammar given rule by rule, then the canonical LR(1)
// construction into the table automaton (build_qy_lri).
//
// Symbols live in the lexer's token-type alphabet (or a fresh one holding
// "$$$" and "__ROOT" when there is no lexer); a symbol is a nonterminal
// exactly when it heads a rule. Rule 0 is the root rule "__ROOT ::= X"; the
// other rules follow from 1.
//
// The construction is fixed, so state numbers and stored bytes are too: FIRST
// sets from each rule's first right-side symbol; item sets (rule, dot,
// lookahead) closed and sorted ascending; state 0 the closure of (0, 0, "$$$");
// states handled in creation order, each visiting its items in order and
// making, for each symbol after a dot not yet handled, the closure of the
// advanced items from that one on, which is an existing state when it holds
// the same items, else a new one. Conflicts are kept: the driver prefers the
// shift, then the lowest rule.
#pragma once
#include <stdint.h>

#include "parsekit/lr_parser/qy.h"

struct d_string;
struct d_strings;
struct hash_lpair;
struct int_array;
struct ptr_array;
struct ptr_stack;

// One rule under construction.
struct qy_rule {
  int_array* symbols;   // position 0 the head, 1 and up the right side; 100000000 unset
  d_strings* names;     // the same as texts
  uint32_t length;      // highest right-side position given
  d_string* action_name;  // empty: no action
  qy_action_fn action;
  uint8_t pass_through;   // 1 unless an action was named
};

// A set of items: count triples (rule, dot, lookahead), flat.
struct qy_item_set {
  uint32_t count;
  uint32_t capacity;  // triples
  uint32_t* items;
};

struct qy_builder {
  uint32_t refcount;
  int32_t owner;
  qlex* lexer;      // a reference held, or null
  alph_o* symbols;  // a reference held
  uint32_t end_id;
  uint32_t root_id;
  uint32_t symbol_count;  // symbols with a terminal flag
  int_array* terminal;    // per symbol: 1 terminal, 0 nonterminal
  uint32_t rule_count;
  ptr_array* rules;       // qy_rule
  qy_action_fn accept;
  // construction
  ptr_array* first;         // per symbol, an int_array of its FIRST terminals
  int_array* first_count;   // per symbol, the length of its FIRST list
  hash_lpair* first_pairs;  // (symbol, terminal) pairs entered
  uint32_t state_count;
  ptr_array* states;        // qy_item_set per state, in creation order
  ptr_stack* spare_sets;    // item sets given back
  // Pairs of every state in state order: (terminal, target) shifts,
  // (nonterminal, target) gotos, (lookahead, rule) reduces.
  int_array* pairs[3];
  uint32_t pair_count[3];
  int_array* starts;        // per state, 3 words: its first pair in each list
  int_array* accepting;     // per state, 1 when accepting
};

// The lists of qy_builder::pairs.
enum : uint32_t { QY_SHIFTS = 0, QY_GOTOS = 1, QY_REDUCES = 2 };

// An empty builder; null when no memory.
qy_builder* new_qy_builder(void);
// A fresh symbol alphabet holding "$$$" and "__ROOT". 1, or 0 when no memory.
uint32_t init_qy_builder(qy_builder* b);
// Adopts the lexer's alphabet (both referenced), adds "$$$" and "__ROOT" to it
// and makes every symbol then present a terminal. 1, or 0 when no memory.
uint32_t set_lexer_qy_builder(qy_builder* b, qlex* lexer);
// Rule 0 becomes "__ROOT ::= name", passing its value on.
void add_root_qy_builder(qy_builder* b, const char* name);
// Makes name the head of rule (a nonterminal); the rule count covers rule.
void set_rule_head_qy_builder(qy_builder* b, uint32_t rule, const char* name);
// Puts name at right-side position (from 1) of rule; a new symbol is a terminal.
void set_rule_term_qy_builder(qy_builder* b, uint32_t rule, uint32_t position, const char* name);
// Names the rule's action (pass-through 0) and binds fn (null: left unbound).
void set_rule_action_qy_builder(qy_builder* b, uint32_t rule, qy_action_fn fn, const char* name);
// Adds the next rule (from 1): head ::= terms in order, with its action name
// when not null. Returns the rule's number.
uint32_t add_rule_qy_builder(qy_builder* b, const char* head, d_strings* terms, const char* action);
void set_accept_callback_qy_builder(qy_builder* b, qy_action_fn callback);
// The tables of the grammar (count 0); the builder is released whatever the
// result. Null after a report: "The grammar has no root rule.\n", "Rule %u of
// the grammar is incomplete.\n" (a rule without head or with an empty
// position), "Rule %u is headed by the lexer token type \"%s\".\n", or when the
// table automaton cannot be made.
qy_lri* build_qy_lri(qy_builder* b);
// Release rule of the engine; nothing for null.
void free_qy_builder(qy_builder* b, int32_t owner);

// Pattern grammars: a root symbol and rules that expand nonterminals into
// sequences of (symbol, number) items, expanded into a two-band automaton
// (symbol or letter on band 0, number on band 1) from which a pattern
// dictionary is made.
//
// File (one rule per line):
//   ROOT=*NAME[/n]            first line; the root must begin with "*"
//   *LEFT = item item ...     a rule; each item is symbol[/n] (n 0 when absent)
//   *LEFT                     a rule line without "=" only declares LEFT
// Other lines are ignored. Inside an item a backslash followed by hex digits
// is the byte of that value ('\41' is 'A'). Symbols beginning with "*" are
// nonterminals, '@X' a marked nonterminal standing for '*X' whose span is
// bracketed by the symbols '(X' and 'X)', anything else a terminal.
//
// Expansion replaces, pass after pass, each nonterminal transition by the
// paths of its rules (an undefined nonterminal drops the path) and each
// marker transition by ('(X', n) ('*X', 0) ('X)', 0); the result is
// determinized, minimized and pruned. Without markers it is converted to
// letters: each symbol becomes the first byte of its name. A grammar in which
// a nonterminal reaches itself is refused before expanding.
#pragma once
#include <stdint.h>

struct alph_o;
struct d_string;
struct fpat;
struct fsobject;
struct int_array;
struct named_stream;

struct fpat_grammar {
  uint32_t ref_count;
  int32_t owner;
  alph_o* symbols;          // symbol texts (band 0)
  alph_o* numbers;          // integer alphabet (band 1)
  uint32_t nb_symbols;
  uint32_t nb_rules;
  int_array* terminal;      // per symbol: 1 for a terminal
  int_array* marker;        // per symbol: 1 for an "@" symbol
  int_array* marked;        // per marker: id of its "*" nonterminal
  int_array* rule_count;    // per symbol: rules whose left side it is
  int_array* first_rule;    // per symbol: its first rule, or -1
  int_array* next_rule;     // per rule: the next rule of the same left side, or -1
  int_array* rule_left;     // per rule: left-hand symbol
  int_array* rule_start;    // per rule: index of its first item in items
  int_array* rule_length;   // per rule: its item count
  int_array* items;         // (symbol, number) pairs of every rule
  uint32_t nb_items;        // pairs in items
  uint32_t root;
  uint32_t root_number;
  uint32_t nb_markers;      // "@" occurrences met while parsing
  // Bracket tables, filled while expanding.
  alph_o* brackets;         // names of the bracket symbols
  int_array* open_of;       // per marker symbol: its '(X' symbol, or -1
  int_array* close_of;      // per marker symbol: its 'X)' symbol, or -1
  int_array* open_to_close; // per symbol id of '(X': that of 'X)'
  int_array* close_to_open; // per symbol id of 'X)': that of '(X'
  int_array* to_bracket;    // per symbol id: its id in brackets, or -1
  int_array* from_bracket;  // per bracket id: its symbol id
  fsobject* result;         // set by build_grammar_fso_fpat
};

// Reads a whole grammar file. Null after "No root defined.\n" (also put into
// message when given) or "wrong format for root\n" (code 0), or no memory.
fpat_grammar* parse_grammar_file_fpat(named_stream* stream, d_string* message);
// Expands the grammar into its result automaton; 1, or 0 after "option
// use_letters=0 is not implemented yet.\n", "Recursive grammar rule for
// %s.\n" or, past 4M transitions, "Grammar automaton too large\n" (code 0),
// or no memory.
int32_t build_grammar_fso_fpat(fpat_grammar* g, int32_t use_letters);
// Counted release: nothing for another owner key, the count drops while it is
// 2 or more, else everything the grammar holds is released.
void free_grammar_fpat(fpat_grammar* g, int32_t owner);

// ---- queries

// 1 when the symbol is an "@" marker.
int32_t is_marker_grammar_fpat(fpat_grammar* g, uint32_t symbol);
// 1 when the symbol is known and not a terminal.
int32_t is_nonterminal_grammar_fpat(fpat_grammar* g, uint32_t symbol);
// Rules whose left side the symbol is.
uint32_t rule_count_grammar_fpat(fpat_grammar* g, uint32_t symbol);
// Rule k of the symbol as (symbol, number) pairs into pairs (cleared first);
// its length, or 100000000 when there is no such rule.
uint32_t rule_grammar_fpat(fpat_grammar* g, uint32_t symbol, uint32_t k, int_array* pairs);

// ---- dictionaries from grammar files

// The dictionary of a grammar file; null after "Unable to open %s.\n" or a
// report of the grammar steps.
fpat* build_from_grammar_fpat(const char* path, int32_t use_letters);
// The letters-off build, not available: null after "option use_letters=0 is
// not implemented yet.\n" (or the reports of opening and parsing).
fpat* build_from_grammar_no_letters_fpat(const char* path, int32_t flag);

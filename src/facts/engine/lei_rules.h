// The fact engine's two rule languages.
//
// GRAM lines: elements INPUT/OUTPUT/OPERATOR/WEIGHT separated by spaces, empty
// parts left between slashes ("word//ADD/5", "word///5"); each line is parsed
// on its own and is one rule of a lei_rule_table. Compiled, every rule becomes
// its elements (input id, output id, operator code, weight) followed by a
// terminator (input 100000001, the rest 0), and its input sequence a path of
// the one-band rules automaton whose final value is the rule number + 1.
//
// Fact rule automata: a two-band source (band 0 item labels, band 1 output
// texts; "TYPE-N" marks the consumed item as argument N of TYPE) is converted
// to four bands (label; "TYPE|N|PRED" or the text; code 7 or 0; weight 100 or
// 0), and a fact_rules record is built from the four-band form: a start
// detector over band 0 and tables indexed by the band-1 label.
//
// Stored fact_rules: 23387, version 1; the start detector behind 23984738 (or
// 100000000); the automaton behind 543 (FSO type code and body, or 100000000);
// label count; four int arrays (types, positions, predicate labels, predicate
// indexes).
//
// Release rule of lei_rule_table and fact_rules: nothing for another owner
// key; below a count of 2 everything goes; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/array/array_2d.h"
#include "base/bitset/d_strings_2d.h"

struct alph_o;
struct fpat;
struct fsobject;
struct int_array;
struct lei_d;
struct ptr_array;
struct qy;
struct ssem_db;

constexpr uint32_t FACT_RULES_TYPE = 23387;
constexpr uint32_t FACT_RULES_VERSION = 1;
constexpr uint32_t FACT_RULES_DETECTOR_MARK = 23984738;
constexpr uint32_t FACT_RULES_AUTOMATON_MARK = 543;
// Band-2 code of an argument mark and its band-3 weight.
constexpr uint32_t FACT_ARGUMENT_CODE = 7;
constexpr uint32_t FACT_ARGUMENT_WEIGHT = 100;

struct lei_rule_table {
  uint32_t refcount;
  int32_t owner;
  uint32_t open;        // 1 while a line's rule takes elements
  uint32_t rule_count;
  int_array* counts;    // elements per rule
  d_strings_2d* inputs;  // (rule, element)
  d_strings_2d* outputs;
  int_array_2d* operators;
  int_array_2d* weights;
};
static_assert(offsetof(lei_rule_table, counts) == 16);
static_assert(sizeof(lei_rule_table) == 56);

struct fact_rules {
  uint32_t refcount;
  int32_t owner;
  fpat* detector;        // over the automaton's band 0
  fsobject* automaton;   // four bands, a reference held
  uint32_t label_count;  // one more than the highest band-1 label in the tables
  uint32_t pad;
  int_array* types;      // by band-1 label: id of TYPE
  int_array* positions;  // N
  int_array* predicate_labels;   // id of PRED
  int_array* predicate_indexes;  // PRED's index in the database, 100000000 when absent
};
static_assert(offsetof(fact_rules, detector) == 8);
static_assert(offsetof(fact_rules, label_count) == 24);
static_assert(sizeof(fact_rules) == 64);

// ---- GRAM rules

// An empty table; null when no memory.
lei_rule_table* new_lei_rule_table(void);
void free_lei_rule_table(lei_rule_table* t, int32_t owner);
// The operator code of an element's OPERATOR text; 0 for any unknown text.
uint32_t get_operator_lei_rule(const char* text);
// The GRAM parser (count 0) with its six actions bound; its user context is
// a lei_rule_table. Null when the lexer or grammar does not build.
qy* new_parser_lei_rule(void);
// The grammar actions (user: the rule table; values: the matched tokens).
void* add_elt_4_lei_rule(void* user, ptr_array* values);
void* add_elt_3_lei_rule(void* user, ptr_array* values);
void* add_elt_2_a_lei_rule(void* user, ptr_array* values);
void* add_elt_2_b_lei_rule(void* user, ptr_array* values);
void* add_elt_1_lei_rule(void* user, ptr_array* values);
void* close_lei_rule(void* user, ptr_array* values);

// The compiled rule table: arrays the caller owns, filled from index 0.
struct lei_compiled_rules {
  int_array* starts;   // per rule: index of its first element
  int_array* counts;   // per rule: element count (terminator not counted)
  uint32_t total;      // entries of the four arrays, terminators included
  uint32_t pad;
  int_array* inputs;
  int_array* outputs;
  int_array* operators;
  int_array* weights;
  fsobject* automaton;  // one band over the symbol alphabet
};
// Compiles t into out (arrays and automaton made here) interning texts in
// alphabet. 1; 0 when no memory (out then holds nothing).
uint32_t compile_lei_rule_table(lei_compiled_rules* out, lei_rule_table* t, alph_o* alphabet);
// Frees what compile_lei_rule_table made and zeroes out.
void free_lei_compiled_rules(lei_compiled_rules* c);

// ---- fact rule automata

// The four-band form of a two-band fact rule automaton for the predicate's
// name, as a new automaton; null when fso has fewer than two bands or no memory.
fsobject* convert_fact_rules_fso(fsobject* fso, const char* predicate);
// Loads the two-band fact rule automaton file input, converts it to the four-band
// form for the predicate's name and writes that automaton to the FSO file output
// (created or truncated). Nothing is written when an argument is null, the input
// cannot be loaded (its loader reports), it has fewer than two bands, memory runs out
// or the output cannot be opened; no result tells which.
void convert_file_fact_rules_fso(const char* output, const char* input, const char* predicate);
// Fact rules over a four-band automaton (a reference taken), a relation
// database (may be null: every predicate index absent) and the alphabet in
// which bands 0 and 1 are numbered (null: the automaton's band-0 alphabet).
// Null when no memory or the start detector cannot be built.
fact_rules* build_fact_rules(fsobject* automaton, ssem_db* db, alph_o* alphabet);
void free_fact_rules(fact_rules* r, int32_t owner);
// The tables at a band-1 label: 1, or 0 for 100000000 or a label not below
// the label count (outputs untouched).
uint32_t get_label_fact_rules(fact_rules* r, uint32_t label, uint32_t* type, uint32_t* position,
                              uint32_t* predicate_label, uint32_t* predicate_index);
// Copies input (at most 9 bands) into output (made by the caller with the same
// bands and alphabets), replacing band-0 labels by the words of the
// substitutions (KEY=w1/w2|KEY2=|...); variants nonzero adds the capitalized
// and upper-case forms of lower-case words. 0 for more than 9 bands, else 1.
uint32_t expand_labels_fso(fsobject* output, fsobject* input, const char* substitutions, uint32_t variants);

// Gives engine fact rules built from a two-band question automaton expanded
// with the substitutions (variants on), a one-predicate database from the
// relation text PRED(TYPE1,TYPE2,...) and a counted reference on the source
// engine's concept set; each replaces what the engine had. Returns 1.
uint32_t set_question_rules_lei_d(lei_d* engine, fsobject* question, const char* substitutions,
                                  const char* relation, lei_d* source);

void write_fact_rules(FILE* stream, fact_rules* r);
// Count 0. Null after "Unknown file type" or "Unknown version" (code 0), or
// when a member does not read.
fact_rules* read_fact_rules(FILE* stream);

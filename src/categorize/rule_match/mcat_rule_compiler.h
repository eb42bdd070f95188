// The categorization rule compiler: one rule text into its node program, its
// rule terms and their side tables, in one left-to-right pass with an explicit
// stack of open operator nodes (no recursion, so nesting depth costs heap, not
// the caller's stack).
//
// Rule line: an optional "R", the rule number, ":", then the expression. An
// expression is "(" KEYWORD[_n] [weights] {"," operand} ")"; operands are
// operator nodes or terms ("text", _field:"text", _field:1, _field>10.5, the
// macro reference _qmac:"@N", each term optionally followed by metadata).
//
// Program words: the opcode (1 to 20), for numbered keywords the stored number,
// then (except for NOT) the operand count; a term is its rule term id + 1000.
// Nodes are numbered in the order their "(" is read.
//
// The same pass can write the rule's translation into the ruxo rule language
// (output, notes, NO_BREAK operands); see mcat_ruxo.h.
//
// Failures are results: the message and the stop position (offset in the rule
// text) are set, nothing is reported.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;
struct float_array;
struct d_string;
struct d_strings;
struct hash_string;
struct hash_long;
struct int_stack;
struct mcat_fields;
struct mcat_rule_macros;

// Rule numbers index the per-rule tables (macro rows, trailer numbers) only below the
// rule bound; with no bound (100000000), below this.
constexpr uint32_t MCAT_UNBOUNDED_RULES = 65536;

// Work objects of the compiler, created once and reused from rule to rule.
struct mcat_compile_scratch {
  int_stack* open_nodes;    // node numbers of the open operator nodes
  int_array* node_parent;   // per node of the rule: parent node, or 100000000
  int_array* node_opcode;
  int_array* node_count_at; // program position of the operand-count word
  int_array* node_operands;
  int_array* node_out_at;   // translation: output length before the node's "("
  int_array* term_meta;     // per term of the rule: 1 when it carries metadata
  hash_string* groups_seen; // field group names entered so far (100 buckets)
  d_string* text;           // the term being read
  d_string* field;          // the field name being read
  d_string* side;           // translation: the NOTIN operand being read
  d_string* work;           // translation: the term text being rewritten
};

// New scratch; null when no memory.
mcat_compile_scratch* new_mcat_compile_scratch(void);
// Frees the scratch; nothing for null.
void free_mcat_compile_scratch(mcat_compile_scratch* s);

// What the caller keeps for all rules of one rule set.
struct mcat_rule_build_state {
  mcat_fields* fields;           // field names of fielded terms are entered here
  mcat_rule_macros* macros;      // one dependency per macro reference
  uint32_t term_counter;         // next rule term id (runs on from rule to rule)
  // Per rule term id:
  int_array* meta_numbers;       // metadata number, else 100000000
  d_string* term_marks;          // byte: 1 quoted or numeric term, 0 existence test; in a rule
                                 // with metadata, 1 exactly for the terms that carry it
  d_string* meta_text_flags;     // byte: 1 when the term has a metadata text
  int_array* meta_text_offsets;  // offset in meta_texts, else 100000000
  d_string* meta_texts;          // metadata texts, each NUL-terminated
  uint32_t meta_texts_length;    // bytes used in meta_texts
  hash_long* u_numbers;          // rule term id -> its "_U:" number
  const char* group_names;       // comma-separated field group names, or null
  mcat_compile_scratch* scratch;
  uint32_t rule_bound;           // rules in the set; 100000000 when unknown
};

// What one call produces, overwritten on every call.
struct mcat_compiled_rule {
  int_array* program;
  uint32_t program_length;
  d_string* term_texts;          // each term's text with its NUL, packed from 0; len counts them all
  int_array* term_fields;        // per term of the rule: field id
  int_array* term_ids;           // per term of the rule: rule term id
  uint32_t term_count;
  float_array* node_weights;     // per node, when some node carries weights
  int_array* weight_types;       // per node: 0 none, 1 F, 2 weighted below, 3 NW
  uint32_t node_count;           // 0 when no node carries weights
  uint32_t only_or;              // 1 when every operator node is OR
  d_string* message;             // the failure's message, else empty
  uint32_t stop;                 // offset in the rule text where the compiler stopped
  int_array* trailers;           // per rule number: trailer number (100000000 when none)
};

// Translation outputs, given all together or not at all.
struct mcat_ruxo_outputs {
  d_string* output;     // the ruxo text, appended to
  d_string* notes;      // one line per construct the ruxo language lacks, appended to
  d_strings* no_break;  // one entry per NOTIN operand after the first, appended to
};

// New build state over the given tables (not owned) with new per-term tables and a new
// scratch; null when no memory.
mcat_rule_build_state* new_mcat_rule_build_state(mcat_fields* fields, mcat_rule_macros* macros,
                                                 const char* group_names, uint32_t rule_bound);
// Frees what new_mcat_rule_build_state made (not the field or macro table).
void free_mcat_rule_build_state(mcat_rule_build_state* b);
// New per-rule output record; null when no memory.
mcat_compiled_rule* new_mcat_compiled_rule(void);
void free_mcat_compiled_rule(mcat_compiled_rule* r);

// Compiles one rule. Returns 1, or 0 when the rule fails (message and stop position
// set) or when notes are given and hold any text at the end. With translation outputs
// the text is the expression alone (rule number 0, no head).
int32_t compile_rule_mcatrules(const char* text, mcat_rule_build_state* b, mcat_compiled_rule* out,
                               const mcat_ruxo_outputs* ruxo);

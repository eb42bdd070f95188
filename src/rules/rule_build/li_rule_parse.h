// li_rule_parse_context: the user context of the operator parser's actions.
// One per build work record: the translation sets the builder, the engine,
// the concept name, the parse mode and the rule kind before each parse and
// resets the context before each rule.
//
// The actions build li_rule_trees from the context's pool: the tree of the
// whole expression lands in result; each OR's argument list is kept in
// or_lists (in the order the ORs were reduced) and the OR itself becomes
// LI_TOP_START_RTN and the list's number.
//
// Release (free_li_rule_parse_context): reference count first; nothing for
// another owner key; at the last reference the concept name, the run context,
// the parser reference, the pool, the stacks, the OR lists and the record go;
// otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct int_stack;
struct li_builder;
struct li_builder_engine;
struct li_rule_tree;
struct li_rule_tree_pool;
struct ptr_array;
struct ptr_stack;
struct qlex_run_context;
struct qy;

// Rule kinds of the context (and trigger kinds of the programs).
enum : int32_t { LI_RULE_PLAIN = 0, LI_RULE_REMOVE_ITEM = 1, LI_RULE_UNLESS = 2 };

struct li_rule_parse_context {
  uint32_t ref_count;
  uint32_t owner;
  li_builder* builder;          // of the rule being parsed
  li_builder_engine* engine;
  qy* parser;                   // the operator parser (a reference held)
  qlex_run_context* run;        // a reference held
  int32_t parse_mode;           // 1 while a rule of a build is parsed
  int32_t pad0;
  d_string* concept_name;       // capacity 100
  int32_t rule_kind;            // LI_RULE_*
  int32_t pad1;
  li_rule_tree_pool* pool;
  li_rule_tree* result;         // the whole expression
  int32_t nb_or_lists;
  int32_t pad2;
  ptr_array* or_lists;          // li_rule_tree per OR, room for 100
  ptr_stack* tree_stack;        // flattening walk, room for 100 each
  int_stack* code_stack;
  int_stack* child_stack;
  int32_t string_arg_index;     // numbers the coreference marker records
  int32_t coref;                // string arguments in coreference form
  int32_t or_unless;            // the expression holds OR or UNLESS
  int32_t nb_string_args;
};
static_assert(offsetof(li_rule_parse_context, ref_count) == 0);
static_assert(offsetof(li_rule_parse_context, owner) == 4);
static_assert(offsetof(li_rule_parse_context, builder) == 8);
static_assert(offsetof(li_rule_parse_context, engine) == 16);
static_assert(offsetof(li_rule_parse_context, parser) == 24);
static_assert(offsetof(li_rule_parse_context, run) == 32);
static_assert(offsetof(li_rule_parse_context, parse_mode) == 40);
static_assert(offsetof(li_rule_parse_context, concept_name) == 48);
static_assert(offsetof(li_rule_parse_context, rule_kind) == 56);
static_assert(offsetof(li_rule_parse_context, pool) == 64);
static_assert(offsetof(li_rule_parse_context, result) == 72);
static_assert(offsetof(li_rule_parse_context, nb_or_lists) == 80);
static_assert(offsetof(li_rule_parse_context, or_lists) == 88);
static_assert(offsetof(li_rule_parse_context, tree_stack) == 96);
static_assert(offsetof(li_rule_parse_context, code_stack) == 104);
static_assert(offsetof(li_rule_parse_context, child_stack) == 112);
static_assert(offsetof(li_rule_parse_context, string_arg_index) == 120);
static_assert(offsetof(li_rule_parse_context, coref) == 124);
static_assert(offsetof(li_rule_parse_context, or_unless) == 128);
static_assert(offsetof(li_rule_parse_context, nb_string_args) == 132);
static_assert(sizeof(li_rule_parse_context) == 136);

// A context over the repository's operator parser (none when there is no
// repository); null when no memory.
li_rule_parse_context* new_li_rule_parse_context(void);
void free_li_rule_parse_context(li_rule_parse_context* ctx, uint32_t owner);
// Before each rule: pooled trees released, result, OR lists, parse mode and
// rule kind cleared.
void reset_li_rule_parse_context(li_rule_parse_context* ctx);
// Parses an operator expression with ctx as the actions' user context: 1 when
// it parses (the tree in ctx->result), 0 when it does not or ctx has no parser.
uint32_t parse_li_rule_parse_context(li_rule_parse_context* ctx, const char* text);
// OR list i (from 0), null beyond the count.
li_rule_tree* get_or_list_li_rule_parse_context(const li_rule_parse_context* ctx, uint32_t i);

// The number that follows a numbered operator's prefix in a token text
// ("DIST_3" gives 3 for "DIST_"); fallback when the text lacks the prefix.
int32_t operator_number_li_rule(const char* text, const char* prefix, int32_t fallback);

// ---- what the operator actions ask of the builder and the translation
// (defined with them)

// Fills tree from a quoted argument (field null or the FIELD token's text):
// the plain and the coreference translation. 1, or 0 when the argument is
// malformed.
uint32_t add_string_li_trigger(li_rule_tree* tree, const char* text, const char* field, li_builder* builder,
                               li_builder_engine* engine, li_rule_parse_context* ctx);
uint32_t add_coref_string_li_trigger(li_rule_tree* tree, const char* text, const char* field, li_builder* builder,
                                     li_builder_engine* engine, li_rule_parse_context* ctx);
// Stores the paragraph-operator flag of the build.
void set_uses_para_li_builder(li_builder* builder, int32_t value);
// The id of name in the builder's symbol alphabet, added when new.
uint32_t get_symbol_id_li_builder(li_builder* builder, const char* name);

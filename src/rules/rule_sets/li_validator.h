// li_rule_validator: checks rule texts of the ruxo rule language line by line
// before they are compiled, and collects readable syntax errors with their
// line numbers in one message text, counting them.
//
// Nothing is compiled: operator expressions are parsed with the validator's
// own parser (the operator grammar with actions ending in "_parse_tty") over
// the repository's operator lexer, whose actions build a small tree of
// checking nodes; sequence forms and quoted arguments are checked token by
// token with the validator's tokenizer.
//
// Every report appends to the message text: the message, " ", the offending
// text followed by " " when there is one, "at line:", the line number and
// "\n"; then the error count goes up by one. A validation empties both first.
//
// A validator is created once, given a tokenizer and reused; a validation
// context is created by the caller and passed to every validation. Each
// belongs to one thread at a time.
//
// Release (free_li_rule_validator, free_li_validation_context): reference
// count first; nothing for another owner key; at a count below 2 the members
// and the record go; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct fsobject;
struct hash_string;
struct int_array;
struct ptr_array;
struct qlex;
struct qlex_run_context;
struct qy;
struct tkzo_state;
struct tokenizer_o;
struct xpath_syntax;
struct li_validation_context;
struct li_validation_node;

// Kinds of the checking nodes.
enum : int32_t {
  LI_VNODE_FREE = 0,
  LI_VNODE_STRING = 1,  // a string argument, or an argument list no operator claimed yet
  LI_VNODE_AND = 2,
  LI_VNODE_OR = 3,
  LI_VNODE_DIST = 4,
  LI_VNODE_ORD = 5,
  LI_VNODE_SENT = 6,
  LI_VNODE_SENTEND = 7,
  LI_VNODE_SENTSTART = 8,
  LI_VNODE_ORDDIST = 9,
  LI_VNODE_REMOVE_ITEM = 10,
  LI_VNODE_ALIGNED = 11,
  LI_VNODE_PARA = 12,
  LI_VNODE_AFTER = 13,
  LI_VNODE_BEFORE = 14,
  LI_VNODE_NOT = 15,
  LI_VNODE_UNLESS = 16,
};

struct li_rule_validator {
  uint32_t ref_count;
  uint32_t owner;
  tokenizer_o* tokenizer;         // a reference held, or null
  qlex* lexer;                    // the operator lexer (a reference held)
  qy* parser;                     // the validator grammar over lexer, actions bound
  qlex_run_context* run;
  li_validation_node* root;       // set by the acceptance callback
  uint32_t nb_errors;
  uint32_t pad0;
  d_string* messages;             // capacity 100
  li_validation_context* context; // of the current validation
  int32_t concept_rule_mode;
  int32_t nb_context_specifiers;
  int32_t remove_item_mode;
  int32_t pad1;
  xpath_syntax* xpath;
  fsobject* field_name;           // whole-name automaton of a field name
  int_array* positions;           // its match positions (room for 10)
  // Work state of one validation.
  tkzo_state* state;              // tokenizing state of the current tokenizer, or null
  ptr_array* walk;                // explicit stack of the tree walks (room for 50)
  d_string* line;                 // the current line (capacity 1000)
  d_string* cleaned;              // the line without its comment (capacity 1000)
  d_string* token;                // the current token's text (capacity 100)
  int32_t holds_parse_repository; // a REGEX: line made this validation take a use
  int32_t pad2;
};
static_assert(offsetof(li_rule_validator, ref_count) == 0);
static_assert(offsetof(li_rule_validator, owner) == 4);
static_assert(offsetof(li_rule_validator, tokenizer) == 8);
static_assert(offsetof(li_rule_validator, lexer) == 16);
static_assert(offsetof(li_rule_validator, parser) == 24);
static_assert(offsetof(li_rule_validator, run) == 32);
static_assert(offsetof(li_rule_validator, root) == 40);
static_assert(offsetof(li_rule_validator, nb_errors) == 48);
static_assert(offsetof(li_rule_validator, messages) == 56);
static_assert(offsetof(li_rule_validator, context) == 64);
static_assert(offsetof(li_rule_validator, concept_rule_mode) == 72);
static_assert(offsetof(li_rule_validator, nb_context_specifiers) == 76);
static_assert(offsetof(li_rule_validator, remove_item_mode) == 80);
static_assert(offsetof(li_rule_validator, xpath) == 88);
static_assert(offsetof(li_rule_validator, field_name) == 96);
static_assert(offsetof(li_rule_validator, positions) == 104);
static_assert(offsetof(li_rule_validator, state) == 112);
static_assert(offsetof(li_rule_validator, walk) == 120);
static_assert(offsetof(li_rule_validator, line) == 128);
static_assert(offsetof(li_rule_validator, cleaned) == 136);
static_assert(offsetof(li_rule_validator, token) == 144);
static_assert(offsetof(li_rule_validator, holds_parse_repository) == 152);
static_assert(sizeof(li_rule_validator) == 160);

struct li_validation_context {
  uint32_t ref_count;
  uint32_t owner;
  hash_string* arguments;   // declared argument name -> index (101 buckets, ids on)
  d_string* argument_marks; // one byte per argument: '0' unused, '1' used (capacity 10)
  uint32_t nb_arguments;
  uint32_t pad0;
  d_string* scratch;        // capacity 100
  uint32_t nb_free;
  uint32_t pad1;
  ptr_array* free_nodes;    // room for 50
  uint32_t nb_used;
  uint32_t pad2;
  ptr_array* used_nodes;    // room for 50
  uint32_t line;            // number of the line being checked
  uint32_t pad3;
};
static_assert(offsetof(li_validation_context, ref_count) == 0);
static_assert(offsetof(li_validation_context, owner) == 4);
static_assert(offsetof(li_validation_context, arguments) == 8);
static_assert(offsetof(li_validation_context, argument_marks) == 16);
static_assert(offsetof(li_validation_context, nb_arguments) == 24);
static_assert(offsetof(li_validation_context, scratch) == 32);
static_assert(offsetof(li_validation_context, nb_free) == 40);
static_assert(offsetof(li_validation_context, free_nodes) == 48);
static_assert(offsetof(li_validation_context, nb_used) == 56);
static_assert(offsetof(li_validation_context, used_nodes) == 64);
static_assert(offsetof(li_validation_context, line) == 72);
static_assert(sizeof(li_validation_context) == 80);

// A checking node, pooled in the validation context.
struct li_validation_node {
  int32_t kind;                 // LI_VNODE_*
  int32_t under_and;            // set by the operator walk: an AND stands above
  li_validation_node* parent;   // null for the root
  uint32_t nb_children;
  uint32_t pad1;
  ptr_array* children;          // room for 8; in reverse text order
  int32_t n;                    // number of DIST_n and ORDDIST_n; 100000000 when none
  int32_t nb_context_specifiers;
};
static_assert(offsetof(li_validation_node, kind) == 0);
static_assert(offsetof(li_validation_node, under_and) == 4);
static_assert(offsetof(li_validation_node, parent) == 8);
static_assert(offsetof(li_validation_node, nb_children) == 16);
static_assert(offsetof(li_validation_node, children) == 24);
static_assert(offsetof(li_validation_node, n) == 32);
static_assert(offsetof(li_validation_node, nb_context_specifiers) == 36);
static_assert(sizeof(li_validation_node) == 40);

// ---- validators (host slots 2075, 2135-2137, 2128-2130)

// A validator over the repository's operator lexer (or a new one, stored in
// the repository when one exists); null when no memory or when its grammar or
// field-name pattern does not build.
li_rule_validator* new_li_rule_validator(void);
// Releases the validator: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_li_rule_validator(li_rule_validator* v, uint32_t owner);
// Makes t the tokenizer validator v checks rule texts with: a reference is
// taken on t when its owner key is 0 and the tokenizer held before is released.
// null removes it (validations then report "syntax error: no tokenizer set").
// Returns 1, also for a null v.
int32_t set_tokenizer_li_rule_validator(li_rule_validator* v, tokenizer_o* t);
// Loads the tokenizer file at path and stores it with a reference; 1. A file
// that does not load (its loader reports) leaves the tokenizer as it was.
int32_t load_tokenizer_li_rule_validator(li_rule_validator* v, const char* path);
// Forgets the outcome of the last validation: empties validator v's message
// text and sets its error count to 0. Nothing for null.
void clear_messages_li_rule_validator(li_rule_validator* v);
// How many syntax errors validator v found in its last validation (each has
// its line in the message text); 0 for a null validator.
uint32_t get_nb_errors_li_rule_validator(li_rule_validator* v);
// The message text of validator v's last validation: one line per error, the
// message, the offending text when there is one and "at line:" with the line
// number; "" when there was none or for a null validator. Owned by v and
// valid until its next validation.
const char* get_messages_li_rule_validator(li_rule_validator* v);

// ---- validation contexts (host slots 2076, 2165, 2166)

// A new validation context (empty argument table, count 0, owner key 0) for
// validation calls, reused from call to call; released with
// free_li_validation_context. Null when no memory.
li_validation_context* new_li_validation_context(void);
// Releases the context: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_li_validation_context(li_validation_context* c, uint32_t owner);
// Empties validation context c: its table of declared arguments and its work
// strings, the argument count becoming 0, ready for the next rule file.
// Nothing for null.
void clear_li_validation_context(li_validation_context* c);

// ---- validations (host slots 2131-2134); each returns 0, the outcome is in
// the error count and the message text

// Checks every line of text (lines cut at line feeds, carriage returns
// dropped), each of the form TYPE:body with TYPE one of the rule kinds such as
// CONCEPT_RULE, PREDICATE_RULE, CONCEPT, REMOVE_ITEM or ACTIVATE, with the
// validator's tokenizer and context c; v's error count and message text then
// hold the outcome (null text counts as ""). Returns 0. Without a tokenizer one
// error "syntax error: no tokenizer set" is recorded; a null c checks nothing.
int32_t validate_text_li_rule_validator(li_rule_validator* v, const char* text, li_validation_context* c);
// Checks every line of the file at path, each of the form TYPE:body, with the
// validator's tokenizer and the context c; the validator's error count and message
// text then hold the outcome (an empty file has no lines). Returns 0. A file that
// cannot be read is reported "Unable to open %s." (code 0) and leaves the messages
// as they were.
int32_t validate_file_li_rule_validator(li_rule_validator* v, const char* path, li_validation_context* c);
// Checks every line of text, each of the form TYPE:name:body or TYPE:name(args):body
// as in a rule file, with the validator's tokenizer and the context c: the concept
// name must be one token and is dropped before the body's check. The validator's
// error count and message text then hold the outcome. Returns 0.
int32_t validate_named_text_li_rule_validator(li_rule_validator* v, const char* text, li_validation_context* c);
// Checks every line of the file at path, each of the form TYPE:name:body or
// TYPE:name(args):body as in a rule file, with the validator's tokenizer and the
// context c: the concept name must be one token and is dropped before the body's
// check. The validator's error count and message text then hold the outcome. Returns
// 0. A file that cannot be read is reported "Unable to open %s." (code 0) and leaves
// the messages as they were.
int32_t validate_named_file_li_rule_validator(li_rule_validator* v, const char* path, li_validation_context* c);

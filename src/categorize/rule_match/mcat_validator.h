// The rule validator: decides whether the expression of one categorization
// rule is well formed before anything is built from it.
//
// A validator parses with a parser that the toolkit builds at run time from
// the lexer table and grammar below (mcat_validator_grammar.cpp), builds a
// small tree of operator and term nodes through the grammar's named actions,
// then runs up to four checks over it: operand counts (structure), the
// placement of NOT, one field per proximity operator, and the syntax of XML
// field names. The full validator runs all four; the lenient one only the NOT
// and XML field checks.
//
// A validator is built once and reused; the caller's work context holds the
// per-validation state (a pool of nodes, the working copy of the text, the
// field table). Nodes taken during a validation all return to the pool's free
// list before it ends, so the used count is 0 between validations.
//
// Nothing goes to the error reporter: a rejection is a result of 0 with the
// reason in the validator's message, or an empty message when the parse, the
// structure check or the single-field check refused the expression.
//
// Every check walks the tree with an explicit stack, so the nesting depth of
// an expression is bounded by memory only, never by the caller's stack.
//
// A validator and a work context each serve one validation at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct fsobject;
struct hash_string;
struct int_array;
struct ptr_array;
struct qlex_run_context;
struct qy;
struct xpath_syntax;

// Node types.
enum : uint32_t {
  MCAT_VNODE_UNKNOWN = 0,  // an operand list whose operator is not yet known
  MCAT_VNODE_TERM = 1,
  MCAT_VNODE_AND = 2,
  MCAT_VNODE_OR = 3,
  MCAT_VNODE_NOT = 4,
  MCAT_VNODE_MIN = 5,
  MCAT_VNODE_MINOC = 6,
  MCAT_VNODE_MAXOC = 7,
  MCAT_VNODE_DIST = 8,
  MCAT_VNODE_START = 9,
  MCAT_VNODE_END = 10,
  MCAT_VNODE_ORD = 11,
  MCAT_VNODE_SENT = 12,
  MCAT_VNODE_PAR = 13,
  MCAT_VNODE_ORDDIST = 14,
  MCAT_VNODE_MAXSENT = 15,
  MCAT_VNODE_MAXPAR = 16,
  MCAT_VNODE_PARPOS = 17,
  MCAT_VNODE_NOTIN = 18,
  MCAT_VNODE_NOTINSENT = 19,
  MCAT_VNODE_NOTINPAR = 20,
  MCAT_VNODE_NOTINDIST = 21,
};

struct mcat_rule_validator {
  qy* parser;                   // built over its own lexer, actions and acceptance bound
  uint32_t check_arity;         // run the structure check
  uint32_t check_not;           // run the NOT placement check
  uint32_t check_single_field;  // run the single-field check
  uint32_t check_xml_fields;    // run the XML field check
  d_string* message;            // reason of the last rejection, or empty (capacity 100)
  xpath_syntax* xpath;          // checker of field names that begin with "/"
  fsobject* xml_name;           // automaton of the XML field-name pattern
  int_array* matches;           // (start, end) pairs of the name search (size 10)
};
static_assert(sizeof(mcat_rule_validator) == 56);
static_assert(offsetof(mcat_rule_validator, parser) == 0);
static_assert(offsetof(mcat_rule_validator, check_arity) == 8);
static_assert(offsetof(mcat_rule_validator, check_not) == 12);
static_assert(offsetof(mcat_rule_validator, check_single_field) == 16);
static_assert(offsetof(mcat_rule_validator, check_xml_fields) == 20);
static_assert(offsetof(mcat_rule_validator, message) == 24);
static_assert(offsetof(mcat_rule_validator, xpath) == 32);
static_assert(offsetof(mcat_rule_validator, xml_name) == 40);
static_assert(offsetof(mcat_rule_validator, matches) == 48);

struct mcat_rule_validator_context {
  qlex_run_context* run;     // the parser's per-caller state
  uint32_t free_count;       // nodes ready for reuse
  ptr_array* free_list;      // a stack (capacity 32)
  uint32_t used_count;       // nodes handed out during the current validation
  ptr_array* used_list;      // (capacity 32)
  d_string* text;            // working copy of the expression (capacity 256)
  hash_string* fields;       // field name -> field id, for the current validation
  uint32_t field_counter;    // next field id
};
static_assert(sizeof(mcat_rule_validator_context) == 64);
static_assert(offsetof(mcat_rule_validator_context, run) == 0);
static_assert(offsetof(mcat_rule_validator_context, free_count) == 8);
static_assert(offsetof(mcat_rule_validator_context, free_list) == 16);
static_assert(offsetof(mcat_rule_validator_context, used_count) == 24);
static_assert(offsetof(mcat_rule_validator_context, used_list) == 32);
static_assert(offsetof(mcat_rule_validator_context, text) == 40);
static_assert(offsetof(mcat_rule_validator_context, fields) == 48);
static_assert(offsetof(mcat_rule_validator_context, field_counter) == 56);

struct mcat_rule_validator_node {
  uint32_t type;                     // MCAT_VNODE_*
  mcat_rule_validator_node* parent;  // null for the root
  uint32_t count;                    // operands
  ptr_array* operands;               // in text order (capacity 8)
  int32_t number;                    // n of MIN_n, DIST_n, ...; 100000000 when none
  uint32_t field_id;                 // term nodes
  d_string* field_name;              // fielded terms: the FIELD text; else empty (capacity 50)
};
static_assert(sizeof(mcat_rule_validator_node) == 48);
static_assert(offsetof(mcat_rule_validator_node, type) == 0);
static_assert(offsetof(mcat_rule_validator_node, parent) == 8);
static_assert(offsetof(mcat_rule_validator_node, count) == 16);
static_assert(offsetof(mcat_rule_validator_node, operands) == 24);
static_assert(offsetof(mcat_rule_validator_node, number) == 32);
static_assert(offsetof(mcat_rule_validator_node, field_id) == 36);
static_assert(offsetof(mcat_rule_validator_node, field_name) == 40);

// ---- validators

// The full validator (all four checks on); null when no memory or when the
// lexer, the grammar or the name pattern does not build.
mcat_rule_validator* new_mcat_rule_validator(void);
// A new lenient rule validator, for check_rule_line_validated_mcatobj: it
// checks only the placement of NOT and the syntax of XML field names, not the
// operand counts nor one field per proximity operator. Free it with
// free_mcat_rule_validator. Null when no memory or when its parser or name
// pattern cannot be built.
mcat_rule_validator* new_lenient_mcat_rule_validator(void);
// Releases the parser, the XPath checker and the name automaton (owner 0), the
// match list, the message and the record. Nothing for null.
void free_mcat_rule_validator(mcat_rule_validator* v);

// ---- work contexts

// A new work context for rule validation (node pool, field table, text), to be
// passed with a validator to check_rule_line_validated_mcatobj and reused line
// after line by one caller at a time. Free it with
// free_mcat_rule_validator_context. Null when no memory.
mcat_rule_validator_context* new_mcat_rule_validator_context(void);
// Releases the field table, the text, the used list, every pooled node, the
// free list, the run context and the record. Nothing for null.
void free_mcat_rule_validator_context(mcat_rule_validator_context* c);

// ---- validating

// 1 when the NUL-terminated expression is valid, 0 when it is rejected (the
// reason then in v->message, or the message empty). The caller's text is not
// changed. 0 with an empty message for a null argument.
uint32_t check_rule_mcat_rule_validator(mcat_rule_validator* v, mcat_rule_validator_context* c,
                                        const char* expression);

// The validator's lexer table (46 rows) and grammar (34 lines).
extern const char* const MCAT_VALIDATOR_LEXER_TABLE;
extern const char* const MCAT_VALIDATOR_GRAMMAR;
// The XML field-name pattern.
extern const char* const MCAT_VALIDATOR_XML_NAME_PATTERN;

// Bsearch parse trees for the host: the tree-building bsearch parser, the
// node record and its pool, the node operations and the canonical writer.
//
// Node kinds: 0 list under construction, 1 term, 2 boolean term, then the
// operators 3 AND, 4 OR, 5 NOT, 6 MIN, 7 MINOC, 8 DIST, 9 NOTDIST, 10 ORD,
// 11 ORDDIST, 12 START, 13 END, 14 NOTIN, 15 SENT, 16 NOTSENT, 17 PAR,
// 18 NOTPAR. MIN, MINOC, DIST, NOTDIST, ORDDIST, START and END carry a number.
//
// A term keeps its text twice: raw, as written between the delimiters with
// its escape pairs, and plain, with every backslash dropped and the byte after
// it taken literally. The writer puts every term in double quotes.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "search/query/languages/expr_parser.h"

struct d_string;
struct ptr_array;

enum : int32_t {
  BSEARCH_LIST = 0,
  BSEARCH_TERM = 1,
  BSEARCH_BOOLEAN_TERM = 2,
  BSEARCH_AND = 3,
  BSEARCH_OR = 4,
  BSEARCH_NOT = 5,
  BSEARCH_MIN = 6,
  BSEARCH_MINOC = 7,
  BSEARCH_DIST = 8,
  BSEARCH_NOTDIST = 9,
  BSEARCH_ORD = 10,
  BSEARCH_ORDDIST = 11,
  BSEARCH_START = 12,
  BSEARCH_END = 13,
  BSEARCH_NOTIN = 14,
  BSEARCH_SENT = 15,
  BSEARCH_NOTSENT = 16,
  BSEARCH_PAR = 17,
  BSEARCH_NOTPAR = 18,
};

struct bsearch_node {
  int32_t kind;
  d_string* raw_text;  // capacity 32
  d_string* text;      // capacity 32
  d_string* field;     // capacity 16; empty for an unfielded term
  int32_t number;      // 100000000 when none
  uint32_t child_count;
  ptr_array* children;  // 32 at creation
};
static_assert(sizeof(bsearch_node) == 48);
static_assert(offsetof(bsearch_node, raw_text) == 8);
static_assert(offsetof(bsearch_node, text) == 16);
static_assert(offsetof(bsearch_node, field) == 24);
static_assert(offsetof(bsearch_node, number) == 32);
static_assert(offsetof(bsearch_node, child_count) == 36);
static_assert(offsetof(bsearch_node, children) == 40);

// A new parser of bsearch query texts that builds a tree of bsearch nodes; free it with
// free_expr_parser. One parser serves one thread at a time. Null when it cannot be built
// (no memory).
expr_parser* new_bsearch_parser(void);

// ---- pool

// Frees every free node (children array, three strings, record), then the pool.
void free_bsearch_node_pool(node_pool* pool);
// The last free node, or a new one, in its reset state; null when no memory.
bsearch_node* take_bsearch_node(node_pool* pool);
// Resets node alone (its children are dropped from it, not given back) and gives it back
// to pool for reuse; when the pool's free list cannot grow the node is freed at once.
// Release the children first with release_bsearch_tree if they are to be reused. Nothing
// for a null node.
void release_bsearch_node(node_pool* pool, bsearch_node* node);
// Gives node back to pool for reuse, with every node under it reached through operator
// nodes (kinds 3 to 18); nodes that the pool's free list cannot take are freed at once.
// The tree must not be used afterwards. Nothing for a null node.
void release_bsearch_tree(node_pool* pool, bsearch_node* node);
// Resets the bsearch node in place: kind 0 (list under construction), empty raw text,
// text and field, number 100000000 and no children (the former children are dropped from
// the list, not given back: release them first if they are to be reused). node must not
// be null.
void reset_bsearch_node(bsearch_node* node);
// A copy of node taken from pool: kind, raw text (the plain text derived again
// from it), field and number. With deep non-zero every node beneath is copied
// too; with deep 0 the copy's children are node's own child nodes, shared and
// not copied (give the copy back with release_bsearch_node, not
// release_bsearch_tree). Null for a null node or when no memory, with nothing
// left taken.
bsearch_node* copy_bsearch_tree(bsearch_node* node, int32_t deep, node_pool* pool);

// ---- members

// The bsearch node's kind: 0 list under construction, 1 term, 2 boolean term,
// 3 to 18 the operators AND .. NOTPAR (BSEARCH_*).
int32_t get_kind_bsearch_node(bsearch_node* node);
// Sets the bsearch node's kind (BSEARCH_*, 0 to 18) to kind, unchecked; its
// texts, field, number and children stay.
void set_kind_bsearch_node(bsearch_node* node, int32_t kind);
// The field name a bsearch term is restricted to ("" when none). The node owns
// the text; it stays valid until the node changes or goes back to its pool.
const char* get_field_bsearch_node(bsearch_node* node);
// Sets the field name a bsearch term is restricted to, copying field (not
// null; "" for none). Unchanged when memory runs out.
void set_field_bsearch_node(bsearch_node* node, const char* field);
// The number a MIN, MINOC, DIST, NOTDIST, ORDDIST, START or END node carries;
// 100000000 when it has none.
int32_t get_number_bsearch_node(bsearch_node* node);
// Sets the number a bsearch operator node carries (its distance, count or
// position); any kind takes it, only the kinds with a number write it.
void set_number_bsearch_node(bsearch_node* node, int32_t number);
// The bsearch term's plain text: the raw text with every backslash dropped and
// the byte after it taken literally. The node owns the text; it stays valid
// until the node changes or goes back to its pool.
const char* get_text_bsearch_node(bsearch_node* node);
// The bsearch term's raw text, as written between its delimiters with its
// backslash escapes. The node owns the text; it stays valid until the node
// changes or goes back to its pool.
const char* get_raw_text_bsearch_node(bsearch_node* node);
// Sets the text; the raw text gets a backslash before every double quote,
// brace, asterisk and caret (a backslash is kept as it is).
void set_text_bsearch_node(bsearch_node* node, const char* text);
// Sets the raw text; the text drops every backslash, keeping the byte after
// it (a final backslash is dropped).
void set_raw_text_bsearch_node(bsearch_node* node, const char* raw_text);
// The number of children (operands) of the bsearch node: 0 for a term. node must not be
// null.
uint32_t get_child_count_bsearch_node(bsearch_node* node);
// Appends child as the last operand of the bsearch operator node; node then holds child,
// which goes back to the pool with node's tree. Nothing is added when the child list
// cannot grow (no memory). node must not be null.
void add_child_bsearch_node(bsearch_node* node, bsearch_node* child);
// Child index (from 0, in text order) of the bsearch node, still held by node (do not
// give it back on its own); null when index is at or past the child count. node must not
// be null.
bsearch_node* get_child_bsearch_node(bsearch_node* node, uint32_t index);
// 1 when the bsearch node is a term: kind 1 (word term) or 2 (boolean term); 0 for a list
// or an operator. node must not be null.
int32_t is_term_bsearch_node(bsearch_node* node);
// 1 when node is an operator node of the bsearch tree (kinds 3 to 18: AND, OR, NOT, the
// MIN, distance, order, start and end, NOTIN, sentence and paragraph operators), whose
// children are its operands; 0 for a list, term or boolean term node and for null.
int32_t is_operator_bsearch_node(bsearch_node* node);
// 1 when the bsearch node's kind carries a number (MIN, MINOC, DIST, NOTDIST, ORDDIST,
// START, END: a count, distance or position), 0 for the other kinds. node must not be
// null.
int32_t has_number_bsearch_node(bsearch_node* node);
// The name of the bsearch operator node's kind: "AND", "OR", "NOT", "MIN", "MINOC",
// "DIST", "NOTDIST", "ORD", "ORDDIST", "START", "END", "NOTIN", "SENT", "NOTSENT", "PAR"
// or "NOTPAR" for kinds 3 to 18 (a static text); null for a term, a list or a null node.
const char* get_operator_name_bsearch_node(bsearch_node* node);

// ---- whole trees

// Writes the tree under node into out (emptied first) as canonical bsearch text: a term
// as "raw text" (prefixed _field: for a fielded term, _field= for a boolean one), an
// operator as (NAME,child,...) with _number after the name when it carries one. Returns
// out's text (owned by out); "" when no memory. out must not be null.
const char* write_bsearch_tree(bsearch_node* node, d_string* out);
// Makes node an OR of its former self (a shallow copy) and further, node
// keeping its identity; an OR only gains further.
void add_alternative_bsearch_node(bsearch_node* node, bsearch_node* further, node_pool* pool);
// Sets the field of node when a term, else of every term (kind 1) beneath its operators.
void set_field_bsearch_tree(bsearch_node* node, const char* field);
// Calls fn(term, arg) for node when a term (kind 1 or 2), else for every term
// beneath its operator nodes, in text order.
void for_each_term_bsearch_tree(bsearch_node* node, void (*fn)(bsearch_node*, void*), void* arg);

// ---- for the other tree languages

// An exact copy of the whole tree (both texts as they are); null when no
// memory, with nothing left taken.
bsearch_node* clone_bsearch_tree(bsearch_node* node, node_pool* pool);

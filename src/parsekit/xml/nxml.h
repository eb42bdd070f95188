// nxml: the engine's light XML reader. A lexer table and an LR grammar of the
// parser toolkit read an XML text into an attr_tree of elements, attributes
// and character data; the accessors answer questions about that tree by node,
// and the element search finds elements by name and attribute value.
//
// The tree: the root "Top" (id 0) has the top element as its only child. A
// node's kind word is 0 for an element, 4 character data, 5 a character
// reference, 6 CDATA text (4, 5 and 6 are all "text"); a text node holds its
// bytes as numbered string 1 and the input offset at which they start as its
// value; elements keep value 0. Attributes are the node's named strings, in
// the order first set. Children are stored in reverse document order (the
// grammar's content rules are right-recursive); every operation that takes a
// child index counts in document order, except find_child_nxml_doc, which
// scans the stored order and so finds the last match in document order.
//
// What is read: before the top element white space, comments, processing
// instructions, a document type declaration and byte-order marks are skipped;
// "<?xml" yields version, then optionally encoding, then optionally
// standalone, in this order. Names are runs of letters, digits and . - _ : ;
// \ , + ( ). Attribute values are taken as written. Content text is kept as
// written (no reference is decoded); CDATA sections become CDATA nodes; white
// space right after an end tag, an empty tag or a comment in content is
// dropped. The lexer, the tree grammar and the event grammar (nxml_events.h)
// are built once by init_nxml and shared by every parse.
//
// Parse errors are not reported: the parse returns 0 and the error stays in
// the parser context's run context (get_parse_error_nxml_parser). The start
// count and the cache are process-wide and unlocked: init_nxml and
// release_nxml run before and after concurrent use. A document and a parser
// context belong to one caller at a time; each thread parses with its own.
//
// Release rule (free_nxml_doc, free_nxml_parser, release_nxml_parsers):
// nothing for another owner; the last reference frees the record.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct attr_node;
struct attr_tree;
struct d_string;
struct d_strings;
struct ptr_array;
struct qlex;
struct qy;
struct qy_context;

// Node kinds of the element tree.
enum : uint32_t { NXML_ELEMENT = 0, NXML_CHARDATA = 4, NXML_REFERENCE = 5, NXML_CDATA = 6 };
// The numbered string of a text node that holds its bytes.
constexpr uint32_t NXML_TEXT_KEY = 1;

struct nxml_parser;

struct nxml_doc {
  uint32_t refcount;
  int32_t owner;
  d_string* version;     // as written in the declaration; empty when absent
  d_string* encoding;
  d_string* standalone;
  attr_tree* tree;       // paths and unique paths off
  nxml_parser* parser;   // context of the last parse (not owned)
};
static_assert(sizeof(nxml_doc) == 48);
static_assert(offsetof(nxml_doc, version) == 8);
static_assert(offsetof(nxml_doc, encoding) == 16);
static_assert(offsetof(nxml_doc, standalone) == 24);
static_assert(offsetof(nxml_doc, tree) == 32);
static_assert(offsetof(nxml_doc, parser) == 40);

struct nxml_parser {
  uint32_t refcount;
  int32_t owner;
  qy_context* context;     // its run context holds the last parse error
  d_strings* attributes;   // name, value, name, value, ... of the tag being read
  uint32_t attribute_count;  // strings on the stack
  uint32_t cdata_limit;      // 0: none; else CDATA texts are cut to this many bytes
  d_string* scratch1;
  d_string* scratch2;
  d_string* pending;         // pending CDATA text, or null (a CDATA section is
  attr_node* pending_node;   // assembled at once: these stay empty)
};
static_assert(sizeof(nxml_parser) == 64);
static_assert(offsetof(nxml_parser, context) == 8);
static_assert(offsetof(nxml_parser, attributes) == 16);
static_assert(offsetof(nxml_parser, attribute_count) == 24);
static_assert(offsetof(nxml_parser, cdata_limit) == 28);
static_assert(offsetof(nxml_parser, scratch1) == 32);
static_assert(offsetof(nxml_parser, scratch2) == 40);
static_assert(offsetof(nxml_parser, pending) == 48);
static_assert(offsetof(nxml_parser, pending_node) == 56);

// The process-wide cache: the XML lexer and the two grammars over it.
struct nxml_parsers {
  uint32_t refcount;
  int32_t owner;
  qlex* lexer;
  qy* tree;
  qy* events;
};
static_assert(sizeof(nxml_parsers) == 32);
static_assert(offsetof(nxml_parsers, lexer) == 8);
static_assert(offsetof(nxml_parsers, tree) == 16);
static_assert(offsetof(nxml_parsers, events) == 24);

// ---- the layer

// Starts the XML reader layer: the first call (while no start is counted) builds the shared XML
// lexer and tree and event grammars that every parse uses; every call counts one start, to be
// matched by one release_nxml. Always returns 1, even when building failed (parses then return
// 0). Not locked: call it before parsing starts on other threads.
uint32_t init_nxml(void);
// 0 when not started; else the count goes down (at 0 the cache is released). 1.
uint32_t release_nxml(void);
// Returns the process-wide cache of the XML lexer and its tree and event
// grammars, still owned by the layer (do not release it), or null before
// init_nxml or after the last release_nxml. Reports nothing.
nxml_parsers* get_nxml_parsers(void);
// Creates an empty cache record (no lexer, no grammar; count 0, owner 0) that
// is not made the process's cache. The caller frees it with
// release_nxml_parsers under key 0. Returns null when memory runs out.
nxml_parsers* new_nxml_parsers(void);
// Releases one hold on the cache record p under the owner key owner. Nothing
// happens for a null p or a key that is not its owner; a count greater than 1
// drops by one; otherwise the lexer, both grammars and the record are freed.
void release_nxml_parsers(nxml_parsers* p, int32_t owner);

// ---- constructors (count 0; null when the text does not build)

// The XML lexer from its table text.
qlex* build_lexer_nxml(qy_context* ctx);
// The tree grammar over the cached lexer (built, and stored in the cache when
// one exists, when missing), its actions bound; stored in the cache too.
qy* build_tree_parser_nxml(qy_context* ctx);
// The event grammar the same way (not stored: init_nxml stores it).
qy* build_event_parser_nxml(qy_context* ctx);

// ---- records

// Returns a new empty XML document for parse_str_nxml_doc and parse_file_nxml_doc: its tree
// holds only the root "Top", and its version, encoding and standalone texts are empty. Count 0,
// owner 0; the caller frees it with free_nxml_doc under key 0. Null when no memory.
nxml_doc* new_nxml_doc(void);
// Creates a parser context (count 0, owner 0) for parse_str_nxml_doc and the
// event parses: it holds the last parse's error, the attribute stack and the
// CDATA limit (none). One thread parses with one context at a time. The caller
// frees it with free_nxml_parser under key 0. Returns null when memory runs
// out.
nxml_parser* new_nxml_parser(void);
// Releases the document: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_nxml_doc(nxml_doc* doc, int32_t owner);
// Releases the parser: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_nxml_parser(nxml_parser* parser, int32_t owner);
// Empties the tree to its root and the three strings; resets the parser
// context of the last parse.
void reset_nxml_doc(nxml_doc* doc);
// Clears the parser context's working state: both scratch strings, the
// attribute stack and any pending CDATA text. The last parse's error and the
// CDATA limit are kept. Nothing for a null parser; every parse does this
// itself.
void reset_nxml_parser(nxml_parser* parser);
// Cuts every later CDATA text to limit bytes (0: no limit). Nothing for null.
void set_cdata_limit_nxml_parser(nxml_parser* parser, uint32_t limit);

// ---- parsing

// 1 when the whole text was read into doc (its earlier content replaced);
// 0 after a lexer error, a grammar error or a start and end tag that differ
// (the document then holds what was built so far).
uint32_t parse_str_nxml_doc(nxml_doc* doc, const char* text, nxml_parser* parser);
// Reads the whole file at path and parses its bytes as XML into doc, replacing doc's earlier
// content, with the parser context parser. Returns 1 when the whole text was read; 0 when doc,
// path or parser is null (nothing reported); 0 after the report (code 0) "%s: cannot open file"
// or "%s: empty file, no XML document", naming path, when the file cannot be opened or is empty
// (doc then unchanged); 0 when the text does not parse (doc then holds what was built so far;
// the error is kept in parser's context, read with get_parse_error_nxml_parser).
uint32_t parse_file_nxml_doc(nxml_doc* doc, const char* path, nxml_parser* parser);
// 1 and out = the last parse's error text ("Lexer parse error.  Showing
// string from parse error point:\n\n%s" or "Grammar parse error:\n\n%s"); 0
// when the last parse had none.
uint32_t get_parse_error_nxml_parser(d_string* out, nxml_parser* parser);

// ---- the tree (child indexes count in document order from 0; null: none)

// Returns the top element of the parsed document doc, the only child of the tree's root "Top";
// it belongs to doc's tree and stays valid until doc is parsed again, reset or freed. Null when
// doc is null or the root does not have exactly one child (before a successful parse, say).
attr_node* get_top_element_nxml_doc(nxml_doc* doc);
// Returns how many children of node (a node of a parsed document) are text:
// character data, character references and CDATA. doc is not used and may be
// null; 0 for a null node.
uint32_t get_nb_text_children_nxml_doc(nxml_doc* doc, attr_node* node);
// Returns how many children of any kind (elements and text) node has; valid
// child indexes run from 0 to that count less one. doc is not used and may be
// null; 0 for a null node.
uint32_t get_nb_children_nxml_doc(nxml_doc* doc, attr_node* node);
// Returns how many children of node are elements (text children not counted);
// the element-child operations take k from 0 to that count less one. doc is
// not used and may be null; 0 for a null node.
uint32_t get_nb_element_children_nxml_doc(nxml_doc* doc, attr_node* node);
// The child of any kind.
attr_node* get_child_nxml_doc(nxml_doc* doc, attr_node* node, uint32_t index);
// The child's position when it is text, else 100000000.
uint32_t get_child_position_nxml_doc(nxml_doc* doc, attr_node* node, uint32_t index);
// Returns child number index of node (from 0, document order, text children
// counted) when that child is an element; null when it is text, when index is
// at or past the child count, or for a null node. The node stays the
// document's. doc is not used and may be null.
attr_node* get_child_element_nxml_doc(nxml_doc* doc, attr_node* node, uint32_t index);
// Returns element child number k of node (from 0, document order, text
// children not counted), still owned by the document; null when node has no
// such child or is null. doc is not used and may be null.
attr_node* get_element_child_nxml_doc(nxml_doc* doc, attr_node* node, uint32_t k);
// Returns the kind of child number index of node (from 0, document order):
// 1 for text (character data, reference or CDATA), 2 for an element, 0 when
// there is no such child or node is null. doc is not used and may be null.
uint32_t get_child_kind_nxml_doc(nxml_doc* doc, attr_node* node, uint32_t index);
// Returns the child of node whose name equals name exactly; when several
// match, the last one in document order. Null when none matches or node or
// name is null. The node stays the document's; doc is not used and may be
// null.
attr_node* find_child_nxml_doc(nxml_doc* doc, attr_node* node, const char* name);
// Copies into out the text of child number index of node (from 0, document
// order) when that child is text, as written (references not decoded), and
// returns 1. Returns 0, out unchanged, when the child is an element, does not
// exist, or out or node is null. doc is not used and may be null.
uint32_t get_child_text_nxml_doc(d_string* out, nxml_doc* doc, attr_node* node, uint32_t index);
// Copies into out the text of the k-th text child (from 0, in document order, element children
// not counted) of node, as written (references not decoded), and returns 1. Returns 0, out
// unchanged, when node has fewer than k + 1 text children or out or node is null. doc is not
// used and may be null.
uint32_t get_text_child_nxml_doc(d_string* out, nxml_doc* doc, attr_node* node, uint32_t k);
// Copies into out the name of the k-th element child (from 0, in document order, text children
// not counted) of node and returns 1. Returns 0, out unchanged, when node has fewer than k + 1
// element children, that child's name is empty, or out or node is null. doc is not used and may
// be null.
uint32_t get_element_child_name_nxml_doc(d_string* out, nxml_doc* doc, attr_node* node, uint32_t k);
// Copies into out the encoding name written in the parsed document's XML
// declaration and returns 1; returns 0, out unchanged, when the declaration
// gave none, or out or doc is null.
uint32_t get_encoding_nxml_doc(d_string* out, nxml_doc* doc);
// Copies into out the standalone value written in the parsed document's XML
// declaration ("yes" or "no" as written) and returns 1; returns 0, out
// unchanged, when the declaration gave none, or out or doc is null.
uint32_t get_standalone_nxml_doc(d_string* out, nxml_doc* doc);
// Copies into out the version written in the parsed document's XML
// declaration (such as "1.0") and returns 1; returns 0, out unchanged, when
// the document had no declaration, or out or doc is null.
uint32_t get_version_nxml_doc(d_string* out, nxml_doc* doc);

// ---- nodes

// Copies the tag name of the element node into out and returns 1; returns 0,
// out unchanged, for a text node (it has no name) or a null out or node.
uint32_t get_name_nxml_node(d_string* out, attr_node* node);
// Copies into out the value, as written, of the attribute called name (exact
// case) of the element node and returns 1; returns 0 when node has no such
// attribute, or out, node or name is null.
uint32_t get_attribute_nxml_node(d_string* out, attr_node* node, const char* name);
// Copies into out the name of attribute number i (from 0, in the order the
// tag gives them) of the element node and returns 1; returns 0 when i is at or
// past the attribute count, or out or node is null.
uint32_t get_attribute_name_nxml_node(d_string* out, attr_node* node, uint32_t i);
// Copies into out the value, as written, of attribute number i (from 0, in the
// order the tag gives them) of the element node and returns 1; returns 0 when
// i is at or past the attribute count, or out or node is null.
uint32_t get_attribute_value_nxml_node(d_string* out, attr_node* node, uint32_t i);
// Returns the kind of node: 1 for text (character data, a character reference
// or CDATA), 2 for an element (the root "Top" included), 0 for null.
uint32_t get_kind_nxml_node(attr_node* node);
// Returns the number of attributes of the element node (0 for a text node or
// a null node); get_attribute_name_nxml_node and get_attribute_value_nxml_node
// take indexes from 0 to that count less one.
uint32_t get_nb_attributes_nxml_node(attr_node* node);

// ---- searching

// 1 when an element named name exists (with the attribute, or the attribute
// with exactly that value, when given). Depth first in document order from
// the top element; an element named name that fails the attribute test is
// passed over with its subtree.
uint32_t find_element_nxml_doc(nxml_doc* doc, const char* name, const char* attribute, const char* value);
// Appends to list from *count on, depth first in document order from start,
// every element named name; *count advances. Nothing without a start.
void collect_elements_nxml_doc(ptr_array* list, uint32_t* count, const char* name, nxml_doc* doc,
                               attr_node* start);
// Appends, for each child of node in document order, the child when it is an
// element (followed by its own children the same way) or null for text;
// returns the count.
uint32_t collect_all_elements_nxml_doc(ptr_array* list, uint32_t* count, attr_node* node, nxml_doc* doc);

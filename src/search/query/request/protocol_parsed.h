// qix_protocol_parsed_obj: one parsed index request.
//
// The request language's actions fill it while a line is parsed; request
// preparation and the reply writer read it. Requests of simple shape (PING,
// GETDOC, ISEARCH, CSEARCH, RELDOC, the "MORE " prefix) land in plain fields;
// the searches with clauses (FSEARCH, BSEARCH, QASEARCH) land in the request
// tree, whose root "Top" gets one child "query" (attribute TYPE: the keyword as
// written) holding a node per clause; an ISEARCH leaves a bare child
// "ISEARCH". Lists are chains: the node of the first value holds its
// attribute, the next value's node is its child, and so on; a reader walks a
// chain depth first. Several children of one node may share a name, so the
// tree has unique paths off; every node under "Top" has its path, made when
// the request's node is attached.
//
// Numbers taken from a request are signed 32-bit decimals: digits beyond the
// range stop at 2147483647 (-2147483648 below), a text that is not a number
// counts 0. Numbers the tree keeps are written back with "%d".
//
// Clearing empties the tree to its root and resets every field except the
// request text, which the serving code overwrites after each good parse. A
// line that fails to parse may leave the record partly filled; the next clear
// empties it. One record per query execution context, used by one thread at
// a time; nothing here is locked.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct attr_tree;
struct d_string;
struct d_strings;
struct int_array;

struct qix_protocol_parsed_obj {
  d_string* request;             // the line as received; kept by clearing
  attr_tree* tree;               // the request tree; root "Top" only after clearing
  d_string* url;                 // GETDOC argument
  int32_t getdoc;                // 1 for GETDOC
  uint32_t pad0;
  d_string* isearch_terms;       // ISEARCH TERMS text
  int32_t isearch;               // 1 for ISEARCH
  int32_t csearch;               // 1 for CSEARCH
  int32_t max_entities;          // CSEARCH MAX_ENTITIES; 100000000
  int32_t max_concepts;          // CSEARCH MAX_CONCEPTS; 100000000
  int32_t concept_query_kind;    // 0 a bsearch expression (BQUERY), 1 a simple query (SQUERY)
  uint32_t pad1;
  d_string* concept_query;       // the CSEARCH query text
  d_strings* concept_set;        // CONCEPT_SET names in request order
  int32_t reldoc;                // 1 for RELDOC
  int32_t bool_field_count;      // BOOL_FIELD entries
  d_strings* bool_field_names;   // first part of each entry
  d_strings* bool_field_fourth;  // fourth part of each entry
  d_strings* bool_field_third;   // third part of each entry
  int_array* bool_field_numbers; // second part of each entry, as a number
  d_string* reldoc_index_prefix;
  d_string* reldoc_query;
  d_string* reldoc_query_field;
  d_string* reldoc_constraints;  // RELDOC BLNCONSTR text
  d_strings* ignored_names;      // TERMS_TO_IGNORE field names in order
  d_strings* ignored_values;     // their values, a backslash-quote pair read as a quote
  int32_t reldoc_from;
  int32_t reldoc_to;
  int32_t reldoc_fromdate;
  int32_t reldoc_todate;
  int32_t more;                  // 1 when the line began with "MORE "
  int32_t ping;                  // 1 for PING
  d_string* scratch;             // work text of the actions (capacity 100)
};
static_assert(sizeof(qix_protocol_parsed_obj) == 200);
static_assert(offsetof(qix_protocol_parsed_obj, request) == 0);
static_assert(offsetof(qix_protocol_parsed_obj, tree) == 8);
static_assert(offsetof(qix_protocol_parsed_obj, url) == 16);
static_assert(offsetof(qix_protocol_parsed_obj, getdoc) == 24);
static_assert(offsetof(qix_protocol_parsed_obj, isearch_terms) == 32);
static_assert(offsetof(qix_protocol_parsed_obj, isearch) == 40);
static_assert(offsetof(qix_protocol_parsed_obj, csearch) == 44);
static_assert(offsetof(qix_protocol_parsed_obj, max_entities) == 48);
static_assert(offsetof(qix_protocol_parsed_obj, max_concepts) == 52);
static_assert(offsetof(qix_protocol_parsed_obj, concept_query_kind) == 56);
static_assert(offsetof(qix_protocol_parsed_obj, concept_query) == 64);
static_assert(offsetof(qix_protocol_parsed_obj, concept_set) == 72);
static_assert(offsetof(qix_protocol_parsed_obj, reldoc) == 80);
static_assert(offsetof(qix_protocol_parsed_obj, bool_field_count) == 84);
static_assert(offsetof(qix_protocol_parsed_obj, bool_field_names) == 88);
static_assert(offsetof(qix_protocol_parsed_obj, bool_field_fourth) == 96);
static_assert(offsetof(qix_protocol_parsed_obj, bool_field_third) == 104);
static_assert(offsetof(qix_protocol_parsed_obj, bool_field_numbers) == 112);
static_assert(offsetof(qix_protocol_parsed_obj, reldoc_index_prefix) == 120);
static_assert(offsetof(qix_protocol_parsed_obj, reldoc_query) == 128);
static_assert(offsetof(qix_protocol_parsed_obj, reldoc_query_field) == 136);
static_assert(offsetof(qix_protocol_parsed_obj, reldoc_constraints) == 144);
static_assert(offsetof(qix_protocol_parsed_obj, ignored_names) == 152);
static_assert(offsetof(qix_protocol_parsed_obj, ignored_values) == 160);
static_assert(offsetof(qix_protocol_parsed_obj, reldoc_from) == 168);
static_assert(offsetof(qix_protocol_parsed_obj, reldoc_to) == 172);
static_assert(offsetof(qix_protocol_parsed_obj, reldoc_fromdate) == 176);
static_assert(offsetof(qix_protocol_parsed_obj, reldoc_todate) == 180);
static_assert(offsetof(qix_protocol_parsed_obj, more) == 184);
static_assert(offsetof(qix_protocol_parsed_obj, ping) == 188);
static_assert(offsetof(qix_protocol_parsed_obj, scratch) == 192);

// A record with every string and list empty (room for 100 entries or bytes),
// the two CSEARCH maxima 100000000, every other number 0, and a tree of the
// bare root "Top"; null when no memory.
qix_protocol_parsed_obj* new_qix_protocol_parsed_obj(void);
// The tree back to "Top" alone and every field but the request text to its
// value at creation. Nothing for null.
void clear_qix_protocol_parsed_obj(qix_protocol_parsed_obj* p);
// Releases the tree and the concept set under owner, the other lists, the
// strings and the record. Nothing for null.
void free_qix_protocol_parsed_obj(qix_protocol_parsed_obj* p, int32_t owner);

// The signed 32-bit decimal at the start of text: leading blanks and a sign
// allowed, digits beyond the range stopping at 2147483647 or -2147483648; 0
// when text holds no number there.
int32_t read_int_qix_protocol_parsed_obj(const char* text);

// Records of the JSON search front end: requests with their query trees and
// output blocks, highlight blocks, string lists and hits, with their JSON
// text forms.
//
// Writers write no blanks or line breaks, members in a fixed order; a string
// is quoted with the quote, the backslash and control characters escaped
// (line feed "\n", tab "\t", carriage return "\r", others "\u00XX"), bytes
// above 127 unchanged. Every writer empties the caller's string, writes into
// it and returns its text.
//
// Readers go through parse_json (the work string receives its echo), take a
// member only when its JSON kind is the expected one and leave the default
// otherwise; a number is rounded by adding 0.5 and truncating to 64 bits. A
// text that does not parse, or parses to another kind, gives null. Nothing is
// reported.
//
// Records belong to one holder at a time; a request owns its query tree and
// output block, an output block its field list and highlight block.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct ptr_array;
struct string_map;

// Kinds of a query node.
enum : int32_t {
  JSON_QUERY_SIMPLE = 0,
  JSON_QUERY_AND = 1,
  JSON_QUERY_OR = 2,
  JSON_QUERY_NOT = 3,
  JSON_QUERY_RANGE = 4,
  JSON_QUERY_GEO = 5,
  JSON_QUERY_FIELDMATCH = 6,
};

// One node of a query tree: the kind, then the kind's record below.
struct json_query {
  int32_t kind;
};

struct json_simplequery {
  int32_t kind;         // 0
  d_string* text;       // query text
  d_strings* fields;    // field names
  int32_t op;           // 0 and, 1 or
  int64_t proximity;    // 0 = none
};
static_assert(sizeof(json_simplequery) == 40);
static_assert(offsetof(json_simplequery, text) == 8);
static_assert(offsetof(json_simplequery, fields) == 16);
static_assert(offsetof(json_simplequery, op) == 24);
static_assert(offsetof(json_simplequery, proximity) == 32);

// andquery, orquery, notquery: owns its children; an entry is null for an
// element that gave no node.
struct json_composite {
  int32_t kind;          // 1, 2 or 3
  ptr_array* children;   // json_query*
  uint32_t count;
};
static_assert(sizeof(json_composite) == 24);
static_assert(offsetof(json_composite, children) == 8);
static_assert(offsetof(json_composite, count) == 16);

// Keys "field", "type", "lt", "lte", "gt", "gte" with text values.
struct json_rangefilter {
  int32_t kind;          // 4
  string_map* bounds;
};
static_assert(sizeof(json_rangefilter) == 16);
static_assert(offsetof(json_rangefilter, bounds) == 8);

struct json_geofilter {
  int32_t kind;          // 5
  d_string* field;
  d_string* shape;       // JSON text of the shape, or empty
};
static_assert(sizeof(json_geofilter) == 24);
static_assert(offsetof(json_geofilter, field) == 8);
static_assert(offsetof(json_geofilter, shape) == 16);

struct json_fieldmatch {
  int32_t kind;          // 6
  d_string* field;
  d_strings* terms;
};
static_assert(sizeof(json_fieldmatch) == 24);
static_assert(offsetof(json_fieldmatch, field) == 8);
static_assert(offsetof(json_fieldmatch, terms) == 16);

// A holder of one list; a highlight block shares its first member's place.
struct json_string_list {
  d_strings* list;
};
static_assert(sizeof(json_string_list) == 8);

struct json_highlight {
  d_strings* fields;     // field names to highlight
  d_string* tag;         // "em" after creation and clearing
};
static_assert(sizeof(json_highlight) == 16);
static_assert(offsetof(json_highlight, fields) == 0);
static_assert(offsetof(json_highlight, tag) == 8);

struct json_output {
  json_string_list* fields;   // or null
  json_highlight* highlight;  // or null
};
static_assert(sizeof(json_output) == 16);
static_assert(offsetof(json_output, highlight) == 8);

struct json_search_request {
  d_string* index_prefix;
  int64_t start;     // carried for the host
  int64_t size;      // carried for the host
  json_query* query; // or null
  json_output* output; // or null
};
static_assert(sizeof(json_search_request) == 40);
static_assert(offsetof(json_search_request, start) == 8);
static_assert(offsetof(json_search_request, size) == 16);
static_assert(offsetof(json_search_request, query) == 24);
static_assert(offsetof(json_search_request, output) == 32);

struct json_hit {
  d_string* id;
  double relevance;
  string_map* fields;     // name -> value, in first-set order
  string_map* highlight;  // name -> highlighted value
};
static_assert(sizeof(json_hit) == 32);
static_assert(offsetof(json_hit, relevance) == 8);
static_assert(offsetof(json_hit, fields) == 16);
static_assert(offsetof(json_hit, highlight) == 24);

// ---- string lists (also a highlight block's field list)

// A new, empty JSON string list, owned by the caller until handed to a record; free it
// with free_json_string_list. Null when no memory (reported by the memory layer).
json_string_list* new_json_string_list(void);
// Removes every entry of the JSON string list l; its memory is kept for reuse. l must not
// be null.
void clear_json_string_list(json_string_list* l);
// Frees the JSON string list and its texts; nothing for null. Only for a list
// the caller owns: an output block frees its own field list.
void free_json_string_list(json_string_list* l);
// The number of texts the JSON string list l holds. l must not be null.
uint32_t count_json_string_list(json_string_list* l);
// Appends a copy of text to the JSON string list l. Returns the new entry's index (from
// 0); 100000000 when it could not be stored (no memory). l must not be null.
uint32_t add_json_string_list(json_string_list* l, const char* text);
// Entry index (from 0) of the JSON string list l, a text l keeps until it changes or is
// freed (do not free it); the empty text "" when index is past the entries. l must not be
// null.
const char* get_json_string_list(json_string_list* l, uint32_t index);
// Writes the JSON string list l into out (emptied first) as a JSON array of strings, e.g.
// ["title","body"], with no blanks, and returns out's text (owned by out). Neither l nor
// out may be null.
char* write_json_string_list(json_string_list* l, d_string* out);

// ---- highlight blocks

// A new JSON highlight block: no field to highlight and the tag "em". The caller owns it
// until it is handed to an output block; free it with free_json_highlight. Null when no
// memory (reported by the memory layer).
json_highlight* new_json_highlight(void);
// Resets the JSON highlight block h: no field to highlight and the tag "em" again. h must
// not be null.
void clear_json_highlight(json_highlight* h);
// Frees the JSON highlight block h with its field list and tag. Only for a block the
// caller owns: an output block frees its own. Nothing for null.
void free_json_highlight(json_highlight* h);
// The number of field names in highlight block h (0 for a new or cleared
// block); they are numbered from 0. h must not be null. The slot's type names
// the string-list record, whose layout the block's field list shares: pass the
// highlight block, cast.
uint32_t count_fields_json_highlight(json_highlight* h);
// Appends a copy of the field name text to highlight block h's fields. Returns
// the new entry's index, or 100000000 when it could not be stored (no memory).
// h and text must not be null. The slot's type names the string-list record,
// whose layout the block's field list shares: pass the highlight block, cast.
uint32_t add_field_json_highlight(json_highlight* h, const char* text);
// Field name index (from 0) of highlight block h, owned by the block until it is
// changed; the empty text when index is not less than the field count. h must
// not be null. The slot's type names the string-list record, whose layout the
// block's field list shares: pass the highlight block, cast.
const char* get_field_json_highlight(json_highlight* h, uint32_t index);
// Writes the JSON highlight block h into out (emptied first) as {"fields":[...],"tag":"..."}
// ("tag" left out when the tag is empty) and returns out's text (owned by out). Neither h
// nor out may be null.
char* write_json_highlight(json_highlight* h, d_string* out);

// ---- output blocks

// A new JSON output block holding an empty field list and a highlight block with no field
// and the tag "em"; the caller owns it until it is handed to a request. Free it with
// free_json_output. Null when no memory (reported by the memory layer).
json_output* new_json_output(void);
// Empties the output block o of a JSON search request: its field list and its highlight
// block's field list lose every name (an absent list or block is skipped). o must not be
// null.
void clear_json_output(json_output* o);
// Frees the output block o of a JSON search request with its field list and its highlight
// block. Nothing for null.
void free_json_output(json_output* o);
// The field list of the JSON output block o (the fields each hit returns); null when o is
// null or has none. o owns the list: fill it but do not free it.
json_string_list* get_fields_json_output(json_output* o);
// The highlight block of the JSON output block o (the fields whose matches are marked, and
// the tag); null when o is null or has none. o owns the block: fill it but do not free it.
json_highlight* get_highlight_json_output(json_output* o);
// Writes the output block o as JSON into out (replacing its text):
// {"fields":[...],"highlight":{"fields":[...],"tag":"..."}}, the names quoted and escaped;
// an absent field list writes [], an absent highlight block {"fields":[]}, and "tag" is
// left out when empty. Returns out's buffer. o and out must not be null.
char* write_json_output(json_output* o, d_string* out);

// ---- query nodes

// Frees a node and its subtree; null allowed.
void free_json_query(json_query* q);
// Appends the node's JSON object to out (null writes {}).
void append_json_query(json_query* q, d_string* out);
// The node of a JSON object, or null (see the key precedence in the .cpp).
json_query* read_json_query(void* value);

// ---- requests

// A new empty JSON search request: index prefix "", start 0, size 0, no query and no
// output block. Free it with free_json_search_request. Null when no memory.
json_search_request* new_json_search_request(void);
// Resets the JSON search request r for reuse: index prefix empty, start 0, size 10, its
// query tree freed (none), its output block emptied but kept. r must not be null.
void clear_json_search_request(json_search_request* r);
// Frees the JSON search request r with its index prefix, its query tree and its output
// block; anything read from it becomes invalid. Nothing for null.
void free_json_search_request(json_search_request* r);
// The prefix of the index the JSON search request names ("" when none). The
// request owns the text; it stays valid until the request changes or is freed.
const char* get_index_json_search_request(json_search_request* r);
// The output block of the JSON search request (the fields and highlights to
// give with each hit), or null when it has none. The request owns it: do not
// free it.
json_output* get_output_json_search_request(json_search_request* r);
// The number of hits the JSON search request asks for (0 for a new request,
// 10 after clearing).
int64_t get_size_json_search_request(json_search_request* r);
// The rank of the first hit the JSON search request asks for, counted from 0 (0 for a new
// request); the search does not read it, it is carried for the host. The request must not
// be null.
int64_t get_start_json_search_request(json_search_request* r);
// Writes the JSON search request r into out (emptied first) as one JSON object:
// {"index":"...","start":N,"size":N} then "query" and "output" when present; returns
// out's text (owned by out). Neither r nor out may be null.
char* write_json_search_request(json_search_request* r, d_string* out);
// The request of a JSON object text; null when it does not parse to an object.
json_search_request* read_json_search_request(const char* text, d_string* work);

// ---- hits

// A new empty JSON search hit: id "", relevance 0, no fields and no highlights. Free it
// with free_json_hit. Null when no memory.
json_hit* new_json_hit(void);
// Resets the JSON search hit h for reuse: empty id, relevance 0, no fields and no
// highlights. h must not be null.
void clear_json_hit(json_hit* h);
// Frees the JSON search hit h with its id, fields and highlights; texts read from it
// become invalid. Nothing for null.
void free_json_hit(json_hit* h);
// The id of the JSON search hit ("" when unset). The hit owns the text; it stays valid
// until the hit changes or is freed. The hit must not be null.
const char* get_id_json_hit(json_hit* h);
// Sets the id of the JSON search hit to a copy of id (not null). Unchanged
// when memory runs out.
void set_id_json_hit(json_hit* h, const char* id);
// The number of fields (name and value pairs) of the JSON search hit; 0 for a new hit. The
// hit must not be null.
uint32_t count_fields_json_hit(json_hit* h);
// The number of highlights (field name and highlighted value pairs) of the JSON search
// hit; 0 for a new hit. The hit must not be null.
uint32_t count_highlights_json_hit(json_hit* h);
// The relevance score of the JSON search hit h (0 for a new or cleared hit). h must not
// be null.
double get_relevance_json_hit(json_hit* h);
// Sets the relevance score of the JSON search hit h to relevance (written with six
// decimals by write_json_hit). h must not be null.
void set_relevance_json_hit(json_hit* h, double relevance);
// Copies the name and value of field index (from 0, in first-set order) of the
// JSON search hit into name and value and returns 1; 0 when index is past the
// fields.
int32_t get_field_json_hit(json_hit* h, d_string* name, d_string* value, uint32_t index);
// Copies the field name and highlighted value of highlight index (from 0, in
// first-set order) of the JSON search hit into name and value and returns 1;
// 0 when index is past the highlights.
int32_t get_highlight_json_hit(json_hit* h, d_string* name, d_string* value, uint32_t index);
// Sets field name of the JSON search hit h to a copy of value: a new name is appended
// after the others, a name already set keeps its place and gets the new value. Returns 1
// (a copy that finds no memory is reported by the memory layer). No argument may be null.
int32_t set_field_json_hit(json_hit* h, const char* name, const char* value);
// Sets the highlighted value of field name in the JSON search hit h to a copy of value: a
// new name is appended after the others, a name already set keeps its place. Returns 1
// (a copy that finds no memory is reported by the memory layer). No argument may be null.
int32_t set_highlight_json_hit(json_hit* h, const char* name, const char* value);
// Writes the JSON search hit h into out (emptied first) as
// {"id":"...","relevance":R,"fields":{...},"highlight":{...}}, R with six decimals and the
// fields and highlights in the order first set; returns out's text (owned by out).
// Neither h nor out may be null.
char* write_json_hit(json_hit* h, d_string* out);
// The hit of a JSON object text; null when it does not parse to an object.
json_hit* read_json_hit(const char* text, d_string* work);

// Appends text as a JSON string (quoted and escaped) to out.
void append_quoted_json_search(d_string* out, const char* text);

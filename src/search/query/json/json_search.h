// The JSON search front end: one caller's context that runs a request over
// one mapped index (image "<prefix>.sidx", alphabet image "<prefix>.salph"),
// hands out the matching documents one at a time and fills a hit for each:
// id, relevance, requested field values and highlighted copies.
//
// Calling order: run_json_search; from n = 0, next_hit_json_search(n) until
// -1, get_hit_json_search(d) for each d returned, n = d + 1;
// close_index_json_search. Start and size of the request are the host's to
// apply. Nothing is reported; nothing is locked (one caller per context).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "search/query/json/json_search_records.h"

struct vterm;
struct vterm_set;
struct qix;
struct qix_query_context;
struct ml_hash_string;
struct ptr_array;
struct d_string;
struct int_array;

struct json_search_context {
  vterm* query;                  // root of the current request's query, or null
  vterm_set* pool;               // owns every vterm of the translation
  qix_query_context* exec;       // loader description, its two regions, the loaded index;
                                 // its pointer list's entry 0: the highlighting work
  json_hit* hit;                 // refilled by get_hit_json_search
  double relevance;              // of the last document next_hit_json_search returned
  ml_hash_string* output_fields; // name -> 1
  ml_hash_string* highlight_fields;  // name -> highlighter number
  uint32_t next_highlighter;     // starts at 1
  uint32_t pad60;
  ptr_array* highlighters;       // number -> byte_count_table of term-id sequences; entry 0 empty
  d_string* tag;                 // the highlight tag
};
static_assert(sizeof(json_search_context) == 80);
static_assert(offsetof(json_search_context, pool) == 8);
static_assert(offsetof(json_search_context, exec) == 16);
static_assert(offsetof(json_search_context, hit) == 24);
static_assert(offsetof(json_search_context, relevance) == 32);
static_assert(offsetof(json_search_context, output_fields) == 40);
static_assert(offsetof(json_search_context, highlight_fields) == 48);
static_assert(offsetof(json_search_context, next_highlighter) == 56);
static_assert(offsetof(json_search_context, highlighters) == 64);
static_assert(offsetof(json_search_context, tag) == 72);

// A new JSON search context with no index loaded and no request run; one context serves
// one thread at a time. Free it with free_json_search_context. Null when no memory.
json_search_context* new_json_search_context(void);
// Forgets the loaded index (close it first), frees the query and the
// highlighters, empties the field sets, the tag and the hit, relevance 0.
void clear_json_search_context(json_search_context* c);
// Frees the JSON search context: an index still loaded through it is closed first, then
// its query context, highlighters, field sets, tag and hit are freed; hits and texts read
// from it become invalid. Nothing for null.
void free_json_search_context(json_search_context* c);
// Loads the request's index (closing one the context still holds), applies
// the output block and translates the query; 0, or -1 when the index cannot
// be loaded, the request has no query or the query gives no term.
int32_t run_json_search(json_search_request* r, json_search_context* c);
// The first matching document numbered n or higher (its relevance kept in
// the context); -1 at the end, or with nothing loaded or ready.
int32_t next_hit_json_search(json_search_context* c, int32_t n);
// The context's hit, refilled for document d of the loaded index: its id (the document's
// URL), the relevance of the last match found, and the output and highlighted fields of
// its stored text. The context owns the hit: it changes at the next call. Null when d is
// negative or past the documents, or no index is loaded. c must not be null.
json_hit* get_hit_json_search(json_search_context* c, int64_t d);
// Sets into the context's hit the output fields and highlighted fields of a
// stored text: lines "name=value" or ".name=value"; a line without '=' names nothing.
void fill_fields_json_search(json_search_context* c, const char* text);
// Releases the index loaded in the JSON search context c and forgets its query, resetting
// both memory regions and the loader; hits read before become invalid. The first argument
// is not read. Returns 0 (also when nothing was loaded). c must not be null.
int32_t close_index_json_search(void* ignored, json_search_context* c);

// ---- translation and highlighting

// The vterm tree of a query node (null when it gives none); highlight term
// sequences of its simple queries go to the context's highlighters.
vterm* exec_json_query(json_query* q, json_search_context* c);
// The highlighter number of a field, 0 when it is not highlighted.
uint32_t find_highlighter_json_search(json_search_context* c, const char* field);
// Adds a term-id sequence to highlighter number; nothing for a number without one.
// Highlighters are fed only through here: highlighting keys the ids it records.
void add_highlight_terms_json_search(json_search_context* c, const uint32_t* ids, uint32_t count, uint32_t number);
// Forgets the ids fed in the request and the tokenizer state made for the
// loaded index (free it before the index goes). Nothing when there is none.
void reset_highlight_work_json_search(json_search_context* c);
// Frees the highlighting work, reset first. Nothing when there is none.
void free_highlight_work_json_search(json_search_context* c);
// out = value with every span of the highlighter's sequences marked with
// <tag>...</tag> (overlapping matches merged); returns out's text.
const char* highlight_value_json_search(d_string* out, json_search_context* c, const char* value, uint32_t number);
// out = value with tokens firsts[m] to lasts[m] of each of the matches marked
// (tokens by byte starts and inclusive ends, matches by increasing first
// token): overlapping matches merge into one span, the text between spans is
// copied unmarked; no match copies value.
void mark_spans_json_search(d_string* out, const char* value, const int_array* starts, const int_array* ends,
                            const int_array* firsts, const int_array* lasts, uint32_t matches, const char* tag);

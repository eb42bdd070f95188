// lei_result: the facts one extraction run kept. Per fact: predicate index
// in the engine's relation database, argument count (the predicate's), span
// as global token indexes and bytes (both ends inclusive) and text; per fact
// and argument position: filled flag, token span and text. A run empties the
// result (count 0); the stores keep their capacity and are overwritten.
//
// Accessors check both indexes and answer 0 (100000000 for the argument
// count) out of range, never reporting.
//
// Release rule (free_lei_result): nothing for null or another owner key;
// above a count of 1 the count drops; otherwise everything goes.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct array_2d;
struct d_string;
struct d_strings;
struct int_array;
struct lei_context;
struct lei_d;
struct lei_work;
struct string_map;
struct text_item_graph;

struct lei_result {
  uint32_t refcount;
  int32_t owner;
  uint32_t fact_count;
  uint32_t pad0;
  int_array* predicates;         // per fact
  int_array* argument_counts;
  int_array* start_tokens;
  int_array* end_tokens;
  int_array* start_bytes;
  int_array* end_bytes;
  d_strings* texts;
  array_2d* filled;              // int_array_2d, row fact, column position
  array_2d* argument_starts;     // int_array_2d
  array_2d* argument_ends;       // int_array_2d
  array_2d* argument_texts;      // d_strings_2d
  d_string* scratch;
};
static_assert(sizeof(lei_result) == 112);
static_assert(offsetof(lei_result, refcount) == 0);
static_assert(offsetof(lei_result, owner) == 4);
static_assert(offsetof(lei_result, fact_count) == 8);
static_assert(offsetof(lei_result, predicates) == 16);
static_assert(offsetof(lei_result, argument_counts) == 24);
static_assert(offsetof(lei_result, start_tokens) == 32);
static_assert(offsetof(lei_result, end_tokens) == 40);
static_assert(offsetof(lei_result, start_bytes) == 48);
static_assert(offsetof(lei_result, end_bytes) == 56);
static_assert(offsetof(lei_result, texts) == 64);
static_assert(offsetof(lei_result, filled) == 72);
static_assert(offsetof(lei_result, argument_starts) == 80);
static_assert(offsetof(lei_result, argument_ends) == 88);
static_assert(offsetof(lei_result, argument_texts) == 96);
static_assert(offsetof(lei_result, scratch) == 104);

// ---- lifetime

// Creates an empty fact result (no fact; count 0, owner 0) for extract_lei to
// fill, reusable from text to text. The caller frees it with free_lei_result
// under key 0. Returns null when memory runs out.
lei_result* new_lei_result(void);
// Releases one reference to the fact extraction result held by owner: nothing for
// null or another owner key; with two or more references the count drops; otherwise the result
// with its facts, arguments and texts is freed.
void free_lei_result(lei_result* result, int32_t owner);
// Fact count 0.
void clear_lei_result(lei_result* result);

// ---- filling

// Appends a fact of predicate (its argument count from the engine's database,
// 0 for an unknown index; every position unfilled) with the given spans and
// the text of n bytes; returns its index, 100000000 when no memory.
uint32_t add_fact_span_lei_result(lei_result* result, uint32_t predicate, uint32_t start_token,
                                  uint32_t end_token, uint32_t start_byte, uint32_t end_byte, const char* text,
                                  uint32_t n, lei_d* engine);
// add_fact_span_lei_result over the graph's text: tokens are global indexes,
// the bytes run from the start of the start token to the end of the end token.
uint32_t add_fact_lei_result(lei_result* result, uint32_t predicate, uint32_t start_token, uint32_t end_token,
                             lei_d* engine, text_item_graph* graph);
// Fills argument j of fact i with the token span and text, or without a text
// the graph's bytes of the span; nothing when i or j is out of range.
void set_argument_lei_result(lei_result* result, uint32_t i, uint32_t j, uint32_t start_token, uint32_t end_token,
                             const char* text, lei_d* engine, text_item_graph* graph);
// Fills argument j of fact i with the token span and the text of n bytes;
// nothing when i or j is out of range.
void set_argument_span_lei_result(lei_result* result, uint32_t i, uint32_t j, uint32_t start_token,
                                  uint32_t end_token, const char* text, uint32_t n);
// Replaces the text of argument j of fact i; nothing out of range.
void set_argument_text_lei_result(lei_result* result, uint32_t i, uint32_t j, const char* text);
// Each argument of fact i whose text is empty and whose concept name has a
// value in defaults is filled with that value (tokens 0 and 0).
void fill_defaults_from_map_lei_result(lei_result* result, uint32_t i, lei_d* engine, string_map* defaults);
// fill_defaults_from_map_lei_result with the context's default values, when
// its default-arguments flag is set; nothing otherwise.
void fill_default_arguments_lei_result(lei_result* result, uint32_t i, lei_d* engine, lei_context* context);

// ---- accessors

// Returns the number of facts the last extraction kept in result (fact
// indexes run from 0 to that count less one); 0 for a null result.
uint32_t get_nb_facts_lei_result(lei_result* result);
// 1 with the predicate's name in out; 0 when i or the predicate is out of range.
int32_t get_predicate_lei_result(d_string* out, uint32_t i, lei_result* result, lei_d* engine);
// Stores the spans of fact i (from 0) of result r: its first and last byte in the text and its
// first and last token index (all four ends inclusive) go to *start_byte, *end_byte,
// *start_token and *end_token; any of the four pointers may be null to skip that value. Returns
// 1, or 0 (nothing stored) when r is null or i is not less than the fact count.
int32_t get_positions_lei_result(uint32_t* start_byte, uint32_t* end_byte, uint32_t* start_token,
                                 uint32_t* end_token, uint32_t i, lei_result* result);
// Copies into out the text that fact i (from 0) spans in the extracted text
// and returns 1; returns 0, out unchanged, for a null result or an i at or past
// the fact count. out must not be null.
int32_t get_text_lei_result(d_string* out, uint32_t i, lei_result* result);
// Returns the number of argument positions of fact i (from 0), its
// predicate's argument count (filled or not); get_argument_lei_result takes j
// from 0 to that count less one. Returns 100000000 for a null result or an i
// at or past the fact count.
uint32_t get_nb_arguments_lei_result(uint32_t i, lei_result* result);
// 0 when i or j is out of range. Else name gets position j's concept name;
// an unfilled argument empties text and answers 0, a filled one copies its
// text (may be empty) and answers 1.
int32_t get_argument_lei_result(d_string* name, d_string* text, uint32_t i, uint32_t j, lei_result* result,
                                lei_d* engine);
// Token span of argument j of fact i; outputs untouched out of range.
void get_argument_positions_lei_result(uint32_t* start_token, uint32_t* end_token, uint32_t i, uint32_t j,
                                       lei_result* result);
// Fact i as a FACT element with one ARG element per position, names and
// texts escaped; 0 out of range (out left empty), else 1. work is not used.
int32_t get_xml_lei_result(d_string* out, uint32_t i, lei_result* result, lei_d* engine, lei_work* work);
// Copies template into out, each "$" + name (characters -, 0-9, A-Z, _)
// replaced by the text of the first argument of fact i whose concept name is
// name; an unknown name warns "No argument of type %s in the extracted
// predicate" (code 1) and inserts nothing. pools is not used. Returns 1.
int32_t expand_template_lei_result(d_string* out, const char* template_text, uint32_t i, lei_result* result,
                                   lei_d* engine, void* pools);

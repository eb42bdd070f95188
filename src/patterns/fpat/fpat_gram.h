// Gram matching: occurrences of a failure-link dictionary that carries gram
// tables, each with the sub-matches its gram symbols open and close.
//
// The reverse automaton has a second band giving the gram symbol of each text
// byte; gram_fso maps a symbol (band 0) to an event-list label (band 1), whose
// list in events (from event_starts[label]) is: events before the symbol,
// event_separator, events after it, 100000001. Before the symbol, closes end a
// sub-match on the previous byte and opens start one on this byte; after it,
// closes end one on this byte and opens start one on the next. One stack of
// open positions serves the whole call; a close on an empty stack starts at
// 100000000.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct array_2d;
struct d_string;
struct fpat;
struct int_array;

struct fgram_result {
  uint32_t nb_matches;
  uint32_t pad;
  int_array* match_spans;      // start and end (inclusive) of each occurrence
  int_array* match_values;     // value of each occurrence
  int_array* nb_submatches;    // sub-matches of each occurrence
  array_2d* submatch_spans;    // row = occurrence: start, end of each sub-match
  array_2d* submatch_values;   // row = occurrence: value of each sub-match
};
static_assert(sizeof(fgram_result) == 48);
static_assert(offsetof(fgram_result, match_spans) == 8);
static_assert(offsetof(fgram_result, submatch_values) == 40);

// A new empty gram match result (no occurrences), for match_gram_fpat to fill. No
// published operation frees it: keep one result and empty it with clear_fgram_result
// before reuse. Null when no memory.
fgram_result* new_fgram_result(void);
// Frees the result and its arrays; nothing for null.
void free_fgram_result(fgram_result* r);
// Empties the gram result r for reuse: no occurrences and every sub-match count 0, its
// arrays kept allocated. Nothing for null.
void clear_fgram_result(fgram_result* r);
// Appends to the gram result r an occurrence spanning bytes start to end (inclusive) with
// the match value value and no sub-matches yet; returns its index (from 0). r must not be
// null.
uint32_t add_match_fgram_result(fgram_result* r, uint32_t start, uint32_t end, uint32_t value);
// Appends to occurrence index of the gram result r (an index returned by
// add_match_fgram_result) a sub-match spanning bytes start to end (inclusive) with the
// value value; returns 1. r must not be null and index must name an occurrence.
int32_t add_submatch_fgram_result(fgram_result* r, uint32_t index, uint32_t start, uint32_t end, uint32_t value);
// Copies occurrence index (from 0) of the gram result r to *start and *end (its first and
// last byte offsets, end inclusive), *value (its match value) and *count (its number of
// sub-matches); a null output pointer is skipped. An index past the occurrences reads 0 in
// every output. r must not be null.
void get_match_fgram_result(fgram_result* r, uint32_t index, uint32_t* start, uint32_t* end, uint32_t* value,
                            uint32_t* count);
// Copies sub-match sub (from 0) of occurrence index of the gram result r to *start and
// *end (its byte span, end inclusive) and *value (its value); a null output pointer is
// skipped. An occurrence or sub-match never added reads 0 in every output. r must not be
// null.
void get_submatch_fgram_result(fgram_result* r, uint32_t index, uint32_t sub, uint32_t* start, uint32_t* end,
                               uint32_t* value);
// Occurrences and sub-matches of text into r (cleared first); their number.
// 0 after "match_gram without submatching is not implemented; use match
// instead\n" (code 0) for a dictionary without gram tables.
uint32_t match_gram_fpat(fgram_result* r, const char* text, fpat* d, void* unused1, void* unused2);
// Writes into out (replacing its text) the name of gram symbol symbol of the pattern
// dictionary d (from d's gram alphabet, else the first sub-dictionary's that has one),
// without the alphabet's one-byte prefix. out is emptied when the symbol is unknown or d
// has no sub-dictionaries; untouched when out or d is null or no gram alphabet is found.
void get_symbol_name_fpat(d_string* out, fpat* d, uint32_t symbol);

// query_speller: spelling correction of queries.
#pragma once
#include <stdint.h>

struct query_speller;

// Releases the speller (owner-keyed).
void free_query_speller(query_speller* speller, int32_t owner);

struct d_string;
struct query_speller_context;
struct query_speller_search_context;
struct query_speller_buffers;

// The query speller of a text configuration file, or null.
query_speller* load_txt_query_speller(const char* path);
// A new correction context for speller, or null.
query_speller_context* new_context_query_speller(query_speller* speller);
// Selects the language the context corrects in, by name.
void set_language_query_speller_context(query_speller_context* context, const char* language, query_speller* speller);
// A new search context and new result buffers, or null.
query_speller_search_context* new_query_speller_search_context(query_speller* speller);
query_speller_buffers* new_query_speller_buffers(void);
// Corrects query into buffers; the number of corrected spans.
uint32_t correct_query_speller(query_speller_buffers* buffers, const char* query, query_speller* speller,
                               query_speller_context* context, query_speller_search_context* search);
// First and last byte of a span (below the span count; not checked).
uint32_t get_span_start_query_speller(uint32_t span, query_speller_buffers* buffers);
uint32_t get_span_end_query_speller(uint32_t span, query_speller_buffers* buffers);
// Suggestions of a span: their count (0 out of range), and suggestion index
// copied into out (0 out of range, else 1).
uint32_t get_suggestion_count_query_speller(query_speller_buffers* buffers, uint32_t span);
int32_t get_suggestion_query_speller(d_string* out, uint32_t span, uint32_t index, query_speller_buffers* buffers);

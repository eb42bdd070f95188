// Per-caller state of the query speller: its context, search context and
// buffers. Until the speller's query correction exists each release reports
// "operation not available" (code 0).
#pragma once
#include <stdint.h>

struct query_speller_context;
struct query_speller_search_context;
struct query_speller_buffers;

void free_query_speller_context(query_speller_context* context, int32_t owner);
void free_query_speller_search_context(query_speller_search_context* search, int32_t owner);
void free_query_speller_buffers(query_speller_buffers* buffers, int32_t owner);

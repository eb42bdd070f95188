// query_speller: spelling correction of queries.
#pragma once
#include <stdint.h>

struct query_speller;

// Releases the speller (owner-keyed).
void free_query_speller(query_speller* speller, int32_t owner);

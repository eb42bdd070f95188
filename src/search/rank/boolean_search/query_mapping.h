// Query text mapping: an index (or index set) may carry a table that maps
// whole query texts to replacement texts, reported to the client as the
// "MAPPING" alert. The lookup ignores letter case and one pair of enclosing
// carets or double quotes, so ^Jaguar^, "jaguar" and JAGUAR share one entry.
// Loading the table is the index's business; this is the lookup.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct hash_string;

struct qix_mapping_table {
  hash_string* keys;     // lower-cased query text -> entry number
  d_strings* texts;      // mapped text of each entry number
};
static_assert(sizeof(qix_mapping_table) == 16);
static_assert(offsetof(qix_mapping_table, texts) == 8);

// 1 with out = the mapped text when query has an entry in table; 0 (out
// untouched) for an empty query, no table or no entry. query is not changed.
uint32_t map_query_text_qix(d_string* out, const char* query, const qix_mapping_table* table);

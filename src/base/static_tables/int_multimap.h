// int_multimap: records of one fixed size stored per integer key, chained
// newest first inside one d_string. Each entry is {i32 next offset, record}.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;
struct d_string;

struct int_multimap {
  uint32_t record_size;  // fixed at creation
  uint32_t key_count;    // highest key stored + 1
  int_array* heads;      // data offset of each key's newest entry
  int_array* counts;     // records per key
  d_string* data;        // the entries
  uint32_t used;         // bytes of data in use
};
static_assert(sizeof(int_multimap) == 40);
static_assert(offsetof(int_multimap, heads) == 8);
static_assert(offsetof(int_multimap, counts) == 16);
static_assert(offsetof(int_multimap, data) == 24);
static_assert(offsetof(int_multimap, used) == 32);

// New empty map of records of record_size bytes; null when no memory.
int_multimap* new_int_multimap(uint32_t record_size);
// Stores one record under key; 1, or 0 (map unchanged) when no memory or the data
// would pass 2^31 bytes.
int32_t add_int_multimap(int_multimap* m, uint32_t key, const void* record);
// Copies the key's records, newest first, one after another into out's buffer (length
// untouched); returns their number, 0 for an unknown key. scratch is not needed and may be null.
uint32_t get_values_int_multimap(d_string* out, uint32_t key, const int_multimap* m, d_string* scratch);
// Forgets every key and record; the buffers are kept.
void reset_int_multimap(int_multimap* m);
// Frees the arrays, the data and the record; nothing for null.
void free_int_multimap(int_multimap* m);

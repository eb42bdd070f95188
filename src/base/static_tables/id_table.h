// id_table: byte entries stored per integer id, chained inside one d_string.
//
// Each entry in the data is {i32 next offset, u32 byte size, the bytes}. In
// newest-first order (the default) an id's chain runs from its newest entry
// back, and its length comes from the id's count: the next offset of the last
// entry is never followed. In chained order the chain runs oldest first and
// ends with -1; the data then starts at offset 1 so that a head of 0 means
// "no entry". Tables in chained order are read with read_entry_id_table.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;
struct d_string;
struct d_strings;

struct id_table {
  uint32_t id_count;  // highest id stored + 1
  int_array* heads;   // data offset of each id's first entry in chain order
  int_array* counts;  // entries per id
  d_string* data;     // the entries
  uint32_t used;      // bytes of data in use
  int32_t chained;    // 1: oldest first, chains end with -1
  int_array* tails;   // data offset of each id's last entry (chained order only)
};
static_assert(sizeof(id_table) == 48);
static_assert(offsetof(id_table, heads) == 8);
static_assert(offsetof(id_table, counts) == 16);
static_assert(offsetof(id_table, data) == 24);
static_assert(offsetof(id_table, used) == 32);
static_assert(offsetof(id_table, chained) == 36);
static_assert(offsetof(id_table, tails) == 40);

// Returns a new empty table of byte entries stored per integer id. chained = 0 keeps each id's
// entries newest first; any other value keeps them oldest first, chained from one to the next.
// The caller frees it with free_id_table. Null when no memory.
id_table* new_id_table(int32_t chained);
// Stores size bytes under id; 1, or 0 (table unchanged) when no memory or the data
// would pass 2^31 bytes.
int32_t put_id_table(id_table* t, uint32_t id, uint32_t size, const void* bytes);
// Entries stored under id; 0 beyond the id count.
uint32_t get_count_id_table(uint32_t id, const id_table* t);
// Copies entry k of id (0 = newest) into out's buffer (length untouched, no NUL added)
// and returns its size; 0 when id or k is out of range. Newest-first order only: in
// chained order reports "not implemented yet!\n" and returns 0.
uint32_t get_id_table(d_string* out, uint32_t id, uint32_t k, const id_table* t);
// Stores the id's entries, newest first, as texts 0, 1, ... of list (each text ends at
// its first NUL within the entry); returns their number. scratch may be null. In
// chained order reports "not implemented yet!\n" and returns 0.
uint32_t get_all_id_table(d_strings* list, uint32_t id, const id_table* t, d_string* scratch);
// Copies the entry at offset into out's buffer (length untouched), its size into *size,
// and returns its next offset. Offset -1 gives size 0 and 0; an offset outside the
// data gives size 0 and -1.
int32_t read_entry_id_table(d_string* out, uint32_t* size, int32_t offset, const id_table* t);
// Empties the table; its buffers are kept.
void reset_id_table(id_table* t);
// Frees table t with every entry it stores (its id arrays and data); nothing
// for a null t.
void free_id_table(id_table* t);

// string_map: a dictionary from string keys to string values with stable
// indexes, kept as two string lists (keys, values) and a hash_string from key
// to index. Indexes are handed out in insertion order and never reused: a
// removed key leaves its texts in the lists, and setting it again gives it a
// new index.
//
// Not locked; one holder at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct hash_string;

struct string_map {
  uint32_t refcount;     // 0 after creation
  int32_t owner;         // 0 after creation
  uint32_t count;        // indexes handed out
  d_strings* keys;       // index -> key
  d_strings* values;     // index -> value
  hash_string* key_hash; // key -> index
};
static_assert(sizeof(string_map) == 40);
static_assert(offsetof(string_map, count) == 8);
static_assert(offsetof(string_map, keys) == 16);
static_assert(offsetof(string_map, values) == 24);
static_assert(offsetof(string_map, key_hash) == 32);

// A new empty string map (room for 19 keys before its lists grow), count 0,
// owner key 0; released with release_string_map, which frees its texts. Null
// when no memory.
string_map* new_string_map(void);
// Empties the key hash and both lists (their memory is kept) and sets the count to 0.
void clear_string_map(string_map* m);
// The number of indexes map m has handed out: every distinct key set since it
// was made or last cleared, removed keys included (so indexes 0 to count - 1
// can be read by position). m must not be null.
uint32_t get_count_string_map(string_map* m);
// Removes key from map m so lookups no longer find it, and returns 1; 0 when
// key is absent. Its texts stay at their index (indexes are never reused), and
// setting the key again gives it a new index. m and key must not be null.
int32_t remove_string_map(string_map* m, const char* key);
// Sets the value of key in map m to a copy of value; an absent key is added
// at the next index (the count before the call). Returns 1, also when no memory
// kept a text from being stored. m, key and value must not be null.
int32_t set_value_string_map(string_map* m, const char* key, const char* value);
// The key text stored at index (indexes run from 0 in insertion order, and a
// removed key keeps its text there), owned by the map and valid until it
// changes; "" for an index beyond the list. m must not be null.
const char* get_key_string_map(string_map* m, uint32_t index);
// Drops one reference to the map on behalf of owner: nothing for a null map or
// another owner; at a refcount of 0 or 1 frees the key and value lists, the key
// hash and the record, else lowers the refcount by 1.
void release_string_map(string_map* m, int32_t owner);
// The value text stored for the NUL-terminated key, owned by the map and
// valid until the key is set again or the map released; null when the key is
// absent (never set, or removed), null or empty. m must not be null.
const char* find_value_string_map(const char* key, string_map* m);
// Copies the value of key in map m into out (replacing it; out may be null to
// test only) and returns 1; 0 with out untouched when key is absent, null or
// empty. m must not be null.
int32_t get_value_string_map(d_string* out, const char* key, string_map* m);
// Copies the key and the value stored at index of map m into key and value
// (either may be null; a removed key's texts are still there) and returns 1;
// 0 when index is not less than the map's count. m must not be null.
int32_t get_pair_string_map(d_string* key, d_string* value, string_map* m, uint32_t index);
// Empties target, then sets every (key, value) of source's indexes 0 to count - 1.
void assign_string_map(string_map* source, string_map* target);
// Writes u32 1, u32 count, the key and value lists, the key hash; nothing when
// the file cannot be created.
void save_string_map(string_map* m, const char* path);
// New map read from path; null when it cannot be opened, a part fails to read,
// or the key hash names an index beyond the count or the count exceeds the lists.
string_map* load_string_map(const char* path);

// ml_hash_string: a string to 64-bit value table for large, growing key sets
// that never rehashes.
//
// Buckets live in levels: level k has 2^(k+1) - 1 cells (k = 10 ... 29 are
// used) and takes new keys until it holds as many entries as cells; then the
// next level is allocated and becomes current. A lookup walks one chain per
// existing level from level 10 upwards, so early keys are found in the first,
// smallest level. All entries sit in one array (entry 0 unused, index 0 ends a
// chain) and all keys in one text buffer; both double when full.
//
// h = 0; per key byte v: h = h x 31 + v (mod 2^64); the cell of level k is
// h mod (2^(k+1) - 1). A value of 0 cannot be told from an absent key;
// removal zeroes the value and keeps the entry.
//
// Not locked: a table no longer added to may be read by many threads at once.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

constexpr uint32_t ML_HASH_LEVELS = 56;
constexpr uint32_t ML_HASH_FIRST_LEVEL = 10;
constexpr uint32_t ML_HASH_LAST_LEVEL = 29;
// Type tag of the file form (version 1).
constexpr uint64_t ML_HASH_STRING_TYPE = 232495845;

struct ml_hash_entry {
  uint64_t next;        // next entry of the chain; 0 ends it
  uint64_t value;
  uint64_t key_offset;  // in the key text
};
static_assert(sizeof(ml_hash_entry) == 24);

// 119 words of 64 bits.
struct ml_hash_string {
  uint64_t* levels[ML_HASH_LEVELS];        // level k: 2^(k+1) - 1 cells, or null
  uint64_t level_counts[ML_HASH_LEVELS];   // entries chained in level k
  uint64_t current_level;                  // takes new keys; 10 at creation
  ml_hash_entry* entries;
  uint64_t entry_capacity;                 // 1024 at creation
  uint64_t entry_count;                    // entry 0 included; 1 at creation
  char* keys;
  uint64_t key_capacity;                   // 1024 at creation
  uint64_t key_used;
};
static_assert(sizeof(ml_hash_string) == 119 * 8);
static_assert(offsetof(ml_hash_string, level_counts) == 56 * 8);
static_assert(offsetof(ml_hash_string, current_level) == 112 * 8);
static_assert(offsetof(ml_hash_string, entries) == 113 * 8);
static_assert(offsetof(ml_hash_string, entry_capacity) == 114 * 8);
static_assert(offsetof(ml_hash_string, entry_count) == 115 * 8);
static_assert(offsetof(ml_hash_string, keys) == 116 * 8);
static_assert(offsetof(ml_hash_string, key_capacity) == 117 * 8);
static_assert(offsetof(ml_hash_string, key_used) == 118 * 8);

// A new empty level hash table (room for 1024 entries and 1024 key bytes,
// which double when full; no level yet); freed with free_ml_hash_string. Null
// when no memory.
ml_hash_string* new_ml_hash_string(void);
// Adds the key, or updates it: a found key keeps a non-zero value unless
// replace is set. Returns the value now stored (0 when no memory).
uint64_t add_ml_hash_string(ml_hash_string* t, const char* key, uint64_t value, int32_t replace);
// The value stored for the NUL-terminated key (exact bytes); 0 when the key
// is absent or was removed, which cannot be told from a stored 0. t and key
// must not be null.
uint64_t find_ml_hash_string(ml_hash_string* t, const char* key);
// Removes key from table t by setting its value to 0 (the entry and its key
// text stay, and finding it then gives 0 like an absent key); returns 0 in
// every case. t and key must not be null.
uint64_t remove_ml_hash_string(ml_hash_string* t, const char* key);
// Empties the table in place: every key gone, levels, entries and key text
// kept for reuse, so adding again allocates nothing until it outgrows them.
void clear_ml_hash_string(ml_hash_string* t);
// Writes table t to stream in the form read_ml_hash_string reads: 64-bit
// words (type 232495845, version 1, current level, entry and key-text counts,
// capacities, the 56 level counts, every entry, the key text), then per level
// 10 to 55 a 32-bit flag (1 when the level's cells follow). Write errors are
// not reported here. t and stream must not be null.
void write_ml_hash_string(ml_hash_string* t, FILE* stream);
// New table read from the stream; null for a wrong type or version, a cut-off
// form, or counts, links and offsets that do not hold together.
ml_hash_string* read_ml_hash_string(FILE* stream);
// Frees level hash table t: its levels, entries, key text and record. Keys
// read from it become invalid. Nothing for null.
void free_ml_hash_string(ml_hash_string* t);

// hash_long: chained hash table from an unsigned 32-bit key to an unsigned
// 32-bit value; the integer twin of hash_string.
//
// The bucket count B is a prime fixed at creation; bucket = (key x 62342347)
// mod B on wrapping u32. Each entry is two 16-byte nodes from one region, the
// key node (linked to its value node) and the value node (linked to the next
// entry's key node), so a chain is the word sequence key, value, key, value...
// which is also what the file form stores per bucket.
//
// 100000000 is the absent value: a value of 100000000 or more is reported
// "number is too big" and stored all the same, and a key stored with it looks
// absent to lookups. Clearing costs the number of buckets used since the last
// clear. Not locked; lookups write nothing.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct int_array;
struct plmr;
struct object_pool;
struct image_move;
struct image_range;

// One node: a word and a link; 16 bytes, in the table's region.
struct hash_long_node {
  uint32_t word;
  hash_long_node* next;
};
static_assert(sizeof(hash_long_node) == 16);
static_assert(offsetof(hash_long_node, word) == 0);
static_assert(offsetof(hash_long_node, next) == 8);

// The table record: 64 bytes.
struct hash_long {
  uint32_t refcount;           // 0 after creation
  int32_t owner;               // 0 normally
  uint32_t count;              // entries
  hash_long_node** buckets;    // B chain heads (key nodes)
  uint32_t bucket_count;       // B
  uint32_t* used;              // buckets filled since the last clear, then 100000001
  uint32_t* used_end;          // the cell holding the 100000001 marker
  uint32_t used_capacity;      // cells of the used list
  plmr* region;                // every node
};
static_assert(sizeof(hash_long) == 64);
static_assert(offsetof(hash_long, refcount) == 0);
static_assert(offsetof(hash_long, owner) == 4);
static_assert(offsetof(hash_long, count) == 8);
static_assert(offsetof(hash_long, buckets) == 16);
static_assert(offsetof(hash_long, bucket_count) == 24);
static_assert(offsetof(hash_long, used) == 32);
static_assert(offsetof(hash_long, used_end) == 40);
static_assert(offsetof(hash_long, used_capacity) == 48);
static_assert(offsetof(hash_long, region) == 56);

// Type tag of the file form.
constexpr uint32_t HASH_LONG_TYPE = 982738;

// New empty table whose bucket count B is the first prime of the engine's size
// table not less than hint; null when no memory.
hash_long* new_hash_long(uint32_t hint);
// New table, B = next_prime_size(hint), holding every (key, value) of t set
// in t's bucket and chain order; null when no memory.
hash_long* copy_hash_long(hash_long* t, uint32_t hint);
// Stores value for key in table t, replacing the value of a key already
// present, and returns the table's entry count after the call (unchanged when
// the key was present, or when no memory kept a new key out, after the memory
// layer's report). A value of 100000000 or more is reported "number is too
// big" and stored anyway. t must not be null and not rebuilt over an image.
uint32_t set_hash_long(hash_long* t, uint32_t key, uint32_t value);
// The value stored for key in table t; 100000000 when the key is absent (or
// was stored with a value of 100000000). t must not be null; lookups change
// nothing, so many readers may share a table no one writes.
uint32_t find_hash_long(uint32_t key, hash_long* t);
// Gives every entry of key in table t the new value (a value of 100000000 or
// more is reported "number is too big" and stored anyway); an absent key is
// not added. Returns 1. t must not be null.
int32_t update_hash_long(hash_long* t, uint32_t key, uint32_t value);
// Removes every entry of key from table t (their nodes stay in the table's
// region until it is cleared) and returns the table's entry count after the
// call. t must not be null.
uint32_t remove_hash_long(hash_long* t, uint32_t key);
// Removes every entry of table t and frees their nodes at once, keeping its
// bucket count and its list of used buckets for reuse; the count becomes 0.
// Nothing for a table rebuilt over a memory image (read-only). t must not be null.
void clear_hash_long(hash_long* t);
// Frees table t, its buckets and every entry now, whatever its reference count
// and owner key (for a table rebuilt over an image, only the region it owns).
// Nothing for null; use release_hash_long for a shared table.
void free_hash_long(hash_long* t);
// Nothing when owner differs from the table's; else frees at a refcount less than 2,
// otherwise lowers the refcount.
void release_hash_long(hash_long* t, int32_t owner);
// The bucket count B of table t (a prime fixed at creation), not the number
// of entries; 0 for a null table.
uint32_t get_size_hash_long(hash_long* t);
// Returns table t's entry count and, when keys is not null, stores every key
// in keys from index 0 in bucket and chain order (entries beyond stay). t must
// not be null.
uint32_t get_keys_hash_long(int_array* keys, hash_long* t);
// (key x 62342347) mod n on wrapping u32 (n > 0).
uint32_t bucket_of_hash_long(uint32_t key, uint32_t n);

// Prints the integer hash table t to standard output, then flushes it: the line "HASH_LONG",
// the line "<count> elements.", then one "<key> :<value>" line per entry in bucket order. t
// must not be null. Returns nothing.
void dump_hash_long(hash_long* t);
// Prints the integer hash table t to the open stream: the line "HASH_LONG", the line "<count>
// elements.", then one "<key> :<value>" line per entry in bucket order. The stream is not
// flushed and write errors are not reported. stream and t must not be null. Returns nothing.
void print_hash_long(FILE* stream, hash_long* t);

// Rebuilds a lookup-only table (owner -1) over an image holding the record as it
// was in memory at its writer's address; each stored pointer moves by delta
// (added when direction > 0, else subtracted). The record, buckets and nodes
// are copied into region when given, else into a private region freed with
// the table; it has no used list (clearing it does nothing). Null on failure.
hash_long* offset_pointers_hash_long_with_plmr(hash_long* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking that every moved pointer and the node it reaches lie in
// range, and copying at most count entries; "Incorrect file type" (code 0) and
// null when the image does not hold together.
hash_long* offset_pointers_in_range_hash_long(const hash_long* image, image_move move, plmr* region,
                                              image_range range);

// Writes table t to stream: u32 982738, u32 version 1, the entry count, B,
// then for each non-empty bucket its number and its key, value words ending in
// 100000000, and a final 100000000. Write errors are not reported here. stream
// and t must not be null.
void write_hash_long(FILE* stream, hash_long* t);
// New table read from the stream; null after "Incorrect file type (%u)\n" or
// "Unknown version (%u)\n" (code 0) on a wrong, truncated or corrupt form.
hash_long* read_hash_long(FILE* stream);

// First free table of the pool, marked taken (not cleared); else a new one
// (hint 100) appended as taken. Null when no memory.
hash_long* take_hash_long_pool(object_pool* pool);
// Count 1 or less: frees every table and the pool, whatever owner; else lowers
// the count when owner matches. Nothing for null.
void free_hash_long_pool(object_pool* pool, int32_t owner);

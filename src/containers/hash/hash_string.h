// hash_string: chained hash table from a key to an unsigned 32-bit value.
//
// Keys are NUL-terminated texts (stored with their NUL), byte strings of a
// given length, or (number, text) pairs (the number's 4 bytes, low first, then
// the text and its NUL). Two keys match when their stored lengths and bytes
// are equal, so a text and the same characters as bytes are different keys.
//
// The bucket count B is a prime fixed at creation; the table never rehashes,
// so callers size it through the hint. The hash of a key is
//   h = 0; for each byte v: h = (h x 128 + v) mod B      (u32, wrapping)
// starting from number mod B for (number, text) keys; files and frozen forms
// depend on it. Values are usually dense ids: the common use is interning
// (find the key, else add it with value = element count).
//
// 100000000 is the absent value: a value of 100000000 or more is reported
// "number is too big" and stored all the same, and a key stored with the value
// 100000000 looks absent to lookups. Entries and key bytes come from two
// regions and are never freed one by one; clear resets the regions and costs
// the number of buckets used since the last clear.
//
// Optional parts: string values (one buffer of NUL-terminated texts, the value
// of a key being the text's offset) and the id table (id -> key text, ids
// being insertion ordinals of text keys), which lets the table serve as an
// alphabet (alph_o, through new_alph_o_hash_string).
//
// Not locked: lookups write nothing and may run on many threads at once while
// nobody modifies the table.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct int_array;
struct plmr;
struct alph_o;
struct object_pool;
struct image_move;
struct image_range;

// One key: 24 bytes, in a region.
struct hash_string_entry {
  uint8_t* key;             // key bytes (a text key holds its NUL)
  uint32_t length;          // key length in bytes, the NUL of a text key included
  uint32_t value;
  hash_string_entry* next;  // next entry of the chain, null at its end
};
static_assert(sizeof(hash_string_entry) == 24);
static_assert(offsetof(hash_string_entry, key) == 0);
static_assert(offsetof(hash_string_entry, length) == 8);
static_assert(offsetof(hash_string_entry, value) == 12);
static_assert(offsetof(hash_string_entry, next) == 16);

// The table record: 112 bytes.
struct hash_string {
  uint32_t refcount;             // 0 after creation; sharers add 1
  int32_t owner;                 // 0 normally; -1 when rebuilt over an image
  uint32_t count;                // entries
  hash_string_entry** buckets;   // B chain heads
  uint32_t bucket_count;         // B
  uint32_t* used;                // buckets filled since the last clear, then 100000001
  uint32_t* used_end;            // the cell holding the 100000001 marker
  uint32_t used_capacity;        // cells of the used list
  plmr* entry_region;
  plmr* key_region;
  d_string* svalues;             // string values, or null
  uint32_t svalues_used;         // next free offset in svalues
  int_array* id_offsets;         // id table: offset of each id's key text, or null
  d_string* id_text;             // id table: key texts, each followed by a NUL
  uint32_t id_text_used;         // next free offset in id_text
};
static_assert(sizeof(hash_string) == 112);
static_assert(offsetof(hash_string, refcount) == 0);
static_assert(offsetof(hash_string, owner) == 4);
static_assert(offsetof(hash_string, count) == 8);
static_assert(offsetof(hash_string, buckets) == 16);
static_assert(offsetof(hash_string, bucket_count) == 24);
static_assert(offsetof(hash_string, used) == 32);
static_assert(offsetof(hash_string, used_end) == 40);
static_assert(offsetof(hash_string, used_capacity) == 48);
static_assert(offsetof(hash_string, entry_region) == 56);
static_assert(offsetof(hash_string, key_region) == 64);
static_assert(offsetof(hash_string, svalues) == 72);
static_assert(offsetof(hash_string, svalues_used) == 80);
static_assert(offsetof(hash_string, id_offsets) == 88);
static_assert(offsetof(hash_string, id_text) == 96);
static_assert(offsetof(hash_string, id_text_used) == 104);

// Type tag of the file form.
constexpr uint32_t HASH_STRING_TYPE = 8389273;

// Called by foreach_hash_string per entry; returns 0 to stop the walk.
typedef int32_t (*hash_string_visit_fn)(const uint8_t* key, uint32_t length, uint32_t value,
                                        void* user);

// ---- creation and lifetime

// New empty text-keyed table whose bucket count B is the smallest of the engine's 38
// hash-table primes greater than hint (76916461 at most); with string_values not 0 it also
// keeps string values (a buffer of 32 x B bytes to start). The caller frees it with
// free_hash_string. Null when no memory.
hash_string* new_hash_string(uint32_t hint, int32_t string_values);
// Empties the table: listed buckets, both regions, string values and id texts;
// keeps B, capacities and the id table.
void clear_hash_string(hash_string* t);
// Frees the table without reference check; an image-backed table frees only
// what its rebuild allocated. Nothing for null.
void free_hash_string(hash_string* t);
// Drops one reference to the table on behalf of owner: nothing for a null
// table or when owner differs from the table's owner (unless the table's owner
// is -1); otherwise frees the table when its refcount is 0 or 1, else lowers
// the refcount by 1.
void release_hash_string(hash_string* t, int32_t owner);

// ---- text keys

// Sets key to value; returns the element count after the call (unchanged, with
// nothing added, when there is no memory for a new key).
uint32_t set_hash_string(hash_string* t, const char* key, uint32_t value);
// The value stored for the NUL-terminated text key in table t (bytes compared
// exactly); 100000000 when the key is absent, null or empty. t must not be
// null; lookups change nothing, so many readers may share a table no one writes.
uint32_t find_hash_string(const char* key, hash_string* t);
// The bucket a lookup of key reads, or 100000000 for no key or table.
uint32_t bucket_of_hash_string(const char* key, const hash_string* t);
// A hint before a lookup in a large table: stage 0 starts loading the bucket,
// stage 1 (once that had time to arrive) the first entry of its chain with the
// entry's key. Issued for a batch of keys, stage by stage, the loads overlap
// instead of waiting one after another. Changes nothing.
void prefetch_hash_string(const hash_string* t, uint32_t bucket, uint32_t stage);
// The key's value; an absent key gets value = element count, which is returned.
// 100000000 (the table unchanged) when the key was absent and there was no memory to add it.
uint32_t find_or_add_hash_string(const char* key, hash_string* t);
// Gives every entry of the text key the new value (a value of 100000000 or
// more is reported "number is too big" and is stored anyway); adds no key
// and does nothing for a null key or an absent one. Always returns 1.
int32_t update_hash_string(hash_string* t, const char* key, uint32_t value);
// Removes the first entry of the NUL-terminated text key from table t (its
// bytes stay in the table's region until a clear) and returns the table's entry
// count after the call; nothing removed for a null or absent key. t must not be null.
uint32_t remove_hash_string(hash_string* t, const char* key);

// ---- byte-string and (number, text) keys

// Stores value for the byte-string key of n bytes at bytes, replacing the
// value of that key when present; returns the table's entry count after the
// call (unchanged when no memory). A value of 100000000 or more is reported
// "number is too big" and stored anyway. t must not be null.
uint32_t set_bytes_hash_string(hash_string* t, const void* bytes, uint32_t n, uint32_t value);
// The value stored for the byte-string key of n bytes at bytes (any bytes, NUL
// included; a text key of equal characters is a different key);
// 100000000 when absent. bytes may be null only with n = 0; t must not be null.
uint32_t find_bytes_hash_string(const void* bytes, uint32_t n, hash_string* t);
// Removes every entry of the byte-string key of n bytes at bytes from table t
// and returns the table's entry count after the call. t must not be null.
uint32_t remove_bytes_hash_string(hash_string* t, const void* bytes, uint32_t n);
// Stores value for the key made of number and the NUL-terminated text,
// replacing the value of that key when present; returns the table's entry count
// after the call (unchanged when no memory). A value of 100000000 or more is
// reported "number is too big" and stored anyway. t and text must not be null.
uint32_t set_num_hash_string(hash_string* t, uint32_t number, const char* text, uint32_t value);
// The value stored for the key made of number and the NUL-terminated text
// (set with set_num_hash_string); 100000000 when absent or when no memory for
// the work copy of a long key. text and t must not be null.
uint32_t find_num_hash_string(uint32_t number, const char* text, hash_string* t);

// ---- string values

// Sets key's value to a copy of text (rewritten in place when it fits);
// returns the element count.
uint32_t set_svalue_hash_string(hash_string* t, const char* key, const char* text);
// Sets out to key's text and returns its offset; 100000000 with out emptied
// for a null, empty or absent key.
uint32_t get_svalue_hash_string(d_string* out, const char* key, hash_string* t);

// ---- id table

// Turns the id table on (once); text keys inserted afterwards get ids.
void enable_ids_hash_string(hash_string* t);
// Sets out to the key text of id; 1, or 100000000 without id table or for id >= count.
uint32_t get_key_hash_string(d_string* out, uint32_t id, hash_string* t);
// First id whose key text equals key; 100000000 when none, no id table, null or empty key.
uint32_t find_id_by_scan_hash_string(const char* key, hash_string* t);

// ---- walking, copying

// Visits buckets 0 to B-1, each chain from its head; 0 when fn stopped the walk, else B.
uint32_t foreach_hash_string(hash_string* t, hash_string_visit_fn fn, void* user);
// The text's hash modulo n (n > 0).
uint32_t bucket_of_hash_string(const char* text, uint32_t n);
// New table (B = next_prime_size(count)) holding every entry as a text key.
hash_string* copy_hash_string(hash_string* t);
// New table with a's entries, then b's with value + a's count.
hash_string* union_hash_string(hash_string* a, hash_string* b);
// Empties target, then sets every entry of source into it.
void assign_hash_string(hash_string* target, hash_string* source);

// ---- text files

// New membership table (B 21089) holding each line of the file with value 1;
// null after "Unable to open %s.".
hash_string* build_membership_from_file_hash_string(const char* path);
// Adds each line of the file not yet present with value 1; "Unable to open %s." when it cannot.
void add_from_file_hash_string(hash_string* t, const char* path);

// ---- binary form (type 8389273, version 3; versions 2 and 3 read)

// Writes table t to stream in the form read_hash_string reads (type 8389273,
// version 3: counts, B, the buckets' keys and values, then the id table when
// it is on). String values are not part of the form and are lost on reading.
// Write errors are not reported here. stream and t must not be null.
void write_hash_string(FILE* stream, hash_string* t);
// Writes the form's header, counts and buckets, up to its id-table flag; a
// writer that stores its own id table goes on from there.
void write_entries_hash_string(FILE* stream, hash_string* t);
// New table read from the stream; null after "Incorrect file type" or
// "Unknown version" (code 0) on a wrong, truncated or corrupt form.
hash_string* read_hash_string(FILE* stream);

// ---- memory images

// Rebuilds a lookup-only table (owner -1) over an image holding the record as
// it was in memory at its writer's address; each stored pointer moves by delta
// (added when direction > 0, else subtracted). Pieces come from region when
// given, else from one private region freed with the table. Null on failure.
hash_string* offset_pointers_hash_string_with_plmr(hash_string* image, uint64_t delta,
                                                   int32_t direction, plmr* region);
// The same, checking that every relocated pointer and the bytes it covers lie
// in range, and copying at most count entries; "Incorrect file type" (code 0)
// and null when the image does not hold together.
hash_string* offset_pointers_in_range_hash_string(const hash_string* image, image_move move,
                                                  plmr* region, image_range range);

// ---- alphabet wrapper

// New alph_o of type 8389273 over t; adds 1 to t's refcount when t's owner is 0.
alph_o* new_alph_o_hash_string(hash_string* t);

// ---- pool of tables (object_pool, base/pool/pool.h)

// First free table of the pool, marked taken (not cleared); else a new one
// (hint 2777, string values) appended as taken. Null when no memory.
hash_string* take_hash_string_pool(object_pool* pool);
// Count 1 or less: frees every table and the pool, whatever owner; else lowers
// the count when owner matches. Nothing for null.
void free_hash_string_pool(object_pool* pool, int32_t owner);

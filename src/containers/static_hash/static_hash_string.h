// static_hash_string: the frozen, flat form of a hash_string.
//
// Five arrays: bucket starts (B cells: index in the entry words of the
// bucket's first pair, or 100000000), entry words (per non-empty bucket in
// order: key offset, value pairs in the source's chain order, then 100000001),
// key text (each key and a NUL; a key offset is where its bytes start),
// optional string values (the source's buffer byte for byte; such a table's
// values are offsets into it) and an optional id table (id -> key offset).
// Buckets are the source's: h = 0; per key byte v: h = (h x 128 + v) mod B.
//
// The record is also the memory image's record (80 bytes): a mapped model
// uses the arrays in place and rebuilds only the record (owner -1). Lookups
// write nothing and may run on many threads at once; every index they follow
// is checked against its array, so a damaged table answers 100000000.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct hash_string;
struct d_string;
struct plmr;
struct alph_o;

struct static_hash_string {
  uint32_t refcount;       // 0 after creation
  int32_t owner;           // 0 after creation; -1 when rebuilt over an image
  uint32_t count;          // N, entries
  uint32_t pad0;
  uint32_t* starts;        // B cells
  uint32_t bucket_count;   // B
  uint32_t pad1;
  uint32_t* words;         // P cells
  uint32_t word_count;     // P = 2 x N + non-empty buckets
  uint32_t pad2;
  char* keys;              // K bytes
  uint32_t key_length;     // K
  uint32_t svalue_length;  // S; 0 without string values
  char* svalues;           // S bytes, or null
  uint32_t* ids;           // N cells, or null
};
static_assert(sizeof(static_hash_string) == 80);
static_assert(offsetof(static_hash_string, refcount) == 0);
static_assert(offsetof(static_hash_string, owner) == 4);
static_assert(offsetof(static_hash_string, count) == 8);
static_assert(offsetof(static_hash_string, starts) == 16);
static_assert(offsetof(static_hash_string, bucket_count) == 24);
static_assert(offsetof(static_hash_string, words) == 32);
static_assert(offsetof(static_hash_string, word_count) == 40);
static_assert(offsetof(static_hash_string, keys) == 48);
static_assert(offsetof(static_hash_string, key_length) == 56);
static_assert(offsetof(static_hash_string, svalue_length) == 60);
static_assert(offsetof(static_hash_string, svalues) == 64);
static_assert(offsetof(static_hash_string, ids) == 72);

// Type tag of the file form (version 3 written, 2 for a compatibility date
// before 20120207; versions 1 to 3 read).
constexpr uint32_t STATIC_HASH_STRING_TYPE = 2987832;

// Called by for_each_static_hash_string per entry; returns 0 to stop the walk.
typedef int32_t (*static_hash_string_visit_fn)(const char* key, uint32_t length, uint32_t value, void* user);

// New table with the source's entries in its buckets and always an id table:
// the source's ids when it has an id table (an entry whose key has none writes
// no cell; unwritten cells are 0), else ids in entry order. Null when no memory.
static_hash_string* new_static_hash_string(hash_string* source);
// The value of the NUL-terminated key, or 100000000.
uint32_t find_static_hash_string(const char* key, static_hash_string* t);
// The bucket a lookup of key reads, or 100000000 for no key or table.
uint32_t bucket_of_static_hash_string(const char* key, const static_hash_string* t);
// A hint before a lookup: stage 0 starts loading the bucket, stage 1 (once
// that had time to arrive) the start of its chain. Changes nothing.
void prefetch_static_hash_string(const static_hash_string* t, uint32_t bucket, uint32_t stage);
// Copies the key of id into out and returns 0; 100000000 (out unchanged)
// without id table or for an id or offset out of range.
uint32_t get_key_static_hash_string(d_string* out, uint32_t id, static_hash_string* t);
// With string values and the key present: copies the key's text into out and
// returns its offset; else 100000000, out unchanged.
uint32_t get_svalue_static_hash_string(d_string* out, const char* key, static_hash_string* t);
// For id 0 to N-1: puts the key of id into out (when there is an id table)
// and looks it up; returns out's text at the first id whose value is value.
// Null when none is, or out is null.
const char* find_key_of_value_static_hash_string(d_string* out, uint32_t value, static_hash_string* t);
// Calls fn(key, key length, value, user) per entry, bucket by bucket; stops at
// the first call that returns 0.
void for_each_static_hash_string(static_hash_string* t, static_hash_string_visit_fn fn, void* user);
// New hash_string (hint (N1 + N2) x 1.3 + 1, no string values) holding every
// entry with a non-empty key of a, then of b, values unchanged. Null when no memory.
hash_string* merge_static_hash_string(static_hash_string* a, static_hash_string* b);
// Nothing when owner differs from the table's; else destroys it at refcount
// below 2 (an image-backed table only its record), otherwise lowers the
// refcount. Nothing for null.
void release_static_hash_string(static_hash_string* t, int32_t owner);

// Writes the file form: version 3, or 2 when the compatibility date asks for
// the layout before 20120207 (then without the id table).
void write_static_hash_string(FILE* stream, static_hash_string* t);
// New table read from the stream; null after "Unknown file type." or
// "Unknown version." (code 0), also for a cut-off or inconsistent form.
static_hash_string* read_static_hash_string(FILE* stream);

// Bytes of the memory image: 80, then each present array rounded up to 8.
uint64_t size_serialized_static_hash_string(static_hash_string* t);
// Lays the image out at dest (pointers hold addresses inside dest); returns its size.
uint64_t serialize_static_hash_string(void* dest, static_hash_string* t);
// New image-backed record (owner -1) over an image already moved to its place:
// every non-null array pointer moves by delta (added when direction > 0, else
// subtracted). The record comes from region when given (it then goes with the
// region and is never released), else from the memory layer.
static_hash_string* offset_pointers_static_hash_string_with_plmr(static_hash_string* image, uint64_t delta,
                                                                 int32_t direction, plmr* region);
// The same, checking that the record and every relocated array lie in range
// and that key text and string values end in NUL; null ("Incorrect file
// type", code 0) when they do not.
static_hash_string* offset_pointers_in_range_static_hash_string(const static_hash_string* image,
                                                                image_move move, plmr* region,
                                                                image_range range);

// Read-only alph_o of type 2987832 over t (size, find, str, write, release,
// size_serialized, serialize); adds 1 to t's refcount when t's owner is 0.
alph_o* new_alph_o_static_hash_string(static_hash_string* t);

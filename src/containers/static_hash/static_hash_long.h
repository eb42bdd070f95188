// static_hash_long: the frozen, flat form of a hash_long.
//
// Two arrays: bucket starts (B cells, each the index in the entry words of the
// bucket's first key, or 100000000 for an empty bucket) and entry words (for
// each non-empty bucket in order: key, value pairs in the source's chain
// order, then 100000001). Buckets are the source's, so a lookup hashes with
// the source's function: bucket = (key x 62342347) mod B on wrapping u32.
//
// The record is also the memory image's record: a mapped model uses the arrays
// in place and rebuilds only these 40 bytes (owner -1). Lookups write nothing
// and may run on many threads at once; they never follow an index outside the
// arrays, so a damaged table answers 100000000 rather than crashing.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct hash_long;
struct int_array;
struct plmr;

struct static_hash_long {
  uint32_t refcount;      // 0 after creation
  int32_t owner;          // 0 after creation; -1 when rebuilt over an image
  uint32_t count;         // entries
  uint32_t bucket_count;  // B
  uint32_t* starts;       // B cells
  uint32_t word_count;    // P = 2 x count + non-empty buckets
  uint32_t pad;
  uint32_t* words;        // P cells
};
static_assert(sizeof(static_hash_long) == 40);
static_assert(offsetof(static_hash_long, refcount) == 0);
static_assert(offsetof(static_hash_long, owner) == 4);
static_assert(offsetof(static_hash_long, count) == 8);
static_assert(offsetof(static_hash_long, bucket_count) == 12);
static_assert(offsetof(static_hash_long, starts) == 16);
static_assert(offsetof(static_hash_long, word_count) == 24);
static_assert(offsetof(static_hash_long, words) == 32);

// Type tag of the file form (version 1).
constexpr uint32_t STATIC_HASH_LONG_TYPE = 37937;

// New table holding the source's entries in its buckets; the source is not
// changed. Null when no memory.
static_hash_long* new_static_hash_long(hash_long* source);
// The key's value, or 100000000.
uint32_t find_static_hash_long(uint32_t key, static_hash_long* t);
// Stores every key, bucket by bucket, at 0, 1, 2 ... of keys; returns the
// number stored (0 for null keys).
uint32_t get_keys_static_hash_long(int_array* keys, static_hash_long* t);
// B, or 0 for null.
uint32_t get_size_static_hash_long(static_hash_long* t);
// Nothing when owner differs from the table's and the table is not
// image-backed; else destroys it at refcount below 2 (an image-backed table
// only its record), otherwise lowers the refcount. Nothing for null.
void release_static_hash_long(static_hash_long* t, int32_t owner);

// Writes 37937, 1, count, B, the starts, P, the entry words.
void write_static_hash_long(FILE* stream, static_hash_long* t);
// New table read from the stream; null after "Unknown file type." or
// "Unknown version." (code 0), also for a cut-off form or a count that the
// stream cannot hold.
static_hash_long* read_static_hash_long(FILE* stream);

// Bytes of the memory image: 40, then starts and words, each rounded up to 8.
uint64_t size_serialized_static_hash_long(static_hash_long* t);
// Lays the image out at dest (pointers hold addresses inside dest); returns its size.
uint64_t serialize_static_hash_long(void* dest, static_hash_long* t);
// New image-backed record (owner -1) over an image already moved to its place:
// every non-null array pointer moves by delta (added when direction > 0, else
// subtracted). The record comes from region when given (it then goes with the
// region and is never released), else from the memory layer.
static_hash_long* offset_pointers_static_hash_long_with_plmr(static_hash_long* image, uint64_t delta,
                                                             int32_t direction, plmr* region);
// The same, checking that the record and both relocated arrays lie in range;
// null ("Incorrect file type", code 0) when they do not.
static_hash_long* offset_pointers_in_range_static_hash_long(const static_hash_long* image, image_move move,
                                                            plmr* region, image_range range);

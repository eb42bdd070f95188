// hash_compounds: compound terms (parts joined by a separator byte) to
// numbers. Each part becomes a dense id through an alphabet; the id list is
// looked up in a set-of-lists hash, dynamic (hash_lset) or compact
// (static_hash_lset); the list number indexes the value table.
//
// Compact form: a bit-packed open-addressing table of list numbers
// (100000000 empty), a two-hash filter (16 bits per word, hashes of hash_lset
// modulo the bucket count), and each list's elements in element-width bits
// ended by the all-ones value.
//
// Stored form (u32): 309384, 1; the part alphabet; value count; compact:
// 3938303, 3938303, 1, list count, bucket count, filter word count, buckets,
// filter words, element width, list starts, element vector; or dynamic: 9002
// and the hash_lset form; then the value table.
//
// Image: the 48-byte record, then on multiples of 8 the alphabet, the
// compact form (64-byte record, buckets, filter, list starts, element vector),
// the dynamic form and the value table.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct alph_o;
struct hash_lset;
struct bit_vector;
struct plmr;

constexpr uint32_t HASH_COMPOUNDS_TAG = 309384;
constexpr uint32_t STATIC_HASH_LSET_TAG = 3938303;
constexpr uint32_t DYNAMIC_LSET_MARK = 9002;

struct static_hash_lset {
  uint32_t refcount;
  int32_t owner;
  uint32_t list_count;
  uint32_t bucket_count;
  uint32_t filter_words;
  uint32_t in_region;       // a rebuild made in a region (which owns it)
  uint32_t* buckets;        // list number or 100000000
  uint32_t* filter;
  uint32_t element_width;
  uint32_t pad;
  uint32_t* list_starts;    // in elements
  bit_vector* elements;
};
static_assert(sizeof(static_hash_lset) == 64);
static_assert(offsetof(static_hash_lset, list_count) == 8);
static_assert(offsetof(static_hash_lset, bucket_count) == 12);
static_assert(offsetof(static_hash_lset, filter_words) == 16);
static_assert(offsetof(static_hash_lset, buckets) == 24);
static_assert(offsetof(static_hash_lset, filter) == 32);
static_assert(offsetof(static_hash_lset, element_width) == 40);
static_assert(offsetof(static_hash_lset, list_starts) == 48);
static_assert(offsetof(static_hash_lset, elements) == 56);

struct hash_compounds {
  uint32_t refcount;
  int32_t owner;  // -1 for a record rebuilt from an image
  alph_o* parts;
  uint32_t value_count;
  uint32_t in_region;  // a rebuild made in a region (which owns it)
  static_hash_lset* compact;
  hash_lset* dynamic;
  uint32_t* values;
};
static_assert(sizeof(hash_compounds) == 48);
static_assert(offsetof(hash_compounds, parts) == 8);
static_assert(offsetof(hash_compounds, value_count) == 16);
static_assert(offsetof(hash_compounds, compact) == 24);
static_assert(offsetof(hash_compounds, dynamic) == 32);
static_assert(offsetof(hash_compounds, values) == 40);

// The value of the term, or 0 when it is not a stored compound (an empty or
// unknown part, a list not stored). A trailing separator adds no part.
uint32_t lookup_hash_compounds(const char* term, hash_compounds* hash, char separator);

void write_hash_compounds(FILE* stream, hash_compounds* hash);
// Null after "Incorrect object type (%u)\n" or "Unknown version (%u)\n", from
// read_static_hash_lset for the compact form (also for counts or offsets that
// do not agree with the stream).
hash_compounds* read_hash_compounds(FILE* stream);
// The owner-key rule; owner -1 frees only what a rebuild copied to the heap.
void release_hash_compounds(hash_compounds* hash, int32_t owner);

uint64_t get_serialized_size_hash_compounds(hash_compounds* hash);
uint64_t serialize_hash_compounds(void* image, hash_compounds* hash);
hash_compounds* offset_pointers_hash_compounds_with_plmr(hash_compounds* image, uint64_t delta, int32_t direction,
                                                         plmr* region);
hash_compounds* offset_pointers_in_range_hash_compounds(const hash_compounds* image, image_move move, plmr* region,
                                                        image_range range);

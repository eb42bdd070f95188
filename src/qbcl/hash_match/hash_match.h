// hash_match: finds every known multi-part term inside a sequence of parts
// joined by a separator byte.
//
// Terms and their information live in a huf_hash_string over the whole joined
// terms; three filters (16 bits in the low half of each word) say which parts
// can begin a term, which can continue one and which adjacent pairs occur.
// Matching tries, from each part that can begin, the spans the filters allow
// and confirms each by a lookup of its exact text. The text is read through
// pointer and length and never written.
//
// Stored form (u32): 398373, version (1 when the compatibility date is before
// 20021023, else 2); the string hash; per filter its size in bits, byte count
// and bytes; version 2: the largest part count (a version-1 hash has none and
// bounds no span).
//
// Image: the 72-byte record, the string hash image, the three filters, each
// part on a multiple of 8.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "qbstd/stream/stream.h"

struct huf_hash_string;
struct info_codec;
struct int_array;
struct plmr;

constexpr uint32_t HASH_MATCH_TAG = 398373;

struct hash_match {
  uint32_t refcount;
  int32_t owner;  // -1 for a record rebuilt from an image
  huf_hash_string* strings;
  uint32_t first_size;
  uint32_t first_bytes;
  uint32_t* first;
  uint32_t later_size;
  uint32_t later_bytes;
  uint32_t* later;
  uint32_t pair_size;
  uint32_t pair_bytes;
  uint32_t* pair;
  uint32_t largest_parts;  // 100000000 when not stored
  uint32_t in_region;      // a rebuild made in a region (which owns it)
};
static_assert(sizeof(hash_match) == 72);
static_assert(offsetof(hash_match, strings) == 8);
static_assert(offsetof(hash_match, first_size) == 16);
static_assert(offsetof(hash_match, first_bytes) == 20);
static_assert(offsetof(hash_match, first) == 24);
static_assert(offsetof(hash_match, later_size) == 32);
static_assert(offsetof(hash_match, later_bytes) == 36);
static_assert(offsetof(hash_match, later) == 40);
static_assert(offsetof(hash_match, pair_size) == 48);
static_assert(offsetof(hash_match, pair_bytes) == 52);
static_assert(offsetof(hash_match, pair) == 56);
static_assert(offsetof(hash_match, largest_parts) == 64);

// Builds from 'term,information' lines whose terms are parts joined by
// part_separator; the other arguments go to build_from_file_huf_hash_string.
// Null after "%s: cannot open file\n" (or the string hash's report).
hash_match* build_from_file_hash_match(const char* path, char separator, char part_separator, uint32_t mode,
                                       uint32_t has_info, uint32_t sampled, info_codec* codec);

// Matches over text (length bytes): modes 0 every match, 1 per start the
// longest not ending inside the last recorded, 2 per start the shortest
// (replacing the recorded ones containing it), 3 left-to-right longest. From
// index 0: token pairs get (first part, last part), offsets (start byte, end
// byte; the text length for a match ending in the last part), positions the
// information's bit position. Returns the matches; 0 after "Condition
// failed: hash_match != NULL" for a null hash.
uint32_t match_pattern_hash_match(int_array* token_pairs, int_array* offsets, int_array* positions, const char* text,
                                  uint32_t length, char separator, const hash_match* hash, uint32_t mode,
                                  uint32_t single_part);

void write_hash_match(FILE* stream, hash_match* hash);
// Null after "Incorrect file type (%u)\n" (wrong tag, filters that do not
// agree with their sizes or the stream) or "Unknown version (%u)\n".
hash_match* read_hash_match(FILE* stream);
// Owner -1: the string hash with owner -1 and the record when a rebuild copied
// it to the heap. Otherwise the owner-key rule; the last reference frees all.
void release_hash_match(hash_match* hash, int32_t owner);

uint64_t get_serialized_size_hash_match(hash_match* hash);
uint64_t serialize_hash_match(void* image, hash_match* hash);
hash_match* offset_pointers_hash_match_with_plmr(hash_match* image, uint64_t delta, int32_t direction, plmr* region);
hash_match* offset_pointers_in_range_hash_match(const hash_match* image, image_move move, plmr* region,
                                                image_range range);

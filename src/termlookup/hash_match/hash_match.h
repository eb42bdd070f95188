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

#include "base/stream/stream.h"

struct huf_hash_string;
struct info_codec;
struct int_array;
struct plmr;
struct d_string;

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

// ---- lookups kept across texts

// What a caller (a matching engine) keeps from text to text about up to eight
// hashes: the answer of every span looked up (a position or its absence) and,
// once asked, the information text decoded at a found position. The caller
// names each hash by an identity of four words and clears the memo whenever
// one of them may have been released or changed since (epoch_hash_match moves
// on at every release of a hash or classifier). A memo belongs to one thread.
struct hash_match_memo;

// An empty memo; null when no memory.
hash_match_memo* new_hash_match_memo(void);
void free_hash_match_memo(hash_match_memo* memo);
// Forgets every hash and answer; the memory stays for the next texts.
void clear_hash_match_memo(hash_match_memo* memo);
// The epoch of hashes and classifiers: it moves on at every release call of
// either, so that what a memo keeps about one is known stale once it may be gone.
uint64_t epoch_hash_match(void);
void advance_epoch_hash_match(void);
// Clears the memo when the two epochs differ from those it was last given.
void keep_epochs_hash_match_memo(hash_match_memo* memo, uint64_t first, uint64_t second);
// The memo's number for the hash named by identity (taken or added), or
// 100000000 when no memory; a ninth hash clears the memo first.
uint32_t owner_hash_match_memo(hash_match_memo* memo, const uint64_t identity[4]);
// match_pattern_hash_match with the span lookups answered through the memo
// for the hash numbered owner; the memo's match slots (see
// info_hash_match_memo) follow the matches returned.
uint32_t match_pattern_memo_hash_match(int_array* token_pairs, int_array* offsets, int_array* positions,
                                       const char* text, uint32_t length, char separator, const hash_match* hash,
                                       uint32_t mode, uint32_t single_part, hash_match_memo* memo, uint32_t owner);
// The kept information text of match k of the last memo match (its length in
// *n, NUL excluded), decoded by decode(out, position, user) the first time;
// null when it cannot be kept (the caller then decodes itself).
typedef bool (*hash_match_info_decoder)(d_string* out, uint32_t position, const void* user);
const char* info_hash_match_memo(hash_match_memo* memo, uint32_t k, uint32_t* n, hash_match_info_decoder decode,
                                 const void* user);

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

// cspeller: the small context speller a thread speller carries beside its
// main speller. It corrects one word with four cheap moves, in this order:
// capitalising the first letter, inserting the characters a transducer
// predicts, deleting one character, and splitting the word in two; the first
// move that succeeds gives the one correction.
//
// Stored form (u32 little-endian): 9837832; version 1 or 2; the dictionary
// (an at_dir_13 in its own form); the insertion transducer (an FSO: its type
// code, then its body); version 2 only: 543 and a second transducer, or
// another word; 486949 and a split dictionary (its own form, tag repeated),
// or another word.
//
// The insertion transducer reads the word followed by '#' on band 0 and
// writes one band-1 label per character: '@' inserts nothing, any other label
// is inserted in front of the character (after the last letter for '#'). It
// accepts when the state reached has state type 5.
//
// Image: this 48-byte record with 64-bit addresses as written. A record
// rebuilt over an image carries owner key -1 and is never freed piece by
// piece: its parts belong to the region they were rebuilt in.
//
// Release rule: a record with owner key -1 is left alone; otherwise at a count
// of 0 or 1 its parts and the record go, and above that the count drops when
// the owner key is the record's.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct at_dir_13;
struct d_string;
struct fsobject;
struct fso_scratch_pool;
struct int_array;
struct plmr;

constexpr uint32_t CSPELLER_TAG = 9837832;
constexpr uint32_t CSPELLER_SECOND_MARK = 543;
constexpr uint32_t CSPELLER_SPLIT_MARK = 486949;
// State type of the insertion transducer's accepting states.
constexpr uint32_t CSPELLER_ACCEPT_TYPE = 5;

struct cspeller {
  uint32_t ref_count;
  uint32_t owner;          // -1 when rebuilt over an image
  at_dir_13* dictionary;   // the words that count as correct
  fsobject* transducer;    // insertion transducer, two bands
  uint64_t spare;          // always 0
  fsobject* second;        // kept and released with the record; or null
  at_dir_13* split;        // words a run-together word may split into; or null
};
static_assert(sizeof(cspeller) == 48);
static_assert(offsetof(cspeller, owner) == 4);
static_assert(offsetof(cspeller, dictionary) == 8);
static_assert(offsetof(cspeller, transducer) == 16);
static_assert(offsetof(cspeller, spare) == 24);
static_assert(offsetof(cspeller, second) == 32);
static_assert(offsetof(cspeller, split) == 40);

// A new cspeller (count 0, owner 0) from a stream on its tag; null, silently,
// for another tag or version, and when a part cannot be read.
cspeller* read_cspeller(FILE* stream);
// The release rule above. Nothing for null.
void free_cspeller(cspeller* cs, uint32_t owner);
// 1 when the NUL-terminated word is in the dictionary, else 0.
uint32_t is_word_cspeller(const char* word, const cspeller* cs);
// 1 and the correction in out, or 0 (out then holds nothing defined). marks[0]
// becomes 0 when the correction is the capitalised word. word is written
// during the call and restored. Work strings come from pool (given back on
// every path) or are made and freed when pool is null.
uint32_t correct_word_cspeller(d_string* out, int_array* marks, void* spare, char* word, cspeller* cs,
                               fso_scratch_pool* pool);

// A cspeller over the record image lying in a mapped image, every address
// moved by distance in direction; the record and its parts from region (the
// heap when null). Owner key -1. Trusts the image; null on failure.
cspeller* offset_pointers_cspeller_with_plmr(const cspeller* image, uint64_t distance, int32_t direction,
                                             plmr* region);
// The same for a mapping the caller did not write: the record and every part
// must lie in range; null after "Incorrect file type" otherwise.
cspeller* offset_pointers_in_range_cspeller(const cspeller* image, image_move move, plmr* region,
                                            image_range range);
// Gives back what the rebuilds of a rebuilt cspeller's parts made outside
// region (each by its rule for rebuilt objects), and the record itself when
// region is null (a heap rebuild). A region's rebuild is given back before the
// region is freed.
void release_rebuilt_cspeller(cspeller* cs, plmr* region);

// Moves *p past tabs and spaces.
void skip_blanks(char** p);

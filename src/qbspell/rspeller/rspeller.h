// rspeller: the rule speller a query speller runs per language. It wraps a
// thread speller with word variations, a blacklist of suggestions, simple and
// compound frequencies, multi-word predefined corrections and a whitespace
// restriction, and is made from one configuration line, a stored file or a
// mapped image.
//
// Configuration line: "label: item, item, ...", each item KEY=value or a bare
// main file; a value runs to the next comma. Keys: EXCLUDED_WORDS=,
// BLACKLISTED_SUGG=, USER_DIC=, SIMPLE_FREQ=, COMPOUND_FREQ=, PREDEFINED=,
// VARIATIONS=, USER_VARIATIONS=, USER_PHRASES= (both accepted, unused),
// COMP_PREDEFINED=, USER_SIMPLE_FREQ=, USER_COMPOUND_FREQ=,
// RESTRICT_WHITESPACE_TO_COMPOUND= (1 sets the flag) and HYPHENATED_WORDS (the
// hyphen becomes a word byte for the whole process). A main file holding
// ".srs" is a mapped rule speller, ".rs" a stored one, anything else a thread
// speller bundle file.
//
// Stored form (u32 little-endian): 9872383; version 1-3; (3) encoding; a
// speller; variations, simple frequencies and compound frequencies (stored
// classifiers); restrict flag; (2) a blacklist classifier; (3) a marker and,
// when it is 1, a blacklist classifier. A file is two words, the second
// 9872383, then the stored form.
//
// Image: the 144-byte record below first, addresses as written (0 for none),
// its image base (offset 8) the address at which it was written; the members
// are thread speller and classifier images in the same file.
//
// Release rule: another owner's key does nothing (a rebuilt record, key -1,
// takes any); below a count of 2 every member and the record go (a mapped
// one: its rebuilt members' own work objects, its region and its mapping);
// otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "qbstd/stream/stream.h"

struct classifier;
struct plmr;
struct thread_speller;

constexpr uint32_t RSPELLER_TAG = 9872383;
constexpr uint32_t RSPELLER_VERSION = 3;

struct rspeller {
  int32_t ref_count;
  uint32_t owner;                    // -1 when rebuilt over an image
  uint64_t image_base;               // in an image: the address at which it was written
  void* mapping;                     // mapped form only
  uint64_t mapped_size;              // mapped form only
  plmr* region;                      // the rebuilt records (mapped form only)
  uint32_t encoding;                 // 3 unless a stored form says otherwise
  uint32_t pad0;
  thread_speller* speller;
  classifier* variations;            // word -> "a:b"
  classifier* spare_lookup;          // consulted, answer unused (images only)
  classifier* simple_freq;           // word -> frequency
  classifier* user_simple_freq;
  classifier* compound_freq;         // word -> "w/_x;F:..." entries
  classifier* user_compound_freq;
  classifier* spare;                 // released and relocated only (images only)
  classifier* comp_predefined;       // multi-word term -> "a:b"
  uint32_t has_blacklist;
  uint32_t pad1;
  classifier* blacklist;             // suggestions never proposed
  uint32_t restrict_whitespace;      // 1: spaced suggestions must be known compounds
  uint32_t pad2;
};
static_assert(sizeof(rspeller) == 144);
static_assert(offsetof(rspeller, image_base) == 8);
static_assert(offsetof(rspeller, mapping) == 16);
static_assert(offsetof(rspeller, mapped_size) == 24);
static_assert(offsetof(rspeller, region) == 32);
static_assert(offsetof(rspeller, encoding) == 40);
static_assert(offsetof(rspeller, speller) == 48);
static_assert(offsetof(rspeller, comp_predefined) == 112);
static_assert(offsetof(rspeller, has_blacklist) == 120);
static_assert(offsetof(rspeller, blacklist) == 128);
static_assert(offsetof(rspeller, restrict_whitespace) == 136);

// A rule speller from one configuration line; dir (with its trailing
// separator, or null) is put before path values that hold no slash. Null
// after "Ignoring invalid line in config file. %s" (no ':' after the label),
// silently without a main file, or after a loader's report. Count 0.
rspeller* load_from_line_rspeller(const char* line, const char* dir);
// A stored rule speller file; null after "%s: cannot open file\n",
// "%s: unknown file type (%u)\n" or read_rspeller's report.
rspeller* load_rspeller(const char* path);
// The stored form; null after "Incorrect file type (%u)\n", "Unknown format
// version (%u)\n" or a member's report (and silently for a cut stream).
rspeller* read_rspeller(FILE* stream);
// A rule speller over a mapped image file, rebuilt in a region of 65536-byte
// blocks with every address checked against the mapping. Null after
// "%s: cannot open file\n", "mmap() load error\n" or "Incorrect file type".
rspeller* get_mmap_rspeller_with_plmr(const char* path);
// A rule speller over a record lying in a larger image, every address moved
// by delta in direction; the record from region (the heap when null). Trusts
// the image; null on failure.
rspeller* offset_pointers_rspeller_with_plmr(rspeller* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking every record against range; null after "Incorrect file
// type" when one falls outside.
rspeller* offset_pointers_in_range_rspeller(const rspeller* image, image_move move, plmr* region, image_range range);
// The release rule above. Nothing for null.
void free_rspeller(rspeller* rs, uint32_t owner);

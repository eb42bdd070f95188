// thesaurus: a word to its related words, as one comma-separated list.
//
// Entries come from user entries (a hash of word to list, filled from user
// thesaurus text files), else from a term classifier's information strings,
// else from an indexed text: the word's first position opens a window of the
// text in which the list follows the list start marker up to the list end
// marker. Lookups map the word through the case semantics' lower-case table
// first; user keys are stored as written.
//
// Thesaurus file: u32 (not examined), u32 kind: 30987 a plain thesaurus object
// (u32 type, version 1 or 2, the indexed text, four delimiter words of which the
// low bytes are kept, the window; version 2 adds 230983 and a case semantics
// stream, or any other word for none), 20398493 a classifier stream.
//
// User file lines: "head,a,b" gives head the list a,b (merged into an existing
// list item by item, an item kept out when it already occurs in the list as a
// substring); "a:b:c" gives each member the others; other lines are ignored.
//
// The record is also rebuilt over mapped images (owner word -1): such a copy
// has no indexed text, and only the record itself (and what the members'
// rebuilds made on the heap) is freed; a copy made in a region is left to it.
//
// Release takes no owner key: a count above 1 drops by one; otherwise the
// thesaurus goes.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct case_semantic;
struct classifier;
struct d_string;
struct hash_string;
struct itext_o;
struct plmr;

constexpr uint32_t THESAURUS_PLAIN = 30987;
constexpr uint32_t THESAURUS_CLASSIFIER = 20398493;

struct thesaurus {
  int32_t owner;                // 0 loaded; -1 rebuilt over an image
  uint32_t refcount;
  itext_o* itext;               // plain thesaurus entries, or null
  uint32_t entry_window;        // bytes of text read for one entry
  uint8_t extra_delimiter_1;    // stored, unused
  uint8_t list_start_marker;
  uint8_t in_region;            // a rebuild made in a region (which then owns it)
  uint8_t pad;
  int32_t extra_delimiter_2;    // stored, unused
  int32_t list_end_marker;
  hash_string* user_entries;    // word -> list (string values), or null
  hash_string* excluded_words;  // optional filter (images only)
  hash_string* allowed_words;   // optional filter (images only)
  case_semantic* cs;            // optional normalisation
  classifier* cl;               // classifier thesaurus entries, or null
};
static_assert(sizeof(thesaurus) == 72);
static_assert(offsetof(thesaurus, refcount) == 4);
static_assert(offsetof(thesaurus, itext) == 8);
static_assert(offsetof(thesaurus, entry_window) == 16);
static_assert(offsetof(thesaurus, extra_delimiter_1) == 20);
static_assert(offsetof(thesaurus, list_start_marker) == 21);
static_assert(offsetof(thesaurus, extra_delimiter_2) == 24);
static_assert(offsetof(thesaurus, list_end_marker) == 28);
static_assert(offsetof(thesaurus, user_entries) == 32);
static_assert(offsetof(thesaurus, excluded_words) == 40);
static_assert(offsetof(thesaurus, allowed_words) == 48);
static_assert(offsetof(thesaurus, cs) == 56);
static_assert(offsetof(thesaurus, cl) == 64);

// The thesaurus at path merged with the user file (either may be null; with
// only a user file, its entries alone), reference count 0. Null with neither,
// or after "Unable to open %s." (the user file), "I can't open %s.", "Unknown
// file type.", "Unknown version." or a part's report (code 0); null too when
// memory runs out while the user file is merged.
thesaurus* load_thesaurus(const char* path, const char* user_path);
// A plain thesaurus object read from the stream; null after "Unknown version."
// or a part's report.
thesaurus* read_thesaurus(FILE* stream);
// The word's list into out, comma-separated; the number of items (0 without
// an entry, out then unchanged).
uint32_t lookup_word_thesaurus(d_string* out, const char* word, thesaurus* t);
// Merges the user file's lines into the user entries; 1, or 0 when memory ran
// out (the entries merged so far stay).
int32_t add_user_file_thesaurus(thesaurus* t, FILE* user_file);
// Drops one reference to the thesaurus (there is no owner check): at a
// reference count greater than 1 lowers it by 1; otherwise frees its entries, user
// entries, word filters, case normalisation and classifier with the record.
// A thesaurus rebuilt over a memory image leaves the image alone, and one
// rebuilt into a region is left to that region. Nothing for null.
void free_thesaurus(thesaurus* t);
// A usable thesaurus over a record lying in a mapped image (from region when
// given, else the heap), owner -1, without indexed text. Trusts the image;
// null when a member cannot be rebuilt.
thesaurus* offset_pointers_thesaurus_with_plmr(thesaurus* image, uint64_t delta, int32_t direction, plmr* region);
// The same for a mapping the caller did not write: the record and every
// member must lie in range on their alignment; null after "Incorrect file
// type" otherwise.
thesaurus* offset_pointers_in_range_thesaurus(const thesaurus* image, image_move move, plmr* region,
                                              image_range range);

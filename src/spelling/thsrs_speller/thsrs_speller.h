// thsrs_speller: phrase corrections from a thesaurus. A correctly spelled word
// that forms no known phrase with its context, while one of its thesaurus
// words does, is replaced by that phrase. Phrases are words joined by '/'.
//
// File: two words, the second 2938743; then the stored form: 2938743;
// version 1; a thesaurus object; a classifier object (the known phrases).
//
// Image: this 32-byte record, 64-bit addresses as written (0 for none).
// A record rebuilt over an image carries owner key -1; it lies in the region
// it was rebuilt in, which holds its members' records too.
//
// Release rule: nothing unless owner is the key or the key is -1; then below
// a count of 2 the members and the record (not a rebuilt one: its region
// holds it) go, otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct classifier;
struct d_string;
struct fso_scratch_pool;
struct int_array;
struct plmr;
struct thesaurus;
struct token_list;

constexpr uint32_t THSRS_SPELLER_TAG = 2938743;
constexpr uint32_t THSRS_SPELLER_VERSION = 1;
// Tokens of context on each side of the replaced word.
constexpr uint32_t THSRS_SPELLER_CONTEXT = 5;

struct thsrs_speller {
  int32_t ref_count;
  uint32_t owner;           // -1 when rebuilt over an image
  thesaurus* words;         // word -> the words it may stand for
  classifier* phrases;      // the known phrases
  classifier* user_phrases; // phrases added by the owner, or null
};
static_assert(sizeof(thsrs_speller) == 32);
static_assert(offsetof(thsrs_speller, words) == 8);
static_assert(offsetof(thsrs_speller, phrases) == 16);
static_assert(offsetof(thsrs_speller, user_phrases) == 24);

// The file at path; null after "Unable to open %s.\n", "Incorrect file type
// in %s.\n" or the stored form's reports.
thsrs_speller* load_thsrs_speller(const char* path);
// The stored form; null after "Incorrect file type.\n", "Unknown version.\n"
// or a member's report.
thsrs_speller* read_thsrs_speller(FILE* stream);
// The release rule above. Nothing for null.
void free_thsrs_speller(thsrs_speller* ts, uint32_t owner);
// Merges a user thesaurus file into the thesaurus; 1, or 0 when the file
// cannot be opened (or memory ran out).
uint32_t add_user_thsrs_thsrs_speller(thsrs_speller* ts, const char* path);
// Builds the user phrases from a text file of 'phrase,information' lines
// (words joined by '/'); 1, or 0 when no classifier could be built.
uint32_t add_user_phrases_thsrs_speller(thsrs_speller* ts, const char* path);
// 1 when a phrase correction was found: spans[0], spans[1] the first and last
// token it covers, out (when given) its text with spaces between the words.
// pool may be null.
uint32_t correct_phrase_thsrs_speller(d_string* out, int_array* spans, token_list* tokens, thsrs_speller* ts,
                                      fso_scratch_pool* pool);

// A record over the image record, every address moved by delta in direction;
// records from region, which the caller gives (null gives none). Trusts the image.
thsrs_speller* offset_pointers_thsrs_speller_with_plmr(thsrs_speller* image, uint64_t delta, int32_t direction,
                                                       plmr* region);
// The same checking every record against range; null after "Incorrect file
// type" when one falls outside.
thsrs_speller* offset_pointers_in_range_thsrs_speller(const thsrs_speller* image, image_move move, plmr* region,
                                                      image_range range);

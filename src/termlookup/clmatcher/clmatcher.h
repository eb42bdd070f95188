// clmatcher: finds the terms of a class-list classifier in running text.
//
// It bundles the classifier (terms with information strings in a match
// hash), the tokenizer that normalised those terms and optional case
// semantics whose letter table folds case and accents byte for byte. A text
// is folded, tokenized, its token texts joined with '/', matched by the
// classifier's phrase matching, and every match mapped back to byte offsets
// of the input text (end inclusive). The caller's text is never written.
//
// Stored form (u32): 3402938, version (2 when the compatibility date is
// before 20081001, else 3); the classifier; version 2: the tokenizer (kind
// word and body); version 3: 8872393 and the tokenizer, or 100000000; 230983
// and the case semantics, or 100000000. Versions 1-3 are read. A class-list
// matcher file is two header words, the second 3402938, then that form.
//
// Image: the 40-byte record whose pointers address its parts' images.
//
// Also the tokenizer kind 3402938: the inner tokenizer's tokens (type
// SIMPLE_WORD), then one COMPOUND token per matched phrase carrying its
// information string.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct classifier;
struct tokenizer_o;
struct case_semantic;
struct d_string;
struct d_strings;
struct int_array;
struct hash_long;
struct plmr;

constexpr uint32_t CLMATCHER_TAG = 3402938;
constexpr uint32_t CLMATCHER_TOKENIZER_MARK = 8872393;

struct clmatcher {
  uint32_t refcount;
  int32_t owner;  // -1 when rebuilt from an image
  classifier* terms;
  tokenizer_o* tokenizer;
  uint32_t lowercase;  // the matcher used as a tokenizer lowercases its token texts
  uint32_t in_region;  // a rebuild made in a region (which owns it)
  case_semantic* cases;
};
static_assert(sizeof(clmatcher) == 40);
static_assert(offsetof(clmatcher, terms) == 8);
static_assert(offsetof(clmatcher, tokenizer) == 16);
static_assert(offsetof(clmatcher, lowercase) == 24);
static_assert(offsetof(clmatcher, cases) == 32);

// A matcher holding one reference on each part; null when no memory.
clmatcher* new_clmatcher(tokenizer_o* tokenizer, classifier* terms, case_semantic* cases);
// Another owner's release does nothing; the last reference releases the
// parts and frees the record; otherwise the count drops.
void free_clmatcher(clmatcher* m, int32_t owner);

void write_clmatcher(FILE* stream, clmatcher* m);
// As write_clmatcher, with no tokenizer in version 3.
void write_clmatcher_without_tokenizer(FILE* stream, clmatcher* m);
// Null after "Incorrect file type.", "Unknown version." or a part's report.
clmatcher* read_clmatcher(FILE* stream);
// Loads a class-list term matcher from the file at path (a saved matcher file);
// release it with free_clmatcher. Null when the file cannot be opened, after "Unable to
// open %s." (the path); when it is not a matcher file, after "Unknwon file type n %s.";
// when its content is damaged, after the reader's report ("Incorrect file type.", "Unknown
// version." or a part's).
clmatcher* load_clmatcher(const char* path);

// Matches the classifier's phrases in text: token pairs get (first token,
// last token) and offsets (start byte, end byte) per match, out each match's
// information string ended by byte 0. Returns the matches.
uint32_t match_clmatcher(int_array* token_pairs, int_array* offsets, d_string* out, const char* text, uint32_t mode,
                         clmatcher* m);
// Looks the whole tokenized text up as one term and cuts its information at
// separator into pieces ended by byte 0 in out; returns the pieces, 0 when absent.
uint32_t get_info_strings_clmatcher(d_string* out, const char* text, clmatcher* m, char separator);
// The text with every matched phrase (mode 1) replaced by its information
// string, into out; new offsets get (s + shift, e + shift) per match; with a
// start map and a list, s + shift maps to k and entry k holds the matched
// text. Returns the matches; 0 leaves out untouched.
uint32_t replace_matches_clmatcher(clmatcher* m, const char* text, d_string* out, int_array* new_offsets,
                                   void* ignored, hash_long* start_map, d_strings* matched);

// Image.
uint64_t get_serialized_size_clmatcher(clmatcher* m);
uint64_t serialize_clmatcher(void* image, clmatcher* m);
clmatcher* offset_pointers_clmatcher_with_plmr(clmatcher* image, uint64_t delta, int32_t direction, plmr* region);
// The same for a mapping the caller did not write: the record must lie in range on
// its alignment ("Incorrect file type." otherwise) and the classifier, tokenizer and
// case semantics are rebuilt by their checked rebuilds (null after their report).
clmatcher* offset_pointers_in_range_clmatcher(const clmatcher* image, image_move move, plmr* region,
                                              image_range range);

// A tokenizer of kind 3402938 with its operations filled (its read sets the matcher).
tokenizer_o* new_clmatcher_tokenizer_o(void);

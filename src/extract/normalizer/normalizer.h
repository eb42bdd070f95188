// normalizer: rewrites a short span of text into a normal form. The span is
// tokenized, the token sequence goes through a rewrite transducer (one output
// symbol per token, the empty symbol of band 1 giving none) and the output
// symbols are joined without separator; with the year flag a rewritten
// "_YEAR" becomes "[Y:<the token's text>]".
//
// Stream form (u32 little-endian): 20983843, version 1, the pattern automaton
// and the transducer as their own writer stores them (type code and body), the
// tokenizer (kind word and body), the stored setting, the year flag. File form:
// one word the reader skips, 20983843, then the stream form.
//
// Release rule: nothing for another owner; below a count of 2 both automata go
// back with owner 0, the tokenizer with the normalizer's owner key, and the
// record is freed; else the count drops. A copy rebuilt over an image has owner
// -1: released with -1 its members give back what their rebuilds made on the
// heap, and the record stays where the rebuild put it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct d_string;
struct fso_scratch_pool;
struct fsobject;
struct plmr;
struct token_list_pool;
struct tokenizer_o;

constexpr uint32_t NORMALIZER_TAG = 20983843;
constexpr uint32_t NORMALIZER_VERSION = 1;

struct normalizer {
  uint32_t ref_count;
  uint32_t owner;
  fsobject* patterns;       // the token sequences it applies to (one reference)
  fsobject* transducer;     // token sequence to output symbols (one reference)
  tokenizer_o* tokenizer;   // splits the span (one reference)
  uint32_t setting;         // carried through reading, writing and rebuilds
  uint32_t year_flag;       // 1: "_YEAR" becomes the bracketed year
};
static_assert(sizeof(normalizer) == 40);
static_assert(offsetof(normalizer, patterns) == 8);
static_assert(offsetof(normalizer, transducer) == 16);
static_assert(offsetof(normalizer, tokenizer) == 24);
static_assert(offsetof(normalizer, setting) == 32);
static_assert(offsetof(normalizer, year_flag) == 36);

// Reads the stream form; count 1 on each member. Null after the prefixed
// "Unknown file type.\n" for a version other than 1, a member reader's report,
// or "Incorrect file type" for a stream that ends early.
normalizer* read_normalizer(FILE* stream);
// Reads a normalizer file. Null after "%s: cannot open file\n", "%s: unknown
// file type (%u)\n" or as read_normalizer; the file is closed.
normalizer* load_normalizer(const char* path);
// Writes the stream form.
void write_normalizer(FILE* stream, normalizer* n);
// The release rule above; nothing for null.
void free_normalizer(normalizer* n, uint32_t owner);
// Writes the normal form of text into out (emptied first); 1, or 0 with out
// untouched when text has no token, the transducer rewrites none of the token
// sequence, or the walk stops on a state without arcs. Work objects come from
// the caller's pools and go back to them.
uint32_t apply_normalizer(d_string* out, const char* text, normalizer* n, token_list_pool* lists,
                          fso_scratch_pool* scratch);
// A normalizer over its record in a mapped image (pointers moved by delta in
// direction), records copied into region (or the heap); owner -1. Null when a
// member cannot be rebuilt.
normalizer* offset_pointers_normalizer_with_plmr(normalizer* image, uint64_t delta, int32_t direction,
                                                 plmr* region);
// The same for a mapping the caller did not write: the record and every member
// must lie in range, else null after "Incorrect file type".
normalizer* offset_pointers_in_range_normalizer(const normalizer* image, image_move move, plmr* region,
                                                image_range range);

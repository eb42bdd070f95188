// multi_speller: one thread speller bundle per language, a language model to
// guess a text's language, and optionally a name index through which bundles
// are added by language name. A correction picks the bundle of the requested
// or detected language, tries its thesaurus speller on the whole text, then
// corrects token by token.
//
// Stored form (u32 little-endian): a word (not checked); version 1 or 2; n;
// a language model; version 2: n bundles (each beginning with 2093893), then
// n times a marker, and when it is 2093893 a secondary bundle (beginning with
// 2093893 again); version 1: n speller objects, each wrapped in a bundle, and
// no secondary bundles; n language codes; an extra list (count, then count
// words); a tokenizer object.
//
// Image: this 120-byte record, 64-bit addresses as written (0 for none); the
// bundle arrays hold n bundle-image addresses. A rebuilt record carries owner
// key -1 and lives in a region (its first reserved word holds the region when
// the record made its own).
//
// Release rule: nothing unless owner is the key (or the key is -1); then below
// a count of 2 every member and the record go (a rebuilt record: what its
// members' rebuilds made outside the region, and its own region), otherwise
// the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct array_2d;
struct d_string;
struct fso_scratch_pool;
struct hash_string;
struct int_array;
struct language_id;
struct plmr;
struct rspeller_state;
struct thread_speller;
struct thread_speller_work;
struct token_list;
struct tokenizer_o;

constexpr uint32_t MULTI_SPELLER_NAMES_HINT = 100;
// Ends a list of language codes.
constexpr int32_t MULTI_SPELLER_LIST_END = 1;

struct multi_speller {
  int32_t ref_count;
  uint32_t owner;                // -1 when rebuilt over an image
  uint64_t reserved[4];          // not stored; reserved[0]: a rebuilt record's own region
  uint32_t n;                    // languages
  uint32_t pad0;
  language_id* model;
  int32_t* codes;                // the language code of each of the first n positions read
  thread_speller** primary;      // n entries; empty for positions added by name
  thread_speller** secondary;    // n entries, each possibly null; null in a version 1 form
  uint32_t extra_count;
  uint32_t pad1;
  uint32_t* extra;               // kept, not used
  tokenizer_o* tokenizer;        // kept, not used
  uint32_t names_in_use;         // 1 once a bundle was added by name
  uint32_t pad2;
  hash_string* names;            // language name -> position
};
static_assert(sizeof(multi_speller) == 120);
static_assert(offsetof(multi_speller, reserved) == 8);
static_assert(offsetof(multi_speller, n) == 40);
static_assert(offsetof(multi_speller, model) == 48);
static_assert(offsetof(multi_speller, codes) == 56);
static_assert(offsetof(multi_speller, primary) == 64);
static_assert(offsetof(multi_speller, secondary) == 72);
static_assert(offsetof(multi_speller, extra_count) == 80);
static_assert(offsetof(multi_speller, extra) == 88);
static_assert(offsetof(multi_speller, tokenizer) == 96);
static_assert(offsetof(multi_speller, names_in_use) == 104);
static_assert(offsetof(multi_speller, names) == 112);

// An empty multi speller (count 0, no languages, no model); null when no memory.
multi_speller* new_multi_speller(void);
// The stored form (count 0); null, silently, for a version other than 1 or 2,
// and when a part cannot be read.
multi_speller* read_multi_speller(FILE* stream);
// The release rule above. Nothing for null.
void free_multi_speller(multi_speller* ms, uint32_t owner);
// When force is nonzero or the key is 0: the key, and the key of every present bundle.
void set_owner_multi_speller(multi_speller* ms, uint32_t owner, uint32_t force);
// Adds bundle (referenced) as the secondary bundle of a new position named name,
// with an empty primary entry; the code array does not grow. A record rebuilt
// over an image takes it too: its arrays move to the heap and the name goes
// to a table of its own beside the image's lookup-only one (released with
// the record). 1, or 0 when no memory.
uint32_t add_language_multi_speller(multi_speller* ms, const char* name, thread_speller* bundle);
// The position named name (an addition after a rebuild first), or 100000000.
uint32_t position_multi_speller(const multi_speller* ms, const char* name);
// The language of the listed codes (ended by 1) to which the model attributes
// most tokens, the first listed on a tie; 0 without tokens or list, or when
// no listed code other than 0 has the highest count.
int32_t pick_language_multi_speller(token_list* tokens, const int32_t* languages, multi_speller* ms);
// Corrects the tokens with the bundle of the language (mode 0: picked, 2: the
// secondary bundle at position languages[0], else languages[0]); the
// outputs are correct_tokens_thread_speller's. A phrase correction of the
// bundle's thesaurus speller comes first in byte order among the token
// corrections, which overlap none of its tokens. The number of corrections.
uint32_t correct_tokens_multi_speller(int_array* token_spans, int_array* byte_spans, int_array* counts,
                                      int_array* firsts, int_array* offsets, d_string* texts, array_2d* costs,
                                      token_list* tokens, char* text, multi_speller* ms, uint32_t primary_only,
                                      const int32_t* languages, uint32_t mode, uint32_t min_length,
                                      uint32_t keep_context, uint32_t check_none, fso_scratch_pool* pool,
                                      thread_speller_work* work, rspeller_state* unknown);

// A multi speller over the record lying in an image, every address moved by
// delta in direction; records from region (a region of its own when null).
// Trusts the image; null on failure.
multi_speller* offset_pointers_multi_speller_with_plmr(multi_speller* image, uint64_t delta, int32_t direction,
                                                       plmr* region);
// The same, checking every record against range; null after "Incorrect file
// type" when one falls outside.
multi_speller* offset_pointers_in_range_multi_speller(const multi_speller* image, image_move move, plmr* region,
                                                      image_range range);

// thread_speller: the bundle of correctors that work together on running
// text: a speller, a context speller, a table of words accepted as they are,
// a classifier of known misspellings (its information strings list the
// corrections separated by ':') and a thesaurus speller. A work record holds
// what one caller needs to correct token after token.
//
// Stored form (u32 little-endian): 2093893; version 1; a marker, and when it
// is 32098 a speller object (beginning with 32098 again); a marker, and when
// it is 9837832 a context speller object (beginning with 9837832 again).
// A bundle file is two words, the second 2093893 (a bundle body follows,
// beginning with 2093893 again), 32098 (a speller object follows) or 9837832
// (a context speller object follows). A path holding ".ss" is a mapped image.
//
// Image: this 80-byte record first, 64-bit addresses as written (0 for none);
// its image base (offset 8) is the address at which the image was written.
// A rebuilt bundle carries owner key -1; its records live in its region, and
// its image base word is 1 when that region is the bundle's own (a mapped
// bundle's, or one made for a rebuild without a region), else 0.
//
// Release rule (bundle): below a count of 2 the members and the record go
// (a mapped bundle: its rebuilt members' own work objects, the region and the
// mapping); otherwise the count drops when owner is the key.
// Release rule (work): nothing unless owner is the key; then below a count of
// 2 its members and the record go, else the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct classifier;
struct cspeller;
struct d_string;
struct edit_table;
struct array_2d;
struct fso_scratch_pool;
struct hash_string;
struct int_array;
struct plmr;
struct rspeller_state;
struct speller;
struct speller_word_engine;
struct speller_word_state;
struct thsrs_speller;
struct tkzo_state;
struct token_list;
struct tokenizer_o;

constexpr uint32_t THREAD_SPELLER_TAG = 2093893;
constexpr uint32_t THREAD_SPELLER_VERSION = 1;

struct thread_speller {
  int32_t ref_count;
  uint32_t owner;            // -1 when rebuilt over a mapped image
  uint64_t image_base;       // in an image: the address at which it was written; rebuilt: 1 when the region is its own
  void* mapping;             // the mapped file (mapped bundles only)
  uint64_t mapped_size;      // the file size (mapped bundles only)
  plmr* region;              // the rebuilt records (rebuilt bundles only)
  speller* sp;
  cspeller* cs;
  hash_string* accepted;     // words correct as they are
  classifier* corrections;   // known misspellings -> "x:y"
  thsrs_speller* ts;         // phrase corrections
};
static_assert(sizeof(thread_speller) == 80);
static_assert(offsetof(thread_speller, image_base) == 8);
static_assert(offsetof(thread_speller, mapping) == 16);
static_assert(offsetof(thread_speller, mapped_size) == 24);
static_assert(offsetof(thread_speller, region) == 32);
static_assert(offsetof(thread_speller, sp) == 40);
static_assert(offsetof(thread_speller, cs) == 48);
static_assert(offsetof(thread_speller, accepted) == 56);
static_assert(offsetof(thread_speller, corrections) == 64);
static_assert(offsetof(thread_speller, ts) == 72);

struct thread_speller_work {
  int32_t ref_count;
  uint32_t owner;
  speller_word_state* word_state;    // its engine attached
  speller_word_engine* word_engine;
  tkzo_state* token_state;           // the context matcher's, made on first use
  tokenizer_o* tokenizer;            // the tokenizer that made token_state
  edit_table* matrix;                // 100 x 100 at creation
  int32_t check_digit_words;         // 0: a token holding a digit counts as correct
  uint32_t pad;
};
static_assert(sizeof(thread_speller_work) == 56);
static_assert(offsetof(thread_speller_work, word_state) == 8);
static_assert(offsetof(thread_speller_work, word_engine) == 16);
static_assert(offsetof(thread_speller_work, token_state) == 24);
static_assert(offsetof(thread_speller_work, tokenizer) == 32);
static_assert(offsetof(thread_speller_work, matrix) == 40);
static_assert(offsetof(thread_speller_work, check_digit_words) == 48);

// ---- bundles

// A bundle holding either or both (each referenced when its owner key is 0);
// count 0. Null when no memory.
thread_speller* new_thread_speller(speller* sp, cspeller* cs);
// The stored form above; null (silently for a wrong tag or version) when a
// member cannot be read.
thread_speller* read_thread_speller(FILE* stream);
// A bundle from a file (owner key set to owner) or a ".ss" image (owner key
// -1); null after "Unable to open %s.", "Incorrect file type for %s." or a
// member's report.
thread_speller* load_thread_speller(const char* path, uint32_t owner);
// The release rule above. Nothing for null.
void free_thread_speller(thread_speller* ts, uint32_t owner);
// Sets the owner key when force is nonzero or the key is still 0.
void set_owner_thread_speller(thread_speller* ts, uint32_t owner, uint32_t force);

// A bundle over a mapped image file (read-only, whole file), rebuilt in a
// region of 65536-byte blocks with every address checked against the mapping.
// Null after "%s: cannot open file\n", "mmap() load error\n" or "Incorrect
// file type" (a record or address outside the file).
thread_speller* get_mmap_thread_speller_with_plmr(const char* path);

// A speller file mapped read-only for a rebuild in place, with the region of
// 65,536-byte blocks the rebuilt records go to.
struct speller_file_mapping {
  void* mapped;
  uint64_t size;
  plmr* region;
};
// Maps path; false (reported: "%s: cannot open file\n", "mmap() load error\n",
// or "Incorrect file type" for a file shorter than min_size) with nothing held.
bool map_file_speller(const char* path, uint64_t min_size, speller_file_mapping* out);
// Undoes map_file_speller after a rebuild that failed.
void unmap_file_speller(speller_file_mapping* m);
// A bundle over a bundle record lying in a larger image, every address moved
// by delta in direction; records from region (the heap when null). Trusts the
// image; null on failure.
thread_speller* offset_pointers_thread_speller_with_plmr(thread_speller* image, uint64_t delta, int32_t direction,
                                                         plmr* region);
// The same, checking every record against range; null after "Incorrect file
// type" when one falls outside.
thread_speller* offset_pointers_in_range_thread_speller(const thread_speller* image, image_move move,
                                                        plmr* region, image_range range);

// ---- work records

// A work record (count 0, check_digit_words 0); null when no memory.
thread_speller_work* new_thread_speller_work(void);
void free_thread_speller_work(thread_speller_work* work, uint32_t owner);

// ---- word recognition

// Nonzero when the NUL-terminated word is correct for the bundle. work may be
// null: a temporary one then serves the call. The word is never written.
uint32_t is_correct_word_thread_speller(const char* word, thread_speller* ts, thread_speller_work* work);
// 1 at once when check_digits is 0 and the word holds an ASCII digit; else
// is_correct_word_thread_speller.
uint32_t check_word_thread_speller(const char* word, thread_speller* ts, thread_speller_work* work,
                                   uint32_t check_digits);

// ---- token correction

// Corrects the tokens of text (see thread_speller.cpp for the outputs); the
// number of corrections written. costs (a float_array_2d) may be null; work is
// the caller's; unknown a rule-speller run state or null. text is not written.
uint32_t correct_tokens_thread_speller(int_array* token_spans, int_array* byte_spans, int_array* counts,
                                       int_array* firsts, int_array* offsets, d_string* texts, array_2d* costs,
                                       token_list* tokens, char* text, thread_speller* ts, uint32_t min_length,
                                       uint32_t keep_context, uint32_t check_none, fso_scratch_pool* pool,
                                       thread_speller_work* work, rspeller_state* unknown);

// The rule speller's record of a token nothing could correct (bytes start..end,
// tokens first_token..last_token - 1), defined with its run state
// (spelling/rspeller); 1, or 0 for a null state.
uint32_t add_unknown_word_rspeller_state(rspeller_state* state, const char* word, uint32_t start, uint32_t end,
                                         uint32_t first_token, uint32_t last_token);

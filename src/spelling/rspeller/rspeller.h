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

#include "base/stream/stream.h"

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

// ---- the correction run

struct array_2d;
struct d_string;
struct d_strings;
struct float_array;
struct fsobject;
struct hash_string;
struct int_array;
struct match_offsets;
struct scratch_pool;
struct thread_speller_work;
struct token_list;
struct tuple_heap;

// Run options, owned by the query speller context.
struct rspeller_options {
  int32_t ref_count;
  uint32_t owner;
  uint32_t min_length;          // tokens of at most this many bytes are correct and get no suggestions
  uint32_t no_lookups;          // nonzero: no variations, frequencies or phrase matching
  uint32_t merge_neighbours;    // nonzero: neighbouring tokens are tried as one word
  uint32_t suggest_for_correct; // nonzero: suggestions for correct tokens too (phrase matching only)
};
static_assert(sizeof(rspeller_options) == 24);
static_assert(offsetof(rspeller_options, min_length) == 8);
static_assert(offsetof(rspeller_options, suggest_for_correct) == 20);

// Candidate scores: the selection key of each source.
constexpr int32_t RSPELLER_SCORE_COMP_PREDEFINED = 1000;  // stored x100
constexpr int32_t RSPELLER_SCORE_MERGE = 500;             // stored x100
constexpr int32_t RSPELLER_SCORE_PREDEFINED = 999;
constexpr int32_t RSPELLER_SCORE_VARIATION = 50;

// Work objects of one caller, reused run after run.
struct rspeller_scratch {
  int32_t ref_count;
  uint32_t owner;
  tuple_heap* heap;              // (inverted score, candidate): best first, ties in order added
  scratch_pool* pool;
  token_list* tokens;
  thread_speller_work* work;     // its check_digit_words is the digits option
  float_array* costs;
  array_2d* phrase_words;        // d_strings_2d: one row per remembered phrase
  match_offsets* matches;
  fsobject* unused;
  // Work strings and arrays of the run.
  d_string* joined;
  d_string* infos;
  d_string* suggestions;
  d_string* word;
  d_string* key;
  int_array* offsets;
  int_array* pairs;
  int_array* byte_pairs;
  int_array* combined;
  int_array* user_freq;
  int_array* order;
  d_strings* phrase_candidates;  // words, with their tokens in phrase_tokens
  int_array* phrase_tokens;
  int_array* phrases;            // per remembered phrase: first token, last token, frequency
  d_strings* entry_words;
  token_list* sub_tokens;        // a suggestion's tokens (blacklist test)
  int_array* comp_spans;         // multi-word predefined corrections: first and last token
  d_strings* comp_infos;         // their information strings
  d_strings* span_words;         // the words of one span candidate
};

// The result of a run: tokens, candidates, groups of alternatives, unknown words.
struct rspeller_state {
  int32_t ref_count;
  uint32_t owner;
  d_string* text;
  uint32_t token_count;
  uint32_t candidate_count;
  d_strings* token_texts;
  int_array* token_spans;        // 2 per token: first and last byte
  int_array* cand_span;          // 2 per candidate: first and last token
  int_array* cand_length;
  int_array* cand_score;
  int_array* cand_freq;
  int_array* cand_user_freq;
  float_array* cand_cost;
  array_2d* cand_words;          // d_strings_2d: one word per covered token
  int_array* cand_proposable;
  hash_string* word_positions;   // word -> "3" or "3,5"
  int_array* covered;            // per token
  int_array* group_start;        // per covered token
  int_array* group_end;
  int_array* group_number;
  uint32_t group_count;
  uint32_t unknown_count;
  int_array* group_token_span;   // 2 per group
  int_array* group_byte_span;    // 2 per group
  int_array* alt_count;          // per group
  array_2d* alt_score;           // int_array_2d
  array_2d* alt_freq;
  array_2d* alt_user_freq;
  array_2d* alt_cost;            // float_array_2d
  array_2d* alt_text;            // d_strings_2d
  hash_string* seen;             // "%d %d %s"
  int_array* group_order;
  int_array* unknown_flags;      // per token
  d_strings* unknown_words;
  int_array* unknown_byte_spans; // 2 per unknown word
  int_array* unknown_token_spans;
};

// New empty state / scratch (count 0); null when no memory.
rspeller_state* new_rspeller_state(void);
rspeller_scratch* new_rspeller_scratch(void);
// Empties every count, table and flag of the state.
void clear_rspeller_state(rspeller_state* state);
// Nothing unless owner is the record's key; below a count of 2 everything goes,
// else the count drops.
void free_rspeller_state(rspeller_state* state, uint32_t owner);
void free_rspeller_scratch(rspeller_scratch* scratch, uint32_t owner);

// Corrects text with the rule speller into the state (cleared first); 1.
uint32_t correct_text_rspeller(rspeller_state* state, const char* text, rspeller* rs, const rspeller_options* options,
                               rspeller_scratch* scratch);
// The same; 1.
uint32_t apply_rspeller(rspeller_state* state, const char* text, rspeller* rs, const rspeller_options* options,
                        rspeller_scratch* scratch);

// Appends a one-token candidate and records word at the token. key is a work string.
uint32_t add_word_candidate_rspeller_state(rspeller_state* state, uint32_t token, const char* word, int32_t score,
                                           int32_t frequency, int32_t user_frequency, float cost, uint8_t proposable,
                                           d_string* key);
// Appends a candidate over tokens first..last, one word per token, score stored x100,
// not proposable; records each word at its token.
uint32_t add_span_candidate_rspeller_state(rspeller_state* state, uint32_t first, uint32_t last, d_strings* words,
                                           int32_t score, int32_t frequency, int32_t user_frequency, float cost,
                                           d_string* key);
// Records that word occurs at token.
void add_word_position_rspeller_state(rspeller_state* state, const char* word, uint32_t token, d_string* key);
// 1 when token is in word's position list.
uint32_t is_word_at_rspeller_state(const char* word, uint32_t token, rspeller_state* state, d_string* key);
// Selection: candidates best first into groups of equal spans; no partial overlaps.
void select_candidates_rspeller_state(rspeller_state* state, rspeller_scratch* scratch);
// Adds candidate c as an alternative of its span's group (opened when new);
// nothing when the same text was added to that span before.
void add_group_alternative_rspeller_state(rspeller_state* state, uint32_t c, d_string* text, d_string* key);
// The groups in text order into group_order.
void order_groups_rspeller_state(rspeller_state* state);

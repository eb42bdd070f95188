// wcat: the weighted categorizer a compiled rule set may carry. Every
// category has a threshold and every term a weight per category; the term
// occurrences of a text are visited in order, each positive weight is added
// to its category's score, and a category is reported when its score first
// reaches its threshold. Terms are case-insensitive (matched on the folded
// text) or case-sensitive (matched on the text as given).
//
// Term key: "/" followed by each token's text and a "/" (the tokens new and
// york give "/new/york/"). Both kinds of term share one key space, so one key
// has one row of weights.
//
// Folding: with a case mapping, character by character through its lower-case
// table (a replacement may be shorter or longer than the character); without
// one, byte by byte through the built-in lower-case table. Matches found in the
// folded text are mapped back to the text as given through a byte map kept
// while folding.
//
// Weight file: "term,category:value" lines; a line holding "_C," is a
// case-sensitive entry whose term ends with "_C"; a term that folds to
// "__threshold" declares the next category (its name and threshold), and
// every other line weights its term for the category declared last.
//
// Stored form (u32 little-endian): 23984738, version (2; 1 for a compatibility
// date before 20061207), category count, category names (static hash),
// thresholds (f32 each), term count, term keys (static hash), the weights table
// (row count; per row 1 and the row's count and f32 values, or 0), the
// case-insensitive dictionary, the category map (count and rule numbers, or a
// single 0), version 2 only: 1 and the case-sensitive dictionary, or 0.
//
// Memory image: this record followed by its parts, each at a multiple of 8.
//
// Release rule: nothing for another owner key; at a count of 0 or 1 every
// member and the record go (an image rebuild frees only what it copied);
// otherwise the count drops. The rule set is the single holder.
//
// Threads: a run only reads the object, except that a missing tokenizer is
// attached (to the object, to its dictionaries) by compare-and-swap, so that
// the first runs over a shared rule set may come from several threads.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/array/array_2d.h"
#include "base/stream/stream.h"

struct case_mapping;
struct d_string;
struct float_array;
struct fpat;
struct fpat_match_buffers;
struct int_array;
struct mcat_engine;
struct mcat_result;
struct plmr;
struct static_hash_string;
struct tokenizer_o;

constexpr uint32_t WCAT_TAG = 23984738;
constexpr uint32_t WCAT_VERSION = 2;
constexpr int32_t WCAT_CASE_SENSITIVE_DATE = 20061207;

// The owner key comes first and the reference count second.
struct wcat {
  uint32_t owner;                     // 0, or -1 when rebuilt over an image
  uint32_t refcount;                  // 0 after build or read
  uint32_t category_count;
  uint32_t in_region;                 // an image rebuild made in a region (which owns it)
  static_hash_string* category_names; // name -> category index
  float* thresholds;                  // category_count
  uint32_t term_count;
  uint32_t pad0;
  static_hash_string* term_keys;      // key -> term id
  float_array_2d* weights;            // row term id, column category index
  fpat* folded;                       // case-insensitive terms, folded
  fpat* cased;                        // case-sensitive terms, or null
  uint32_t map_count;
  uint32_t pad1;
  uint32_t* category_map;             // category index -> rule number, or null
  tokenizer_o* tokenizer;             // or null; a reference held
};
static_assert(sizeof(wcat) == 96);
static_assert(offsetof(wcat, owner) == 0);
static_assert(offsetof(wcat, refcount) == 4);
static_assert(offsetof(wcat, category_count) == 8);
static_assert(offsetof(wcat, category_names) == 16);
static_assert(offsetof(wcat, thresholds) == 24);
static_assert(offsetof(wcat, term_count) == 32);
static_assert(offsetof(wcat, term_keys) == 40);
static_assert(offsetof(wcat, weights) == 48);
static_assert(offsetof(wcat, folded) == 56);
static_assert(offsetof(wcat, cased) == 64);
static_assert(offsetof(wcat, map_count) == 72);
static_assert(offsetof(wcat, category_map) == 80);
static_assert(offsetof(wcat, tokenizer) == 88);

// The buffers of one run. The first six members are the documented ones; the
// rest hold what a run keeps between its matches.
struct wcat_work {
  uint32_t owner;
  uint32_t refcount;
  int_array* token_positions;         // (first, last) token per match
  int_array* byte_offsets;            // (first, last) byte per match
  d_string* text;                     // the folded text
  int_array* values;                  // entry value per match
  fpat_match_buffers* buffers;
  int_array* first_bytes;             // folded byte -> first byte of its character as given
  int_array* last_bytes;              // folded byte -> last byte of its character as given
  d_string* span;                     // a matched span, folded
  d_string* key;                      // its term key
  float_array* scores;                // per category
  int_array* reported;                // categories in the order they crossed
  int_array* records;                 // per recorded match: 4 positions, next record
  int_array* heads;                   // per category: first and last record, count
  // Term ids kept from run to run for one categorizer: per dictionary value
  // (folded and case-sensitive apart) the span text last resolved and its id.
  const wcat* memo_of;                // the categorizer they belong to, or null
  uint64_t memo_epoch;                // the categorizers' epoch when they were kept
  const tokenizer_o* memo_tokenizer;  // the tokenizer that built their keys
  int_array* memo_slots;              // per slot: offset + 1 of its entry in memo_text (0: empty)
  d_string* memo_text;                // per entry: span length, id, the span, the term's weights
};
static_assert(sizeof(wcat_work) == 152);
static_assert(offsetof(wcat_work, token_positions) == 8);
static_assert(offsetof(wcat_work, byte_offsets) == 16);
static_assert(offsetof(wcat_work, text) == 24);
static_assert(offsetof(wcat_work, values) == 32);
static_assert(offsetof(wcat_work, buffers) == 40);

// ---- build

// A categorizer from a weight file, a tokenizer file (an unchecked word,
// 8872393, a tokenizer), case semantics (text file) and an optional case
// mapping. Null after an error ("No weight file specified.", "Unable to open
// %s.", "Could not create file %s", "Error building FPAT.", ...), or silently
// for an empty weight file. A weight line without "," and ":" or before the
// first threshold line is skipped with a warning. Works
// through "<weights>.fpat" (and ".fpat.cs") and their ".m1.tmp" to ".m3.tmp"
// files beside the weight file, removed after a successful dictionary build.
wcat* build_wcat(const char* weight_path, const char* tokenizer_path, const char* case_semantic_path,
                 const char* case_mapping_path);

// ---- stored form

// Null, without a message, for another type tag or a version other than 1
// and 2; null after a member reader's report for a cut or corrupt body.
wcat* read_wcat(FILE* stream);
// Both dictionaries by write_fpat.
void write_wcat(FILE* stream, wcat* w);
// In version 2 both dictionaries by write_fpat_compact (no tokenizer: the
// first run gives them the object's).
void write_wcat_compact(FILE* stream, wcat* w);
// Release rule above; nothing for null.
void free_wcat(wcat* w, int32_t owner);

// ---- memory image

// A copy of the image record (region, else the heap) with owner key -1 whose
// members are rebuilt by their own relocations, moved by delta (added when
// direction > 0). Trusts the image.
wcat* offset_pointers_wcat_with_plmr(wcat* image, uint64_t delta, int32_t direction, plmr* region);
// The same checking every part against range; null after "Incorrect file type"
// (or a member's own report) otherwise.
wcat* offset_pointers_in_range_wcat(const wcat* image, image_move move, plmr* region, image_range range);

// ---- run

// Stores tokenizer (one reference added) when both are given; an earlier
// tokenizer is not released.
void set_tokenizer_wcat(wcat* w, tokenizer_o* tokenizer);
// Gives the object the tokenizer only while it has none, so runs on several
// threads may attach it: the one that stores it takes the reference.
void attach_tokenizer_wcat(wcat* w, tokenizer_o* tokenizer);
// New buffers (owner and count 0); null when no memory.
wcat_work* new_wcat_work(void);
// Release rule above; nothing for null.
void free_wcat_work(wcat_work* work, int32_t owner);
// Categorizes text (null: the empty text) and appends the categories reported
// to result in the order they crossed their thresholds, each with its final
// score and match positions; the engine's score list gets (id, score, k) at
// 3k. With map_positions, every position goes through the engine's position
// map. Returns the number of categories reported; 0 with a warning when no
// tokenizer can be found.
uint32_t categorize_wcat(mcat_result* result, const char* text, uint32_t map_positions, case_mapping* mapping,
                         wcat* w, wcat_work* work, mcat_engine* engine);

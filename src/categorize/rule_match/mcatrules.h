// mcatrules: a compiled rule set, every rule of a categorizer in executable form.
//
// Counts: S term-matcher slots (the field table's slot count; in layouts 1-9
// the regular field count alone), E rule terms, R rules.
//
// Shared: reference count and owner key first; a set is read-only while
// documents are matched. A set rebuilt over a mapped image has owner -1.
//
// Stored form (u32 little-endian): 987283743, layout 1-18, then the items of
// the layout. The writers pick the layout from the compatibility date: 18 for
// 0 or from 20141230, 17 from 20120329, 16 after 20090312, 15 after 20080918,
// 14 from 20080703, 13 from 20080610, 12 after 20080220, 11 from 20070927, 10
// from 20061009, 9 after 20060628, 8 from 20031204, 7 from 20031124, 6 from
// 20021104, else 5.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_matcher.h"

struct mcat_fields;
struct hash_long;
struct sentence_tkzo;
struct wcat;
struct clmatcher;
struct plmr;
struct concepts_image_nest;

constexpr uint32_t MCATRULES_TYPE = 987283743;
constexpr uint32_t MCATRULES_NEWEST_LAYOUT = 18;
// Tags of the stored splitters and term matchers.
constexpr uint32_t MCATRULES_SPLITTER_TAG = 9238743;

// The record, in its declared order (copied as it is by the image rebuild): 424 bytes.
struct mcatrules {
  uint32_t refcount;
  int32_t owner;
  mcat_fields* fields;                  // one reference
  uint32_t* field_exists_sets;          // S: action set of the field's existence terms, else 100000000
  uint32_t* field_absent_sets;          // S: the same for absence terms
  uint32_t set_start_count;             // action sets
  uint32_t* set_starts;                 // index of each set's first item
  uint32_t set_item_count;
  uint32_t* set_items;                  // rule term ids, each set ended by 100000001
  uint32_t term_count;                  // E
  uint32_t* term_active;                // E: 1 when the term gets occurrences
  uint32_t* term_rules;                 // E: rule number of each term
  uint32_t* term_in_rule;               // E, optional: index of the term within its rule
  uint32_t* term_concept_flags;         // E, optional: 1 for terms referring to a concept
  uint32_t rule_count;                  // R
  uint32_t* program_starts;             // R: first word of each rule's program
  uint32_t program_length;
  uint32_t* program_words;              // every program followed by 100000001
  uint32_t* program_lengths;            // R: words of each program, without its end word
  uint8_t* position_flags;              // R: 1 when the rule needs term positions
  uint8_t* only_or_flags;               // R: 1 when every operator is OR
  uint32_t weight_count;                // H
  float* node_weights;                  // H, present when H > 0
  uint32_t* weight_types;               // H
  uint32_t* weight_starts;              // R
  uint32_t level_count;                 // 1 when no rule uses macros
  uint32_t* macro_levels;               // R, when level_count > 1
  uint32_t* macro_sets;                 // R: action set of the terms using the rule, else 100000000
  uint32_t* dependency_starts;          // R
  uint32_t dependency_length;
  uint32_t* dependency_lists;           // per rule the rules it uses, ended by 100000001
  uint32_t* term_metadata;              // E: metadata number, else 100000000
  uint8_t* term_marks;                  // E
  uint8_t* term_has_text;               // E
  uint32_t* term_text_offsets;          // E: offset in metadata_texts, else 100000000
  uint32_t metadata_text_length;
  char* metadata_texts;                 // NUL-separated texts
  uint32_t* rule_trailers;              // R: number after ":" behind a rule, else 100000000
  mcat_matcher** matchers;              // S, each optional
  mcat_concepts_matcher* concepts_link; // optional, with its tokenizer
  mcat_ruxo_matcher* ruxo_link;         // optional, with its tokenizer
  uint32_t link_set_start_count;
  uint32_t* link_set_starts;
  uint32_t link_set_item_count;
  uint32_t* link_set_items;
  hash_long* u_numbers;                 // rule term id -> its "_U:" number, optional
  uint32_t u_number_count;
  uint8_t uses_sentences;
  sentence_tkzo* sentence_splitter;     // optional
  uint8_t uses_paragraphs;
  sentence_tkzo* paragraph_splitter;    // optional
  float threshold;
  uint32_t wcat_present;
  wcat* weighted;                       // optional
  uint32_t default_mode;                // 2 at creation
  clmatcher* replacement;               // optional replacement class-list matcher
};
static_assert(sizeof(mcatrules) == 424);
static_assert(offsetof(mcatrules, fields) == 8);
static_assert(offsetof(mcatrules, field_exists_sets) == 16);
static_assert(offsetof(mcatrules, set_start_count) == 32);
static_assert(offsetof(mcatrules, set_starts) == 40);
static_assert(offsetof(mcatrules, set_item_count) == 48);
static_assert(offsetof(mcatrules, term_count) == 64);
static_assert(offsetof(mcatrules, term_concept_flags) == 96);
static_assert(offsetof(mcatrules, rule_count) == 104);
static_assert(offsetof(mcatrules, program_length) == 120);
static_assert(offsetof(mcatrules, only_or_flags) == 152);
static_assert(offsetof(mcatrules, weight_count) == 160);
static_assert(offsetof(mcatrules, weight_starts) == 184);
static_assert(offsetof(mcatrules, level_count) == 192);
static_assert(offsetof(mcatrules, dependency_length) == 224);
static_assert(offsetof(mcatrules, dependency_lists) == 232);
static_assert(offsetof(mcatrules, metadata_text_length) == 272);
static_assert(offsetof(mcatrules, rule_trailers) == 288);
static_assert(offsetof(mcatrules, matchers) == 296);
static_assert(offsetof(mcatrules, ruxo_link) == 312);
static_assert(offsetof(mcatrules, link_set_start_count) == 320);
static_assert(offsetof(mcatrules, link_set_items) == 344);
static_assert(offsetof(mcatrules, u_numbers) == 352);
static_assert(offsetof(mcatrules, u_number_count) == 360);
static_assert(offsetof(mcatrules, uses_sentences) == 364);
static_assert(offsetof(mcatrules, sentence_splitter) == 368);
static_assert(offsetof(mcatrules, uses_paragraphs) == 376);
static_assert(offsetof(mcatrules, paragraph_splitter) == 384);
static_assert(offsetof(mcatrules, threshold) == 392);
static_assert(offsetof(mcatrules, wcat_present) == 396);
static_assert(offsetof(mcatrules, weighted) == 400);
static_assert(offsetof(mcatrules, default_mode) == 408);
static_assert(offsetof(mcatrules, replacement) == 416);

// ---- the record (mcatrules.cpp)

// An empty set: every member zero or absent, level count 1, default mode 2; null when no memory.
mcatrules* new_mcatrules(void);
// Nothing for null or another owner key; at a count less than 2 frees every array and
// releases every sub-object with the key (the weighted categorizer with 0), else
// lowers the count. A rebuilt copy (key -1) frees only what its rebuild made, and
// nothing when it lives in the caller's region.
void free_mcatrules(mcatrules* r, int32_t owner);
// The epoch of rule sets: it moves on at every release of a set (not at a lowered
// count), so that what an engine keeps about a set (the rule plan) is known stale
// once the set is gone, even when another set is then made at its address.
uint64_t epoch_mcatrules(void);

// Orderings for the document matcher's sorts: -1, 0 or 1.
// 32-bit signed integers, smaller first.
int32_t compare_ints_mcatrules(const void* a, const void* b);
// (rule, score, rank) triples by the score (second word, a float), higher first.
int32_t compare_scored_triples_mcatrules(const void* a, const void* b);
// Records by their first word, then their second, unsigned, smaller first.
int32_t compare_pairs_mcatrules(const void* a, const void* b);

// ---- stored form (mcatrules_io.cpp)

// The layout the writers produce under the current compatibility date.
uint32_t write_layout_mcatrules(void);
// Writes the set in the layout of the compatibility date, links and term
// matchers with their engines. 1 when written; 0 when a present term matcher
// cannot be written in the matcher layout of the date (the term matcher's
// report, nothing written) or a present link has no tokenizer.
int32_t write_mcatrules(FILE* stream, mcatrules* r);
// Whether write_mcatrules would write r whole under the compatibility date: a
// field table, every present term matcher writable (one that is not says so,
// as write_mcatrules does) and every present link with a stored tokenizer.
bool can_write_mcatrules(const mcatrules* r);
// The same layout; term matchers written compact (except in layouts 5 and 6),
// the links without their engines.
int32_t write_mcatrules_without_link_objects(FILE* stream, mcatrules* r);
// A set read from the stream (count and owner 0); null (no message of its own)
// for another type word, a layout outside 1-18, a count the stream cannot
// hold, a sub-object that cannot be read or a body that does not hold together.
mcatrules* read_mcatrules(FILE* stream);
// The set of a rule-set file (two-word header, second word 987283743); null
// when it cannot be opened or read, reported with the path ("%s: cannot open
// file", "%s: empty file" or "%s: incorrect file type") when the reader did not.
mcatrules* load_mcatrules(const char* path);

// ---- image rebuilds (mcatrules_image.cpp)

// A usable set over an image record whose pointers move by distance in direction
// (positive: up): the record copied with owner key -1; the field table copied
// with its name table, offsets, names, flags, options, group names and marker
// tags rebuilt; every block relocated in place; each present term matcher, both
// links (with their name tables), the splitters, the weighted categorizer, the
// "_U:" table and the replacement class-list matcher rebuilt. Records go into
// region, else into a private region the copy's release frees with key -1.
// A concept link's concept set is rebuilt too (once, however many links name
// it). Unchecked: for a mapping the host wrote itself. Null when a part cannot
// be rebuilt (a ruxo link carrying a rule set is refused, "operation not available").
mcatrules* offset_pointers_mcatrules_with_plmr(mcatrules* image, uint64_t distance, int32_t direction, plmr* region);
// The same for a mapping the caller did not write: the record and every moved
// pointer, with the bytes it covers, must lie in range on its alignment, and the
// tables must index only what exists (as a read checks); else null, with no
// message of its own.
mcatrules* offset_pointers_in_range_mcatrules(const mcatrules* image, image_move move, plmr* region,
                                              image_range range);
// The checked rebuild inside a rebuild that started elsewhere: the concept sets
// it meets are those of nest (see concepts_image_nest.h).
mcatrules* offset_pointers_nested_mcatrules(const mcatrules* image, image_move move, plmr* region, image_range range,
                                            concepts_image_nest* nest);

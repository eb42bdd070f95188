// mcat_matcher: the term matcher of one field of a compiled rule set, the
// numeric matcher and the two links to outside engines (a concept extractor and
// a compiled ruxo rule set).
//
// A term matcher bundles one tokenizer with the sub-matchers of the term
// classes: two class-list matchers (classes 1 and 2), five pattern
// dictionaries (classes 3, 5, 8, 9 and 11), a numeric matcher (class 10) and
// the two links (class 4). Every member is optional and holds one reference on
// its object. The records below are image layouts: a rule set's image rebuild
// copies them as laid out here.
//
// Stored form (u32 little-endian): 938782, layout 1-8, then the members of the
// layout. A tagged member is its tag followed by its own stored form (which
// begins with its own type word), or 100000000 when absent; layouts 3-7 store
// the tokenizer untagged. Writers produce layout 8 (date 0 or from 20141230),
// 7 (from 20040909), 6 (after 20040219), 5 (from 20030107), else 4.
//
// Tokenizers of the four shared kinds are stored once, at the matcher: the
// class-list matchers and dictionaries are then written without theirs and, on
// reading, every one without a tokenizer is given the matcher's (one more
// reference each).
//
// Numeric matcher stored form: 456507, version 1, n, n kinds, n f32
// thresholds, n action-set numbers.
//
// Concept link: 982783, version 2 (1 is read: no option word), presence word
// (1 then the extractor, or 100000000), the name table, map size n, n map
// words, the option word. Ruxo link: 982784, version 2, presence word (1 then
// the rule set, or 100000000), map size (100000000 for an empty map, nothing
// follows), else n, the name table and n map words.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct tokenizer_o;
struct clmatcher;
struct fpat;
struct case_semantic;
struct hash_string;
struct int_array;
struct d_string;
struct scratch_pool;
struct concepts;
struct concepts_context;
struct concepts_workspace;
struct concepts_result;
struct li;
struct li_context;
struct li_match_state;
struct li_result;
struct plmr;
struct image_move;
struct image_range;

// Type words and member tags of the stored forms.
constexpr uint32_t MCAT_MATCHER_TAG = 938782;
constexpr uint32_t MCAT_MATCHER_TOKENIZER_TAG = 8872393;
constexpr uint32_t MCAT_MATCHER_CLMATCHER_TAG = 3402938;
constexpr uint32_t MCAT_MATCHER_FPAT_TAG = 23984738;
constexpr uint32_t MCAT_CONCEPTS_MATCHER_TAG = 982783;
constexpr uint32_t MCAT_RUXO_MATCHER_TAG = 982784;
constexpr uint32_t MCAT_NUMERIC_MATCHER_TAG = 456507;
constexpr uint32_t MCAT_MATCHER_NEWEST_LAYOUT = 8;

// Kind words of the tokenizers stored once at the matcher level.
constexpr uint32_t MCAT_SHARED_TOKENIZER_KINDS[4] = {58886189, 512343287, 544590807, 549043523};

// ---- records

// The link record shared by both link kinds (48 bytes).
struct mcat_link_matcher {
  uint32_t count;          // reference count; 0 after building or reading
  uint32_t owner;          // owner key
  tokenizer_o* tokenizer;  // owned, optional: set when a rule set reads the link
  union {
    concepts* extractor;   // concept link: the concept extractor, or null
    li* rules;             // ruxo link: the compiled ruxo rule set, or null
  };
  hash_string* names;      // concept or fact name -> map index (one reference)
  uint32_t map_size;
  uint32_t option;         // concept links: the build's link flag; 0 for ruxo links
  uint32_t* map;           // map_size words: 0, or action-set number + 1
};
static_assert(sizeof(mcat_link_matcher) == 48);
static_assert(offsetof(mcat_link_matcher, tokenizer) == 8);
static_assert(offsetof(mcat_link_matcher, extractor) == 16);
static_assert(offsetof(mcat_link_matcher, rules) == 16);
static_assert(offsetof(mcat_link_matcher, names) == 24);
static_assert(offsetof(mcat_link_matcher, map_size) == 32);
static_assert(offsetof(mcat_link_matcher, option) == 36);
static_assert(offsetof(mcat_link_matcher, map) == 40);

typedef mcat_link_matcher mcat_concepts_matcher;
typedef mcat_link_matcher mcat_ruxo_matcher;

// Numeric comparison terms (40 bytes).
struct mcat_numeric_matcher {
  uint32_t count;          // reference count; 0 after building or reading
  uint32_t owner;
  uint32_t nb_conditions;
  uint32_t pad;
  uint32_t* kinds;         // 1 greater than, 2 less than
  float* thresholds;
  uint32_t* action_sets;   // 0-based action-set number of each condition
};
static_assert(sizeof(mcat_numeric_matcher) == 40);
static_assert(offsetof(mcat_numeric_matcher, nb_conditions) == 8);
static_assert(offsetof(mcat_numeric_matcher, kinds) == 16);
static_assert(offsetof(mcat_numeric_matcher, thresholds) == 24);
static_assert(offsetof(mcat_numeric_matcher, action_sets) == 32);

enum : uint32_t { MCAT_NUMERIC_GREATER = 1, MCAT_NUMERIC_LESS = 2 };

// The term matcher (96 bytes).
struct mcat_matcher {
  uint32_t count;                          // reference count; 0 after reading
  uint32_t owner;                          // owner key; 0 after reading
  tokenizer_o* tokenizer;
  clmatcher* clmatcher_1;                  // class 1: folded token string
  clmatcher* clmatcher_2;                  // class 2: cased token string
  fpat* fpat_3;                            // class 3: folded, caller's match type
  fpat* fpat_5;                            // class 5: cased, caller's match type
  fpat* fpat_8;                            // class 8 ("?"): folded, match type 0
  fpat* fpat_9;                            // class 9 ("?"): cased, match type 0
  mcat_concepts_matcher* concepts_matcher; // class 4 with a concept extractor
  mcat_numeric_matcher* numeric_matcher;   // class 10
  mcat_ruxo_matcher* ruxo_matcher;         // class 4 with a ruxo rule set
  fpat* fpat_11;                           // class 11 (literal): raw text, match type 0
};
static_assert(sizeof(mcat_matcher) == 96);
static_assert(offsetof(mcat_matcher, tokenizer) == 8);
static_assert(offsetof(mcat_matcher, clmatcher_1) == 16);
static_assert(offsetof(mcat_matcher, clmatcher_2) == 24);
static_assert(offsetof(mcat_matcher, fpat_3) == 32);
static_assert(offsetof(mcat_matcher, fpat_5) == 40);
static_assert(offsetof(mcat_matcher, fpat_8) == 48);
static_assert(offsetof(mcat_matcher, fpat_9) == 56);
static_assert(offsetof(mcat_matcher, concepts_matcher) == 64);
static_assert(offsetof(mcat_matcher, numeric_matcher) == 72);
static_assert(offsetof(mcat_matcher, ruxo_matcher) == 80);
static_assert(offsetof(mcat_matcher, fpat_11) == 88);

// The work objects of the two link match operations: created once by the
// rules engine that holds them and reused for every text.
struct mcat_link_work {
  uint32_t count;
  uint32_t owner;
  concepts_context* settings;             // used when the extractor has no default context
  concepts_workspace* workspace;
  concepts_result* found;                  // the concepts extraction result
  li_context* li_settings;
  li_match_state* li_state;
  li_result* li_found;
  d_string* text;                          // the copy of the text a link matches
  d_string* name;                          // the name of one extraction result
};
static_assert(sizeof(mcat_link_work) == 72);
static_assert(offsetof(mcat_link_work, settings) == 8);
static_assert(offsetof(mcat_link_work, li_found) == 48);
static_assert(offsetof(mcat_link_work, text) == 56);
static_assert(offsetof(mcat_link_work, name) == 64);

// ---- term matcher (mcat_matcher_io.cpp)

// The layout the writers produce under the current compatibility date.
uint32_t write_layout_mcat_matcher(void);
// True when t is of one of the four shared kinds.
bool is_shared_tokenizer_mcat_matcher(const tokenizer_o* t);
// A matcher with count and owner 0; null after "Incorrect object type (%u)\n"
// or "Unknown version (%u)\n" (code 0), or when a member's reader fails (what
// was read is released: the stream position is lost).
mcat_matcher* read_mcat_matcher(FILE* stream);
// A new matcher whose only member is the class-list matcher read (as
// clmatcher_1, one reference); null when it cannot be read.
mcat_matcher* read_from_clmatcher_mcat_matcher(FILE* stream);
// Writes the matcher in the layout of the compatibility date with both links'
// engines. A matcher without a tokenizer is refused in layouts 4-7 ("Term
// matcher without tokenizer cannot be written in layout %u.\n", code 0) and
// nothing is written. 1 when written, else 0.
int32_t write_mcat_matcher(FILE* stream, mcat_matcher* m);
// The same, without the concept extractor in layouts 5-8 and without the ruxo
// rule set in layout 8.
int32_t write_mcat_matcher_compact(FILE* stream, mcat_matcher* m);
// True when the matcher can be written under the current date (containers
// check this before they write anything).
bool can_write_mcat_matcher(const mcat_matcher* m);
// True when every tokenizer the matcher's writer may write (its own, its
// sub-matchers') has a stored form; m not null. A matcher failing this is
// refused ("Term matcher with a tokenizer that has no stored form cannot be
// written.\n", code 0) and nothing is written.
bool tokenizers_stored_mcat_matcher(const mcat_matcher* m);
// Nothing for another owner key; below count 2 releases every member with the
// key and frees the record, else lowers the count. Nothing for null.
void free_mcat_matcher(mcat_matcher* m, uint32_t owner);
// A usable matcher over an image record whose pointers move by distance in
// direction (positive: up): the record copied with owner key -1, the tokenizer,
// class-list matchers, pattern dictionaries, links and numeric matcher rebuilt,
// every record in region (else in a private region the copy's release frees
// with key -1). Unchecked: for a mapping the host wrote itself. Null when a part
// cannot be rebuilt; a link carrying a concept extractor or a ruxo rule set is
// refused ("operation not available", code 0).
mcat_matcher* offset_pointers_mcat_matcher_with_plmr(mcat_matcher* image, uint64_t distance, int32_t direction,
                                                     plmr* region);
// The same for a mapping the caller did not write: the record and every moved
// pointer, with the bytes it covers, must lie in range on its alignment, else null.
mcat_matcher* offset_pointers_in_range_mcat_matcher(const mcat_matcher* image, image_move move, plmr* region,
                                                    image_range range);

// ---- term matcher build (mcat_matcher_build.cpp)

// Builds the term matcher of one field from its term file; count 0, or null
// when the term file cannot be opened or no class produced a member. The
// accumulators are read on entry and written back on every exit.
mcat_matcher* build_mcat_matcher(const char* term_file, uint32_t* nb_sets, int_array* set_starts, uint32_t* nb_items,
                                 int_array* items, void* macro_sets, int32_t* field_exists_set,
                                 int32_t* field_absent_set, int32_t* nb_reference_lines, FILE* reference_stream,
                                 int32_t field_id, int32_t nb_rule_terms, tokenizer_o* tokenizer,
                                 case_semantic* cases, const char* concepts_path, const char* li_path,
                                 int32_t pattern_flag, concepts* concepts_object, li* li_object,
                                 const char* wildcard_marker, int32_t link_flag);

// Forms the action sets of a sorted key file (lines "key,rule term id") into
// the keyed file ("key,set\n") and, when a stream is given, its reference
// lines ("key,field,set\n"); the counts are written back on every exit.
// Defined with the action sets (mcat_action_sets.cpp).
void build_action_sets_mcat_matcher(const char* keyed_file, uint32_t* nb_sets, int_array* set_starts,
                                    uint32_t* nb_items, int_array* items, int32_t nb_rule_terms,
                                    const char* sorted_file, FILE* reference_stream, int32_t field_id);

// ---- numeric matcher (mcat_numeric_matcher.cpp)

// Builds the numeric matcher from the class file of class 10 ("%s.m1.tmp" and
// "%s.m2.tmp" stay on disk); tokenizer and cases are not used. A class file
// that cannot be sorted gives no conditions and no action sets. Count 0; null
// only when no memory.
mcat_numeric_matcher* build_mcat_numeric_matcher(const char* class_file, tokenizer_o* tokenizer,
                                                 case_semantic* cases, uint32_t* nb_sets, int_array* set_starts,
                                                 uint32_t* nb_items, int_array* items, int32_t nb_rule_terms);
// The conditions of the action-set lines of path (kind keyword, threshold, ",",
// action-set number), in line order; count 0. A file that cannot be opened
// gives no conditions. Null only when no memory.
mcat_numeric_matcher* read_conditions_mcat_numeric_matcher(const char* path);
void write_mcat_numeric_matcher(FILE* stream, mcat_numeric_matcher* m);
// Count and owner 0; null after "Incorrect file type (%u)\n", "Unknown
// MCAT_NUMERIC_MATCHER version (%u)\n" (code 0) or a short stream.
mcat_numeric_matcher* read_mcat_numeric_matcher(FILE* stream);
// Compares the number that begins text (after blanks, C locale) with every
// condition; one occurrence per condition that holds, in stored order: token
// span (0, 0), byte span (first non-blank, last byte of the number), the
// action-set number in decimal into infos (written from its start, each
// ended by NUL). Returns the occurrences.
uint32_t match_mcat_numeric_matcher(int_array* token_spans, int_array* byte_spans, d_string* infos,
                                    const char* text, mcat_numeric_matcher* m, scratch_pool* pool);
// Nothing for another owner key; below count 2 frees the arrays and the record.
void free_mcat_numeric_matcher(mcat_numeric_matcher* m, uint32_t owner);

// ---- links (mcat_links.cpp)

// A new link: counts 0, no engine, a name table of 1237 buckets, empty map;
// null when no memory.
mcat_link_matcher* new_mcat_link_matcher(void);

// Null after "Incorrect file type" / "Unknown version" (code 0), a stored
// extractor or name table that cannot be read, or counts the stream cannot hold.
mcat_concepts_matcher* read_mcat_concepts_matcher(FILE* stream);
// Null after "Incorrect file type. mcat_ruxo_matcher." / "Unknown version.
// mcat_ruxo_matcher." (code 0), and as above.
mcat_ruxo_matcher* read_mcat_ruxo_matcher(FILE* stream);
void write_mcat_concepts_matcher(FILE* stream, mcat_concepts_matcher* m);
void write_mcat_concepts_matcher_without_concepts(FILE* stream, mcat_concepts_matcher* m);
void write_mcat_ruxo_matcher(FILE* stream, mcat_ruxo_matcher* m);
void write_mcat_ruxo_matcher_without_li(FILE* stream, mcat_ruxo_matcher* m);
// Nothing for another owner key; the last reference releases the tokenizer,
// the engine (with the key), the name table and the map.
void free_mcat_concepts_matcher(mcat_concepts_matcher* m, uint32_t owner);
void free_mcat_ruxo_matcher(mcat_ruxo_matcher* m, uint32_t owner);

// Matches text: spans receives 2k byte offsets (start, end of each match) and
// ids the k action-set numbers; returns k. Concept spans come in extraction
// result order; variant 1 extracts without relations.
uint32_t match_mcat_concepts_matcher(int_array* spans, int_array* ids, const char* text, mcat_concepts_matcher* m,
                                     mcat_link_work* work, int32_t variant);
// The same for the ruxo link: facts then concepts, sorted by start offset.
uint32_t match_mcat_ruxo_matcher(int_array* spans, int_array* ids, const char* text, mcat_ruxo_matcher* m,
                                 mcat_link_work* work);

// Sorts k spans (pairs in spans, one id each in ids) by start offset,
// unsigned; equal starts end in no defined order.
void sort_spans_mcat_ruxo_matcher(int_array* spans, int_array* ids, uint32_t k);

// The link work objects, each new; null when no memory.
mcat_link_work* new_mcat_link_work(void);
// Nothing for another owner key; below count 2 releases every work object and the record.
void free_mcat_link_work(mcat_link_work* w, uint32_t owner);

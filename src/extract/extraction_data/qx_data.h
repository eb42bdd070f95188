// qx_data: the compiled extraction data. One reference-counted object gathers
// the text-preparation resources (character map, case tables, tokenizers, one
// tagger), the pattern table (kind, names, grammar, normalizer and lattice
// symbol of each pattern), one automaton per pattern level with its value and
// pattern lists, the classifiers, pattern dictionaries and categorizer that
// find the non-grammar patterns, and a name hash.
//
// The record's live form is its image form (384 bytes). Per-pattern arrays
// hold nb_patterns entries, per-level arrays nb_levels. Every member object is
// a counted reference released through its own release with the data's owner
// key. Pattern kinds: 0 none, 1 MATCHER, 2 GRAMMAR, 3 CLASSIFIER, 4
// NORMALIZER, 5 REGEX, 6 ICLASSIFIER, 7 IREGEX.
//
// At most one tagger is set (the stream keeps the first of wtagger, htagger,
// hntagger, uhtagger); with both a classifier and a pattern dictionary in one
// slot the stream keeps the dictionary. context, mdic and static_names are
// held and released, never stored.
//
// Stream form: 39287383, the version (1-14; the writer picks it from the
// process-wide target date), then the fields of that version; member objects
// are written inline after their tag word, an absent one as 100000000. File
// form: the words 1 and 39287383, then the stream form.
//
// Release rule: nothing for another owner; below a count of 2 every member and
// array is released and the record freed; else the count drops.
//
// A reader of a regular file puts the record and the arrays whose sizes it
// knows early into one block (in_block 1), so that loading the same data again
// reuses the pages the last release gave back instead of faulting in fresh
// ones for every array. The release frees only the arrays outside that block,
// then the block; any code that replaces an array of such a record must give
// the old one back through the same rule (qx_data_internal.h). A copy rebuilt
// over an image has owner -1 and lives as long as its region: released with
// -1, its members give back what their rebuilds made on the heap (and a copy
// made without a region frees its own records).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct case_mapping;
struct case_semantic;
struct chmap;
struct classifier;
struct d_strings;
struct fpat;
struct fsobject;
struct hash_string;
struct hntagger;
struct htagger;
struct int_array;
struct mcatobj;
struct mdic;
struct normalizer;
struct plmr;
struct qx_context;
struct rtn;
struct sentence_tkzo;
struct static_hash_string;
struct tokenizer_o;
struct u_tokenizer_o;
struct uhtagger;
struct wtagger;

constexpr uint32_t QX_DATA_TAG = 39287383;
constexpr uint32_t QX_DATA_VERSION = 14;

enum : uint32_t {
  QX_KIND_NONE = 0,
  QX_KIND_MATCHER = 1,
  QX_KIND_GRAMMAR = 2,
  QX_KIND_CLASSIFIER = 3,
  QX_KIND_NORMALIZER = 4,
  QX_KIND_REGEX = 5,
  QX_KIND_ICLASSIFIER = 6,
  QX_KIND_IREGEX = 7,
};

struct qx_data {
  uint32_t ref_count;
  uint32_t owner;                     // -1 when rebuilt over an image
  uint32_t nb_levels;                 // M
  uint32_t rebuilt_on_heap;           // 1: an image rebuild without a region (its copies are ours)
  struct case_semantic* case_semantic;
  struct case_mapping* case_mapping;
  struct wtagger* wtagger;
  struct fsobject* lex_syntax;               // its band-0 alphabet is the lattice's
  uint32_t nb_patterns;               // N
  uint32_t in_block;                  // 1: the record heads the one block its loader read the arrays into
  uint32_t* pattern_kinds;            // [N]
  uint32_t* full_name_offsets;        // [N] or null
  uint32_t* leaf_name_offsets;        // [N]
  uint32_t names_size;
  uint32_t pad2;
  char* names;                        // NUL-terminated names
  uint32_t* pattern_symbols;          // [N] lattice symbol of each pattern
  uint32_t has_priorities;
  uint32_t pad3;
  uint32_t* priorities;               // [N] or null
  struct fsobject** level_automata;          // [M], entries may be null
  uint32_t* level_value_sizes;        // [M]
  uint32_t** level_value_index;       // [M] lists
  uint32_t* level_pattern_sizes;      // [M]
  uint32_t** level_patterns;          // [M] lists, each value's run ended by 100000001
  struct rtn** grammars;                     // [N]
  uint8_t* is_grammar;                // [N]
  uint32_t* symbol_flag_sizes;        // [N]
  uint8_t** symbol_flags;             // [N] lists
  uint32_t* symbol_pair_sizes;        // [N]
  uint32_t** symbol_pairs;            // [N] lists
  struct classifier* semantic_classifier;
  struct classifier* semantic_classifier2;
  struct classifier* classifier;
  struct classifier* iclassifier;
  struct classifier* precompiled_classifier;
  struct hash_string* name_hash;             // leaf name to pattern number
  struct normalizer** normalizers;           // [N]
  struct qx_context* context;                // never stored
  struct mdic* mdic;                         // never stored
  struct static_hash_string* static_names;   // never stored
  struct u_tokenizer_o* u_tokenizer;
  struct chmap* char_map;
  struct htagger* htagger;
  struct sentence_tkzo* sentence_tokenizer;
  struct tokenizer_o* tokenizer;
  struct hntagger* hntagger;
  struct uhtagger* uhtagger;
  struct fpat* regex_fpat;
  struct fpat* iregex_fpat;
  struct fpat* classifier_fpat;
  struct fpat* iclassifier_fpat;
  struct mcatobj* categorizer;
};
static_assert(sizeof(qx_data) == 384);
static_assert(offsetof(qx_data, case_semantic) == 16);
static_assert(offsetof(qx_data, lex_syntax) == 40);
static_assert(offsetof(qx_data, nb_patterns) == 48);
static_assert(offsetof(qx_data, pattern_kinds) == 56);
static_assert(offsetof(qx_data, names_size) == 80);
static_assert(offsetof(qx_data, names) == 88);
static_assert(offsetof(qx_data, has_priorities) == 104);
static_assert(offsetof(qx_data, priorities) == 112);
static_assert(offsetof(qx_data, level_automata) == 120);
static_assert(offsetof(qx_data, symbol_pairs) == 200);
static_assert(offsetof(qx_data, semantic_classifier) == 208);
static_assert(offsetof(qx_data, name_hash) == 248);
static_assert(offsetof(qx_data, normalizers) == 256);
static_assert(offsetof(qx_data, context) == 264);
static_assert(offsetof(qx_data, u_tokenizer) == 288);
static_assert(offsetof(qx_data, tokenizer) == 320);
static_assert(offsetof(qx_data, uhtagger) == 336);
static_assert(offsetof(qx_data, categorizer) == 376);

// ---- the record

// A zeroed record (counts 0, members absent, count 0, owner 0); null when no memory.
qx_data* new_qx_data(void);
// Releases extraction data: nothing for null or another owner; at a count less
// than 2 every member and array is released and the record freed; else the
// count drops. A copy rebuilt over an image (owner -1) lives as long as its region.
void free_qx_data(qx_data* data, uint32_t owner);

// ---- accessors

// Pattern i's leaf name (inside names); null beyond the patterns or the name block.
const char* get_name_qx_data(uint32_t i, qx_data* data);
// Pattern i's full name; null without full names or beyond the patterns.
const char* get_full_name_qx_data(uint32_t i, qx_data* data);
// Empties hash and enters every leaf name with its pattern number; 1, or 0
// without a hash or data.
uint32_t fill_name_hash_qx_data(hash_string* hash, qx_data* data);
// For every pattern of kind 3 or 6 in order, stores at positions 0, 1, ... its
// full name (the leaf name without full names), number and kind (kinds may be
// null). Returns how many; 0 without data, names or numbers.
uint32_t get_classifier_concepts_qx_data(d_strings* names, int_array* numbers, int_array* kinds, qx_data* data);
// Fills names, numbers and kinds (kinds may be null) with each classifier
// concept's leaf name, number and kind. Returns how many; 0 without data,
// names or numbers.
uint32_t get_classifier_concepts_leaf_qx_data(d_strings* names, int_array* numbers, int_array* kinds,
                                              qx_data* data);
// Releases the present tokenizer (owner 0), stores t and takes a reference on
// it when the owner keys agree; 1.
uint32_t set_tokenizer_qx_data(qx_data* data, tokenizer_o* t);
// Releases the present H tagger (the data's owner key), stores t and takes a
// reference on it when the owner keys agree; 1.
uint32_t set_htagger_qx_data(qx_data* data, htagger* t);

// ---- stream and file forms

// The version the writer uses at the process-wide target date.
uint32_t write_version_qx_data(void);
// Writes data's stream form (u32 39287383, the version, then the fields and
// member objects of that version) to the open binary stream. The version
// follows the process-wide compatibility date (set_compatibility_date): 14 for
// date 0 or from 20100421, down to 6 before 20040308. data must not be null;
// the stream stays open and write failures are not reported.
void write_qx_data(FILE* stream, qx_data* data);
// Reads versions 1-14; the data has count 0 and each member one reference.
// Null after "Incorrect file type (%u)\n", "Unknown version (%u)\n", "utkzo
// file is not supported\n" (a universal tokenizer of a kind that cannot be
// embedded), the universal tokenizer kind's own report, or "Incorrect file
// type" for a stream that ends
// early, a count it cannot hold or a member that cannot be read (everything
// read so far released).
qx_data* read_qx_data(FILE* stream);
// Writes the file form at path; 1 when the file closes well, else 0 (0 without
// a message when it cannot be opened).
uint32_t save_qx_data(const char* path, qx_data* data);
// Loads the extraction data in the file at path (the words 1 and 39287383,
// then the stream form, versions 1-14) with count 0, each member holding one
// reference; the caller releases it with free_qx_data under key 0. Returns
// null after reporting (code 0) "%s: cannot open file\n", "%s: unknown file
// type (%u)\n", "Incorrect file type (%u)\n", "Unknown version (%u)\n", "utkzo
// file is not supported\n", or "Incorrect file type" for a file that ends early
// or holds a member that cannot be read. The file is closed.
qx_data* load_qx_data(const char* path);

// ---- memory images

// A usable copy of the record at image inside a mapped image whose pointers are
// moved by delta in direction: owner -1, records in region (or the heap),
// plain arrays left in the image, pointer arrays made anew, members rebuilt
// through their own image rebuilds, the context copied. Null when a member
// cannot be rebuilt.
qx_data* offset_pointers_qx_data_with_plmr(qx_data* image, uint64_t delta, int32_t direction, plmr* region);
// The same for a mapping the caller did not write: every pointer and what it
// covers must lie in range, else null after "Incorrect file type".
qx_data* offset_pointers_in_range_qx_data(const qx_data* image, image_move move, plmr* region,
                                          image_range range);

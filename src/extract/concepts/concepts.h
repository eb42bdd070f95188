// concepts: the concept set, the compiled form of a concept taxonomy (names,
// hierarchy, levels and the machinery that finds the concepts in text), its
// stream and file forms and its mapped image.
//
// A set is tagger-based (only `tagger`, finds noun phrases) or
// extraction-based (pattern i of `extraction` is concept i, plus names,
// hierarchy, relation texts, levels, categorizers, default context, attribute
// tables and synonym matcher).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"
#include "extract/concepts/concepts_extract.h"

struct hntagger;
struct d_string;
struct int_array;
struct static_hash_string;
struct static_int_lists;
struct hash_string;
struct qx_data;
struct mcatobj;
struct static_d_strings;
struct clmatcher;
struct plmr;
struct concepts_context;
struct concepts_workspace;
struct concepts_result;
struct concepts_image_nest;

constexpr uint32_t CONCEPTS_TAG = 3254093;

// The concept set (31 eight-byte words, the layout of its image).
struct concepts {
  uint32_t ref_count;
  int32_t owner;                        // -1 when rebuilt over a mapped image
  uint64_t image_base;
  void* image;
  uint64_t image_size;
  plmr* image_region;
  hntagger* tagger;
  uint32_t nb_concepts;
  uint32_t link_refs;                   // references the relation categorizer's links hold on the set
  d_string* concept_names;
  int_array* leaf_offsets;
  int_array* full_offsets;
  static_hash_string* name_index;
  static_int_lists* children;
  hash_string* relation_index;
  d_string* relation_texts;
  uint32_t max_level;
  uint32_t heap_rebuild;                // 1 on a record rebuilt from an image without a region
  hash_string* concept_levels;
  qx_data* extraction;                  // pattern i is concept i
  mcatobj* concept_categorizer;
  mcatobj* relation_categorizer;
  concepts_context* default_context;
  static_d_strings* attributes[10];
  clmatcher* synonym_matcher;
};
static_assert(sizeof(concepts) == 248);
static_assert(offsetof(concepts, tagger) == 40);
static_assert(offsetof(concepts, nb_concepts) == 48);
static_assert(offsetof(concepts, max_level) == 112);
static_assert(offsetof(concepts, default_context) == 152);
static_assert(offsetof(concepts, synonym_matcher) == 240);

static_assert(offsetof(concepts, image_base) == 8);
static_assert(offsetof(concepts, concept_names) == 56);
static_assert(offsetof(concepts, leaf_offsets) == 64);
static_assert(offsetof(concepts, full_offsets) == 72);
static_assert(offsetof(concepts, name_index) == 80);
static_assert(offsetof(concepts, children) == 88);
static_assert(offsetof(concepts, relation_index) == 96);
static_assert(offsetof(concepts, relation_texts) == 104);
static_assert(offsetof(concepts, concept_levels) == 120);
static_assert(offsetof(concepts, extraction) == 128);
static_assert(offsetof(concepts, concept_categorizer) == 136);
static_assert(offsetof(concepts, relation_categorizer) == 144);
static_assert(offsetof(concepts, attributes) == 160);

// Attribute tables, in record (and stream) order.
enum concepts_attribute : uint32_t {
  CONCEPTS_ATTR_DESCRIPTION = 0,
  CONCEPTS_ATTR_UNIQUE_ID = 1,
  CONCEPTS_ATTR_COMMENTS = 2,
  CONCEPTS_ATTR_RELATED_LINKS = 3,
  CONCEPTS_ATTR_AUTHOR = 4,
  CONCEPTS_ATTR_CREATION_DATE = 5,
  CONCEPTS_ATTR_MODIFICATION_DATE = 6,
  CONCEPTS_ATTR_RULE_STATUS = 7,
  CONCEPTS_ATTR_QUERY = 8,
  CONCEPTS_ATTR_THESAURUS = 9,
};

// ---- the set

// A zeroed set (count 0, owner 0); null when no memory.
concepts* new_concepts(void);
// Nothing for another owner. The references the relation categorizer's
// concept-term links hold on the set itself do not keep it alive: when the
// count less those is under 2 the members and the record are freed (a mapped
// set, owner -1, frees its region and unmaps its file); else lowers the count.
void free_concepts(concepts* set, uint32_t owner);
// Writes the set in the layout of the compatibility date (versions 1-8).
void write_concepts(FILE* stream, concepts* set);
// Header words 1 and the tag, then the set; 1 when the file closes cleanly, else 0.
int32_t write_to_file_concepts(const char* path, concepts* set);
// A set read from the stream with count 1 (or one already read from this
// stream, count raised); null after a reported error.
concepts* read_concepts(FILE* stream);
// Loads the concept set stored in the file at path (two header words, the
// second 3254093, then the set) with count 1; the
// caller frees it with free_concepts under key 0. Returns null after reporting
// (code 0) "%s: cannot open file\n", "%s: unknown file type (%u)\n", or, for a
// damaged set, "Incorrect file type (%u)\n", "Unknown version (%u)\n",
// "Incorrect file type" or a member reader's report.
concepts* load_concepts(const char* path);
// A set rebuilt over a mapped image file (owner -1); null after a reported error.
concepts* get_mmap_concepts_with_plmr(const char* path);
// Rebuilds a set whose record lies inside another model's mapped image,
// into region (or the memory layer when none); owner -1. Null when the
// image does not hold a well-formed set.
concepts* offset_pointers_concepts_with_plmr(concepts* record, uint64_t delta, int32_t direction, plmr* region);
// The same for a mapping the caller did not write: every pointer and what it
// covers must lie in range and words 12, 15 and 19 must be 0, else null after
// "Incorrect file type".
concepts* offset_pointers_in_range_concepts(const concepts* record, image_move move, plmr* region,
                                            image_range range);
// offset_pointers_in_range_concepts inside a rebuild that started elsewhere:
// the copy nest already holds of the set at record, else a new one, recorded
// in nest before its members are rebuilt. Null as above, and when nest is full.
concepts* offset_pointers_nested_concepts(const concepts* record, image_move move, plmr* region, image_range range,
                                          concepts_image_nest* nest);
// Makes the set's synonym matcher cut words with the tokenizer of the set's
// extraction data (after that tokenizer was replaced), taking a reference on
// it and releasing the matcher's former one. Nothing for a null set or a set
// without synonym matcher, extraction data or tokenizer.
void sync_clmatcher_tokenizer_concepts(concepts* set);
// A private copy of the set's default context, or a new default context.
concepts_context* get_default_context_concepts(concepts* set);
// Makes context the set's default: the previous one (owner key 0) loses a
// reference, the new one gains one.
void set_default_context_concepts(concepts* set, concepts_context* context);

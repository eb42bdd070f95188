// concepts: the compiled concept extractor, its extraction context, workspace
// and result.
//
// Concept extraction is not built yet. What is here is what the categorization
// links call: the set's record, its release and the setters of the context.
// Readers and loaders report "operation not available" (code 0) and give
// null; extraction finds nothing. The extraction subsystem replaces these
// bodies when it lands.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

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
  uint32_t pad1;
  d_string* concept_names;
  int_array* leaf_offsets;
  int_array* full_offsets;
  static_hash_string* name_index;
  static_int_lists* children;
  hash_string* relation_index;
  d_string* relation_texts;
  uint32_t max_level;
  uint32_t pad2;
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

// ---- the set

// A zeroed set (count 0, owner 0); null when no memory.
concepts* new_concepts(void);
// Nothing for another owner; below count 2 releases the default context and
// frees the record, else lowers the count. Nothing for null.
void free_concepts(concepts* set, uint32_t owner);
// Null after "operation not available".
concepts* read_concepts(FILE* stream);
// Null after "operation not available".
concepts* load_concepts(const char* path);
// Reports "operation not available" for a set and writes nothing.
void write_concepts(FILE* stream, concepts* set);
// Makes context the set's default: the previous one (owner key 0) loses a
// reference, the new one gains one.
void set_default_context_concepts(concepts* set, concepts_context* context);

// ---- context, workspace, result

// A new context (match type 1, sorting by relevancy 1, active default 1); null when no memory.
concepts_context* new_concepts_context(void);
void free_concepts_context(concepts_context* context, uint32_t owner);
void set_match_type_concepts_context(concepts_context* context, uint32_t match_type);
// The eighteenth option word of the embedded extraction context.
void set_option18_concepts_context(concepts_context* context, int32_t value);
void set_sort_by_relevancy_concepts_context(concepts_context* context, int32_t value);
// Empties the active concepts and sets the default activation to value.
void reset_active_concepts_context(concepts_context* context, int32_t value);

concepts_workspace* new_concepts_workspace(void);
void free_concepts_workspace(concepts_workspace* workspace, uint32_t owner);

concepts_result* new_concepts_result(concepts* set);
void free_concepts_result(concepts_result* result, uint32_t owner);
uint32_t get_nb_results_concepts_result(concepts_result* result);
// The concept names of result i into out, NUL-separated; their number (0: none).
uint32_t get_type_concepts_result(d_string* out, uint32_t i, concepts* set, concepts_result* result);
// Start and end byte of result i; 0 when there is no such result.
int32_t get_position_concepts_result(uint32_t* start, uint32_t* end, uint32_t i, concepts_result* result);

// First and last token of result i; 1 when both are known, else 0.
int32_t get_word_position_concepts_result(uint32_t* first, uint32_t* last, uint32_t i, concepts_result* result);
// A copy of the set's stored extraction settings (one reference, owner 0); null
// after "operation not available".
concepts_context* get_default_context_concepts(concepts* set);

// ---- extraction: the number of results (none yet; the result is emptied)

uint32_t extract_concepts(concepts_result* result, const char* text, concepts* set, concepts_context* context,
                          concepts_workspace* workspace);
uint32_t extract_concepts_without_relations(concepts_result* result, const char* text, concepts* set,
                                            concepts_context* context, concepts_workspace* workspace);

// ---- context settings


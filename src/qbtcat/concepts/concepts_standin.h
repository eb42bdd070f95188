// Stand-in bodies of the concepts context, workspace, result and extraction
// run: what the categorization links and the concept set call until those
// objects land in their own files, which replace this one.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct concepts;
struct d_string;
// The settings the categorization links set; the full context lands with
// concept extraction.
struct concepts_context {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t match_type;
  int32_t sort_by_relevancy;
  int32_t option18;
  int32_t active_default;
};

struct concepts_workspace {
  uint32_t ref_count;
  uint32_t owner;
};

struct concepts_result {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t nb_results;
};


// ---- context, workspace, result

// A new context (match type 1, sorting by relevancy 1, active default 1); null when no memory.
concepts_context* new_concepts_context(void);
void free_concepts_context(concepts_context* context, uint32_t owner);
// Stream form of a context; the stand-ins report "operation not available".
void write_concepts_context(FILE* stream, concepts_context* context);
concepts_context* read_concepts_context(FILE* stream);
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

// ---- extraction: the number of results (none yet; the result is emptied)

uint32_t extract_concepts(concepts_result* result, const char* text, concepts* set, concepts_context* context,
                          concepts_workspace* workspace);
uint32_t extract_concepts_without_relations(concepts_result* result, const char* text, concepts* set,
                                            concepts_context* context, concepts_workspace* workspace);

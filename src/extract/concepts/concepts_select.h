// Result selection and relevancy: turns the raw findings of an extraction run
// (the matches of the extraction results table and the relation results) into
// the ordered, overlap-resolved list a host reads, and scores it.
#pragma once
#include <stdint.h>

struct concepts;
struct concepts_context;
struct concepts_workspace;
struct concepts_result;

// One candidate while selecting: six 32-bit values kept in a pooled int_array.
struct concepts_candidate {
  uint32_t start;     // first byte
  uint32_t end;       // last byte
  uint32_t priority;  // the concept's priority in the context, else its default
  uint32_t entry;     // match number, or nb_matches + relation number
  uint32_t kind;      // 1 for a match, a relation's number of arguments
  uint32_t key;       // overlap key of the match type
};
static_assert(sizeof(concepts_candidate) == 24);

// Negative when a goes first. Not a strict weak order (spans that do not
// overlap go by position, overlapping ones by key): sort only with the heap sort.
int32_t compare_concepts_candidates(const void* a, const void* b);
// The overlap key of a span of length bytes under match type (0, 1 or 2).
uint32_t key_concepts_candidate(uint32_t match_type, uint32_t length);

// Drops inactive concepts, orders the rest by position and resolves overlaps
// by the context's match type; fills order, nb_results and the overlapped results.
void select_concepts_result(concepts_result* result, concepts* set, concepts_context* context,
                            concepts_workspace* workspace);
// Counts each result's key (info or text, then its concept name); with
// relevancy method 1 scores each entry by its count and applies the thresholds.
void compute_frequency_relevancy_concepts_result(concepts_result* result, concepts* set, concepts_context* context,
                                                 concepts_workspace* workspace);
// Scores each result from where its key's occurrences fall in the text (zones,
// concentration, early occurrence) and applies the thresholds.
void compute_position_relevancy_concepts_result(concepts_result* result, concepts* set, concepts_context* context,
                                                concepts_workspace* workspace);
// The position score of n sorted-or-not first-word positions in a text of
// words words; positions is reordered.
float position_score_concepts(uint32_t* positions, uint32_t n, uint32_t words, concepts_workspace* workspace);

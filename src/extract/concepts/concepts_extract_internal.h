// Pieces of the concept extraction run shared by its entry points.
#pragma once
#include <stdint.h>

struct concepts;
struct concepts_context;
struct concepts_result;
struct concepts_workspace;

enum : uint32_t {
  RUN_WITHOUT_RELATIONS = 1,  // leave the relation categorizer out
  RUN_NO_SORT = 2,            // relevancy may filter but never reorders (file runs tag by position)
};

// The run after the set check; returns the count extract_concepts returns.
uint32_t run_concepts(concepts_result* result, const char* text, concepts* set, concepts_context* context,
                      concepts_workspace* workspace, uint32_t flags);
// The noun phrases of a tagger-based set over the prepared text; their count.
uint32_t run_tagger_concepts(concepts_result* result, const char* text, concepts* set, concepts_context* context,
                             concepts_workspace* workspace);
// Scratch of one call; null for size 0 or when no memory.
void* alloc_scratch_concepts(concepts_workspace* workspace, uint64_t size);
void free_scratch_concepts(void* p);

// Stand-in bodies of the concept extraction run until it lands in its own
// file, which replaces this one. The context, workspace and result are real.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "qbtcat/concepts/concepts_context.h"
#include "qbtcat/concepts/concepts_result.h"

struct concepts;

// ---- extraction: the number of results (none yet; the result is emptied)

uint32_t extract_concepts(concepts_result* result, const char* text, concepts* set, concepts_context* context,
                          concepts_workspace* workspace);
uint32_t extract_concepts_without_relations(concepts_result* result, const char* text, concepts* set,
                                            concepts_context* context, concepts_workspace* workspace);

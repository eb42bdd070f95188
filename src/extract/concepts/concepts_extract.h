// The concept extraction run: one concept set over one text under one
// context, into the caller's result, with the caller's workspace for scratch.
// It keeps no state between calls; a set may serve concurrent calls, each with
// its own result, context and workspace.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_result.h"

struct concepts;
struct concepts_context;
struct concepts_result;
struct concepts_workspace;
struct d_string;
struct hash_string;

// The number of results (for a tagger-based set, of noun phrases); 0 at once
// without a set.
uint32_t extract_concepts(concepts_result* result, const char* text, concepts* set, concepts_context* context,
                          concepts_workspace* workspace);
// Extracts the concepts of text with set into result, using the caller's
// context and workspace, then builds the result's word list (also without a
// set); the number of concepts found.
uint32_t extract_concepts_with_sent_info(concepts_result* result, const char* text, concepts* set,
                                         concepts_context* context, concepts_workspace* workspace);
// The same without the relation categorizer: what categorizer links back to
// the set call, so a set never runs its own relation categorizer again.
uint32_t extract_concepts_without_relations(concepts_result* result, const char* text, concepts* set,
                                            concepts_context* context, concepts_workspace* workspace);
// Extracts from a file and writes its text with inline tags into out; 0 after
// "%s: cannot open file\n"; without a set the result is emptied and 0 returned.
uint32_t extract_file_concepts(concepts_result* result, d_string* out, const char* path, concepts* set,
                               concepts_context* context, concepts_workspace* workspace);
// Writes "name:text,info" lines for what compared finds in text and reference
// does not (each pair once, at its count-th occurrence); changes the context's
// priorities, format and match type. numbers maps concept names (may be null).
uint32_t report_missing_concepts(FILE* out, const char* text, concepts* reference, concepts* compared,
                                 concepts_context* context, concepts_workspace* workspace,
                                 concepts_result* reference_result, concepts_result* compared_result,
                                 hash_string* numbers, int32_t count);

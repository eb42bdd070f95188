// The way into rule matching: a text, plain or XML, matched with one rule set
// or with a list of rule sets into the caller's result. Long texts are cut
// into chunks at byte offsets; each chunk is matched level by level with the
// removal, exception and second passes, coreference chains and result
// selection, and its result is merged into the caller's with whole-text
// positions.
//
// Matching reports nothing to the error reporter and returns 1. A raised stop
// flag ends the match early; what earlier chunks merged stays in the result and
// the match state's message buffer tells that the match timed out.
#pragma once
#include <stdint.h>

struct d_strings;
struct li;
struct li_context;
struct li_match_state;
struct li_result;
struct ti;

// Matches one text into result (cleared first). A missing rule set only clears the result. 1.
int32_t match_text_li(li_result* result, const char* text, li* rules, li_context* context, li_match_state* state);
// Matches the text with each rule set of the list in turn and merges each one's
// result into result under the context's merge mode; absent entries are
// skipped. The state's own text items are kept aside meanwhile. 1.
int32_t match_text_multi_li(li_result* result, const char* text, li** list, uint32_t count, li_context* context,
                            li_match_state* state);
// Matches one chunk of the text into result (the chunk's own positions). 1.
int32_t match_chunk_li(li_result* result, const char* chunk, li* rules, li_context* context, li_match_state* state);
// The exception trigger set of level (all of them in level order for
// 100000000), then the extra trigger set, each as a full pass. 1.
int32_t run_level_trigsets_li(li_match_state* state, ti* t, li* rules, li_context* context, uint32_t level);
// Writes into out the names of at most n concept or fact labels of the text
// items, most items first; the number written.
uint32_t list_top_labels_ti(d_strings* out, uint32_t n, ti* t);

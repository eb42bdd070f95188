// Result selection: which concept and fact items of the text items become the
// result's concept matches and facts. Overlaps are resolved by the context's
// selection mode:
//   0  every candidate, in item order;
//   1  longer span, then higher priority;
//   2  higher priority, then longer span;
//   3  higher priority, then shorter span;
// remaining ties by first token, end token, then item id, so the outcome never
// depends on the sort. A candidate is dropped when one of its tokens is taken,
// except when the same-span switch lets an equal span (modes 2 and 3: with
// equal priority) through right after its twin.
#pragma once
#include <stdint.h>

struct li;
struct li_context;
struct li_match_state;
struct li_result;
struct ti;

// Selects into result; every rule tree follows its record. A raised stop flag
// ends the selection with what was output and the time-out text once. 1.
int32_t select_results_li(li_result* result, ti* t, li* rules, li_context* context, li_match_state* state);

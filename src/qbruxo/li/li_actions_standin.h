// Stand-in for the rule actions over match records until they land: the
// trigger-set passes call evaluate_nodes_li after each run with records.
#pragma once
#include <stdint.h>

struct li;
struct li_context;
struct li_match_list;
struct li_match_state;
struct ti;

// Runs the actions of the list's records; 1 when one ran, else 0.
int32_t evaluate_nodes_li(li_match_list* list, ti* t, li* rules, li_context* context, li_match_state* state);

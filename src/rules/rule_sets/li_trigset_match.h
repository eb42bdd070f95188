// The trigger-set machine: a depth-first search over the text items that
// walks one trigger set through its matching, capturing, aligned and control
// contexts and its called sub-networks, checking the proximity, order and
// negation conditions as items are matched. Every completed rule path leaves
// one match record in the match list.
//
// Nodes are never compared with earlier ones: a configuration reached along
// two paths is explored twice and yields its records twice. One head state and
// one return table serve a whole run.
#pragma once
#include <stdint.h>

struct li;
struct li_context;
struct li_match_list;
struct li_match_state;
struct li_trigset;
struct ti;
struct trigset_node_builder;
struct trigset_node_store;

// One run of the machine over the text items; the list's records are
// overwritten from index 0. Ends early (records kept) when the stop flag is raised.
void match_li_trigset(li_match_list* list, ti* t, li* rules, li_trigset* set, li_context* context,
                      li_match_state* state);
// The passes for the items added since the last call: the rule set's trigger
// set, its rule actions, and the second pass the actions asked for. Returns 1.
int32_t match_trigsets_li(li_match_state* state, ti* t, li* rules, li_context* context);
// Enters the sub-networks called from trigger state s: one pair (start, origin)
// per called network into the builder, and their return points into the
// run's return table. Returns 1.
int32_t applies_predictor(trigset_node_builder* b, trigset_node_store* store, uint32_t s, uint32_t origin,
                          uint32_t head, li_trigset* set, li_match_state* state);
// Appends the time-out text to the match state's message buffer.
void report_timeout_li_match_state(li_match_state* state, ti* t);
// Prints the trigger set to standard output; label texts come from the rule set's alphabet.
void dump_li_trigset(li_trigset* set, li* rules);
// The rule set's debug setting: on when it was built with its rule names kept.
uint32_t debug_li(li* rules);
// Empties a match list for a new pass: no records, an empty second-pass set, flag 0.
void reset_li_match_list(li_match_list* list);

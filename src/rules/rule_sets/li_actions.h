// Rule actions: what each match record a trigger-set pass leaves does to the
// text items. Concept items, facts with their argument items, removals,
// unbreakable spans and coreference links; some actions also leave follow-up
// paths in the first match list's second-pass trigger set so that a match
// found once is looked for again elsewhere in the text.
//
// A record's matched list (its memory, top of the stack first) starts with the
// rule's label, or 20 and the label when the match is captured for a follow-up;
// then come groups of item ids, each ended by 100000100, the last item of the
// text first. Facts and coreference rules carry an argument label before each
// group's ids. 100000000 or the list's length ends it.
//
// Parameter programs (the record's parameter labels), by action:
//   concept:   [38 K [39|40]] [61 [58 r] [62 [36 a b] [20] 63]] [58 r [64 v]]
//   fact:      (32 v | 67 l)* [61] [58 r] [62 n (k (label a b){k}){n} 63] [65 m (len labels){m} 66]
//   coref seq: (36 a b | 37 l a b | 38 K d | 39..41 l a b | 58 r | 61 x | 62 .. 63)*
//   coref rule: the same with a group number before each pair of positions
// Positions a, b index the items of a group in text order.
//
// Scratch arrays come from the match state's pool and go back before return.
#pragma once
#include <stdint.h>

struct li;
struct li_context;
struct li_match_list;
struct li_match_record;
struct li_match_state;
struct ti;

// Runs the actions of the list's records in order; 1 when one ran, else 0.
// A raised stop flag ends the loop after the time-out text (appended once).
int32_t evaluate_nodes_li(li_match_list* list, ti* t, li* rules, li_context* context, li_match_state* state);

// The record's fact (unique: every argument text must differ); 1 when run.
int32_t run_predicate_sequence_li(li_match_record* record, int32_t unique, ti* t, li* rules, li_context* context,
                                  li_match_state* state);
// The record's concept item; 0 when an equal concept already existed.
int32_t run_concept_sequence_li(li_match_record* record, ti* t, li* rules, li_context* context,
                                li_match_state* state);
// Canonical and reference items with their coreference links; 1.
int32_t run_coref_sequence_li(li_match_record* record, ti* t, li* rules, li_context* context,
                              li_match_state* state);
// The same over several groups chosen by their expected labels; 1.
int32_t run_coref_rule_li(li_match_record* record, ti* t, li* rules, li_context* context, li_match_state* state);

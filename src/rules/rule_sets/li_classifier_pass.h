// The item passes that run before the trigger sets: the rule set's classifier
// terms and regular expressions, and its concept extractors, become text items
// (kind 1) that rules can match. Annotated classifier entries also leave term
// paths in the first match list's second-pass trigger set.
#pragma once
#include <stdint.h>

struct d_string;
struct int_array;
struct li;
struct li_classifier;
struct li_context;
struct li_match_state;
struct ti;

// Runs the main, the external and each listed classifier over the text items'
// classifier text and adds one item per matched concept or entry. Nothing when
// the rule set has neither a main nor a listed classifier. A classifier info
// whose id is not the matched concept's or entry's is reported ("info id does
// not match with classifier id \n") and the item goes without INFO. 0.
int32_t match_li_classifier_li(ti* t, li* rules, li_context* context, li_match_state* state);
// Runs the rule set's concept extractors and adds one item per match that ends
// within the text. 0.
int32_t add_concept_items_li(ti* t, li* rules, li_context* context, li_match_state* state);
// Adds one second-pass term path, to the first match list's trigger set, for
// each alternative of an annotation group (as get_group_li_classifier filled
// group) of concept label: the terms' labels (folded and suffixed for a
// case-insensitive concept), then the canonical item id when canonical, then
// the export rule id when the rule set keeps debug names. terms, tail_work and
// folded_text are scratch.
void add_group_term_paths_li(li_classifier* c, const int_array* group, uint32_t label, bool canonical, uint32_t id,
                             li* rules, ti* t, li_match_state* state, int_array* terms, int_array* tail_work,
                             d_string* folded_text);

// The item passes that run before the trigger sets: the rule set's classifier
// terms and regular expressions, and its concept extractors, become text items
// (kind 1) that rules can match. Annotated classifier entries also leave term
// paths in the first match list's second-pass trigger set.
#pragma once
#include <stdint.h>

struct li;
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

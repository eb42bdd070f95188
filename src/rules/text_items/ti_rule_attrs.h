// Attribute nodes that name the text items of a match in a result's rule tree.
#pragma once
#include <stdint.h>

struct dt_tree_node;
struct li;
struct li_match_state;
struct ti;

// RULE_TERM = the name of the item's label (for a morphology-expansion item
// the label the rule set maps it to, when it maps it), RULE_ID = its rule id
// in decimal. Null for an unknown item or no memory.
dt_tree_node* new_rule_term_attrs_ti(uint32_t item, ti* items, li* rules, li_match_state* state);
// RULE_TERM = the name of label, RULE_ID = "0". Null when no memory.
dt_tree_node* new_label_term_attrs_ti(uint32_t label, ti* items, li* rules, li_match_state* state);

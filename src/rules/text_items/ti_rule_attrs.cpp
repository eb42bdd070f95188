/*
 * Builds the tree node whose RULE_TERM and RULE_ID attributes name a matched item or a bare label.
 * Both entry points settle the label and the rule id, then leave the node to term_node, which
 * hands it over to the caller.
 */
#include "rules/text_items/ti_rule_attrs.h"

#include <stdio.h>

#include "containers/alphabet/alph_o.h"
#include "containers/path_tree/dt_tree.h"
#include "rules/rule_sets/li.h"
#include "rules/text_items/ti.h"
#include "base/dstring/d_string.h"

namespace {

dt_tree_node* term_node(uint32_t label, const char* rule_id, ti* items) {
  dt_tree_node* node = new_node_dt_tree();
  d_string* name = new_d_string(32);
  if (!node || !name) {
    free_node_dt_tree(node, 0);
    free_d_string(name);
    return nullptr;
  }
  if (items && items->alphabet) str_alph_o(items->alphabet, name, label);
  set_attribute_node_dt_tree(node, "RULE_TERM", name->buf);
  set_attribute_node_dt_tree(node, "RULE_ID", rule_id);
  free_d_string(name);
  return node;
}

}  // namespace

dt_tree_node* new_rule_term_attrs_ti(uint32_t item, ti* items, li* rules, li_match_state*) {
  ti_item* it = items ? get_item_ti(items, item) : nullptr;
  if (!it) return nullptr;
  uint32_t label = it->label;
  if (it->rule == LI_MORPHOLOGY_EXPNASION_RULE && rules) label = map_concept_id_li(label, rules);
  // Sixteen bytes hold any 32-bit rule id in decimal: "-2147483648" takes 11 characters and a
  // terminating zero.
  char rule_id[16];
  snprintf(rule_id, sizeof rule_id, "%d", (int)it->rule);
  return term_node(label, rule_id, items);
}

dt_tree_node* new_label_term_attrs_ti(uint32_t label, ti* items, li*, li_match_state*) {
  return term_node(label, "0", items);
}

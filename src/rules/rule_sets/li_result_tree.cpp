// The rule tree of a result: for each record, the node of the text item that
// produced it, with one node per sub-item and one leaf per literal term of
// the rule, recursively. Item nodes are named by item id + the running item
// total of the matching call, leaves "L" + label id + item total, so names
// stay unique across the chunks and rule sets of one call.
#include <stdio.h>

#include "containers/path_tree/dt_tree.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_sets/li_result_internal.h"
#include "rules/text_items/ti.h"
#include "rules/text_items/ti_rule_attrs.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

using namespace li_result_detail;

namespace {

void report_refused(const char* function) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, function,
                       new_printf_d_string("DT TREE NODE already exists"));
}

uint32_t item_total(li_match_state* state) { return state ? state->item_total : 0; }

// The (label, sub-item) pairs the text items keep for item; false when none.
bool item_pairs(ti* items, uint32_t item, uint32_t* count, uint32_t* first) {
  ti_pair_store* p = items->pairs;
  if (!p) return false;
  uint32_t entry = find_hash_long(item, p->keys);
  if (entry == QB_ABSENT || entry + 1 >= p->entries_used) return false;
  *count = get(p->entries, entry);
  *first = get(p->entries, entry + 1);
  // Pairs are read only inside the used part of the list.
  if ((uint64_t)*first + *count > p->pairs_used / 2) return false;
  return true;
}

void add_leaf(li_result* r, uint32_t label, uint32_t parent, ti* items, li* rules, li_match_state* state) {
  dt_tree_node* leaf = new_label_term_attrs_ti(label, items, rules, state);
  if (!leaf) return;
  char name[24];
  snprintf(name, sizeof name, "L%u", label + item_total(state));
  if (add_child_dt_tree(r->tree, parent, name, leaf) == QB_ABSENT) free_node_dt_tree(leaf, 0);
}

void add_pairs(li_result* r, uint32_t item, uint32_t parent, ti* items, li* rules, li_match_state* state,
               uint32_t depth);

// A sub-item under parent, then its own pairs under it.
void add_sub_item(li_result* r, uint32_t sub, uint32_t parent, ti* items, li* rules, li_match_state* state,
                  uint32_t depth) {
  uint32_t key = sub + item_total(state);
  char name[16];
  snprintf(name, sizeof name, "%u", key);
  uint32_t known = find_hash_long(key, r->item_nodes);
  uint32_t id;
  if (known == QB_ABSENT) {
    dt_tree_node* node = new_rule_term_attrs_ti(sub, items, rules, state);
    id = node ? add_child_dt_tree(r->tree, parent, name, node) : QB_ABSENT;
    if (id == QB_ABSENT) {
      free_node_dt_tree(node, 0);
      report_refused("add_children_for_ti_items_li_result");
    } else {
      set_hash_long(r->item_nodes, key, id);
    }
  } else {
    // A sub-item shared by several matches is entered again under each of them.
    id = add_child_dt_tree(r->tree, parent, name, get_node_dt_tree(known, r->tree));
  }
  add_pairs(r, sub, id, items, rules, state, depth + 1);
}

void add_pairs(li_result* r, uint32_t item, uint32_t parent, ti* items, li* rules, li_match_state* state,
               uint32_t depth) {
  uint32_t count, first;
  // Sub-items are older than their item, so the walk cannot exceed the item
  // count; the bound only guards against a damaged pair store.
  if (depth > items->item_count || !item_pairs(items, item, &count, &first)) return;
  for (uint32_t m = 0; m < count; m++) {
    uint32_t label = get(items->pairs->pairs, 2 * (first + m));
    uint32_t sub = get(items->pairs->pairs, 2 * (first + m) + 1);
    if (sub == QB_ABSENT)
      add_leaf(r, label, parent, items, rules, state);
    else
      add_sub_item(r, sub, parent, items, rules, state, depth);
  }
}

}  // namespace

int32_t add_rule_tree_li_result(li_result* r, uint32_t kind, uint32_t item, ti* items, li* rules,
                                li_match_state* state) {
  if (!r || !items || !items->pairs || items->pairs->keys->count == 0) return 1;
  uint32_t count = kind == 1 ? r->fact_count : r->concept_count;
  if (count == 0) return 1;
  uint32_t k = count - 1;
  uint32_t key = item + item_total(state);
  uint32_t id = find_hash_long(key, r->item_nodes);
  if (id == QB_ABSENT) {
    dt_tree_node* node = new_rule_term_attrs_ti(item, items, rules, state);
    char name[16];
    snprintf(name, sizeof name, "%u", key);
    id = node ? add_child_dt_tree(r->tree, 0, name, node) : QB_ABSENT;
    if (id == QB_ABSENT) {
      free_node_dt_tree(node, 0);
      report_refused("add_rule_tree_li_result");
    } else {
      set_hash_long(r->item_nodes, key, id);
      set_hash_long(kind == 1 ? r->fact_nodes : r->concept_nodes, k, id);
    }
  }
  add_pairs(r, item, id, items, rules, state, 0);
  return 1;
}

int32_t add_children_for_ti_items_li_result(li_result* r, uint32_t sub_item, uint32_t label, uint32_t parent,
                                            ti* items, li* rules, li_match_state* state) {
  if (!r || !items) return 1;
  if (sub_item == QB_ABSENT)
    add_leaf(r, label, parent, items, rules, state);
  else
    add_sub_item(r, sub_item, parent, items, rules, state, 0);
  return 1;
}

// ---- reading

namespace {

uint32_t record_node(hash_long* nodes, uint32_t record) {
  return record == QB_ABSENT ? QB_ABSENT : find_hash_long(record, nodes);
}

void print_term(FILE* stream, dt_tree_node* node) {
  d_string* value = new_d_string(32);
  if (!value) return;
  if (!get_attribute_node_dt_tree(value, "RULE_TERM", node)) reset_d_string(value);
  fprintf(stream, "RULE_TERM:%s, ", value->buf);
  if (!get_attribute_node_dt_tree(value, "RULE_ID", node)) reset_d_string(value);
  fprintf(stream, "RULE_ID:%s", value->buf);
  free_d_string(value);
}

void print_record(FILE* stream, uint32_t id, li_result* r) {
  if (!stream || id == QB_ABSENT) return;
  print_subtree_dt_tree(stream, id, r->tree, print_term);
}

}  // namespace

void print_fact_tree_li_result(FILE* stream, uint32_t i, li_result* r) {
  if (r) print_record(stream, record_node(r->fact_nodes, fact_at(r, i)), r);
}

void print_concept_tree_li_result(FILE* stream, uint32_t i, li_result* r) {
  if (r) print_record(stream, record_node(r->concept_nodes, concept_at(r, i)), r);
}

dt_tree_node* get_fact_tree_node_li_result(uint32_t i, li_result* r) {
  if (!r) return nullptr;
  uint32_t id = record_node(r->fact_nodes, fact_at(r, i));
  return id == QB_ABSENT ? nullptr : get_node_dt_tree(id, r->tree);
}

dt_tree_node* get_concept_tree_node_li_result(uint32_t i, li_result* r) {
  if (!r) return nullptr;
  uint32_t id = record_node(r->concept_nodes, concept_at(r, i));
  return id == QB_ABSENT ? nullptr : get_node_dt_tree(id, r->tree);
}

dt_tree* get_rule_tree_li_result(li_result* r) { return r ? r->tree : nullptr; }

// ---- copying node paths between results

namespace {

// A copy of node (same name, copied attributes) under parent in the destination.
uint32_t copy_node(li_result* d, uint32_t parent, dt_tree_node* node, const char* function, hash_string* paths) {
  dt_tree_node* copy = new_node_dt_tree();
  if (!copy) return QB_ABSENT;
  copy_attributes_node_dt_tree(copy, node);
  uint32_t id = add_child_dt_tree(d->tree, parent, node->name->buf, copy);
  if (id == QB_ABSENT) {
    free_node_dt_tree(copy, 0);
    report_refused(function);
  } else if (paths) {
    set_hash_string(paths, node->name->buf, id);
  }
  return id;
}

// The children of source node j, recursively, under destination node parent.
void copy_children(li_result* d, uint32_t parent, li_result* s, uint32_t j, hash_string* paths, uint32_t depth) {
  // Every child id is above its parent's, so the depth never exceeds the node count.
  if (depth > s->tree->node_count) return;
  uint32_t n = get_nb_children_dt_tree(j, s->tree);
  for (uint32_t c = 0; c < n; c++) {
    uint32_t child = get_child_dt_tree(j, c, s->tree);
    dt_tree_node* node = get_node_dt_tree(child, s->tree);
    if (!node) continue;
    uint32_t known = paths ? find_hash_string(node->name->buf, paths) : QB_ABSENT;
    uint32_t id;
    if (known != QB_ABSENT)
      id = add_child_dt_tree(d->tree, parent, node->name->buf, get_node_dt_tree(known, d->tree));
    else
      id = copy_node(d, parent, node, "append_children_li_result", paths);
    copy_children(d, id, s, child, paths, depth + 1);
  }
}

int32_t append_node_path(li_result* d, uint32_t dr, li_result* s, uint32_t sr, li_match_state* state,
                         bool fact) {
  if (!d || !s || s->tree->node_count < 2) return 1;
  uint32_t j = record_node(fact ? s->fact_nodes : s->concept_nodes, sr);
  dt_tree_node* node = j == QB_ABSENT ? nullptr : get_node_dt_tree(j, s->tree);
  if (!node) return 1;
  hash_string* paths = state ? state->merge_table : nullptr;
  hash_long* map = fact ? d->fact_nodes : d->concept_nodes;
  uint32_t known = paths ? find_hash_string(node->name->buf, paths) : QB_ABSENT;
  if (known != QB_ABSENT) {
    set_hash_long(map, dr, known);
    return 1;
  }
  uint32_t id = copy_node(d, 0, node, fact ? "append_fact_node_path_li_result" : "append_concept_node_path_li_result",
                          paths);
  if (id == QB_ABSENT) return 1;
  copy_children(d, id, s, j, paths, 0);
  set_hash_long(map, dr, id);
  return 1;
}

}  // namespace

int32_t append_fact_node_path_li_result(li_result* d, uint32_t dr, li_result* s, uint32_t sr,
                                        li_match_state* state) {
  return append_node_path(d, dr, s, sr, state, true);
}

int32_t append_concept_node_path_li_result(li_result* d, uint32_t dr, li_result* s, uint32_t sr,
                                           li_match_state* state) {
  return append_node_path(d, dr, s, sr, state, false);
}

// The fact rule walk and the facts it adds to the text item graph.
#include "facts/engine/lei_walk.h"

#include <stdlib.h>

#include "containers/stack/stack.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/lei_rules.h"
#include "facts/engine/text_item_graph.h"

namespace {

// Stands for "none" in node fields, item ids, labels and parents, and is also the failure value of
// add_node and the out-of-range answer of get_step_fact_matches.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t FACT_WEIGHT = 1000;
constexpr uint32_t ROWS = 16;

// Int attributes of a walk node.
enum : uint32_t {
  // These numbers are word offsets inside a node record. walk_fact_rules fills root_values and
  // values by position, so a reordered key needs both lists changed as well.
  NODE_GRAPH_STATE = 0,
  NODE_RULE_STATE = 1,
  NODE_DEPTH = 2,
  NODE_ITEM = 3,
  NODE_LABEL = 4,
  NODE_CODE = 5,
  NODE_WEIGHT = 6,
  NODE_PARENT = 7,
};

// Holds only while NODE_PARENT is the last key.
constexpr uint32_t NODE_WORDS = NODE_PARENT + 1;

// A node's attribute; the nodes lie side by side in the walk's node array.
uint32_t attr(lei_walk* w, uint32_t id, uint32_t key) {
  // The depth of node 2, for example, is word 2 * 8 + 2 = 18.
  return (uint32_t)get_int_array(w->node_values, id * NODE_WORDS + key);
}

// A node with its attributes (parent included); its id, or ABSENT when no memory.
uint32_t add_node(lei_walk* w, const uint32_t* values) {
  // node_count is not raised here; the caller does that after a successful add, so a failed add
  // uses up no id. The first child gets id 1 and words 8 to 15.
  uint32_t id = w->node_count + 1;  // the root is node 0
  if (!set_range_int_array(w->node_values, id * NODE_WORDS, NODE_WORDS, (const int32_t*)values)) return ABSENT;
  return id;
}

// Records the match ending at node: steps from the root's child down to it.
bool record_match(fact_matches* m, lei_walk* w, text_item_graph* graph, uint32_t node) {
  uint32_t depth = attr(w, node, NODE_DEPTH);
  clear_int_array(w->steps);
  // The parents lead from the end of the path to its beginning, so slots are filled from the back:
  // at depth 3 they are 2, 1, 0. The loop ends before the root, which is no step.
  for (uint32_t id = node, i = depth; i > 0 && id != ABSENT; i--, id = attr(w, id, NODE_PARENT))
    if (!set_int_array(w->steps, i - 1, (int32_t)id)) return false;
  uint32_t start = ABSENT, end = ABSENT;
  for (uint32_t s = 0; s < depth; s++) {
    uint32_t item = attr(w, (uint32_t)get_int_array(w->steps, s), NODE_ITEM);
    text_item* x = item == ABSENT ? nullptr : get_item_text_item_graph(graph, item);
    if (!x) continue;
    // The first step with an item fixes the start, while each later one overwrites the end. Steps
    // without an item leave both alone.
    if (start == ABSENT) start = x->start;
    end = x->end;
  }
  // A path that consumes no item has no span.
  if (start == ABSENT) return true;
  // The row is written at the current count, and the count rises only when everything is stored. A
  // failure half way therefore leaves a row that get_step_fact_matches cannot reach.
  uint32_t row = m->count;
  for (uint32_t s = 0; s < depth; s++) {
    uint32_t id = (uint32_t)get_int_array(w->steps, s);
    // This order defines the w index of get_step_fact_matches; add_fact reads item, label, code
    // and weight by the plain numbers 1 to 4. Value 3 of step 2 lands in column 2 * 5 + 3 = 13.
    const uint32_t keys[FACT_MATCH_STEP_WORDS] = {NODE_GRAPH_STATE, NODE_ITEM, NODE_LABEL, NODE_CODE, NODE_WEIGHT};
    for (uint32_t k = 0; k < FACT_MATCH_STEP_WORDS; k++)
      if (!set_int_array_2d(m->steps, row, s * FACT_MATCH_STEP_WORDS + k, (int32_t)attr(w, id, keys[k])))
        return false;
  }
  if (!set_int_array(m->step_counts, row, (int32_t)depth) || !set_int_array(m->start_tokens, row, (int32_t)start) ||
      !set_int_array(m->end_tokens, row, (int32_t)end))
    return false;
  m->count++;
  return true;
}

// Adds the fact of match i and its arguments to the graph.
void add_fact(text_item_graph* graph, fact_rules* rules, fact_matches* m, uint32_t i) {
  uint32_t n = (uint32_t)get_int_array(m->step_counts, i);
  uint32_t label = ABSENT, predicate = ABSENT;
  // The first argument step with an item whose label the rules can resolve names the fact. A
  // failed lookup resets both values so that the next argument step is tried; if none resolves,
  // the fact is requested with ABSENT for both.
  for (uint32_t s = 0; s < n && label == ABSENT; s++) {
    if (get_step_fact_matches(m, i, s, 1) == ABSENT || get_step_fact_matches(m, i, s, 3) != FACT_ARGUMENT_CODE)
      continue;
    uint32_t type = 0, position = 0;
    if (get_label_fact_rules(rules, get_step_fact_matches(m, i, s, 2), &type, &position, &label, &predicate) == 0)
      label = predicate = ABSENT;
  }
  text_item* fact = new_item_text_item_graph(graph, TEXT_ITEM_FACT, (uint32_t)get_int_array(m->start_tokens, i),
                                             (uint32_t)get_int_array(m->end_tokens, i), label, FACT_WEIGHT);
  if (!fact) return;
  fact->predicate_label = label;
  fact->predicate = predicate;
  // The fact goes in before its arguments because each argument relation needs the fact's id.
  uint32_t fact_id = add_item_text_item_graph(graph, fact);
  if (fact_id == ABSENT) return;
  for (uint32_t s = 0; s < n; s++) {
    uint32_t item = get_step_fact_matches(m, i, s, 1);
    if (item == ABSENT || get_step_fact_matches(m, i, s, 3) != FACT_ARGUMENT_CODE) continue;
    uint32_t type = ABSENT, position = 0, pred_label = ABSENT, pred = ABSENT;
    get_label_fact_rules(rules, get_step_fact_matches(m, i, s, 2), &type, &position, &pred_label, &pred);
    text_item* consumed = get_item_text_item_graph(graph, item);
    if (!consumed) continue;
    // An argument covers the tokens of the item it consumed, not the span of the whole match, and
    // takes its weight from the rule step.
    text_item* arg = new_item_text_item_graph(graph, TEXT_ITEM_ARGUMENT, consumed->start, consumed->end, type,
                                              get_step_fact_matches(m, i, s, 4));
    if (!arg) return;
    arg->position = position;
    uint32_t arg_id = add_item_text_item_graph(graph, arg);
    if (arg_id == ABSENT) return;
    // Two relations per argument form a chain from fact to argument to consumed item.
    add_relation_text_item_graph(graph, TEXT_RELATION_ARGUMENT, arg_id, item);
    add_relation_text_item_graph(graph, TEXT_RELATION_ARGUMENT, fact_id, arg_id);
  }
}

// Orders pairs by their first value as unsigned numbers. It compares instead of subtracting, since
// a difference of two uint32_t values may not fit the int result.
int compare_first(const void* a, const void* b) {
  uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

// ---- matches

fact_matches* new_fact_matches(void) {
  fact_matches* m = (fact_matches*)alloc_zeroed_mem(sizeof(fact_matches));
  if (!m) return nullptr;
  m->steps = new_array_2d(ROWS);
  m->step_counts = new_int_array(ROWS);
  m->start_tokens = new_int_array(ROWS);
  m->end_tokens = new_int_array(ROWS);
  if (!m->steps || !m->step_counts || !m->start_tokens || !m->end_tokens) {
    // The zeroed record has owner 0 and refcount 0, so this call passes the owner check and
    // releases at once.
    free_fact_matches(m, 0);
    return nullptr;
  }
  return m;
}

void clear_fact_matches(fact_matches* m) {
  if (!m) return;
  m->count = 0;
  clear_int_array_2d(m->steps);
  clear_int_array(m->step_counts);
  clear_int_array(m->start_tokens);
  clear_int_array(m->end_tokens);
}

void free_fact_matches(fact_matches* m, int32_t owner) {
  if (!m || owner != m->owner) return;
  if (m->refcount >= 2) {
    m->refcount--;
    return;
  }
  free_int_array_2d(m->steps);
  free_array(m->step_counts);
  free_array(m->start_tokens);
  free_array(m->end_tokens);
  free_mem(m);
}

uint32_t get_step_fact_matches(fact_matches* m, uint32_t i, uint32_t s, uint32_t w) {
  // The row is checked before its step count is read. The limit is the match's own step count, so
  // step 4 of a four-step match gives ABSENT.
  if (!m || i >= m->count || w >= FACT_MATCH_STEP_WORDS || s >= (uint32_t)get_int_array(m->step_counts, i))
    return ABSENT;
  return (uint32_t)get_int_array_2d(m->steps, i, s * FACT_MATCH_STEP_WORDS + w);
}

// ---- work state

lei_walk* new_lei_walk(void) {
  lei_walk* w = (lei_walk*)alloc_zeroed_mem(sizeof(lei_walk));
  if (!w) return nullptr;
  w->stack = new_int_stack(ROWS);
  w->matches = new_fact_matches();
  w->starts = new_int_array(ROWS);
  w->steps = new_int_array(ROWS);
  w->node_values = new_int_array(ROWS * NODE_WORDS);
  if (!w->stack || !w->matches || !w->starts || !w->steps || !w->node_values) {
    free_lei_walk(w, 0);
    return nullptr;
  }
  return w;
}

void free_lei_walk(lei_walk* w, int32_t owner) {
  if (!w || owner != w->owner) return;
  if (w->refcount >= 2) {
    w->refcount--;
    return;
  }
  if (w->stack) free_stack(w->stack);
  free_fact_matches(w->matches, 0);
  free_array(w->starts);
  free_array(w->steps);
  free_array(w->node_values);
  free_mem(w);
}

// ---- the walk

uint32_t walk_fact_rules(fact_matches* m, uint32_t start, text_item_graph* graph, lei_d* engine, lei_walk* w) {
  // Returning here or for a missing graph view leaves node_count and stopped as the previous walk
  // set them.
  if (!m || !graph || !engine || !engine->facts || !engine->facts->automaton || !w) return 0;
  fsobject* g = get_fso_text_item_graph(graph);
  fsobject* r = engine->facts->automaton;
  if (!g) return 0;
  // A walk that hit the budget or ran out of memory can leave ids waiting, and they would point at
  // records this walk overwrites.
  clear_stack(w->stack);
  w->node_count = 0;
  w->stopped = 0;
  // Matches are appended, not cleared, so that apply_fact_rules can gather several starts in one
  // table; the result is the difference.
  uint32_t before = m->count;
  // Every walk begins in rule state 0, at depth 0 with no item, label or parent.
  const uint32_t root_values[NODE_WORDS] = {start, 0, 0, ABSENT, ABSENT, 0, 0, ABSENT};
  if (!set_range_int_array(w->node_values, 0, NODE_WORDS, (const int32_t*)root_values)) return 0;
  push_int_stack(w->stack, 0);
  // A view without iterator constructors walks with an iterator of ours.
  alignas(8) uint8_t local_iterator[64] = {0};
  // The local buffer serves only if the view's iterator fits its 64 bytes. Otherwise git stays
  // null and the walk does not run.
  bool own_iterator = !g->getTransX && g->sizeTransX && g->sizeTransX(g) <= sizeof(local_iterator);
  fso_iter* git = own_iterator ? (fso_iter*)local_iterator : g->getTransX ? g->getTransX(g) : nullptr;
  fso_iter* rit = r->getTransX(r);
  uint32_t rdim = r->spaceDim(r);
  uint32_t labels[8] = {0};
  // Bands 0 to 3 are read below, and labels has room for eight, hence the limits 4 and 8.
  bool ok = git && rit && rdim >= 4 && rdim <= 8;
  while (ok && get_count_stack(w->stack) > 0 && !w->stopped) {
    uint32_t id = (uint32_t)pop_int_stack(w->stack);
    uint32_t gs = attr(w, id, NODE_GRAPH_STATE), rs = attr(w, id, NODE_RULE_STATE);
    uint32_t depth = attr(w, id, NODE_DEPTH);
    // Depth 0 is left out so that a final rule start state gives no empty match. A match does not
    // end its path: the node is still expanded, and longer matches may follow.
    if (depth > 0 && r->stateType(r, rs) != 0 && !record_match(m, w, graph, id)) ok = false;
    // Children are pushed and not descended into here, so one iterator per automaton is enough for
    // the whole walk.
    for (fso_iter* x = g->firstTransX(g, git, gs); ok && x && !w->stopped; x = g->nextTransX(g, x)) {
      uint32_t label = g->labelX(g, x, 0);
      uint32_t item = g->labelX(g, x, 1);
      uint32_t target = g->arrStateX(g, x);
      fso_iter* y = r->firstTransLetX ? r->firstTransLetX(r, rit, rs, label, 0) : r->firstTransX(r, rit, rs);
      for (; ok && y; y = r->firstTransLetX ? r->nextTransLetX(r, y, label, 0) : r->nextTransX(r, y)) {
        r->labelsX(r, labels, y);
        // Needed when the rules have no lookup by label, because the plain iteration returns
        // transitions with other labels too.
        if (labels[0] != label) continue;
        if (w->node_count >= LEI_WALK_NODE_BUDGET) {
          // The break leaves only the inner loop; this flag ends the two outer ones. As the test
          // comes before the add, node_count never exceeds the budget.
          w->stopped = 1;
          REPORT_ERROR(ERR_WARNING, "The fact rule walk from state %u stopped after %u nodes.", start,
                       LEI_WALK_NODE_BUDGET);
          break;
        }
        const uint32_t values[NODE_WORDS] = {target,    r->arrStateX(r, y), depth + 1, item,
                                             labels[1], labels[2],          labels[3], id};
        uint32_t child = add_node(w, values);
        if (child == ABSENT) {
          // Running out of memory ends the walk, but matches recorded so far stay and are counted
          // in the result.
          ok = false;
          break;
        }
        w->node_count++;
        push_int_stack(w->stack, (int32_t)child);
      }
    }
  }
  if (git && !own_iterator) g->freeTransX(g, git);
  if (rit) r->freeTransX(r, rit);
  return m->count - before;
}

uint32_t apply_fact_rules(text_item_graph* graph, lei_d* engine, lei_walk* w) {
  if (!w) return 0;
  // Cleared before the checks, so a call that returns 0 leaves no matches of an earlier text
  // behind.
  clear_fact_matches(w->matches);
  if (!graph || !engine || !engine->facts || !engine->facts->detector) return 0;
  fsobject* g = get_fso_text_item_graph(graph);
  if (!g) return 0;
  clear_int_array(w->starts);
  uint32_t n = match_fso_fpat(w->starts, nullptr, g, engine->facts->detector, nullptr);
  // Two values make a pair, so this keeps the sort and the loop inside the stored values: a size
  // of 7 allows 3 pairs.
  if (n > w->starts->size / 2) n = w->starts->size / 2;
  // Pairs by their first value; each start walks once, whatever patterns begin there.
  qsort(w->starts->items, n, 2 * sizeof(int32_t), compare_first);
  uint32_t previous = ABSENT;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t s = (uint32_t)get_int_array(w->starts, 2 * i);
    // Sorting put equal starts next to each other, so comparing with the previous one is enough:
    // 4, 0, 4 becomes 0, 4, 4 and walks from 0 and 4.
    if (s == ABSENT || s == previous) continue;
    previous = s;
    walk_fact_rules(w->matches, s, graph, engine, w);
  }
  // Facts are added after the last walk, so no walk of this call meets items that the call itself
  // creates.
  add_facts_fact_rules(graph, engine, w->matches);
  return w->matches->count;
}

void add_facts_fact_rules(text_item_graph* graph, lei_d* engine, fact_matches* matches) {
  if (!graph || !engine || !engine->facts || !matches) return;
  for (uint32_t i = 0; i < matches->count; i++) add_fact(graph, engine->facts, matches, i);
}

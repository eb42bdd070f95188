// Concept dependencies and the levels drawn from them: the strongly connected
// components of the dependency graph (a finishing order over the graph, then
// searches over the reversed graph), a refused cycle, and the longest
// dependency chain below each component.
#include "rules/rule_build/li_levels.h"

#include <stdint.h>

#include "containers/hash/hash_lset.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_dfs.h"
#include "automata/fsobject/fso_order.h"
#include "automata/fsobject/fsobject.h"
#include "automata/fsobject/path_stack.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t GRAPH_ROOM = 100;
constexpr uint32_t EDGE_ROOM = 1000;

// An at_l13 the record holds one reference on: wrapping it in a finite-state
// object for a search and releasing that object leaves it alive.
at_l13* new_graph(void) {
  at_l13* a = init_at_l13(GRAPH_ROOM);
  if (a) a->refcount = 1;
  return a;
}

// Grows both graphs until state exists.
uint32_t cover_state(li_builder_dependancies* d, uint32_t state) {
  while (d->graph->nb_states <= state) {
    if (!add_state_atl13(d->graph) || !add_state_atl13(d->reversed)) return 0;
  }
  return 1;
}

// On-discover callback of the component searches.
void add_member(uint32_t state, uint32_t, void* user) {
  li_builder_dependancies* d = (li_builder_dependancies*)user;
  uint32_t c = d->current_component;
  uint32_t size = (uint32_t)get_int_array(d->component_sizes, c);
  set_int_array_2d(d->component_members, c, size, (int32_t)state);
  set_int_array(d->component_sizes, c, (int32_t)size + 1);
  set_int_array(d->concept_component, state, (int32_t)c);
}

// "Cyclic dependency of concepts:" and the path of the search's first step,
// deepest concept first, each name followed by " -> ", then " detected".
void report_cycle(path_stack* stack, li_concept_name_fn name_of, void* data, li_message_fn callback) {
  d_string* text = new_d_string(100);
  d_string* name = new_d_string(100);
  if (!text || !name) {
    if (text) free_d_string(text);
    if (name) free_d_string(name);
    return;
  }
  set_d_string(text, "Cyclic dependency of concepts:");
  for (uint32_t i = stack->length + 1; i-- > 0;) {
    reset_d_string(name);
    const char* n = name_of ? name_of(name, stack->states[i], data) : nullptr;
    append_d_string(text, n ? n : "");
    append_d_string(text, " -> ");
  }
  append_d_string(text, " detected");
  if (callback) callback(text->buf);
  else report_error_text(ERR_ERROR, text->buf);
  free_d_string(text);
  free_d_string(name);
}

// The components of the graph into the record; 0 when a component of two or
// more concepts was found (and reported) or memory ran out.
uint32_t find_components(li_builder_dependancies* d, fsobject* graph, fsobject* reversed, li_concept_name_fn name_of,
                         void* data, li_message_fn callback) {
  uint32_t n = d->graph->nb_states;
  int_array* order = new_int_array(n);
  int_array* position = new_int_array(n);
  uint8_t* colours = (uint8_t*)alloc_zeroed_mem(n);
  path_stack* stack = new_path_stack_fso(64, reversed);
  uint32_t ok = order && position && colours && stack;
  if (ok) {
    uint32_t acyclic = 0;
    order_states_fso(order, position, graph, &acyclic, 1);
  }
  for (uint32_t p = 0; ok && p < n; p++) {
    uint32_t s = (uint32_t)get_int_array(order, p);
    if (s >= n || colours[s]) continue;
    d->current_component = d->nb_components++;
    set_int_array(d->component_sizes, d->current_component, 0);
    uint32_t clock = 0, acyclic = 1, finished = 0;
    if (begin_dfs_path_fso(stack, reversed, s, colours, nullptr, nullptr, &clock, &acyclic, add_member, nullptr, d,
                           &finished) != ABSENT) {
      // The first step went below s: s shares a component with another concept.
      report_cycle(stack, name_of, data, callback);
      ok = 0;
      break;
    }
  }
  if (stack) release_path_stack_fso(stack, 0);
  free_mem(colours);
  free_array(order);
  free_array(position);
  return ok;
}

}  // namespace

li_builder_dependancies* new_li_builder_dependancies(void) {
  li_builder_dependancies* d = (li_builder_dependancies*)alloc_zeroed_mem(sizeof(li_builder_dependancies));
  if (!d) return nullptr;
  d->edges = new_hash_lpair(EDGE_ROOM);
  d->graph = new_graph();
  d->reversed = new_graph();
  d->components = new_graph();
  d->component_sizes = new_int_array(GRAPH_ROOM);
  d->component_members = new_array_2d(GRAPH_ROOM);
  d->concept_component = new_int_array(GRAPH_ROOM);
  if (!d->edges || !d->graph || !d->reversed || !d->components || !d->component_sizes || !d->component_members ||
      !d->concept_component) {
    free_li_builder_dependancies(d, 0);
    return nullptr;
  }
  return d;
}

void free_li_builder_dependancies(li_builder_dependancies* d, uint32_t owner) {
  if (!d || d->owner != owner) return;
  if (d->ref_count >= 2) {
    d->ref_count--;
    return;
  }
  if (d->edges) free_hash_lpair(d->edges);
  release_at_l13(d->graph, 0);
  release_at_l13(d->reversed, 0);
  release_at_l13(d->components, 0);
  free_array(d->component_sizes);
  free_int_array_2d(d->component_members);
  free_array(d->concept_component);
  free_mem(d);
}

uint32_t add_edge_li_builder_dependancies(li_builder_dependancies* d, uint32_t dependent, uint32_t used) {
  if (find_pair_hash_lpair(d->edges, dependent, used) != ABSENT) return 0;
  if (!cover_state(d, dependent) || !cover_state(d, used)) return ABSENT;
  if (!add_trans_at_l13(d->graph, dependent, 0, used) || !add_trans_at_l13(d->reversed, used, 0, dependent))
    return ABSENT;
  add_pair_hash_lpair(d->edges, dependent, used);
  return 1;
}

uint32_t compute_concept_levels_li_builder_dependancies(li_builder_dependancies* d, uint32_t nb_concepts,
                                                        int_array* levels, uint32_t* nb_levels,
                                                        li_concept_name_fn name_of, void* data,
                                                        li_message_fn callback) {
  if (nb_concepts && !reserve_exact_int_array(levels, nb_concepts)) return 0;
  for (uint32_t i = 0; i < nb_concepts; i++) levels->items[i] = 0;
  *nb_levels = 1;
  d->nb_components = 0;
  d->current_component = 0;
  clear_int_array(d->component_sizes);
  clear_int_array_2d(d->component_members);
  clear_int_array(d->concept_component);
  uint32_t n = d->graph->nb_states;
  if (n == 0 || d->reversed->nb_states == 0) return 1;

  fsobject* graph = fso_from_at_l13(d->graph);
  fsobject* reversed = fso_from_at_l13(d->reversed);
  uint32_t* level = nullptr;
  uint32_t ok = graph && reversed && find_components(d, graph, reversed, name_of, data, callback);
  if (ok) {
    // The component graph: a transition for every dependency between two components.
    clear_at_l13(d->components);
    for (uint32_t c = 0; ok && c < d->nb_components; c++) ok = add_state_atl13(d->components) != 0;
    for (uint32_t k = 0; ok && k < d->nb_components; k++) {
      uint32_t size = (uint32_t)get_int_array(d->component_sizes, k);
      for (uint32_t i = 0; ok && i < size; i++) {
        uint32_t m = (uint32_t)get_int_array_2d(d->component_members, k, i);
        for (at_l13_trans* t = first_trans_at_l13(d->graph, m); ok && t; t = t->next) {
          uint32_t target = (uint32_t)get_int_array(d->concept_component, (t->word & 0xFFFFFFu));
          if (target != k) ok = add_trans_at_l13(d->components, k, 0, target) != nullptr;
        }
      }
    }
    level = ok ? (uint32_t*)alloc_mem((uint64_t)d->nb_components * sizeof(uint32_t)) : nullptr;
    ok = ok && level;
  }
  if (ok) {
    // Components are numbered dependents first, so a sweep from the last one
    // settles every level at once; the sweeps repeat until none is left.
    for (uint32_t c = 0; c < d->nb_components; c++) level[c] = ABSENT;
    uint32_t highest = 0;
    for (bool left = true; left;) {
      left = false;
      for (uint32_t c = d->nb_components; c-- > 0;) {
        if (level[c] != ABSENT) continue;
        uint32_t best = 0;
        bool ready = true, any = false;
        for (at_l13_trans* t = first_trans_at_l13(d->components, c); t; t = t->next) {
          uint32_t l = level[(t->word & 0xFFFFFFu)];
          if (l == ABSENT) {
            ready = false;
            break;
          }
          if (!any || l > best) best = l;
          any = true;
        }
        if (!ready) {
          left = true;
          continue;
        }
        level[c] = any ? best + 1 : 0;
        if (level[c] > highest) highest = level[c];
      }
    }
    *nb_levels = highest + 1;
    for (uint32_t k = 0; k < d->nb_components; k++) {
      uint32_t size = (uint32_t)get_int_array(d->component_sizes, k);
      for (uint32_t i = 0; i < size; i++) {
        uint32_t m = (uint32_t)get_int_array_2d(d->component_members, k, i);
        if (m < nb_concepts) levels->items[m] = (int32_t)level[k];
      }
    }
  }
  free_mem(level);
  if (graph) release_or_destroy_fso(graph);
  if (reversed) release_or_destroy_fso(reversed);
  return ok;
}

// Running fact rules over a text item graph.
//
// The start detector finds the graph states where some rule path may begin;
// from each, a depth-first walk pairs graph states with rule states, one
// node per step. Nodes are records of eight words in one array, the root at
// 0: graph state, rule state, depth, item id, band-1 label, band-2 code,
// band-3 weight, parent. A node at a final rule state is a match: its steps
// are read up the parents. Each match becomes a fact item of the graph with one argument
// item per argument mark among its steps.
//
// One walk creates at most LEI_WALK_NODE_BUDGET nodes: rules with
// alternatives over parallel items grow exponentially with the text, so past
// the budget the walk stops, keeps the matches found and reports (code 1).
//
// Release rule of fact_matches and lei_walk: nothing for another owner key;
// below a count of 2 everything goes; otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/array/array_2d.h"

struct int_array;
struct int_stack;
struct lei_d;
struct text_item_graph;

constexpr uint32_t LEI_WALK_NODE_BUDGET = 1000000;
// Values per step of a match: graph state, item id, band-1 label, band-2 code, band-3 weight.
constexpr uint32_t FACT_MATCH_STEP_WORDS = 5;

struct fact_matches {
  uint32_t refcount;
  int32_t owner;
  uint32_t count;
  uint32_t pad;
  int_array_2d* steps;       // row per match, FACT_MATCH_STEP_WORDS values per step in path order
  int_array* step_counts;
  int_array* start_tokens;   // span start of the first step that consumes an item
  int_array* end_tokens;     // span end of the last step that consumes an item
};
static_assert(sizeof(fact_matches) == 48);
static_assert(offsetof(fact_matches, steps) == 16);

// The walk's work state, kept from run to run by its caller.
struct lei_walk {
  uint32_t refcount;
  int32_t owner;
  int_stack* stack;      // node ids waiting
  fact_matches* matches;
  int_array* starts;     // start detector output: pairs of graph states
  int_array* steps;      // one match's step nodes, scratch
  int_array* node_values;  // eight words per node id
  uint32_t node_count;   // nodes created by the current walk
  uint32_t stopped;      // 1 when the current walk reached the budget
};
static_assert(offsetof(lei_walk, matches) == 16);

// Empty matches; null when no memory.
fact_matches* new_fact_matches(void);
void clear_fact_matches(fact_matches* m);
void free_fact_matches(fact_matches* m, int32_t owner);
// The value w (0 .. 4) of step s of match i; 100000000 outside the table.
uint32_t get_step_fact_matches(fact_matches* m, uint32_t i, uint32_t s, uint32_t w);

// An empty work state; null when no memory.
lei_walk* new_lei_walk(void);
void free_lei_walk(lei_walk* w, int32_t owner);

// Empties the matches, runs the walk from every start the engine's start
// detector finds in the graph (each start once), and adds the facts and
// arguments of the matches to the graph. The number of matches; 0 without
// fact rules.
uint32_t apply_fact_rules(text_item_graph* graph, lei_d* engine, lei_walk* work);
// Adds the fact of every match, with its arguments and their relations, to the graph.
void add_facts_fact_rules(text_item_graph* graph, lei_d* engine, fact_matches* matches);
// Adds to matches every rule path from graph state start. The matches added.
uint32_t walk_fact_rules(fact_matches* matches, uint32_t start, text_item_graph* graph, lei_d* engine,
                         lei_walk* work);

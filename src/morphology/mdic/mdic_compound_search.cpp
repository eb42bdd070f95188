// The best-first split of a compound along the word automaton's "#" and "@"
// transitions. Letters cost 0.05 and compound steps earn 0.1, so the search
// prefers paths that end a part as soon as the automaton allows it.
#include <string.h>

#include "containers/string_map/record_heap.h"
#include "automata/fsobject/fso_labels.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_compound.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint8_t PART_BREAK = '#';
constexpr uint8_t LINK = '@';
constexpr float LETTER_SCORE = -0.05f;
constexpr float COMPOUND_SCORE = 0.1f;
constexpr float PENALIZED_SCORE = 1000.0f;
// Records a search expands at most. A word that fails late over parts that
// can be cut in several ways has exponentially many paths ("aaaa...x" over
// the parts "a" and "aa"); real compounds are found within a few thousand.
constexpr uint32_t MAX_EXPANSIONS = 10 * MDIC_SEARCH_HEAP_CAPACITY;

// One open step of the search; 20 bytes, the size of the pool's heap records.
struct search_record {
  uint32_t node;      // its node in the tree of explored steps
  uint32_t position;  // bytes of the word read
  uint32_t state;
  float score;
  uint32_t idle;      // compound steps since the last letter
};
static_assert(sizeof(search_record) == MDIC_SEARCH_RECORD_SIZE);

// The tree of explored steps: per node its parent, the label of the step
// into it and the state it stands for. Node 0 is the root.
struct search_tree {
  int_array* parents;
  int_array* labels;
  int_array* states;
  uint32_t count;
};

struct search {
  search_tree tree;
  record_heap* heap;
  fsobject* words;
  fso_iter* it;
};

// Pushes the step from `from` over label into arrival; a full heap drops it.
void push_step(search* s, const search_record& from, uint32_t position, uint32_t arrival, uint8_t label,
               float score, uint32_t idle) {
  uint32_t node = s->tree.count;
  search_record r = {node, position, arrival, score, idle};
  if (!push_record_heap(s->heap, &r)) return;
  set_int_array(s->tree.parents, node, (int32_t)from.node);
  set_int_array(s->tree.labels, node, label);
  set_int_array(s->tree.states, node, (int32_t)arrival);
  s->tree.count++;
}

// True when a compound step from r into arrival closes a cycle of compound
// steps at r's position: such a path reads nothing and never ends.
bool revisits(const search_tree& tree, const search_record& r, uint32_t arrival) {
  uint32_t node = r.node;
  for (uint32_t k = 0; k <= r.idle; k++) {
    if ((uint32_t)get_int_array(tree.states, node) == arrival) return true;
    node = (uint32_t)get_int_array(tree.parents, node);
  }
  return false;
}

// Pushes one record per transition of r's state labelled label.
void push_compound_steps(search* s, const search_record& r, uint8_t label) {
  for (fso_iter* t = first_let_fso(s->words, s->it, r.state, label, 0); t; t = next_let_fso(s->words, t, label, 0)) {
    uint32_t arrival = s->words->arrStateX(s->words, t);
    if (revisits(s->tree, r, arrival)) continue;
    push_step(s, r, r.position, arrival, label, r.score + COMPOUND_SCORE, r.idle + 1);
  }
}

// The node where a path reading the whole word ends in a final state, or
// 100000000 when the search finds none.
uint32_t run(search* s, const uint8_t* word, uint32_t length, uint32_t penalize) {
  const float threshold = (float)length * LETTER_SCORE + 0.00005f;
  search_record root = {0, 0, 0, 0.0f, 0};
  s->tree.count = 0;
  set_int_array(s->tree.parents, 0, 0);
  set_int_array(s->tree.labels, 0, 0);
  set_int_array(s->tree.states, 0, 0);
  s->tree.count = 1;
  push_record_heap(s->heap, &root);
  fsobject* words = s->words;
  uint32_t expansions = 0;
  while (const void* top = pop_record_heap(s->heap)) {
    if (++expansions > MAX_EXPANSIONS) break;
    search_record r;
    memcpy(&r, top, sizeof r);
    if (r.position == length) {
      if (words->stateType(words, r.state)) return r.node;
      continue;
    }
    uint8_t letter = word[r.position];
    if (fso_iter* t = first_let_fso(words, s->it, r.state, letter, 0)) {
      uint32_t arrival = words->arrStateX(words, t);
      float score = r.score + LETTER_SCORE;
      if (penalize && score <= threshold) score = PENALIZED_SCORE;
      push_step(s, r, r.position + 1, arrival, letter, score, 0);
    }
    if (r.state != 0) push_compound_steps(s, r, PART_BREAK);
    push_compound_steps(s, r, LINK);
  }
  return QB_ABSENT;
}

// Writes the labels of the path from the root to node into out, and the
// states of its compound steps (then node's state) into states; returns the
// number of compound steps.
uint32_t write_path(const search_tree& tree, uint32_t node, d_string* out, int_array* states) {
  uint32_t steps = 0, compounds = 0;
  for (uint32_t n = node; n != 0; n = (uint32_t)get_int_array(tree.parents, n)) {
    steps++;
    uint8_t label = (uint8_t)get_int_array(tree.labels, n);
    if (label == PART_BREAK || label == LINK) compounds++;
  }
  if (!reserve_d_string(out, (uint64_t)steps + 1) || out->capacity <= steps) return QB_ABSENT;
  out->buf[steps] = 0;
  out->len = steps;
  uint32_t i = steps, k = compounds;
  set_int_array(states, compounds, get_int_array(tree.states, node));
  for (uint32_t n = node; n != 0; n = (uint32_t)get_int_array(tree.parents, n)) {
    uint8_t label = (uint8_t)get_int_array(tree.labels, n);
    out->buf[--i] = (char)label;
    if (label == PART_BREAK || label == LINK) set_int_array(states, --k, get_int_array(tree.states, n));
  }
  return compounds;
}

}  // namespace

int32_t compare_score_mdic(const void* a, const void* b) {
  const search_record* x = (const search_record*)a;
  const search_record* y = (const search_record*)b;
  if (x->score != y->score) return x->score > y->score ? 1 : -1;
  if (x->node != y->node) return x->node < y->node ? 1 : -1;
  return 0;
}

uint32_t segment_compound_mdic(d_string* out, uint32_t* part_count, int_array* states, const char* word,
                               uint32_t penalize, fsobject* words, mrph_scratch_pool* pool) {
  if (!out || !states || !word || !words || !pool) return 0;
  record_heap* heap = search_heap_mrph_scratch_pool(pool, compare_score_mdic);
  if (!heap) return 0;
  clear_record_heap(heap);
  search s = {};
  s.heap = heap;
  s.words = words;
  s.tree.parents = take_int_array_mrph_scratch_pool(pool);
  s.tree.labels = take_int_array_mrph_scratch_pool(pool);
  s.tree.states = take_int_array_mrph_scratch_pool(pool);
  fso_frame_iter frame;
  s.it = frame_iter_fso(words, &frame);
  uint32_t found = 0;
  if (s.tree.parents && s.tree.labels && s.tree.states && s.it) {
    if (words->resetDyn) words->resetDyn(words);
    uint32_t node = run(&s, (const uint8_t*)word, (uint32_t)strlen(word), penalize);
    if (node != QB_ABSENT) {
      uint32_t compounds = write_path(s.tree, node, out, states);
      if (compounds != QB_ABSENT) {
        if (part_count) *part_count = compounds + 1;
        found = 1;
      }
    }
  }
  clear_record_heap(heap);
  free_frame_iter_fso(words, s.it, &frame);
  release_int_array_mrph_scratch_pool(pool, s.tree.states);
  release_int_array_mrph_scratch_pool(pool, s.tree.labels);
  release_int_array_mrph_scratch_pool(pool, s.tree.parents);
  return found;
}

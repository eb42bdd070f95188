// Enumerating the words of an at_l13 with their values, depth first in list order.
#include <string.h>

#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

inline uint32_t value_or_absent(at_l13* a, uint32_t state) {
  uint32_t v = a->states[state].value;
  return v ? v : QB_ABSENT;
}

// Room for levels 0 .. room (the labels keep one byte more for their NUL).
bool grow(at_l13_path* p, uint32_t room) {
  uint32_t* states = (uint32_t*)realloc_mem(p->states, ((uint64_t)room + 1) * 4);
  if (states) p->states = states;
  uint32_t* transitions = (uint32_t*)realloc_mem(p->transitions, ((uint64_t)room + 1) * 4);
  if (transitions) p->transitions = transitions;
  uint8_t* labels = (uint8_t*)realloc_mem(p->labels, (uint64_t)room + 2);
  if (labels) p->labels = labels;
  uint8_t* buffer = (uint8_t*)realloc_mem(p->buffer, (uint64_t)room + 2);
  if (buffer) p->buffer = buffer;
  if (!states || !transitions || !labels || !buffer) return false;
  p->max_depth = room;
  return true;
}

// Takes t from the current level to the next.
bool push(at_l13_path* p, const at_l13_trans* t, bool bounded) {
  if (p->depth + 1 > p->max_depth) {
    if (bounded || !grow(p, p->max_depth * 2)) return false;
  }
  p->transitions[p->depth] = t->handle;
  p->labels[p->depth] = (uint8_t)label_of_trans_at_l13(t->word);
  p->depth++;
  p->states[p->depth] = arr_state_of_trans_at_l13(t->word);
  p->labels[p->depth] = 0;
  return true;
}

// Descends through first transitions from the current state, which counts as
// reached when it is terminal; stops at a terminal state or a state without
// transitions. A descent through more states than the automaton has meets one
// again without a terminal state between (a cycle): it stops there too.
uint32_t descend(at_l13_path* p, at_l13* a, bool bounded) {
  for (uint64_t steps = 0;; steps++) {
    uint32_t s = p->states[p->depth];
    if (s >= a->nb_states) return QB_ABSENT;
    if (a->states[s].value) return a->states[s].value;
    const at_l13_trans* t = a->states[s].first;
    if (!t || steps >= a->nb_states || !push(p, t, bounded)) return QB_ABSENT;
  }
}

}  // namespace

at_l13_path* new_path_at_l13(uint32_t max_depth) {
  at_l13_path* p = (at_l13_path*)alloc_zeroed_mem(sizeof(at_l13_path));
  if (!p) return nullptr;
  if (!grow(p, max_depth ? max_depth : 1)) {
    free_path_at_l13(p);
    return nullptr;
  }
  p->labels[0] = 0;
  return p;
}

uint32_t first_path_at_l13(at_l13_path* p, at_l13* a, uint32_t start) {
  p->depth = 0;
  p->states[0] = start;
  p->labels[0] = 0;
  return descend(p, a, true);
}

uint32_t next_path_at_l13(at_l13_path* p, at_l13* a) {
  uint32_t s = p->states[p->depth];
  const at_l13_trans* t = s < a->nb_states ? a->states[s].first : nullptr;
  if (t && push(p, t, false)) return descend(p, a, false);
  while (p->depth > 0) {
    p->depth--;
    const at_l13_trans* taken = trans_of_handle_at_l13(a, p->transitions[p->depth]);
    const at_l13_trans* after = taken ? taken->next : nullptr;
    if (after && push(p, after, false)) return descend(p, a, false);
  }
  p->labels[0] = 0;
  return QB_ABSENT;
}

void path_to_d_string_at_l13(d_string* out, at_l13_path* p, at_l13* a) {
  uint32_t e = a->props->epsilon[0];
  reset_d_string(out);
  for (uint32_t i = 0; i < p->depth; i++)
    if (p->labels[i] != e) append_char_d_string(out, (char)p->labels[i]);
}

void free_path_at_l13(at_l13_path* p) {
  if (!p) return;
  free_mem(p->states);
  free_mem(p->transitions);
  free_mem(p->labels);
  free_mem(p->buffer);
  free_mem(p);
}

// Partition refinement over an at_l13: class member lists, per-state
// transition cursors and the keys of the classes a class splits into.
#include "automata/at_l13/at_l13_minimize.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_internal.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t NONE = 0xFFFFFFFFu;

inline uint32_t label_of(const at_l13_trans* t) { return label_of_trans_at_l13(t->word); }
inline uint32_t arrival_of(const at_l13_trans* t) { return arr_state_of_trans_at_l13(t->word); }

// n items from region, else the heap; every byte set to fill.
template <typename T>
T* take_table(plmr* region, uint32_t n, int fill) {
  uint64_t bytes = (uint64_t)(n ? n : 1) * sizeof(T);
  T* p = region ? (T*)plmr_alloc(region, (uint32_t)bytes) : (T*)alloc_mem(bytes);
  if (p) memset(p, fill, bytes);
  return p;
}

struct refinement {
  at_l13* a;
  uint32_t* cls;          // state -> class (old numbers while its class is refined)
  uint32_t* next;         // state -> next member of its class's list
  uint32_t* head;         // class -> first member, the representative
  at_l13_trans** cursor;  // state -> its transition under comparison
  uint32_t* arrival_key;  // arrival class -> class keyed by it, for one transition of the representative
  uint32_t* keyed_by;     // class -> the arrival class that keyed it, or NONE
  uint32_t classes;
  // Classes that may split: those new since their last refinement and those
  // holding a predecessor of a state that changed class since then. A class
  // with none of that is stable and its refinement would change nothing, so
  // each round refines only these. Null when the predecessors are not listed:
  // every class is refined every round.
  uint8_t* dirty;
  uint32_t* pred_first;  // state -> its predecessors, at pred[pred_first[s] .. pred_first[s + 1])
  uint32_t* pred;
  uint32_t label_key[256];  // label -> class keyed by it, for the whole class being refined
  uint8_t labels_keyed[256];
  uint32_t label_count;
};

uint32_t new_class(refinement& r) {
  uint32_t k = r.classes++;
  r.head[k] = NONE;
  r.keyed_by[k] = NONE;
  if (r.dirty) r.dirty[k] = 1;
  return k;
}

uint32_t class_of_label(refinement& r, uint32_t label) {
  if (r.label_key[label] == NONE) {
    r.label_key[label] = new_class(r);
    r.labels_keyed[r.label_count++] = (uint8_t)label;
  }
  return r.label_key[label];
}

uint32_t class_of_arrival(refinement& r, uint32_t arrival_class) {
  if (r.arrival_key[arrival_class] == NONE) {
    uint32_t k = new_class(r);
    r.arrival_key[arrival_class] = k;
    r.keyed_by[k] = arrival_class;
  }
  return r.arrival_key[arrival_class];
}

// Unlinks m (which follows prev) and pushes it at the head of class k.
inline void move_member(refinement& r, uint32_t prev, uint32_t m, uint32_t k) {
  r.next[prev] = r.next[m];
  r.next[m] = r.head[k];
  r.head[k] = m;
}

// Splits class c against its representative; true when a member moved.
bool refine_class(refinement& r, uint32_t c) {
  uint32_t rep = r.head[c];
  if (rep == NONE || r.next[rep] == NONE) return false;
  at_l13_state* states = r.a->states;
  uint32_t first_new = r.classes;
  for (uint32_t m = r.next[rep]; m != NONE; m = r.next[m]) r.cursor[m] = states[m].first;
  for (at_l13_trans* t = states[rep].first; t; t = t->next) {
    uint32_t label = label_of(t), target = r.cls[arrival_of(t)];
    uint32_t exhausted = NONE, keyed_from = r.classes;
    uint32_t prev = rep;
    for (uint32_t m = r.next[rep]; m != NONE;) {
      uint32_t after = r.next[m];
      at_l13_trans* u = r.cursor[m];
      uint32_t k = NONE;
      if (!u) {
        if (exhausted == NONE) exhausted = new_class(r);
        k = exhausted;
      } else if (label_of(u) == label) {
        uint32_t arrival_class = r.cls[arrival_of(u)];
        if (arrival_class == target) r.cursor[m] = u->next;
        else k = class_of_arrival(r, arrival_class);
      } else {
        k = class_of_label(r, label_of(u));
      }
      if (k == NONE) prev = m;
      else move_member(r, prev, m, k);
      m = after;
    }
    for (uint32_t k = keyed_from; k < r.classes; k++)
      if (r.keyed_by[k] != NONE) r.arrival_key[r.keyed_by[k]] = NONE;
  }
  uint32_t prev = rep;
  for (uint32_t m = r.next[rep]; m != NONE;) {
    uint32_t after = r.next[m];
    if (r.cursor[m]) move_member(r, prev, m, class_of_label(r, label_of(r.cursor[m])));
    else prev = m;
    m = after;
  }
  for (uint32_t i = 0; i < r.label_count; i++) r.label_key[r.labels_keyed[i]] = NONE;
  r.label_count = 0;
  for (uint32_t k = first_new; k < r.classes; k++)
    for (uint32_t m = r.head[k]; m != NONE; m = r.next[m]) r.cls[m] = k;
  if (r.dirty)
    for (uint32_t k = first_new; k < r.classes; k++)
      for (uint32_t m = r.head[k]; m != NONE; m = r.next[m])
        for (uint32_t i = r.pred_first[m]; i < r.pred_first[m + 1]; i++) r.dirty[r.cls[r.pred[i]]] = 1;
  return r.classes != first_new;
}

// Initial classes: one per value, in order of first appearance.
bool partition_by_value(refinement& r, uint32_t n) {
  hash_long* by_value = new_hash_long(64);
  if (!by_value) return false;
  for (uint32_t s = 0; s < n; s++) {
    uint32_t value = r.a->states[s].value;
    uint32_t k = find_hash_long(value, by_value);
    if (k == QB_ABSENT) {
      k = new_class(r);
      set_hash_long(by_value, value, k);
    }
    r.cls[s] = k;
    r.next[s] = r.head[k];
    r.head[k] = s;
  }
  free_hash_long(by_value);
  return true;
}

// Every class becomes one state: the class of state 0 is numbered 0, class 0
// takes its number. Values and transitions come from the representatives.
bool rebuild_states(refinement& r) {
  at_l13* a = r.a;
  uint32_t zero = r.cls[0];
  auto number = [zero](uint32_t k) { return k == zero ? 0 : k == 0 ? zero : k; };
  at_l13_state* states = (at_l13_state*)alloc_mem((uint64_t)a->room * sizeof(at_l13_state));
  if (!states) return false;
  memset(states, 0, (uint64_t)r.classes * sizeof(at_l13_state));
  for (uint32_t k = 0; k < r.classes; k++) {
    uint32_t rep = r.head[k];
    at_l13_state& to = states[number(k)];
    to.value = a->states[rep].value;
    at_l13_trans** tail = &to.first;
    for (at_l13_trans* t = a->states[rep].first; t; t = t->next) {
      at_l13_trans* copy = new_node_at_l13(a, label_of(t) << 24 | number(r.cls[arrival_of(t)]));
      // Without memory the automaton keeps its old states (the nodes already
      // taken stay unused in its region until it is cleared).
      if (!copy) {
        free_mem(states);
        return false;
      }
      *tail = copy;
      tail = &copy->next;
    }
  }
  free_mem(a->states);
  a->states = states;
  a->nb_states = r.classes;
  return true;
}

void redirect_arrivals(refinement& r, uint32_t n) {
  uint32_t zero = r.cls[0];
  for (uint32_t s = 0; s < n; s++)
    for (at_l13_trans* t = r.a->states[s].first; t; t = t->next) {
      uint32_t k = r.cls[arrival_of(t)];
      set_arr_state_of_trans_at_l13(&t->word, k == zero ? 0 : r.head[k]);
    }
  r.a->props->accessible = FSO_UNKNOWN;
}

template <typename T>
void give_back(plmr* region, T* p) {
  if (!region) free_mem(p);
}

// Lists every state's predecessors (with repeats) in r.pred_first and r.pred
// and marks every class to refine. Without the lists (an arrival outside the
// states, or too many transitions for one table) the refinement goes over
// every class each round. False only when memory runs out.
bool list_predecessors(refinement& r, uint32_t n, plmr* work) {
  uint64_t transitions = 0;
  for (uint32_t s = 0; s < n; s++)
    for (const at_l13_trans* t = r.a->states[s].first; t; t = t->next) {
      if (arrival_of(t) >= n) return true;
      transitions++;
    }
  if (transitions >= UINT32_MAX / sizeof(uint32_t)) return true;
  r.dirty = take_table<uint8_t>(work, n, 1);
  r.pred_first = take_table<uint32_t>(work, n + 1, 0);
  r.pred = take_table<uint32_t>(work, (uint32_t)transitions, 0);
  if (!r.dirty || !r.pred_first || !r.pred) return false;
  for (uint32_t s = 0; s < n; s++)
    for (const at_l13_trans* t = r.a->states[s].first; t; t = t->next) r.pred_first[arrival_of(t) + 1]++;
  for (uint32_t s = 0; s < n; s++) r.pred_first[s + 1] += r.pred_first[s];
  // Each state's run filled from its start; the starts then move back one place.
  for (uint32_t s = 0; s < n; s++)
    for (const at_l13_trans* t = r.a->states[s].first; t; t = t->next) r.pred[r.pred_first[arrival_of(t)]++] = s;
  for (uint32_t s = n; s > 0; s--) r.pred_first[s] = r.pred_first[s - 1];
  r.pred_first[0] = 0;
  return true;
}

}  // namespace

int32_t minimize_at_l13(at_l13* a, int32_t rebuild, plmr* work, plmr* keys) {
  uint32_t n = a->nb_states;
  bool done = true;
  if (n > 0) {
    refinement r;
    r.a = a;
    r.classes = 0;
    r.label_count = 0;
    memset(r.label_key, 0xFF, sizeof r.label_key);
    r.cls = take_table<uint32_t>(work, n, 0);
    r.next = take_table<uint32_t>(work, n, 0xFF);
    r.head = take_table<uint32_t>(work, n, 0xFF);
    r.cursor = take_table<at_l13_trans*>(work, n, 0);
    r.arrival_key = take_table<uint32_t>(keys, n, 0xFF);
    r.keyed_by = take_table<uint32_t>(keys, n, 0xFF);
    r.dirty = nullptr;
    r.pred_first = nullptr;
    r.pred = nullptr;
    done = r.cls && r.next && r.head && r.cursor && r.arrival_key && r.keyed_by && list_predecessors(r, n, work) &&
           partition_by_value(r, n);
    if (done) {
      for (bool moved = true; moved;) {
        moved = false;
        for (uint32_t c = 0; c < r.classes; c++) {
          if (r.dirty) {
            if (!r.dirty[c]) continue;
            r.dirty[c] = 0;
          }
          moved |= refine_class(r, c);
        }
      }
      if (rebuild) done = rebuild_states(r);
      else redirect_arrivals(r, n);
    }
    give_back(work, r.cls);
    give_back(work, r.next);
    give_back(work, r.head);
    give_back(work, r.cursor);
    give_back(keys, r.arrival_key);
    give_back(keys, r.keyed_by);
    give_back(work, r.dirty);
    give_back(work, r.pred_first);
    give_back(work, r.pred);
    if (work) reset_plmr(work);
    if (keys) reset_plmr(keys);
  }
  // Every state's list, counted in place: nothing to allocate.
  uint32_t transitions = 0;
  for (uint32_t st = 0; st < a->nb_states; st++)
    for (at_l13_trans* t = a->states[st].first; t; t = t->next) transitions++;
  a->nb_transitions = transitions;
  if (!done) return 0;
  a->props->minimal = FSO_YES;
  a->props->tree = FSO_UNKNOWN;
  return 1;
}

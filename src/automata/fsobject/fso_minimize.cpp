// Minimization by partition refinement over a flat copy of the transitions:
// per state its (label tuple id, arrival) pairs in iteration order, so that a
// refinement step compares integers. The object itself is read twice (count,
// copy) and written once (the redirection of arrivals and the types).
#include "automata/fsobject/fso_minimize.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;

struct minimizer {
  fsobject* fso;
  uint32_t n;        // states
  uint32_t m;        // transitions copied (those between useful states)
  uint32_t total;    // transitions of the object
  uint32_t d;        // bands
  plmr* work;        // tables come from it when given
  ptr_array* owned;  // heap tables, freed at the end
  uint32_t owned_count;
  uint32_t* first;   // n + 1 offsets: state s's transitions are first[s] .. first[s + 1] - 1
  uint32_t* tuple;   // label tuple id per transition
  uint32_t* arrival; // arrival per transition
  const int32_t* useful;  // per state: its number among the useful states, QB_ABSENT when useless; null: all useful
  uint32_t* cls;     // class per state
  uint32_t* head;    // first state per class (the representative), NONE for none
  uint32_t* next;    // next state of its class list, NONE at the end
  uint32_t* pos;     // saved position per state (a transition index)
  uint32_t* by_tuple;  // per tuple id: the class made this step for it
  uint32_t* by_class;  // per arrival class (n: an arrival outside the states): the class made for it
  uint32_t* used_tuples;
  uint32_t* used_classes;
  uint32_t classes;
};

// A table of count u32 from the work region or the heap; null when no memory.
uint32_t* take(minimizer* z, uint64_t count) {
  uint64_t bytes = count * 4 + 4;
  if (z->work) return bytes <= UINT32_MAX ? (uint32_t*)plmr_alloc(z->work, (uint32_t)bytes) : nullptr;
  void* p = alloc_mem(bytes);
  if (!p) return nullptr;
  if (!set_ptr_array(z->owned, z->owned_count, p)) {
    free_mem(p);
    return nullptr;
  }
  z->owned_count++;
  return (uint32_t*)p;
}

void release(minimizer* z) {
  if (z->owned) {
    for (uint32_t i = 0; i < z->owned_count; i++) free_mem(z->owned->items[i]);
    free_array(z->owned);
  }
  if (z->work) reset_plmr(z->work);
}

inline uint32_t class_of(const minimizer* z, uint32_t state) { return state < z->n ? z->cls[state] : z->n; }

// A state that is unreachable or reaches no terminal state (nor the trash).
inline bool useless(const minimizer* z, uint32_t state) {
  return z->useful && state < z->n && z->useful[state] == (int32_t)QB_ABSENT;
}

// Counts the transitions, then copies them with their tuples interned. A
// transition into a useless state is left out of the copy: two states that
// differ only by a way into a dead end cannot be told apart.
bool flatten(minimizer* z, fso_iter* it, uint32_t* labels, hash_lset* tuples) {
  fsobject* f = z->fso;
  uint32_t m = 0;
  for (uint32_t s = 0; s < z->n; s++)
    if (!each_trans_fso(f, it, labels, s, __FILE__, __LINE__, [&](const uint32_t*, uint32_t a) {
          m += !useless(z, s) && !useless(z, a);
          z->total++;
        }))
      return false;
  z->m = m;
  z->first = take(z, (uint64_t)z->n + 1);
  if (!z->first) return false;
  if (!m) {
    for (uint32_t s = 0; s <= z->n; s++) z->first[s] = 0;
    return true;
  }
  z->tuple = take(z, m);
  z->arrival = take(z, m);
  if (!z->tuple || !z->arrival) return false;
  uint32_t k = 0;
  labels[z->d] = QB_LIST_END;
  for (uint32_t s = 0; s < z->n; s++) {
    z->first[s] = k;
    bool walked = each_trans_fso(f, it, labels, s, __FILE__, __LINE__, [&](const uint32_t*, uint32_t a) {
      if (k == m || useless(z, s) || useless(z, a)) return;  // k == m: the object changed under us
      z->tuple[k] = add_set_hash_lset(tuples, labels);
      z->arrival[k++] = a;
    });
    if (!walked) return false;
  }
  z->first[z->n] = k;
  return true;
}

// One class per state type, numbered in order of first appearance.
bool initial_partition(minimizer* z) {
  uint32_t n = z->n;
  z->cls = take(z, n);
  z->head = take(z, n);
  z->next = take(z, n);
  z->pos = take(z, n);
  z->by_tuple = take(z, z->m);
  z->by_class = take(z, (uint64_t)n + 1);
  z->used_tuples = take(z, n);
  z->used_classes = take(z, n);
  hash_long* by_type = new_hash_long(n / 4 + 16);
  bool ok = z->cls && z->head && z->next && z->pos && z->by_tuple && z->by_class && z->used_tuples &&
            z->used_classes && by_type;
  if (ok) {
    for (uint32_t i = 0; i < z->m; i++) z->by_tuple[i] = NONE;
    for (uint32_t i = 0; i <= n; i++) z->by_class[i] = NONE;
    z->classes = 0;
    uint32_t dead = NONE;
    for (uint32_t s = 0; s < n; s++) {
      uint32_t type = z->fso->stateType(z->fso, s);
      uint32_t c = useless(z, s) ? dead : find_hash_long(type, by_type);
      if (useless(z, s) && c == NONE) {
        c = dead = z->classes++;
        z->head[c] = NONE;
      } else if (c == QB_ABSENT) {
        c = z->classes++;
        set_hash_long(by_type, type, c);
        z->head[c] = NONE;
      }
      z->cls[s] = c;
      z->next[s] = z->head[c];
      z->head[c] = s;
    }
  }
  free_hash_long(by_type);
  return ok;
}

// The class that *key names, made (empty) when it names none yet; used lists the key.
inline uint32_t class_for(minimizer* z, uint32_t* key, uint32_t* used, uint32_t* used_count, uint32_t index) {
  if (*key == NONE) {
    *key = z->classes++;
    z->head[*key] = NONE;
    used[(*used_count)++] = index;
  }
  return *key;
}

// Moves state s (after prev in its list) to the front of class c.
inline void move_to(minimizer* z, uint32_t prev, uint32_t s, uint32_t c) {
  z->next[prev] = z->next[s];
  z->next[s] = z->head[c];
  z->head[c] = s;
}

// Splits class c by each member's (tuple, arrival class) sequence against its
// representative's; true when some state moved.
bool refine(minimizer* z, uint32_t c) {
  uint32_t ref = z->head[c];
  if (ref == NONE || z->next[ref] == NONE) return false;
  uint32_t first_new = z->classes, tuple_keys = 0;
  for (uint32_t s = z->next[ref]; s != NONE; s = z->next[s]) z->pos[s] = z->first[s];
  for (uint32_t k = z->first[ref]; k < z->first[ref + 1] && z->next[ref] != NONE; k++) {
    uint32_t id = z->tuple[k], ac = class_of(z, z->arrival[k]);
    uint32_t ran_out = NONE, class_keys = 0;
    for (uint32_t prev = ref, s = z->next[ref], after; s != NONE; s = after) {
      after = z->next[s];
      uint32_t p = z->pos[s], target;
      if (p == z->first[s + 1]) {
        if (ran_out == NONE) {
          ran_out = z->classes++;
          z->head[ran_out] = NONE;
        }
        target = ran_out;
      } else if (z->tuple[p] != id) {
        target = class_for(z, &z->by_tuple[z->tuple[p]], z->used_tuples, &tuple_keys, z->tuple[p]);
      } else if (uint32_t other = class_of(z, z->arrival[p]); other != ac) {
        target = class_for(z, &z->by_class[other], z->used_classes, &class_keys, other);
      } else {
        z->pos[s] = p + 1;
        prev = s;
        continue;
      }
      move_to(z, prev, s, target);
    }
    for (uint32_t i = 0; i < class_keys; i++) z->by_class[z->used_classes[i]] = NONE;
  }
  // Members with transitions beyond the representative's last.
  for (uint32_t prev = ref, s = z->next[ref], after; s != NONE; s = after) {
    after = z->next[s];
    uint32_t p = z->pos[s];
    if (p == z->first[s + 1]) {
      prev = s;
      continue;
    }
    move_to(z, prev, s, class_for(z, &z->by_tuple[z->tuple[p]], z->used_tuples, &tuple_keys, z->tuple[p]));
  }
  for (uint32_t i = 0; i < tuple_keys; i++) z->by_tuple[z->used_tuples[i]] = NONE;
  for (uint32_t nc = first_new; nc < z->classes; nc++)
    for (uint32_t s = z->head[nc]; s != NONE; s = z->next[s]) z->cls[s] = nc;
  return z->classes != first_new;
}

// The state an arrival goes to: 0 for state 0's class, else its class's representative.
inline uint32_t redirect(const minimizer* z, uint32_t a) {
  if (a == 0 || a >= z->n || useless(z, a)) return a;
  uint32_t c = z->cls[a];
  return c == z->cls[0] ? 0 : z->head[c];
}

void rewrite(minimizer* z, fso_iter* it) {
  fsobject* f = z->fso;
  for (uint32_t s = 0; s < z->n; s++) {
    if (it) {
      for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t)) {
        uint32_t a = f->arrStateX(f, t), to = redirect(z, a);
        if (to != a) f->chgArrStateX(f, t, to);
      }
    } else {
      for (uint32_t h = FSO_firstTrans(f, s, __FILE__, __LINE__); h; h = FSO_nextTrans(f, h, __FILE__, __LINE__)) {
        uint32_t a = f->arrState(f, h), to = redirect(z, a);
        if (to != a) f->chgArrState(f, h, to);
      }
    }
  }
  for (uint32_t s = 1; s < z->n; s++)
    if (z->head[z->cls[s]] != s && !useless(z, s) && f->stateType(f, s)) f->setStateType(f, s, 0);
}

// The pruning marks of f: per state its number among the useful states, or
// QB_ABSENT. Null when they cannot be had: then every state counts as useful,
// which still minimizes everything but the ways into dead ends.
int_array* useful_states(fsobject* f) {
  int_array* marks = new_int_array(f->nb_states + 1);
  if (!marks || !reserve_int_array(marks, f->nb_states)) {
    free_array(marks);
    return nullptr;
  }
  // Pruning leaves the marks as they were when memory runs out; state 0's
  // mark is 0 or QB_ABSENT once they are made.
  marks->items[0] = -2;
  prune_fso_buff(nullptr, f, marks, 2);
  if (marks->items[0] == -2) {
    free_array(marks);
    return nullptr;
  }
  return marks;
}

bool iterator_interface(fsobject* f) {
  return f->firstTransX && f->nextTransX && f->sizeTransX && f->getTransX && f->freeTransX && f->labelsX &&
         f->arrStateX && f->chgArrStateX;
}

bool handle_interface(fsobject* f) {
  return f->firstTrans && f->nextTrans && f->labels && f->arrState && f->chgArrState;
}

}  // namespace

void gmnm_fso_buff(fsobject* fso, int32_t, plmr* work, plmr* scratch, hash_lset* tuples) {
  if (!fso || !fso->stateType || !fso->setStateType || !fso->props) return;
  bool iterators = iterator_interface(fso);
  if (!iterators && !handle_interface(fso)) return;
  minimizer z{};
  z.fso = fso;
  z.n = fso->nb_states;
  z.d = fso->spaceDim(fso);
  z.work = work;
  if (work) reset_plmr(work);
  fso_props* p = fso->props(fso);
  if (z.n && (z.work || (z.owned = new_ptr_array(16)) != nullptr)) {
    uint64_t label_bytes = ((uint64_t)z.d + 1) * 4;
    uint32_t local[FSO_LOCAL_BANDS + 1];
    uint32_t* labels = z.d < FSO_LOCAL_BANDS ? local
                       : scratch            ? (uint32_t*)plmr_alloc(scratch, (uint32_t)label_bytes)
                                            : (uint32_t*)alloc_mem(label_bytes);
    fso_iter* it = iterators ? fso->getTransX(fso) : nullptr;
    uint32_t count = fso->nb_transitions ? fso->nb_transitions : 1;
    hash_lset* table = tuples ? tuples : new_hash_lset(count, count * z.d + 10 * z.d);
    if (tuples) clear_hash_lset(tuples);
    int_array* marks = useful_states(fso);
    z.useful = marks ? marks->items : nullptr;
    if (labels && table && (it || !iterators) && flatten(&z, it, labels, table) && z.total &&
        initial_partition(&z)) {
      bool changed;
      do {
        changed = false;
        for (uint32_t c = 0; c < z.classes; c++) changed |= refine(&z, c);
      } while (changed);
      rewrite(&z, it);
      p->accessible = FSO_UNKNOWN;
    }
    free_array(marks);
    if (!tuples) free_hash_lset(table);
    if (it) fso->freeTransX(fso, it);
    if (labels != local && !scratch) free_mem(labels);
    release(&z);
  }
  if (scratch) reset_plmr(scratch);
  p->tree = FSO_UNKNOWN;
}

fsobject* gmnm_fso(fsobject* fso) {
  gmnm_fso_buff(fso, 1, nullptr, nullptr, nullptr);
  return prune_fso(fso, 0);
}

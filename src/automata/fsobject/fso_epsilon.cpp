// Epsilon removal, plain and with default transitions: the epsilon
// transitions listed once, one closure walk per state over that list (over
// saved iterator positions when it could not be made), copies of the
// closure's transitions, then the deletion of every epsilon transition.
#include "automata/fsobject/fso_epsilon.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/list/long_list.h"
#include "containers/stack/record_stack.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_default_labels.h"
#include "automata/fsobject/fso_trans_filter.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

namespace {

// Iterator snapshots the closure walk starts with room for.
constexpr uint32_t SNAPSHOTS = 100;
// Sets the tuple table starts with room for.
constexpr uint32_t TUPLE_SETS = 100;
// Entries of a label set made for the call.
constexpr uint32_t LABEL_SET_ENTRIES = 1000;

struct closure_work {
  fsobject* fso;
  uint32_t d, n;
  const uint32_t* eps;   // d epsilon symbols
  fso_iter* it;          // the walking iterator
  fso_iter* other;       // a second one (the deletion's previous transition)
  uint32_t iter_size;
  byte_stack* snapshots;  // iterator positions still to resume
  uint32_t* stamp;        // per state: the state whose closure holds it
  uint32_t* labels;       // d labels, the arrival and the list end
  hash_lset* tuples;      // (labels, arrival) already leaving the current state
  // The same for one band and byte labels, without hashing: per arrival the
  // round (current state) its bits belong to and 256 bits, one per label.
  uint32_t* pair_round;
  uint32_t* pair_bits;    // 8 words per state
  uint32_t round;
  // The epsilon transitions, listed once (the removal adds none and deletes
  // them only at the end): state s's arrivals in list order are entries
  // eps_start[s] to eps_start[s + 1] - 1 of eps_arrival. Null when not listed.
  uint32_t* eps_start;
  int_array* eps_arrival;
  int_array* resume;      // the closure walk's positions to resume: (next entry, end) pairs
  // Gathered transitions kept per state (plain removal): a state's list
  // changes only when it is the one treated, so what was gathered from it
  // serves every later closure until then. kept_at: offset in kept + 1, 0
  // when none. Null when there is no room.
  uint32_t* kept_at;
  uint32_t* kept_count;
  int_array* kept;
  uint64_t kept_used;
  int_array* gathered;    // d labels and the arrival per transition of one state
  plmr* region;           // the closure list's nodes
  plmr* own_region;       // region made for the call, or null
  long_list* closure;     // states reached, the last reached first
};

bool is_epsilon(const closure_work* w, const uint32_t* labels) {
  for (uint32_t b = 0; b < w->d; b++)
    if (labels[b] != w->eps[b]) return false;
  return true;
}

bool can_edit(fsobject* f) {
  return f->stateType && f->setStateType && f->addTrans && f->arrStateX && f->deleteFirstTransX &&
         f->deleteTransX;
}

void close_work(closure_work* w) {
  fsobject* f = w->fso;
  if (w->it) f->freeTransX(f, w->it);
  if (w->other) f->freeTransX(f, w->other);
  free_byte_stack(w->snapshots);
  free_mem(w->stamp);
  free_mem(w->labels);
  free_hash_lset(w->tuples);
  free_mem(w->pair_round);
  free_mem(w->pair_bits);
  free_mem(w->eps_start);
  free_array(w->eps_arrival);
  free_array(w->resume);
  free_mem(w->kept_at);
  free_mem(w->kept_count);
  free_array(w->kept);
  free_array(w->gathered);
  free_plmr(w->own_region);
}

// Lists every state's epsilon arrivals (w->eps_start, w->eps_arrival) and
// makes room for the walk's resume stack; without the memory nothing is
// listed and the walks go through the object.
void list_epsilons(closure_work* w) {
  fsobject* f = w->fso;
  w->eps_start = (uint32_t*)alloc_mem(((uint64_t)w->n + 1) * 4);
  w->eps_arrival = new_int_array(64);
  bool ok = w->eps_start && w->eps_arrival;
  uint32_t count = 0;
  for (uint32_t s = 0; ok && s < w->n; s++) {
    w->eps_start[s] = count;
    for (fso_iter* t = f->firstTransX(f, w->it, s); ok && t; t = f->nextTransX(f, t)) {
      f->labelsX(f, w->labels, t);
      if (!is_epsilon(w, w->labels)) continue;
      ok = count < UINT32_MAX / 2 && set_int_array(w->eps_arrival, count, (int32_t)f->arrStateX(f, t));
      count++;
    }
  }
  if (ok) {
    w->eps_start[w->n] = count;
    // Each walk step down saves at most one position per epsilon transition.
    w->resume = new_int_array(2 * count + 2);
    ok = w->resume != nullptr;
  }
  if (!ok) {
    free_mem(w->eps_start);
    free_array(w->eps_arrival);
    w->eps_start = nullptr;
    w->eps_arrival = nullptr;
  }
}

// Prepares the work of one removal; false (nothing held) when a band has no
// epsilon symbol, the object cannot be edited, or memory runs out.
bool open_work(closure_work* w, fsobject* f, plmr* region) {
  *w = closure_work{};
  w->fso = f;
  w->d = f->spaceDim(f);
  w->n = f->nb_states;
  w->eps = f->props(f)->epsilon;
  for (uint32_t b = 0; b < w->d; b++)
    if (w->eps[b] == QB_ABSENT) return false;
  if (!w->n || !can_edit(f)) return false;
  if (region) {
    reset_plmr(region);
    w->region = region;
  } else {
    w->region = w->own_region = new_plmr(2 * w->n);
  }
  w->it = f->getTransX(f);
  w->other = f->getTransX(f);
  w->iter_size = f->sizeTransX(f);
  w->snapshots = new_byte_stack(SNAPSHOTS * w->iter_size, w->iter_size);
  w->stamp = (uint32_t*)alloc_mem((uint64_t)w->n * 4);
  w->labels = (uint32_t*)alloc_mem(((uint64_t)w->d + 2) * 4);
  w->tuples = new_hash_lset(TUPLE_SETS, TUPLE_SETS * (w->d + 2));
  w->gathered = new_int_array(64);
  if (!w->region || !w->it || !w->other || !w->snapshots || !w->stamp || !w->labels || !w->tuples ||
      !w->gathered) {
    close_work(w);
    return false;
  }
  for (uint32_t s = 0; s < w->n; s++) w->stamp[s] = QB_ABSENT;
  if (w->d == 1) {
    // Without the room the tuple table serves alone.
    w->pair_round = (uint32_t*)alloc_zeroed_mem((uint64_t)w->n * 4);
    w->pair_bits = (uint32_t*)alloc_mem((uint64_t)w->n * 32);
    if (!w->pair_round || !w->pair_bits) {
      free_mem(w->pair_round);
      free_mem(w->pair_bits);
      w->pair_round = w->pair_bits = nullptr;
    }
  }
  list_epsilons(w);
  return true;
}

// Enters (label, arrival) for the current round (one band); true when it was
// not there yet. Byte labels to a state of the object use the bits, the rest
// the tuple table.
inline bool enter_pair(closure_work* w, uint32_t label, uint32_t arrival) {
  if (w->pair_round && label < 256 && arrival < w->n) {
    uint32_t* bits = w->pair_bits + 8 * (uint64_t)arrival;
    if (w->pair_round[arrival] != w->round) {
      w->pair_round[arrival] = w->round;
      memset(bits, 0, 32);
    }
    uint32_t bit = 1u << (label % 32);
    if (bits[label / 32] & bit) return false;
    bits[label / 32] |= bit;
    return true;
  }
  w->labels[0] = label;
  w->labels[1] = arrival;
  w->labels[2] = QB_LIST_END;
  uint32_t before = w->tuples->set_count;
  add_set_hash_lset(w->tuples, w->labels);
  return w->tuples->set_count != before;
}

// Starts a round of enter_pair (and of the tuple table).
void next_round(closure_work* w) {
  clear_hash_lset(w->tuples);
  if (!w->pair_round) return;
  if (++w->round == 0) {
    memset(w->pair_round, 0, (uint64_t)w->n * 4);
    w->round = 1;
  }
}

// walk_closure over the listed epsilon transitions, in the same order.
void walk_listed_closure(closure_work* w, uint32_t s) {
  const uint32_t* arrival = (const uint32_t*)w->eps_arrival->items;
  uint32_t* resume = (uint32_t*)w->resume->items;
  uint32_t depth = 0;
  reset_plmr(w->region);
  w->closure = nullptr;
  w->stamp[s] = s;
  uint32_t at = w->eps_start[s], end = w->eps_start[s + 1];
  for (;;) {
    while (at < end) {
      uint32_t a = arrival[at];
      if (a < w->n && w->stamp[a] != s) {
        w->stamp[a] = s;
        w->closure = push_long_list(w->closure, a, w->region);
        // Resume after this transition once a's part of the closure is done.
        if (at + 1 < end) {
          resume[2 * depth] = at + 1;
          resume[2 * depth + 1] = end;
          depth++;
        }
        at = w->eps_start[a];
        end = w->eps_start[a + 1];
        continue;
      }
      at++;
    }
    if (!depth) return;
    depth--;
    at = resume[2 * depth];
    end = resume[2 * depth + 1];
  }
}

// Lists in w->closure the states that epsilon paths from s reach, each once,
// the last reached at the front. s itself counts as reached.
void walk_closure(closure_work* w, uint32_t s) {
  if (w->eps_start) {
    walk_listed_closure(w, s);
    return;
  }
  fsobject* f = w->fso;
  reset_plmr(w->region);
  w->closure = nullptr;
  w->stamp[s] = s;
  fso_iter* t = f->firstTransX(f, w->it, s);
  for (;;) {
    while (t) {
      f->labelsX(f, w->labels, t);
      uint32_t a = is_epsilon(w, w->labels) ? f->arrStateX(f, t) : QB_ABSENT;
      if (a < w->n && w->stamp[a] != s) {
        w->stamp[a] = s;
        w->closure = push_long_list(w->closure, a, w->region);
        // Resume after this transition once a's part of the closure is done.
        if (f->nextTransX(f, w->it)) push_byte_stack(w->snapshots, w->it);
        t = f->firstTransX(f, w->it, a);
        continue;
      }
      t = f->nextTransX(f, t);
    }
    if (!pop_byte_stack(w->it, w->snapshots)) return;
    t = w->it;
  }
}

// Copies state's non-epsilon transitions (d labels, then the arrival, each)
// into w->gathered; returns how many.
uint32_t gather(closure_work* w, uint32_t state) {
  fsobject* f = w->fso;
  uint32_t count = 0, width = w->d + 1;
  for (fso_iter* t = f->firstTransX(f, w->it, state); t; t = f->nextTransX(f, t)) {
    f->labelsX(f, w->labels, t);
    if (is_epsilon(w, w->labels)) continue;
    w->labels[w->d] = f->arrStateX(f, t);
    uint64_t at = (uint64_t)count * width;
    if (at + width <= w->gathered->size) {
      for (uint32_t b = 0; b < width; b++) w->gathered->items[at + b] = (int32_t)w->labels[b];
    } else if (at + width > UINT32_MAX ||
               !set_range_int_array(w->gathered, (uint32_t)at, width, (const int32_t*)w->labels)) {
      continue;  // no room: the transition is not gathered, as set_range_int_array leaves it
    }
    count++;
  }
  return count;
}

// Transition number i of w->gathered.
inline const uint32_t* gathered_at(closure_work* w, uint32_t i) {
  return (const uint32_t*)w->gathered->items + (uint64_t)i * (w->d + 1);
}

// Adds (s, labels, arrival) unless s already has that transition. tuple holds
// the d labels and the arrival.
void add_new(closure_work* w, uint32_t s, const uint32_t* tuple) {
  if (w->d == 1) {
    if (enter_pair(w, tuple[0], tuple[1])) w->fso->addTrans(w->fso, s, tuple, tuple[1]);
    return;
  }
  memcpy(w->labels, tuple, ((uint64_t)w->d + 1) * 4);
  w->labels[w->d + 1] = QB_LIST_END;
  uint32_t before = w->tuples->set_count;
  add_set_hash_lset(w->tuples, w->labels);
  if (w->tuples->set_count != before) w->fso->addTrans(w->fso, s, tuple, tuple[w->d]);
}

// Enters every transition of s in the tuple table.
void enter_own(closure_work* w, uint32_t s) {
  next_round(w);
  fsobject* f = w->fso;
  for (fso_iter* t = f->firstTransX(f, w->it, s); t; t = f->nextTransX(f, t)) {
    f->labelsX(f, w->labels, t);
    if (w->d == 1) {
      enter_pair(w, w->labels[0], f->arrStateX(f, t));
      continue;
    }
    w->labels[w->d] = f->arrStateX(f, t);
    w->labels[w->d + 1] = QB_LIST_END;
    add_set_hash_lset(w->tuples, w->labels);
  }
}

// The closure state u's terminal value and non-epsilon transitions go to s.
// Leaves u's transitions in w->gathered and returns their number.
uint32_t take_state(closure_work* w, uint32_t s, uint32_t u) {
  fsobject* f = w->fso;
  if (uint32_t v = f->stateType(f, u)) f->setStateType(f, s, v);
  uint32_t count = gather(w, u);
  for (uint32_t i = 0; i < count; i++) add_new(w, s, gathered_at(w, i));
  return count;
}

// take_state through the transitions kept from u, gathering them first when
// none are kept; take_state itself without the room to keep them.
void take_kept_state(closure_work* w, uint32_t s, uint32_t u) {
  fsobject* f = w->fso;
  if (!w->kept_at[u]) {
    uint32_t count = gather(w, u);
    uint64_t width = (uint64_t)w->d + 1, n = count * width;
    if (w->kept_used + n + 1 > UINT32_MAX ||
        (w->kept_used + n > w->kept->size && !reserve_doubling_int_array(w->kept, (uint32_t)(w->kept_used + n)))) {
      if (uint32_t v = f->stateType(f, u)) f->setStateType(f, s, v);
      for (uint32_t i = 0; i < count; i++) add_new(w, s, gathered_at(w, i));
      return;
    }
    memcpy(w->kept->items + w->kept_used, w->gathered->items, n * 4);
    w->kept_at[u] = (uint32_t)w->kept_used + 1;
    w->kept_count[u] = count;
    w->kept_used += n;
  }
  if (uint32_t v = f->stateType(f, u)) f->setStateType(f, s, v);
  uint32_t width = w->d + 1, count = w->kept_count[u];
  for (uint32_t i = 0; i < count; i++)
    add_new(w, s, (const uint32_t*)w->kept->items + (w->kept_at[u] - 1) + (uint64_t)i * width);
}

// Deletes the left epsilon transitions of s (all it has): the walk stops
// after the last one.
void delete_counted_epsilons(closure_work* w, uint32_t s, uint32_t left) {
  fsobject* f = w->fso;
  fso_iter* previous = w->other;
  fso_iter* current = w->it;
  auto doomed = [&](fso_iter* t) {
    f->labelsX(f, w->labels, t);
    return is_epsilon(w, w->labels);
  };
  fso_iter* t;
  while (left && (t = f->firstTransX(f, previous, s)) != nullptr && doomed(t)) {
    f->deleteFirstTransX(f, s);
    left--;
  }
  if (!left || !t) return;
  memcpy(current, previous, w->iter_size);
  t = f->nextTransX(f, current);
  while (t && left) {
    if (doomed(t)) {
      t = f->deleteTransX(f, s, previous, current);
      left--;
    } else {
      memcpy(previous, current, w->iter_size);
      t = f->nextTransX(f, current);
    }
  }
}

// Deletes every epsilon transition, state by state.
void delete_epsilons(closure_work* w) {
  fsobject* f = w->fso;
  if (w->eps_start) {
    for (uint32_t s = 0; s < w->n; s++)
      if (uint32_t left = w->eps_start[s + 1] - w->eps_start[s]) delete_counted_epsilons(w, s, left);
    return;
  }
  for (uint32_t s = 0; s < w->n; s++) {
    delete_trans_if_fso(f, s, w->other, w->it, w->iter_size, [&](fso_iter* t) {
      f->labelsX(f, w->labels, t);
      return is_epsilon(w, w->labels);
    });
  }
}

void mark_removed(fsobject* f) {
  fso_props* p = f->props(f);
  p->epsilon_trans = FSO_NO;
  p->deterministic = FSO_NO;
  for (uint32_t b = 0; b < p->dimension; b++) p->subsequential[b] = FSO_NO;
}

// ---- with default transitions

struct default_work {
  closure_work* w;
  uint32_t x, n_sym, e_sym;  // default band, its default and epsilon symbols
  const uint32_t* defaults;  // per band
  hash_long* labels;         // band-X labels s lists
  int_array* own;            // s's default transitions (labels, arrival)
  int_array* listed;         // band-X labels of s after the copies
  int_array* theirs;         // one closure state's default transitions
  uint32_t* derived;         // d labels and the arrival
};

// Adds, for each default transition in defaults (count of them), the
// transition it stands for on the band-X label y.
void add_defaults_for(default_work* dw, uint32_t s, const int_array* defaults, uint32_t count, uint32_t y) {
  closure_work* w = dw->w;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t* m = (const uint32_t*)defaults->items + (uint64_t)i * (w->d + 1);
    derive_default_labels(dw->derived, m, w->d, dw->x, y, dw->defaults);
    dw->derived[w->d] = m[w->d];
    add_new(w, s, dw->derived);
  }
}

// Copies the transitions of w->gathered whose band-X label is N into out; returns how many.
uint32_t keep_defaults(default_work* dw, uint32_t count, int_array* out) {
  closure_work* w = dw->w;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t* t = gathered_at(w, i);
    if (t[dw->x] != dw->n_sym) continue;
    set_range_int_array(out, kept * (w->d + 1), w->d + 1, (const int32_t*)t);
    kept++;
  }
  return kept;
}

bool lists_label(default_work* dw, uint32_t state, uint32_t y) {
  fsobject* f = dw->w->fso;
  if (f->firstTransLetX) return f->firstTransLetX(f, dw->w->it, state, y, dw->x) != nullptr;
  for (fso_iter* t = f->firstTransX(f, dw->w->it, state); t; t = f->nextTransX(f, t))
    if (f->labelX(f, t, dw->x) == y) return true;
  return false;
}

void take_closure_with_defaults(default_work* dw, uint32_t s) {
  closure_work* w = dw->w;
  uint32_t width = w->d + 1;
  // s's own band-X labels and default transitions, before anything is copied.
  clear_hash_long(dw->labels);
  uint32_t own = 0;
  for (uint32_t i = 0, count = gather(w, s); i < count; i++) {
    const uint32_t* t = gathered_at(w, i);
    set_hash_long(dw->labels, t[dw->x], 1);
    if (t[dw->x] == dw->n_sym) set_range_int_array(dw->own, own++ * width, width, (const int32_t*)t);
  }
  enter_own(w, s);
  for (long_list* u = w->closure; u; u = u->next) {
    uint32_t count = take_state(w, s, u->value);
    if (!own) continue;
    // s's defaults still stand for the labels it now lists through u.
    for (uint32_t i = 0; i < count; i++) {
      uint32_t y = gathered_at(w, i)[dw->x];
      if (y == dw->n_sym || y == dw->e_sym || find_hash_long(y, dw->labels) != QB_ABSENT) continue;
      set_hash_long(dw->labels, y, 1);
      add_defaults_for(dw, s, dw->own, own, y);
    }
  }
  // Each closure state's defaults stand for the labels s lists that it lacks.
  clear_hash_long(dw->labels);
  uint32_t listed = 0;
  for (uint32_t i = 0, count = gather(w, s); i < count; i++) {
    uint32_t y = gathered_at(w, i)[dw->x];
    if (y == dw->n_sym || y == dw->e_sym || find_hash_long(y, dw->labels) != QB_ABSENT) continue;
    set_hash_long(dw->labels, y, 1);
    set_int_array(dw->listed, listed++, (int32_t)y);
  }
  for (long_list* u = w->closure; u && listed; u = u->next) {
    uint32_t theirs = keep_defaults(dw, gather(w, u->value), dw->theirs);
    for (uint32_t i = 0; theirs && i < listed; i++) {
      uint32_t y = (uint32_t)dw->listed->items[i];
      if (!lists_label(dw, u->value, y)) add_defaults_for(dw, s, dw->theirs, theirs, y);
    }
  }
}

}  // namespace

void remove_epsilon_fso(fsobject* fso, plmr* region) {
  closure_work w;
  if (open_work(&w, fso, region)) {
    w.kept_at = (uint32_t*)alloc_zeroed_mem((uint64_t)w.n * 4);
    w.kept_count = (uint32_t*)alloc_mem((uint64_t)w.n * 4);
    w.kept = new_int_array(64);
    bool keep = w.kept_at && w.kept_count && w.kept;
    for (uint32_t s = w.n; s-- > 0;) {
      walk_closure(&w, s);
      if (!w.closure) continue;
      enter_own(&w, s);
      for (long_list* u = w.closure; u; u = u->next) {
        if (keep) take_kept_state(&w, s, u->value);
        else take_state(&w, s, u->value);
      }
      if (keep) w.kept_at[s] = 0;  // s has changed: gathered again when next needed
    }
    delete_epsilons(&w);
    close_work(&w);
  }
  mark_removed(fso);
}

void remove_epsilon_default_fso(fsobject* fso, plmr* region, hash_long* labels) {
  fso_props* p = fso->props(fso);
  uint32_t d = fso->spaceDim(fso);
  if (p->default_band >= d) {
    remove_epsilon_fso(fso, region);
    return;
  }
  closure_work w;
  if (open_work(&w, fso, region)) {
    default_work dw{};
    dw.w = &w;
    dw.x = p->default_band;
    dw.n_sym = p->defaults[dw.x];
    dw.e_sym = w.eps[dw.x];
    dw.defaults = p->defaults;
    dw.labels = labels ? labels : new_hash_long(LABEL_SET_ENTRIES);
    dw.own = new_int_array(16);
    dw.listed = new_int_array(16);
    dw.theirs = new_int_array(16);
    dw.derived = (uint32_t*)alloc_mem(((uint64_t)d + 1) * 4);
    if (dw.labels && dw.own && dw.listed && dw.theirs && dw.derived) {
      for (uint32_t s = w.n; s-- > 0;) {
        walk_closure(&w, s);
        if (w.closure) take_closure_with_defaults(&dw, s);
      }
      delete_epsilons(&w);
    }
    if (labels) clear_hash_long(labels);
    else free_hash_long(dw.labels);
    free_array(dw.own);
    free_array(dw.listed);
    free_array(dw.theirs);
    free_mem(dw.derived);
    close_work(&w);
  }
  mark_removed(fso);
}

// Pruning: the transitions are read once into arrival lists, the marks are
// found by two backward propagations and one forward one, then the useful
// part is copied or the ways into the rest are cut.
#include "automata/fsobject/fso_prune.h"

#include <string.h>

#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_trans_filter.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

namespace {

enum : int32_t { UNDECIDED = 0, COACCESSIBLE = 1, DEAD = 2, TO_VISIT = 3, USEFUL = 4 };

// The arrivals of every state (forward) and the sources of every state
// (backward), as offsets into one array each; the arrays are the work's.
struct arcs {
  uint32_t n;
  uint32_t* out_first;  // n + 1 offsets into out
  uint32_t* out;        // arrivals, states in order, transitions in order
  uint32_t* in_first;   // n + 1 offsets into in
  uint32_t* in;         // sources of the transitions into each state
};

// Room for n entries in *a, made on first use; its entries, null when no memory.
uint32_t* room(int_array** a, uint64_t n) {
  if (n > UINT32_MAX) return nullptr;
  if (!*a) *a = new_int_array((uint32_t)n);
  if (!*a || !reserve_int_array(*a, (uint32_t)n)) return nullptr;
  return (uint32_t*)(*a)->items;
}

// Reads fso's transitions; arrivals beyond the states are kept out of the
// backward lists. False when memory runs out.
bool read_arcs(arcs* a, fsobject* fso, fso_prune_work* w) {
  uint32_t n = a->n = fso->nb_states;
  bool ok = room(&w->arrivals, (uint64_t)n + 1) && room(&w->out_first, (uint64_t)n + 1) &&
            room(&w->in_first, (uint64_t)n + 2);
  if (!ok) return false;
  int_array* out = w->arrivals;
  a->out_first = (uint32_t*)w->out_first->items;
  a->in_first = (uint32_t*)w->in_first->items;
  memset(a->in_first, 0, ((uint64_t)n + 2) * 4);
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, fso->spaceDim(fso));
  fso_frame_iter frame;
  fso_iter* it = fso->firstTransX ? frame_iter_fso(fso, &frame) : nullptr;
  ok = labels && walk_iter_ok_fso(fso, it);
  uint32_t m = 0;
  for (uint32_t s = 0; ok && s < n; s++) {
    a->out_first[s] = m;
    ok = each_trans_fso(fso, it, labels, s, __FILE__, __LINE__, [&](const uint32_t*, uint32_t arrival) {
      if (!set_int_array(out, m++, (int32_t)arrival)) ok = false;
      if (arrival < n) a->in_first[arrival + 2]++;
    }) && ok;
  }
  if (ok) a->out_first[n] = m;
  free_frame_iter_fso(fso, it, &frame);
  if (labels) free_labels_fso(labels, local);
  ok = ok && room(&w->sources, (uint64_t)m + 1);
  if (!ok) return false;
  a->out = (uint32_t*)out->items;
  a->in = (uint32_t*)w->sources->items;
  // in_first[v + 2] counted v's sources; the prefix sums make in_first[v + 1]
  // the start of v's list, which the filling below moves to its end.
  for (uint32_t v = 2; v <= n + 1; v++) a->in_first[v] += a->in_first[v - 1];
  for (uint32_t s = 0; s < n; s++)
    for (uint32_t i = a->out_first[s]; i < a->out_first[s + 1]; i++)
      if (a->out[i] < n) a->in[a->in_first[a->out[i] + 1]++] = s;
  return true;
}

// Marks 1 every state that reaches a terminal state or the trash, 2 every
// state whose paths all end before reaching one; the rest stay 0. Returns
// whether some state is coaccessible.
bool mark_coaccessible(fsobject* fso, const arcs* a, int32_t* marks, uint32_t* queue, uint32_t* left) {
  uint32_t n = a->n, head = 0, tail = 0;
  uint32_t trash = fso->props(fso)->trash_state;
  for (uint32_t s = 0; s < n; s++) {
    marks[s] = fso->stateType(fso, s) || s == trash ? COACCESSIBLE : UNDECIDED;
    if (marks[s] == COACCESSIBLE) queue[tail++] = s;
  }
  bool any = tail > 0;
  while (head < tail) {
    uint32_t v = queue[head++];
    for (uint32_t i = a->in_first[v]; i < a->in_first[v + 1]; i++) {
      uint32_t u = a->in[i];
      if (marks[u] == UNDECIDED) {
        marks[u] = COACCESSIBLE;
        queue[tail++] = u;
      }
    }
  }
  // A state is dead once every transition leads to a dead state (or nowhere).
  head = tail = 0;
  for (uint32_t s = 0; s < n; s++) {
    if (marks[s] != UNDECIDED) continue;
    left[s] = 0;
    for (uint32_t i = a->out_first[s]; i < a->out_first[s + 1]; i++) left[s] += a->out[i] < n;
    if (!left[s]) {
      marks[s] = DEAD;
      queue[tail++] = s;
    }
  }
  while (head < tail) {
    uint32_t v = queue[head++];
    for (uint32_t i = a->in_first[v]; i < a->in_first[v + 1]; i++) {
      uint32_t u = a->in[i];
      if (marks[u] == UNDECIDED && --left[u] == 0) {
        marks[u] = DEAD;
        queue[tail++] = u;
      }
    }
  }
  return any;
}

// Marks 4 the states reached from state 0 through coaccessible states, and the
// trash; then turns the marks into new numbers. Returns the useful states.
uint32_t mark_useful(fsobject* fso, const arcs* a, int32_t* marks, uint32_t* queue) {
  uint32_t n = a->n, head = 0, tail = 0;
  marks[0] = TO_VISIT;
  queue[tail++] = 0;
  while (head < tail) {
    uint32_t s = queue[head++];
    marks[s] = USEFUL;
    for (uint32_t i = a->out_first[s]; i < a->out_first[s + 1]; i++) {
      uint32_t v = a->out[i];
      if (v < n && marks[v] == COACCESSIBLE) {
        marks[v] = TO_VISIT;
        queue[tail++] = v;
      }
    }
  }
  uint32_t trash = fso->props(fso)->trash_state;
  if (trash < n) marks[trash] = USEFUL;
  uint32_t kept = 0;
  for (uint32_t s = 0; s < n; s++) marks[s] = marks[s] == USEFUL ? (int32_t)kept++ : (int32_t)QB_ABSENT;
  return kept;
}

inline uint32_t new_number(const int32_t* numbers, uint32_t n, uint32_t state) {
  return state < n ? (uint32_t)numbers[state] : QB_ABSENT;
}

// Copies in's useful states and the transitions between them into out. False
// when memory runs out (out then holds part of them).
bool copy_useful(fsobject* out, fsobject* in, const int32_t* numbers) {
  uint32_t n = in->nb_states, d = in->spaceDim(in);
  out->clearFSO(out);
  copy_props_fso(out->props(out), in->props(in));
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, d);
  fso_frame_iter frame;
  fso_iter* it = in->firstTransX ? frame_iter_fso(in, &frame) : nullptr;
  bool ok = labels && walk_iter_ok_fso(in, it);
  for (uint32_t s = 0; ok && s < n; s++) {
    uint32_t from = new_number(numbers, n, s);
    if (from == QB_ABSENT) continue;
    if (out->addState(out) != from + 1) {
      ok = false;
      break;
    }
    out->setStateType(out, from, in->stateType(in, s));
    ok = each_trans_fso(in, it, labels, s, __FILE__, __LINE__, [&](const uint32_t* l, uint32_t arrival) {
      uint32_t to = new_number(numbers, n, arrival);
      if (to != QB_ABSENT && !out->addTrans(out, from, l, to)) ok = false;
    }) && ok;
  }
  free_frame_iter_fso(in, it, &frame);
  if (labels) free_labels_fso(labels, local);
  fso_props* p = out->props(out);
  copy_props_fso(p, in->props(in));
  p->trash_state = new_number(numbers, n, in->props(in)->trash_state);
  return ok;
}

// Cuts every transition of a useful state of fso into a useless one. False,
// nothing cut, when its iterators cannot be had.
bool cut_useless(fsobject* fso, const int32_t* numbers) {
  if (!fso->firstTransX || !fso->deleteFirstTransX || !fso->deleteTransX) return true;
  uint32_t n = fso->nb_states, size = fso->sizeTransX(fso);
  fso_frame_iter frames[2];
  fso_iter* previous = frame_iter_fso(fso, &frames[0]);
  fso_iter* current = frame_iter_fso(fso, &frames[1]);
  bool ok = previous && current;
  for (uint32_t s = 0; ok && s < n; s++) {
    if (numbers[s] == (int32_t)QB_ABSENT) continue;
    delete_trans_if_fso(fso, s, previous, current, size, [&](fso_iter* t) {
      return new_number(numbers, n, fso->arrStateX(fso, t)) == QB_ABSENT;
    });
  }
  free_frame_iter_fso(fso, previous, &frames[0]);
  free_frame_iter_fso(fso, current, &frames[1]);
  return ok;
}

// The result of pruning away every state: an empty object.
void empty_result(fsobject* out, fsobject* in, uint32_t mode) {
  if (mode == 0) {
    out->clearFSO(out);
    copy_props_fso(out->props(out), in->props(in));
    out->props(out)->trash_state = QB_ABSENT;
  } else if (mode == 1) {
    in->clearFSO(in);
  }
}

// prune_fso_buff's work; FAILED when memory runs out (in unchanged; out, in
// mode 0, holding part of the result).
constexpr int32_t FAILED = -1;
int32_t prune(fsobject* out, fsobject* in, int_array* marks, uint32_t mode, fso_prune_work* w) {
  uint32_t n = in->nb_states;
  fsobject* result = mode == 0 ? out : in;
  if (mode == 0 && !out) return FAILED;
  if (!reserve_int_array(marks, n)) return FAILED;
  arcs a{};
  uint32_t* queue = room(&w->queue, (uint64_t)n + 1);
  uint32_t* left = queue ? room(&w->left, (uint64_t)n + 1) : nullptr;
  if (!left || !read_arcs(&a, in, w)) return FAILED;
  int32_t* m = marks->items;
  bool any = n && mark_coaccessible(in, &a, m, queue, left);
  bool start_dead = !n || m[0] == DEAD;
  bool ok = true;
  if (start_dead) {
    for (uint32_t s = 0; s < n; s++) m[s] = (int32_t)QB_ABSENT;
    empty_result(out, in, mode);
  } else {
    mark_useful(in, &a, m, queue);
    if (mode == 0) ok = copy_useful(out, in, m);
    else if (mode == 1) ok = cut_useless(in, m);
  }
  if (!ok) return FAILED;
  if (mode <= 1) result->props(result)->trimmed = FSO_YES;
  return any && !start_dead ? 1 : 0;
}

}  // namespace

uint32_t prune_fso_buff(fsobject* out, fsobject* in, int_array* marks, uint32_t mode) {
  fso_prune_work w{};
  uint32_t r = prune_fso_buff_work(out, in, marks, mode, &w);
  free_fso_prune_work(&w);
  return r;
}

uint32_t prune_fso_buff_work(fsobject* out, fsobject* in, int_array* marks, uint32_t mode, fso_prune_work* work) {
  int32_t r = prune(out, in, marks, mode, work);
  return r == FAILED ? 0 : (uint32_t)r;
}

void free_fso_prune_work(fso_prune_work* work) {
  int_array* all[] = {work->arrivals, work->out_first, work->in_first, work->sources, work->queue, work->left};
  for (int_array* a : all)
    if (a) free_array(a);
  *work = fso_prune_work{};
}

fsobject* prune_fso(fsobject* fso, uint32_t mode) {
  fsobject* out = mode == 0 ? new_fso_like(fso, 1) : fso;
  if (!out) return nullptr;
  if (mode == 0 && !fso->nb_states) return out;
  int_array* marks = new_int_array(fso->nb_states);
  fso_prune_work w{};
  int32_t r = marks ? prune(mode == 0 ? out : nullptr, fso, marks, mode, &w) : FAILED;
  free_fso_prune_work(&w);
  free_array(marks);
  if (r == FAILED && mode == 0) {
    release_or_destroy_fso(out);
    return nullptr;
  }
  return out;
}

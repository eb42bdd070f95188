// Resumable depth-first walks in a path stack.
#include "automata/fsobject/fso_dfs.h"

#include "automata/fsobject/fsobject.h"
#include "automata/fsobject/path_stack.h"
#include "base/stream/stream.h"

namespace {

// The arguments every step of one walk shares.
struct walk {
  path_stack* stack;
  fsobject* fso;
  uint8_t* colours;
  uint32_t* pre;
  uint32_t* post;
  uint32_t* clock;
  uint32_t* acyclic;
  dfs_visit_fn on_discover;
  dfs_visit_fn on_finish;
  void* user;
  uint32_t* count;
  uint32_t limit;  // state numbers below it are walked
};

void discover(const walk& w, uint32_t s) {
  w.colours[s] = 1;
  uint32_t n = ++*w.clock;
  if (w.pre) w.pre[s] = n;
  if (w.on_discover) w.on_discover(s, n, w.user);
}

void finish(const walk& w, uint32_t s) {
  w.colours[s] = 2;
  uint32_t n = ++*w.clock;
  if (w.post) w.post[s] = n;
  if (w.on_finish) w.on_finish(s, n, w.user);
  ++*w.count;
}

// Moves t forward to the first transition whose arrival has colour 0 and
// returns it, or null; an arrival on the current path clears acyclic.
fso_iter* seek_unmet(const walk& w, fso_iter* t) {
  for (; t; t = w.fso->nextTransX(w.fso, t)) {
    uint32_t a = w.fso->arrStateX(w.fso, t);
    if (a >= w.limit) continue;
    if (w.colours[a] == 0) return t;
    if (w.colours[a] == 1) *w.acyclic = 0;
  }
  return nullptr;
}

// Discovers the state at step depth and goes down first transitions to
// unmet states until a state has none, which it finishes; the path then ends there.
void go_down(const walk& w, uint32_t depth) {
  path_stack* st = w.stack;
  for (;;) {
    uint32_t s = st->states[depth];
    discover(w, s);
    fso_iter* t = seek_unmet(w, w.fso->firstTransX(w.fso, (fso_iter*)iterator_path_stack(st, depth), s));
    uint32_t a = t ? w.fso->arrStateX(w.fso, t) : QB_ABSENT;
    // Without room for one more step the state is finished where it stands.
    if (!t || !grow_path_stack_fso(st, depth + 1)) {
      finish(w, s);
      st->length = depth;
      return;
    }
    st->states[++depth] = a;
  }
}

}  // namespace

uint32_t dfs_descend_fso(path_stack* stack, fsobject* fso, uint32_t start, uint8_t* colours, uint32_t* pre,
                         uint32_t* post, uint32_t* clock, uint32_t* acyclic, dfs_visit_fn on_discover,
                         dfs_visit_fn on_finish, void* user, uint32_t* count) {
  stack->length = 0;
  if (start >= fso->nb_states) return QB_ABSENT;
  walk w{stack, fso, colours, pre, post, clock, acyclic, on_discover, on_finish, user, count, fso->nb_states};
  stack->states[0] = start;
  go_down(w, 0);
  return stack->length ? 1 : QB_ABSENT;
}

uint32_t dfs_next_fso(path_stack* stack, fsobject* fso, uint32_t start, uint8_t* colours, uint32_t* pre,
                      uint32_t* post, uint32_t* clock, uint32_t* acyclic, dfs_visit_fn on_discover,
                      dfs_visit_fn on_finish, void* user, uint32_t* count) {
  // An empty path: start finished on the way down or by the resumption before.
  (void)start;
  if (!stack->length) return QB_ABSENT;
  walk w{stack, fso, colours, pre, post, clock, acyclic, on_discover, on_finish, user, count, fso->nb_states};
  for (uint32_t i = stack->length; i-- > 0;) {
    fso_iter* cell = (fso_iter*)iterator_path_stack(stack, i);
    fso_iter* t = seek_unmet(w, fso->nextTransX(fso, cell));
    if (t) {
      stack->states[i + 1] = fso->arrStateX(fso, t);
      go_down(w, i + 1);
      return 1;
    }
    finish(w, stack->states[i]);
  }
  stack->length = 0;
  return QB_ABSENT;
}

uint32_t dfs_walk_fso(fsobject* fso, uint8_t* colours, uint32_t all, dfs_visit_fn on_finish, void* user,
                      uint32_t* count) {
  *count = 0;
  if (fso->resetDyn) fso->resetDyn(fso);
  uint32_t n = fso->nb_states, acyclic = 1, clock = 0;
  if (!n) return 1;
  path_stack* stack = new_path_stack_fso(64, fso);
  if (!stack) return QB_ABSENT;
  for (uint32_t s = 0; s < (all ? n : 1); s++) {
    if (colours[s]) continue;
    if (dfs_descend_fso(stack, fso, s, colours, nullptr, nullptr, &clock, &acyclic, nullptr, on_finish, user, count) ==
        QB_ABSENT)
      continue;
    while (dfs_next_fso(stack, fso, s, colours, nullptr, nullptr, &clock, &acyclic, nullptr, on_finish, user,
                        count) != QB_ABSENT) {
    }
  }
  release_path_stack_fso(stack, 0);
  return acyclic;
}

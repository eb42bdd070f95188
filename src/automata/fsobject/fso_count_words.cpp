// Word counts per state, summed as states finish in a depth-first walk.
#include "automata/fsobject/fso_count_words.h"

#include "automata/fsobject/fso_dfs.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"

namespace {

struct counting {
  fsobject* fso;
  fso_iter* it;
  int32_t* counts;
  uint8_t* colours;
  uint8_t* open;  // 1 for a state from which a cycle (or an unwalked state) is reached
  uint32_t open_states;
};

// Once a state finishes, every arrival has finished too unless it lies on
// the current path (a cycle); the state's count is then final.
void count_state(uint32_t s, uint32_t, void* user) {
  counting* c = (counting*)user;
  fsobject* fso = c->fso;
  uint32_t n = fso->nb_states, sum = fso->stateType(fso, s) ? 1 : 0;
  bool open = false;
  for (fso_iter* t = fso->firstTransX(fso, c->it, s); t && !open; t = fso->nextTransX(fso, t)) {
    uint32_t a = fso->arrStateX(fso, t);
    if (a >= n || a == s || c->colours[a] != 2 || c->open[a]) open = true;
    else sum += (uint32_t)c->counts[a];
  }
  c->open[s] = open;
  c->open_states += open;
  c->counts[s] = open ? 0 : (int32_t)sum;
}

}  // namespace

uint32_t count_words_per_state_fso(int_array* counts, fsobject* fso) {
  uint32_t n = fso->nb_states;
  if (!reserve_exact_int_array(counts, n)) return 0;
  for (uint32_t s = 0; s < n; s++) counts->items[s] = 0;
  if (!n) return 1;
  uint8_t* colours = (uint8_t*)alloc_zeroed_mem((uint64_t)n * 2);
  fso_iter* it = fso->getTransX(fso);
  uint32_t finished = 0, result = 0;
  if (colours && it) {
    counting c{fso, it, counts->items, colours, colours + n, 0};
    if (dfs_walk_fso(fso, colours, 1, count_state, &c, &finished) != QB_ABSENT) result = c.open_states == 0;
  }
  if (it) fso->freeTransX(fso, it);
  free_mem(colours);
  return result;
}

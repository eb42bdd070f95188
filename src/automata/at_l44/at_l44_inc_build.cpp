// Incremental construction of minimal acyclic at_l44 automata from sorted keys.
#include "automata/at_l44/at_l44_inc_build.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/pool/block_pool.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_internal.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t WORK_STATES = 1000000;

struct inc_work {
  at_l44* a;
  hash_string* reg;      // signature -> state number
  d_string* signature;
  int_array* free_flag;  // 1 for a dropped state
  int_array* free_list;  // dropped states, taken back newest first
  uint32_t free_count;
  int_array* chain;      // states along the last transitions, for replace_or_register
};

void free_work(inc_work* w) {
  free_hash_string(w->reg);
  free_d_string(w->signature);
  free_array(w->free_flag);
  free_array(w->free_list);
  free_array(w->chain);
}

// The work record with state 0 taken; false when no memory (everything freed).
bool start_work(inc_work* w) {
  *w = inc_work{};
  block_pool* items = new_block_pool(nullptr, AT_L44_NODE_BYTES);
  // Our own reference while the automaton takes its: a failed init then
  // gives back only the automaton's, and ours goes below either way.
  if (items) {
    items->refcount++;
    w->a = init_alloc_at_l44(WORK_STATES, items);
    release_block_pool(items, 0);
  }
  w->reg = new_hash_string(WORK_STATES, 0);
  w->signature = new_d_string(256);
  w->free_flag = new_int_array(1024);
  w->free_list = new_int_array(1024);
  w->chain = new_int_array(64);
  if (w->a && w->reg && w->signature && w->free_flag && w->free_list && w->chain && add_state_at_l44(w->a))
    return true;
  free_at_l44(w->a);
  free_work(w);
  return false;
}

// A state for a new transition: the newest dropped one, else a new one; 100000000
// when no memory.
uint32_t take_state(inc_work* w) {
  uint32_t s;
  if (w->free_count > 0) {
    s = (uint32_t)get_int_array(w->free_list, --w->free_count);
  } else {
    uint32_t n = add_state_at_l44(w->a);
    if (!n) return QB_ABSENT;
    s = n - 1;
  }
  set_int_array(w->free_flag, s, 0);
  return s;
}

inline void append_word(d_string* s, uint32_t v) {
  uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  append_bytes_d_string(s, b, 4);
}

// Registers t, or when an equal state u is registered redirects parent's last
// transition to u and drops t.
void register_or_replace(inc_work* w, uint32_t parent, uint32_t t) {
  at_l44* a = w->a;
  d_string* sig = w->signature;
  reset_d_string(sig);
  append_word(sig, a->states[t].value);
  for (at_l44_trans* n = a->states[t].first; n; n = n->next) {
    append_word(sig, n->label);
    append_word(sig, n->arrival);
  }
  uint32_t u = find_bytes_hash_string(sig->buf, (uint32_t)sig->len, w->reg);
  if (u == QB_ABSENT) {
    set_bytes_hash_string(w->reg, sig->buf, (uint32_t)sig->len, t);
    return;
  }
  a->states[parent].last->arrival = u;
  empty_state_at_l44(a, t);
  a->states[t].value = 0;
  set_int_array(w->free_flag, t, 1);
  set_int_array(w->free_list, w->free_count++, (int32_t)t);
}

// Makes the path below s along the last transitions unique, from its end up.
void replace_or_register(inc_work* w, uint32_t s) {
  at_l44* a = w->a;
  uint32_t n = 0;
  for (uint32_t x = s; a->states[x].last; x = a->states[x].last->arrival) set_int_array(w->chain, n++, (int32_t)x);
  if (n == 0) return;
  // chain[n - 1]'s last child has no transitions; handle each parent's last child upwards.
  for (uint32_t i = n; i-- > 0;) {
    uint32_t parent = (uint32_t)get_int_array(w->chain, i);
    register_or_replace(w, parent, a->states[parent].last->arrival);
  }
}

// Adds key[0, len) with value + 1; false when no memory.
template <class Label>
bool add_key(inc_work* w, const Label* key, uint32_t len, uint32_t value) {
  at_l44* a = w->a;
  uint32_t s = 0, i = 0;
  // The common prefix with the previous key runs along the last transitions.
  for (; i < len && a->states[s].last && a->states[s].last->label == (uint32_t)key[i]; i++)
    s = a->states[s].last->arrival;
  if (i == len) return true;  // never for sorted keys
  replace_or_register(w, s);
  for (; i < len; i++) {
    uint32_t t = take_state(w);
    if (t == QB_ABSENT || !add_trans_at_l44(a, s, (uint32_t)key[i], t)) return false;
    s = t;
  }
  a->states[s].value = value + 1;
  return true;
}

void set_result_props(fso_props* p) {
  p->acyclic = FSO_YES;
  p->tree = FSO_NO;
  p->deterministic = FSO_YES;
  p->subsequential[0] = FSO_YES;
}

// The work's automaton wrapped (the rest of the work freed), or as an at_l13 when
// to_at_l13 is set; null when no memory or the states do not fit an at_l13.
fsobject* finish(inc_work* w, bool to_at_l13) {
  replace_or_register(w, 0);
  free_work(w);
  at_l44* a = w->a;
  set_result_props(a->props);
  if (!to_at_l13) {
    fsobject* fso = fso_from_at_l44(a);
    if (!fso) free_at_l44(a);
    return fso;
  }
  at_l13* b = init_at_l13(a->nb_states);
  bool ok = b != nullptr;
  for (uint32_t s = 0; ok && s < a->nb_states; s++) ok = add_state_atl13(b) != 0;
  for (uint32_t s = 0; ok && s < a->nb_states; s++) {
    b->states[s].value = a->states[s].value;
    for (at_l44_trans* t = a->states[s].first; ok && t; t = t->next)
      ok = add_trans_at_l13(b, s, t->label, t->arrival) != nullptr;
  }
  free_at_l44(a);
  fsobject* fso = ok ? fso_from_at_l13(b) : nullptr;
  if (!fso) {
    free_at_l13(b);
    return nullptr;
  }
  set_result_props(b->props);
  return fso;
}

}  // namespace

fsobject* inc_build_from_iterator_at_l44(inc_next_bytes_fn next, void* state, int32_t to_at_l13) {
  inc_work w;
  if (!start_work(&w)) return nullptr;
  d_string* previous = new_d_string(256);
  bool ok = previous != nullptr;
  uint32_t spare = 0, value = 0;
  for (const char* key; ok && (key = next(&spare, &value, state));) {
    uint64_t len = strlen(key);
    if (len == 0) continue;
    uint64_t common = len < previous->len ? len : previous->len;
    int order = memcmp(key, previous->buf, common);
    if (order < 0 || (order == 0 && len <= previous->len)) {
      REPORT_ERROR(ERR_ERROR, "List not sorted: %s and %s in the wrong order", previous->buf, key);
      continue;
    }
    set_n_reset_d_string(previous, key, len);
    ok = len < UINT32_MAX && add_key(&w, (const uint8_t*)key, (uint32_t)len, value);
  }
  free_d_string(previous);
  if (!ok) {
    free_at_l44(w.a);
    free_work(&w);
    return nullptr;
  }
  return finish(&w, to_at_l13 != 0);
}

fsobject* inc_build_from_long_iterator_at_l44(inc_next_labels_fn next, void* state) {
  inc_work w;
  if (!start_work(&w)) return nullptr;
  int_array* previous = new_int_array(64);
  uint32_t previous_len = 0;
  bool ok = previous != nullptr;
  uint32_t spare = 0, value = 0;
  for (const uint32_t* key; ok && (key = next(&spare, &value, state));) {
    uint32_t len = 0;
    while (key[len] != QB_LIST_END) len++;
    if (len == 0) continue;
    const uint32_t* prev = (const uint32_t*)previous->items;
    uint32_t i = 0;
    while (i < len && i < previous_len && key[i] == prev[i]) i++;
    if (i == len && len == previous_len) continue;
    if ((i < len && i < previous_len && key[i] < prev[i]) || i == len) {
      REPORT_ERROR(ERR_ERROR, "List not sorted");
      continue;
    }
    ok = set_range_int_array(previous, 0, len, (const int32_t*)key) != 0;
    previous_len = len;
    ok = ok && add_key(&w, key, len, value);
  }
  free_array(previous);
  if (!ok) {
    free_at_l44(w.a);
    free_work(&w);
    return nullptr;
  }
  return finish(&w, false);
}

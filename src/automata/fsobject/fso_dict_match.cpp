// Dictionary matches along a text automaton and the weighted covering lattice.
#include "automata/fsobject/fso_dict_match.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

namespace {

// Iterators from the scratch pool when there is one, else from the object.
fso_iter* take_iter(fsobject* fso, fso_scratch_pool* pool) {
  return pool ? take_iter_fso_scratch_pool(pool, fso) : fso->getTransX(fso);
}

void give_iter(fsobject* fso, fso_iter* it, fso_scratch_pool* pool) {
  if (!it) return;
  if (pool) recycle_iter_fso_scratch_pool(pool, it);
  else fso->freeTransX(fso, it);
}

// Positions it on state's first transition labelled label (band 0).
fso_iter* find_label(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label) {
  if (fso->firstTransLetX) return fso->firstTransLetX(fso, it, state, label, 0);
  for (fso_iter* t = fso->firstTransX(fso, it, state); t; t = fso->nextTransX(fso, t))
    if (fso->labelX(fso, t, 0) == label) return t;
  return nullptr;
}

// The transition on label, else on the default symbol delta when there is one.
fso_iter* step(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t delta) {
  fso_iter* t = find_label(fso, it, state, label);
  if (!t && delta != QB_ABSENT && delta != label) t = find_label(fso, it, state, delta);
  return t;
}

uint32_t band0_default(fsobject* fso) {
  fso_props* p = fso->props(fso);
  return p && p->dimension > 0 && p->defaults ? p->defaults[0] : QB_ABSENT;
}

// Interns (a, b, c).
inline uint32_t intern3(hash_lset* table, uint32_t a, uint32_t b, uint32_t c) {
  const uint32_t list[4] = {a, b, c, QB_LIST_END};
  return add_set_hash_lset(table, list);
}

// ---- weights

struct weights {
  bool floats;
  // a + b as integers, or as floats whose bits the words hold.
  uint32_t add(uint32_t a, uint32_t b) const {
    if (!floats) return a + b;
    float x, y;
    memcpy(&x, &a, 4);
    memcpy(&y, &b, 4);
    float z = x + y;
    uint32_t out;
    memcpy(&out, &z, 4);
    return out;
  }
};

// A list of u32 under construction (an int_array used from index 0).
struct list_buf {
  int_array* a;
  uint32_t n;
  bool push(uint32_t v) {
    if (!set_int_array(a, n, (int32_t)v)) return false;
    n++;
    return true;
  }
  // Appends v unless it is among the entries from index from on.
  bool push_once(uint32_t v, uint32_t from) {
    for (uint32_t i = from; i < n; i++)
      if ((uint32_t)a->items[i] == v) return true;
    return push(v);
  }
};

struct candidate {
  uint32_t arrival;
  uint32_t weight;
  bool terminal;
};

// At most this many candidates are combined (2^K - 1 subsets).
constexpr uint32_t MAX_CANDIDATES = 16;

struct lattice {
  fsobject* out;
  fsobject* in;
  fsobject* dict;
  hash_lset* table;
  fso_iter* in_it;
  fso_iter* dict_it;
  uint32_t delta;
  bool has_default_start;
  candidate default_start;
  weights w;
  int_array* current;  // the state being handled
  int_array* built;    // the next state's list
  list_buf c1, p1;     // C' and P'
  candidate cands[MAX_CANDIDATES];

  bool terminal_in_dict(uint32_t d) { return dict->stateType(dict, d) != 0; }

  // Interns (a', C' + extra chosen, P' + extra unchosen) and adds the transition.
  void emit(uint32_t from, uint32_t label, uint32_t weight, uint32_t arrival, uint32_t chosen, uint32_t count,
            bool all_pending) {
    list_buf b{built, 0};
    b.push(arrival);
    for (uint32_t i = 0; i < c1.n; i++) b.push((uint32_t)c1.a->items[i]);
    uint32_t c_from = 1;
    for (uint32_t k = 0; k < count; k++)
      if (!all_pending && (chosen >> k & 1)) b.push_once(cands[k].arrival, c_from);
    b.push(QB_ABSENT);
    uint32_t p_from = b.n;
    for (uint32_t i = 0; i < p1.n; i++) b.push((uint32_t)p1.a->items[i]);
    for (uint32_t k = 0; k < count; k++)
      if (all_pending || !(chosen >> k & 1)) b.push_once(cands[k].arrival, p_from);
    if (!b.push(QB_LIST_END)) return;
    uint32_t target = add_set_hash_lset(table, (const uint32_t*)built->items);
    const uint32_t labels[2] = {label, weight};
    out->addTrans(out, from, labels, target);
  }

  void handle(uint32_t id) {
    uint32_t* set = get_set_hash_lset(current, table, id);
    if (!set) return;
    uint32_t a = set[0];
    uint32_t sep = 1;
    while (set[sep] != QB_ABSENT) sep++;
    bool final = in->stateType(in, a) != 0;
    for (uint32_t i = 1; final && i < sep; i++) final = terminal_in_dict(set[i]);
    if (final) out->setStateType(out, id, 5);
    bool two_bands = in->spaceDim(in) > 1;
    for (fso_iter* t = in->firstTransX(in, in_it, a); t; t = in->nextTransX(in, t)) {
      uint32_t h = in->labelX(in, t, 0);
      uint32_t x = two_bands ? in->labelX(in, t, 1) : 0;
      uint32_t arrival = in->arrStateX(in, t);
      follow(id, set, sep, h, x, arrival);
    }
  }

  // One input transition from the state whose list is set (C before sep).
  void follow(uint32_t id, const uint32_t* set, uint32_t sep, uint32_t h, uint32_t x, uint32_t arrival) {
    c1.n = p1.n = 0;
    uint32_t sum = w.add(0, 0);
    for (uint32_t i = 1; i < sep; i++) {
      if (terminal_in_dict(set[i])) continue;
      fso_iter* d = step(dict, dict_it, set[i], h, delta);
      if (!d) return;
      sum = w.add(sum, dict->labelX(dict, d, 1));
      c1.push(dict->arrStateX(dict, d));
    }
    for (uint32_t i = sep + 1; set[i] != QB_LIST_END; i++) {
      fso_iter* d = step(dict, dict_it, set[i], h, delta);
      if (!d) continue;
      uint32_t next = dict->arrStateX(dict, d);
      if (terminal_in_dict(next)) return;
      p1.push(next);
    }
    uint32_t count = 0;
    auto add_candidate = [&](fso_iter* d) {
      if (count == MAX_CANDIDATES) return;
      uint32_t next = dict->arrStateX(dict, d);
      cands[count++] = candidate{next, dict->labelX(dict, d, 1), terminal_in_dict(next)};
    };
    if (fso_iter* d = find_label(dict, dict_it, 0, h)) add_candidate(d);
    else if (has_default_start && count < MAX_CANDIDATES) cands[count++] = default_start;
    for (uint32_t i = 1; i < sep; i++) {
      if (!terminal_in_dict(set[i])) continue;
      if (fso_iter* d = step(dict, dict_it, set[i], h, delta)) add_candidate(d);
    }
    uint32_t base = w.add(x, sum);
    if (count == 0) {
      emit(id, h, base, arrival, 0, 0, false);
      return;
    }
    bool any_terminal = false;
    for (uint32_t k = 0; k < count; k++) any_terminal = any_terminal || cands[k].terminal;
    for (uint32_t mask = 1; mask < (1u << count); mask++) {
      bool blocked = false;
      uint32_t weight = base;
      for (uint32_t k = 0; k < count; k++) {
        if (mask >> k & 1) weight = w.add(weight, cands[k].weight);
        else if (cands[k].terminal) blocked = true;
      }
      if (!blocked) emit(id, h, weight, arrival, mask, count, false);
    }
    if (!any_terminal) emit(id, h, base, arrival, 0, count, true);
  }
};

// The dictionary's step from its start state on each byte-sized label, found once
// per search: every text position asks for it, and the start state has the most
// transitions to look through.
struct start_steps {
  uint32_t arrival[256];
  uint32_t known[8];  // bit per label
  // The arrival on label from state 0 (through the default symbol as step does), or
  // QB_ABSENT when there is none.
  uint32_t get(fsobject* dict, fso_iter* it, uint32_t label, uint32_t delta) {
    if (label >= 256) {
      fso_iter* m = step(dict, it, 0, label, delta);
      return m ? dict->arrStateX(dict, m) : QB_ABSENT;
    }
    if (known[label / 32] >> (label % 32) & 1) return arrival[label];
    fso_iter* m = step(dict, it, 0, label, delta);
    arrival[label] = m ? dict->arrStateX(dict, m) : QB_ABSENT;
    known[label / 32] |= 1u << (label % 32);
    return arrival[label];
  }
};

// Whether every state of text has at most one way in and state 0 none: then
// the states reachable from 0 form a tree, a path through it is fixed by its two
// ends, and the search below never meets a search state twice. seen holds a bit
// per state. False for an object computed on demand or one naming a state
// beyond its count.
bool text_is_tree(fsobject* text, fso_iter* it, int_array* seen) {
  uint32_t states = text->nb_states;
  if (states == 0 || text->nb_transitions == QB_ABSENT) return false;
  uint32_t words = states / 32 + 1;
  if (!reserve_int_array(seen, words)) return false;
  uint32_t* bits = (uint32_t*)seen->items;
  memset(bits, 0, (uint64_t)words * 4);
  bits[0] = 1;  // state 0 takes no way in
  for (uint32_t t = 0; t < states; t++) {
    for (fso_iter* e = text->firstTransX(text, it, t); e; e = text->nextTransX(text, e)) {
      uint32_t next = text->arrStateX(text, e);
      if (next >= states || (bits[next / 32] >> (next % 32) & 1)) return false;
      bits[next / 32] |= 1u << (next % 32);
    }
  }
  return true;
}

// A first-in first-out queue of search states (three words each) in an int array,
// its handled front dropped once it outweighs the rest.
struct state_queue {
  int_array* a;
  uint32_t head, tail;  // in words
  bool push(uint32_t t, uint32_t d, uint32_t s) {
    if (head > 3 * 65536 && head >= tail - head) {
      memmove(a->items, a->items + head, (uint64_t)(tail - head) * 4);
      tail -= head;
      head = 0;
    }
    if ((uint64_t)tail + 3 > INT32_MAX || (tail + 3 > a->size && !reserve_doubling_int_array(a, tail + 3)))
      return false;
    uint32_t* at = (uint32_t*)a->items + tail;
    at[0] = t, at[1] = d, at[2] = s;
    tail += 3;
    return true;
  }
};

// find_all_matches_fso over a tree text: no search state comes twice, so each
// one interned would take the next id, and a queue in that order stands for the
// table. False (count unchanged, the caller starts again) when the queue finds
// no memory.
bool tree_matches(int_array* pairs, int_array* values, fsobject* text, fsobject* dict, fso_iter* text_it,
                  fso_iter* dict_it, uint32_t delta, int_array* work, uint32_t* count_out) {
  state_queue q{work, 0, 0};
  start_steps starts;
  memset(starts.known, 0, sizeof starts.known);
  uint32_t count = 0;
  if (!q.push(0, 0, QB_ABSENT)) return false;
  while (q.head < q.tail) {
    const uint32_t* entry = (const uint32_t*)q.a->items + q.head;
    uint32_t t = entry[0], d = entry[1], s = entry[2];
    q.head += 3;
    if (s != QB_ABSENT) {
      if (uint32_t value = dict->stateType(dict, d)) {
        set_int_array(pairs, 2 * count, (int32_t)s);
        set_int_array(pairs, 2 * count + 1, (int32_t)t);
        if (values) set_int_array(values, count, (int32_t)value);
        count++;
      }
      for (fso_iter* e = text->firstTransX(text, text_it, t); e; e = text->nextTransX(text, e))
        if (fso_iter* m = step(dict, dict_it, d, text->labelX(text, e, 0), delta))
          if (!q.push(text->arrStateX(text, e), dict->arrStateX(dict, m), s)) return false;
    } else {
      for (fso_iter* e = text->firstTransX(text, text_it, t); e; e = text->nextTransX(text, e)) {
        uint32_t next = text->arrStateX(text, e);
        uint32_t d0 = starts.get(dict, dict_it, text->labelX(text, e, 0), delta);
        if (d0 != QB_ABSENT && !q.push(next, d0, t)) return false;
        if (!q.push(next, 0, QB_ABSENT)) return false;
      }
    }
  }
  *count_out = count;
  return true;
}

}  // namespace

uint32_t find_all_matches_fso(int_array* pairs, int_array* values, fsobject* text, fsobject* dict, hash_lset* table,
                              fso_scratch_pool* pool) {
  alph_o* letters = text->getAlph(text, 0);
  if (letters) unify_alph_fso(dict, letters, 0);
  uint32_t delta = band0_default(dict);
  clear_hash_lset(table);
  fso_iter* text_it = take_iter(text, pool);
  fso_iter* dict_it = take_iter(dict, pool);
  uint32_t count = 0;
  if (text_it && dict_it) {
    // A plain text (a path, or any tree) needs no table: its search states all differ.
    int_array* work = pool ? take_int_array_fso_scratch_pool(pool) : new_int_array(1024);
    bool done = work && text_is_tree(text, text_it, work) &&
                tree_matches(pairs, values, text, dict, text_it, dict_it, delta, work, &count);
    if (work && pool) recycle_int_array_fso_scratch_pool(pool, work);
    else free_array(work);
    if (done) {
      give_iter(text, text_it, pool);
      give_iter(dict, dict_it, pool);
      return count;
    }
  }
  intern3(table, 0, 0, QB_ABSENT);
  for (uint32_t id = 0; text_it && dict_it && id < table->set_count; id++) {
    const uint32_t* set = get_set_pointer_hash_lset(table, id);
    // Interning may move the store: keep the values.
    uint32_t t = set[0], d = set[1], s = set[2];
    if (s != QB_ABSENT) {
      if (uint32_t value = dict->stateType(dict, d)) {
        set_int_array(pairs, 2 * count, (int32_t)s);
        set_int_array(pairs, 2 * count + 1, (int32_t)t);
        if (values) set_int_array(values, count, (int32_t)value);
        count++;
      }
      for (fso_iter* e = text->firstTransX(text, text_it, t); e; e = text->nextTransX(text, e))
        if (fso_iter* m = step(dict, dict_it, d, text->labelX(text, e, 0), delta))
          intern3(table, text->arrStateX(text, e), dict->arrStateX(dict, m), s);
    } else {
      for (fso_iter* e = text->firstTransX(text, text_it, t); e; e = text->nextTransX(text, e)) {
        uint32_t next = text->arrStateX(text, e);
        if (fso_iter* m = step(dict, dict_it, 0, text->labelX(text, e, 0), delta))
          intern3(table, next, dict->arrStateX(dict, m), t);
        intern3(table, next, 0, QB_ABSENT);
      }
    }
  }
  give_iter(text, text_it, pool);
  give_iter(dict, dict_it, pool);
  return count;
}

void apply_weighted_dictionary_fso(fsobject* out, fsobject* in, fsobject* dict) {
  alph_o* weight_alph = in->spaceDim(in) > 1 ? in->getAlph(in, 1) : nullptr;
  lattice L{};
  L.out = out;
  L.in = in;
  L.dict = dict;
  L.w.floats = weight_alph && weight_alph->type == ALPH_FLOAT_WEIGHTS;
  if (alph_o* letters = in->getAlph(in, 0)) {
    unify_alph_fso(dict, letters, 0);
    unify_alph_fso(out, letters, 0);
  }
  if (out->clearFSO) out->clearFSO(out);
  if (in->resetDyn) in->resetDyn(in);
  if (dict->resetDyn) dict->resetDyn(dict);
  L.delta = band0_default(dict);
  L.table = new_hash_lset(100, 1000);
  L.current = new_int_array(16);
  L.built = new_int_array(16);
  L.c1.a = new_int_array(16);
  L.p1.a = new_int_array(16);
  L.in_it = in->getTransX(in);
  L.dict_it = dict->getTransX(dict);
  if (L.table && L.current && L.built && L.c1.a && L.p1.a && L.in_it && L.dict_it) {
    if (L.delta != QB_ABSENT) {
      if (fso_iter* d = find_label(dict, L.dict_it, 0, L.delta)) {
        uint32_t next = dict->arrStateX(dict, d);
        L.default_start = candidate{next, dict->labelX(dict, d, 1), dict->stateType(dict, next) != 0};
        L.has_default_start = true;
      }
    }
    const uint32_t start[4] = {0, QB_ABSENT, QB_LIST_END};
    add_set_hash_lset(L.table, start);
    for (uint32_t id = 0; id < L.table->set_count; id++) {
      out->addState(out);
      L.handle(id);
    }
    fso_props* p = out->props(out);
    const fso_props* from = dict->props(dict);
    const fso_props* input = in->props(in);
    copy_props_fso(p, from);
    // The flags describe the dictionary, not the lattice.
    p->deterministic = p->tree = p->minimal = FSO_UNKNOWN;
    p->acyclic = input->acyclic == FSO_YES ? FSO_YES : FSO_UNKNOWN;
    if (input->default_band == QB_ABSENT || from->default_band == QB_ABSENT) {
      for (uint32_t b = 0; b < p->dimension; b++) p->defaults[b] = QB_ABSENT;
      p->default_band = QB_ABSENT;
    }
  }
  if (L.in_it) in->freeTransX(in, L.in_it);
  if (L.dict_it) dict->freeTransX(dict, L.dict_it);
  free_hash_lset(L.table);
  free_array(L.current);
  free_array(L.built);
  free_array(L.c1.a);
  free_array(L.p1.a);
}

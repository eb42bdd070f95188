// The rtn lattice parser: a forward pass of closed item sets over the
// lattice, then a backward pass from the accepting set that turns the
// back-pointers into the bracketed result.
#include "grammar/rtn/rtn_parse.h"

#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_closure.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/at_l44/at_l44.h"
// The result is edited in place: its lists move and its alphabet is shared.
#include "automata/at_l44/at_l44_internal.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

namespace {

using namespace rtn_detail;

// Back-pointer kinds.
enum : uint32_t { PREDICTED = 1, COMPLETED = 2, READ = 3 };

// Room the tables and arrays start with.
constexpr uint32_t TABLE_SETS = 10;
constexpr uint32_t TABLE_ELEMENTS = 100;
constexpr uint32_t ARRAY_ROOM = 1000;

// Stores value at index, growing the array; false when no memory.
inline bool put(int_array* a, uint32_t index, uint32_t value) {
  if (index >= a->size && !reserve_doubling_int_array(a, index + 1)) return false;
  a->items[index] = (int32_t)value;
  return true;
}

inline uint32_t at(const int_array* a, uint32_t index) { return (uint32_t)a->items[index]; }

// The state of one parse, over the workspace's tables.
struct parse {
  rtn_workspace* ws;
  closure c;
  at_l44* lattice;
  uint32_t back_n;   // back-pointer records in use
  uint32_t heads_n;  // heads in use
  uint32_t trans_n;  // item-set transitions in use
  uint32_t built_n;  // heads of the set being built that are set
  uint32_t accepting;
  bool ok;
};

// Puts a record (kind, from set, from item) at the front of item id's list in
// the set being built.
void note_back(parse& p, uint32_t id, uint32_t kind, uint32_t from_set, uint32_t from_item) {
  rtn_workspace* ws = p.ws;
  while (p.built_n <= id) p.ok = p.ok && put(ws->building, p.built_n++, 0);
  uint32_t r = p.back_n;
  p.ok = p.ok && put(ws->back, 4 * r + 3, at(ws->building, id)) && put(ws->back, 4 * r, kind) &&
         put(ws->back, 4 * r + 1, from_set) && put(ws->back, 4 * r + 2, from_item);
  if (!p.ok) return;
  p.back_n++;
  ws->building->items[id] = (int32_t)(r + 1);
}

// Closes the set seeded by item (read from item from_item of set from_set, or
// the start when from_set is absent) and interns it; its id, or 100000000.
uint32_t build_set(parse& p, const uint32_t* seed, uint32_t from_set, uint32_t from_item) {
  rtn_workspace* ws = p.ws;
  begin_set(p.c);
  p.built_n = 0;
  uint32_t mark = p.back_n;
  if (add_item(p.c, seed) == QB_ABSENT) return QB_ABSENT;
  if (from_set != QB_ABSENT) note_back(p, 0, READ, from_set, from_item);
  bool closed = close_set(p.c, [&](uint32_t id, uint32_t kind, uint32_t from) {
    note_back(p, id, kind, RTN_CURRENT_SET, from);
  });
  const uint32_t* list = closed && p.ok ? flatten(p.c, ws->flat) : nullptr;
  if (!list) return QB_ABSENT;
  uint32_t known = ws->sets->set_count;
  uint32_t id = add_set_hash_lset(ws->sets, list);
  if (id == QB_ABSENT) return QB_ABSENT;
  if (id == known) {
    // A new set keeps the records of all its items.
    uint32_t n = p.c.count;
    if (!put(ws->set_base, id, p.heads_n) || !put(ws->set_base, id + 1, p.heads_n + n)) return QB_ABSENT;
    for (uint32_t k = 0; k < n; k++)
      if (!put(ws->heads, p.heads_n + k, k < p.built_n ? at(ws->building, k) : 0)) return QB_ABSENT;
    p.heads_n += n;
    return id;
  }
  // A set met before: its items' records stand; only the read joins its first item.
  p.back_n = mark;
  uint32_t head = at(ws->set_base, id);
  uint32_t first = at(ws->heads, head);
  if (first && at(ws->back, 4 * (first - 1)) == READ && at(ws->back, 4 * (first - 1) + 1) == from_set &&
      at(ws->back, 4 * (first - 1) + 2) == from_item)
    return id;
  uint32_t r = p.back_n;
  if (!put(ws->back, 4 * r + 3, first) || !put(ws->back, 4 * r, READ) || !put(ws->back, 4 * r + 1, from_set) ||
      !put(ws->back, 4 * r + 2, from_item))
    return QB_ABSENT;
  p.back_n++;
  ws->heads->items[head] = (int32_t)(r + 1);
  return id;
}

// The arrival of g's transition that reads m: the first labelled m, else the
// last labelled with the wildcard; 100000000 when neither exists.
uint32_t step(parse& p, uint32_t g, uint32_t m) {
  fsobject* fso = p.c.fso;
  fso_iter* it = p.c.outer;
  if (fso->firstTransLetX(fso, it, g, m, 0)) return fso->arrStateX(fso, it);
  uint32_t any = p.c.grammar->any_symbol;
  if (any == QB_ABSENT || !fso->firstTransLetX(fso, it, g, any, 0)) return QB_ABSENT;
  uint32_t g2 = fso->arrStateX(fso, it);
  while (fso->nextTransLetX(fso, it, any, 0)) g2 = fso->arrStateX(fso, it);
  return g2;
}

// The forward pass; false when no memory.
bool forward(parse& p) {
  rtn_workspace* ws = p.ws;
  fsobject* fso = p.c.fso;
  uint32_t root = p.c.grammar->root_symbol;
  if (!fso->nb_states || !fso->firstTransLetX(fso, p.c.outer, 0, root, 0)) return true;
  uint32_t seed[4] = {root, fso->arrStateX(fso, p.c.outer), 0, 0};
  if (build_set(p, seed, QB_ABSENT, 0) == QB_ABSENT) return false;
  for (uint32_t s = 0; s < ws->sets->set_count; s++) {
    const uint32_t* list = get_set_pointer_hash_lset(ws->sets, s);
    uint32_t n = 0;
    while (list[4 * n] != QB_LIST_END) n++;
    if (!reserve_doubling_int_array(ws->current, 4 * n) || !put(ws->trans_base, s, p.trans_n) ||
        !put(ws->set_lattice, s, list[3]))
      return false;
    for (uint32_t j = 0; j < 4 * n; j++) ws->current->items[j] = (int32_t)list[j];
    for (uint32_t k = 0; k < n; k++) {
      const uint32_t* item = (const uint32_t*)ws->current->items + 4 * k;
      uint32_t sym = item[0], g = item[1], h = item[2], i = item[3];
      at_l44_state* state = &p.lattice->states[i];
      if (state->value && sym == root && h == 0 && fso->stateType(fso, g)) p.accepting = s;
      for (at_l44_trans* t = state->first; t; t = t->next) {
        uint32_t g2 = step(p, g, t->label);
        if (g2 == QB_ABSENT) continue;
        uint32_t next[4] = {sym, g2, h == RTN_CURRENT_SET ? s : h, t->arrival};
        uint32_t to = build_set(p, next, s, k);
        if (to == QB_ABSENT || !put(ws->trans, 2 * p.trans_n, t->label) || !put(ws->trans, 2 * p.trans_n + 1, to))
          return false;
        p.trans_n++;
        item = (const uint32_t*)ws->current->items + 4 * k;
      }
    }
  }
  return put(ws->trans_base, ws->sets->set_count, p.trans_n);
}

// The result state of configuration list (adding both when new); 100000000 when no memory.
uint32_t config_state(parse& p, at_l44* result, const uint32_t* list) {
  uint32_t id = add_set_hash_lset(p.ws->configs, list);
  if (id == result->nb_states && add_state_at_l44(result) != id + 1) return QB_ABSENT;
  return id;
}

inline uint32_t bracket(const uint32_t* table, uint32_t entries, uint32_t symbol) {
  return symbol < entries ? table[symbol] : QB_ABSENT;
}

// The backward pass into result; false when no memory.
bool backward(parse& p, at_l44* result, int_array* state_map) {
  rtn_workspace* ws = p.ws;
  const rtn* g = p.c.grammar;
  // A stack deeper than every rule open over every lattice span can only come
  // from a cycle of unit rules, whose derivations never end: cut it there.
  uint64_t spans = (uint64_t)p.lattice->nb_states * p.lattice->nb_states;
  uint64_t max_depth = 2 + (uint64_t)g->table_entries * (spans + 1);
  uint32_t start_list[4] = {p.accepting, 0, g->root_symbol, QB_LIST_END};
  if (config_state(p, result, start_list) == QB_ABSENT) return false;
  uint32_t start = QB_ABSENT;
  for (uint32_t c = 0; c < ws->configs->set_count; c++) {
    const uint32_t* list = get_set_pointer_hash_lset(ws->configs, c);
    uint32_t n = 0;
    while (list[n] != QB_LIST_END) n++;
    // Room for the configuration, one more symbol and the end.
    if (!reserve_doubling_int_array(ws->current, n + 2) || !reserve_doubling_int_array(ws->flat, n + 2)) return false;
    uint32_t* conf = (uint32_t*)ws->current->items;
    for (uint32_t j = 0; j < n; j++) conf[j] = list[j];
    uint32_t s = conf[0], k = conf[1], depth = n - 2;
    const uint32_t* stack = conf + 2;
    if (s == 0 && k == 0) {
      if (start == QB_ABSENT) start = c;
      continue;
    }
    uint32_t* pred = (uint32_t*)ws->flat->items;
    for (uint32_t r = at(ws->heads, at(ws->set_base, s) + k); r; r = at(ws->back, 4 * (r - 1) + 3)) {
      const uint32_t* rec = (const uint32_t*)ws->back->items + 4 * (r - 1);
      uint32_t kind = rec[0], f = rec[1] == RTN_CURRENT_SET ? s : rec[1], e = rec[2];
      uint32_t symbol = get_set_pointer_hash_lset(ws->sets, f)[4 * e];
      pred[0] = f, pred[1] = e;
      for (uint32_t j = 0; j < depth; j++) pred[2 + j] = stack[j];
      uint32_t label, len = depth;
      if (kind == READ) {
        label = QB_ABSENT;
      } else if (kind == COMPLETED) {
        if (depth >= max_depth) continue;
        pred[2 + len++] = symbol;
        label = bracket(g->first_table, g->table_entries, symbol);
      } else {
        if (depth < 2 || stack[depth - 2] != symbol) continue;
        label = bracket(g->second_table, g->table_entries, stack[depth - 1]);
        len--;
      }
      pred[2 + len] = QB_LIST_END;
      uint32_t from = config_state(p, result, pred);
      if (from == QB_ABSENT) return false;
      if (kind != READ) {
        if (!add_trans_at_l44(result, from, label, c)) return false;
      } else if (c == 0) {
        // The end marker is not kept: the state before it is final.
        result->states[from].value = RTN_FINAL_TYPE;
      } else {
        for (uint32_t t = at(ws->trans_base, f); t < at(ws->trans_base, f + 1); t++)
          if (at(ws->trans, 2 * t + 1) == s && !add_trans_at_l44(result, from, at(ws->trans, 2 * t), c)) return false;
      }
      // The tables may have moved.
      conf = (uint32_t*)ws->current->items;
      stack = conf + 2;
      pred = (uint32_t*)ws->flat->items;
    }
  }
  if (state_map)
    for (uint32_t q = 0; q < result->nb_states; q++)
      if (!set_int_array(state_map, q, (int32_t)at(ws->set_lattice, get_set_pointer_hash_lset(ws->configs, q)[0])))
        return false;
  if (start == QB_ABSENT) return true;
  // The start and configuration 0 exchange numbers: state 0 gets the start's
  // transitions, the start's state none and is final.
  for (at_l44_trans* t = result->states[start].first; t; t = t->next)
    if (!add_trans_at_l44(result, 0, t->label, t->arrival)) return false;
  empty_state_at_l44(result, start);
  result->states[start].value = RTN_FINAL_TYPE;
  for (uint32_t q = 0; q < result->nb_states; q++)
    for (at_l44_trans* t = result->states[q].first; t; t = t->next)
      if (t->arrival == 0) t->arrival = start;
  if (state_map) {
    int32_t first = state_map->items[0];
    state_map->items[0] = state_map->items[start];
    state_map->items[start] = first;
  }
  return true;
}

}  // namespace

rtn_workspace* new_rtn_workspace(void) {
  rtn_workspace* ws = (rtn_workspace*)alloc_zeroed_mem(sizeof(rtn_workspace));
  if (!ws) return nullptr;
  ws->items = new_hash_lset(TABLE_SETS, TABLE_ELEMENTS);
  ws->sets = new_hash_lset(TABLE_SETS, TABLE_ELEMENTS);
  ws->configs = new_hash_lset(TABLE_SETS, TABLE_ELEMENTS);
  int_array** arrays[] = {&ws->buffer,   &ws->flat,     &ws->current,     &ws->back,       &ws->heads,
                          &ws->building, &ws->set_base, &ws->set_lattice, &ws->trans_base, &ws->trans,
                          &ws->starts};
  bool ok = ws->items && ws->sets && ws->configs;
  for (int_array** a : arrays) ok = (*a = new_int_array(ARRAY_ROOM)) && ok;
  if (!ok) {
    free_rtn_workspace(ws);
    return nullptr;
  }
  return ws;
}

void free_rtn_workspace(rtn_workspace* ws) {
  if (!ws) return;
  free_hash_lset(ws->items);
  free_hash_lset(ws->sets);
  free_hash_lset(ws->configs);
  int_array* arrays[] = {ws->buffer,   ws->flat,     ws->current,     ws->back,       ws->heads,
                         ws->building, ws->set_base, ws->set_lattice, ws->trans_base, ws->trans,
                         ws->starts};
  for (int_array* a : arrays)
    if (a) free_array(a);
  free_mem(ws);
}

at_l44* parse_workspace_rtn(rtn_workspace* ws, at_l44* lattice, rtn* grammar, int_array* state_map) {
  fsobject* fso = grammar ? grammar->automaton : nullptr;
  if (!ws || !lattice || !fso) return nullptr;
  // The lattice ends in one new final state, reached by "$" from the old ones.
  uint32_t dollar = lattice->alph ? add_alph_o(lattice->alph, "$") : find_alph_o(fso->getAlph(fso, 0), "$");
  uint32_t n = lattice->nb_states;
  if (add_state_at_l44(lattice) != n + 1) return nullptr;
  for (uint32_t s = 0; s < n; s++)
    if (lattice->states[s].value) {
      lattice->states[s].value = 0;
      if (!add_trans_at_l44(lattice, s, dollar, n)) return nullptr;
    }
  lattice->states[n].value = RTN_FINAL_TYPE;

  at_l44* result = init_at_l44(TABLE_SETS);
  fso_iter* outer = fso->getTransX(fso);
  fso_iter* inner = fso->getTransX(fso);
  bool ok = result && outer && inner;
  if (ok) {
    set_alph_at_l44(result, lattice->alph);
    clear_hash_lset(ws->sets);
    clear_hash_lset(ws->configs);
    parse p{ws, closure{grammar, fso, outer, inner, ws->items, ws->sets, ws->buffer, 4, 0, {}, nullptr}, lattice, 0, 0,
            0, 0, QB_ABSENT, true};
    ok = rule_starts(p.c, ws->starts) && forward(p) && p.ok;
    if (ok && p.accepting != QB_ABSENT) ok = backward(p, result, state_map);
  }
  if (outer) fso->freeTransX(fso, outer);
  if (inner) fso->freeTransX(fso, inner);
  if (!ok && result) {
    release_at_l44(result, 0);
    return nullptr;
  }
  return result;
}

at_l44* parse_at_l44_rtn(at_l44* lattice, rtn* grammar, int_array* state_map) {
  rtn_workspace* ws = new_rtn_workspace();
  at_l44* result = parse_workspace_rtn(ws, lattice, grammar, state_map);
  free_rtn_workspace(ws);
  return result;
}

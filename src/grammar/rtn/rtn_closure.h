// The closure of an item set under construction, shared by the lattice
// parser (items of four numbers: rule symbol, grammar state, origin, lattice
// state) and the item-set automaton (three numbers: no lattice state).
//
// The origin of an item is the id of the set in which its rule was
// predicted, or RTN_CURRENT_SET for the set being built. Items of the set
// being built sit in a buffer, width numbers each, in insertion order; a
// table interns them so an item is never added twice. Every attempt to add
// an item, new or not, is announced to the caller's note(index, kind, from)
// (kind 1 predicted by, kind 2 completed from the item at index from).
#pragma once
#include <stdint.h>

#include "grammar/rtn/rtn.h"
#include "containers/hash/hash_lset.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"

// The origin naming the set being built.
constexpr uint32_t RTN_CURRENT_SET = 100000003;
// Type of the states that a result marks final.
constexpr uint32_t RTN_FINAL_TYPE = 5;

namespace rtn_detail {

struct closure {
  rtn* grammar;
  fsobject* fso;
  fso_iter* outer;   // iterator over an item's transitions
  fso_iter* inner;   // iterator of the lookups inside that walk
  hash_lset* items;  // the items of the set being built
  hash_lset* sets;   // the sets already interned (origins are looked up there)
  int_array* buffer; // width numbers per item
  uint32_t width;    // 3 or 4
  uint32_t count;    // items in the buffer
  uint32_t key[5];   // an item and the list end
  int_array* starts; // per rule name, its start state (see rule_starts), or null
};

// Fills starts with the arrival of state 0's first transition labelled with
// each rule name (100000000 for other ids): predictions then look their rule
// up at once instead of walking state 0. False when no memory.
inline bool rule_starts(closure& c, int_array* starts) {
  rtn* g = c.grammar;
  if (!reserve_doubling_int_array(starts, g->flags_length + 1)) return false;
  for (uint32_t i = 0; i < g->flags_length; i++) starts->items[i] = (int32_t)QB_ABSENT;
  fsobject* fso = c.fso;
  if (fso->nb_states)
    for (fso_iter* t = fso->firstTransX(fso, c.outer, 0); t; t = fso->nextTransX(fso, t)) {
      uint32_t y = fso->labelX(fso, t, 0);
      if (y < g->flags_length && starts->items[y] == (int32_t)QB_ABSENT)
        starts->items[y] = (int32_t)fso->arrStateX(fso, t);
    }
  c.starts = starts;
  return true;
}

// True when label names a rule (its terminal flag is 0).
inline bool is_rule(const rtn* g, uint32_t label) { return label < g->flags_length && g->flags[label] == 0; }

// Starts an empty set.
inline void begin_set(closure& c) {
  clear_hash_lset(c.items);
  c.count = 0;
}

// The index of item (width numbers at v) in the set, adding it when new;
// 100000000 when no memory.
inline uint32_t add_item(closure& c, const uint32_t* v) {
  for (uint32_t j = 0; j < c.width; j++) c.key[j] = v[j];
  c.key[c.width] = QB_LIST_END;
  uint32_t id = add_set_hash_lset(c.items, c.key);
  if (id == c.count) {
    if (!reserve_doubling_int_array(c.buffer, (c.count + 1) * c.width)) return QB_ABSENT;
    for (uint32_t j = 0; j < c.width; j++) c.buffer->items[c.count * c.width + j] = (int32_t)v[j];
    c.count++;
  }
  return id;
}

// Closes the set over its items in order, new ones included. False when no memory.
template <class Note>
bool close_set(closure& c, Note note) {
  fsobject* fso = c.fso;
  uint32_t w = c.width, v[4];
  for (uint32_t k = 0; k < c.count; k++) {
    const uint32_t* item = (const uint32_t*)c.buffer->items + k * w;
    uint32_t sym = item[0], g = item[1], h = item[2], at = w == 4 ? item[3] : 0;
    // Prediction: each rule name read from g starts that rule here.
    for (fso_iter* t = fso->firstTransX(fso, c.outer, g); t; t = fso->nextTransX(fso, t)) {
      uint32_t y = fso->labelX(fso, t, 0);
      if (!is_rule(c.grammar, y)) continue;
      uint32_t start = (uint32_t)c.starts->items[y];
      if (start == QB_ABSENT) continue;
      v[0] = y, v[1] = start, v[2] = RTN_CURRENT_SET, v[3] = at;
      uint32_t id = add_item(c, v);
      if (id == QB_ABSENT) return false;
      note(id, 1u, k);
    }
    if (!fso->stateType(fso, g)) continue;
    // Completion: the items that waited for sym in the origin set move past it.
    const uint32_t* parents = nullptr;
    uint32_t n;
    if (h == RTN_CURRENT_SET) {
      n = c.count;
    } else if (h < c.sets->set_count) {
      parents = get_set_pointer_hash_lset(c.sets, h);
      for (n = 0; parents[n * w] != QB_LIST_END;) n++;
    } else {
      continue;
    }
    for (uint32_t p = 0; p < n; p++) {
      if (h == RTN_CURRENT_SET) parents = (const uint32_t*)c.buffer->items;
      const uint32_t* parent = parents + p * w;
      uint32_t psym = parent[0], pg = parent[1], ph = parent[2];
      for (fso_iter* t = fso->firstTransLetX(fso, c.inner, pg, sym, 0); t; t = fso->nextTransLetX(fso, t, sym, 0)) {
        v[0] = psym, v[1] = fso->arrStateX(fso, t), v[2] = ph == RTN_CURRENT_SET ? h : ph, v[3] = at;
        uint32_t id = add_item(c, v);
        if (id == QB_ABSENT) return false;
        note(id, 2u, k);
        // The buffer may have moved.
        if (h == RTN_CURRENT_SET) parents = (const uint32_t*)c.buffer->items;
      }
    }
  }
  return true;
}

// The items of the buffer as one list ended by 100000001, in flat (grown as
// needed); null when no memory.
inline const uint32_t* flatten(closure& c, int_array* flat) {
  uint32_t n = c.count * c.width;
  if (!reserve_doubling_int_array(flat, n + 1)) return nullptr;
  for (uint32_t j = 0; j < n; j++) flat->items[j] = c.buffer->items[j];
  flat->items[n] = (int32_t)QB_LIST_END;
  return (const uint32_t*)flat->items;
}

}  // namespace rtn_detail

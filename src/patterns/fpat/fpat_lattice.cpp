// fpat: matching over every path of an input automaton (a lattice of
// alternative inputs), by exploring the input and the forward automaton together.
#include <string.h>

#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;

// Dense numbering of pairs of u32 in order of creation (open addressing).
struct pair_numbers {
  uint64_t* keys;   // key + 1 (0 empty)
  uint32_t* ids;
  uint32_t capacity;  // power of 2
  uint32_t count;
  int_array* first;   // first member of each pair, by number
  int_array* second;
  bool ok;

  bool init() {
    capacity = 64;
    count = 0;
    keys = (uint64_t*)alloc_zeroed_mem((uint64_t)capacity * 8);
    ids = (uint32_t*)alloc_zeroed_mem((uint64_t)capacity * 4);
    first = new_int_array(64);
    second = new_int_array(64);
    ok = keys && ids && first && second;
    return ok;
  }
  void release() {
    free_mem(keys);
    free_mem(ids);
    if (first) free_array(first);
    if (second) free_array(second);
  }
  // Empty slots are told by keys alone, so ids can stay as they are; the capacity reached so far
  // is kept.
  void clear() {
    memset(keys, 0, (uint64_t)capacity * 8);
    count = 0;
  }
  static uint32_t hash(uint64_t k) { return (uint32_t)((k * 0x9E3779B97F4A7C15ull) >> 32); }
  // A pair's slot depends on the capacity, so all entries are placed afresh; their numbers move
  // with them and stay the same. The old arrays are released only once both new ones exist, so a
  // failure leaves the table usable.
  bool grow() {
    uint32_t cap = capacity * 2;
    uint64_t* k2 = (uint64_t*)alloc_zeroed_mem((uint64_t)cap * 8);
    uint32_t* i2 = (uint32_t*)alloc_zeroed_mem((uint64_t)cap * 4);
    if (!k2 || !i2) {
      free_mem(k2);
      free_mem(i2);
      return false;
    }
    for (uint32_t i = 0; i < capacity; i++) {
      if (!keys[i]) continue;
      uint32_t h = hash(keys[i]) & (cap - 1);
      while (k2[h]) h = (h + 1) & (cap - 1);
      k2[h] = keys[i];
      i2[h] = ids[i];
    }
    free_mem(keys);
    free_mem(ids);
    keys = k2;
    ids = i2;
    capacity = cap;
    return true;
  }
  // The number of (a, b), made when new (*made set); NONE when no memory.
  uint32_t find_or_add(uint32_t a, uint32_t b, bool* made) {
    *made = false;
    // Adding 1 keeps 0 for an empty slot: (0, 0) is stored as 1 and (1, 2) as 0x100000003.
    uint64_t k = (((uint64_t)a << 32) | b) + 1;
    if (k == 0) k = 1;  // (max, max) never occurs; keep 0 for empty
    uint32_t h = hash(k) & (capacity - 1);
    while (keys[h]) {
      if (keys[h] == k) return ids[h];
      h = (h + 1) & (capacity - 1);
    }
    // The table is kept at most half full, so a probe always reaches an empty slot. At capacity 64
    // the 33rd pair triggers growth to 128, and since h was computed for the old size the search
    // starts over.
    if ((count + 1) * 2 > capacity) {
      if (!grow()) return NONE;
      return find_or_add(a, b, made);
    }
    keys[h] = k;
    ids[h] = count;
    if (!set_int_array(first, count, (int32_t)a) || !set_int_array(second, count, (int32_t)b)) return NONE;
    *made = true;
    return count++;
  }
};

uint32_t default_label(fsobject* fso) {
  fso_props* p = fso && fso->props ? fso->props(fso) : nullptr;
  if (!p || p->dimension == 0 || !p->defaults) return NONE;
  return p->defaults[0];
}

uint32_t step(fsobject* fso, fso_iter* it, uint32_t s, uint32_t label) {
  fso_iter* x = fso->firstTransLetX(fso, it, s, label, 0);
  return x ? fso->arrStateX(fso, x) : NONE;
}

bool final_state(fsobject* fso, uint32_t s) { return fso->stateType && fso->stateType(fso, s) != 0; }

// Explores pairs of input state and forward state, numbered as they are found. At a final forward
// state it follows recorded edges backwards with the reverse automaton to find where matches
// start. Positions are input states, not byte offsets: when a leads from 0 to 1 and b from 1 to 2,
// the pattern ab gives (0, 2). New entries go after the first count matches, and on a memory
// failure the matches found so far are returned.
uint32_t lattice_one(int_array* positions, fsobject* input, fpat* d, uint32_t count) {
  fsobject* F = d->fso;
  fsobject* R = d->rev_fso;
  if (!F || !R || !d->fail || !input) return count;
  if (!F->firstTransLetX || !F->getTransX || !R->firstTransLetX || !R->getTransX || !input->firstTransX ||
      !input->getTransX)
    return count;
  uint32_t f_default = default_label(F), r_default = default_label(R);
  fso_iter* fit = F->getTransX(F);
  fso_iter* rit = R->getTransX(R);
  fso_iter* iit = input->getTransX(input);
  // Zero-initialised because the && chain below may stop before back.init runs, while release
  // looks at the pointers in any case.
  pair_numbers products{}, back{};
  // Reverse edges of each product state: (predecessor, label), chained per state.
  int_array* head = new_int_array(64);
  int_array* edge_from = new_int_array(64);
  int_array* edge_label = new_int_array(64);
  int_array* edge_next = new_int_array(64);
  uint32_t nb_edges = 0;
  bool ok = fit && rit && iit && products.init() && back.init() && head && edge_from && edge_label && edge_next;
  bool made = false;
  if (ok) ok = products.find_or_add(0, 0, &made) == 0;
  if (ok) set_int_array(head, 0, -1);
  // products.count grows inside the loop, which makes the numbering a work list. A pair met again
  // gets its old number, so cycles in the input come to an end.
  for (uint32_t p = 0; ok && p < products.count; p++) {
    uint32_t pi = (uint32_t)get_int_array(products.first, p);
    uint32_t pf = (uint32_t)get_int_array(products.second, p);
    if (pf != 0 && final_state(F, pf)) {
      back.clear();
      if (back.find_or_add(p, 0, &made) == NONE) ok = false;
      for (uint32_t q = 0; ok && q < back.count; q++) {
        uint32_t prod = (uint32_t)get_int_array(back.first, q);
        uint32_t r = (uint32_t)get_int_array(back.second, q);
        // No stop at a final state: going on finds longer occurrences with the same end.
        if (r != 0 && final_state(R, r)) {
          set_int_array(positions, 2 * count, get_int_array(products.first, prod));
          set_int_array(positions, 2 * count + 1, (int32_t)pi);
          count++;
        }
        for (int32_t e = get_int_array(head, prod); ok && e >= 0; e = get_int_array(edge_next, (uint32_t)e)) {
          uint32_t label = (uint32_t)get_int_array(edge_label, (uint32_t)e);
          uint32_t u = step(R, rit, r, label);
          if (u == NONE && r_default != NONE) u = step(R, rit, r, r_default);
          if (u == NONE) continue;
          if (back.find_or_add((uint32_t)get_int_array(edge_from, (uint32_t)e), u, &made) == NONE) ok = false;
        }
      }
    }
    for (fso_iter* t = input->firstTransX(input, iit, pi); ok && t; t = input->nextTransX(input, t)) {
      uint32_t label = input->labelX(input, t, 0);
      uint32_t arrival = input->arrStateX(input, t);
      uint32_t u = step(F, fit, pf, label);
      if (u == NONE && f_default != NONE) u = step(F, fit, pf, f_default);
      // Failure links are tried with the label itself, not with the default. The guard allows
      // nb_fail + 1 steps, so a cycle of links cannot loop for ever.
      uint32_t s = pf, guard = d->nb_fail + 1;
      while (u == NONE && s != 0 && guard--) {
        s = s < d->nb_fail ? (uint32_t)get_int_array(d->fail, s) : 0;
        u = step(F, fit, s, label);
      }
      if (u == NONE) u = 0;
      uint32_t id = products.find_or_add(arrival, u, &made);
      if (id == NONE) {
        ok = false;
        break;
      }
      // Only a new pair gets an empty chain; resetting a known one would lose its earlier edges.
      if (made) set_int_array(head, id, -1);
      set_int_array(edge_from, nb_edges, (int32_t)p);
      set_int_array(edge_label, nb_edges, (int32_t)label);
      // Puts the edge at the front of the chain: if edge 0 is the head and edge 3 arrives, edge 3
      // points to 0 and becomes the head.
      set_int_array(edge_next, nb_edges, get_int_array(head, id));
      set_int_array(head, id, (int32_t)nb_edges);
      nb_edges++;
    }
  }
  if (fit) F->freeTransX(F, fit);
  if (rit) R->freeTransX(R, rit);
  if (iit) input->freeTransX(input, iit);
  products.release();
  back.release();
  if (head) free_array(head);
  if (edge_from) free_array(edge_from);
  if (edge_label) free_array(edge_label);
  if (edge_next) free_array(edge_next);
  return count;
}

}  // namespace

// A container's own automata are not used: each non-null sub-dictionary appends after the matches
// of those before it, and sub-dictionaries nested deeper are not looked into. The unnamed
// parameters are ignored.
uint32_t match_fso_fpat(int_array* positions, void*, fsobject* input, fpat* d, void*) {
  if (!d || !positions || !input) return 0;
  if (d->nb_subdics == 0 || !d->subdics) return lattice_one(positions, input, d, 0);
  uint32_t n = 0;
  for (uint32_t i = 0; i < d->nb_subdics; i++)
    if (d->subdics[i]) n = lattice_one(positions, input, d->subdics[i], n);
  return n;
}

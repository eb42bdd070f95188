// Bimachine construction: two subset constructions over the transducer.
#include "automata/fsobject/fso_bimachine.h"

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/heap/tuple_heap.h"
#include "automata/alp_int/alp_num.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/static_tables/int_multimap.h"

namespace {

constexpr uint32_t LIST_END = 100000001;

// The work tables of one construction.
struct work {
  hash_lset* right = nullptr;       // sets of E
  hash_lset* left = nullptr;        // sets of T
  hash_lpair* names = nullptr;      // context names: (input label, right set)
  int_multimap* sets_of = nullptr;  // A-state -> right sets holding it
  tuple_heap* heap = nullptr;
  int_array* arrivals = nullptr;  // a gathered set, sorted
  int_array* members = nullptr;   // the set being expanded
  int_array* memory = nullptr;    // per A-state: the output that first entered it in one gather
  int_array* gathered = nullptr;  // per A-state: the gather that last reached it
  int_array* clash = nullptr;     // per A-state: the gather that reached it with two outputs
  int_array* in_left = nullptr;   // per A-state: left set id + 1 when a member
  // Per right set: whether it meets the left set being linked, as
  // (left set id + 1) x 2 + 1 when it does, x 2 when it does not; any other
  // value is not known yet. A right set is met from many arrivals and inputs
  // of one left set, and scanning it each time made the left pass quadratic.
  int_array* meets = nullptr;
  uint32_t gather = 0;            // the current gather, counted from 1
  hash_long* handled = nullptr;   // input labels handled from one left set
  hash_long* used = nullptr;      // context names used from one left set
  d_string* found = nullptr;
  bool open() {
    right = new_hash_lset(64, 256);
    left = new_hash_lset(64, 256);
    names = new_hash_lpair(64);
    sets_of = new_int_multimap(sizeof(uint32_t));
    heap = new_tuple_heap(64, 1);
    arrivals = new_int_array(64);
    members = new_int_array(64);
    memory = new_int_array(64);
    gathered = new_int_array(64);
    clash = new_int_array(64);
    in_left = new_int_array(64);
    meets = new_int_array(64);
    handled = new_hash_long(64);
    used = new_hash_long(64);
    found = new_d_string(64);
    return right && left && names && sets_of && heap && arrivals && members && memory && gathered && clash && in_left &&
           meets && handled && used && found;
  }
  void close() {
    free_hash_lset(right);
    free_hash_lset(left);
    free_hash_lpair(names);
    free_int_multimap(sets_of);
    free_array(heap);
    free_array(arrivals);
    free_array(members);
    free_array(memory);
    free_array(gathered);
    free_array(clash);
    free_array(in_left);
    free_array(meets);
    free_hash_long(handled);
    free_hash_long(used);
    free_d_string(found);
  }
  const uint32_t* sorted() { return (const uint32_t*)arrivals->items; }
  // Whether right set r holds a member of left set l (whose members carry
  // l + 1 in in_left while l is linked).
  bool right_set_meets(uint32_t r, uint32_t l) {
    uint32_t known = (uint32_t)get_int_array(meets, r);
    if (known >> 1 == l + 1) return known & 1;
    const uint32_t* u = get_set_pointer_hash_lset(right, r);
    while (*u != LIST_END && (uint32_t)get_int_array(in_left, *u) != l + 1) u++;
    bool hit = *u != LIST_END;
    set_int_array(meets, r, (int32_t)(((l + 1) << 1) | (hit ? 1u : 0u)));
    return hit;
  }
  // Copies set id of sets into members (interning may move the store);
  // returns its size.
  uint32_t load_members(hash_lset* sets, uint32_t id) {
    get_set_hash_lset(members, sets, id);
    uint32_t n = 0;
    while ((uint32_t)get_int_array(members, n) != LIST_END) n++;
    return n;
  }
  // Interns the gathered arrivals as a right set, recording a new set's
  // members; adds E's state for a new id.
  uint32_t intern_right(fsobject* e) {
    sort_unique_tuple_heap(arrivals, heap);
    uint32_t before = right->set_count;
    uint32_t id = add_set_hash_lset(right, sorted());
    if (id == before) {
      for (const uint32_t* m = sorted(); *m != LIST_END; m++) add_int_multimap(sets_of, *m, &id);
      e->addState(e);
    }
    return id;
  }
};

// A reversed, state types left out.
fsobject* reversed(fsobject* a, fso_iter* it, uint32_t* labels) {
  fsobject* r = new_fso_like(a, 1);
  if (!r) return nullptr;
  for (uint32_t s = 0; s < a->nb_states; s++) r->addState(r);
  for (uint32_t s = 0; s < a->nb_states; s++)
    for (fso_iter* x = a->firstTransX(a, it, s); x; x = a->nextTransX(a, x)) {
      a->labelsX(a, labels, x);
      r->addTrans(r, a->arrStateX(a, x), labels, s);
    }
  return r;
}

// The right pass: E over the reversed transducer r.
void right_pass(work& w, fsobject* a, fsobject* r, fsobject* e, fso_iter* rit, fso_iter* rit2, fso_iter* eit) {
  clear_tuple_heap(w.heap);
  for (uint32_t s = 0; s < a->nb_states; s++)
    if (a->stateType(a, s)) push_tuple_heap(w.heap, &s);
  w.intern_right(e);
  uint32_t out[2];
  for (uint32_t id = 0; id < w.right->set_count; id++) {
    uint32_t n = w.load_members(w.right, id);
    for (uint32_t i = 0; i < n; i++) {
      uint32_t t = (uint32_t)get_int_array(w.members, i);
      if (t == 0) e->setStateType(e, id, 5);
      for (fso_iter* x = r->firstTransX(r, rit, t); x; x = r->nextTransX(r, x)) {
        uint32_t v = r->labelX(r, x, 0);
        if (e->firstTransLetX(e, eit, id, v, 0)) continue;
        clear_tuple_heap(w.heap);
        for (uint32_t j = i; j < n; j++) {
          uint32_t u = (uint32_t)get_int_array(w.members, j);
          for (fso_iter* y = r->firstTransLetX(r, rit2, u, v, 0); y; y = r->nextTransLetX(r, y, v, 0)) {
            uint32_t arrival = r->arrStateX(r, y);
            push_tuple_heap(w.heap, &arrival);
          }
        }
        uint32_t next = w.intern_right(e);
        out[0] = v;
        out[1] = add_pair_hash_lpair(w.names, v, id);
        e->addTrans(e, id, out, next);
      }
    }
  }
}

// The transitions of T leaving left set l on input f towards left set k
// (the sorted arrivals).
void link_left(work& w, fsobject* e, fsobject* t, fso_iter* eit, uint32_t l, uint32_t f, uint32_t k) {
  uint32_t out[2];
  for (const uint32_t* x = w.sorted(); *x != LIST_END; x++) {
    // Two outputs into one arrival are two ways out of l under the arrival's
    // context names: reported once, the first output stays.
    bool clash = (uint32_t)get_int_array(w.clash, *x) == w.gather;
    uint32_t count = get_values_int_multimap(w.found, *x, w.sets_of, nullptr);
    for (uint32_t i = 0; i < count; i++) {
      uint32_t q = ((const uint32_t*)w.found->buf)[i];
      for (fso_iter* y = e->firstTransLetX(e, eit, q, f, 0); y; y = e->nextTransLetX(e, y, f, 0)) {
        uint32_t name = e->labelX(e, y, 1);
        if (!w.right_set_meets(e->arrStateX(e, y), l)) continue;
        if (clash) {
          REPORT_ERROR(ERR_ERROR, "the grammar is abiguous");
          clash = false;
        }
        if (find_hash_long(name, w.used) != QB_ABSENT) {
          REPORT_ERROR(ERR_ERROR, "the grammar is abiguous");
          continue;
        }
        set_hash_long(w.used, name, 1);
        out[0] = name;
        out[1] = (uint32_t)get_int_array(w.memory, *x);
        t->addTrans(t, l, out, k);
      }
    }
  }
}

// The left pass: T from the sets that the input to the left reaches.
void left_pass(work& w, fsobject* a, fsobject* e, fsobject* t, fso_iter* ait, fso_iter* ait2, fso_iter* eit) {
  uint32_t start[2] = {0, LIST_END};
  add_set_hash_lset(w.left, start);
  t->addState(t);
  for (uint32_t l = 0; l < w.left->set_count; l++) {
    uint32_t n = w.load_members(w.left, l);
    for (uint32_t i = 0; i < n; i++) set_int_array(w.in_left, (uint32_t)get_int_array(w.members, i), (int32_t)(l + 1));
    clear_hash_long(w.handled);
    clear_hash_long(w.used);
    for (uint32_t i = 0; i < n; i++) {
      uint32_t s = (uint32_t)get_int_array(w.members, i);
      if (uint32_t type = a->stateType(a, s)) t->setStateType(t, l, type);
      for (fso_iter* x = a->firstTransX(a, ait, s); x; x = a->nextTransX(a, x)) {
        uint32_t f = a->labelX(a, x, 0);
        if (find_hash_long(f, w.handled) != QB_ABSENT) continue;
        set_hash_long(w.handled, f, 1);
        clear_tuple_heap(w.heap);
        w.gather++;
        for (uint32_t j = i; j < n; j++) {
          uint32_t u = (uint32_t)get_int_array(w.members, j);
          for (fso_iter* y = a->firstTransLetX(a, ait2, u, f, 0); y; y = a->nextTransLetX(a, y, f, 0)) {
            uint32_t arrival = a->arrStateX(a, y);
            int32_t output = (int32_t)a->labelX(a, y, 1);
            if ((uint32_t)get_int_array(w.gathered, arrival) != w.gather) {
              set_int_array(w.gathered, arrival, (int32_t)w.gather);
              set_int_array(w.memory, arrival, output);
              push_tuple_heap(w.heap, &arrival);
            } else if (get_int_array(w.memory, arrival) != output) {
              set_int_array(w.clash, arrival, (int32_t)w.gather);
            }
          }
        }
        sort_unique_tuple_heap(w.arrivals, w.heap);
        uint32_t before = w.left->set_count;
        uint32_t k = add_set_hash_lset(w.left, w.sorted());
        if (k == before) t->addState(t);
        link_left(w, e, t, eit, l, f, k);
      }
    }
  }
}

void release_fso(fsobject* f) {
  if (f) f->releaseFSO(f, 0);
}

}  // namespace

fso_pair* bimachine_fso(fsobject* a) {
  // The passes read and write exactly two labels per transition.
  if (!a || a->spaceDim(a) != 2) {
    REPORT_ERROR(ERR_ERROR, "bimachine_fso: the source is not a two-band transducer");
    return nullptr;
  }
  uint32_t labels[2];
  fso_iter* it = a->getTransX(a);
  fso_iter* it2 = a->getTransX(a);
  fsobject *r = nullptr, *e = nullptr, *t = nullptr;
  fso_iter *rit = nullptr, *rit2 = nullptr, *eit = nullptr;
  fso_pair* pair = nullptr;
  work w;
  bool ok = it && it2 && w.open();
  if (ok) {
    r = reversed(a, it, labels);
    e = new_fso_like(a, 1);
    ok = r && e && (rit = r->getTransX(r)) && (rit2 = r->getTransX(r)) && (eit = e->getTransX(e));
  }
  if (ok) {
    right_pass(w, a, r, e, rit, rit2, eit);
    // T reads the context names on band 0: past 256 names a byte band would
    // cut them, so T then reads them as integers.
    alph_o* alphs[2] = {e->getAlph(e, 1), a->getAlph(a, 1)};
    alph_o* wide = nullptr;
    if (w.names->pair_count > 256 && alphs[0] && alphs[0]->type == ALPH_BYTES) {
      wide = new_alph_o_int();
      alphs[0] = wide;
      ok = wide != nullptr;
    }
    t = ok ? new_fso_from_alphs(2, alphs, 1) : nullptr;
    // T holds the fresh alphabet from here on; without T nobody does.
    if (wide && !t) release_alph_o(wide, wide->owner);
    ok = t != nullptr;
  }
  if (ok) {
    left_pass(w, a, e, t, it, it2, eit);
    pair = (fso_pair*)alloc_zeroed_mem(sizeof(fso_pair));
    ok = pair != nullptr;
  }
  if (ok) {
    pair->first = e;
    pair->second = t;
    e->refcount++;
    t->refcount++;
  }
  if (eit) e->freeTransX(e, eit);
  if (rit2) r->freeTransX(r, rit2);
  if (rit) r->freeTransX(r, rit);
  release_fso(r);
  if (it2) a->freeTransX(a, it2);
  if (it) a->freeTransX(a, it);
  w.close();
  if (!ok) {
    release_fso(e);
    release_fso(t);
  }
  return pair;
}

void free_fso_pair(fso_pair* pair, int32_t owner) {
  if (!pair || pair->owner != owner) return;
  if (pair->refcount > 1) {
    pair->refcount--;
    return;
  }
  release_fso(pair->first);
  release_fso(pair->second);
  free_mem(pair);
}

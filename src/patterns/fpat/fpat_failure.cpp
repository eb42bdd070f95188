#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "automata/at_l44/at_l44.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat_build.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "tokenizers/charset/charset_tkize.h"

namespace {

constexpr uint32_t NONE = 100000000;

// The work of one construction: the automaton being built, its failure and
// goto tables, the pair table that names states and the label scratch.
struct failure_build {
  fsobject* a;
  fsobject* b;
  int_array* fail;
  int_array* go;          // G: goto state (in A) of every state of B
  hash_lpair* pairs;      // (goto, failure) -> state of B
  hash_long* first_goto;  // goto state -> first state of B with it (general variant)
  hash_long* seen;        // labels of the state being expanded
  fso_iter* bit;          // iterator on B
  uint32_t* labels;       // one per band of A
  uint32_t n;             // states of B so far
  uint32_t limit;         // most states the general variant may make
  uint32_t d;             // default symbol, NONE when none
  bool general;
  bool too_large;
};

inline uint32_t G(const failure_build& w, uint32_t s) { return (uint32_t)get_int_array(w.go, s); }
inline uint32_t F(const failure_build& w, uint32_t s) { return (uint32_t)get_int_array(w.fail, s); }

// The arrival of B's transition on x at f, NONE when there is none.
uint32_t step(failure_build& w, uint32_t f, uint32_t x) {
  fso_iter* t = w.b->firstTransLetX(w.b, w.bit, f, x, 0);
  return t ? w.b->arrStateX(w.b, t) : NONE;
}

// The state on x at f, trying x and then the default symbol.
uint32_t step_or_default(failure_build& w, uint32_t f, uint32_t x) {
  uint32_t t = step(w, f, x);
  if (t == NONE && w.d != NONE) t = step(w, f, w.d);
  return t;
}

// Failure target of state s's transition on x: the arrival on x from the
// first state of s's failure chain that has one; state 0 is asked last (but
// not for s = 0 itself).
uint32_t failure_target(failure_build& w, uint32_t s, uint32_t x) {
  for (uint32_t f = F(w, s); f != 0; f = F(w, f)) {
    uint32_t t = step_or_default(w, f, x);
    if (t != NONE) return t;
  }
  if (s == 0) return 0;
  uint32_t t = step_or_default(w, 0, x);
  return t == NONE ? 0 : t;
}

// A new state (goto a, failure g) of B, or NONE when out of room.
uint32_t intern(failure_build& w, uint32_t a, uint32_t g) {
  uint32_t id = add_pair_hash_lpair(w.pairs, a, g);
  if (id == w.n) {
    if (w.general && w.n >= w.limit) {
      w.too_large = true;
      return NONE;
    }
    if (!set_int_array(w.go, id, (int32_t)a) || !set_int_array(w.fail, id, (int32_t)g)) return NONE;
    if (w.general && find_hash_long(a, w.first_goto) == NONE) set_hash_long(w.first_goto, a, id);
    w.n++;
  }
  return id;
}

// 1 when some state of g's failure chain (g included) has goto a.
bool chain_has_goto(const failure_build& w, uint32_t g, uint32_t a) {
  for (uint32_t f = g;; f = F(w, f)) {
    if (G(w, f) == a) return true;
    if (f == 0) return false;
  }
}

// The state of B that stands for (goto a, failure g). The general variant
// reuses a state that already covers the pair: a state made for it earlier,
// or g itself when its chain already holds a state with goto a (the pair
// would then be g with a repeated goto, which changes nothing that a match
// can see). This keeps B finite on cyclic automata.
uint32_t target(failure_build& w, uint32_t a, uint32_t g) {
  if (!w.general) return intern(w, a, g);
  uint32_t id = find_pair_hash_lpair(w.pairs, a, g);
  if (id != NONE) return id;
  uint32_t i0 = find_hash_long(a, w.first_goto);
  if (i0 != NONE && chain_has_goto(w, g, a)) return g;
  return intern(w, a, g);
}

// Pattern value of state s: its goto's value, else that of the first state of
// its failure chain whose goto has one.
uint32_t state_value(failure_build& w, uint32_t s) {
  uint32_t v = w.a->stateType(w.a, G(w, s));
  if (v != 0 || s == 0) return v;
  for (uint32_t f = F(w, s);; f = F(w, f)) {
    v = w.a->stateType(w.a, G(w, f));
    if (v != 0 || f == 0) return v;
    // The acyclic construction ends at the first goto 0; on cyclic automata a
    // goto 0 can occur deep in a chain, so the walk goes on to state 0.
    if (!w.general && G(w, f) == 0) return v;
  }
}

bool add_trans(failure_build& w, uint32_t s, uint32_t x, uint32_t arrival) {
  uint32_t label = x;
  return w.b->addTrans(w.b, s, &label, arrival) != 0;
}

// Expands state s; false when B could not grow.
bool expand(failure_build& w, fso_iter* ait, uint32_t s) {
  if (w.b->addState(w.b) == 0) return false;
  clear_hash_long(w.seen);
  uint32_t default_arrival = NONE;
  for (fso_iter* t = w.a->firstTransX(w.a, ait, G(w, s)); t; t = w.a->nextTransX(w.a, t)) {
    uint32_t x = w.a->labelsX(w.a, w.labels, t);
    uint32_t arrival = w.a->arrStateX(w.a, t);
    uint32_t g;
    if (w.d != NONE && x == w.d) {
      default_arrival = arrival;
      g = 0;
    } else {
      if (w.d != NONE) set_hash_long(w.seen, x, 1);
      g = failure_target(w, s, x);
    }
    uint32_t id = target(w, arrival, g);
    if (id == NONE || !add_trans(w, s, x, id)) return false;
  }
  // A default at state 0 has no failure chain to expand from.
  if (default_arrival == NONE || s == 0) return true;
  // Every label the failure chain knows and s does not gets its own
  // transition, so the default never hides a failure-chain transition.
  fso_iter* fit = w.b->getTransX(w.b);
  if (!fit) return false;
  bool ok = true;
  for (uint32_t f = F(w, s); ok; f = F(w, f)) {
    for (fso_iter* t = w.b->firstTransX(w.b, fit, f); t && ok; t = w.b->nextTransX(w.b, t)) {
      uint32_t y = w.b->labelX(w.b, t, 0);
      if (find_hash_long(y, w.seen) != NONE) continue;
      uint32_t id = target(w, default_arrival, w.b->arrStateX(w.b, t));
      set_hash_long(w.seen, y, 1);
      ok = id != NONE && add_trans(w, s, y, id);
    }
    if (f == 0) break;
  }
  w.b->freeTransX(w.b, fit);
  return ok;
}

fsobject* new_goto_fso(fsobject* a) {
  alph_o* alph = a->getAlph(a, 0);
  if (!alph && a->fso_type_code == FSO_AT_L44) {
    at_l44* l = init_at_l44(a->nb_states + 1);
    fsobject* b = l ? fso_from_at_l44(l) : nullptr;
    if (!b && l) release_at_l44(l, 0);
    return b;
  }
  return new_fso_from_alphs(1, &alph, 1);
}

void copy_props(fsobject* b, fsobject* a, uint32_t* d) {
  fso_props* pa = a->props(a);
  fso_props* pb = b->props(b);
  *d = NONE;
  if (!pa || !pb) return;
  if (pa->default_band == 0 && pa->dimension > 0 && pa->defaults && pa->defaults[0] != NONE) {
    *d = pa->defaults[0];
    if (pb->defaults) pb->defaults[0] = *d;
    pb->default_band = 0;
  }
  pb->start_anchor = pa->start_anchor;
  pb->end_anchor = pa->end_anchor;
  pb->anchors_set = pa->anchors_set;
}

void mark_deterministic(fsobject* b) {
  fso_props* pb = b->props(b);
  if (!pb) return;
  pb->deterministic = FSO_YES;
  if (pb->subsequential) pb->subsequential[0] = FSO_YES;
}

void release_work(failure_build& w) {
  free_hash_lpair(w.pairs);
  free_array(w.go);
  free_hash_long(w.first_goto);
  free_hash_long(w.seen);
  if (w.bit) w.b->freeTransX(w.b, w.bit);
  free_mem(w.labels);
}

}  // namespace

fsobject* build_failure_fso_fpat(int_array* fail, uint32_t* count, fsobject* a) {
  if (count) *count = 0;
  if (!a || !fail) return nullptr;
  fsobject* b = new_goto_fso(a);
  if (!b) return nullptr;
  failure_build w = {};
  w.a = a;
  w.b = b;
  w.fail = fail;
  copy_props(b, a, &w.d);
  if (a->nb_states == 0) {
    mark_deterministic(b);
    return b;
  }
  fso_props* pa = a->props(a);
  w.general = !(pa && pa->acyclic == FSO_YES);
  uint64_t bound = 4 * ((uint64_t)a->nb_states + 1) * ((uint64_t)a->nb_states + 1);
  w.limit = bound > 16000000 ? 16000000 : (uint32_t)bound;
  uint32_t dims = a->spaceDim(a);
  w.pairs = new_hash_lpair(2 * a->nb_states + 2);
  w.go = new_int_array(2 * a->nb_states + 2);
  w.seen = new_hash_long(1000);
  w.first_goto = w.general ? new_hash_long(2 * a->nb_states + 2) : nullptr;
  w.bit = b->getTransX(b);
  w.labels = (uint32_t*)alloc_zeroed_mem(4ull * (dims ? dims : 1));
  fso_iter* ait = a->getTransX(a);
  bool ok = w.pairs && w.go && w.seen && w.bit && w.labels && ait && (!w.general || w.first_goto);
  if (ok) {
    clear_int_array(fail);
    w.n = 0;
    ok = intern(w, 0, 0) == 0;
  }
  for (uint32_t s = 0; ok && s < w.n; s++) {
    ok = expand(w, ait, s);
    if (ok) b->setStateType(b, s, state_value(w, s));
  }
  if (ait) a->freeTransX(a, ait);
  bool too_large = w.too_large;
  uint32_t n = w.n;
  release_work(w);
  if (!ok) {
    if (too_large) report_error_text(ERR_ERROR, "Failure automaton too large\n");
    b->releaseFSO(b, 0);
    clear_int_array(fail);
    return nullptr;
  }
  mark_deterministic(b);
  if (count) *count = n;
  return b;
}

// ---- wildcards

namespace {

// The accented letters a "?" stands for besides the ASCII ones.
constexpr const char WILDCARD_ACCENTS[] =
    "\xE7\xF1\xD1\xC1\xC0\xC2\xC4\xE1\xE0\xE2\xE4\xE3\xC9\xC8\xCA\xCB\xE9\xE8\xEA\xEB\xCD\xCC\xCE\xCF\xEE\xED\xEC"
    "\xEF\xD3\xD2\xD4\xD6\xF3\xF2\xF4\xF6\xF5\xF8\xDA\xD9\xDB\xDC\xFA\xF9\xFB\xFC\xFD\xFF\xDF\xE5\xE6";
static_assert(sizeof(WILDCARD_ACCENTS) - 1 == 51);

constexpr uint32_t WILDCARD = '?';

}  // namespace

uint32_t wildcard_class_fpat(uint8_t* table, int32_t lower) {
  char expression[80];
  snprintf(expression, sizeof expression, "[%s%s]", lower ? "a-z" : "A-Za-z", WILDCARD_ACCENTS);
  memset(table, 0, 256);
  parse_charset_charset_tkize(table, expression);
  uint32_t n = 0;
  for (int i = 0; i < 256; i++) n += table[i] ? 1 : 0;
  return n;
}

fsobject* expand_wildcards_fpat(fsobject* a, int32_t lower) {
  if (!a) return nullptr;
  fsobject* out = new_fso_like(a, 1);
  if (!out) return nullptr;
  uint8_t cls[256];
  wildcard_class_fpat(cls, lower);
  uint32_t dims = a->spaceDim(a);
  uint32_t* labels = (uint32_t*)alloc_zeroed_mem(4ull * (dims ? dims : 1));
  fso_iter* it = a->getTransX(a);
  bool ok = labels && it;
  for (uint32_t s = 0; ok && s < a->nb_states; s++) ok = out->addState(out) != 0;
  for (uint32_t s = 0; ok && s < a->nb_states; s++) {
    out->setStateType(out, s, a->stateType(a, s));
    for (fso_iter* t = a->firstTransX(a, it, s); t && ok; t = a->nextTransX(a, t)) {
      uint32_t x = a->labelsX(a, labels, t);
      uint32_t arrival = a->arrStateX(a, t);
      if (x != WILDCARD) {
        ok = out->addTrans(out, s, labels, arrival) != 0;
        continue;
      }
      for (uint32_t c = 0; c < 256 && ok; c++) {
        if (!cls[c]) continue;
        labels[0] = c;
        ok = out->addTrans(out, s, labels, arrival) != 0;
      }
    }
  }
  if (it) a->freeTransX(a, it);
  free_mem(labels);
  if (!ok) {
    out->releaseFSO(out, 0);
    return nullptr;
  }
  fso_props* po = out->props(out);
  if (po) po->deterministic = FSO_UNKNOWN;
  return out;
}

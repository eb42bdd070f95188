// Reversal: every transition turned round, read state by state of the result.
#include "automata/fsobject/fso_reverse.h"

#include <algorithm>

#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"

namespace {

// A's transitions grouped by arrival: those into a are entries start[a] to
// start[a + 1] - 1, each a source and dim labels.
struct incoming {
  uint32_t* start;
  uint32_t* source;
  uint32_t* labels;
};

struct reversal {
  fsobject* a;
  fsobject* r;
  uint32_t dim, n;
  uint32_t d;      // A's state that starts R, or 100000000
  uint32_t band;   // default band, 100000000 without defaults
  uint32_t z;      // its default symbol
  uint32_t eps;    // A's epsilon symbol on the default band, never listed
  uint32_t trash;  // R's trash state
  fso_iter* it;
  incoming in;
  int_array* listed;  // labels listed at the state being built: the first listed_count entries
  uint32_t listed_count;
  uint32_t* tuple;    // dim labels
};

inline uint32_t renumber(const reversal& w, uint32_t x) {
  if (w.d == QB_ABSENT) return x;
  return x == 0 ? w.d : x == w.d ? 0 : x;
}

// Groups A's transitions by arrival; false when no memory.
bool gather(reversal& w) {
  fsobject* a = w.a;
  uint32_t n = w.n, total = 0;
  w.in.start = (uint32_t*)alloc_zeroed_mem(((uint64_t)n + 2) * 4);
  if (!w.in.start) return false;
  uint32_t* count = w.in.start + 1;
  for (uint32_t s = 0; s < n; s++)
    for (fso_iter* t = a->firstTransX(a, w.it, s); t; t = a->nextTransX(a, t)) {
      uint32_t arrival = a->arrStateX(a, t);
      if (arrival < n) count[arrival]++, total++;
    }
  w.in.source = (uint32_t*)alloc_mem((uint64_t)(total ? total : 1) * 4);
  w.in.labels = (uint32_t*)alloc_mem((uint64_t)(total ? total : 1) * w.dim * 4);
  if (!w.in.source || !w.in.labels) return false;
  // start[a + 1] counts up to the end of a's group while it fills.
  for (uint32_t s = 1; s <= n; s++) w.in.start[s] += w.in.start[s - 1];
  for (uint32_t s = n; s > 0; s--) w.in.start[s] = w.in.start[s - 1];
  for (uint32_t s = 0; s < n; s++)
    for (fso_iter* t = a->firstTransX(a, w.it, s); t; t = a->nextTransX(a, t)) {
      uint32_t arrival = a->arrStateX(a, t);
      if (arrival >= n) continue;
      uint32_t i = w.in.start[arrival + 1]++;
      w.in.source[i] = s;
      a->labelsX(a, w.in.labels + (uint64_t)i * w.dim, t);
    }
  return true;
}

inline const uint32_t* labels_of(const reversal& w, uint32_t i) { return w.in.labels + (uint64_t)i * w.dim; }

// True when state u of A lists label v on the default band.
bool lists(const reversal& w, uint32_t u, uint32_t v) {
  fsobject* a = w.a;
  if (a->firstTransLetX) return a->firstTransLetX(a, w.it, u, v, w.band) != nullptr;
  for (fso_iter* t = a->firstTransX(a, w.it, u); t; t = a->nextTransX(a, t))
    if (a->labelX(a, t, w.band) == v) return true;
  return false;
}

void add_listed(reversal& w, uint32_t v) {
  if (v != w.z && v != w.eps && set_int_array(w.listed, w.listed_count, (int32_t)v)) w.listed_count++;
}

// The transitions of R leaving new(x), for a state x of A with defaults.
void build_with_defaults(reversal& w, uint32_t x) {
  fsobject* a = w.a;
  fsobject* r = w.r;
  uint32_t from = renumber(w, x), first = w.in.start[x], end = w.in.start[x + 1];
  w.listed_count = 0;
  for (uint32_t i = first; i < end; i++) {
    uint32_t v = labels_of(w, i)[w.band];
    if (v != w.z) {
      add_listed(w, v);
      r->addTrans(r, from, labels_of(w, i), renumber(w, w.in.source[i]));
      continue;
    }
    for (fso_iter* t = a->firstTransX(a, w.it, w.in.source[i]); t; t = a->nextTransX(a, t))
      add_listed(w, a->labelX(a, t, w.band));
  }
  uint32_t* items = (uint32_t*)w.listed->items;
  std::sort(items, items + w.listed_count);
  uint32_t* listed_end = std::unique(items, items + w.listed_count);
  for (uint32_t* v = items; v != listed_end; v++) {
    bool answered = false;
    uint32_t hidden_from = QB_ABSENT;  // a default transition whose labels carry a trash step
    for (uint32_t i = first; i < end; i++) {
      const uint32_t* l = labels_of(w, i);
      answered = answered || l[w.band] == *v;
      if (l[w.band] != w.z) continue;
      if (hidden_from == QB_ABSENT) hidden_from = i;
      if (lists(w, w.in.source[i], *v)) continue;
      memcpy(w.tuple, l, (uint64_t)w.dim * 4);
      w.tuple[w.band] = *v;
      r->addTrans(r, from, w.tuple, renumber(w, w.in.source[i]));
      answered = true;
    }
    if (answered || hidden_from == QB_ABSENT) continue;
    memcpy(w.tuple, labels_of(w, hidden_from), (uint64_t)w.dim * 4);
    w.tuple[w.band] = *v;
    r->addTrans(r, from, w.tuple, w.trash);
  }
  for (uint32_t i = first; i < end; i++)
    if (labels_of(w, i)[w.band] == w.z) r->addTrans(r, from, labels_of(w, i), renumber(w, w.in.source[i]));
}

// Chooses d: the first terminal state without transitions, whose state in R
// nothing enters. When every terminal state has transitions, the state of R
// that starts it would also be entered through them, so R gets a new state n
// instead, which A's state 0 swaps with. True when R needs epsilon transitions.
bool choose_start(reversal& w) {
  uint32_t leaf = QB_ABSENT, terminals = 0;
  for (uint32_t s = 0; s < w.n; s++) {
    if (!w.a->stateType(w.a, s)) continue;
    terminals++;
    if (leaf == QB_ABSENT && !w.a->firstTransX(w.a, w.it, s)) leaf = s;
  }
  w.d = leaf != QB_ABSENT ? leaf : terminals ? w.n : QB_ABSENT;
  return terminals > 1 || (terminals && leaf == QB_ABSENT);
}

void set_props(reversal& w) {
  fso_props* ap = w.a->props(w.a);
  fso_props* rp = w.r->props(w.r);
  // A's epsilon transitions stay epsilon transitions in R.
  if (ap->epsilon_trans != FSO_NO) {
    for (uint32_t b = 0; b < w.dim && b < ap->dimension; b++)
      if (ap->epsilon[b] != QB_ABSENT) set_epsilon_fso(w.r, b, ap->epsilon[b]);
    rp->epsilon_trans = ap->epsilon_trans;
  }
  if (w.band != QB_ABSENT) {
    rp->default_band = w.band;
    rp->defaults[w.band] = w.z;
    rp->trash_state = w.trash;
  }
}

void mark_unknown(fsobject* r) {
  fso_props* p = r->props(r);
  p->deterministic = p->minimal = p->tree = FSO_UNKNOWN;
  for (uint32_t b = 0; b < p->dimension; b++) p->subsequential[b] = FSO_UNKNOWN;
}

}  // namespace

fsobject* reverse_fso(fsobject* fso) {
  fsobject* r = new_fso_like(fso, 1);
  if (!r || !fso->nb_states) return r;
  reversal w{};
  w.a = fso;
  w.r = r;
  w.dim = fso->spaceDim(fso);
  w.n = fso->nb_states;
  fso_props* ap = fso->props(fso);
  w.band = ap->default_band < w.dim && ap->default_band < ap->dimension && ap->defaults[ap->default_band] != QB_ABSENT
               ? ap->default_band
               : QB_ABSENT;
  w.z = w.band != QB_ABSENT ? ap->defaults[w.band] : QB_ABSENT;
  w.eps = w.band != QB_ABSENT && ap->epsilon_trans != FSO_NO ? ap->epsilon[w.band] : QB_ABSENT;
  w.it = fso->getTransX(fso);
  w.listed = new_int_array(16);
  uint32_t local[FSO_LOCAL_BANDS];
  w.tuple = labels_fso(local, w.dim);
  if (w.it && w.listed && w.tuple && gather(w)) {
    bool need_epsilon = choose_start(w);
    for (uint32_t s = 0; s < w.n + (w.d == w.n); s++) r->addState(r);
    if (w.band != QB_ABSENT) {
      uint32_t trash = ap->trash_state;
      w.trash = trash < w.n ? renumber(w, trash) : r->addState(r) - 1;
    }
    set_props(w);
    if (w.d != QB_ABSENT) r->setStateType(r, renumber(w, 0), 5);
    for (uint32_t x = 0; x < w.n; x++) {
      if (w.band != QB_ABSENT) {
        build_with_defaults(w, x);
        continue;
      }
      for (uint32_t i = w.in.start[x]; i < w.in.start[x + 1]; i++)
        r->addTrans(r, renumber(w, x), labels_of(w, i), renumber(w, w.in.source[i]));
    }
    // Chosen once every label is in place, so that no label of R is taken for it.
    if (need_epsilon) {
      fso_props* rp = r->props(r);
      for (uint32_t b = 0; b < w.dim; b++) create_epsilon_if_absent_fso(r, b);
      for (uint32_t b = 0; b < w.dim; b++) w.tuple[b] = rp->epsilon[b];
      for (uint32_t u = 0; u < w.n; u++)
        if (u != w.d && fso->stateType(fso, u)) r->addTrans(r, 0, w.tuple, renumber(w, u));
    }
    mark_unknown(r);
  }
  if (w.it) fso->freeTransX(fso, w.it);
  if (w.tuple) free_labels_fso(w.tuple, local);
  free_array(w.listed);
  free_mem(w.in.start);
  free_mem(w.in.source);
  free_mem(w.in.labels);
  return r;
}

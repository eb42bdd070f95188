// The lazy intersection object: pairs of operand states, matched on demand.
#include "automata/fso_lazy/fso_dyn_inter.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/fso_lazy/fso_lazy_output.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_band_match_internal.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_labels.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/options/pparg.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ROOM = 100;
// Where the handle walks of the output say they come from.
constexpr const char* HANDLE_CALLER = "qbfs.fsobject.fsobject_dyn_inter";
// Value of the state that final outputs lead to.
constexpr uint32_t FINAL_VALUE = 5;

struct dyn_inter {
  lazy_head head;  // counts and the output
  uint32_t n;      // output bands
  uint32_t reset_type;
  uint32_t bound;
  uint32_t defaults;  // 1: a matched band carries a default symbol
  fsobject* first;
  fsobject* second;
  d_string* expanded;  // one byte per output state: 1 once its transitions are computed
  uint32_t dim1, dim2;  // bands whose symbols the props records give
  uint32_t d, e;       // matched bands
  uint32_t* band_map;  // 2n + 1: (operand, band) per output band, then 100000001
  uint32_t* labels1;   // dim1
  uint32_t* labels2;   // dim2
  uint32_t* out_labels;  // n
  uint32_t size1, size2;  // iterator sizes
  uint32_t final_outputs;  // 1: terminal pairs lead to the final state
  uint32_t final_state;    // 100000000 until made
  const uint32_t* eps1;    // per band; the operands' props
  const uint32_t* eps2;
  uint32_t eps_d, eps_e;
  const uint32_t* def1;
  const uint32_t* def2;
  uint32_t def_d, def_e;
  uint32_t default_band;  // first output band showing its operand's default band
  uint32_t trash1, trash2;
  uint32_t trash_pair;  // 1 once made, else 100000000
  hash_lpair* pairs;    // pair id i = output state i
  uint32_t alph_flag;   // written back as the unify flag
  uint32_t handles;     // 1: iterators are output handles; 0: the output's own iterators
  fso_iter* scan1;      // first operand's main scan
  fso_iter* scan2;      // second operand's main scan
  fso_iter* default1;   // first operand's default scan
  fso_iter* at_default1;  // position of p1's first default transition
  fso_iter* at_eps2;      // position of p2's first epsilon transition on e
  fso_iter* at_default2;  // position of p2's first default transition on e
};

dyn_inter* inner_of(fsobject* fso) { return (dyn_inter*)fso->inner; }

uint32_t symbol_of(const uint32_t* symbols, uint32_t band, uint32_t dim) {
  return symbols && band < dim ? symbols[band] : QB_ABSENT;
}

// The output's props as made: determinism, the epsilon symbols of the bands
// shown, default symbols and band, trash state.
void set_output_props(dyn_inter* x) {
  fsobject* out = x->head.output;
  if (!x->first || !x->second) return;  // cleared: only the release may follow
  fso_props* p = out->props(out);
  set_product_flags_lazy(p, x->first, x->second);
  p->default_band = x->default_band;
  for (uint32_t k = 0; k < x->n && k < p->dimension; k++) {
    uint32_t w = x->band_map[2 * k], b = x->band_map[2 * k + 1];
    p->epsilon[k] = w ? symbol_of(x->eps2, b, x->dim2) : symbol_of(x->eps1, b, x->dim1);
    fsobject* op = w ? x->second : x->first;
    if (op->props(op)->default_band == b) p->defaults[k] = w ? symbol_of(x->def2, b, x->dim2) : symbol_of(x->def1, b, x->dim1);
  }
  p->trash_state = x->trash_pair;
}

// The output labels of a move: band (w, b) from w's labels, or w's epsilon
// symbol of b when w stays (its labels null).
void project(dyn_inter* x, const uint32_t* l1, const uint32_t* l2) {
  for (uint32_t k = 0; k < x->n; k++) {
    uint32_t w = x->band_map[2 * k], b = x->band_map[2 * k + 1];
    const uint32_t* l = w ? l2 : l1;
    x->out_labels[k] = l ? l[b] : w ? symbol_of(x->eps2, b, x->dim2) : symbol_of(x->eps1, b, x->dim1);
  }
}

// A new output state for pair id (just interned).
void add_output_state(dyn_inter* x, uint32_t id) {
  x->head.output->addState(x->head.output);
  set_char_d_string(x->expanded, id, 0);
}

uint32_t both_terminal(dyn_inter* x, uint32_t q1, uint32_t q2) {
  uint32_t v = x->first->stateType(x->first, q1);
  return v && x->second->stateType(x->second, q2) ? v : 0;
}

// The transition u -> final state carrying the first final output of each band.
void add_final_outputs_dyn_inter(dyn_inter* x, uint32_t u, uint32_t q1, uint32_t q2) {
  for (uint32_t k = 0; k < x->n; k++) {
    uint32_t w = x->band_map[2 * k], b = x->band_map[2 * k + 1];
    fsobject* op = w ? x->second : x->first;
    uint32_t label = 0;
    void* cursor = op->firstRho ? op->firstRho(op, &label, w ? q2 : q1, b) : nullptr;
    x->out_labels[k] = cursor ? label : w ? symbol_of(x->eps2, b, x->dim2) : symbol_of(x->eps1, b, x->dim1);
  }
  fsobject* out = x->head.output;
  if (x->final_state == QB_ABSENT) {
    uint32_t before = out->nb_states;
    x->final_state = add_pair_hash_lpair(x->pairs, x->first->nb_states, x->second->nb_states);
    if (x->final_state >= before) add_output_state(x, x->final_state);
    out->setStateType(out, x->final_state, FINAL_VALUE);
  }
  out->addTrans(out, u, x->out_labels, x->final_state);
}

// The transition s -> pair (q1, q2) with the output labels; with defaults, an
// arrival at a trash state goes to the trash pair.
void arrive(dyn_inter* x, uint32_t s, uint32_t q1, uint32_t q2) {
  fsobject* out = x->head.output;
  uint32_t to;
  if (x->defaults && x->trash_pair != QB_ABSENT && (q1 == x->trash1 || q2 == x->trash2)) {
    to = x->trash_pair;
  } else {
    uint32_t before = out->nb_states;
    to = add_pair_hash_lpair(x->pairs, q1, q2);
    if (to >= before) {
      add_output_state(x, to);
      // With final outputs a terminal pair shows them as transitions when expanded.
      uint32_t v = x->final_outputs ? 0 : both_terminal(x, q1, q2);
      if (v) out->setStateType(out, to, v);
    }
  }
  out->addTrans(out, s, x->out_labels, to);
}

void start(dyn_inter* x) {
  fsobject* out = x->head.output;
  out->clearFSO(out);
  clear_hash_lpair(x->pairs);
  clear_d_string(x->expanded);
  x->final_state = QB_ABSENT;
  x->trash_pair = QB_ABSENT;
  add_pair_hash_lpair(x->pairs, 0, 0);
  add_output_state(x, 0);
  uint32_t v = x->final_outputs ? 0 : both_terminal(x, 0, 0);
  if (v) out->setStateType(out, 0, v);
  if ((x->trash1 != QB_ABSENT || x->trash2 != QB_ABSENT) && x->default_band != QB_ABSENT) {
    x->trash_pair = add_pair_hash_lpair(x->pairs, x->trash1, x->trash2);
    if (x->trash_pair >= out->nb_states) add_output_state(x, x->trash_pair);
  }
  set_output_props(x);
}

void copy_iter(fso_iter* to, const fso_iter* from, uint32_t size) { memcpy(to, from, size); }

// The second operand's epsilon moves from p2, the first staying at p1: from
// the remembered position, or from p2's first transition.
void second_alone(dyn_inter* x, uint32_t s, uint32_t p1, uint32_t p2, bool remembered) {
  if (x->eps_e == QB_ABSENT) return;
  fsobject* b = x->second;
  fso_iter* t;
  if (remembered) {
    copy_iter(x->scan2, x->at_eps2, x->size2);
    t = x->scan2;
  } else {
    t = b->firstTransX(b, x->scan2, p2);
  }
  for (; t; t = b->nextTransX(b, t)) {
    if (b->labelX(b, t, x->e) != x->eps_e) continue;
    b->labelsX(b, x->labels2, t);
    project(x, nullptr, x->labels2);
    arrive(x, s, p1, b->arrStateX(b, t));
  }
}

// Steps shared by both variants before the moves: the final state, the trash
// pair, the terminal pair. False when s gets no transitions.
bool begin_expansion(dyn_inter* x, uint32_t s, uint32_t* p1, uint32_t* p2) {
  fsobject* out = x->head.output;
  set_char_d_string(x->expanded, s, 1);
  if (s == x->final_state) {
    out->setStateType(out, s, FINAL_VALUE);
    return false;
  }
  if (s == x->trash_pair) return false;
  get_pair_hash_lpair(p1, p2, s, x->pairs);
  if (x->final_outputs && both_terminal(x, *p1, *p2)) add_final_outputs_dyn_inter(x, s, *p1, *p2);
  return true;
}

// What the first operand's moves remembered of the second's transitions.
struct remembered {
  bool eps2;      // at_eps2 is set
  bool default1;  // at_default1 is set
  bool default2;  // at_default2 is set
};

// Each transition of p1: alone on the first's epsilon symbol, else with every
// transition of p2 of the same label on e. With defaults, p1's default
// transitions and p2's first one are only remembered.
void first_moves(dyn_inter* x, uint32_t s, uint32_t p1, uint32_t p2, bool defaults, remembered* r) {
  fsobject* a = x->first;
  fsobject* b = x->second;
  for (fso_iter* t1 = a->firstTransX(a, x->scan1, p1); t1; t1 = a->nextTransX(a, t1)) {
    uint32_t label = a->labelX(a, t1, x->d);
    if (defaults && label == x->def_d) {
      if (!r->default1) copy_iter(x->at_default1, t1, x->size1);
      r->default1 = true;
      continue;
    }
    a->labelsX(a, x->labels1, t1);
    uint32_t a1 = a->arrStateX(a, t1);
    if (label == x->eps_d) {
      project(x, x->labels1, nullptr);
      arrive(x, s, a1, p2);
      continue;
    }
    for (fso_iter* t2 = b->firstTransX(b, x->scan2, p2); t2; t2 = b->nextTransX(b, t2)) {
      uint32_t y = b->labelX(b, t2, x->e);
      if (y == x->eps_e && !r->eps2) {
        copy_iter(x->at_eps2, t2, x->size2);
        r->eps2 = true;
      }
      if (defaults && y == x->def_e && !r->default2) {
        copy_iter(x->at_default2, t2, x->size2);
        r->default2 = true;
      }
      if (y != label) continue;
      b->labelsX(b, x->labels2, t2);
      project(x, x->labels1, x->labels2);
      arrive(x, s, a1, b->arrStateX(b, t2));
    }
  }
}

void expand_plain_dyn_inter(dyn_inter* x, uint32_t s) {
  uint32_t p1, p2;
  if (!begin_expansion(x, s, &p1, &p2)) return;
  remembered r = {};
  first_moves(x, s, p1, p2, false, &r);
  second_alone(x, s, p1, p2, r.eps2);
}

// Labels of the side a default transition stands in for: y on the matched
// band and wherever the transition shows its own default symbol.
void defaulted_labels(uint32_t* labels, uint32_t dim, uint32_t matched, const uint32_t* defaults, uint32_t y) {
  for (uint32_t b = 0; b < dim; b++)
    if (b == matched || (defaults && labels[b] == defaults[b])) labels[b] = y;
}

// Each transition of p2 on a label y that p1 does not list, taken with every
// default transition of p1 from the remembered one on.
void first_default(dyn_inter* x, uint32_t s, uint32_t p1, uint32_t p2) {
  fsobject* a = x->first;
  fsobject* b = x->second;
  for (fso_iter* t2 = b->firstTransX(b, x->scan2, p2); t2; t2 = b->nextTransX(b, t2)) {
    uint32_t y = b->labelX(b, t2, x->e);
    if (y == x->eps_e || first_let_fso(a, x->scan1, p1, y, x->d)) continue;
    b->labelsX(b, x->labels2, t2);
    uint32_t a2 = b->arrStateX(b, t2);
    copy_iter(x->default1, x->at_default1, x->size1);
    for (fso_iter* t1 = x->default1; t1; t1 = a->nextTransX(a, t1)) {
      if (a->labelX(a, t1, x->d) != x->def_d) continue;
      a->labelsX(a, x->labels1, t1);
      defaulted_labels(x->labels1, x->dim1, x->d, x->def1, y);
      project(x, x->labels1, x->labels2);
      arrive(x, s, a->arrStateX(a, t1), a2);
    }
  }
}

// Each plain transition of p1 on a label x that p2 does not list on e, taken
// with every default transition of p2 from the remembered one on.
void second_default(dyn_inter* x, uint32_t s, uint32_t p1, uint32_t p2) {
  fsobject* a = x->first;
  fsobject* b = x->second;
  for (fso_iter* t1 = a->firstTransX(a, x->scan1, p1); t1; t1 = a->nextTransX(a, t1)) {
    uint32_t label = a->labelX(a, t1, x->d);
    if (label == x->eps_d || label == x->def_d || first_let_fso(b, x->scan2, p2, label, x->e)) continue;
    a->labelsX(a, x->labels1, t1);
    uint32_t a1 = a->arrStateX(a, t1);
    copy_iter(x->scan2, x->at_default2, x->size2);
    for (fso_iter* t2 = x->scan2; t2; t2 = b->nextTransX(b, t2)) {
      if (b->labelX(b, t2, x->e) != x->def_e) continue;
      b->labelsX(b, x->labels2, t2);
      defaulted_labels(x->labels2, x->dim2, x->e, x->def2, label);
      project(x, x->labels1, x->labels2);
      arrive(x, s, a1, b->arrStateX(b, t2));
    }
  }
}

void expand_default_dyn_inter(dyn_inter* x, uint32_t s) {
  uint32_t p1, p2;
  if (!begin_expansion(x, s, &p1, &p2)) return;
  remembered r = {};
  first_moves(x, s, p1, p2, true, &r);
  if (r.default1) first_default(x, s, p1, p2);
  if (r.default2) second_default(x, s, p1, p2);
  second_alone(x, s, p1, p2, r.eps2);
}

// A known state, starting the object when state 0 is asked.
bool ready_state(fsobject* fso, uint32_t state) {
  dyn_inter* x = inner_of(fso);
  if (x->pairs->pair_count == 0 && state == 0) start(x);
  return state < x->pairs->pair_count;
}

bool expanded_state(fsobject* fso, uint32_t state) {
  if (!ready_state(fso, state)) return false;
  dyn_inter* x = inner_of(fso);
  if (!get_char_d_string(x->expanded, state)) {
    if (x->defaults) expand_default_dyn_inter(x, state);
    else expand_plain_dyn_inter(x, state);
  }
  return true;
}

// The iterator holds one output handle; 0 when there is none.
uint32_t& handle_of(fso_iter* it) { return *(uint32_t*)it; }

fso_iter* with_handle(fso_iter* it, uint32_t handle) {
  handle_of(it) = handle;
  return handle ? it : nullptr;
}

uint32_t di_spaceDim(fsobject* fso) { return inner_of(fso)->n; }
uint32_t di_stateType(fsobject* fso, uint32_t state) {
  if (!ready_state(fso, state)) return 0;
  fsobject* out = lazy_output(fso);
  return out->stateType(out, state);
}
uint32_t di_sizeTransX(fsobject*) { return 4; }
fso_iter* di_getTransX(fsobject*) { return (fso_iter*)alloc_zeroed_mem(4); }
void di_freeTransX(fsobject*, fso_iter* it) { free_mem(it); }
void di_freeOutputTransX(fsobject* fso, fso_iter* it) {
  fsobject* out = lazy_output(fso);
  out->freeTransX(out, it);
}
fso_iter* di_firstTransX(fsobject* fso, fso_iter* it, uint32_t state) {
  fsobject* out = lazy_output(fso);
  if (!inner_of(fso)->handles) {
    if (expanded_state(fso, state)) return out->firstTransX(out, it, state);
    memset(it, 0, out->sizeTransX(out));
    return nullptr;
  }
  if (!expanded_state(fso, state)) return with_handle(it, 0);
  return with_handle(it, FSO_firstTrans(out, state, HANDLE_CALLER, __LINE__));
}
fso_iter* di_nextTransX(fsobject* fso, fso_iter* it) {
  return with_handle(it, FSO_nextTrans(lazy_output(fso), handle_of(it), HANDLE_CALLER, __LINE__));
}
fso_iter* di_nextTransLetX(fsobject* fso, fso_iter* it, uint32_t label, uint32_t band) {
  fsobject* out = lazy_output(fso);
  uint32_t h = handle_of(it);
  do h = FSO_nextTrans(out, h, HANDLE_CALLER, __LINE__);
  while (h && out->label(out, h, band) != label);
  return with_handle(it, h);
}
fso_iter* di_firstTransLetX(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t band) {
  if (!inner_of(fso)->handles) {
    if (expanded_state(fso, state)) return first_trans_let_lazy(fso, it, state, label, band);
    return di_firstTransX(fso, it, state);
  }
  fso_iter* t = di_firstTransX(fso, it, state);
  if (!t) return nullptr;
  fsobject* out = lazy_output(fso);
  if (out->label(out, handle_of(t), band) == label) return t;
  return di_nextTransLetX(fso, t, label, band);
}
uint32_t di_labelsX(fsobject* fso, uint32_t* labels, fso_iter* it) {
  fsobject* out = lazy_output(fso);
  return out->labels(out, labels, handle_of(it));
}
uint32_t di_labelX(fsobject* fso, fso_iter* it, uint32_t band) {
  fsobject* out = lazy_output(fso);
  return out->label(out, handle_of(it), band);
}
uint32_t di_arrStateX(fsobject* fso, fso_iter* it) {
  fsobject* out = lazy_output(fso);
  return out->arrState(out, handle_of(it));
}

// Drops everything computed; the next request for state 0 starts again.
void drop_computed(dyn_inter* x) {
  clear_d_string(x->expanded);
  clear_hash_lpair(x->pairs);
  x->final_state = QB_ABSENT;
  x->trash_pair = QB_ABSENT;
  if (x->head.output) {
    x->head.output->clearFSO(x->head.output);
    set_output_props(x);
  }
}

void di_resetDyn(fsobject* fso) {
  dyn_inter* x = inner_of(fso);
  if (lazy_reset_drops(x->reset_type, x->bound, x->head.output->nb_states)) drop_computed(x);
}

int32_t di_write(fsobject* fso, FILE* stream) {
  dyn_inter* x = inner_of(fso);
  if (!x->first || !x->second) return 0;
  write_uint32_stream(stream, FSO_LAZY_INTERSECTION);
  if (!x->first->write || !x->first->write(x->first, stream)) return 0;
  if (!x->second->write || !x->second->write(x->second, stream)) return 0;
  write_uint32_stream(stream, x->reset_type);
  write_uint32_stream(stream, x->bound);
  write_uint32_stream(stream, x->alph_flag);
  write_uint32_stream(stream, x->d);
  write_uint32_stream(stream, x->e);
  write_uint32_stream(stream, 2 * x->n + 1);
  int32_t ok = 1;
  for (uint32_t i = 0; i <= 2 * x->n; i++) ok = write_uint32_stream(stream, x->band_map[i]) && ok;
  return ok;
}

// Frees an operand's iterators and gives the operand back.
void drop_operand(fsobject** op, fso_iter** its[3]) {
  for (int i = 0; i < 3; i++) {
    if (*op && *its[i]) (*op)->freeTransX(*op, *its[i]);
    *its[i] = nullptr;
  }
  release_or_destroy_fso(*op);
  *op = nullptr;
}

void drop_operands(dyn_inter* x) {
  fso_iter** its1[3] = {&x->scan1, &x->default1, &x->at_default1};
  fso_iter** its2[3] = {&x->scan2, &x->at_eps2, &x->at_default2};
  drop_operand(&x->first, its1);
  drop_operand(&x->second, its2);
}

void free_dyn_inter(dyn_inter* x) {
  drop_operands(x);
  if (x->head.output) x->head.output->releaseFSO(x->head.output, 0);
  if (x->pairs) free_hash_lpair(x->pairs);
  if (x->expanded) free_d_string(x->expanded);
  free_mem(x->band_map);
  free_mem(x->labels1);
  free_mem(x->labels2);
  free_mem(x->out_labels);
  free_mem(x);
}

void di_clearFSO(fsobject* fso) {
  dyn_inter* x = inner_of(fso);
  if (!x) return;
  clear_d_string(x->expanded);
  clear_hash_lpair(x->pairs);
  drop_operands(x);
  if (x->head.output) x->head.output->clearFSO(x->head.output);
}

void di_releaseFSO(fsobject* fso, int32_t owner) {
  release_lazy(
      fso, owner, [](void* inner) { free_dyn_inter((dyn_inter*)inner); }, [](fsobject* f) { free_mem(f); });
}

void di_destroy(fsobject* fso) {
  if (fso->inner) free_dyn_inter(inner_of(fso));
  free_mem(fso);
}

// Reads the words after the operands; false when the form is cut or names a band the operands lack.
bool read_tail(dyn_inter* x, FILE* stream, uint32_t* unify) {
  uint32_t count = 0;
  if (!read_uint32_checked_stream(stream, &x->reset_type) || !read_uint32_checked_stream(stream, &x->bound) ||
      !read_uint32_checked_stream(stream, unify) || !read_uint32_checked_stream(stream, &x->d) ||
      !read_uint32_checked_stream(stream, &x->e) || !read_uint32_checked_stream(stream, &count))
    return false;
  if (x->d >= x->dim1 || x->e >= x->dim2 || count < 3 || count % 2 == 0 || !stream_may_hold(stream, (uint64_t)count * 4))
    return false;
  x->n = count / 2;
  x->band_map = (uint32_t*)alloc_mem((uint64_t)count * 4);
  if (!x->band_map) return false;
  for (uint32_t i = 0; i < count; i++)
    if (!read_uint32_checked_stream(stream, &x->band_map[i])) return false;
  if (x->band_map[count - 1] != QB_LIST_END) return false;
  for (uint32_t k = 0; k < x->n; k++) {
    uint32_t w = x->band_map[2 * k], b = x->band_map[2 * k + 1];
    if (w > 1 || b >= (w ? x->dim2 : x->dim1)) return false;
  }
  return true;
}

// Everything but the operands and the band map, once those are known.
bool build(dyn_inter* x, uint32_t unify) {
  fsobject* a = x->first;
  fsobject* b = x->second;
  const fso_props* pa = a->props(a);
  const fso_props* pb = b->props(b);
  // Label buffers take every band; the symbol arrays hold props->dimension entries each.
  x->labels1 = (uint32_t*)alloc_zeroed_mem((uint64_t)x->dim1 * 4);
  x->labels2 = (uint32_t*)alloc_zeroed_mem((uint64_t)x->dim2 * 4);
  x->dim1 = x->dim1 < pa->dimension ? x->dim1 : pa->dimension;
  x->dim2 = x->dim2 < pb->dimension ? x->dim2 : pb->dimension;
  if (x->d >= x->dim1 || x->e >= x->dim2) return false;
  for (uint32_t k = 0; k < x->n; k++)
    if (x->band_map[2 * k + 1] >= (x->band_map[2 * k] ? x->dim2 : x->dim1)) return false;
  x->eps1 = pa->epsilon, x->eps2 = pb->epsilon;
  x->eps_d = symbol_of(x->eps1, x->d, x->dim1);
  x->eps_e = symbol_of(x->eps2, x->e, x->dim2);
  x->def1 = pa->default_band != QB_ABSENT ? pa->defaults : nullptr;
  x->def2 = pb->default_band != QB_ABSENT ? pb->defaults : nullptr;
  x->def_d = band_match::default_symbol(a, x->d);
  x->def_e = band_match::default_symbol(b, x->e);
  x->defaults = x->def_d != QB_ABSENT || x->def_e != QB_ABSENT;
  x->final_outputs = pa->global_p != 0 || pb->global_p != 0;
  x->final_state = x->trash_pair = QB_ABSENT;
  x->trash1 = pa->trash_state, x->trash2 = pb->trash_state;
  x->default_band = QB_ABSENT;
  for (uint32_t k = 0; k < x->n && x->default_band == QB_ABSENT; k++) {
    const fso_props* p = x->band_map[2 * k] ? pb : pa;
    if (p->default_band == x->band_map[2 * k + 1]) x->default_band = k;
  }
  // Alphabets first, so that the output's bands carry the unified ones.
  x->alph_flag = 1;
  for (uint32_t k = 0; k < x->n && k < x->dim1 && k < x->dim2; k++) {
    alph_o* a1 = a->getAlph(a, k);
    if (b->getAlph(b, k) == a1) continue;
    if (!unify || !a1 || !unify_alph_fso(b, a1, k)) x->alph_flag = 0;
  }
  alph_o** alphs = (alph_o**)alloc_zeroed_mem((uint64_t)x->n * sizeof(alph_o*));
  if (!alphs) return false;
  for (uint32_t k = 0; k < x->n; k++) {
    fsobject* op = x->band_map[2 * k] ? b : a;
    alphs[k] = op->getAlph(op, x->band_map[2 * k + 1]);
  }
  x->head.output = new_fso_from_alphs(x->n, alphs, 1);
  free_mem(alphs);
  x->expanded = new_d_string(ROOM);
  x->pairs = new_hash_lpair(ROOM);
  x->out_labels = (uint32_t*)alloc_zeroed_mem((uint64_t)x->n * 4);
  x->size1 = a->sizeTransX(a);
  x->size2 = b->sizeTransX(b);
  x->scan1 = a->getTransX(a);
  x->default1 = a->getTransX(a);
  x->at_default1 = a->getTransX(a);
  x->scan2 = b->getTransX(b);
  x->at_eps2 = b->getTransX(b);
  x->at_default2 = b->getTransX(b);
  if (!x->head.output || !x->expanded || !x->pairs || !x->labels1 || !x->labels2 || !x->out_labels || !x->scan1 ||
      !x->default1 || !x->at_default1 || !x->scan2 || !x->at_eps2 || !x->at_default2)
    return false;
  set_output_props(x);
  // The one-band editable formats number transitions by handle; the others refuse it.
  uint32_t kind = x->head.output->fso_type_code;
  x->handles = kind == FSO_AT_L13 || kind == FSO_AT_L44;
  return true;
}

}  // namespace

int32_t init_dyn_inter_fso(fsobject* fso, FILE* stream) {
  fsobject* first = read_internal_fsobject(stream);
  if (!first) return 0;
  fsobject* second = read_internal_fsobject(stream);
  if (!second) {
    release_or_destroy_fso(first);
    return 0;
  }
  // The operands just read are held by this object alone.
  dyn_inter* x = (dyn_inter*)alloc_zeroed_mem(sizeof(dyn_inter));
  if (!x) {
    release_or_destroy_fso(first);
    release_or_destroy_fso(second);
    return 0;
  }
  x->first = first;
  x->second = second;
  x->dim1 = first->spaceDim(first);
  x->dim2 = second->spaceDim(second);
  uint32_t unify = 0;
  if (!read_tail(x, stream, &unify)) {
    free_dyn_inter(x);
    return 0;
  }
  if (get_log_flag_pparg())
    fprintf(stderr, "init_dyn_inter_fso(fso1(d:%d,s:%d),fso2(d:%d,s:%d),%s,%d)\n", (int32_t)x->dim1,
            (int32_t)first->nb_states, (int32_t)x->dim2, (int32_t)second->nb_states,
            lazy_reset_name(x->reset_type, lazy_kind::inter), (int32_t)x->bound);
  if (!build(x, unify)) {
    free_dyn_inter(x);
    return 0;
  }
  fso->inner = x;
  if (!x->handles) {
    fill_output_slots_lazy(fso);
    fso->freeTransX = di_freeOutputTransX;
  }
  fso->nb_states = fso->nb_transitions = QB_ABSENT;
  fso->fso_type_code = FSO_LAZY_INTERSECTION;
  return (int32_t)QB_ABSENT;
}

fsobject* blank_dyn_inter_fso(void) {
  fsobject* fso = alloc_fso();
  if (!fso) return nullptr;
  fso->nb_states = fso->nb_transitions = QB_ABSENT;
  fso->fso_type_code = FSO_LAZY_INTERSECTION;
  fso->spaceDim = di_spaceDim;
  fill_output_slots_lazy(fso);
  fso->stateType = di_stateType;
  fso->sizeTransX = di_sizeTransX;
  fso->getTransX = di_getTransX;
  fso->freeTransX = di_freeTransX;
  fso->firstTransX = di_firstTransX;
  fso->nextTransX = di_nextTransX;
  fso->firstTransLetX = di_firstTransLetX;
  fso->nextTransLetX = di_nextTransLetX;
  fso->labelsX = di_labelsX;
  fso->labelX = di_labelX;
  fso->arrStateX = di_arrStateX;
  fso->resetDyn = di_resetDyn;
  fso->write = di_write;
  fso->read = init_dyn_inter_fso;
  fso->clearFSO = di_clearFSO;
  fso->releaseFSO = di_releaseFSO;
  fso->destroy = di_destroy;
  return fso;
}

extern const fso_format dyn_inter_fso_format = {FSO_LAZY_INTERSECTION, blank_dyn_inter_fso, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr};

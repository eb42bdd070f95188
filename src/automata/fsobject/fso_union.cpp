/*
 * Builds the union of two finite-state objects as a product whose output states are pairs of
 * operand states, with QB_LIST_END standing for an operand that has dropped out. union_fso first
 * brings the alphabets of a in line with those of b, then union_fso_buff works through the pair
 * table as a queue: a pair's id is its output state, and arrivals not seen before are appended.
 * Matching label tuples move both operands on together, others only one. Both operands can be
 * modified: a may be relabelled, and either may gain anchor loops.
 */
#include "automata/fsobject/fso_union.h"

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Label of the anchor loops.
constexpr uint32_t ANCHOR_LABEL = 2;

bool translatable(alph_o* a) { return a && (a->type == ALPH_DICTIONARY || a->type == ALPH_COMPOUND_DICTIONARY); }

// The id in target of from's symbol label.
uint32_t translate(alph_o* from, alph_o* target, uint32_t label, d_string* text) {
  // Two dictionaries may number the same symbol differently, so the id is carried over through the
  // symbol's text.
  reset_d_string(text);
  from->str(from, text, label);
  return target->add(target, text->buf);
}

// Gives x its anchor loops for the other operand's anchors, once.
void adapt_anchors(fsobject* x, const fso_props* other) {
  // This changes the operand itself, and anchors_set keeps a later union from adding the loops
  // again. The start anchor puts a loop on state 0, the end anchor one on each state with a
  // nonzero type, labelled 2 on every band.
  fso_props* p = x->props(x);
  if (p->anchors_set || (!other->start_anchor && !other->end_anchor)) return;
  uint32_t dim = x->spaceDim(x);
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, dim);
  if (!labels) return;
  for (uint32_t b = 0; b < dim; b++) labels[b] = ANCHOR_LABEL;
  uint32_t n = x->nb_states;
  if (other->start_anchor && n) x->addTrans(x, 0, labels, 0);
  if (other->end_anchor)
    for (uint32_t s = 0; s < n; s++)
      if (x->stateType(x, s)) x->addTrans(x, s, labels, s);
  p->anchors_set = 1;
  free_labels_fso(labels, local);
}

// One operand of the product, with its walking iterator, a look-up iterator and label buffers.
struct side {
  fsobject* fso;
  fso_props* props;
  fso_iter* it;
  // Kept apart from it, so that find_label can search while a walk over the same operand is under
  // way.
  fso_iter* look;
  uint32_t* labels;
  // Points into the second half of the labels allocation, so only labels is freed.
  uint32_t* defaults;    // labels of the state's default transition
  uint32_t band;         // default band, or 100000000
  uint32_t symbol;       // default symbol on it, or 100000000
};

// On false the side may be partly opened, and close_side must still be called. A default band
// outside the dimension leaves symbol absent, which turns default completion off for this side.
bool open_side(side* s, fsobject* fso, uint32_t width) {
  s->fso = fso;
  s->props = fso->props(fso);
  s->band = s->props->default_band;
  s->symbol = s->band < s->props->dimension ? s->props->defaults[s->band] : QB_ABSENT;
  s->it = fso->getTransX(fso);
  s->look = fso->getTransX(fso);
  s->labels = (uint32_t*)alloc_mem(2ull * width * sizeof(uint32_t));
  s->defaults = s->labels ? s->labels + width : nullptr;
  return s->it && s->look && s->labels;
}

void close_side(side* s) {
  if (s->it) s->fso->freeTransX(s->fso, s->it);
  if (s->look) s->fso->freeTransX(s->fso, s->look);
  free_mem(s->labels);
}

// A transition of state labelled label on band, found with the side's look-up iterator.
fso_iter* find_label(side* s, uint32_t state, uint32_t label, uint32_t band) {
  fsobject* f = s->fso;
  // The direct look-up is optional in the object's method table; without it the state's
  // transitions are scanned one by one.
  if (f->firstTransLetX) return f->firstTransLetX(f, s->look, state, label, band);
  for (fso_iter* t = f->firstTransX(f, s->look, state); t; t = f->nextTransX(f, t))
    if (f->labelX(f, t, band) == label) return t;
  return nullptr;
}

// Both ways agree on equality and differ only in order. On a little-endian machine memcmp puts 256
// (bytes 00 01 00 00) before 1 (bytes 01 00 00 00), while the loop compares by value and puts 1
// first.
int32_t compare_tuples(const uint32_t* x, const uint32_t* y, uint32_t dim, bool as_bytes) {
  if (as_bytes) return memcmp(x, y, (size_t)dim * sizeof(uint32_t));
  for (uint32_t b = 0; b < dim; b++)
    if (x[b] != y[b]) return x[b] < y[b] ? -1 : 1;
  return 0;
}

struct product {
  fsobject* out;
  hash_lpair* pairs;
  uint32_t dim;
  bool with_defaults;
  side a, b;
};

// The pair's id is the arrival state. A new pair gets the next id, so the transition may point to
// a state that the loop in union_fso_buff adds only later.
void add_out(product* pr, uint32_t state, const uint32_t* labels, uint32_t p, uint32_t q) {
  uint32_t id = add_pair_hash_lpair(pr->pairs, p, q);
  pr->out->addTrans(pr->out, state, labels, id);
}

// Output state of one operand's state alone: its type and its transitions.
void one_side(product* pr, uint32_t state, side* s, uint32_t q, bool is_a) {
  // The missing operand stays missing: every arrival is again paired with QB_LIST_END, so from
  // here on the output follows this operand alone.
  fsobject* f = s->fso;
  uint32_t type = f->stateType(f, q);
  if (type) pr->out->setStateType(pr->out, state, type);
  for (fso_iter* t = f->firstTransX(f, s->it, q); t; t = f->nextTransX(f, t)) {
    f->labelsX(f, s->labels, t);
    uint32_t arrival = f->arrStateX(f, t);
    add_out(pr, state, s->labels, is_a ? arrival : QB_LIST_END, is_a ? QB_LIST_END : arrival);
  }
}

// The default transition of x's state p taken on every band label that the
// other side's state q lists and p does not.
void complete_defaults(product* pr, uint32_t state, side* x, uint32_t p, side* other, uint32_t q, bool x_is_a) {
  // Example: p has a default transition to 5 and no k, while q has k to 7. The output then gets k
  // to the pair of 5 and 7, because p would take its default on k.
  if (x->band >= pr->dim || x->symbol == QB_ABSENT) return;
  fsobject* f = x->fso;
  fso_iter* d = find_label(x, p, x->symbol, x->band);
  if (!d) return;
  f->labelsX(f, x->defaults, d);
  uint32_t default_arrival = f->arrStateX(f, d);
  fsobject* g = other->fso;
  for (fso_iter* t = g->firstTransX(g, other->it, q); t; t = g->nextTransX(g, t)) {
    uint32_t label = g->labelX(g, t, x->band);
    // Labels that p lists itself were left to the merge, and the other side's default symbol
    // stands for its own default, not for a label to complete.
    if (label == other->symbol || find_label(x, p, label, x->band)) continue;
    uint32_t saved = x->defaults[x->band];
    x->defaults[x->band] = label;
    uint32_t arrival = g->arrStateX(g, t);
    add_out(pr, state, x->defaults, x_is_a ? default_arrival : arrival, x_is_a ? arrival : default_arrival);
    x->defaults[x->band] = saved;
  }
}

// Output state of a pair of states: the type, then the merged transition lists.
void both_sides(product* pr, uint32_t state, uint32_t p, uint32_t q) {
  fsobject* fa = pr->a.fso;
  fsobject* fb = pr->b.fso;
  fsobject* out = pr->out;
  uint32_t ta = fa->stateType(fa, p), tb = fb->stateType(fb, q);
  // With defaults both types are set in turn, a's first; without them a's type wins and b's counts
  // only when a's is 0.
  if (pr->with_defaults) {
    if (ta) out->setStateType(out, state, ta);
    if (tb) out->setStateType(out, state, tb);
  } else if (ta || tb) {
    out->setStateType(out, state, ta ? ta : tb);
  }
  fso_iter* x = fa->firstTransX(fa, pr->a.it, p);
  fso_iter* y = fb->firstTransX(fb, pr->b.it, q);
  // The label buffers hold the current tuple of each side and are refilled only when that side
  // advances.
  if (x) fa->labelsX(fa, pr->a.labels, x);
  if (y) fb->labelsX(fb, pr->b.labels, y);
  while (x || y) {
    // An exhausted side counts as the larger one, so the other side's rest is copied. With labels
    // 1, 3 in a and 3, 4 in b, 1 goes to a's arrival alone, 3 to the pair of both arrivals and 4
    // to b's alone. Equal tuples meet only if both lists follow the order used by this comparison.
    int32_t c = !x ? 1 : !y ? -1 : compare_tuples(pr->a.labels, pr->b.labels, pr->dim, pr->with_defaults);
    if (c <= 0) {
      uint32_t arr_b = c == 0 ? fb->arrStateX(fb, y) : QB_LIST_END;
      add_out(pr, state, pr->a.labels, fa->arrStateX(fa, x), arr_b);
      x = fa->nextTransX(fa, x);
      if (x) fa->labelsX(fa, pr->a.labels, x);
    } else {
      add_out(pr, state, pr->b.labels, QB_LIST_END, fb->arrStateX(fb, y));
    }
    if (c >= 0) {
      y = fb->nextTransX(fb, y);
      if (y) fb->labelsX(fb, pr->b.labels, y);
    }
  }
  if (pr->with_defaults) {
    complete_defaults(pr, state, &pr->a, p, &pr->b, q, true);
    complete_defaults(pr, state, &pr->b, q, &pr->a, p, false);
  }
}

// A property missing from one operand is not disproved for the union, hence unknown and not no.
uint8_t both_yes(uint8_t x, uint8_t y) { return x == FSO_YES && y == FSO_YES ? FSO_YES : FSO_UNKNOWN; }

void set_union_props(product* pr) {
  fso_props* po = pr->out->props(pr->out);
  const fso_props* pa = pr->a.props;
  const fso_props* pb = pr->b.props;
  // Starts from a's properties, so the copy has to come before the lines that overwrite single
  // fields.
  copy_props_fso(po, pa);
  if (pr->with_defaults) {
    // Completion can give one label two arrivals: in a state where only q lists k, the merge adds
    // k to q's arrival alone and complete_defaults adds k to the pair.
    po->deterministic = FSO_UNKNOWN;
    for (uint32_t b = 0; b < po->dimension; b++) po->subsequential[b] = FSO_UNKNOWN;
  } else {
    po->deterministic = both_yes(pa->deterministic, pb->deterministic);
    // Distinct tuples say nothing about one band: (a,x) and (a,y) differ but share a on band 0.
    // Only with a single band do the two properties coincide.
    if (po->dimension) po->subsequential[0] = po->dimension == 1 ? po->deterministic : (uint8_t)FSO_UNKNOWN;
  }
  po->tree = both_yes(pa->tree, pb->tree);
  po->acyclic = both_yes(pa->acyclic, pb->acyclic);
  po->start_anchor = pa->start_anchor || pb->start_anchor;
  po->end_anchor = pa->end_anchor || pb->end_anchor;
  po->anchors_set = pa->anchors_set || pb->anchors_set;
}

}  // namespace

// Answers 1 when nothing needs translating or the translation was done. That includes a target
// that is no dictionary, where the object keeps its own alphabet. The answer is 0 when the target
// is a dictionary but the current alphabet is not, or when the text buffer cannot be allocated.
uint32_t unify_alph_fso(fsobject* fso, alph_o* alphabet, uint32_t band) {
  alph_o* current = fso->getAlph(fso, band);
  if (current == alphabet) return 1;
  if (current && alphabet && (current->source == alphabet || alphabet->source == current)) return 1;
  // Dictionaries sharing one impl give the same ids, so the alphabet is swapped without touching
  // the labels.
  if (alphabet && alphabet->type == ALPH_DICTIONARY && current && current->type == ALPH_DICTIONARY &&
      current->impl == alphabet->impl) {
    fso->setAlph(fso, band, alphabet);
    return 1;
  }
  if (!translatable(alphabet)) return 1;
  if (!translatable(current)) return 0;
  d_string* text = new_d_string(100);
  if (!text) return 0;
  // Kept alive through setAlph, which gives the object's reference back.
  bool held = current->owner == 0;
  if (held) add_ref_alph_o(current);
  // Objects offer either iterators or numeric transition handles, where 0 ends the list; the
  // relabelling is the same for both.
  if (fso->firstTransX) {
    fso_iter* it = fso->getTransX(fso);
    for (uint32_t s = 0; it && s < fso->nb_states; s++)
      for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
        uint32_t label = fso->labelX(fso, t, band);
        uint32_t id = translate(current, alphabet, label, text);
        if (id != label) fso->chgLabelX(fso, t, band, id);
      }
    if (it) fso->freeTransX(fso, it);
  } else if (fso->label && fso->chgLabel) {
    for (uint32_t s = 0; s < fso->nb_states; s++)
      for (uint32_t h = FSO_firstTrans(fso, s, __FILE__, __LINE__); h; h = FSO_nextTrans(fso, h, __FILE__, __LINE__)) {
        uint32_t label = fso->label(fso, h, band);
        uint32_t id = translate(current, alphabet, label, text);
        if (id != label) fso->chgLabel(fso, h, id, band);
      }
  }
  fso->setAlph(fso, band, alphabet);
  fso_props* p = fso->props(fso);
  // The epsilon and default symbols are ids of the old alphabet too. They are translated after
  // setAlph, so current must still be alive here.
  if (band < p->dimension) {
    if (p->epsilon[band] != QB_ABSENT) p->epsilon[band] = translate(current, alphabet, p->epsilon[band], text);
    if (p->defaults[band] != QB_ABSENT) p->defaults[band] = translate(current, alphabet, p->defaults[band], text);
  }
  if (held) release_alph_o(current, 0);
  free_d_string(text);
  // New ids can upset the order of a state's transitions, for instance when 3, 5 become 9, 4, and
  // the merge in both_sides depends on that order.
  if (fso->sortTrans) fso->sortTrans(fso);
  return 1;
}

// Only the bands common to both are treated, and fso is the one changed. On failure the bands
// already converted stay converted.
uint32_t unify_alphs_fso(fsobject* fso, fsobject* other) {
  uint32_t dim = fso->spaceDim(fso);
  uint32_t other_dim = other->spaceDim(other);
  if (other_dim < dim) dim = other_dim;
  for (uint32_t b = 0; b < dim; b++)
    if (!unify_alph_fso(fso, other->getAlph(other, b), b)) return 0;
  return 1;
}

void union_fso_buff(fsobject* out, fsobject* a, fsobject* b, hash_lpair* pairs) {
  out->clearFSO(out);
  clear_hash_lpair(pairs);
  // Zeroed because pr.b is never opened when opening pr.a fails, and close_side still looks at its
  // pointers.
  product pr = {};
  pr.out = out;
  pr.pairs = pairs;
  pr.dim = a->spaceDim(a);
  // The wider operand sets the buffer size, so that a label tuple of either one fits.
  uint32_t width = pr.dim > b->spaceDim(b) ? pr.dim : b->spaceDim(b);
  fso_props* pa = a->props(a);
  fso_props* pb = b->props(b);
  pr.with_defaults = pa->default_band != QB_ABSENT || pb->default_band != QB_ABSENT;
  adapt_anchors(a, pb);
  adapt_anchors(b, pa);
  if (open_side(&pr.a, a, width) && open_side(&pr.b, b, width)) {
    // The pair of both start states comes first and so becomes output state 0.
    add_pair_hash_lpair(pairs, 0, 0);
    // pair_count is read afresh on each round, since the calls below append pairs; the loop ends
    // once no transition leads to a new one. Adding one state per round keeps state numbers equal
    // to pair ids.
    for (uint32_t state = 0; state < pairs->pair_count; state++) {
      out->addState(out);
      uint32_t p, q;
      get_pair_hash_lpair(&p, &q, state, pairs);
      if (p == QB_LIST_END)
        one_side(&pr, state, &pr.b, q, false);
      else if (q == QB_LIST_END)
        one_side(&pr, state, &pr.a, p, true);
      else
        both_sides(&pr, state, p, q);
    }
    set_union_props(&pr);
  }
  close_side(&pr.a);
  close_side(&pr.b);
}

// The caller owns the result. Null means that the dimensions differ, the alphabets cannot be
// unified or memory ran out; a may have been relabelled even then.
fsobject* union_fso(fsobject* a, fsobject* b) {
  uint32_t dim = a->spaceDim(a);
  if (dim != b->spaceDim(b) || !unify_alphs_fso(a, b)) {
    REPORT_ERROR(ERR_ERROR, "The alphabets of the objects to be unified are incompatible");
    return nullptr;
  }
  alph_o* local[FSO_LOCAL_BANDS];
  alph_o** alphs = band_alphs_fso(a, local);
  if (!alphs) return nullptr;
  fsobject* out = new_fso_from_alphs(dim, alphs, 1);
  free_band_alphs_fso(alphs, local);
  if (!out) return nullptr;
  hash_lpair* pairs = new_hash_lpair(2 * (a->nb_states + b->nb_states));
  if (!pairs) {
    release_or_destroy_fso(out);
    return nullptr;
  }
  union_fso_buff(out, a, b, pairs);
  free_hash_lpair(pairs);
  return out;
}

// Each step runs only if the one before succeeded, so out_path is not written when a load or the
// union fails. Changes to the operands stay in memory.
void union_files_fso(const char* out_path, const char* a_path, const char* b_path) {
  fsobject* a = load_fsobject(a_path);
  fsobject* b = a ? load_fsobject(b_path) : nullptr;
  fsobject* united = a && b ? union_fso(a, b) : nullptr;
  if (united) save_fso(out_path, united);
  release_or_destroy_fso(united);
  release_or_destroy_fso(b);
  release_or_destroy_fso(a);
}

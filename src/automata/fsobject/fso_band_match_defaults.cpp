// Band matching of inputs whose matched bands carry default symbols: a
// default transition stands for every label its state does not list.
#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_band_match.h"
#include "automata/fsobject/fso_band_match_internal.h"
#include "automata/fsobject/fso_labels.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "base/stream/stream.h"

namespace {

using band_match::run;
using band_match::side;

// Output trash state.
constexpr uint32_t TRASH_STATE = 1;

// Output bands that show an input's default band keep its default and
// epsilon symbols; the first of them is the output's default band. With a
// default band and an input trash state, the pair of the trash states is
// the output's trash state 1.
void set_defaults(run* r) {
  fso_props* p = r->out->props(r->out);
  p->default_band = QB_ABSENT;
  for (uint32_t j = 0; j < r->out_dim && j < p->dimension; j++) {
    const fso_projection& e = r->projection[j];
    const fso_props* in = (e.source ? r->b : r->a).props;
    if (e.band != in->default_band || e.band >= in->dimension) continue;
    p->defaults[j] = in->defaults[e.band];
    p->epsilon[j] = in->epsilon[e.band];
    if (p->default_band == QB_ABSENT) p->default_band = j;
  }
  p->trash_state = QB_ABSENT;
  if (p->default_band != QB_ABSENT && (r->a.trash != QB_ABSENT || r->b.trash != QB_ABSENT)) {
    p->trash_state = TRASH_STATE;
    r->out_trash = TRASH_STATE;
    add_pair_hash_lpair(r->pairs, r->a.trash, r->b.trash);
  }
}

// project, then on the bands of the defaulted side: the matched band shows
// value, and a label equal to A's default symbol becomes value.
void project_default(run* r, const uint32_t* la, const uint32_t* lb, uint32_t defaulted, uint32_t value) {
  band_match::project(r, la, lb);
  const side& x = defaulted ? r->b : r->a;
  for (uint32_t j = 0; j < r->out_dim; j++) {
    const fso_projection& e = r->projection[j];
    if (e.source != defaulted) continue;
    if (e.band == x.band || r->out_labels[j] == r->a.deflt) r->out_labels[j] = value;
  }
}

// The transitions that one side lists at its state, on a matched label the
// other side's state does not list, each taken with every default transition
// of the other side. The lister's epsilon moves take no default, nor do A's
// own defaults when B's are taken.
void listed_with_defaults(run* r, uint32_t q, uint32_t s, uint32_t t, uint32_t defaulted) {
  side& d = defaulted ? r->b : r->a;
  side& l = defaulted ? r->a : r->b;
  uint32_t listing = defaulted ? s : t;
  uint32_t defaulting = defaulted ? t : s;
  for (fso_iter* u = l.fso->firstTransX(l.fso, l.walk, listing); u; u = l.fso->nextTransX(l.fso, u)) {
    l.fso->labelsX(l.fso, l.labels, u);
    uint32_t y = l.labels[l.band];
    if (y == l.epsilon || (defaulted && y == l.deflt) || first_let_fso(d.fso, d.find, defaulting, y, d.band)) continue;
    uint32_t listed_arrival = l.fso->arrStateX(l.fso, u);
    for (fso_iter* e = first_let_fso(d.fso, d.more, defaulting, d.deflt, d.band); e;
         e = next_let_fso(d.fso, d.more, d.deflt, d.band)) {
      d.fso->labelsX(d.fso, d.extra, e);
      uint32_t default_arrival = d.fso->arrStateX(d.fso, e);
      if (defaulted) {
        project_default(r, l.labels, d.extra, 1, y);
        band_match::emit(r, q, listed_arrival, default_arrival);
      } else {
        project_default(r, d.extra, l.labels, 0, y);
        band_match::emit(r, q, default_arrival, listed_arrival);
      }
    }
  }
}

// Every default transition of t with every default transition of s, labels as they are.
void defaults_with_defaults(run* r, uint32_t q, uint32_t s, uint32_t t) {
  side& a = r->a;
  side& b = r->b;
  for (fso_iter* u = first_let_fso(b.fso, b.more, t, b.deflt, b.band); u;
       u = next_let_fso(b.fso, b.more, b.deflt, b.band)) {
    b.fso->labelsX(b.fso, b.extra, u);
    uint32_t rb = b.fso->arrStateX(b.fso, u);
    for (fso_iter* d = first_let_fso(a.fso, a.find, s, a.deflt, a.band); d;
         d = next_let_fso(a.fso, a.find, a.deflt, a.band)) {
      a.fso->labelsX(a.fso, a.extra, d);
      band_match::project(r, a.extra, b.extra);
      band_match::emit(r, q, a.fso->arrStateX(a.fso, d), rb);
    }
  }
}

}  // namespace

uint32_t inter_match_1_fso_with_defaults(fsobject* out, fsobject* a, fsobject* b, uint32_t i1, uint32_t i2,
                                         const fso_projection* projection, hash_lpair* pairs, plmr* region) {
  if (band_match::default_symbol(a, i1) == QB_ABSENT && band_match::default_symbol(b, i2) == QB_ABSENT)
    return trace_inter_match_1_fso(out, a, b, i1, i2, projection, pairs, region);
  unify_alph_fso(b, a->getAlph(a, 0), 0);
  run r;
  if (band_match::open_run(&r, out, a, b, i1, i2, projection, pairs, region)) {
    band_match::start_output(&r);
    set_defaults(&r);
    for (uint32_t q = 0; q < r.pairs->pair_count; q++) {
      uint32_t s, t;
      if (!band_match::next_pair(&r, q, &s, &t)) continue;
      band_match::terminal_step(&r, q, s, t);
      bool a_default = band_match::a_transitions(&r, q, s, t);
      // B's defaults are looked up at t whatever s lists.
      bool b_default = r.b.deflt != QB_ABSENT && first_let_fso(b, r.b.more, t, r.b.deflt, r.b.band);
      if (a_default) {
        listed_with_defaults(&r, q, s, t, 0);
        if (b_default) defaults_with_defaults(&r, q, s, t);
      }
      if (b_default) listed_with_defaults(&r, q, s, t, 1);
      band_match::b_epsilon_moves(&r, q, s, t);
    }
    fso_props* p = out->props(out);
    p->tree = FSO_UNKNOWN;
    p->trimmed = FSO_UNKNOWN;
  }
  band_match::close_run(&r);
  return r.result;
}

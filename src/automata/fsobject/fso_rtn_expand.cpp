// One level of recursive network expansion.
#include "automata/fsobject/fso_rtn_expand.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// The epsilon symbol a band above 0 is filled with when it has none.
uint32_t fill_symbol(fsobject* in, uint32_t band) {
  // An epsilon symbol the band already has wins, so the alphabet is looked at only when there is
  // none.
  uint32_t eps = in->props(in)->epsilon[band];
  if (eps != QB_ABSENT) return eps;
  alph_o* a = in->getAlph(in, band);
  uint32_t kind = a ? get_type_alph_o(a) : QB_ABSENT;
  if (kind == ALPH_INT_WEIGHTS || kind == ALPH_FLOAT_WEIGHTS) return 0;
  if (kind == ALPH_BYTES) return '0';
  if (!a) return QB_ABSENT;
  uint32_t id = find_alph_o(a, "<E>");
  // Adding "<E>" writes to the network's own alphabet; a second expansion then finds the id
  // instead of adding another.
  return id != QB_ABSENT ? id : add_alph_o(a, "<E>");
}

// The whole record is copied first and then loosened, because splicing can break what was known
// about the network. fill is read from band 1 upward; its entry 0 is never set.
void set_out_props(fsobject* out, fsobject* in, const uint32_t* fill, uint32_t dim) {
  fso_props* p = out->props(out);
  const fso_props* q = in->props(in);
  copy_props_fso(p, q);
  p->deterministic = FSO_UNKNOWN;
  p->minimal = q->minimal == FSO_NO ? FSO_NO : FSO_UNKNOWN;
  for (uint32_t b = 0; b < p->dimension; b++) p->subsequential[b] = FSO_UNKNOWN;
  for (uint32_t b = 1; b < dim && b < p->dimension; b++)
    if (p->epsilon[b] == QB_ABSENT) p->epsilon[b] = fill[b];
}

// The label's text as in's band-0 alphabet writes it (its number without one).
const char* label_text(d_string* text, alph_o* a, uint32_t label) {
  reset_d_string(text);
  if (!a || str_alph_o(a, text, label) == QB_ABSENT) {
    // Emptied again so that the number stands alone, whatever the failed lookup left in the
    // buffer.
    reset_d_string(text);
    append_printf_d_string(text, "%u", label);
  }
  // The text lives in the caller's buffer and lasts only until the next label is written there.
  return text->buf;
}

// The work of one expansion.
struct expansion {
  fsobject* out;
  fsobject* sub;
  fso_iter* it;      // of sub
  uint32_t dim;
  uint32_t* labels;  // sub's labels
  const uint32_t* fill;
};

// The first terminal state of sub; 100000000 without one (nothing to
// insert), 0 after the report when it has a second or state 0 is terminal.
uint32_t terminal_of(fsobject* sub) {
  // 0 can serve as the refusal value because state 0 is never accepted as f: a terminal state 0
  // goes straight to the report.
  uint32_t f = QB_ABSENT;
  for (uint32_t k = 0; k < sub->nb_states; k++) {
    if (!sub->stateType(sub, k)) continue;
    if (f == QB_ABSENT && k) {
      f = k;
      continue;
    }
    REPORT_ERROR(ERR_ERROR, "TODO: insertion of an automatonwith multiple terminal states.");
    return 0;
  }
  return f;
}

// Splices sub between s and a in place of the transition labelled replaced.
void insert(const expansion& e, uint32_t s, uint32_t a, const uint32_t* replaced) {
  fsobject* out = e.out;
  fsobject* sub = e.sub;
  // out starts with the network's own defaults, so these win; once a band is set, later automata
  // change nothing here.
  if (out->props(out)->default_band == QB_ABSENT) {
    const fso_props* q = sub->props(sub);
    fso_props* p = out->props(out);
    if (q->default_band != QB_ABSENT) {
      p->default_band = q->default_band;
      for (uint32_t b = 0; b < p->dimension && b < q->dimension; b++) p->defaults[b] = q->defaults[b];
    }
  }
  uint32_t f = terminal_of(sub);
  if (f == QB_ABSENT || f == 0) return;
  uint32_t n = out->nb_states, states = sub->nb_states;
  // State 0 and f fall on existing states, so the numbers after them close up. With n = 4, four
  // states and f = 1, state 2 becomes 4 + 2 - 1 - 1 = 4 and state 3 becomes 5.
  auto map = [&](uint32_t k) { return k == 0 ? s : k == f ? a : n + k - 1 - (k > f); };
  // Counting from 2 adds states - 2 new states, one for each state other than 0 and f. They must
  // exist before the transitions below name them.
  for (uint32_t k = 2; k < states; k++) out->addState(out);
  for (uint32_t k = 0; k < states; k++) {
    // Copied transitions of f would leave a, and any network path reaching a by another way could
    // then enter the inserted automaton.
    if (k == f) continue;
    for (fso_iter* t = sub->firstTransX(sub, e.it, k); t; t = sub->nextTransX(sub, t)) {
      uint32_t arrival = sub->arrStateX(sub, t);
      // An arrival outside sub would map past the states just added, to a number that a later
      // insertion may hand out.
      if (arrival >= states) continue;
      sub->labelsX(sub, e.labels, t);
      // labelsX has filled every band, so only those above 0 are overwritten and the automaton's
      // own band-0 label stays.
      for (uint32_t b = 1; b < e.dim; b++) e.labels[b] = k == 0 ? replaced[b] : e.fill[b];
      out->addTrans(out, map(k), e.labels, map(arrival));
    }
  }
}

}  // namespace

fsobject* rtn_one_level_fso_buff(fsobject* out, fsobject* in, rtn_is_name_fn is_name, rtn_fill_fn fill,
                                 fsobject* sub, void* user) {
  uint32_t dim = in->spaceDim(in);
  uint32_t local_fill[FSO_LOCAL_BANDS], local_in[FSO_LOCAL_BANDS], local_sub[FSO_LOCAL_BANDS];
  uint32_t* fills = labels_fso(local_fill, dim);
  uint32_t* labels = labels_fso(local_in, dim);
  uint32_t* sub_labels = labels_fso(local_sub, dim);
  fso_iter* in_it = in->getTransX(in);
  // One iterator serves every insertion: firstTransX starts it again for each state after sub has
  // been refilled.
  fso_iter* sub_it = sub->getTransX(sub);
  d_string* text = new_d_string(32);
  out->clearFSO(out);
  // When one of the work objects can't be had, out is returned cleared, without states.
  if (fills && labels && sub_labels && in_it && sub_it && text) {
    for (uint32_t b = 1; b < dim; b++) fills[b] = fill_symbol(in, b);
    set_out_props(out, in, fills, dim);
    uint32_t eps0 = in->props(in)->epsilon[0], states = in->nb_states;
    alph_o* names = in->getAlph(in, 0);
    // All network states are added before any transition, so they keep their numbers and inserted
    // states are numbered after them.
    for (uint32_t s = 0; s < states; s++) {
      out->addState(out);
      if (uint32_t type = in->stateType(in, s)) out->setStateType(out, s, type);
    }
    expansion e{out, sub, sub_it, dim, sub_labels, fills};
    for (uint32_t s = 0; s < states; s++) {
      for (fso_iter* t = in->firstTransX(in, in_it, s); t; t = in->nextTransX(in, t)) {
        in->labelsX(in, labels, t);
        uint32_t a = in->arrStateX(in, t);
        const char* name = label_text(text, names, labels[0]);
        // Epsilon is tested first, so is_name is never asked about it, even when its text looks
        // like a name.
        if (labels[0] == eps0 || !is_name(name, user)) {
          out->addTrans(out, s, labels, a);
          continue;
        }
        // sub is filled afresh for each occurrence, so a name used twice is fetched twice and gets
        // its own copy of the inner states.
        fill(sub, name, in, user);
        insert(e, s, a, labels);
      }
    }
  }
  free_d_string(text);
  if (sub_it) sub->freeTransX(sub, sub_it);
  if (in_it) in->freeTransX(in, in_it);
  if (sub_labels) free_labels_fso(sub_labels, local_sub);
  if (labels) free_labels_fso(labels, local_in);
  if (fills) free_labels_fso(fills, local_fill);
  return out;
}

/*
 * Walks an object and a filter automaton side by side and writes one output state for each pair of
 * states it meets. The pair table doubles as the work queue: a pair's index is its output state
 * number, and looking up an arrival appends unseen pairs, which the main loop reaches later.
 */
#include "automata/fsobject/fso_minus_band.h"

#include "containers/hash/hash_lset.h"
#include "automata/fsobject/fso_labels.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fso_walk.h"
#include "automata/fsobject/fsobject.h"
#include "base/stream/stream.h"

uint32_t minus_band_fso(fsobject* out, fsobject* fso, fsobject* filter, uint32_t band, uint32_t filter_band) {
  unify_alph_fso(filter, fso->getAlph(fso, 0), 0);
  uint32_t dim = fso->spaceDim(fso);
  uint32_t local[FSO_LOCAL_BANDS];
  uint32_t* labels = labels_fso(local, dim);
  hash_lpair* pairs = new_hash_lpair(FSO_MINUS_PAIR_ROOM);
  fso_iter* it = fso->getTransX(fso);
  fso_iter* look = filter->getTransX(filter);
  if (labels && pairs && it && look) {
    uint32_t states = 0;
    // The output state of a pair; a new pair adds its state.
    auto state_of = [&](uint32_t s, uint32_t t) {
      uint32_t id = add_pair_hash_lpair(pairs, s, t);
      for (; states <= id; states++) out->addState(out);
      return id;
    };
    state_of(0, 0);
    // pair_count is read again each round because state_of may append pairs while q is being
    // expanded.
    for (uint32_t q = 0; q < pairs->pair_count; q++) {
      uint32_t s, t;
      get_pair_hash_lpair(&s, &t, q, pairs);
      uint32_t type = fso->stateType(fso, s);
      if (type && (t == QB_ABSENT || !filter->stateType(filter, t))) out->setStateType(out, q, type);
      for (fso_iter* tr = fso->firstTransX(fso, it, s); tr; tr = fso->nextTransX(fso, tr)) {
        fso->labelsX(fso, labels, tr);
        uint32_t r = fso->arrStateX(fso, tr);
        bool kept = t != QB_ABSENT;
        if (kept) {
          uint32_t x = band < dim ? labels[band] : QB_ABSENT;
          kept = false;
          for (fso_iter* u = first_let_fso(filter, look, t, x, filter_band); u;
               u = next_let_fso(filter, look, x, filter_band)) {
            out->addTrans(out, q, labels, state_of(r, filter->arrStateX(filter, u)));
            kept = true;
          }
        }
        // For words ab and abc with filter ab, the pair after ab gets no type, as both sides are
        // terminal. Then c matches nothing in the filter, so its arrival is paired with 100000000
        // and keeps its value.
        if (!kept) out->addTrans(out, q, labels, state_of(r, QB_ABSENT));
      }
    }
  }
  if (look) filter->freeTransX(filter, look);
  if (it) fso->freeTransX(fso, it);
  free_hash_lpair(pairs);
  free_labels_fso(labels, local);
  return 0;
}

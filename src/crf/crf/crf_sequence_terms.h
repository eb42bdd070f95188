// The per-feature terms of one scored sequence, shared by the gradient of
// the objective and the SGD update. Internal.
#pragma once
#include <stdint.h>

#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_lattice.h"
#include "crf/crf/crf_trainer.h"

namespace crf_terms {

// Calls apply(f, expected count of f) for every feature the sequence scored
// in the lattice touches: start features at position 0, end features at the
// last one, the state features of each position, the transitions between
// positions. marginals has room for L. In the classification mode position
// 0's forward scores stand for its marginals, and the prior variables (the
// last L) get them too.
template <typename Apply>
inline void for_each_expectation(const crf_trainer* t, const crf_lattice* lat, const crf_sequence* s,
                                 double* marginals, Apply apply) {
  const uint32_t L = t->label_count, T = lat->length, A = t->attribute_count, F = t->feature_count;
  const uint64_t side = (uint64_t)L + 1;
  const double* M = lat->transitions;
  const double z = lat->scale[T];
  double* P = marginals;
  for (uint32_t p = 0; p < T; p++) {
    const double* alpha = lat->alpha + (uint64_t)p * L;
    const double* beta = lat->beta + (uint64_t)p * L;
    if (t->classification && p == 0) {
      for (uint32_t i = 0; i < L; i++) P[i] = alpha[i];
    } else {
      const double c = z / lat->scale[p];
      for (uint32_t i = 0; i < L; i++) P[i] = alpha[i] * beta[i] * c;
    }
    if (p == 0) {
      if (t->classification && t->label_prior && F >= L)
        for (uint32_t i = 0; i < L; i++) apply(F - L + i, P[i]);
      for (uint32_t k = 0; k < t->start.count; k++) {
        uint32_t f = t->start.ids[k];
        apply(f, P[t->destinations[f]]);
      }
    }
    if (p + 1 == T && !t->classification)
      for (uint32_t k = 0; k < t->end.count; k++) {
        uint32_t f = t->end.ids[k];
        apply(f, P[t->sources[f]]);
      }
    const crf_item* item = &s->items[p];
    for (uint32_t a = 0; a < item->attribute_count; a++) {
      const uint32_t id = item->attributes[a].id;
      if (id >= A) continue;
      const double v = item->attributes[a].value;
      const crf_id_list& l = t->state_lists[id];
      for (uint32_t k = 0; k < l.count; k++) {
        uint32_t f = l.ids[k];
        apply(f, v * P[t->destinations[f]]);
      }
    }
  }
  for (uint32_t p = 0; p + 1 < T; p++) {
    const double* alpha = lat->alpha + (uint64_t)p * L;
    const double* next_state = lat->state + (uint64_t)(p + 1) * L;
    const double* next_beta = lat->beta + (uint64_t)(p + 1) * L;
    for (uint32_t i = 0; i < L; i++) {
      const crf_id_list& l = t->outgoing[i];
      if (!l.count) continue;
      const double a = alpha[i] * z;
      const double* row = M + i * side;
      for (uint32_t k = 0; k < l.count; k++) {
        uint32_t f = l.ids[k];
        uint32_t d = t->destinations[f];
        apply(f, a * row[d] * next_state[d] * next_beta[d]);
      }
    }
  }
}

// Calls apply(f, observed count of f) for every feature the reference labels
// of the sequence fire (the labels must all be below L).
template <typename Apply>
inline void for_each_observation(const crf_trainer* t, const crf_sequence* s, Apply apply) {
  const uint32_t L = t->label_count, T = s->item_count, A = t->attribute_count, F = t->feature_count;
  if (!T) return;
  const uint32_t first = s->items[0].label, last = s->items[T - 1].label;
  if (t->classification) {
    if (t->label_prior && F >= L) apply(F - L + first, 1.0);
  } else {
    for (uint32_t k = 0; k < t->start.count; k++)
      if (t->destinations[t->start.ids[k]] == first) apply(t->start.ids[k], 1.0);
    for (uint32_t k = 0; k < t->end.count; k++)
      if (t->sources[t->end.ids[k]] == last) apply(t->end.ids[k], 1.0);
  }
  for (uint32_t p = 0; p < T; p++) {
    const crf_item* item = &s->items[p];
    for (uint32_t a = 0; a < item->attribute_count; a++) {
      const uint32_t id = item->attributes[a].id;
      if (id >= A) continue;
      const crf_id_list& l = t->state_lists[id];
      for (uint32_t k = 0; k < l.count; k++)
        if (t->destinations[l.ids[k]] == item->label) apply(l.ids[k], item->attributes[a].value);
    }
    if (p + 1 < T && !t->classification) {
      const crf_id_list& l = t->outgoing[item->label];
      const uint32_t next = s->items[p + 1].label;
      for (uint32_t k = 0; k < l.count; k++)
        if (t->destinations[l.ids[k]] == next) apply(l.ids[k], 1.0);
    }
  }
}

}  // namespace crf_terms

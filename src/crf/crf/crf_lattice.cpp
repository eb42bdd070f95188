// The CRF lattice: scaled forward-backward passes, marginals and Viterbi.
#include "crf/crf/crf_lattice.h"

#include <math.h>
#include <string.h>

#include "memory/mem/mem.h"

namespace {

// The per-position arrays for n positions of L labels; false (nothing
// changed) when one cannot be had.
bool replace_storage(crf_lattice* lat, uint32_t n) {
  uint64_t L = lat->label_count;
  uint64_t cells = (uint64_t)n * L;
  // At least one cell is requested even when n or L is 0, so a null pointer below can be read as
  // lack of memory and not as an empty lattice.
  uint64_t cells_room = cells ? cells : 1;
  uint32_t* path = (uint32_t*)alloc_zeroed_mem((n ? n : 1) * sizeof(uint32_t));
  double* alpha = (double*)alloc_zeroed_mem(cells_room * sizeof(double));
  double* beta = (double*)alloc_zeroed_mem(cells_room * sizeof(double));
  // One factor per position plus one at index n for the sum over the end transitions.
  double* scale = (double*)alloc_zeroed_mem(((uint64_t)n + 1) * sizeof(double));
  double* state = (double*)alloc_zeroed_mem(cells_room * sizeof(double));
  uint32_t* back = (uint32_t*)alloc_zeroed_mem(cells_room * sizeof(uint32_t));
  if (!path || !alpha || !beta || !scale || !state || !back) {
    free_mem(path);
    free_mem(alpha);
    free_mem(beta);
    free_mem(scale);
    free_mem(state);
    free_mem(back);
    return false;
  }
  // The old arrays go only after all six new ones exist. Their contents are not copied, so scores
  // and path labels written before a growth are lost: set the length first, then fill state.
  free_mem(lat->path);
  free_mem(lat->alpha);
  free_mem(lat->beta);
  free_mem(lat->scale);
  free_mem(lat->state);
  free_mem(lat->back);
  lat->path = path;
  lat->alpha = alpha;
  lat->beta = beta;
  lat->scale = scale;
  lat->state = state;
  lat->back = back;
  lat->capacity = n;
  return true;
}

// 1 / sum, or 1 when the sum is 0.
inline double inverse_or_one(double sum) { return sum != 0.0 ? 1.0 / sum : 1.0; }

// The first of labels 0 .. n-1 with the largest value(k): a candidate replaces
// the best only when strictly greater, starting from -1e300, so the smallest
// label wins a tie. Its value goes to *best.
template <typename Value>
inline uint32_t first_max(uint32_t n, Value value, double* best) {
  // When no value exceeds -1e300, or n is 0, the result is label 0 and *best is -1e300.
  double top = -1e300;
  uint32_t arg = 0;
  for (uint32_t k = 0; k < n; k++) {
    double v = value(k);
    if (v > top) {
      top = v;
      arg = k;
    }
  }
  *best = top;
  return arg;
}

}  // namespace

crf_lattice* new_crf_lattice(uint32_t label_count, uint32_t capacity) {
  crf_lattice* lat = (crf_lattice*)alloc_zeroed_mem(sizeof(crf_lattice));
  if (!lat) return nullptr;
  lat->label_count = label_count;
  // replace_storage frees the lattice's old arrays before storing the new ones, so it relies on
  // the struct starting zeroed, with null pointers.
  if (!replace_storage(lat, capacity)) {
    free_mem(lat);
    return nullptr;
  }
  lat->length = capacity;
  return lat;
}

int32_t set_length_crf_lattice(crf_lattice* lat, uint32_t n) {
  // Within the capacity only the length changes: the arrays keep their addresses and whatever an
  // earlier sequence left in them, so the caller must overwrite all T x L state cells.
  if (n > lat->capacity) {
    if (!replace_storage(lat, n)) return 0;
    lat->log_z = 0.0;
  }
  lat->length = n;
  return 1;
}

void free_crf_lattice(crf_lattice* lat) {
  if (!lat) return;
  free_mem(lat->path);
  free_mem(lat->alpha);
  free_mem(lat->beta);
  free_mem(lat->scale);
  free_mem(lat->state);
  free_mem(lat->back);
  free_mem(lat);
}

void exponentiate_crf_lattice(crf_lattice* lat, double* transitions) {
  uint64_t cells = (uint64_t)lat->length * lat->label_count;
  // The scores are converted in place, so this must run once per filling of state; a second run
  // would take the exponential of potentials.
  for (uint64_t i = 0; i < cells; i++) lat->state[i] = exp(lat->state[i]);
  uint64_t side = (uint64_t)lat->label_count + 1;
  // Null leaves the matrix alone, which lets a matrix already turned into potentials serve further
  // sequences.
  if (transitions)
    for (uint64_t i = 0; i < side * side; i++) transitions[i] = exp(transitions[i]);
}

void forward_crf_lattice(crf_lattice* lat) {
  const uint32_t L = lat->label_count, T = lat->length;
  const uint64_t side = (uint64_t)L + 1;
  const double* M = lat->transitions;
  lat->log_z = 0.0;
  if (T == 0) return;
  double* a = lat->alpha;
  const double* psi = lat->state;
  double sum = 0.0;
  for (uint32_t j = 0; j < L; j++) {
    // Row L holds the start transitions. With start entries 1, 1 and potentials 1, 2 the sum is 3,
    // the scale 1/3 and the scaled row 1/3, 2/3.
    a[j] = M[L * side + j] * psi[j];
    sum += a[j];
  }
  lat->scale[0] = inverse_or_one(sum);
  for (uint32_t j = 0; j < L; j++) a[j] *= lat->scale[0];
  for (uint32_t t = 1; t < T; t++) {
    const double* prev = lat->alpha + (uint64_t)(t - 1) * L;
    double* cur = lat->alpha + (uint64_t)t * L;
    const double* p = psi + (uint64_t)t * L;
    sum = 0.0;
    for (uint32_t j = 0; j < L; j++) {
      double v = 0.0;
      for (uint32_t i = 0; i < L; i++) v += prev[i] * M[i * side + j];
      // The state potential does not depend on the previous label i, so it is multiplied in once
      // after the sum over i.
      cur[j] = v * p[j];
      sum += cur[j];
    }
    // If no label is reachable here, the row stays 0 and so do all later ones; scale 1 avoids a
    // division by 0 and adds log 1 = 0 to log Z.
    lat->scale[t] = inverse_or_one(sum);
    for (uint32_t j = 0; j < L; j++) cur[j] *= lat->scale[t];
  }
  const double* last = lat->alpha + (uint64_t)(T - 1) * L;
  sum = 0.0;
  for (uint32_t i = 0; i < L; i++) sum += last[i] * M[i * side + L];
  lat->scale[T] = inverse_or_one(sum);
  double log_z = 0.0;
  // Each factor is the reciprocal of one raw sum, and the product of those sums is Z. Raw sums 3
  // and 2 give factors 1/3 and 1/2, hence log Z = log 6.
  for (uint32_t t = 0; t <= T; t++) log_z -= log(lat->scale[t]);
  lat->log_z = log_z;
}

void backward_crf_lattice(crf_lattice* lat) {
  const uint32_t L = lat->label_count, T = lat->length;
  const uint64_t side = (uint64_t)L + 1;
  const double* M = lat->transitions;
  if (T == 0) return;
  double* last = lat->beta + (uint64_t)(T - 1) * L;
  // Beta reuses the forward factors instead of its own sums; the marginal functions depend on this
  // to cancel the scaling exactly.
  for (uint32_t i = 0; i < L; i++) last[i] = lat->scale[T - 1] * M[i * side + L];
  // The test comes before the decrement, so the unsigned t runs from T-2 down to 0 and the body is
  // skipped for T = 1.
  for (uint32_t t = T - 1; t-- > 0;) {
    double* cur = lat->beta + (uint64_t)t * L;
    const double* next = lat->beta + (uint64_t)(t + 1) * L;
    const double* p = lat->state + (uint64_t)(t + 1) * L;
    for (uint32_t i = 0; i < L; i++) {
      double v = 0.0;
      for (uint32_t j = 0; j < L; j++) v += M[i * side + j] * p[j] * next[j];
      cur[i] = lat->scale[t] * v;
    }
  }
}

double marginal_crf_lattice(const crf_lattice* lat, uint32_t t, uint32_t i) {
  uint64_t at = (uint64_t)t * lat->label_count + i;
  // Alpha and beta both contain s[t], so one is divided out; neither contains s[T], so it is
  // multiplied in. For one label and one position with start 3, state 2 and end 5: s = 1/6 and
  // 1/5, alpha 1, beta 5/6, and the result is 5/6 x 1/5 x 6 = 1.
  return lat->alpha[at] * lat->beta[at] * lat->scale[lat->length] / lat->scale[t];
}

double pair_marginal_crf_lattice(const crf_lattice* lat, uint32_t t, uint32_t i, uint32_t j) {
  const uint64_t L = lat->label_count;
  // Alpha at t carries s[0] to s[t] and beta at t+1 carries s[t+1] to s[T-1], so with s[T] each
  // factor occurs once and nothing is divided out. t + 1 must be below the length.
  return lat->alpha[t * L + i] * lat->transitions[i * (L + 1) + j] * lat->state[(t + 1) * L + j] *
         lat->beta[(t + 1) * L + j] * lat->scale[lat->length];
}

double path_log_probability_crf_lattice(const crf_lattice* lat) {
  const uint32_t T = lat->length;
  const uint64_t L = lat->label_count, side = L + 1;
  const double* M = lat->transitions;
  if (T == 0) return -lat->log_z;
  const uint32_t* y = lat->path;
  // Dividing alpha at position 0 by its scale gives back start transition times state potential;
  // likewise the last beta over its scale, below, is the plain end transition.
  double v = log(lat->alpha[y[0]]) - log(lat->scale[0]);
  for (uint32_t t = 1; t < T; t++) v += log(M[y[t - 1] * side + y[t]]) + log(lat->state[t * L + y[t]]);
  v += log(lat->beta[(T - 1) * L + y[T - 1]]) - log(lat->scale[T - 1]);
  return v - lat->log_z;
}

double viterbi_crf_lattice(crf_lattice* lat) {
  const uint32_t L = lat->label_count, T = lat->length;
  const uint64_t side = (uint64_t)L + 1;
  const double* M = lat->transitions;
  if (T == 0 || L == 0) return 0.0;
  // delta lives in alpha: the decoding side has no use for the forward scores.
  double* delta = lat->alpha;
  const double* phi = lat->state;
  for (uint32_t j = 0; j < L; j++) delta[j] = M[L * side + j] + phi[j];
  for (uint32_t t = 1; t < T; t++) {
    const double* prev = delta + (uint64_t)(t - 1) * L;
    double* cur = delta + (uint64_t)t * L;
    uint32_t* back = lat->back + (uint64_t)t * L;
    const double* p = phi + (uint64_t)t * L;
    for (uint32_t j = 0; j < L; j++) {
      double best;
      // Records the best previous label for j at t. Row 0 of back has no predecessor and is
      // neither written nor read.
      back[j] = first_max(L, [&](uint32_t k) { return prev[k] + M[k * side + j]; }, &best);
      cur[j] = best + p[j];
    }
  }
  const double* last = delta + (uint64_t)(T - 1) * L;
  double best;
  // The end transitions take part in the choice of the last label, so it can differ from the label
  // with the largest delta.
  lat->path[T - 1] = first_max(L, [&](uint32_t j) { return last[j] + M[j * side + L]; }, &best);
  // Goes from the end to the start because each label is found through the back-pointer of the one
  // after it.
  for (uint32_t t = T - 1; t > 0; t--) lat->path[t - 1] = lat->back[(uint64_t)t * L + lat->path[t]];
  return best;
}

double classify_crf_lattice(crf_lattice* lat) {
  const uint32_t L = lat->label_count, T = lat->length;
  const uint64_t side = (uint64_t)L + 1;
  const double* M = lat->transitions;
  if (T == 0 || L == 0) return 0.0;
  double* phi = lat->state;
  double top;
  first_max(L, [&](uint32_t j) { return phi[j]; }, &top);
  // One position: a[j] = exp(M[L][j]) exp(phi[j] - top), scaled to sum 1.
  double* a = lat->alpha;
  double sum = 0.0;
  for (uint32_t j = 0; j < L; j++) {
    // Subtracting the largest score keeps the second exponential at most 1: scores 1000 and 998
    // become exp(0) and exp(-2) instead of overflowing. The shift cancels in the normalised a and
    // is added back in log Z.
    a[j] = exp(M[L * side + j]) * exp(phi[j] - top);
    sum += a[j];
  }
  double s0 = inverse_or_one(sum);
  double end_sum = 0.0;
  for (uint32_t j = 0; j < L; j++) {
    a[j] *= s0;
    end_sum += a[j] * exp(M[j * side + L]);
  }
  double s1 = inverse_or_one(end_sum);
  double best;
  // The choice looks at a alone, so end transitions influence the returned log-probability but not
  // which label wins.
  uint32_t arg = first_max(L, [&](uint32_t j) { return a[j]; }, &best);
  lat->scale[0] = s0;
  lat->log_z = -log(s0) - log(s1) + top;
  for (uint32_t t = 0; t < T; t++) lat->path[t] = arg;
  // P(arg) = alpha[0][arg] x exp(M[arg][L]) x s[1].
  return log(a[arg] * exp(M[arg * side + L]) * s1);
}

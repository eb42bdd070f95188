// SGD training of a CRF trainer with a calibrated rate.
#include "crf/crf/crf_sgd.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "memory/mem/mem.h"
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_objective.h"
#include "crf/crf/crf_sequence_terms.h"
#include "crf/crf/crf_template.h"
#include "crf/crf/crf_trainer.h"

namespace {

constexpr const char* SGD_FAILURE = "SGD optimization failure.";
// The stopping test compares an epoch's objective with the one this many epochs earlier.
constexpr uint32_t SGD_PERIOD = 10;
constexpr double SGD_EPSILON = 0.000001;
constexpr uint32_t DEFAULT_EPOCHS = 100000000;
constexpr uint32_t CALIBRATION_SAMPLE = 1000;
// Calibration ends after this many rates that beat the starting value, or after CALIBRATION_TRIALS
// trials if they come first.
constexpr uint32_t CALIBRATION_CANDIDATES = 10;
constexpr uint32_t CALIBRATION_TRIALS = 30;
constexpr double INITIAL_RATE = 0.1;

// Set before concurrent use, by tests that need a known order.
uint32_t fixed_seed = 0;

// A 64-bit linear congruential generator whose high bits serve as 31-bit draws.
struct shuffle_random {
  uint64_t state;
  uint32_t next() {
    // The product wraps modulo 2^64, which is the generator's modulus; shifting by 33 keeps the
    // top 31 bits.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (uint32_t)(state >> 33);
  }
};

// Clears the stored vector and its squared norm.
void clear_weights(crf_trainer* t) {
  if (t->weights && t->feature_count) memset(t->weights, 0, (uint64_t)t->feature_count * sizeof(double));
  // The norm is carried forward by increments in sgd_crf, so it has to be reset together with the
  // weights it describes.
  t->sgd_norm = 0.0;
}

// Room for L saved scores in the classification mode; nullptr otherwise (and
// then no failure).
double* saved_scores(const crf_trainer* t) {
  return t->classification ? (double*)alloc_zeroed_mem((uint64_t)(t->label_count ? t->label_count : 1) * 8) : nullptr;
}

uint32_t* identity_permutation(uint32_t n) {
  uint32_t* p = (uint32_t*)alloc_mem((uint64_t)(n ? n : 1) * sizeof(uint32_t));
  if (p)
    for (uint32_t i = 0; i < n; i++) p[i] = i;
  return p;
}

}  // namespace

void set_seed_sgd_crf(uint32_t seed) { fixed_seed = seed; }

void shuffle_crf(uint32_t* permutation, uint32_t n) {
  if (n == 0) return;
  // Seed 0 means the clock. With a fixed seed each call restarts the generator and makes the same
  // swaps, applied to whatever order the array has by then.
  shuffle_random r = {fixed_seed ? fixed_seed : (uint64_t)time(nullptr)};
  for (uint32_t i = 0; i < n; i++) {
    uint32_t j = r.next() % n;
    // Entries are only ever swapped, so the array keeps its contents whatever is drawn.
    uint32_t v = permutation[i];
    permutation[i] = permutation[j];
    permutation[j] = v;
  }
}

// ---- settings

crf_sgd_settings* new_crf_sgd_settings(void) { return (crf_sgd_settings*)alloc_zeroed_mem(sizeof(crf_sgd_settings)); }
uint32_t get_kind_crf_sgd_settings(const crf_sgd_settings* s) { return s->kind; }
void set_kind_crf_sgd_settings(crf_sgd_settings* s, uint32_t kind) { s->kind = kind; }
double get_epsilon_crf_sgd_settings(const crf_sgd_settings* s) { return s->epsilon; }
uint32_t get_epochs_crf_sgd_settings(const crf_sgd_settings* s) { return s->epochs; }
uint32_t get_min_frequency_crf_sgd_settings(const crf_sgd_settings* s) { return s->min_frequency; }
void set_epsilon_crf_sgd_settings(crf_sgd_settings* s, double epsilon) { s->epsilon = epsilon; }
void set_min_frequency_crf_sgd_settings(crf_sgd_settings* s, uint32_t n) { s->min_frequency = n; }
void set_epochs_crf_sgd_settings(crf_sgd_settings* s, uint32_t n) { s->epochs = n; }
void free_crf_sgd_settings(crf_sgd_settings* s) { free_mem(s); }

// ---- the optimizer

int32_t sgd_crf(crf_trainer* t, uint32_t* permutation, uint32_t n, double t0, double lambda, uint32_t epochs,
                int32_t calibration, uint32_t period, double epsilon, double* objective) {
  // The effective weights are scale * w, with scale = decay * projection. Shrinking all weights at
  // each step is then one multiplication instead of a pass over F entries, and an update touches
  // only the features of the current sequence.
  const uint32_t F = t->feature_count, L = t->label_count;
  double* w = t->weights;
  if (period == 0) period = 1;
  double* best_vector = calibration ? nullptr : (double*)alloc_zeroed_mem((uint64_t)(F ? F : 1) * sizeof(double));
  double* past = calibration ? nullptr : (double*)alloc_zeroed_mem((uint64_t)period * sizeof(double));
  double* saved = saved_scores(t);
  double* marginals = t->label_scratch;
  if ((!calibration && (!best_vector || !past)) || (t->classification && !saved) || !w || !marginals ||
      !t->lattice || !t->potentials) {
    free_mem(best_vector);
    free_mem(past);
    free_mem(saved);
    if (objective) *objective = 0.0;
    return -1;
  }
  const double* priors = F >= L ? w + F - L : nullptr;
  double steps = 0.0, decay = 1.0, projection = 1.0, scale = 1.0;
  // Low enough for the first ordinary epoch value to replace it.
  double best = -1e300, last = 0.0;
  int32_t status = 0;
  // The norm is the squared length of the stored w, without the scale, and lives in the trainer
  // across calls.
  double& norm = t->sgd_norm;
  for (uint32_t e = 1; e <= epochs; e++) {
    // Calibration keeps the order fixed, so that each candidate rate sees the same sequences in
    // the same order.
    if (!calibration) shuffle_crf(permutation, n);
    double total = 0.0;
    for (uint32_t i = 0; i < n; i++) {
      const crf_sequence* s = get_sequence_crf_trainer(t, permutation[i]);
      // A sequence that cannot be scored (no tokens, an unlabeled one) is passed over.
      if (!s || !s->item_count) continue;
      bool scorable = true;
      for (uint32_t p = 0; p < s->item_count; p++) scorable = scorable && s->items[p].label < L;
      if (!scorable) continue;
      // lambda * eta equals 1 / (t0 + steps). With lambda = 0.01 and t0 = 1000 the first step has
      // eta = 0.1 and multiplies decay by 0.999.
      const double eta = 1.0 / (lambda * (t0 + steps));
      decay *= 1.0 - lambda * eta;
      scale = decay * projection;
      // Updates go into the unscaled w, so they are divided by the scale; a change of gain * d in
      // w moves the effective weight by eta * d.
      const double gain = eta / scale;
      t->sgd_gain = gain;
      // Both the scale and the weights changed since the last sequence, so the potentials have to
      // be rebuilt before scoring.
      make_potentials_crf(t, w, scale);
      if (!score_sequence_crf(t, t->lattice, s, w, scale, priors, saved)) continue;
      total += sequence_log_likelihood_crf(t, t->lattice, saved);
      auto change = [w, &norm](uint32_t f, double delta) {
        const double old = w[f];
        w[f] = old + delta;
        // This is (old + delta)^2 - old^2: from 3 to 4 the norm grows by 1 * (6 + 1) = 7. It
        // spares a pass over all weights.
        norm += delta * (2.0 * old + delta);
      };
      // The expected counts are read from the lattice and the potentials, both computed before
      // this step, so changing w during the walk does not alter them.
      crf_terms::for_each_expectation(t, t->lattice, s, marginals,
                                      [&change, gain](uint32_t f, double e) { change(f, -gain * e); });
      crf_terms::for_each_observation(t, s, [&change, gain](uint32_t f, double v) { change(f, gain * v); });
      // The running sum of changes may round below the true value, never below 0.
      if (norm < 0.0) norm = 0.0;
      const double effective = lambda * norm * scale * scale;
      // The test is on lambda times the squared length of the effective weights; a value of 4 sets
      // projection to 0.5. It takes effect when the scale is next computed from decay and
      // projection.
      if (effective > 1.0) projection = 1.0 / sqrt(effective);
      steps += 1.0;
    }
    if (!isfinite(total)) {
      status = -1;
      break;
    }
    // A tiny scale would make eta / scale huge. Folding it into w, and its square into the norm,
    // keeps the effective weights the same while the scale returns to 1.
    if (scale < 1e-20) {
      for (uint32_t f = 0; f < F; f++) w[f] *= scale;
      norm *= scale * scale;
      decay = projection = scale = 1.0;
    }
    // The penalty uses the effective weights. When lambda is 1 / n it comes to half their squared
    // length.
    const double value = total - n * (lambda / 2.0) * scale * scale * norm;
    last = value;
    if (calibration) continue;
    if (value > best) {
      best = value;
      for (uint32_t f = 0; f < F; f++) best_vector[f] = scale * w[f];
    }
    // The history is a ring: with period 10, epoch 11 lands on slot 0, which still holds epoch 1's
    // value and is read before being overwritten.
    const uint32_t k = (e - 1) % period;
    // Log-likelihoods are negative, so a rise from -110 to -100 gives -10 / -100 = 0.1, a positive
    // improvement. During the first period epochs the value is epsilon itself, which never stops
    // the run.
    const double improvement = e > period ? (past[k] - value) / value : epsilon;
    past[k] = value;
    fprintf(stderr, "log likelihood: %f\n", value);
    if (improvement < epsilon) break;
  }
  // This also runs after a non-finite epoch, so the trainer keeps the best epoch completed, or
  // zeros if there was none. The norm is summed again to match the replaced weights.
  if (!calibration) {
    // The best epoch's effective weights, with scale 1.
    double sum = 0.0;
    for (uint32_t f = 0; f < F; f++) {
      w[f] = best_vector[f];
      sum += w[f] * w[f];
    }
    norm = sum;
  }
  if (objective) *objective = calibration ? last : best;
  free_mem(best_vector);
  free_mem(past);
  free_mem(saved);
  return status;
}

double calibrate_sgd_crf(crf_trainer* t, double lambda) {
  const uint32_t N = t->sequence_count;
  uint32_t* permutation = identity_permutation(N);
  double* saved = saved_scores(t);
  if (!permutation || (t->classification && !saved) || !t->weights || !t->potentials || !t->lattice) {
    free_mem(permutation);
    free_mem(saved);
    // Without the memory or parts to calibrate, the result is the t0 that belongs to the initial
    // rate.
    return 1.0 / (lambda * INITIAL_RATE);
  }
  shuffle_crf(permutation, N);
  clear_weights(t);
  make_potentials_crf(t, t->weights, 1.0);
  const uint32_t m = N < CALIBRATION_SAMPLE ? N : CALIBRATION_SAMPLE;
  const double* priors = t->feature_count >= t->label_count ? t->weights + t->feature_count - t->label_count : nullptr;
  // The baseline is the log-likelihood of the sample at zero weights; a rate counts as a candidate
  // only if one epoch ends above it.
  double initial = 0.0;
  for (uint32_t i = 0; i < m; i++) {
    const crf_sequence* s = get_sequence_crf_trainer(t, permutation[i]);
    if (s && score_sequence_crf(t, t->lattice, s, t->weights, 1.0, priors, saved))
      initial += sequence_log_likelihood_crf(t, t->lattice, saved);
  }
  initial -= lambda / 2.0 * t->sgd_norm * N;
  double eta = INITIAL_RATE, best_eta = INITIAL_RATE, best = -1e300;
  uint32_t candidates = CALIBRATION_CANDIDATES;
  bool increasing = true;
  // The rate doubles from 0.1 while trials beat the baseline. If 0.1 and 0.2 do and 0.4 does not,
  // the search moves to 0.05 and halves from there, with eight candidates left to find.
  for (uint32_t trial = 0; trial < CALIBRATION_TRIALS && candidates > 0; trial++) {
    clear_weights(t);
    double value = 0.0;
    // Passing 1 / (lambda * eta) as t0 makes the first step's rate exactly eta.
    sgd_crf(t, permutation, m, 1.0 / (lambda * eta), lambda, 1, 1, 1, 0.0, &value);
    bool switched = false;
    if (isfinite(value) && value > initial) {
      candidates--;
      if (value > best) {
        best = value;
        best_eta = eta;
      }
      if (increasing) eta *= 2.0;
    } else {
      fprintf(stderr, "getting worse:%f\n", value);
      if (increasing) {
        increasing = false;
        eta = 0.05;
        // Keeps 0.05 from being halved before it has been tried.
        switched = true;
      }
    }
    if (!increasing && !switched && candidates > 0) eta /= 2.0;
  }
  free_mem(permutation);
  free_mem(saved);
  return 1.0 / (lambda * best_eta);
}

// ---- runs

crf_sgd_run* prepare_sgd_crf(crf_list* sequences, void* ignored, crf_list* templates,
                             const crf_sgd_settings* settings, crf_trainer* trainer) {
  if (!settings || !trainer) return nullptr;
  bool ok = fill_and_index_crf_trainer(sequences, templates, settings->min_frequency, trainer) &&
            alloc_potentials_crf_trainer(trainer);
  crf_sgd_run* run = ok ? (crf_sgd_run*)alloc_zeroed_mem(sizeof(crf_sgd_run)) : nullptr;
  const uint32_t N = trainer->sequence_count;
  uint32_t* permutation = run ? identity_permutation(N) : nullptr;
  // A null permutation covers a failed fill and a failed run allocation too, so this one exit
  // serves all three cases.
  if (!permutation) {
    free_mem(run);
    return nullptr;
  }
  run->kind = 1;
  run->n = N;
  run->lambda = N ? 1.0 / N : 0.0;
  run->t0 = N ? calibrate_sgd_crf(trainer, run->lambda) : 0.0;
  shuffle_crf(permutation, N);
  run->permutation = permutation;
  // Calibration leaves the weights of its last trial behind; training has to start from zero.
  clear_weights(trainer);
  run->epochs = settings->epochs;
  run->epsilon = settings->epsilon;
  run->period = SGD_PERIOD;
  run->trainer = trainer;
  return run;
}

crf_model* run_sgd_crf(crf_sgd_run* run, crf_train_result* result) {
  if (!run || !run->trainer) return nullptr;
  crf_trainer* t = run->trainer;
  // A run without sequences keeps this status and is reported as a failure, though a model is
  // still made from the trainer.
  int32_t status = -1;
  if (t->sequence_count && run->permutation) {
    double objective;
    status = sgd_crf(t, run->permutation, run->n, run->t0, run->lambda, run->epochs, 0, run->period, run->epsilon,
                     &objective);
  }
  set_outcome_crf_train_result(result, status < 0 ? 1 : 0, SGD_FAILURE);
  crf_model* m = new_crf_model_from_trainer(t);
  if (result) result->model = m;
  return m;
}

int32_t train_sgd_crf(crf_trainer* t) {
  const uint32_t N = t->sequence_count;
  if (!N) return -1;
  if (!alloc_lattice_crf_trainer(t, t->longest) || !alloc_label_scratch_crf_trainer(t) ||
      !alloc_potentials_crf_trainer(t) || !t->weights)
    return -1;
  const double lambda = 1.0 / N;
  const double t0 = calibrate_sgd_crf(t, lambda);
  uint32_t* permutation = identity_permutation(N);
  if (!permutation) return -1;
  shuffle_crf(permutation, N);
  clear_weights(t);
  const uint32_t epochs = t->settings.sgd_epochs ? t->settings.sgd_epochs : DEFAULT_EPOCHS;
  double objective;
  int32_t status = sgd_crf(t, permutation, N, t0, lambda, epochs, 0, SGD_PERIOD, SGD_EPSILON, &objective);
  free_mem(permutation);
  return status;
}

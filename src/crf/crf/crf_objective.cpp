// The CRF objective and its gradient, evaluated on several threads.
#include "crf/crf/crf_objective.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_lattice.h"
#include "crf/crf/crf_sequence_terms.h"
#include "crf/crf/crf_template.h"
#include "crf/crf/crf_trainer.h"
#include "base/runtime/clock.h"
#include "threads/sync/mutex_cond.h"
#include "threads/thread/thread.h"

void share_crf_threads(uint32_t n, uint32_t k, uint32_t j, uint32_t* first, uint32_t* count) {
  // Dividing by k below needs this case taken out first; zero threads get an empty share.
  if (k == 0) {
    *first = *count = 0;
    return;
  }
  const uint32_t q = n / k, r = n % k;
  // The first r shares take the remainder, one sequence each. For 10 over 4, q = 2 and r = 2:
  // shares 0 and 1 hold three from 0 and 3, shares 2 and 3 hold two from 6 and 8, so the ranges
  // meet without gap or overlap.
  if (j < r) {
    *first = j * (q + 1);
    *count = q + 1;
  } else {
    *first = r + j * q;
    *count = q;
  }
}

// The matrix has L + 1 rows and columns. Row L holds the start weights by destination label,
// column L the end weights by source label, and the L x L block the label transitions. Cells are
// filled with plain scaled weights first, so a cell no feature names keeps 0 and becomes exp(0) =
// 1.
void make_potentials_crf(crf_trainer* t, const double* x, double scale) {
  const uint32_t L = t->label_count;
  const uint64_t side = (uint64_t)L + 1;
  double* M = t->potentials;
  memset(M, 0, side * side * sizeof(double));
  for (uint32_t k = 0; k < t->start.count; k++) {
    uint32_t f = t->start.ids[k];
    M[L * side + t->destinations[f]] = scale * x[f];
  }
  for (uint32_t i = 0; t->outgoing && i < L; i++)
    for (uint32_t k = 0; k < t->outgoing[i].count; k++) {
      uint32_t f = t->outgoing[i].ids[k];
      M[i * side + t->destinations[f]] = scale * x[f];
    }
  for (uint32_t k = 0; k < t->end.count; k++) {
    uint32_t f = t->end.ids[k];
    M[t->sources[f] * side + L] = scale * x[f];
  }
  for (uint64_t i = 0; i < side * side; i++) M[i] = exp(M[i]);
}

bool score_sequence_crf(const crf_trainer* t, crf_lattice* lat, const crf_sequence* s, const double* x,
                        double scale, const double* priors, double* saved) {
  const uint32_t L = t->label_count, T = s->item_count, A = t->attribute_count;
  if (T == 0 || L == 0) return false;
  // Labels are checked before the lattice is resized, because the path copied from them later
  // indexes arrays of L entries, such as the saved scores.
  for (uint32_t p = 0; p < T; p++)
    if (s->items[p].label >= L) return false;
  if (!set_length_crf_lattice(lat, T)) return false;
  lat->transitions = t->potentials;
  for (uint32_t p = 0; p < T; p++) lat->path[p] = s->items[p].label;
  // The lattice is reused from sequence to sequence and the scores below are accumulated with +=,
  // so the old ones have to be cleared.
  memset(lat->state, 0, (uint64_t)T * L * sizeof(double));
  for (uint32_t p = 0; p < T; p++) {
    double* row = lat->state + (uint64_t)p * L;
    const crf_item* item = &s->items[p];
    for (uint32_t a = 0; a < item->attribute_count; a++) {
      const uint32_t id = item->attributes[a].id;
      // Ids from A upwards have no entry in state_lists and contribute no score;
      // for_each_expectation passes over them in the same way.
      if (id >= A) continue;
      const double v = scale * item->attributes[a].value;
      const crf_id_list& l = t->state_lists[id];
      for (uint32_t k = 0; k < l.count; k++) {
        uint32_t f = l.ids[k];
        row[t->destinations[f]] += v * x[f];
      }
    }
  }
  if (t->classification) {
    // Position 0 alone is scored: its scores, with the priors, normalised by
    // their maximum; the copy gives the log-softmax of the reference label.
    double* row = lat->state;
    if (t->label_prior && priors)
      for (uint32_t i = 0; i < L; i++) row[i] += priors[i];
    // After the maximum is subtracted the largest score is 0, so no exponential exceeds 1. Scores
    // 700, 710 and 705 become -10, 0 and -5. The copy has to be taken here, before the lattice is
    // exponentiated in place of the log scores.
    double top = row[0];
    for (uint32_t i = 1; i < L; i++) top = row[i] > top ? row[i] : top;
    for (uint32_t i = 0; i < L; i++) row[i] -= top;
    if (saved) memcpy(saved, row, L * sizeof(double));
  }
  exponentiate_crf_lattice(lat, nullptr);
  forward_crf_lattice(lat);
  backward_crf_lattice(lat);
  return true;
}

double sequence_log_likelihood_crf(const crf_trainer* t, const crf_lattice* lat, const double* saved) {
  // The saved entry is the reference label's score before exponentiation, and the log of the scale
  // factor at position 0 supplies the normalisation. The saved scores must come from the same
  // score_sequence_crf call as the lattice.
  if (t->classification) return log(lat->scale[0]) + saved[lat->path[0]];
  return path_log_probability_crf_lattice(lat);
}

// The total is a log-likelihood, to be maximised, so the penalty is subtracted here and turns
// positive when evaluate_at negates the result. With kappa = 0.01 and x = (1, 2), g gains (0.01,
// 0.02) and the total loses 0.025.
double regularize_crf(const crf_trainer* t, const double* x, double* g, double total) {
  const double kappa = t->objective->coefficient;
  double norm = 0.0;
  for (uint32_t f = 0; f < t->feature_count; f++) {
    g[f] += kappa * x[f];
    norm += x[f] * x[f];
  }
  return total - kappa / 2.0 * norm;
}

int32_t prepare_evaluation_crf(crf_trainer* t) {
  if (!alloc_lattice_crf_trainer(t, t->longest) || !alloc_label_scratch_crf_trainer(t)) return 0;
  // Objective terms and potentials are created once and reused by later evaluations, while the
  // lattice and scratch requests are made on each call.
  if (!t->objective && !alloc_objective_crf_trainer(t)) return 0;
  if (!t->potentials && !alloc_potentials_crf_trainer(t)) return 0;
  t->lattice->transitions = t->potentials;
  return 1;
}

// ---- evaluation over sequences

namespace {

// One share of the sequences and what evaluating it needs of its own.
struct crf_worker {
  crf_trainer* trainer;   // shared, read only
  const double* x;
  uint32_t first;
  uint32_t count;
  // In evaluate_sequences a null lattice marks a share without parts of its own, which the calling
  // thread must evaluate.
  crf_lattice* lattice;
  double* marginals;      // L
  double* saved;          // L, classification mode only
  crf_objective terms;    // gradient: the caller's array, or the thread's own
  double total;           // log-likelihood
  int32_t nans;
  uint32_t report;        // print the thread's line
  // Stays null when the share did not get a thread; only a non-null handle is joined and freed.
  pthread_t* thread;
};

void run_share(crf_worker* w) {
  const crf_trainer* t = w->trainer;
  // The priors are the last L weights. With fewer features than labels the unsigned offset would
  // wrap, so null is passed instead.
  const double* priors = t->feature_count >= t->label_count ? w->x + t->feature_count - t->label_count : nullptr;
  double* g = w->terms.gradient;
  for (uint32_t n = w->first; n < w->first + w->count; n++) {
    const crf_sequence* s = get_sequence_crf_trainer(t, n);
    // An empty sequence is passed over without counting as a NaN.
    if (!s || s->item_count == 0) continue;
    if (!score_sequence_crf(t, w->lattice, s, w->x, 1.0, priors, w->saved)) {
      w->nans++;
      continue;
    }
    double ll = sequence_log_likelihood_crf(t, w->lattice, w->saved);
    // The check comes before anything is added, so one non-finite sequence cannot spoil the total
    // or the gradient of the whole share.
    if (!isfinite(ll)) {
      w->nans++;
      continue;
    }
    w->total += ll;
    crf_terms::for_each_expectation(t, w->lattice, s, w->marginals, [g](uint32_t f, double e) { g[f] += e; });
  }
}

void* share_thread(void* arg) {
  crf_worker* w = (crf_worker*)arg;
  double start = get_time_seconds();
  run_share(w);
  fprintf(stderr, "time spent for thread:%u,number of nans:%d\n", (uint32_t)(get_time_seconds() - start), w->nans);
  return nullptr;
}

// Only the saved scores belong to a worker in every case; the rest is freed when own is set, since
// otherwise it belongs to the trainer or the caller. Resetting saved to null lets
// evaluate_sequences call this again for a share that already went through run_on_callers_parts.
void free_worker_parts(crf_worker* w, bool own) {
  free_mem(w->saved);
  w->saved = nullptr;
  if (!own) return;
  free_crf_lattice(w->lattice);
  free_mem(w->marginals);
  free_mem(w->terms.gradient);
}

// Room for position 0's scores in the classification mode; false when no memory.
bool make_saved(crf_worker* w) {
  const crf_trainer* t = w->trainer;
  if (!t->classification) return true;
  w->saved = (double*)alloc_zeroed_mem((uint64_t)(t->label_count ? t->label_count : 1) * sizeof(double));
  return w->saved != nullptr;
}

// A thread's own lattice, marginals and zeroed gradient; false when no memory.
bool make_own_parts(crf_worker* w) {
  const crf_trainer* t = w->trainer;
  w->lattice = new_crf_lattice(t->label_count, t->longest);
  w->marginals = (double*)alloc_zeroed_mem((uint64_t)(t->label_count ? t->label_count : 1) * sizeof(double));
  w->terms.gradient =
      (double*)alloc_zeroed_mem((uint64_t)(t->feature_count ? t->feature_count : 1) * sizeof(double));
  // On failure some parts may already exist; the caller releases them with free_worker_parts.
  if (!w->lattice || !w->marginals || !w->terms.gradient || !make_saved(w)) return false;
  // The threads share one potential matrix by pointer. It is complete before the first thread
  // starts and is only read during the evaluation.
  w->lattice->transitions = t->potentials;
  return true;
}

// Evaluates the worker's share on the caller's thread with the trainer's
// lattice and label scratch, straight into g.
void run_on_callers_parts(crf_worker* w, double* g) {
  w->lattice = w->trainer->lattice;
  w->marginals = w->trainer->label_scratch;
  w->terms.gradient = g;
  if (make_saved(w)) run_share(w);
  free_worker_parts(w, false);
  // Clearing the lattice tells evaluate_sequences that this share's counts are already in g, so it
  // neither adds g to itself nor frees the trainer's parts.
  w->lattice = nullptr;
  w->marginals = nullptr;
  w->terms.gradient = nullptr;
}

// Adds the expected counts of sequences first .. first + count - 1 at x into
// g on up to threads threads; returns their log-likelihood sum, the NaNs to
// *nans and the threads used to *used.
double evaluate_sequences(crf_trainer* t, const double* x, double* g, uint32_t first, uint32_t count,
                          uint32_t threads, int32_t* nans, uint32_t* used) {
  uint32_t k = threads < 1 ? 1 : threads;
  // No thread is started without a sequence to work on. With count 0, k becomes 0 and the
  // single-thread path below runs over an empty range.
  if (k > count) k = count;
  *nans = 0;
  *used = k;
  if (k <= 1) {
    crf_worker w = {};
    w.trainer = t;
    w.x = x;
    w.first = first;
    w.count = count;
    run_on_callers_parts(&w, g);
    *nans = w.nans;
    return w.total;
  }
  crf_worker* workers = (crf_worker*)alloc_zeroed_mem((uint64_t)k * sizeof(crf_worker));
  if (!workers) return 0.0;
  for (uint32_t j = 0; j < k; j++) {
    crf_worker* w = &workers[j];
    w->trainer = t;
    w->x = x;
    share_crf_threads(count, k, j, &w->first, &w->count);
    // The shares are computed from 0 and then moved to the start of the requested range.
    w->first += first;
    if (!make_own_parts(w)) {
      free_worker_parts(w, true);
      w->lattice = nullptr;
      continue;
    }
    w->thread = start_thread(share_thread, w);
    // If no thread starts, the share runs at once on this thread but with its own parts, so it is
    // merged below like the others.
    if (!w->thread) share_thread(w);
  }
  double total = 0.0;
  for (uint32_t j = 0; j < k; j++) {
    crf_worker* w = &workers[j];
    if (w->thread) {
      // The worker's total and gradient may be read only after the join. Merging on this thread
      // alone means that g needs no lock.
      join_thread(w->thread);
      free_mem(w->thread);
    }
    // A share that could not have parts of its own is evaluated here.
    if (!w->lattice) run_on_callers_parts(w, g);
    total += w->total;
    *nans += w->nans;
    if (w->lattice)
      for (uint32_t f = 0; f < t->feature_count; f++) g[f] += w->terms.gradient[f];
    free_worker_parts(w, w->lattice != nullptr);
  }
  free_mem(workers);
  return total;
}

// f and g at x over all sequences; the regularizer applies when the trainer's
// flag is set and (unless always) the trainer is no slave. A slave's result
// is the log-likelihood itself.
double evaluate_at(crf_trainer* t, const double* x, double* g, uint32_t threads, bool regularize_always) {
  const uint32_t F = t->feature_count;
  double start = get_time_seconds();
  // Starting from the negated observed counts lets the workers simply add expected counts, which
  // leaves E_model - E_data.
  for (uint32_t f = 0; f < F; f++) g[f] = -t->frequencies[f];
  if (!prepare_evaluation_crf(t)) return 0.0;
  t->objective->gradient = g;
  make_potentials_crf(t, x, 1.0);
  int32_t nans;
  uint32_t used;
  double total = evaluate_sequences(t, x, g, 0, t->sequence_count, threads, &nans, &used);
  const bool slave = t->settings.distributed && !t->settings.master;
  if (t->objective->l2 && (regularize_always || !slave)) total = regularize_crf(t, x, g, total);
  uint32_t seconds = (uint32_t)(get_time_seconds() - start);
  if (used <= 1)
    fprintf(stderr, "time spent for lbfgs_eval_mthreads:%u, number of nans:%d\n", seconds, nans);
  else
    fprintf(stderr, "time spent for lbfgs_eval_mthreads:%u\n", seconds);
  // A log-likelihood of -10 with a penalty of 0.5 gives a total of -10.5 and returns 10.5, the
  // value to minimise.
  return slave && !regularize_always ? total : -total;
}

}  // namespace

double evaluate_crf_mthreads(void* instance, const double* x, double* g, int n, double step) {
  crf_trainer* t = (crf_trainer*)instance;
  lock_mutex_cond(t->mutex);
  double f = evaluate_at(t, x, g, t->settings.threads, false);
  unlock_mutex_cond(t->mutex);
  return f;
}

int32_t evaluate_crf_trainer(crf_trainer* t, const double* x, double* f, double* g) {
  lock_mutex_cond(t->mutex);
  uint32_t threads = t->host_threads < 1 ? 1 : t->host_threads;
  // With more than one host thread the regularizer and the negation apply even to a slave; with
  // one thread a slave still gets its plain log-likelihood.
  double value = evaluate_at(t, x, g, threads, threads > 1);
  unlock_mutex_cond(t->mutex);
  if (f) *f = value;
  return 0;
}

double evaluate_share_crf(crf_trainer* t, const double* x, double* g, uint32_t first, uint32_t count) {
  lock_mutex_cond(t->mutex);
  for (uint32_t f = 0; f < t->feature_count; f++) g[f] = -t->frequencies[f];
  double total = 0.0;
  // Comparing count with the remainder avoids overflow in first + count. With 9 sequences, first 8
  // and count 5 fail because only 1 remains; the result is then 0 and g holds just the negated
  // frequencies.
  if (first <= t->sequence_count && count <= t->sequence_count - first && prepare_evaluation_crf(t)) {
    t->objective->gradient = g;
    make_potentials_crf(t, x, 1.0);
    int32_t nans;
    uint32_t used;
    total = evaluate_sequences(t, x, g, first, count, t->settings.threads, &nans, &used);
  }
  unlock_mutex_cond(t->mutex);
  return total;
}

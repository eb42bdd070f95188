// L-BFGS training of a CRF trainer through liblbfgs.
#include "crf/crf/crf_lbfgs.h"

#include <lbfgs.h>
#include <stdio.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "crf/crf/crf_distributed.h"
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_objective.h"
#include "crf/crf/crf_sgd.h"
#include "crf/crf/crf_template.h"
#include "crf/crf/crf_trainer.h"
#include "base/dstring/d_string.h"
#include "base/runtime/clock.h"
#include "threads/sync/mutex_cond.h"

// Wrapping the liblbfgs struct keeps lbfgs.h out of the header, where callers see only a
// forward-declared name.
struct crf_lbfgs_parameters {
  lbfgs_parameter_t p;
};

// Weights, gradients and callbacks cross the library boundary as plain double arrays, so a float
// build of liblbfgs would misread each of them.
static_assert(sizeof(lbfgsfloatval_t) == sizeof(double), "liblbfgs must be built for doubles");

namespace {

constexpr const char* LBFGS_FAILURE = "LBFGS optimization failure";

// liblbfgs takes int limits. A setting of 3000000000 becomes 2147483647 here instead of wrapping
// to a negative number, which the library would reject.
int32_t clamp_int(uint32_t v) { return v > INT32_MAX ? INT32_MAX : (int32_t)v; }

// The latest accepted weights become the trainer's.
void adopt_latest(crf_trainer* t) {
  // Without features or an accepted-weights buffer the trainer's weights stay as they are.
  if (t->objective && t->objective->latest && t->weights && t->feature_count)
    memcpy(t->weights, t->objective->latest, (uint64_t)t->feature_count * sizeof(double));
}

}  // namespace

crf_lbfgs_parameters* new_lbfgs_parameters_crf(uint32_t iterations, double epsilon, uint32_t line_search) {
  crf_lbfgs_parameters* p = (crf_lbfgs_parameters*)alloc_zeroed_mem(sizeof(crf_lbfgs_parameters));
  if (!p) return nullptr;
  lbfgs_parameter_init(&p->p);
  // A nonzero coefficient would switch liblbfgs to its orthant-wise method for L1 regularization,
  // which puts other demands on the line search.
  p->p.orthantwise_c = 0.0;
  p->p.max_iterations = clamp_int(iterations);
  p->p.epsilon = epsilon;
  // liblbfgs refuses a limit of 0 trials, so settings left at their creation value make the run
  // end with a negative status.
  p->p.max_linesearch = clamp_int(line_search);
  return p;
}

void free_lbfgs_parameters_crf(crf_lbfgs_parameters* p) { free_mem(p); }

// ---- settings

crf_lbfgs_settings* new_crf_lbfgs_settings(void) {
  return (crf_lbfgs_settings*)alloc_zeroed_mem(sizeof(crf_lbfgs_settings));
}
double get_epsilon_crf_lbfgs_settings(const crf_lbfgs_settings* s) { return s->epsilon; }
uint32_t get_line_search_crf_lbfgs_settings(const crf_lbfgs_settings* s) { return s->line_search; }
uint32_t get_iterations_crf_lbfgs_settings(const crf_lbfgs_settings* s) { return s->iterations; }
uint32_t get_min_frequency_crf_lbfgs_settings(const crf_lbfgs_settings* s) { return s->min_frequency; }
uint32_t get_threads_crf_lbfgs_settings(const crf_lbfgs_settings* s) { return s->threads; }
void set_epsilon_crf_lbfgs_settings(crf_lbfgs_settings* s, double epsilon) { s->epsilon = epsilon; }
void set_min_frequency_crf_lbfgs_settings(crf_lbfgs_settings* s, uint32_t n) { s->min_frequency = n; }
void set_line_search_crf_lbfgs_settings(crf_lbfgs_settings* s, uint32_t n) { s->line_search = n; }
void set_iterations_crf_lbfgs_settings(crf_lbfgs_settings* s, uint32_t n) { s->iterations = n; }
void set_threads_crf_lbfgs_settings(crf_lbfgs_settings* s, uint32_t n) { s->threads = n; }
void free_crf_lbfgs_settings(crf_lbfgs_settings* s) { free_mem(s); }

void free_crf_settings(void* settings) {
  if (!settings) return;
  // Both settings records begin with their kind word, which is what allows reading it through an
  // untyped pointer.
  uint32_t kind = *(const uint32_t*)settings;
  if (kind <= 1) free_mem(settings);
}

// ---- runs

crf_lbfgs_run* prepare_lbfgs_crf(crf_list* sequences, void* ignored, crf_list* templates,
                                 const crf_lbfgs_settings* settings, crf_trainer* trainer) {
  if (!settings || !trainer) return nullptr;
  // The steps short-circuit, so nothing is allocated for a trainer that could not be filled. On
  // failure the trainer is not freed here and stays with the caller.
  bool ok = fill_and_index_crf_trainer(sequences, templates, settings->min_frequency, trainer) &&
            alloc_objective_crf_trainer(trainer) && alloc_potentials_crf_trainer(trainer);
  if (!ok) return nullptr;
  trainer->settings.threads = settings->threads;
  const uint32_t F = trainer->feature_count;
  crf_lbfgs_run* run = (crf_lbfgs_run*)alloc_zeroed_mem(sizeof(crf_lbfgs_run));
  // Asking for at least one double keeps a trainer without features from requesting 0 bytes, so a
  // null result can be read as lack of memory.
  double* variables = (double*)alloc_zeroed_mem((uint64_t)(F ? F : 1) * sizeof(double));
  crf_lbfgs_parameters* p = new_lbfgs_parameters_crf(settings->iterations, settings->epsilon, settings->line_search);
  if (!run || !variables || !p) {
    free_mem(run);
    free_mem(variables);
    free_lbfgs_parameters_crf(p);
    return nullptr;
  }
  // The zeroed record already has kind 0, which free_crf_run relies on, and a null fx, so the
  // final objective is not written out unless the host sets a destination.
  run->n = F;
  run->x = variables;
  run->evaluate = evaluate_crf_mthreads;
  run->progress = progress_crf_lbfgs;
  run->trainer = trainer;
  run->parameters = p;
  return run;
}

crf_model* run_lbfgs_crf(crf_lbfgs_run* run, crf_train_result* result) {
  if (!run || !run->trainer) return nullptr;
  crf_trainer* t = run->trainer;
  // Starting from an error code makes a run that skips the optimizer, for lack of sequences or
  // parameters, count as failed below.
  int status = LBFGSERR_INVALID_N;
  if (t->sequence_count && run->parameters) {
    // A stop request left from an earlier run would otherwise end this one at its first progress
    // report.
    t->end_run = 0;
    status = lbfgs((int)run->n, run->x, run->fx, run->evaluate, run->progress, t, &run->parameters->p);
  }
  // Convergence, a requested stop and an already minimal start have statuses of 0 or more.
  // Reaching the iteration limit is a negative status, so it sets the failure flag although the
  // weights are still adopted.
  set_outcome_crf_train_result(result, status < 0 ? 1 : 0, LBFGS_FAILURE);
  // This must come before the model is built, since the model takes its weights from the trainer.
  adopt_latest(t);
  crf_model* m = new_crf_model_from_trainer(t);
  if (result) result->model = m;
  return m;
}

void free_crf_run(void* run) {
  if (!run) return;
  uint32_t kind = *(const uint32_t*)run;
  if (kind == 0) {
    crf_lbfgs_run* r = (crf_lbfgs_run*)run;
    free_lbfgs_parameters_crf(r->parameters);
    free_mem(r->x);
    free_mem(r);
  } else if (kind == 1) {
    crf_sgd_run* r = (crf_sgd_run*)run;
    free_mem(r->permutation);
    free_mem(r);
  }
}

uint32_t get_kind_crf_run(const void* run) { return *(const uint32_t*)run; }
void set_kind_crf_run(void* run, uint32_t kind) { *(uint32_t*)run = kind; }

// ---- progress and the run of the trainer

int progress_crf_lbfgs(void* instance, const double* x, const double* g, double fx, double xnorm, double gnorm,
                       double step, int n, int k, int ls) {
  crf_trainer* t = (crf_trainer*)instance;
  // The lock covers the copy, the checkpoint and the reading of the stop flags, so every path out
  // of here has to release it.
  lock_mutex_cond(t->mutex);
  uint32_t active = 0;
  for (int i = 0; i < n; i++) active += x[i] != 0.0;
  if (t->objective && t->objective->latest && n > 0) memcpy(t->objective->latest, x, (uint64_t)n * sizeof(double));
  printf("fx=%f,xnorm=%f,gnorm=%f,step=%f,n=%d,k=%d,ls=%d,nb_active_features=%u\n", fx, xnorm, gnorm, step, n, k,
         ls, active);
  const uint32_t period = t->settings.checkpoint_period;
  // liblbfgs counts iterations from 1, so a period of 5 saves at 5, 10 and 15. Testing the period
  // first also avoids a remainder by 0.
  if (period > 0 && k > 0 && (uint32_t)k % period == 0) {
    double start = get_time_seconds();
    const d_string* file = t->settings.checkpoint_file;
    save_crf_trainer(t, file ? file->buf : nullptr);
    printf("time spent saving crf trainer:%u\n", (uint32_t)(get_time_seconds() - start));
  }
  // The flags are read after the checkpoint, so one that is due is still written before the run
  // stops. Starting a run clears end_run but leaves stop as it is.
  int result = t->end_run || t->stop ? LBFGS_STOP : 0;
  unlock_mutex_cond(t->mutex);
  return result;
}

int32_t train_lbfgs_crf(crf_trainer* t) {
  if (!t->sequence_count) return LBFGSERR_INVALID_N;
  if (!alloc_lattice_crf_trainer(t, t->longest) || !alloc_label_scratch_crf_trainer(t) ||
      !alloc_objective_crf_trainer(t) || !alloc_potentials_crf_trainer(t) || !t->weights)
    return LBFGSERR_OUTOFMEMORY;
  // The block is rebuilt for each run so that changed settings take effect. If the new allocation
  // fails, the field becomes null and does not keep the freed pointer.
  free_lbfgs_parameters_crf(t->parameters);
  t->parameters = new_lbfgs_parameters_crf(t->settings.iterations, t->settings.epsilon, t->settings.line_search);
  if (!t->parameters) return LBFGSERR_OUTOFMEMORY;
  const bool master = t->settings.distributed && t->settings.master;
  crf_evaluate_fn evaluate = master ? evaluate_crf_cloud : evaluate_crf_mthreads;
  t->end_run = 0;
  // The optimizer moves its own copy: the trainer's weights are not touched
  // between evaluations, when control commands may read them.
  const uint32_t F = t->feature_count;
  double* x = (double*)alloc_mem((uint64_t)(F ? F : 1) * sizeof(double));
  if (!x) return LBFGSERR_OUTOFMEMORY;
  // Optimization continues from the trainer's present weights, unlike a prepared run, which begins
  // at zero.
  if (F) memcpy(x, t->weights, (uint64_t)F * sizeof(double));
  // This status stands if the master cannot begin, in which case the optimizer is not called but
  // end_master_crf still runs.
  int status = LBFGSERR_CANCELED;
  if (!master || begin_master_crf(t))
    status = lbfgs((int)F, x, nullptr, evaluate, progress_crf_lbfgs, t, &t->parameters->p);
  free_mem(x);
  if (master) end_master_crf(t);
  // The last accepted point is kept whatever the status, so a run cut off by its iteration limit
  // still leaves its progress in the trainer.
  adopt_latest(t);
  return status;
}

// L-BFGS training of a CRF trainer through liblbfgs: the settings and run
// records a host drives it with, the progress report with its checkpoints,
// and the L-BFGS branch of the configuration-driven run.
//
// The progress report copies each accepted point into the trainer's latest
// accepted weights (under the trainer's mutex), reports
// "fx=...,xnorm=...,gnorm=...,step=...,n=...,k=...,ls=...,nb_active_features=..."
// as a message (code 4) and, every checkpoint period, writes the trainer file to the checkpoint
// file. A stop request (control command 4) ends the run at the next report,
// which returns LBFGS_STOP: liblbfgs copies its parameters when a run starts,
// so lowering the iteration limit in the block would do nothing.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct crf_list;
struct crf_model;
struct crf_trainer;
struct crf_train_result;
struct crf_lbfgs_parameters;

// Settings of a host-driven L-BFGS run; all 0 at creation.
struct crf_lbfgs_settings {
  uint32_t kind;  // 0
  uint32_t pad;
  double epsilon;
  uint32_t iterations;
  uint32_t line_search;
  uint32_t threads;
  uint32_t min_frequency;
};
static_assert(sizeof(crf_lbfgs_settings) == 32);
static_assert(offsetof(crf_lbfgs_settings, epsilon) == 8);
static_assert(offsetof(crf_lbfgs_settings, iterations) == 16);

typedef double (*crf_evaluate_fn)(void* instance, const double* x, double* g, int n, double step);
typedef int (*crf_progress_fn)(void* instance, const double* x, const double* g, double fx, double xnorm,
                               double gnorm, double step, int n, int k, int ls);

// A prepared L-BFGS run.
struct crf_lbfgs_run {
  uint32_t kind;  // 0
  uint32_t n;     // F
  double* x;      // F, owned
  double* fx;     // where the final objective goes, or null
  crf_evaluate_fn evaluate;
  crf_progress_fn progress;
  crf_trainer* trainer;
  crf_lbfgs_parameters* parameters;  // owned
};
static_assert(sizeof(crf_lbfgs_run) == 56);
static_assert(offsetof(crf_lbfgs_run, x) == 8);
static_assert(offsetof(crf_lbfgs_run, evaluate) == 24);
static_assert(offsetof(crf_lbfgs_run, trainer) == 40);
static_assert(offsetof(crf_lbfgs_run, parameters) == 48);

// ---- settings

// New settings for a host-driven L-BFGS training run, every value 0; free them with
// free_crf_lbfgs_settings. Null when no memory.
crf_lbfgs_settings* new_crf_lbfgs_settings(void);
// The convergence epsilon of the L-BFGS settings s: the run stops once the gradient's
// norm drops under epsilon times the weights' norm (at least 1). 0 at creation.
double get_epsilon_crf_lbfgs_settings(const crf_lbfgs_settings* s);
// The most line-search trials per L-BFGS iteration held in the settings s (0 at creation).
// s must not be null.
uint32_t get_line_search_crf_lbfgs_settings(const crf_lbfgs_settings* s);
// The most L-BFGS iterations of a run held in the settings s (0: until convergence);
// 0 at creation.
uint32_t get_iterations_crf_lbfgs_settings(const crf_lbfgs_settings* s);
// The least number of times a feature must occur in the training sequences to be
// kept, held in the L-BFGS settings s; 0 at creation.
uint32_t get_min_frequency_crf_lbfgs_settings(const crf_lbfgs_settings* s);
// The number of threads that evaluate the objective in an L-BFGS run, held in the
// settings s; 0 at creation.
uint32_t get_threads_crf_lbfgs_settings(const crf_lbfgs_settings* s);
// Sets the convergence epsilon of the L-BFGS settings s: the run stops once the
// gradient's norm drops under epsilon times the weights' norm (at least 1).
void set_epsilon_crf_lbfgs_settings(crf_lbfgs_settings* s, double epsilon);
// Sets to n the least number of times a feature must occur in the training sequences
// to be kept, in the L-BFGS settings s.
void set_min_frequency_crf_lbfgs_settings(crf_lbfgs_settings* s, uint32_t n);
// Sets to n the most line-search trials per L-BFGS iteration in the settings s, used by
// the runs prepared with them afterwards. s must not be null.
void set_line_search_crf_lbfgs_settings(crf_lbfgs_settings* s, uint32_t n);
// Sets to n the most L-BFGS iterations of a run (0: until convergence), in the
// settings s.
void set_iterations_crf_lbfgs_settings(crf_lbfgs_settings* s, uint32_t n);
// Sets to n the number of threads that evaluate the objective in an L-BFGS run, in
// the settings s.
void set_threads_crf_lbfgs_settings(crf_lbfgs_settings* s, uint32_t n);
// Frees the L-BFGS settings record s; nothing for a null s. A run prepared with
// it must not be used afterwards.
void free_crf_lbfgs_settings(crf_lbfgs_settings* s);
// Frees a settings record of kind 0 (L-BFGS) or 1 (SGD); another kind is left alone.
void free_crf_settings(void* settings);

// ---- runs

// Fills the trainer from the host's token tables and template records (the
// settings' minimum frequency), indexes it, creates the lattice, label
// scratch, objective terms and potential matrix, sets the thread count, and
// returns a run of F zero variables; null when no memory.
crf_lbfgs_run* prepare_lbfgs_crf(crf_list* sequences, void* ignored, crf_list* templates,
                                 const crf_lbfgs_settings* settings, crf_trainer* trainer);
// Runs liblbfgs over the run; a negative status (or a trainer without
// sequences, which is not optimized) gives the failure flag and "LBFGS
// optimization failure". The latest accepted weights become the trainer's;
// the model built from it goes to the result and is returned.
crf_model* run_lbfgs_crf(crf_lbfgs_run* run, crf_train_result* result);
// Frees a run: kind 0 its parameter block, variables and record, kind 1 (an
// SGD run) its permutation and record; another kind is left alone.
void free_crf_run(void* run);
// The kind word of a prepared CRF training run (from prepare_lbfgs_crf or
// prepare_sgd_crf): 0 for L-BFGS, 1 for SGD. run must not be null.
uint32_t get_kind_crf_run(const void* run);
// Overwrites the kind word of a prepared training run (0 L-BFGS, 1 SGD) with kind;
// free_crf_run frees the run by that word, so a wrong kind leaks or misfrees it.
void set_kind_crf_run(void* run, uint32_t kind);

// ---- inside the trainer

// The progress function (instance: the trainer); 0 to go on, LBFGS_STOP after a stop request.
int progress_crf_lbfgs(void* instance, const double* x, const double* g, double fx, double xnorm, double gnorm,
                       double step, int n, int k, int ls);
// The L-BFGS branch of the configuration-driven run over a filled, indexed
// trainer (in master mode with its slaves); returns liblbfgs's status.
int32_t train_lbfgs_crf(crf_trainer* t);
// A new parameter block with liblbfgs's defaults and the trainer's settings
// (orthant-wise coefficient 0); null when no memory.
crf_lbfgs_parameters* new_lbfgs_parameters_crf(uint32_t iterations, double epsilon, uint32_t line_search);
void free_lbfgs_parameters_crf(crf_lbfgs_parameters* p);

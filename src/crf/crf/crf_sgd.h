// SGD training of a CRF trainer: stochastic gradient ascent on the
// L2-regularized log-likelihood, one sequence at a time.
//
// The learning rate decays as eta = 1 / (lambda (t0 + t)); the weights are
// a stored vector w and a scale s (effective weights s w), so that the decay
// of every weight costs one multiplication; a projection keeps
// lambda |s w|^2 <= 1. Each epoch's objective is the sum of the sequences'
// log-likelihoods less n (lambda / 2) |s w|^2; the run keeps the effective
// weights of its best epoch, and ends when the improvement over the last
// period epochs falls below epsilon or at the epoch limit. The calibration
// picks t0 by trying rates on a sample of at most 1000 sequences: doubling
// from 0.1 while the sample's objective improves, then halving from 0.05; it
// stops after ten improving trials or 30 trials in all, keeping the best
// rate (0.1 when none improved).
//
// Shuffles use a generator of their own, seeded with the current time in
// seconds at each shuffle.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct crf_list;
struct crf_model;
struct crf_trainer;
struct crf_train_result;

// Settings of a host-driven SGD run; all 0 at creation (the host sets kind 1).
struct crf_sgd_settings {
  uint32_t kind;
  uint32_t epochs;
  double epsilon;
  uint32_t min_frequency;
  uint32_t pad;
};
static_assert(sizeof(crf_sgd_settings) == 24);
static_assert(offsetof(crf_sgd_settings, epsilon) == 8);
static_assert(offsetof(crf_sgd_settings, min_frequency) == 16);

// A prepared SGD run; kind 1, which free_crf_run needs.
struct crf_sgd_run {
  uint32_t kind;
  uint32_t n;             // N
  uint32_t* permutation;  // N, owned
  double t0;
  double lambda;
  uint32_t epochs;
  uint32_t period;
  double epsilon;
  crf_trainer* trainer;
};
static_assert(sizeof(crf_sgd_run) == 56);
static_assert(offsetof(crf_sgd_run, permutation) == 8);
static_assert(offsetof(crf_sgd_run, t0) == 16);
static_assert(offsetof(crf_sgd_run, trainer) == 48);

// ---- settings

// Settings of a host-driven SGD run, all 0; null when no memory.
crf_sgd_settings* new_crf_sgd_settings(void);
// The kind word of the SGD settings s: 0 at creation; the host sets 1 (SGD), which
// free_crf_settings needs to free them.
uint32_t get_kind_crf_sgd_settings(const crf_sgd_settings* s);
// Sets the kind word of the SGD settings s to kind; set 1 (SGD) so that
// free_crf_settings frees them (it leaves a kind other than 0 or 1 alone).
void set_kind_crf_sgd_settings(crf_sgd_settings* s, uint32_t kind);
// The convergence epsilon of the SGD settings s: the run ends once the objective's
// improvement over the last 10 epochs drops under it. 0 at creation.
double get_epsilon_crf_sgd_settings(const crf_sgd_settings* s);
// The most epochs (passes over the training sequences) of an SGD run, held in the
// settings s; 0 at creation.
uint32_t get_epochs_crf_sgd_settings(const crf_sgd_settings* s);
// The least number of times a feature must occur in the training sequences to be
// kept, held in the SGD settings s; 0 at creation.
uint32_t get_min_frequency_crf_sgd_settings(const crf_sgd_settings* s);
// Sets the convergence epsilon of the SGD settings s: the run ends once the
// objective's improvement over the last 10 epochs drops under epsilon.
void set_epsilon_crf_sgd_settings(crf_sgd_settings* s, double epsilon);
// Sets to n the least number of times a feature must occur in the training sequences
// to be kept, in the SGD settings s.
void set_min_frequency_crf_sgd_settings(crf_sgd_settings* s, uint32_t n);
// Sets to n the most epochs (passes over the training sequences) of an SGD run, in
// the settings s.
void set_epochs_crf_sgd_settings(crf_sgd_settings* s, uint32_t n);
// Frees the SGD settings record s; nothing for a null s. A run prepared with
// it must not be used afterwards.
void free_crf_sgd_settings(crf_sgd_settings* s);

// ---- runs

// Fills and indexes the trainer from the host's lists (the settings' minimum
// frequency), creates the potential matrix, sets lambda = 1 / N, calibrates
// t0 and shuffles a permutation of the sequences; the weights start at 0,
// period 10. Null when no memory.
crf_sgd_run* prepare_sgd_crf(crf_list* sequences, void* ignored, crf_list* templates,
                             const crf_sgd_settings* settings, crf_trainer* trainer);
// Trains the prepared SGD run: stochastic gradient epochs over its shuffled
// sequences with its t0, lambda, epoch limit and epsilon, keeping the best epoch's
// weights in the trainer (each epoch's objective printed "log likelihood: %f\n" on
// standard error). A failed run (an objective that is not finite, or a trainer
// without sequences, which is not optimized) sets result's failure flag and message
// "SGD optimization failure."; no report. Returns the model built from the trainer's
// weights, also stored in result (when not null); the caller frees it with
// free_crf_model. Null for a null run, a run without trainer, or no memory.
crf_model* run_sgd_crf(crf_sgd_run* run, crf_train_result* result);

// ---- inside the trainer

// SGD over the first n sequences of the permutation from the trainer's
// weights (its stored vector). Outside calibration each epoch starts with a
// shuffle, the epochs' objectives print as "log likelihood: %f\n" on standard
// error, and the best epoch's effective weights end in the trainer. Returns
// 0, or -1 when an epoch's total is not finite; *objective gets the best
// objective (in calibration the last epoch's).
int32_t sgd_crf(crf_trainer* t, uint32_t* permutation, uint32_t n, double t0, double lambda, uint32_t epochs,
                int32_t calibration, uint32_t period, double epsilon, double* objective);
// The t0 the calibration picks for lambda.
double calibrate_sgd_crf(crf_trainer* t, double lambda);
// The SGD branch of the configuration-driven run over a filled, indexed
// trainer; returns sgd_crf's status.
int32_t train_sgd_crf(crf_trainer* t);
// Shuffles the n entries of a permutation.
void shuffle_crf(uint32_t* permutation, uint32_t n);
// Seeds every later shuffle with seed instead of the time (0: the time again).
void set_seed_sgd_crf(uint32_t seed);

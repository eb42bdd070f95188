// The CRF training objective: the L2-regularized negative conditional
// log-likelihood of a trainer's sequences and its gradient,
//   f(w) = -sum log p(y | x) + (kappa / 2) |w|^2,   g = E_model - E_data + kappa w,
// evaluated on several threads.
//
// The potential matrix holds exp of the transition weights at the point
// evaluated (1 where no feature is). Per sequence the lattice gets the state
// scores (sum of value x weight over the state features of each attribute),
// exponentiated, and the scaled forward and backward passes; the expected
// counts of every feature are added to the gradient. A sequence whose
// log-likelihood is not finite adds nothing and is counted as a NaN; so is a
// sequence holding an unlabeled token, which cannot be scored.
//
// An evaluation holds the trainer's mutex throughout. With k threads the
// sequences are cut into k shares (the first N mod k of them one longer);
// each thread has its own lattice, marginals and gradient, summed after the
// join. Timing lines go to standard error.
#pragma once
#include <stdint.h>

struct crf_trainer;
struct crf_lattice;
struct crf_sequence;

// Share j of n sequences over k threads: q = n / k, r = n mod k; share j < r
// has q + 1 sequences from j (q + 1), share j >= r has q from r + j q.
void share_crf_threads(uint32_t n, uint32_t k, uint32_t j, uint32_t* first, uint32_t* count);

// Makes the trainer's potential matrix for the weights scale x: start,
// transition and end weights in place, every entry then exponentiated.
void make_potentials_crf(crf_trainer* t, const double* x, double scale);

// Sets the lattice up for sequence s at the weights scale x (classification
// priors, unscaled, from priors when the mode has them) and runs both passes;
// saved gets position 0's normalised scores in the classification mode
// (room for L). False, the lattice untouched, for a sequence with no tokens
// or an unlabeled one.
bool score_sequence_crf(const crf_trainer* t, crf_lattice* lat, const crf_sequence* s, const double* x,
                        double scale, const double* priors, double* saved);
// log p(y | x) of the sequence scored in the lattice.
double sequence_log_likelihood_crf(const crf_trainer* t, const crf_lattice* lat, const double* saved);

// The L-BFGS evaluation function (instance: the trainer): fills g and
// returns f at x, or, for a slave (distributed flag alone), returns the
// log-likelihood with g starting from -frequency and no regularizer.
double evaluate_crf_mthreads(void* instance, const double* x, double* g, int n, double step);
// Evaluates the training objective of the filled, indexed trainer t at the weights x
// (one per feature) on the trainer's host thread count (less than 1 counts as 1):
// *f, when f is not null, gets the value training minimizes (the negative
// log-likelihood, with the L2 term when the trainer has one) and g, one entry per
// feature, its gradient. Prints the time spent on standard error. Returns 0.
int32_t evaluate_crf_trainer(crf_trainer* t, const double* x, double* f, double* g);
// A slave's evaluation of sequences first .. first + count - 1 at x on the
// trainer's threads: g from -frequency, no regularizer; returns the
// log-likelihood sum.
double evaluate_share_crf(crf_trainer* t, const double* x, double* g, uint32_t first, uint32_t count);

// Adds the L2 term at x: kappa x to g, and returns total less (kappa / 2) |x|^2.
double regularize_crf(const crf_trainer* t, const double* x, double* g, double total);
// Creates what an evaluation needs and the trainer lacks: lattice, label
// scratch, objective terms, potential matrix. 1, or 0 when no memory.
int32_t prepare_evaluation_crf(crf_trainer* t);

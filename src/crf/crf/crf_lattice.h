// crf_lattice: the per-position label scores of one sequence and the dynamic
// programs of a linear-chain CRF over them.
//
// Training keeps potentials (exponentiated scores) and runs the scaled
// forward and backward passes: alpha[t] and beta[t] are scaled by s[t] so that
// they stay in range, log Z = -sum of log s[t] over t = 0 .. T. Decoding keeps
// log-space scores and runs the Viterbi search. The transition matrix is not
// the lattice's: it points to a model's weights or a trainer's potentials,
// laid out as the model's (row L start, column L end).
//
// The storage only grows: a length above the capacity replaces it by storage
// for exactly that length.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct crf_lattice {
  uint32_t label_count;        // L
  uint32_t pad;
  uint32_t* path;              // T labels: the reference labels, or the decoded ones
  uint32_t length;             // T
  uint32_t capacity;           // positions the storage holds
  double log_z;
  double* alpha;               // T x L, scaled
  double* beta;                // T x L, scaled
  double* scale;               // T + 1
  double* state;               // T x L
  const double* transitions;   // (L+1)^2, not owned
  uint32_t* back;              // T x L back-pointers
};
static_assert(sizeof(crf_lattice) == 80);
static_assert(offsetof(crf_lattice, path) == 8);
static_assert(offsetof(crf_lattice, length) == 16);
static_assert(offsetof(crf_lattice, capacity) == 20);
static_assert(offsetof(crf_lattice, log_z) == 24);
static_assert(offsetof(crf_lattice, alpha) == 32);
static_assert(offsetof(crf_lattice, beta) == 40);
static_assert(offsetof(crf_lattice, scale) == 48);
static_assert(offsetof(crf_lattice, state) == 56);
static_assert(offsetof(crf_lattice, transitions) == 64);
static_assert(offsetof(crf_lattice, back) == 72);

// New lattice of L labels with storage for capacity positions, length =
// capacity; null when no memory.
crf_lattice* new_crf_lattice(uint32_t label_count, uint32_t capacity);
// Sets the length to n, first replacing the storage by storage for exactly n
// positions (and log Z by 0) when n is above the capacity. 1, or 0 (lattice
// unchanged) when no memory.
int32_t set_length_crf_lattice(crf_lattice* lat, uint32_t n);
// Frees everything but the transition matrix; nothing for null.
void free_crf_lattice(crf_lattice* lat);

// Replaces every state score of the T positions and every transition entry by
// its exponential (the matrix must then be the caller's own).
void exponentiate_crf_lattice(crf_lattice* lat, double* transitions);
// Scaled forward pass over potentials; sets alpha, the scale factors and log Z.
// A position whose sum is 0 gets scale 1.
void forward_crf_lattice(crf_lattice* lat);
// Scaled backward pass; needs the forward pass's scale factors.
void backward_crf_lattice(crf_lattice* lat);
// P(label i at t), after both passes.
double marginal_crf_lattice(const crf_lattice* lat, uint32_t t, uint32_t i);
// P(label i at t and label j at t+1), after both passes.
double pair_marginal_crf_lattice(const crf_lattice* lat, uint32_t t, uint32_t i, uint32_t j);
// Log-probability of the labels in the path field, after both passes.
double path_log_probability_crf_lattice(const crf_lattice* lat);
// Viterbi search over log-space scores: the best labels go to the path field
// (ties to the smaller label) and their score is returned; 0 for length 0.
double viterbi_crf_lattice(crf_lattice* lat);
// Classification decoding over log-space scores: position 0's scores, with
// exp of the start and end transitions as potentials, are normalised over the
// labels; the label with the largest forward score (first wins) goes to every
// position of the path and its log-probability is returned. The transition
// matrix is only read.
double classify_crf_lattice(crf_lattice* lat);

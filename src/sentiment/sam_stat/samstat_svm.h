// Support vector machine training for statistical sentiment models: C-support
// vector classification of the builder's training documents (positive +1,
// negative -1) by sequential minimal optimisation with second-order working
// set selection, shrinking of bound variables and a byte-bounded cache of
// kernel rows. Training runs in double precision. A solver that has not
// converged after its iteration cap keeps the solution reached, with the
// warning "Reached the maximum number of iterations.\n" (code 1).
//
// Kernels: 0 linear x.z, 1 polynomial (gamma x.z + coef0)^degree, 2 radial
// exp(-gamma |x - z|^2) with |x - z|^2 = x.x - 2 x.z + z.z, 3 sigmoid
// tanh(gamma x.z + coef0); gamma is 1 / N for N features (0 without features).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct pool_set_holder;
struct sam_stat_builder;

// The training vectors and the kernel.
struct svm_kernel_data {
  uint32_t l;
  uint32_t** indexes;   // vector i's feature indexes, increasing
  double** values;      // its counts
  uint32_t* lengths;
  double* squares;      // x.x per vector (radial kernel), else null
  uint32_t kernel;
  double degree;
  double gamma;
  double coef0;
  double (*function)(const svm_kernel_data* data, uint32_t i, uint32_t j);
};

// One cached kernel row: Q(i, 0 .. len - 1).
struct svm_cache_row {
  double* data;
  int64_t len;
  svm_cache_row* prev;  // usage list, least recently used first
  svm_cache_row* next;
};

struct svm_cache {
  uint32_t l;
  int64_t free_size;    // in doubles
  svm_cache_row* rows;  // l headers
  svm_cache_row usage;  // the list's head
};

struct svm_matrix {
  double* diagonal;     // K(i, i)
  int8_t* y;            // +1 or -1
  svm_cache* cache;
  svm_kernel_data* data;
};

enum : int8_t { SVM_LOWER = 0, SVM_UPPER = 1, SVM_FREE = 2 };

struct svm_solver {
  uint32_t active_size;
  int8_t* y;
  double* gradient;
  int8_t* status;
  double* alpha;
  svm_matrix* matrix;
  double* diagonal;
  double eps;
  double c;
  double gamma;
  double coef0;
  double* p;
  uint32_t* active_set;
  double* gradient_bar;
  uint32_t l;
  int32_t unshrunk;
  uint64_t iterations;
  double rho;
  double objective;
  int32_t failed;       // a cache row could not be allocated
};

// Trains on data file 1 of the builder: the support vectors, rho, gamma and
// coef0 go to the builder, one "ALPHA %d: %.10f\n" line per coefficient to its
// log. 0; -1 (each reported as an error) when the data file cannot be opened
// ("Unable to open %s") or does not hold ("Incorrect file type"), the kernel
// kind is unknown ("Unknown kernel type %u.\n"), the cache of cache_size bytes
// holds fewer than four doubles per document ("The SVM cache is too small!\n")
// or memory ran out.
int32_t train_svm_sam_stat_builder(sam_stat_builder* b, pool_set_holder* holder);
// Optimises the alphas in place (given in document order, returned in it);
// rho and the objective value are left in the solver. 0, or -1 when memory ran out.
int32_t solve_svm(double* alpha, const double* p, svm_solver* s);
// 1 when the problem is optimal, else 0 with the pair in *i and *j.
int32_t select_working_set_svm(svm_solver* s, uint32_t* i, uint32_t* j);
void reconstruct_gradient_svm(svm_solver* s);
// Caps the solver's iterations for the process (0: max(10,000,000, 100 l));
// set before training starts, not while it runs.
void set_iteration_cap_svm(uint64_t cap);
void swap_index_svm(svm_solver* s, uint32_t i, uint32_t j);

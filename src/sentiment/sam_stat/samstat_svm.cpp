/*
 * Trains a two-class support vector machine on the documents in the builder's first data file and
 * leaves the support vectors, rho and gamma in the builder. The file is read whole into sorted
 * sparse vectors, which the kernel data and matrix borrow instead of copying. The solver
 * repeatedly picks two variables, moves them together and updates the gradient, taking signed
 * kernel rows from a least-recently-used cache. Shrinking moves settled variables behind
 * active_size by swapping positions, so the solver, matrix, cache and documents must be permuted
 * together. The order is restored before support vectors are stored by document number.
 */
#include "sentiment/sam_stat/samstat_svm.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/native_path.h"
#include "memory/mem/mem.h"
#include "sentiment/sam_stat/samstat_build.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Replaces a curvature that comes out zero or negative, for example for two identical documents,
// so that the step and gain divisions stay finite.
constexpr double TAU = 1e-12;
constexpr double BIG = 100000000.0;
constexpr uint64_t MIN_ITERATIONS = 10000000;

// A lower iteration cap set for the process (0: the default).
uint64_t iteration_cap = 0;

// ---- kernels

double dot(const svm_kernel_data* d, uint32_t i, uint32_t j) {
  // A merge over two index lists, so both must be in ascending order. With indexes 1, 4, 7 holding
  // 2, 1, 3 and indexes 4, 7, 9 holding 5, 2, 1, it skips 1, adds 1*5 and 3*2, and returns 11.
  const uint32_t *a = d->indexes[i], *b = d->indexes[j];
  const double *x = d->values[i], *z = d->values[j];
  uint32_t n = d->lengths[i], m = d->lengths[j], p = 0, q = 0;
  double sum = 0;
  while (p < n && q < m) {
    if (a[p] == b[q]) sum += x[p++] * z[q++];
    else if (a[p] < b[q]) p++;
    else q++;
  }
  return sum;
}

double linear(const svm_kernel_data* d, uint32_t i, uint32_t j) { return dot(d, i, j); }
double polynomial(const svm_kernel_data* d, uint32_t i, uint32_t j) {
  return pow(d->gamma * dot(d, i, j) + d->coef0, d->degree);
}
// Gets the squared distance from the stored squares and one dot product: for single values 3 and 1
// under the same index, 9 + 1 - 2*3 = 4. The squares must therefore be filled in before the first
// call.
double radial(const svm_kernel_data* d, uint32_t i, uint32_t j) {
  return exp(-d->gamma * (d->squares[i] + d->squares[j] - 2 * dot(d, i, j)));
}
double sigmoid(const svm_kernel_data* d, uint32_t i, uint32_t j) { return tanh(d->gamma * dot(d, i, j) + d->coef0); }

// ---- row cache

void unlink_row(svm_cache_row* h) {
  h->prev->next = h->next;
  h->next->prev = h->prev;
}

// The list is circular with usage as its sentinel. Rows join at the tail, so usage.next is the
// least recently used row and the first to be evicted.
void link_row(svm_cache* c, svm_cache_row* h) {
  h->next = &c->usage;
  h->prev = c->usage.prev;
  h->prev->next = h;
  h->next->prev = h;
}

// The row must be linked. free_size counts doubles, not bytes, so the row's length goes straight
// back into the budget.
void drop_row(svm_cache* c, svm_cache_row* h) {
  unlink_row(h);
  free_mem(h->data);
  c->free_size += h->len;
  h->data = nullptr;
  h->len = 0;
}

// Row i extended to len entries; *start gets how many were already there.
// Null when no memory.
double* cache_row(svm_cache* c, uint32_t i, int64_t len, int64_t* start) {
  svm_cache_row* h = &c->rows[i];
  // Taken off the list before any eviction, so the loop below cannot drop the very row that is
  // being extended.
  if (h->len) unlink_row(h);
  int64_t more = len - h->len;
  if (more > 0) {
    while (c->free_size < more && c->usage.next != &c->usage) drop_row(c, c->usage.next);
    double* grown = (double*)realloc_mem(h->data, (uint64_t)len * sizeof(double));
    if (!grown) {
      // The old entries are still valid after a failed extension, so the row goes back on the
      // list, where every non-empty row must be.
      if (h->len) link_row(c, h);
      return nullptr;
    }
    h->data = grown;
    c->free_size -= more;
    // Leaves the old length in len for *start. Growing a row from 40 to 100 entries reports 40;
    // asking for 40 of 100 cached entries skips this branch and also reports 40, so nothing is
    // recomputed.
    std::swap(h->len, len);
  }
  link_row(c, h);
  *start = len;
  return h->data;
}

// Exchanges rows i and j and then columns i and j in every cached row, since a position names
// both. Empty rows are not on the list, hence the length tests around unlinking and linking.
void cache_swap(svm_cache* c, uint32_t i, uint32_t j) {
  if (i == j) return;
  if (c->rows[i].len) unlink_row(&c->rows[i]);
  if (c->rows[j].len) unlink_row(&c->rows[j]);
  std::swap(c->rows[i].data, c->rows[j].data);
  std::swap(c->rows[i].len, c->rows[j].len);
  if (c->rows[i].len) link_row(c, &c->rows[i]);
  if (c->rows[j].len) link_row(c, &c->rows[j]);
  if (i > j) std::swap(i, j);
  for (svm_cache_row* h = c->usage.next; h != &c->usage;) {
    svm_cache_row* next = h->next;
    if (h->len > i) {
      // When positions 3 and 8 are swapped, a row of 10 entries exchanges the two values and a row
      // of 3 is untouched. A row of 5 holds entry 3 but not the value that now belongs there, so
      // it is dropped.
      if (h->len > j) std::swap(h->data[i], h->data[j]);
      else drop_row(c, h);  // the row no longer reaches both entries
    }
    h = next;
  }
}

void free_cache(svm_cache* c) {
  if (!c) return;
  for (uint32_t i = 0; c->rows && i < c->l; i++) free_mem(c->rows[i].data);
  free_mem(c->rows);
  free_mem(c);
}

// ---- matrix

// Q(i, 0 .. len - 1); null when no memory.
const double* q_row(svm_matrix* m, uint32_t i, uint32_t len) {
  int64_t start = 0;
  double* row = cache_row(m->cache, i, len, &start);
  if (!row) return nullptr;
  // Only the missing tail is computed. Entries cached earlier stay right across swaps because
  // cache_swap moves them along with the variables.
  for (int64_t j = start; j < (int64_t)len; j++)
    row[j] = (double)(m->y[i] * m->y[j]) * m->data->function(m->data, i, (uint32_t)j);
  return row;
}

// The arrays swapped here belong to the training set and the caller, so the documents themselves
// are reordered until solve_svm undoes it.
void matrix_swap(svm_matrix* m, uint32_t i, uint32_t j) {
  svm_kernel_data* d = m->data;
  cache_swap(m->cache, i, j);
  std::swap(d->indexes[i], d->indexes[j]);
  std::swap(d->values[i], d->values[j]);
  std::swap(d->lengths[i], d->lengths[j]);
  if (d->squares) std::swap(d->squares[i], d->squares[j]);
  std::swap(m->y[i], m->y[j]);
  std::swap(m->diagonal[i], m->diagonal[j]);
}

// ---- solver

bool upper(const svm_solver* s, uint32_t i) { return s->status[i] == SVM_UPPER; }
bool lower(const svm_solver* s, uint32_t i) { return s->status[i] == SVM_LOWER; }

// Exact comparisons are enough because the solver's clipping assigns exactly 0 or c to a variable
// that crosses a bound.
void update_status(svm_solver* s, uint32_t i) {
  s->status[i] = s->alpha[i] >= s->c ? SVM_UPPER : s->alpha[i] <= 0 ? SVM_LOWER : SVM_FREE;
}

// Whether variable k stays active, with Gm1 = -Gmax2 and Gm2 = -Gmax1.
bool stays(const svm_solver* s, uint32_t k, double gm1, double gm2) {
  // A free variable can move either way and always stays. One at a bound can move only inward, and
  // it stays while that move could still form a violating pair with the opposite extreme.
  const double g = s->gradient[k];
  if (lower(s, k)) return s->y[k] == 1 ? -g >= gm1 : -g >= gm2;
  if (upper(s, k)) return s->y[k] == 1 ? g >= gm2 : g >= gm1;
  return true;
}

// Finds the largest violation in each direction among the active variables, then moves those that
// can no longer take part behind active_size. Nothing is shrunk when the two extremes together are
// already below eps.
void shrink(svm_solver* s) {
  double gmax1 = -BIG, gmax2 = -BIG;
  uint32_t a = 0, b = 0;
  for (uint32_t k = 0; k < s->active_size; k++) {
    const double g = s->gradient[k];
    if (s->y[k] == 1) {
      if (!upper(s, k) && -g >= gmax1) gmax1 = -g, a = k;
      if (!lower(s, k) && g >= gmax2) gmax2 = g, b = k;
    } else {
      if (!lower(s, k) && g >= gmax1) gmax1 = g, a = k;
      if (!upper(s, k) && -g >= gmax2) gmax2 = -g, b = k;
    }
  }
  if (gmax1 + gmax2 < s->eps) return;
  const double gm1 = -s->y[b] * s->gradient[b], gm2 = s->y[a] * s->gradient[a];
  for (uint32_t k = 0; k < s->active_size; k++) {
    if (stays(s, k, gm1, gm2)) continue;
    s->active_size--;
    swap_index_svm(s, k, s->active_size);
    k--;  // the variable swapped in is examined again
  }
  // The sum of both extremes is the remaining violation. Once per solve, when it first falls to
  // ten times eps, the inactive gradients are rebuilt and variables shrunk too early are taken
  // back.
  if (s->unshrunk || -(gm1 + gm2) > 10 * s->eps) return;
  s->unshrunk = 1;
  reconstruct_gradient_svm(s);
  for (uint32_t k = s->l; k-- > s->active_size;) {
    if (!stays(s, k, gm1, gm2)) continue;
    swap_index_svm(s, k, s->active_size);
    s->active_size++;
    k++;  // the variable swapped in is examined again
  }
}

// rho from the variables at a bound and the free ones: the mean of y G over
// the free variables, else the middle of the bounds.
double compute_rho(const svm_solver* s) {
  double ub = BIG, lb = -BIG, free_sum = 0;
  uint32_t free_count = 0;
  for (uint32_t k = 0; k < s->active_size; k++) {
    const double yg = s->y[k] * s->gradient[k];
    if (upper(s, k)) {
      if (s->y[k] == -1) ub = std::min(ub, yg);
      else lb = std::max(lb, yg);
    } else if (lower(s, k)) {
      if (s->y[k] == 1) ub = std::min(ub, yg);
      else lb = std::max(lb, yg);
    } else {
      free_count++;
      free_sum += yg;
    }
  }
  return free_count ? free_sum / free_count : (ub + lb) / 2;
}

template <class T>
T* alloc_items(uint64_t n) {
  return (T*)alloc_zeroed_mem((n ? n : 1) * sizeof(T));
}

}  // namespace

void set_iteration_cap_svm(uint64_t cap) { iteration_cap = cap; }

// Every per-variable array has to move here. The diagonal is missing on purpose: the solver shares
// the matrix's array, and matrix_swap has already exchanged it; a second swap would undo that.
void swap_index_svm(svm_solver* s, uint32_t i, uint32_t j) {
  if (i == j) return;
  matrix_swap(s->matrix, i, j);
  std::swap(s->y[i], s->y[j]);
  std::swap(s->gradient[i], s->gradient[j]);
  std::swap(s->status[i], s->status[j]);
  std::swap(s->alpha[i], s->alpha[j]);
  std::swap(s->p[i], s->p[j]);
  std::swap(s->active_set[i], s->active_set[j]);
  std::swap(s->gradient_bar[i], s->gradient_bar[j]);
}

// The main loop updates only active gradients, so the inactive ones are rebuilt from p, the stored
// share of the variables at c, and the free variables. Variables at zero add nothing. Running out
// of memory sets failed.
void reconstruct_gradient_svm(svm_solver* s) {
  if (s->active_size == s->l) return;
  for (uint32_t k = s->active_size; k < s->l; k++) s->gradient[k] = s->gradient_bar[k] + s->p[k];
  for (uint32_t i = 0; i < s->active_size; i++) {
    if (s->status[i] != SVM_FREE) continue;
    const double* q = q_row(s->matrix, i, s->l);
    if (!q) {
      s->failed = 1;
      return;
    }
    for (uint32_t k = s->active_size; k < s->l; k++) s->gradient[k] += s->alpha[i] * q[k];
  }
}

// Picks i as the strongest violator and j as the partner with the largest estimated decrease of
// the objective. Returns 0 with a pair, and 1 either when no active pair violates by eps or when a
// row could not be had, so callers must check failed.
int32_t select_working_set_svm(svm_solver* s, uint32_t* i_out, uint32_t* j_out) {
  double g = -BIG;
  int64_t i = -1;
  for (uint32_t k = 0; k < s->active_size; k++) {
    if (s->y[k] == 1) {
      if (!upper(s, k) && -s->gradient[k] >= g) g = -s->gradient[k], i = k;
    } else if (!lower(s, k) && s->gradient[k] >= g) {
      g = s->gradient[k], i = k;
    }
  }
  if (i < 0) return 1;
  const double* q = q_row(s->matrix, (uint32_t)i, s->active_size);
  if (!q) {
    s->failed = 1;
    return 1;
  }
  int64_t j = -1;
  double best = BIG * BIG;
  const double* qd = s->diagonal;
  for (uint32_t k = 0; k < s->active_size; k++) {
    double d, quad;
    if (s->y[k] == 1) {
      if (lower(s, k)) continue;
      d = g + s->gradient[k];
      if (!(d >= s->eps)) continue;
      // The row entry carries both labels. Multiplying by y[i] and using the sign for this label
      // turns the sum into K(i,i) + K(k,k) - 2K(i,k) in both branches.
      quad = qd[i] + qd[k] - 2.0 * s->y[i] * q[k];
    } else {
      if (upper(s, k)) continue;
      d = g - s->gradient[k];
      if (!(d >= s->eps)) continue;
      quad = qd[i] + qd[k] + 2.0 * s->y[i] * q[k];
    }
    if (quad <= 0) quad = TAU;
    // Always negative, so the first eligible k beats the huge starting value, and on a tie the
    // later k wins.
    const double gain = -(d * d) / quad;
    if (gain <= best) best = gain, j = k;
  }
  if (j < 0) return 1;
  *i_out = (uint32_t)i;
  *j_out = (uint32_t)j;
  return 0;
}

// Minimises the dual objective from the starting values in alpha_out, which must lie between 0 and
// c. Returns 0 with alpha_out in document order and rho and objective set, or -1 when memory runs
// out, with alpha_out unchanged. Reaching the iteration limit only warns and still returns 0.
int32_t solve_svm(double* alpha_out, const double* p_in, svm_solver* s) {
  const uint32_t l = s->l;
  const double c = s->c;
  s->failed = 0;
  s->unshrunk = 0;
  s->iterations = 0;
  s->alpha = alloc_items<double>(l);
  s->p = alloc_items<double>(l);
  s->gradient = alloc_items<double>(l);
  s->gradient_bar = alloc_items<double>(l);
  s->status = alloc_items<int8_t>(l);
  s->active_set = alloc_items<uint32_t>(l);
  s->y = alloc_items<int8_t>(l);
  s->diagonal = s->matrix->diagonal;
  bool ok = s->alpha && s->p && s->gradient && s->gradient_bar && s->status && s->active_set && s->y;
  if (ok && l) {
    memcpy(s->alpha, alpha_out, l * sizeof(double));
    memcpy(s->p, p_in, l * sizeof(double));
    // A separate copy of the labels, so swap_index_svm has to exchange both this one and the
    // matrix's.
    memcpy(s->y, s->matrix->y, l);
    for (uint32_t i = 0; i < l; i++) {
      update_status(s, i);
      s->active_set[i] = i;
      s->gradient[i] = s->p[i];
    }
    s->active_size = l;
    for (uint32_t i = 0; i < l && ok; i++) {
      // A variable at zero contributes nothing to the gradient, so a start from all zeros computes
      // no kernel rows here.
      if (lower(s, i)) continue;
      const double* q = q_row(s->matrix, i, l);
      if (!q) {
        ok = false;
        break;
      }
      for (uint32_t k = 0; k < l; k++) s->gradient[k] += s->alpha[i] * q[k];
      if (upper(s, i))
        for (uint32_t k = 0; k < l; k++) s->gradient_bar[k] += c * q[k];
    }
  }
  // The default limit is ten million steps and grows only beyond 100000 documents, where 100 per
  // document is more.
  const uint64_t limit = iteration_cap ? iteration_cap : std::max<uint64_t>(MIN_ITERATIONS, 100ull * l);
  // With 300 documents the first shrink comes on pass 600 and later ones every 300 passes; with
  // 5000, on pass 1001 and then every 1000.
  uint32_t counter = l <= 1000 ? 2 * l : 1001;
  while (ok) {
    if (s->iterations >= limit) {
      if (s->active_size < l) {
        reconstruct_gradient_svm(s);
        s->active_size = l;
      }
      report_error_text(ERR_WARNING, "Reached the maximum number of iterations.\n");
      break;
    }
    if (--counter == 0) {
      counter = std::min<uint32_t>(l, 1000);
      shrink(s);
    }
    uint32_t i = 0, j = 0;
    if (select_working_set_svm(s, &i, &j) != 0) {
      if (s->failed) break;
      // No pair is left among the active variables, but the shrunk ones have stale gradients. They
      // are rebuilt and the search repeated over all variables before the result counts as
      // optimal; if a pair turns up, counter = 1 makes the next pass shrink again.
      reconstruct_gradient_svm(s);
      s->active_size = l;
      if (s->failed || select_working_set_svm(s, &i, &j) != 0) break;
      counter = 1;
    }
    s->iterations++;
    const double* qi = q_row(s->matrix, i, s->active_size);
    // Fetching the second row must not evict the first. It cannot, because the budget holds at
    // least two full rows and qi was just made the most recently used.
    const double* qj = qi ? q_row(s->matrix, j, s->active_size) : nullptr;
    if (!qj) {
      s->failed = 1;
      break;
    }
    const double old_i = s->alpha[i], old_j = s->alpha[j];
    double* a = s->alpha;
    const double* qd = s->diagonal;
    if (s->y[i] != s->y[j]) {
      // With different labels both variables move by the same delta, keeping their difference.
      // With c = 1, values 0.75 and 0.25 and delta 0.5 give 1.25 and 0.75, which is clipped to 1
      // and 0.5.
      double quad = qd[i] + qd[j] + 2 * qi[j];
      if (quad <= 0) quad = TAU;
      const double delta = (-s->gradient[i] - s->gradient[j]) / quad;
      const double diff = a[i] - a[j];
      a[i] += delta;
      a[j] += delta;
      if (diff > 0) {
        if (a[j] < 0) a[j] = 0, a[i] = diff;
      } else if (a[i] < 0) {
        a[i] = 0, a[j] = -diff;
      }
      if (diff > 0) {
        if (a[i] > c) a[i] = c, a[j] = c - diff;
      } else if (a[j] > c) {
        a[j] = c, a[i] = c + diff;
      }
    } else {
      // With equal labels the variables move in opposite directions, keeping their sum. With c =
      // 1, values 0.75 and 0.5 and delta -0.5 give 1.25 and 0, which is clipped to 1 and 0.25.
      double quad = qd[i] + qd[j] - 2 * qi[j];
      if (quad <= 0) quad = TAU;
      const double delta = (s->gradient[i] - s->gradient[j]) / quad;
      const double sum = a[i] + a[j];
      a[i] -= delta;
      a[j] += delta;
      if (sum > c) {
        if (a[i] > c) a[i] = c, a[j] = sum - c;
      } else if (a[j] < 0) {
        a[j] = 0, a[i] = sum;
      }
      if (sum > c) {
        if (a[j] > c) a[j] = c, a[i] = sum - c;
      } else if (a[i] < 0) {
        a[i] = 0, a[j] = sum;
      }
    }
    const double di = a[i] - old_i, dj = a[j] - old_j;
    for (uint32_t k = 0; k < s->active_size; k++) s->gradient[k] += qi[k] * di + qj[k] * dj;
    // The old states are read before the update, since gradient_bar changes only when a variable
    // reaches or leaves c.
    const bool ui = upper(s, i), uj = upper(s, j);
    update_status(s, i);
    update_status(s, j);
    for (int side = 0; side < 2; side++) {
      const uint32_t v = side == 0 ? i : j;
      const bool was = side == 0 ? ui : uj;
      if (was == upper(s, v)) continue;
      // Takes the full row, not just the active part, because gradient_bar is what later rebuilds
      // the gradients of shrunk variables.
      const double* q = q_row(s->matrix, v, l);
      if (!q) {
        s->failed = 1;
        break;
      }
      const double sign = was ? -c : c;
      for (uint32_t k = 0; k < l; k++) s->gradient_bar[k] += sign * q[k];
    }
    if (s->failed) break;
  }
  ok = ok && !s->failed;
  if (ok) {
    // Every exit without failure has active_size back at l with current gradients, so rho and the
    // objective cover all variables.
    s->rho = compute_rho(s);
    double v = 0;
    for (uint32_t k = 0; k < l; k++) v += s->alpha[k] * (s->gradient[k] + s->p[k]);
    s->objective = v / 2;
    // active_set gives the document at each position. The swaps after this follow it until each is
    // home: 2, 0, 1 becomes 1, 0, 2 and then 0, 1, 2.
    for (uint32_t k = 0; k < l; k++) alpha_out[s->active_set[k]] = s->alpha[k];
    // The matrix back in document order too, for the caller's tables.
    for (uint32_t k = 0; k < l; k++)
      while (s->active_set[k] != k) swap_index_svm(s, k, s->active_set[k]);
  }
  free_mem(s->alpha);
  free_mem(s->p);
  free_mem(s->gradient);
  free_mem(s->gradient_bar);
  free_mem(s->status);
  free_mem(s->active_set);
  free_mem(s->y);
  s->alpha = s->p = s->gradient = s->gradient_bar = nullptr;
  s->status = s->y = nullptr;
  s->active_set = nullptr;
  return ok ? 0 : -1;
}

// ---- training from data file 1

namespace {

struct pair_entry {
  uint32_t index;
  uint32_t count;
};

// The training documents of data file 1, record by record; every count is
// checked against the bytes the file still holds before anything is allocated.
struct training_set {
  uint32_t l = 0, capacity = 0;
  uint32_t** indexes = nullptr;
  double** values = nullptr;
  uint32_t* lengths = nullptr;
  int8_t* y = nullptr;
};

void free_training_set(training_set* t) {
  for (uint32_t i = 0; i < t->l; i++) {
    free_mem(t->indexes[i]);
    free_mem(t->values[i]);
  }
  free_mem(t->indexes);
  free_mem(t->values);
  free_mem(t->lengths);
  free_mem(t->y);
}

// Makes room for one more document, with capacities of 64, 128, 256 and so on. Each new pointer is
// stored at once so that free_training_set sees the current blocks, and capacity rises only when
// all four arrays have grown.
bool grow(training_set* t) {
  if (t->l < t->capacity) return true;
  uint32_t n = t->capacity ? 2 * t->capacity : 64;
  uint32_t** ix = (uint32_t**)realloc_mem(t->indexes, n * sizeof(uint32_t*));
  if (ix) t->indexes = ix;
  double** vs = (double**)realloc_mem(t->values, n * sizeof(double*));
  if (vs) t->values = vs;
  uint32_t* ls = (uint32_t*)realloc_mem(t->lengths, n * sizeof(uint32_t));
  if (ls) t->lengths = ls;
  int8_t* ys = (int8_t*)realloc_mem(t->y, n);
  if (ys) t->y = ys;
  if (!ix || !vs || !ls || !ys) return false;
  t->capacity = n;
  return true;
}

enum class read_result { ok, damaged, no_memory };

// A record is four 32-bit words, then n pairs of index and count, then a newline; three pairs take
// 16 + 24 + 1 = 41 bytes. The second word gives the class and the third gives n. End of file is
// accepted only between records.
read_result read_training_set(FILE* in, training_set* t) {
  struct stat st;
  const bool sized = fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode);
  uint64_t left = sized ? (uint64_t)st.st_size : UINT64_MAX;
  for (;;) {
    uint32_t head[4];
    uint64_t got = read_uint32_block_stream(in, head, 4);
    if (got == 0 && feof(in)) return read_result::ok;
    if (got != 4) return read_result::damaged;
    if (sized) left -= 16;
    const uint32_t n = head[2];
    // Applies to regular files only; for other streams the size is unknown and a short read is
    // what reveals a bad count.
    if (sized && (uint64_t)n * 8 + 1 > left) return read_result::damaged;
    if (!grow(t)) return read_result::no_memory;
    pair_entry* pairs = (pair_entry*)alloc_mem((n ? n : 1) * sizeof(pair_entry));
    uint32_t* idx = (uint32_t*)alloc_mem((n ? n : 1) * sizeof(uint32_t));
    double* val = (double*)alloc_mem((n ? n : 1) * sizeof(double));
    if (!pairs || !idx || !val) {
      free_mem(pairs);
      free_mem(idx);
      free_mem(val);
      return read_result::no_memory;
    }
    bool whole = true;
    for (uint32_t k = 0; k < n && whole; k++) {
      uint32_t w[2];
      whole = read_uint32_block_stream(in, w, 2) == 2;
      pairs[k] = {w[0], w[1]};
    }
    whole = whole && fgetc(in) == '\n';
    if (!whole) {
      free_mem(pairs);
      free_mem(idx);
      free_mem(val);
      return read_result::damaged;
    }
    if (sized) left -= (uint64_t)n * 8 + 1;
    // dot relies on ascending indexes.
    std::sort(pairs, pairs + n, [](const pair_entry& a, const pair_entry& b) { return a.index < b.index; });
    for (uint32_t k = 0; k < n; k++) {
      idx[k] = pairs[k].index;
      val[k] = (double)pairs[k].count;
    }
    free_mem(pairs);
    t->indexes[t->l] = idx;
    t->values[t->l] = val;
    t->lengths[t->l] = n;
    t->y[t->l] = head[1] == 0 ? -1 : 1;
    t->l++;
  }
}

// Appends support vector i of the problem to the builder's tables; false when no memory.
bool store_support_vector(sam_stat_builder* b, const training_set* t, uint32_t i, double coefficient) {
  const uint32_t k = b->sv_count;
  if (!set_float_array(b->sv_coefficients, k, (float)coefficient) ||
      !set_int_array(b->sv_lengths, k, (int32_t)t->lengths[i]))
    return false;
  for (uint32_t c = 0; c < t->lengths[i]; c++)
    if (!set_int_array_2d(b->sv_indexes, k, c, (int32_t)t->indexes[i][c]) ||
        !set_float_array_2d(b->sv_values, k, c, (float)t->values[i][c]))
      return false;
  char line[64];
  snprintf(line, sizeof line, "ALPHA %u: %.10f\n", k, coefficient);
  add_log_line_sam_stat_builder(b, line);
  // Raised last, so a vector that failed halfway is not counted.
  b->sv_count = k + 1;
  return true;
}

}  // namespace

// Returns 0 once the model is in the builder and -1 on a bad kernel number, an unreadable or
// damaged file, too small a cache or lack of memory.
int32_t train_svm_sam_stat_builder(sam_stat_builder* b, pool_set_holder*) {
  if (b->kernel > 3) {
    REPORT_ERROR(ERR_ERROR, "Unknown kernel type %u.\n", b->kernel);
    return -1;
  }
  FILE* in = fopen_native(b->data_files[0]->buf, "rb");
  if (!in) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s", b->data_files[0]->buf);
    return -1;
  }
  training_set t;
  read_result read = read_training_set(in, &t);
  fclose(in);
  if (read != read_result::ok) {
    if (read == read_result::damaged) {
      add_log_line_sam_stat_builder(b, "Incorrect file type");
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    }
    free_training_set(&t);
    return -1;
  }
  const uint32_t l = t.l;
  // The budget in doubles: at least two rows' worth of the smallest share.
  const uint64_t doubles = std::max<uint64_t>(b->cache_size, 2ull * l) / 8;
  if (doubles < 4ull * l) {
    // An error the host sees: the build makes no model.
    report_error_text(ERR_ERROR, "The SVM cache is too small!\n");
    free_training_set(&t);
    return -1;
  }
  svm_kernel_data data{};
  data.l = l;
  data.indexes = t.indexes;
  data.values = t.values;
  data.lengths = t.lengths;
  data.kernel = b->kernel;
  data.degree = b->degree;
  data.gamma = b->feature_count ? 1.0 / b->feature_count : 0.0;
  data.coef0 = b->coef0;
  data.function = b->kernel == 0 ? linear : b->kernel == 1 ? polynomial : b->kernel == 2 ? radial : sigmoid;
  svm_matrix matrix{};
  matrix.data = &data;
  matrix.y = t.y;
  matrix.diagonal = alloc_items<double>(l);
  matrix.cache = (svm_cache*)alloc_zeroed_mem(sizeof(svm_cache));
  svm_cache_row* rows = alloc_items<svm_cache_row>(l);
  double* alpha = alloc_items<double>(l);
  double* p = alloc_items<double>(l);
  if (b->kernel == 2) data.squares = alloc_items<double>(l);
  bool ok = matrix.diagonal && matrix.cache && rows && alpha && p && (b->kernel != 2 || data.squares);
  if (ok) {
    matrix.cache->l = l;
    matrix.cache->rows = rows;
    // The cache owns the rows from here on, and clearing the pointer keeps the common cleanup
    // below from freeing them twice.
    rows = nullptr;
    // For 1000 documents, a cache_size of 64000 is 8000 doubles and leaves 4000 for rows. At the
    // minimum of 32000 nothing would be left, so the floor grants 2000, the two full rows a solver
    // step needs.
    matrix.cache->free_size = (int64_t)std::max<uint64_t>(doubles - 4ull * l, 2ull * l);
    matrix.cache->usage.next = matrix.cache->usage.prev = &matrix.cache->usage;
    for (uint32_t i = 0; i < l; i++) {
      if (data.squares) data.squares[i] = dot(&data, i, i);
      matrix.diagonal[i] = data.function(&data, i, i);
      p[i] = -1;
    }
    svm_solver s{};
    s.l = l;
    s.matrix = &matrix;
    s.eps = b->eps;
    s.c = b->c;
    s.gamma = data.gamma;
    s.coef0 = data.coef0;
    ok = solve_svm(alpha, p, &s) == 0;
    // Only documents with a positive alpha shape the model. Labels and vectors can be read by
    // document number because solve_svm has put the matrix back in order.
    for (uint32_t i = 0; ok && i < l; i++)
      if (alpha[i] > 0) ok = store_support_vector(b, &t, i, t.y[i] * alpha[i]);
    if (ok) {
      b->rho = (float)s.rho;
      b->gamma = (float)data.gamma;
    }
  }
  free_mem(rows);
  free_cache(matrix.cache);
  free_mem(matrix.diagonal);
  free_mem(data.squares);
  free_mem(alpha);
  free_mem(p);
  free_training_set(&t);
  return ok ? 0 : -1;
}

/*
 * Checks the lattice's scaled passes against plain enumeration of label paths on small random
 * cases, then its zero-sum handling, storage growth and exponentiation on fixed ones. The helpers
 * turn a case into a lattice, multiply out the potential of one path and visit every path. The
 * enumerated total stands for Z, and the shares of it that pass through a label give the expected
 * marginals. Forward must run before backward, and both before a marginal or path probability is
 * read.
 */
#include "crf/crf/crf_lattice.h"

#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <vector>

namespace {

// A lattice of T positions and L labels with the given potentials.
struct lattice_case {
  uint32_t L, T;
  std::vector<double> state;        // T x L
  std::vector<double> transitions;  // (L+1)^2
};

crf_lattice* lattice_of(const lattice_case& c) {
  // Starting at capacity 2 sends cases of 3 or more positions through a growth. State is filled
  // only after the length is set, because growth drops the contents.
  crf_lattice* lat = new_crf_lattice(c.L, 2);
  set_length_crf_lattice(lat, c.T);
  for (size_t i = 0; i < c.state.size(); i++) lat->state[i] = c.state[i];
  // The lattice only points into c, so the case must outlive it.
  lat->transitions = c.transitions.data();
  return lat;
}

// The potential product of a label path.
double path_potential(const lattice_case& c, const std::vector<uint32_t>& y) {
  const uint32_t L = c.L, side = L + 1;
  double p = c.transitions[L * side + y[0]] * c.state[y[0]];
  for (uint32_t t = 1; t < c.T; t++) p *= c.transitions[y[t - 1] * side + y[t]] * c.state[t * L + y[t]];
  return p * c.transitions[y[c.T - 1] * side + L];
}

// Calls visit on every label path, in increasing order.
template <typename Visit>
void every_path(uint32_t L, uint32_t T, Visit visit) {
  std::vector<uint32_t> y(T, 0);
  for (;;) {
    visit(y);
    // Counts like an odometer with the last position fastest: a label reaching L returns to 0 and
    // carries to the left. For L = 2, T = 2 the order is 00, 01, 10, 11; the next carry leaves t =
    // 0 and ends the loop.
    uint32_t t = T;
    while (t > 0 && ++y[t - 1] == L) y[--t] = 0;
    if (t == 0) return;
  }
}

}  // namespace

TEST(CrfLattice, ForwardBackwardAgreesWithBruteForce) {
  std::mt19937 rng(47);
  std::uniform_real_distribution<double> weight(-2.0, 2.0);
  for (int round = 0; round < 200; round++) {
    lattice_case c;
    c.L = 1 + rng() % 4;
    c.T = 1 + rng() % 5;
    // Exponentials are positive, so no forward sum is 0 in these cases.
    for (uint32_t i = 0; i < c.T * c.L; i++) c.state.push_back(exp(weight(rng)));
    for (uint32_t i = 0; i < (c.L + 1) * (c.L + 1); i++) c.transitions.push_back(exp(weight(rng)));
    crf_lattice* lat = lattice_of(c);
    forward_crf_lattice(lat);
    backward_crf_lattice(lat);

    double z = 0.0;
    std::vector<uint32_t> best;
    double best_p = -1.0;
    std::vector<double> node(c.T * c.L, 0.0);
    every_path(c.L, c.T, [&](const std::vector<uint32_t>& y) {
      double p = path_potential(c, y);
      z += p;
      // Each path adds its potential to every position and label it passes through; divided by z
      // this is the marginal.
      for (uint32_t t = 0; t < c.T; t++) node[t * c.L + y[t]] += p;
      if (p > best_p) best_p = p, best = y;
    });
    ASSERT_NEAR(lat->log_z, log(z), 1e-9) << "round " << round;
    for (uint32_t t = 0; t < c.T; t++) {
      double sum = 0.0;
      for (uint32_t i = 0; i < c.L; i++) {
        double m = marginal_crf_lattice(lat, t, i);
        EXPECT_NEAR(m, node[t * c.L + i] / z, 1e-9);
        sum += m;
      }
      EXPECT_NEAR(sum, 1.0, 1e-9);
      if (t + 1 < c.T) {
        double pairs = 0.0;
        for (uint32_t i = 0; i < c.L; i++)
          for (uint32_t j = 0; j < c.L; j++) pairs += pair_marginal_crf_lattice(lat, t, i, j);
        EXPECT_NEAR(pairs, 1.0, 1e-9);
      }
    }
    for (uint32_t t = 0; t < c.T; t++) lat->path[t] = best[t];
    EXPECT_NEAR(path_log_probability_crf_lattice(lat), log(best_p / z), 1e-9);
    free_crf_lattice(lat);
  }
}

TEST(CrfLattice, ZeroForwardSumGetsScaleOne) {
  // Position 1 has only zero potentials, so its sum is 0 and nothing reaches position 2 or the
  // end. Only the first sum, 1 + 2 = 3, enters log Z.
  lattice_case c{2, 3, {1.0, 2.0, 0.0, 0.0, 3.0, 1.0}, {1, 1, 1, 1, 1, 1, 1, 1, 0}};
  crf_lattice* lat = lattice_of(c);
  forward_crf_lattice(lat);
  EXPECT_EQ(lat->scale[1], 1.0);
  EXPECT_EQ(lat->scale[2], 1.0);
  EXPECT_TRUE(std::isfinite(lat->log_z));
  EXPECT_NEAR(lat->log_z, log(3.0), 1e-12);  // only position 0 carried weight
  free_crf_lattice(lat);
}

TEST(CrfLattice, GrowsOnlyPastItsCapacity) {
  crf_lattice* lat = new_crf_lattice(3, 100);
  EXPECT_EQ(lat->capacity, 100u);
  // Lengths 12 and 100 fit the capacity, so the same array must still be in place afterwards.
  double* state = lat->state;
  ASSERT_EQ(set_length_crf_lattice(lat, 12), 1);
  ASSERT_EQ(set_length_crf_lattice(lat, 100), 1);
  EXPECT_EQ(lat->state, state);
  EXPECT_EQ(lat->length, 100u);
  // A nonzero value makes the reset to 0 by the growth visible.
  lat->log_z = 5.0;
  ASSERT_EQ(set_length_crf_lattice(lat, 150), 1);
  EXPECT_EQ(lat->capacity, 150u);
  EXPECT_EQ(lat->log_z, 0.0);
  ASSERT_EQ(set_length_crf_lattice(lat, 5), 1);
  EXPECT_EQ(lat->capacity, 150u);
  EXPECT_EQ(lat->length, 5u);
  free_crf_lattice(lat);
}

TEST(CrfLattice, ExponentiationTurnsScoresIntoPotentials) {
  crf_lattice* lat = new_crf_lattice(1, 2);
  lat->state[0] = 0.0;
  lat->state[1] = log(2.0);
  // With one label the matrix is 2 x 2: entry 1 is the end transition, entry 2 the start
  // transition.
  std::vector<double> m = {0.0, log(3.0), log(5.0), 0.0};
  exponentiate_crf_lattice(lat, m.data());
  EXPECT_DOUBLE_EQ(lat->state[1], 2.0);
  EXPECT_DOUBLE_EQ(m[1], 3.0);
  EXPECT_DOUBLE_EQ(m[2], 5.0);
  EXPECT_DOUBLE_EQ(m[3], 1.0);
  free_crf_lattice(lat);
}

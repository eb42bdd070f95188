/*
 * Checks the objective and its gradient against results obtained another way: enumeration of every
 * labelling, central differences, a table of thread shares, and runs with different thread counts.
 * Most cases build a small trainer, evaluate it at seeded random weights and free it at the end.
 * The evaluate helper goes through the slot table and hides the timing lines, while cases about
 * thread settings, printed lines or slave shares call the functions directly. The expected values
 * use an L2 coefficient of 0.01, which appears as 0.01 w in gradients and 0.005 |w|^2 in values.
 */
#include "crf/crf/crf_objective.h"

#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "crf/crf/crf_train_test_util.h"
#include "test_support.h"

using namespace crf_train_test;

namespace {

typedef int32_t (*evaluate_fn)(crf_trainer*, const double*, double*, double*);
typedef void (*set_threads_fn)(crf_trainer*, uint32_t);

// f and g through slot 1723 on the given host threads.
double evaluate(crf_trainer* t, const std::vector<double>& w, std::vector<double>& g, uint32_t threads = 1) {
  g.assign(t->feature_count, 0.0);
  slot_fn<set_threads_fn>(1814)(t, threads);
  double f = 0.0;
  // GoogleTest allows one stderr capture at a time, so a test must not call this helper while it
  // holds a capture of its own.
  testing::internal::CaptureStderr();
  EXPECT_EQ(slot_fn<evaluate_fn>(1723)(t, w.data(), &f, g.data()), 0);
  testing::internal::GetCapturedStderr();
  return f;
}

std::vector<double> random_weights(uint32_t n, uint32_t seed, double spread) {
  // A fixed seed repeats the same weights on each run, so a failure can be reproduced.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-spread, spread);
  std::vector<double> w(n);
  for (double& v : w) v = u(rng);
  return w;
}

// Short sequences over three labels: every labelling can be enumerated.
std::vector<sequence> small_data() {
  // The sequences have 4, 2, 1 and 3 tokens, which makes 81 + 9 + 3 + 27 = 120 labellings to
  // enumerate.
  return {{{"a", "x", "P"}, {"b", "y", "Q"}, {"a", "y", "R"}, {"c", "x", "P"}},
          {{"b", "x", "Q"}, {"b", "y", "Q"}},
          {{"c", "y", "R"}},
          {{"a", "x", "P"}, {"c", "x", "R"}, {"b", "y", "Q"}}};
}

const std::vector<std::vector<std::pair<int32_t, uint32_t>>> small_templates = {{{0, 0}}, {{0, 1}}, {{-1, 0}, {0, 1}}};

TEST(CrfObjective, AgreesWithEnumeratingEveryLabelling) {
  crf_trainer* t = make_trainer(small_data(), small_templates);
  ASSERT_EQ(t->label_count, 3u);
  const uint32_t F = t->feature_count;
  for (uint32_t round = 0; round < 3; round++) {
    // At w = 0 the objective is the sum of log Z and a gradient entry the
    // expected count less the frequency; elsewhere the regularizer joins.
    std::vector<double> w = round == 0 ? std::vector<double>(F, 0.0) : random_weights(F, round, 1.5);
    std::vector<double> g;
    double f = evaluate(t, w, g);
    double want_f = 0.0;
    std::vector<double> want_g(F, 0.0);
    for (uint32_t n = 0; n < t->sequence_count; n++) {
      brute_result b = brute_force(t, get_sequence_crf_trainer(t, n), w);
      // A sequence's negative log-likelihood is log Z less the score of its reference labelling.
      // At w = 0 each labelling scores 0, so the four sequences sum to log of 3^10, about 10.99.
      want_f += b.log_z - b.reference;
      for (uint32_t k = 0; k < F; k++) want_g[k] += b.expected[k];
    }
    double norm = 0.0;
    for (uint32_t k = 0; k < F; k++) {
      want_g[k] += -t->frequencies[k] + 0.01 * w[k];
      norm += w[k] * w[k];
    }
    want_f += 0.005 * norm;
    // The value is compared relative to its size, the gradient entries below with an absolute
    // bound, since an entry may be close to 0.
    EXPECT_NEAR(f, want_f, 1e-9 * fabs(want_f)) << round;
    for (uint32_t k = 0; k < F; k++) EXPECT_NEAR(g[k], want_g[k], 1e-9) << round << " feature " << k;
  }
  free_crf_trainer(t);
}

TEST(CrfObjective, GradientMatchesCentralDifferences) {
  for (bool classification : {false, true}) {
    // The classification mode scores single-token examples.
    std::vector<sequence> data = chain_data(11, 12);
    // Cutting each sequence to its first token leaves just the position that the classification
    // mode scores.
    if (classification)
      for (sequence& s : data) s.resize(1);
    crf_trainer* t = make_trainer(data, {{{0, 0}}, {{0, 1}}, {{0, 2}}}, 0, classification);
    const uint32_t F = t->feature_count;
    std::vector<double> w = random_weights(F, 5, 0.5), g, ignored;
    evaluate(t, w, g);
    // The error of a central difference falls with h squared, but rounding grows as h shrinks;
    // this step keeps both below the tolerance used.
    const double h = 1e-5;
    std::mt19937 rng(3);
    for (uint32_t trial = 0; trial < 40; trial++) {
      uint32_t k = rng() % F;
      std::vector<double> up = w, down = w;
      up[k] += h;
      down[k] -= h;
      double numeric = (evaluate(t, up, ignored) - evaluate(t, down, ignored)) / (2 * h);
      // The bound is absolute for small slopes and relative once the slope exceeds 1.
      EXPECT_NEAR(g[k], numeric, 1e-5 * fmax(1.0, fabs(numeric))) << "feature " << k << " classification "
                                                                   << classification;
    }
    free_crf_trainer(t);
  }
}

TEST(CrfObjective, SharesOfTheThreads) {
  struct row {
    uint32_t n, k;
    std::vector<std::pair<uint32_t, uint32_t>> shares;  // (first, count)
  };
  // The rows cover a remainder, an even split, one sequence per thread and a single thread.
  const std::vector<row> rows = {
      {10, 4, {{0, 3}, {3, 3}, {6, 2}, {8, 2}}},
      {8, 4, {{0, 2}, {2, 2}, {4, 2}, {6, 2}}},
      {5, 5, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {7, 1, {{0, 7}}},
  };
  for (const row& r : rows)
    for (uint32_t j = 0; j < r.k; j++) {
      uint32_t first, count;
      share_crf_threads(r.n, r.k, j, &first, &count);
      EXPECT_EQ(std::make_pair(first, count), r.shares[j]) << r.n << " over " << r.k << " share " << j;
    }
}

TEST(CrfObjective, ThreadsGiveTheSameValueAndRunOnePerSequenceAtMost) {
  crf_trainer* t = make_trainer(chain_data(21, 5), chain_template_parts());
  const uint32_t F = t->feature_count;
  std::vector<double> w = random_weights(F, 8, 0.7), g1, g4;
  double f1 = evaluate(t, w, g1, 1);
  double f4 = evaluate(t, w, g4, 4);
  // Per-thread gradients are summed in another order than in a single run, so the results may
  // differ in the last bits and are not compared for equality.
  EXPECT_NEAR(f1, f4, 1e-12 * fabs(f1));
  for (uint32_t k = 0; k < F; k++) EXPECT_NEAR(g1[k], g4[k], 1e-12 * fmax(1.0, fabs(g1[k])));

  // Twelve threads over five sequences: five run, one line each.
  std::vector<double> g(F);
  // evaluate_crf_mthreads takes its thread count from the settings, not from the host count that
  // evaluate sets.
  t->settings.threads = 12;
  testing::internal::CaptureStderr();
  double f = evaluate_crf_mthreads(t, w.data(), g.data(), (int)F, 0.0);
  std::string err = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  // The first search wants a complete line with zero NaNs, the later ones just the prefix.
  // Starting again at at + 1 keeps a match from being found twice.
  for (size_t at = err.find("time spent for thread:0,number of nans:0\n"); at != std::string::npos;
       at = err.find("time spent for thread:", at + 1))
    lines++;
  EXPECT_EQ(lines, 5u) << err;
  // With several threads the closing line carries no NaN count; each thread's line has its own.
  EXPECT_NE(err.find("time spent for lbfgs_eval_mthreads:0\n"), std::string::npos);
  EXPECT_NEAR(f, f1, 1e-12 * fabs(f1));
  free_crf_trainer(t);
}

TEST(CrfObjective, OddInputsStayBounded) {
  // A token without a label cannot be scored: its sequence counts as a NaN.
  std::vector<sequence> data = {{{"a", "P"}, {"b", ""}, {"c", "Q"}}, {{"a", "P"}, {"c", "Q"}}};
  crf_trainer* t = make_trainer(data, {{{0, 0}}});
  const uint32_t F = t->feature_count;
  std::vector<double> w(F, 0.1), g(F);
  testing::internal::CaptureStderr();
  double f = evaluate_crf_mthreads(t, w.data(), g.data(), (int)F, 0.0);
  // The exact match also shows that one thread was used, because a threaded run would print a line
  // per thread.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "time spent for lbfgs_eval_mthreads:0, number of nans:1\n");
  EXPECT_TRUE(isfinite(f));
  free_crf_trainer(t);

  // Without sequences a host-driven evaluation gives the regularizer alone,
  // on any number of threads.
  crf_trainer* bare = make_trainer(chain_data(2, 3), {{{0, 0}}});
  // The count is cleared after the trainer is filled, so its features and observed frequencies
  // remain and still enter the gradient.
  bare->sequence_count = 0;
  const uint32_t G = bare->feature_count;
  std::vector<double> v = random_weights(G, 9, 1.0), gv;
  double norm = 0.0;
  for (double x : v) norm += x * x;
  // Zero threads count as one, and three are cut down to the number of sequences, which is none.
  for (uint32_t threads : {0u, 1u, 3u}) {
    EXPECT_NEAR(evaluate(bare, v, gv, threads), 0.005 * norm, 1e-12) << threads;
    for (uint32_t k = 0; k < G; k++) EXPECT_NEAR(gv[k], -bare->frequencies[k] + 0.01 * v[k], 1e-12);
  }
  free_crf_trainer(bare);
}

TEST(CrfObjective, SlaveShareIsTheUnregularizedLogLikelihood) {
  crf_trainer* t = make_trainer(chain_data(4, 9), chain_template_parts());
  const uint32_t F = t->feature_count;
  std::vector<double> w = random_weights(F, 2, 0.4), g(F), a(F), b(F);
  double f = evaluate(t, w, g);
  testing::internal::CaptureStderr();
  // Shares 0 to 3 and 4 to 8 make up the nine sequences, so a range of five from 8 is refused.
  // What it leaves in b does not matter, as the second share below starts the gradient afresh.
  EXPECT_EQ(evaluate_share_crf(t, w.data(), b.data(), 8, 5), 0.0);  // beyond the sequences
  double first = evaluate_share_crf(t, w.data(), a.data(), 0, 4);
  double second = evaluate_share_crf(t, w.data(), b.data(), 4, 5);
  testing::internal::GetCapturedStderr();
  double norm = 0.0;
  for (uint32_t k = 0; k < F; k++) norm += w[k] * w[k];
  EXPECT_NEAR(-(first + second) + 0.005 * norm, f, 1e-9 * fabs(f));
  // Each share's gradient holds -frequency once.
  for (uint32_t k = 0; k < F; k++) EXPECT_NEAR(a[k] + b[k] + t->frequencies[k] + 0.01 * w[k], g[k], 1e-9) << k;
  free_crf_trainer(t);
}

}  // namespace

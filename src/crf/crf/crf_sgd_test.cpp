/*
 * Exercises the SGD trainer on small data sets, from single calls of sgd_crf, calibrate_sgd_crf
 * and shuffle_crf up to a whole host-style run of settings, preparation, training and model. The
 * number of epochs or trials is not returned, so the tests capture standard error and count its
 * lines by prefix. The shuffle seed is shared by the whole process: a test that fixes it must put
 * it back to 0, or later tests would inherit it. Trainers, lists, runs and models are freed by
 * hand at the end of each test.
 */
#include "crf/crf/crf_sgd.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "crf/crf/crf_lbfgs.h"
#include "crf/crf/crf_train_test_util.h"
#include "test_support.h"

using namespace crf_train_test;

namespace {

typedef void (*free_fn)(void*);

// The values of every "<prefix><number>\n" line of text.
std::vector<double> values_after(const std::string& text, const std::string& prefix) {
  // A line counts when the prefix stands at its very start: rfind with position 0 looks nowhere
  // else. atof yields 0 for text that is no number, so such a line still adds an entry and the
  // size of the result remains a count of lines.
  std::vector<double> out;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);)
    if (l.rfind(prefix, 0) == 0) out.push_back(atof(l.c_str() + prefix.size()));
  return out;
}

// Fixes the shuffle seed for the enclosing scope. The destructor returns to time seeding even when
// a failed ASSERT leaves the test early. Declare it before the first call that shuffles.
struct seeded {
  seeded() { set_seed_sgd_crf(1234); }
  ~seeded() { set_seed_sgd_crf(0); }
};

TEST(CrfSgd, SettingsAndAHostRunThroughTheSlots) {
  seeded seed;
  typedef crf_sgd_settings* (*new_settings_fn)(void);
  typedef void (*set_u32_fn)(crf_sgd_settings*, uint32_t);
  typedef void (*set_double_fn)(crf_sgd_settings*, double);
  typedef uint32_t (*get_u32_fn)(const crf_sgd_settings*);
  typedef double (*get_double_fn)(const crf_sgd_settings*);
  crf_sgd_settings* s = slot_fn<new_settings_fn>(1675)();
  EXPECT_EQ(slot_fn<get_u32_fn>(1756)(s), 0u);
  slot_fn<set_u32_fn>(1757)(s, 1);
  slot_fn<set_double_fn>(1762)(s, 0.0001);
  slot_fn<set_u32_fn>(1763)(s, 0);
  slot_fn<set_u32_fn>(1764)(s, 40);
  EXPECT_EQ(slot_fn<get_u32_fn>(1756)(s), 1u);
  EXPECT_EQ(slot_fn<get_double_fn>(1759)(s), 0.0001);
  EXPECT_EQ(slot_fn<get_u32_fn>(1760)(s), 40u);
  EXPECT_EQ(slot_fn<get_u32_fn>(1761)(s), 0u);

  std::vector<sequence> train = chain_data(41, 150);
  crf_list* tables = table_list(train);
  crf_list* templates = crf_test::make_templates(chain_template_parts());
  crf_trainer* t = new_crf_trainer();
  typedef crf_sgd_run* (*prepare_fn)(crf_list*, void*, crf_list*, const crf_sgd_settings*, crf_trainer*);
  typedef crf_model* (*run_fn)(crf_sgd_run*, crf_train_result*);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Both captures are already open here, so the output of the calibration inside the preparation
  // is collected along with that of the training.
  crf_sgd_run* run = slot_fn<prepare_fn>(1817)(tables, nullptr, templates, s, t);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->kind, 1u);
  EXPECT_EQ(run->n, 150u);
  EXPECT_EQ(run->lambda, 1.0 / 150);
  EXPECT_GT(run->t0, 0.0);
  EXPECT_EQ(run->period, 10u);
  // Sorting a copy leaves the run's own order as it was shuffled; the sorted copy equals 0..149
  // exactly when no index is missing or repeated.
  std::vector<uint32_t> order(run->permutation, run->permutation + run->n);
  std::sort(order.begin(), order.end());
  for (uint32_t i = 0; i < run->n; i++) EXPECT_EQ(order[i], i);
  crf_train_result* result = new_crf_train_result();
  crf_model* m = slot_fn<run_fn>(1722)(run, result);
  std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result->failed, 0u);
  EXPECT_EQ(result->model, m);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->feature_count, t->feature_count);
  // Calibration passes print no line with this prefix, so the count is that of training epochs,
  // from 1 up to the limit of 40 set above.
  std::vector<double> epochs = values_after(err, "log likelihood: ");
  EXPECT_GE(epochs.size(), 1u);
  EXPECT_LE(epochs.size(), 40u);
  // The model keeps the best epoch's weights.
  for (uint32_t f = 0; f < t->feature_count; f++) EXPECT_EQ(m->weights[f], t->weights[f]);
  // result->model is this same pointer, so the model is freed once, here.
  free_crf_model(m);
  free_crf_train_result(result);
  slot_fn<free_fn>(1718)(run);
  slot_fn<free_fn>(1758)(s);
  free_crf_trainer(t);
  free_crf_token_table_list(tables);
  free_crf_template_list(templates);
}

TEST(CrfSgd, OneTokenSequenceMovesEachOfItsFeaturesOnce) {
  // Labels P and Q, features start->P, a->P, P->end, start->Q, b->Q, Q->end.
  crf_trainer* t = make_trainer({{{"a", "P"}}, {{"b", "Q"}}}, {{{0, 0}}});
  ASSERT_EQ(t->feature_count, 6u);
  uint32_t only[1] = {0};
  const double lambda = 0.5, t0 = 10.0;
  double objective = 0.0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(sgd_crf(t, only, 1, t0, lambda, 1, 0, 10, 0.0, &objective), 0);
  std::string err = testing::internal::GetCapturedStderr();
  // At w = 0 both labels have probability 1/2: each feature of the token's
  // path gains gain / 2, each of the other label's loses as much; the scale
  // 1 - lambda eta turns that into eta / 2 = 0.1 of effective weight.
  const double eta = 1.0 / (lambda * t0), scale = 1.0 - lambda * eta, gain = eta / scale;
  // With eta = 0.2 and scale = 0.9, gain / 2 is 0.111 and its effective value 0.1. The 0 belongs
  // to b->Q: token b occurs in the second sequence alone, which the permutation leaves out.
  const std::vector<double> want = {0.1, 0.1, 0.1, -0.1, 0.0, -0.1};
  for (uint32_t f = 0; f < 6; f++) EXPECT_NEAR(t->weights[f], want[f], 1e-15) << f;
  // Five of the six weights moved. The likelihood term is taken before the update, the penalty
  // after it: log(0.5) - 0.25 * 0.81 * 0.0617 = -0.6931 - 0.0125.
  const double norm = 5 * (gain / 2) * (gain / 2);
  const double value = log(0.5) - (lambda / 2) * scale * scale * norm;
  EXPECT_NEAR(objective, value, 1e-15);
  EXPECT_EQ(values_after(err, "log likelihood: ").size(), 1u);
  free_crf_trainer(t);
}

TEST(CrfSgd, EpochsRunToTheirLimitWhileTheyImproveEnough) {
  seeded seed;
  crf_trainer* t = make_trainer(chain_data(9, 30), chain_template_parts());
  std::vector<uint32_t> permutation(30);
  for (uint32_t i = 0; i < 30; i++) permutation[i] = i;
  double objective = 0.0;
  testing::internal::CaptureStderr();
  // No finite improvement falls below an epsilon of -1e300, so the period of 2 cannot end the run
  // and all 7 epochs take place.
  EXPECT_EQ(sgd_crf(t, permutation.data(), 30, 300.0, 1.0 / 30, 7, 0, 2, -1e300, &objective), 0);
  std::vector<double> epochs = values_after(testing::internal::GetCapturedStderr(), "log likelihood: ");
  ASSERT_EQ(epochs.size(), 7u);
  // The printed objectives carry the six decimals of %f, hence a tolerance of 1e-6 rather than one
  // near machine precision.
  EXPECT_NEAR(objective, *std::max_element(epochs.begin(), epochs.end()), 1e-6);
  free_crf_trainer(t);
}

TEST(CrfSgd, CalibrationOnOneLabelEnds) {
  // One label: every rate leaves the sample's objective where it was.
  std::vector<sequence> data = {{{"a", "P"}, {"b", "P"}}, {{"c", "P"}}, {{"a", "P"}}};
  crf_trainer* t = make_trainer(data, {{{0, 0}}});
  testing::internal::CaptureStderr();
  double t0 = calibrate_sgd_crf(t, 1.0 / 3);
  std::string err = testing::internal::GetCapturedStderr();
  // An unchanged objective counts as no improvement, so the ten improving trials are never reached
  // and the limit of 30 ends the search.
  EXPECT_EQ(values_after(err, "getting worse:").size(), 30u);
  // With no better rate found, 0.1 stands: t0 = 1 / (lambda * 0.1) = 30.
  EXPECT_NEAR(t0, 1.0 / (1.0 / 3 * 0.1), 1e-9);
  free_crf_trainer(t);
}

TEST(CrfSgd, WithoutSequencesTheRunFails) {
  crf_sgd_settings* s = new_crf_sgd_settings();
  s->epochs = 5;
  crf_trainer* t = new_crf_trainer();
  crf_list* tables = new_crf_list();
  crf_list* templates = new_crf_list();
  testing::internal::CaptureStdout();
  // Preparation succeeds even on empty lists; the failure shows up when the run is trained, and
  // that still returns a model which has to be freed.
  crf_sgd_run* run = prepare_sgd_crf(tables, nullptr, templates, s, t);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(run, nullptr);
  crf_train_result* result = new_crf_train_result();
  crf_model* m = run_sgd_crf(run, result);
  EXPECT_EQ(result->failed, 1u);
  EXPECT_STREQ(result->message->buf, "SGD optimization failure.");
  EXPECT_NE(m, nullptr);
  free_crf_model(m);
  free_crf_train_result(result);
  free_crf_run(run);
  free_crf_sgd_settings(s);
  free_crf_trainer(t);
  free_crf_list(tables);
  free_crf_list(templates);
}

TEST(CrfSgd, ShuffleIsAPermutationFixedBySeed) {
  std::vector<uint32_t> a(100), b(100);
  for (uint32_t i = 0; i < 100; i++) a[i] = b[i] = i;
  set_seed_sgd_crf(77);
  // Each call seeds the generator afresh, so two equal arrays shuffled one after the other come
  // out the same.
  shuffle_crf(a.data(), 100);
  shuffle_crf(b.data(), 100);
  set_seed_sgd_crf(0);
  EXPECT_EQ(a, b);
  std::vector<uint32_t> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  for (uint32_t i = 0; i < 100; i++) EXPECT_EQ(sorted[i], i);
  EXPECT_NE(a, sorted);
}

}  // namespace

/*
 * Checks a training configuration from its creation to the model it leaves on disk. The
 * configuration is made and filled through numbered slots, passed to train_crf_config with both
 * output streams captured, and judged by the saved flag, the reported errors, the printed text and
 * the model loaded back. Training files, models and dumps go to a scratch directory. Slot 1682
 * writes the defaults, so it has to run before any setter whose value should last.
 */
#include "crf/crf/crf_config.h"

#include <gtest/gtest.h>
#include <lbfgs.h>
#include <math.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "crf/crf/crf_objective.h"
#include "crf/crf/crf_sgd.h"
#include "crf/crf/crf_train_test_util.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace crf_train_test;

namespace {

// slot_fn returns an entry as the pointer type named here, so each typedef has to match the
// signature of the slots it is used with.
typedef crf_config* (*new_config_fn)(void);
typedef void (*config_fn)(crf_config*);
typedef void (*set_text_fn)(crf_config*, const char*);
typedef void (*set_u32_fn)(crf_config*, uint32_t);
typedef void (*set_double_fn)(crf_config*, double);

// A configuration made through the slots, as the sentiment rule generator's host makes it.
crf_config* config_of(const std::string& data, const std::string& templates, const std::string& model,
                      uint32_t iterations) {
  // Slot 1682 sets the iterations to 100000 among its defaults. Called after slot 1693 it would
  // overwrite the small count a test passes in.
  crf_config* c = slot_fn<new_config_fn>(1680)();
  slot_fn<config_fn>(1682)(c);
  slot_fn<set_text_fn>(1709)(c, data.c_str());
  slot_fn<set_text_fn>(1707)(c, templates.c_str());
  slot_fn<set_text_fn>(1698)(c, model.c_str());
  slot_fn<set_u32_fn>(1693)(c, iterations);
  return c;
}

// Runs train_crf_config, keeping what it prints.
struct outcome {
  // The return value of train_crf_config: the tests expect 1 when a model was saved and 0 when
  // none was.
  int32_t saved;
  std::string out, err;
};
outcome train(const crf_config* c) {
  // Both captures end before the function returns, so an expectation that fails later prints
  // normally and the next call can start its own captures.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  outcome o;
  o.saved = train_crf_config(c);
  o.err = testing::internal::GetCapturedStderr();
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

// Share of the tokens of data a saved model labels right.
double accuracy(const std::string& model_path, const std::vector<sequence>& data) {
  crf_model* m = load_crf_model(model_path.c_str());
  // A model that does not load counts as 0, so a threshold check fails instead of following a null
  // pointer.
  if (!m) return 0.0;
  double share = crf_train_test::accuracy(m, data, chain_template_parts());
  free_crf_model(m);
  return share;
}

// The chain data's template file, written with the record names the tagger uses.
std::string record_templates() { return "T0=[0,0]\nT1=[-1,0]\nT2=[0,1]\nT3=[0,2]\nT4=[1,0]\n"; }

TEST(CrfConfig, FieldsThroughTheirSlots) {
  crf_config* c = slot_fn<new_config_fn>(1680)();
  // Before slot 1682 runs the texts are already empty strings, not null, and the numbers are 0.
  EXPECT_STREQ(c->algorithm->buf, "");
  EXPECT_EQ(c->threads, 0u);
  EXPECT_EQ(c->max_phrase_length, 0u);
  slot_fn<config_fn>(1682)(c);
  EXPECT_EQ(c->threads, 4u);
  EXPECT_EQ(c->iterations, 100000u);
  EXPECT_EQ(c->line_search_iterations, 40u);
  EXPECT_EQ(c->epsilon, 0.00001);
  EXPECT_STREQ(c->algorithm->buf, "lbfgs");
  EXPECT_EQ(c->controlport, ABSENT);
  EXPECT_EQ(c->checkpoint, ABSENT);
  EXPECT_STREQ(c->checkpointfile->buf, "trainer_dump.trainer");
  EXPECT_EQ(c->max_phrase_length, 20u);
  EXPECT_STREQ(c->language->buf, "English");
  EXPECT_EQ(c->min_feature_freq, 0u);

  struct text_row {
    uint32_t slot;
    // A pointer to member lets one loop pair each setter with the field it must change.
    d_string* crf_config::*field;
  };
  const std::vector<text_row> texts = {
      {1709, &crf_config::train_file},     {1707, &crf_config::templates},
      {1698, &crf_config::model},          {1685, &crf_config::corpus},
      {1700, &crf_config::product_labels}, {1699, &crf_config::product_names},
      {1687, &crf_config::feature_labels}, {1688, &crf_config::feature_names},
      {1686, &crf_config::excluded_feature_labels},
      {1708, &crf_config::tokenizer},      {1702, &crf_config::stkzo},
      {1701, &crf_config::project_type},   {1695, &crf_config::language},
      {1705, &crf_config::tagger},         {1704, &crf_config::rule_file},
      {1703, &crf_config::concepts},       {1706, &crf_config::uhtagger},
      {1697, &crf_config::stop_words},     {1696, &crf_config::negations},
      {1694, &crf_config::degrees},
  };
  for (const text_row& r : texts) {
    // The slot number makes each text different, so a setter that writes to another field leaves
    // its own without the expected value.
    std::string value = "text of " + std::to_string(r.slot);
    slot_fn<set_text_fn>(r.slot)(c, value.c_str());
    EXPECT_EQ(std::string((c->*r.field)->buf), value) << r.slot;
  }
  struct number_row {
    uint32_t slot;
    uint32_t crf_config::*field;
  };
  const std::vector<number_row> numbers = {{1693, &crf_config::iterations},     {1692, &crf_config::feature_generation},
                                           {1691, &crf_config::part_of_speech}, {1689, &crf_config::filter},
                                           {1690, &crf_config::letter_patterns}};
  for (const number_row& r : numbers) {
    // Slot 1693 therefore leaves the iterations at 1694, which the weight checks below rely on.
    slot_fn<set_u32_fn>(r.slot)(c, r.slot + 1);
    EXPECT_EQ(c->*r.field, r.slot + 1) << r.slot;
  }
  slot_fn<set_double_fn>(1683)(c, 0.75);
  EXPECT_EQ(c->multi_word_weight, 0.75);
  // A weight other than 0 leaves the iterations alone: they are still 1694 afterwards.
  slot_fn<set_double_fn>(1684)(c, 1.5);
  EXPECT_EQ(c->one_word_weight, 1.5);
  EXPECT_EQ(c->iterations, 1694u);
  // Exactly 0 also sets the iterations to 10.
  slot_fn<set_double_fn>(1684)(c, 0.0);
  EXPECT_EQ(c->iterations, 10u);
  slot_fn<config_fn>(1681)(c);
}

TEST(CrfConfig, BothOptimizersLearnTheChain) {
  scratch_dir dir;
  std::vector<sequence> train_data = chain_data(101, 300), held_out = chain_data(202, 150);
  std::string data = dir.write("train.txt", data_text(train_data));
  std::string templates = dir.write("templates.txt", record_templates());
  // The seed belongs to no configuration and outlasts this test, so it is set back to 0 after the
  // two runs.
  set_seed_sgd_crf(99);
  std::vector<double> lbfgs_objective, sgd_weights;
  for (const char* algorithm : {"lbfgs", "sgd"}) {
    std::string model = dir.file(std::string(algorithm) + ".model");
    crf_config* c = config_of(data, templates, model, 200);
    // Written straight to the field, after config_of, because the defaults put "lbfgs" there.
    set_d_string(c->algorithm, algorithm);
    outcome o = train(c);
    EXPECT_EQ(o.saved, 1) << algorithm << "\n" << o.err.substr(0, 2000);
    EXPECT_NE(o.err.find("Time of feature extraction:"), std::string::npos);
    EXPECT_GE(accuracy(model, held_out), 0.95) << algorithm;
    slot_fn<config_fn>(1681)(c);
  }
  set_seed_sgd_crf(0);

  // SGD's objective (lambda = 1 / N: kappa 1 over the whole data) at its
  // weights is within 2% of that objective's L-BFGS optimum.
  crf_feature_extractor* x = new_crf_feature_extractor(CRF_TRAINING);
  crf_trainer* t = new_crf_trainer();
  FILE* tf = fopen(templates.c_str(), "r");
  FILE* df = fopen(data.c_str(), "r");
  testing::internal::CaptureStdout();
  // Reads the same files again into a trainer of the test's own, so that both optimizers can be
  // compared on one objective. The capture keeps what the reader prints out of the test's output.
  ASSERT_EQ(fill_crf_trainer_from_files(x, tf, df, t), 1);
  testing::internal::GetCapturedStdout();
  fclose(tf);
  fclose(df);
  // The features are indexed and the evaluation prepared before the objective is called directly
  // below.
  index_crf_trainer(t);
  prepare_evaluation_crf(t);
  t->objective->coefficient = 1.0;
  crf_model* sgd = load_crf_model(dir.file("sgd.model").c_str());
  ASSERT_NE(sgd, nullptr);
  // Weights are matched to features by position. With differing counts the copy below could run
  // past the model's weights, or the vectors would not fit the trainer.
  ASSERT_EQ(sgd->feature_count, t->feature_count);
  const uint32_t F = t->feature_count;
  std::vector<double> w(sgd->weights, sgd->weights + F), g(F), x0(F, 0.0);
  testing::internal::CaptureStderr();
  // Called as the optimizer would call it: it returns the value to minimize at w and fills g,
  // which is not used afterwards.
  double at_sgd = evaluate_crf_mthreads(t, w.data(), g.data(), (int)F, 0.0);
  lbfgs_parameter_t p;
  lbfgs_parameter_init(&p);
  // Tighter than the library's default, so that the reference optimum lies closer to the true
  // minimum than the 2% allowed below.
  p.epsilon = 1e-6;
  double optimum = 0.0;
  // Starts from all zero weights and overwrites x0 with the weights it reaches. The trainer goes
  // through as the instance pointer, and no progress callback is set.
  lbfgs((int)F, x0.data(), &optimum, evaluate_crf_mthreads, nullptr, t, &p);
  testing::internal::GetCapturedStderr();
  EXPECT_LE(optimum, at_sgd);
  // With an optimum of 500, for example, SGD may end at 510 at most. The check before it catches a
  // reference run that stopped short of SGD's own result.
  EXPECT_LE(at_sgd, 1.02 * optimum) << "optimum " << optimum;
  free_crf_model(sgd);
  free_crf_trainer(t);
  free_crf_feature_extractor(x);
}

TEST(CrfConfig, UnknownAlgorithmTrainsWithTheDefaultBlock) {
  scratch_dir dir;
  std::string data = dir.write("train.txt", data_text(chain_data(5, 20)));
  std::string templates = dir.write("templates.txt", record_templates());
  std::string model = dir.file("m.model");
  crf_config* c = config_of(data, templates, model, 3);
  // Algorithm names are compared with their case: "SGD" is not "sgd" and falls back to L-BFGS.
  set_d_string(c->algorithm, "SGD");
  c->min_feature_freq = 2;  // the default block keeps every feature
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // The default checkpoint file is a bare name, so it lands in the working directory. Training
  // runs inside the scratch directory to keep the dump there, and the old directory is restored
  // before the results are checked.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  capture_errors errors;
  outcome o = train(c);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(o.saved, 1);
  // Searching backwards from position 0 can match only at the start, so the warning must be the
  // first thing printed to stderr.
  EXPECT_EQ(o.err.rfind("Wrong algorithm name SGD,use 'lbfgs' as default\n", 0), 0u) << o.err.substr(0, 200);
  // L-BFGS, checkpointing every iteration to the default file.
  EXPECT_NE(o.out.find("fx="), std::string::npos);
  EXPECT_NE(o.out.find("time spent saving crf trainer:"), std::string::npos);
  EXPECT_FALSE(file_text(dir.file("trainer_dump.trainer")).empty());
  crf_model* m = load_crf_model(model.c_str());
  ASSERT_NE(m, nullptr);
  bool seen_once = false;
  // One feature with a frequency below 2 proves that the minimum of 2 set above was not applied.
  for (uint32_t f = 0; f < m->feature_count; f++) seen_once = seen_once || m->frequencies[f] < 2;
  EXPECT_TRUE(seen_once);
  free_crf_model(m);
  slot_fn<config_fn>(1681)(c);
}

TEST(CrfConfig, MinimumFrequencyDropsFeaturesSeenOnce) {
  scratch_dir dir;
  std::string data = dir.write("train.txt", data_text(chain_data(8, 25)));
  std::string templates = dir.write("templates.txt", record_templates());
  for (const char* algorithm : {"lbfgs", "sgd"}) {
    std::string model = dir.file(std::string(algorithm) + ".model");
    crf_config* c = config_of(data, templates, model, 3);
    set_d_string(c->algorithm, algorithm);
    // Both named algorithms honour this minimum, unlike the fallback for an unknown name.
    c->min_feature_freq = 2;
    c->threads = 0;  // taken as 1
    capture_errors errors;
    outcome o = train(c);
    EXPECT_EQ(o.saved, 1) << algorithm;
    crf_model* m = load_crf_model(model.c_str());
    ASSERT_NE(m, nullptr);
    // Without this check a model with no features would pass the loop below unnoticed.
    EXPECT_GT(m->feature_count, 0u);
    for (uint32_t f = 0; f < m->feature_count; f++) EXPECT_GE(m->frequencies[f], 2.0) << algorithm << " " << f;
    if (std::string(algorithm) == "lbfgs") {
      EXPECT_NE(o.err.find("time spent for lbfgs_eval_mthreads:0, number of nans:0\n"), std::string::npos);
      // Three iterations end the run early: a warning, and the model all the same.
      EXPECT_NE(o.out.find("k=3,"), std::string::npos);
    }
    free_crf_model(m);
    slot_fn<config_fn>(1681)(c);
  }
}

TEST(CrfConfig, BadInputSavesNothing) {
  scratch_dir dir;
  std::string empty = dir.write("empty.txt", "");
  std::string templates = dir.write("templates.txt", record_templates());
  // The rows can share one model path because no run may create it; a file left by one row would
  // fail the check of that row.
  std::string model = dir.file("none.model");
  struct row {
    const char* what;
    std::string data, templates, message;
  };
  // Each message names the file at fault. The last row also has an empty data file, yet only the
  // missing template file is reported.
  const std::vector<row> rows = {
      {"empty data", empty, templates, empty + ": no training sequences"},
      {"no data file", dir.file("missing.txt"), templates, "Unable to open " + dir.file("missing.txt") + "."},
      {"no template file", empty, dir.file("nothing.txt"), "Unable to open " + dir.file("nothing.txt") + "."},
  };
  for (const row& r : rows) {
    crf_config* c = config_of(r.data, r.templates, model, 10);
    capture_errors errors;
    outcome o = train(c);
    EXPECT_EQ(o.saved, 0) << r.what;
    // Exactly one error is expected, and the test stops otherwise, since errors[0] would not exist
    // in an empty list.
    ASSERT_EQ(errors.size(), 1u) << r.what;
    // The first member is the level: 0 here, where nothing is saved, and 1 for the warning in the
    // next test, where the model is still written.
    EXPECT_EQ(errors[0], std::make_pair(0u, r.message)) << r.what;
    EXPECT_EQ(access(model.c_str(), F_OK), -1) << r.what;
    slot_fn<config_fn>(1681)(c);
  }
}

TEST(CrfConfig, AnOptimizerErrorWarnsAndSavesTheModel) {
  scratch_dir dir;
  std::string data = dir.write("train.txt", data_text(chain_data(12, 20)));
  std::string templates = dir.write("templates.txt", record_templates());
  std::string model = dir.file("m.model");
  // Two iterations are too few to converge, so L-BFGS stops with its maximum-iteration status.
  // That status is reported as a warning and does not prevent the save.
  crf_config* c = config_of(data, templates, model, 2);
  capture_errors errors;
  outcome o = train(c);
  EXPECT_EQ(o.saved, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Training ended with status ") +
                                              std::to_string(LBFGSERR_MAXIMUMITERATION)));
  crf_model* m = load_crf_model(model.c_str());
  ASSERT_NE(m, nullptr);
  free_crf_model(m);
  slot_fn<config_fn>(1681)(c);
}

}  // namespace

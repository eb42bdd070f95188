// Support vector machine training: against libsvm on generated problems, the
// edges of the cache, kernels and data, and through the statistical builder.
#include "sentiment/sam_stat/samstat_svm.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#if __has_include(<libsvm/svm.h>)
#include <libsvm/svm.h>
// The comparison needs the header at compile time and the library at run time; lacking either,
// AgreesWithLibsvm skips instead of failing.
#define HAVE_LIBSVM 1
#endif
#include <math.h>

#include <map>
#include <string>
#include <vector>

#include "sentiment/doc_set/sam_doc_set.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_stat/samstat.h"
#include "sentiment/sam_stat/samstat_build.h"
#include "sentiment/sam_stat/samstat_test_util.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// A null array or an index past its size reads as 0, so a missing coefficient shows up as a failed
// comparison.
float fat(const float_array* a, uint32_t i) { return a && i < a->size ? a->items[i] : 0.0f; }

// One training document: label (1 positive, 0 negative) and (feature, count) pairs.
struct doc {
  uint32_t label;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
};

// Documents over n features whose label follows a noisy linear rule; pairs
// deliberately out of index order, as the training pass writes them.
std::vector<doc> generated(uint32_t count, uint32_t n, uint32_t seed) {
  samstat_test::lcg g{seed};
  std::vector<doc> docs;
  for (uint32_t d = 0; d < count; d++) {
    doc x;
    int32_t score = 0;
    std::vector<bool> used(n, false);
    // Two to nine draws per document. Repeats are dropped, so a document can end with fewer pairs,
    // but the first draw is always kept.
    uint32_t k = 2 + g.next(8);
    for (uint32_t i = 0; i < k; i++) {
      uint32_t f = g.next(n);
      // Keeps a feature to one pair per document; the merge in the dot product below relies on
      // distinct indexes.
      if (used[f]) continue;
      used[f] = true;
      uint32_t c = 1 + g.next(3);
      x.pairs.push_back({f, c});
      // Odd features speak for the positive class and even ones against, weighted by count:
      // feature 3 twice and feature 4 once give 2 - 1 = 1, a positive document.
      score += (f % 2 ? 1 : -1) * (int32_t)c;
    }
    // A draw of 0 out of 10 flips the label, so the rule is noisy; a score of 0 counts as negative
    // before the flip.
    x.label = (score > 0) != (g.next(10) == 0) ? 1 : 0;
    if (d == 0) x.label = 1;  // libsvm takes the first label seen as its positive class
    docs.push_back(x);
  }
  return docs;
}

std::string data_file(const std::vector<doc>& docs) {
  std::string s;
  for (uint32_t d = 0; d < docs.size(); d++) {
    // A record is a header of four 32-bit words (document number, label, pair count, 0), eight
    // bytes per pair and a line feed: one pair makes 16 + 8 + 1 = 25 bytes.
    s += le32_text(d) + le32_text(docs[d].label) + le32_text((uint32_t)docs[d].pairs.size()) + le32_text(0);
    for (auto& p : docs[d].pairs) s += le32_text(p.first) + le32_text(p.second);
    s += "\n";
  }
  return s;
}

struct params {
  uint32_t kernel = 0;
  float c = 1.0f, eps = 0.001f, degree = 3.0f, coef0 = 0.5f;
  // In bytes: 1 << 20 holds 131,072 doubles, enough for all 200 x 200 = 40,000 kernel values of
  // the largest problem here.
  uint64_t cache = 1 << 20;
};

// Owns its builder and frees it on leaving the scope. It must not be copied, as both copies would
// free the same builder; train therefore takes a pointer.
struct trained {
  sam_stat_builder* b = new_sam_stat_builder();
  int32_t result = -1;
  ~trained() { free_sam_stat_builder(b, 0); }
};

void train(trained* t, const scratch_dir& dir, const std::string& bytes, uint32_t n, const params& p) {
  sam_stat_builder* b = t->b;
  std::string path = dir.write("data1.bin", bytes);
  // Slot 0 is what the training function calls data file 1.
  set_d_string(b->data_files[0], path.c_str());
  b->feature_count = n;
  b->kind = 1;
  b->kernel = p.kernel;
  b->c = p.c;
  b->eps = p.eps;
  b->degree = p.degree;
  b->coef0 = p.coef0;
  b->cache_size = p.cache;
  pool_set_holder* h = new_pool_set_holder();
  t->result = train_svm_sam_stat_builder(b, h);
  // The holder goes before the tests read the results, so nothing that training leaves in the
  // builder may live in it.
  free_pool_set_holder(h, 0);
}

std::vector<std::pair<uint32_t, float>> sv_row(const sam_stat_builder* b, uint32_t k) {
  std::vector<std::pair<uint32_t, float>> row;
  uint32_t len = (uint32_t)get_int_array(b->sv_lengths, k);
  for (uint32_t c = 0; c < len; c++)
    row.push_back({(uint32_t)get_int_array_2d(b->sv_indexes, k, c), get_float_array_2d(b->sv_values, k, c)});
  return row;
}

// The training document in the form sv_row returns, so the two compare with ==: ordered by
// feature, counts as float. Features are distinct, so the count never decides the order.
std::vector<std::pair<uint32_t, float>> sorted_row(const doc& d) {
  std::vector<std::pair<uint32_t, float>> row;
  for (auto& p : d.pairs) row.push_back({p.first, (float)p.second});
  std::sort(row.begin(), row.end());
  return row;
}

// A reference kernel computed apart from the solver's own, used to evaluate objectives and
// decision values. Both rows must be sorted by feature.
double kernel(const params& p, double gamma, const std::vector<std::pair<uint32_t, float>>& a,
              const std::vector<std::pair<uint32_t, float>>& b) {
  auto dot = [](const std::vector<std::pair<uint32_t, float>>& x, const std::vector<std::pair<uint32_t, float>>& z) {
    double s = 0;
    size_t i = 0, j = 0;
    // Merges the two rows, advancing the side with the smaller index: {(1,2), (3,1)} and {(3,4),
    // (5,1)} skip feature 1, meet at 3 and give 1 x 4 = 4.
    while (i < x.size() && j < z.size()) {
      if (x[i].first == z[j].first) s += (double)x[i++].second * z[j++].second;
      else if (x[i].first < z[j].first) i++;
      else j++;
    }
    return s;
  };
  switch (p.kernel) {
    case 0: return dot(a, b);
    case 1: return pow(gamma * dot(a, b) + p.coef0, p.degree);
    case 2: return exp(-gamma * (dot(a, a) + dot(b, b) - 2 * dot(a, b)));
    default: return tanh(gamma * dot(a, b) + p.coef0);
  }
}

#ifdef HAVE_LIBSVM
// ---- libsvm, loaded at run time so that nothing of it links into the engine's programs

struct libsvm {
  // Must stay the first member: members are initialised in declaration order, and the lookups
  // below test this handle. Without the library they all become null and ok() is false.
  void* so = dlopen("libsvm.so.3", RTLD_NOW);
  // decltype does not evaluate its operand, so naming svm_train here takes its type from the
  // header without creating a link dependency.
  decltype(&svm_train) train = so ? (decltype(&svm_train))dlsym(so, "svm_train") : nullptr;
  decltype(&svm_predict_values) predict =
      so ? (decltype(&svm_predict_values))dlsym(so, "svm_predict_values") : nullptr;
  decltype(&svm_free_and_destroy_model) destroy =
      so ? (decltype(&svm_free_and_destroy_model))dlsym(so, "svm_free_and_destroy_model") : nullptr;
  decltype(&svm_set_print_string_function) quiet =
      so ? (decltype(&svm_set_print_string_function))dlsym(so, "svm_set_print_string_function") : nullptr;
  bool ok() const { return train && predict && destroy && quiet; }
};

std::vector<svm_node> nodes(const doc& d) {
  std::vector<svm_node> x;
  // Indexes move up by one because libsvm counts features from 1. Every vector moves alike, so the
  // kernel values stay the same.
  for (auto& p : sorted_row(d)) x.push_back({(int)p.first + 1, (double)p.second});
  // libsvm has no length field; index -1 ends the vector, also for a document without features.
  x.push_back({-1, 0});
  return x;
}

#endif
}  // namespace

#ifdef HAVE_LIBSVM
// Trains both solvers on the same documents for each kernel at two tolerances. The tight one
// compares the solutions themselves, the loose one the decision values on documents neither has
// seen.
TEST(SamStatSvm, AgreesWithLibsvm) {
  libsvm lib;
  if (!lib.ok()) GTEST_SKIP() << "libsvm (libsvm-dev) is not installed";
  lib.quiet([](const char*) {});
  capture_errors errors;
  const uint32_t n = 40;
  std::vector<doc> docs = generated(200, n, 11), further = generated(100, n, 12);
  std::vector<std::vector<std::pair<uint32_t, float>>> rows;
  for (const doc& d : docs) rows.push_back(sorted_row(d));
  std::vector<std::vector<svm_node>> xs;
  for (const doc& d : docs) xs.push_back(nodes(d));
  std::vector<svm_node*> xp;
  std::vector<double> ys;
  for (size_t i = 0; i < docs.size(); i++) {
    xp.push_back(xs[i].data());
    ys.push_back(docs[i].label ? 1 : -1);
  }
  // The problem holds pointers into ys, xp and xs, and the trained model goes on using those
  // vectors, so all three must outlive the last prediction.
  svm_problem problem{(int)docs.size(), ys.data(), xp.data()};
  double worst_objective = 0, worst_rho = 0, worst_coefficient = 0, worst_decision = 0;
  for (uint32_t k = 0; k < 4; k++) {
    for (float eps : {1e-7f, 0.001f}) {
      params p;
      p.kernel = k;
      p.eps = eps;
      p.c = k == 0 ? 0.5f : 2.0f;
      scratch_dir dir;
      trained ours;
      train(&ours, dir, data_file(docs), n, p);
      ASSERT_EQ(ours.result, 0) << k;
      const double gamma = 1.0 / n;
      // The builder keeps gamma as a float, so 1 / 40 is rounded the same way before the exact
      // comparison.
      EXPECT_EQ(ours.b->gamma, (float)gamma);

      // Zeroed so that fields not set below, such as nr_weight and probability, switch their
      // features off.
      svm_parameter param{};
      param.svm_type = C_SVC;
      param.kernel_type = (int)k;
      param.degree = (int)p.degree;
      param.gamma = gamma;
      param.coef0 = p.coef0;
      param.cache_size = 1;
      param.eps = eps;
      param.C = p.c;
      param.shrinking = 1;
      svm_model* model = lib.train(&problem, &param);
      ASSERT_NE(model, nullptr);

      // Our support vectors, in document order, matched to their documents.
      std::map<uint32_t, double> mine, theirs;
      // Moves forward without restarting, which works because support vectors come in document
      // order. Stepping past a match gives two equal rows different documents.
      uint32_t next = 0;
      for (uint32_t s = 0; s < ours.b->sv_count; s++) {
        auto row = sv_row(ours.b, s);
        while (next < docs.size() && rows[next] != row) next++;
        ASSERT_LT(next, docs.size()) << "support vector " << s << " is no training document";
        mine[next++] = fat(ours.b->sv_coefficients, s);
      }
      // sv_indices counts from 1, hence the - 1; with two classes there is one row of
      // coefficients, sv_coef[0].
      for (int s = 0; s < model->l; s++) theirs[(uint32_t)model->sv_indices[s] - 1] = model->sv_coef[0][s];

      // The comparison is in double, where 0.001f is slightly above 1e-3, so the loose run takes
      // the else branch and 1e-7f this one.
      if (eps < 1e-3f) {
        // The objective 1/2 sum a_i a_j Q_ij - sum a_i, from either side's coefficients.
        auto objective = [&](const std::map<uint32_t, double>& coef) {
          // A coefficient is y_i a_i, so ci * cj * K is a_i a_j Q_ij and |ci| is a_i. Documents
          // absent from the map have alpha 0 and add nothing.
          double quad = 0, sum = 0;
          for (auto& [i, ci] : coef) {
            sum += fabs(ci);
            for (auto& [j, cj] : coef) quad += ci * cj * kernel(p, gamma, rows[i], rows[j]);
          }
          return quad / 2 - sum;
        };
        double a = objective(mine), b = objective(theirs);
        // Relative to libsvm's objective, but absolute once that is below 1: -50.00001 against -50
        // gives 1e-5 / 50 = 2e-7, within the limit.
        double rel = fabs(a - b) / std::max(1.0, fabs(b));
        worst_objective = std::max(worst_objective, rel);
        EXPECT_LT(rel, 1e-6) << "kernel " << k;
        worst_rho = std::max(worst_rho, fabs(ours.b->rho - model->rho[0]));
        EXPECT_NEAR(ours.b->rho, model->rho[0], 1e-4) << "kernel " << k;
        for (uint32_t i = 0; i < docs.size(); i++) {
          double x = mine.count(i) ? mine[i] : 0, y = theirs.count(i) ? theirs[i] : 0;
          if (fabs(x) < 1e-6 && fabs(y) < 1e-6) continue;
          worst_coefficient = std::max(worst_coefficient, fabs(x - y));
          EXPECT_NEAR(x, y, 1e-4) << "kernel " << k << " document " << i;
        }
      } else {
        for (const doc& d : further) {
          // The decision value is the sum of coefficient times kernel, minus rho; its sign is the
          // predicted class.
          double ours_value = -ours.b->rho;
          for (uint32_t s = 0; s < ours.b->sv_count; s++)
            ours_value += fat(ours.b->sv_coefficients, s) *
                          kernel(p, gamma, sv_row(ours.b, s), sorted_row(d));
          std::vector<svm_node> x = nodes(d);
          double value = 0;
          lib.predict(model, x.data(), &value);
          worst_decision = std::max(worst_decision, fabs(ours_value - value));
          EXPECT_NEAR(ours_value, value, 1e-2) << "kernel " << k;
          // Signs are compared only outside the tolerance: 0.004 and -0.003 agree within 1e-2 and
          // still differ in sign.
          if (fabs(value) > 1e-2) {
            EXPECT_EQ(ours_value > 0, value > 0) << "kernel " << k;
          }
        }
      }
      lib.destroy(&model);
    }
  }
  printf("largest differences: objective %.3g (relative), rho %.3g, coefficient %.3g, decision value %.3g\n",
         worst_objective, worst_rho, worst_coefficient, worst_decision);
  // None of the eight trainings may report anything, so a run stopped by the iteration cap fails
  // here too.
  EXPECT_TRUE(errors.empty());
}

#else
TEST(SamStatSvm, AgreesWithLibsvm) { GTEST_SKIP() << "libsvm (libsvm-dev) is not installed"; }
#endif

TEST(SamStatSvm, Edges) {
  capture_errors errors;
  scratch_dir dir;
  std::string hundred = data_file(generated(100, 20, 3));
  // The limit is four doubles per document: 100 x 4 x 8 = 3200 bytes. 3199 bytes hold 399 whole
  // doubles, one too few.
  struct edge {
    const char* name;
    uint64_t cache;
    uint32_t kernel;
    int32_t result;
    bool too_small;
  } cases[] = {
      {"no cache", 0, 0, -1, true},
      {"3199 bytes", 3199, 0, -1, true},
      {"3200 bytes", 3200, 0, 0, false},
      {"3200 bytes, radial", 3200, 2, 0, false},
      {"kernel 7", 1 << 20, 7, -1, false},
  };
  for (const edge& e : cases) {
    errors.clear();
    params p;
    p.cache = e.cache;
    p.kernel = e.kernel;
    trained t;
    testing::internal::CaptureStdout();
    train(&t, dir, hundred, 20, p);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(t.result, e.result) << e.name;
    // Said to the host, as an error, and nowhere else.
    EXPECT_EQ(out, "") << e.name;
    if (e.too_small) {
      ASSERT_EQ(errors.size(), 1u) << e.name;
      EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "The SVM cache is too small!"})) << e.name;
    }
    if (e.kernel == 7) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Unknown kernel type 7."}));
    }
    // A failed training must leave no support vectors behind, so the checks on the log apply to
    // successful cases alone.
    if (e.result != 0) {
      EXPECT_EQ(t.b->sv_count, 0u) << e.name;
      continue;
    }
    // One ALPHA line per support vector, numbered from 0.
    ASSERT_GT(t.b->sv_count, 0u);
    EXPECT_EQ(t.b->log_count, t.b->sv_count) << e.name;
    for (uint32_t s = 0; s < t.b->sv_count; s++) {
      std::string line = get_d_strings(nullptr, t.b->log_lines, s);
      std::string prefix = "ALPHA " + std::to_string(s) + ": ";
      ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
      EXPECT_EQ(line.back(), '\n');
      EXPECT_NEAR(atof(line.c_str() + prefix.size()), fat(t.b->sv_coefficients, s), 1e-6);
    }
  }

  // Two documents without a common feature: the kernel matrix is diagonal
  // (K11 = 5, K22 = 8), so both alphas are 2 / (K11 + K22), and rho, the mean
  // of y G over the two free variables, is (K11 - K22) / 13.
  {
    std::vector<doc> two = {{1, {{0, 1}, {1, 2}}}, {0, {{2, 2}, {3, 2}}}};
    trained t;
    params p;
    // The constraint makes both alphas equal, so 13 a^2 / 2 - 2a is smallest at a = 2 / 13, about
    // 0.154. A bound of 10 keeps both free, and y G is then 10 / 13 - 1 = -3 / 13 for each.
    p.c = 10;
    train(&t, dir, data_file(two), 4, p);
    ASSERT_EQ(t.result, 0);
    ASSERT_EQ(t.b->sv_count, 2u);
    EXPECT_NEAR(fat(t.b->sv_coefficients, 0), 2.0 / 13, 1e-6);
    EXPECT_NEAR(fat(t.b->sv_coefficients, 1), -2.0 / 13, 1e-6);
    EXPECT_NEAR(t.b->rho, (5.0 - 8.0) / 13, 1e-6);
  }
  // A document without features: K(i, i) = 0, and training still completes.
  {
    std::vector<doc> three = {{1, {{0, 1}}}, {0, {}}, {0, {{1, 1}}}};
    trained t;
    train(&t, dir, data_file(three), 2, params{});
    EXPECT_EQ(t.result, 0);
  }
  // A solver stopped by its iteration cap keeps the solution it reached.
  {
    errors.clear();
    set_iteration_cap_svm(3);
    trained t;
    train(&t, dir, hundred, 20, params{});
    // The cap holds for the whole process, so it goes back to the default before the first ASSERT,
    // which could leave the test early and cap later ones.
    set_iteration_cap_svm(0);
    EXPECT_EQ(t.result, 0);
    EXPECT_GT(t.b->sv_count, 0u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{1, "Reached the maximum number of iterations."}));
  }
  // An empty data file: nothing to learn, no support vector.
  {
    trained t;
    train(&t, dir, "", 5, params{});
    EXPECT_EQ(t.result, 0);
    EXPECT_EQ(t.b->sv_count, 0u);
    EXPECT_EQ(t.b->rho, 0.0f);
  }
  // Kernels on a problem without features at all: gamma 0, no division.
  {
    // With no features the radial kernel is exp(0) = 1 for every pair, so the two classes cannot
    // be told apart; the test asks for completion, not for a useful model.
    std::vector<doc> empty = {{1, {}}, {0, {}}};
    params p;
    p.kernel = 2;
    trained t;
    train(&t, dir, data_file(empty), 0, p);
    EXPECT_EQ(t.result, 0);
    EXPECT_EQ(t.b->gamma, 0.0f);
  }
}

TEST(SamStatSvm, DamagedDataFiles) {
  scratch_dir dir;
  std::string good = data_file(generated(20, 10, 5));
  // The header announces 0x7FFFFFFF pairs, about 16 GiB, but one follows. The expected message is
  // the file type error, not a shortage of memory.
  std::string huge = le32_text(0) + le32_text(1) + le32_text(0x7FFFFFFF) + le32_text(0) + le32_text(1) + le32_text(1);
  // Each case damages 20 valid records at the end: five bytes cut remove the line feed and the
  // last count, while the "x" keeps the length and changes just the final byte.
  struct damaged {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut inside a record", good.substr(0, good.size() - 5)},
      {"cut inside a header", good + le32_text(1) + "xy"},
      {"huge pair count", good + huge},
      {"no line feed", good.substr(0, good.size() - 1) + "x"},
  };
  for (const damaged& d : cases) {
    capture_errors errors;
    trained t;
    train(&t, dir, d.bytes, 10, params{});
    EXPECT_EQ(t.result, -1) << d.name;
    EXPECT_EQ(t.b->sv_count, 0u) << d.name;
    ASSERT_EQ(errors.size(), 1u) << d.name;
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Incorrect file type"})) << d.name;
  }
  capture_errors errors;
  trained missing;
  set_d_string(missing.b->data_files[0], dir.file("none.bin").c_str());
  // Called directly because train would create the file first.
  EXPECT_EQ(train_svm_sam_stat_builder(missing.b, nullptr), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Unable to open " + dir.file("none.bin")}));
}

TEST(SamStatSvm, ThroughTheBuilder) {
  capture_errors errors;
  samstat_test::corpus c(40, 20);
  for (uint32_t kernel : {0u, 2u}) {
    std::string config = c.config("solution:1\ncache_size:1\nkernel_type:" + std::to_string(kernel) + "\n");
    sam_stat* m = build_from_config_sam_stat(config.c_str());
    ASSERT_NE(m, nullptr) << kernel;
    EXPECT_EQ(m->kind, 1u);
    EXPECT_GT(m->sv_count, 0u);
    std::string log = file_text(c.dir.file("log.txt"));
    EXPECT_NE(log.find("SUPPORT VECTOR MACHINES:"), std::string::npos);
    pool_set_holder* h = new_pool_set_holder();
    uint32_t right = 0;
    std::vector<float> scores;
    for (int cls = 0; cls < 2; cls++)
      for (const std::string& path : cls == 0 ? c.test_pos_docs : c.test_neg_docs) {
        float p = predict_svm_sam_stat(file_text(path).c_str(), m, h);
        scores.push_back(p);
        // A score of exactly 0.5 counts as wrong for either class.
        right += cls == 0 ? p > 0.5f : p < 0.5f;
      }
    // At least 90 % right, in integers to avoid rounding: of 40 documents, 36 must be right.
    EXPECT_GE(right * 10, 9 * scores.size()) << kernel;

    FILE* f = tmpfile();
    // Cleared so that the refusal to store a kernel is the one message counted below.
    errors.clear();
    write_sam_stat(f, m);
    std::vector<uint8_t> bytes = stream_contents(f);
    close_file_cookies(f);
    if (kernel == 0) {
      FILE* in = stream_with(bytes);
      sam_stat* again = read_sam_stat(in);
      close_file_cookies(in);
      ASSERT_NE(again, nullptr);
      // Walks the scores in the order they were recorded, positive documents first. Equality is
      // exact, so storing and reading the model must not change a prediction.
      size_t i = 0;
      for (int cls = 0; cls < 2; cls++)
        for (const std::string& path : cls == 0 ? c.test_pos_docs : c.test_neg_docs)
          EXPECT_EQ(predict_svm_sam_stat(file_text(path).c_str(), again, h), scores[i++]);
      free_sam_stat(again, 0);
    } else {
      // A refused kernel must leave the stream empty, not holding the start of a model.
      EXPECT_TRUE(bytes.empty());
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].second, "Error: this kernel cannot be stored.");
    }
    free_pool_set_holder(h, 0);
    free_sam_stat(m, 0);
  }
}

// Support vector machine training beside libsvm's svm_train (C-SVC, same
// kernel, C, gamma 1/N, eps 0.001, shrinking, the same cache size) on 5,000
// generated documents of data file 1 (seeded), in seconds per training; for
// the linear kernel liblinear's dual L1-loss solver with the same C is
// reported beside them (another algorithm: no target).
#include <benchmark/benchmark.h>
#include <libsvm/svm.h>
#include <linear.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sentiment/sam_stat/samstat_build.h"
#include "sentiment/sam_stat/samstat_svm.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t DOCS = 5000;
constexpr uint32_t FEATURES = 2000;
constexpr double C = 1.0;
constexpr uint64_t CACHE_MB = 100;

struct problem_data {
  std::string path;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> docs;
  std::vector<double> y;
};

uint32_t next(uint32_t* s, uint32_t n) {
  *s = *s * 1103515245u + 12345u;
  return (*s >> 16) % n;
}

const problem_data& data() {
  static problem_data* d = [] {
    auto* p = new problem_data();
    char dir[] = "/tmp/rvqb_svm_bench_XXXXXX";
    if (!mkdtemp(dir)) abort();
    p->path = std::string(dir) + "/data1.bin";
    FILE* f = fopen(p->path.c_str(), "wb");
    uint32_t seed = 2024;
    auto put = [&](uint32_t v) { fwrite(&v, 4, 1, f); };  // little-endian hosts only
    for (uint32_t d = 0; d < DOCS; d++) {
      std::vector<std::pair<uint32_t, uint32_t>> pairs;
      std::vector<bool> used(FEATURES, false);
      int32_t score = 0;
      uint32_t k = 10 + next(&seed, 30);
      for (uint32_t i = 0; i < k; i++) {
        // Zipf-like: low feature numbers are common.
        uint32_t f0 = next(&seed, FEATURES);
        uint32_t feature = f0 * f0 / FEATURES;
        if (used[feature]) continue;
        used[feature] = true;
        uint32_t count = 1 + next(&seed, 3);
        pairs.push_back({feature, count});
        score += (feature % 3 == 0 ? 2 : feature % 3 == 1 ? -2 : 0) * (int32_t)count;
      }
      bool positive = (score > 0) != (next(&seed, 10) == 0);
      if (d == 0) positive = true;
      put(d);
      put(positive ? 1 : 0);
      put((uint32_t)pairs.size());
      put(0);
      for (auto& q : pairs) put(q.first), put(q.second);
      fputc('\n', f);
      std::sort(pairs.begin(), pairs.end());
      p->docs.push_back(pairs);
      p->y.push_back(positive ? 1 : -1);
    }
    fclose(f);
    return p;
  }();
  return *d;
}

void BM_train_rvqb(benchmark::State& state) {
  const problem_data& d = data();
  size_t svs = 0;
  for (auto _ : state) {
    sam_stat_builder* b = new_sam_stat_builder();
    set_d_string(b->data_files[0], d.path.c_str());
    b->kind = 1;
    b->kernel = (uint32_t)state.range(0);
    b->c = (float)C;
    b->eps = 0.001f;
    b->feature_count = FEATURES;
    b->cache_size = CACHE_MB << 20;
    if (train_svm_sam_stat_builder(b, nullptr) != 0) state.SkipWithError("training failed");
    svs = b->sv_count;
    free_sam_stat_builder(b, 0);
  }
  state.counters["support_vectors"] = (double)svs;
}

void BM_train_libsvm(benchmark::State& state) {
  const problem_data& d = data();
  svm_set_print_string_function([](const char*) {});
  std::vector<std::vector<svm_node>> xs;
  for (auto& doc : d.docs) {
    std::vector<svm_node> x;
    for (auto& q : doc) x.push_back({(int)q.first + 1, (double)q.second});
    x.push_back({-1, 0});
    xs.push_back(x);
  }
  std::vector<svm_node*> xp;
  for (auto& x : xs) xp.push_back(x.data());
  std::vector<double> y = d.y;
  svm_problem problem{(int)DOCS, y.data(), xp.data()};
  svm_parameter param{};
  param.svm_type = C_SVC;
  param.kernel_type = (int)state.range(0);
  param.gamma = 1.0 / FEATURES;
  param.degree = 3;
  param.cache_size = (double)CACHE_MB;
  param.eps = 0.001;
  param.C = C;
  param.shrinking = 1;
  size_t svs = 0;
  for (auto _ : state) {
    svm_model* m = svm_train(&problem, &param);
    svs = (size_t)m->l;
    svm_free_and_destroy_model(&m);
  }
  state.counters["support_vectors"] = (double)svs;
}

void BM_train_liblinear(benchmark::State& state) {
  const problem_data& d = data();
  set_print_string_function([](const char*) {});
  std::vector<std::vector<feature_node>> xs;
  for (auto& doc : d.docs) {
    std::vector<feature_node> x;
    for (auto& q : doc) x.push_back({(int)q.first + 1, (double)q.second});
    x.push_back({-1, 0});
    xs.push_back(x);
  }
  std::vector<feature_node*> xp;
  for (auto& x : xs) xp.push_back(x.data());
  std::vector<double> y = d.y;
  problem prob{(int)DOCS, (int)FEATURES, y.data(), xp.data(), -1};
  parameter param{};
  param.solver_type = L2R_L1LOSS_SVC_DUAL;
  param.eps = 0.1;
  param.C = C;
  for (auto _ : state) {
    model* m = train(&prob, &param);
    free_and_destroy_model(&m);
  }
}

}  // namespace

BENCHMARK(BM_train_rvqb)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_train_libsvm)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_train_liblinear)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();

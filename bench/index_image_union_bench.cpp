// Opening an index image in place: load to the first term statistics of an
// image of about 20 MB and one of about 200 MB (mmap level 2, serialized
// alphabet), beside Xapian::Database open plus get_termfreq over glass
// databases of the same documents. The image size of each corpus is reported
// as a counter.
//
// RVQB_BENCH_ALONE: an open maps the image files and faults in its first
// pages, kernel work that other programs' memory and page-table traffic moves
// while the peer's reads barely feel it, so scripts/bench.sh times it with
// nothing beside it.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include "base/error/error.h"
#include "qix_bench_corpus.h"

namespace {

using namespace qix_bench;

// About 20 MB and about 200 MB of image.
constexpr uint32_t kSmall = 200'000;
constexpr uint32_t kLarge = 2'000'000;

qix_bench_corpus& corpus(uint32_t documents) {
  static qix_bench_corpus small(kSmall, 0);
  static qix_bench_corpus large(kLarge, 0);
  return documents == kSmall ? small : large;
}

double image_megabytes(const qix_bench_corpus& c) {
  struct stat st;
  return stat((c.prefix + ".sidx").c_str(), &st) == 0 ? (double)st.st_size / 1e6 : 0;
}

void open_image(benchmark::State& state, uint32_t documents) {
  set_silent_error_handler();
  qix_bench_corpus& c = corpus(documents);
  for (auto _ : state) {
    uint32_t freq = 0;
    qix* x = load_at(c, 2, &freq);
    benchmark::DoNotOptimize(freq);
    rm_qix(x, 0);
  }
  state.counters["image_MB"] = image_megabytes(c);
}

void open_xapian(benchmark::State& state, uint32_t documents) {
  qix_bench_corpus& c = corpus(documents);
  for (auto _ : state) {
    Xapian::Database db(c.xapian);
    benchmark::DoNotOptimize(db.get_termfreq(term_of(17)));
  }
}

void BM_image_open_small(benchmark::State& state) { open_image(state, kSmall); }
void BM_image_open_large(benchmark::State& state) { open_image(state, kLarge); }
void BM_xapian_open_small(benchmark::State& state) { open_xapian(state, kSmall); }
void BM_xapian_open_large(benchmark::State& state) { open_xapian(state, kLarge); }

BENCHMARK(BM_image_open_small)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_image_open_large)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_xapian_open_small)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_xapian_open_large)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Index loading and per-document reads over 1,000,000 generated documents,
// beside a Xapian glass database of the same documents:
//   (a) load to the first term statistics: the index at mmap level 0 (index
//       file read) and at mmap level 2 (image mapped, serialized alphabet),
//       against Xapian::Database open plus get_termfreq;
//   (b) 1,000,000 random documents' URL and "lang" info field, against
//       get_document(id).get_data() plus get_value.
// The index files are written once through write_index_file_qix.
//
// RVQB_BENCH_ALONE: the level 2 load maps the image files and faults in its
// first pages, kernel work that other programs' memory and page-table traffic
// moves while the peer's reads barely feel it, so scripts/bench.sh times it
// with nothing beside it.
#include <benchmark/benchmark.h>

#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "qix_bench_corpus.h"

namespace {

using namespace qix_bench;

constexpr uint32_t kDocuments = 1'000'000;
constexpr uint32_t kReads = 1'000'000;

qix_bench_corpus& input() {
  static qix_bench_corpus d(kDocuments, kReads);
  return d;
}

void BM_load_mmap0(benchmark::State& state) {
  set_silent_error_handler();
  input();
  for (auto _ : state) {
    uint32_t freq = 0;
    qix* x = load_at(input(), 0, &freq);
    benchmark::DoNotOptimize(freq);
    rm_qix(x, 0);
  }
}

void BM_load_mmap2(benchmark::State& state) {
  set_silent_error_handler();
  input();
  for (auto _ : state) {
    uint32_t freq = 0;
    qix* x = load_at(input(), 2, &freq);
    benchmark::DoNotOptimize(freq);
    rm_qix(x, 0);
  }
}

void BM_xapian_open(benchmark::State& state) {
  qix_bench_corpus& in = input();
  for (auto _ : state) {
    Xapian::Database db(in.xapian);
    benchmark::DoNotOptimize(db.get_termfreq(term_of(17)));
  }
}

void read_documents(benchmark::State& state, uint32_t level) {
  set_silent_error_handler();
  qix_bench_corpus& in = input();
  uint32_t freq = 0;
  qix* x = load_at(in, level, &freq);
  d_string* out = new_d_string(64);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t d : in.picks) {
      sum += strlen(get_doc_url_qix(x, d));
      get_doc_info_field_qix(out, x, d, "lang");
      sum += out->len;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kReads);
  free_d_string(out);
  rm_qix(x, 0);
}

void BM_documents_mmap0(benchmark::State& state) { read_documents(state, 0); }
void BM_documents_mmap2(benchmark::State& state) { read_documents(state, 2); }

void BM_xapian_documents(benchmark::State& state) {
  qix_bench_corpus& in = input();
  Xapian::Database db(in.xapian);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t d : in.picks) {
      Xapian::Document doc = db.get_document(d + 1);
      sum += doc.get_data().size() + doc.get_value(0).size();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kReads);
}

BENCHMARK(BM_load_mmap0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_load_mmap2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_xapian_open)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_documents_mmap0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_documents_mmap2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_xapian_documents)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

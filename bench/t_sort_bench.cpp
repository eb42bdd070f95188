// The external sort against GNU sort on one generated file of about 300 MB:
// lines of 1 to 60 printable bytes, one in four a number, one in twenty a
// repeated word, one in twenty empty, one in three ending in CR LF, and a
// 200 KB line every 50 MB. t_sort runs in text order with the 10,000,000-byte
// chunk the engine's own builders use (so its chunk files and merge are
// timed); the peers are `LC_ALL=C sort` with its default threads and with
// --parallel=1, writing to a file in the same directory. Wall time of one run.
// After its timed run, t_sort's output must be GNU sort's output on the same
// lines as t_sort reads them (line ends dropped, empty lines skipped).
//
// RVQB_BENCH_ALONE: sort with its default threads takes every core, so
// scripts/bench.sh runs this program with nothing beside it.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>

#include "containers/external_sort/t_sort.h"

namespace {

constexpr uint64_t FILE_BYTES = 300ull << 20;
constexpr uint32_t CHUNK_BYTES = 10000000;

struct sort_input {
  std::string dir, path, out;
  uint64_t bytes = 0;
  sort_input() {
    char t[] = "/tmp/rvqb_t_sort_XXXXXX";
    dir = mkdtemp(t);
    path = dir + "/in.txt";
    out = dir + "/out.txt";
    FILE* f = fopen(path.c_str(), "wb");
    std::mt19937 rng(300);
    std::string line, big(200000, 'q');
    uint64_t next_big = 0;
    while (bytes < FILE_BYTES) {
      uint32_t kind = rng() % 20;
      line.clear();
      if (kind == 0) {
        // empty line
      } else if (kind == 1) {
        line = "dup";
      } else if (kind < 7) {
        line = std::to_string(rng() % 1000000);
      } else {
        uint32_t len = 1 + rng() % 60;
        for (uint32_t i = 0; i < len; i++) line += (char)('!' + rng() % 94);
      }
      if (bytes >= next_big) {
        line = big;
        line[rng() % big.size()] = 'r';
        next_big += 50ull << 20;
      }
      line += rng() % 3 == 0 ? "\r\n" : "\n";
      fwrite(line.data(), 1, line.size(), f);
      bytes += line.size();
    }
    fclose(f);
  }
  ~sort_input() {
    unlink(path.c_str());
    unlink(out.c_str());
    rmdir(dir.c_str());
  }
};

sort_input& input() {
  static sort_input in;
  return in;
}

// Whether t_sort's output is GNU sort's on the input as t_sort reads it: line
// ends (CR LF or LF) dropped and empty lines skipped. Untimed; run once.
bool same_as_gnu_sort(const sort_input& in) {
  std::string clean = in.dir + "/clean.txt", expected = in.dir + "/expected.txt";
  FILE* from = fopen(in.path.c_str(), "rb");
  FILE* to = fopen(clean.c_str(), "wb");
  bool ok = from && to;
  char* line = nullptr;
  size_t cap = 0;
  ssize_t n;
  while (ok && (n = getline(&line, &cap, from)) > 0) {
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) n--;
    if (n > 0) ok = fwrite(line, 1, (size_t)n, to) == (size_t)n && fputc('\n', to) != EOF;
  }
  free(line);
  if (from) fclose(from);
  if (to) ok = fclose(to) == 0 && ok;
  std::string command = "LC_ALL=C sort -o '" + expected + "' '" + clean + "' && cmp -s '" + expected + "' '" + in.out + "'";
  ok = ok && system(command.c_str()) == 0;
  unlink(clean.c_str());
  unlink(expected.c_str());
  return ok;
}

void BM_t_sort(benchmark::State& state) {
  sort_input& in = input();
  for (auto _ : state) {
    if (t_sort(in.path.c_str(), in.out.c_str(), 0, 0, 0, CHUNK_BYTES) != 0) state.SkipWithError("t_sort failed");
  }
  if (!same_as_gnu_sort(in)) state.SkipWithError("t_sort's output differs from GNU sort's on the same lines");
  state.SetBytesProcessed((int64_t)(state.iterations() * in.bytes));
}

void run_gnu_sort(benchmark::State& state, const char* flags) {
  sort_input& in = input();
  std::string command = "LC_ALL=C sort " + std::string(flags) + " -o '" + in.out + "' '" + in.path + "'";
  for (auto _ : state) {
    if (system(command.c_str()) != 0) state.SkipWithError("sort failed");
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * in.bytes));
}

void BM_gnu_sort(benchmark::State& state) { run_gnu_sort(state, ""); }
void BM_gnu_sort_parallel1(benchmark::State& state) { run_gnu_sort(state, "--parallel=1"); }

BENCHMARK(BM_t_sort)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_gnu_sort)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_gnu_sort_parallel1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

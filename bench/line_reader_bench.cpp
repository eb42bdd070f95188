// Reading lines: read_line_d_string against glibc getline over one generated
// file of about 200 MB (lines of 0 to 300 bytes, one in ten ending in CR LF).
// Each side reuses one buffer and strips the line ends.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>

#include "base/dstring/d_string.h"
#include "base/load/load.h"

namespace {

// Both benchmarks read the same temporary file, which is written once with a fixed seed on first
// use and removed at program exit. Each iteration opens it afresh and reads to the end, adding up
// lines and the bytes kept after stripping, so the two sides' totals can be compared and the work
// cannot be optimized away.
constexpr uint64_t FILE_BYTES = 200ull << 20;

struct line_file {
  std::string path;
  uint64_t bytes = 0;
  line_file() {
    char t[] = "/tmp/rvqb_lines_XXXXXX";
    int fd = mkstemp(t);
    // Copied only after mkstemp has replaced the X's in t with the real name.
    path = t;
    FILE* f = fdopen(fd, "wb");
    std::mt19937 rng(42);
    std::string line;
    // Tested before each line, so the file ends on a whole line and may pass FILE_BYTES by up to
    // 301 bytes; bytes holds the true size.
    while (bytes < FILE_BYTES) {
      line.assign(rng() % 301, 0);
      // Codes 32 to 126, so no CR or LF can fall inside a line.
      for (char& c : line) c = (char)(' ' + rng() % 95);
      line += rng() % 10 == 0 ? "\r\n" : "\n";
      fwrite(line.data(), 1, line.size(), f);
      bytes += line.size();
    }
    fclose(f);
  }
  ~line_file() { unlink(path.c_str()); }
};

const line_file& the_file() {
  static line_file file;
  return file;
}

void BM_read_line_d_string(benchmark::State& state) {
  const line_file& file = the_file();
  d_string* s = new_d_string(1024);
  uint64_t lines = 0, kept = 0;
  for (auto _ : state) {
    FILE* f = fopen(file.path.c_str(), "rb");
    while (read_line_d_string(s, f)) {
      lines++;
      kept += s->len;
    }
    fclose(f);
  }
  benchmark::DoNotOptimize(kept);
  state.SetBytesProcessed((int64_t)(state.iterations() * file.bytes));
  state.counters["lines"] = (double)lines / (double)state.iterations();
  free_d_string(s);
}

void BM_getline(benchmark::State& state) {
  const line_file& file = the_file();
  char* buf = nullptr;
  size_t cap = 0;
  uint64_t lines = 0, kept = 0;
  for (auto _ : state) {
    FILE* f = fopen(file.path.c_str(), "rb");
    ssize_t n;
    // An empty line still returns 1 for its LF, so only the -1 at end of file stops the loop.
    while ((n = getline(&buf, &cap, f)) >= 0) {
      while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
      lines++;
      kept += (uint64_t)n;
    }
    fclose(f);
  }
  benchmark::DoNotOptimize(kept);
  state.SetBytesProcessed((int64_t)(state.iterations() * file.bytes));
  state.counters["lines"] = (double)lines / (double)state.iterations();
  free(buf);
}

BENCHMARK(BM_read_line_d_string)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_getline)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();

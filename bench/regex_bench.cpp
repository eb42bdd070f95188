// The regex wrapper against RE2 on the same 64 MiB of generated words:
// (a) replacing every run of b by "[run]", replace_regex "(b+)" -> "[\1]"
// against RE2::GlobalReplace; (b) splitting at white space, split_regex "\s+"
// against a RE2::FindAndConsume loop that collects the pieces. Bytes are the
// input bytes, so the counters read as MB/s of text.
#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <vector>

#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/regex/regex.h"

namespace {

constexpr size_t kTextBytes = 64ull << 20;

// Words of 1-12 letters from a..f (so b runs are common), separated by one or two
// blanks, a tab or a line end (fixed seed).
const std::string& words() {
  static const std::string text = [] {
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> len(1, 12), letter('a', 'f'), sep(0, 9);
    std::string t;
    t.reserve(kTextBytes + 32);
    while (t.size() < kTextBytes) {
      for (int n = len(rng); n > 0; n--) t.push_back((char)letter(rng));
      int s = sep(rng);
      t.append(s < 6 ? " " : s < 8 ? "  " : s < 9 ? "\t" : "\n");
    }
    t.resize(kTextBytes);
    return t;
  }();
  return text;
}

void BM_replace_regex(benchmark::State& state) {
  const std::string& text = words();
  regex* re = new_regex("(b+)");
  d_string* out = new_d_string(kTextBytes * 2);
  for (auto _ : state) {
    uint32_t n = replace_count_regex(re, nullptr, "[\\1]", text.data(), (int32_t)text.size(), 0, out);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
  free_d_string(out);
  free_regex(re);
}
BENCHMARK(BM_replace_regex)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_replace_re2(benchmark::State& state) {
  const std::string& text = words();
  RE2 re("(b+)");
  for (auto _ : state) {
    std::string work = text;
    int n = RE2::GlobalReplace(&work, re, "[\\1]");
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_replace_re2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_split_regex(benchmark::State& state) {
  const std::string& text = words();
  regex* re = new_regex("\\s+");
  d_strings* list = new_sized_d_strings(16u << 20, (uint32_t)kTextBytes + 1024);
  for (auto _ : state) {
    uint32_t n = split_regex(re, nullptr, text.data(), (int32_t)text.size(), 0, list);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
  free_d_strings(list, list->owner);
  free_regex(re);
}
BENCHMARK(BM_split_regex)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_split_re2(benchmark::State& state) {
  const std::string& text = words();
  RE2 re("(\\S*)\\s+");
  std::vector<std::string> pieces;
  for (auto _ : state) {
    pieces.clear();
    re2::StringPiece input(text);
    std::string piece;
    while (RE2::FindAndConsume(&input, re, &piece)) pieces.push_back(piece);
    pieces.emplace_back(input.data(), input.size());
    benchmark::DoNotOptimize(pieces.size());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_split_re2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

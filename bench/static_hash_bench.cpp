// Frozen string table lookups against absl::flat_hash_map on one query
// stream: 1,000,000 distinct random words of 4 to 20 letters (fixed seed) set
// into a hash_string of hint 1,000,000 with value = rank and frozen into a
// static_hash_string; absl::flat_hash_map<std::string, uint32_t> holds the same
// pairs. 10,000,000 lookups, 90% of them hits, the rest words with a digit
// that no table holds; both sides get each query as a NUL-ended text, and
// absl looks up the string view made from it (absl::string_view, which this
// absl build keeps distinct from std::string_view). The counter
// ns_per_lookup is the time of one lookup.
//
// BM_MappedImageToFirstAnswer: the frozen table's memory image written to a
// file; per iteration the file is mapped, the record rebuilt over the mapping
// (checked against it) and one key looked up; then unmapped. Only the rebuild
// and the lookup are timed, with the page faults of their first touches.
#include <absl/container/flat_hash_map.h>
#include <absl/strings/string_view.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"

namespace {

constexpr uint32_t kWords = 1'000'000;
constexpr uint32_t kLookups = 10'000'000;
constexpr uint32_t kHint = 1'000'000;

struct bench_input {
  std::vector<std::string> words;
  std::vector<std::string> absent;
  std::vector<std::string_view> queries;
  static_hash_string* table = nullptr;
  absl::flat_hash_map<std::string, uint32_t> peer;

  bench_input() {
    std::mt19937_64 rng(20261214);
    std::uniform_int_distribution<int> len(4, 20), letter('a', 'z'), pick(0, 99);
    std::unordered_set<std::string> seen;
    while (words.size() < kWords) {
      std::string w;
      for (int n = len(rng); n > 0; n--) w += (char)letter(rng);
      if (seen.insert(w).second) words.push_back(std::move(w));
    }
    for (uint32_t i = 0; i < 100'000; i++) {
      std::string w = words[rng() % kWords];
      w[rng() % w.size()] = (char)('0' + rng() % 10);
      absent.push_back(std::move(w));
    }
    queries.reserve(kLookups);
    for (uint32_t i = 0; i < kLookups; i++)
      queries.push_back(pick(rng) < 90 ? std::string_view(words[rng() % kWords])
                                       : std::string_view(absent[rng() % absent.size()]));
    hash_string* src = new_hash_string(kHint, 0);
    for (uint32_t i = 0; i < kWords; i++) set_hash_string(src, words[i].c_str(), i);
    table = new_static_hash_string(src);
    free_hash_string(src);
    peer.reserve(kWords);
    for (uint32_t i = 0; i < kWords; i++) peer.emplace(words[i], i);
  }
};

bench_input& input() {
  static bench_input* in = new bench_input();
  return *in;
}

void per_lookup(benchmark::State& state) {
  state.counters["ns_per_lookup"] = benchmark::Counter(
      (double)kLookups / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FindStaticHashString(benchmark::State& state) {
  bench_input& in = input();
  uint64_t hits = 0;
  for (auto _ : state) {
    for (std::string_view q : in.queries) hits += find_static_hash_string(q.data(), in.table) != 100000000;
  }
  benchmark::DoNotOptimize(hits);
  per_lookup(state);
  state.counters["hit_rate"] = (double)hits / ((double)state.iterations() * kLookups);
}
BENCHMARK(BM_FindStaticHashString)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindAbslFlatHashMap(benchmark::State& state) {
  bench_input& in = input();
  uint64_t hits = 0;
  for (auto _ : state) {
    for (std::string_view q : in.queries) {
      // A NUL-ended key, as find_static_hash_string takes it: the length is found.
      auto it = in.peer.find(absl::string_view(q.data()));
      hits += it != in.peer.end();
    }
  }
  benchmark::DoNotOptimize(hits);
  per_lookup(state);
  state.counters["hit_rate"] = (double)hits / ((double)state.iterations() * kLookups);
}
BENCHMARK(BM_FindAbslFlatHashMap)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MappedImageToFirstAnswer(benchmark::State& state) {
  bench_input& in = input();
  uint64_t size = size_serialized_static_hash_string(in.table);
  std::vector<uint64_t> built(size / 8 + 1);
  serialize_static_hash_string(built.data(), in.table);
  char path[] = "/tmp/static_hash_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, built.data(), size) != (ssize_t)size) {
    state.SkipWithError("cannot write the image");
    return;
  }
  const char* probe = in.words[12345].c_str();
  for (auto _ : state) {
    state.PauseTiming();
    void* view = mmap_mem(nullptr, size, MEM_PROT_READ, 0, fd, 0);
    state.ResumeTiming();
    image_move move = image_move_between(built.data(), view);
    image_range range = {view, (uint8_t*)view + size};
    static_hash_string* t = offset_pointers_in_range_static_hash_string((static_hash_string*)view, move, nullptr, range);
    uint32_t v = find_static_hash_string(probe, t);
    benchmark::DoNotOptimize(v);
    release_static_hash_string(t, -1);
    state.PauseTiming();
    munmap_mem(view, size);
    state.ResumeTiming();
  }
  state.counters["image_bytes"] = (double)size;
  close(fd);
  unlink(path);
}
BENCHMARK(BM_MappedImageToFirstAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

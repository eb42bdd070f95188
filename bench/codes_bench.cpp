// Elias gamma and delta through the engine's code objects, beside sdsl-lite's
// coders on the same values: 10M geometric values (p = 0.1, all >= 1).
//
// The engine encodes value by value through the code object's encode slot into
// one bit vector (sized once, outside the timing) and decodes them back through
// decode. sdsl's whole-vector calls size their output in a first pass of their
// own, which is part of what they cost.
#include <benchmark/benchmark.h>
#include <sdsl/coder_elias_delta.hpp>
#include <sdsl/coder_elias_gamma.hpp>
#include <sdsl/int_vector.hpp>

#include <random>
#include <vector>

#include "base/array/ptr_array.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/code/int_codes.h"

namespace {

// Times four operations, gamma and delta each encoding and decoding, once through the engine and
// once through sdsl. All eight benchmarks draw on one cached value list, so a gap between two of
// them comes from the coders and not from the data. Set-up, the encoding that a decode run needs
// and the final check of decoded values stay outside the timed loops. Each run reports values per
// second, bits per value and time per value.
constexpr uint32_t kCount = 10000000;

// Built on the first call and then shared. The callers fetch it before their timed loops, so
// generating it is never measured.
const std::vector<int32_t>& values() {
  static std::vector<int32_t> v = [] {
    std::mt19937_64 rng(42);
    std::geometric_distribution<int32_t> g(0.1);
    std::vector<int32_t> out(kCount);
    // The distribution starts at 0, which Elias codes cannot represent; adding 1 shifts the range
    // to 1 and up, with a mean of about 10.
    for (int32_t& x : out) x = g(rng) + 1;
    return out;
  }();
  return v;
}

// The parameters are computed from the same values that are coded later, and this happens before
// timing starts.
code_o* engine_code(bool delta) {
  const std::vector<int32_t>& v = values();
  elias_params* p = build_elias_params(v.data(), kCount);
  return delta ? new_code_o_delta(p) : new_code_o_gamma(p);
}

void engine_encode(benchmark::State& state, bool delta) {
  code_o* c = engine_code(delta);
  const std::vector<int32_t>& v = values();
  // The product is 160,000,000, which still fits the 32-bit arithmetic used here. A plain gamma
  // code takes 2*floor(log2 x)+1 bits, so 7 for the value 10.
  bit_vector* bits = new_bit_vector(kCount * 16u);
  uint64_t pos = 0;
  for (auto _ : state) {
    // Every pass rewrites the same codes at the same positions, so the vector need not grow, and
    // after the loop pos holds the length of a single pass.
    pos = 0;
    for (uint32_t i = 0; i < kCount; i++) pos += c->encode(c, bits, (uint32_t)pos, v[i]);
    benchmark::DoNotOptimize(bits->data);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["bits_per_value"] = (double)pos / kCount;
  // The inverted rate is seconds per value, which the console prints with an SI suffix: 50 ms per
  // pass over 10M values gives 5n.
  state.counters["ns_per_value"] =
      benchmark::Counter((double)kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  free_array(bits);
  c->release(c, 0);
}

void engine_decode(benchmark::State& state, bool delta) {
  code_o* c = engine_code(delta);
  const std::vector<int32_t>& v = values();
  bit_vector* bits = new_bit_vector(kCount * 16u);
  uint64_t end = 0;
  for (uint32_t i = 0; i < kCount; i++) end += c->encode(c, bits, (uint32_t)end, v[i]);
  int64_t check = 0;
  for (auto _ : state) {
    uint64_t pos = 0;
    check = 0;
    for (uint32_t i = 0; i < kCount; i++) {
      uint32_t length;
      // Codes vary in length, so the next position is known only once this decode has stored its
      // length; the values must be read strictly in order.
      check += c->decode(c, bits, (uint32_t)pos, &length);
      pos += length;
    }
    benchmark::DoNotOptimize(check);
  }
  // Decoded values are summed instead of stored, so the check compares totals, using the last pass
  // because check restarts at 0 in each one.
  int64_t expect = 0;
  for (int32_t x : v) expect += x;
  if (check != expect) state.SkipWithError("decoded values differ");
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["bits_per_value"] = (double)end / kCount;
  state.counters["ns_per_value"] =
      benchmark::Counter((double)kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  free_array(bits);
  c->release(c, 0);
}

sdsl::int_vector<> sdsl_values() {
  const std::vector<int32_t>& v = values();
  // Elements are 32 bits wide, matching the int32_t input.
  sdsl::int_vector<> out(kCount, 0, 32);
  for (uint32_t i = 0; i < kCount; i++) out[i] = (uint64_t)v[i];
  return out;
}

template <typename Coder>
void sdsl_encode(benchmark::State& state) {
  sdsl::int_vector<> v = sdsl_values();
  sdsl::int_vector<> z;
  for (auto _ : state) {
    Coder::encode(v, z);
    benchmark::DoNotOptimize(z.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["bits_per_value"] = (double)z.bit_size() / kCount;
  state.counters["ns_per_value"] =
      benchmark::Counter((double)kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Coder>
void sdsl_decode(benchmark::State& state) {
  sdsl::int_vector<> v = sdsl_values();
  sdsl::int_vector<> z, back;
  // Encoded once before timing, so the loop measures decoding alone.
  Coder::encode(v, z);
  for (auto _ : state) {
    Coder::decode(z, back);
    benchmark::DoNotOptimize(back.data());
  }
  // Unlike the engine run, decoding here fills a whole vector, which is compared in full after the
  // loop.
  if (back != v) state.SkipWithError("decoded values differ");
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["bits_per_value"] = (double)z.bit_size() / kCount;
  state.counters["ns_per_value"] =
      benchmark::Counter((double)kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_engine_gamma_encode(benchmark::State& s) { engine_encode(s, false); }
void BM_engine_gamma_decode(benchmark::State& s) { engine_decode(s, false); }
void BM_engine_delta_encode(benchmark::State& s) { engine_encode(s, true); }
void BM_engine_delta_decode(benchmark::State& s) { engine_decode(s, true); }
void BM_sdsl_gamma_encode(benchmark::State& s) { sdsl_encode<sdsl::coder::elias_gamma>(s); }
void BM_sdsl_gamma_decode(benchmark::State& s) { sdsl_decode<sdsl::coder::elias_gamma>(s); }
void BM_sdsl_delta_encode(benchmark::State& s) { sdsl_encode<sdsl::coder::elias_delta>(s); }
void BM_sdsl_delta_decode(benchmark::State& s) { sdsl_decode<sdsl::coder::elias_delta>(s); }

}  // namespace

BENCHMARK(BM_engine_gamma_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sdsl_gamma_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_gamma_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sdsl_gamma_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_delta_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sdsl_delta_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_delta_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sdsl_delta_decode)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

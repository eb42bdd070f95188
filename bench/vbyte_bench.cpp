// The index's variable-length integer code forwards and backwards, beside
// protobuf's varint on the same values: 10^8 gaps drawn from a Zipf law
// (s = 1 over 1 .. 2^20, fixed seed), encoded into one buffer sized once
// outside the timing and decoded back from it.
#include <benchmark/benchmark.h>
#include <google/protobuf/io/coded_stream.h>

#include <math.h>

#include <random>
#include <vector>

#include "search/index/vbyte/vbyte.h"

namespace {

// At five bytes a value the longest varint stream is 5 * 10^8 bytes, which still fits the int
// length given to CodedInputStream.
constexpr uint32_t kCount = 100000000;

const std::vector<uint32_t>& values() {
  static std::vector<uint32_t> v = [] {
    std::mt19937_64 rng(115);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // With u in [0, 1), exp(u * top) runs from 1 to just under 2^20 + 1, and truncation gives 1 ..
    // 2^20, never 0. For example u = 0.5 gives about 1024.0005, stored as 1024; the value 1 gets
    // ln 2 / top, about 5% of the draws.
    const double top = log(double(1u << 20) + 1.0);
    std::vector<uint32_t> out(kCount);
    // P(k) proportional to 1/k: the inverse of the continuous law's CDF.
    for (uint32_t& x : out) x = (uint32_t)exp(u(rng) * top);
    return out;
  }();
  return v;
}

// Written through once before any timing, so that no benchmark pays for the
// first touch of its pages.
std::vector<uint8_t>& buffer() {
  static std::vector<uint8_t> b = [] {
    // A 32-bit value at 7 bits a byte needs at most 5 bytes; 16 spare bytes follow.
    std::vector<uint8_t> out(5ull * kCount + 16);
    for (size_t i = 0; i < out.size(); i += 4096) out[i] = 1;
    return out;
  }();
  return b;
}

// Each call returns the bytes it wrote, which places the next value. All the encoders write from
// the start of the same buffer, so a decoder must run on the output of its own encoder, made just
// before.
size_t encode_forward() {
  uint8_t* p = buffer().data();
  size_t n = 0;
  for (uint32_t v : values()) n += encode_vbyte_uint(p + n, v);
  return n;
}

size_t encode_backward() {
  uint8_t* p = buffer().data();
  size_t n = 0;
  for (uint32_t v : values()) n += encode_reverse_vbyte_uint(p + n, v);
  return n;
}

// WriteVarint32ToArray returns the position after the value, so the length is the distance from
// the start.
size_t encode_protobuf() {
  uint8_t* start = buffer().data();
  uint8_t* p = start;
  for (uint32_t v : values()) p = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(v, p);
  return (size_t)(p - start);
}

void BM_vbyte_encode(benchmark::State& state) {
  // Builds the values and the buffer here, so that their one-time setup stays out of the loop.
  values();
  buffer();
  for (auto _ : state) benchmark::DoNotOptimize(encode_forward());
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_vbyte_encode_backward(benchmark::State& state) {
  values();
  for (auto _ : state) benchmark::DoNotOptimize(encode_backward());
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_protobuf_encode(benchmark::State& state) {
  values();
  for (auto _ : state) benchmark::DoNotOptimize(encode_protobuf());
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_vbyte_decode(benchmark::State& state) {
  size_t n = encode_forward();
  const uint8_t* p = buffer().data();
  for (auto _ : state) {
    uint64_t sum = 0;
    uint32_t v;
    for (size_t pos = 0; pos < n;) {
      // The return value is the number of bytes consumed and the last argument the number left.
      // Progress depends on it being above 0.
      pos += decode_vbyte_uint_bounded(&v, p + pos, n - pos);
      sum += v;
    }
    // Using the sum keeps the decoding from being optimized away. It is 64 bits wide because 10^8
    // values of up to 2^20 can exceed 32 bits.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_vbyte_decode_backward(benchmark::State& state) {
  size_t n = encode_backward();
  const uint8_t* p = buffer().data();
  for (auto _ : state) {
    uint64_t sum = 0;
    uint32_t v;
    for (size_t end = n; end > 0;) {
      // p + end is one past the last unread byte, and end is also how many bytes lie before it.
      // Values come out last to first, which leaves the sum unchanged.
      end -= decode_reverse_vbyte_uint_bounded(&v, p + end, end);
      sum += v;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_protobuf_decode(benchmark::State& state) {
  size_t n = encode_protobuf();
  const uint8_t* p = buffer().data();
  for (auto _ : state) {
    uint64_t sum = 0;
    uint32_t v;
    // The stream only moves forward, so each iteration opens a new one over the same bytes.
    google::protobuf::io::CodedInputStream in(p, (int)n);
    for (uint32_t i = 0; i < kCount && in.ReadVarint32(&v); i++) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

BENCHMARK(BM_vbyte_encode)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_protobuf_encode)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vbyte_encode_backward)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vbyte_decode)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_protobuf_decode)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vbyte_decode_backward)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

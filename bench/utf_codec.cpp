// UTF-8 <-> 16-bit conversion against ICU's u_strFromUTF8 / u_strToUTF8 on one
// 64 MiB generated valid BMP text (ASCII, Cyrillic and CJK words). Output
// buffers are reused across iterations; the outputs of both sides are checked
// equal once before timing. Throughput is reported as input bytes per second.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/utf8/utf8.h"

namespace {

// Small enough for the int32_t lengths that ICU takes. A word adds at most 9 characters of 3 bytes
// and a blank, 28 bytes, and none is begun at TEXT_BYTES - 32 or beyond, so the text stays just
// under this size.
constexpr size_t TEXT_BYTES = 64u << 20;

// Three bytes hold any code point up to 0xFFFF. The cast keeps only the low 16 bits, so c must lie
// in the BMP.
void append_utf8(std::string& s, uint32_t c) {
  char b[3];
  s.append(b, encode_char_utf8(b, (uint16_t)c));
}

// Words of 2-9 characters from one script each, separated by spaces.
const std::string& text_utf8() {
  static const std::string text = [] {
    std::mt19937 rng(2026);
    std::string s;
    s.reserve(TEXT_BYTES + 64);
    while (s.size() < TEXT_BYTES - 32) {
      uint32_t script = rng() % 3, n = 2 + rng() % 8;
      for (uint32_t i = 0; i < n; i++) {
        // The highest CJK value drawn is 0x4E00 + 0x4FFF = 0x9DFF, below the surrogates at 0xD800,
        // so each character is exactly one 16-bit unit. The scripts give 1, 2 and 3 bytes a
        // character.
        if (script == 0) append_utf8(s, 'a' + rng() % 26);
        else if (script == 1) append_utf8(s, 0x430 + rng() % 32);
        else append_utf8(s, 0x4E00 + rng() % 0x5000);
      }
      s.push_back(' ');
    }
    return s;
  }();
  return text;
}

const std::vector<UChar>& text_utf16() {
  static const std::vector<UChar> units = [] {
    const std::string& s = text_utf8();
    // UTF-16 never needs more units than UTF-8 needs bytes, so this holds the result and its
    // terminator.
    std::vector<UChar> u(s.size() + 1);
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8(u.data(), (int32_t)u.size(), &len, s.data(), (int32_t)s.size(), &err);
    if (U_FAILURE(err)) abort();
    // The terminator stays as the last element: the converters called with a bare pointer have
    // nothing else to stop at, and the ICU side subtracts it with size() - 1.
    u.resize(len + 1);
    u[len] = 0;
    return u;
  }();
  return units;
}

// Both libraries give the same units and the same bytes back.
void check_once() {
  // The static initializer runs on the first call only, so each benchmark can call this before its
  // loop, whichever of them is selected.
  static bool checked = [] {
    const std::string& s = text_utf8();
    const std::vector<UChar>& u = text_utf16();
    d_ustring* ours = new_d_ustring(16);
    utf8_to_d_ustring(ours, s.c_str());
    // length leaves out the terminator that u.size() counts. Comparing the lengths first keeps
    // memcmp within both buffers.
    if (ours->length + 1 != u.size() || memcmp(ours->units, u.data(), 2 * (size_t)ours->length) != 0) {
      fprintf(stderr, "utf8_to_d_ustring differs from u_strFromUTF8\n");
      abort();
    }
    d_string* back = new_d_string(16);
    // The units just found equal to ICU's are encoded again, so comparing with the source text
    // covers both directions.
    utf16_to_utf8_d_string(back, ours->units);
    if (back->len != s.size() || memcmp(back->buf, s.data(), s.size()) != 0) {
      fprintf(stderr, "utf16_to_utf8_d_string differs from the input\n");
      abort();
    }
    free_d_ustring(ours);
    free_d_string(back);
    return true;
  }();
  (void)checked;
}

void BM_utf8_to_d_ustring(benchmark::State& state) {
  check_once();
  const std::string& s = text_utf8();
  d_ustring* out = new_d_ustring(16);
  for (auto _ : state) benchmark::DoNotOptimize(utf8_to_d_ustring(out, s.c_str()));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.size());
  free_d_ustring(out);
}

void BM_icu_u_strFromUTF8(benchmark::State& state) {
  check_once();
  const std::string& s = text_utf8();
  std::vector<UChar> out(s.size() + 1);
  for (auto _ : state) {
    int32_t len = 0;
    // ICU functions return at once when handed a failing code, so the code starts fresh for each
    // call.
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), (int32_t)out.size(), &len, s.data(), (int32_t)s.size(), &err);
    benchmark::DoNotOptimize(len);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.size());
}

void BM_utf16_to_utf8_d_string(benchmark::State& state) {
  check_once();
  const std::vector<UChar>& u = text_utf16();
  d_string* out = new_d_string(16);
  for (auto _ : state) benchmark::DoNotOptimize(utf16_to_utf8_d_string(out, (const uint16_t*)u.data()));
  // The rate is based on the UTF-8 size, not on the 16-bit units read, so figures for both
  // directions share one scale.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text_utf8().size());
  free_d_string(out);
}

// The caller's-buffer shape: the same loop without the d_string's reset, whose
// shrinking of strings of 1,000,000 bytes or more costs a fresh buffer each time.
void BM_utf16_to_utf8_str(benchmark::State& state) {
  check_once();
  const std::vector<UChar>& u = text_utf16();
  // A BMP unit takes at most 3 bytes and a surrogate pair 4 for its two units, so three per unit
  // plus a terminator is enough. utf16_to_utf8_str is told no capacity and relies on this size.
  std::vector<char> out(3 * u.size() + 1);
  for (auto _ : state) {
    utf16_to_utf8_str(out.data(), (const uint16_t*)u.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text_utf8().size());
}

void BM_icu_u_strToUTF8(benchmark::State& state) {
  check_once();
  const std::vector<UChar>& u = text_utf16();
  std::vector<char> out(3 * u.size() + 1);
  for (auto _ : state) {
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    // The count leaves out the terminator, which would otherwise be encoded as one more byte.
    u_strToUTF8(out.data(), (int32_t)out.size(), &len, u.data(), (int32_t)u.size() - 1, &err);
    benchmark::DoNotOptimize(len);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text_utf8().size());
}

}  // namespace

BENCHMARK(BM_utf8_to_d_ustring)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_icu_u_strFromUTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_utf16_to_utf8_d_string)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_utf16_to_utf8_str)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_icu_u_strToUTF8)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

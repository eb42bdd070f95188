// Shift_JIS decoding and EUC-JP encoding through jp_map tables against glibc
// iconv (SHIFT_JIS -> UCS-2LE, UCS-2LE -> EUC-JP) on one 64 MiB generated
// Shift_JIS text: runs of JIS X 0208 characters, ASCII words and newlines.
// The tables are built at start from iconv itself; both sides' outputs are
// checked equal once before timing. Throughput is input bytes per second.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "../tests/jp_iconv_tables.h"
#include "encoding/cjk_maps/jp_map.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"

namespace {

constexpr size_t TEXT_BYTES = 64u << 20;

// Both the generated text and the two maps come from this one list, so the text holds no two-byte
// character from outside it.
const std::vector<jp_iconv::jp_char>& chars() {
  static std::vector<jp_iconv::jp_char> c = jp_iconv::jis0208_chars();
  return c;
}

// Mostly two-byte characters (kana more often than kanji), some ASCII words, lines of ~60 bytes.
const std::string& text_sjis() {
  // The fixed seed and mt19937, whose sequence the C++ standard defines, give the same random
  // numbers on each run.
  static const std::string text = [] {
    const auto& c = chars();
    std::vector<uint16_t> kana, other;
    for (auto& x : c) ((x.unicode >= 0x3041 && x.unicode <= 0x30FE) ? kana : other).push_back(x.sjis);
    std::mt19937 rng(2026);
    std::string s;
    s.reserve(TEXT_BYTES + 64);
    size_t line = 0;
    // A round adds at most six two-byte characters and a newline, 13 bytes, so the text ends
    // between 32 and 20 bytes short of TEXT_BYTES and no character is cut.
    while (s.size() < TEXT_BYTES - 32) {
      uint32_t kind = rng() % 10, n = 1 + rng() % 6;
      for (uint32_t i = 0; i < n; i++) {
        // Of the ten kinds, 0 and 1 give ASCII letters, 2 to 5 kana and 6 to 9 the rest: about 20,
        // 40 and 40 percent of the runs.
        if (kind < 2) {
          s.push_back((char)('a' + rng() % 26));
          continue;
        }
        const auto& set = kind < 6 ? kana : other;
        uint16_t v = set[rng() % set.size()];
        s.push_back((char)(v >> 8));
        s.push_back((char)(v & 0xFF));
      }
      // Tested after each run of at most 12 bytes, so a finished line holds 61 to 72 bytes before
      // its newline.
      if (s.size() - line > 60) {
        s.push_back('\n');
        line = s.size();
      }
    }
    return s;
  }();
  return text;
}

jp_map* map_sjis_uni() {
  static jp_map* m = jp_iconv::make_map(chars(), jp_iconv::SJIS, jp_iconv::UNICODE);
  return m;
}
jp_map* map_uni_euc() {
  static jp_map* m = jp_iconv::make_map(chars(), jp_iconv::UNICODE, jp_iconv::EUC);
  return m;
}

const std::vector<uint16_t>& text_units() {
  // The checks run once, inside the static's initialiser, and a mismatch aborts, since timings of
  // differing outputs would not compare.
  static const std::vector<uint16_t> units = [] {
    const std::string& s = text_sjis();
    d_ustring* out = new_d_ustring(16);
    sjis_to_unicode_jp_map(out, s.data(), (uint32_t)s.size(), map_sjis_uni());
    std::vector<uint16_t> u(out->units, out->units + out->length);
    free_d_ustring(out);
    std::string iconv_out;
    // UCS-2LE bytes are compared with the units in memory, which presumes a little-endian host.
    // The size is checked first, so memcmp stays inside both buffers.
    if (!jp_iconv::convert("UCS-2LE", "SHIFT_JIS", s, &iconv_out) || iconv_out.size() != 2 * u.size() ||
        memcmp(iconv_out.data(), u.data(), iconv_out.size()) != 0) {
      fprintf(stderr, "jp_map and iconv decode differently\n");
      abort();
    }
    d_string* euc = new_d_string(16);
    unicode_to_bytes_jp_map(nullptr, euc, u.data(), (uint32_t)u.size(), JP_TO_EUCJP, map_uni_euc());
    std::string iconv_euc;
    if (!jp_iconv::convert("EUC-JP", "UCS-2LE", iconv_out, &iconv_euc) ||
        iconv_euc != std::string(euc->buf, euc->len)) {
      fprintf(stderr, "jp_map and iconv encode differently\n");
      abort();
    }
    free_d_string(euc);
    return u;
  }();
  return units;
}

void BM_sjis_to_unicode_jp_map(benchmark::State& state) {
  const std::string& s = text_sjis();
  // Called for its check alone; the units are not used here.
  text_units();
  d_ustring* out = new_d_ustring(16);
  for (auto _ : state) {
    sjis_to_unicode_jp_map(out, s.data(), (uint32_t)s.size(), map_sjis_uni());
    benchmark::DoNotOptimize(out->units);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.size());
  free_d_ustring(out);
}

void BM_sjis_to_ucs2_iconv(benchmark::State& state) {
  const std::string& s = text_sjis();
  // An ASCII byte becomes two output bytes and a two-byte character also two, so twice the input
  // is the upper bound.
  std::vector<char> out(s.size() * 2 + 16);
  iconv_t cd = iconv_open("UCS-2LE", "SHIFT_JIS");
  for (auto _ : state) {
    // With null arguments iconv returns the descriptor to its initial state. The conversion below
    // advances the pointers and lowers the counts, so all four are set anew per iteration.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = (char*)s.data();
    size_t il = s.size();
    char* op = out.data();
    size_t ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.size());
}

void BM_unicode_to_eucjp_jp_map(benchmark::State& state) {
  const std::vector<uint16_t>& u = text_units();
  d_string* out = new_d_string(16);
  for (auto _ : state) {
    unicode_to_bytes_jp_map(nullptr, out, u.data(), (uint32_t)u.size(), JP_TO_EUCJP, map_uni_euc());
    benchmark::DoNotOptimize(out->buf);
  }
  // The input here is UCS-2, so two bytes are counted per unit, as on the iconv side.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(u.size() * 2));
  free_d_string(out);
}

void BM_ucs2_to_eucjp_iconv(benchmark::State& state) {
  const std::vector<uint16_t>& u = text_units();
  // The text has ASCII, one byte each in EUC-JP, and JIS X 0208 characters, two bytes each, so two
  // bytes per unit are enough.
  std::vector<char> out(u.size() * 2 + 16);
  iconv_t cd = iconv_open("EUC-JP", "UCS-2LE");
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = (char*)u.data();
    size_t il = u.size() * 2;
    char* op = out.data();
    size_t ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)(u.size() * 2));
}

BENCHMARK(BM_sjis_to_unicode_jp_map)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sjis_to_ucs2_iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_unicode_to_eucjp_jp_map)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ucs2_to_eucjp_iconv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Conversion to UTF-8 through a character-map set against glibc iconv on the
// same buffers: 64 MiB of generated CP1251 text (Cyrillic words, ASCII
// punctuation and digits, lines of ~70 bytes) and 64 MiB of generated Big5
// text (two-byte characters with some ASCII). The chmap is built at start from
// iconv itself (tests/chmap_iconv_tables.h), kept in the benchmark cache when
// one is set (bench/bench_cache.h), and read from its stored form; both
// sides' outputs are checked equal once before timing. Throughput is input
// bytes per second.
#include <benchmark/benchmark.h>
#include <gnu/libc-version.h>
#include <iconv.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "../tests/chmap_iconv_tables.h"
#include "bench_cache.h"
#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_convert.h"
#include "base/dstring/d_string.h"

namespace {

constexpr size_t TEXT_BYTES = 64u << 20;

chmap* the_chmap() {
  static chmap* cm = [] {
    // Millions of iconv calls build the tables: the body is kept per C library.
    std::string body =
        bench_cache::get(std::string("chmap_body.glibc-") + gnu_get_libc_version(), [] { return chmap_iconv::body(); });
    FILE* f = tmpfile();
    fwrite(body.data(), 1, body.size(), f);
    rewind(f);
    chmap* m = read_chmap(f);
    fclose(f);
    return m;
  }();
  return cm;
}

const std::string& text_cp1251() {
  static const std::string text = [] {
    std::mt19937 rng(1251);
    std::string s;
    s.reserve(TEXT_BYTES + 64);
    size_t line = 0;
    while (s.size() < TEXT_BYTES - 16) {
      uint32_t n = 2 + rng() % 9;
      for (uint32_t i = 0; i < n; i++) s.push_back((char)(0xC0 + rng() % 64));
      uint32_t k = rng() % 10;
      s += k == 0 ? ", " : k == 1 ? ". " : k == 2 ? " 19 " : " ";
      if (s.size() - line > 70) {
        s += "\n";
        line = s.size();
      }
    }
    return s;
  }();
  return text;
}

const std::string& text_big5() {
  static const std::string text = [] {
    // Only the Big5 table: the other tables are the cached body's.
    const chmap_iconv::two_byte_table t = chmap_iconv::two_byte("BIG5");
    std::vector<uint16_t> codes;
    for (uint32_t c = 0xA440; c < 0xF9FF; c++)
      if (t.points[c] && (uint32_t)t.codes[t.points[c]] == c) codes.push_back((uint16_t)c);
    std::mt19937 rng(5);
    std::string s;
    s.reserve(TEXT_BYTES + 64);
    while (s.size() < TEXT_BYTES - 16) {
      uint32_t n = 1 + rng() % 12;
      for (uint32_t i = 0; i < n; i++) {
        // Frequent characters far more often than rare ones.
        uint16_t c = codes[(rng() % 5 ? rng() % 800 : rng() % codes.size())];
        s.push_back((char)(c >> 8));
        s.push_back((char)(c & 0xFF));
      }
      s += rng() % 4 ? "\xa1\x43" : " ab 12\n";
    }
    return s;
  }();
  return text;
}

struct iconv_out {
  iconv_t cd;
  std::string out;
  iconv_out(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~iconv_out() { iconv_close(cd); }
  size_t run(const std::string& in) {
    if (out.size() < in.size() * 3 + 16) out.resize(in.size() * 3 + 16);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = (char*)in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    return out.size() - ol;
  }
};

void engine(benchmark::State& state, const std::string& text, uint32_t source) {
  chmap* cm = the_chmap();
  d_string* out = new_d_string(text.size() * 3);
  iconv_out peer("UTF-8", source == 11 ? "CP1251" : "BIG5");
  size_t n = peer.run(text);
  if (!map_map_chmap_with_len(out, text.data(), (uint32_t)text.size(), 85, source, cm) ||
      std::string(out->buf, out->len) != peer.out.substr(0, n)) {
    state.SkipWithError("the engine and iconv differ");
    free_d_string(out);
    return;
  }
  for (auto _ : state) {
    map_map_chmap_with_len(out, text.data(), (uint32_t)text.size(), 85, source, cm);
    benchmark::DoNotOptimize(out->buf);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
  free_d_string(out);
}

void peer(benchmark::State& state, const std::string& text, const char* from) {
  iconv_out p("UTF-8", from);
  for (auto _ : state) benchmark::DoNotOptimize(p.run(text));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void BM_Cp1251ToUtf8_Engine(benchmark::State& s) { engine(s, text_cp1251(), 11); }
void BM_Cp1251ToUtf8_Iconv(benchmark::State& s) { peer(s, text_cp1251(), "CP1251"); }
void BM_Big5ToUtf8_Engine(benchmark::State& s) { engine(s, text_big5(), 58); }
void BM_Big5ToUtf8_Iconv(benchmark::State& s) { peer(s, text_big5(), "BIG5"); }

BENCHMARK(BM_Cp1251ToUtf8_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp1251ToUtf8_Iconv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Big5ToUtf8_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Big5ToUtf8_Iconv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

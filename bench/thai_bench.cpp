// The Thai universal tokenizer over 16-bit text, beside libthai
// (th_brk_wc_find_breaks) on the same text. The dictionary is the word list of
// libthai's own break dictionary (libthai-data, listed with trietool from
// libdatrie1-bin), built into a Thai tokenizer file with build_thai_tokenizer;
// the text, 10 MB of UTF-8, is made of those words drawn by a seeded generator,
// in lines of 40 to 80 words with a blank now and then. Both sides get the text
// already in their own units (16-bit for ours, wchar_t for libthai); MB/s count
// the UTF-8 bytes. The share of libthai's word boundaries that ours also gives
// (and the converse) is logged beside the figures.
//
// Without libthai (libthai-dev) or trietool the benchmarks report that they
// were skipped.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#if __has_include(<thai/thwbrk.h>) && defined(RVQB_HAVE_LIBTHAI)
#include <thai/thbrk.h>
#include <thai/thwbrk.h>
#define THAI_BENCH_LIBTHAI 1
#endif

#include "cjk/thai/thai_build.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "automata/at_l13/at_l13_list.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

namespace {

constexpr size_t TARGET_BYTES = 10u << 20;

// Code points of a UTF-8 text (valid input assumed).
std::vector<uint32_t> code_points(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = (unsigned char)s[i];
    uint32_t cp, n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if (c < 0xE0) {
      cp = c & 0x1F;
      n = 2;
    } else if (c < 0xF0) {
      cp = c & 0x0F;
      n = 3;
    } else {
      cp = c & 0x07;
      n = 4;
    }
    for (uint32_t k = 1; k < n && i + k < s.size(); k++) cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

struct fixture {
  std::vector<std::vector<uint16_t>> units;  // lines, 0-terminated
  std::vector<std::vector<wchar_t>> wide;    // the same lines for libthai
  size_t bytes = 0;
  u_tokenizer_o* tokenizer = nullptr;
  std::string missing;
};

std::vector<std::string> dictionary_words(const std::string& dir) {
  std::vector<std::string> words;
  const std::string cmd = "cp /usr/share/libthai/thbrk.tri '" + dir + "/' 2>/dev/null && cd '" + dir +
                          "' && trietool thbrk list 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return words;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    char* tab = strchr(line, '\t');
    if (tab) *tab = 0;
    char* nl = strchr(line, '\n');
    if (nl) *nl = 0;
    if (line[0] && !strchr(line, ',')) words.push_back(line);
  }
  pclose(p);
  return words;
}

fixture& get() {
  static fixture f = [] {
    fixture x;
    char t[] = "/tmp/thai_bench_XXXXXX";
    if (!mkdtemp(t)) {
      x.missing = "no scratch directory";
      return x;
    }
    const std::string dir = t;
    const std::vector<std::string> words = dictionary_words(dir);
    if (words.empty()) {
      x.missing = "libthai's dictionary or trietool (libthai-data, libdatrie1-bin) is missing";
      return x;
    }
    std::string list;
    for (const std::string& w : words) list += w + "\n";
    FILE* out = fopen((dir + "/words.txt").c_str(), "wb");
    fwrite(list.data(), 1, list.size(), out);
    fclose(out);
    out = fopen((dir + "/punc.txt").c_str(), "wb");
    fputs(".\n,\n!\n?\n\xE0\xB8\xAF\n", out);
    fclose(out);
    set_quiet_builders(1);
    const std::string file = dir + "/thai.utk";
    if (build_thai_tokenizer(file.c_str(), (dir + "/words.txt").c_str(), (dir + "/punc.txt").c_str(), nullptr,
                             dir.c_str(), nullptr) == 0)
      x.tokenizer = load_u_tokenizer_o(file.c_str());
    (void)!system(("rm -rf '" + dir + "'").c_str());
    if (!x.tokenizer) {
      x.missing = "the Thai tokenizer did not build";
      return x;
    }
    std::mt19937 random(20261215);
    std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> length(40, 80), blank(0, 19);
    while (x.bytes < TARGET_BYTES) {
      std::string line;
      for (int n = length(random); n > 0; n--) {
        line += words[pick(random)];
        if (blank(random) == 0) line += " ";
      }
      x.bytes += line.size() + 1;
      const std::vector<uint32_t> cps = code_points(line);
      x.units.emplace_back(cps.begin(), cps.end());
      x.units.back().push_back(0);
      x.wide.emplace_back(cps.begin(), cps.end());
      x.wide.back().push_back(0);
    }
    return x;
  }();
  return f;
}

// Our word boundaries (unit index where a token starts, after the first) of one line.
void our_breaks(u_tokenizer_o* t, u_tkzo_state* s, const uint16_t* text, std::set<uint32_t>& out) {
  for (u_tkzo_state* r = t->first_token(t, s, text); r; r = t->next_token(t, s, text)) {
    if (s->start > 0) out.insert(s->start);
    out.insert(s->end + 1);
  }
}

void BM_thai_u_tokenizer(benchmark::State& state) {
  fixture& f = get();
  if (!f.missing.empty()) {
    state.SkipWithError(f.missing.c_str());
    return;
  }
  u_tokenizer_o* t = f.tokenizer;
  u_tkzo_state* s = t->new_state(t);
  uint64_t tokens = 0;
  for (auto _ : state) {
    for (const std::vector<uint16_t>& line : f.units)
      for (u_tkzo_state* r = t->first_token(t, s, line.data()); r; r = t->next_token(t, s, line.data())) tokens++;
  }
  t->free_state(t, s, 0);
  benchmark::DoNotOptimize(tokens);
  state.SetBytesProcessed((int64_t)(state.iterations() * f.bytes));
}
BENCHMARK(BM_thai_u_tokenizer)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef THAI_BENCH_LIBTHAI
void BM_libthai_find_breaks(benchmark::State& state) {
  fixture& f = get();
  if (!f.missing.empty()) {
    state.SkipWithError(f.missing.c_str());
    return;
  }
  ThBrk* brk = th_brk_new(nullptr);
  if (!brk) {
    state.SkipWithError("th_brk_new failed");
    return;
  }
  std::vector<int> positions(4096);
  uint64_t breaks = 0;
  for (auto _ : state) {
    for (const std::vector<wchar_t>& line : f.wide) {
      if (positions.size() < line.size()) positions.resize(line.size());
      breaks += (uint64_t)th_brk_wc_find_breaks(brk, line.data(), positions.data(), positions.size());
    }
  }
  benchmark::DoNotOptimize(breaks);
  state.SetBytesProcessed((int64_t)(state.iterations() * f.bytes));

  // Boundary agreement over the first 2000 lines.
  u_tokenizer_o* t = f.tokenizer;
  u_tkzo_state* s = t->new_state(t);
  uint64_t theirs_total = 0, ours_total = 0, shared = 0;
  for (size_t i = 0; i < f.wide.size() && i < 2000; i++) {
    std::set<uint32_t> ours, theirs;
    our_breaks(t, s, f.units[i].data(), ours);
    const size_t n = f.units[i].size() - 1;
    ours.erase((uint32_t)n);
    const int got = th_brk_wc_find_breaks(brk, f.wide[i].data(), positions.data(), positions.size());
    for (int k = 0; k < got; k++) theirs.insert((uint32_t)positions[k]);
    for (uint32_t p : theirs) shared += ours.count(p);
    theirs_total += theirs.size();
    ours_total += ours.size();
  }
  t->free_state(t, s, 0);
  th_brk_delete(brk);
  state.counters["libthai_breaks_also_ours"] = theirs_total ? (double)shared / theirs_total : 0;
  state.counters["our_breaks_also_libthai"] = ours_total ? (double)shared / ours_total : 0;
  fprintf(stderr, "boundary agreement: %.4f of libthai's breaks are ours, %.4f of ours are libthai's\n",
          theirs_total ? (double)shared / theirs_total : 0, ours_total ? (double)shared / ours_total : 0);
}
#else
void BM_libthai_find_breaks(benchmark::State& state) { state.SkipWithError("libthai (libthai-dev) is missing"); }
#endif
BENCHMARK(BM_libthai_find_breaks)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Spelling quality on real misspellings: 500 pairs (typed, intended) taken
// from codespell's dictionary (Debian codespell) whose single correction is a
// word of wamerican's ASCII list and whose misspelling is not, every 60th or
// so of them in the dictionary's order. suggest_word_speller (top 5) on a
// speller of the whole list (one phase: insert, delete, replace and transpose
// 1, identity 0, threshold 1, maxstates 50,000, no phonetics) beside
// Hunspell::suggest with its own en_US dictionary (Debian hunspell-en-us),
// over the same pairs. Each reports time per word and, as counters, top-1 and
// top-5 (the intended word first, or among the first five), the same at two
// edits (optimal string alignment distance 2), and the top-5 misses overall
// and at two edits that bench/pairs.txt compares (rvqb's over hunspell's).
#include <benchmark/benchmark.h>
#include <hunspell.hxx>

#include <algorithm>
#include <fstream>
#include <set>
#include <stdint.h>
#include <string>
#include <vector>

#include "spelling/speller/speller.h"
#include "spelling/speller/speller_search.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "spell_kit/spell_kit.h"

#include "speller_bench_kit.h"
#include "speller_bench_words.h"

namespace {

const char* CODESPELL = "/usr/lib/python3/dist-packages/codespell_lib/data/dictionary.txt";
const char* EN_US = "/usr/share/hunspell/en_US";
constexpr size_t PAIRS = 500;
constexpr size_t TOP = 5;

struct pair_t {
  std::string typed, intended;
  int edits;
};

bool lower_letters(const std::string& w) {
  return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Optimal string alignment distance (adjacent transpositions count one edit).
int osa(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (size_t i = 0; i <= n; i++) d[i][0] = (int)i;
  for (size_t j = 0; j <= m; j++) d[0][j] = (int)j;
  for (size_t i = 1; i <= n; i++)
    for (size_t j = 1; j <= m; j++) {
      int v = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, d[i - 2][j - 2] + 1);
      d[i][j] = v;
    }
  return d[n][m];
}

std::vector<std::string> ascii_words() {
  std::vector<std::string> out;
  for (const std::string& w : word_list())
    if (std::all_of(w.begin(), w.end(), [](char c) { return c > 32 && c < 127; })) out.push_back(w);
  return out;
}

// The pairs, spread evenly over the dictionary's eligible lines.
std::vector<pair_t> make_pairs(const std::set<std::string>& words) {
  std::vector<pair_t> all;
  std::ifstream in(CODESPELL);
  std::string line;
  while (std::getline(in, line)) {
    size_t arrow = line.find("->");
    if (arrow == std::string::npos) continue;
    std::string typed = line.substr(0, arrow), fix = line.substr(arrow + 2);
    while (!fix.empty() && (fix.back() == ',' || fix.back() == ' ' || fix.back() == '\r')) fix.pop_back();
    if (fix.find(',') != std::string::npos) continue;  // several corrections
    if (!lower_letters(typed) || !lower_letters(fix) || words.count(typed) || !words.count(fix)) continue;
    all.push_back({typed, fix, 0});
  }
  std::vector<pair_t> out;
  if (all.size() < PAIRS) return out;
  const double step = (double)all.size() / PAIRS;
  for (size_t i = 0; i < PAIRS; i++) {
    pair_t p = all[(size_t)(i * step)];
    p.edits = osa(p.typed, p.intended);
    out.push_back(p);
  }
  return out;
}

struct fixture {
  std::vector<pair_t> pairs;
  speller* sp = nullptr;
  bool ready = false;
};

fixture& data() {
  static fixture f = [] {
    fixture x;
    std::vector<std::string> words = ascii_words();
    if (words.empty()) return x;
    x.pairs = make_pairs(std::set<std::string>(words.begin(), words.end()));
    if (x.pairs.empty()) return x;
    x.sp = unit_cost_speller(words, TOP);
    if (!x.sp) return x;
    x.ready = true;
    return x;
  }();
  return f;
}

// Tallies where each pair's intended word came among its suggestions.
struct tally {
  size_t n = 0, at1 = 0, at5 = 0, two = 0, two1 = 0, two5 = 0;
  void add(const pair_t& p, const std::vector<std::string>& s) {
    // A list without the intended word is a miss however short it is: its
    // length is no rank (an empty list is no top-1 hit).
    size_t found = std::find(s.begin(), s.end(), p.intended) - s.begin();
    size_t rank = found < s.size() ? found : SIZE_MAX;
    n++;
    at1 += rank == 0;
    at5 += rank < TOP;
    if (p.edits == 2) {
      two++;
      two1 += rank == 0;
      two5 += rank < TOP;
    }
  }
  void report(benchmark::State& state) const {
    auto ratio = [](size_t a, size_t b) { return b ? (double)a / (double)b : 0.0; };
    state.counters["top1"] = ratio(at1, n);
    state.counters["top5"] = ratio(at5, n);
    state.counters["two_edit_top1"] = ratio(two1, two);
    state.counters["two_edit_top5"] = ratio(two5, two);
    state.counters["miss5"] = 1 - ratio(at5, n);
    state.counters["two_edit_miss5"] = 1 - ratio(two5, two);
  }
};

void BM_quality_rvqb(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list, no codespell dictionary or no speller");
    return;
  }
  d_string* out = new_d_string(256);
  int_array* offsets = new_int_array(8);
  tally t;
  std::vector<std::string> s;
  for (auto _ : state) {
    t = tally();
    for (const pair_t& p : f.pairs) {
      uint32_t n =
          suggest_word_speller(out, offsets, nullptr, 0, p.typed.c_str(), f.sp, nullptr, f.sp->word_state, nullptr);
      s.clear();
      for (uint32_t k = 0; k < n; k++) s.emplace_back(out->buf + get_int_array(offsets, k));
      t.add(p, s);
    }
  }
  free_d_string(out);
  free_array(offsets);
  state.SetItemsProcessed((int64_t)(state.iterations() * f.pairs.size()));
  t.report(state);
}

void BM_quality_hunspell(benchmark::State& state) {
  fixture& f = data();
  std::string aff = std::string(EN_US) + ".aff", dic = std::string(EN_US) + ".dic";
  if (f.pairs.empty() || !std::ifstream(aff) || !std::ifstream(dic)) {
    state.SkipWithError("no codespell dictionary or no en_US dictionary");
    return;
  }
  Hunspell h(aff.c_str(), dic.c_str());
  tally t;
  for (auto _ : state) {
    t = tally();
    for (const pair_t& p : f.pairs) {
      std::vector<std::string> s = h.suggest(p.typed);
      if (s.size() > TOP) s.resize(TOP);
      t.add(p, s);
    }
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * f.pairs.size()));
  t.report(state);
}

}  // namespace

BENCHMARK(BM_quality_rvqb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_quality_hunspell)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();

// Wildcard expansion over a 5,000,000-term index alphabet: the engine's
// expander (pattern compiled once per call, each term matched under match and
// depth limits, at most 50 ids) beside a plain PCRE2 loop over the same terms
// held in a std::vector, stopping at the same 50th match. Neither uses the JIT
// (the engine's regex wrapper does not). Patterns: three that find 50 matches
// at different depths and one that matches nothing (a full scan). The id lists
// must agree.
#include <benchmark/benchmark.h>
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/context/query_context.h"
#include "search/index/wildcard_expander/wildcard_expander.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

constexpr uint32_t TERMS = 5000000;
constexpr uint32_t LIMIT = 50;
const char* const PATTERNS[] = {"ab.*", ".*ing$", "^[a-z]{3}x", "^zzzzzzzzzz"};

struct corpus {
  std::vector<std::string> terms;
  qix* index = nullptr;
  qix_query_context* context = nullptr;
};

const corpus& data() {
  static corpus c = [] {
    corpus out;
    std::mt19937 rng(20261216);
    out.index = new_qix();
    out.index->alph = new_qix_alph();
    out.terms.reserve(TERMS);
    std::string t;
    while (out.terms.size() < TERMS) {
      t.clear();
      uint32_t n = 3 + rng() % 10;
      for (uint32_t i = 0; i < n; i++) t.push_back((char)('a' + rng() % 26));
      std::string copy = t;
      uint32_t id = lookup_term_qix_alph(out.index->alph, copy.data(), 1, 0, 1, nullptr);
      if (id == out.terms.size()) out.terms.push_back(t);  // a repeated word keeps its first id
    }
    out.context = new_query_context_qix();
    if (!out.context) abort();
    return out;
  }();
  return c;
}

std::vector<uint32_t> plain_scan(const char* pattern, const std::vector<std::string>& terms) {
  int error;
  PCRE2_SIZE offset;
  pcre2_code* re = pcre2_compile((PCRE2_SPTR)pattern, PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < terms.size() && out.size() < LIMIT; i++)
    if (pcre2_match(re, (PCRE2_SPTR)terms[i].data(), terms[i].size(), 0, 0, md, nullptr) > 0) out.push_back(i);
  pcre2_match_data_free(md);
  pcre2_code_free(re);
  return out;
}

std::vector<uint32_t> ours(const char* pattern, const corpus& c, int_array* ids) {
  uint32_t n = pcre_expand_string_to_term_ids_qix_wildcard_expander(ids, pattern, c.index, c.context);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < n; i++) out.push_back((uint32_t)get_int_array(ids, i));
  return out;
}

void BM_ours(benchmark::State& state) {
  const corpus& c = data();
  const char* pattern = PATTERNS[state.range(0)];
  int_array* ids = new_int_array(64);
  if (ours(pattern, c, ids) != plain_scan(pattern, c.terms)) state.SkipWithError("the id lists differ");
  for (auto _ : state) benchmark::DoNotOptimize(ours(pattern, c, ids).size());
  state.SetLabel(pattern);
  free_array(ids);
}

void BM_pcre2(benchmark::State& state) {
  const corpus& c = data();
  const char* pattern = PATTERNS[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(plain_scan(pattern, c.terms).size());
  state.SetLabel(pattern);
}

}  // namespace

BENCHMARK(BM_ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pcre2)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

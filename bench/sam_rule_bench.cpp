// Rule-based sentiment analysis of many reviews against PCRE2 finding the same
// keywords: a model of 300 keyword rules (a compiled rule file of concepts
// SAM0 .. SAM299, one word each, polarities alternating) applied with
// analyze_with_work_sam_rule and one reused context and match state, beside
// one JIT-compiled PCRE2 alternation of the 300 words between word boundaries
// counting every match. 10,000 generated reviews of about 2 KB: lowercase
// words between single blanks, about one word in twelve a keyword. Before
// timing, both are checked to find the same number of keywords in the first
// 200 reviews. Throughput is documents per second. BM_match_text_li_floor:
// the rule engine's matching alone over the same reviews.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_rule/sam_analysis_test_util.h"
#include "sentiment/sam_rule/sam_rule_analysis.h"

namespace {

constexpr uint32_t RULES = 300, DOCUMENTS = 10000, DOCUMENT_BYTES = 2048;

struct lcg {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return (uint32_t)(s >> 33);
  }
};

// A pronounceable word of 2 to 4 syllables from n.
std::string word(uint32_t n, uint32_t salt) {
  static const char* const syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "vo", "si", "pe", "du", "go", "fa"};
  lcg g{n * 2654435761ull + salt};
  std::string w;
  uint32_t k = 2 + g.next() % 3;
  for (uint32_t i = 0; i < k; i++) w += syllables[g.next() % 12];
  return w + std::to_string(n % 10);
}

const std::vector<std::string>& keywords() {
  static const std::vector<std::string> k = [] {
    std::vector<std::string> v;
    for (uint32_t i = 0; i < RULES; i++) v.push_back("k" + word(i, 7));
    return v;
  }();
  return k;
}

const std::vector<std::string>& documents() {
  static const std::vector<std::string> docs = [] {
    std::vector<std::string> v;
    lcg g{12345};
    for (uint32_t d = 0; d < DOCUMENTS; d++) {
      std::string s;
      while (s.size() < DOCUMENT_BYTES) {
        uint32_t r = g.next();
        s += r % 12 == 0 ? keywords()[(r >> 8) % RULES] : "w" + word((r >> 8) % 3000, 3);
        s += ' ';
      }
      v.push_back(s);
    }
    return v;
  }();
  return docs;
}

struct rule_model {
  sam_rule* model = nullptr;
  rule_options* options = nullptr;
};

const rule_model& the_model() {
  static const rule_model m = [] {
    char dir[] = "/tmp/rvqb_sam_bench_XXXXXX";
    rule_model r;
    if (!mkdtemp(dir)) return r;
    std::vector<sam_analysis_test::rule> rules;
    for (uint32_t i = 0; i < RULES; i++) rules.push_back(sam_analysis_test::keyword(i % 2 ? -1 : 1, 1, keywords()[i]));
    r.model = sam_analysis_test::model(dir, rules, {});
    r.options = sam_analysis_test::options();
    (void)!system((std::string("rm -rf '") + dir + "'").c_str());
    return r;
  }();
  return m;
}

pcre2_code* the_pattern() {
  static pcre2_code* re = [] {
    std::string p = "\\b(?:";
    for (uint32_t i = 0; i < RULES; i++) p += (i ? "|" : "") + keywords()[i];
    p += ")\\b";
    int err;
    PCRE2_SIZE at;
    pcre2_code* c = pcre2_compile((PCRE2_SPTR)p.c_str(), p.size(), 0, &err, &at, nullptr);
    if (c) pcre2_jit_compile(c, PCRE2_JIT_COMPLETE);
    return c;
  }();
  return re;
}

uint32_t pcre2_count(pcre2_code* re, pcre2_match_data* md, const std::string& text) {
  uint32_t n = 0;
  PCRE2_SIZE at = 0;
  while (pcre2_jit_match(re, (PCRE2_SPTR)text.c_str(), text.size(), at, 0, md, nullptr) > 0) {
    n++;
    at = pcre2_get_ovector_pointer(md)[1];
  }
  return n;
}

// Both find the same keywords in the first reviews; false (with a message) when not.
bool same_counts(benchmark::State& state) {
  const rule_model& m = the_model();
  pcre2_code* re = the_pattern();
  if (!m.model || !m.model->rules || !re) {
    state.SkipWithError("the model or the pattern could not be built");
    return false;
  }
  li_context* context = new_li_context();
  li_match_state* match_state = new_li_match_state();
  sam_result* r = new_sam_result();
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  bool same = true;
  for (uint32_t d = 0; d < 200 && same; d++) {
    analyze_with_work_sam_rule(r, nullptr, documents()[d].c_str(), nullptr, m.model, m.options, nullptr, context,
                               match_state);
    same = r->highlight_count == pcre2_count(re, md, documents()[d]);
    clear_sam_result(r);
  }
  pcre2_match_data_free(md);
  free_sam_result(r);
  free_li_context(context, 0);
  free_li_match_state(match_state, m.model->rules, 0);
  if (!same) state.SkipWithError("the analysis and PCRE2 found different keywords");
  return same;
}

void BM_analyze_with_work_sam_rule(benchmark::State& state) {
  if (!same_counts(state)) return;
  const rule_model& m = the_model();
  li_context* context = new_li_context();
  li_match_state* match_state = new_li_match_state();
  sam_result* r = new_sam_result();
  uint32_t d = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(analyze_with_work_sam_rule(r, nullptr, documents()[d].c_str(), nullptr, m.model,
                                                        m.options, nullptr, context, match_state));
    clear_sam_result(r);
    d = (d + 1) % DOCUMENTS;
  }
  state.SetItemsProcessed((int64_t)state.iterations());
  free_sam_result(r);
  free_li_context(context, 0);
  free_li_match_state(match_state, m.model->rules, 0);
}
BENCHMARK(BM_analyze_with_work_sam_rule)->Iterations(DOCUMENTS)->Unit(benchmark::kMicrosecond);

// The rule engine's matching alone, with the same context options: the floor
// under the analysis.
void BM_match_text_li_floor(benchmark::State& state) {
  if (!same_counts(state)) return;
  const rule_model& m = the_model();
  li_context* context = new_li_context();
  set_selection_mode_li_context(context, 1);
  set_same_span_li_context(context, 1);
  li_match_state* match_state = new_li_match_state();
  li_result* result = new_li_result();
  uint32_t d = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(match_text_li(result, documents()[d].c_str(), m.model->rules, context, match_state));
    d = (d + 1) % DOCUMENTS;
  }
  state.SetItemsProcessed((int64_t)state.iterations());
  free_li_result(result, 0);
  free_li_context(context, 0);
  free_li_match_state(match_state, m.model->rules, 0);
}
BENCHMARK(BM_match_text_li_floor)->Iterations(DOCUMENTS)->Unit(benchmark::kMicrosecond);

void BM_pcre2_jit_keywords(benchmark::State& state) {
  if (!same_counts(state)) return;
  pcre2_code* re = the_pattern();
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  uint32_t d = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pcre2_count(re, md, documents()[d]));
    d = (d + 1) % DOCUMENTS;
  }
  state.SetItemsProcessed((int64_t)state.iterations());
  pcre2_match_data_free(md);
}
BENCHMARK(BM_pcre2_jit_keywords)->Iterations(DOCUMENTS)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

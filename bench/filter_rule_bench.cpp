// Crawler URL rules: 100 REGEX rules of one role, adapted to the link form and
// compiled into one rule set (one minimal automaton), matched against
// 1,000,000 link forms (200,000 generated links, five passes), beside PCRE2
// (JIT) running one anchored alternation of the same 100 patterns over the URLs
// alone. Both count the links that pass; the counts must agree.
#include <benchmark/benchmark.h>
// Times two matchers over one generated link set and compares how many links pass. links() keeps
// each link both as a URL for PCRE2 and as a written link form for the rule set, at equal indices,
// so both loops see the same links in the same order. pattern() feeds both sides, so a change to
// it reaches both. The two benchmarks share expected_passes: whichever runs first stores its count
// there, and the next one is checked against it. The code unit width must be defined before
// pcre2.h, which uses it to map names such as pcre2_match to their 8-bit versions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>
#include <vector>

#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/rules/filter_rule_set.h"
#include "base/dstring/d_string.h"

namespace {

constexpr int RULES = 100;
constexpr int LINKS = 200000;
constexpr int PASSES = 5;

const char* const SECTIONS[] = {"news", "sport", "archive", "blog", "products", "static", "about", "img"};

// Rule i: one site, two of its sections, a numeric path and anything after.
std::string pattern(int i) {
  // Rule 0 takes news and blog, rule 6 takes about and, since (6 + 3) % 8 is 1, sport. The offset
  // 3 keeps the two sections of a rule distinct.
  return "https?://(?:www\\.)?site" + std::to_string(i) + "\\.example\\.(?:com|org)/(?:" + SECTIONS[i % 8] + "|" +
         SECTIONS[(i + 3) % 8] + ")/[0-9]+/.*";
}

struct data {
  std::vector<std::string> urls;
  std::vector<std::string> forms;
};

const data& links() {
  static data d = [] {
    data out;
    uint32_t seed = 20261215;
    // The comma expression first steps the seed, then returns 24 bits of it. The shift drops the
    // lowest bits, which repeat with very short periods and would make tests such as next() % 2
    // regular.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; };
    nvlink* l = new_nvlink(nullptr);
    d_string* form = new_d_string(256);
    for (int i = 0; i < LINKS; i++) {
      // Sites run to 149 while the rules stop at 99, no rule accepts .net, and a rule takes two of
      // eight sections. So about 2/3 * 2/3 * 1/4 = 1/9 of the links pass, near 22,000 of 200,000.
      std::string url = std::string(next() % 2 ? "https://" : "http://") + (next() % 2 ? "www." : "") + "site" +
                        std::to_string(next() % 150) + ".example." + (next() % 3 ? "com" : "net") + "/" +
                        SECTIONS[next() % 8] + "/" + std::to_string(next() % 100000) + "/page" +
                        std::to_string(next() % 50) + ".html";
      set_url_nvlink(l, url.c_str());
      set_text_nvlink(l, "anchor text");
      write_link_form_nvlink(form, l);
      out.urls.push_back(get_url_nvlink(l));
      // The form buffer is reused for the next link, so its bytes are copied out by length here.
      out.forms.emplace_back(form->buf, form->len);
    }
    free_d_string(form);
    free_nvlink(l);
    return out;
  }();
  return d;
}

filter_rule_set* compiled_rules() {
  filter_rule_set* set = new_filter_rule_set(nullptr);
  for (int i = 0; i < RULES; i++) {
    nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
    set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
    set_role_nvcrawler_filter_rule(r, FILTER_ROLE_RESTRICTED);
    set_string_nvcrawler_filter_rule(r, pattern(i).c_str());
    nvcrawler_filter_rule* a = link_form_nvcrawler_filter_rule(r);
    // A set lacking one rule would accept fewer links than the alternation, so a failed add ends
    // the program.
    if (add_rule_filter_rule_set(set, a) != 1) abort();
    free_nvcrawler_filter_rule(a);
    free_nvcrawler_filter_rule(r);
  }
  return set;
}

int64_t expected_passes = -1;

void BM_rule_set_links(benchmark::State& state) {
  const data& d = links();
  filter_rule_set* set = compiled_rules();
  int64_t passed = 0;
  for (auto _ : state) {
    // Reset per iteration, so the count covers five passes however many iterations run.
    passed = 0;
    for (int p = 0; p < PASSES; p++)
      for (const std::string& f : d.forms) passed += match_filter_rule_set(set, f.c_str(), f.size(), FILTER_INPUT_XML);
    benchmark::DoNotOptimize(passed);
  }
  if (expected_passes >= 0 && passed != expected_passes) state.SkipWithError("verdicts differ from PCRE2's");
  expected_passes = passed;
  state.counters["passed"] = (double)passed;
  state.SetItemsProcessed(state.iterations() * (int64_t)d.forms.size() * PASSES);
  free_filter_rule_set(set);
}

void BM_pcre2_urls(benchmark::State& state) {
  const data& d = links();
  // The group makes both anchors apply to every alternative. Without it, ^ would bind to the first
  // pattern and $ to the last.
  std::string alternation = "^(?:";
  for (int i = 0; i < RULES; i++) alternation += (i ? "|" : "") + pattern(i);
  alternation += ")$";
  int error;
  PCRE2_SIZE offset;
  pcre2_code* re = pcre2_compile((PCRE2_SPTR)alternation.c_str(), alternation.size(), PCRE2_DOTALL, &error, &offset,
                                 nullptr);
  if (!re) abort();
  // If JIT is not available, pcre2_match falls back to the interpreter: the verdicts stay the same
  // and the time grows.
  pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  int64_t passed = 0;
  for (auto _ : state) {
    passed = 0;
    for (int p = 0; p < PASSES; p++)
      for (const std::string& u : d.urls)
        passed += pcre2_match(re, (PCRE2_SPTR)u.c_str(), u.size(), 0, 0, md, nullptr) >= 0;
    benchmark::DoNotOptimize(passed);
  }
  if (expected_passes >= 0 && passed != expected_passes) state.SkipWithError("verdicts differ from the rule set's");
  expected_passes = passed;
  state.counters["passed"] = (double)passed;
  state.SetItemsProcessed(state.iterations() * (int64_t)d.urls.size() * PASSES);
  pcre2_match_data_free(md);
  pcre2_code_free(re);
}

}  // namespace

BENCHMARK(BM_rule_set_links)->Name("filter_rules/rule_set")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_pcre2_urls)->Name("filter_rules/pcre2")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();

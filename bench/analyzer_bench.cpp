// The full-form lexicon analyzer (type 4) beside foma.
//
// 300,000 generated word forms, each with one to three (lemma, tag) pairs,
// become a type-4 analyzer read from its stream form; the same pairs, written
// as lexc entries "lemma+TAG:form", are compiled by foma's lexc compiler. Both
// look up 1,000,000 words, half of them forms and half not (fixed seed):
// apply_analyzer_mdic into two string lists, and foma's apply_up with every
// result drained. The answers are checked equal on a sample first. One
// benchmark iteration is one word, so the time per iteration is ns per word.
#include <benchmark/benchmark.h>
#include <fomalib.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fsobject.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

constexpr size_t FORMS = 300000;
constexpr size_t WORDS = 1000000;
constexpr size_t CHECKED = 20000;

const char* const SYLLABLES[] = {"ka", "ki", "ku", "ke", "ko", "ta", "ti", "tu", "te", "to", "na", "ni", "nu",
                                 "ne", "no", "ma", "mi", "mu", "me", "mo", "ra", "ri", "ru", "re", "ro", "sa",
                                 "si", "su", "se", "so", "pa", "pi", "pu", "pe", "po", "la", "li", "lu", "le",
                                 "lo", "an", "en", "in", "on", "un", "st", "tr", "gr", "br", "ch"};
const char* const TAGS[] = {"+N+Sg", "+N+Pl", "+V+Inf", "+V+Past", "+V+3Sg", "+Adj", "+Adj+Comp", "+Adv"};

struct lexicon {
  std::vector<std::string> forms;
  std::vector<std::vector<std::pair<std::string, std::string>>> entries;  // per form
  std::vector<std::string> words;
  mdic_analyzer* analyzer = nullptr;
  apply_handle* foma = nullptr;
};

std::string syllables(std::mt19937& random, int n) {
  std::uniform_int_distribution<size_t> pick(0, sizeof SYLLABLES / sizeof SYLLABLES[0] - 1);
  std::string s;
  for (int i = 0; i < n; i++) s += SYLLABLES[pick(random)];
  return s;
}

// The type-4 body: version 1, entries, the form automaton, per entry its pairs, the pool.
mdic_analyzer* build_analyzer(const lexicon& l) {
  fsobject* fso = fso_from_at_l13(init_at_l13(1 << 21));
  std::vector<uint32_t> path;
  for (size_t i = 0; i < l.forms.size(); i++) {
    path.assign(l.forms[i].begin(), l.forms[i].end());
    path.push_back(QB_LIST_END);
    add_path_fso(fso, 0, path.data(), (uint32_t)i + 1);
  }
  std::string pool;
  std::unordered_map<std::string, uint32_t> at;
  auto offset = [&](const std::string& s) {
    auto found = at.find(s);
    if (found != at.end()) return found->second;
    uint32_t o = (uint32_t)pool.size();
    pool += s;
    pool.push_back('\0');
    at.emplace(s, o);
    return o;
  };
  FILE* f = tmpfile();
  write_uint32_stream(f, 4);
  write_uint32_stream(f, 1);
  write_uint32_stream(f, (uint32_t)l.entries.size());
  fso->write(fso, f);
  fso->releaseFSO(fso, 0);
  for (const auto& e : l.entries) {
    write_uint32_stream(f, (uint32_t)e.size());
    for (const auto& [lemma, tag] : e) {
      write_uint32_stream(f, offset(lemma));
      write_uint32_stream(f, offset(tag));
    }
  }
  write_uint32_stream(f, (uint32_t)pool.size());
  fwrite(pool.data(), 1, pool.size(), f);
  rewind(f);
  mdic_analyzer* a = read_analyzer_mdic(f);
  fclose(f);
  return a;
}

// Each lexc symbol but letters escaped with '%'.
std::string lexc_escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) out += '%';
    out += c;
  }
  return out;
}

apply_handle* build_foma(const lexicon& l) {
  std::string source = "LEXICON Root\n";
  for (size_t i = 0; i < l.forms.size(); i++)
    for (const auto& [lemma, tag] : l.entries[i])
      source += lexc_escaped(lemma + tag) + ":" + lexc_escaped(l.forms[i]) + " # ;\n";
  fsm* net = fsm_lexc_parse_string(source.data(), 0);
  return net ? apply_init(net) : nullptr;
}

lexicon& data() {
  static lexicon* l = [] {
    lexicon* l = new lexicon;
    std::mt19937 random(20260214);
    std::unordered_set<std::string> seen;
    std::uniform_int_distribution<int> length(2, 5), pairs(0, 19), tag(0, 7);
    while (l->forms.size() < FORMS) {
      std::string form = syllables(random, length(random));
      if (!seen.insert(form).second) continue;
      l->forms.push_back(form);
      int p = pairs(random);
      int n = p < 16 ? 1 : p < 19 ? 2 : 3;
      std::vector<std::pair<std::string, std::string>> e;
      for (int k = 0; k < n; k++) {
        std::string lemma = form.size() > 4 && k ? form.substr(0, form.size() - 2) : form;
        std::string t = TAGS[tag(random)];
        if (std::find(e.begin(), e.end(), std::make_pair(lemma, t)) == e.end()) e.emplace_back(lemma, t);
      }
      l->entries.push_back(e);
    }
    std::uniform_int_distribution<size_t> pick(0, FORMS - 1);
    for (size_t i = 0; i < WORDS; i++) {
      std::string w = l->forms[pick(random)];
      // Absent: a form with one more syllable that no form has.
      if (i & 1)
        do w += syllables(random, 1);
        while (seen.count(w));
      l->words.push_back(w);
    }
    l->analyzer = build_analyzer(*l);
    l->foma = build_foma(*l);
    return l;
  }();
  return *l;
}

// Both give the same analyses, as sets of "lemma" + "tag" texts.
bool same_answers(lexicon& l) {
  d_strings* first = new_d_strings(8);
  d_strings* second = new_d_strings(8);
  bool same = true;
  for (size_t i = 0; same && i < CHECKED; i++) {
    std::multiset<std::string> ours, theirs;
    uint32_t n = apply_analyzer_mdic(first, second, l.words[i].c_str(), l.analyzer);
    for (uint32_t k = 0; k < n; k++)
      ours.insert(std::string(get_d_strings(nullptr, first, k)) + get_d_strings(nullptr, second, k));
    for (char* r = apply_up(l.foma, l.words[i].data()); r; r = apply_up(l.foma, nullptr)) theirs.insert(r);
    same = ours == theirs;
  }
  free_d_strings(first, 0);
  free_d_strings(second, 0);
  return same;
}

void BM_apply_analyzer_mdic(benchmark::State& state) {
  lexicon& l = data();
  if (!l.analyzer || !l.foma) return state.SkipWithError("an analyzer could not be built");
  if (!same_answers(l)) return state.SkipWithError("answers differ from foma's");
  d_strings* first = new_d_strings(8);
  d_strings* second = new_d_strings(8);
  size_t i = 0, found = 0;
  for (auto _ : state) {
    found += apply_analyzer_mdic(first, second, l.words[i].c_str(), l.analyzer);
    if (++i == l.words.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["analyses"] = (double)found;
  free_d_strings(first, 0);
  free_d_strings(second, 0);
}

void BM_foma_apply_up(benchmark::State& state) {
  lexicon& l = data();
  if (!l.foma) return state.SkipWithError("foma could not compile the lexicon");
  size_t i = 0, found = 0;
  for (auto _ : state) {
    for (char* r = apply_up(l.foma, l.words[i].data()); r; r = apply_up(l.foma, nullptr)) found++;
    if (++i == l.words.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["analyses"] = (double)found;
}

}  // namespace

BENCHMARK(BM_apply_analyzer_mdic)->Iterations(WORDS);
BENCHMARK(BM_foma_apply_up)->Iterations(WORDS);
BENCHMARK_MAIN();

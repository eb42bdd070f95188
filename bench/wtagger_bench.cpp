// Tag lattices of word dictionaries: 100,000 generated sentences of 20 tokens
// over a paradigm dictionary of 50,000 lemmas (10 paradigms, one to four
// analyses each: tags and a generated form), built by build_lattice_wdic with
// one caller pool; beside foma holding the same analyses as a full-form
// transducer (lemma below, "form+tag+tag" above, compiled by its lexc
// compiler) read token by token with apply_up. Only the lattice building and
// the apply_up calls are timed (the token lists are refilled outside the
// clock). Every token's analyses are checked equal on a sample first.
#include <benchmark/benchmark.h>
#include <fomalib.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/token_list.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/mrph_dic/mrph_dic_test_util.h"
#include "morphology/wdic/wdic.h"
#include "morphology/wdic/wdic_test_util.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"

namespace {

constexpr size_t LEMMAS = 50000;
constexpr size_t SENTENCES = 100000;
constexpr size_t TOKENS = 20;
constexpr size_t CHECKED_SENTENCES = 500;

// One analysis of a paradigm: two tags (the second may be empty) and the
// form's code ("" for the lemma itself).
struct analysis {
  const char* tag1;
  const char* tag2;
  const char* code;
};

const std::vector<std::vector<analysis>> PARADIGMS = {
    {{"N", "sg", nullptr}, {"N", "pl", "s"}},
    {{"N", "sg", nullptr}, {"N", "pl", "es"}},
    {{"N", "sg", nullptr}, {"N", "pl", "1ies"}},
    {{"V", "inf", nullptr}, {"V", "3sg", "s"}, {"V", "past", "ed"}, {"V", "prog", "ing"}},
    {{"V", "inf", nullptr}, {"V", "3sg", "s"}, {"V", "past", "1ed"}, {"V", "prog", "1ing"}},
    {{"A", "pos", nullptr}, {"A", "cmp", "er"}, {"A", "sup", "est"}},
    {{"ADV", "", nullptr}},
    {{"N", "sg", nullptr}, {"N", "pl", "s"}, {"V", "inf", nullptr}, {"V", "past", "ed"}},
    {{"PN", "", nullptr}},
    {{"V", "inf", nullptr}, {"V", "past", "2an"}},
};
constexpr uint32_t PROPER_PARADIGM = 8;

// The template of a paradigm: 0 -tag1-> a [-tag2-> b] -form-> final (the last state).
mrph_test::paradigm_spec spec_of(const std::vector<analysis>& as) {
  mrph_test::paradigm_spec p;
  p.states.emplace_back();
  std::vector<std::pair<uint32_t, const char*>> form_states;  // state of the form cell, its code
  for (const analysis& a : as) {
    uint32_t s = (uint32_t)p.states.size();
    p.states[0].push_back({a.tag1, s});
    p.states.emplace_back();
    if (*a.tag2) {
      p.states[s].push_back({a.tag2, s + 1});
      p.states.emplace_back();
      s++;
    }
    form_states.push_back({s, a.code});
  }
  uint32_t final = (uint32_t)p.states.size();
  p.states.emplace_back();
  for (auto [s, code] : form_states) {
    p.states[s].push_back({mrph_test::FORM, final});
    if (code) p.codes.push_back({code, {{s, 0}}});
    else p.lemma.push_back({s, 0});
  }
  return p;
}

// What apply_up gives and what a lattice segment holds for one token: each
// analysis as its labels joined by '+', sorted, joined by ','.
std::string sorted_join(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ",") + i;
  return out;
}

std::string lexc_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) out += '%';
    out += c;
  }
  return out;
}

struct corpus {
  wdic* dic = nullptr;
  std::vector<std::string> lemmas;
  std::vector<uint32_t> sentences;  // SENTENCES x TOKENS lemma indexes
  fsm* net = nullptr;
  apply_handle* handle = nullptr;
  std::string error;
};

// Fills list with sentence s's tokens (not timed).
void fill(token_list* list, corpus& c, size_t s) {
  list->count = 0;
  case_semantic* cs = c.dic->tokenizer->get_case_semantic(c.dic->tokenizer);
  for (size_t k = 0; k < TOKENS; k++) {
    const std::string& w = c.lemmas[c.sentences[s * TOKENS + k]];
    add_token_with_text_token_list(list, c.dic->tokenizer, cs, w.c_str(), 0, (uint32_t)w.size(), 0, 0);
  }
}

// foma's "form+tag+tag" as the lattice's "tag+tag+form".
std::string foma_analyses(corpus& c, const std::string& word) {
  std::vector<std::string> items;
  for (char* r = apply_up(c.handle, (char*)word.c_str()); r; r = apply_up(c.handle, nullptr)) {
    std::string a = r;
    size_t plus = a.find('+');
    items.push_back(plus == std::string::npos ? a : a.substr(plus + 1) + "+" + a.substr(0, plus));
  }
  return sorted_join(items);
}

corpus& data() {
  static corpus c = [] {
    corpus c;
    std::mt19937 random(55);
    const char consonants[] = "bcdfghjklmnprstvwz";
    const char vowels[] = "aeiou";
    std::set<std::string> lemmas;
    while (lemmas.size() < LEMMAS) {
      std::string s;
      size_t syllables = 1 + random() % 3;
      for (size_t i = 0; i < syllables; i++) {
        s += consonants[random() % (sizeof consonants - 1)];
        s += vowels[random() % (sizeof vowels - 1)];
      }
      s += consonants[random() % (sizeof consonants - 1)];
      lemmas.insert(s);
    }
    c.lemmas.assign(lemmas.begin(), lemmas.end());
    std::shuffle(c.lemmas.begin(), c.lemmas.end(), random);
    std::vector<mrph_test::paradigm_spec> specs;
    for (const auto& p : PARADIGMS) specs.push_back(spec_of(p));
    std::vector<uint8_t> stored = mrph_test::stored_form(3, false, specs, PROPER_PARADIGM);

    // The word automaton: "lemma,paradigm" lines, minimal, then direct-indexed.
    FILE* list = tmpfile();
    std::map<std::string, uint32_t> paradigm_of;
    for (size_t i = 0; i < c.lemmas.size(); i++) paradigm_of[c.lemmas[i]] = (uint32_t)(i % PARADIGMS.size());
    // The list builder stores each number + 1, the terminal value of the paradigm.
    for (const auto& [w, p] : paradigm_of) fprintf(list, "%s,%u\n", w.c_str(), p);
    rewind(list);
    set_quiet_builders(1);
    at_l13* a = build_from_list_file_at_l13(list, ',', 100000, 0);
    fclose(list);
    at_dir_13* direct = a ? at_l13_to_at_dir_13(a, nullptr, 0) : nullptr;
    if (a) free_at_l13(a);
    if (!direct) {
      c.error = "no word automaton";
      return c;
    }
    c.dic = (wdic*)alloc_zeroed_mem(sizeof(wdic));
    c.dic->paradigms = mrph_test::read_bytes(stored);
    c.dic->words = fso_from_at_dir_13(direct);
    c.dic->words->refcount++;
    c.dic->tokenizer = wdic_test::tokenizer_with(wdic_test::cases());
    c.dic->tokenizer->ref_count++;
    if (!c.dic->paradigms) {
      c.error = "no paradigm dictionary";
      return c;
    }

    // The same analyses for foma: "tag+tag+form:lemma" entries of one lexc lexicon.
    std::string lexc = "LEXICON Root\n";
    for (const auto& [w, p] : paradigm_of) {
      for (const analysis& an : PARADIGMS[p]) {
        std::string form = w;
        if (an.code) {
          const char* letters = an.code;
          size_t removed = 0;
          while (*letters >= '0' && *letters <= '9') removed = removed * 10 + (size_t)(*letters++ - '0');
          form = w.substr(0, w.size() - std::min(removed, w.size())) + letters;
        }
        // Form first: the letters of lemma and form line up, as in a full-form
        // lexicon, so the lower side walks deterministically.
        std::string up = form + "+" + an.tag1 + (*an.tag2 ? std::string("+") + an.tag2 : "");
        lexc += lexc_escape(up) + ":" + lexc_escape(w) + " # ;\n";
      }
    }
    c.net = fsm_lexc_parse_string((char*)lexc.c_str(), 0);
    if (!c.net) {
      c.error = "foma could not compile the lexicon";
      return c;
    }
    c.handle = apply_init(c.net);

    c.sentences.resize(SENTENCES * TOKENS);
    for (uint32_t& t : c.sentences) t = (uint32_t)(random() % c.lemmas.size());

    // The sample check: every token's segment against apply_up.
    mrph_scratch_pool* pool = new_mrph_scratch_pool();
    token_list* tokens = new_token_list();
    for (size_t s = 0; s < CHECKED_SENTENCES && c.error.empty(); s++) {
      fill(tokens, c, s * 97 % SENTENCES);
      fsobject* lattice = new_lattice_fso_wdic(c.dic, pool, nullptr);
      build_lattice_wdic(lattice, tokens, c.dic, pool);
      auto segs = wdic_test::segments(lattice, c.dic->paradigms->boundary_label);
      release_fso_mrph_scratch_pool(pool, lattice);
      if (segs.size() != TOKENS) {
        c.error = "a lattice without one segment per token";
        break;
      }
      for (size_t k = 0; k < TOKENS; k++) {
        std::vector<std::string> ours;
        for (std::string p : segs[k]) {
          std::replace(p.begin(), p.end(), ' ', '+');
          ours.push_back(p);
        }
        const std::string& w = c.lemmas[c.sentences[(s * 97 % SENTENCES) * TOKENS + k]];
        if (sorted_join(ours) != foma_analyses(c, w)) {
          c.error = "analyses differ for " + w + ": " + sorted_join(ours) + " / " + foma_analyses(c, w);
          break;
        }
      }
    }
    free_token_list(tokens, c.dic->tokenizer, 0);
    free_mrph_scratch_pool(pool, 0);
    return c;
  }();
  return c;
}

using clock_type = std::chrono::steady_clock;

void report(benchmark::State& state, double seconds) {
  state.SetIterationTime(seconds);
}

void finish(benchmark::State& state) {
  double tokens = (double)(state.iterations() * SENTENCES * TOKENS);
  state.SetItemsProcessed((int64_t)tokens);
  state.counters["per_token"] = benchmark::Counter(tokens, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_build_lattice_wdic(benchmark::State& state) {
  corpus& c = data();
  if (!c.error.empty()) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  mrph_scratch_pool* pool = new_mrph_scratch_pool();
  token_list* tokens = new_token_list();
  uint64_t states = 0;
  for (auto _ : state) {
    double seconds = 0;
    for (size_t s = 0; s < SENTENCES; s++) {
      fill(tokens, c, s);
      auto t0 = clock_type::now();
      fsobject* lattice = new_lattice_fso_wdic(c.dic, pool, nullptr);
      build_lattice_wdic(lattice, tokens, c.dic, pool);
      states += lattice->nb_states;
      release_fso_mrph_scratch_pool(pool, lattice);
      seconds += std::chrono::duration<double>(clock_type::now() - t0).count();
    }
    report(state, seconds);
  }
  benchmark::DoNotOptimize(states);
  finish(state);
  free_token_list(tokens, c.dic->tokenizer, 0);
  free_mrph_scratch_pool(pool, 0);
}

void BM_foma_apply_up(benchmark::State& state) {
  corpus& c = data();
  if (!c.error.empty()) {
    state.SkipWithError(c.error.c_str());
    return;
  }
  uint64_t found = 0;
  for (auto _ : state) {
    double seconds = 0;
    for (size_t s = 0; s < SENTENCES; s++) {
      auto t0 = clock_type::now();
      for (size_t k = 0; k < TOKENS; k++) {
        const std::string& w = c.lemmas[c.sentences[s * TOKENS + k]];
        for (char* r = apply_up(c.handle, (char*)w.c_str()); r; r = apply_up(c.handle, nullptr)) found++;
      }
      seconds += std::chrono::duration<double>(clock_type::now() - t0).count();
    }
    report(state, seconds);
  }
  benchmark::DoNotOptimize(found);
  finish(state);
}

}  // namespace

BENCHMARK(BM_build_lattice_wdic)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_foma_apply_up)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_MAIN();

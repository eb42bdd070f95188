// HN tagging speed: tag_text_hntagger over 10 MB of generated text with a
// generated model of 50,000 words and 500 grammar rules, at 1, 2, 4 and 8
// threads (one lattice and one results object per thread, one shared model),
// and the allocations a warm lattice makes per text.
//
// No public tagger computes the same thing; the figure beside it is the
// model's own tokenizer alone over the same texts (BM_TokenizeOnly), so the
// ratio of the two is the cost of tagging over the cost of tokenizing.
//
// Data (fixed seed): words of 3-10 lower-case letters, each with 1-3 of 50
// tags, in a whole-word direct-index dictionary; 500 rules of 2 or 3 tags with
// random outputs and weights, in a one-band direct automaton with 4-byte
// arrivals (the form tagging reads through its tables). The text draws known
// words with a skew (85%), unknown and capitalized words, numbers, commas
// and full stops, cut into texts of about 2,000 bytes at a full stop.
// Counters: items_per_second is tokens per second over real time.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "tokenizers/aut_tokenizer/aut_tokenizer.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/static_tables/static_int_lists.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t kWords = 50'000;
constexpr uint32_t kRules = 500;
constexpr uint32_t kTags = 50;
constexpr uint64_t kTextBytes = 10u << 20;

// A deterministic trie of byte strings as an at_l13; string k ends on value values[k].
at_l13* trie(const std::vector<std::string>& keys, const std::vector<uint32_t>& values) {
  std::vector<std::map<uint8_t, uint32_t>> next(1);
  std::vector<uint32_t> value(1, 0);
  for (size_t k = 0; k < keys.size(); k++) {
    uint32_t s = 0;
    for (unsigned char c : keys[k]) {
      auto it = next[s].find(c);
      if (it == next[s].end()) {
        uint32_t t = (uint32_t)next.size();
        next[s][c] = t;
        next.emplace_back();
        value.push_back(0);
        s = t;
      } else {
        s = it->second;
      }
    }
    value[s] = values[k];
  }
  at_l13* a = init_at_l13((uint32_t)next.size() + 1);
  for (size_t s = 0; s < next.size(); s++) add_state_atl13(a);
  for (size_t s = 0; s < next.size(); s++) {
    for (auto [c, t] : next[s]) add_trans_at_l13(a, (uint32_t)s, c, t);
    a->states[s].value = value[s];
  }
  return a;
}

uint32_t* u32s(const std::vector<uint32_t>& v) {
  uint32_t* a = (uint32_t*)alloc_mem(v.size() * 4 + 4);
  memcpy(a, v.data(), v.size() * 4);
  return a;
}

// Words (type 2), digit runs (4), full stops (13), commas (5); spaces consumed.
tokenizer_o* word_tokenizer() {
  enum : uint32_t { START, SPACE, WORD, DIGITS, STOP, COMMA, COUNT };
  at_l13* a = init_at_l13(COUNT + 1);
  for (uint32_t i = 0; i < COUNT; i++) add_state_atl13(a);
  for (int c = 0; c < 256; c++) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
    if (letter) {
      add_trans_at_l13(a, START, c, WORD);
      add_trans_at_l13(a, WORD, c, WORD);
    }
    if (c >= '0' && c <= '9') {
      add_trans_at_l13(a, START, c, DIGITS);
      add_trans_at_l13(a, DIGITS, c, DIGITS);
    }
  }
  add_trans_at_l13(a, START, ' ', SPACE);
  add_trans_at_l13(a, SPACE, ' ', SPACE);
  add_trans_at_l13(a, START, '.', STOP);
  add_trans_at_l13(a, START, ',', COMMA);
  a->states[SPACE].value = 1;
  a->states[WORD].value = 2;
  a->states[DIGITS].value = 4;
  a->states[STOP].value = 13;
  a->states[COMMA].value = 5;
  aut_tokenizer* t = new_aut_tokenizer();
  t->token_fso = fso_from_at_dir_13(at_l13_to_at_dir_13(a, nullptr, 0));
  t->token_fso->refcount = 1;
  free_at_l13(a);
  return new_aut_tokenizer_o(t);
}

struct bench_input {
  hntagger* model = nullptr;
  std::vector<std::string> texts;
  uint64_t tokens = 0;

  bench_input() {
    std::mt19937_64 rng(51);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Alphabet: the tags, then the nine special tags.
    hash_string* table = new_hash_string(1024, 0);
    enable_ids_hash_string(table);
    alph_o* alph = new_alph_o_hash_string(table);
    for (uint32_t t = 0; t < kTags; t++) alph->add(alph, ("xT" + std::to_string(t)).c_str());
    const char* specials[] = {"xUNL", "xUNC", "xPUN", "xNUM", "xFIL", "xURL", "xDAT", "xTIM", "xNL"};
    hntagger_dic* d = new_hntagger_dic();
    d->alph = alph;
    for (uint32_t k = 0; k < HN_SPECIAL_COUNT; k++) d->special[k] = alph->add(alph, specials[k]);
    d->highest_tag = kTags + HN_SPECIAL_COUNT - 1;
    // Dictionary words.
    std::vector<std::string> words;
    std::map<std::string, bool> seen;
    while (words.size() < kWords) {
      uint32_t len = 3 + (uint32_t)(rng() % 8);
      std::string w;
      for (uint32_t i = 0; i < len; i++) w.push_back((char)('a' + rng() % 26));
      if (seen.emplace(w, true).second) words.push_back(w);
    }
    std::vector<uint32_t> values, starts, tags, cuts;
    for (uint32_t k = 0; k < kWords; k++) {
      values.push_back(k + 1);
      starts.push_back((uint32_t)tags.size());
      uint32_t n = 1 + (uint32_t)(rng() % 3);
      for (uint32_t j = 0; j < n; j++) {
        tags.push_back((uint32_t)((k * 7 + j * 13) % kTags));
        cuts.push_back(j == 1 ? 1 : 0);
      }
      tags.push_back(100000001);
      cuts.push_back(0);
    }
    at_l13* wa = trie(words, values);
    d->fso = fso_from_at_dir_13(at_l13_to_at_dir_13(wa, nullptr, 0));
    free_at_l13(wa);
    d->nb_entries = kWords;
    d->entry_starts = u32s(starts);
    d->list_length = (uint32_t)tags.size();
    d->tags = u32s(tags);
    d->cut_counts = u32s(cuts);
    d->suffix_offsets = u32s(std::vector<uint32_t>(tags.size(), 0));
    d->suffix_size = 1;
    d->suffix_text = (char*)alloc_zeroed_mem(2);
    // Rules: 500 distinct tag sequences of 2 or 3.
    std::vector<std::string> paths;
    std::vector<uint32_t> rule_values, weights, lengths;
    std::map<std::string, bool> rule_seen;
    static_int_lists* outputs = new_builder_static_int_lists(kRules);
    static_int_lists* inputs = new_builder_static_int_lists(kRules);
    while (paths.size() < kRules) {
      uint32_t len = 2 + (uint32_t)(rng() % 2);
      std::string p;
      std::vector<uint32_t> in, out;
      for (uint32_t i = 0; i < len; i++) {
        uint32_t t = (uint32_t)(rng() % kTags);
        p.push_back((char)t);
        in.push_back(t);
        out.push_back((uint32_t)(rng() % kTags));
      }
      if (!rule_seen.emplace(p, true).second) continue;
      paths.push_back(p);
      rule_values.push_back((uint32_t)paths.size());
      weights.push_back(100 + (uint32_t)(rng() % 10000));
      lengths.push_back(len);
      add_list_static_int_lists(outputs, out.data(), len);
      add_list_static_int_lists(inputs, in.data(), len);
    }
    finish_static_int_lists(outputs);
    finish_static_int_lists(inputs);
    at_l13* ra = trie(paths, rule_values);
    fsobject* rf = fso_from_at_l13(ra);
    mul_dir_4* m = fso_to_mul_dir_4(rf, 0);
    rf->releaseFSO(rf, 0);
    if (m->arrival_width == 2) {
      uint32_t* wide = (uint32_t*)alloc_mem((uint64_t)m->cells * 4);
      for (uint32_t i = 0; i < m->cells; i++) wide[i] = arrival_mul_dir_4(m, i);
      free_mem(m->arrivals);
      m->arrivals = wide;
      m->arrival_width = 4;
    }
    model = new_hntagger();
    model->tokenizer = word_tokenizer();
    model->tokenizer->ref_count = 1;
    model->dic = d;
    model->nb_rules = kRules;
    model->weights = u32s(weights);
    model->lengths = u32s(lengths);
    model->outputs = outputs;
    model->inputs = inputs;
    model->rules = fso_from_mul_dir_4(m);
    // Text.
    std::string text;
    uint64_t total = 0;
    while (total < kTextBytes) {
      double u = unit(rng);
      std::string w;
      if (u < 0.85) {
        w = words[(uint32_t)(kWords * unit(rng) * unit(rng))];
      } else if (u < 0.92) {
        for (uint32_t i = 0, n = 3 + (uint32_t)(rng() % 6); i < n; i++) w.push_back((char)('a' + rng() % 26));
      } else if (u < 0.96) {
        w = words[(uint32_t)(rng() % kWords)];
        w[0] = (char)(w[0] - 32);
      } else if (u < 0.98) {
        w = std::to_string(rng() % 100000);
      } else {
        w = ",";
      }
      text += w;
      if (unit(rng) < 0.07) {
        text += " .";
        if (text.size() > 2000) {
          total += text.size();
          texts.push_back(text);
          text.clear();
          continue;
        }
      }
      text += ' ';
    }
    token_list* list = new_token_list();
    for (const std::string& t : texts) tokens += fill_token_list(list, t.c_str(), model->tokenizer);
    free_token_list(list, model->tokenizer, 0);
  }
};

bench_input& input() {
  static bench_input in;
  return in;
}

void BM_TagText(benchmark::State& state) {
  bench_input& in = input();
  uint32_t threads = (uint32_t)state.threads(), me = (uint32_t)state.thread_index();
  hntagger_results* r = new_hntagger_results(in.model);
  hntagger_lattice* l = new_tag_lattice_hntagger();
  uint64_t tokens = 0;
  for (auto _ : state) {
    for (size_t i = me; i < in.texts.size(); i += threads)
      tokens += tag_text_hntagger(r, in.texts[i].c_str(), in.model, l, nullptr, nullptr);
  }
  state.SetItemsProcessed((int64_t)tokens);
  state.SetBytesProcessed((int64_t)(state.iterations() * kTextBytes / threads));
  free_hntagger_results(r, 0);
  free_tag_lattice_hntagger(l, 0);
}
BENCHMARK(BM_TagText)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TokenizeOnly(benchmark::State& state) {
  bench_input& in = input();
  token_list* list = new_token_list();
  uint64_t tokens = 0;
  for (auto _ : state)
    for (const std::string& t : in.texts) tokens += fill_token_list(list, t.c_str(), in.model->tokenizer);
  state.SetItemsProcessed((int64_t)tokens);
  free_token_list(list, in.model->tokenizer, 0);
}
BENCHMARK(BM_TokenizeOnly)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Memory-layer calls per text once the lattice is warm.
uint64_t g_allocs = 0;
void* counting_alloc(uint64_t n) {
  g_allocs++;
  return malloc(n ? n : 1);
}
void* counting_realloc(void* p, uint64_t n) {
  g_allocs++;
  return realloc(p, n ? n : 1);
}
void counting_free(void* p) { free(p); }

void BM_AllocationsPerText(benchmark::State& state) {
  bench_input& in = input();
  hntagger_results* r = new_hntagger_results(in.model);
  hntagger_lattice* l = new_tag_lattice_hntagger();
  for (const std::string& t : in.texts) tag_text_hntagger(r, t.c_str(), in.model, l, nullptr, nullptr);
  uint64_t texts = 0;
  g_allocs = 0;
  set_hooks_mem(counting_alloc, counting_realloc, counting_free);
  for (auto _ : state)
    for (const std::string& t : in.texts) {
      tag_text_hntagger(r, t.c_str(), in.model, l, nullptr, nullptr);
      texts++;
    }
  reset_hooks_mem();
  state.counters["allocations_per_text"] = texts ? (double)g_allocs / (double)texts : 0.0;
  state.counters["texts"] = (double)texts;
  free_hntagger_results(r, 0);
  free_tag_lattice_hntagger(l, 0);
}
BENCHMARK(BM_AllocationsPerText)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

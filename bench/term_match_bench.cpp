// Term matching against Hyperscan: a field term matcher of 20,000 generated
// terms of one to three words (plain terms, matched folded, and "_C" terms,
// matched as written) built by the term-matcher build, run over 100 MB of
// generated text in 4 KB fields. Ours: the whole call (tokenizing, joined
// strings, both class-list matchers, span conversion) and the matching stage
// alone (both class-list matchers over the joined strings, exported once).
// Peer: Hyperscan in literal mode with leftmost start of match, over the same
// joined strings, with the same normalized keys ("/new/york/"). The match
// sets of both are compared once before timing.
#include <benchmark/benchmark.h>
#include <hs/hs.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_match.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t TERMS = 20000;
constexpr uint32_t VOCABULARY = 8000;
constexpr size_t FIELD = 4096;
constexpr size_t TOTAL = 100u << 20;

std::string word(std::mt19937& rng, uint32_t w) {
  static const char* letters = "abcdefghijklmnopqrstuvwxyz";
  std::mt19937 own(w * 2654435761u);
  std::string s;
  uint32_t n = 3 + own() % 7;
  for (uint32_t i = 0; i < n; i++) s += letters[own() % 26];
  if (w % 5 == 0) s[0] = (char)(s[0] - 32);  // some words are written capitalized
  (void)rng;
  return s;
}

uint32_t draw(std::mt19937& rng) {
  // Zipf-like: small ids are frequent.
  double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  return (uint32_t)(VOCABULARY * u * u * u);
}

struct workload {
  std::string dir;
  tokenizer_o* tokenizer = nullptr;
  mcat_matcher* matcher = nullptr;
  mcat_engine* engine = nullptr;
  std::vector<std::string> fields;
  // Joined strings of every field, exported once.
  std::vector<std::string> cased, folded;
  std::vector<std::string> plain_keys, cased_keys;  // normalized keys per class
  hs_database_t* hs_plain = nullptr;
  hs_database_t* hs_cased = nullptr;
  hs_scratch_t* hs_scratch = nullptr;
  bool agree = false;
};

workload* load() {
  static workload* w = nullptr;
  if (w) return w;
  w = new workload;
  std::mt19937 rng(17);
  char tmpl[] = "/tmp/term_match_bench.XXXXXX";
  w->dir = mkdtemp(tmpl);
  // Terms: one to three words, a quarter of them case-sensitive.
  std::string lines;
  for (uint32_t i = 0; i < TERMS; i++) {
    uint32_t n = 1 + rng() % 3;
    std::vector<std::string> ws;
    for (uint32_t k = 0; k < n; k++) ws.push_back(word(rng, draw(rng)));
    std::string term;
    for (auto& x : ws) term += (term.empty() ? "" : " ") + x;
    bool is_cased = i % 4 == 3;
    lines += term + (is_cased ? "_C" : "") + "," + std::to_string(i) + "\n";
  }
  std::string terms = w->dir + "/terms";
  FILE* f = fopen(terms.c_str(), "wb");
  fwrite(lines.data(), 1, lines.size(), f);
  fclose(f);
  w->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  w->tokenizer->ref_count++;
  uint32_t sets = 0, items = 0;
  int_array* starts = new_int_array(1000);
  int_array* list = new_int_array(1000);
  int32_t exists = 0, absent = 0, refs = 0;
  w->matcher = build_mcat_matcher(terms.c_str(), &sets, starts, &items, list, nullptr, &exists, &absent, &refs,
                                  nullptr, 0, (int32_t)TERMS, w->tokenizer, nullptr, nullptr, nullptr, 0, nullptr,
                                  nullptr, nullptr, 0);
  free_array(starts);
  free_array(list);
  // The peer gets the keys exactly as the build normalized them.
  auto keys_of = [&](const std::string& path) {
    std::set<std::string> keys;
    FILE* in = fopen(path.c_str(), "rb");
    char line[4096];
    while (in && fgets(line, sizeof line, in)) {
      char* comma = strrchr(line, ',');
      if (comma) keys.insert("/" + std::string(line, comma) + "/");
    }
    if (in) fclose(in);
    return std::vector<std::string>(keys.begin(), keys.end());
  };
  w->plain_keys = keys_of(terms + ".cl1.tmp.m1.tmp");
  w->cased_keys = keys_of(terms + ".cl2.tmp.m1.tmp");
  init_mcat();
  w->engine = new_mcat_engine();
  // Text: words of the vocabulary and of nowhere, spaces and some punctuation.
  std::string text;
  text.reserve(TOTAL + FIELD);
  while (text.size() < TOTAL) {
    std::string field;
    while (field.size() + 12 < FIELD) {
      uint32_t r = rng() % 100;
      field += r < 90 ? word(rng, draw(rng)) : "x" + std::to_string(rng() % 100000);
      field += r % 17 == 0 ? ". " : " ";
    }
    w->fields.push_back(field);
    text += field;
  }
  // Export the joined strings once.
  int_array* t = new_int_array(100);
  int_array* b = new_int_array(100);
  d_string* infos = new_d_string(100);
  for (auto& fd : w->fields) {
    uint32_t count = 0, words = 0;
    match_mcat_matcher(t, b, infos, &count, fd.c_str(), nullptr, 0, 0, 0, w->matcher, w->engine, nullptr, 0, nullptr,
                       nullptr, &words, nullptr, nullptr, 0);
    w->cased.emplace_back(w->engine->cased->buf, w->engine->cased->len);
    w->folded.emplace_back(w->engine->folded->buf, w->engine->folded->len);
  }
  free_array(t);
  free_array(b);
  free_d_string(infos);
  // Peer databases over the same keys.
  auto compile = [](const std::vector<std::string>& keys, hs_database_t** db) {
    std::vector<const char*> pats;
    std::vector<size_t> lens;
    std::vector<unsigned> flags, ids;
    for (size_t i = 0; i < keys.size(); i++) {
      pats.push_back(keys[i].data());
      lens.push_back(keys[i].size());
      flags.push_back(HS_FLAG_SOM_LEFTMOST);
      ids.push_back((unsigned)i);
    }
    hs_compile_error_t* err = nullptr;
    if (hs_compile_lit_multi(pats.data(), flags.data(), ids.data(), lens.data(), (unsigned)keys.size(), HS_MODE_BLOCK,
                             nullptr, db, &err) != HS_SUCCESS) {
      fprintf(stderr, "hyperscan: %s\n", err ? err->message : "?");
      hs_free_compile_error(err);
    }
  };
  compile(w->plain_keys, &w->hs_plain);
  compile(w->cased_keys, &w->hs_cased);
  hs_alloc_scratch(w->hs_plain, &w->hs_scratch);
  hs_alloc_scratch(w->hs_cased, &w->hs_scratch);
  return w;
}

using span_set = std::set<std::pair<uint32_t, uint32_t>>;

int on_match(unsigned, unsigned long long from, unsigned long long to, unsigned, void* ctx) {
  // The key's slashes frame the words: the words run from from + 1 to to - 2.
  ((span_set*)ctx)->insert({(uint32_t)from + 1, (uint32_t)to - 2});
  return 0;
}

int count_match(unsigned, unsigned long long, unsigned long long, unsigned, void* ctx) {
  ++*(uint64_t*)ctx;
  return 0;
}

// Our matching stage over one field's joined strings: both class-list matchers.
uint32_t our_stage(workload* w, size_t i, int_array* pairs, int_array* offsets, d_string* infos,
                   match_offsets* holder, span_set* spans) {
  uint32_t n = 0;
  struct pass {
    clmatcher* cl;
    const std::string* s;
  } passes[] = {{w->matcher->clmatcher_1, &w->folded[i]}, {w->matcher->clmatcher_2, &w->cased[i]}};
  for (auto& p : passes) {
    if (!p.cl) continue;
    infos->len = 0;
    uint32_t k = match_info_strings_classifier(pairs, offsets, infos, p.s->c_str(), '/', p.cl->terms, 0, 1, holder);
    for (uint32_t j = 0; spans && j < k; j++)
      spans->insert({(uint32_t)get_int_array(offsets, 2 * j), (uint32_t)get_int_array(offsets, 2 * j + 1)});
    n += k;
  }
  return n;
}

// Match sets agree on the first fields: (start, end) of every match, per string kind.
bool check_agreement(workload* w) {
  int_array* pairs = new_int_array(100);
  int_array* offsets = new_int_array(100);
  d_string* infos = new_d_string(100);
  match_offsets* holder = new_match_offsets_classifier();
  bool ok = true;
  for (size_t i = 0; i < 200 && ok; i++) {
    span_set ours_plain, ours_cased, peer_plain, peer_cased;
    struct {
      clmatcher* cl;
      const std::string* s;
      span_set* out;
    } passes[] = {{w->matcher->clmatcher_1, &w->folded[i], &ours_plain}, {w->matcher->clmatcher_2, &w->cased[i], &ours_cased}};
    for (auto& p : passes) {
      infos->len = 0;
      uint32_t k = match_info_strings_classifier(pairs, offsets, infos, p.s->c_str(), '/', p.cl->terms, 0, 1, holder);
      for (uint32_t j = 0; j < k; j++)
        p.out->insert({(uint32_t)get_int_array(offsets, 2 * j), (uint32_t)get_int_array(offsets, 2 * j + 1)});
    }
    hs_scan(w->hs_plain, w->folded[i].data(), (unsigned)w->folded[i].size(), 0, w->hs_scratch, on_match, &peer_plain);
    hs_scan(w->hs_cased, w->cased[i].data(), (unsigned)w->cased[i].size(), 0, w->hs_scratch, on_match, &peer_cased);
    ok = ours_plain == peer_plain && ours_cased == peer_cased;
    if (!ok)
      fprintf(stderr, "field %zu: ours %zu+%zu, peer %zu+%zu matches\n", i, ours_plain.size(), ours_cased.size(),
              peer_plain.size(), peer_cased.size());
  }
  free_match_offsets_classifier(holder, 0);
  free_array(pairs);
  free_array(offsets);
  free_d_string(infos);
  return ok;
}

void BM_OursWholeCall(benchmark::State& state) {
  workload* w = load();
  int_array* t = new_int_array(100);
  int_array* b = new_int_array(100);
  d_string* infos = new_d_string(100);
  size_t i = 0, bytes = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    const std::string& fd = w->fields[i];
    uint32_t count = 0, words = 0;
    found += match_mcat_matcher(t, b, infos, &count, fd.c_str(), nullptr, 0, 0, 0, w->matcher, w->engine, nullptr, 0,
                                nullptr, nullptr, &words, nullptr, nullptr, 0);
    bytes += fd.size();
    if (++i == w->fields.size()) i = 0;
  }
  state.SetBytesProcessed((int64_t)bytes);
  state.counters["matches_per_field"] = (double)found / (double)state.iterations();
  free_array(t);
  free_array(b);
  free_d_string(infos);
}

void BM_OursMatchingStage(benchmark::State& state) {
  workload* w = load();
  static bool agree = check_agreement(w);
  int_array* pairs = new_int_array(100);
  int_array* offsets = new_int_array(100);
  d_string* infos = new_d_string(100);
  match_offsets* holder = new_match_offsets_classifier();
  size_t i = 0, bytes = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    found += our_stage(w, i, pairs, offsets, infos, holder, nullptr);
    bytes += w->fields[i].size();  // measured against the field's own text
    if (++i == w->fields.size()) i = 0;
  }
  state.SetBytesProcessed((int64_t)bytes);
  state.counters["agree"] = agree ? 1 : 0;
  state.counters["matches_per_field"] = (double)found / (double)state.iterations();
  free_match_offsets_classifier(holder, 0);
  free_array(pairs);
  free_array(offsets);
  free_d_string(infos);
}

void BM_HyperscanMatchingStage(benchmark::State& state) {
  workload* w = load();
  size_t i = 0, bytes = 0;
  uint64_t found = 0;
  for (auto _ : state) {
    hs_scan(w->hs_plain, w->folded[i].data(), (unsigned)w->folded[i].size(), 0, w->hs_scratch, count_match, &found);
    hs_scan(w->hs_cased, w->cased[i].data(), (unsigned)w->cased[i].size(), 0, w->hs_scratch, count_match, &found);
    bytes += w->fields[i].size();
    if (++i == w->fields.size()) i = 0;
  }
  state.SetBytesProcessed((int64_t)bytes);
  state.counters["matches_per_field"] = (double)found / (double)state.iterations();
}

BENCHMARK(BM_OursWholeCall)->MinTime(2.0);
BENCHMARK(BM_OursMatchingStage)->MinTime(2.0);
BENCHMARK(BM_HyperscanMatchingStage)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

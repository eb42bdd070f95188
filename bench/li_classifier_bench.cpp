// Rule classifiers: (a) matching 100,000 CLASSIFIER: terms of 1-3 words over
// 20 MB of tokenized text beside Hyperscan scanning the same "/.../" literals;
// (b) the regex union of 500 and 2,000 token-shaped expressions beside
// OpenFst's Union, Determinize and Minimize of the same automata.
#include <benchmark/benchmark.h>
#include <fst/fstlib.h>
#include <hs/hs.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "containers/pool/scratch_pool.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/regex/qreg.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "word_tries.h"

namespace {

// Keeps only lines made wholly of the letters a to z, so "walk" stays while "Paris" and "dog's"
// are dropped. The words can therefore stand unescaped in the Hyperscan expressions and in the
// regexes made by expressions().
std::vector<std::string> words() {
  std::vector<std::string> out;
  std::ifstream in("/usr/share/dict/american-english");
  std::string w;
  while (std::getline(in, w)) {
    bool plain = !w.empty();
    for (char ch : w) plain = plain && ch >= 'a' && ch <= 'z';
    if (plain) out.push_back(w);
  }
  return out;
}

// Everything both matchers need for case (a), made once by terms(). Text and tokens have equal
// length and differ only in the separator, space against "/", so an offset means the same place in
// both; bounded is tokens with a "/" added at each end, which shifts offsets by one.
struct terms_case {
  li_classifier* c = nullptr;
  std::string text, tokens, bounded;
  int_array *text_map = nullptr, *token_map = nullptr;
  hs_database_t* db = nullptr;
  hs_scratch_t* scratch = nullptr;
  scratch_pool* pool = nullptr;
  li_classifier_matches* matches = nullptr;
  std::vector<std::string> keys;
};

// Builds the case on the first call and returns the same object afterwards, so both term
// benchmarks measure identical input and the long setup stays out of their timed loops.
terms_case& terms() {
  static terms_case* c = nullptr;
  if (c) return *c;
  c = new terms_case;
  std::vector<std::string> w = words();
  std::mt19937 rng(73);
  auto pick = [&] { return w[rng() % w.size()]; };
  li_classifier_builder* b = new_li_classifier_builder();
  set_tokenizer_li_classifier_builder(b, new_charset_from_str_tokenizer_o("[a-z]"));
  std::vector<std::string> keys;
  for (int i = 0; i < 100000; i++) {
    // The term is gathered in two spellings: the words "red" and "fox" give "red fox" for the
    // classifier entry and "/red/fox/" for Hyperscan. The slashes around the key make it match
    // whole tokens only.
    std::string term, key = "/";
    for (int k = 0, n = 1 + (int)(rng() % 3); k < n; k++) {
      std::string x = pick();
      term += (k ? " " : "") + x;
      key += x + "/";
    }
    // The entries are dealt in turn to 50 names, C0 to C49.
    add_classifier_entry_li_classifier_builder(b, ("C" + std::to_string(i % 50)).c_str(), (term + ",i").c_str());
    keys.push_back(key);
  }
  c->c = build_from_builder_li_classifier(b, b->work);
  free_li_classifier_builder(b, 0);
  // 20 MB of words, one in ten followed by a listed term.
  while (c->tokens.size() < 20u << 20) {
    // The separator goes before each item but the first, so tokens neither begins nor ends with
    // "/"; bounded supplies those two.
    if (!c->tokens.empty()) c->tokens += '/';
    if (rng() % 10 == 0) {
      const std::string& k = keys[rng() % keys.size()];
      // Drops the outer slashes, "/red/fox/" becoming "red/fox", as the separators are added by
      // this loop.
      c->tokens += k.substr(1, k.size() - 2);
    } else {
      c->tokens += pick();
    }
  }
  c->text = c->tokens;
  for (char& ch : c->text)
    if (ch == '/') ch = ' ';
  c->bounded = "/" + c->tokens + "/";
  c->text_map = new_int_array((uint32_t)c->text.size() + 1);
  c->token_map = new_int_array((uint32_t)c->bounded.size() + 1);
  // Byte offset to token number. For tokens "ab/cd", text_map is 0 0 0 1 1 and token_map, indexed
  // by offsets in bounded, is 0 0 0 1 1 1 2. A separator counts with the token before it in
  // text_map but with the token after it in token_map, because the increment stands between the
  // two writes.
  uint32_t token = 0;
  set_int_array(c->token_map, 0, 0);
  for (size_t i = 0; i < c->tokens.size(); i++) {
    set_int_array(c->text_map, (uint32_t)i, (int32_t)token);
    if (c->tokens[i] == '/') token++;
    set_int_array(c->token_map, (uint32_t)i + 1, (int32_t)token);
  }
  // The closing "/" of bounded gets a number one past the last token, the final 2 in the example
  // above.
  set_int_array(c->token_map, (uint32_t)c->bounded.size() - 1, (int32_t)token + 1);
  // Hyperscan over the same literals, each once (equal terms are one key here).
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  c->keys = keys;
  std::vector<const char*> exprs;
  std::vector<unsigned> flags, ids;
  for (size_t i = 0; i < c->keys.size(); i++) {
    exprs.push_back(c->keys[i].c_str());
    // Without this flag Hyperscan does not report where a match starts, and check_once compares
    // starts as well as ends.
    flags.push_back(HS_FLAG_SOM_LEFTMOST);
    ids.push_back((unsigned)i);
  }
  hs_compile_error_t* err = nullptr;
  if (hs_compile_multi(exprs.data(), flags.data(), ids.data(), (unsigned)exprs.size(), HS_MODE_BLOCK, nullptr,
                       &c->db, &err) != HS_SUCCESS) {
    hs_free_compile_error(err);
    // A null db marks the failure: check_once then compares nothing and BM_terms_hyperscan ends
    // with an error, while our own benchmark still runs.
    c->db = nullptr;
  } else {
    hs_alloc_scratch(c->db, &c->scratch);
  }
  c->pool = new_scratch_pool();
  c->matches = new_li_classifier_matches();
  return *c;
}

// Context handed to on_match. With spans left null, as in the timed runs, matches are only counted
// and no time goes into storing them.
struct span_count {
  uint64_t n = 0;
  std::vector<std::pair<uint64_t, uint64_t>>* spans = nullptr;
};

// For the key "/cd/" in "/ab/cd/" Hyperscan gives from 3 and to 7, stored as (3, 5). Read as
// offsets in the text "ab cd", that is the start of "cd" and one past its end.
int on_match(unsigned, unsigned long long from, unsigned long long to, unsigned, void* ctx) {
  span_count* s = (span_count*)ctx;
  s->n++;
  // The leading "/", and the last byte of the last token.
  if (s->spans) s->spans->emplace_back(from, to - 2);
  // Zero tells Hyperscan to go on scanning; another value would stop it at the first match.
  return 0;
}

// The result stays in c.matches, which each call reuses; check_once reads the spans from there
// before the next call.
uint32_t ours(terms_case& c) {
  match_text_li_classifier(c.matches, c.text.c_str(), c.text.c_str(), c.tokens.c_str(), c.text_map, c.token_map,
                           c.tokens.c_str(), c.token_map, nullptr, nullptr, nullptr, c.c, c.pool);
  return c.matches->concept_match_count;
}

uint64_t theirs(terms_case& c) {
  span_count s;
  hs_scan(c.db, c.bounded.data(), (unsigned)c.bounded.size(), 0, c.scratch, on_match, &s);
  return s.n;
}

// Match sets checked once, when the case is first made.
void check_once(terms_case& c) {
  static bool done = false;
  if (done) return;
  done = true;
  if (c.db) {
    std::vector<std::pair<uint64_t, uint64_t>> mine, peer;
    uint32_t n = ours(c);
    for (uint32_t i = 0; i < n; i++) mine.emplace_back(c.matches->concept_starts[i], c.matches->concept_ends[i]);
    span_count s;
    s.spans = &peer;
    hs_scan(c.db, c.bounded.data(), (unsigned)c.bounded.size(), 0, c.scratch, on_match, &s);
    // Both lists are sorted since the two matchers need not report in the same order. A difference
    // is only printed, and the benchmarks go on.
    std::sort(mine.begin(), mine.end());
    std::sort(peer.begin(), peer.end());
    fprintf(stderr, "matches: ours %zu, hyperscan %zu, %s\n", mine.size(), peer.size(),
            mine == peer ? "equal" : "DIFFERENT");
  }
}

void BM_terms_ours(benchmark::State& state) {
  terms_case& c = terms();
  check_once(c);
  // Hyperscan reports each listed literal; equal keys were merged into one key here.
  for (auto _ : state) benchmark::DoNotOptimize(ours(c));
  state.counters["matches"] = (double)c.matches->concept_match_count;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.text.size());
}

void BM_terms_hyperscan(benchmark::State& state) {
  terms_case& c = terms();
  check_once(c);
  if (!c.db) {
    state.SkipWithError("hyperscan did not compile the literals");
    return;
  }
  uint64_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = theirs(c));
  state.counters["matches"] = (double)n;
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.text.size());
}

// Token-shaped expressions: a word, then a suffix class.
std::vector<std::string> expressions(size_t n) {
  std::vector<std::string> w = words();
  std::mt19937 rng(7373);
  const char* tails[] = {"(s|ed|ing)?", "[a-z]{0,3}", "[0-9]+", "(ly|ness)"};
  std::vector<std::string> out;
  for (size_t i = 0; i < n; i++) out.push_back(w[rng() % w.size()] + tails[rng() % 4]);
  return out;
}

void BM_union_ours(benchmark::State& state) {
  std::vector<std::string> e = expressions((size_t)state.range(0));
  init_parse_repository();
  uint32_t states = 0;
  for (auto _ : state) {
    // Each round needs a newly filled builder; filling it and freeing the results are kept off the
    // clock, so only the build call is timed.
    state.PauseTiming();
    li_classifier_builder* b = new_li_classifier_builder();
    for (const std::string& x : e) add_regex_entry_li_classifier_builder(b, "X", (x + ",INFO,i").c_str());
    state.ResumeTiming();
    fsobject* f = build_fso_from_builder_li_classifier(b, b->work, 0);
    state.PauseTiming();
    states = f ? f->nb_states : 0;
    if (f) release_or_destroy_fso(f);
    free_li_classifier_builder(b, 0);
    state.ResumeTiming();
  }
  release_parse_repository();
  state.counters["states"] = states;
}

void BM_union_openfst(benchmark::State& state) {
  std::vector<std::string> e = expressions((size_t)state.range(0));
  init_parse_repository();
  std::vector<fst::StdVectorFst> parts(e.size());
  for (size_t i = 0; i < e.size(); i++) {
    fsobject* f = compile_str_qreg(e[i].c_str(), 0, nullptr, nullptr);
    // A failed compile leaves an empty automaton in parts, which adds nothing to the union.
    if (!f) continue;
    // The entry as the final value, so that Minimize keeps entries apart as ours does.
    for (uint32_t s = 0; s < f->nb_states; s++)
      if (f->stateType(f, s)) f->setStateType(f, s, (uint32_t)i + 1);
    word_tries::to_fst((const at_l13*)f->inner, parts[i]);
    release_or_destroy_fso(f);
  }
  release_parse_repository();
  size_t states = 0;
  for (auto _ : state) {
    // Works on a copy, so parts is unchanged for the next round.
    fst::StdVectorFst u(parts[0]);
    for (size_t i = 1; i < parts.size(); i++) fst::Union(&u, parts[i]);
    // Union links its operands by epsilon arcs, which Determinize would treat as an ordinary
    // symbol, so they are removed first.
    fst::RmEpsilon(&u);
    fst::StdVectorFst d;
    fst::Determinize(u, &d);
    fst::Minimize(&d);
    states = (size_t)d.NumStates();
  }
  state.counters["states"] = (double)states;
}

}  // namespace

BENCHMARK(BM_terms_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_terms_hyperscan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_union_ours)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_union_openfst)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Written out instead of BENCHMARK_MAIN so that the error handler is set before any benchmark
// builds its data.
int main(int argc, char** argv) {
  set_silent_error_handler();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

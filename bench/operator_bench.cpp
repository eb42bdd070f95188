// The boolean and positional operators against Xapian's query operators over
// the same token streams (the corpus of the word cursor's benchmark: 200,000
// docs of a Zipf vocabulary of 100,000 terms with word positions, one doc per
// info record). 1,000 queries of each class, every matching doc enumerated:
// AND of 2 and 3 terms, OR of 3, a AND NOT b, DIST_5 (OP_NEAR window 6),
// ORDDIST_2 (OP_PHRASE window 3) and phrases of 2 and 3 words (OP_PHRASE
// with the window of the phrase). Xapian runs with BoolWeight in doc-id
// order. The doc sets of every query are checked equal before any timing.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <xapian.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search/postings/cursors/vterm_phrase.h"
#include "base/array/int_array.h"
#include "zipf_posting_corpus.h"

namespace {

constexpr uint32_t kDocs = kZipfDocs;
constexpr uint32_t kTerms = kZipfTerms;
constexpr uint32_t kNone = 100000000;

struct bench_corpus : zipf_posting_corpus {
  bench_corpus() : zipf_posting_corpus("rvqb_operator_bench") {}
};

bench_corpus& corpus() {
  static bench_corpus c;
  return c;
}

enum query_class { AND2, AND3, OR3, ANDNOT, DIST5, ORDDIST2, PHRASE2, PHRASE3, CLASSES };

struct query {
  std::vector<uint32_t> terms;
  vterm* ours = nullptr;
  Xapian::Query theirs;
};

// 1,000 queries of a class over distinct terms of ranks 5 to 3,000 (the
// positional ones over ranks 0 to 300, so that windows occur).
std::vector<query>& queries(query_class k) {
  static std::vector<query> all[CLASSES];
  std::vector<query>& qs = all[k];
  if (!qs.empty()) return qs;
  bench_corpus& c = corpus();
  std::mt19937 rng(1000 + k);
  uint32_t arity = k == AND3 || k == OR3 || k == PHRASE3 ? 3 : 2;
  bool positional = k == DIST5 || k == ORDDIST2 || k == PHRASE2 || k == PHRASE3;
  while (qs.size() < 1000) {
    query q;
    while (q.terms.size() < arity) {
      uint32_t t = positional ? rng() % 300 : 5 + rng() % 2995;
      if (c.freq_of[t] && std::find(q.terms.begin(), q.terms.end(), t) == q.terms.end()) q.terms.push_back(t);
    }
    std::vector<Xapian::Query> xs;
    for (uint32_t t : q.terms) xs.push_back(Xapian::Query("t" + std::to_string(t)));
    switch (k) {
      case AND2:
      case AND3: {
        q.ours = add_bool_vterm(c.set, VTERM_AND, 0, nullptr);
        for (uint32_t t : q.terms) add_word_vterm(c.set, t, q.ours);
        q.theirs = Xapian::Query(Xapian::Query::OP_AND, xs.begin(), xs.end());
        break;
      }
      case OR3: {
        q.ours = add_bool_vterm(c.set, VTERM_OR, 0, nullptr);
        for (uint32_t t : q.terms) add_word_vterm(c.set, t, q.ours);
        q.theirs = Xapian::Query(Xapian::Query::OP_OR, xs.begin(), xs.end());
        break;
      }
      case ANDNOT: {
        q.ours = add_bool_vterm(c.set, VTERM_AND, 0, nullptr);
        add_word_vterm(c.set, q.terms[0], q.ours);
        vterm* n = add_bool_vterm(c.set, VTERM_NOT, 0, q.ours);
        add_word_vterm(c.set, q.terms[1], n);
        q.theirs = Xapian::Query(Xapian::Query::OP_AND_NOT, xs[0], xs[1]);
        break;
      }
      case DIST5: {
        q.ours = add_bool_vterm(c.set, VTERM_DIST, 5, nullptr);
        for (uint32_t t : q.terms) add_word_vterm(c.set, t, q.ours);
        q.theirs = Xapian::Query(Xapian::Query::OP_NEAR, xs.begin(), xs.end(), 6);
        break;
      }
      case ORDDIST2: {
        q.ours = add_bool_vterm(c.set, VTERM_ORDDIST, 2, nullptr);
        for (uint32_t t : q.terms) add_word_vterm(c.set, t, q.ours);
        q.theirs = Xapian::Query(Xapian::Query::OP_PHRASE, xs.begin(), xs.end(), 3);
        break;
      }
      case PHRASE2:
      case PHRASE3: {
        q.ours = add_vterm(c.set);
        q.ours->kind = VTERM_PHRASE;
        for (uint32_t t : q.terms) set_int_array(q.ours->phrase->term_ids, q.ours->phrase->count++, (int32_t)t);
        q.theirs = Xapian::Query(Xapian::Query::OP_PHRASE, xs.begin(), xs.end(), (Xapian::termcount)xs.size());
        break;
      }
      default: abort();
    }
    qs.push_back(q);
  }
  return qs;
}

uint64_t run_ours(query& q, std::vector<uint32_t>* docs) {
  bench_corpus& c = corpus();
  open_vterm(q.ours, c.index, c.ctx);
  uint64_t n = 0;
  uint32_t info = 0;
  for (uint32_t d = 0; d < kDocs;) {
    uint32_t got = next_doc_vterm(&info, q.ours, c.index, d, 1, c.ctx);
    if (got == kNone) break;
    if (docs) docs->push_back(got);
    n++;
    d = got + 1;
  }
  return n;
}

uint64_t run_theirs(Xapian::Enquire& e, query& q, std::vector<uint32_t>* docs) {
  e.set_query(q.theirs);
  Xapian::MSet m = e.get_mset(0, kDocs);
  uint64_t n = 0;
  for (auto it = m.begin(); it != m.end(); ++it) {
    if (docs) docs->push_back(*it - 1);
    n++;
  }
  return n;
}

Xapian::Enquire enquire() {
  Xapian::Enquire e(*corpus().xdb);
  e.set_weighting_scheme(Xapian::BoolWeight());
  e.set_docid_order(Xapian::Enquire::ASCENDING);
  return e;
}

void check(query_class k) {
  Xapian::Enquire e = enquire();
  for (query& q : queries(k)) {
    std::vector<uint32_t> ours, theirs;
    run_ours(q, &ours);
    run_theirs(e, q, &theirs);
    std::sort(theirs.begin(), theirs.end());
    if (ours != theirs) {
      fprintf(stderr, "class %d: doc sets differ (%zu vs %zu)\n", (int)k, ours.size(), theirs.size());
      abort();
    }
  }
}

void BM_ours(benchmark::State& state) {
  query_class k = (query_class)state.range(0);
  uint64_t n = 0;
  for (auto _ : state)
    for (query& q : queries(k)) n += run_ours(q, nullptr);
  state.counters["matches"] = (double)n / (double)state.iterations();
  state.counters["us_per_query"] = benchmark::Counter(1000.0 * (double)state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                      benchmark::Counter::kIs1000);
}

void BM_xapian(benchmark::State& state) {
  query_class k = (query_class)state.range(0);
  Xapian::Enquire e = enquire();
  uint64_t n = 0;
  for (auto _ : state)
    for (query& q : queries(k)) n += run_theirs(e, q, nullptr);
  state.counters["matches"] = (double)n / (double)state.iterations();
}

}  // namespace

// Arguments: 0 AND-2, 1 AND-3, 2 OR-3, 3 AND NOT, 4 DIST_5, 5 ORDDIST_2, 6 phrase-2, 7 phrase-3.
BENCHMARK(BM_ours)->DenseRange(0, CLASSES - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_xapian)->DenseRange(0, CLASSES - 1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int k = 0; k < CLASSES; k++) check((query_class)k);
  benchmark::RunSpecifiedBenchmarks();
  bench_corpus& c = corpus();
  std::string rm = "rm -rf '" + c.dir + "'";
  delete c.xdb;
  if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", c.dir.c_str());
  return 0;
}

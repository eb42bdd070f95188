// Query latency of the searches over 200,000 generated documents of 16 words
// (Zipf-like word choice over 5,000 words), one warm thread, beside Xapian
// over an in-memory database of the same documents and word positions.
//
// (a) FSEARCH top 10 of 1,000 OR queries of one to three words, one group per
//     frequency band of the words (rare: under 200 documents, middle: 200 to
//     5,000, common: above 5,000), accumulator limit 1000, SORT 2; beside
//     Enquire::get_mset(0, 10) with BM25 over OP_OR.
// (b) BSEARCH of 1,000 two-word queries: AND with SORT 24 and SORT 2, the
//     phrase and DIST_5 with SORT 2, TO 9; beside OP_AND, OP_PHRASE and
//     OP_NEAR (window 6) with get_mset(0, 10) (BM25; unweighted for SORT 24).
//
// Each benchmark runs its 1,000 queries once per iteration and reports the
// median and 99th percentile latency in microseconds as counters, and the
// hits it returned (to keep both sides honest). The reply to a SORT 24
// search carries an exact count of the documents that match, so Xapian's
// side is asked for an exact count too (get_mset's check_at_least at the
// collection size); both sides' counts are summed over the queries and the
// run fails when they differ.
#include <benchmark/benchmark.h>
#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "search/postings/test_layout/posting_fixture.h"
#include "search/rank/ranked_search/accumulator_limit.h"
#include "search/index/context/query_context.h"
#include "search/rank/ranked_search/ranked_search.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/result_set.h"
#include "search/rank/boolean_search/boolean_search.h"
#include "search/postings/cursors/vterm.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "search/postings/cursors/vterm_word.h"
#include "base/array/int_array.h"

namespace {

constexpr uint32_t DOCS = 200000, WORDS = 16, VOCABULARY = 5000, QUERIES = 1000;

std::string term(uint32_t w) { return "t" + std::to_string(w); }

struct corpus {
  std::vector<std::vector<uint32_t>> docs;  // words in order
  std::vector<uint32_t> df;                 // documents per word
  std::vector<std::vector<uint32_t>> or_queries[3];
  std::vector<std::vector<uint32_t>> pairs;        // two words seen side by side
};

const corpus& data() {
  static corpus c = [] {
    corpus c;
    std::mt19937 rng(200);
    auto pick = [&rng] {
      double u = std::uniform_real_distribution<double>(0, 1)(rng);
      return (uint32_t)(VOCABULARY * u * u * u);
    };
    c.df.assign(VOCABULARY, 0);
    c.docs.resize(DOCS);
    for (uint32_t d = 0; d < DOCS; d++) {
      std::vector<uint32_t>& words = c.docs[d];
      for (uint32_t i = 0; i < WORDS; i++) words.push_back(pick());
      std::vector<uint32_t> seen = words;
      std::sort(seen.begin(), seen.end());
      seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
      for (uint32_t w : seen) c.df[w]++;
    }
    std::vector<uint32_t> bands[3];
    for (uint32_t w = 0; w < VOCABULARY; w++) {
      if (!c.df[w]) continue;
      bands[c.df[w] < 200 ? 0 : c.df[w] <= 5000 ? 1 : 2].push_back(w);
    }
    for (uint32_t b = 0; b < 3; b++)
      for (uint32_t q = 0; q < QUERIES; q++) {
        std::vector<uint32_t> words;
        for (uint32_t n = 1 + q % 3; words.size() < n;) words.push_back(bands[b][rng() % bands[b].size()]);
        c.or_queries[b].push_back(words);
      }
    for (uint32_t q = 0; q < QUERIES; q++) {
      const std::vector<uint32_t>& d = c.docs[rng() % DOCS];
      uint32_t i = rng() % (WORDS - 1);
      c.pairs.push_back({d[i], d[i + 1]});
    }
    return c;
  }();
  return c;
}

// ---- the engine's side

struct engine {
  qix* x;
  qix_query_context* c;
  qix_search_query* q;
  qix_search_result* r;
};

engine& ours() {
  static engine e = [] {
    const corpus& k = data();
    posting_fixture::corpus pc;
    pc.nb_docs = DOCS;
    pc.interval = 32;
    pc.terms.resize(VOCABULARY);
    for (uint32_t d = 0; d < DOCS; d++) {
      pc.first_doc.push_back(d);
      std::vector<std::pair<uint32_t, uint32_t>> occ;
      for (uint32_t i = 0; i < WORDS; i++) occ.push_back({k.docs[d][i], i});
      std::sort(occ.begin(), occ.end());
      for (const auto& o : occ) {
        auto& list = pc.terms[o.first];
        if (list.empty() || list.back().doc != d) list.push_back({d, {}, {}});
        list.back().pos.push_back(o.second);
      }
    }
    engine e;
    e.x = posting_fixture::make_loaded(pc);
    e.c = new_query_context_qix();
    e.c->current = e.x;
    e.q = new_qix_search_query();
    e.r = new_qix_search_result();
    return e;
  }();
  return e;
}

vterm* word_vterm(qix_search_query* q, uint32_t w, vterm* parent) { return add_word_vterm(q->terms, w, parent); }

vterm* phrase_vterm(qix_search_query* q, const std::vector<uint32_t>& words) {
  vterm* v = add_vterm(q->terms);
  v->kind = VTERM_PHRASE;
  for (uint32_t i = 0; i < words.size(); i++) {
    set_int_array(v->phrase->term_ids, i, (int32_t)words[i]);
    set_int_array(v->phrase->offsets, i, (int32_t)i);
  }
  v->phrase->count = (uint32_t)words.size();
  return v;
}

struct latencies {
  std::vector<double> us;
  void add(std::chrono::steady_clock::time_point a) {
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
  }
  void report(benchmark::State& state, uint64_t hits) {
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
      state.counters["median_us"] = us[us.size() / 2];
      state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
    state.counters["hits"] = (double)hits;
  }
};

void BM_fsearch_ours(benchmark::State& state) {
  engine& e = ours();
  const auto& queries = data().or_queries[state.range(0)];
  set_accumulator_limit_qix(1000);
  latencies t;
  uint64_t hits = 0;
  for (auto _ : state) {
    t.us.clear();
    hits = 0;
    for (const std::vector<uint32_t>& words : queries) {
      auto start = std::chrono::steady_clock::now();
      clear_vterm_set(e.q->terms);
      e.q->or_count = 0;
      e.q->group_count = 1;
      e.q->sort = 2;
      e.q->to = 9;
      for (uint32_t w : words) add_or_term_qix_search_query(e.q, word_vterm(e.q, w, nullptr), 1.0f, 0);
      run_ranked_search_upward_qix(e.r, e.q, e.x, e.c);
      t.add(start);
      hits += e.r->entry_count;
    }
  }
  t.report(state, hits);
}

enum : int { AND_24, AND_2, PHRASE_2, DIST_2 };

// Sum over the queries of the matching-document counts each side gave for
// SORT 24 (0 until that side has run).
uint64_t and_24_total_ours = 0, and_24_total_xapian = 0;

// A SORT 24 count that differs from the other side's stops the run.
void check_and_24_totals(benchmark::State& state) {
  if (and_24_total_ours == 0 || and_24_total_xapian == 0) return;
  state.counters["matches"] = (double)and_24_total_ours;
  if (and_24_total_ours != and_24_total_xapian)
    state.SkipWithError(("SORT 24 counts differ: rvqb " + std::to_string(and_24_total_ours) + ", Xapian " +
                         std::to_string(and_24_total_xapian)).c_str());
}

void BM_bsearch_ours(benchmark::State& state) {
  engine& e = ours();
  int kind = (int)state.range(0);
  latencies t;
  uint64_t hits = 0, total = 0;
  for (auto _ : state) {
    t.us.clear();
    hits = 0;
    total = 0;
    for (const std::vector<uint32_t>& words : data().pairs) {
      auto start = std::chrono::steady_clock::now();
      clear_vterm_set(e.q->terms);
      e.q->or_count = 0;
      e.q->sort = kind == AND_24 ? 24 : 2;
      e.q->to = 9;
      vterm* root;
      if (kind == PHRASE_2) {
        root = phrase_vterm(e.q, words);
      } else {
        root = add_bool_vterm(e.q->terms, kind == DIST_2 ? VTERM_DIST : VTERM_AND, kind == DIST_2 ? 5 : 0, nullptr);
        for (uint32_t w : words) word_vterm(e.q, w, root);
      }
      e.q->root_term = root->id;
      run_boolean_search_qix(e.r, e.q, e.x, e.c);
      t.add(start);
      hits += e.r->entry_count;
      total += e.r->total;
    }
  }
  t.report(state, hits);
  if (kind == AND_24) {
    and_24_total_ours = total;
    check_and_24_totals(state);
  }
}

// ---- Xapian's side

Xapian::Database& theirs() {
  static Xapian::WritableDatabase db = [] {
    Xapian::WritableDatabase w = Xapian::InMemory::open();
    const corpus& k = data();
    for (uint32_t d = 0; d < DOCS; d++) {
      Xapian::Document doc;
      for (uint32_t i = 0; i < WORDS; i++) doc.add_posting(term(k.docs[d][i]), i + 1);
      w.add_document(doc);
    }
    w.commit();
    return w;
  }();
  return db;
}

void BM_fsearch_xapian(benchmark::State& state) {
  Xapian::Database& db = theirs();
  const auto& queries = data().or_queries[state.range(0)];
  Xapian::Enquire enquire(db);
  enquire.set_weighting_scheme(Xapian::BM25Weight());
  latencies t;
  uint64_t hits = 0;
  for (auto _ : state) {
    t.us.clear();
    hits = 0;
    for (const std::vector<uint32_t>& words : queries) {
      auto start = std::chrono::steady_clock::now();
      std::vector<std::string> terms;
      for (uint32_t w : words) terms.push_back(term(w));
      enquire.set_query(Xapian::Query(Xapian::Query::OP_OR, terms.begin(), terms.end()));
      Xapian::MSet m = enquire.get_mset(0, 10);
      t.add(start);
      hits += m.size();
    }
  }
  t.report(state, hits);
}

void BM_bsearch_xapian(benchmark::State& state) {
  Xapian::Database& db = theirs();
  int kind = (int)state.range(0);
  Xapian::Enquire enquire(db);
  if (kind == AND_24)
    enquire.set_weighting_scheme(Xapian::BoolWeight());
  else
    enquire.set_weighting_scheme(Xapian::BM25Weight());
  // SORT 24's reply counts every match exactly; so must the peer.
  Xapian::doccount check_at_least = kind == AND_24 ? DOCS : 0;
  latencies t;
  uint64_t hits = 0, total = 0;
  for (auto _ : state) {
    t.us.clear();
    hits = 0;
    total = 0;
    for (const std::vector<uint32_t>& words : data().pairs) {
      auto start = std::chrono::steady_clock::now();
      std::vector<std::string> terms;
      for (uint32_t w : words) terms.push_back(term(w));
      Xapian::Query::op op = kind == PHRASE_2 ? Xapian::Query::OP_PHRASE
                             : kind == DIST_2 ? Xapian::Query::OP_NEAR
                                              : Xapian::Query::OP_AND;
      Xapian::termcount window = kind == PHRASE_2 ? 2 : kind == DIST_2 ? 6 : 0;
      enquire.set_query(Xapian::Query(op, terms.begin(), terms.end(), window));
      Xapian::MSet m = enquire.get_mset(0, 10, check_at_least);
      t.add(start);
      hits += m.size();
      total += m.get_matches_estimated();
    }
  }
  t.report(state, hits);
  if (kind == AND_24) {
    and_24_total_xapian = total;
    check_and_24_totals(state);
  }
}

}  // namespace

BENCHMARK(BM_fsearch_ours)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fsearch_xapian)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bsearch_ours)->DenseRange(AND_24, DIST_2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bsearch_xapian)->DenseRange(AND_24, DIST_2)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

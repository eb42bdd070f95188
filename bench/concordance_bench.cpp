// Keyword-in-context lines: field-text concordance lines (three words before,
// five after, three lines per document) for the top 10 hits of 1,000
// two-word queries over 20,000 generated documents, beside SQLite FTS5's
// snippet() (an in-memory FTS5 table of the same texts, the same queries,
// LIMIT 10). Both sides count the documents they cut lines for.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "deda/qix/concordance_fixture.h"

namespace {

constexpr uint32_t DOCS = 20000, QUERIES = 1000, WORDS = 60, VOCABULARY = 3000;

std::string word(uint32_t k) { return "w" + std::to_string(k); }

struct corpus {
  std::vector<std::string> texts;
  std::vector<std::pair<uint32_t, uint32_t>> queries;
  std::vector<std::vector<uint32_t>> hits;  // the top 10 documents of each query (FTS5's order)
};

const corpus& data() {
  static corpus c = [] {
    corpus c;
    std::mt19937 rng(11);
    // Zipf-like word choice so that two-word queries have hits.
    auto pick = [&rng] {
      double u = std::uniform_real_distribution<double>(0, 1)(rng);
      return (uint32_t)(VOCABULARY * u * u * u);
    };
    for (uint32_t d = 0; d < DOCS; d++) {
      std::string t;
      for (uint32_t i = 0; i < WORDS; i++) t += (i ? " " : "") + word(pick());
      c.texts.push_back(t);
    }
    for (uint32_t q = 0; q < QUERIES; q++) c.queries.push_back({pick() % 200, pick() % 400});
    return c;
  }();
  return c;
}

sqlite3* fts_db() {
  static sqlite3* db = [] {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE VIRTUAL TABLE docs USING fts5(body)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO docs(rowid, body) VALUES(?, ?)", -1, &ins, nullptr);
    for (uint32_t d = 0; d < DOCS; d++) {
      sqlite3_bind_int(ins, 1, (int)d + 1);
      sqlite3_bind_text(ins, 2, data().texts[d].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
  }();
  return db;
}

std::string match_text(const std::pair<uint32_t, uint32_t>& q) { return word(q.first) + " OR " + word(q.second); }

const std::vector<std::vector<uint32_t>>& hits() {
  static std::vector<std::vector<uint32_t>> h = [] {
    std::vector<std::vector<uint32_t>> h;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(fts_db(), "SELECT rowid FROM docs WHERE docs MATCH ? LIMIT 10", -1, &st, nullptr);
    for (auto& q : data().queries) {
      std::string m = match_text(q);
      sqlite3_bind_text(st, 1, m.c_str(), -1, SQLITE_TRANSIENT);
      std::vector<uint32_t> one;
      while (sqlite3_step(st) == SQLITE_ROW) one.push_back((uint32_t)sqlite3_column_int(st, 0) - 1);
      sqlite3_reset(st);
      h.push_back(one);
    }
    sqlite3_finalize(st);
    return h;
  }();
  return h;
}

ccd_index* our_index() {
  static ccd_index* ix = [] {
    std::vector<ccd_doc> docs;
    for (const std::string& t : data().texts) docs.push_back({".body=" + t + "\n", {}, {}});
    return new ccd_index(docs);
  }();
  return ix;
}

void BM_ours(benchmark::State& state) {
  ccd_index* ix = our_index();
  const auto& h = hits();
  d_string* out = new_d_string(1000);
  uint64_t docs = 0, bytes = 0;
  for (auto _ : state) {
    for (uint32_t q = 0; q < QUERIES; q++) {
      clear_byte_count_table(ix->q->display_counts);
      ix->q->display_group_count = 0;
      ix->add_phrase({word(data().queries[q].first)});
      ix->add_phrase({word(data().queries[q].second)});
      for (uint32_t d : h[q]) {
        bytes += get_concordance_qix_concordance_2(out, d, ix->x, ix->q, ix->c);
        docs++;
      }
    }
  }
  free_d_string(out);
  state.counters["docs"] = benchmark::Counter((double)docs, benchmark::Counter::kAvgIterations);
  state.counters["bytes"] = benchmark::Counter((double)bytes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ours)->Unit(benchmark::kMillisecond);

void BM_fts5_snippet(benchmark::State& state) {
  sqlite3* db = fts_db();
  hits();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT snippet(docs, 0, '<b>', '</b>', ' ... ', 9) FROM docs WHERE docs MATCH ? LIMIT 10", -1,
                     &st, nullptr);
  uint64_t docs = 0, bytes = 0;
  for (auto _ : state) {
    for (auto& q : data().queries) {
      std::string m = match_text(q);
      sqlite3_bind_text(st, 1, m.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(st) == SQLITE_ROW) {
        bytes += (uint64_t)sqlite3_column_bytes(st, 0);
        docs++;
      }
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
  state.counters["docs"] = benchmark::Counter((double)docs, benchmark::Counter::kAvgIterations);
  state.counters["bytes"] = benchmark::Counter((double)bytes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_fts5_snippet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

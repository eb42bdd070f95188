// Keyword-in-context lines: field-text concordance lines (three words before,
// five after, three lines per document) for the top 10 hits of 1,000
// two-word queries over 20,000 generated documents, beside SQLite FTS5's
// snippet() (an in-memory FTS5 table of the same texts, the same queries,
// LIMIT 10). Both sides count the documents they cut lines for.
//
// Boolean display: the ten most frequent values of three boolean fields among
// 1,000 shown hits of 20,000 generated documents (counts, no frequency
// weighting), beside Xapian's ValueCountMatchSpy fed the same 1,000 documents
// of an in-memory database holding the same values in three value slots, and
// its top_values(10). Both sides count the terms they return.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <xapian.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "search/rank/concordance/concordance_fixture.h"
#include "search/index/core/qix_docs.h"
#include "search/rank/bool_display/bool_display.h"
#include "search/rank/result_set/result_set.h"
#include "search/rank/boolean_search/result_list.h"
#include "base/array/float_array.h"
#include "base/dstrings/d_strings.h"

namespace {

// Pits two pairs of rivals on generated data and hands both sides of a pair the same documents.
// The inputs live in function-local statics that build themselves on first use and pull in what
// they need: hits() asks fts_db(), which asks data(), and our_index() asks data() as well. The
// benchmarks touch them before their timed loops, so building stays out of the figures. Document
// numbers start at 0 here but at 1 in FTS5 and Xapian, so 1 is added or taken off wherever a
// number crosses over. The counters show whether both sides did equal work.
constexpr uint32_t DOCS = 20000, QUERIES = 1000, WORDS = 60, VOCABULARY = 3000;

std::string word(uint32_t k) { return "w" + std::to_string(k); }

struct corpus {
  std::vector<std::string> texts;
  std::vector<std::pair<uint32_t, uint32_t>> queries;
  std::vector<std::vector<uint32_t>> hits;  // the top 10 documents of each query (FTS5's order)
};

const corpus& data() {
  // The generator has a fixed seed, so each run of the program gets the same texts and queries.
  // Texts are drawn before queries from one random stream, so changing DOCS or WORDS changes the
  // queries too.
  static corpus c = [] {
    corpus c;
    std::mt19937 rng(11);
    // Zipf-like word choice so that two-word queries have hits.
    auto pick = [&rng] {
      // Cubing a uniform number crowds the picks towards word 0: u = 0.5 gives word 375 of 3,000,
      // and u = 0.1 gives word 3.
      double u = std::uniform_real_distribution<double>(0, 1)(rng);
      return (uint32_t)(VOCABULARY * u * u * u);
    };
    for (uint32_t d = 0; d < DOCS; d++) {
      std::string t;
      for (uint32_t i = 0; i < WORDS; i++) t += (i ? " " : "") + word(pick());
      c.texts.push_back(t);
    }
    // The modulo folds rarer words back into the frequent low numbers: a pick of 1,250 becomes 50
    // as first word (mod 200) and would be 50 as second word too (mod 400). Both words of a query
    // may be the same.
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
    // One transaction around all 20,000 inserts spares a commit per row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO docs(rowid, body) VALUES(?, ?)", -1, &ins, nullptr);
    for (uint32_t d = 0; d < DOCS; d++) {
      // Rowid is the document number plus 1; hits() takes the 1 off again.
      sqlite3_bind_int(ins, 1, (int)d + 1);
      // SQLITE_STATIC lets SQLite read the text in place without a copy, which holds because the
      // strings in data() stay unchanged until the program ends.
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

// OR makes a document match when it has either word. For the pair (5, 17) the text is "w5 OR w17".
std::string match_text(const std::pair<uint32_t, uint32_t>& q) { return word(q.first) + " OR " + word(q.second); }

const std::vector<std::vector<uint32_t>>& hits() {
  static std::vector<std::vector<uint32_t>> h = [] {
    std::vector<std::vector<uint32_t>> h;
    sqlite3_stmt* st = nullptr;
    // Has the same MATCH, LIMIT and lack of ORDER BY as the snippet query, so both sides cut lines
    // for the same documents. A query with fewer than ten matches gives a shorter list.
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

// Each query's two words go in as separate phrases, then lines are cut for the documents FTS5
// chose, so searching is not part of our time, while the FTS5 side also runs its match.
void BM_ours(benchmark::State& state) {
  ccd_index* ix = our_index();
  const auto& h = hits();
  d_string* out = new_d_string(1000);
  uint64_t docs = 0, bytes = 0;
  for (auto _ : state) {
    for (uint32_t q = 0; q < QUERIES; q++) {
      // The display phrases are kept in the query object, which all queries share. Without
      // emptying the table and the group count, words of earlier queries would still be there for
      // later ones.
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
  // kAvgIterations divides the running total by the iterations, giving documents per pass over the
  // 1,000 queries, at most 10,000.
  state.counters["docs"] = benchmark::Counter((double)docs, benchmark::Counter::kAvgIterations);
  state.counters["bytes"] = benchmark::Counter((double)bytes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ours)->Unit(benchmark::kMillisecond);

void BM_fts5_snippet(benchmark::State& state) {
  sqlite3* db = fts_db();
  // Called for its side effect: the lists are built here if no earlier benchmark did so, and the
  // FTS5 index has then been read once before timing.
  hits();
  sqlite3_stmt* st = nullptr;
  // The 9 is the snippet's length in tokens, equal to three words before, the keyword and five
  // after. The 0 picks the table's one column.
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

// ---- boolean display

constexpr uint32_t SHOWN = 1000, FIELDS = 3, TOP = 10;
const char* const FIELD_NAMES[FIELDS] = {"cat", "site", "lang"};
// How many different values each field can take. display_index makes one term for each, so 570 in
// all.
const uint32_t FIELD_VALUES[FIELDS] = {50, 500, 20};

// Value of field f for document d, Zipf-like.
struct display_data {
  std::vector<std::array<uint32_t, FIELDS>> values;  // per document
  std::vector<uint32_t> shown;                        // 1,000 distinct documents
};

const display_data& display_values() {
  static display_data v = [] {
    display_data v;
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(0, 1);
    for (uint32_t d = 0; d < DOCS; d++) {
      std::array<uint32_t, FIELDS> one;
      for (uint32_t f = 0; f < FIELDS; f++) {
        double x = u(rng);
        // Squaring favours low values: for "site" with its 500 values, x = 0.5 gives 125. The
        // result must stay below FIELD_VALUES[f], because display_index uses it to index its table
        // of term ids.
        one[f] = (uint32_t)(FIELD_VALUES[f] * x * x);
      }
      v.values.push_back(one);
    }
    std::vector<uint32_t> all(DOCS);
    for (uint32_t d = 0; d < DOCS; d++) all[d] = d;
    // Taking the first 1,000 of a shuffled list of all documents gives distinct ones without a
    // check for repeats. Sorting then puts them in ascending order for both sides.
    std::shuffle(all.begin(), all.end(), rng);
    v.shown.assign(all.begin(), all.begin() + SHOWN);
    std::sort(v.shown.begin(), v.shown.end());
    return v;
  }();
  return v;
}

// Field 1 with value 42 gives "site-42". Xapian stores this text as it is, while our index puts
// "xybt-" in front.
std::string value_text(uint32_t f, uint32_t value) { return std::string(FIELD_NAMES[f]) + "-" + std::to_string(value); }

// An index of the documents whose boolean terms are "xybt-<field>-<value>".
struct display_index {
  qix* x = new_qix();
  qix_search_query* q = new_qix_search_query();
  qix_query_context* c = new_query_context_qix();
  qix_search_result* r = new_qix_search_result();
  qix_result_list* shown = new_qix_result_list(SHOWN, 1);
  display_index() {
    const display_data& v = display_values();
    x->alph = new_qix_alph();
    // ids[f][k] is the term id of value k of field f, kept so that filling the documents below
    // needs no text lookups.
    std::vector<std::vector<uint32_t>> ids(FIELDS);
    for (uint32_t f = 0; f < FIELDS; f++)
      for (uint32_t k = 0; k < FIELD_VALUES[f]; k++) {
        std::string t = "xybt-" + value_text(f, k);
        ids[f].push_back(lookup_term_qix_alph(x->alph, t.data(), 1, 0, 1, nullptr));
      }
    qix_docs* d = new_qix_docs();
    d->unit_count = d->doc_count = DOCS;
    d->doc_first_bool = (uint32_t*)alloc_mem(4 * DOCS);
    d->bool_count = FIELDS * DOCS;
    d->bool_ids = (uint32_t*)alloc_mem(4 * FIELDS * DOCS);
    for (uint32_t doc = 0; doc < DOCS; doc++) {
      // Each document has exactly FIELDS terms, so its first slot is a plain multiple: document 7
      // owns slots 21 to 23, and its "lang" term (f = 2) sits in slot 23.
      d->doc_first_bool[doc] = FIELDS * doc;
      for (uint32_t f = 0; f < FIELDS; f++) d->bool_ids[FIELDS * doc + f] = ids[f][v.values[doc][f]];
    }
    x->docs = d;
    for (uint32_t f = 0; f < FIELDS; f++) {
      // Requests the terms of a field by their common prefix, such as "xybt-cat-". The two counts
      // set after the loop must equal the number of prefixes appended here.
      append_d_strings(q->blnrtn, ("xybt-" + std::string(FIELD_NAMES[f]) + "-").c_str());
      set_int_array(q->blnsort, f, 0);
    }
    q->blnrtn_count = q->blnsort_count = FIELDS;
    q->maxbln = TOP;
    for (uint32_t doc : v.shown) add_qix_result_list(shown, doc, 1.0f, 1, RESULT_LIST_NO_FLAG, nullptr);
    // No search runs here, so the total that goes with the hand-filled hit list is set by hand.
    r->total = SHOWN;
  }
  // One request's display: the result's returned terms emptied, then counted.
  uint32_t run() {
    // The result object serves all iterations, so terms of the previous run must go first or they
    // would pile up.
    r->term_count = 0;
    clear_d_strings(r->term_texts);
    count_boolean_terms_qix(r, shown, q, x, c);
    return r->term_count;
  }
};

void BM_bool_display_ours(benchmark::State& state) {
  // The benchmark library may call this function several times while it settles on an iteration
  // count; the static keeps the index from being built again each time.
  static display_index* ix = new display_index();
  uint64_t terms = 0, counted = 0;
  for (auto _ : state) {
    terms += ix->run();
    // Reads just the first term_count entries, as run() does not clear term_counts itself.
    for (uint32_t i = 0; i < ix->r->term_count; i++) counted += (uint32_t)get_int_array(ix->r->term_counts, i);
  }
  state.counters["terms"] = benchmark::Counter((double)terms, benchmark::Counter::kAvgIterations);
  state.counters["top_count_sum"] = benchmark::Counter((double)counted, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_bool_display_ours)->Unit(benchmark::kMicrosecond);

void BM_bool_display_xapian_spy(benchmark::State& state) {
  const display_data& v = display_values();
  Xapian::WritableDatabase db = Xapian::InMemory::open();
  for (uint32_t doc = 0; doc < DOCS; doc++) {
    Xapian::Document d;
    // The field number doubles as the value slot, which the spies below rely on.
    for (uint32_t f = 0; f < FIELDS; f++) d.add_value(f, value_text(f, v.values[doc][f]));
    db.add_document(d);
  }
  db.commit();
  std::vector<Xapian::Document> shown;
  // Xapian numbers the documents of a new database from 1 in the order they are added, hence doc +
  // 1.
  for (uint32_t doc : v.shown) shown.push_back(db.get_document(doc + 1));
  for (Xapian::Document& d : shown) d.get_value(0);  // values loaded before timing
  uint64_t terms = 0, counted = 0;
  for (auto _ : state) {
    // New spies in each iteration, because a spy goes on adding to its counts for as long as it
    // lives.
    Xapian::ValueCountMatchSpy spies[FIELDS] = {Xapian::ValueCountMatchSpy(0), Xapian::ValueCountMatchSpy(1),
                                                Xapian::ValueCountMatchSpy(2)};
    for (const Xapian::Document& d : shown)
      for (Xapian::ValueCountMatchSpy& s : spies) s(d, 1.0);
    for (Xapian::ValueCountMatchSpy& s : spies)
      for (Xapian::TermIterator t = s.top_values_begin(TOP); t != s.top_values_end(TOP); ++t) {
        // Reading the term makes Xapian produce its text, so that this work is timed too and
        // cannot be optimised away.
        benchmark::DoNotOptimize(*t);
        counted += t.get_termfreq();
        terms++;
      }
  }
  state.counters["terms"] = benchmark::Counter((double)terms, benchmark::Counter::kAvgIterations);
  // Comparable with our side even when values tie for tenth place: whichever of them is taken, the
  // sum of the ten highest counts is the same.
  state.counters["top_count_sum"] = benchmark::Counter((double)counted, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_bool_display_xapian_spy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

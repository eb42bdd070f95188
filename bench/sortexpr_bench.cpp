// The top 1,000 of 1,000,000 hits by (tiebreaker,(reverse,(date)),(cosine)):
// the sort expression's comparator ranking a bounded heap (ptr_pqueue) of the
// hits, beside Xapian sorting a glass database of the same documents (date
// and score as values) with a MultiValueKeyMaker over MatchAll.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <xapian.h>

#include <string>
#include <vector>

#include "search/query/sort_expr/sortexpr.h"
#include "containers/string_map/ptr_pqueue.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

// Ranks the same seeded hits by date and then score, once with a parsed sort expression driving a
// bounded queue and once with Xapian sorting on stored values. Both benchmarks share the_corpus(),
// built on first use and removed from disk at exit. Each reports the date of its best hit, so the
// two orders can be compared.
constexpr uint32_t kHits = 1'000'000;
constexpr uint32_t kTop = 1'000;

struct hit {
  double score;
  double date;
};

// Seeded hits: 3,650 distinct dates and 1,000 distinct scores, so that both
// keys decide.
struct corpus {
  std::vector<hit> hits;
  std::string dir;
  std::string xapian;
  corpus() {
    uint64_t x = 88172645463325252ull;
    hits.resize(kHits);
    for (hit& h : hits) {
      // A xorshift step; the state never becomes zero because it does not start there. Date and
      // score come from different parts of x.
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      // About 274 hits share each date, so the top 1,000 ends inside the fourth date and the score
      // decides which of its hits get in.
      h.date = (double)(20000000 + x % 3650);
      h.score = (double)((x >> 20) % 1000) / 1000;
    }
    char t[] = "/tmp/rvqb_sortexpr_bench_XXXXXX";
    if (!mkdtemp(t)) abort();
    dir = t;
    xapian = dir + "/xapian";
    Xapian::WritableDatabase db(xapian, Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
    // One transaction around all the additions; false asks for an unflushed one.
    db.begin_transaction(false);
    for (const hit& h : hits) {
      Xapian::Document d;
      // The serialised form sorts as bytes in numeric order, which the key maker relies on. Slot 0
      // is the date and slot 1 the score, as BM_xapian_top_1000 expects.
      d.add_value(0, Xapian::sortable_serialise(h.date));
      d.add_value(1, Xapian::sortable_serialise(h.score));
      db.add_document(d);
    }
    db.commit_transaction();
    db.close();
  }
  ~corpus() { (void)!system(("rm -rf '" + dir + "'").c_str()); }
};

corpus& the_corpus() {
  static corpus c;
  return c;
}

double score_of(void*, const void* h) { return ((const hit*)h)->score; }
double date_of(void*, const void* h) { return ((const hit*)h)->date; }

struct ranking {
  const sortexpr_node* node;
  sortexpr_hits* hits;
};

// The queue hands back the user pointer it was given, which carries the parsed expression and the
// accessors to every comparison.
int32_t ranks_above(const void* a, const void* b, void* user) {
  ranking* r = (ranking*)user;
  return compare_sortexpr_hits_qix(r->node, a, b, r->hits);
}

void BM_sortexpr_top_1000(benchmark::State& state) {
  set_silent_error_handler();
  corpus& c = the_corpus();
  expr_parser* parser = new_sortexpr_parser();
  sortexpr_context* context = new_sortexpr_context_qix();
  sortexpr_node* node = parse_sortexpr_qix(parser, context, "(tiebreaker,(reverse,(date)),(cosine))", nullptr);
  if (!node) {
    state.SkipWithError("the expression did not parse");
    return;
  }
  sortexpr_hits hits = {};
  hits.score = score_of, hits.date = date_of;
  hits.first = new_d_string(16), hits.second = new_d_string(16);
  ranking r = {node, &hits};
  ptr_pqueue* q = new_ptr_pqueue(kTop, ranks_above, nullptr, &r);
  double first_date = 0;
  for (auto _ : state) {
    // Starts every iteration from an empty queue with the same bound, without creating a new one.
    reset_ptr_pqueue(q, kTop, ranks_above, nullptr, &r);
    // Only pointers are queued, so c.hits must not be resized while the queue is in use.
    for (const hit& h : c.hits) push_ptr_pqueue(q, (void*)&h);
    // Hits leave the queue from the worst kept to the best, so the last pointer popped is the top
    // hit.
    const hit* best = nullptr;
    while (void* p = pop_ptr_pqueue(q)) best = (const hit*)p;
    first_date = best ? best->date : 0;
    benchmark::DoNotOptimize(best);
  }
  state.counters["first_date"] = first_date;
  free_ptr_pqueue(q);
  free_d_string(hits.first);
  free_d_string(hits.second);
  // The comparator uses the parsed node, so the context and parser are freed only after the last
  // comparison.
  free_sortexpr_context_qix(context);
  free_sortexpr_parser_qix(parser);
}

void BM_xapian_top_1000(benchmark::State& state) {
  corpus& c = the_corpus();
  Xapian::Database db(c.xapian);
  Xapian::MultiValueKeyMaker keys;
  keys.add_value(0, false);  // date ascending
  keys.add_value(1, true);   // score descending
  double first_date = 0;
  for (auto _ : state) {
    Xapian::Enquire enquire(db);
    enquire.set_query(Xapian::Query::MatchAll);
    // False keeps the keys ascending; the descending score is already built into the key by
    // add_value. keys is declared outside the loop and so outlives each enquire that points to it.
    enquire.set_sort_by_key(&keys, false);
    Xapian::MSet m = enquire.get_mset(0, kTop);
    first_date = m.empty() ? 0 : Xapian::sortable_unserialise(m.begin().get_document().get_value(0));
    benchmark::DoNotOptimize(m);
  }
  state.counters["first_date"] = first_date;
}

BENCHMARK(BM_sortexpr_top_1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_xapian_top_1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The document filter: filter_by_location_qix over every unit of a synthetic
// index of 1,000,000 units (two allowed fields of three, a date range, one
// integer range, two boolean groups of two terms and one excluded term),
// beside SQLite scanning the same rows of an in-memory table with the
// equivalent WHERE clause (prepared statement, count(*)). Both sides count
// the rows they keep; the counts must agree.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/context/query_context.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"

namespace {

// Makes one reproducible table of random units and times two ways of counting those that pass the
// same conditions. data() builds the rows once; make_index copies them column by column into an
// index, while the SQLite benchmark inserts them into a table. Both do their setup before the
// timed loop and report their last count as "kept". The conditions are written twice, as filter
// fields and as SQL, so a change to one needs the same change in the other.
constexpr uint32_t UNITS = 1000000, TERMS = 8;
constexpr uint32_t FROM = 20200301, TO = 20201031;

// Vectors indexed by unit, except the last two. bools holds the ids of the present terms of all
// units end to end, ascending within a unit, and first_bool[u] is where those of unit u start;
// terms holds the same facts as a 0/1 grid.
struct rows {
  std::vector<uint32_t> field, date, to_date, value, first_bool, bools;
  std::vector<uint8_t> terms;  // UNITS x TERMS
};

const rows& data() {
  static rows r = [] {
    rows r;
    std::mt19937 rng(7);
    for (uint32_t u = 0; u < UNITS; u++) {
      r.field.push_back(rng() % 3);
      uint32_t month = 1 + rng() % 12, day = 1 + rng() % 28;
      r.date.push_back(20200000 + month * 100 + day);
      // Adds 0 to 2 to the plain number. Days stop at 28, so 20200228 becomes at most 20200230,
      // which is no calendar day but still compares as part of its month.
      r.to_date.push_back(r.date.back() + rng() % 3);
      r.value.push_back(rng() % 1000);
      r.first_bool.push_back((uint32_t)r.bools.size());
      for (uint32_t t = 0; t < TERMS; t++) {
        bool has = rng() % 3 == 0;
        r.terms.push_back(has);
        if (has) r.bools.push_back(t);
      }
    }
    return r;
  }();
  return r;
}

template <typename T>
T* copy_array(const std::vector<T>& v) {
  // The extra byte keeps the request above zero for an empty vector.
  T* a = (T*)alloc_mem(sizeof(T) * v.size() + 1);
  memcpy(a, v.data(), sizeof(T) * v.size());
  return a;
}

qix* make_index() {
  const rows& r = data();
  qix_docs* t = new_qix_docs();
  t->unit_count = t->doc_count = UNITS;
  std::vector<uint32_t> ids(UNITS);
  for (uint32_t u = 0; u < UNITS; u++) ids[u] = u;
  // The same identity list serves both directions: each document has one unit, with the same
  // number.
  t->unit_doc = copy_array(ids);
  t->doc_first_unit = copy_array(ids);
  t->unit_field = copy_array(r.field);
  t->dates = copy_array(r.date);
  t->has_to_dates = 1;
  t->to_dates = copy_array(r.to_date);
  t->doc_first_bool = copy_array(r.first_bool);
  t->bool_count = (uint32_t)r.bools.size();
  t->bool_ids = copy_array(r.bools);
  t->int_field_count = 1;
  t->int_values = copy_array(r.value);
  qix* index = new_qix();
  index->docs = t;
  return index;
}

// Appends to two parallel arrays that share constraint_count, so the increment belongs in the
// second write. group_count follows the highest group seen: groups 0, 0, 1, 1 leave it at 2.
void add_constraint(qix_term_filter* f, uint32_t id, uint32_t group) {
  set_int_array(f->groups, f->constraint_count, (int32_t)group);
  set_int_array(f->constraint_ids, f->constraint_count++, (int32_t)id);
  if (group + 1 > f->group_count) f->group_count = group + 1;
}

void BM_filter_by_location_qix(benchmark::State& state) {
  qix* index = make_index();
  qix_query_context* context = new_query_context_qix();
  qix_term_filter* f = new_qix_term_filter();
  add_field_qix_term_filter(f, 0);
  add_field_qix_term_filter(f, 1);
  f->date_flag = 1, f->from_date = FROM, f->to_date = TO;
  qix_filter_node* range = take_qix_filter_node(context->node_pool);
  range->field = 0, range->has_min = 1, range->min = 100, range->has_max = 1, range->max = 799;
  f->int_tree = range;
  add_constraint(f, 0, 0);
  add_constraint(f, 1, 0);
  add_constraint(f, 2, 1);
  add_constraint(f, 3, 1);
  set_int_array(f->excluded, f->excluded_count++, 4);
  sort_bool_terms_qix_term_filter(f);
  uint64_t kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (uint32_t u = 0; u < UNITS; u++) {
      uint32_t stop;
      kept += filter_by_location_qix(&stop, 0, f, u, 0, index, context);
    }
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = (double)kept;
  state.SetItemsProcessed(state.iterations() * UNITS);
  // The filter's int_tree points at a node from the context's pool, so the filter is freed before
  // the context.
  free_qix_term_filter(f);
  free_query_context_qix(context, 0);
  rm_qix(index, 0);
}
BENCHMARK(BM_filter_by_location_qix)->Unit(benchmark::kMillisecond);

void BM_sqlite_where_count(benchmark::State& state) {
  const rows& r = data();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string create = "CREATE TABLE units(field INTEGER, date INTEGER, to_date INTEGER, value INTEGER";
  std::string values = "?,?,?,?";
  for (uint32_t t = 0; t < TERMS; t++) create += ", t" + std::to_string(t) + " INTEGER", values += ",?";
  sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, ("INSERT INTO units VALUES(" + values + ")").c_str(), -1, &insert, nullptr);
  for (uint32_t u = 0; u < UNITS; u++) {
    sqlite3_bind_int(insert, 1, (int)r.field[u]);
    sqlite3_bind_int(insert, 2, (int)r.date[u]);
    sqlite3_bind_int(insert, 3, (int)r.to_date[u]);
    sqlite3_bind_int(insert, 4, (int)r.value[u]);
    for (uint32_t t = 0; t < TERMS; t++) sqlite3_bind_int(insert, 5 + (int)t, r.terms[(size_t)u * TERMS + t]);
    sqlite3_step(insert);
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // The date test asks whether date to to_date overlaps the range; as both ends share a month, it
  // keeps months 3 to 10. The expected share is 2/3 x 8/12 x 7/10 x 5/9 x 5/9 x 2/3, about 64,000
  // rows.
  std::string query = "SELECT count(*) FROM units WHERE field IN (0, 1) AND to_date >= " + std::to_string(FROM) +
                      " AND date <= " + std::to_string(TO) +
                      " AND value BETWEEN 100 AND 799 AND (t0 = 1 OR t1 = 1) AND (t2 = 1 OR t3 = 1) AND t4 = 0";
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, query.c_str(), -1, &count, nullptr);
  int64_t kept = 0;
  for (auto _ : state) {
    sqlite3_reset(count);
    // count(*) without GROUP BY gives exactly one row even when nothing matches, so a single step
    // runs the whole scan.
    if (sqlite3_step(count) == SQLITE_ROW) kept = sqlite3_column_int64(count, 0);
    benchmark::DoNotOptimize(kept);
  }
  state.counters["kept"] = (double)kept;
  state.SetItemsProcessed(state.iterations() * UNITS);
  sqlite3_finalize(count);
  sqlite3_close(db);
}
BENCHMARK(BM_sqlite_where_count)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

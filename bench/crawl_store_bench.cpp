// The crawler's stores against LMDB, both sides in one temporary directory:
// (a) 1,000,000 distinct URLs of about 60 bytes through add_urldb (hash,
//     text record and history row each), then 1,000,000 find_urldb lookups,
//     half of them hits, in shuffled order; LMDB puts URL -> id in one table
//     in one write transaction (WRITEMAP, NOSYNC) and gets them in one read
//     transaction.
// (b) 1,000,000 pushes of (random due key, id) into url_queue, then pops to
//     empty; LMDB keeps them as sorted duplicates of integer keys and pops with
//     a cursor on the first entry.
// Each run does the whole work once; counters give ns per operation.
#include <lmdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"

namespace {

// Loads a URL store and a priority queue with N items each, then reads everything back, once
// through the crawler's classes and once through LMDB. urls() and queue_pushes() make the same
// input for both sides from fixed seeds. Each benchmark opens its store in a new temporary
// directory, times the two phases with its own clock, checks the answers and closes the store
// before the directory goes. The library's own time also covers opening, checking and closing, so
// the ns counters are the figures to compare.
constexpr uint64_t N = 1000000;

struct temp_dir {
  std::string path;
  temp_dir() {
    // A writable array, because mkdtemp puts the chosen name over the X characters in place.
    char t[] = "/tmp/rvqb-crawl-bench-XXXXXX";
    path = mkdtemp(t);
  }
  ~temp_dir() { std::filesystem::remove_all(path); }
};

// The steady clock does not jump when the system time is set.
double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// URL i of the crawl: about 60 bytes, many per host.
std::string url(uint64_t i) {
  char buf[128];
  // The site number depends only on i mod 40,000, and the multiplier shares no factor with 40,000,
  // so the N added URLs fall on 40,000 hosts with 25 each, neighbours on different hosts. For i =
  // 1 the URL has site 35761, section 01 and page 00000001. The page number alone makes each URL
  // distinct.
  snprintf(buf, sizeof buf, "http://www.site-%05lu.example.com/section-%02lu/page-%08lu.html",
           (unsigned long)(i * 2654435761u % 40000), (unsigned long)(i % 37), (unsigned long)i);
  return buf;
}

// The URLs added (0 to N - 1) and the lookups: every other one a URL never added.
struct url_set {
  std::vector<std::string> added, lookups;
  // The id each lookup should return: the URL's position in the order of adding, or -1 for one not
  // added.
  std::vector<int64_t> expected;
};

const url_set& urls() {
  static url_set s = [] {
    url_set u;
    for (uint64_t i = 0; i < N; i++) u.added.push_back(url(i));
    std::vector<uint64_t> order(N);
    for (uint64_t i = 0; i < N; i++) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937_64(3));
    for (uint64_t k = 0; k < N; k++) {
      const bool hit = k % 2 == 0;
      // As order is a permutation, no URL is looked up twice. An odd k with order[k] = 7 asks for
      // URL 1,000,007, whose page number lies beyond those added.
      u.lookups.push_back(hit ? u.added[order[k]] : url(N + order[k]));
      u.expected.push_back(hit ? (int64_t)order[k] : -1);
    }
    return u;
  }();
  return s;
}

std::vector<std::pair<uint64_t, uint64_t>> queue_pushes() {
  std::mt19937_64 rng(5);
  std::vector<std::pair<uint64_t, uint64_t>> p;
  // Keys are drawn from a million values, so some repeat, while the ids are all different.
  for (uint64_t i = 0; i < N; i++) p.emplace_back(rng() % 1000000, i);
  return p;
}

void BM_UrlStore_urldb(benchmark::State& state) {
  const url_set& u = urls();
  for (auto _ : state) {
    // Declared before the store is opened, so the directory is removed at the end of the
    // iteration, after free_urldb.
    temp_dir d;
    urldb* db = new_urldb();
    if (open_urldb(db, d.path.c_str(), 1) != 0) state.SkipWithError("open failed");
    auto t0 = std::chrono::steady_clock::now();
    // i % 40000 is equal for two URLs exactly when url() gave them the same host.
    for (uint64_t i = 0; i < N; i++) add_urldb(db, u.added[i].c_str(), 0, (int64_t)(i % 40000), 172800, 1);
    const double add_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    uint64_t right = 0;
    // Adds 1 for each right answer, misses included, so only a sum of N means that all lookups
    // were right.
    for (uint64_t k = 0; k < N; k++) right += find_urldb(db, u.lookups[k].c_str()) == u.expected[k];
    const double find_s = seconds_since(t0);
    if (right != N || count_urldb(db) != N) state.SkipWithError("lost URLs");
    free_urldb(db);
    state.counters["add_ns"] = add_s * 1e9 / N;
    state.counters["find_ns"] = find_s * 1e9 / N;
    // Mean over both phases: 0.5 s of adding and 0.3 s of finding give 500, 300 and 400 ns.
    state.counters["op_ns"] = (add_s + find_s) * 1e9 / (2 * N);
  }
}

void BM_UrlStore_lmdb(benchmark::State& state) {
  const url_set& u = urls();
  for (auto _ : state) {
    temp_dir d;
    MDB_env* env;
    mdb_env_create(&env);
    // The upper limit of the database, 8 GiB. The cast comes before the shift because the value
    // does not fit in an int.
    mdb_env_set_mapsize(env, (size_t)8 << 30);
    if (mdb_env_open(env, d.path.c_str(), MDB_WRITEMAP | MDB_NOSYNC, 0600) != 0) state.SkipWithError("open failed");
    MDB_txn* txn;
    MDB_dbi dbi;
    auto t0 = std::chrono::steady_clock::now();
    mdb_txn_begin(env, nullptr, 0, &txn);
    // Opens the unnamed main table. The handle stays valid after the commit, so the read
    // transaction below uses it again.
    mdb_dbi_open(txn, nullptr, 0, &dbi);
    for (uint64_t i = 0; i < N; i++) {
      // LMDB copies key and value during the put, so the value may point at the loop counter
      // itself.
      MDB_val k{u.added[i].size(), (void*)u.added[i].data()}, v{8, &i};
      mdb_put(txn, dbi, &k, &v, 0);
    }
    // Committing belongs to the time of adding, since the entries are not stored for later readers
    // before it.
    mdb_txn_commit(txn);
    const double add_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
    uint64_t right = 0;
    for (uint64_t k = 0; k < N; k++) {
      MDB_val key{u.lookups[k].size(), (void*)u.lookups[k].data()}, v;
      // Stays -1 when the key is not found, the same mark that url_set uses for a miss. The value
      // is copied out with memcpy as LMDB does not promise its alignment.
      int64_t got = -1;
      if (mdb_get(txn, dbi, &key, &v) == 0) memcpy(&got, v.mv_data, 8);
      right += got == u.expected[k];
    }
    // A read transaction has nothing to save, so aborting is the plain way to end it.
    mdb_txn_abort(txn);
    const double find_s = seconds_since(t0);
    if (right != N) state.SkipWithError("lost URLs");
    mdb_env_close(env);
    state.counters["add_ns"] = add_s * 1e9 / N;
    state.counters["find_ns"] = find_s * 1e9 / N;
    state.counters["op_ns"] = (add_s + find_s) * 1e9 / (2 * N);
  }
}

void BM_Queue_url_queue(benchmark::State& state) {
  const auto pushes = queue_pushes();
  for (auto _ : state) {
    temp_dir d;
    url_queue* q = new_url_queue();
    if (open_url_queue(q, d.path.c_str(), 1) != 0) state.SkipWithError("open failed");
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& p : pushes) push_url_queue(q, p.first, p.second);
    const double push_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    uint64_t popped = 0, key = 0, last = 0;
    bool ordered = true;
    while (pop_url_queue(q, &key) != URL_QUEUE_EMPTY) {
      // Equal keys may follow each other, so the order check allows them. The popped ids are
      // dropped; only the count and the key order are checked.
      ordered &= key >= last;
      last = key;
      popped++;
    }
    const double pop_s = seconds_since(t0);
    if (popped != N || !ordered) state.SkipWithError("queue lost its order or items");
    free_url_queue(q);
    state.counters["push_ns"] = push_s * 1e9 / N;
    state.counters["pop_ns"] = pop_s * 1e9 / N;
    state.counters["op_ns"] = (push_s + pop_s) * 1e9 / (2 * N);
  }
}

void BM_Queue_lmdb(benchmark::State& state) {
  const auto pushes = queue_pushes();
  for (auto _ : state) {
    temp_dir d;
    MDB_env* env;
    mdb_env_create(&env);
    mdb_env_set_mapsize(env, (size_t)8 << 30);
    if (mdb_env_open(env, d.path.c_str(), MDB_WRITEMAP | MDB_NOSYNC, 0600) != 0) state.SkipWithError("open failed");
    MDB_txn* txn;
    MDB_dbi dbi;
    auto t0 = std::chrono::steady_clock::now();
    mdb_txn_begin(env, nullptr, 0, &txn);
    // MDB_DUPSORT lets many ids share one due key, and the integer flags compare keys and ids as
    // native numbers, which is why both are passed as size_t. Since no (key, id) pair occurs
    // twice, all N entries are kept.
    mdb_dbi_open(txn, nullptr, MDB_DUPSORT | MDB_INTEGERKEY | MDB_INTEGERDUP, &dbi);
    for (const auto& p : pushes) {
      size_t key = p.first, value = p.second;
      MDB_val k{sizeof key, &key}, v{sizeof value, &value};
      mdb_put(txn, dbi, &k, &v, 0);
    }
    mdb_txn_commit(txn);
    const double push_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    // Popping deletes entries, so this has to be a write transaction.
    mdb_txn_begin(env, nullptr, 0, &txn);
    MDB_cursor* c;
    mdb_cursor_open(txn, dbi, &c);
    uint64_t popped = 0;
    size_t last = 0;
    bool ordered = true;
    MDB_val k, v;
    // Going back to the first entry each time yields the lowest key and, within it, the lowest id.
    // The loop ends when the table is empty and the call fails.
    while (mdb_cursor_get(c, &k, &v, MDB_FIRST) == 0) {
      size_t key;
      // The key is copied before the deletion, because k points into the database page that the
      // deletion changes.
      memcpy(&key, k.mv_data, sizeof key);
      ordered &= key >= last;
      last = key;
      // Flag 0 removes just this one id; the others under the same key remain for later pops.
      mdb_cursor_del(c, 0);
      popped++;
    }
    mdb_cursor_close(c);
    // The commit is timed with the pops, because only then do the deletions take effect.
    mdb_txn_commit(txn);
    const double pop_s = seconds_since(t0);
    if (popped != N || !ordered) state.SkipWithError("queue lost its order or items");
    mdb_env_close(env);
    state.counters["push_ns"] = push_s * 1e9 / N;
    state.counters["pop_ns"] = pop_s * 1e9 / N;
    state.counters["op_ns"] = (push_s + pop_s) * 1e9 / (2 * N);
  }
}

}  // namespace

// One iteration is the whole work of a million items per phase. The counters are assigned and not
// summed, so they hold the figures of that single pass.
BENCHMARK(BM_UrlStore_urldb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UrlStore_lmdb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Queue_url_queue)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Queue_lmdb)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

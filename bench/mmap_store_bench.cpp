// Mapped stores against LMDB, both sides in one temporary directory:
// (a) 1,000,000 URL keys into a 1,048,576-bucket mmap_hash, then looked up in
//     shuffled order; LMDB puts them in one write transaction (WRITEMAP,
//     NOSYNC) and gets them in one read transaction.
// (b) 1,000,000 (priority 0-999, id) pairs into the bptree queue, then popped
//     to empty; LMDB keeps them as sorted duplicates of integer keys and pops
//     with a cursor on the first item.
// Each run does the whole work once; counters give ns per operation and the
// bytes of the files (apparent size, and blocks really used on disk).
#include <lmdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "containers/btree/bptree.h"
#include "containers/mmap_store/mmap_hash.h"
#include "memory/mem/mem.h"

namespace {

// Sizes both data sets and is the count that found and popped must reach; seconds * 1e9 / N turns
// a phase's time into ns per operation.
constexpr uint64_t N = 1000000;

// One is made per iteration and declared first in the loop body, so its destructor deletes the
// files last, after the sizes have been read and the store closed.
struct temp_dir {
  std::string path;
  temp_dir() {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char t[] = "/tmp/rvqb-mmap-bench-XXXXXX";
    path = mkdtemp(t);
  }
  ~temp_dir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

uint64_t bytes_of(const std::string& p) {
  std::error_code ec;
  uint64_t n = std::filesystem::file_size(p, ec);
  // A file that cannot be examined counts as 0 bytes; the error_code overload keeps file_size from
  // throwing.
  return ec ? 0 : n;
}

// Bytes the file really occupies on disk (LMDB's map is a sparse file).
uint64_t disk_bytes_of(const std::string& p) {
  struct stat st;
  // st_blocks counts units of 512 bytes whatever the file system's own block size, so 8 blocks are
  // 4096 bytes.
  return stat(p.c_str(), &st) == 0 ? (uint64_t)st.st_blocks * 512 : 0;
}

// Built on the first call and then shared, which both hash benchmarks make before their timers
// start.
const std::vector<std::string>& urls() {
  static std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    k.reserve(N);
    char buf[64];
    for (uint64_t i = 0; i < N; i++) {
      // The host number repeats every 100,000 keys, so ten keys share each host, and the page
      // number keeps them distinct: i = 123456 gives host 23456 and page 00123456. A key is 36
      // characters long and fits buf.
      snprintf(buf, sizeof buf, "http://h%05u.example.org/p/%08u", (unsigned)(i % 100000), (unsigned)i);
      k.emplace_back(buf);
    }
    return k;
  }();
  return keys;
}

std::vector<uint64_t> shuffled_order() {
  std::vector<uint64_t> order(N);
  for (uint64_t i = 0; i < N; i++) order[i] = i;
  // The fixed seed gives both stores the same lookup order.
  std::shuffle(order.begin(), order.end(), std::mt19937_64(42));
  return order;
}

std::vector<std::pair<uint64_t, uint64_t>> queue_pairs() {
  std::mt19937_64 rng(7);
  std::vector<std::pair<uint64_t, uint64_t>> p(N);
  // The ids rise with i, so no pair occurs twice, while about 1,000 ids share each of the 1,000
  // priorities. The fixed seed gives both queues the same input.
  for (uint64_t i = 0; i < N; i++) p[i] = {rng() % 1000, i};
  return p;
}

void BM_UrlHash_mmap_hash(benchmark::State& state) {
  const auto& keys = urls();
  std::vector<uint64_t> order = shuffled_order();
  for (auto _ : state) {
    temp_dir d;
    mmap_hash* h = new_mmap_hash(1048576);
    if (open_mmap_hash(h, (d / "urls").c_str(), 1) != 0) state.SkipWithError("open failed");
    // The clock starts after the open, so creating the file is not part of set_ns.
    auto t0 = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < N; i++) set_mmap_hash(h, keys[i].data(), keys[i].size(), i);
    double set_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    uint64_t found = 0;
    for (uint64_t i : order) {
      uint64_t v = 0;
      // A key counts only when its own index comes back, so a wrong value shows up as a lost key
      // just as a miss does.
      found += get_mmap_hash(h, keys[i].data(), keys[i].size(), 0, &v) == 1 && v == i;
    }
    double get_s = seconds_since(t0);
    if (found != N) state.SkipWithError("lost keys");
    // Closing and freeing the struct are separate steps, in this order. The file sizes are read
    // after the close, while d still keeps the directory.
    close_mmap_hash(h);
    free_mem(h);
    state.counters["set_ns"] = set_s * 1e9 / N;
    state.counters["get_ns"] = get_s * 1e9 / N;
    state.counters["file_MB"] = bytes_of(d / "urls") / 1e6;
    state.counters["disk_MB"] = disk_bytes_of(d / "urls") / 1e6;
  }
}

void BM_UrlHash_lmdb(benchmark::State& state) {
  const auto& keys = urls();
  std::vector<uint64_t> order = shuffled_order();
  for (auto _ : state) {
    temp_dir d;
    MDB_env* env;
    mdb_env_create(&env);
    // The map size is the upper limit of the database, here 8 GiB; the cast keeps the shift from
    // overflowing int. With MDB_WRITEMAP the file is extended to the whole map, so file_MB shows
    // about 8590 and only disk_MB tells what the data takes.
    mdb_env_set_mapsize(env, (size_t)8 << 30);
    if (mdb_env_open(env, d.path.c_str(), MDB_WRITEMAP | MDB_NOSYNC, 0600) != 0) state.SkipWithError("open failed");
    MDB_txn* txn;
    MDB_dbi dbi;
    auto t0 = std::chrono::steady_clock::now();
    mdb_txn_begin(env, nullptr, 0, &txn);
    mdb_dbi_open(txn, nullptr, 0, &dbi);
    for (uint64_t i = 0; i < N; i++) {
      // mdb_put copies key and value during the call, so v may point at the loop counter.
      MDB_val k{keys[i].size(), (void*)keys[i].data()}, v{8, &i};
      mdb_put(txn, dbi, &k, &v, 0);
    }
    // The commit belongs to the timed work: the read transaction below sees the keys, and can use
    // dbi, only after it.
    mdb_txn_commit(txn);
    double set_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
    uint64_t found = 0;
    for (uint64_t i : order) {
      MDB_val k{keys[i].size(), (void*)keys[i].data()}, v;
      uint64_t got = 0;
      // The value lies inside the map with no promise of 8-byte alignment, hence memcpy, and its
      // pointer is valid only until the transaction ends.
      if (mdb_get(txn, dbi, &k, &v) == 0) memcpy(&got, v.mv_data, 8);
      found += got == i;
    }
    mdb_txn_abort(txn);
    double get_s = seconds_since(t0);
    if (found != N) state.SkipWithError("lost keys");
    mdb_env_close(env);
    state.counters["set_ns"] = set_s * 1e9 / N;
    state.counters["get_ns"] = get_s * 1e9 / N;
    state.counters["file_MB"] = bytes_of(d / "data.mdb") / 1e6;
    state.counters["disk_MB"] = disk_bytes_of(d / "data.mdb") / 1e6;
  }
}

void BM_Queue_bptree(benchmark::State& state) {
  auto pairs = queue_pairs();
  for (auto _ : state) {
    temp_dir d;
    bptree* t = new_bptree();
    bptree_work* w = new_bptree_work();
    if (open_bptree(t, (d / "queue").c_str(), 1) != 0) state.SkipWithError("open failed");
    auto t0 = std::chrono::steady_clock::now();
    for (auto& p : pairs) insert_bptree(t, p.first, &p.second, 1, w);
    double insert_s = seconds_since(t0);
    // Sizes are taken while the queue is full and between the two timers, so neither phase pays
    // for the file queries. The tree keeps its data in three files that share the path given to
    // open_bptree.
    uint64_t bytes = bytes_of(d / "queue.keys") + bytes_of(d / "queue.values.data") +
                     bytes_of(d / "queue.values.offsets");
    uint64_t disk = disk_bytes_of(d / "queue.keys") + disk_bytes_of(d / "queue.values.data") +
                    disk_bytes_of(d / "queue.values.offsets");
    t0 = std::chrono::steady_clock::now();
    uint64_t popped = 0, key, value, last = 0;
    bool ordered = true;
    while (pop_first_bptree(t, &key, &value, w)) {
      // Equal priorities may follow each other, so 0, 0, 1 passes and 0, 1, 0 fails. The order of
      // ids within one priority is not checked.
      ordered &= key >= last;
      last = key;
      popped++;
    }
    double pop_s = seconds_since(t0);
    if (popped != N || !ordered) state.SkipWithError("queue lost its order or items");
    free_bptree(t);
    free_bptree_work(w);
    state.counters["insert_ns"] = insert_s * 1e9 / N;
    state.counters["pop_ns"] = pop_s * 1e9 / N;
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["disk_MB"] = disk / 1e6;
  }
}

void BM_Queue_lmdb(benchmark::State& state) {
  auto pairs = queue_pairs();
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
    // MDB_DUPSORT lets one priority hold many ids, where a plain database would overwrite the
    // earlier one. The integer flags compare numbers instead of bytes; on a little-endian machine
    // byte order would put 256 before 1.
    mdb_dbi_open(txn, nullptr, MDB_DUPSORT | MDB_INTEGERKEY | MDB_INTEGERDUP, &dbi);
    for (auto& p : pairs) {
      // MDB_INTEGERKEY needs keys in native size_t or unsigned int form, all of one size.
      size_t key = p.first, value = p.second;
      MDB_val k{sizeof key, &key}, v{sizeof value, &value};
      mdb_put(txn, dbi, &k, &v, 0);
    }
    mdb_txn_commit(txn);
    double insert_s = seconds_since(t0);
    uint64_t bytes = bytes_of(d / "data.mdb"), disk = disk_bytes_of(d / "data.mdb");
    t0 = std::chrono::steady_clock::now();
    mdb_txn_begin(env, nullptr, 0, &txn);
    MDB_cursor* c;
    mdb_cursor_open(txn, dbi, &c);
    uint64_t popped = 0;
    size_t last = 0;
    bool ordered = true;
    MDB_val k, v;
    // MDB_FIRST moves back to the smallest key and its first duplicate on each turn; the loop ends
    // when the database is empty and the call returns MDB_NOTFOUND.
    while (mdb_cursor_get(c, &k, &v, MDB_FIRST) == 0) {
      size_t key;
      memcpy(&key, k.mv_data, sizeof key);
      ordered &= key >= last;
      last = key;
      // Flag 0 deletes just this one id and leaves the priority's other duplicates. The key was
      // copied out first because the deletion may change the page it points into.
      mdb_cursor_del(c, 0);
      popped++;
    }
    // The cursor belongs to the write transaction, so it is closed before the commit ends that.
    mdb_cursor_close(c);
    mdb_txn_commit(txn);
    double pop_s = seconds_since(t0);
    if (popped != N || !ordered) state.SkipWithError("queue lost its order or items");
    mdb_env_close(env);
    state.counters["insert_ns"] = insert_s * 1e9 / N;
    state.counters["pop_ns"] = pop_s * 1e9 / N;
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["disk_MB"] = disk / 1e6;
  }
}

// One iteration, since the loop bodies assign the counters and a further pass would overwrite
// them. The benchmark's own time also covers opening, closing and removing the files; the counters
// hold the separate phases.
BENCHMARK(BM_UrlHash_mmap_hash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UrlHash_lmdb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Queue_bptree)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Queue_lmdb)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

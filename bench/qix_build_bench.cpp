// Whole index builds and document deletion against Xapian: 100,000 generated
// plain-text documents of about 2 KB (Zipf over 50,000 generated words, fixed
// seed), each an XML file with one body element, named by a list file.
// (a) build_index_from_list_qix with a whitespace tokenizer file, positions
// kept; Xapian reads the same files, splits the body at blanks and adds each
// word with add_posting at its position into a glass WritableDatabase, one
// commit. Counters: documents per second and the index's bytes on disk.
// (b) 10% of the documents (every tenth) deleted: the loaded index through
// delete_docs_qix and its index file written; Xapian's delete_document for
// each, a commit, then Compactor into a new database.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xapian.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_cache.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/rewrite/qix_rewrite.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/error/error.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t kDocuments = 100'000;
constexpr uint32_t kDocumentBytes = 2048;
constexpr uint32_t kWords = 50'000;

uint64_t dir_bytes(const std::string& dir) {
  uint64_t total = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    std::string p = dir + "/" + e->d_name;
    struct stat st;
    if (e->d_name[0] != '.' && stat(p.c_str(), &st) == 0) total += S_ISDIR(st.st_mode) ? dir_bytes(p) : st.st_size;
  }
  closedir(d);
  return total;
}

uint64_t chunk_bytes(const std::string& dir) {
  uint64_t total = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    struct stat st;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cnk") == 0 && stat((dir + "/" + name).c_str(), &st) == 0)
      total += st.st_size;
  }
  closedir(d);
  return total;
}

std::string new_dir() {
  char dir[] = "/tmp/rvqb_qix_build_bench_XXXXXX";
  if (!mkdtemp(dir)) abort();
  return dir;
}

// The documents on disk, their list, the tokenizer file and the deletion list.
// Kept in the benchmark cache when there is one (100,000 files take long to
// write and remove on a busy disk); the lists name the documents where they
// stay, so they are written with the cache entry's final place.
struct corpus {
  std::string dir;
  std::string list, tokenizer, deletions;
  std::vector<std::string> paths;
  bool cached = false;

  void set_paths(const std::string& d) {
    list = d + "/docs.list";
    tokenizer = d + "/ws.tkzo";
    deletions = d + "/deleted.list";
  }

  corpus() {
    const std::string key = "qix_build_bench.docs.d100000.b2048.w50000.s20261216";
    const std::string final_dir = bench_cache::path_of(key);
    dir = bench_cache::dir(key, [this, &final_dir](const std::string& part) {
      write(part, final_dir);
      return true;
    });
    cached = !dir.empty();
    if (cached) {
      set_paths(dir);
      std::ifstream names(list);
      paths.clear();
      for (std::string line; std::getline(names, line);) paths.push_back(line);
      if (paths.size() != kDocuments) abort();
    } else {
      dir = new_dir();
      write(dir, dir);
    }
  }

  // Writes the corpus into at, its lists naming the documents under named.
  void write(const std::string& at, const std::string& named) {
    paths.clear();
    set_paths(at);
    std::mt19937_64 rng(20261216);
    std::vector<std::string> words(kWords);
    std::uniform_int_distribution<int> letter('a', 'z'), length(3, 9);
    for (std::string& w : words)
      for (int i = length(rng); i > 0; i--) w += (char)letter(rng);
    std::vector<double> cumulative(kWords);
    double sum = 0;
    for (uint32_t r = 0; r < kWords; r++) cumulative[r] = sum += 1.0 / (double)(r + 1);
    std::uniform_real_distribution<double> u(0, sum);
    mkdir((at + "/docs").c_str(), 0755);
    std::ofstream names(list), gone(deletions);
    for (uint32_t d = 0; d < kDocuments; d++) {
      std::string body;
      while (body.size() < kDocumentBytes) {
        size_t w = std::lower_bound(cumulative.begin(), cumulative.end(), u(rng)) - cumulative.begin();
        if (!body.empty()) body += ' ';
        body += words[w < kWords ? w : kWords - 1];
      }
      std::string path = named + "/docs/d" + std::to_string(d) + ".xml";
      std::ofstream(at + "/docs/d" + std::to_string(d) + ".xml") << "<xml><body>" << body << "</body></xml>";
      names << path << '\n';
      if (d % 10 == 0) gone << path << '\n';
      paths.push_back(path);
    }
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[^ \t\n]");
    save_tokenizer_o(tokenizer.c_str(), t);
    free_tokenizer_o(t, 0);
    names.close();
    gone.close();
    set_paths(named);
  }
  ~corpus() {
    if (!cached) (void)!system(("rm -rf '" + dir + "'").c_str());
  }
};

corpus& input() {
  static corpus c;
  return c;
}

int silence() {
  fflush(stdout);
  int saved = dup(1);
  FILE* null = fopen("/dev/null", "w");
  dup2(fileno(null), 1);
  fclose(null);
  return saved;
}

void restore(int saved) {
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
}

// Builds our index at prefix; false when the build failed.
bool build_ours(const std::string& prefix) {
  int out = silence();
  int32_t done = build_index_from_list_qix(prefix.c_str(), input().list.c_str(), input().tokenizer.c_str(), nullptr);
  restore(out);
  return done == 1;
}

std::string body_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  size_t a = text.find("<body>"), b = text.find("</body>");
  return a == std::string::npos || b == std::string::npos ? "" : text.substr(a + 6, b - a - 6);
}

void build_xapian(const std::string& path) {
  Xapian::WritableDatabase db(path, Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
  for (const std::string& p : input().paths) {
    Xapian::Document doc;
    std::istringstream words(body_of(p));
    Xapian::termpos position = 0;
    for (std::string w; words >> w;) doc.add_posting(w, ++position);
    db.add_document(doc);
  }
  db.commit();
}

// The last index each build benchmark made, handed to the deletion benchmark
// of its side, which would otherwise build the same index again untimed: a
// build of the whole corpus takes minutes on a busy machine.
std::string built_ours, built_xapian;

void remove_dir(std::string& dir) {
  if (!dir.empty()) (void)!system(("rm -rf '" + dir + "'").c_str());
  dir.clear();
}

void BM_build_rvqb(benchmark::State& state) {
  input();
  set_silent_error_handler();
  uint64_t disk = 0;
  for (auto _ : state) {
    std::string dir = new_dir();
    if (!build_ours(dir + "/idx")) state.SkipWithError("build failed");
    state.PauseTiming();
    // The term chunks are the build's work files, not the index.
    disk = dir_bytes(dir) - chunk_bytes(dir);
    remove_dir(built_ours);
    built_ours = dir;
    state.ResumeTiming();
  }
  state.counters["docs/s"] = benchmark::Counter((double)kDocuments * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["index_bytes"] = (double)disk;
}

void BM_build_xapian(benchmark::State& state) {
  input();
  uint64_t disk = 0;
  for (auto _ : state) {
    std::string dir = new_dir();
    build_xapian(dir + "/db");
    state.PauseTiming();
    disk = dir_bytes(dir);
    remove_dir(built_xapian);
    built_xapian = dir;
    state.ResumeTiming();
  }
  state.counters["docs/s"] = benchmark::Counter((double)kDocuments * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["index_bytes"] = (double)disk;
}

void BM_delete_rvqb(benchmark::State& state) {
  input();
  set_silent_error_handler();
  for (auto _ : state) {
    state.PauseTiming();
    std::string dir = built_ours;
    built_ours.clear();
    if (dir.empty()) {
      dir = new_dir();
      if (!build_ours(dir + "/idx")) state.SkipWithError("build failed");
    }
    state.ResumeTiming();
    loader_qix* l = new_loader_qix();
    set_prefix_loader_qix(l, (dir + "/idx").c_str());
    qix* x = load_single_from_loader_qix(l, nullptr, nullptr);
    std::string out = dir + "/after";
    if (!x || !delete_docs_qix(x, input().deletions.c_str(), out.c_str()) || !write_index_file_qix(out.c_str(), x))
      state.SkipWithError("deletion failed");
    rm_qix(x, 0);
    free_loader_qix(l, 0);
    state.PauseTiming();
    (void)!system(("rm -rf '" + dir + "'").c_str());
    state.ResumeTiming();
  }
}

void BM_delete_xapian(benchmark::State& state) {
  input();
  for (auto _ : state) {
    state.PauseTiming();
    std::string dir = built_xapian;
    built_xapian.clear();
    if (dir.empty()) {
      dir = new_dir();
      build_xapian(dir + "/db");
    }
    state.ResumeTiming();
    {
      Xapian::WritableDatabase db(dir + "/db", Xapian::DB_OPEN);
      for (Xapian::docid d = 1; d <= kDocuments; d += 10) db.delete_document(d);
      db.commit();
    }
    Xapian::Database db(dir + "/db");
    Xapian::Compactor compactor;
    db.compact(dir + "/after", Xapian::DBCOMPACT_NO_RENUMBER, 0, compactor);
    state.PauseTiming();
    (void)!system(("rm -rf '" + dir + "'").c_str());
    state.ResumeTiming();
  }
}

BENCHMARK(BM_build_rvqb)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_build_xapian)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_delete_rvqb)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_delete_xapian)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Builds that no deletion benchmark took (one filtered out).
  remove_dir(built_ours);
  remove_dir(built_xapian);
  return 0;
}

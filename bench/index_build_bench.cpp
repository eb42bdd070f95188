// Index building against Xapian: 20,000 generated documents of 300 words
// (Zipf over the wamerican word list, fixed seed), one text field with
// positions, context level 0. The builder takes each document as a virtual
// document set of pre-split words, flushes its term chunks and merges them
// term by term into postings; Xapian's TermGenerator indexes the same words
// (joined by blanks) with positions into a glass WritableDatabase committed
// once. Counters: input MB/s (document text bytes per wall second),
// documents per second and the bytes the index takes on disk.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <xapian.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "search/index/fields/coll_context.h"
#include "search/index/records/qix_chunks.h"
#include "search/index/records/qix_vdoc.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t kDocuments = 20'000;
constexpr uint32_t kWordsPerDocument = 300;

struct corpus {
  std::vector<std::string> words;           // the word list
  std::vector<std::vector<uint32_t>> docs;  // word numbers per document
  std::vector<std::string> texts;           // the same, joined by blanks
  uint64_t bytes = 0;
  corpus() {
    std::ifstream in("/usr/share/dict/american-english");
    for (std::string w; std::getline(in, w);)
      if (!w.empty() && w.find('\'') == std::string::npos) words.push_back(w);
    if (words.empty()) words.push_back("empty");
    // Zipf (s = 1) by inverting the cumulative weights.
    std::vector<double> cumulative(words.size());
    double sum = 0;
    for (size_t r = 0; r < words.size(); r++) cumulative[r] = sum += 1.0 / (double)(r + 1);
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> u(0, sum);
    docs.resize(kDocuments);
    texts.resize(kDocuments);
    for (uint32_t d = 0; d < kDocuments; d++) {
      for (uint32_t i = 0; i < kWordsPerDocument; i++) {
        uint32_t w = (uint32_t)(std::lower_bound(cumulative.begin(), cumulative.end(), u(rng)) - cumulative.begin());
        if (w >= words.size()) w = (uint32_t)words.size() - 1;
        docs[d].push_back(w);
        if (i) texts[d] += ' ';
        texts[d] += words[w];
      }
      bytes += texts[d].size();
    }
  }
};

corpus& input() {
  static corpus c;
  return c;
}

std::string new_dir() {
  char dir[] = "/tmp/rvqb_index_bench_XXXXXX";
  if (!mkdtemp(dir)) abort();
  return dir;
}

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

void counters(benchmark::State& state, uint64_t bytes_on_disk) {
  corpus& in = input();
  state.counters["input_MB/s"] =
      benchmark::Counter((double)in.bytes * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["docs/s"] = benchmark::Counter((double)kDocuments * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["disk_bytes"] = (double)bytes_on_disk;
}

void BM_build_rvqb(benchmark::State& state) {
  corpus& in = input();
  set_silent_error_handler();
  uint64_t disk = 0;
  for (auto _ : state) {
    std::string dir = new_dir();
    std::string prefix = dir + "/idx";
    qix_builder* b = new_plain_qix_builder(10'000'000);
    set_fields_qix_builder(b, parse_config_coll_context("std:body:body\n"));
    set_prefix_qix_builder(b, prefix.c_str());
    b->alph = new_qix_alph();
    qix_vdoc_set* set = new_qix_vdoc_set(get_fields_qix_builder(b));
    FILE* out = stdout;
    stdout = fopen("/dev/null", "w");
    start_build_qix_builder(b);
    std::string url;
    for (uint32_t d = 0; d < kDocuments; d++) {
      clear_qix_vdoc_set(set);
      url = "doc" + std::to_string(d);
      set_url_qix_vdoc_set(set, url.c_str());
      for (uint32_t w : in.docs[d]) add_token_next_qix_vdoc_set(set, "body", in.words[w].c_str());
      add_vdoc_set_qix_builder(b, set, nullptr);
    }
    end_build_qix_builder(b, 1, nullptr, nullptr);
    write_qix_alph(b->alph, (prefix + ".alph").c_str());
    fclose(stdout);
    stdout = out;
    // The merge the index core runs: every term's records into the postings.
    open_readers_qix_chunks(b->chunks, b);
    FILE* postings = fopen((prefix + ".toc").c_str(), "wb");
    d_string* skips = new_d_string(1 << 16);
    uint64_t offset = 0;
    uint32_t pairs = 0;
    for (uint32_t t = 0; t < b->term_bound; t++) merge_term_qix_chunks(postings, &pairs, skips, &offset, b->chunks, t, b);
    fclose(postings);
    state.PauseTiming();
    for (uint32_t n = 0; n < b->chunks->chunk_count; n++) remove((prefix + "." + std::to_string(n) + ".cnk").c_str());
    disk = dir_bytes(dir) + skips->len;
    state.counters["chunks"] = b->chunks->chunk_count;
    free_d_string(skips);
    free_qix_vdoc_set(set, 0);
    free_qix_builder(b, 0);
    (void)!system(("rm -rf '" + dir + "'").c_str());
    state.ResumeTiming();
  }
  counters(state, disk);
}

void BM_build_xapian(benchmark::State& state) {
  corpus& in = input();
  uint64_t disk = 0;
  for (auto _ : state) {
    std::string dir = new_dir();
    {
      Xapian::WritableDatabase db(dir + "/db", Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
      Xapian::TermGenerator gen;
      for (uint32_t d = 0; d < kDocuments; d++) {
        Xapian::Document doc;
        gen.set_document(doc);
        gen.index_text(in.texts[d]);
        doc.add_boolean_term("Q" + std::to_string(d));
        db.add_document(doc);
      }
      db.commit();
    }
    state.PauseTiming();
    disk = dir_bytes(dir);
    (void)!system(("rm -rf '" + dir + "'").c_str());
    state.ResumeTiming();
  }
  counters(state, disk);
}

BENCHMARK(BM_build_rvqb)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_build_xapian)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The word cursor against Xapian's posting and position iterators, over the
// same token streams: 200,000 docs of a Zipf vocabulary of 100,000 terms with
// word positions, written into a fixture index (the posting layout the cursor
// reads, skip pairs every 100 entries) and into a Xapian database on tmpfs.
//   (a) every posting of 1,000 terms of mixed frequencies (next_doc_vterm vs PostingIterator);
//   (b) the same with every position (next_pos_vterm vs PositionIterator);
//   (c) 100,000 random forward bounds (next_doc_vterm vs skip_to).
// The doc sets of all 1,000 terms are checked equal before any timing.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <xapian.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zipf_posting_corpus.h"

namespace {

constexpr uint32_t kDocs = kZipfDocs;
constexpr uint32_t kTerms = kZipfTerms;
constexpr uint32_t kNone = 100000000;

struct bench_corpus : zipf_posting_corpus {
  std::vector<vterm*> words;             // one per chosen term
  std::vector<uint32_t> chosen;          // the 1,000 terms
  std::vector<std::vector<uint32_t>> bounds;  // per term of (c): ascending bounds
  uint64_t postings = 0, positions = 0, skips = 0;

  bench_corpus() : zipf_posting_corpus("rvqb_posting_bench") {
    const std::vector<uint64_t>& freq = freq_of;
    // 1,000 terms of mixed frequencies: ranks spread log-uniformly, present ones only.
    std::vector<uint32_t> seen(kTerms, 0);
    for (uint32_t i = 0; chosen.size() < 1000 && i < 100000; i++) {
      uint32_t r = (uint32_t)exp(std::uniform_real_distribution<double>(0, log((double)kTerms))(rng)) - 1;
      if (r >= kTerms || seen[r] || freq[r] == 0) continue;
      seen[r] = 1;
      chosen.push_back(r);
    }
    for (uint32_t t : chosen) words.push_back(add_word_vterm(set, t, nullptr));
    // (c): 100 bounds for each of the terms, 100,000 in all.
    bounds.resize(chosen.size());
    for (auto& b : bounds) {
      for (uint32_t i = 0; i < 100; i++) b.push_back((uint32_t)(rng() % kDocs));
      std::sort(b.begin(), b.end());
    }
    // The doc sets must agree.
    for (size_t i = 0; i < chosen.size(); i++) {
      std::vector<uint32_t> ours, theirs;
      open_vterm(words[i], index, ctx);
      uint32_t info = 0;
      for (uint32_t d = 0;;) {
        uint32_t got = next_doc_vterm(&info, words[i], index, d, 1, ctx);
        if (got == kNone) break;
        ours.push_back(got);
        d = got + 1;
      }
      std::string term = "t" + std::to_string(chosen[i]);
      for (auto p = xdb->postlist_begin(term); p != xdb->postlist_end(term); ++p) theirs.push_back(*p - 1);
      if (ours != theirs) {
        fprintf(stderr, "doc sets differ for %s: %zu vs %zu\n", term.c_str(), ours.size(), theirs.size());
        abort();
      }
      postings += ours.size();
    }
  }
};

bench_corpus& corpus() {
  static bench_corpus c;
  return c;
}

void BM_posting_walk_rvqb(benchmark::State& state) {
  bench_corpus& c = corpus();
  uint64_t n = 0;
  for (auto _ : state) {
    for (vterm* v : c.words) {
      open_vterm(v, c.index, c.ctx);
      uint32_t info = 0;
      for (uint32_t d = 0;;) {
        uint32_t got = next_doc_vterm(&info, v, c.index, d, 1, c.ctx);
        if (got == kNone) break;
        n++;
        d = got + 1;
      }
    }
  }
  state.SetItemsProcessed((int64_t)n);
  state.counters["ns_per_posting"] =
      benchmark::Counter((double)n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_posting_walk_xapian(benchmark::State& state) {
  bench_corpus& c = corpus();
  uint64_t n = 0;
  for (auto _ : state) {
    for (uint32_t t : c.chosen) {
      std::string term = "t" + std::to_string(t);
      for (auto p = c.xdb->postlist_begin(term); p != c.xdb->postlist_end(term); ++p) {
        benchmark::DoNotOptimize(*p);
        n++;
      }
    }
  }
  state.SetItemsProcessed((int64_t)n);
  state.counters["ns_per_posting"] =
      benchmark::Counter((double)n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_position_walk_rvqb(benchmark::State& state) {
  bench_corpus& c = corpus();
  uint64_t n = 0;
  vterm_pos_mask m = {0, 1, 0, 0, 1};
  for (auto _ : state) {
    for (vterm* v : c.words) {
      open_vterm(v, c.index, c.ctx);
      vterm_pos r = {0, 0, 0, 0, 0}, out;
      for (;;) {
        if (next_pos_vterm(&out, v, c.index, &r, &m, 1, c.ctx) == kNone) break;
        n++;
        r.doc = out.doc;
        r.pos = out.pos + 1;
      }
    }
  }
  state.SetItemsProcessed((int64_t)n);
}

void BM_position_walk_xapian(benchmark::State& state) {
  bench_corpus& c = corpus();
  uint64_t n = 0;
  for (auto _ : state) {
    for (uint32_t t : c.chosen) {
      std::string term = "t" + std::to_string(t);
      for (auto p = c.xdb->postlist_begin(term); p != c.xdb->postlist_end(term); ++p) {
        for (auto q = p.positionlist_begin(); q != p.positionlist_end(); ++q) {
          benchmark::DoNotOptimize(*q);
          n++;
        }
      }
    }
  }
  state.SetItemsProcessed((int64_t)n);
}

void BM_skip_to_rvqb(benchmark::State& state) {
  bench_corpus& c = corpus();
  uint64_t found = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < c.words.size(); i++) {
      open_vterm(c.words[i], c.index, c.ctx);
      uint32_t info = 0;
      for (uint32_t b : c.bounds[i]) {
        uint32_t got = next_doc_vterm(&info, c.words[i], c.index, b, 1, c.ctx);
        if (got == kNone) break;
        found += got;
      }
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed((int64_t)(state.iterations() * 100000));
}

void BM_skip_to_xapian(benchmark::State& state) {
  bench_corpus& c = corpus();
  uint64_t found = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < c.chosen.size(); i++) {
      std::string term = "t" + std::to_string(c.chosen[i]);
      auto p = c.xdb->postlist_begin(term);
      auto end = c.xdb->postlist_end(term);
      for (uint32_t b : c.bounds[i]) {
        p.skip_to(b + 1);
        if (p == end) break;
        found += *p - 1;
      }
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed((int64_t)(state.iterations() * 100000));
}

}  // namespace

BENCHMARK(BM_posting_walk_rvqb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_posting_walk_xapian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_position_walk_rvqb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_position_walk_xapian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_skip_to_rvqb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_skip_to_xapian)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  corpus();
  benchmark::RunSpecifiedBenchmarks();
  bench_corpus& c = corpus();
  std::string rm = "rm -rf '" + c.dir + "'";
  delete c.xdb;
  if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", c.dir.c_str());
  return 0;
}

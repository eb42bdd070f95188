// "?" term dictionaries: 5,000 generated terms of one or two words, each with
// one or two letters written "?", built with build_wildcard_fpat_mcat_matcher
// from their sorted normalized file, then matched (match_fpat, type 0, as the
// term matcher runs them) over 10 MB of generated joined token strings in
// 4 KB segments. Peer: RE2::Set (Latin-1, unanchored) of the same keys, each
// "?" the byte class [0-9A-Za-z\xC0-\xFC] and every key bounded by its "/"
// separators, matched over the same segments. The sets of matched terms agree
// per segment (checked once, counter "agree"). Build times go in the counters.
#include <benchmark/benchmark.h>
#include <re2/re2.h>
#include <re2/set.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qbltk/fpat/fpat.h"
#include "qbltk/fpat/fpat_build.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array.h"
#include "qbtcat/mcatrules/mcat_wildcard.h"

namespace {

constexpr size_t TERMS = 5000;
constexpr size_t VOCABULARY = 4000;
constexpr size_t TEXT_BYTES = 10u << 20;
constexpr size_t SEGMENT_BYTES = 4096;
constexpr int32_t END = 100000001;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct fixture {
  std::vector<std::string> keys;        // "/word/word/" with byte 31 for "?"
  std::vector<std::string> segments;    // joined token strings of about 4 KB
  size_t bytes = 0;
  fpat* d = nullptr;
  fpat* direct = nullptr;  // the same dictionary converted to the direct-index formats
  double direct_ms = 0;
  uint32_t set_count = 0, item_count = 0;
  int_array* starts = nullptr;
  int_array* items = nullptr;
  re2::RE2::Set* peer = nullptr;
  double ours_ms = 0, peer_ms = 0;
  bool agree = false;
  uint64_t matches = 0;  // term matches of the first pass, ours
};

std::string word(std::mt19937& rng) {
  static const char letters[] = "abcdefghijklmnoprstuwy";
  size_t n = 3 + rng() % 6;
  std::string w;
  for (size_t i = 0; i < n; i++) w += letters[rng() % (sizeof letters - 1)];
  return w;
}

std::string pattern_of(const std::string& key) {
  std::string p;
  char buf[8];
  for (unsigned char c : key) {
    if (c == 31) {
      p += "[0-9A-Za-z\\xC0-\\xFC]";
    } else {
      snprintf(buf, sizeof buf, "\\x%02X", c);
      p += buf;
    }
  }
  return p;
}

// Ours: every term id found in the segment.
void ours_terms(fixture& f, fpat* d, const std::string& segment, int_array* pos, int_array* val,
                std::set<int32_t>& out) {
  uint32_t n = match_fpat(pos, nullptr, val, segment.c_str(), d, 0);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t set = (uint32_t)get_int_array(val, i) - 1;
    for (uint32_t k = (uint32_t)get_int_array(f.starts, set); get_int_array(f.items, k) != END; k++)
      out.insert(get_int_array(f.items, k));
  }
}

fixture& data() {
  static fixture* f = [] {
    fixture* f = new fixture;
    std::mt19937 rng(5702);
    std::vector<std::string> vocabulary;
    for (size_t i = 0; i < VOCABULARY; i++) vocabulary.push_back(word(rng));
    std::set<std::string> seen;
    while (f->keys.size() < TERMS) {
      std::string key = "/" + vocabulary[rng() % VOCABULARY];
      if (rng() % 3 == 0) key += "/" + vocabulary[rng() % VOCABULARY];
      key += "/";
      int marks = 1 + rng() % 2;
      for (int m = 0; m < marks; m++) {
        size_t at = 1 + rng() % (key.size() - 2);
        if (key[at] != '/') key[at] = 31;
      }
      if (seen.insert(key).second) f->keys.push_back(key);
    }
    // Segments of whole words from the vocabulary, some with capitals and digits.
    std::string segment = "/";
    while (f->bytes < TEXT_BYTES) {
      std::string w = vocabulary[rng() % VOCABULARY];
      if (rng() % 20 == 0) w[rng() % w.size()] = (char)('0' + rng() % 10);
      if (segment.size() + w.size() + 1 > SEGMENT_BYTES) {
        f->bytes += segment.size();
        f->segments.push_back(segment);
        segment = "/";
      }
      segment += w + "/";
    }

    // Ours: from the sorted normalized file.
    std::vector<std::string> lines;
    for (size_t i = 0; i < f->keys.size(); i++) lines.push_back(f->keys[i] + "," + std::to_string(i));
    std::sort(lines.begin(), lines.end());
    char dir[] = "/tmp/wildcard_bench_XXXXXX";
    if (!mkdtemp(dir)) abort();
    std::string path = std::string(dir) + "/sorted";
    FILE* out = fopen(path.c_str(), "w");
    for (auto& l : lines) fprintf(out, "%s\n", l.c_str());
    fclose(out);
    f->starts = new_int_array(TERMS);
    f->items = new_int_array(2 * TERMS);
    auto t0 = std::chrono::steady_clock::now();
    f->d = build_wildcard_fpat_mcat_matcher(&f->set_count, f->starts, &f->item_count, f->items, 0, path.c_str());
    f->ours_ms = 1000 * seconds_since(t0);
    uint32_t sets = 0, item_count = 0;
    int_array* starts = new_int_array(TERMS);
    int_array* items = new_int_array(2 * TERMS);
    t0 = std::chrono::steady_clock::now();
    f->direct = build_wildcard_fpat_mcat_matcher(&sets, starts, &item_count, items, 0, path.c_str());
    if (f->direct) convert_fsos_fpat(f->direct);
    f->direct_ms = 1000 * seconds_since(t0);
    free_array(starts);
    free_array(items);
    unlink(path.c_str());
    rmdir(dir);
    if (!f->d || !f->direct) abort();

    // Peer.
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_max_mem(int64_t(1) << 31);
    options.set_log_errors(false);
    t0 = std::chrono::steady_clock::now();
    f->peer = new re2::RE2::Set(options, re2::RE2::UNANCHORED);
    for (auto& k : f->keys)
      if (f->peer->Add(pattern_of(k), nullptr) < 0) abort();
    if (!f->peer->Compile()) abort();
    f->peer_ms = 1000 * seconds_since(t0);

    // Both find the same terms in every segment.
    int_array* pos = new_int_array(64);
    int_array* val = new_int_array(64);
    std::vector<int> found;
    f->agree = true;
    for (auto& s : f->segments) {
      std::set<int32_t> ours;
      ours_terms(*f, f->d, s, pos, val, ours);
      f->matches += ours.size();
      std::set<int32_t> direct;
      ours_terms(*f, f->direct, s, pos, val, direct);
      if (direct != ours) f->agree = false;
      found.clear();
      f->peer->Match(s, &found);
      std::set<int32_t> theirs(found.begin(), found.end());
      if (ours != theirs) f->agree = false;
    }
    free_array(pos);
    free_array(val);
    return f;
  }();
  return *f;
}

void BM_Ours(benchmark::State& state) {
  fixture& f = data();
  int_array* pos = new_int_array(1024);
  int_array* val = new_int_array(512);
  uint64_t found = 0;
  for (auto _ : state) {
    for (auto& s : f.segments) found += match_fpat(pos, nullptr, val, s.c_str(), f.d, 0);
  }
  benchmark::DoNotOptimize(found);
  free_array(pos);
  free_array(val);
  state.SetBytesProcessed((int64_t)(state.iterations() * f.bytes));
  state.counters["build_ms"] = f.ours_ms;
  state.counters["agree"] = f.agree ? 1 : 0;
  state.counters["term_matches"] = (double)f.matches;
  state.counters["states"] = f.d->nb_fail;
}

// The same dictionary with both automata in the direct-index format.
void BM_OursDirect(benchmark::State& state) {
  fixture& f = data();
  int_array* pos = new_int_array(1024);
  int_array* val = new_int_array(512);
  uint64_t found = 0;
  for (auto _ : state) {
    for (auto& s : f.segments) found += match_fpat(pos, nullptr, val, s.c_str(), f.direct, 0);
  }
  benchmark::DoNotOptimize(found);
  free_array(pos);
  free_array(val);
  state.SetBytesProcessed((int64_t)(state.iterations() * f.bytes));
  state.counters["build_ms"] = f.direct_ms;
}

void BM_Re2Set(benchmark::State& state) {
  fixture& f = data();
  std::vector<int> found;
  uint64_t n = 0;
  for (auto _ : state) {
    for (auto& s : f.segments) {
      found.clear();
      f.peer->Match(s, &found);
      n += found.size();
    }
  }
  benchmark::DoNotOptimize(n);
  state.SetBytesProcessed((int64_t)(state.iterations() * f.bytes));
  state.counters["build_ms"] = f.peer_ms;
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_OursDirect)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Re2Set)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();

// Loading compiled extraction data: load_qx_data of a generated file of about
// 20 MiB (100,000 patterns with names, symbols and priorities; a classifier of
// 200,000 terms; two pattern levels, each an automaton of the 100,000 leaf
// names with its value and pattern lists), beside reading the same bytes into
// memory with glibc fread, the floor any loader of the file stands on. The
// file is written once, then read from the page cache by both.
//
// RVQB_BENCH_ALONE: its two sides react unequally to other programs' memory
// and page-fault traffic, so scripts/bench.sh times it with nothing beside it.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../tests/at_l13_words.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "memory/mem/mem.h"
#include "extract/extraction_data/qx_data.h"

namespace {

// Builds one large data object, saves it once into a temporary directory, and times two ways of
// reading that file back. The file sits behind a function-local static, so whichever benchmark
// runs first generates it before its timed loop starts, and both read the same bytes. The
// generator keeps one numbering throughout: pattern i has leaf name i, and its automaton value and
// index slot are both i + 1, so these must change together.
constexpr uint32_t PATTERNS = 100000;
constexpr uint32_t TERMS = 200000;
constexpr uint32_t LEVELS = 2;

// Copies raw bytes into a block from the memory layer, so T must be trivially copyable.
template <typename T>
T* array_of(const std::vector<T>& v) {
  T* a = (T*)alloc_mem(v.size() * sizeof(T));
  memcpy(a, v.data(), v.size() * sizeof(T));
  return a;
}

// 1000003 is prime and exceeds PATTERNS, so no two patterns share a name, yet the numbers jump
// about: i = 1 gives 7919 and i = 200 gives 1583800 % 1000003 = 583797. The largest product, 99999
// * 7919, still fits in 32 bits.
std::string leaf_name(uint32_t i) { return "extracted_concept_name_" + std::to_string(i * 7919u % 1000003u); }

// A direct-index automaton of the leaf names, name i valued i + 1.
fsobject* names_automaton(uint32_t level) {
  at_l13* a = init_at_l13(1024);
  // Level 1 appends an x, so the two levels hold different words under the same values.
  for (uint32_t i = 0; i < PATTERNS; i++) add_word_at_l13(a, leaf_name(i) + (level ? "x" : ""), i + 1);
  fsobject* f = fso_from_at_dir_13(at_l13_to_at_dir_13(a, nullptr, 0));
  free_at_l13(a);
  f->refcount++;
  return f;
}

classifier* terms_classifier(const std::string& dir) {
  std::string path = dir + "/terms.txt";
  FILE* f = fopen(path.c_str(), "w");
  // i = 1 writes "term000037 word1 phrase1 modifier1,1:info1,13". 999983 is prime and larger than
  // TERMS, so the leading number never repeats and every line is a distinct term.
  for (uint32_t i = 0; i < TERMS; i++)
    fprintf(f, "term%06u word%u phrase%u modifier%u,%u:info%u,%u\n", i * 37u % 999983u, i % 977, i % 131, i % 89,
            i % PATTERNS, i % 61, (i * 13u) % PATTERNS);
  // Closing flushes the buffered lines, which must be in the file before the scan reads it by
  // path.
  fclose(f);
  set_verbose_huf_hash_string(0);
  classifier* c = scan_info_in_filename_for_string(path.c_str(), '/', ',', 0);
  if (c) c->refcount++;
  return c;
}

qx_data* generated(const std::string& dir) {
  qx_data* d = new_qx_data();
  d->nb_patterns = PATTERNS;
  std::vector<uint32_t> kinds(PATTERNS), full(PATTERNS), leaf(PATTERNS), symbols(PATTERNS), priorities(PATTERNS);
  std::string names;
  for (uint32_t i = 0; i < PATTERNS; i++) {
    kinds[i] = i % 7 + 1;
    full[i] = (uint32_t)names.size();
    names += "Taxonomy/Domain" + std::to_string(i % 13) + "/Group" + std::to_string(i % 100) + "/Subgroup" +
             std::to_string(i % 1000) + "/";
    // The leaf name is the tail of the full name, so both offsets point into one string with one
    // terminator. For i = 0 the path takes 34 bytes, giving full 0 and leaf 34; the 24 bytes of
    // leaf name and the null put the next full name at 59.
    leaf[i] = (uint32_t)names.size();
    names += leaf_name(i);
    names.push_back('\0');
    symbols[i] = 1000 + i;
    priorities[i] = i % 5;
  }
  d->pattern_kinds = array_of(kinds);
  d->full_name_offsets = array_of(full);
  d->leaf_name_offsets = array_of(leaf);
  d->names_size = (uint32_t)names.size();
  d->names = (char*)alloc_mem(names.size());
  memcpy(d->names, names.data(), names.size());
  d->pattern_symbols = array_of(symbols);
  d->has_priorities = 1;
  d->priorities = array_of(priorities);
  d->is_grammar = (uint8_t*)alloc_zeroed_mem(PATTERNS);
  d->symbol_flag_sizes = (uint32_t*)alloc_zeroed_mem(4 * PATTERNS);
  d->symbol_pair_sizes = (uint32_t*)alloc_zeroed_mem(4 * PATTERNS);
  d->nb_levels = LEVELS;
  d->level_automata = (fsobject**)alloc_zeroed_mem(LEVELS * sizeof(fsobject*));
  d->level_value_index = (uint32_t**)alloc_zeroed_mem(LEVELS * sizeof(uint32_t*));
  d->level_patterns = (uint32_t**)alloc_zeroed_mem(LEVELS * sizeof(uint32_t*));
  std::vector<uint32_t> value_sizes, pattern_sizes;
  for (uint32_t l = 0; l < LEVELS; l++) {
    d->level_automata[l] = names_automaton(l);
    std::vector<uint32_t> index(PATTERNS + 1), patterns;
    for (uint32_t i = 0; i < PATTERNS; i++) {
      // Each value owns two entries, so the list of value i + 1 starts at 2 * i: value 3 has
      // index[3] = 4, where patterns holds 2 and then 100000001. Slot 0 keeps its initial 0, as no
      // name has that value.
      index[i + 1] = (uint32_t)patterns.size();
      patterns.push_back(i);
      patterns.push_back(100000001);
    }
    value_sizes.push_back((uint32_t)index.size());
    pattern_sizes.push_back((uint32_t)patterns.size());
    d->level_value_index[l] = array_of(index);
    d->level_patterns[l] = array_of(patterns);
  }
  d->level_value_sizes = array_of(value_sizes);
  d->level_pattern_sizes = array_of(pattern_sizes);
  d->classifier = terms_classifier(dir);
  return d;
}

struct fixture {
  std::string dir, path;
  uint64_t bytes = 0;
  fixture() {
    char tmpl[] = "/tmp/qx_data_bench.XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/data.qx";
    qx_data* d = generated(dir);
    save_qx_data(path.c_str(), d);
    free_qx_data(d, 0);
    FILE* f = fopen(path.c_str(), "rb");
    // The position at the end of the file is its size, used both as the read length of the floor
    // and for the throughput of both sides.
    fseek(f, 0, SEEK_END);
    bytes = (uint64_t)ftell(f);
    fclose(f);
  }
  ~fixture() { (void)!system(("rm -rf '" + dir + "'").c_str()); }
};

fixture& the_file() {
  static fixture f;
  return f;
}

void BM_load_qx_data(benchmark::State& state) {
  fixture& f = the_file();
  for (auto _ : state) {
    qx_data* d = load_qx_data(f.path.c_str());
    // Checking the pattern count and the classifier keeps an incomplete load from passing as a
    // fast one.
    if (!d || d->nb_patterns != PATTERNS || !d->classifier) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(d);
    // Releasing is inside the loop, so its cost is part of the figure, as free is in the floor.
    free_qx_data(d, 0);
  }
  state.SetBytesProcessed((int64_t)(f.bytes * state.iterations()));
  state.counters["file_MiB"] = (double)f.bytes / (1 << 20);
}

void BM_fread_floor(benchmark::State& state) {
  fixture& f = the_file();
  for (auto _ : state) {
    FILE* in = fopen(f.path.c_str(), "rb");
    char* buf = (char*)malloc(f.bytes);
    size_t n = fread(buf, 1, f.bytes, in);
    fclose(in);
    if (n != f.bytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf);
    free(buf);
  }
  state.SetBytesProcessed((int64_t)(f.bytes * state.iterations()));
}

}  // namespace

BENCHMARK(BM_load_qx_data)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_fread_floor)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();

// Loading a concept set of 50,000 concepts with its extraction data (names,
// offsets, name index, children, levels, an Author table): load_concepts of
// the stored file and get_mmap_concepts_with_plmr of its memory image, beside
// reading the stored file into memory with glibc fread, the floor any stream
// loader stands on. Both files are written once, then read from the page cache.
// Only the loads are timed: each release, ours and the floor's alike, runs with
// the clock paused. The floor's free hands a block back to the allocator,
// which keeps it for the next malloc, while a mapped set's release unmaps its
// file; timing the releases would weigh what each gives back, not the load.
//
// RVQB_BENCH_ALONE: its two sides react unequally to other programs' memory
// and page-fault traffic, so scripts/bench.sh times it with nothing beside it.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/dstrings/d_strings.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_image_layout.h"
#include "extract/extraction_data/qx_data.h"

namespace {

constexpr uint32_t CONCEPTS = 50000;

template <typename T>
T* array_of(const std::vector<T>& v) {
  T* a = (T*)alloc_mem(v.size() * sizeof(T));
  memcpy(a, v.data(), v.size() * sizeof(T));
  return a;
}

std::string full_name(uint32_t i) {
  if (i < 100) return "Taxonomy/Domain" + std::to_string(i);
  return full_name(i % 100) + "/concept_" + std::to_string(i * 7919u % 1000003u);
}

concepts* generated() {
  concepts* s = new_concepts();
  s->ref_count = 1;
  s->nb_concepts = CONCEPTS;
  std::string names;
  std::vector<uint32_t> full(CONCEPTS), leaf(CONCEPTS);
  s->leaf_offsets = new_int_array(CONCEPTS);
  s->full_offsets = new_int_array(CONCEPTS);
  hash_string* index = new_hash_string(2 * CONCEPTS + 1, 0);
  for (uint32_t i = 0; i < CONCEPTS; i++) {
    std::string n = full_name(i);
    size_t slash = n.rfind('/');
    full[i] = (uint32_t)names.size();
    leaf[i] = (uint32_t)(names.size() + slash + 1);
    set_int_array(s->full_offsets, i, (int32_t)full[i]);
    set_int_array(s->leaf_offsets, i, (int32_t)leaf[i]);
    set_hash_string(index, n.c_str(), i);
    set_hash_string(index, n.substr(slash + 1).c_str(), i);
    names += n;
    names.push_back('\0');
  }
  s->concept_names = new_d_string(names.size());
  set_bytes_d_string(s->concept_names, names.data(), names.size());
  s->name_index = new_static_hash_string(index);
  free_hash_string(index);
  static_int_lists* kids = new_builder_static_int_lists(CONCEPTS);
  for (uint32_t i = 0; i < CONCEPTS; i++) {
    std::vector<uint32_t> list;
    if (i < 100)
      for (uint32_t c = i + 100; c < CONCEPTS && list.size() < 499; c += 100) list.push_back(c);
    if (list.empty()) list.push_back(100000000);
    add_list_static_int_lists(kids, list.data(), (uint32_t)list.size());
  }
  finish_static_int_lists(kids);
  s->children = kids;
  s->max_level = 2;
  s->concept_levels = new_hash_string(211, 0);
  for (uint32_t i = 0; i < 100; i++) set_hash_string(s->concept_levels, ("Domain" + std::to_string(i)).c_str(), 1);
  qx_data* d = new_qx_data();
  d->nb_patterns = CONCEPTS;
  d->names_size = (uint32_t)names.size();
  d->names = (char*)alloc_mem(names.size());
  memcpy(d->names, names.data(), names.size());
  d->full_name_offsets = array_of(full);
  d->leaf_name_offsets = array_of(leaf);
  d->pattern_kinds = array_of(std::vector<uint32_t>(CONCEPTS, 1));
  d->is_grammar = (uint8_t*)alloc_zeroed_mem(CONCEPTS);
  d->symbol_flag_sizes = (uint32_t*)alloc_zeroed_mem(4 * CONCEPTS);
  d->symbol_pair_sizes = (uint32_t*)alloc_zeroed_mem(4 * CONCEPTS);
  d->symbol_flags = (uint8_t**)alloc_zeroed_mem(sizeof(uint8_t*) * CONCEPTS);
  d->symbol_pairs = (uint32_t**)alloc_zeroed_mem(sizeof(uint32_t*) * CONCEPTS);
  s->extraction = d;
  d_strings* authors = new_d_strings(CONCEPTS);
  for (uint32_t i = 0; i < CONCEPTS; i++) append_d_strings(authors, i % 3 ? "editor" : "curator");
  s->attributes[CONCEPTS_ATTR_AUTHOR] = new_static_d_strings(CONCEPTS, authors);
  free_d_strings(authors, 0);
  return s;
}

struct fixture {
  std::string dir, stored, image;
  uint64_t stored_bytes = 0, image_bytes = 0;
  fixture() {
    char tmpl[] = "/tmp/concepts_load_bench.XXXXXX";
    dir = mkdtemp(tmpl);
    stored = dir + "/set.concepts";
    image = dir + "/set.image";
    concepts* s = generated();
    write_to_file_concepts(stored.c_str(), s);
    {
      concepts_test::set_image img(s);
      FILE* f = fopen(image.c_str(), "wb");
      fwrite(img.at(), 1, img.size, f);
      fclose(f);
      image_bytes = img.size;
    }
    free_concepts(s, 0);
    FILE* f = fopen(stored.c_str(), "rb");
    fseek(f, 0, SEEK_END);
    stored_bytes = (uint64_t)ftell(f);
    fclose(f);
  }
  ~fixture() { (void)!system(("rm -rf '" + dir + "'").c_str()); }
};

fixture& the_files() {
  static fixture f;
  return f;
}

void BM_load_concepts(benchmark::State& state) {
  fixture& f = the_files();
  for (auto _ : state) {
    concepts* s = load_concepts(f.stored.c_str());
    if (!s || s->nb_concepts != CONCEPTS) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(s);
    state.PauseTiming();
    free_concepts(s, 0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed((int64_t)(f.stored_bytes * state.iterations()));
  state.counters["file_MiB"] = (double)f.stored_bytes / (1 << 20);
}

void BM_mmap_concepts(benchmark::State& state) {
  fixture& f = the_files();
  for (auto _ : state) {
    concepts* s = get_mmap_concepts_with_plmr(f.image.c_str());
    if (!s || s->nb_concepts != CONCEPTS) state.SkipWithError("mapping failed");
    benchmark::DoNotOptimize(s);
    state.PauseTiming();
    free_concepts(s, (uint32_t)-1);
    state.ResumeTiming();
  }
  state.counters["image_MiB"] = (double)f.image_bytes / (1 << 20);
}

void BM_fread_floor(benchmark::State& state) {
  fixture& f = the_files();
  for (auto _ : state) {
    FILE* in = fopen(f.stored.c_str(), "rb");
    char* buf = (char*)malloc(f.stored_bytes);
    size_t n = fread(buf, 1, f.stored_bytes, in);
    fclose(in);
    if (n != f.stored_bytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf);
    state.PauseTiming();
    free(buf);
    state.ResumeTiming();
  }
  state.SetBytesProcessed((int64_t)(f.stored_bytes * state.iterations()));
}

}  // namespace

BENCHMARK(BM_load_concepts)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_mmap_concepts)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_fread_floor)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_MAIN();

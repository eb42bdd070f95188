// Language and encoding identification (the corpus model of its accuracy
// test) against CLD2's DetectLanguage and uchardet on the same held-out UTF-8
// paragraphs, Japanese and Chinese included. The corpus is the one
// scripts/language_corpus.sh renders; the benchmark renders it into the build
// tree when it is missing. Items are paragraphs (paragraphs/s); bytes are
// paragraph bytes (MB/s).
//
// Closing note (Release build, 3 repetitions on a loaded 8-core machine; 18
// languages, 5400 paragraphs of about 280 bytes): identify_chlangid 80.1k
// paragraphs/s, 22.3 MB/s; CLD2 68.7k paragraphs/s, 19.1 MB/s (ratio 1.17,
// target at least 0.5); uchardet 236.6k paragraphs/s, 65.8 MB/s (ratio 0.34,
// uchardet decides the encoding only).
#include <benchmark/benchmark.h>
#include <cld2/public/compact_lang_det.h>
#include <stdlib.h>
#include <uchardet/uchardet.h>

#include <string>
#include <vector>

#include "chlangid_corpus.h"

namespace {

struct corpus {
  std::vector<std::string> paragraphs;  // each followed by four NUL bytes
  uint64_t bytes = 0;
  chlangid* model = nullptr;
};

const corpus& data() {
  static corpus c = [] {
    corpus k;
    std::string dir = RVQB_LANGUAGE_CORPUS;
    std::string render = "bash " RVQB_SOURCE_DIR "/scripts/language_corpus.sh " + dir;
    if (system(render.c_str()) != 0) return k;
    std::vector<lid_corpus::language> langs = lid_corpus::present(dir, lid_corpus::identifier_languages());
    std::vector<lid_corpus::language> word_langs;
    for (const lid_corpus::language& l : langs)
      if (!l.cjk) word_langs.push_back(l);
    if (word_langs.size() < 2) return k;
    std::string path = dir + "/identifier-bench.bin";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return k;
    std::string model = chl_corpus::compose_identifier(dir, word_langs);
    bool written = fwrite(model.data(), 1, model.size(), f) == model.size();
    fclose(f);
    if (!written) return k;
    k.model = load_chlangid(path.c_str());
    for (const lid_corpus::language& l : langs)
      for (std::string& p : lid_corpus::paragraphs(dir, l, 300)) {
        k.bytes += p.size();
        k.paragraphs.push_back(p + std::string(4, '\0'));
      }
    return k;
  }();
  return c;
}

void report(benchmark::State& state, const corpus& c) {
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)c.paragraphs.size());
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.bytes);
}

void BM_identify_chlangid(benchmark::State& state) {
  const corpus& c = data();
  if (!c.model || c.paragraphs.empty()) {
    state.SkipWithError("no corpus texts");
    return;
  }
  chlangid_context* options = new_chlangid_context();
  chlangid_result* result = new_chlangid_result();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const std::string& p : c.paragraphs) sum += identify_chlangid(result, p.data(), options, c.model);
    benchmark::DoNotOptimize(sum);
  }
  free_chlangid_result(result, 0);
  free_chlangid_context(options, 0);
  report(state, c);
}
BENCHMARK(BM_identify_chlangid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_cld2_detect_language(benchmark::State& state) {
  const corpus& c = data();
  if (c.paragraphs.empty()) {
    state.SkipWithError("no corpus texts");
    return;
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string& p : c.paragraphs) {
      bool reliable = false;
      sum += CLD2::DetectLanguage(p.data(), (int)p.size() - 4, true, &reliable);
    }
    benchmark::DoNotOptimize(sum);
  }
  report(state, c);
}
BENCHMARK(BM_cld2_detect_language)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_uchardet(benchmark::State& state) {
  const corpus& c = data();
  if (c.paragraphs.empty()) {
    state.SkipWithError("no corpus texts");
    return;
  }
  uchardet_t detector = uchardet_new();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const std::string& p : c.paragraphs) {
      uchardet_reset(detector);
      uchardet_handle_data(detector, p.data(), p.size() - 4);
      uchardet_data_end(detector);
      sum += (uint64_t)uchardet_get_charset(detector)[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  uchardet_delete(detector);
  report(state, c);
}
BENCHMARK(BM_uchardet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Word-list language identification (both tokenizers, the corpus model of the
// accuracy test) against CLD2's DetectLanguage on the same held-out UTF-8
// paragraphs. The corpus is the one scripts/language_corpus.sh renders; the
// benchmark renders it into the build tree when it is missing. Items are
// paragraphs (paragraphs/s); bytes are paragraph bytes (MB/s).
//
// Closing note (Release build, one run of 3 repetitions on a loaded 8-core
// machine; 15 languages, 4500 paragraphs of about 280 bytes, model of 3000
// frequent words per language): identify_language_id 72.8k paragraphs/s,
// 20.3 MB/s; CLD2 58.7k paragraphs/s, 16.4 MB/s; ratio 1.24 (target: at
// least 0.5).
#include <benchmark/benchmark.h>
#include <cld2/public/compact_lang_det.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "language_corpus.h"

namespace {

struct corpus {
  std::vector<std::string> paragraphs;
  uint64_t bytes = 0;
  tokenizer_o* tokenizer = nullptr;
  language_id* model = nullptr;
};

const corpus& data() {
  static corpus c = [] {
    corpus k;
    std::string dir = RVQB_LANGUAGE_CORPUS;
    std::string render = "bash " RVQB_SOURCE_DIR "/scripts/language_corpus.sh " + dir;
    if (system(render.c_str()) != 0) return k;
    std::vector<lid_corpus::language> langs = lid_corpus::present(dir);
    if (langs.size() < 2) return k;
    k.tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
    k.model = lid_corpus::compose_model(dir, langs, k.tokenizer);
    for (const lid_corpus::language& l : langs)
      for (std::string& p : lid_corpus::paragraphs(dir, l, 300)) {
        k.bytes += p.size();
        k.paragraphs.push_back(std::move(p));
      }
    return k;
  }();
  return c;
}

void report(benchmark::State& state, const corpus& c) {
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)c.paragraphs.size());
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.bytes);
}

void BM_identify_language_id(benchmark::State& state) {
  const corpus& c = data();
  if (!c.model || c.paragraphs.empty()) {
    state.SkipWithError("no corpus texts");
    return;
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string& p : c.paragraphs) {
      int32_t script, status, flag = 0, code = 0;
      sum += identify_language_id(p.c_str(), c.model, c.tokenizer, c.tokenizer, lid_corpus::byte_map(), 5, 1000,
                                  1.0f, &script, &status, 0, 15, &flag, &code, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(sum);
  }
  report(state, c);
}
BENCHMARK(BM_identify_language_id)->Unit(benchmark::kMillisecond)->UseRealTime();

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
      sum += CLD2::DetectLanguage(p.data(), (int)p.size(), true, &reliable);
    }
    benchmark::DoNotOptimize(sum);
  }
  report(state, c);
}
BENCHMARK(BM_cld2_detect_language)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

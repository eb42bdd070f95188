// The Chinese segmentation dictionary's tokenizer (kind 12354039) over the
// fortunes-zh texts repeated to 50 MB, beside ICU's word break iterator on the
// same bytes. The dictionary is compiled by build_c_seg_dic from the words
// and tags of jieba's dict.txt (python3-jieba); the timed loop converts each
// UTF-8 line to 16-bit units and takes its tokens.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_cache.h"
#include "cjk/c_seg_dic/c_seg_dic.h"
#include "cjk/c_seg_dic/c_seg_dic_build.h"
#include "cjk/chinese/c_mdic_kit.h"
#include "automata/at_l13/at_l13_list.h"
#include "base/dstrings/d_ustring.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"
#include "unicode/utf8/utf8.h"

namespace {

const char* DICT = "/usr/lib/python3/dist-packages/jieba/dict.txt";
const char* FORTUNES[] = {"/usr/share/games/fortunes/chinese.u8", "/usr/share/games/fortunes/tang300.u8",
                          "/usr/share/games/fortunes/song100.u8"};
// The text's size: 50 MB, or RVQB_C_SEG_DIC_BENCH_MB megabytes for a quick run.
size_t target_bytes() {
  const char* mb = getenv("RVQB_C_SEG_DIC_BENCH_MB");
  return (mb && atoi(mb) > 0 ? (size_t)atoi(mb) : 50u) << 20;
}

// The dictionary compiled from dict.txt's "word freq tag" lines as "word,tag" lines.
c_seg_dic* built_dictionary() {
  char dir[] = "/tmp/rvqb_c_seg_dic_bench_XXXXXX";
  if (!mkdtemp(dir)) return nullptr;
  const std::string d = dir;
  {
    std::ifstream in(DICT);
    std::ofstream out(d + "/words.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string word, freq, tag;
      if (!(fields >> word >> freq)) continue;
      fields >> tag;
      out << word << "," << (tag.empty() ? "x" : tag) << "\n";
    }
  }
  tokenizer_o* g = c_mdic_kit::gram_sub_tokenizer();
  save_tokenizer_o((d + "/ascii.tok").c_str(), g);
  free_tokenizer_o(g, 0);
  set_quiet_builders(1);
  c_seg_dic* dic = build_c_seg_dic((d + "/words.txt").c_str(), nullptr, nullptr, (d + "/ascii.tok").c_str(),
                                   d.c_str(), (d + "/sorted.txt").c_str());
  set_quiet_builders(0);
  (void)!system(("rm -rf '" + d + "'").c_str());
  return dic;
}

// The compiled dictionary as a tokenizer. Compiling takes most of the
// program's set-up, so the dictionary is kept in the benchmark cache in its
// saved form, keyed by a digest of dict.txt, and read back from there.
u_tokenizer_o* jieba_tokenizer() {
  std::string words;
  {
    std::ifstream in(DICT, std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    words = whole.str();
  }
  uint64_t digest = 1469598103934665603ull;
  for (char c : words) digest = (digest ^ (uint8_t)c) * 1099511628211ull;
  std::string kept = bench_cache::path_of("c_seg_dic." + std::to_string(digest));
  c_seg_dic* dic = nullptr;
  if (FILE* f = kept.empty() ? nullptr : open_stream(kept.c_str(), "rb")) {
    uint32_t kind = 0;
    if (read_uint32_checked_stream(f, &kind) && kind == C_SEG_DIC_KIND) dic = read_c_seg_dic(f);
    close_file_cookies(f);
  }
  if (!dic) {
    dic = built_dictionary();
    std::string part = kept + ".part" + std::to_string(getpid());
    if (dic && !kept.empty() && save_c_seg_dic(part.c_str(), dic) == 0) rename(part.c_str(), kept.c_str());
    if (!kept.empty()) unlink(part.c_str());
  }
  return dic ? wrap_c_seg_dic_u_tokenizer_o(dic) : nullptr;
}

struct corpus {
  std::vector<std::string> text;  // the fortunes' non-empty lines repeated to 50 MB
  size_t bytes = 0;
};

const corpus& the_corpus() {
  static corpus c = [] {
    corpus c;
    std::vector<std::string> lines;
    for (const char* path : FORTUNES) {
      std::ifstream in(path);
      std::string line;
      while (std::getline(in, line))
        if (!line.empty() && line != "%") lines.push_back(line);
    }
    const size_t target = target_bytes();
    while (c.bytes < target && !lines.empty())
      for (const std::string& l : lines) {
        if (c.bytes >= target) break;
        c.text.push_back(l);
        c.bytes += l.size();
      }
    return c;
  }();
  return c;
}

void BM_tokenize_c_seg_dic(benchmark::State& state) {
  const corpus& c = the_corpus();
  static u_tokenizer_o* t = jieba_tokenizer();
  if (!t) {
    state.SkipWithError("dictionary not built");
    return;
  }
  u_tkzo_state* s = t->new_state(t);
  d_ustring* units = new_d_ustring(1024);
  for (auto _ : state) {
    uint64_t tokens = 0;
    for (const std::string& l : c.text) {
      utf8_to_d_ustring(units, l.c_str());
      for (u_tkzo_state* r = t->first_token(t, s, units->units); r; r = t->next_token(t, s, units->units)) tokens++;
    }
    benchmark::DoNotOptimize(tokens);
    state.counters["tokens"] = (double)tokens;
  }
  free_d_ustring(units);
  t->free_state(t, s, 0);
  state.SetBytesProcessed((int64_t)(state.iterations() * c.bytes));
}
BENCHMARK(BM_tokenize_c_seg_dic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_icu_word_break(benchmark::State& state) {
  const corpus& c = the_corpus();
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = ubrk_open(UBRK_WORD, "zh", nullptr, 0, &status);
  UText* ut = nullptr;
  for (auto _ : state) {
    uint64_t breaks = 0;
    for (const std::string& l : c.text) {
      status = U_ZERO_ERROR;
      ut = utext_openUTF8(ut, l.data(), (int64_t)l.size(), &status);
      ubrk_setUText(it, ut, &status);
      for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it)) breaks++;
    }
    benchmark::DoNotOptimize(breaks);
  }
  utext_close(ut);
  ubrk_close(it);
  state.SetBytesProcessed((int64_t)(state.iterations() * c.bytes));
}
BENCHMARK(BM_icu_word_break)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

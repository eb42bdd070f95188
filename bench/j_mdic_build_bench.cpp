// Compiling a Japanese tokenizer file (build_j_mdic, entry slot 1898) from the
// word entries of Debian's mecab-ipadic sources, beside mecab-dict-index
// (mecab-utils) compiling the same CSV files. tools/jadic/ipadic_sources.py
// (shared with the MeCab agreement test) turns the CSV files into the
// compile's EUC-JP word list and cforms file (outside the measurement); the
// compile's other sources are small: the Japanese tables of a character map,
// an EUC mapping text of three pairs, one-line classifier sources and the
// grammar tokenizer for ASCII runs. Each side's output size is logged as a
// counter.
//
// Without mecab-ipadic (its CSV files under /usr/share/mecab/dic/ipadic),
// mecab-utils or python3 the benchmarks report that they were skipped.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cjk/j_mdic/j_mdic_build_kit.h"

namespace {

const char* DICT_INDEX = "/usr/lib/mecab/mecab-dict-index";

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

uint64_t size_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (uint64_t)st.st_size : 0;
}

// The sources, made once in a private directory.
struct shared_sources {
  scratch_dir dir;
  j_mdic_build_kit::sources s;
  std::string why;
  bool ok;
  shared_sources() : ok(j_mdic_build_kit::ipadic_sources(&s, &why, dir, RVQB_SOURCE_DIR)) {}
};

shared_sources& shared() {
  static shared_sources s;
  return s;
}

void BM_build_j_mdic(benchmark::State& state) {
  shared_sources& s = shared();
  if (!s.ok) {
    state.SkipWithError(s.why.c_str());
    return;
  }
  const std::string out = s.dir.file("japanese.utk");
  for (auto _ : state) s.s.build(out);
  state.counters["output_bytes"] = (double)size_of(out);
  state.counters["word_list_bytes"] = (double)size_of(s.s.words);
}
BENCHMARK(BM_build_j_mdic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_mecab_dict_index(benchmark::State& state) {
  shared_sources& s = shared();
  if (!s.ok || !exists(DICT_INDEX)) {
    state.SkipWithError(s.ok ? "mecab-utils missing" : s.why.c_str());
    return;
  }
  const std::string out = s.dir.file("mecab");
  mkdir(out.c_str(), 0700);
  const std::string command = std::string(DICT_INDEX) + " -d " + j_mdic_build_kit::IPADIC_DIR + " -o '" + out +
                              "' -f euc-jp -t euc-jp > /dev/null 2>&1";
  for (auto _ : state) {
    if (system(command.c_str()) != 0) state.SkipWithError("mecab-dict-index failed");
  }
  uint64_t total = 0;
  for (const char* name : {"sys.dic", "matrix.bin", "char.bin", "unk.dic"}) total += size_of(out + "/" + name);
  state.counters["output_bytes"] = (double)total;
}
BENCHMARK(BM_mecab_dict_index)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

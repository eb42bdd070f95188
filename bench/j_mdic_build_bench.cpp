// Compiling a Japanese tokenizer file (build_j_mdic, entry slot 1898) from the
// word entries of Debian's mecab-ipadic sources, beside mecab-dict-index
// (mecab-utils) compiling the same CSV files. bench/j_mdic_build_sources.py
// turns the CSV files into the compile's EUC-JP word list and cforms file
// (outside the measurement); the compile's other sources are small: the
// Japanese tables of a character map, an EUC mapping text of three pairs,
// one-line classifier sources and the grammar tokenizer for ASCII runs.
// Each side's output size is logged as a counter.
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

#include "../tests/chmap_iconv_tables.h"
#include "qbcjk/chinese/c_mdic_kit.h"
#include "qbcjk/j_mdic/j_mdic_build.h"
#include "qbcjk/j_mdic/j_mdic_kit.h"
#include "qbtkzo/tokenizer_o/tokenizer_ops.h"

namespace {

const char* IPADIC = "/usr/share/mecab/dic/ipadic";
const char* DICT_INDEX = "/usr/lib/mecab/mecab-dict-index";

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

uint64_t size_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (uint64_t)st.st_size : 0;
}

void put(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// The conversion script: beside this source (found from the program's place
// in a build tree of the source tree), or under bench/ of the current directory.
std::string script() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string build = n > 0 ? std::string(exe, (size_t)n) : std::string();
  build = build.substr(0, build.find_last_of('/') + 1);
  for (const std::string& dir : {build + "../../bench/", std::string("bench/"), std::string("../bench/")})
    if (exists(dir + "j_mdic_build_sources.py")) return dir + "j_mdic_build_sources.py";
  return "";
}

// The sources, made once in a private directory; "" when they cannot be made.
struct sources {
  std::string dir, words, cforms, chmap, euc_text, frequency, compound, filter, normalization, tokenizer, work;
  bool ok = false;
  sources() {
    char t[] = "/tmp/rvqb_j_mdic_build_XXXXXX";
    if (!mkdtemp(t)) return;
    dir = t;
    const std::string py = script();
    if (py.empty() || !exists(std::string(IPADIC) + "/Verb.csv")) return;
    if (system(("python3 '" + py + "' " + IPADIC + " '" + dir + "'").c_str()) != 0) return;
    words = dir + "/words.euc";
    cforms = dir + "/cforms.euc";
    std::string body;
    chmap_iconv::put32(body, 29347938);
    chmap_iconv::put32(body, 1);
    body += chmap_iconv::jp_forms(jp_iconv::jis0208_chars());
    chmap_iconv::two_byte_table empty;
    for (int i = 0; i < 3; i++) chmap_iconv::put_two_byte(body, empty);
    put(chmap = dir + "/chmap.bin", chmap_iconv::file(body));
    put(euc_text = dir + "/euc.txt", j_mdic_kit::EUC_TEXT);
    put(frequency = dir + "/freq.txt", "\xE3\x81\xAE,100000\n");
    put(compound = dir + "/compound.txt", "\xE5\xAD\xA6\xE6\xA0\xA1,school\n");
    put(filter = dir + "/filter.txt", "\xE6\x9C\xAC,xxxxx2\n");
    put(normalization = dir + "/norm.txt", "\xE6\x9D\xB1\xE4\xBA\xAC,\xE3\x81\xA8\xE3\x81\x86\xE3\x81\x8D\xE3\x82\x87\xE3\x81\x86\n");
    tokenizer_o* g = c_mdic_kit::gram_sub_tokenizer();
    FILE* f = fopen((tokenizer = dir + "/ascii.tkz").c_str(), "wb");
    if (!g || !f) return;
    write_uint32_stream(f, 1);
    write_uint32_stream(f, 8872393);
    g->write(g, f);
    fclose(f);
    free_tokenizer_o(g, 0);
    work = dir + "/work";
    mkdir(work.c_str(), 0700);
    ok = true;
  }
  ~sources() {
    if (!dir.empty()) (void)!system(("rm -rf '" + dir + "'").c_str());
  }
};

sources& shared() {
  static sources s;
  return s;
}

void BM_build_j_mdic(benchmark::State& state) {
  sources& s = shared();
  if (!s.ok) {
    state.SkipWithError("mecab-ipadic sources or python3 missing");
    return;
  }
  const std::string out = s.dir + "/japanese.utk";
  for (auto _ : state) {
    build_j_mdic(out.c_str(), s.words.c_str(), s.cforms.c_str(), s.chmap.c_str(), s.euc_text.c_str(),
                 s.frequency.c_str(), s.compound.c_str(), s.filter.c_str(), s.normalization.c_str(),
                 s.tokenizer.c_str(), s.work.c_str(), 0);
  }
  state.counters["output_bytes"] = (double)size_of(out);
  state.counters["word_list_bytes"] = (double)size_of(s.words);
}
BENCHMARK(BM_build_j_mdic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_mecab_dict_index(benchmark::State& state) {
  sources& s = shared();
  if (!s.ok || !exists(DICT_INDEX)) {
    state.SkipWithError("mecab-ipadic sources or mecab-utils missing");
    return;
  }
  const std::string out = s.dir + "/mecab";
  mkdir(out.c_str(), 0700);
  const std::string command = std::string(DICT_INDEX) + " -d " + IPADIC + " -o '" + out +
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

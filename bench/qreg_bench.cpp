// Compiling regular expressions, beside PCRE2; building the parse repository
// against loading it.
//
// BM_qreg_compile: compile_str_qreg with one qy_context (its parser built
// once, before timing) over 200 random expressions of the differential test's
// syntax (one level of nested groups: two levels make some expressions whose
// automata have tens of thousands of states) and the expression rows of the
// built-in lexer tables. It builds the
// whole deterministic automaton of each expression (subset construction), so
// the work differs in kind from PCRE2's. BM_pcre2_compile_jit: pcre2_compile
// and pcre2_jit_compile of the same expressions. Counter: expressions per
// second.
//
// BM_repository_init builds the repository (init, then the last release);
// BM_repository_load loads it from a file written once before timing.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "automata/fsobject/fsobject.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/regex/qreg_test_util.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

// The expression rows of the lexer-table and grammar lexers.
const char* const LEXER_ROWS[] = {"[^[]+", "[0-9]+", "(?:\\\\\"|[^\"])+", "(?:\\\\.|[^/])+", "[^\"]+",
                                  "\\W+",  "\\w+",   "[ \\t]+",          "[\\n\\r]+",       "\\s+"};

const std::vector<std::string>& expressions() {
  static std::vector<std::string> all = [] {
    std::vector<std::string> v;
    qreg_test::generator g;
    for (int i = 0; i < 200; i++) v.push_back(g.expression(1));
    for (const char* row : LEXER_ROWS) v.push_back(row);
    return v;
  }();
  return all;
}

void BM_qreg_compile(benchmark::State& state) {
  set_silent_error_handler();
  qy_context* c = new_qy_context();
  const auto& all = expressions();
  fsobject* warm = compile_str_qreg("a", 0, nullptr, c);
  warm->releaseFSO(warm, 0);
  for (auto _ : state) {
    for (const auto& e : all) {
      fsobject* f = compile_str_qreg(e.c_str(), 0, nullptr, c);
      if (!f) state.SkipWithError("an expression did not compile");
      else f->releaseFSO(f, 0);
    }
  }
  state.counters["expressions/s"] =
      benchmark::Counter((double)all.size() * (double)state.iterations(), benchmark::Counter::kIsRate);
  free_qy_context(c, 0);
}
BENCHMARK(BM_qreg_compile)->Unit(benchmark::kMillisecond);

void BM_pcre2_compile_jit(benchmark::State& state) {
  const auto& all = expressions();
  for (auto _ : state) {
    for (const auto& e : all) {
      int code;
      PCRE2_SIZE offset;
      pcre2_code* re = pcre2_compile((PCRE2_SPTR)e.c_str(), e.size(), PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_DOTALL,
                                     &code, &offset, nullptr);
      if (!re) {
        state.SkipWithError("PCRE2 refused an expression");
        continue;
      }
      pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
      pcre2_code_free(re);
    }
  }
  state.counters["expressions/s"] =
      benchmark::Counter((double)all.size() * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_pcre2_compile_jit)->Unit(benchmark::kMillisecond);

void BM_repository_init(benchmark::State& state) {
  set_silent_error_handler();
  for (auto _ : state) {
    init_parse_repository();
    release_parse_repository();
  }
}
BENCHMARK(BM_repository_init)->Unit(benchmark::kMillisecond);

void BM_repository_load(benchmark::State& state) {
  set_silent_error_handler();
  char path[] = "/tmp/qreg_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  close(fd);
  init_parse_repository();
  FILE* f = open_stream(path, "wb");
  write_rep_qy_parse_repository(f);
  close_file_cookies(f);
  release_parse_repository();
  for (auto _ : state) {
    load_parse_repository(path);
    if (!get_parse_repository()) state.SkipWithError("the repository did not load");
    release_parse_repository();
  }
  unlink(path);
}
BENCHMARK(BM_repository_load)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

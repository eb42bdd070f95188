// Building canonical LR(1) tables and parsing with them, beside GNU bison.
//
// Building: build_qy_lri over the rule lines of the rule-check, XML, regex and
// request grammars (tests/data/qy), against bison run as a child on the same
// rules (canonical-lr, every state kept, -o /dev/null), wall time per build.
// Counters: states, and peak memory (the engine's live heap during the build;
// bison's maximum resident set, which includes its process).
//
// Parsing: 1 MiB of sums and products of numbers, parsed by qy over the
// arithmetic lexer with its actions unbound, against the bison-generated
// canonical-lr parser of the same grammar (bench/qy_arith_peer.y) over a
// hand-written lexer. Counter: tokens per second, once the run context has
// grown (a first parse of the text before timing). BM_qlex_scan times the
// scanning of the same text alone.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lexer/qlex_builder.h"
#include "parsekit/lexer/qlex_test_util.h"
#include "parsekit/lr_parser/qy.h"
#include "parsekit/lr_parser/qy_builder.h"
#include "parsekit/lr_parser/qy_grammar_lines.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"

extern "C" int qy_arith_peer_parse(const char* text);
extern char** environ;

namespace {

const char* const GRAMMARS[] = {"rule_check", "xml", "regex", "request"};

std::vector<qy_grammar::rule_line> rules_of(int64_t k) {
  return qy_grammar::parse_lines(qy_grammar::read_file(std::string(RVQB_TEST_DATA) + "/qy/" + GRAMMARS[k] + ".grammar"));
}

// ---- live heap of the memory layer during a build

int64_t live_bytes = 0, peak_bytes = 0;
void note(int64_t delta) {
  live_bytes += delta;
  if (live_bytes > peak_bytes) peak_bytes = live_bytes;
}
void* counted_alloc(uint64_t n) {
  void* p = malloc(n ? n : 1);
  if (p) note((int64_t)malloc_usable_size(p));
  return p;
}
void* counted_realloc(void* p, uint64_t n) {
  int64_t before = p ? (int64_t)malloc_usable_size(p) : 0;
  void* q = realloc(p, n ? n : 1);
  if (q) note((int64_t)malloc_usable_size(q) - before);
  return q;
}
void counted_free(void* p) {
  if (p) note(-(int64_t)malloc_usable_size(p));
  free(p);
}

void BM_qy_build(benchmark::State& state) {
  set_silent_error_handler();
  auto rules = rules_of(state.range(0));
  uint32_t states = 0;
  for (auto _ : state) {
    qy_lri* t = qy_grammar::build_tables(rules);
    states = t ? t->table->nb_states : 0;
    free_qy_lri(t, 0);
  }
  live_bytes = peak_bytes = 0;
  set_hooks_mem(counted_alloc, counted_realloc, counted_free);
  free_qy_lri(qy_grammar::build_tables(rules), 0);
  reset_hooks_mem();
  state.counters["states"] = states;
  state.counters["peak_kb"] = (double)peak_bytes / 1024;
  state.SetLabel(GRAMMARS[state.range(0)]);
}
BENCHMARK(BM_qy_build)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_bison_build(benchmark::State& state) {
  auto rules = rules_of(state.range(0));
  char path[] = "/tmp/qy_bench_XXXXXX.y";
  int fd = mkstemps(path, 2);
  std::string y = qy_grammar::bison_text(rules);
  if (fd < 0 || write(fd, y.data(), y.size()) != (ssize_t)y.size()) {
    state.SkipWithError("cannot write the grammar");
    return;
  }
  close(fd);
  const char* argv[] = {"bison", "-Wnone", "-o", "/dev/null", path, nullptr};
  long max_rss_kb = 0;
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "bison", nullptr, nullptr, (char* const*)argv, environ) != 0) {
      state.SkipWithError("bison (Debian package bison) is not installed");
      break;
    }
    int status;
    rusage usage;
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("bison failed");
    if (usage.ru_maxrss > max_rss_kb) max_rss_kb = usage.ru_maxrss;
  }
  unlink(path);
  state.counters["peak_kb"] = (double)max_rss_kb;
  state.SetLabel(GRAMMARS[state.range(0)]);
}
BENCHMARK(BM_bison_build)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- parsing

constexpr size_t kTextBytes = 1 << 20;

// Sums and products of 1-4 digit numbers with single blanks between tokens
// (fixed seed), and its number of tokens.
const std::string& arithmetic_text(uint64_t* tokens) {
  static uint64_t count = 0;
  static const std::string text = [] {
    std::mt19937 rng(20260336);
    std::uniform_int_distribution<int> digits(1, 4), digit('0', '9'), op(0, 1);
    std::string t;
    for (;;) {
      for (int n = digits(rng); n > 0; n--) t.push_back((char)digit(rng));
      count++;
      if (t.size() >= kTextBytes) break;
      t += op(rng) ? " + " : " * ";
      count++;
    }
    return t;
  }();
  *tokens = count;
  return text;
}

void BM_qy_parse(benchmark::State& state) {
  uint64_t tokens;
  const std::string& text = arithmetic_text(&tokens);
  qlex* lexer = qlex_test::arithmetic_lexer();
  qy_builder* b = new_qy_builder();
  set_lexer_qy_builder(b, lexer);
  qy_grammar::add_rules(b, qy_grammar::parse_lines("#ROOT ::= e\ne ::= e PLUS e {add}\ne ::= e TIMES e {mul}\ne ::= NUM {num}\n"));
  qy_lri* t = build_qy_lri(b);
  qlex_run_context* rc = new_qlex_run_context();
  // Warm: the stacks and token records grow once, then every parse reuses them.
  parse_str_qy_lri(nullptr, text.c_str(), t, rc);
  for (auto _ : state) {
    if (!parse_str_qy_lri(nullptr, text.c_str(), t, rc)) state.SkipWithError("the text does not parse");
  }
  state.counters["tokens_per_s"] = benchmark::Counter((double)tokens, benchmark::Counter::kIsIterationInvariantRate);
  free_qlex_run_context(rc, 0);
  free_qy_lri(t, 0);
  free_qlex(lexer, 0);
}
BENCHMARK(BM_qy_parse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_bison_parse(benchmark::State& state) {
  uint64_t tokens;
  const std::string& text = arithmetic_text(&tokens);
  for (auto _ : state) {
    if (qy_arith_peer_parse(text.c_str()) != 0) state.SkipWithError("the text does not parse");
  }
  state.counters["tokens_per_s"] = benchmark::Counter((double)tokens, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_bison_parse)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scanning alone: the share of the lexer in BM_qy_parse.
void BM_qlex_scan(benchmark::State& state) {
  uint64_t tokens;
  const std::string& text = arithmetic_text(&tokens);
  qlex* lexer = qlex_test::arithmetic_lexer();
  qlex_token* t = new_qlex_token();
  for (auto _ : state) {
    uint64_t n = 0;
    for (uint32_t ok = first_token_qlex(t, text.c_str(), lexer); ok; ok = next_token_qlex(t, lexer)) n++;
    benchmark::DoNotOptimize(n);
  }
  state.counters["tokens_per_s"] = benchmark::Counter((double)tokens, benchmark::Counter::kIsIterationInvariantRate);
  free_qlex_token(t, 0);
  free_qlex(lexer, 0);
}
BENCHMARK(BM_qlex_scan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Building a concept set from a generated configuration of 20,000 concepts:
// 17,000 CLASSIFIER concepts (three terms each), 2,000 REGEX concepts and
// 1,000 MATCHER concepts over the test tagger's tags, all at level 0 (one
// level automaton), named in a three-deep hierarchy. build_from_config_concepts
// is timed whole: configuration parse, intermediate file, extraction-data
// build (classifier combining, regular-expression dictionary, level
// automaton), names, hierarchy. No peer does this job; the figure stands alone.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "base/error/error.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_build.h"
#include "extract/concepts/concepts_build_test_util.h"

namespace {

constexpr uint32_t CLASSIFIERS = 17000, REGEXES = 2000, MATCHERS = 1000;

std::string word(uint32_t n) {
  std::string w;
  do {
    w.push_back((char)('a' + n % 26));
    n /= 26;
  } while (n);
  return w;
}

struct generated {
  concepts_build_test::resources r;
  std::string config, prefix;
  generated() {
    std::string body = r.head();
    for (uint32_t i = 0; i < CLASSIFIERS + REGEXES + MATCHERS; i++) {
      std::string name = "Domain" + std::to_string(i % 20) + "/Group" + std::to_string(i % 400) + "/c" +
                         std::to_string(i);
      if (i < CLASSIFIERS) {
        std::string file = r.write("c" + std::to_string(i) + ".txt",
                                   "k" + word(3 * i) + ",\nk" + word(3 * i + 1) + " q" + word(i) + ",\nk" +
                                       word(3 * i + 2) + ",\n");
        body += "CONCEPT=" + name + ":CLASSIFIER:" + file + "\n";
      } else if (i < CLASSIFIERS + REGEXES) {
        std::string file = r.write("r" + std::to_string(i) + ".txt", "__REGEX__\nr" + word(i) + "[0-9]+,\n");
        body += "CONCEPT=" + name + ":REGEX:" + file + "\n";
      } else {
        body += "CONCEPT=" + name + ":MATCHER:" + r.matcher + "\n";
      }
    }
    config = r.write("big.cfg", body);
    prefix = r.file("big");
  }
};

void BM_BuildConcepts20000(benchmark::State& state) {
  set_silent_error_handler();
  static generated g;
  // The combining steps print progress lines; keep them off the report.
  fflush(stderr);
  int saved = dup(2);
  FILE* null = fopen("/dev/null", "w");
  dup2(fileno(null), 2);
  uint32_t concepts_built = 0;
  for (auto _ : state) {
    concepts* set = build_from_config_concepts(g.config.c_str(), g.prefix.c_str());
    if (!set) {
      state.SkipWithError("build failed");
      break;
    }
    concepts_built = set->nb_concepts;
    free_concepts(set, 0);
  }
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  fclose(null);
  state.counters["concepts"] = concepts_built;
}
BENCHMARK(BM_BuildConcepts20000)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

// The live index against Xapian: 30 ADD_DOCS commands of 1,000 generated
// documents each on one index prefix, with a UNION after every 10 (each
// command under the prefix's lock directory, the work builder saved and
// republished as the auxiliary index after every batch); Xapian adds the same
// document texts to a glass WritableDatabase with one commit per batch.
// Counter: documents per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <xapian.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "search/index/collections/doc_collection.h"
#include "search/serve/live/builder_command.h"
#include "search/serve/live/builder_exec.h"
#include "search/index/builder/qix_builder.h"
#include "containers/string_map/string_map.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// Together with kBatchDocs this fixes the corpus at 30 * 1,000 = 30,000 texts. The corpus
// constructor and both benchmark loops derive their bounds from the two constants, so a document
// number b * kBatchDocs + i stays inside texts.
constexpr uint32_t kBatches = 30;
constexpr uint32_t kBatchDocs = 1'000;
constexpr uint32_t kWordsPerDocument = 60;
// Divides kBatches evenly, so the run ends on a UNION; otherwise the last few batches would stay
// outside the final one.
constexpr uint32_t kUnionEvery = 10;

struct corpus {
  std::vector<std::string> texts;  // document bodies: words joined by blanks
  corpus() {
    std::vector<std::string> words;
    std::mt19937_64 rng(20261216);
    for (uint32_t w = 0; w < 5000; w++) {
      std::string s;
      // 3 + rng() % 6 gives word lengths from 3 to 8. Nothing removes duplicates, so a repeated
      // word simply holds two ranks.
      for (uint32_t n = 3 + rng() % 6; n > 0; n--) s += (char)('a' + rng() % 26);
      words.push_back(s);
    }
    std::vector<double> cumulative(words.size());
    double sum = 0;
    // Rank r gets weight 1/(r + 1), so the running sums begin 1, 1.5, 1.83 and low ranks dominate,
    // roughly as in natural text. A draw of 1.2 makes lower_bound stop at 1.5, which is word 1.
    for (size_t r = 0; r < words.size(); r++) cumulative[r] = sum += 1.0 / (double)(r + 1);
    std::uniform_real_distribution<double> u(0, sum);
    for (uint32_t d = 0; d < kBatches * kBatchDocs; d++) {
      std::string t;
      for (uint32_t i = 0; i < kWordsPerDocument; i++) {
        size_t w = (size_t)(std::lower_bound(cumulative.begin(), cumulative.end(), u(rng)) - cumulative.begin());
        // Keeps the index valid should a draw land past the last running sum.
        if (w >= words.size()) w = words.size() - 1;
        if (i) t += ' ';
        t += words[w];
      }
      texts.push_back(t);
    }
  }
};

// Built on the first call and then shared. Both benchmarks call it before their timing loop, so
// generating the texts is not measured.
corpus& input() {
  static corpus c;
  return c;
}

std::string new_dir() {
  // mkdtemp overwrites the X characters in place, hence a writable array rather than a string
  // literal.
  char dir[] = "/tmp/rvqb_live_bench_XXXXXX";
  if (!mkdtemp(dir)) abort();
  return dir;
}

// The field file is written and closed before the builder receives its path. The caller owns the
// returned builder and frees it.
qix_builder* settings(const std::string& dir) {
  std::string fields = dir + "/fields";
  FILE* f = fopen(fields.c_str(), "w");
  if (!f) abort();
  fputs("std:body:body\n", f);
  fclose(f);
  string_map* m = new_string_map();
  set_value_string_map(m, "-fields", fields.c_str());
  set_value_string_map(m, "-ext", "xml xml");
  qix_builder* b = new_qix_builder(nullptr, m);
  release_string_map(m, 0);
  if (!b) abort();
  charset_tkize* set = new_charset_from_str_charset_tkize(default_charset_expression());
  // A failed charset leaves t null too, so the single check below covers both steps.
  tokenizer_o* t = set ? new_charset_tkize_tokenizer_o(set) : nullptr;
  if (!t) abort();
  set_tokenizer_qix_builder(b, t);
  free_tokenizer_o(t, 0);
  return b;
}

void BM_live_rvqb(benchmark::State& state) {
  corpus& in = input();
  set_silent_error_handler();
  for (auto _ : state) {
    state.PauseTiming();
    std::string dir = new_dir();
    qix_builder* s = settings(dir);
    std::string prefix = dir + "/ix/p";
    builder_command_qix* k = new_builder_command_qix();
    // Standard output carries the builder's progress lines.
    fflush(stdout);
    // Keeps the real standard output reachable while descriptor 1 points at /dev/null; it is put
    // back after the last batch.
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    state.ResumeTiming();
    for (uint32_t b = 0; b < kBatches; b++) {
      // One command object serves both ADD_DOCS and UNION, so it is cleared and its type and
      // prefix set again before each use.
      clear_builder_command_qix(k);
      k->type = BUILDER_ADD_DOCS;
      set_prefix_builder_command_qix(k, prefix.c_str());
      for (uint32_t i = 0; i < kBatchDocs; i++) {
        // Numbers documents across batches: b = 2, i = 5 gives 2005 and the URL u2005, so no URL
        // repeats within a run.
        uint32_t d = b * kBatchDocs + i;
        set_d_strings(k->urls, i, ("u" + std::to_string(d)).c_str());
        set_d_strings(k->types, i, "d.xml");
        // The words hold only the letters a to z, so the text needs no XML escaping.
        set_d_strings(k->texts, i, ("<d><body>" + in.texts[d] + "</body></d>").c_str());
      }
      k->document_count = kBatchDocs;
      if (execute_builder_command_qix(k, s, nullptr) != 1) abort();
      // True after b = 9, 19 and 29; the UNION runs inside the timed part.
      if ((b + 1) % kUnionEvery == 0) {
        clear_builder_command_qix(k);
        k->type = BUILDER_UNION;
        set_prefix_builder_command_qix(k, prefix.c_str());
        if (execute_builder_command_qix(k, s, nullptr) != 1) abort();
      }
    }
    // The clock stops before the cleanup. The flush that follows must precede dup2, or buffered
    // progress lines would reach the real output.
    state.PauseTiming();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    free_builder_command_qix(k);
    free_qix_builder(s, 0);
    (void)!system(("rm -rf '" + dir + "'").c_str());
    state.ResumeTiming();
  }
  state.counters["docs/s"] =
      benchmark::Counter((double)kBatches * kBatchDocs * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_live_xapian(benchmark::State& state) {
  corpus& in = input();
  for (auto _ : state) {
    std::string dir = new_dir();
    {
      // The enclosing block destroys the database before the clock pauses, so closing it is timed
      // and its files are closed before the directory is removed.
      Xapian::WritableDatabase db(dir + "/db", Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
      Xapian::TermGenerator gen;
      for (uint32_t b = 0; b < kBatches; b++) {
        for (uint32_t i = 0; i < kBatchDocs; i++) {
          uint32_t d = b * kBatchDocs + i;
          Xapian::Document doc;
          // Xapian document handles share their contents, so terms the generator adds appear in
          // doc.
          gen.set_document(doc);
          gen.index_text(in.texts[d]);
          doc.add_boolean_term("Q" + std::to_string(d));
          db.add_document(doc);
        }
        db.commit();
      }
    }
    state.PauseTiming();
    (void)!system(("rm -rf '" + dir + "'").c_str());
    state.ResumeTiming();
  }
  state.counters["docs/s"] =
      benchmark::Counter((double)kBatches * kBatchDocs * state.iterations(), benchmark::Counter::kIsRate);
}

// One iteration is already a full 30,000-document run. Real time makes the rate count waiting on
// the disk as well as processor time.
BENCHMARK(BM_live_rvqb)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_live_xapian)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Naive Bayes sentiment analysis as a host drives it, beside two peers:
// scikit-learn's MultinomialNB (bench/sklearn_bayes.py, run by the system
// python3 from this program, trained on the same training documents) and a
// multinomial naive Bayes written here over the same model's feature weights.
// - per call: analyze_with_work_sam_o (settings and workspace made once and
//   reused, as a host analysing many texts does) on 2,000 short review-like
//   sentences (12 words), one call each (items are sentences). The
//   scikit-learn peer calls predict_proba of its vectorizer and classifier
//   pipeline once per sentence, as a host scoring texts one at a time does;
//   its time is the CPU time it measured itself (manual time), like the CPU
//   time of the rows run here. The written peer only splits, looks up and
//   sums log odds: it makes no highlights, which our call makes for every
//   keyword of the sentence. Also analyze_sam_o, whose settings and
//   workspace live for one call;
// - one 10 MB text: a single analyze_sam_o call; rss_MiB is the growth of the
//   process's peak resident size during the call (the result keeps one
//   highlight per keyword match, counted in highlights); the peer's rss_MiB is
//   the text's size, so the memory row's ceiling of 5.0 is 50 MiB.
// The model is built as a user builds one: a configuration naming a word
// tokenizer, a stop-word list and 70/30 train/test lists of 3,000 generated
// labelled sentences (so the keyword rules are compiled too).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/dstring/d_string.h"
#include "base/array/float_array.h"
#include "containers/alphabet/alph_o.h"
#include "sentiment/options/sam_options.h"
#include "sentiment/sam_hybrid/sam_hybrid.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_o/sam_o.h"
#include "sentiment/sam_stat/samstat.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

constexpr int DOCS = 3000;
constexpr int SENTENCES = 2000;
constexpr int SENTENCE_WORDS = 12;
constexpr size_t LONG_TEXT = 10u << 20;
constexpr uint32_t VOCABULARY = 3000;

uint32_t next(uint32_t& state, uint32_t n) {
  state = state * 1103515245u + 12345u;
  return (state >> 8) % n;
}

// Words w0 .. w2999 and a few stop words; positive texts lean to w0 .. w149,
// negative ones to w150 .. w299.
std::string sentence(uint32_t& state, bool positive, int words) {
  static const char* const stops[] = {"the", "a", "it", "is", "and"};
  std::string s;
  for (int w = 0; w < words; w++) {
    uint32_t r = next(state, 100);
    if (w) s += ' ';
    if (r < 15) s += stops[next(state, 5)];
    else if (r < 35) s += "w" + std::to_string((positive ? 0 : 150) + next(state, 150));
    else s += "w" + std::to_string(300 + next(state, VOCABULARY - 300));
  }
  return s + ".";
}

std::string write_file(const std::string& path, const std::string& body) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f) {
    fwrite(body.data(), 1, body.size(), f);
    fclose(f);
  }
  return path;
}

struct peer_model {
  std::unordered_map<std::string, float> log_ratio;  // log(p / q) per feature
  std::unordered_set<std::string> stop;
  float prior_positive, prior_negative;
};

struct fixture {
  std::string dir;
  std::vector<std::string> sentences;
  std::vector<int> labels;
  std::string long_text;
  sam_o* model = nullptr;
  peer_model peer;
};

fixture& data() {
  static fixture f = [] {
    fixture k;
    k.dir = "/tmp/rvqb_sam_bayes_bench_" + std::to_string(getpid());
    mkdir(k.dir.c_str(), 0700);
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z0-9]");
    std::string tokenizer = k.dir + "/words.tok";
    save_tokenizer_o(tokenizer.c_str(), t);
    free_tokenizer_o(t, t->owner);
    std::string stop = write_file(k.dir + "/stop.txt", "the\na\nit\nis\nand\n");
    uint32_t state = 7;
    std::string lists[4];  // train pos, train neg, test pos, test neg
    for (int d = 0; d < DOCS; d++) {
      bool positive = d % 2 == 0, test = d % 10 >= 7;
      std::string name = write_file(k.dir + "/d" + std::to_string(d), sentence(state, positive, 15) + "\n");
      lists[(test ? 2 : 0) + (positive ? 0 : 1)] += name + "\n";
    }
    std::string config = "tokenizer:" + tokenizer + "\nconstant_stopwords:" + stop +
                         "\ntraining_pos_doc_flist:" + write_file(k.dir + "/trp.lst", lists[0]) +
                         "\ntraining_neg_doc_flist:" + write_file(k.dir + "/trn.lst", lists[1]) +
                         "\ntesting_pos_doc_flist:" + write_file(k.dir + "/tep.lst", lists[2]) +
                         "\ntesting_neg_doc_flist:" + write_file(k.dir + "/ten.lst", lists[3]) +
                         "\ntmp_files:" + k.dir + "/run\nlog:" + k.dir + "/log.txt\n";
    k.model = new_stat_sam_o();
    if (build_sam_o(k.model, nullptr, write_file(k.dir + "/model.cfg", config).c_str()) != 0) {
      release_sam_o(k.model, 0);
      k.model = nullptr;
    }
    std::string tsv;
    for (int i = 0; i < SENTENCES; i++) {
      k.labels.push_back(i % 2 == 0);
      k.sentences.push_back(sentence(state, i % 2 == 0, SENTENCE_WORDS));
      tsv += std::to_string(k.labels.back()) + "\t" + k.sentences.back() + "\n";
    }
    write_file(k.dir + "/sentences.tsv", tsv);
    while (k.long_text.size() < LONG_TEXT) k.long_text += sentence(state, next(state, 2), SENTENCE_WORDS) + "\n";
    // The peer's tables: the model's own per-feature weights and priors.
    if (k.model) {
      sam_stat* m = (sam_stat*)k.model->model;
      d_string* s = new_d_string(64);
      for (uint32_t f = 0; f < m->feature_count; f++) {
        reset_d_string(s);
        if (str_alph_o(m->alphabet, s, f + 1) == 100000000) continue;
        if (f < m->positive_weights->size && f < m->negative_weights->size)
          k.peer.log_ratio[s->buf] = logf(m->positive_weights->items[f] / m->negative_weights->items[f]);
      }
      free_d_string(s);
      k.peer.prior_positive = m->prior_positive;
      k.peer.prior_negative = m->prior_negative;
      for (const char* w : {"the", "a", "it", "is", "and"}) k.peer.stop.insert(w);
    }
    return k;
  }();
  return f;
}

// Multinomial naive Bayes: the sum of the log odds of the known words, turned
// into the probability of the positive class with the priors.
float peer_score(const peer_model& p, std::string_view text) {
  float a = 0;
  bool any = false;
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && !(isalnum((unsigned char)text[i]))) i++;
    size_t start = i;
    while (i < n && isalnum((unsigned char)text[i])) i++;
    if (i == start) break;
    std::string word(text.substr(start, i - start));
    if (p.stop.count(word)) continue;
    auto it = p.log_ratio.find(word);
    if (it == p.log_ratio.end()) continue;
    a += it->second;
    any = true;
  }
  if (!any) return 0.5f;
  a = fmaxf(-80.0f, fminf(80.0f, a));
  float e = expf(a), g = expf(-a);
  float x = e * p.prior_positive / (p.prior_negative + e * p.prior_positive);
  float y = g * p.prior_negative / (p.prior_positive + g * p.prior_negative);
  return x / (x + y);
}

void BM_analyze_rvqb(benchmark::State& state) {
  fixture& f = data();
  if (!f.model) return state.SkipWithError("no model was built");
  sam_result* r = new_sam_result();
  sam_options* o = new_sam_options();
  set_pos_to_neg_ratio_sam_options(o, 1.0f);
  set_probability_threshold_sam_options(o, 0.5f);
  int64_t right = 0, done = 0;
  for (auto _ : state) {
    for (int i = 0; i < SENTENCES; i++) {
      clear_sam_result(r);
      if (analyze_sam_o(f.model, r, nullptr, f.sentences[i].c_str(), o) != 0) return state.SkipWithError("not analyzed");
      right += (r->probability > 0.5f) == (f.labels[i] == 1);
    }
    done += SENTENCES;
  }
  state.counters["accuracy"] = (double)right / (double)done;
  state.SetItemsProcessed(done);
  free_sam_options(o);
  free_sam_result(r);
}
BENCHMARK(BM_analyze_rvqb)->Unit(benchmark::kMicrosecond);

// The same calls with work objects the host makes once and reuses.
void BM_analyze_with_work_rvqb(benchmark::State& state) {
  fixture& f = data();
  if (!f.model) return state.SkipWithError("no model was built");
  sam_result* r = new_sam_result();
  sam_options* o = new_sam_options();
  sam_settings* settings = new_sam_settings();
  sam_workspace* workspace = new_sam_workspace();
  set_pos_to_neg_ratio_sam_options(o, 1.0f);
  set_probability_threshold_sam_options(o, 0.5f);
  int64_t right = 0, done = 0;
  for (auto _ : state) {
    for (int i = 0; i < SENTENCES; i++) {
      clear_sam_result(r);
      if (analyze_with_work_sam_o(f.model, r, nullptr, f.sentences[i].c_str(), o, settings, workspace, nullptr,
                                  nullptr) != 0)
        return state.SkipWithError("not analyzed");
      right += (r->probability > 0.5f) == (f.labels[i] == 1);
    }
    done += SENTENCES;
  }
  state.counters["accuracy"] = (double)right / (double)done;
  state.SetItemsProcessed(done);
  free_sam_workspace(workspace, 0);
  free_sam_settings(settings);
  free_sam_options(o);
  free_sam_result(r);
}
BENCHMARK(BM_analyze_with_work_rvqb)->Unit(benchmark::kMicrosecond);

void BM_analyze_peer(benchmark::State& state) {
  fixture& f = data();
  if (!f.model) return state.SkipWithError("no model was built");
  int64_t right = 0, done = 0;
  for (auto _ : state) {
    for (int i = 0; i < SENTENCES; i++) {
      float p = peer_score(f.peer, f.sentences[i]);
      benchmark::DoNotOptimize(p);
      right += (p > 0.5f) == (f.labels[i] == 1);
    }
    done += SENTENCES;
  }
  state.counters["accuracy"] = (double)right / (double)done;
  state.SetItemsProcessed(done);
}
BENCHMARK(BM_analyze_peer)->Unit(benchmark::kMicrosecond);

// scikit-learn's per-call prediction, timed by the peer script itself.
void BM_analyze_sklearn(benchmark::State& state) {
  fixture& f = data();
  if (!f.model) return state.SkipWithError("no model was built");
  // The system interpreter, where python3-sklearn installs the module.
  std::string command = "/usr/bin/python3 " RVQB_BENCH_DIR "/sklearn_bayes.py '" + f.dir + "/trp.lst' '" + f.dir +
                        "/trn.lst' '" + f.dir + "/sentences.tsv' 3 2>&1";
  double cpu = 0, wall = 0, accuracy = 0;
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    char line[512];
    bool read = false;
    while (p && fgets(line, sizeof line, p))
      if (sscanf(line, "seconds_per_call %lf wall_per_call %lf accuracy %lf", &cpu, &wall, &accuracy) == 3)
        read = true;
    int status = p ? pclose(p) : -1;
    if (!read || status != 0 || !(cpu > 0)) {
      state.SkipWithError("the scikit-learn peer did not run (python3-sklearn missing?)");
      break;
    }
    state.SetIterationTime(cpu * SENTENCES);
  }
  state.counters["accuracy"] = accuracy;
  state.counters["wall_us_per_call"] = wall * 1e6;
  state.SetItemsProcessed(state.iterations() * SENTENCES);
}
BENCHMARK(BM_analyze_sklearn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

uint64_t status_kib(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  uint64_t v = 0;
  size_t n = strlen(field);
  while (fgets(line, sizeof line, f))
    if (strncmp(line, field, n) == 0) v = strtoull(line + n, nullptr, 10);
  fclose(f);
  return v;
}

// Restarts the process's peak resident size; the resident size then (KiB),
// or 0 when the peak cannot be reset.
uint64_t start_rss_peak() {
  malloc_trim(0);
  FILE* f = fopen("/proc/self/clear_refs", "w");
  if (!f) return 0;
  bool reset = fputs("5", f) >= 0;
  fclose(f);
  return reset ? status_kib("VmRSS:") : 0;
}

void BM_analyze_10MB_rvqb(benchmark::State& state) {
  fixture& f = data();
  if (!f.model) return state.SkipWithError("no model was built");
  sam_result* r = new_sam_result();
  sam_options* o = new_sam_options();
  set_pos_to_neg_ratio_sam_options(o, 1.0f);
  set_probability_threshold_sam_options(o, 0.5f);
  double grown = 0;
  for (auto _ : state) {
    clear_sam_result(r);
    uint64_t base = start_rss_peak();
    if (analyze_sam_o(f.model, r, nullptr, f.long_text.c_str(), o) != 0) return state.SkipWithError("not analyzed");
    uint64_t peak = status_kib("VmHWM:");
    if (base && peak > base && (double)(peak - base) / 1024.0 > grown) grown = (double)(peak - base) / 1024.0;
  }
  state.counters["rss_MiB"] = grown;
  state.counters["probability"] = r->probability;
  state.counters["highlights"] = r->highlight_count;
  state.SetBytesProcessed(state.iterations() * (int64_t)f.long_text.size());
  free_sam_options(o);
  free_sam_result(r);
}
BENCHMARK(BM_analyze_10MB_rvqb)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_analyze_10MB_peer(benchmark::State& state) {
  fixture& f = data();
  if (!f.model) return state.SkipWithError("no model was built");
  float p = 0;
  for (auto _ : state) {
    p = peer_score(f.peer, f.long_text);
    benchmark::DoNotOptimize(p);
  }
  state.counters["probability"] = p;
  // The memory row's yardstick: the text's own size; the ceiling is five times it.
  state.counters["rss_MiB"] = (double)f.long_text.size() / 1048576.0;
  state.SetBytesProcessed(state.iterations() * (int64_t)f.long_text.size());
}
BENCHMARK(BM_analyze_10MB_peer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fixture& f = data();
  if (f.model) release_sam_o(f.model, 0);
  (void)!system(("rm -rf '" + f.dir + "'").c_str());
  return 0;
}

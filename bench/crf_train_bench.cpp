// CRF training speed: seconds per L-BFGS evaluation (objective and gradient
// over every sequence) at 1, 2, 4 and 8 threads, on 10,000 generated
// sequences of 25 tokens, 10 templates, 20 labels; then a training run of
// kIterations L-BFGS iterations whose model tags 2,000 held-out sequences.
//
// Data (fixed seeds): words of a 3,000-word vocabulary drawn with a
// Zipf-like skew, a second column derived from the word, and a label that is
// the word's home label 80% of the time, else random. Templates read the
// word and the second column at offsets -2 .. 2.
//
// When CRF_BENCH_TRAIN and CRF_BENCH_HELDOUT name files, the attribute lists
// of every training and held-out token are written there (label, then the
// attribute texts, tab-separated; an empty line after each sequence) for the
// peer (bench/crf_peer.js train), which trains crfsuite on the same lists
// with L-BFGS and c2 = 0.005, so that its c2 |w|^2 equals our (kappa / 2)
// |w|^2. bench/crf_bench.sh runs both. Counters: held-out accuracy of the
// trained model (heldout_accuracy) and iterations run. The training run
// prints its progress lines on standard output: keep the results apart with
// --benchmark_out.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_lattice.h"
#include "crf/crf/crf_lbfgs.h"
#include "crf/crf/crf_model.h"
#include "crf/crf/crf_objective.h"
#include "crf/crf/crf_template.h"
#include "crf/crf/crf_trainer.h"
#include "crf/crf/crf_workspace.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t kSequences = 10'000;
constexpr uint32_t kHeldOut = 2'000;
constexpr uint32_t kTokens = 25;
constexpr uint32_t kLabels = 20;
constexpr uint32_t kVocabulary = 3'000;
constexpr uint32_t kIterations = 50;

const char* const kTemplates =
    "U00=[-2,0]\nU01=[-1,0]\nU02=[0,0]\nU03=[1,0]\nU04=[2,0]\n"
    "U05=[-1,0]/[0,0]\nU06=[0,0]/[1,0]\nU07=[0,1]\nU08=[-1,1]/[0,1]\nU09=[0,1]/[1,1]\n";

// n sequences in the data file form: word, second column, label per line.
std::string generate(uint32_t seed, uint32_t n) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::string out;
  for (uint32_t q = 0; q < n; q++) {
    for (uint32_t t = 0; t < kTokens; t++) {
      uint32_t word = (uint32_t)(kVocabulary * unit(rng) * unit(rng));
      uint32_t label = unit(rng) < 0.8 ? word % kLabels : (uint32_t)(rng() % kLabels);
      out += "w" + std::to_string(word) + " P" + std::to_string(word % 45) + " L" + std::to_string(label) + "\n";
    }
    out += "\n";
  }
  return out;
}

FILE* text_stream(const std::string& text) { return fmemopen((void*)text.data(), text.size(), "r"); }

// The attribute lists of the sequences for the peer; texts by attribute id.
void write_lists(const char* path, const crf_list* sequences, const std::vector<std::string>& texts,
                 const d_strings* labels) {
  FILE* out = fopen(path, "w");
  if (!out) return;
  for (uint32_t n = 0; n < sequences->count; n++) {
    const crf_sequence* s = (const crf_sequence*)get_item_crf_list(sequences, n);
    for (uint32_t i = 0; i < s->item_count; i++) {
      fputs(get_d_strings(nullptr, labels, s->items[i].label), out);
      for (uint32_t a = 0; a < s->items[i].attribute_count; a++)
        fprintf(out, "\t%s", texts[s->items[i].attributes[a].id].c_str());
      fputc('\n', out);
    }
    fputc('\n', out);
  }
  fclose(out);
}

struct bench_input {
  crf_trainer* trainer = nullptr;
  std::string train_text, held_out_text;
  std::vector<double> x;  // the point every evaluation is made at

  bench_input() {
    train_text = generate(47, kSequences);
    held_out_text = generate(4711, kHeldOut);
    crf_feature_extractor* x_train = new_crf_feature_extractor(CRF_TRAINING);
    trainer = new_crf_trainer();
    FILE* tf = text_stream(kTemplates);
    FILE* df = text_stream(train_text);
    fill_crf_trainer_from_files(x_train, tf, df, trainer);
    fclose(tf);
    fclose(df);
    index_crf_trainer(trainer);
    prepare_evaluation_crf(trainer);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> weight(-0.5, 0.5);
    x.resize(trainer->feature_count);
    for (double& v : x) v = weight(rng);
    const char* train_path = getenv("CRF_BENCH_TRAIN");
    const char* held_out_path = getenv("CRF_BENCH_HELDOUT");
    if (train_path && held_out_path) {
      // The held-out lists through the same extractor: their new attributes
      // are unknown to both models alike.
      write_lists(train_path, trainer->sequences, attribute_texts(x_train), trainer->label_names);
      crf_list* held = new_crf_list();
      tf = text_stream(kTemplates);
      df = text_stream(held_out_text);
      parse_crf_templates(x_train, tf, nullptr);
      read_crf_data_file(x_train, df, held, CRF_TRAINING);
      fclose(tf);
      fclose(df);
      write_lists(held_out_path, held, attribute_texts(x_train), x_train->label_names);
      for (uint32_t n = 0; n < held->count; n++) free_crf_sequence((crf_sequence*)get_item_crf_list(held, n));
      free_crf_list(held);
    }
    free_crf_feature_extractor(x_train);
  }

  static std::vector<std::string> attribute_texts(crf_feature_extractor* x) {
    std::vector<std::string> texts(x->attribute_count);
    struct collect {
      static int32_t visit(const uint8_t* key, uint32_t length, uint32_t value, void* user) {
        auto* v = (std::vector<std::string>*)user;
        if (value < v->size()) (*v)[value].assign((const char*)key, length ? length - 1 : 0);
        return 1;
      }
    };
    foreach_hash_string(x->attributes, collect::visit, &texts);
    return texts;
  }
};

bench_input& input() {
  static bench_input in;
  return in;
}

void BM_Evaluate(benchmark::State& state) {
  bench_input& in = input();
  crf_trainer* t = in.trainer;
  t->settings.threads = (uint32_t)state.range(0);
  std::vector<double> g(t->feature_count);
  double f = 0.0;
  for (auto _ : state) {
    f = evaluate_crf_mthreads(t, in.x.data(), g.data(), (int)t->feature_count, 0.0);
    benchmark::DoNotOptimize(f);
  }
  state.counters["features"] = t->feature_count;
  state.counters["tokens"] = (double)kSequences * kTokens;
}
BENCHMARK(BM_Evaluate)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Tags the held-out data with the model; the share of tokens labelled right.
double held_out_accuracy(crf_model* m, const std::string& text) {
  crf_workspace* ws = new_crf_workspace(m);
  FILE* tf = text_stream(kTemplates);
  parse_crf_templates(ws->extractor, tf, nullptr);
  fclose(tf);
  crf_tag_result* r = new_crf_tag_result(kTokens);
  crf_token_table* table = new_crf_token_table(kTokens, 2);
  size_t right = 0, all = 0, row = 0;
  size_t at = 0;
  std::vector<std::string> gold;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) {
      set_row_count_crf_token_table(table, (uint32_t)row);
      tag_crf(m, ws, table, nullptr, r);
      for (uint32_t i = 0; i < r->count; i++) right += gold[i] == get_label_crf_model(m, r->labels[i]);
      all += row;
      row = 0;
      gold.clear();
      continue;
    }
    char word[64], shape[64], label[64];
    if (sscanf(line.c_str(), "%63s %63s %63s", word, shape, label) != 3) continue;
    set_cell_crf_token_table(table, (uint32_t)row, 0, word);
    set_cell_crf_token_table(table, (uint32_t)row, 1, shape);
    gold.push_back(label);
    row++;
  }
  free_crf_token_table(table);
  free_array(r);
  free_crf_workspace(ws);
  return all ? (double)right / all : 0.0;
}

void BM_Train(benchmark::State& state) {
  bench_input& in = input();
  crf_trainer* t = in.trainer;
  t->settings.threads = (uint32_t)state.range(0);
  t->settings.iterations = kIterations;
  double accuracy = 0.0;
  for (auto _ : state) {
    train_lbfgs_crf(t);
    crf_model* m = new_crf_model_from_trainer(t);
    accuracy = held_out_accuracy(m, in.held_out_text);
    free_crf_model(m);
  }
  state.counters["heldout_accuracy"] = accuracy;
  state.counters["iterations"] = kIterations;
}
BENCHMARK(BM_Train)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

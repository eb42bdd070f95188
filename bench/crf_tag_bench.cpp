// CRF tagging speed: tag_crf over 10,000 generated sequences of 25 tokens,
// 10 templates, 20 labels, one workspace and one result reused throughout.
//
// Data (fixed seed): words of a 3,000-word vocabulary drawn with a Zipf-like
// skew, a second column derived from the word, and a label that is the
// word's home label 80% of the time, else random. Templates read the word
// and the second column at offsets -2 .. 2. The model holds one state feature
// per (attribute, label) pair seen in the data, grouped by attribute, and
// every transition, start and end feature, with weights from a fixed-seed
// generator: the shape a trained model has, so the tagging work is the same.
//
// When CRF_BENCH_DATA names a file, the attribute lists of every token are
// written there (label, then the attribute texts, tab-separated; an empty
// line after each sequence) for the peer (bench/crf_peer.js), which trains
// crfsuite on them and tags the same lists. bench/crf_bench.sh runs both.
// The counter items_per_second is tokens per second.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "crf/crf/crf_extractor.h"
#include "crf/crf/crf_model.h"
#include "crf/crf/crf_template.h"
#include "crf/crf/crf_workspace.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t kSequences = 10'000;
constexpr uint32_t kTokens = 25;
constexpr uint32_t kLabels = 20;
constexpr uint32_t kVocabulary = 3'000;

const char* const kTemplates[] = {
    "U00=[-2,0]", "U01=[-1,0]", "U02=[0,0]",        "U03=[1,0]",       "U04=[2,0]",
    "U05=[-1,0]/[0,0]", "U06=[0,0]/[1,0]", "U07=[0,1]", "U08=[-1,1]/[0,1]", "U09=[0,1]/[1,1]",
};

struct bench_input {
  std::vector<crf_token_table*> tables;  // word and second column
  crf_model* model = nullptr;

  bench_input() {
    std::mt19937_64 rng(47);
    std::uniform_real_distribution<double> unit(0.0, 1.0), weight(-1.0, 1.0);
    // Training-mode extraction over the labelled tables gives the attribute
    // dictionary, the labels and every token's attributes.
    crf_feature_extractor* x = new_crf_feature_extractor(CRF_TRAINING);
    std::string lines;
    for (const char* t : kTemplates) lines += std::string(t) + "\n";
    FILE* tf = fmemopen((void*)lines.data(), lines.size(), "r");
    parse_crf_templates(x, tf, nullptr);
    fclose(tf);
    scratch_pool* pool = new_scratch_pool();
    crf_sequence* s = new_crf_sequence(0, 0);
    std::vector<std::vector<uint32_t>> token_attributes;  // per token: label, then attribute ids
    std::vector<std::vector<bool>> seen;  // per attribute: the labels it was seen with

    for (uint32_t q = 0; q < kSequences; q++) {
      crf_token_table* labelled = new_crf_token_table(kTokens, 3);
      crf_token_table* plain = new_crf_token_table(kTokens, 2);
      for (uint32_t t = 0; t < kTokens; t++) {
        uint32_t word = (uint32_t)(kVocabulary * unit(rng) * unit(rng));
        uint32_t label = unit(rng) < 0.8 ? word % kLabels : (uint32_t)(rng() % kLabels);
        std::string w = "w" + std::to_string(word), p = "P" + std::to_string(word % 45);
        std::string l = "L" + std::to_string(label);
        set_cell_crf_token_table(labelled, t, 0, w.c_str());
        set_cell_crf_token_table(labelled, t, 1, p.c_str());
        set_cell_crf_token_table(labelled, t, 2, l.c_str());
        set_cell_crf_token_table(plain, t, 0, w.c_str());
        set_cell_crf_token_table(plain, t, 1, p.c_str());
      }
      crf_rows rows = {labelled->cells->rows, kTokens, 3};
      extract_crf_sequence(x, pool, &rows, s, CRF_TRAINING, nullptr);
      for (uint32_t t = 0; t < kTokens; t++) {
        const crf_item& item = s->items[t];
        token_attributes.push_back({item.label});
        for (uint32_t i = 0; i < item.attribute_count; i++) {
          uint32_t a = item.attributes[i].id;
          token_attributes.back().push_back(a);
          if (a >= seen.size()) seen.resize(a + 1, std::vector<bool>(kLabels));
          seen[a][item.label] = true;
        }
      }
      free_crf_token_table(labelled);
      tables.push_back(plain);
    }
    if (const char* path = getenv("CRF_BENCH_DATA")) write_data(path, x, token_attributes);

    const uint32_t L = x->label_count, A = x->attribute_count;
    model = new_crf_model();
    set_labels_crf_model(model, x->label_names, L);
    // As a trainer does: the dictionary copied into a table fitted to its count.
    hash_string* fitted = copy_hash_string(x->attributes);
    set_attributes_crf_model(model, fitted, A);
    free_hash_string(fitted);
    alloc_transitions_crf_model(model);
    // State features grouped by attribute, labels in order (as crfsuite numbers
    // its features), then the transitions.
    seen.resize(A, std::vector<bool>(kLabels));
    std::vector<std::vector<uint32_t>> by_attribute(A);
    uint32_t state_count = 0;
    for (uint32_t a = 0; a < A; a++)
      for (uint32_t l = 0; l < kLabels; l++)
        if (seen[a][l]) by_attribute[a].push_back(state_count++);
    alloc_features_crf_model(model, state_count + L * L + 2 * L);
    for (uint32_t a = 0; a < A; a++)
      for (uint32_t l = 0, k = 0; l < kLabels; l++)
        if (seen[a][l]) set_feature_crf_model(model, by_attribute[a][k++], CRF_STATE, a, l, 1, weight(rng));
    uint32_t f = state_count;
    for (uint32_t i = 0; i < L; i++)
      for (uint32_t j = 0; j < L; j++) set_feature_crf_model(model, f++, CRF_TRANSITION, i, j, 1, weight(rng));
    for (uint32_t j = 0; j < L; j++) set_feature_crf_model(model, f++, CRF_START, L, j, 1, weight(rng));
    for (uint32_t j = 0; j < L; j++) set_feature_crf_model(model, f++, CRF_END, j, L, 1, weight(rng));
    alloc_attribute_index_crf_model(model, state_count);
    for (uint32_t a = 0; a < A; a++)
      set_attribute_features_crf_model(model, a, by_attribute[a].data(), (uint32_t)by_attribute[a].size());
    free_crf_sequence(s);
    release_scratch_pool(pool, 0);
    free_crf_feature_extractor(x);
  }

  // The peer's data file: per token the label name and the attribute texts.
  static void write_data(const char* path, crf_feature_extractor* x,
                         const std::vector<std::vector<uint32_t>>& token_attributes) {
    std::vector<std::string> texts(x->attribute_count);
    struct collect {
      static int32_t visit(const uint8_t* key, uint32_t length, uint32_t value, void* user) {
        auto* v = (std::vector<std::string>*)user;
        if (value < v->size()) (*v)[value].assign((const char*)key, length ? length - 1 : 0);
        return 1;
      }
    };
    foreach_hash_string(x->attributes, collect::visit, &texts);
    FILE* out = fopen(path, "w");
    if (!out) return;
    for (size_t i = 0; i < token_attributes.size(); i++) {
      const std::vector<uint32_t>& tok = token_attributes[i];
      fputs(get_d_strings(nullptr, x->label_names, tok[0]), out);
      for (size_t k = 1; k < tok.size(); k++) fprintf(out, "\t%s", texts[tok[k]].c_str());
      fputc('\n', out);
      if ((i + 1) % kTokens == 0) fputc('\n', out);
    }
    fclose(out);
  }
};

bench_input& input() {
  static bench_input in;
  return in;
}

void BM_TagCrf(benchmark::State& state) {
  bench_input& in = input();
  crf_workspace* ws = new_crf_workspace(in.model);
  std::string lines;
  for (const char* t : kTemplates) lines += std::string(t) + "\n";
  FILE* tf = fmemopen((void*)lines.data(), lines.size(), "r");
  parse_crf_templates(ws->extractor, tf, nullptr);
  fclose(tf);
  crf_tag_result* r = new_crf_tag_result(kTokens);
  uint64_t checksum = 0;
  for (auto _ : state) {
    for (crf_token_table* t : in.tables) {
      tag_crf(in.model, ws, t, nullptr, r);
      checksum += r->labels[0];
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed((int64_t)state.iterations() * kSequences * kTokens);
  free_array(r);
  free_crf_workspace(ws);
}
BENCHMARK(BM_TagCrf)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();

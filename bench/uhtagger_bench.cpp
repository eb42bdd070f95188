// tag_text_uhtagger with a kind-0 bundle over the Japanese sentences of
// manpages-ja, reading each item's tag and root, beside MeCab
// (mecab_sparse_tonode with mecab-ipadic-utf8, reading each node's part of
// speech and base form) on the same sentences, sentences per second.
//
// The bundle: the H tagger of the tagger tests' model over the Japanese
// multi-dictionary's lattice tokenizer, whose dictionary holds the distinct
// surfaces MeCab gives for those sentences with their counts as frequencies
// (as the multi-dictionary's own benchmark builds it), and a character map for
// UTF-8.
//
// Without MeCab (libmecab-dev, mecab-ipadic-utf8) or manpages-ja the
// benchmarks report that they were skipped.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#if __has_include(<mecab.h>) && defined(RVQB_HAVE_MECAB)
#include <mecab.h>
#define UHT_BENCH_MECAB 1
#endif

#include "cjk/chinese/c_mdic_kit.h"
#include "cjk/chinese/classifier_holder.h"
#include "cjk/euc_jp/euc_table.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/japanese/j_utkzo.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_items.h"
#include "cjk/universal_tagger/uhtagger_kit.h"
#include "automata/fsobject/fso_edit.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/utf8/utf8.h"

#include "ja_manpage_sentences.h"

namespace {

constexpr uint32_t UTF8 = 85;

std::u16string utf16_of(const std::string& s) {
  d_ustring* u = new_d_ustring(16);
  utf8_to_d_ustring(u, s.c_str());
  std::u16string r(u->units, u->units + u->length);
  free_d_ustring(u);
  return r;
}

// The lattice tokenizer over the surfaces with their counts.
u_tokenizer_o* lattice_tokenizer(const std::map<std::string, uint64_t>& counts) {
  fsobject* words = new_lattice_fso();
  words->setAlph(words, 0, nullptr);
  words->addState(words);
  std::string frequencies;
  std::vector<uint32_t> path;
  for (const auto& [surface, n] : counts) {
    std::u16string w = utf16_of(surface);
    if (w.empty()) continue;
    path.assign(w.begin(), w.end());
    path.push_back(QB_LIST_END);
    add_path_fso(words, 0, path.data(), 2);
    frequencies += surface + "," + std::to_string(n) + "\n";
  }
  ptr_array* entries = new_ptr_array(1);
  d_ustring* entry = new_d_ustring(10);
  append_chars_d_ustring(entry, "0;W");
  set_ptr_array(entries, 0, entry);
  FILE* empty = fmemopen((void*)"EOF", 3, "r");
  euc_table* euc = read_text_euc_table(empty);
  fclose(empty);
  j_mdic* d = new_j_mdic(words, entries, 1, euc);
  release_euc_table(euc);
  free_d_ustring(entry);
  free_array(entries);
  d->frequency = new_classifier_holder(c_mdic_kit::classifier_of(frequencies));
  if (d->frequency) d->frequency->ref_count++;
  d->sub_tokenizer = c_mdic_kit::gram_sub_tokenizer();
  if (d->sub_tokenizer) d->sub_tokenizer->ref_count++;
  u_tokenizer_o* t = new_from_j_mdic_u_tokenizer_o(d);
  release_j_mdic(d);  // the tokenizer holds it
  return t;
}

struct fixture {
  std::vector<std::string> sentences;
  uhtagger* bundle = nullptr;
  std::string missing;
};

fixture& data() {
  static fixture f = [] {
    fixture x;
#ifndef UHT_BENCH_MECAB
    x.missing = "MeCab (libmecab-dev, mecab-ipadic-utf8) is not installed";
    return x;
#else
    x.sentences = manpage_sentences();
    if (x.sentences.empty()) {
      x.missing = "manpages-ja is not installed";
      return x;
    }
    mecab_t* m = mecab_new2("");
    if (!m) {
      x.missing = "MeCab found no dictionary (mecab-ipadic-utf8)";
      return x;
    }
    std::map<std::string, uint64_t> counts;
    for (const std::string& s : x.sentences)
      for (const mecab_node_t* n = mecab_sparse_tonode(m, s.c_str()); n; n = n->next)
        if (n->stat == MECAB_NOR_NODE && n->length > 0) counts[std::string(n->surface, n->length)]++;
    mecab_destroy(m);
    u_tokenizer_o* t = lattice_tokenizer(counts);
    x.bundle = uhtagger_kit::kind0(uhtagger_kit::h_model(), t);  // the bundle takes its reference
    return x;
#endif
  }();
  return f;
}

void BM_tag_uhtagger(benchmark::State& state) {
  fixture& f = data();
  if (!f.missing.empty()) {
    state.SkipWithError(f.missing.c_str());
    return;
  }
  uhtagger_result* r = new_uhtagger_result(f.bundle);
  uhtagger_context* c = new_uhtagger_context();
  size_t items = 0, bytes = 0;
  for (auto _ : state)
    for (const std::string& s : f.sentences) {
      uint32_t n = tag_text_uhtagger(r, s.c_str(), UTF8, f.bundle, c);
      for (uint32_t i = 0; i < n; i++) {
        const char* tag = get_tag_uhtagger_result(r, i);
        const char* root = get_root_uhtagger_result(r, i);
        bytes += (tag ? strlen(tag) : 0) + (root ? strlen(root) : 0);
      }
      items += n;
    }
  free_uhtagger_context(c, 0);
  free_uhtagger_result(r, 0);
  benchmark::DoNotOptimize(items);
  benchmark::DoNotOptimize(bytes);
  state.counters["items/sentence"] = (double)items / ((double)f.sentences.size() * (double)state.iterations());
  state.SetItemsProcessed((int64_t)(f.sentences.size() * state.iterations()));
  state.counters["sentences/s"] =
      benchmark::Counter((double)f.sentences.size() * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_mecab_sparse_tonode(benchmark::State& state) {
  fixture& f = data();
  if (!f.missing.empty()) {
    state.SkipWithError(f.missing.c_str());
    return;
  }
#ifdef UHT_BENCH_MECAB
  mecab_t* m = mecab_new2("");
  size_t nodes = 0, bytes = 0;
  for (auto _ : state)
    for (const std::string& s : f.sentences)
      for (const mecab_node_t* n = mecab_sparse_tonode(m, s.c_str()); n; n = n->next) {
        if (n->stat != MECAB_NOR_NODE && n->stat != MECAB_UNK_NODE) continue;
        // The part of speech is the first field of the feature, the base form the seventh.
        const char* feature = n->feature ? n->feature : "";
        const char* comma = strchr(feature, ',');
        size_t tag = comma ? (size_t)(comma - feature) : strlen(feature);
        const char* field = feature;
        for (int k = 0; k < 6 && field; k++) {
          field = strchr(field, ',');
          if (field) field++;
        }
        const char* end = field ? strchr(field, ',') : nullptr;
        bytes += tag + (field ? (end ? (size_t)(end - field) : strlen(field)) : 0);
        nodes++;
      }
  mecab_destroy(m);
  benchmark::DoNotOptimize(nodes);
  benchmark::DoNotOptimize(bytes);
  state.counters["items/sentence"] = (double)nodes / ((double)f.sentences.size() * (double)state.iterations());
  state.SetItemsProcessed((int64_t)(f.sentences.size() * state.iterations()));
  state.counters["sentences/s"] =
      benchmark::Counter((double)f.sentences.size() * (double)state.iterations(), benchmark::Counter::kIsRate);
#endif
}

}  // namespace

BENCHMARK(BM_tag_uhtagger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_mecab_sparse_tonode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

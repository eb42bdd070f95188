// Query correction of 10,000 seeded queries of 2 to 5 wamerican words, 30% of
// the words misspelled by one edit: correct_query_speller end to end (context
// selection, correction, every span's first suggestion read back) with a
// query speller whose configuration holds a speller line and a rule speller
// line, both over a speller of the whole list (one phase: insert, delete,
// replace and transpose 1, threshold 1, top 5), beside hunspell's
// Hunspell::spell then Hunspell::suggest for each token it rejects, on the
// same list as a .dic with an empty .aff, over the first 1,000 of the same
// queries (about 33 ms a query: all 10,000 took five minutes). Microseconds
// per query and the 99th percentile. In the same run: mapping a ".sqs" image of a query speller
// around the rule speller, beside load_query_speller of a stored query
// speller holding the same speller as its bundle.
#include <benchmark/benchmark.h>
#include <hunspell.hxx>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "termlookup/classifier/classifier.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "spelling/query_speller/query_speller.h"
#include "spelling/query_speller/query_speller_context.h"
#include "spelling/query_speller/query_speller_kit.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/rspeller/rspeller_kit.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "base/dstring/d_string.h"
#include "spell_kit/spell_kit.h"
#include "speller_bench_kit.h"

#include "speller_bench_words.h"

namespace {

const char* WORDS = "/usr/share/dict/american-english";
constexpr size_t QUERIES = 10000;
constexpr size_t PEER_QUERIES = 1000;  // a prefix of the seeded queries
constexpr uint32_t TOP = 5;

struct query {
  std::string text;
  std::vector<std::string> typed;
};

struct fixture {
  std::string dir, dic_path, aff_path, config, stored, image;
  std::vector<query> queries;
  query_speller* qs = nullptr;
  bool ready = false;
};

std::vector<query> make_queries(const std::vector<std::string>& words) {
  std::mt19937 rng(20261216);
  std::vector<query> out;
  while (out.size() < QUERIES) {
    query q;
    size_t n = 2 + rng() % 4;
    while (q.typed.size() < n) {
      const std::string& src = words[rng() % words.size()];
      if (!lower_word(src)) continue;
      std::string w = rng() % 10 < 3 ? misspell(src, rng) : src;
      q.typed.push_back(w);
      q.text += (q.text.empty() ? "" : " ") + w;
    }
    out.push_back(q);
  }
  return out;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The stored form of a speller of the whole list, in the benchmark's phase.
std::vector<uint8_t> speller_bytes(const std::vector<std::string>& words) {
  speller* kit = unit_cost_kit_speller(words);
  if (!kit) return {};
  kit->context_required = 0;
  kit->context->uses_ignore = 0;
  kit->context->max_suggestions = TOP;
  kit->context->global_threshold = 1000;
  std::vector<uint8_t> bytes = spell_kit::speller_bytes(kit);
  spell_kit::free_kit_speller(kit);
  return bytes;
}

classifier* listed(const std::string& dir, const char* name, const std::string& lines) {
  std::string path = dir + "/" + name;
  write_file(path, lines);
  set_verbose_huf_hash_string(0);
  return scan_info_in_filename_for_string(path.c_str(), '/', ',', 1);
}

fixture& data() {
  static fixture f = [] {
    fixture x;
    std::vector<std::string> words = word_list();
    if (words.empty()) return x;
    char t[] = "/tmp/query_speller_benchXXXXXX";
    if (!mkdtemp(t)) return x;
    x.dir = t;
    x.dic_path = x.dir + "/words.dic";
    x.aff_path = x.dir + "/words.aff";
    write_file(x.aff_path, "");
    std::string dic = std::to_string(words.size()) + "\n";
    for (const std::string& w : words) dic += w + "\n";
    write_file(x.dic_path, dic);
    x.queries = make_queries(words);

    std::vector<uint8_t> sp = speller_bytes(words);
    if (sp.empty()) return x;
    // The speller line's bundle file.
    std::vector<uint8_t> bundle;
    spell_kit::append_words(bundle, {1, THREAD_SPELLER_TAG});
    qs_kit::append(bundle, thread_kit::bundle_stored(sp, {}));
    write_file(x.dir + "/words.tsb", std::string(bundle.begin(), bundle.end()));
    // The rule speller line's stored rule speller.
    speller* live_sp = spell_kit::read_bytes_with(sp, [](FILE* f) { return read_speller(f); });
    if (!live_sp) return x;
    rspeller* rs = (rspeller*)calloc(1, sizeof(rspeller));  // freed below, member by member
    rs->encoding = 3;
    rs->speller = new_thread_speller(live_sp, nullptr);
    rs->speller->ref_count++;
    rs->variations = listed(x.dir, "var.txt", "colour,color\n");
    rs->simple_freq = listed(x.dir, "freq.txt", "the,100\n");
    rs->compound_freq = listed(x.dir, "comp.txt", "york,new/_x;120:\n");
    std::vector<uint8_t> rs_bytes = spell_kit::written_bytes([&](FILE* f) { rspeller_kit::write_stored(f, rs); });
    write_file(x.dir + "/words.rs", rspeller_kit::file_bytes(rs_bytes));
    // The image of a query speller around the rule speller.
    rspeller_kit::imageable_tokenizers(rs->speller->sp);
    spell_kit::image_out out(sp.size() * 8 + (64u << 20));
    if (!qs_kit::image(out, rs, 2)) return x;
    x.image = x.dir + "/words.sqs";
    write_file(x.image, std::string((const char*)out.base(), out.used));
    free_thread_speller(rs->speller, 0);
    for (classifier* c : {rs->variations, rs->simple_freq, rs->compound_freq}) release_classifier(c, 0);
    free(rs);
    // The stored query speller holding the speller as its bundle.
    qs_kit::form_spec form;
    x.stored = x.dir + "/words.qs";
    std::vector<uint8_t> base = qs_kit::stored(form);
    write_file(x.dir + "/base.qs", qs_kit::file_bytes(base));
    std::vector<uint8_t> full;
    spell_kit::append_words(full, {QUERY_SPELLER_TAG, QUERY_SPELLER_VERSION, 0, 3, 99, 2, 1});
    std::string model = lid_model::stored(lid_model::compose(qs_kit::model_words()));
    full.insert(full.end(), model.begin(), model.end());
    qs_kit::append(full, thread_kit::bundle_stored(sp, {}));
    spell_kit::append_words(full, {0, 2, 0});
    qs_kit::append(full, qs_kit::tokenizer_bytes());
    qs_kit::append(full, qs_kit::tokenizer_bytes());
    qs_kit::append(full, qs_kit::case_bytes());
    spell_kit::append_words(full, {0});
    write_file(x.stored, qs_kit::file_bytes(full));

    x.config = x.dir + "/qs.cfg";
    write_file(x.config, "BINDATA=base.qs\nen: words.tsb\nfr: words.rs\n");
    x.qs = load_txt_query_speller(x.config.c_str());
    x.ready = x.qs != nullptr;
    return x;
  }();
  return f;
}

void report(benchmark::State& state, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  double total = 0;
  for (double u : us) total += u;
  state.counters["us_per_query"] = us.empty() ? 0 : total / (double)us.size();
  state.counters["p99_us"] = us.empty() ? 0 : us[us.size() * 99 / 100];
  state.SetIterationTime(total / 1e6);
  state.SetItemsProcessed((int64_t)us.size());
}

// The index's walk: select the name, correct, read every span's first suggestion.
void run_queries(benchmark::State& state, const char* name) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list or no query speller");
    return;
  }
  query_speller_context* c = new_context_query_speller(f.qs);
  query_speller_search_context* s = new_query_speller_search_context(f.qs);
  query_speller_buffers* b = new_query_speller_buffers();
  d_string* out = new_d_string(64);
  std::vector<double> us;
  uint64_t spans = 0;
  for (auto _ : state) {
    us.clear();
    for (const query& q : f.queries) {
      auto t0 = std::chrono::steady_clock::now();
      select_language_query_speller_context(c, name, f.qs);
      uint32_t n = correct_query_speller(b, q.text.c_str(), f.qs, c, s);
      for (uint32_t k = 0; k < n; k++) get_suggestion_query_speller(out, k, 0, b);
      auto t1 = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      spans += n;
    }
  }
  state.counters["spans"] = (double)spans;
  free_d_string(out);
  free_query_speller_buffers(b, 0);
  free_query_speller_search_context(s, 0);
  free_query_speller_context(c, 0);
  report(state, us);
}

void BM_correct_query_speller_bundle(benchmark::State& state) { run_queries(state, "en"); }
void BM_correct_query_speller_rule(benchmark::State& state) { run_queries(state, "fr"); }

void BM_hunspell_spell_suggest(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list");
    return;
  }
  Hunspell h(f.aff_path.c_str(), f.dic_path.c_str());
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (size_t i = 0; i < f.queries.size() && i < PEER_QUERIES; i++) {
      const query& q = f.queries[i];
      auto t0 = std::chrono::steady_clock::now();
      for (const std::string& w : q.typed) {
        if (h.spell(w)) continue;
        std::vector<std::string> s = h.suggest(w);
        benchmark::DoNotOptimize(s);
      }
      auto t1 = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }
  report(state, us);
}

void BM_map_query_speller_image(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no image");
    return;
  }
  for (auto _ : state) {
    query_speller* qs = get_mmap_query_speller_with_plmr(f.image.c_str());
    if (!qs) state.SkipWithError("image refused");
    free_query_speller(qs, -1);
  }
}

void BM_load_query_speller(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no stored form");
    return;
  }
  for (auto _ : state) {
    query_speller* qs = load_query_speller(f.stored.c_str());
    if (!qs) state.SkipWithError("stored form refused");
    free_query_speller(qs, 0);
  }
}

}  // namespace

BENCHMARK(BM_correct_query_speller_bundle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_correct_query_speller_rule)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_hunspell_spell_suggest)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_map_query_speller_image)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_load_query_speller)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();

// Rule speller correction of 10,000 seeded queries of 2 to 5 wamerican words,
// 30% of the words misspelled by one edit: correct_text_rspeller with a rule
// speller around a speller of the whole list (one phase: insert, delete,
// replace and transpose 1, threshold 1, top 5), simple frequencies for every
// word from a generated list and 300 predefined corrections, beside
// hunspell's Hunspell::spell then Hunspell::suggest for each token it
// rejects, on the same list as a .dic with an empty .aff, over the first 1,000
// of the same queries (about 29 ms a query: all 10,000 took five minutes).
// Microseconds per query and the 99th percentile, with the share of the
// misspelled words whose source is the first alternative.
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
#include "spelling/rspeller/rspeller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/bitset/d_strings_2d.h"
#include "spell_kit/spell_kit.h"
#include "speller_bench_kit.h"

#include "speller_bench_words.h"

namespace {

const char* WORDS = "/usr/share/dict/american-english";
constexpr size_t QUERIES = 10000;
constexpr size_t PEER_QUERIES = 1000;  // a prefix of the seeded queries
constexpr uint32_t TOP = 5;
constexpr size_t PREDEFINED = 300;

// typed and source run in parallel: typed[i] is the word as it stands in text, source[i] the list
// word it was made from. text joins typed with single blanks, so a token index counted over text
// can serve as an index into both vectors.
struct query {
  std::string text;
  std::vector<std::string> typed, source;
};

// ready stays false on each early return of the setup, even when rs is already allocated, so a
// benchmark must test ready and not rs.
struct fixture {
  std::string dic_path, aff_path;
  std::vector<query> queries;
  size_t misspelled = 0;
  rspeller* rs = nullptr;
  bool ready = false;
};

// Each query gets 2 + (0 to 3) words. Rejected words do not count towards n, so the list must hold
// at least one word that lower_word accepts or the loop never ends. Word choice and misspelling
// draw from one generator, so an added draw changes every later query.
std::vector<query> make_queries(const std::vector<std::string>& words, size_t* misspelled) {
  std::mt19937 rng(20261215);
  std::vector<query> out;
  while (out.size() < QUERIES) {
    query q;
    size_t n = 2 + rng() % 4;
    while (q.source.size() < n) {
      const std::string& src = words[rng() % words.size()];
      if (!lower_word(src)) continue;
      std::string w = rng() % 10 < 3 ? misspell(src, rng) : src;
      // Counted by comparison, so a word that came back from misspell unchanged is not taken for
      // an error.
      if (w != src) (*misspelled)++;
      q.source.push_back(src);
      q.typed.push_back(w);
      q.text += (q.text.empty() ? "" : " ") + w;
    }
    out.push_back(q);
  }
  return out;
}

// Runs the setup once, at the first call, and hands the same object to both benchmarks, whose
// clocks start later.
fixture& data() {
  static fixture f = [] {
    fixture x;
    std::vector<std::string> words = word_list();
    if (words.empty()) return x;
    // A writable array, because mkdtemp replaces the X characters in place.
    char t[] = "/tmp/rspeller_benchXXXXXX";
    if (!mkdtemp(t)) return x;
    std::string dir = t;
    x.dic_path = dir + "/words.dic";
    x.aff_path = dir + "/words.aff";
    std::ofstream(x.aff_path) << "";
    std::ofstream dic(x.dic_path);
    // A .dic file opens with its word count.
    dic << words.size() << "\n";
    for (const std::string& w : words) dic << w << "\n";
    dic.close();
    x.queries = make_queries(words, &x.misspelled);

    // Frequencies: a Zipf-like rank over a seeded shuffle of the list.
    std::mt19937 rng(7);
    std::vector<std::string> ranked = words;
    std::shuffle(ranked.begin(), ranked.end(), rng);
    std::string freq_path = dir + "/freq.txt", predefined_path = dir + "/predefined.txt";
    std::ofstream freq(freq_path);
    // The integer division gives rank 0 the frequency 100001, rank 1 50001 and rank 99 1001; from
    // rank 100000 on it is 1, never 0. Words with a comma are left out because the comma separates
    // the two fields.
    for (size_t r = 0; r < ranked.size(); r++)
      if (ranked[r].find(',') == std::string::npos) freq << ranked[r] << "," << 1 + 100000 / (r + 1) << "\n";
    // The stream is still in scope when the file is read below, so it must be closed here to flush
    // its last lines.
    freq.close();
    std::ofstream predefined(predefined_path);
    // Walks from the most frequent word down; made counts the lines written, k also the words
    // skipped, so a short list ends the loop with fewer than PREDEFINED lines.
    for (size_t k = 0, made = 0; made < PREDEFINED && k < ranked.size(); k++) {
      if (!lower_word(ranked[k])) continue;
      predefined << misspell(ranked[k], rng) << "," << ranked[k] << "\n";
      made++;
    }
    predefined.close();

    speller* kit = unit_cost_kit_speller(words);
    if (!kit) return x;
    kit->context_required = 0;
    kit->context->uses_ignore = 0;
    kit->context->max_suggestions = TOP;
    kit->context->global_threshold = 1000;
    // The context settings must be in place before this call: sp is read back from these bytes,
    // and kit is freed straight after.
    std::vector<uint8_t> bytes = spell_kit::speller_bytes(kit);
    spell_kit::free_kit_speller(kit);
    speller* sp = spell_kit::read_bytes_with(bytes, [](FILE* f) { return read_speller(f); });
    if (!sp) return x;
    thread_speller* ts = new_thread_speller(sp, nullptr);
    x.rs = (rspeller*)calloc(1, sizeof(rspeller));  // never released: lives as long as the program
    if (!ts || !x.rs) return x;
    x.rs->encoding = 3;
    x.rs->speller = ts;
    // Counts the reference that rs now holds.
    ts->ref_count++;
    set_verbose_huf_hash_string(0);
    x.rs->simple_freq = scan_info_in_filename_for_string(freq_path.c_str(), '/', ',', 1);
    // rs->speller points to this same ts, so the table set here is reached through rs too.
    ts->corrections = scan_info_in_filename_for_string(predefined_path.c_str(), '/', ',', 1);
    x.ready = x.rs->simple_freq && ts->corrections;
    return x;
  }();
  return f;
}

// Misspelled words among the first n queries.
size_t misspelled_in(const fixture& f, size_t n) {
  size_t m = 0;
  for (size_t i = 0; i < n && i < f.queries.size(); i++)
    for (size_t k = 0; k < f.queries[i].typed.size(); k++) m += f.queries[i].typed[k] != f.queries[i].source[k];
  return m;
}

// Expects one time per query from a single pass, in microseconds, with the queries taken from the
// front of f.queries: us.size() also tells how many queries the misspelled words are counted over.
// Sorts us in place.
void report(benchmark::State& state, std::vector<double>& us, size_t first_right, const fixture& f) {
  std::sort(us.begin(), us.end());
  double total = 0;
  for (double u : us) total += u;
  state.counters["us_per_query"] = us.empty() ? 0 : total / (double)us.size();
  // With 10,000 times this is index 9900, with 1,000 index 990; the index stays below the size for
  // any non-empty vector.
  state.counters["p99_us"] = us.empty() ? 0 : us[us.size() * 99 / 100];
  size_t misspelled = misspelled_in(f, us.size());
  state.counters["first_right"] = misspelled ? (double)first_right / (double)misspelled : 0;
  // The library takes seconds here.
  state.SetIterationTime(total / 1e6);
  state.SetItemsProcessed((int64_t)us.size());
}

void BM_correct_text_rspeller(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list or no rule speller");
    return;
  }
  rspeller_state* st = new_rspeller_state();
  rspeller_scratch* sc = new_rspeller_scratch();
  rspeller_options options{0, 0, 2, 0, 0, 0};
  std::vector<double> us;
  size_t first_right = 0;
  for (auto _ : state) {
    us.clear();
    first_right = 0;
    for (const query& q : f.queries) {
      // The clock covers the correction call alone; the scoring below stays outside it.
      auto t0 = std::chrono::steady_clock::now();
      correct_text_rspeller(st, q.text.c_str(), f.rs, &options, sc);
      auto t1 = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      for (uint32_t g = 0; g < st->group_count; g++) {
        // The first token of group g is at 2 * g, so group 1 reads index 2. A negative value would
        // turn into a huge unsigned one and fail the range test below.
        uint32_t token = (uint32_t)get_int_array(st->group_token_span, 2 * g);
        const char* best = get_d_strings_2d(st->alt_text, g, 0);
        // Only words that were really misspelled score, so a change to a correct word earns
        // nothing. best is tested before the comparison because a std::string must not be compared
        // with a null pointer.
        if (token < q.source.size() && q.typed[token] != q.source[token] && best && q.source[token] == best)
          first_right++;
      }
    }
  }
  free_rspeller_state(st, 0);
  free_rspeller_scratch(sc, 0);
  report(state, us, first_right, f);
}

void BM_hunspell_spell_suggest(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list");
    return;
  }
  // Loads both files before any clock starts; the affix path comes first.
  Hunspell h(f.aff_path.c_str(), f.dic_path.c_str());
  std::vector<double> us;
  size_t first_right = 0;
  for (auto _ : state) {
    us.clear();
    first_right = 0;
    for (size_t k = 0; k < f.queries.size() && k < PEER_QUERIES; k++) {
      const query& q = f.queries[k];
      auto t0 = std::chrono::steady_clock::now();
      size_t right = 0;
      for (size_t i = 0; i < q.typed.size(); i++) {
        // A misspelling that happens to be another word of the list is accepted here and gets no
        // suggestion, so it lowers first_right.
        if (h.spell(q.typed[i])) continue;
        std::vector<std::string> s = h.suggest(q.typed[i]);
        if (!s.empty() && s[0] == q.source[i] && q.typed[i] != q.source[i]) right++;
      }
      auto t1 = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      first_right += right;
    }
  }
  report(state, us, first_right, f);
}

}  // namespace

// One iteration, because report sets the time once, after the loop, from the last pass; further
// passes would be counted without their time.
BENCHMARK(BM_correct_text_rspeller)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_hunspell_spell_suggest)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK_MAIN();

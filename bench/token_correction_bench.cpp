// Token correction of 10,000 seeded queries of 2 to 5 wamerican words, 30% of
// the words misspelled by one edit: correct_tokens_thread_speller on a bundle
// of a speller of the whole list (one phase: insert, delete, replace and
// transpose 1, identity 0, threshold 1, no phonetics, top 5) beside hunspell's
// Hunspell::spell then Hunspell::suggest for each token it rejects, on the
// same list as a .dic with an empty .aff, over the first 1,000 of the same
// queries (about 30 ms a query). Queries per second, with the share of the
// misspelled words whose source is the first alternative.
#include <benchmark/benchmark.h>
#include <hunspell.hxx>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "automata/fsobject/fso_scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "spell_kit/spell_kit.h"
#include "speller_bench_kit.h"

#include "speller_bench_words.h"

namespace {

const char* WORDS = "/usr/share/dict/american-english";
constexpr size_t QUERIES = 10000;
constexpr size_t PEER_QUERIES = 1000;  // hunspell takes the first 1,000
constexpr uint32_t TOP = 5;

// The two vectors run in parallel: typed[i] equals source[i] unless the word was misspelled. The
// text is the typed words joined by single blanks, so token i of the text should be typed[i].
struct query {
  std::string text;
  std::vector<std::string> typed, source;  // per word
};

// ready is set last, once the bundle exists; an early return in data() leaves it false and both
// benchmarks skip.
struct fixture {
  std::string dic_path, aff_path;
  std::vector<query> queries;
  size_t misspelled = 0;
  thread_speller* bundle = nullptr;
  bool ready = false;
};

// The total of misspelled words is added to the caller's counter, which must start at zero.
std::vector<query> make_queries(const std::vector<std::string>& words, size_t* misspelled) {
  std::mt19937 rng(20261215);
  const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  std::vector<query> out;
  while (out.size() < QUERIES) {
    query q;
    // Gives 2 to 5 words. A draw that lower_word turns down is repeated, so the query still
    // reaches its n words.
    size_t n = 2 + rng() % 4;
    while (q.source.size() < n) {
      const std::string& src = words[rng() % words.size()];
      if (!lower_word(src)) continue;
      std::string w = src;
      if (rng() % 10 < 3) {
        // The position runs from 1 to the last letter, which requires words of at least two
        // letters. For "house" and position 2, deletion gives "hose" and transposition "huose".
        // The first letter can change only by transposition at position 1.
        size_t at = 1 + rng() % (w.size() - 1);
        switch (rng() % 4) {
          case 0: w.erase(at, 1); break;
          case 1: w.insert(at, 1, letters[rng() % 26]); break;
          case 2: w[at] = letters[rng() % 26]; break;
          default: std::swap(w[at - 1], w[at]); break;
        }
      }
      // Compared after the edit, because an edit may change nothing: replacing a letter with
      // itself, or swapping the two t's of "letter", leaves a correct word that must not count.
      if (w != src) (*misspelled)++;
      q.source.push_back(src);
      q.typed.push_back(w);
      q.text += (q.text.empty() ? "" : " ") + w;
    }
    out.push_back(q);
  }
  return out;
}

// Writes hunspell's files and builds the speller bundle from one word list, so both sides know the
// same words. It runs once, on the first call, and the result lives until the process ends.
fixture& data() {
  static fixture f = [] {
    fixture x;
    std::vector<std::string> words = word_list();
    if (words.empty()) return x;
    char t[] = "/tmp/token_correction_benchXXXXXX";
    if (!mkdtemp(t)) return x;
    std::string dir = t;
    x.dic_path = dir + "/words.dic";
    x.aff_path = dir + "/words.aff";
    std::ofstream(x.aff_path) << "";
    std::ofstream dic(x.dic_path);
    // The .dic format begins with a line giving the number of entries.
    dic << words.size() << "\n";
    for (const std::string& w : words) dic << w << "\n";
    dic.close();
    x.queries = make_queries(words, &x.misspelled);

    speller* kit = unit_cost_kit_speller(words);
    if (!kit) return x;
    // These settings must be made before speller_bytes, since the bundle uses the speller read
    // back from those bytes and not this one.
    kit->context_required = 0;
    kit->context->uses_ignore = 0;
    kit->context->max_suggestions = TOP;
    kit->context->global_threshold = 1000;
    std::vector<uint8_t> bytes = spell_kit::speller_bytes(kit);
    // The kit speller can go now, as the bytes are a separate copy held in the vector.
    spell_kit::free_kit_speller(kit);
    speller* sp = spell_kit::read_bytes_with(bytes, [](FILE* f) { return read_speller(f); });
    if (!sp) return x;
    x.bundle = new_thread_speller(sp, nullptr);
    x.ready = x.bundle != nullptr;
    return x;
  }();
  return f;
}

void BM_correct_tokens_rvqb(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list or no bundle");
    return;
  }
  // The arrays, pool and work area are created once and reused for the whole run, so their setup
  // stays out of the timing.
  int_array *token_spans = new_int_array(16), *byte_spans = new_int_array(16), *counts = new_int_array(8),
            *firsts = new_int_array(8), *offsets = new_int_array(64);
  d_string* texts = new_d_string(256);
  fso_scratch_pool* pool = new_fso_scratch_pool();
  thread_speller_work* work = new_thread_speller_work();
  tokenizer_o* tokenizer = spell_kit::kit_tokenizer("[a-z]");
  token_list* tokens = new_token_list();
  // A query with its terminating zero must fit in these 256 bytes; the copy below doesn't check
  // the length.
  std::vector<char> text(256);
  size_t first_right = 0;
  for (auto _ : state) {
    // Each pass counts afresh, since f.misspelled, the divisor at the end, covers a single pass.
    first_right = 0;
    for (const query& q : f.queries) {
      std::copy(q.text.begin(), q.text.end(), text.begin());
      // The buffer still holds the previous query, so without this zero a shorter one would keep
      // the tail of a longer one.
      text[q.text.size()] = 0;
      fill_token_list(tokens, text.data(), tokenizer);
      uint32_t n = correct_tokens_thread_speller(token_spans, byte_spans, counts, firsts, offsets, texts, nullptr,
                                                 tokens, text.data(), f.bundle, 2, 0, 0, pool, work, nullptr);
      for (uint32_t c = 0; c < n; c++) {
        // Spans are stored as pairs, so entry 2 * c is the first token of correction c.
        uint32_t token = (uint32_t)get_int_array(token_spans, 2 * c);
        // A hit needs a word that was really misspelled and a first alternative equal to its
        // source. firsts gives the index of the first alternative in offsets, and offsets its
        // place in texts: with firsts[c] = 5 and offsets[5] = 40, the compared string starts at
        // buf + 40.
        if (token < q.source.size() && q.typed[token] != q.source[token] &&
            q.source[token] == texts->buf + get_int_array(offsets, (uint32_t)get_int_array(firsts, c)))
          first_right++;
      }
    }
  }
  // Freeing the list takes the tokenizer as an argument, so the tokenizer has to be freed after
  // it.
  free_token_list(tokens, tokenizer, 0);
  free_tokenizer_o(tokenizer, 0);
  free_thread_speller_work(work, 0);
  release_fso_scratch_pool(pool, 0);
  free_d_string(texts);
  for (int_array* a : {token_spans, byte_spans, counts, firsts, offsets}) free_array(a);
  state.SetItemsProcessed((int64_t)(state.iterations() * f.queries.size()));
  state.counters["first_right"] = (double)first_right / (double)f.misspelled;
}

void BM_correct_tokens_hunspell(benchmark::State& state) {
  fixture& f = data();
  if (!f.ready) {
    state.SkipWithError("no word list");
    return;
  }
  Hunspell h(f.aff_path.c_str(), f.dic_path.c_str());
  // The misspelled words are counted again here because f.misspelled covers the full set of
  // queries, while this side runs on the first n.
  size_t first_right = 0, misspelled = 0, n = std::min(f.queries.size(), PEER_QUERIES);
  for (size_t k = 0; k < n; k++)
    for (size_t i = 0; i < f.queries[k].typed.size(); i++) misspelled += f.queries[k].typed[i] != f.queries[k].source[i];
  for (auto _ : state) {
    first_right = 0;
    for (size_t k = 0; k < n; k++) {
      const query& q = f.queries[k];
      for (size_t i = 0; i < q.typed.size(); i++) {
        // A misspelling that happens to be another listed word is accepted here and gets no
        // suggestions, yet it stays in the divisor and so lowers the share.
        if (h.spell(q.typed[i])) continue;
        std::vector<std::string> s = h.suggest(q.typed[i]);
        if (!s.empty() && s[0] == q.source[i] && q.typed[i] != q.source[i]) first_right++;
      }
    }
  }
  // Items are queries on both sides, so the rates compare directly although this side runs fewer
  // of them.
  state.SetItemsProcessed((int64_t)(state.iterations() * n));
  state.counters["first_right"] = misspelled ? (double)first_right / (double)misspelled : 0;
}

}  // namespace

BENCHMARK(BM_correct_tokens_rvqb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_correct_tokens_hunspell)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();

// Weighted categorization: a categorizer of 10,000 weighted single-word terms
// over 50 categories (built with build_wcat from generated files), run with
// categorize_wcat over 10,000 generated documents of mixed case, beside
// vectorscan's literal matching (hs_compile_lit_multi, block mode) of the same
// terms, blank-delimited, over the same texts folded to lower case, followed by
// the same score sums and threshold crossings. The categories reported are
// checked equal once. A second pair of numbers measures term expansion of a
// language package (no peer): expand_term_language_pkg terms per second.
#include <benchmark/benchmark.h>
#include <hs/hs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "patterns/fpat/fpat.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "extract/language_pkg/language_pkg.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/weighted/wcat.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t TERMS = 10000;
constexpr uint32_t CATEGORIES = 50;
constexpr uint32_t DOCUMENTS = 10000;
constexpr uint32_t WORDS_PER_DOCUMENT = 80;
// Words of the documents: the terms and as many words that are none.
constexpr uint32_t VOCABULARY = 2 * TERMS;

// A category occurs at most once per term, and each term has one to three cells.
struct term_weights {
  std::vector<std::pair<uint32_t, float>> cells;  // (category, weight)
};

// weights[i] belongs to words[i] for i below TERMS; the later words carry no weight and only fill
// the documents. The one scratch serves every scan, so scans must not run at the same time.
struct data {
  std::vector<std::string> words;  // lower case; the first TERMS are terms
  std::vector<term_weights> weights;
  std::vector<float> thresholds;
  std::vector<std::string> documents;
  wcat* w = nullptr;
  hs_database_t* database = nullptr;
  hs_scratch_t* scratch = nullptr;
};

// The length is drawn once, in the loop's initializer. Only the letters a-z occur, so a word stays
// within the tokenizer's character set and can be capitalized by subtracting 32.
std::string random_word(std::mt19937& random) {
  std::uniform_int_distribution<int> length(4, 9), letter(0, 25);
  std::string w;
  for (int i = length(random); i > 0; i--) w += (char)('a' + letter(random));
  return w;
}

// Everything is drawn from one seeded generator in a fixed order, so adding, dropping or moving a
// draw changes all the data after it. The object is built on the first call and kept until the
// process ends.
data& bench_data() {
  static data* d = [] {
    data* d = new data;
    std::mt19937 random(71);
    std::vector<std::string> seen;
    while (d->words.size() < VOCABULARY) {
      std::string w = random_word(random);
      bool repeated = false;
      // Compares with the last 64 words only, which keeps the loop cheap: with 100 words present
      // it starts at 36. Older repeats are left for the sort below.
      for (size_t i = d->words.size() >= 64 ? d->words.size() - 64 : 0; i < d->words.size(); i++)
        repeated = repeated || d->words[i] == w;
      if (!repeated) d->words.push_back(w);
    }
    // Distinct words: drop repeats found by a sort.
    std::vector<std::string> sorted = d->words;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Without the shuffle the terms would be the alphabetically first words. The list may now be
    // shorter than VOCABULARY, so the documents draw by its real size, and at least TERMS words
    // must remain.
    std::shuffle(sorted.begin(), sorted.end(), random);
    d->words = sorted;
    std::uniform_int_distribution<uint32_t> category(0, CATEGORIES - 1), count(1, 3);
    std::uniform_real_distribution<float> weight(0.1f, 2.0f), threshold(2.0f, 12.0f);
    d->weights.resize(TERMS);
    for (uint32_t t = 0; t < TERMS; t++)
      for (uint32_t k = count(random); k > 0; k--) {
        // One weight per (term, category): a repeated weight line replaces the earlier one.
        uint32_t c = category(random);
        bool repeated = false;
        for (const auto& cell : d->weights[t].cells) repeated = repeated || cell.first == c;
        // Drawn even when the category is a repeat, so the weight draws do not depend on that
        // outcome. The first weight of a category is the one kept.
        float v = weight(random);
        if (!repeated) d->weights[t].cells.push_back({c, v});
      }
    // Thresholds are above 0, the score every text starts from, so a category is reported only
    // after some term has matched.
    for (uint32_t c = 0; c < CATEGORIES; c++) d->thresholds.push_back(threshold(random));
    // Documents: words of the vocabulary, a third with a capital first letter.
    std::uniform_int_distribution<uint32_t> pick(0, (uint32_t)d->words.size() - 1), capital(0, 2);
    for (uint32_t i = 0; i < DOCUMENTS; i++) {
      std::string text;
      for (uint32_t k = 0; k < WORDS_PER_DOCUMENT; k++) {
        std::string w = d->words[pick(random)];
        // 0 is one of three equally likely values. w is a copy, so the vocabulary stays in lower
        // case: 'a' (97) becomes 'A' (65) in the document only.
        if (!capital(random)) w[0] = (char)(w[0] - 32);
        text += w;
        // Every 12th word ends a sentence: k = 11, 23, 35, 47, 59 and 71, six stops in 80 words.
        // Each word is followed by a blank or by a stop and a blank.
        text += k % 12 == 11 ? ". " : " ";
      }
      d->documents.push_back(text);
    }

    // The weight file: per category its threshold line, then its terms.
    char dir[] = "/tmp/rvqb_wcat_bench_XXXXXX";
    // mkdtemp writes the final name over the X's, so dir has to be a writable array.
    if (!mkdtemp(dir)) abort();
    std::string base = dir;
    std::string weights = base + "/weights.txt", tok = base + "/words.tok", cases = base + "/cases.txt";
    FILE* f = fopen(weights.c_str(), "w");
    for (uint32_t c = 0; c < CATEGORIES; c++) {
      // Nine significant digits bring a float back exactly, so both sides can work with the same
      // thresholds and weights. Categories are written in ascending order, and check_equal_once
      // compares the reported numbers directly with these indexes.
      fprintf(f, "__threshold,c%u:%.9g\n", c, d->thresholds[c]);
      for (uint32_t t = 0; t < TERMS; t++)
        for (const auto& [cat, w] : d->weights[t].cells)
          if (cat == c) fprintf(f, "%s,x:%.9g\n", d->words[t].c_str(), w);
    }
    fclose(f);
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
    save_tokenizer_o(tok.c_str(), t);
    free_tokenizer_o(t, 0);
    f = fopen(cases.c_str(), "w");
    fprintf(f, "CASE_STANDARD\n");
    // One pair per line, capital first, such as "Aa"; 32 is the ASCII distance between the two
    // cases.
    for (char c = 'A'; c <= 'Z'; c++) fprintf(f, "%c%c\n", c, c + 32);
    fprintf(f, "\n");
    fclose(f);
    // The three files are deleted right after this call, so they must be closed and complete
    // before it.
    d->w = build_wcat(weights.c_str(), tok.c_str(), cases.c_str(), nullptr);
    if (!d->w) abort();
    (void)!system(("rm -rf '" + base + "'").c_str());

    // The peer: each term between blanks.
    std::vector<std::string> literals;
    // The blanks restrict a term to whole words: "rain" is not found in "train". All literals are
    // in place before their pointers are taken below, since growth of the vector could move the
    // strings.
    for (uint32_t i = 0; i < TERMS; i++) literals.push_back(" " + d->words[i] + " ");
    std::vector<const char*> ptrs;
    std::vector<size_t> lengths;
    std::vector<unsigned> flags, ids;
    for (uint32_t i = 0; i < TERMS; i++) {
      ptrs.push_back(literals[i].c_str());
      lengths.push_back(literals[i].size());
      // No flags: matching is case-sensitive, which suits the folded text, and every occurrence is
      // reported, so a repeated term adds its weight each time.
      flags.push_back(0);
      // The id is the term's index, with which on_match looks up the weights.
      ids.push_back(i);
    }
    hs_compile_error_t* error = nullptr;
    // The scratch is sized for the compiled database, so it is allocated only once compilation has
    // succeeded.
    if (hs_compile_lit_multi(ptrs.data(), flags.data(), ids.data(), lengths.data(), TERMS, HS_MODE_BLOCK, nullptr,
                             &d->database, &error) != HS_SUCCESS ||
        hs_alloc_scratch(d->database, &d->scratch) != HS_SUCCESS)
      abort();
    return d;
  }();
  return *d;
}

// ---- rvqb

struct rvqb_run {
  mcat_result* result;
  mcat_engine* engine;
  wcat_work* work;
  rvqb_run() {
    // Zeroed memory leaves the fields not set below at zero or null. The arrays are reused from
    // text to text.
    result = (mcat_result*)alloc_zeroed_mem(sizeof(mcat_result));
    result->rules = new_int_array(1000);
    result->scores = new_float_array(1000);
    result->byte_spans = new_int_array(1000);
    result->token_spans = new_int_array(1000);
    result->position_counts = new_int_array(100);
    result->position_bytes = new_array_2d(100);
    result->position_tokens = new_array_2d(100);
    engine = (mcat_engine*)alloc_zeroed_mem(sizeof(mcat_engine));
    engine->triples = new_float_array(1000);
    work = new_wcat_work();
  }
  // The categories reported for text, in crossing order.
  uint32_t categorize(const std::string& text) {
    // The counts are reset for each text, so that rules and spans of the previous one are not
    // carried over. The returned number says how many entries of result->rules belong to this
    // text.
    result->nb_rules = 0;
    result->nb_spans = 0;
    return categorize_wcat(result, text.c_str(), 0, nullptr, bench_data().w, work, engine);
  }
};

// ---- peer

struct peer_run {
  std::string folded;
  // Indexed by category; peer_categorize clears it before each scan.
  std::vector<float> scores = std::vector<float>(CATEGORIES);
  std::vector<uint32_t> reported;
};

// Called from within hs_scan for each match; context is the peer_run given to the scan.
int on_match(unsigned id, unsigned long long, unsigned long long, unsigned, void* context) {
  peer_run* p = (peer_run*)context;
  for (const auto& [c, w] : bench_data().weights[id].cells) {
    float before = p->scores[c];
    float after = before + w;
    float threshold = bench_data().thresholds[c];
    // True only on the step that reaches the threshold. With threshold 3 and a weight of 1.25 the
    // scores go 1.25, 2.5, 3.75, and the third match reports the category; a fourth, to 5, does
    // not. As weights are positive, a category is reported at most once per text.
    if (after >= threshold && threshold > before) p->reported.push_back(c);
    p->scores[c] = after;
  }
  // Any other value would stop the scan.
  return 0;
}

uint32_t peer_categorize(peer_run& p, const std::string& text) {
  data& d = bench_data();
  // The leading blank lets the first word match its blank-delimited literal.
  p.folded.assign(1, ' ');
  // "One. Two" becomes " one  two ". Neighbouring words may share a single blank, because
  // vectorscan reports overlapping matches too.
  for (char c : text) p.folded += c == '.' ? ' ' : (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
  p.folded += ' ';
  // on_match adds to the scores and the list, so both must be empty before the scan. The matches
  // are delivered before hs_scan returns, which makes the size below final.
  std::fill(p.scores.begin(), p.scores.end(), 0.0f);
  p.reported.clear();
  hs_scan(d.database, p.folded.data(), (unsigned)p.folded.size(), 0, d.scratch, on_match, &p);
  return (uint32_t)p.reported.size();
}

void check_equal_once() {
  // Runs over every document once per process; both scoring benchmarks call it before their loops,
  // so neither times an unchecked result.
  static bool checked = [] {
    data& d = bench_data();
    rvqb_run r;
    peer_run p;
    for (const std::string& text : d.documents) {
      uint32_t n = r.categorize(text);
      peer_categorize(p, text);
      // The pattern dictionary does not give its matches in text order, so the
      // crossing order may differ from the peer's; the set may not.
      std::vector<uint32_t> ours;
      for (uint32_t i = 0; i < n; i++) ours.push_back((uint32_t)get_int_array(r.result->rules, i));
      std::vector<uint32_t> theirs = p.reported;
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
      bool same = ours == theirs;
      if (!same) {
        fprintf(stderr, "wcat_bench: the categories differ from the peer's (%u, %zu) in: %s\n", n, p.reported.size(),
                text.c_str());
        abort();
      }
    }
    return true;
  }();
  (void)checked;
}

void BM_categorize_wcat(benchmark::State& state) {
  data& d = bench_data();
  check_equal_once();
  rvqb_run r;
  uint64_t reported = 0, bytes = 0;
  for (auto _ : state)
    for (const std::string& text : d.documents) {
      reported += r.categorize(text);
      bytes += text.size();
    }
  state.SetItemsProcessed((int64_t)state.iterations() * DOCUMENTS);
  // bytes has already been summed over all iterations, unlike the item count above, which is
  // multiplied out.
  state.SetBytesProcessed((int64_t)bytes);
  // Categories reported per pass over the documents. The other benchmark should show the same
  // figure, as the sets were found equal for each text.
  state.counters["reported"] = (double)reported / (double)state.iterations();
}
BENCHMARK(BM_categorize_wcat)->Unit(benchmark::kMillisecond);

void BM_vectorscan_scores(benchmark::State& state) {
  data& d = bench_data();
  check_equal_once();
  peer_run p;
  uint64_t reported = 0, bytes = 0;
  for (auto _ : state)
    for (const std::string& text : d.documents) {
      // The time includes folding the text and clearing the scores, not just the scan.
      reported += peer_categorize(p, text);
      bytes += text.size();
    }
  state.SetItemsProcessed((int64_t)state.iterations() * DOCUMENTS);
  state.SetBytesProcessed((int64_t)bytes);
  state.counters["reported"] = (double)reported / (double)state.iterations();
}
BENCHMARK(BM_vectorscan_scores)->Unit(benchmark::kMillisecond);

// ---- term expansion through a user list (a package of groups only)

void BM_expand_term_language_pkg(benchmark::State& state) {
  data& d = bench_data();
  char dir[] = "/tmp/rvqb_langpkg_bench_XXXXXX";
  if (!mkdtemp(dir)) abort();
  std::string path = std::string(dir) + "/users.txt";
  FILE* f = fopen(path.c_str(), "w");
  // Groups of three terms, the first before the colon. With 10,000 terms the last group starts at
  // 9996, giving 3,333 groups, and the term at index 9999 is in none.
  for (uint32_t i = 0; i + 2 < TERMS; i += 3)
    fprintf(f, "%s:%s,%s\n", d.words[i].c_str(), d.words[i + 1].c_str(), d.words[i + 2].c_str());
  fclose(f);
  language_pkg* p = new_language_pkg();
  add_user_language_pkg(p, path.c_str());
  (void)!system((std::string("rm -rf '") + dir + "'").c_str());
  // Made after the user list has been added, and reused for all the expansions.
  language_pkg_workspace* w = new_language_pkg_workspace(p);
  d_string* out = new_d_string(100);
  uint64_t forms = 0;
  for (auto _ : state)
    for (uint32_t i = 0; i < TERMS; i++) forms += expand_term_language_pkg(out, d.words[i].c_str(), nullptr, p, w);
  state.SetItemsProcessed((int64_t)state.iterations() * TERMS);
  // Sum of the values returned by the expansions in one pass over the terms.
  state.counters["forms"] = (double)forms / (double)state.iterations();
  free_d_string(out);
  // Freeing the workspace takes the package as an argument, so the package goes last.
  free_language_pkg_workspace(w, p);
  free_language_pkg(p, 0);
}
BENCHMARK(BM_expand_term_language_pkg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

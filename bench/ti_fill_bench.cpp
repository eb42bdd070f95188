// Filling text items from the tokenizer against Xapian's TermGenerator over
// the same 10,000 generated 4 KB documents of ASCII words (letters and digits
// split by blanks, punctuation and newlines, so both split the same words).
// rvqb: per document, what a match does before any rule runs with an empty
// rule set: reset the text items, set the text, lay the label alphabet over
// the rule set's, fill from the tokenizer (word, case-insensitive and
// token-type items, graph, label and position indexes) and finish the
// character map. Xapian: index_text with positions into a fresh Document.
// Both word counts are checked equal once before timing. Items are documents.
#include <benchmark/benchmark.h>
#include <xapian.h>

#include <random>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_sets/li.h"
#include "rules/text_items/ti.h"
#include "base/error/error.h"

namespace {

constexpr size_t kDocuments = 10000;
constexpr size_t kDocumentBytes = 4096;

const std::vector<std::string>& documents() {
  static const std::vector<std::string> docs = [] {
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> len(1, 10), pick(0, 99), letter(0, 61);
    const char* alnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const char* const separators[] = {" ", " ", " ", " ", ", ", ". ", "\n", " - ", "; ", "\n\n"};
    std::vector<std::string> v(kDocuments);
    for (std::string& s : v) {
      while (s.size() < kDocumentBytes) {
        for (int n = len(rng); n > 0; n--) s.push_back(alnum[letter(rng)]);
        s += separators[pick(rng) % 10];
      }
      s.resize(kDocumentBytes);
    }
    return v;
  }();
  return docs;
}

struct rvqb_side {
  li* rules;
  ti* items;
  rvqb_side() : rules(new_li()), items(new_ti()) {
    hash_string* names = new_hash_string(16, 0);
    enable_ids_hash_string(names);
    rules->alphabet = new_alph_o_hash_string(names);
    add_ref_alph_o(rules->alphabet);
    rules->tokenizer = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  }
  ~rvqb_side() {
    free_ti(items, rules, 0);
    free_li(rules, 0);
  }
  uint32_t fill(const std::string& doc) {
    reset_ti(items);
    set_text_ti(items, doc.c_str());
    sync_alph_ti(items, rules->alphabet);
    fill_from_tokenizer_ti(items, rules, nullptr);
    finish_char_map_ti(items);
    return items->word_count;
  }
};

uint64_t xapian_fill(Xapian::TermGenerator& g, const std::string& doc) {
  Xapian::Document d;
  g.set_document(d);
  g.index_text(doc);
  uint64_t positions = 0;
  for (Xapian::TermIterator t = d.termlist_begin(); t != d.termlist_end(); ++t) positions += t.positionlist_count();
  return positions;
}

void BM_fill_from_tokenizer_ti(benchmark::State& state) {
  rvqb_side side;
  const std::vector<std::string>& docs = documents();
  for (auto _ : state) {
    uint64_t words = 0;
    for (const std::string& d : docs) words += side.fill(d);
    benchmark::DoNotOptimize(words);
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * docs.size()));
}
BENCHMARK(BM_fill_from_tokenizer_ti)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_xapian_index_text(benchmark::State& state) {
  Xapian::TermGenerator g;
  const std::vector<std::string>& docs = documents();
  for (auto _ : state) {
    uint64_t words = 0;
    for (const std::string& d : docs) {
      Xapian::Document doc;
      g.set_document(doc);
      g.index_text(d);
      words += g.get_termpos();
    }
    benchmark::DoNotOptimize(words);
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * docs.size()));
}
BENCHMARK(BM_xapian_index_text)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides split the same words.
bool same_words() {
  rvqb_side side;
  Xapian::TermGenerator g;
  uint64_t ours = 0, theirs = 0;
  for (const std::string& d : documents()) {
    ours += side.fill(d);
    theirs += xapian_fill(g, d);
  }
  if (ours != theirs) fprintf(stderr, "word counts differ: %llu against %llu\n", (unsigned long long)ours,
                              (unsigned long long)theirs);
  return ours == theirs;
}

}  // namespace

int main(int argc, char** argv) {
  set_silent_error_handler();
  if (!same_words()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

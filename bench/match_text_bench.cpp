// Rule matching over documents: match_text_li over 10,000 generated 2-KB
// documents with a rule set of 1,000 classifier terms and 200 proximity rules
// (100 DIST_5 and 100 SENT), beside SQLite FTS5 answering the same decision
// table: the documents in an in-memory FTS5 table, then the 1,000 term queries
// and the 200 NEAR queries. Both sides report the total time of the table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/at_l44/at_l44_inc_build.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/xml/nxml.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_result.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/rule_build/li_top.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/error/error.h"

namespace {

// Times two ways of deciding which rules a batch of documents satisfies. On its first call data()
// builds one shared table: a word pool, the terms, the rule set for match_text_li and then the
// documents. Both benchmarks read that table, so they see the same texts, terms and concept pairs.
// All random choices come from one seeded generator in sequence, so adding or moving a draw
// changes whatever is generated after it.
constexpr int DOCS = 10000, TERMS = 1000, RULES = 200, CONCEPTS = 50;

// Keeps only words of three or more letters, all from a to z, so that each is a single token for
// the [a-z] tokenizer set in data(); "Paris" and "don't" are dropped.
std::vector<std::string> dictionary() {
  std::vector<std::string> out;
  std::ifstream in("/usr/share/dict/american-english");
  std::string w;
  while (std::getline(in, w)) {
    bool plain = w.size() > 2;
    for (char ch : w) plain = plain && ch >= 'a' && ch <= 'z';
    if (plain) out.push_back(w);
  }
  return out;
}

struct label_sequences {
  std::vector<std::vector<uint32_t>> keys;
  size_t at = 0;
  // Hands out one key per call, with the value 0, and nullptr at the end. The pointer leads into
  // keys, so keys must not change during a build, and as nothing rewinds the position an object
  // serves one pass.
  static const uint32_t* next(uint32_t*, uint32_t* value, void* self) {
    label_sequences* k = (label_sequences*)self;
    if (k->at >= k->keys.size()) return nullptr;
    *value = 0;
    return k->keys[k->at++].data();
  }
};

struct table {
  std::vector<std::string> docs, terms;
  std::vector<std::pair<int, int>> pairs;  // concept numbers of each proximity rule
  li* rules = nullptr;
};

table& data() {
  static table* t = nullptr;
  if (t) return *t;
  t = new table;
  // Every text is first offered to the XML reader: its lexer and grammars are
  // built once per process, as a host does at start.
  init_nxml();
  std::vector<std::string> words = dictionary();
  std::mt19937 rng(79);
  // The first modulo limits draws to the first 20,000 words kept; the second keeps the index in
  // range when the list is shorter.
  auto pick = [&] { return words[rng() % 20000 % words.size()]; };
  // Distinct terms: each belongs to one concept.
  std::set<std::string> seen;
  // A repeated word is drawn again, so this ends only if the pool holds at least TERMS distinct
  // words.
  while ((int)t->terms.size() < TERMS) {
    std::string w = pick();
    if (seen.insert(w).second) t->terms.push_back(w);
  }

  li* r = new_li();
  hash_string* names = new_hash_string(64, 0);
  enable_ids_hash_string(names);
  r->alphabet = new_alph_o_hash_string(names);
  add_ref_alph_o(r->alphabet);
  // The rule paths below mix LI_TOP_ codes and concept ids in one sequence of numbers. Filling the
  // first LI_TOP_COUNT labels before the concepts are added keeps the two ranges apart.
  for (uint32_t c = 0; c < LI_TOP_COUNT; c++) add_alph_o(r->alphabet, ("#code" + std::to_string(c)).c_str());
  std::vector<uint32_t> concept_ids;
  for (int c = 0; c < CONCEPTS; c++) concept_ids.push_back(add_alph_o(r->alphabet, ("C" + std::to_string(c)).c_str()));
  li_classifier_builder* b = new_li_classifier_builder();
  set_tokenizer_li_classifier_builder(b, new_charset_from_str_tokenizer_o("[a-z]"));
  set_sentence_tokenizer_li_classifier_builder(b, build_from_config_str_sentence_tkzo(".", nullptr));
  // Terms go round the concepts in turn, 20 to each: terms 3, 53 and 103 all belong to C3. The
  // names must be spelled as those added to the alphabet above, which the rule paths refer to by
  // id.
  for (int i = 0; i < TERMS; i++)
    add_classifier_entry_li_classifier_builder(b, ("C" + std::to_string(i % CONCEPTS)).c_str(), t->terms[i].c_str());
  r->main_classifier = build_from_builder_li_classifier(b, b->work);
  free_li_classifier_builder(b, 0);
  r->tokenization_mode = 1;

  // Proximity rules over pairs of classifier concepts: DIST_5 and SENT.
  label_sequences seqs;
  for (int i = 0; i < RULES; i++) {
    int x = (int)(rng() % CONCEPTS), y = (int)(rng() % CONCEPTS);
    t->pairs.emplace_back(x, y);
    std::vector<uint32_t> path;
    // Even rules are DIST and odd ones SENT, 100 of each. Both hold two matches, x then y, and x
    // may equal y.
    if (i % 2 == 0)
      path = {LI_TOP_START_DIST, 5, LI_TOP_START_MATCH, concept_ids[x], LI_TOP_END_MATCH, LI_TOP_START_MATCH,
              concept_ids[y], LI_TOP_END_MATCH, LI_TOP_END_DIST};
    else
      path = {LI_TOP_START_SENT, LI_TOP_START_MATCH, concept_ids[x], LI_TOP_END_MATCH, LI_TOP_START_MATCH,
              concept_ids[y], LI_TOP_END_MATCH, LI_TOP_END_SENT};
    path.insert(path.end(), {LI_TOP_SET_PROG_POINTER, LIT_PROGT_CONCEPT_SEQUENCE, 10, 100000001});
    seqs.keys.push_back(path);
  }
  // Two rules of one kind can draw the same pair and so the same path. unique removes only
  // neighbours, hence the sort first; the builder then gets the keys in ascending order, each
  // once. t->pairs keeps its repeats.
  std::sort(seqs.keys.begin(), seqs.keys.end());
  seqs.keys.erase(std::unique(seqs.keys.begin(), seqs.keys.end()), seqs.keys.end());
  fsobject* f = inc_build_from_long_iterator_at_l44(label_sequences::next, &seqs);
  r->levels = (li_trigset**)alloc_zeroed_mem(sizeof(li_trigset*));
  r->levels[0] = build_li_trigset(f);
  r->nb_levels = 1;
  f->releaseFSO(f, 0);
  t->rules = r;

  // 2-KB documents of sentences, one word in eight a listed term.
  for (int d = 0; d < DOCS; d++) {
    std::string doc;
    // The length is tested only between sentences, so a document ends with a whole sentence and
    // has at least 2,000 bytes. pick() can also return a listed term, which puts the real share
    // slightly above one in eight.
    while (doc.size() < 2000) {
      for (int k = 0; k < 12; k++) doc += (rng() % 8 == 0 ? t->terms[rng() % TERMS] : pick()) + " ";
      doc += ". ";
    }
    t->docs.push_back(doc);
  }
  return *t;
}

void BM_match_text_li(benchmark::State& s) {
  table& t = data();
  // Context, state and result are created once, outside the timed loop, and reused for every
  // document.
  li_context* context = new_li_context();
  li_match_state* state = new_li_match_state();
  li_result* result = new_li_result();
  size_t found = 0;
  for (auto _ : s) {
    // Reset on each pass, so the counter describes one pass however many iterations run.
    found = 0;
    for (const std::string& doc : t.docs) {
      match_text_li(result, doc.c_str(), t.rules, context, state);
      found += get_nb_concepts_li_result(result);
    }
  }
  s.counters["concepts"] = (double)found;
  free_li_result(result, 0);
  free_li_match_state(state, t.rules, 0);
  free_li_context(context, 0);
}

void BM_sqlite_fts5(benchmark::State& s) {
  table& t = data();
  size_t found = 0;
  for (auto _ : s) {
    // Creating the database and indexing the documents is inside the timed loop, so the reported
    // time covers loading as well as the queries.
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE VIRTUAL TABLE d USING fts5(body)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO d(body) VALUES (?)", -1, &insert, nullptr);
    for (const std::string& doc : t.docs) {
      // SQLITE_STATIC avoids a copy: the strings belong to the shared table and outlive the
      // statement. The reset below is needed before the next bind.
      sqlite3_bind_text(insert, 1, doc.c_str(), (int)doc.size(), SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM d WHERE d MATCH ?", -1, &query, nullptr);
    found = 0;
    auto run = [&](const std::string& q) {
      // The query text is a temporary that ends with the call, while a binding survives
      // sqlite3_reset, so SQLite is told to take its own copy.
      sqlite3_bind_text(query, 1, q.c_str(), (int)q.size(), SQLITE_TRANSIENT);
      if (sqlite3_step(query) == SQLITE_ROW) found += (size_t)sqlite3_column_int64(query, 0);
      sqlite3_reset(query);
    };
    for (const std::string& term : t.terms) run("\"" + term + "\"");
    // x and y are below CONCEPTS, so terms[x] is the first term placed in concept x. NEAR accepts
    // the two words in either order.
    for (auto [x, y] : t.pairs) run("NEAR(\"" + t.terms[x] + "\" \"" + t.terms[y] + "\", 5)");
    // Statements must be finalized before sqlite3_close, which otherwise refuses with SQLITE_BUSY.
    sqlite3_finalize(query);
    sqlite3_close(db);
  }
  s.counters["hits"] = (double)found;
}

BENCHMARK(BM_match_text_li)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_sqlite_fts5)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

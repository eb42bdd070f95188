// The trigger-set machine against Xapian's positional queries over the same
// 10,000 generated short documents (words of a 60-word vocabulary, sentences
// ended by "."), with 200 two-term rules over single words: DIST_n, ORDDIST_n
// and SENT, n from 1 to 3.
//
// rvqb: one trigger set holding all 200 rules; per document the text items
// are filled outside the timing and match_li_trigset runs once (timed).
// Xapian: an in-memory database of the same documents, every word posted at
// its word position ("W" terms) and again at a position that jumps by 1000 at
// each sentence end ("S" terms); per rule one query over the database: DIST_n
// is OP_NEAR and ORDDIST_n OP_PHRASE over the W terms with window n + 1, SENT
// is OP_NEAR over the S terms with a window wider than any sentence.
// The (document, rule) decisions of both sides are checked equal once, after
// the window mapping is confirmed on hand cases. Manual time: matching and
// querying only.
#include <benchmark/benchmark.h>
#include <xapian.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../tests/li_trigset_kit.h"
#include "rules/rule_sets/li_match_state.h"
#include "rules/rule_sets/li_trigset_match.h"
#include "rules/rule_build/li_top.h"
#include "rules/text_items/ti.h"
#include "rules/text_items/ti_test_util.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"

namespace {

constexpr size_t kDocuments = 10000;
constexpr size_t kRules = 200;
constexpr uint32_t kVocabulary = 60;
constexpr uint32_t kProgramBase = 1000000;  // program label of rule r: base + r

enum kind { DIST, ORDDIST, SENT };
struct rule_def {
  kind k;
  uint32_t n;
  uint32_t a, b;  // vocabulary indexes, a != b
};

std::string word(uint32_t v) {
  std::string s = "w";
  for (uint32_t x = v + 1; x; x /= 26) s.push_back((char)('a' + x % 26));
  return s;
}

const std::vector<std::string>& documents() {
  static const std::vector<std::string> docs = [] {
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<uint32_t> pick(0, kVocabulary - 1), words(20, 40), sentence(4, 12);
    std::vector<std::string> v(kDocuments);
    for (std::string& s : v) {
      uint32_t n = words(rng), left = sentence(rng);
      for (uint32_t i = 0; i < n; i++) {
        s += word(pick(rng));
        if (--left == 0 || i + 1 == n) {
          s += ". ";
          left = sentence(rng);
        } else {
          s += " ";
        }
      }
    }
    return v;
  }();
  return docs;
}

const std::vector<rule_def>& rules_defs() {
  static const std::vector<rule_def> defs = [] {
    std::mt19937 rng(77);
    std::uniform_int_distribution<uint32_t> pick(0, kVocabulary - 1), n(1, 3);
    std::vector<rule_def> v;
    for (size_t r = 0; r < kRules; r++) {
      uint32_t a = pick(rng), b = pick(rng);
      while (b == a) b = pick(rng);
      v.push_back({(kind)(r % 3), n(rng), a, b});
    }
    return v;
  }();
  return defs;
}

// ---- rvqb side

struct rvqb_side {
  li* rules;
  li_match_state* state;
  ti* t;
  li_trigset* set = nullptr;
  std::vector<uint32_t> labels;  // vocabulary index -> label id
  rvqb_side() : rules(ti_test::rules_with({})), state(new_li_match_state()) {
    for (uint32_t c = 0; c < LI_TOP_COUNT; c++) add_alph_o(rules->alphabet, ("#code" + std::to_string(c)).c_str());
    for (uint32_t v = 0; v < kVocabulary; v++) labels.push_back(add_alph_o(rules->alphabet, word(v).c_str()));
    rules->tokenization_mode = 1;
    t = state->items;
  }
  ~rvqb_side() {
    free_li_trigset(set, 0);
    free_li_match_state(state, rules, 0);
    free_li(rules, 0);
  }
  void build(const std::vector<rule_def>& defs) {
    std::vector<std::vector<uint32_t>> paths;
    for (size_t r = 0; r < defs.size(); r++) {
      const rule_def& d = defs[r];
      std::vector<uint32_t> p;
      uint32_t a = labels[d.a], b = labels[d.b];
      uint32_t open = d.k == DIST ? LI_TOP_START_DIST : d.k == ORDDIST ? LI_TOP_START_ORDDIST : LI_TOP_START_SENT;
      uint32_t close = d.k == DIST ? LI_TOP_END_DIST : d.k == ORDDIST ? LI_TOP_END_ORDDIST : LI_TOP_END_SENT;
      p.push_back(open);
      if (d.k != SENT) p.push_back(d.n);
      p.insert(p.end(), {LI_TOP_START_MATCH, a, LI_TOP_END_MATCH, LI_TOP_START_MATCH, b, LI_TOP_END_MATCH, close,
                         LI_TOP_SET_PROG_POINTER, LIT_PROGT_CONCEPT_SEQUENCE, kProgramBase + (uint32_t)r});
      paths.push_back(p);
    }
    set = trigset_of_sequences(paths);
  }
  void fill(const std::string& doc) {
    reset_li_match_state(state);
    sync_alph_ti(t, rules->alphabet);
    set_text_ti(t, doc.c_str());
    fill_from_tokenizer_ti(t, rules, nullptr);
    finish_char_map_ti(t);
  }
  void match() { match_li_trigset(state->first_list, t, rules, set, nullptr, state); }
  // The rules that matched the document.
  std::set<uint32_t> matched() {
    std::set<uint32_t> out;
    li_match_list* l = state->first_list;
    for (uint32_t i = 0; i < l->record_count; i++)
      out.insert(((li_match_record*)get_ptr_array(l->records, i))->program - kProgramBase);
    return out;
  }
};

// ---- Xapian side

struct xapian_side {
  Xapian::WritableDatabase db = Xapian::InMemory::open();
  std::vector<Xapian::Query> queries;
  void add(const std::string& doc) {
    Xapian::Document d;
    Xapian::termpos w = 1, s = 1;
    std::string current;
    for (char c : doc) {
      if (c == ' ' || c == '.') {
        if (!current.empty()) {
          d.add_posting("W" + current, w++);
          d.add_posting("S" + current, s++);
          current.clear();
        }
        if (c == '.') s += 1000;
      } else {
        current.push_back(c);
      }
    }
    db.add_document(d);
  }
  void build(const std::vector<rule_def>& defs) {
    for (const rule_def& r : defs) {
      if (r.k == SENT) {
        std::vector<Xapian::Query> terms{Xapian::Query("S" + word(r.a)), Xapian::Query("S" + word(r.b))};
        queries.emplace_back(Xapian::Query::OP_NEAR, terms.begin(), terms.end(), 100);
      } else {
        std::vector<Xapian::Query> terms{Xapian::Query("W" + word(r.a)), Xapian::Query("W" + word(r.b))};
        queries.emplace_back(r.k == DIST ? Xapian::Query::OP_NEAR : Xapian::Query::OP_PHRASE, terms.begin(),
                             terms.end(), r.n + 1);
      }
    }
  }
  // Documents (0-based) matching query q.
  std::set<uint32_t> run(size_t q) {
    Xapian::Enquire e(db);
    e.set_query(queries[q]);
    e.set_weighting_scheme(Xapian::BoolWeight());
    Xapian::MSet m = e.get_mset(0, (Xapian::doccount)kDocuments);
    std::set<uint32_t> out;
    for (Xapian::MSetIterator i = m.begin(); i != m.end(); ++i) out.insert(*i - 1);
    return out;
  }
};

// (document, rule) decisions of both sides over docs.
std::set<std::pair<uint32_t, uint32_t>> rvqb_decisions(rvqb_side& r, const std::vector<std::string>& docs) {
  std::set<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t d = 0; d < docs.size(); d++) {
    r.fill(docs[d]);
    r.match();
    for (uint32_t rule : r.matched()) out.insert({d, rule});
  }
  return out;
}
std::set<std::pair<uint32_t, uint32_t>> xapian_decisions(xapian_side& x, size_t rules) {
  std::set<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t q = 0; q < rules; q++)
    for (uint32_t d : x.run(q)) out.insert({d, q});
  return out;
}

// The window mapping on hand cases: one rule of each kind over small documents.
bool hand_cases() {
  std::vector<rule_def> defs = {{DIST, 2, 0, 1}, {ORDDIST, 2, 0, 1}, {SENT, 0, 0, 1}};
  std::string a = word(0), b = word(1), c = word(2);
  std::vector<std::string> docs = {
      a + " " + c + " " + b + ".",             // DIST, ORDDIST, SENT
      b + " " + c + " " + a + ".",             // DIST, SENT
      a + " " + c + " " + c + " " + b + ".",   // SENT only
      a + ". " + b + ".",                      // DIST, ORDDIST (across the sentence end)
      a + " " + c + ". " + c + " " + b + ".",  // nothing
  };
  std::set<std::pair<uint32_t, uint32_t>> expect = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 2}, {3, 0}, {3, 1}};
  rvqb_side r;
  r.build(defs);
  xapian_side x;
  for (const std::string& d : docs) x.add(d);
  x.build(defs);
  bool ok = rvqb_decisions(r, docs) == expect && xapian_decisions(x, defs.size()) == expect;
  if (!ok) fprintf(stderr, "the window mapping differs on the hand cases\n");
  return ok;
}

bool same_decisions() {
  rvqb_side r;
  r.build(rules_defs());
  xapian_side x;
  for (const std::string& d : documents()) x.add(d);
  x.build(rules_defs());
  auto ours = rvqb_decisions(r, documents());
  auto theirs = xapian_decisions(x, kRules);
  if (ours != theirs)
    fprintf(stderr, "decisions differ: %zu against %zu\n", ours.size(), theirs.size());
  else
    fprintf(stderr, "%zu (document, rule) matches on both sides\n", ours.size());
  return ours == theirs;
}

void BM_match_li_trigset(benchmark::State& state) {
  rvqb_side r;
  r.build(rules_defs());
  const std::vector<std::string>& docs = documents();
  for (auto _ : state) {
    double seconds = 0;
    uint64_t records = 0;
    for (const std::string& d : docs) {
      r.fill(d);
      auto start = std::chrono::steady_clock::now();
      r.match();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      records += r.state->first_list->record_count;
    }
    benchmark::DoNotOptimize(records);
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * docs.size()));
}
BENCHMARK(BM_match_li_trigset)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_xapian_positional_queries(benchmark::State& state) {
  xapian_side x;
  for (const std::string& d : documents()) x.add(d);
  x.build(rules_defs());
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    uint64_t hits = 0;
    for (size_t q = 0; q < kRules; q++) hits += x.run(q).size();
    benchmark::DoNotOptimize(hits);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * kDocuments));
}
BENCHMARK(BM_xapian_positional_queries)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  set_silent_error_handler();
  if (!hand_cases() || !same_decisions()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

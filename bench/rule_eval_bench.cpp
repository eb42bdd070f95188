// Boolean rule evaluation against Xapian: 1,000 generated rules (AND, OR and
// NOT under AND, two to six terms over a 5,000-word vocabulary) decided over
// 10,000 generated documents. Ours adds each document's term occurrences to the
// occurrence store and runs the evaluation driver (mode 0, positions off); the
// peer holds the same documents in an in-memory database and runs each rule as
// an OP_AND / OP_OR / OP_AND_NOT query once over all of them. The (document,
// rule) matches are compared once before timing. A second pair times DIST_n
// rules against OP_NEAR (window semantics differ, so only timed).
// Reported as decisions (document x rule) per second.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <xapian.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tokenizers/loader/tokenizer_o_2.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_eval.h"
#include "categorize/rule_match/mcat_occurrences.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/rule_match/mcatrules.h"
#include "categorize/rule_match/mcatrules_build.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

constexpr uint32_t VOCABULARY = 5000;
constexpr uint32_t RULES = 1000;
constexpr uint32_t DOCUMENTS = 10000;
constexpr uint32_t DOC_TOKENS = 120;
constexpr uint32_t ABSENT = 100000000;

std::string word(uint32_t w) { return "w" + std::to_string(w); }

// One generated rule: its text, the words of its terms in text order, and its shape.
struct rule_def {
  std::string text;
  std::vector<uint32_t> words;  // in text order
  uint32_t kind;                // 0 AND, 1 OR, 2 AND with NOT, 3 DIST_n
  std::vector<uint32_t> positive, negative;
  uint32_t dist;
};

struct workload {
  std::vector<std::vector<uint32_t>> docs;  // word ids by position
  std::vector<rule_def> rules;
};

// Words follow a Zipf-like law so that rules match a fair share of documents.
uint32_t draw_word(std::mt19937& rng) {
  static std::vector<double> cumulative = [] {
    std::vector<double> c(VOCABULARY);
    double sum = 0;
    for (uint32_t i = 0; i < VOCABULARY; i++) c[i] = (sum += 1.0 / (i + 8.0));
    for (double& x : c) x /= sum;
    return c;
  }();
  double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  return (uint32_t)(std::lower_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin()) % VOCABULARY;
}

std::vector<uint32_t> distinct_words(std::mt19937& rng, uint32_t n) {
  std::vector<uint32_t> out;
  while (out.size() < n) {
    uint32_t w = draw_word(rng);
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  }
  return out;
}

workload make_workload(bool dist) {
  workload wl;
  std::mt19937 rng(dist ? 77 : 42);
  wl.docs.resize(DOCUMENTS);
  for (auto& d : wl.docs)
    for (uint32_t i = 0; i < DOC_TOKENS; i++) d.push_back(draw_word(rng));
  for (uint32_t r = 0; r < RULES; r++) {
    rule_def s;
    uint32_t n = 2 + rng() % 5;
    s.kind = dist ? 3 : rng() % 3;
    if (s.kind == 3) n = 2 + rng() % 2;
    s.words = distinct_words(rng, n);
    std::string terms;
    auto term = [&](uint32_t w) { return "\"" + word(w) + "\""; };
    if (s.kind == 0 || s.kind == 1 || s.kind == 3) {
      s.positive = s.words;
      s.dist = 3 + rng() % 8;
      s.text = s.kind == 0 ? "(AND" : s.kind == 1 ? "(OR" : "(DIST_" + std::to_string(s.dist);
      for (uint32_t w : s.words) s.text += "," + term(w);
      s.text += ")";
    } else {
      // The last one or two terms are excluded, each under its own NOT.
      uint32_t nots = n > 2 && rng() % 2 ? 2 : 1;
      s.positive.assign(s.words.begin(), s.words.end() - nots);
      s.negative.assign(s.words.end() - nots, s.words.end());
      s.text = "(AND";
      for (uint32_t w : s.positive) s.text += "," + term(w);
      for (uint32_t w : s.negative) s.text += ",(NOT," + term(w) + ")";
      s.text += ")";
    }
    wl.rules.push_back(s);
  }
  return wl;
}

// ---- ours

struct ours {
  mcatrules* rules = nullptr;
  mcatrules_context* context = nullptr;
  mcat_engine* engine = nullptr;
  mcat_result* result = nullptr;
  std::vector<std::vector<uint32_t>> word_terms;  // word -> rule term ids
  std::string dir;

  bool build(const workload& wl) {
    char tmpl[] = "/tmp/rule_eval_bench.XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir = tmpl;
    std::string tok = dir + "/words.tok", config = dir + "/rules";
    tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
    if (!t || save_tokenizer_o(tok.c_str(), t) != 1) return false;
    free_tokenizer_o(t, 0);
    FILE* f = fopen(config.c_str(), "w");
    if (!f) return false;
    for (uint32_t r = 0; r < wl.rules.size(); r++) fprintf(f, "R%u:%s\n", r, wl.rules[r].text.c_str());
    fclose(f);
    rules = build_simple_from_config_mcatrules(config.c_str(), tok.c_str(), nullptr, 0, nullptr, nullptr, 0, 0,
                                               nullptr, nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr);
    // The built rules keep nothing of the files they came from.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    dir.clear();
    if (!rules || rules->rule_count != wl.rules.size()) return false;
    // The rule terms of a rule come in its program in text order.
    word_terms.assign(VOCABULARY, {});
    for (uint32_t r = 0; r < rules->rule_count; r++) {
      const uint32_t* p = rules->program_words + rules->program_starts[r];
      uint32_t k = 0;
      for (uint32_t i = 0; i < rules->program_lengths[r]; i++) {
        if (p[i] < 1000) continue;  // operator codes, parameters and counts are all small here
        if (k < wl.rules[r].words.size()) word_terms[wl.rules[r].words[k]].push_back(p[i] - 1000);
        k++;
      }
      if (k != wl.rules[r].words.size()) return false;
    }
    init_mcat();
    context = new_mcatrules_context();
    engine = new_mcat_engine();
    result = new_mcat_result();
    return context && engine && result;
  }
  void release() {
    free_mcat_result(result, 0);
    free_mcat_engine(engine, 0);
    free_mcatrules_context(context, 0);
    free_mcatrules(rules, 0);
    release_mcat();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  // A document as the term matcher hands it over: per distinct word, the records
  // of its occurrences (one per position), made once outside the timing.
  struct batch {
    uint32_t word, count, first;  // first: index of its first record
  };
  struct prepared {
    uint32_t tokens;
    std::vector<batch> batches;
    std::vector<uint32_t> records;
  };
  static prepared prepare(const std::vector<uint32_t>& doc) {
    prepared p;
    p.tokens = (uint32_t)doc.size();
    std::vector<std::pair<uint32_t, uint32_t>> byword;
    for (uint32_t i = 0; i < doc.size(); i++) byword.emplace_back(doc[i], i);
    std::sort(byword.begin(), byword.end());
    for (size_t i = 0; i < byword.size();) {
      size_t j = i;
      batch b = {byword[i].first, 0, (uint32_t)(p.records.size() / 10)};
      for (; j < byword.size() && byword[j].first == byword[i].first; j++) {
        uint32_t pos = byword[j].second;
        uint32_t rec[10] = {0, pos, pos, 0, 0, 0, 1, 0, ABSENT, 0};
        p.records.insert(p.records.end(), rec, rec + 10);
        b.count++;
      }
      p.batches.push_back(b);
      i = j;
    }
    return p;
  }

  // Adds the document's occurrences and evaluates every candidate rule.
  uint32_t match(const prepared& doc) {
    mcat_occurrences* store = engine->occurrences;
    clear_mcat_result(result);
    clear_mcat_occurrences(store, rules);
    set_field_mcat_occurrences(store, 0, doc.tokens, 0, doc.tokens - 1);
    for (const batch& b : doc.batches)
      for (uint32_t t : word_terms[b.word])
        add_mcat_occurrences(store, t, b.count, doc.records.data() + (size_t)b.first * 10, context, rules, engine);
    return evaluate_rules_mcat(store, rules, context, engine, result, 0, doc.tokens);
  }
};

// ---- Xapian

struct peer {
  Xapian::WritableDatabase db;
  std::vector<Xapian::Query> queries;

  void build(const workload& wl, bool positions) {
    db = Xapian::InMemory::open();
    for (const auto& d : wl.docs) {
      Xapian::Document doc;
      for (uint32_t i = 0; i < d.size(); i++) {
        if (positions)
          doc.add_posting(word(d[i]), i + 1);
        else
          doc.add_term(word(d[i]));
      }
      db.add_document(doc);
    }
    db.commit();
    for (const auto& r : wl.rules) {
      std::vector<Xapian::Query> pos, neg;
      for (uint32_t w : r.positive) pos.emplace_back(word(w));
      for (uint32_t w : r.negative) neg.emplace_back(word(w));
      switch (r.kind) {
        case 0: queries.emplace_back(Xapian::Query::OP_AND, pos.begin(), pos.end()); break;
        case 1: queries.emplace_back(Xapian::Query::OP_OR, pos.begin(), pos.end()); break;
        case 2:
          queries.emplace_back(Xapian::Query::OP_AND_NOT, Xapian::Query(Xapian::Query::OP_AND, pos.begin(), pos.end()),
                               Xapian::Query(Xapian::Query::OP_OR, neg.begin(), neg.end()));
          break;
        default: queries.emplace_back(Xapian::Query::OP_NEAR, pos.begin(), pos.end(), r.dist + 1); break;
      }
    }
  }

  // Every (document, rule) match of one rule; returns how many.
  uint32_t run(uint32_t rule, Xapian::Enquire& enquire, std::vector<std::pair<uint32_t, uint32_t>>* out) {
    enquire.set_query(queries[rule]);
    Xapian::MSet m = enquire.get_mset(0, db.get_doccount());
    if (out)
      for (auto it = m.begin(); it != m.end(); ++it) out->emplace_back(*it - 1, rule);
    return m.size();
  }
};

struct fixture {
  size_t matches = 0;
  workload wl;
  std::vector<ours::prepared> docs;
  ours o;
  peer p;
  bool ok = false;
  std::string error;
  explicit fixture(bool dist) : wl(make_workload(dist)) {
    if (!o.build(wl)) {
      error = "the rule set did not build";
      return;
    }
    p.build(wl, dist);
    for (const auto& d : wl.docs) docs.push_back(ours::prepare(d));
    ok = true;
    if (dist) {
      // Window semantics differ from OP_NEAR: the matches are only counted.
      for (const auto& d : docs) {
        o.match(d);
        matches += get_nb_rules_mcat_result(o.result);
      }
      return;
    }
    // The two sides decide the same (document, rule) pairs.
    std::vector<std::pair<uint32_t, uint32_t>> a, b;
    for (uint32_t d = 0; d < docs.size(); d++) {
      o.match(docs[d]);
      for (uint32_t i = 0; i < get_nb_rules_mcat_result(o.result); i++) a.emplace_back(d, get_rule_mcat_result(o.result, i));
    }
    Xapian::Enquire enquire(p.db);
    enquire.set_weighting_scheme(Xapian::BoolWeight());
    for (uint32_t r = 0; r < wl.rules.size(); r++) p.run(r, enquire, &b);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) {
      ok = false;
      error = "matches differ: ours " + std::to_string(a.size()) + ", Xapian " + std::to_string(b.size());
    }
    matches = a.size();
  }
};

fixture& boolean_fixture() {
  static fixture f(false);
  return f;
}
fixture& dist_fixture() {
  static fixture f(true);
  return f;
}

void run_ours(benchmark::State& state, fixture& f) {
  if (!f.ok) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  uint64_t matched = 0;
  for (auto _ : state) {
    for (const auto& d : f.docs) {
      f.o.match(d);
      matched += get_nb_rules_mcat_result(f.o.result);
    }
  }
  benchmark::DoNotOptimize(matched);
  state.counters["decisions_per_s"] =
      benchmark::Counter((double)DOCUMENTS * RULES * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["matches"] = (double)f.matches;
}

void run_peer(benchmark::State& state, fixture& f) {
  if (!f.ok) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  Xapian::Enquire enquire(f.p.db);
  enquire.set_weighting_scheme(Xapian::BoolWeight());
  uint64_t matched = 0;
  for (auto _ : state)
    for (uint32_t r = 0; r < RULES; r++) matched += f.p.run(r, enquire, nullptr);
  benchmark::DoNotOptimize(matched);
  state.counters["decisions_per_s"] =
      benchmark::Counter((double)DOCUMENTS * RULES * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_boolean_rules_ours(benchmark::State& state) { run_ours(state, boolean_fixture()); }
void BM_boolean_rules_xapian(benchmark::State& state) { run_peer(state, boolean_fixture()); }
void BM_dist_rules_ours(benchmark::State& state) { run_ours(state, dist_fixture()); }
void BM_near_rules_xapian(benchmark::State& state) { run_peer(state, dist_fixture()); }

BENCHMARK(BM_boolean_rules_ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_boolean_rules_xapian)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_dist_rules_ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_near_rules_xapian)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

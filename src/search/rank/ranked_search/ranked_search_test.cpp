#include "search/rank/ranked_search/ranked_search.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "search/rank/ranked_search/accumulator_limit.h"
#include "search/rank/ranked_search/ranked_search_fixture.h"
#include "search/rank/result_set/result_set.h"
#include "search/rank/boolean_search/feature_set.h"
#include "search/rank/boolean_search/result_list.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/static_tables/id_table.h"
#include "counting_hooks.h"
#include "failure_points.h"
#include "test_support.h"

namespace {

using search_fixture::one_unit_corpus;
using search_fixture::search_setup;
constexpr uint32_t NONE = 100000000;

// Restores the process-wide limit whatever a test set.
struct limit_scope {
  int32_t saved = get_accumulator_limit_qix();
  explicit limit_scope(int32_t limit) { set_accumulator_limit_qix(limit); }
  ~limit_scope() { set_accumulator_limit_qix(saved); }
};

struct outcome {
  std::vector<uint32_t> docs;
  std::vector<float> scores;
  std::vector<uint32_t> matched;
  std::vector<std::string> flags;
  uint64_t total = 0;
};

outcome run(search_setup& s, uint32_t downward) {
  outcome o;
  qix_result_list* l = ranked_search_accumulate_qix(&o.total, s.q, s.x, s.c, downward);
  EXPECT_NE(l, nullptr);
  if (!l) return o;
  for (uint32_t h = 0; h < l->count; h++) {
    o.docs.push_back(l->docs[h]);
    o.scores.push_back(l->scores[h]);
    o.matched.push_back(l->matched[h]);
    o.flags.emplace_back(l->flags->buf + (uint64_t)h * l->flag_width, l->flag_width);
  }
  free_qix_result_list(l);
  return o;
}

std::string flag_text(const char* bits) {
  std::string s;
  for (const char* p = bits; *p; p++) s.push_back(*p == '1' ? '1' : '\0');
  return s;
}

TEST(RankedSearch, HoldsEveryMatchBelowCapacityInWalkOrder) {
  capture_errors errors;
  limit_scope limit(1000);
  // Term 0 in 7 documents, term 1 in 3 (two shared with term 0).
  search_setup s(one_unit_corpus(20, {{1, 4, 5, 9, 12, 13, 19}, {4, 13, 17}}));
  s.add_or(0, 0);
  s.add_or(1, 1);
  std::vector<uint32_t> up = {1, 4, 5, 9, 12, 13, 17, 19};
  for (uint32_t downward : {1u, 0u}) {
    outcome o = run(s, downward);
    std::vector<uint32_t> want = up;
    if (downward) std::reverse(want.begin(), want.end());
    EXPECT_EQ(o.docs, want) << downward;
    EXPECT_EQ(o.total, 8u);
    for (size_t h = 0; h < o.docs.size(); h++) {
      uint32_t d = o.docs[h];
      bool both = d == 4 || d == 13, second = d == 17;
      EXPECT_EQ(o.matched[h], both ? 2u : 1u) << d;
      EXPECT_EQ(o.flags[h], flag_text(both ? "11" : second ? "01" : "10")) << d;
      EXPECT_GT(o.scores[h], 0.0f);
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(RankedSearch, RarestFirstByExchangeWithGlobalFtFollowing) {
  capture_errors errors;
  // ORs in query order: A (docs 5, 6), B (docs 7, 8), C (doc 1). The exchange
  // takes C, B, A: with room for two documents C's and B's newest are held.
  search_setup s(one_unit_corpus(10, {{5, 6}, {7, 8}, {1}}));
  s.add_or(0);
  s.add_or(1);
  s.add_or(2);
  {
    limit_scope limit(2);
    EXPECT_EQ(run(s, 1).docs, (std::vector<uint32_t>{8, 1}));
  }
  {
    limit_scope limit(1);
    EXPECT_EQ(run(s, 1).docs, (std::vector<uint32_t>{1}));
  }
  // Each OR scores with its own GLOBAL_FT value after the reordering.
  limit_scope limit(1000);
  s.q->global_nb_docs = 1000;
  for (int32_t v : {50, 60, 7}) set_int_array(s.q->global_ft, s.q->global_ft_count++, v);
  outcome o = run(s, 0);
  ASSERT_EQ(o.docs, (std::vector<uint32_t>{1, 5, 6, 7, 8}));
  auto idf2 = [](double g) { return (float)(log(1001.0 / g) * log(1001.0 / g)); };
  EXPECT_FLOAT_EQ(o.scores[0], idf2(7));
  EXPECT_FLOAT_EQ(o.scores[1], idf2(50));
  EXPECT_FLOAT_EQ(o.scores[3], idf2(60));
  // The authorization pass scores every posting 1.0.
  s.q->auth_pass = 1;
  o = run(s, 0);
  for (float f : o.scores) EXPECT_EQ(f, 1.0f);
  EXPECT_TRUE(errors.empty());
}

TEST(RankedSearch, FullAccumulatorKeepsNewestAndEstimatesTheRest) {
  capture_errors errors;
  limit_scope limit(1000);
  std::vector<uint32_t> units;
  for (uint32_t d = 0; d < 6000; d++)
    if (d % 6 != 0) units.push_back(d);  // 5000 documents
  search_setup s(one_unit_corpus(6000, {units}));
  s.add_or(0);
  outcome o = run(s, 1);
  ASSERT_EQ(o.docs.size(), 1000u);
  std::vector<uint32_t> newest(units.end() - 1000, units.end());
  std::reverse(newest.begin(), newest.end());
  EXPECT_EQ(o.docs, newest);
  // Estimated from the unread part of the stream, not the 1000 held.
  EXPECT_GT(o.total, 4000u);
  EXPECT_LT(o.total, 6000u);
  // Upward holds the oldest 1000.
  o = run(s, 0);
  EXPECT_EQ(std::vector<uint32_t>(o.docs.begin(), o.docs.begin() + 3), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_GT(o.total, 4000u);
  EXPECT_TRUE(errors.empty());
}

// The estimate scales by stream bytes; entries of unequal size must not make
// it claim more documents than the term has, or than the index holds.
TEST(RankedSearch, EstimateNeverExceedsTheTermsDocuments) {
  capture_errors errors;
  limit_scope limit(10);
  // 30 documents hold the term: the ten at each end once, the ten in the
  // middle 60 times, so the part read first is the stream's cheapest.
  posting_fixture::corpus c;
  c.nb_docs = 40;
  for (uint32_t d = 0; d < 40; d++) c.first_doc.push_back(d);
  std::vector<posting_fixture::entry> list;
  for (uint32_t d = 0; d < 30; d++) {
    std::vector<uint32_t> pos;
    for (uint32_t k = 0; k < (d >= 10 && d < 20 ? 60u : 1u); k++) pos.push_back(1 + k);
    list.push_back({d, pos, {}});
  }
  c.terms.push_back(list);
  search_setup s(c);
  s.add_or(0);
  for (uint32_t downward : {0u, 1u}) {
    outcome o = run(s, downward);
    EXPECT_EQ(o.docs.size(), 10u);
    EXPECT_GE(o.total, 10u) << downward;
    EXPECT_LE(o.total, 30u) << downward;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(RankedSearch, DateFilteringRule) {
  capture_errors errors;
  limit_scope limit(1000);
  std::vector<uint32_t> dates, all;
  for (uint32_t d = 0; d < 10; d++) dates.push_back(20200101 + d), all.push_back(d);
  struct row {
    bool header;         // the index states its date range
    bool dated;          // the documents carry dates
    uint32_t from, to;
    uint32_t downward;
    size_t hits;
  };
  std::vector<row> rows = {
      {false, true, 0, 99999999, 1, 10},        // TODATE not below 21000000: off
      {false, true, 0, 20200105, 1, 5},         // down from the last document dated by TODATE
      {false, true, 20200103, 99999999, 0, 8},  // up from the first document dated from FROMDATE
      {false, false, 1, 99999999, 1, 0},        // any FROMDATE switches it on: no dated document
      {false, false, 0, 99999999, 1, 10},
      {true, true, 20200101, 20200131, 1, 10},  // the index's range lies inside: off
      {true, true, 0, 20200105, 1, 5},
  };
  for (const row& r : rows) {
    search_setup s(one_unit_corpus(10, {all}, r.dated ? dates : std::vector<uint32_t>{}));
    if (r.header) s.x->docs->earliest_date = 20200101, s.x->docs->latest_date = 20200110;
    s.add_or(0);
    s.q->filter->from_date = r.from;
    s.q->filter->to_date = r.to;
    outcome o = run(s, r.downward);
    EXPECT_EQ(o.docs.size(), r.hits) << r.from << " " << r.to << " " << r.downward;
    EXPECT_EQ(o.total, r.hits);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(RankedSearch, UpwardRecordsEveryHitsPositionsForReranking) {
  capture_errors errors;
  limit_scope limit(1000);
  posting_fixture::corpus c;
  // Three documents of two units each; fields 0 and 1 alternate.
  c.nb_docs = 6;
  c.first_doc = {0, 2, 4};
  c.fields = {0, 1, 0, 1, 0, 1};
  c.terms = {{{0, {2, 7}, {}}, {3, {1}, {}}, {5, {4}, {}}}, {{1, {3}, {}}, {5, {9}, {}}}};
  search_setup s(c);
  s.add_or(0, 0);
  s.add_or(1, 0);
  s.q->rel[0] = 1.0f;
  s.q->rel[3] = 0.5f;  // DENSITY
  uint64_t total = 0;
  qix_result_list* l = ranked_search_accumulate_qix(&total, s.q, s.x, s.c, 0);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->count, 3u);
  ASSERT_NE(l->features, nullptr);
  // Per document and OR: the positions as field x 10000 + offset.
  std::vector<std::vector<std::vector<uint32_t>>> want = {
      {{2, 7}, {10003}}, {{10001}, {}}, {{10004}, {10009}}};
  d_string_holder one(256);
  for (uint32_t h = 0; h < 3; h++) {
    EXPECT_EQ(l->docs[h], h);
    uint32_t entry = l->feature_entries[h];
    ASSERT_NE(entry, NONE) << h;
    std::vector<std::vector<uint32_t>> got(2);
    uint32_t records = get_count_id_table(entry, l->features->holder.table);
    for (uint32_t k = 0; k < records; k++) {
      uint32_t size = get_id_table(one.s, entry, k, l->features->holder.table);
      ASSERT_GE(size, 8u);
      const uint32_t* r = (const uint32_t*)one.s->buf;
      ASSERT_LT(r[0], 2u);
      got[r[0]].assign(r + 2, r + 2 + r[1]);
    }
    EXPECT_EQ(got, want[h]) << h;
    // The re-ranking kept the plain score aside.
    EXPECT_GT(l->kept_scores[h], 0.0f);
  }
  free_qix_result_list(l);
  EXPECT_TRUE(errors.empty());
}

// The re-ranked order of an upward search over a small index against scores
// worked out by hand. Group 0 holds ORs A and B, group 1 OR C; the GLOBAL_FT
// values differ per OR so an OR scored with another's value after the
// rarest-first reordering shows, and the features alone lift document 3 over
// documents 2 and 5.
TEST(RankedSearch, RerankedOrderMatchesHandComputedScores) {
  capture_errors errors;
  limit_scope limit(1000);
  posting_fixture::corpus c;
  c.nb_docs = 6;
  c.first_doc = {0, 1, 2, 3, 4, 5};
  // Document 1 is dated far ahead (freshness 1), the rest long ago (0).
  c.dates = {19900101, 20991231, 19900101, 19900101, 19900101, 19900101};
  c.terms = {
      {{0, {4}, {}}, {1, {0}, {}}, {2, {0}, {}}, {4, {3, 8}, {}}, {5, {1500}, {}}},  // A
      {{0, {5}, {}}, {1, {30}, {}}, {2, {300}, {}}, {4, {6}, {}}},                   // B
      {{3, {2}, {}}, {4, {1}, {}}},                                                  // C
  };
  search_setup s(c);
  s.add_or(0, 0);
  s.add_or(1, 0);
  s.add_or(2, 1);
  s.q->global_nb_docs = 1000;
  for (int32_t v : {400, 600, 800}) set_int_array(s.q->global_ft, s.q->global_ft_count++, v);
  const float rel[5] = {0.3f, 0.25f, 0.15f, 0.2f, 0.1f};  // COSINE, PROXIMITY, POSITION, DENSITY, FRESHNESS
  for (int k = 0; k < 5; k++) s.q->rel[k] = rel[k];
  s.q->sort = 2;
  s.q->to = 10;

  auto idf2 = [](double g) { return log(1001.0 / g) * log(1001.0 / g); };
  const double a = idf2(400), b = idf2(600), cc = idf2(800);
  struct expected_hit {
    uint32_t doc;
    double cosine;  // idf squared times the occurrences, per OR
    // Worked out per group: the best proximity and position over the groups,
    // the densities summed.
    double proximity, position, density, freshness;
  };
  const std::vector<expected_hit> hand = {
      // A 4, B 5: window 1 (= f - 1), mean first position 4.5 within 10 of 0.5.
      {0, a + b, 1.0, 0.75, 0.5, 0},
      // A 0, B 30: window 30 within f + 200, mean 15 within 100 of 0.5.
      {1, a + b, 0.25, 0.5, 0.5, 1},
      // A 0, B 300: window past f + 200, mean 150 within 1000 of 0.5.
      {2, a + b, 0.0, 0.25, 0.5, 0},
      // Only C: group 0 not matched in full; group 1's lone term at 2.
      {3, cc, 1.0, 0.75, 0.5, 0},
      // A 3 8, B 6, C 1: group 0's narrowest window 2 (B 6 .. A 8) gives
      // 0.75, group 1's lone term 1 beats it; densities 0.5 + 0.5.
      {4, 2 * a + b + cc, 1.0, 0.75, 1.0, 0},
      // A alone, far in: nothing from either group.
      {5, a, 0.0, 0.0, 0.0, 0},
  };
  std::vector<std::pair<double, uint32_t>> want;
  for (const expected_hit& h : hand) {
    double score = rel[1] * h.proximity + rel[2] * h.position + rel[3] * h.density + rel[4] * h.freshness +
                   rel[0] * h.cosine;
    want.push_back({score, h.doc});
  }
  std::sort(want.begin(), want.end(), [](const auto& x, const auto& y) { return x.first > y.first; });

  for (uint32_t variant : {0u, 1u}) {
    qix_search_result* result = new_qix_search_result();
    s.q->squery_variant = variant;
    run_ranked_search_upward_qix(result, s.q, s.x, s.c);
    ASSERT_EQ(result->entry_count, hand.size()) << variant;
    for (uint32_t k = 0; k < result->entry_count; k++) {
      uint32_t doc = (uint32_t)get_int_array(result->ids, k);
      EXPECT_EQ(doc, want[k].second) << "rank " << k << " variant " << variant;
      float score = 0, kept = 0;
      get_float_array(result->scores, k, &score);
      get_float_array(result->details[0], k, &kept);
      EXPECT_NEAR(score, want[k].first, 1e-5) << doc;
      ASSERT_LT(doc, hand.size());
      EXPECT_NEAR(kept, hand[doc].cosine, 1e-5) << doc;
    }
    release_qix_search_result(result);
  }
  EXPECT_TRUE(errors.empty());
}

// A generated corpus searched with the limit cleared gives exactly the
// documents of the OR; with the limit 1000 the total is an estimate that
// never falls below what is held.
TEST(RankedSearch, MatchesBruteForceOrOnGeneratedCorpus) {
  capture_errors errors;
  const uint32_t docs = 20000, vocab = 120;
  std::mt19937 rng(156);
  std::vector<std::vector<uint32_t>> lists(vocab);
  for (uint32_t d = 0; d < docs; d++)
    for (uint32_t t = 0; t < vocab; t++) {
      // Term t in about 20000 / (t + 2) documents: from half down to ~1%.
      if (rng() % (t + 2) == 0) lists[t].push_back(d);
    }
  search_setup s(one_unit_corpus(docs, lists));
  std::uniform_int_distribution<uint32_t> pick(0, vocab - 1);
  double worst[3] = {0, 0, 0};
  for (uint32_t query = 0; query < 30; query++) {
    uint32_t n = 1 + query % 3;
    std::set<uint32_t> terms;
    while (terms.size() < n) terms.insert(pick(rng));
    s.q->or_count = 0;
    clear_vterm_set(s.q->terms);
    std::set<uint32_t> expected;
    for (uint32_t t : terms) {
      s.add_or(t);
      expected.insert(lists[t].begin(), lists[t].end());
    }
    {
      limit_scope cleared(0);
      outcome o = run(s, query % 2);
      std::set<uint32_t> got(o.docs.begin(), o.docs.end());
      EXPECT_EQ(got, expected) << query;
      EXPECT_EQ(o.total, expected.size());
    }
    limit_scope limit(1000);
    outcome o = run(s, query % 2);
    EXPECT_LE(o.docs.size(), 1000u);
    EXPECT_GE(o.total, o.docs.size());
    EXPECT_LT(o.total, 10u * docs);
    double err = fabs((double)o.total - (double)expected.size()) / (double)expected.size();
    uint32_t band = expected.size() < 1000 ? 0 : expected.size() < 5000 ? 1 : 2;
    worst[band] = std::max(worst[band], err);
  }
  RecordProperty("estimate_error_below_1000", std::to_string(worst[0]));
  RecordProperty("estimate_error_1000_to_5000", std::to_string(worst[1]));
  RecordProperty("estimate_error_above_5000", std::to_string(worst[2]));
  printf("estimate error by matches: <1000 %.5f, 1000-5000 %.5f, >5000 %.5f\n", worst[0], worst[1], worst[2]);
  EXPECT_TRUE(errors.empty());
}

TEST(RankedSearch, ClearedLimitUsesTheDocumentCount) {
  limit_scope limit(1000);
  clear_accumulator_limit_qix();
  EXPECT_EQ(get_accumulator_limit_qix(), 0);
  search_setup s(one_unit_corpus(500, {{1}}));
  EXPECT_EQ(accumulator_capacity_qix(s.x), 500u);
  set_accumulator_limit_qix(1000);
  EXPECT_EQ(accumulator_capacity_qix(s.x), 1000u);
}

}  // namespace

namespace {

// The four entry points fill the result through the ranking, downward for
// SORT 0 and upward for SORT 2, the squery variants alike; the document both
// ORs hit scores highest.
TEST(RankedSearch, EntryPointsFillTheResult) {
  capture_errors errors;
  limit_scope limit(1000);
  search_setup s(one_unit_corpus(12, {{2, 5, 7, 11}, {5}}));
  s.add_or(0);
  s.add_or(1);
  s.q->to = 10;
  struct row {
    void (*run)(qix_search_result*, qix_search_query*, qix*, qix_query_context*);
    uint32_t sort, variant;
  };
  std::vector<row> rows = {
      {run_ranked_search_downward_qix, 0, 0},       {run_ranked_search_downward_qix, 0, 1},
      {run_ranked_search_downward_variant_qix, 0, 0}, {run_ranked_search_upward_qix, 2, 0},
      {run_ranked_search_upward_qix, 2, 1},         {run_ranked_search_upward_variant_qix, 2, 0},
  };
  for (const row& r : rows) {
    qix_search_result* result = new_qix_search_result();
    s.q->sort = r.sort;
    s.q->squery_variant = r.variant;
    r.run(result, s.q, s.x, s.c);
    EXPECT_EQ(result->total, 4u);
    std::set<uint32_t> ids;
    for (uint32_t k = 0; k < result->entry_count; k++) ids.insert((uint32_t)get_int_array(result->ids, k));
    EXPECT_EQ(ids, (std::set<uint32_t>{2, 5, 7, 11})) << r.sort << " " << r.variant;
    EXPECT_EQ(get_int_array(result->ids, 0), 5);
    release_qix_search_result(result);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// Allocations failing anywhere in a warm search: nothing crashes or leaks,
// and a search whose position recording was refused keeps its plain scores.
TEST(RankedSearch, FailingAllocationsKeepPlainScoresAndLeakNothing) {
  capture_errors errors;
  limit_scope limit(1000);
  search_setup s(one_unit_corpus(40, {{1, 3, 5, 8, 13, 21, 34}, {3, 8, 21, 30}, {2, 3, 5, 7, 11, 13}}));
  s.add_or(0, 0);
  s.add_or(1, 0);
  s.add_or(2, 1);
  std::vector<float> plain;
  {
    outcome o = run(s, 0);
    plain = o.scores;
  }
  s.q->rel[0] = 1.0f;
  s.q->rel[1] = 0.5f;  // PROXIMITY
  uint64_t total_allocs = 0;
  {
    outcome warm = run(s, 0);  // the context's feature set and work arrays made
    counting_hooks_scope hooks;
    outcome o = run(s, 0);
    total_allocs = counting_hooks::allocs;
    EXPECT_EQ(counting_hooks::live, 0);
  }
  ASSERT_GT(total_allocs, 0u);
  uint32_t refused_recordings = 0;
  set_error_handler_mem(+[](uint32_t, const char*) {});
  for (uint64_t k : oom::failure_points(total_allocs)) {
    errors.clear();
    counting_hooks_scope hooks;
    counting_hooks::succeed_first = (int64_t)k;
    uint64_t total = 0;
    qix_result_list* l = ranked_search_accumulate_qix(&total, s.q, s.x, s.c, 0);
    counting_hooks::succeed_first = -1;
    if (l) {
      EXPECT_EQ(l->count, plain.size()) << k;
      if (!l->features) {
        refused_recordings++;
        for (uint32_t h = 0; h < l->count && h < plain.size(); h++) EXPECT_EQ(l->scores[h], plain[h]) << k;
      }
      free_qix_result_list(l);
    }
    EXPECT_EQ(counting_hooks::live, 0) << k;
  }
  set_error_handler_mem(abort_on_error_mem);
  EXPECT_GT(refused_recordings, 0u);
}

}  // namespace

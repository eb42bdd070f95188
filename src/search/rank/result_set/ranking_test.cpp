/*
 * Tests the ranking of hit lists against an independent model and against small worked cases. A
 * request holds query, context and result; make_hits builds a hit list, sort_results_qix ranks it
 * into the result, and the assertions read the result's arrays or getters. The model turns each
 * hit into a list of keys, orders the hits with a stable sort and expects the same order and
 * values at several window sizes. Tests of the parameterized suite share one generated data set,
 * so they must not change it. The last test compares a key spec's select function with plain
 * pushes and pops on a queue.
 */
#include "search/rank/result_set/ranking.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search/postings/filter/qix_term_filter.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/ranking_fixture.h"
#include "search/rank/result_set/ranking_keys.h"
#include "search/rank/result_set/result_set.h"
#include "search/query/sort_expr/sortexpr.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

using namespace ranking_test;

// One request's objects: query, context and result, released at the end.
struct request {
  qix_search_query* q = new_qix_search_query();
  qix_query_context* c = new_query_context_qix();
  qix_search_result* r = new_qix_search_result();
  request() { q->ccd_disp = 0; }
  ~request() {
    release_qix_search_result(r);
    free_query_context_qix(c, 0);
    free_qix_search_query(q, 0);
  }
  // The last rank wanted is to, so the window holds to + 1 entries: 9 asks for ten. The default
  // field matches the "price=" lines the fixtures write. May be called again on the same request
  // to rank with another method.
  void set(uint32_t sort, uint32_t to, const char* field = "price") {
    q->sort = sort;
    q->to = to;
    set_d_string(q->sort_field, field);
  }
  // The flags are needed beside the values because 0 is a valid coordinate, used in
  // DistanceMethods. A request that never calls this is refused by method 21.
  void location(float x, float y) {
    q->filter->loc_x = x, q->filter->has_loc_x = 1;
    q->filter->loc_y = y, q->filter->has_loc_y = 1;
  }
  // Bounded by entry_count and not by the length of the id array, so only filled ranks are
  // compared.
  std::vector<uint32_t> ids() const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < r->entry_count; i++) out.push_back((uint32_t)r->ids->items[i]);
    return out;
  }
};

// ---- the oracle: a stable sort by each method's keys, written from the table

struct key {
  // One sort key: s counts when text is set, otherwise v. A double holds every uint32_t and every
  // float exactly, so one member serves both; is_float only selects the tolerant comparison in
  // before. A dir of -1 puts the smaller value first.
  bool text = false, is_float = false;
  std::string s;
  double v = 0;
  int dir = 1;  // 1 larger first
};

// In "title=t7\nprice=ab\n" the name is found at 9, the '=' at 14 is skipped, and the text from 15
// to the newline gives "ab". A missing field gives the same empty text as an empty one.
std::string field_of(const std::string& info) {
  size_t p = info.find("price");
  if (p == std::string::npos) return "";
  size_t v = p + 5 + (info[p + 5] == '=');
  return info.substr(v, info.find('\n', v) - v);
}

// Going through int64_t makes negative numbers wrap: "-1" becomes 4294967295 and so ties with the
// text "4294967295". " 12x" gives 12, "+7" gives 7, and "a" or an empty text gives 0.
uint32_t int_of(const std::string& s) {
  // strtoll reads what the table describes for the values generated below.
  return (uint32_t)(int64_t)strtoll(s.c_str(), nullptr, 10);
}

// The model's view of one hit. The test overwrites count or score for methods 10, 11, 21 and 26,
// so that these members hold what the result is expected to carry.
struct oracle_hit {
  uint32_t doc, date, count, flags, second, field_int;
  std::string field;
  float score;
};

// Great-circle distance with x as latitude and y as longitude, in degrees. The constants 3.14 and
// 3959.864 are part of the expected value, since the test compares scores with ==; a more exact pi
// would change them. One degree of y at x = 0 gives 3.14 / 180 x 3959.864, about 69.08.
double gc_miles(double x0, double y0, double x, double y) {
  double p1 = x0 * 3.14 / 180, p2 = x * 3.14 / 180, dl = y * 3.14 / 180 - y0 * 3.14 / 180;
  double a = cos(p2) * sin(dl), b = cos(p1) * sin(p2) - sin(p1) * cos(p2) * cos(dl);
  return atan2(sqrt(a * a + b * b), sin(p1) * sin(p2) + cos(p1) * cos(p2) * cos(dl)) * 3959.864;
}

// Keys are listed from most to least significant, and the first that differs decides. Hits equal
// in all of them keep their hit order. The table argument matters only for methods 16 to 19.
std::vector<key> keys_of(uint32_t m, const oracle_hit& h, bool table) {
  auto u = [](double v, int dir) { key k; k.v = v; k.dir = dir; return k; };
  auto f = [](double v, int dir) { key k; k.v = v; k.dir = dir; k.is_float = true; return k; };
  auto t = [](const std::string& s, int dir) { key k; k.text = true; k.s = s; k.dir = dir; return k; };
  switch (m) {
    case 0: return {u(h.count, 1), u(h.date, 1)};
    case 1: return {u(h.count, 1), u(h.date, -1)};
    case 2: return {f(h.score, 1)};
    case 3: return {u(h.date, 1)};
    case 4: return {u(h.date, -1)};
    case 6: return {u(h.field_int, 1)};
    case 7: return {u(h.field_int, -1)};
    case 8: return {t(h.field, 1)};
    case 9: return {t(h.field, -1)};
    case 10: return {u(h.flags, 1), f(h.score, 1)};
    case 11: return {u(h.flags, 1), u(h.count, 1), u(h.date, 1)};
    case 12: return {t(h.field, 1), u(h.date, 1)};
    case 13: return {t(h.field, -1), u(h.date, 1)};
    case 14: return {u(h.count, 1), u(h.date, 1), f(h.score, 1)};
    case 15: return {u(h.count, 1), u(h.date, -1), f(h.score, 1)};
    // Without the table, 16 and 17 fall back to the date in the opposite direction to their table
    // key: 16 goes from larger second values first to smaller dates first.
    case 16: return table ? std::vector<key>{u(h.second, 1)} : std::vector<key>{u(h.date, -1)};
    case 17: return table ? std::vector<key>{u(h.second, -1)} : std::vector<key>{u(h.date, 1)};
    // Here the second value is only the last tie-breaker, so without the table it just drops out
    // and the first two keys stay as they are.
    case 18: return table ? std::vector<key>{u(h.count, 1), u(h.date, 1), u(h.second, 1)}
                          : std::vector<key>{u(h.count, 1), u(h.date, 1)};
    case 19: return table ? std::vector<key>{u(h.count, 1), u(h.date, -1), u(h.second, 1)}
                          : std::vector<key>{u(h.count, 1), u(h.date, -1)};
    case 20: return {u(h.count, 1), f(h.score, 1)};
    case 21:
    case 26: return {f(h.score, -1)};  // the distance, put in the score before
    case 22: return {u(h.field_int, 1), u(h.date, 1)};
    case 23: return {u(h.field_int, 1), f(h.score, 1)};
    case 27: return {u(h.date, -1), u(h.score, 1)};  // the expression used below compares scores exactly
  }
  return {};
}

// True when a ranks strictly before b.
bool before(const std::vector<key>& a, const std::vector<key>& b) {
  // Complete ties return false in both directions, which lets std::stable_sort keep hit order.
  // Scores 0.500000 and 0.500005 are such a tie. This tolerant equality is not transitive in
  // general, so the sort depends on generated scores that lie in well separated clusters.
  for (size_t i = 0; i < a.size(); i++) {
    int c = 0;
    if (a[i].text) c = a[i].s < b[i].s ? -1 : a[i].s > b[i].s ? 1 : 0;  // std::string compares bytes unsigned
    else if (a[i].is_float) c = fabs(a[i].v - b[i].v) <= 0.00001 ? 0 : a[i].v > b[i].v ? 1 : -1;
    else c = a[i].v > b[i].v ? 1 : a[i].v < b[i].v ? -1 : 0;
    // With c = -1 (a smaller) and dir = -1 the product is 1, so a ranks first; with dir = 1 it is
    // -1 and b does.
    if (c) return c * a[i].dir > 0;
  }
  return false;
}

// 20,000 random hits over as many documents, shared by every method's test.
struct oracle_data {
  static constexpr uint32_t N = 20000;
  std::vector<doc> docs = std::vector<doc>(N);
  std::vector<oracle_hit> base = std::vector<oracle_hit>(N);
  std::vector<hit> hits = std::vector<hit>(N);
  qix* with_table = nullptr;
  qix* without_table = nullptr;
  oracle_data() {
    // The fixed seed repeats the same data on each run of a build, so a failing rank can be
    // reproduced. Adding or moving an rng call changes all values drawn after it.
    std::mt19937 rng(155);
    // Covers an empty text, prefixes ("a", "ab", "abc"), signs, a leading space and trailing
    // letters. The last text has bytes above 127: it ranks above "b" when bytes are compared
    // unsigned, and would fall below it if they were signed.
    const char* fields[] = {"", "a", "ab", "b", "-1", "5", " 12x", "+7", "abc", "4294967295", "b\xc3\xa9"};
    std::vector<uint32_t> perm(N);
    for (uint32_t i = 0; i < N; i++) perm[i] = i;
    // Each document is hit once, but in an order unrelated to its number. A ranking that broke
    // ties by document number instead of hit position would therefore fail.
    std::shuffle(perm.begin(), perm.end(), rng);
    for (uint32_t d = 0; d < N; d++) {
      // About a tenth of the dates are 0. The others run from 20000101 to 20004028, with month
      // parts up to 40: only their size matters, and the small range makes many ties.
      docs[d].date = rng() % 10 == 0 ? 0 : 20000101 + (rng() % 40) * 100 + rng() % 28;
      // Values 0 to 10 pick one of the eleven texts; 11 writes no price line at all, to cover a
      // missing field.
      uint32_t fi = rng() % 12;
      docs[d].info = "title=t" + std::to_string(d) + "\n" + (fi < 11 ? "price=" + std::string(fields[fi]) + "\n" : "");
      docs[d].x = (float)(rng() % 9);
      docs[d].y = (float)(rng() % 9);
      docs[d].second = rng() % 20;
    }
    for (uint32_t h = 0; h < N; h++) {
      uint32_t d = perm[h];
      // Score clusters 0.001 apart; inside a cluster the scores differ by less
      // than 0.00001 and must count as equal.
      float score = (float)(rng() % 300) * 0.001f + (float)(rng() % 5) * 0.000001f;
      std::string flags;
      for (int k = 0; k < 4; k++) flags += rng() % 2 ? '1' : '0';
      hits[h] = {d, score, (uint32_t)(rng() % 5), flags};
      oracle_hit& o = base[h];
      o.doc = d, o.date = docs[d].date, o.count = hits[h].matched, o.score = score, o.second = docs[d].second;
      // The number of '1' characters, so "1011" counts as 3.
      o.flags = (uint32_t)std::count(flags.begin(), flags.end(), '1');
      o.field = field_of(docs[d].info);
      o.field_int = int_of(o.field);
    }
    // Both indexes hold the same documents and coordinates and differ only in the table of second
    // values.
    with_table = make_index(docs, true, true);
    without_table = make_index(docs, true, false);
  }
  ~oracle_data() {
    rm_qix(with_table, 0);
    rm_qix(without_table, 0);
  }
};

// The data and the parser are made once for the suite and shared by its tests through static
// members. A test that needs other values works on a copy, as the one below does with base.
class RankingOracle : public ::testing::TestWithParam<uint32_t> {
 protected:
  static void SetUpTestSuite() {
    data = new oracle_data();
    parser = new_sortexpr_parser();
  }
  static void TearDownTestSuite() {
    delete data;
    free_sortexpr_parser_qix(parser);
  }
  static oracle_data* data;
  static expr_parser* parser;
};
oracle_data* RankingOracle::data = nullptr;
expr_parser* RankingOracle::parser = nullptr;

// Each method, every TO, ranks exactly as a stable sort by the method's keys.
TEST_P(RankingOracle, RanksAsAStableSortByItsKeys) {
  capture_errors errors;
  ASSERT_NE(parser, nullptr);
  const uint32_t N = oracle_data::N;
  const std::vector<doc>& docs = data->docs;
  const std::vector<oracle_hit>& base = data->base;
  const std::vector<hit>& hits = data->hits;
  qix* with_table = data->with_table;
  qix* without_table = data->without_table;
  request req;
  // 3.5 lies midway between the whole x coordinates 3 and 4, so both give the same squared
  // distance and hit order must decide. Quarter steps also keep the squares exact in float, which
  // the == on scores needs.
  req.location(3.5f, 4.25f);
  {
    uint32_t m = GetParam();
    for (bool table : {true, false}) {
      // Other methods have the same keys with and without the table, so they run once.
      if (!table && (m < 16 || m > 19)) continue;
      std::vector<oracle_hit> o = base;
      for (oracle_hit& x : o) {
        if (m == 10) x.count = x.flags;
        if (m == 11) x.score = (float)x.flags;
        if (m == 21) {
          float dx = docs[x.doc].x - 3.5f, dy = docs[x.doc].y - 4.25f;
          // Method 21 scores by the squared distance without a root; nearest first comes out the
          // same either way.
          x.score = dx * dx + dy * dy;
        }
        if (m == 26) x.score = (float)gc_miles(3.5f, 4.25f, docs[x.doc].x, docs[x.doc].y);
      }
      // Keys are built once per hit and the sort moves only indexes. Since order starts as 0, 1,
      // 2, ..., stability means ties stay in hit order. The result serves all four TO values, each
      // of which checks a prefix of it.
      std::vector<std::vector<key>> ks(N);
      for (uint32_t i = 0; i < N; i++) ks[i] = keys_of(m, o[i], table);
      std::vector<uint32_t> order(N);
      for (uint32_t i = 0; i < N; i++) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return before(ks[a], ks[b]); });
      // These give windows of 1, 10, 1000 and, as 99999 exceeds the number of hits, all 20,000.
      for (uint32_t to : {0u, 9u, 999u, 99999u}) {
        SCOPED_TRACE("SORT " + std::to_string(m) + " TO " + std::to_string(to) + (table ? "" : " no table"));
        req.set(m, to);
        // Reversed date and then the score are the two keys that keys_of lists for method 27.
        if (m == 27)
          req.q->sortexpr = parse_sortexpr_qix(parser, (sortexpr_context*)req.c->sortexpr_context,
                                               "(tiebreaker,(reverse,(date)),(cosine))", nullptr);
        qix_result_list* l = make_hits(hits, 4);
        // The result is reused from round to round, so the count of the previous round is cleared
        // and cannot pass for this one's.
        req.r->entry_count = 0;
        sort_results_qix(req.r, l, req.q, table ? with_table : without_table, req.c);
        uint32_t want = std::min<uint32_t>(to + 1, N);
        ASSERT_EQ(req.r->entry_count, want);
        EXPECT_EQ(req.r->state, 1);
        // Stops after three wrong ranks, since one early mistake can shift thousands of later
        // entries.
        uint32_t wrong = 0;
        for (uint32_t r = 0; r < want && wrong < 3; r++) {
          const oracle_hit& x = o[order[r]];
          // Values are compared exactly, scores included: the tolerance applies to the order only,
          // and an entry must carry its own score. The second value is expected to be 0 unless
          // methods 16 to 19 run with the table.
          bool ok = (uint32_t)req.r->ids->items[r] == x.doc && req.r->scores->items[r] == x.score &&
                    (uint32_t)req.r->counts->items[r] == x.count && (uint32_t)req.r->dates->items[r] == x.date &&
                    (uint32_t)req.r->flag_counts->items[r] == x.flags &&
                    get_url_qix_result_set(req.r, r) == "u" + std::to_string(x.doc) &&
                    (uint32_t)req.r->second_values->items[r] == (m >= 16 && m <= 19 && table ? x.second : 0);
          EXPECT_TRUE(ok) << "rank " << r << ": doc " << req.r->ids->items[r] << " where " << x.doc << " count "
                          << req.r->counts->items[r] << "/" << x.count << " date " << req.r->dates->items[r] << "/"
                          << x.date << " score " << req.r->scores->items[r] << "/" << x.score;
          wrong += !ok;
        }
        free_qix_result_list(l);
      }
    }
  }
  EXPECT_TRUE(errors.empty());
}

// 5, 24 and 25 are absent because they rank nothing; the next test covers them.
INSTANTIATE_TEST_SUITE_P(Methods, RankingOracle,
                         ::testing::Values(0u, 1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u,
                                           18u, 19u, 20u, 21u, 22u, 23u, 26u, 27u));

TEST(Ranking, MethodsWithoutRankingLeaveTheResultEmpty) {
  capture_errors errors;
  qix* x = make_index({{20200101, "price=1\n"}, {20200102, "price=2\n"}}, true, true);
  for (uint32_t m : {5u, 24u, 25u, 28u, 1000u}) {
    request req;
    req.set(m, 9);
    qix_result_list* l = make_hits({{0, 1, 1, ""}, {1, 2, 1, ""}}, 0);
    sort_results_qix(req.r, l, req.q, x, req.c);
    EXPECT_EQ(req.r->entry_count, 0u) << m;
    EXPECT_EQ(req.r->state, 0) << m;
    free_qix_result_list(l);
  }
  rm_qix(x, 0);
  EXPECT_TRUE(errors.empty());
}

// The edge cases of the method table, each on a small fixture.
TEST(Ranking, EdgeCases) {
  // A hit's first number is its position in docs, and ids lists the expected documents from rank
  // 0. In the SORT 6 row the fields read as 5, 0 and 4294967295, which gives 2, 0, 1.
  struct row {
    const char* name;
    uint32_t sort, to;
    std::vector<doc> docs;
    std::vector<hit> hits;
    std::vector<uint32_t> ids;
  } rows[] = {
      {"TO 0 gives the best hit", 2, 0, {{1}, {2}, {3}}, {{0, 0.1f, 1, ""}, {1, 0.9f, 1, ""}, {2, 0.5f, 1, ""}}, {1}},
      {"scores 0.000005 apart keep hit order", 2, 9, {{1}, {2}}, {{0, 0.500000f, 1, ""}, {1, 0.500005f, 1, ""}},
       {0, 1}},
      {"fewer hits than TO + 1, fully ranked", 3, 99, {{5}, {9}, {7}}, {{0, 0, 0, ""}, {1, 0, 0, ""}, {2, 0, 0, ""}},
       {1, 2, 0}},
      {"SORT 6: -1 above 5, missing field as 0", 6, 9, {{0, "price=5\n"}, {0, "title=x\n"}, {0, "price=-1\n"}},
       {{0, 0, 0, ""}, {1, 0, 0, ""}, {2, 0, 0, ""}}, {2, 0, 1}},
      {"SORT 8 orders b, ab, a", 8, 9, {{0, "price=a\n"}, {0, "price=b\n"}, {0, "price=ab\n"}},
       {{0, 0, 0, ""}, {1, 0, 0, ""}, {2, 0, 0, ""}}, {1, 2, 0}},
      {"SORT 16 without the table: ascending date", 16, 9, {{30}, {10}, {20}},
       {{0, 0, 0, ""}, {1, 0, 0, ""}, {2, 0, 0, ""}}, {1, 2, 0}},
  };
  capture_errors errors;
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    qix* x = make_index(c.docs, false, false);
    request req;
    req.set(c.sort, c.to);
    qix_result_list* l = make_hits(c.hits, 0);
    sort_results_qix(req.r, l, req.q, x, req.c);
    EXPECT_EQ(req.ids(), c.ids);
    free_qix_result_list(l);
    rm_qix(x, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(Ranking, ReplacedCountsAndScores) {
  capture_errors errors;
  qix* x = make_index({{1}, {2}}, false, false);
  request req;
  req.set(10, 9);
  // Hit 1 has three flags set and hit 0 has two, so hit 1 ranks first although its count of 1 is
  // below 7. The last argument matches the length of the flag texts.
  qix_result_list* l = make_hits({{0, 0.25f, 7, "101"}, {1, 0.5f, 1, "111"}}, 3);
  sort_results_qix(req.r, l, req.q, x, req.c);
  EXPECT_EQ(req.ids(), (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(get_matched_count_qix_result_set(req.r, 0), 3);  // matched parts stand in for the count
  EXPECT_EQ(get_matched_count_qix_result_set(req.r, 1), 2);
  EXPECT_FLOAT_EQ(get_score_qix_result_set(req.r, 0), 0.5f);
  free_qix_result_list(l);
  req.set(11, 9);
  l = make_hits({{0, 0.25f, 7, "101"}, {1, 0.5f, 1, "111"}}, 3);
  sort_results_qix(req.r, l, req.q, x, req.c);
  EXPECT_FLOAT_EQ(get_score_qix_result_set(req.r, 0), 3.0f);  // ... and for the score
  // Method 11 replaces only the score; the count is still the hit's own 1.
  EXPECT_EQ(get_matched_count_qix_result_set(req.r, 0), 1);
  free_qix_result_list(l);
  rm_qix(x, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(Ranking, DistanceMethods) {
  capture_errors errors;
  std::vector<doc> docs(2);
  docs[0].x = 0, docs[0].y = 1;
  docs[1].x = 0, docs[1].y = 2;
  qix* x = make_index(docs, true, false);
  {
    request req;
    req.set(26, 9);
    req.location(0, 0);
    // The farther document is given first, so the expected order cannot come from hit order alone.
    qix_result_list* l = make_hits({{1, 0, 0, ""}, {0, 0, 0, ""}}, 0);
    sort_results_qix(req.r, l, req.q, x, req.c);
    ASSERT_EQ(req.ids(), (std::vector<uint32_t>{0, 1}));
    EXPECT_NEAR(get_score_qix_result_set(req.r, 0), 69.08, 0.01);  // 3.14 / 180 x 3959.864
    free_qix_result_list(l);
  }
  // Without coordinates, or without LOC_X and LOC_Y: the message and an empty window.
  qix* plain = make_index(docs, false, false);
  struct {
    qix* index;
    bool location;
    uint32_t sort;
  } refused[] = {{plain, true, 21}, {x, false, 21}, {plain, true, 26}};
  for (auto& c : refused) {
    errors.clear();
    request req;
    req.set(c.sort, 9);
    if (c.location) req.location(0, 0);
    // Leftovers of an earlier ranking: a refused request must clear them, not merely leave a new
    // result untouched.
    req.r->entry_count = 5, req.r->state = 1;
    qix_result_list* l = make_hits({{1, 0, 0, ""}, {0, 0, 0, ""}}, 0);
    sort_results_qix(req.r, l, req.q, c.index, req.c);
    EXPECT_EQ(req.r->entry_count, 0u);
    EXPECT_EQ(req.r->state, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("ERROR CODE 43897560: this sort method is not supported for the index")));
    free_qix_result_list(l);
  }
  rm_qix(x, 0);
  rm_qix(plain, 0);
}

}  // namespace

namespace {

// The texts an entry carries: info lines up to the first field line, URL, and a
// concordance only where the request made lines (none here: no query terms).
TEST(Ranking, EntriesCarryTheirTexts) {
  capture_errors errors;
  // The line starting with '.' is the first field line, so the info of document 0 ends before it.
  // Method 3 puts the later date first, which makes document 1 rank 0.
  qix* x = make_index({{20240101, "title=one\nprice=3\n.body text\n"}, {20240102, "title=two\n"}}, false, false);
  request req;
  // The request constructor sets this to 0. With 1, the empty concordance below is due to the lack
  // of query terms.
  req.q->ccd_disp = 1;
  req.set(3, 9);
  qix_result_list* l = make_hits({{0, 0, 0, ""}, {1, 0, 0, ""}}, 0);
  sort_results_qix(req.r, l, req.q, x, req.c);
  ASSERT_EQ(get_count_qix_result_set(req.r), 2u);
  EXPECT_STREQ(get_info_qix_result_set(req.r, 0), "title=two\n");
  EXPECT_STREQ(get_info_qix_result_set(req.r, 1), "title=one\nprice=3\n");
  EXPECT_STREQ(get_url_qix_result_set(req.r, 1), "u0");
  EXPECT_STREQ(get_concordance_qix_result_set(req.r, 0), "");
  EXPECT_STREQ(get_bool_text_qix_result_set(req.r, 0), "");
  EXPECT_EQ(get_date_qix_result_set(req.r, 0), 20240102);
  free_qix_result_list(l);
  rm_qix(x, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

// The window kept by the inlined selection is the queue's own, pop for pop, even
// where scores chain within 0.00001 of each other (a non-transitive equality, so
// another heap could keep other entries).
TEST(Ranking, InlinedSelectionKeepsTheQueuesWindow) {
  using namespace ranking_keys;
  std::mt19937 rng(155);
  const uint32_t n = 4000;
  // Each record is a count at byte 0 followed by a float at byte 4.
  std::vector<uint8_t> records(8 * n);
  for (uint32_t k = 0; k < n; k++) {
    uint32_t count = rng() % 3;
    // Scores one or two steps apart (0.000008) count as equal, three steps (0.000012) do not, so
    // equality chains through neighbours.
    float score = (float)(rng() % 400) * 0.000004f;  // steps below the equality margin
    memcpy(&records[8 * k], &count, 4);
    memcpy(&records[8 * k + 4], &score, 4);
  }
  // The spec is an index into KEY_SPECS, the stride the bytes from one record to the next, and the
  // offset the place of the key in a record. SPEC_UF_DD starts at 0 because it reads both cells.
  struct layout {
    uint32_t spec, stride, offset;
  };
  // Records of one cell (a merge's or a hit list's scores, a date column) are
  // passed eight at a time: single floats with near ties, a descending stretch
  // as merged parts have, NaN and infinities; single counts with ties.
  std::vector<uint8_t> floats(4 * n), counts(4 * n);
  for (uint32_t k = 0; k < n; k++) {
    float score = k < n / 2 ? (float)(rng() % 400) * 0.000004f : (float)(n - k) * 0.000003f;
    // Roughly one score in 97 is replaced, half of these by NaN and the rest by either infinity.
    if (rng() % 97 == 0) score = rng() % 2 ? NAN : (rng() % 2 ? INFINITY : -INFINITY);
    uint32_t count = rng() % 50;
    memcpy(&floats[4 * k], &score, 4);
    memcpy(&counts[4 * k], &count, 4);
  }
  for (layout l : {layout{SPEC_F_D, 8, 4}, layout{SPEC_F_A, 8, 4}, layout{SPEC_UF_DD, 8, 0}, layout{SPEC_F_D, 4, 0},
                   layout{SPEC_F_A, 4, 0}, layout{SPEC_U_D, 4, 0}, layout{SPEC_U_A, 4, 0}}) {
    for (uint32_t window : {0u, 1u, 10u, 1000u, n}) {
      SCOPED_TRACE("spec " + std::to_string(l.spec) + " stride " + std::to_string(l.stride) + " window " +
                   std::to_string(window));
      const uint8_t* base = l.stride == 8                                   ? records.data() + l.offset
                            : l.spec == SPEC_F_D || l.spec == SPEC_F_A ? floats.data()
                                                                          : counts.data();
      // Both queues have the same window and comparison, so a difference can only come from how
      // they are filled.
      pqueue* plain = new_pqueue(window, KEY_SPECS[l.spec].compare);
      pqueue* fast = new_pqueue(window, KEY_SPECS[l.spec].compare);
      ASSERT_TRUE(plain && fast);
      // The key is the record number and the value points into the record, which must stay in
      // place until the queue is emptied.
      for (uint32_t k = 0; k < n; k++) push_pqueue(plain, k, (void*)(base + (uint64_t)k * l.stride));
      std::vector<uint32_t> expected;
      uint32_t key;
      while (pop_pqueue(&key, nullptr, plain)) expected.push_back(key);
      // Pops come in the reverse of the order that select leaves in the key array, so they are
      // turned round before comparing.
      std::reverse(expected.begin(), expected.end());
      // One slot more than the window, so there is storage even for window 0.
      std::vector<heap_entry> heap(window + 1);
      uint32_t kept = KEY_SPECS[l.spec].select(fast, base, l.stride, n, heap.data());
      // Ranked keys start at slot 1. They are read straight from the array because select leaves
      // the queue's count at 0, as checked below.
      std::vector<uint32_t> got(fast->keys + 1, fast->keys + 1 + kept);
      EXPECT_EQ(got, expected);
      EXPECT_EQ(fast->count, 0u);
      free_pqueue(plain);
      free_pqueue(fast);
    }
  }
}

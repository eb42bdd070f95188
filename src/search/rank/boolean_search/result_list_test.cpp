/*
 * Checks the result list's adding, merging and copying, then the relevance features and scores
 * computed from recorded positions against values worked out by hand. The feature tests build a
 * query and a document table, add hits, tie them to feature entries, store positions and run the
 * computation. A list does not own its feature set, so the tests release the set separately.
 */
#include "search/rank/boolean_search/result_list.h"

#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <time.h>

#include <string>
#include <vector>

#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/boolean_search/feature_set.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "scoped_env.h"
#include "test_support.h"

namespace {

// The length is given explicitly because an unset flag is a zero byte, which would end a C string
// early.
std::string flags_of(const qix_result_list* l, uint32_t h) {
  return std::string(l->flags->buf + (uint64_t)h * l->flag_width, l->flag_width);
}

// The steps share one list of 3 hits and 4 flags, so their order matters: each expects the state
// its predecessors left.
TEST(ResultList, AddMergeFlagsCopyAndFullList) {
  capture_errors errors;
  qix_result_list* l = new_qix_result_list(3, 4);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(flags_of(l, 0), std::string(4, '\0'));

  // In the flag strings an octal escape takes at most three digits, so "\0001" is a zero byte
  // followed by the character 1. Where two flags stand side by side, the literal is split for
  // legibility.
  struct step {
    uint32_t doc;
    float score;
    uint32_t matched;
    uint32_t flag;
    const char* flag_text;
    uint32_t added;        // result of the add
    uint32_t hit;          // the hit it lands on
    float score_after;
    uint32_t matched_after;
    const char* flags_after;
  } steps[] = {
      {7, 1.0f, 1, RESULT_LIST_NO_FLAG, "1010", 1, 0, 1.0f, 1, "1\0001\000"},
      {7, 0.5f, 2, RESULT_LIST_NO_FLAG, nullptr, 0, 0, 1.5f, 3, "1\0001\000"},  // score and count only
      {7, 0.0f, 0, 3, nullptr, 0, 0, 1.5f, 3, "1\0001" "1"},                    // a flag index sets that flag
      {9, 2.0f, 1, 1, "0001", 1, 1, 2.0f, 1, "\0001\0001"},                     // copies the "1"s, sets flag 1
      {9, 1.0f, 1, 9, nullptr, 0, 1, 3.0f, 2, "\0001\0001"},                    // past the width: ignored
      {11, 3.0f, 1, RESULT_LIST_NO_FLAG, nullptr, 1, 2, 3.0f, 1, "\0\0\0\0"},
      {12, 4.0f, 1, 0, "1111", 0, 2, 3.0f, 1, "\0\0\0\0"},                      // full: refused
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.doc);
    EXPECT_EQ(add_qix_result_list(l, s.doc, s.score, s.matched, s.flag, s.flag_text), s.added);
    // The refused document 12 must leave hit 2 as document 11 wrote it.
    EXPECT_EQ(l->docs[s.hit], s.doc == 12 ? 11u : s.doc);
    EXPECT_FLOAT_EQ(l->scores[s.hit], s.score_after);
    EXPECT_EQ(l->matched[s.hit], s.matched_after);
    EXPECT_EQ(flags_of(l, s.hit), std::string(s.flags_after, 4));
  }
  EXPECT_EQ(l->count, 3u);

  // A range copy moves documents, scores, counts, flags and feature entries.
  l->feature_entries[1] = 5;
  // Adding a hit does not set its feature entry, so the test assigns them by hand.
  l->feature_entries[2] = 6;
  // Made with flag width 2, so the copy has to switch the target to the source's width of 4.
  qix_result_list* t = new_qix_result_list(4, 2);
  ASSERT_NE(t, nullptr);
  copy_range_qix_result_list(t, 1, l, 1, 2);
  EXPECT_EQ(t->count, 2u);
  EXPECT_EQ(t->flag_width, 4u);
  EXPECT_EQ(t->docs[1], 9u);
  EXPECT_EQ(t->docs[2], 11u);
  EXPECT_FLOAT_EQ(t->scores[1], 3.0f);
  EXPECT_EQ(t->matched[1], 2u);
  EXPECT_EQ(t->feature_entries[1], 5u);
  EXPECT_EQ(t->feature_entries[2], 6u);
  EXPECT_EQ(flags_of(t, 1), std::string("\0001\0001", 4));
  // A copy past the target's end is cut to fit.
  copy_range_qix_result_list(t, 3, l, 0, 3);
  // Slot 3 of 4 leaves room for one hit, so the requested 3 are cut to 1 and the count goes from 2
  // to 3.
  EXPECT_EQ(t->docs[3], 7u);
  EXPECT_EQ(t->count, 3u);
  EXPECT_TRUE(errors.empty());
  free_qix_result_list(t);
  free_qix_result_list(l);
}

// A search query with term groups and weights set as preparation leaves them.
struct query_fixture {
  qix_search_query* q;
  // groups[t] is the group of term t and weights[g] the weight of group g: {0, 0, 1} with {1, 0.5}
  // makes three terms in two groups. The term count passed to the computation is capped by
  // or_count.
  query_fixture(const std::vector<uint32_t>& groups, const std::vector<float>& weights) : q(new_qix_search_query()) {
    q->or_count = (uint32_t)groups.size();
    for (uint32_t t = 0; t < groups.size(); t++) set_int_array(q->or_groups, t, (int32_t)groups[t]);
    for (uint32_t g = 0; g < weights.size(); g++) set_float_array(q->or_weights, g, weights[g]);
    q->group_count = (uint32_t)weights.size();
  }
  ~query_fixture() { free_qix_search_query(q, 0); }
};

// An index with only a document table: dates and terms per document.
struct docs_fixture {
  qix index;
  // The number of dates sets the document count. If terms is given it must be as long as dates,
  // since both are indexed by document; without it, density falls back to B / (B + 1).
  explicit docs_fixture(const std::vector<uint32_t>& dates, const std::vector<uint32_t>& terms = {}) {
    memset(&index, 0, sizeof index);
    index.docs = new_qix_docs();
    index.docs->doc_count = (uint32_t)dates.size();
    index.docs->dates = (uint32_t*)alloc_mem(4 * dates.size());
    memcpy(index.docs->dates, dates.data(), 4 * dates.size());
    if (!terms.empty()) {
      index.docs->has_doc_terms = 1;
      index.docs->doc_terms = (uint32_t*)alloc_mem(4 * terms.size());
      memcpy(index.docs->doc_terms, terms.data(), 4 * terms.size());
    }
  }
  ~docs_fixture() { free_qix_docs(index.docs, 0); }
};

// Builds the record as term, count, positions: term 0 at {20, 60} becomes {0, 2, 20, 60}, 16
// bytes. Positions must be ascending for the window search to work.
void add_positions(qix_feature_set* s, uint32_t entry, uint32_t term, std::vector<uint32_t> positions) {
  std::vector<uint32_t> record = {term, (uint32_t)positions.size()};
  record.insert(record.end(), positions.begin(), positions.end());
  ASSERT_EQ(add_positions_qix_feature_set(s, entry, 0, record.data(), (uint32_t)positions.size()), 1);
}

uint32_t date_days_ago(int days) {
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  // The day may drop to zero or below; mktime carries it into the earlier month. Noon keeps the
  // date clear of clock changes around midnight, and negative days give a future date.
  t.tm_mday -= days;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  mktime(&t);
  return (uint32_t)((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
}

TEST(RelevanceFeatures, ProximitySpanAndPositionOfOneGroup) {
  capture_errors errors;
  query_fixture qf({0, 0}, {2.0f});
  docs_fixture df({20000101, 20000101, 20000101, 20000101});
  // Here a and b are the positions of terms 0 and 1, and expected features include the weight 2.
  // In the third row the mean first position is 150, above 100.5 but within 1000.5, hence 0.25;
  // its span of 300 passes the limit of 202, hence proximity 0.
  struct row {
    std::vector<uint32_t> a, b;
    uint32_t matched;
    int32_t span;
    float proximity;
    float position;
  } rows[] = {
      {{4}, {5}, 2, 1, 1.0f * 2, 0.75f * 2},        // a = 4.5, half 0.5
      {{0, 40}, {30}, 2, 10, 0.75f * 2, 0.5f * 2},   // the window 30..40 is the narrowest; a = 15
      {{0}, {300}, 2, 300, 0.0f, 0.25f * 2},
      {{4}, {5}, 1, 100000000, 0.0f, 0.0f},          // fewer ORs matched than the group has
  };
  qix_result_list* l = new_qix_result_list(8, 1);
  qix_feature_set* s = new_qix_feature_set(8);
  l->features = s;
  for (uint32_t i = 0; i < 4; i++) {
    add_qix_result_list(l, i, 1.0f, rows[i].matched, RESULT_LIST_NO_FLAG, nullptr);
    // Entries start at 0, so without this the four hits would share entry 0.
    l->feature_entries[i] = i;
    add_positions(s, i, 0, rows[i].a);
    add_positions(s, i, 1, rows[i].b);
  }
  compute_relevance_features_qix(l, 2, qf.q, &df.index, nullptr);
  for (uint32_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s->span_items[i], rows[i].span);
    EXPECT_FLOAT_EQ(s->proximity_items[i], rows[i].proximity);
    EXPECT_FLOAT_EQ(s->position_items[i], rows[i].position);
    EXPECT_FLOAT_EQ(l->proximity[i], rows[i].proximity);
    EXPECT_FLOAT_EQ(l->kept_scores[i], 1.0f);
  }
  // Density without document term counts: B / (B + 1).
  EXPECT_FLOAT_EQ(s->density_items[1], 0.5f * 2);

  // Terms at 0 and 30 alone (f = 2): span 30, proximity 0.25.
  qix_result_list* m = new_qix_result_list(1, 1);
  // Both lists point to the same set without taking a reference, so one release at the end is
  // enough.
  m->features = s;
  // For a repeated term the first record gathered is used, so the old rows' records must be gone
  // before new ones are stored.
  clear_qix_feature_set(s);
  add_qix_result_list(m, 0, 1.0f, 2, RESULT_LIST_NO_FLAG, nullptr);
  add_positions(s, 0, 0, {0});
  add_positions(s, 0, 1, {30});
  compute_relevance_features_qix(m, 2, qf.q, &df.index, nullptr);
  // With f = 2 a span up to 22 would give 0.75; 30 is past that but within 202, giving 0.25.
  EXPECT_EQ(s->span_items[0], 30);
  EXPECT_FLOAT_EQ(s->proximity_items[0], 0.25f * 2);
  free_qix_result_list(m);
  EXPECT_TRUE(errors.empty());
  release_qix_feature_set(s, 0);
  free_qix_result_list(l);
}

TEST(RelevanceFeatures, FreshnessByLocalMidnight) {
  // Set before any date is made, because both the date helper and the freshness function work in
  // local time.
  scoped_tz tz("Europe/Paris");
  int64_t now = (int64_t)time(nullptr);
  struct {
    int days;
    // Age runs from the date's midnight, so 2 days back means 2 to 3 days of age, below the 4-day
    // limit. From 2 days on, the rows lie far enough inside their bands that an hour's clock
    // change does not matter.
    float freshness;
  } rows[] = {{-3, 1.0f}, {0, 1.0f}, {2, 0.75f}, {6, 0.5f}, {10, 0.25f}, {15, 0.0f}};
  for (auto& r : rows) {
    SCOPED_TRACE(r.days);
    EXPECT_FLOAT_EQ(freshness_qix_result_list(date_days_ago(r.days), now), r.freshness);
  }
}

TEST(RelevanceFeatures, CombinedScoreOfTwoGroupsByHand) {
  capture_errors errors;
  scoped_tz tz("UTC");
  // Group 0: terms 0 and 1 (weight 1); group 1: term 2 (weight 0.5).
  query_fixture qf({0, 0, 1}, {1.0f, 0.5f});
  for (uint32_t i = 0; i < 5; i++) qf.q->rel[i] = 0.2f;  // COSINE, PROXIMITY, POSITION, DENSITY, FRESHNESS
  // Ten days back gives freshness 0.25, and the 50 terms of the document are the divisor for
  // density.
  docs_fixture df({date_days_ago(10)}, {50});
  qix_result_list* l = new_qix_result_list(2, 1);
  qix_feature_set* s = new_qix_feature_set(2);
  l->features = s;
  // Three matched ORs satisfy both groups, which need 2 and 1; a smaller count than a group's size
  // would skip that group.
  add_qix_result_list(l, 0, 3.0f, 3, RESULT_LIST_NO_FLAG, nullptr);
  add_positions(s, 0, 0, {20, 60});
  add_positions(s, 0, 1, {45});
  add_positions(s, 0, 2, {2, 7, 9});
  compute_relevance_features_qix(l, 3, qf.q, &df.index, nullptr);
  // Group 0: B = 1, S = 65, a = 32.5, half 0.5 -> position 0.5; windows 25
  // (20..45) and 15 (45..60) -> D = 15 <= 22 -> proximity 0.75; density 1/50.
  // Group 1: f = 1, a = 2 -> position 0.75 x 0.5 = 0.375 (smaller: kept 0.5);
  // D = 0, D + 1 = f -> proximity 0.5 (smaller: kept 0.75); density + 3/50 x 0.5.
  float position = 0.5f, proximity = 0.75f, density = 1.0f / 50 + 3.0f / 50 * 0.5f, freshness = 0.25f;
  EXPECT_EQ(s->span_items[0], 0);  // the smaller span of the two groups
  EXPECT_FLOAT_EQ(s->position_items[0], position);
  EXPECT_FLOAT_EQ(s->proximity_items[0], proximity);
  EXPECT_FLOAT_EQ(s->density_items[0], density);
  EXPECT_FLOAT_EQ(l->freshness[0], freshness);
  EXPECT_FLOAT_EQ(l->kept_scores[0], 3.0f);
  // The terms are 0.15 + 0.1 + 0.01 + 0.05 + 0.6 = 0.91; the list score enters as it was before
  // re-ranking.
  EXPECT_FLOAT_EQ(l->scores[0], 0.2f * proximity + 0.2f * position + 0.2f * density + 0.2f * freshness + 0.2f * 3.0f);
  EXPECT_TRUE(errors.empty());
  release_qix_feature_set(s, 0);
  free_qix_result_list(l);
}

TEST(RelevanceFeatures, MalformedRecordsAndAbsentTermsDivideByNothing) {
  capture_errors errors;
  query_fixture qf({0, 0}, {1.0f});
  docs_fixture df({20000101}, {0});
  qix_result_list* l = new_qix_result_list(2, 1);
  // A single entry, so the second hit's entry 40 lies outside the set and its features count as 0.
  qix_feature_set* s = new_qix_feature_set(1);
  l->features = s;
  add_qix_result_list(l, 0, 1.0f, 2, RESULT_LIST_NO_FLAG, nullptr);
  add_qix_result_list(l, 1, 1.0f, 2, RESULT_LIST_NO_FLAG, nullptr);
  l->feature_entries[1] = 40;  // no such entry: the hit keeps no features
  uint32_t lying[] = {0, 1000, 5};          // claims more positions than it holds
  uint32_t stranger[] = {9, 1, 5};          // a term past the query's
  // Passing one position stores 12 bytes, while the record claims 1000 positions, or 4008 bytes,
  // so gathering skips it.
  ASSERT_EQ(add_positions_qix_feature_set(s, 0, 0, lying, 1), 1);
  ASSERT_EQ(add_positions_qix_feature_set(s, 0, 0, stranger, 1), 1);
  compute_relevance_features_qix(l, 2, qf.q, &df.index, nullptr);
  // Neither term got positions, so the group is left before any division and the entry keeps its
  // zeros, although the matched count of 2 was sufficient.
  EXPECT_FLOAT_EQ(s->position_items[0], 0.0f);
  EXPECT_FLOAT_EQ(s->density_items[0], 0.0f);
  EXPECT_FLOAT_EQ(l->proximity[1], 0.0f);
  EXPECT_TRUE(std::isfinite(l->scores[0]));
  EXPECT_TRUE(errors.empty());
  release_qix_feature_set(s, 0);
  free_qix_result_list(l);
}

}  // namespace

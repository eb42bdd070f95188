/*
 * Builds small search results in memory, merges them and compares entry order, totals and carried
 * values with expectations written out by hand or with a second merge path. make_part fills the
 * columns of one partial result, and merge_run owns the query, the context and each result handed
 * to keep, so a part lives until its run ends. Its merge() gathers the parts first, then merges
 * alerts and terms, then the entries; time buckets and concept records have merge calls of their
 * own. Where a test holds a capture_errors, its last check is that no error was reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search/rank/result_set/qix_alerts.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/concept_search.h"
#include "search/rank/result_set/ranking.h"
#include "search/rank/result_set/ranking_fixture.h"
#include "search/rank/result_set/result_set.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

// One row of a part. The tests fill it by position, so the member order is part of every
// initializer: score, date, count, second, info, url.
struct entry {
  float score = 0;
  uint32_t date = 0, count = 0, second = 0;
  std::string info;
  std::string url;
};

// Row e of each column describes the same entry. total is set apart from the number of entries, so
// a test can tell a summed total from a counted one. State 1 is what ranking leaves in a filled
// result.
qix_search_result* make_part(const std::vector<entry>& entries, uint32_t total, int32_t state = 1) {
  qix_search_result* r = new_qix_search_result();
  for (uint32_t e = 0; e < entries.size(); e++) {
    set_float_array(r->scores, e, entries[e].score);
    set_int_array(r->dates, e, (int32_t)entries[e].date);
    set_int_array(r->counts, e, (int32_t)entries[e].count);
    set_int_array(r->second_values, e, (int32_t)entries[e].second);
    set_d_strings(r->infos, e, entries[e].info.c_str());
    set_d_strings(r->urls, e, entries[e].url.c_str());
    set_d_strings(r->concordances, e, "");
    set_d_strings(r->bool_texts, e, "");
  }
  r->entry_count = (uint32_t)entries.size();
  r->total = total;
  r->state = state;
  return r;
}

// A query context, a query and the merged result, released at the end.
struct merge_run {
  qix_query_context* c = new_query_context_qix();
  qix_search_query* q = new_qix_search_query();
  // Results released by the destructor. Merged results are kept here too, because the nested test
  // uses them as parts of further merges.
  std::vector<qix_search_result*> owned;
  merge_run(uint32_t sort, uint32_t to) {
    q->sort = sort;
    q->to = to;
    // The field that text methods sort by; the nested test writes a matching price= line into its
    // infos.
    set_d_string(q->sort_field, "price");
  }
  ~merge_run() {
    for (qix_search_result* r : owned) release_qix_search_result(r);
    free_qix_search_query(q, 0);
    free_query_context_qix(c, 0);
  }
  qix_search_result* keep(qix_search_result* r) {
    owned.push_back(r);
    return r;
  }
  // Gathers the parts into a new result and merges them as request execution does.
  qix_search_result* merge(std::vector<qix_search_result*> parts) {
    qix_search_result* m = keep(new_qix_search_result());
    // Gathering has to come first: the two calls below get only m, so they reach the parts through
    // it. The parts must therefore outlive any later merge into m.
    collect_sub_results_qix(m, parts.data(), (uint32_t)parts.size());
    merge_alerts_and_terms_qix(m, q, nullptr, c);
    merge_results_qix(m, q, nullptr, c);
    return m;
  }
};

// The URLs are unique within a test's merge, so their order tells exactly which entries came out
// and at which rank.
std::vector<std::string> urls(const qix_search_result* r) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < r->entry_count; i++) out.push_back(get_url_qix_result_set(r, i));
  return out;
}

// With to = 4 the window covers ranks 0 to 4, five of the eight entries. The scores 0.9, 0.8, 0.7,
// 0.5 and 0.5 stay, while 0.3, 0.2 and 0.1 are cut; the total is still 30 + 50 = 80.
TEST(Merge, BestEntriesOfAllPartsAndSummedTotal) {
  capture_errors errors;
  merge_run run(2, 4);
  qix_search_result* a = run.keep(make_part({{0.9f, 0, 0, 0, "", "a0"}, {0.5f, 0, 0, 0, "", "a1"},
                                             {0.1f, 0, 0, 0, "", "a2"}}, 30));
  qix_search_result* b = run.keep(make_part({{0.8f, 0, 0, 0, "", "b0"}, {0.7f, 0, 0, 0, "", "b1"},
                                             {0.5f, 0, 0, 0, "", "b2"}, {0.3f, 0, 0, 0, "", "b3"},
                                             {0.2f, 0, 0, 0, "", "b4"}}, 50));
  qix_search_result* m = run.merge({a, b});
  EXPECT_EQ(m->state, 2);
  EXPECT_EQ(m->merge_count, 2u);
  EXPECT_EQ(m->total, 80u);
  // Equal scores (0.5): the part gathered first ranks first.
  EXPECT_EQ(urls(m), (std::vector<std::string>{"a0", "b0", "b1", "a1", "b2"}));
  EXPECT_FLOAT_EQ(get_score_qix_result_set(m, 1), 0.8f);
  EXPECT_TRUE(errors.empty());
}

// A merged result merged again over the same parts: each text cell holds the
// new entry's text, whether it was empty before or becomes empty now.
TEST(Merge, MergingAgainRewritesEveryTextCell) {
  capture_errors errors;
  merge_run run(2, 9);
  run.q->blndisp = 1;
  qix_search_result* a = run.keep(make_part({{0.9f, 0, 0, 0, "i0", "a0"}, {0.5f, 0, 0, 0, "i1", "a1"}}, 2));
  qix_search_result* b = run.keep(make_part({{0.8f, 0, 0, 0, "", "b0"}}, 1));
  auto texts = [](const d_strings* l, uint32_t n) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < n; i++) out.push_back(get_d_strings(nullptr, l, i));
    return out;
  };
  // Both lists must have the same length, since the size of conc bounds the loop over both.
  auto set_texts = [](qix_search_result* r, std::vector<const char*> conc, std::vector<const char*> bools) {
    for (uint32_t e = 0; e < conc.size(); e++) {
      set_d_strings(r->concordances, e, conc[e]);
      set_d_strings(r->bool_texts, e, bools[e]);
    }
  };
  set_texts(a, {"", "c-a1"}, {"b-a0", ""});
  set_texts(b, {"c-b0"}, {""});
  qix_search_result* m = run.merge({a, b});
  using v = std::vector<std::string>;
  EXPECT_EQ(urls(m), (v{"a0", "b0", "a1"}));
  EXPECT_EQ(texts(m->concordances, 3), (v{"", "c-b0", "c-a1"}));
  EXPECT_EQ(texts(m->bool_texts, 3), (v{"b-a0", "", ""}));
  EXPECT_EQ(texts(m->infos, 3), (v{"i0", "", "i1"}));

  // The concordance and Boolean texts are turned around: a cell that was filled becomes empty and
  // an empty one becomes filled. A merge that skipped empty texts would leave c-b0 or b-a0
  // standing in m.
  set_texts(a, {"c-a0", ""}, {"", "b-a1"});
  set_texts(b, {""}, {"b-b0"});
  set_d_strings(a->infos, 0, "");
  set_d_strings(b->infos, 0, "i-b0");
  // No new gathering takes place: m still refers to a and b, so their changed texts show up in it.
  merge_results_qix(m, run.q, nullptr, run.c);
  EXPECT_EQ(urls(m), (v{"a0", "b0", "a1"}));
  EXPECT_EQ(texts(m->concordances, 3), (v{"c-a0", "", ""}));
  EXPECT_EQ(texts(m->bool_texts, 3), (v{"", "b-b0", "b-a1"}));
  EXPECT_EQ(texts(m->infos, 3), (v{"", "i-b0", "i1"}));
  EXPECT_EQ(texts(m->payloads, 3), (v{"", "", ""}));

  // Without Boolean display the cells are emptied.
  run.q->blndisp = 0;
  // Both parts still hold b-b0 and b-a1, so the empty cells come from the query's flag and not
  // from the parts.
  merge_results_qix(m, run.q, nullptr, run.c);
  EXPECT_EQ(texts(m->bool_texts, 3), (v{"", "", ""}));
  EXPECT_TRUE(errors.empty());
}

// Method 24 ignores the scores: a0 with 0.1 stays ahead of a1 with 0.9. With to = 2 three entries
// fit, so b1 is dropped, yet the total counts both parts, 7 + 5 = 12.
TEST(Merge, ConcatenationKeepsPartOrderAndCutsAtTheWindow) {
  capture_errors errors;
  merge_run run(24, 2);
  qix_search_result* a = run.keep(make_part({{0.1f, 0, 0, 0, "", "a0"}, {0.9f, 0, 0, 0, "", "a1"}}, 7));
  qix_search_result* b = run.keep(make_part({{0.8f, 0, 0, 0, "", "b0"}, {0.7f, 0, 0, 0, "", "b1"}}, 5));
  qix_search_result* m = run.merge({a, b});
  EXPECT_EQ(urls(m), (std::vector<std::string>{"a0", "a1", "b0"}));
  EXPECT_EQ(m->total, 12u);
  EXPECT_TRUE(errors.empty());
}

// Ranking also returns at once for methods 5 and 28. The part's total of 7 must not reach the
// merged result either.
TEST(Merge, MethodsWithoutMergeLeaveItEmpty) {
  capture_errors errors;
  for (uint32_t sort : {5u, 28u}) {
    merge_run run(sort, 9);
    qix_search_result* a = run.keep(make_part({{0.1f, 0, 0, 0, "", "a0"}}, 7));
    qix_search_result* m = run.merge({a});
    EXPECT_EQ(m->entry_count, 0u);
    EXPECT_EQ(m->total, 0u);
  }
  EXPECT_TRUE(errors.empty());
}

// Parts in state 1 and state 2 are taken, while the part in state 0 and the null pointer are
// passed over. The entry of the state 0 part has the highest score, 0.7, so it would come first if
// it were taken by mistake. Its failed flag is still carried over to the merged result.
TEST(Merge, GatheringTakesRankedAndMergedPartsAndFailures) {
  capture_errors errors;
  merge_run run(2, 9);
  qix_search_result* ranked = run.keep(make_part({{0.5f, 0, 0, 0, "", "r"}}, 1, 1));
  qix_search_result* merged = run.keep(make_part({{0.6f, 0, 0, 0, "", "m"}}, 1, 2));
  qix_search_result* empty = run.keep(make_part({{0.7f, 0, 0, 0, "", "e"}}, 1, 0));
  empty->failed = 1;  // a remote member whose reply could not be read
  qix_search_result* m = run.merge({ranked, empty, merged, nullptr});
  EXPECT_EQ(m->merge_count, 2u);
  EXPECT_EQ(m->failed, 1);
  EXPECT_EQ(urls(m), (std::vector<std::string>{"m", "r"}));
  EXPECT_TRUE(errors.empty());
}

// Merging groups of leaves level by level gives what one merge of all leaves
// gives, for methods on scores, dates, second values, counts and info fields.
TEST(Merge, NestedMergeEqualsFlatMerge) {
  capture_errors errors;
  // The fixed seed gives the same leaves on each run. The generator is shared by all combinations,
  // so each pair of sort and to draws its own data.
  std::mt19937 rng(204);
  for (uint32_t sort : {0u, 2u, 3u, 6u, 8u, 11u, 13u, 16u, 17u, 19u, 25u, 26u}) {
    for (uint32_t to : {0u, 3u, 9u}) {
      SCOPED_TRACE("SORT " + std::to_string(sort) + " TO " + std::to_string(to));
      merge_run run(sort, to);
      std::vector<qix_search_result*> leaves;
      // The pairing below reads level[i + 1] unchecked, so the number of leaves must stay a power
      // of two: 8, 4, 2, 1.
      for (uint32_t l = 0; l < 8; l++) {
        // Zero to five entries, so a leaf may be empty.
        std::vector<entry> es(rng() % 6);
        for (uint32_t e = 0; e < es.size(); e++) {
          // The values come from very small ranges, which makes ties frequent. Ties are where
          // nested and flat merging could differ, because gathering order has to survive each
          // level.
          es[e].score = (float)(rng() % 4) * 0.5f;
          es[e].date = 20200101 + rng() % 3;
          es[e].count = rng() % 3;
          es[e].second = rng() % 4;
          es[e].info = "title=x\nprice=" + std::string(1, (char)('a' + rng() % 3)) + "\n";
          es[e].url = "l" + std::to_string(l) + "e" + std::to_string(e);
        }
        leaves.push_back(run.keep(make_part(es, (uint32_t)es.size() * 2)));
      }
      // Each group is cut to its window before it moves up. That loses nothing: an entry with to +
      // 1 better ones in its own group has at least as many ahead of it in the whole.
      qix_search_result* flat = run.merge(leaves);
      // Three levels: pairs of leaves, pairs of pairs, then the top.
      std::vector<qix_search_result*> level = leaves;
      while (level.size() > 1) {
        std::vector<qix_search_result*> next;
        for (size_t i = 0; i < level.size(); i += 2) next.push_back(run.merge({level[i], level[i + 1]}));
        level = next;
      }
      EXPECT_EQ(urls(level[0]), urls(flat));
      EXPECT_EQ(level[0]->total, flat->total);
      // The URLs don't show whether the second values moved along with their entries through all
      // levels, so these are compared on their own.
      for (uint32_t i = 0; i < flat->entry_count; i++)
        EXPECT_EQ(level[0]->second_values->items[i], flat->second_values->items[i]);
    }
  }
  EXPECT_TRUE(errors.empty());
}

// Terms of equal text are summed: xybt-lang-en gets 4 + 3 = 7. With maxbln = 1 one term of
// xybt-lang and one of xybt-type remain, so xybt-lang-fr with 3 goes. The order is not by count,
// as xybt-type-news with 5 precedes the 7.
TEST(Merge, ReturnedTermsAndAlerts) {
  capture_errors errors;
  merge_run run(2, 9);
  run.q->maxbln = 1;
  qix_search_result* a = run.keep(make_part({}, 0));
  qix_search_result* b = run.keep(make_part({}, 0));
  const struct {
    qix_search_result* part;
    const char* text;
    int32_t count;
  } terms[] = {{a, "xybt-lang-en", 4}, {a, "xybt-lang-fr", 3}, {b, "xybt-lang-en", 3}, {b, "xybt-type-news", 5}};
  for (auto& t : terms) {
    // term_count is the row for both calls and grows only in the second, so text and count land in
    // the same row.
    set_d_strings(t.part->term_texts, t.part->term_count, t.text);
    set_int_array(t.part->term_counts, t.part->term_count++, t.count);
  }
  add_alert_qix(a->alerts, "MAPPING", "cat -> feline");
  add_alert_qix(a->alerts, "MAPPING", "dog -> canine");
  // Part a already has an alert of this name, so the value from b must not appear in the merged
  // text.
  add_alert_qix(b->alerts, "MAPPING", "ignored");
  qix_search_result* m = run.merge({a, b});
  ASSERT_EQ(get_term_count_qix_result_set(m), 2u);
  EXPECT_STREQ(get_term_qix_result_set(m, 0), "xybt-type-news");
  EXPECT_EQ(get_term_frequency_qix_result_set(m, 0), 5);
  EXPECT_STREQ(get_term_qix_result_set(m, 1), "xybt-lang-en");
  EXPECT_EQ(get_term_frequency_qix_result_set(m, 1), 7);
  d_string_holder text;
  write_alerts_qix(text.s, m->alerts);
  EXPECT_EQ(text.text(), "ALERT=MAPPING\ncat -> feline\ndog -> canine\nEND_ALERT\n");

  // One part with terms: its list, summed, unchanged (no MAXBLN cut).
  merge_run one(2, 9);
  one.q->maxbln = 1;
  qix_search_result* c = one.keep(make_part({}, 0));
  for (const char* t : {"lang:en", "lang:fr"}) {
    set_d_strings(c->term_texts, c->term_count, t);
    set_int_array(c->term_counts, c->term_count++, 2);
  }
  qix_search_result* n = one.merge({c, one.keep(make_part({}, 0))});
  ASSERT_EQ(get_term_count_qix_result_set(n), 2u);
  EXPECT_STREQ(get_term_qix_result_set(n, 1), "lang:fr");
  EXPECT_TRUE(errors.empty());
}

// The first line that begins with the name decides: price meets pricelist=3 before price=4 and
// gives list=3. An equals sign right after the name is not part of the value. A line that is just
// the name, an unknown name and an entry past the end give an empty text.
TEST(Merge, InfoFieldOfEntry) {
  qix_search_result* r = make_part({{0, 0, 0, 0, "title=t\npricelist=3\nprice=4\n", ""}, {0, 0, 0, 0, "price", ""}}, 0);
  d_string_holder out;
  const struct {
    uint32_t entry;
    const char* name;
    const char* value;
  } rows[] = {{0, "price", "list=3"}, {0, "title", "t"}, {0, "none", ""}, {1, "price", ""}, {2, "price", ""}};
  for (auto& c : rows) EXPECT_STREQ(get_info_field_of_entry_qix(out.s, r, c.entry, c.name), c.value) << c.name;
  // This part belongs to no merge_run, so the test releases it itself.
  release_qix_search_result(r);
}

// Mode 2 puts December 2024 and January 2025 into neighbouring buckets. Mode 1 numbers days with
// 31 slots a month and 372 a year, so 20241231 is 2024 * 372 + 12 * 31 + 31 = 753331. Mode 3 uses
// the year itself.
TEST(TimeSampling, BucketsCountAndMerge) {
  capture_errors errors;
  EXPECT_EQ(time_bucket_qix(20241215, 2) + 1, time_bucket_qix(20250102, 2));
  EXPECT_EQ(time_bucket_qix(20241231, 1), 2024u * 372 + 12 * 31 + 31);
  EXPECT_EQ(time_bucket_qix(20241231, 3), 2024u);
  std::vector<ranking_test::doc> docs(4);
  docs[0].date = 20241215, docs[1].date = 20250102, docs[2].date = 20250103, docs[3].date = 0;
  qix* x = ranking_test::make_index(docs, false, false);
  merge_run run(2, 9);
  qix_search_result* a = run.keep(make_part({}, 0));
  qix_search_result* b = run.keep(make_part({}, 0));
  // Part a keeps the mode of a new result, and its samples land in mode 2 buckets. Documents 1 and
  // 2 share January 2025, which makes that bucket 2; the bucket count is the highest bucket used
  // plus one.
  for (uint32_t d : {0u, 1u, 2u, 3u}) add_time_sample_qix(a, d, x);
  EXPECT_EQ(a->time_bucket_count, time_bucket_qix(20250102, 2) + 1);
  EXPECT_EQ(a->time_buckets->items[time_bucket_qix(20250102, 2)], 2);
  EXPECT_EQ(a->time_buckets->items[0], 1);  // no date
  b->time_mode = 1;
  add_time_sample_qix(b, 2, x);
  add_time_sample_qix(b, 2, x);
  EXPECT_EQ(b->time_buckets->items[time_bucket_qix(20250103, 1)], 2);
  b->time_mode = 0;
  add_time_sample_qix(b, 2, x);  // mode 0 counts nothing
  EXPECT_EQ(b->time_buckets->items[time_bucket_qix(20250103, 1)], 2);
  // The January bucket of b becomes 1, next to the day bucket filled above, so the merged January
  // count is 2 + 1 = 3.
  b->time_mode = 2;
  add_time_sample_qix(b, 1, x);
  qix_search_result* m = run.merge({a, b});
  merge_time_samples_qix(m, nullptr);
  EXPECT_EQ(m->time_buckets->items[time_bucket_qix(20250102, 2)], 3);
  EXPECT_EQ(m->time_buckets->items[time_bucket_qix(20241215, 2)], 1);
  EXPECT_EQ(m->time_bucket_count, time_bucket_qix(20250103, 1) + 1);  // raised to the larger part's
  rm_qix(x, 0);
  EXPECT_TRUE(errors.empty());
}

// Concept searches: entities of all parts by descending score, equal scores in
// gathering order, each with all its items, cut at the request's limit.
TEST(Merge, ConceptSearchRecords) {
  capture_errors errors;
  merge_run run(2, 9);
  qix_search_result* a = run.keep(make_part({}, 0));
  qix_search_result* b = run.keep(make_part({}, 0));
  qix_concept_search* ca = (qix_concept_search*)a->concept_search;
  qix_concept_search* cb = (qix_concept_search*)b->concept_search;
  // An item belongs to the entity added last, so the order of these calls decides the grouping. y
  // and z share the score 0.9, and w has no items.
  add_entity_qix_concept_search(ca, "x", 0.5f, 1);
  add_item_qix_concept_search(ca, "x1", "doc1", "ctx1", 11);
  add_item_qix_concept_search(ca, "x2", "doc2", "ctx2", 12);
  add_entity_qix_concept_search(ca, "y", 0.9f, 2);
  add_item_qix_concept_search(ca, "y1", "doc3", "ctx3", 13);
  add_entity_qix_concept_search(cb, "z", 0.9f, 3);
  add_item_qix_concept_search(cb, "z1", "doc4", "ctx4", 14);
  add_entity_qix_concept_search(cb, "w", 0.1f, 4);
  auto entities = [](const qix_concept_search* c) {
    std::string out;
    for (uint32_t e = 0; e < c->entity_count; e++) {
      out += get_d_strings(nullptr, c->names, e);
      out += "(";
      // The items of entity e are one run in the item columns, starting at first_items[e] and
      // item_counts[e] long.
      for (int32_t i = 0; i < c->item_counts->items[e]; i++)
        out += get_d_strings(nullptr, c->item_texts[0], (uint32_t)(c->first_items->items[e] + i)) + std::string(" ");
      out += ")";
    }
    return out;
  };
  // A limit of 3 drops w, 100000000 keeps all four, and 0 keeps none.
  for (auto& c : std::vector<std::pair<uint32_t, std::string>>{{3, "y(y1 )z(z1 )x(x1 x2 )"},
                                                               {100000000, "y(y1 )z(z1 )x(x1 x2 )w()"},
                                                               {0, ""}}) {
    qix_search_result* m = run.keep(new_qix_search_result());
    std::vector<qix_search_result*> parts = {a, b};
    collect_sub_results_qix(m, parts.data(), 2);
    merge_concept_search_results_qix(m, c.first, nullptr, run.c);
    const qix_concept_search* out = (const qix_concept_search*)m->concept_search;
    EXPECT_EQ(entities(out), c.second) << c.first;
    // The best score is 0.9 even when the limit of 0 leaves no record, so it does not depend on
    // the records kept.
    EXPECT_FLOAT_EQ(out->best_score, 0.9f);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace

#include "search/rank/bool_display/bool_display.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_patch.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/concept_return.h"
#include "search/rank/result_set/result_set.h"
#include "search/rank/boolean_search/result_list.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// Term ids, their texts and per-term counts f. "xybt-cat-e" has an id but
// no row in the count table (the table holds 7 terms).
enum : uint32_t { CAT_A, CAT_B, CAT_C, CAT_D, TAG_X, TAG_Y, RED, CAT_E, TERMS };
const char* const TEXTS[TERMS] = {"xybt-cat-a", "xybt-cat-b", "xybt-cat-c",     "xybt-cat-d",
                                  "xybt-tag-x", "xybt-tag-y", "xybt-color-red", "xybt-cat-e"};
const uint32_t FREQ[TERMS - 1] = {100, 10, 1, 0, 50, 20, 5};
// Document d carries term t when d < LAST[t]: the count of t over the 40 documents.
const uint32_t LAST[TERMS] = {20, 15, 10, 5, 12, 8, 40, 3};
constexpr uint32_t DOCS = 40, UNITS = 1000;

template <class T>
T* owned(const std::vector<T>& v) {
  T* p = (T*)alloc_mem(v.size() * sizeof(T) + 1);
  for (size_t i = 0; i < v.size(); i++) p[i] = v[i];
  return p;
}

// An index of 1,000 units (the header count D) over 40 documents, their
// boolean terms as LAST gives them.
qix* display_index() {
  qix* x = new_qix();
  x->alph = new_qix_alph();
  for (const char* t : TEXTS) {
    std::string s = t;
    lookup_term_qix_alph(x->alph, s.data(), 1, 0, 1, nullptr);
  }
  x->term_count = TERMS - 1;
  x->term_doc_freq = owned(std::vector<uint32_t>(FREQ, FREQ + TERMS - 1));
  qix_docs* d = new_qix_docs();
  d->unit_count = UNITS;
  d->doc_count = DOCS;
  std::vector<uint32_t> first, ids;
  for (uint32_t doc = 0; doc < DOCS; doc++) {
    first.push_back((uint32_t)ids.size());
    for (uint32_t t = 0; t < TERMS; t++)
      if (doc < LAST[t]) ids.push_back(t);
  }
  d->doc_first_bool = owned(first);
  d->bool_ids = owned(ids);
  d->bool_count = (uint32_t)ids.size();
  x->docs = d;
  return x;
}

struct group {
  const char* prefix;
  uint32_t mode;
  float balance;
};

struct display {
  qix* index = display_index();
  qix_search_query* query = new_qix_search_query();
  qix_query_context* context = new_query_context_qix();
  qix_search_result* result = new_qix_search_result();
  qix_result_list* shown = new_qix_result_list(DOCS, 1);
  display(const std::vector<group>& groups, uint32_t maxbln, uint32_t total, uint32_t shown_count = DOCS) {
    for (uint32_t g = 0; g < groups.size(); g++) {
      append_d_strings(query->blnrtn, groups[g].prefix);
      set_int_array(query->blnsort, g, (int32_t)groups[g].mode);
      set_float_array(query->blnfbal, g, groups[g].balance);
    }
    query->blnrtn_count = query->blnsort_count = query->blnfbal_count = (uint32_t)groups.size();
    query->maxbln = maxbln;
    result->total = total;
    for (uint32_t doc = 0; doc < shown_count; doc++) add_qix_result_list(shown, doc, 1.0f, 1, RESULT_LIST_NO_FLAG, nullptr);
  }
  ~display() {
    free_qix_result_list(shown);
    release_qix_search_result(result);
    free_query_context_qix(context, 0);
    free_qix_search_query(query, 0);
    rm_qix(index, 0);
  }
  std::vector<std::pair<std::string, int32_t>> run() {
    count_boolean_terms_qix(result, shown, query, index, context);
    std::vector<std::pair<std::string, int32_t>> out;
    for (uint32_t i = 0; i < result->term_count; i++)
      out.emplace_back(get_term_qix_result_set(result, i), get_term_frequency_qix_result_set(result, i));
    return out;
  }
};

using shown_terms = std::vector<std::pair<std::string, int32_t>>;

TEST(BoolDisplay, WeightsByModeAgainstHandComputations) {
  capture_errors errors;
  display x({{"xybt-cat-", 0, 0}}, 3, 400);
  struct row {
    uint32_t term, count, scaled, total, mode;
    float balance;
    uint32_t want;
  };
  // D = 1000.
  const row rows[] = {
      {CAT_A, 20, 0, 400, 1, 0, 200},         // 1000 x 20 / 100
      {CAT_C, 10, 0, 400, 1, 0, 10000},       // f = 1
      {CAT_B, 15, 0, 400, 2, 0, 4743},        // 15000 / sqrt(10) = 4743.4
      {CAT_A, 20, 0, 400, 3, 0, 4342},        // 20000 / ln(100) = 4342.9
      {CAT_B, 15, 0, 400, 3, 0, 6514},        // 15000 / ln(10) = 6514.4
      {CAT_C, 10, 0, 400, 3, 0, 10000},       // ln(1) = 0: as mode 1
      {CAT_B, 15, 150, 400, 4, 2, 1704},      // 5 x 150 / (400 + 40) x 1000 = 1704.5
      {CAT_A, 20, 200, 400, 5, 0, 50000000},  // 200 / 400 x 100000000
      {CAT_A, 20, 200, 400, 5, 1, 80000000},  // 2 x 200 / (400 + 100) x 100000000
      {CAT_A, 20, 0, 0, 4, 0, 0},             // 0 / 0: no weight from a NaN
      {CAT_A, 20, 200, 0, 5, 0, 0},           // 200 / 0: none from an infinity
      {RED, 40, 0, 400, 0, 0, 40},            // other modes: the count
      {RED, 40, 0, 400, 9, 0, 40},
      {CAT_D, 5, 0, 400, 0, 0, 5},            // f = 0 read by no weight
      {CAT_E, 3, 0, 400, 0, 0, 3},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(std::string(TEXTS[w.term]) + " mode " + std::to_string(w.mode));
    set_int_array(x.query->blnsort, 0, (int32_t)w.mode);
    set_float_array(x.query->blnfbal, 0, w.balance);
    qix_bool_counts counts{w.scaled, 0, w.total};
    EXPECT_EQ(weight_term_frequency_qix(w.term, w.count, 0, &counts, x.index, x.query, x.context), w.want);
  }
  // A term with f = 0, or none at all, weighs 0 in every mode that reads f.
  for (uint32_t mode = 1; mode <= 5; mode++) {
    SCOPED_TRACE(mode);
    set_int_array(x.query->blnsort, 0, (int32_t)mode);
    set_float_array(x.query->blnfbal, 0, 1);
    qix_bool_counts counts{50, 0, 400};
    EXPECT_EQ(weight_term_frequency_qix(CAT_D, 5, 0, &counts, x.index, x.query, x.context), 0u);
    EXPECT_EQ(weight_term_frequency_qix(CAT_E, 3, 0, &counts, x.index, x.query, x.context), 0u);
    EXPECT_EQ(weight_term_frequency_qix(ABSENT, 3, 0, &counts, x.index, x.query, x.context), 0u);
  }
  // A group the query gives no mode counts plainly.
  qix_bool_counts counts{0, 0, 400};
  EXPECT_EQ(weight_term_frequency_qix(CAT_A, 20, 4, &counts, x.index, x.query, x.context), 20u);
  EXPECT_TRUE(errors.empty());
}

TEST(BoolDisplay, GroupsKeepTheirBestTermsScaledToTheTotal) {
  capture_errors errors;
  // 40 shown hits of 400: every count is scaled by 10. The color term has no
  // group; cat-d (f = 0) and cat-e (no row) weigh 0 in mode 1.
  {
    display x({{"xybt-cat-", 1, 0}, {"xybt-tag-", 0, 0}}, 3, 400);
    EXPECT_EQ(x.run(), (shown_terms{{"xybt-cat-c", 100000},
                                    {"xybt-cat-b", 15000},
                                    {"xybt-cat-a", 2000},
                                    {"xybt-tag-x", 120},
                                    {"xybt-tag-y", 80}}));
  }
  // Mode 4 weighs the scaled count x' = 10 x: 5 x 150 / 440 x 1000 for cat-b.
  {
    display x({{"xybt-tag-", 0, 0}, {"xybt-cat-", 4, 2}}, 3, 400);
    EXPECT_EQ(x.run(), (shown_terms{{"xybt-tag-x", 120},
                                    {"xybt-tag-y", 80},
                                    {"xybt-cat-b", 17040},
                                    {"xybt-cat-a", 12500},
                                    {"xybt-cat-c", 12370}}));
  }
  // Counts unscaled when every hit is shown; MAXBLN 1; the terms are appended
  // after those the result holds.
  {
    display x({{"xybt-cat-", 0, 0}, {"xybt-color-", 0, 0}}, 1, 40);
    append_d_strings(x.result->term_texts, "kept");
    set_int_array(x.result->term_counts, 0, 7);
    x.result->term_count = 1;
    EXPECT_EQ(x.run(), (shown_terms{{"kept", 7}, {"xybt-cat-a", 20}, {"xybt-color-red", 40}}));
  }
  // A MAXBLN far above the terms there are keeps them all, in as much room as they take.
  {
    display x({{"xybt-cat-", 0, 0}}, 4000000000u, 80);
    EXPECT_EQ(x.run(), (shown_terms{{"xybt-cat-a", 40},
                                    {"xybt-cat-b", 30},
                                    {"xybt-cat-c", 20},
                                    {"xybt-cat-d", 10},
                                    {"xybt-cat-e", 6}}));
  }
  // No shown hit: nothing counted. MAXBLN 0: nothing kept.
  {
    display none({{"xybt-cat-", 0, 0}}, 3, 400, 0);
    EXPECT_EQ(none.run(), shown_terms{});
    display zero({{"xybt-cat-", 0, 0}}, 0, 400);
    EXPECT_EQ(zero.run(), shown_terms{});
  }
  EXPECT_TRUE(errors.empty());
}

TEST(BoolDisplay, PatchAndConceptReturnSeeEveryShownTerm) {
  capture_errors errors;
  display x({{"xybt-cat-", 0, 0}}, 5, 40);
  // The patch removes cat-a from every document.
  x.index->patch = new_qix_patch();
  set_bytes_d_string(x.index->patch->status, "1\0\0\0\0\0\0\0", TERMS);
  x.index->patch->status_length = TERMS;
  // A concept over cat-b and the color term, which no group displays.
  qix_concept_return* t = new_qix_concept_return();
  uint32_t things = add_concept_qix_concept_return(t, "things");
  uint32_t colors = add_concept_qix_concept_return(t, "colors");
  add_concept_link_qix_concept_return(t, colors, things);
  set_term_concept_qix_concept_return(t, CAT_B, things);
  set_term_concept_qix_concept_return(t, RED, colors);
  x.index->engine_object = t;
  x.query->concept_return = things;
  mark_concept_return_qix(x.result, t, things);

  EXPECT_EQ(x.run(), (shown_terms{{"xybt-cat-b", 15}, {"xybt-cat-c", 10}, {"xybt-cat-d", 5}, {"xybt-cat-e", 3}}));
  EXPECT_EQ(get_int_array(x.result->concept_term_counts, CAT_B), 15);
  EXPECT_EQ(get_int_array(x.result->concept_term_counts, RED), 40);
  EXPECT_EQ(get_int_array(x.result->concept_counts, colors), 41);
  EXPECT_EQ(get_int_array(x.result->concept_counts, things), 1 + 15 + 40);

  x.index->engine_object = nullptr;
  free_qix_concept_return(t);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

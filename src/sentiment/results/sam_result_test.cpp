// Results, summaries and result lists as a host reaches them: through the entry table.
#include "sentiment/results/sam_result.h"

#include <gtest/gtest.h>

#include <string>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "sentiment/results/sam_result_test_util.h"
#include "test_support.h"

namespace {

using sam_result_test::add_feature;
using sam_result_test::add_highlight;
using sam_result_test::product;
using sam_result_test::set_product;

// R appears in the return type alone, so a caller has to name it, as in call<float>(2567, r). The
// function type is put together from R and the argument list, and nothing here compares it with
// the entry behind the slot: the caller must pick the R that the entry returns.
template <class R>
R call(uint32_t slot, sam_result* r) {
  return slot_fn<R (*)(void*)>(slot)(r);
}
// For entries that take a number after the result; the tests below pass a product number here.
template <class R>
R call(uint32_t slot, sam_result* r, uint32_t i) {
  return slot_fn<R (*)(void*, uint32_t)>(slot)(r, i);
}
// i is the product and j the feature within that product: call<const char*>(2578, r, 0, 1) reads
// "car/seat", the second feature of "car".
template <class R>
R call(uint32_t slot, sam_result* r, uint32_t i, uint32_t j) {
  return slot_fn<R (*)(void*, uint32_t, uint32_t)>(slot)(r, i, j);
}

using highlight_fn = void (*)(void*, uint32_t, uint32_t*, uint32_t*, float*, float*, float*, uint32_t*, const char**);
using subject_fn = void (*)(void*, uint32_t, uint32_t*, const char**);

// Holds for a new result as well as for a cleared one, so the same checks run before fill and
// after the clear. match_info is read from the struct, the other values through slots.
void expect_empty(sam_result* r) {
  EXPECT_EQ(call<float>(2567, r), 0.0f);
  EXPECT_EQ(call<float>(2564, r), 0.0f);
  EXPECT_EQ(call<uint32_t>(2569, r), 0u);
  EXPECT_EQ(call<uint32_t>(2566, r), 0u);
  EXPECT_EQ(call<uint32_t>(2568, r), 0u);
  EXPECT_STREQ(call<const char*>(2565, r), "");
  EXPECT_STREQ(r->match_info->buf, "");
}

// Two products, the first with two features, and two highlights.
void fill(sam_result* r) {
  // 0.75 and 0.5 are exact in binary. Values that are not, such as 0.6f, are later compared with
  // the same float literal, so EXPECT_EQ on floats holds as long as they are stored unchanged.
  r->probability = 0.75f;
  r->confidence = 0.5f;
  r->polarity = 1;
  set_d_string(r->text_report, "car: positive\n");
  set_d_string(r->match_info, "<matches/>\n");
  add_highlight(r, 4, 8, 2, 1, 0, 3, "great", 5, "car");
  add_highlight(r, 10, 14, 1, 0, 1, 2, "awful", 2, "car/price");
  sam_product_result* car = product(r, "car");
  set_product(car, 1, 0.6f, 0.2f);
  add_feature(car, "car/price", 2, 0.4f, 0.2f);
  add_feature(car, "car/seat", 3, 0.5f, 0);
  // A product without features, for the accessor test to read a feature count of 0.
  set_product(product(r, "bike"), 4, 0, 0);
}

}  // namespace

TEST(SamResult, NewAndClearedResultsAreEmpty) {
  capture_errors errors;
  counting_hooks_scope hooks;
  sam_result* r = (sam_result*)slot_fn<void* (*)(void)>(2490)();
  ASSERT_NE(r, nullptr);
  expect_empty(r);
  // Filled first, so that the clear has highlights, products and features to drop.
  fill(r);
  slot_fn<void (*)(void*)>(2583)(r);
  expect_empty(r);
  // The pointer has to go as well as the count, or the entry could still lead to a product of the
  // earlier filling.
  EXPECT_EQ(r->products->items[0], nullptr);
  // Products are indexed from 0 again.
  EXPECT_EQ(product(r, "bike"), r->products->items[0]);
  EXPECT_EQ(call<uint32_t>(2568, r), 1u);
  EXPECT_STREQ(call<const char*>(2574, r, 0), "bike");
  slot_fn<void (*)(void*)>(2584)(r);
  // No live allocation is left, which covers both the products dropped by the clear and the "bike"
  // added after it.
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SamResult, AccessorsReadHighlightsProductsAndFeatures) {
  capture_errors errors;
  sam_result* r = new_sam_result();
  fill(r);
  EXPECT_EQ(call<float>(2567, r), 0.75f);
  EXPECT_EQ(call<float>(2564, r), 0.5f);
  EXPECT_EQ(call<uint32_t>(2569, r), 1u);
  EXPECT_EQ(call<uint32_t>(2566, r), 2u);
  EXPECT_STREQ(call<const char*>(2565, r), "car: positive\n");

  // Start values that differ from the expected ones, so an out-parameter the entry fails to write
  // shows up as a mismatch.
  uint32_t start = 99, end = 99, type = 99;
  float w = 9, pos = 9, neg = 9;
  const char* text = "x";
  auto highlight = slot_fn<highlight_fn>(2571);
  highlight(r, 1, &start, &end, &w, &pos, &neg, &type, &text);
  EXPECT_EQ(start, 10u);
  EXPECT_EQ(end, 14u);
  EXPECT_EQ(w, 1.0f);
  EXPECT_EQ(pos, 0.0f);
  EXPECT_EQ(neg, 1.0f);
  EXPECT_EQ(type, 2u);
  EXPECT_STREQ(text, "awful");
  // No out-parameter, or an index beyond the highlights: nothing written.
  highlight(r, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Two highlights have the numbers 0 and 1, so 2 is the first number beyond them; 77 must survive
  // the call.
  start = 77;
  highlight(r, 2, &start, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(start, 77u);

  uint32_t kind = 99;
  const char* subject = nullptr;
  slot_fn<subject_fn>(2570)(r, 1, &kind, &subject);
  EXPECT_EQ(kind, 2u);
  EXPECT_STREQ(subject, "car/price");
  // A null kind must not keep the subject from being written.
  slot_fn<subject_fn>(2570)(r, 0, nullptr, &subject);
  EXPECT_STREQ(subject, "car");

  EXPECT_EQ(call<uint32_t>(2568, r), 2u);
  EXPECT_STREQ(call<const char*>(2574, r, 0), "car");
  EXPECT_STREQ(call<const char*>(2574, r, 1), "bike");
  EXPECT_EQ(call<uint32_t>(2576, r, 0), 1u);
  EXPECT_EQ(call<uint32_t>(2576, r, 1), 4u);
  EXPECT_EQ(call<float>(2575, r, 0), 0.6f);
  EXPECT_EQ(call<float>(2572, r, 0), 0.2f);
  EXPECT_EQ(call<uint32_t>(2573, r, 0), 2u);
  EXPECT_EQ(call<uint32_t>(2573, r, 1), 0u);
  EXPECT_STREQ(call<const char*>(2578, r, 0, 1), "car/seat");
  EXPECT_EQ(call<uint32_t>(2580, r, 0, 0), 2u);
  EXPECT_EQ(call<float>(2579, r, 0, 0), 0.4f);
  EXPECT_EQ(call<float>(2577, r, 0, 0), 0.2f);
  // Beyond the products or the features: 0 or "".
  for (auto [i, j] : {std::pair{2u, 0u}, {100000000u, 0u}, {0u, 2u}, {0u, 100000u}}) {
    SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
    // With j == 0 the pair has a product number beyond the two products, so the product accessors
    // must give empty values too. In the other two pairs product 0 is "car", which exists, and the
    // feature number alone is out of range; there the product accessors would rightly return the
    // values of "car".
    if (j == 0) {
      EXPECT_STREQ(call<const char*>(2574, r, i), "");
      EXPECT_EQ(call<uint32_t>(2576, r, i), 0u);
      EXPECT_EQ(call<float>(2575, r, i), 0.0f);
      EXPECT_EQ(call<float>(2572, r, i), 0.0f);
      EXPECT_EQ(call<uint32_t>(2573, r, i), 0u);
    }
    EXPECT_STREQ(call<const char*>(2578, r, i, j), "");
    EXPECT_EQ(call<uint32_t>(2580, r, i, j), 0u);
    EXPECT_EQ(call<float>(2579, r, i, j), 0.0f);
    EXPECT_EQ(call<float>(2577, r, i, j), 0.0f);
  }
  free_sam_result(r);
  EXPECT_TRUE(errors.empty());
}

TEST(SamResult, CloneOfAProductIsDeep) {
  capture_errors errors;
  counting_hooks_scope hooks;
  sam_result* r = new_sam_result();
  fill(r);
  sam_product_result* car = product(r, "car");
  // Fields that fill leaves alone, set to values that differ from one another so that the copy can
  // be checked field by field.
  car->rule_score = 1.5f;
  car->aggregated_score = 2.5f;
  car->polar_match_count = 3;
  car->mention_count = 4;
  sam_product_result* c = clone_sam_product_result(car);
  ASSERT_NE(c, nullptr);
  free_sam_result(r);  // the copy owns nothing of the original
  EXPECT_STREQ(c->name->buf, "car");
  EXPECT_EQ(c->feature_count, 2u);
  // The index has to be copied along with the arrays: "car/seat" was added second, so it maps to
  // 1, the position its path, polarity and scores have below.
  EXPECT_EQ(find_hash_string("car/seat", c->feature_index), 1u);
  EXPECT_STREQ(get_d_strings(nullptr, c->feature_paths, 1), "car/seat");
  float v;
  EXPECT_EQ(get_float_array(c->feature_probabilities, 0, &v), 0.4f);
  // 2 here and 4 below are the fixed values add_feature stores for each feature.
  EXPECT_EQ(get_float_array(c->feature_aggregated_scores, 1, &v), 2.0f);
  EXPECT_EQ(get_int_array(c->feature_mention_counts, 1), 4);
  EXPECT_EQ(get_int_array(c->feature_polarities, 1), 3);
  EXPECT_EQ(c->polarity, 1u);
  EXPECT_EQ(c->probability, 0.6f);
  EXPECT_EQ(c->rule_score, 1.5f);
  EXPECT_EQ(c->aggregated_score, 2.5f);
  EXPECT_EQ(c->polar_match_count, 3u);
  EXPECT_EQ(c->mention_count, 4u);
  free_sam_product_result(c);
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SamSummary, CountsAndClearThroughSlots) {
  capture_errors errors;
  counting_hooks_scope hooks;
  sam_summary* s = (sam_summary*)slot_fn<void* (*)(void)>(2491)();
  ASSERT_NE(s, nullptr);
  // The total agrees with its parts: 3 + 2 + 1 + 1 = 7.
  s->document_count = 7;
  s->positive_documents = 3;
  s->negative_documents = 2;
  s->neutral_documents = 1;
  s->unclassified_documents = 1;
  sam_summary_product* p = new_sam_summary_product();
  // Pointer, index entry and count are set by hand and have to agree: "car" maps to 0, the place
  // of p, and the count is one past it.
  set_ptr_array(s->products, 0, p);
  set_hash_string(s->product_index, "car", 0);
  s->product_count = 1;
  auto count = [&](uint32_t slot) { return slot_fn<uint32_t (*)(void*)>(slot)(s); };
  EXPECT_EQ(count(2536), 7u);
  EXPECT_EQ(count(2539), 3u);
  EXPECT_EQ(count(2537), 2u);
  EXPECT_EQ(count(2538), 1u);
  slot_fn<void (*)(void*)>(2534)(s);
  for (uint32_t slot : {2536u, 2537u, 2538u, 2539u}) EXPECT_EQ(count(slot), 0u) << slot;
  EXPECT_EQ(s->product_count, 0u);
  EXPECT_EQ(s->unclassified_documents, 0u);
  EXPECT_EQ(find_hash_string("car", s->product_index), QB_ABSENT);
  // A second product goes in after the clear, so that freeing a summary that still holds one is
  // covered too.
  set_ptr_array(s->products, 0, new_sam_summary_product());
  s->product_count = 1;
  slot_fn<void (*)(void*)>(2535)(s);
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_TRUE(errors.empty());
}

// A file-list analysis stores a result per file read; a file not read leaves
// its entry none, and clearing and freeing skip it.
TEST(SamResultList, GapsAreSkippedAndTheCountFollowsTheStores) {
  capture_errors errors;
  counting_hooks_scope hooks;
  sam_result_list* l = (sam_result_list*)slot_fn<void* (*)(void)>(2492)();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->count, 0u);
  sam_result* first = new_sam_result();
  fill(first);
  // The list takes over the result: the test does not free first itself, and the live count at the
  // end must still be 0.
  EXPECT_EQ(set_sam_result_list(l, 0, first), 1);
  EXPECT_EQ(set_sam_result_list(l, 2, new_sam_result()), 1);
  // The count is the highest stored index plus one, not the number of results: entries 0 and 2
  // give 3.
  EXPECT_EQ(l->count, 3u);
  EXPECT_EQ(get_sam_result_list(l, 1), nullptr);
  EXPECT_EQ(get_sam_result_list(l, 0), first);
  EXPECT_EQ(get_sam_result_list(l, 3), nullptr);
  // Storing again at an index replaces (and frees) what was there.
  EXPECT_EQ(set_sam_result_list(l, 0, new_sam_result()), 1);
  // Storing the result that is already there must not free it, or the entry would be left pointing
  // at released memory.
  EXPECT_EQ(set_sam_result_list(l, 0, get_sam_result_list(l, 0)), 1);
  EXPECT_EQ(l->count, 3u);
  slot_fn<void (*)(void*)>(2581)(l);
  EXPECT_EQ(l->count, 0u);
  EXPECT_EQ(l->results->items[2], nullptr);
  // After a clear the count starts over: a store at 1 gives 2, where a count kept from before
  // would still be 3.
  EXPECT_EQ(set_sam_result_list(l, 1, new_sam_result()), 1);
  EXPECT_EQ(l->count, 2u);
  slot_fn<void (*)(void*)>(2582)(l);
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_TRUE(errors.empty());
}

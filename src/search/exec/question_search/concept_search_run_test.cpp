#include "search/exec/question_search/concept_search_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/index/core/qix.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/question_search/question_query.h"
#include "search/exec/engine/request_execution.h"
#include "search/query/languages/query_language_fixture.h"
#include "search/exec/engine/search_result.h"
#include "search/rank/result_set/result_set.h"
#include "search/query/search_query/search_query.h"
#include "containers/string_map/ptr_pqueue.h"
#include "search/qa/records/annotations.h"
#include "search/qa/records/question_record.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

struct window_case {
  std::vector<int32_t> keys;
  uint32_t keep, from;
  std::vector<int32_t> keys_shown;   // best first
  std::vector<uint32_t> orders_shown;
};

std::vector<int32_t> many(uint32_t n) {
  std::vector<int32_t> keys;
  for (uint32_t i = 0; i < n; i++) keys.push_back((int32_t)((i * 7919u) % n));
  return keys;
}

// Answers keep TO_A + 1 concepts and show ranks FROM_A..TO_A; documents keep
// min(found, TO_D) and show ranks FROM_D on: both go through one window.
TEST(ConceptSearchRun, RankWindowsShowTheRanksAskedBestFirst) {
  ptr_pqueue* heap = new_ptr_pqueue(1, nullptr, nullptr, nullptr);
  ASSERT_NE(heap, nullptr);
  std::vector<window_case> cases = {
      // FROM_A 1, TO_A 2 over counts 9, 7, 7, 3: the two concepts counted 7.
      {{9, 7, 7, 3}, 3, 1, {7, 7}, {1, 2}},
      // Equal counts keep the earlier concept: the later 7 cannot enter.
      {{9, 7, 7, 3}, 2, 0, {9, 7}, {0, 1}},
      {{3, 7, 9, 7}, 4, 0, {9, 7, 7, 3}, {2, 1, 3, 0}},
      // FROM_D 0, TO_D 1: exactly one document.
      {{5, 8}, 1, 0, {8}, {1}},
      // FROM_D 2, TO_D 5 with two documents found: none.
      {{5, 8}, 2, 2, {}, {}},
      {{}, 3, 0, {}, {}},
      {{4, 4}, 0, 0, {}, {}},
      // A window past what the heap holds shows none; a window ending inside
      // a large input shows just its ranks.
      {{1, 2}, 5, 3, {}, {}},
      {many(1500), 1000, 998, {501, 500}, {}},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    const window_case& k = cases[i];
    std::vector<concept_rank_item> items;
    for (int32_t key : k.keys) items.push_back({key, 0, {key, 0}});
    std::vector<concept_rank_item*> out(items.size() + 1, nullptr);
    uint32_t n = rank_window_qix(heap, items.data(), (uint32_t)items.size(), k.keep, k.from, out.data());
    std::vector<int32_t> keys;
    std::vector<uint32_t> orders;
    for (uint32_t j = 0; j < n; j++) keys.push_back(out[j]->key), orders.push_back(out[j]->order);
    EXPECT_EQ(keys, k.keys_shown) << "case " << i;
    if (!k.orders_shown.empty() || k.keys_shown.empty()) {
      EXPECT_EQ(orders, k.orders_shown) << "case " << i;
    }
    EXPECT_EQ(heap->count, 0u) << "case " << i;
  }
  free_ptr_pqueue(heap);
}

// An index without concept annotations cannot answer questions: the request
// fails with the index-fatal report under the host's handler, leaves an empty
// result, and the same context serves the next requests.
TEST(ConceptSearchRun, IndexBelowContextLevelThreeFailsTheQuestion) {
  capture_errors errors;
  query_language_index ix{{"who", "lives", "paris"}, {"body"}};
  ix.x->context_level = 2;
  qix_request* request = new_qix_request();
  qix_search_result* result = new_qix_search_result();
  ASSERT_NE(request, nullptr);
  ASSERT_NE(result, nullptr);
  request->mode = QIX_REQUEST_QUESTION;
  set_d_string(request->question->question_text, "who lives in paris");
  request->question->to_a = 9, request->question->to_d = 9;
  for (int round = 0; round < 2; round++) {
    errors.clear();
    execute_request_qix(result, request, ix.x, nullptr, nullptr, ix.c);
    ASSERT_EQ(errors.size(), 1u) << round;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("not enough context level")));
    EXPECT_EQ(result->state, 0);
    EXPECT_EQ(request->question->answers->answer_count, 0);
  }
  // A question without tokens is not searched at all.
  errors.clear();
  set_d_string(request->question->question_text, "");
  execute_request_qix(result, request, ix.x, nullptr, nullptr, ix.c);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(result->state, 0);
  // The context goes on serving ordinary requests.
  request->mode = 0;
  request->search->ping = 1;
  execute_request_qix(result, request, ix.x, nullptr, nullptr, ix.c);
  EXPECT_EQ(result->ping_version, 1);
  EXPECT_TRUE(errors.empty());
  free_qix_search_result(result, 0);
  free_qix_request(request, 0);
}

}  // namespace

/*
 * Exercises the context, engine and result records, partly through functions fetched by number
 * with slot_fn and partly by direct calls. The context tests call the setters in a chosen order
 * and then read the entries or take budgets, because defaults apply only to entries made after
 * them and a take uses up a pending key. The last test follows the creation of the alphabet on
 * first use and the counted release of a result.
 */
#include "summarize/extractive/summarizer_records.h"

#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "base/array/int_array.h"
#include "extract/extraction_data/qx_context.h"
#include "test_support.h"

namespace {

using new_context_fn = summarizer_context* (*)();
using set3_fn = void (*)(summarizer_context*, uint32_t, uint32_t);
using set4_fn = void (*)(summarizer_context*, uint32_t, uint32_t, uint32_t);
using set2_fn = void (*)(summarizer_context*, uint32_t);
using free_context_fn = void (*)(summarizer_context*, uint32_t);

// Gathers one slot of the context's four parallel arrays, so that one comparison checks a whole
// entry.
struct entry {
  uint32_t key, limit, case_flag, sentences;
  bool operator==(const entry& o) const {
    return key == o.key && limit == o.limit && case_flag == o.case_flag && sentences == o.sentences;
  }
};

entry entry_at(summarizer_context* c, uint32_t i) {
  return {(uint32_t)get_int_array(c->entry_keys, i), (uint32_t)get_int_array(c->entry_limits, i),
          (uint32_t)get_int_array(c->entry_cases, i), (uint32_t)get_int_array(c->entry_sentences, i)};
}

TEST(SummarizerContext, DefaultsAndEntries) {
  capture_errors errors;
  summarizer_context* c = slot_fn<new_context_fn>(1350)();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->default_char_limit, 100000000u);
  EXPECT_EQ(c->default_sentences, 100000000u);
  EXPECT_EQ(c->default_case_flag, 0u);
  EXPECT_EQ(c->mark_factor, 2.0f);
  EXPECT_EQ(c->entry_count, 0u);
  // entry_at does not look at entry_count, so slot 0 can be read before an entry exists and is
  // expected to give zeros.
  EXPECT_EQ(entry_at(c, 0), (entry{0, 0, 0, 0}));
  EXPECT_EQ(take_budget_summarizer_context(c), 0u);

  slot_fn<set2_fn>(1277)(c, 300);
  slot_fn<set2_fn>(1284)(c, 1);
  // Key 11 is new, so it copies the defaults of 300 and 1 set just above.
  slot_fn<set3_fn>(1279)(c, 11, 4);
  EXPECT_EQ(entry_at(c, 0), (entry{11, 300, 1, 4}));
  // Set after key 11 was made, so only key 12 picks up the 9.
  slot_fn<set2_fn>(1282)(c, 9);
  slot_fn<set4_fn>(1280)(c, 12, 50, 0);
  slot_fn<set4_fn>(1280)(c, 12, 60, 1);
  EXPECT_EQ(c->entry_count, 2u);
  EXPECT_EQ(entry_at(c, 1), (entry{12, 60, 1, 9}));
  slot_fn<set3_fn>(1279)(c, 12, 2);
  EXPECT_EQ(entry_at(c, 1), (entry{12, 60, 1, 2}));

  slot_fn<set2_fn>(1281)(c, 5);
  EXPECT_EQ(c->top_concepts, 1u);
  EXPECT_EQ(c->top_concept_count, 5u);
  slot_fn<set2_fn>(1281)(c, 0);
  EXPECT_EQ(c->top_concepts, 0u);
  slot_fn<set2_fn>(1286)(c, 1);
  slot_fn<set2_fn>(1285)(c, 1);
  EXPECT_EQ(c->positions + c->leads, 2u);
  slot_fn<free_context_fn>(1283)(c, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(SummarizerContext, BudgetsAreTakenLargestKeyFirstThenEntries) {
  summarizer_context* c = new_summarizer_context();
  set_sentences_summarizer_context(c, 1, 2);
  set_sentences_summarizer_context(c, 2, 6);
  slot_fn<set3_fn>(1278)(c, 3, 30);
  slot_fn<set3_fn>(1278)(c, 7, 70);
  slot_fn<set3_fn>(1278)(c, 3, 33);  // overwrites key 3's budget, pushes it again
  EXPECT_EQ(take_budget_summarizer_context(c), 70u);
  EXPECT_EQ(take_budget_summarizer_context(c), 33u);
  // Key 3 was pushed twice, so it is taken twice, both times with the newer budget. After that the
  // heap is empty and the larger entry count, 6, is used.
  EXPECT_EQ(take_budget_summarizer_context(c), 33u);
  EXPECT_EQ(take_budget_summarizer_context(c), 6u);
  free_summarizer_context(c, 0);
}

TEST(SummarizerContext, EngineAndResultRecords) {
  capture_errors errors;
  summarizer_engine* e = slot_fn<summarizer_engine* (*)()>(1255)();
  ASSERT_NE(e, nullptr);
  // Summaries never ask the extraction for tags or analysis texts.
  EXPECT_EQ(e->qx->use_tags, 0u);
  EXPECT_EQ(e->qx->compute_analyses, 0u);
  EXPECT_EQ(e->concept_alphabet, nullptr);
  alph_o* a = concept_alphabet_summarizer_engine(e);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->add(a, "market"), 0u);
  EXPECT_EQ(concept_alphabet_summarizer_engine(e), a);
  summarizer_result* r = slot_fn<summarizer_result* (*)()>(1257)();
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->sentences, nullptr);
  EXPECT_EQ(r->sentences->min_paragraph, 5u);
  EXPECT_EQ(r->sentences->opening_margin, 40u);
  EXPECT_EQ(r->max_weight, 0u);
  // Another owner's release does nothing; a held record loses one reference.
  r->ref_count = 2;
  slot_fn<void (*)(summarizer_result*, uint32_t)>(1340)(r, 7);
  EXPECT_EQ(r->ref_count, 2u);
  slot_fn<void (*)(summarizer_result*, uint32_t)>(1340)(r, 0);
  EXPECT_EQ(r->ref_count, 1u);
  // The count is 1 by now, so this call frees r.
  slot_fn<void (*)(summarizer_result*, uint32_t)>(1340)(r, 0);
  // Releasing the engine also releases its alphabet, so a must not be used from here on.
  slot_fn<void (*)(summarizer_engine*, uint32_t)>(1304)(e, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

/*
 * Exercises the life of a match state: creation, reset, release by owner key, the stop flag, and
 * the clearing of its per-field work. Some calls go through numbered slots cast to the function
 * types below, others straight to the functions, so both routes are covered. Three of the tests
 * capture reported errors and expect none. Ownership is checked mainly through counts and through
 * allocation totals, since a member released twice or not at all would show there or in the
 * sanitizer.
 */
#include "rules/rule_sets/li_match_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "automata/at_l44/at_l44.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_trigset.h"
#include "rules/text_items/ti.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {
// These types must match the signatures in the header exactly, because slot_fn casts a numbered
// slot to them and a mismatch would go unnoticed at build time.
typedef li_match_state* (*new_fn)(void);
typedef int32_t (*owner_fn)(li_match_state*, uint32_t);
typedef int32_t (*reset_fn)(li_match_state*);
typedef void (*free_fn)(li_match_state*, li*, uint32_t);
}  // namespace

TEST(LiMatchState, CreatedWithEveryMember) {
  capture_errors errors;
  li_match_state* s = slot_fn<new_fn>(2074)();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nodes->size, 1000000u);
  EXPECT_EQ(s->slot_sizes->size, 100000u);
  EXPECT_EQ(s->constraints->size, 100000u);
  EXPECT_NE(s->items, nullptr);
  EXPECT_NE(s->holder, nullptr);
  // The two null members are created on first use, so a fresh state must not pay for them.
  EXPECT_EQ(s->utagging, nullptr);
  EXPECT_EQ(s->concepts_found, nullptr);
  ASSERT_NE(s->first_list, nullptr);
  EXPECT_EQ(s->first_list->records->size, 100u);
  ASSERT_NE(s->first_list->second_set, nullptr);
  EXPECT_NE(s->first_list->second_set->automaton, nullptr);
  EXPECT_GE(s->message->capacity, 1000u);
  EXPECT_EQ(s->stop, 0u);
  EXPECT_EQ(s->stop_reported, 0u);
  EXPECT_EQ(is_stopped_li_match_state(s), 0u);

  // The owner key goes to the state and its text items; another key frees nothing.
  EXPECT_EQ(slot_fn<owner_fn>(2164)(s, 6), 1);
  EXPECT_EQ(s->owner, 6u);
  EXPECT_EQ(s->items->owner, 6u);
  slot_fn<free_fn>(2163)(s, nullptr, 5);
  EXPECT_EQ(s->owner, 6u);
  // With the count at 2, the first release by the right key only lowers it to 1; the second finds
  // 1 and frees the state, so s must not be read after it.
  s->ref_count = 2;
  slot_fn<free_fn>(2163)(s, nullptr, 6);
  EXPECT_EQ(s->ref_count, 1u);
  slot_fn<free_fn>(2163)(s, nullptr, 6);
  EXPECT_TRUE(errors.empty());
}

TEST(LiMatchState, ResetEmptiesAndReplacesOnlyAUsedHolder) {
  capture_errors errors;
  li_match_state* s = new_li_match_state();
  set_hash_long(s->coref_links, 3, 4);
  set_hash_string(s->memo, "1#2", 0);
  s->memo_count = 1;
  s->memo_used = 4;
  s->item_total = 12;
  s->params_present = 1;
  // Dirties the word count and the item count by hand, so that the zeros checked below come from
  // the reset.
  s->items->word_count = 3;
  new_item_ti(s->items);
  pool_set_holder* unused = s->holder;
  uint64_t reset_allocs, used_reset_allocs, holder_allocs;
  {
    // Allocations are counted within this scope, which therefore holds little besides the reset
    // itself.
    counting_hooks_scope hooks;
    EXPECT_EQ(slot_fn<reset_fn>(2162)(s), 1);
    reset_allocs = counting_hooks::allocs;
  }
  // A holder nobody took from is kept: the reset allocates nothing.
  EXPECT_EQ(reset_allocs, 0u);
  EXPECT_EQ(s->holder, unused);
  EXPECT_EQ(s->coref_links->count, 0u);
  EXPECT_EQ(s->memo->count, 0u);
  // One sum stands for four zero checks: the values set above were 1, 4, 12 and 1.
  EXPECT_EQ(s->memo_count + s->memo_used + s->item_total + s->params_present, 0u);
  EXPECT_EQ(s->items->item_count, 0u);
  EXPECT_EQ(s->items->word_count, 0u);

  // One whose pool lent an object, or that a holder took, is
  // replaced by a new one, and nothing else is allocated.
  for (int shared = 0; shared < 2; shared++) {
    // Round 0 uses the pool and round 1 raises the reference count; each starts from the unused
    // holder that the step before left.
    if (shared)
      s->holder->ref_count = 1;
    else
      ASSERT_NE(take_int_array_scratch_pool(s->holder->scratch), nullptr);
    {
      counting_hooks_scope hooks;
      EXPECT_EQ(slot_fn<reset_fn>(2162)(s), 1);
      used_reset_allocs = counting_hooks::allocs;
      counting_hooks::reset();
      // Measures what one holder costs to create, so the expected count needs no fixed number.
      release_pool_set_holder(new_pool_set_holder(), 0);
      holder_allocs = counting_hooks::allocs;
    }
    EXPECT_EQ(used_reset_allocs, holder_allocs) << shared;
    ASSERT_NE(s->holder, nullptr);
    EXPECT_EQ(is_unused_pool_set_holder(s->holder), 1u) << shared;
  }
  free_li_match_state(s, nullptr, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LiMatchState, StopFlagIsReadWhileAnotherThreadRaisesIt) {
  li_match_state* s = new_li_match_state();
  std::thread raiser([s] { std::atomic_ref<uint32_t>(s->stop).store(1, std::memory_order_relaxed); });
  // Joining first makes the raised flag certain to be visible, even though both accesses are
  // relaxed.
  raiser.join();
  EXPECT_EQ(is_stopped_li_match_state(s), 1u);
  free_li_match_state(s, nullptr, 0);
}

TEST(LiMatchState, FieldWorkAndMatchLists) {
  capture_errors errors;
  li_match_state* s = new_li_match_state();
  // Per-field objects up to their counts are released (the sanitizer sees any leak).
  set_ptr_array(s->field_pair_ints, 0, new_int_array(4));
  set_ptr_array(s->field_pair_strings, 0, new_d_string(4));
  set_ptr_array(s->field_int_lists, 0, new_int_array(4));
  set_ptr_array(s->field_int_lists, 1, new_int_array(4));
  // The counts are set by hand because storing into a list does not raise them, and the clearing
  // releases entries up to these counts.
  s->field_pair_count = 1;
  s->field_int_list_count = 2;
  set_svalue_hash_string(s->field_table, "k", "v");
  clear_field_work_li_match_state(s);
  EXPECT_EQ(s->field_pair_count + s->field_int_list_count + s->field_result_count + s->field_classifier_count, 0u);
  EXPECT_EQ(s->field_table->count, 0u);
  // The slot must be null after its array is freed, or a later release could meet the old pointer.
  EXPECT_EQ(get_ptr_array(s->field_int_lists, 1), nullptr);

  // Records created for a list are released with it; another owner key keeps it.
  li_match_list* l = s->first_list;
  for (uint32_t i = 0; i < 3; i++) set_ptr_array(l->records, i, new_li_match_record());
  // The list frees records up to this number, so it has to match the three stored above.
  l->created = 3;
  li_match_record* r = (li_match_record*)get_ptr_array(l->records, 0);
  r->memory_count = 4;
  r->param_count = 2;
  clear_li_match_record(r);
  EXPECT_EQ(r->memory_count + r->param_count, 0u);
  EXPECT_NE(r->memory, nullptr);
  // Key 9 is not the list's owner key, so the records survive and go later with the state.
  free_li_match_list(l, 9);
  EXPECT_EQ(l->created, 3u);
  free_li_match_state(s, nullptr, 0);
  EXPECT_TRUE(errors.empty());
}

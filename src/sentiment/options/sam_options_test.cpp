// Options and workspaces as a host reaches them: through the entry table.
#include "sentiment/options/sam_options.h"

#include <gtest/gtest.h>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

using opt_new = void* (*)(void);
using opt_void = void (*)(void*);
using opt_get = float (*)(void*);
using opt_set = void (*)(void*, float);

}  // namespace

TEST(SamOptions, HostSetsAndReadsThroughSlots) {
  capture_errors errors;
  void* o = slot_fn<opt_new>(2482)();
  ASSERT_NE(o, nullptr);
  // The filter is the d_string found at offset 0, empty at first.
  void* filter = *(void**)o;
  EXPECT_STREQ((const char*)slot_fn<void* (*)(void*)>(221)(filter), "");
  for (uint32_t get : {2527u, 2528u, 2526u}) EXPECT_EQ(slot_fn<opt_get>(get)(o), 0.0f) << get;
  struct pair {
    uint32_t set, get;
    float value;
  };
  const pair pairs[] = {{2530, 2527, 0.25f}, {2531, 2528, 0.6f}, {2529, 2526, 1.5f}};
  for (const pair& p : pairs) {
    slot_fn<opt_set>(p.set)(o, p.value);
    EXPECT_EQ(slot_fn<opt_get>(p.get)(o), p.value) << p.set;
  }
  ((sam_options*)o)->cutoff = 0.125f;
  slot_fn<void (*)(void*, const char*)>(228)(filter, "car");
  EXPECT_STREQ(((sam_options*)o)->product_filter->buf, "car");
  // Clearing empties the filter and the rule contribution only.
  slot_fn<opt_void>(2524)(o);
  EXPECT_STREQ(((sam_options*)o)->product_filter->buf, "");
  EXPECT_EQ(slot_fn<opt_get>(2527)(o), 0.0f);
  EXPECT_EQ(slot_fn<opt_get>(2528)(o), 0.6f);
  EXPECT_EQ(slot_fn<opt_get>(2526)(o), 1.5f);
  EXPECT_EQ(((sam_options*)o)->cutoff, 0.125f);
  slot_fn<opt_void>(2525)(o);
  EXPECT_TRUE(errors.empty());
}

TEST(SamWorkspace, ReleaseRulesThroughSlots) {
  capture_errors errors;
  counting_hooks_scope hooks;
  sam_workspace* w = (sam_workspace*)slot_fn<opt_new>(2485)();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->owner, 0u);
  EXPECT_EQ(w->ref_count, 0u);
  ASSERT_NE(w->statistical, nullptr);
  ASSERT_NE(w->rule, nullptr);
  EXPECT_NE(w->statistical, w->rule);
  auto release = slot_fn<void (*)(void*, uint32_t)>(2540);
  w->ref_count = 3;
  release(w, 5);
  EXPECT_EQ(w->ref_count, 3u);
  release(w, 0);
  EXPECT_EQ(w->ref_count, 2u);
  release(w, 0);
  EXPECT_EQ(w->ref_count, 1u);
  release(w, 7);  // at a count below 2 the key does not matter
  EXPECT_EQ(counting_hooks::live, 0);
  EXPECT_TRUE(errors.empty());
}

// free_scratch_holder_sam checks the key first; release_pool_set_holder frees
// a holder of count 0 or 1 whatever the key.
TEST(SamWorkspace, ScratchHolderReleases) {
  capture_errors errors;
  counting_hooks_scope hooks;
  pool_set_holder* h = new_pool_set_holder();
  h->owner = 2;
  free_scratch_holder_sam(h, 9);
  EXPECT_GT(counting_hooks::live, 0);
  h->ref_count = 3;
  free_scratch_holder_sam(h, 2);
  EXPECT_EQ(h->ref_count, 2u);
  h->ref_count = 1;
  free_scratch_holder_sam(h, 2);
  EXPECT_EQ(counting_hooks::live, 0);
  for (uint32_t count : {0u, 1u}) {
    pool_set_holder* g = new_pool_set_holder();
    g->owner = 2;
    g->ref_count = count;
    release_pool_set_holder(g, 9);
    EXPECT_EQ(counting_hooks::live, 0) << count;
  }
  EXPECT_TRUE(errors.empty());
}

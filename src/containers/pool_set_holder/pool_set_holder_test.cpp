#include "containers/pool_set_holder/pool_set_holder.h"

#include <gtest/gtest.h>

#include "counting_hooks.h"
#include "containers/pool/scratch_pool.h"
#include "test_support.h"

TEST(PoolSetHolder, NewHolderHasAScratchPool) {
  pool_set_holder* h = new_pool_set_holder();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->owner, 0u);
  EXPECT_EQ(h->ref_count, 0u);
  EXPECT_NE(h->scratch, nullptr);
  free_pool_set_holder(h, 0);
}

// The two releases differ: free_ frees whatever the count, release_ frees a
// holder of count 0 or 1 whatever the key and only lowers a higher count for
// the holder's own key. Every block handed out must be given back.
TEST(PoolSetHolder, ReleaseRules) {
  capture_errors errors;
  struct row {
    const char* name;
    bool use_free;
    uint32_t owner, count, key;
    bool freed;
    uint32_t count_after;
  };
  const row rows[] = {
      {"free with a count of 3", true, 0, 3, 0, true, 0},
      {"release of count 1 with another key", false, 4, 1, 9, true, 0},
      {"release of count 0", false, 0, 0, 0, true, 0},
      {"release of count 3 with the holder's key", false, 4, 3, 4, false, 2},
      {"release of count 3 with another key", false, 4, 3, 9, false, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    counting_hooks_scope hooks;
    pool_set_holder* h = new_pool_set_holder();
    ASSERT_NE(h, nullptr);
    h->owner = r.owner;
    h->ref_count = r.count;
    if (r.use_free)
      free_pool_set_holder(h, r.key);
    else
      release_pool_set_holder(h, r.key);
    if (r.freed) {
      EXPECT_EQ(counting_hooks::live, 0);
    } else {
      EXPECT_EQ(h->ref_count, r.count_after);
      h->ref_count = 0;
      release_pool_set_holder(h, 0);
      EXPECT_EQ(counting_hooks::live, 0);
    }
  }
  EXPECT_TRUE(errors.empty());
}

// The bundle of work-object pools: takes, give-backs by address, FSOs and
// iterators by shape, the release rule, and the give-backs acting on another
// bundle of the same layout.
#include "automata/fsobject/fso_scratch_pool.h"

#include <gtest/gtest.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/pool/scratch_pool.h"
#include "automata/alp_int/alp_num.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/fsobject/fso_pool.h"
#include "automata/fsobject/fsobject.h"
#include "containers/alphabet/alph_o.h"
#include "test_support.h"

namespace {

// For each kind two objects are taken and only the first is given back, so the next take has to
// answer that same address.
TEST(FsoScratchPool, EachKindReturnsItsObjectAfterRecycling) {
  capture_errors errors;
  fso_scratch_pool* pool = new_fso_scratch_pool();
  ASSERT_NE(pool, nullptr);
  // The takes differ in result type, so captureless lambdas widen them to void* and convert to
  // plain function pointers; the recycles already share one signature and go in directly.
  struct kind {
    const char* name;
    void* (*take)(fso_scratch_pool*);
    uint32_t (*recycle)(void*, void*);
  } const kinds[] = {
      {"d_string", [](fso_scratch_pool* p) -> void* { return take_d_string_fso_scratch_pool(p); },
       recycle_d_string_fso_scratch_pool},
      {"int_array", [](fso_scratch_pool* p) -> void* { return take_int_array_fso_scratch_pool(p); },
       recycle_int_array_fso_scratch_pool},
      {"plmr", [](fso_scratch_pool* p) -> void* { return take_plmr_fso_scratch_pool(p); },
       recycle_plmr_fso_scratch_pool},
      {"hash_lset", [](fso_scratch_pool* p) -> void* { return take_hash_lset_fso_scratch_pool(p); },
       recycle_hash_lset_fso_scratch_pool},
      {"hash_lpair", [](fso_scratch_pool* p) -> void* { return take_hash_lpair_fso_scratch_pool(p); },
       recycle_hash_lpair_fso_scratch_pool},
      {"hash_long", [](fso_scratch_pool* p) -> void* { return take_hash_long_fso_scratch_pool(p); },
       recycle_hash_long_fso_scratch_pool},
      {"int_stack", [](fso_scratch_pool* p) -> void* { return take_int_stack_fso_scratch_pool(p); },
       recycle_int_stack_fso_scratch_pool},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    void* first = k.take(pool);
    void* second = k.take(pool);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // The first object sits at index 0. With two objects in the pool a failed search would end on
    // the second and answer 1, so 0 shows that the address was found.
    EXPECT_EQ(k.recycle(pool, first), 0u);
    EXPECT_EQ(k.take(pool), first);
  }
  // The work automata pool sits in the bundle too.
  at_lt44* a = take_at_lt44_pool(pool->at_lt44s, nullptr);
  // The bundle has no typed give-back for these automata, so the member pool is used directly.
  recycle_item_pool(pool->at_lt44s, a);
  EXPECT_EQ(take_at_lt44_pool(pool->at_lt44s, nullptr), a);
  // Objects still marked in use are freed along with their pools, so none need to be given back
  // first.
  release_fso_scratch_pool(pool, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(FsoScratchPool, FsosServeTheirShapeAndIteratorsTheirFso) {
  capture_errors errors;
  fso_scratch_pool* pool = new_fso_scratch_pool();
  alph_o* one = new_alph_o_int();
  alph_o* other = new_alph_o_int();
  add_ref_alph_o(one);  // the test's own
  add_ref_alph_o(other);
  fsobject* f = take_fso_fso_scratch_pool(pool, 1, &one);
  ASSERT_NE(f, nullptr);
  // One state makes the clearing visible: nb_states goes from 1 back to 0 on recycling.
  f->addState(f);
  recycle_fso_fso_scratch_pool(pool, f);
  EXPECT_EQ(f->nb_states, 0u);  // recycling clears it
  // Integer alphabets stand for one another.
  EXPECT_EQ(take_fso_fso_scratch_pool(pool, 1, &other), f);
  // f is in use again here, so the same shape must yield a second object.
  fsobject* g = take_fso_fso_scratch_pool(pool, 1, &one);
  EXPECT_NE(g, f);
  fso_iter* it = take_iter_fso_scratch_pool(pool, f);
  recycle_iter_fso_scratch_pool(pool, it);
  // The iterator is free at this point but was made for f, so g must get another one while f gets
  // it back.
  EXPECT_NE(take_iter_fso_scratch_pool(pool, g), it);
  EXPECT_EQ(take_iter_fso_scratch_pool(pool, f), it);
  // Another owner's release at count 2 changes nothing; the bundle's own drops it.
  pool->refcount = 2;
  // Key 3 leaves the count at 2 and key 7 drops it to 1. The last call uses key 3 again, because
  // at a count of 1 the key no longer matters.
  pool->owner = 7;
  release_fso_scratch_pool(pool, 3);
  EXPECT_EQ(pool->refcount, 2u);
  release_fso_scratch_pool(pool, 7);
  EXPECT_EQ(pool->refcount, 1u);
  release_fso_scratch_pool(pool, 3);
  release_alph_o(one, 0);
  release_alph_o(other, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(FsoScratchPool, GiveBacksActOnTheMemberAtTheirOffset) {
  capture_errors errors;
  scratch_pool* sp = new_scratch_pool();
  d_strings* list = take_string_table_scratch_pool(sp);
  hash_long* table = take_hash_long_scratch_pool(sp);
  // This recycle acts on the pool at offset 48 and the next on the one at offset 72. With a single
  // object in a pool a miss would answer 0 too, so it is the takes below, answering the same
  // addresses, that prove the objects were marked free.
  EXPECT_EQ(recycle_hash_lset_fso_scratch_pool(sp, list), 0u);
  EXPECT_EQ(recycle_int_stack_fso_scratch_pool(sp, table), 0u);
  EXPECT_EQ(take_string_table_scratch_pool(sp), list);
  EXPECT_EQ(take_hash_long_scratch_pool(sp), table);
  release_scratch_pool(sp, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

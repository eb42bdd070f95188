/*
 * Checks how pools take, give back and free their objects, for regions, strings and several array
 * kinds. The tests take an object, mark its contents, give it back and take again: the same
 * address must return, with the contents kept for regions and integer arrays but emptied for
 * strings. Pools made by new_pool have a reference count of 0, so one release frees them unless a
 * test sets the count itself.
 */
#include "base/pool/pool.h"

#include <gtest/gtest.h>
#include <string.h>

#include "entry_fixture.h"
#include "base/regions/plmr.h"
#include "base/array/array_2d.h"
#include "base/array/array_pool.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"
#include "base/shared/shared_bodies.h"
#include "test_support.h"

namespace {

TEST(ObjectPool, RegionsAreTakenAndGivenBackThroughTheEntryTable) {
  object_pool* pool = slot_fn<object_pool* (*)(void)>(218)();
  EXPECT_EQ(pool->count, 0u);
  EXPECT_EQ(pool->refcount, 0);
  EXPECT_EQ(pool->items->size, 20u);
  EXPECT_EQ(pool->flags->capacity, 20u);
  // Several entries must lead to one function, since making a pool and giving an item back are the
  // same for these kinds.
  for (uint32_t s : {308u, 347u, 578u, 1095u}) EXPECT_EQ(slot_fn<void*>(s), slot_fn<void*>(218));
  for (uint32_t s : {359u, 581u, 1131u}) EXPECT_EQ(slot_fn<void*>(s), slot_fn<void*>(318));

  plmr* r = take_plmr_pool(pool);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->first->size, 100u);
  char* bytes = (char*)plmr_alloc(r, 6);
  memcpy(bytes, "stays", 6);
  plmr* r2 = take_plmr_pool(pool);
  EXPECT_NE(r2, r);
  EXPECT_EQ(pool->count, 2u);
  auto recycle = slot_fn<uint32_t (*)(object_pool*, void*)>(318);
  EXPECT_EQ(recycle(pool, r), 0u);
  // An address that no pool can hold. With two objects in the pool the result is the last index,
  // 1, the same number as for giving back the second object.
  int stranger;
  EXPECT_EQ(recycle(pool, &stranger), 1u);  // not found: nothing changes
  EXPECT_EQ(take_plmr_pool(pool), r);       // the same region, not reset
  EXPECT_STREQ(bytes, "stays");
  // The first 6 bytes took up 8, so the next block starts at bytes + 8; a region reset in between
  // would have handed out bytes again.
  EXPECT_EQ((char*)plmr_alloc(r, 1), bytes + 8);

  // The count is set by hand to walk through the release rule: key 6 leaves it at 3, key 5 lowers
  // it to 2 and then to 1, and the next call frees everything although 77 is not the owner.
  pool->refcount = 3;
  pool->owner = 5;
  free_plmr_pool(pool, 6);
  EXPECT_EQ(pool->refcount, 3);
  free_plmr_pool(pool, 5);
  EXPECT_EQ(pool->refcount, 2);
  free_plmr_pool(pool, 5);
  EXPECT_EQ(pool->refcount, 1);
  free_plmr_pool(pool, 77);  // count below 2: frees whatever the key
}

TEST(ObjectPool, ScratchStringsThroughTheEntryTable) {
  object_pool* pool = new_pool();
  auto take = slot_fn<d_string* (*)(object_pool*)>(259);
  auto release = slot_fn<uint32_t (*)(object_pool*, d_string*)>(260);
  d_string* a = take(pool);
  d_string* b = take(pool);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->capacity, 101u);
  // The text is there to show that a string comes back empty from the next take.
  set_d_string(a, "dirty");
  EXPECT_EQ(release(pool, a), 0u);
  d_string other{};
  EXPECT_EQ(release(pool, &other), 2u);  // not in the pool: the count
  EXPECT_EQ(take(pool), a);
  EXPECT_EQ(a->len, 0u);
  EXPECT_EQ(a->buf[0], 0);

  // The shared bodies reach the pool held in a record's second pointer-sized member.
  struct holder {
    void* first;
    object_pool* strings;
  } h{nullptr, pool};
  auto get_tmp = slot_fn<d_string* (*)(void*)>(366);
  auto release_tmp = slot_fn<uint32_t (*)(void*, d_string*)>(371);
  d_string* c = get_tmp(&h);
  EXPECT_EQ(pool->count, 3u);
  // c was the third string made, so its index is 2; once given back, it is the first free one and
  // is taken again.
  EXPECT_EQ(release_tmp(&h, c), 2u);
  EXPECT_EQ(get_tmp(&h), c);
  // The count is still 0, so this frees the pool with its three strings, and a, b and c must not
  // be used afterwards.
  slot_fn<void (*)(object_pool*, int32_t)>(261)(pool, 0);

  object_pool* empty = new_pool();
  EXPECT_EQ(release_d_string_pool(empty, a == nullptr ? nullptr : &other), 0u);
  free_d_string_pool(empty, 0);
}

TEST(ObjectPool, ArrayPoolsKeepContentsAndShareTheirRelease) {
  object_pool* ints = new_pool();
  int_array* a = take_int_array_pool(ints);
  EXPECT_EQ(a->size, 100u);
  // Index 3 serves as the mark that must survive giving the array back and taking it again.
  set_int_array(a, 3, 9);
  recycle_item_pool(ints, a);
  EXPECT_EQ(take_int_array_pool(ints), a);
  EXPECT_EQ(get_int_array(a, 3), 9);  // not cleared
  EXPECT_EQ(slot_fn<uint32_t (*)(void*)>(1123)(ints), 1u);
  slot_fn<void (*)(object_pool*, int32_t)>(360)(ints, 0);

  object_pool* ptrs = new_pool();
  ptr_array* p = slot_fn<ptr_array* (*)(object_pool*)>(358)(ptrs);
  EXPECT_EQ(p->size, 100u);
  free_int_array_pool(ptrs, 0);  // serves pointer-array pools too

  object_pool* floats = new_pool();
  float_array* f = take_float_array_pool(floats);
  EXPECT_EQ(f->size, 100u);
  free_int_array_pool(floats, 0);

  object_pool* tables = new_pool();
  array_2d* t = slot_fn<array_2d* (*)(object_pool*)>(317)(tables);
  EXPECT_EQ(t->rows->size, 100u);
  set_int_array_2d(t, 7, 2, 1);
  array_2d* t2 = take_int_array_2d_pool(tables);
  // The first table is still taken, so the second take has to make another one.
  EXPECT_NE(t2, t);
  slot_fn<void (*)(object_pool*, int32_t)>(319)(tables, 0);
}

}  // namespace

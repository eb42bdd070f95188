/*
 * Drives a pointer array through its slots from creation to release, checking growth, reads past
 * the size and the frozen state. One variable holds each array in turn, so each is freed before
 * the next is created.
 */
#include "base/array/ptr_array.h"

#include <gtest/gtest.h>

#include "entry_fixture.h"

TEST(PtrArray, GrowsFreezesAndReadsNullBeyondTheSize) {
  auto new_array = slot_fn<ptr_array* (*)(uint32_t)>(361);
  auto get = slot_fn<void* (*)(ptr_array*, uint32_t)>(354);
  auto set = slot_fn<void* (*)(ptr_array*, uint32_t, void*)>(356);
  int x = 0, y = 0;

  ptr_array* a = new_array(0);
  EXPECT_EQ(a->size, 0u);
  EXPECT_EQ(a->may_grow, 1);
  EXPECT_EQ(get(a, 0), nullptr);
  EXPECT_EQ(set(a, 0, &x), &x);
  EXPECT_EQ(a->size, 1u);
  slot_fn<void (*)(void*)>(269)(a);

  // The new size is the larger of index + 1 and twice the old one: index 4 on size 4 gives 8,
  // index 10 gives 11.
  struct {
    uint32_t size, index, grown;
  } cases[] = {{4, 10, 11}, {4, 5, 8}, {4, 3, 4}, {4, 4, 8}};
  for (auto& c : cases) {
    a = new_array(c.size);
    set(a, 1, &y);
    EXPECT_EQ(set(a, c.index, &x), &x);
    EXPECT_EQ(a->size, c.grown) << c.index;
    EXPECT_EQ(get(a, c.index), &x);
    EXPECT_EQ(get(a, 1), &y);
    for (uint32_t i = 0; i < a->size; i++) {
      if (i != 1 && i != c.index) {
        EXPECT_EQ(get(a, i), nullptr) << i;
      }
    }
    EXPECT_EQ(get(a, a->size), nullptr);
    free_array(a);
  }

  a = new_array(4);
  set(a, 2, &y);
  a->may_grow = 0;
  // Frozen, the array refuses even index 2, which lies below its size.
  EXPECT_EQ(set(a, 2, &x), nullptr);
  EXPECT_EQ(get(a, 2), &y);
  EXPECT_EQ(set(a, 9, &x), nullptr);
  EXPECT_EQ(a->size, 4u);
  a->may_grow = 1;
  EXPECT_EQ(set(a, UINT32_MAX, &x), nullptr);  // a size of 2^32 cannot be stored
  EXPECT_EQ(a->size, 4u);
  // Several slots share the one free function.
  for (uint32_t slot : {281u, 299u, 323u, 352u, 1771u, 2008u})
    EXPECT_EQ(test_entry_table()[slot], (void*)&free_array) << slot;
  free_array(a);
  free_array(nullptr);
}

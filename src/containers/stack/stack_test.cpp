/*
 * Checks the stack kinds and their pools, first by direct calls and last through numbered slots of
 * the entry table. Each test builds its own stack or pool, drives it through push, peek and pop,
 * and releases it with the function for that kind, so no test depends on another. Several tests
 * read record fields such as count and items->size, which pins the exact growth steps as well as
 * the returned values. Empty stacks are popped on purpose, since each kind answers with its own
 * value instead of an error.
 */
#include "containers/stack/stack.h"

#include <gtest/gtest.h>
#include <string.h>

#include "entry_fixture.h"
#include "containers/stack/record_stack.h"
#include "containers/stack/stack_pool.h"
#include "containers/stack/string_stack.h"
#include "base/array/fixed_tab.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"

namespace {

TEST(IntStack, GrowsByOneHundredAndPopsAbsentWhenEmpty) {
  int_stack* s = new_int_stack(1);
  EXPECT_EQ(pop_int_stack(s), 100000000);
  EXPECT_EQ(top_int_stack(s), 100000000);
  EXPECT_EQ(s->count, 0u);
  push_int_stack(s, 7);
  EXPECT_EQ(s->items->size, 1u);
  // The 7 filled the single entry, so this push finds count 1 equal to size 1 and reserves 1 + 100
  // = 101 entries.
  push_int_stack(s, 8);
  EXPECT_EQ(s->items->size, 101u);
  push_int_stack(s, 9);
  EXPECT_EQ(peek_int_stack(s, 0), 9);
  EXPECT_EQ(peek_int_stack(s, 2), 7);
  // Three entries are held, so depth 2 is the oldest and depth 3 is the first one out of range.
  EXPECT_EQ(peek_int_stack(s, 3), 100000000);
  set_top_int_stack(s, 19);
  EXPECT_EQ(pop_int_stack(s), 19);
  EXPECT_EQ(pop_int_stack(s), 8);
  EXPECT_EQ(get_count_stack(s), 1u);
  EXPECT_EQ(is_empty_stack(s), 0);
  clear_stack(s);
  EXPECT_EQ(is_empty_stack(s), 1);
  set_top_int_stack(s, 5);  // nothing on an empty stack
  EXPECT_EQ(top_int_stack(s), 100000000);
  free_stack(s);
}

TEST(PtrStack, PushPopPeekAndSetTop) {
  ptr_stack* s = new_ptr_stack(0);
  int cells[150];
  EXPECT_EQ(pop_ptr_stack(s), nullptr);
  // Index 0 is also the answer for a stack of one entry, so the return value alone does not tell
  // that nothing was stored; the count checked next does.
  EXPECT_EQ(set_top_ptr_stack(s, &cells[0]), 0u);
  EXPECT_EQ(s->count, 0u);
  // The push at count 0 reserves 100 entries and the push at count 100 reserves 200, which then
  // hold all 150 pointers.
  for (int i = 0; i < 150; i++) push_ptr_stack(s, &cells[i]);
  EXPECT_EQ(s->items->size, 200u);  // 0 -> 100 -> 200
  EXPECT_EQ(top_ptr_stack(s), &cells[149]);
  EXPECT_EQ(peek_ptr_stack(s, 149), &cells[0]);
  EXPECT_EQ(peek_ptr_stack(s, 150), nullptr);
  EXPECT_EQ(set_top_ptr_stack(s, &cells[3]), 149u);
  EXPECT_EQ(pop_ptr_stack(s), &cells[3]);
  // The entry below the replaced top must be untouched, hence cells[148] after cells[3].
  EXPECT_EQ(pop_ptr_stack(s), &cells[148]);
  free_stack(s);
}

TEST(U64Stack, EmptyValueHasAllBitsSet) {
  u64_stack* s = new_u64_stack();
  EXPECT_EQ(s->items->size, 20u);
  EXPECT_EQ(pop_u64_stack(s), ~(uint64_t)0);
  EXPECT_EQ((int64_t)top_u64_stack(s), -1);
  // The first 20 values fill the array; the last push finds count 20 and reserves 120. Shifting by
  // 40 leaves the low 32 bits zero, so an entry cut to 32 bits would show up as 0.
  for (uint64_t i = 0; i < 21; i++) push_u64_stack(s, i << 40);
  EXPECT_EQ(s->items->size, 120u);  // exactly count + 100
  EXPECT_EQ(pop_u64_stack(s), (uint64_t)20 << 40);
  EXPECT_EQ(top_u64_stack(s), (uint64_t)19 << 40);
  clear_u64_stack(s);
  EXPECT_EQ(pop_u64_stack(s), ~(uint64_t)0);
  free_u64_stack(s);
}

TEST(StringStack, PopReturnsLastPushedText) {
  string_stack* s = new_string_stack(2);
  EXPECT_EQ(pop_string_stack(s), nullptr);
  EXPECT_EQ(is_empty_string_stack(s), 1);
  push_string_stack(s, "alpha");
  push_string_stack(s, "be");
  push_string_stack(s, "gamma delta");
  EXPECT_EQ(get_count_string_stack(s), 3u);
  EXPECT_STREQ(top_string_stack(s), "gamma delta");
  EXPECT_STREQ(peek_string_stack(s, 2), "alpha");
  EXPECT_EQ(peek_string_stack(s, 3), nullptr);
  EXPECT_STREQ(pop_string_stack(s), "gamma delta");
  push_string_stack(s, "x");  // overwrites the popped entry
  EXPECT_STREQ(pop_string_stack(s), "x");
  EXPECT_STREQ(pop_string_stack(s), "be");
  clear_string_stack(s);
  EXPECT_EQ(is_empty_string_stack(s), 1);
  free_string_stack(s);
}

// Three 32-bit words without padding, 12 bytes in all, so the byte counts below are multiples of
// 12.
struct rec12 {
  uint32_t a, b, c;
};

TEST(ByteStack, RecordsCopiedByValue) {
  byte_stack* s = new_byte_stack(4, sizeof(rec12));
  rec12 out{};
  // The return value tells the outcome: null when nothing was popped, else the destination pointer
  // itself.
  EXPECT_EQ(pop_byte_stack(&out, s), nullptr);
  for (uint32_t i = 1; i <= 3; i++) {
    rec12 r{i, i * 10, i * 100};
    push_byte_stack(s, &r);
  }
  EXPECT_EQ(pop_byte_stack(&out, s), &out);
  EXPECT_EQ(out.a, 3u);
  EXPECT_EQ(out.c, 300u);
  EXPECT_EQ(s->count, 2u);
  // Three pushes less one pop leave two records of 12 bytes, so bytes_used must fall together with
  // count.
  EXPECT_EQ(s->bytes_used, 24u);
  EXPECT_EQ(is_empty_byte_stack(s), 0);
  pop_byte_stack(&out, s);
  EXPECT_EQ(out.b, 20u);
  free_byte_stack(s);
}

TEST(EltStack, PushPopAndEmpty) {
  elt_stack* s = new_elt_stack(sizeof(rec12));
  rec12 out{};
  EXPECT_EQ(pop_elt_stack(&out, sizeof out, s), 100000000u);
  for (uint32_t i = 0; i < 25; i++) {
    rec12 r{i, i + 1, i + 2};
    push_elt_stack(s, &r, sizeof r);
  }
  // A successful pop returns the number of records left, here 25 - 1 = 24, which is also the index
  // held in the last record; on an empty stack the answer was 100000000.
  EXPECT_EQ(pop_elt_stack(&out, sizeof out, s), 24u);
  EXPECT_EQ(out.a, 24u);
  EXPECT_EQ(out.c, 26u);
  free_elt_stack(s);
}

TEST(EltStackDeathTest, SizeMismatchEndsTheProcess) {
  // In this style the child process starts the test program afresh and runs up to the death
  // statement, instead of continuing straight from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint64_t v = 0;
  // The stack is made inside the statement, so it exists only in the child that is expected to die
  // and the parent has nothing to free.
  EXPECT_DEATH(
      {
        elt_stack* s = new_elt_stack(12);
        push_elt_stack(s, &v, 8);
      },
      "elt size mismatch");
  EXPECT_DEATH(
      {
        elt_stack* s = new_elt_stack(12);
        pop_elt_stack(&v, 8, s);
      },
      "elt size mismatch");
}

TEST(TabStack, PopsPointIntoTheTable) {
  tab_stack* s = new_tab_stack(2, sizeof(rec12));
  EXPECT_EQ(pop_tab_stack(s), nullptr);
  EXPECT_EQ(top_tab_stack(s), nullptr);
  for (uint32_t i = 0; i < 5; i++) {
    rec12 r{i, 0, 0};
    push_tab_stack(s, &r);
  }
  EXPECT_EQ(((rec12*)top_tab_stack(s))->a, 4u);
  rec12* p = (rec12*)pop_tab_stack(s);
  EXPECT_EQ(p->a, 4u);
  // Five pushes put the last record at index 4. The pop returns its address in the table, not a
  // copy, so a later push to that index would change what p points to.
  EXPECT_EQ(p, (rec12*)s->table->data + 4);
  pop_tab_stack(s);
  // Two pops left three entries, so this record goes to index 3 and brings the count back to 4.
  rec12 r{9, 9, 9};
  push_tab_stack(s, &r);  // element 3 exists: copied in place
  EXPECT_EQ(((rec12*)top_tab_stack(s))->a, 9u);
  EXPECT_EQ(s->count, 4u);
  free_stack(s);  // the table and the record
}

TEST(StackPools, TakeFirstFreeAppendWhenAllInUse) {
  object_pool* pool = new_pool();
  int_stack* a = take_int_stack_pool(pool);
  int_stack* b = take_int_stack_pool(pool);
  int_stack* c = take_int_stack_pool(pool);
  EXPECT_NE(a, b);
  EXPECT_EQ(pool->count, 3u);
  push_int_stack(b, 42);
  // Only b is given back while a and c stay in use, so the next take has to return b and the one
  // after it has to append a fourth stack.
  recycle_item_pool(pool, b);
  EXPECT_EQ(take_int_stack_pool(pool), b);
  EXPECT_EQ(top_int_stack(b), 42);  // handed over as it was left
  int_stack* d = take_int_stack_pool(pool);
  EXPECT_EQ(pool->count, 4u);
  EXPECT_EQ(d->items->size, 100u);
  (void)c;
  // Setting the fields by hand imitates a pool with two holders. Owner 6 does not match and
  // changes nothing, owner 5 lowers the count to 1, and at 1 the final call frees the pool, which
  // must not be read afterwards.
  pool->refcount = 2;
  pool->owner = 5;
  free_int_stack_pool(pool, 6);  // another owner: nothing
  EXPECT_EQ(pool->refcount, 2);
  free_int_stack_pool(pool, 5);
  EXPECT_EQ(pool->refcount, 1);
  free_int_stack_pool(pool, 6);  // last reference: freed whatever the owner

  object_pool* strings = new_pool();
  string_stack* s = new_string_stack(4);
  push_string_stack(s, "kept");
  // From here the pool holds s and frees it with its own release, so the test must not free s
  // separately.
  append_taken_pool(strings, s);
  free_string_stack_pool(strings, 0);
}

TEST(Stacks, ThroughTheEntryTable) {
  // Each signature is written out next to its slot number, so the two must be changed together.
  auto new_int = slot_fn<int_stack* (*)(uint32_t)>(697);
  auto push_int = slot_fn<void (*)(int_stack*, int32_t)>(696);
  auto pop_int = slot_fn<int32_t (*)(int_stack*)>(695);
  auto free_any = slot_fn<void (*)(void*)>(694);
  int_stack* s = new_int(1);
  push_int(s, 3);
  push_int(s, 4);
  EXPECT_EQ(pop_int(s), 4);
  EXPECT_EQ(pop_int(s), 3);
  EXPECT_EQ(pop_int(s), 100000000);
  free_any(s);

  auto new_ptr = slot_fn<ptr_stack* (*)(uint32_t)>(974);
  auto clear = slot_fn<void (*)(void*)>(975);
  auto count = slot_fn<uint32_t (*)(const void*)>(976);
  auto empty = slot_fn<int32_t (*)(const void*)>(977);
  auto empty_2013 = slot_fn<int32_t (*)(const void*)>(2013);
  auto push_ptr = slot_fn<void (*)(ptr_stack*, void*)>(982);
  auto pop_ptr = slot_fn<void* (*)(ptr_stack*)>(979);
  ptr_stack* p = new_ptr(4);
  int x;
  push_ptr(p, &x);
  push_ptr(p, &x);
  EXPECT_EQ(count(p), 2u);
  EXPECT_EQ(pop_ptr(p), &x);
  clear(p);
  EXPECT_EQ(empty(p), 1);
  // Slots 977 and 2013 must give the same answer for the same stack.
  EXPECT_EQ(empty_2013(p), 1);
  slot_fn<void (*)(void*)>(978)(p);

  auto new_str = slot_fn<string_stack* (*)(uint32_t)>(1244);
  auto push_str = slot_fn<void (*)(string_stack*, const char*)>(1251);
  auto pop_str = slot_fn<const char* (*)(string_stack*)>(1248);
  auto count_str = slot_fn<uint32_t (*)(const string_stack*)>(1246);
  auto free_str = slot_fn<void (*)(string_stack*)>(1247);
  string_stack* t = new_str(1);
  push_str(t, "one");
  push_str(t, "two");
  EXPECT_EQ(count_str(t), 2u);
  EXPECT_STREQ(pop_str(t), "two");
  free_str(t);
}

}  // namespace

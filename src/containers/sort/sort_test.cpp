/*
 * Checks the record sort and heap of sorted_list, and the sorts that reach their items only
 * through compare and swap callbacks. Results are compared with std::sort or with short expected
 * lists, over inputs chosen for duplicates, existing order and tiny sizes. The callback sorts
 * share one items structure, passed as user data, which holds the values and counts the callbacks
 * made on it. The last test runs quicksort on a thread with a small stack to bound its recursion
 * depth.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "entry_fixture.h"
#include "containers/sort/callback_sort.h"
#include "containers/sort/sorted_list.h"
#include "base/array/ptr_array.h"

namespace {

// memcpy reads the keys without assuming alignment. The two comparisons give the sign without
// subtracting, which could wrap: 1 - 0xFFFFFFFF is 2 in 32 bits and would put 1 after the larger
// key.
int32_t by_u32(const void* a, const void* b) {
  uint32_t x, y;
  memcpy(&x, a, 4);
  memcpy(&y, b, 4);
  return (x > y) - (x < y);
}

int32_t by_u32_with_data(const void* a, const void* b, void* calls) {
  ++*(int*)calls;
  return by_u32(a, b);
}

TEST(SortedList, SortsRecordsThroughTheEntryTable) {
  auto add_items = slot_fn<void (*)(void*, uint32_t, uint32_t, sorted_list_compare_fn, sorted_list*)>(964);
  auto new_min = slot_fn<sorted_list* (*)(uint32_t, sorted_list_compare_fn)>(973);
  auto release = slot_fn<void (*)(sorted_list*, int32_t)>(971);
  uint32_t v[] = {3, 1, 2};
  // With no list given, the sort makes a temporary one of direction 1, hence ascending order.
  add_items(v, 3, 4, by_u32, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(v, v + 3), (std::vector<uint32_t>{1, 2, 3}));
  // The null compare is fine because the sort installs its own, and room for 1 pointer makes the
  // list grow to take three records. Being a smallest-first list, it yields descending order.
  sorted_list* l = new_min(1, nullptr);
  add_items(v, 3, 4, by_u32, l);
  EXPECT_EQ(std::vector<uint32_t>(v, v + 3), (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_EQ(l->count, 0u);
  EXPECT_EQ(l->direction, 0);
  release(l, 0);

  // 12-byte records move whole; the bytes after the n records stay.
  struct rec {
    // Both a and b are derived from key, so a record moved only in part shows up in the checks.
    // The sixth record lies beyond n and must keep its 0xEEEE.
    uint32_t key, a, b;
  } recs[6] = {{5, 50, 500}, {2, 20, 200}, {9, 90, 900}, {1, 10, 100}, {7, 70, 700}, {0xEEEE, 1, 1}};
  add_items(recs, 5, sizeof(rec), by_u32, nullptr);
  uint32_t keys[] = {1, 2, 5, 7, 9};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(recs[i].key, keys[i]);
    EXPECT_EQ(recs[i].a, keys[i] * 10);
    EXPECT_EQ(recs[i].b, keys[i] * 100);
  }
  EXPECT_EQ(recs[5].key, 0xEEEEu);
  uint32_t one = 4;
  // Counts of 0 and 1 must leave the value as it was.
  add_items(&one, 0, 4, by_u32, nullptr);
  add_items(&one, 1, 4, by_u32, nullptr);
  EXPECT_EQ(one, 4u);
}

TEST(SortedList, ReusedListMatchesStdSortWithoutGrowing) {
  std::mt19937 rng(9);
  sorted_list* l = new_sorted_list(16, nullptr);
  int calls = 0;
  for (int round = 0; round < 3; round++) {
    std::vector<uint32_t> v(5000);
    for (auto& x : v) x = rng() % 700;  // many duplicates
    std::vector<uint32_t> want = v;
    std::sort(want.begin(), want.end());
    // The middle round uses the compare with user data and the rounds around it the plain one, so
    // one list switches both ways.
    if (round == 1) {
      add_items_sorted_list_with_data(v.data(), (uint32_t)v.size(), 4, by_u32_with_data, &calls, l);
      EXPECT_GT(calls, 0);
      EXPECT_EQ(l->compare, nullptr);
    } else {
      add_items_sorted_list(v.data(), (uint32_t)v.size(), 4, by_u32, l);
      // A data compare left from the round before would be preferred when popping, so the plain
      // sort has to clear it.
      EXPECT_EQ(l->compare_data, nullptr);
      EXPECT_EQ(l->user_data, nullptr);
    }
    EXPECT_EQ(v, want);
  }
  release_sorted_list(l, 0);
}

TEST(SortedList, HeapInBothDirections) {
  auto new_max = slot_fn<sorted_list* (*)(uint32_t, sorted_list_compare_fn)>(972);
  auto push = slot_fn<uint32_t (*)(sorted_list*, void*)>(968);
  auto pop = slot_fn<void* (*)(sorted_list*)>(966);
  auto top = slot_fn<void* (*)(const sorted_list*)>(967);
  auto empty = slot_fn<int32_t (*)(const sorted_list*)>(965);
  uint32_t v[] = {5, 9, 7};
  sorted_list* big = new_max(0, by_u32);
  sorted_list* small = new_min_sorted_list(0, by_u32);
  EXPECT_EQ(pop(big), nullptr);
  EXPECT_EQ(top(big), nullptr);
  EXPECT_EQ(empty(big), 1);
  for (auto& x : v) {
    push(big, &x);
    // The push returns the new count, which is 1, 2 and 3 for the items at indexes 0, 1 and 2.
    EXPECT_EQ(push_sorted_list(small, &x), (uint32_t)(&x - v) + 1);
  }
  EXPECT_EQ(*(uint32_t*)top(big), 9u);
  std::vector<uint32_t> a, b;
  while (!empty(big)) a.push_back(*(uint32_t*)pop(big));
  while (!is_empty_sorted_list(small)) b.push_back(*(uint32_t*)pop_sorted_list(small));
  EXPECT_EQ(a, (std::vector<uint32_t>{9, 7, 5}));
  EXPECT_EQ(b, (std::vector<uint32_t>{5, 7, 9}));

  // A caller who changes an item sifts it back into place.
  uint32_t w[] = {1, 8, 4, 6};
  for (auto& x : w) push(big, &x);
  *(uint32_t*)top(big) = 0;
  // The pushes leave the heap as 8, 6, 4, 1. With the top changed to 0, the sift swaps it with 6
  // and then with 1, giving 6, 1, 4, 0.
  slot_fn<void (*)(sorted_list*, uint32_t)>(969)(big, 0);
  EXPECT_EQ(*(uint32_t*)top(big), 6u);
  big->refcount = 2;
  big->owner = 7;
  // Owner 8 does not match 7, so this release changes nothing.
  release_sorted_list(big, 8);
  EXPECT_EQ(big->refcount, 2u);
  // The first matching release lowers the refcount from 2 to 1 and the second frees the list, so
  // big must not be read after them.
  release_sorted_list(big, 7);
  release_sorted_list(big, 7);
  release_sorted_list(small, 0);
}

// calls counts compares and swaps together, so 0 means that neither callback ran.
struct items {
  std::vector<int> v;
  int calls = 0;
};
int32_t cmp_items(uint32_t i, uint32_t j, void* u) {
  items* it = (items*)u;
  it->calls++;
  return (it->v[i] > it->v[j]) - (it->v[i] < it->v[j]);
}
void swap_items(uint32_t i, uint32_t j, void* u) {
  items* it = (items*)u;
  it->calls++;
  std::swap(it->v[i], it->v[j]);
}

using callback_sort_fn = void (*)(uint32_t, index_compare_fn, index_swap_fn, void*);

TEST(CallbackSorts, MatchStdSortAndMakeNoCallForTinyInputs) {
  std::vector<std::pair<const char*, callback_sort_fn>> sorts = {
      {"heap 2026", slot_fn<callback_sort_fn>(2026)},
      {"sort 2027", slot_fn<callback_sort_fn>(2027)},
      {"sort 2028", slot_fn<callback_sort_fn>(2028)},
      {"quick 2029", slot_fn<callback_sort_fn>(2029)},
  };
  std::mt19937 rng(21);
  // The 3000 equal items steer sort_with_callbacks to its heap sort: it counts 2998 equal
  // neighbours, and 2998 / 3000 is not below 0.5.
  std::vector<std::vector<int>> inputs = {{}, {4}, {3, 1, 2}, {2, 1}, std::vector<int>(3000, 7)};
  // The ranges go from almost all duplicates (3 values) to mostly distinct values (100000).
  for (int range : {3, 50, 100000}) {
    std::vector<int> v(2001);
    for (auto& x : v) x = rng() % range;
    inputs.push_back(v);
  }
  std::vector<int> ascending(1000);
  for (int i = 0; i < 1000; i++) ascending[i] = i;
  inputs.push_back(ascending);
  inputs.push_back(std::vector<int>(ascending.rbegin(), ascending.rend()));
  for (auto& [name, sort] : sorts) {
    for (auto& input : inputs) {
      // Each run gets a fresh copy with calls at 0, so one sort never sees the output of another.
      items it{input};
      sort((uint32_t)input.size(), cmp_items, swap_items, &it);
      std::vector<int> want = input;
      std::sort(want.begin(), want.end());
      EXPECT_EQ(it.v, want) << name << " on " << input.size() << " items";
      if (input.size() < 2) {
        EXPECT_EQ(it.calls, 0) << name;
      }
    }
  }
}

void* sort_equal_items(void* arg) {
  items* it = (items*)arg;
  quick_sort_with_callbacks((uint32_t)it->v.size(), cmp_items, swap_items, it);
  return nullptr;
}

TEST(CallbackSorts, QuicksortOfManyEqualItemsStaysShallow) {
  // Every item equal but one: each partition leaves all but the pivot in one part. On a
  // 128 KiB stack a recursion as deep as the input would overflow.
  items it{std::vector<int>(4000, 1)};
  // Index 2000 is the middle of 4000, so the 0 is the first pivot and leaves an empty lower part
  // and 3999 equal items above it.
  it.v[2000] = 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, sort_equal_items, &it), 0);
  // The thread works on it directly, so the values may be read only after the join.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(it.v[0], 0);
  EXPECT_TRUE(std::is_sorted(it.v.begin(), it.v.end()));
}

}  // namespace

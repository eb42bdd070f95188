/*
 * Checks the containers' order, growth, limits and ownership by filling them with small fixed or
 * seeded random input and comparing what comes out with a sorted copy or a hand-worked list. Some
 * tests call the functions directly, while others fetch them by slot number through slot_fn, so a
 * changed slot or signature shows up here too. The pointer queues mostly hold addresses of
 * elements in local arrays and vectors, which must neither move nor die before the queue is
 * drained. Random engines have fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "entry_fixture.h"
#include "containers/heap/int_heap.h"
#include "containers/heap/pqueue.h"
#include "containers/heap/ptr_heap.h"
#include "containers/heap/tuple_heap.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/shared/shared_bodies.h"
#include "memory/mem/mem.h"

namespace {

int32_t compare_ints(const void* a, const void* b) {
  // Two comparisons instead of x - y, which could overflow for ints of opposite sign.
  int x = *(const int*)a, y = *(const int*)b;
  return (x > y) - (x < y);
}

// Pops until the queue reports empty, so the result runs from the lowest record to the highest
// under the queue's own compare. The queue is left empty but still has to be freed by the caller.
std::vector<int> drain(pqueue* q) {
  std::vector<int> out;
  void* r;
  while (pop_pqueue(nullptr, &r, q)) out.push_back(*(int*)r);
  return out;
}

TEST(Pqueue, BoundedKeepsTheBestThroughTheEntryTable) {
  auto new_q = slot_fn<pqueue* (*)(uint32_t, pqueue_compare_fn)>(1031);
  auto push = slot_fn<int32_t (*)(pqueue*, uint32_t, void*)>(1028);
  auto pop = slot_fn<int32_t (*)(uint32_t*, void**, pqueue*)>(1030);
  auto free_q = slot_fn<void (*)(pqueue*)>(1029);
  int scores[] = {5, 1, 7, 3, 9};
  pqueue* q = new_q(3, compare_ints);
  // With a bound of 3, the queue fills with 5, 1, 7; then 3 pushes out 1 and 9 pushes out 3. That
  // leaves 5, 7, 9 under keys 100, 102, 104, with the lowest, 5, at the root.
  for (int i = 0; i < 5; i++) push(q, 100 + i, &scores[i]);
  EXPECT_EQ(q->count, 3u);
  int low = 3, same = 5;
  EXPECT_EQ(push(q, 1, &low), 0);   // below the root
  EXPECT_EQ(push(q, 2, &same), 1);  // equal to the root: replaces it
  // The root is at index 1, not 0.
  EXPECT_EQ(q->records[1], &same);
  uint32_t key;
  void* rec;
  EXPECT_EQ(pop(&key, &rec, q), 1);
  EXPECT_EQ(key, 2u);
  EXPECT_EQ(pop(&key, &rec, q), 1);
  EXPECT_EQ(key, 102u);
  EXPECT_EQ(*(int*)rec, 7);
  EXPECT_EQ(pop(&key, nullptr, q), 1);
  EXPECT_EQ(key, 104u);
  EXPECT_EQ(pop(&key, &rec, q), 0);
  free_q(q);

  // A bound of 0 has no root to replace, so a push must be refused rather than compared with one.
  pqueue* none = new_pqueue(0, compare_ints);
  EXPECT_EQ(push_pqueue(none, 1, &scores[0]), 0);
  EXPECT_EQ(none->count, 0u);
  free_pqueue(none);
}

TEST(Pqueue, UnboundedGrowsAndClearBoundsAgain) {
  std::vector<int> scores = {8, 3, 6, 1, 9, 4, 7, 2, 5, 0, 11, 10};
  pqueue* q = new_pqueue(2, compare_ints);
  // This capacity value lifts the bound: later pushes grow the queue instead of dropping its
  // lowest entry.
  set_capacity_pqueue(q, 100000000);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(push_pqueue(q, i, &scores[i]), 1);
    // The third push finds the bound of 2 full and raises it to 2 * 2 + 1 = 5; the sixth raises 5
    // to 11.
    if (i == 2) {
      EXPECT_EQ(q->bound, 5u);
      EXPECT_EQ(q->capacity, 5u);
    }
  }
  EXPECT_EQ(q->bound, 11u);
  for (size_t i = 6; i < scores.size(); i++) push_pqueue(q, i, &scores[i]);
  EXPECT_EQ(drain(q), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  clear_pqueue(q);
  EXPECT_EQ(q->unbounded, 0);
  uint32_t bound = q->bound;
  // Offers 12 entries more than the bound, so the count can stop at the bound only if clearing
  // ended the growth.
  for (size_t i = 0; i < scores.size() + bound; i++) push_pqueue(q, 0, &scores[i % scores.size()]);
  EXPECT_EQ(q->count, bound);
  // A bound lowered below the count, then raised: no entry is lost.
  set_capacity_pqueue(q, 3);
  set_capacity_pqueue(q, 40);
  EXPECT_EQ(q->count, bound);
  EXPECT_EQ(drain(q).size(), bound);
  free_pqueue(q);
}

TEST(Pqueue, RemoveKeepsHeapOrder) {
  std::mt19937 rng(7);
  std::vector<int> scores(200);
  // 200 scores from 50 values must repeat, so a removal that went by score alone could take the
  // wrong entry.
  for (auto& s : scores) s = rng() % 50;
  pqueue* q = new_pqueue(0, compare_ints);
  set_capacity_pqueue(q, 100000000);
  set_capacity_pqueue(q, 1);  // bound 1, unbounded: grows from the first push
  for (size_t i = 0; i < scores.size(); i++) push_pqueue(q, (uint32_t)i, &scores[i]);
  EXPECT_EQ(q->count, 200u);
  std::vector<int> kept;
  for (size_t i = 0; i < scores.size(); i++) {
    if (i % 3 == 0) {
      EXPECT_EQ(remove_pqueue(q, (uint32_t)i, &scores[i]), 1);
    } else {
      kept.push_back(scores[i]);
    }
  }
  EXPECT_EQ(remove_pqueue(q, 0, &scores[0]), 0);  // already gone
  // Key 2 is still queued, but with the address of scores[2].
  EXPECT_EQ(remove_pqueue(q, 2, &scores[1]), 0);  // key and record must both match
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(drain(q), kept);
  free_pqueue(q);
}

TEST(IntHeap, MaxAndMinOrderWithUnsignedKeys) {
  int_heap* h = new_max_int_heap(2);
  // For the largest key, k + 1 wraps to 0, the value expected below. Compared as signed, that key
  // would be -1 and come out last instead of first.
  for (uint32_t k : {3u, 9u, 9u, 1u, 4294967295u}) push_int_heap(h, k, k + 1);
  uint32_t v = 77;
  EXPECT_EQ(pop_int_heap(h, &v), 4294967295u);
  EXPECT_EQ(v, 0u);
  std::vector<uint32_t> keys;
  while (h->count) keys.push_back(pop_int_heap(h, &v));
  EXPECT_EQ(keys, (std::vector<uint32_t>{9, 9, 3, 1}));
  v = 77;
  // An empty heap answers 100000000 and leaves the value untouched. A real key could equal that
  // number, so loops test count instead.
  EXPECT_EQ(pop_int_heap(h, &v), 100000000u);
  EXPECT_EQ(v, 77u);
  release_int_heap(h, 0);

  std::mt19937 rng(3);
  int_heap* m = new_min_int_heap(1);
  std::vector<uint32_t> all;
  for (int i = 0; i < 500; i++) {
    uint32_t k = rng();
    all.push_back(k);
    EXPECT_EQ(push_int_heap(m, k, i), (uint32_t)i + 1);
  }
  std::sort(all.begin(), all.end());
  for (uint32_t want : all) ASSERT_EQ(pop_int_heap(m, nullptr), want);
  release_int_heap(m, 0);
}

TEST(IntHeap, ChangeKeyMovesTheEntry) {
  int_heap* h = new_max_int_heap(8);
  for (uint32_t i = 1; i <= 6; i++) push_int_heap(h, i * 10, i);
  EXPECT_EQ(change_key_int_heap(h, 20, 3, 99), 0);  // no such pair
  // Raising 20 to 99 moves the entry up to the root; lowering 60 to 5 further down moves one the
  // other way.
  EXPECT_EQ(change_key_int_heap(h, 20, 2, 99), 1);
  uint32_t v;
  EXPECT_EQ(pop_int_heap(h, &v), 99u);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(change_key_int_heap(h, 60, 6, 5), 1);
  std::vector<uint32_t> keys;
  while (h->count) keys.push_back(pop_int_heap(h, &v));
  EXPECT_EQ(keys, (std::vector<uint32_t>{50, 40, 30, 10, 5}));
  h->refcount = 2;
  h->owner = 4;
  // A release under an owner other than 4 leaves the count alone. The two with owner 4 give up the
  // two references, so h is not used after them.
  release_int_heap(h, 5);
  EXPECT_EQ(h->refcount, 2u);
  release_int_heap(h, 4);
  release_int_heap(h, 4);
}

TEST(DoubleHeap, ThroughTheEntryTable) {
  auto new_min = slot_fn<double_heap* (*)(uint32_t)>(345);
  auto new_max = slot_fn<double_heap* (*)(uint32_t)>(344);
  auto push = slot_fn<uint32_t (*)(double_heap*, double, uint32_t)>(340);
  auto pop = slot_fn<double (*)(double_heap*, uint32_t*)>(341);
  auto top = slot_fn<double (*)(const double_heap*, uint32_t*)>(342);
  auto empty = slot_fn<int32_t (*)(const double_heap*)>(339);
  auto release = slot_fn<void (*)(void*, int32_t)>(343);
  double_heap* h = new_min(1);
  EXPECT_EQ(pop(h, nullptr), 100000000.0);
  EXPECT_EQ(top(h, nullptr), 100000000.0);
  push(h, 2.5, 1);
  push(h, -1.0, 2);
  EXPECT_EQ(push(h, 2.5, 3), 3u);
  uint32_t v;
  EXPECT_EQ(top(h, &v), -1.0);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(pop(h, &v), -1.0);
  EXPECT_EQ(pop(h, &v), 2.5);
  EXPECT_EQ(pop(h, &v), 2.5);
  EXPECT_EQ(empty(h), 1);
  release(h, 0);
  double_heap* x = new_max(4);
  std::mt19937 rng(5);
  std::vector<double> all;
  for (int i = 0; i < 300; i++) {
    double k = (double)(rng() % 1000) / 7.0;
    all.push_back(k);
    push(x, k, i);
  }
  std::sort(all.rbegin(), all.rend());
  // Exact comparison of doubles holds because the keys are only stored and returned, never
  // recomputed.
  for (double want : all) ASSERT_EQ(pop(x, nullptr), want);
  release(x, 0);
}

TEST(TupleHeap, SortsAndDropsDuplicates) {
  tuple_heap* h = new_tuple_heap(2, 2);
  uint32_t tuples[][2] = {{2, 1}, {1, 5}, {2, 1}, {1, 5}, {1, 4}};
  for (auto& t : tuples) EXPECT_EQ(push_tuple_heap(h, t), 1);
  int_array* out = new_int_array(1);
  EXPECT_EQ(sort_unique_tuple_heap(out, h), 3u);
  // Three tuples of two cells, then the end mark 100000001: 3 * 2 + 1 = 7 cells. An empty heap
  // writes the mark alone.
  std::vector<int32_t> got(out->items, out->items + 7);
  EXPECT_EQ(got, (std::vector<int32_t>{1, 4, 1, 5, 2, 1, 100000001}));
  EXPECT_EQ(h->count, 0u);
  EXPECT_EQ(sort_unique_tuple_heap(out, h), 0u);
  EXPECT_EQ(out->items[0], 100000001);
  free_array(h);

  tuple_heap* one = new_tuple_heap(4, 1);
  std::mt19937 rng(11);
  std::vector<uint32_t> all;
  for (uint32_t i = 0; i < 1000; i++) {
    // 1000 draws from 300 values guarantee duplicates. The values exceed INT32_MAX, hence the cast
    // when they are read back from the int array.
    uint32_t t = rng() % 300 + 4000000000u;
    all.push_back(t);
    push_tuple_heap(one, &t);
    if (i == 3) {
      EXPECT_EQ(one->capacity, 8u);
    }
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  ASSERT_EQ(sort_unique_tuple_heap(out, one), all.size());
  for (size_t i = 0; i < all.size(); i++) ASSERT_EQ((uint32_t)out->items[i], all[i]);
  push_tuple_heap(one, &all[0]);
  clear_tuple_heap(one);
  EXPECT_EQ(one->count, 0u);
  free_array(one);
  free_array(out);
}

TEST(PtrHeap, PopsRandomItemsAscendingThroughTheEntryTable) {
  auto new_h = slot_fn<ptr_heap* (*)(ptr_heap_compare_fn)>(1981);
  auto push = slot_fn<int32_t (*)(ptr_heap*, void*, uint64_t)>(1978);
  auto pop = slot_fn<void* (*)(ptr_heap*)>(1977);
  auto empty = slot_fn<int32_t (*)(const ptr_heap*)>(1976);
  auto free_h = slot_fn<void (*)(ptr_heap*)>(1975);
  std::mt19937 rng(1);
  std::vector<int> items(10000);
  for (auto& i : items) i = rng() % 100000;
  ptr_heap* h = new_h(compare_ints);
  // Size 0 queues the caller's pointer itself, so nothing popped here is freed.
  for (auto& i : items) ASSERT_EQ(push(h, &i, 0), 0);
  std::vector<int> sorted = items;
  std::sort(sorted.begin(), sorted.end());
  for (int want : sorted) ASSERT_EQ(*(int*)pop(h), want);
  EXPECT_EQ(pop(h), nullptr);
  EXPECT_EQ(empty(h), 1);
  free_h(h);
}

// The visitor takes only the item, so what it collects has to live in static storage; clear it
// before each drain.
std::vector<int>& visited() {
  static std::vector<int> v;
  return v;
}
void visit_and_free(void* item) {
  visited().push_back(*(int*)item);
  free_mem(item);
}

TEST(PtrHeap, CopiesSetCompareAndPrint) {
  ptr_heap* h = new_ptr_heap(nullptr);
  int values[] = {5, 3, 8, 1, 9, 2};
  for (int& v : values) push_ptr_heap(h, &v, sizeof v);  // copies, freed by the visitor
  // Set after the pushes, so the six items already queued must come into the new order.
  set_compare_ptr_heap(h, compare_ints);
  testing::internal::CaptureStdout();
  print_ptr_heap(h);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("priority queue: 1 ", 0), 0u) << printed;
  // Two spaces in the heading and five between the six numbers.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), ' '), 7);
  visited().clear();
  EXPECT_EQ(drain_ptr_heap(h, visit_and_free), 0);
  EXPECT_EQ(visited(), (std::vector<int>{1, 2, 3, 5, 8, 9}));
  free_ptr_heap(h);
}

TEST(EltVector, ReserveCopyClear) {
  auto new_v = slot_fn<elt_vector* (*)(uint64_t)>(2000);
  auto reserve = slot_fn<int32_t (*)(elt_vector*, uint64_t)>(1990);
  auto copy = slot_fn<elt_vector* (*)(const elt_vector*)>(2009);
  auto clear = slot_fn<void (*)(elt_vector*)>(1989);
  elt_vector* v = new_v(12);
  elt_vector* e = copy(v);
  EXPECT_EQ(e->elem_size, 12u);
  EXPECT_EQ(e->count, 0u);
  EXPECT_EQ(e->items, nullptr);
  free_record_with_buffer(e);
  EXPECT_EQ(reserve(v, 10), 0);
  EXPECT_EQ(v->capacity, 10u);
  memset(v->items, 7, 120);
  v->count = 8;
  // Reserving below the count shrinks the vector: 8 elements become 5, and the copy below compares
  // 5 * 12 = 60 bytes.
  EXPECT_EQ(reserve(v, 5), 0);
  EXPECT_EQ(v->count, 5u);
  elt_vector* c = copy(v);
  EXPECT_EQ(c->capacity, 5u);
  EXPECT_EQ(c->count, 5u);
  EXPECT_EQ(memcmp(c->items, v->items, 60), 0);
  clear(v);
  EXPECT_EQ(v->items, nullptr);
  EXPECT_EQ(v->capacity, 0u);
  free_record_with_buffer(v);
  free_record_with_buffer(c);
}

}  // namespace

TEST(PqueueTest, SetCompareReordersLaterPushes) {
  // A queue reused for another order keeps the highest entries of the new order.
  std::vector<int> v{5, 1, 4, 2, 3};
  pqueue* q = new_pqueue(2, compare_ints);
  // Swapping the arguments makes small numbers rank highest. With a bound of 2, 5 and 1 go in, 4
  // replaces 5, 2 replaces 4, and 3 is refused; the drain gives the lower-ranked 2 before 1.
  set_compare_pqueue(q, [](const void* a, const void* b) -> int32_t { return compare_ints(b, a); });
  for (size_t i = 0; i < v.size(); i++) push_pqueue(q, (uint32_t)i, &v[i]);
  EXPECT_EQ(drain(q), (std::vector<int>{2, 1}));
  free_pqueue(q);
}

/*
 * Checks growable arrays, two-level tables and fixed tables by creating a record, changing it and
 * comparing size and entries with worked values. Many calls fetch a function by slot number with
 * slot_fn, as a host would, while others name the function directly, so both routes run on the
 * same records. What a check expects often depends on growth left by the calls before it, so the
 * order of calls inside a test matters. Heap records are freed one by one, while region records go
 * when their region is freed.
 */
#include "base/array/int_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/regions/plmr.h"
#include "base/array/array_2d.h"
#include "base/array/double_array.h"
#include "base/array/fixed_tab.h"
#include "base/array/float_array.h"
#include "base/array/ptr_array.h"
#include "base/array/ptr_array_ops.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "test_support.h"

namespace {

// Copies all size entries, so a comparison also covers the zeroed tail that removals and negative
// shifts leave behind.
std::vector<int32_t> entries(const int_array* a) { return std::vector<int32_t>(a->items, a->items + a->size); }

// Writes straight into items, which needs no growth because the array is created with v.size()
// entries.
int_array* array_of(std::vector<int32_t> v) {
  int_array* a = new_int_array((uint32_t)v.size());
  for (size_t i = 0; i < v.size(); i++) a->items[i] = v[i];
  return a;
}

// Slots as a host reaches them.
auto new_ia = [] { return slot_fn<int_array* (*)(uint32_t)>(336); };
auto set_ia = [] { return slot_fn<int32_t* (*)(int_array*, uint32_t, int32_t)>(329); };
auto reserve_ia = [] { return slot_fn<int32_t (*)(int_array*, uint32_t)>(327); };
auto clear_ia = [] { return slot_fn<void (*)(int_array*)>(321); };
auto shift_ia = [] { return slot_fn<int32_t (*)(int_array*, uint32_t, int32_t)>(333); };
auto remove_ia = [] { return slot_fn<uint32_t (*)(int_array*, int32_t, uint32_t)>(334); };
auto free_a = [] { return slot_fn<void (*)(void*)>(269); };

TEST(IntArray, GrowthTargetsThroughTheEntryTable) {
  // The first pair of parentheses looks up the slot and returns a typed pointer, the second calls
  // it. Asking for 0 entries still gives a size of 1.
  int_array* a = new_ia()(0);
  EXPECT_EQ(a->size, 1u);
  free_a()(a);

  // Each row names a starting size, an operation, its argument and the size expected afterwards. A
  // store takes the larger of index + 1 and twice the size: from 4, index 10 gives 11 and index 5
  // gives 8. Plain reserve may give more than was asked (11 on a size of 10 gives 13), the
  // doubling form takes the larger of n and twice the size (20, then 25), and the exact form gives
  // n.
  struct row {
    uint32_t size;
    int op;  // 0 set, 1 reserve, 2 reserve_doubling, 3 reserve_exact
    uint32_t arg;
    uint32_t size_after;
  } rows[] = {
      {4, 0, 10, 11}, {4, 0, 5, 8},  {4, 0, 3, 4},    {10, 1, 11, 13}, {3, 1, 4, 4},
      {10, 1, 9, 10}, {10, 2, 11, 20}, {10, 2, 25, 25}, {10, 3, 11, 11},
  };
  for (const row& r : rows) {
    int_array* x = new_ia()(r.size);
    // Entry 0 becomes 1, a nonzero value, so the read of entry 0 after the operation shows that
    // old contents survived a move to a larger buffer.
    for (uint32_t i = 0; i < r.size; i++) x->items[i] = (int32_t)i + 1;
    if (r.op == 0) {
      int32_t* at = set_ia()(x, r.arg, 77);
      ASSERT_NE(at, nullptr);
      EXPECT_EQ(*at, 77);
      // Entries between the old size and the stored index must read 0. For size 4 and index 10
      // those are entries 4 to 9; for index 3 the loop does not run.
      for (uint32_t i = r.size; i < r.arg; i++) EXPECT_EQ(x->items[i], 0);
    } else if (r.op == 1) {
      EXPECT_EQ(reserve_ia()(x, r.arg), 1);
    } else if (r.op == 2) {
      EXPECT_EQ(reserve_doubling_int_array(x, r.arg), 1);
    } else {
      EXPECT_EQ(reserve_exact_int_array(x, r.arg), 1);
    }
    EXPECT_EQ(x->size, r.size_after) << "op " << r.op << " size " << r.size << " arg " << r.arg;
    EXPECT_EQ(get_int_array(x, 0), 1);
    // Reading past the size gives 0 instead of touching memory outside the buffer.
    EXPECT_EQ(get_int_array(x, x->size + 5), 0);
    free_a()(x);
  }
}

// The limit is strict: 1,000,001 entries are replaced by a single zero entry, while exactly
// 1,000,000 keep their size and are zeroed in place.
TEST(IntArray, ClearShrinksOnlyAboveAMillionEntries) {
  int_array* big = new_int_array(1000001);
  big->items[5] = 3;
  clear_ia()(big);
  EXPECT_EQ(big->size, 1u);
  EXPECT_EQ(big->items[0], 0);
  free_array(big);
  int_array* edge = new_int_array(1000000);
  // The last entry is the one marked, so the check after clearing shows that zeroing reaches the
  // end of the buffer.
  edge->items[999999] = 3;
  clear_ia()(edge);
  EXPECT_EQ(edge->size, 1000000u);
  EXPECT_EQ(edge->items[999999], 0);
  free_array(edge);
}

TEST(IntArray, ShiftAndRemove) {
  // A positive k opens k zero entries at index and grows the array by k; index 4 on four entries
  // therefore appends one 0. A negative k drops entries that lie before index and keeps the size,
  // filling the tail with 0: index 2 with k = -1 drops the 2 from {1, 2, 3, 4} and leaves {1, 3,
  // 4, 0}.
  struct row {
    std::vector<int32_t> in;
    uint32_t index;
    int32_t k;
    std::vector<int32_t> out;
  } shifts[] = {
      {{1, 2, 3, 4}, 2, -1, {1, 3, 4, 0}},
      {{1, 2, 3, 4}, 1, 2, {1, 0, 0, 2, 3, 4}},
      {{1, 2, 3, 4}, 4, 1, {1, 2, 3, 4, 0}},
      {{1, 2, 3, 4}, 1, -3, {2, 3, 4, 0}},  // only one entry lies before index 1
      {{1, 2, 3, 4}, 0, 0, {1, 2, 3, 4}},
  };
  for (const row& r : shifts) {
    int_array* a = array_of(r.in);
    EXPECT_EQ(shift_ia()(a, r.index, r.k), 1);
    EXPECT_EQ(entries(a), r.out) << r.index << " " << r.k;
    free_array(a);
  }
  int_array* a = array_of({1, 2, 1, 3});
  // A limit of 0 removes every match. The survivors keep their order and the size stays 4, with
  // zeros behind them.
  EXPECT_EQ(remove_ia()(a, 1, 0), 2u);
  EXPECT_EQ(entries(a), (std::vector<int32_t>{2, 3, 0, 0}));
  free_array(a);
  a = array_of({1, 2, 1, 3});
  // With a limit of 1 just the first match goes, so the later 1 moves down to index 1.
  EXPECT_EQ(remove_int_array(a, 1, 1), 1u);
  EXPECT_EQ(entries(a), (std::vector<int32_t>{2, 1, 3, 0}));
  free_array(a);
}

TEST(IntArray, ListsRangesAndJoin) {
  int_array* a = new_int_array(1);
  int32_t list[] = {5, 6, (int32_t)QB_LIST_END};
  // The returned count leaves out the end marker, but the marker is stored too: 5 and 6 go to
  // indexes 0 and 1, the marker to index 2.
  EXPECT_EQ(slot_fn<uint32_t (*)(int_array*, const int32_t*)>(332)(a, list), 2u);
  EXPECT_EQ(get_int_array(a, 0), 5);
  EXPECT_EQ(get_int_array(a, 2), (int32_t)QB_LIST_END);
  // Writes the same list from index 3 on, which puts its end marker at index 5.
  EXPECT_EQ(slot_fn<uint32_t (*)(int_array*, uint32_t, const int32_t*)>(331)(a, 3, list), 2u);
  EXPECT_EQ(get_int_array(a, 5), (int32_t)QB_LIST_END);
  int32_t vals[] = {9, 8, 7};
  // Copies a counted run, with no end marker, to indexes 10 to 12, growing the array on the way.
  EXPECT_EQ(slot_fn<int32_t (*)(int_array*, uint32_t, uint32_t, const int32_t*)>(330)(a, 10, 3, vals), 1);
  EXPECT_EQ(get_int_array(a, 12), 7);

  int_array* l = array_of({4, 1, 4, 2, (int32_t)QB_LIST_END, 4});
  // Works on the list up to its end marker and moves the marker down with it. Both 4s before the
  // marker go, so the list becomes 1, 2, marker; entries 3 to 5 keep their old values, including
  // the 4 that lay behind the marker.
  EXPECT_EQ(remove_from_list_int_array(l, 4), 2u);
  EXPECT_EQ(entries(l), (std::vector<int32_t>{1, 2, (int32_t)QB_LIST_END, 2, (int32_t)QB_LIST_END, 4}));

  d_string* out = new_d_string(4);
  int_array* n = array_of({1, -1, 30});
  // Joins four entries of an array of three, so the fourth reads as 0. Values print as unsigned,
  // turning -1 into 4294967295, and the separator also follows the last one.
  join_int_array(out, n, 4, ",");
  EXPECT_STREQ(out->buf, "1,4294967295,30,0,");
  free_d_string(out);
  free_array(n);
  free_array(l);
  free_array(a);
}

TEST(IntArray, FrozenArraysStoreOnlyBelowTheirSize) {
  int_array* a = new_int_array(4);
  // Freezing returns the address of the items, which a caller can hold on to since a frozen array
  // does not grow.
  EXPECT_EQ(slot_fn<void* (*)(void*)>(324)(a), (void*)a->items);
  // Index 3 lies below the size of 4 and can still be stored to; index 4 would need growth and is
  // refused.
  EXPECT_NE(set_int_array(a, 3, 9), nullptr);
  EXPECT_EQ(set_int_array(a, 4, 9), nullptr);
  EXPECT_EQ(reserve_int_array(a, 10), 0);
  EXPECT_EQ(shift_int_array(a, 0, 1), 0);
  // Four values and the end marker need five entries, one more than the frozen array has, so the
  // copy reports QB_ABSENT and the size stays 4.
  int32_t list[] = {1, 2, 3, 4, (int32_t)QB_LIST_END};
  EXPECT_EQ(copy_list_int_array(a, list), QB_ABSENT);
  EXPECT_EQ(a->size, 4u);
  // Lifts the freeze, after which the store at index 4 that failed before goes through.
  slot_fn<void (*)(void*)>(326)(a);
  EXPECT_NE(set_int_array(a, 4, 9), nullptr);
  free_array(a);

  ptr_array* p = new_ptr_array(2);
  int x;
  set_ptr_array(p, 0, &x);
  // The freeze works on a ptr_array because the array records share their header layout. The
  // effect is stricter here: pointer, float and double arrays refuse even stores below their size.
  freeze_int_array(p);
  // Storing null also returns null on success, so it is the next read, still giving &x, that shows
  // the store was refused.
  EXPECT_EQ(set_ptr_array(p, 0, nullptr), nullptr);
  EXPECT_EQ(get_ptr_array(p, 0), &x);
  EXPECT_EQ(reserve_ptr_array(p, 5), 0);
  free_array(p);

  float_array* f = new_float_array(2);
  freeze_int_array(f);
  EXPECT_EQ(set_float_array(f, 0, 1.0f), nullptr);
  free_array(f);
  double_array* d = new_double_array(2);
  freeze_int_array(d);
  EXPECT_EQ(set_double_array(d, 0, 1.0), nullptr);
  // A frozen array still grants a reserve that its size of 2 already covers; only the request for
  // 3 fails.
  EXPECT_EQ(reserve_double_array(d, 1), 1);
  EXPECT_EQ(reserve_double_array(d, 3), 0);
  free_array(d);
}

TEST(IntArray, RegionArraysLeaveTheirMemoryToTheRegion) {
  plmr* r = new_plmr(256);
  // In a region an array may start with 0 entries, unlike the heap array above that gets 1.
  int_array* a = new_pool_int_array(0, r);
  EXPECT_EQ(a->size, 0u);
  // Grows the array repeatedly from empty. The outgrown buffers stay in the region until it is
  // freed.
  for (uint32_t i = 0; i < 100; i++) set_int_array(a, i, (int32_t)i);
  EXPECT_EQ(get_int_array(a, 99), 99);
  clear_int_array(a);
  EXPECT_EQ(get_int_array(a, 99), 0);
  EXPECT_EQ(release_pool_int_array(a), 1);
  ptr_array* p = new_pool_ptr_array(3, r);
  EXPECT_EQ(p->region, r);
  EXPECT_EQ(reserve_ptr_array(p, 40), 1);
  EXPECT_EQ(p->size, 40u);
  // Neither array is passed to free_array, which would hand region memory to the heap.
  free_plmr(r);  // everything above goes with it
}

// A region array of no entries is stored as the single 0 entry a reader makes of
// size 0, so written, read and written again it keeps its bytes.
TEST(IntArray, EmptyArrayWritesBackTheSame) {
  plmr* r = new_plmr(256);
  int_array* a = new_pool_int_array(0, r);
  // Returns the bytes the array is written as. The file position after writing gives their number,
  // so ftell must come before rewind.
  auto form = [](const int_array* x) {
    FILE* f = tmpfile();
    write_int_array(f, x);
    std::string bytes((size_t)ftell(f), '\0');
    rewind(f);
    EXPECT_EQ(fread(&bytes[0], 1, bytes.size(), f), bytes.size());
    fclose(f);
    return bytes;
  };
  const std::string first = form(a);
  FILE* f = tmpfile();
  fwrite(first.data(), 1, first.size(), f);
  rewind(f);
  // The array read back has its own heap memory and needs free_array, while a goes with the
  // region.
  int_array* back = read_int_array(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(get_int_array(back, 0), 0);
  EXPECT_EQ(form(back), first);
  free_array(back);
  free_plmr(r);
}

TEST(PtrArray, ReplaceRemoveShiftThroughTheEntryTable) {
  // The values are never read; the four addresses just serve as distinct pointers.
  int v[4];
  ptr_array* p = new_ptr_array(0);
  for (int i = 0; i < 6; i++) set_ptr_array(p, (uint32_t)i, &v[i % 2]);  // a b a b a b
  // Stops after two replacements: a b a b a b becomes c b c b a b, with the third a still at index
  // 4.
  EXPECT_EQ(slot_fn<uint32_t (*)(ptr_array*, void*, void*, uint32_t)>(353)(p, &v[0], &v[2], 2), 2u);
  EXPECT_EQ(get_ptr_array(p, 4), &v[0]);
  // Removing all three b entries leaves c c a followed by nulls. The size does not shrink, which
  // is why it is read again before the shift.
  EXPECT_EQ(slot_fn<uint32_t (*)(ptr_array*, void*, uint32_t)>(357)(p, &v[1], 0), 3u);
  EXPECT_EQ(get_ptr_array(p, 0), &v[2]);
  EXPECT_EQ(get_ptr_array(p, 1), &v[2]);
  EXPECT_EQ(get_ptr_array(p, 2), &v[0]);
  EXPECT_EQ(get_ptr_array(p, 3), nullptr);
  uint32_t size = p->size;
  // Opens two null entries at index 1, so the c that was there is found at index 3.
  EXPECT_EQ(slot_fn<int32_t (*)(ptr_array*, uint32_t, int32_t)>(355)(p, 1, 2), 1);
  EXPECT_EQ(p->size, size + 2);
  EXPECT_EQ(get_ptr_array(p, 1), nullptr);
  EXPECT_EQ(get_ptr_array(p, 3), &v[2]);
  slot_fn<void (*)(ptr_array*)>(350)(p);
  EXPECT_EQ(get_ptr_array(p, 3), nullptr);
  EXPECT_EQ(slot_fn<int32_t (*)(ptr_array*, uint32_t)>(349)(p, 100), 1);
  EXPECT_EQ(p->size, 100u);
  free_array(p);
}

TEST(FloatAndDoubleArrays, GrowthAndAccess) {
  float_array* f = slot_fn<float_array* (*)(uint32_t)>(307)(0);
  EXPECT_EQ(f->size, 0u);
  // An empty array grows to index + 1, here 4, because twice a size of 0 adds nothing.
  EXPECT_NE(slot_fn<float* (*)(float_array*, uint32_t, float)>(305)(f, 3, 2.5f), nullptr);
  EXPECT_EQ(f->size, 4u);
  float out = 9;
  EXPECT_EQ(get_float_array(f, 3, &out), 2.5f);
  EXPECT_EQ(get_float_array(f, 30, &out), 0.0f);
  // Index 4 equals the size, so there is no entry whose address could be returned.
  EXPECT_EQ(slot_fn<float* (*)(float_array*, uint32_t)>(304)(f, 4), nullptr);
  // Opening one entry at index 0 moves 2.5 from index 3 to index 4.
  EXPECT_EQ(slot_fn<int32_t (*)(float_array*, uint32_t, int32_t)>(306)(f, 0, 1), 1);
  EXPECT_EQ(f->size, 5u);
  EXPECT_EQ(f->items[4], 2.5f);
  // The copy has its own buffer: clearing f next must leave the 2.5 in c.
  float_array* c = slot_fn<float_array* (*)(const float_array*)>(301)(f);
  slot_fn<void (*)(float_array*)>(300)(f);
  EXPECT_EQ(f->items[4], 0.0f);
  EXPECT_EQ(c->items[4], 2.5f);
  EXPECT_EQ(slot_fn<int32_t (*)(float_array*, uint32_t)>(303)(c, 9), 1);
  EXPECT_EQ(c->size, 9u);
  free_array(c);
  free_array(f);

  double_array* d = slot_fn<double_array* (*)(uint32_t)>(290)(2);
  EXPECT_NE(slot_fn<double* (*)(double_array*, uint32_t, double)>(289)(d, 4, 1.25), nullptr);
  EXPECT_EQ(d->size, 5u);
  EXPECT_EQ(slot_fn<double (*)(const double_array*, uint32_t)>(288)(d, 4), 1.25);
  EXPECT_EQ(get_double_array(d, 9), 0.0);
  // This reserve adds room for 1000 more entries when it has to grow: 6 + 1000 gives 1006.
  EXPECT_EQ(slot_fn<int32_t (*)(double_array*, uint32_t)>(286)(d, 6), 1);
  EXPECT_EQ(d->size, 1006u);
  // Called with 0 it succeeds and leaves the size alone, as the next growth by 4 to 1010 shows.
  EXPECT_EQ(slot_fn<int32_t (*)(double_array*, uint32_t)>(284)(d, 0), 1);
  EXPECT_EQ(grow_by_double_array(d, 4), 1);
  EXPECT_EQ(d->size, 1010u);
  EXPECT_EQ(slot_fn<int32_t (*)(double_array*, uint32_t)>(287)(d, 2000), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(double_array*, uint32_t)>(285)(d, 2001), 1);
  EXPECT_EQ(d->size, 2001u);
  EXPECT_EQ(d->items[4], 1.25);
  free_array(d);

  u64_array* u = new_u64_array(2);
  // 2^40 does not fit in 32 bits, so reading it back shows that entries keep their full width.
  EXPECT_NE(set_u64_array(u, 5, 1ull << 40), nullptr);
  EXPECT_EQ(u->size, 6u);
  EXPECT_EQ(get_u64_array(u, 5), 1ull << 40);
  EXPECT_EQ(get_u64_array(u, 6), 0u);
  EXPECT_EQ(reserve_u64_array(u, 1000001), 1);
  clear_u64_array(u);
  EXPECT_EQ(u->size, 1u);
  free_u64_array(u);
}

TEST(Array2d, RowsOnDemand) {
  int_array_2d* t = slot_fn<array_2d* (*)(uint32_t)>(320)(2);
  auto set = slot_fn<int32_t* (*)(int_array_2d*, uint32_t, uint32_t, int32_t)>(312);
  auto get = slot_fn<int32_t (*)(const int_array_2d*, uint32_t, uint32_t)>(311);
  // A missing row reads as 0, just like an unset entry; get_or_absent_int_array_2d tells the two
  // apart by returning QB_ABSENT for the row.
  EXPECT_EQ(get(t, 5, 1), 0);
  EXPECT_EQ(get_or_absent_int_array_2d(t, 5, 1), (int32_t)QB_ABSENT);
  set(t, 5, 1, 42);
  set(t, 2, 0, 7);
  // In an int table top is the highest row stored to, so the later store to row 2 does not lower
  // it.
  EXPECT_EQ(t->top, 5);
  EXPECT_EQ(get(t, 5, 1), 42);
  EXPECT_EQ(get_or_absent_int_array_2d(t, 5, 20), 0);
  EXPECT_EQ(get_row_items_int_array_2d(t, 5)[1], 42);
  EXPECT_EQ(slot_fn<int32_t* (*)(const int_array_2d*, uint32_t)>(314)(t, 3), nullptr);
  // Shifts inside row 5: one entry opened at index 0 moves 42 from index 1 to index 2.
  slot_fn<void (*)(int_array_2d*, uint32_t, uint32_t, int32_t)>(316)(t, 5, 0, 1);
  EXPECT_EQ(get(t, 5, 2), 42);
  // Row 5 becomes row 4, yet top stays 5.
  slot_fn<void (*)(int_array_2d*, uint32_t, int32_t)>(315)(t, 3, -1);  // frees row 2
  EXPECT_EQ(get(t, 2, 0), 0);
  EXPECT_EQ(get(t, 4, 2), 42);
  EXPECT_EQ(t->top, 5);
  // Opens two rows at the front, moving the row that holds 42 from 4 to 6.
  shift_rows_int_array_2d(t, 0, 2);
  EXPECT_EQ(get(t, 6, 2), 42);
  slot_fn<void (*)(int_array_2d*, uint32_t)>(313)(t, 6);
  EXPECT_EQ(get_or_absent_int_array_2d(t, 6, 0), (int32_t)QB_ABSENT);
  set(t, 1, 1, 3);
  slot_fn<void (*)(int_array_2d*)>(309)(t);
  EXPECT_EQ(get(t, 1, 1), 0);
  slot_fn<void (*)(int_array_2d*)>(310)(t);

  float_array_2d* g = new_array_2d(0);
  set_float_array_2d(g, 3, 150, 1.5f);
  // In a float table top is one past the highest row, so a store to row 3 gives 4.
  EXPECT_EQ(g->top, 4);
  EXPECT_EQ(get_float_array_2d(g, 3, 150), 1.5f);
  EXPECT_EQ(get_float_array_2d(g, 2, 0), 0.0f);
  clear_float_array_2d(g);
  EXPECT_EQ(g->top, 0);
  EXPECT_EQ(get_float_array_2d(g, 3, 150), 0.0f);
  free_float_array_2d(g);
}

TEST(FixedTables, GrowthAndWrongSize) {
  // Here the entry count comes first and the entry size second; new_fixed_tab below takes them the
  // other way round.
  do_tab* t = new_do_tab(2, 4);
  int32_t v = 11;
  ASSERT_NE(set_do_tab(t, 3, &v, 4), nullptr);
  // The store at index 3 grows the table to 7 entries, so index 6 is the last valid one.
  EXPECT_EQ(t->count, 7u);
  EXPECT_EQ(*(int32_t*)get_do_tab(t, 3), 11);
  EXPECT_EQ(*(int32_t*)get_do_tab(t, 6), 0);  // zero-filled growth
  EXPECT_EQ(get_do_tab(t, 7), nullptr);
  {
    capture_errors errors;
    int64_t wide = 1;
    // Eight bytes do not match the entry size of 4, so nothing is stored and exactly one error is
    // reported.
    EXPECT_EQ(set_do_tab(t, 0, &wide, 8), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "wrong size for do_tab"}));
  }
  free_do_tab(t);

  fixed_tab* x = new_fixed_tab(8, 2);
  int64_t w = 5;
  // Growth takes the larger of index + 1 and twice the count: index 4 on two entries gives 5, then
  // index 5 gives 10. Entry 4 starts at byte 4 x 8 = 32.
  ASSERT_NE(set_fixed_tab(x, 4, &w), nullptr);
  EXPECT_EQ(x->count, 5u);
  EXPECT_EQ(*(int64_t*)(x->data + 32), 5);
  ASSERT_NE(set_fixed_tab(x, 5, &w), nullptr);
  EXPECT_EQ(x->count, 10u);
  // A frozen fixed table refuses stores below its count too.
  x->may_grow = 0;
  EXPECT_EQ(set_fixed_tab(x, 0, &w), nullptr);
  free_fixed_tab(x);
}

}  // namespace

namespace {

TEST(SharedBodies, ReadTheArraysAndStrings) {
  int_array* a = new_int_array(7);
  float_array* f = new_float_array(3);
  d_ustring* u = new_d_ustring(5);
  // These slots take an untyped record and read a field by its position, so the record passed must
  // have that field where the slot expects it.
  auto count = [](uint32_t slot, void* r) { return slot_fn<uint32_t (*)(void*)>(slot)(r); };
  auto buf = [](uint32_t slot, void* r) { return slot_fn<void* (*)(void*)>(slot)(r); };
  EXPECT_EQ(count(270, a), 7u);
  EXPECT_EQ(count(351, f), 3u);
  EXPECT_EQ(buf(325, a), (void*)a->items);
  EXPECT_EQ(buf(302, f), (void*)f->items);
  EXPECT_EQ(buf(278, u), (void*)u->units);
  free_array(a);
  free_array(f);
  free_d_ustring(u);
}

}  // namespace

/*
 * Tests the list functions by comparing whole lists, flattened into vectors, with the expected
 * values. Lists are built on the heap or in a region, and the test releases them to match:
 * free_long_list for the first, free_plmr for the second. The file tests write to temporary
 * streams or feed in prepared bytes.
 */
#include "containers/list/long_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/regions/plmr.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"

namespace {

std::vector<uint32_t> values(const long_list* l) {
  std::vector<uint32_t> v;
  // Moves only the local copy of the pointer, so the caller's list is untouched.
  for (; l; l = l->next) v.push_back(l->value);
  return v;
}

// A heap list holding the values in order.
long_list* heap_list(const std::vector<uint32_t>& v) {
  long_list* head = nullptr;
  // Pushing puts each value in front, so the vector is walked from its end to come out in order.
  for (size_t i = v.size(); i-- > 0;) head = push_long_list(head, v[i], nullptr);
  return head;
}

TEST(LongList, InsertSorted) {
  struct {
    uint32_t value;
    int32_t duplicates;
    std::vector<uint32_t> want;
  } cases[] = {
      {4, 0, {1, 3, 4, 5}},
      {3, 0, {1, 3, 5}},
      {3, 1, {1, 3, 3, 5}},
      {0, 0, {0, 1, 3, 5}},
      {1, 0, {1, 3, 5}},
      {9, 0, {1, 3, 5, 9}},
      {0xFFFFFFFFu, 0, {1, 3, 5, 0xFFFFFFFFu}},  // unsigned order
  };
  plmr* region = new_plmr(1000);
  for (auto& c : cases) {
    long_list* l = nullptr;
    // Inserting 5, 1, 3 gives the starting list {1, 3, 5} and covers an empty list, the front and
    // the middle on the way.
    for (uint32_t v : {5u, 1u, 3u}) insert_sorted_long_list(&l, v, 0, region);
    insert_sorted_long_list(&l, c.value, c.duplicates, region);
    EXPECT_EQ(values(l), c.want) << c.value << " " << c.duplicates;
  }
  long_list* empty = nullptr;
  insert_sorted_long_list(&empty, 7, 0, nullptr);
  EXPECT_EQ(values(empty), std::vector<uint32_t>{7});
  free_long_list(&empty);
  free_plmr(region);
}

TEST(LongList, MergeSorted) {
  // The rows cover an interleaved merge, an empty list on either side, and repeats within the
  // source, which survive as in {2, 2, 4}.
  struct {
    std::vector<uint32_t> dest, source, want;
  } cases[] = {
      {{1, 3, 5}, {2, 3, 9}, {1, 2, 3, 5, 9}},
      {{}, {2, 2, 4}, {2, 2, 4}},
      {{1, 3}, {}, {1, 3}},
      {{5}, {1, 2}, {1, 2, 5}},
      {{3, 5}, {3, 3}, {3, 3, 5}},
      {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
  };
  for (auto& c : cases) {
    long_list* d = heap_list(c.dest);
    long_list* s = heap_list(c.source);
    merge_sorted_long_list(&d, s, nullptr);
    EXPECT_EQ(values(d), c.want);
    // The source must be unchanged, and as its nodes were copied, both lists are freed separately.
    EXPECT_EQ(values(s), c.source);
    free_long_list(&d);
    free_long_list(&s);
  }
}

TEST(LongList, PushUniqueReverseFree) {
  long_list* l = nullptr;
  push_ref_long_list(&l, 1, nullptr);
  push_ref_long_list(&l, 2, nullptr);
  l = add_unique_long_list(l, 1, nullptr);
  l = add_unique_long_list(l, 3, nullptr);
  // The pushes gave {2, 1}; adding 1 changed nothing because it was already there, and 3 went in
  // front.
  EXPECT_EQ(values(l), (std::vector<uint32_t>{3, 2, 1}));
  reverse_list(&l);
  EXPECT_EQ(values(l), (std::vector<uint32_t>{1, 2, 3}));
  free_long_list(&l);
  EXPECT_EQ(l, nullptr);
  // Reversing an empty list is allowed and leaves it null.
  reverse_list(&l);
  EXPECT_EQ(l, nullptr);
}

TEST(LongList, FileFormRoundTrips) {
  for (const std::vector<uint32_t>& v :
       {std::vector<uint32_t>{}, std::vector<uint32_t>{7}, std::vector<uint32_t>{4, 0, 100000001, 2}}) {
    long_list* l = heap_list(v);
    FILE* f = tmpfile();
    write_long_list(f, l);
    // Four bytes for the count and four for each value; an empty list still writes its count.
    EXPECT_EQ(ftell(f), (long)(4 + 4 * v.size()));
    rewind(f);
    long_list* back = read_long_list(f, nullptr);
    EXPECT_EQ(values(back), v);
    fclose(f);
    free_long_list(&l);
    free_long_list(&back);
  }
  // From a region as well.
  plmr* region = new_plmr(64);
  long_list* l = heap_list({9, 8});
  FILE* f = tmpfile();
  write_long_list(f, l);
  rewind(f);
  EXPECT_EQ(values(read_long_list(f, region)), (std::vector<uint32_t>{9, 8}));
  fclose(f);
  free_long_list(&l);
  // The list read into the region was never kept in a variable; its nodes go away here.
  free_plmr(region);
}

TEST(LongList, MalformedStreamsReadAsNull) {
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty stream", {}},
      {"cut count", {3, 0}},
      {"1000 before 3 values", {0xE8, 0x03, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}},
      {"cut value", {2, 0, 0, 0, 1, 0, 0, 0, 2, 0}},
      {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}},
  };
  for (auto& c : cases) {
    // Both sources are tried because a failed read frees heap nodes itself but leaves region nodes
    // to free_plmr.
    for (bool use_region : {false, true}) {
      plmr* region = use_region ? new_plmr(32) : nullptr;
      FILE* f = stream_with(c.bytes);
      EXPECT_EQ(read_long_list(f, region), nullptr) << c.name;
      fclose(f);
      if (region) free_plmr(region);
    }
  }
}

}  // namespace

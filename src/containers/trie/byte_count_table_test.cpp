#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/trie/byte_count_table.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

struct trie {
  byte_count_table* t = new_byte_count_table(4);
  ~trie() { free_array_pair(t); }
};

struct segments {
  uint32_t count;
  std::vector<int32_t> starts, ends, ids;
};

segments segment(byte_count_table* t, const std::vector<uint32_t>& units) {
  int_array* s = new_int_array(1);
  int_array* e = new_int_array(1);
  int_array* k = new_int_array(1);
  segments out;
  out.count = segment_units_ids_byte_count_table(s, e, k, t, units.data(), (uint32_t)units.size());
  for (uint32_t i = 0; i < out.count; i++) {
    out.starts.push_back(get_int_array(s, i));
    out.ends.push_back(get_int_array(e, i));
    out.ids.push_back(get_int_array(k, i));
  }
  // The plain form agrees with the numbered one.
  int_array* s2 = new_int_array(1);
  int_array* e2 = new_int_array(1);
  EXPECT_EQ(segment_units_byte_count_table(s2, e2, t, units.data(), (uint32_t)units.size()), out.count);
  for (uint32_t i = 0; i < out.count; i++) {
    EXPECT_EQ(get_int_array(s2, i), out.starts[i]);
    EXPECT_EQ(get_int_array(e2, i), out.ends[i]);
  }
  free_array(s);
  free_array(e);
  free_array(k);
  free_array(s2);
  free_array(e2);
  return out;
}

TEST(ByteCountTable, ShortestPrefix) {
  trie tr;
  add_text_byte_count_table(tr.t, "ab");
  add_text_byte_count_table(tr.t, "a");
  EXPECT_EQ(tr.t->key_count, 2u);
  struct {
    const char* text;
    uint32_t number;
  } cases[] = {{"abc", 2}, {"a", 2}, {"b", 0}, {"", 0}, {"\xff", 0}};
  for (auto& c : cases) EXPECT_EQ(find_prefix_byte_count_table(tr.t, c.text), c.number) << c.text;

  trie only_long;
  add_text_byte_count_table(only_long.t, "ab");
  EXPECT_EQ(find_prefix_byte_count_table(only_long.t, "ab"), 1u);  // the text itself counts
  EXPECT_EQ(find_prefix_byte_count_table(only_long.t, "a"), 0u);
  add_text_byte_count_table(only_long.t, "ab");  // a repeated key takes the new number
  EXPECT_EQ(find_prefix_byte_count_table(only_long.t, "abz"), 2u);
  EXPECT_EQ(only_long.t->state_count, 2u);
  add_text_byte_count_table(only_long.t, "");  // the empty key marks the root
  EXPECT_EQ(find_prefix_byte_count_table(only_long.t, "zz"), 3u);

  clear_byte_count_table(only_long.t);
  EXPECT_EQ(only_long.t->state_count, 0u);
  EXPECT_EQ(find_prefix_byte_count_table(only_long.t, "abz"), 0u);
}

TEST(ByteCountTable, SegmentsUnitSequences) {
  trie tr;
  const uint32_t k1[] = {7, 8}, k2[] = {9};
  add_units_byte_count_table(tr.t, k1, 2);
  add_units_byte_count_table(tr.t, k2, 1);
  // Many states: the transitions grow past their first room.
  for (uint32_t i = 0; i < 100; i++) {
    const uint32_t k[] = {1000 + i, 2000 + i};
    add_units_byte_count_table(tr.t, k, 2);
  }
  segments a = segment(tr.t, {7, 8, 9, 5});
  EXPECT_EQ(a.count, 2u);
  EXPECT_EQ(a.starts, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(a.ends, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(a.ids, (std::vector<int32_t>{1, 2}));

  segments b = segment(tr.t, {5, 7, 8});
  EXPECT_EQ(b.count, 1u);
  EXPECT_EQ(b.starts, (std::vector<int32_t>{1}));
  EXPECT_EQ(b.ends, (std::vector<int32_t>{2}));

  EXPECT_EQ(segment(tr.t, {5, 6, 8}).count, 0u);
  EXPECT_EQ(segment(tr.t, {}).count, 0u);
  segments c = segment(tr.t, {1099, 2099, 9, 9});
  EXPECT_EQ(c.count, 3u);
  EXPECT_EQ(c.ids, (std::vector<int32_t>{102, 2, 2}));
  // A walk that broke off without a key end tries the failing unit again
  // from the root: (7, 9) fails on 9, which is a key of its own.
  segments d = segment(tr.t, {7, 9, 9});
  EXPECT_EQ(d.count, 2u);
  EXPECT_EQ(d.starts, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(d.ends, (std::vector<int32_t>{1, 2}));
  // A phrase starting on the unit that broke a longer partial walk: (7, 8)
  // in 7, 7, 8; and (9) after a partial (1000, 2000) walk broken by 9.
  segments e = segment(tr.t, {7, 7, 8});
  EXPECT_EQ(e.count, 1u);
  EXPECT_EQ(e.starts, (std::vector<int32_t>{1}));
  EXPECT_EQ(e.ends, (std::vector<int32_t>{2}));
  segments f = segment(tr.t, {1000, 9, 5});
  EXPECT_EQ(f.count, 1u);
  EXPECT_EQ(f.starts, (std::vector<int32_t>{1}));
  EXPECT_EQ(f.ids, (std::vector<int32_t>{2}));
  // After a match the failing unit is tried from the root once: in 7, 8, 8
  // the second 8 fails there too and is skipped.
  segments g = segment(tr.t, {7, 8, 8});
  EXPECT_EQ(g.count, 1u);
  EXPECT_EQ(g.ends, (std::vector<int32_t>{1}));
}

// A table reused for many requests is cleared each time: every cell and key
// number goes back to zero however far the table grew, and it then numbers
// and finds keys as a new one does.
TEST(ByteCountTable, ClearAfterGrowthLeavesNoTrace) {
  trie tr;
  for (uint32_t round = 0; round < 3; round++) {
    // Round 0 grows past the first room; later rounds use fewer states.
    uint32_t keys = round == 0 ? 60 : 3;
    for (uint32_t i = 0; i < keys; i++) {
      std::string key = "k" + std::to_string(round) + "-" + std::to_string(i);
      add_text_byte_count_table(tr.t, key.c_str());
    }
    add_text_byte_count_table(tr.t, "");
    EXPECT_EQ(find_prefix_byte_count_table(tr.t, "zz"), keys + 1);
    clear_byte_count_table(tr.t);
    EXPECT_EQ(tr.t->state_count, 0u);
    EXPECT_EQ(tr.t->key_count, 0u);
    for (uint32_t i = 0; i < tr.t->transitions->size; i++) ASSERT_EQ(tr.t->transitions->items[i], 0) << i;
    for (uint32_t i = 0; i < tr.t->key_numbers->size; i++) ASSERT_EQ(tr.t->key_numbers->items[i], 0) << i;
    EXPECT_EQ(find_prefix_byte_count_table(tr.t, "k0-1"), 0u);
    EXPECT_EQ(find_prefix_byte_count_table(tr.t, "zz"), 0u);
  }
  add_text_byte_count_table(tr.t, "k0-1");
  EXPECT_EQ(find_prefix_byte_count_table(tr.t, "k0-10"), 1u);
  EXPECT_EQ(find_prefix_byte_count_table(tr.t, "k0-2"), 0u);
}

}  // namespace

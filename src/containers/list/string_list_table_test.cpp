/*
 * Checks a table that keeps strings under integer keys, through its add, first and next calls and
 * the counters in its record. One test covers the order within a key, empty strings and keys
 * without strings; the other follows the head, entry and text storage as it grows. The growth
 * figures build on one another, so an added or dropped string shifts later ones.
 */
#include "containers/list/string_list_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every string of the key, newest first.
std::vector<std::string> walk(const string_list_table* t, uint64_t key) {
  std::vector<std::string> out;
  // A nonzero start shows that the first call sets the cursor even for a key without strings.
  uint64_t cursor = 99;
  for (const char* s = first_string_list_table(t, key, &cursor); s; s = next_string_list_table(t, &cursor)) {
    out.push_back(s);
  }
  EXPECT_EQ(cursor, 0u);
  return out;
}

TEST(StringListTable, ListsNewestFirst) {
  string_list_table* t = new_string_list_table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(add_string_list_table(t, 7, "a"), 1);
  EXPECT_EQ(add_string_list_table(t, 3, "other"), 1);
  EXPECT_EQ(add_string_list_table(t, 7, "b"), 1);
  EXPECT_EQ(add_string_list_table(t, 7, ""), 1);
  EXPECT_EQ(add_string_list_table(t, 7, "c"), 1);
  EXPECT_EQ(walk(t, 7), (std::vector<std::string>{"c", "", "b", "a"}));
  EXPECT_EQ(walk(t, 3), (std::vector<std::string>{"other"}));
  EXPECT_EQ(walk(t, 4), (std::vector<std::string>{}));
  EXPECT_EQ(walk(t, 1024), (std::vector<std::string>{}));
  EXPECT_EQ(walk(t, UINT64_MAX), (std::vector<std::string>{}));
  // Text bytes include the terminator, so the empty string takes 1 and "other" takes 6.
  EXPECT_EQ(t->text_used, 2u + 6u + 2u + 1u + 2u);
  uint64_t cursor = 0;
  EXPECT_EQ(next_string_list_table(t, &cursor), nullptr);
  free_string_list_table(t);
}

TEST(StringListTable, GrowthRules) {
  string_list_table* t = new_string_list_table();
  EXPECT_EQ(add_string_list_table(t, 5000, "x"), 1);
  EXPECT_EQ(t->head_count, 5001u);
  free_string_list_table(t);

  t = new_string_list_table();
  EXPECT_EQ(add_string_list_table(t, 1500, "x"), 1);
  EXPECT_EQ(t->head_count, 2048u);
  for (int i = 2; i <= 1023; i++) add_string_list_table(t, i % 10, "y");
  EXPECT_EQ(t->entry_capacity, 1024u);
  // One string plus 1022 from the loop make 1023, so the count runs one ahead of the strings.
  EXPECT_EQ(t->entry_count, 1024u);
  add_string_list_table(t, 1, "the 1024th");
  EXPECT_EQ(t->entry_capacity, 2048u);
  EXPECT_EQ(walk(t, 1500), (std::vector<std::string>{"x"}));
  EXPECT_EQ(walk(t, 1).front(), "the 1024th");
  // The loop's 11, 21, up to 1021 give 102 strings; the last add makes 103.
  EXPECT_EQ(walk(t, 1).size(), 103u);

  // The text buffer doubles, or grows to exactly what is needed when doubling is short.
  EXPECT_EQ(t->text_used, 2057u);
  EXPECT_EQ(t->text_capacity, 4096u);
  std::string big(5000, 'z');
  add_string_list_table(t, 2000, big.c_str());
  EXPECT_EQ(t->text_capacity, 8192u);
  std::string huge(20000, 'h');
  add_string_list_table(t, 2001, huge.c_str());
  // Twice 8192 is 16384, short of the 27059 bytes needed.
  EXPECT_EQ(t->text_capacity, 7058u + 20001u);
  EXPECT_EQ(walk(t, 2001), (std::vector<std::string>{huge}));
  EXPECT_EQ(walk(t, 2000), (std::vector<std::string>{big}));
  EXPECT_EQ(walk(t, 1500), (std::vector<std::string>{"x"}));
  EXPECT_EQ(t->head_count, 2048u);
  // Key 2048 is the first index past 2048 heads.
  add_string_list_table(t, 2048, "next");
  EXPECT_EQ(t->head_count, 4096u);
  EXPECT_EQ(walk(t, 2048), (std::vector<std::string>{"next"}));
  free_string_list_table(t);
}

}  // namespace

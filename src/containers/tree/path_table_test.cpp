/*
 * Checks the path table through its public calls: ids, child lists and basenames as paths are
 * added, the byte form written and read back, and damaged byte strings that must read as null. The
 * file-form tests pass through two helpers, one turning a table into a string of its file bytes
 * and one parsing such a string into a new table, so a case can edit the bytes in memory. The
 * expected ids follow from the order of additions, so a call put in or moved shifts the numbers
 * after it.
 */
#include "containers/tree/path_table.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Takes a void pointer because the test below passes a record that is not a path_table.
typedef const char* (*get_path_fn)(const void*, uint32_t);

// Copies a child list out in order, so that one comparison checks both its length and its order.
std::vector<uint32_t> children(const path_table* t, uint32_t id) {
  std::vector<uint32_t> v;
  for (uint32_t j = 0; j < get_child_count_path_table(t, id); j++) v.push_back(get_child_path_table(t, id, j));
  return v;
}

TEST(PathTable, AddsAncestorsChildrenAndNames) {
  path_table* t = new_path_table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(add_path_path_table(t, "/a/b"), 1u);
  EXPECT_EQ(t->count, 2u);
  EXPECT_STREQ(get_path_path_table(t, 0), "/a");
  EXPECT_EQ(children(t, 0), std::vector<uint32_t>{1});
  EXPECT_STREQ(get_basename_string_table(t, 1), "b");
  // A known path gives back its id; the next new path still gets 2.
  EXPECT_EQ(add_path_path_table(t, "/a/b"), 1u);
  EXPECT_EQ(add_child_path_table(t, 0, "d"), 2u);
  EXPECT_STREQ(get_path_path_table(t, 2), "/a/d");
  EXPECT_EQ(add_child_path_table(t, 0, "d"), 2u);
  EXPECT_EQ(children(t, 0), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(add_child_path_table(t, 9, "d"), 100000000u);

  // Only the missing ancestors are added, below the longest known one.
  EXPECT_EQ(add_path_path_table(t, "/a/b/c/e"), 4u);
  // "/a/b" already has id 1, so "/a/b/c" takes 3 and then "/a/b/c/e" takes 4.
  EXPECT_STREQ(get_path_path_table(t, 3), "/a/b/c");
  EXPECT_EQ(children(t, 1), std::vector<uint32_t>{3});
  EXPECT_EQ(children(t, 3), std::vector<uint32_t>{4});

  // Without "/" there is no parent to cut off.
  EXPECT_EQ(add_path_path_table(t, "plain"), 5u);
  EXPECT_EQ(get_basename_string_table(t, 5), nullptr);
  EXPECT_EQ(add_path_path_table(t, "x/y"), 7u);
  EXPECT_STREQ(get_path_path_table(t, 6), "x");
  EXPECT_EQ(children(t, 6), std::vector<uint32_t>{7});
  EXPECT_EQ(add_path_path_table(t, ""), 100000000u);
  // Id 0 has two children, so index 2 is one past the last.
  EXPECT_EQ(get_child_path_table(t, 0, 2), 100000000u);
  EXPECT_EQ(get_child_count_path_table(t, 99), 0u);

  // Slot 2518 reads the paths at the fifth pointer-sized member.
  auto get_path = slot_fn<get_path_fn>(2518);
  EXPECT_STREQ(get_path(t, 1), "/a/b");
  EXPECT_STREQ(get_path(t, 9), "");
  // Four pointers put list at offset 32, where path_table keeps paths.
  struct other_record {
    void* first[4];
    d_strings* list;
  } other = {{}, t->paths};
  EXPECT_STREQ(get_path(&other, 0), "/a");

  clear_path_table(t);
  EXPECT_EQ(t->count, 0u);
  EXPECT_EQ(add_path_path_table(t, "/q/r"), 1u);
  EXPECT_EQ(children(t, 0), std::vector<uint32_t>{1});
  free_path_table(t, 0);
}

// The file form of a small table, as bytes.
std::string written(const path_table* t) {
  // The temporary file starts empty, so the position after writing is the length of the form. The
  // rewind is also what lets a stream just written be read.
  FILE* f = tmpfile();
  write_path_table(f, t);
  std::string bytes(ftell(f), '\0');
  rewind(f);
  EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);
  return bytes;
}

// The stream is closed before the table is returned, so the table has to stand on its own; the
// caller frees it.
path_table* read_bytes(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  path_table* t = read_path_table(f);
  fclose(f);
  return t;
}

TEST(PathTable, FileFormRoundTrips) {
  path_table* t = new_path_table();
  add_path_path_table(t, "/a/b");
  add_child_path_table(t, 0, "d");
  add_path_path_table(t, "/a/b/c");
  std::string bytes = written(t);
  path_table* back = read_bytes(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count, 4u);
  for (uint32_t id = 0; id < 4; id++) {
    EXPECT_STREQ(get_path_path_table(back, id), get_path_path_table(t, id));
    EXPECT_EQ(children(back, id), children(t, id));
  }
  // Finding the old path under id 3 shows that the index was restored as well as the texts. The
  // added child then takes 4 and joins the list that was read.
  EXPECT_EQ(add_path_path_table(back, "/a/b/c"), 3u);
  EXPECT_EQ(add_child_path_table(back, 1, "z"), 4u);
  EXPECT_EQ(children(back, 1), (std::vector<uint32_t>{3, 4}));
  path_table* again = read_bytes(written(back));
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(get_path_path_table(again, 4), "/a/b/z");
  EXPECT_EQ(add_path_path_table(again, "/a/b/z"), 4u);
  EXPECT_EQ(children(again, 1), (std::vector<uint32_t>{3, 4}));
  free_path_table(again, 0);
  free_path_table(back, 0);

  path_table* empty = new_path_table();
  path_table* empty_back = read_bytes(written(empty));
  ASSERT_NE(empty_back, nullptr);
  EXPECT_EQ(empty_back->count, 0u);
  free_path_table(empty_back, 0);
  free_path_table(empty, 0);
  free_path_table(t, 0);
}

TEST(PathTable, MalformedFilesReadAsNull) {
  path_table* t = new_path_table();
  add_path_path_table(t, "/a/b");  // ids 0, 1; id 0 has child 1
  std::string good = written(t);
  free_path_table(t, 0);
  // The form ends in four words: count 2, one child for id 0, child id 1, no children for id 1. So
  // tail is the offset of the count, tail + 4 that of the first child count and tail + 8 that of
  // the child id.
  size_t tail = good.size() - (4 + 4 + 4 + 4);  // count, n0, child, n1
  // Returns a copy with one word overwritten, lowest byte first; the length stays the same.
  auto with_word = [&](size_t at, uint32_t value) {
    std::string b = good;
    for (int i = 0; i < 4; i++) b[at + i] = (char)(value >> (8 * i));
    return b;
  };
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"wrong index tag", with_word(0, 12345)},
      {"cut inside the index", good.substr(0, 10)},
      {"cut inside the paths", good.substr(0, tail - 3)},
      {"cut before the count", good.substr(0, tail)},
      {"count above the paths", with_word(tail, 3)},
      {"count below the paths", with_word(tail, 1)},
      {"huge count", with_word(tail, 0xFFFFFFF0u)},
      {"child id past the count", with_word(tail + 8, 2)},
      {"huge child count", with_word(tail + 4, 0x7FFFFFFFu)},
      {"cut inside the child lists", good.substr(0, good.size() - 2)},
  };
  for (auto& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_bytes(c.bytes), nullptr) << c.name;
  }
  // The unchanged bytes still read, so the nulls above come from the damage made in each case.
  path_table* ok = read_bytes(good);
  EXPECT_NE(ok, nullptr);
  free_path_table(ok, 0);
}

}  // namespace

/*
 * Exercises the two-level string table from creation through its binary form and back. The first
 * test builds a table with gaps, assembles the expected bytes by hand, then reads the stream into
 * a second table and copies, clears and frees it. The other two feed damaged streams to the
 * reader, one kind from memory and one through a pipe, and expect null with a single error.
 */
#include "base/bitset/d_strings_2d.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Needs no conversion of the result, because d_strings_2d is a typedef of array_2d.
d_strings_2d* new_table(uint32_t n) { return slot_fn<array_2d* (*)(uint32_t)>(320)(n); }

TEST(DStrings2d, RowsCreatedOnDemandAndTheirForm) {
  capture_errors errors;  // an unexpected report fails this test, not the whole program
  d_strings_2d* t = new_table(2);
  EXPECT_EQ(t->top, 0);
  EXPECT_EQ(set_d_strings_2d(t, 5, 0, "x"), 1);
  EXPECT_EQ(t->top, 6);
  for (uint32_t r = 0; r < 5; r++) EXPECT_EQ(get_ptr_array(t->rows, r), nullptr) << r;
  EXPECT_EQ(get_d_strings_2d(t, 3, 0), nullptr);
  EXPECT_STREQ(get_d_strings_2d(t, 5, 0), "x");
  EXPECT_STREQ(get_d_strings_2d(t, 5, 7), "");
  EXPECT_STREQ(get_d_strings_2d(t, 5, 100000), "");
  set_d_strings_2d(t, 2, 1, "yz");
  EXPECT_EQ(t->top, 6);  // a lower row leaves the count

  // The form: count, a marker per missing row, 1 and the list per row.
  FILE* f = tmpfile();
  write_d_strings_2d(f, t);
  std::vector<uint8_t> bytes = stream_contents(f);
  std::vector<uint8_t> expected;
  // Six rows are counted although two exist: rows 0 and 1 are bare markers, and the 1 announces
  // row 2, whose own form follows.
  append_le_words(expected, {6, QB_ABSENT, QB_ABSENT, 1});
  FILE* row = tmpfile();
  write_d_strings(row, (const d_strings*)get_ptr_array(t->rows, 2));
  std::vector<uint8_t> row2 = stream_contents(row);
  expected.insert(expected.end(), row2.begin(), row2.end());
  append_le_words(expected, {QB_ABSENT, QB_ABSENT, 1});
  rewind(row);
  write_d_strings(row, (const d_strings*)get_ptr_array(t->rows, 5));
  std::vector<uint8_t> row5 = stream_contents(row);
  expected.insert(expected.end(), row5.begin(), row5.end());
  fclose(row);
  EXPECT_EQ(bytes, expected);

  rewind(f);
  d_strings_2d* back = read_d_strings_2d(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->top, 6);
  EXPECT_GE(back->rows->size, 6u);
  EXPECT_EQ(get_d_strings_2d(back, 0, 0), nullptr);
  EXPECT_STREQ(get_d_strings_2d(back, 2, 1), "yz");
  EXPECT_STREQ(get_d_strings_2d(back, 5, 0), "x");

  d_strings* list = new_d_strings(4);
  EXPECT_EQ(copy_row_d_strings_2d(list, back, 2, 3), 1);
  EXPECT_STREQ(get_d_strings(nullptr, list, 1), "yz");
  EXPECT_STREQ(get_d_strings(nullptr, list, 0), "");
  // Emptied first, so that a count of 0 after the next copy proves that the missing row 4 added
  // nothing.
  clear_d_strings(list);
  EXPECT_EQ(copy_row_d_strings_2d(list, back, 4, 3), 1);  // a missing row stores nothing
  EXPECT_EQ(list->count, 0u);
  free_d_strings(list, 0);

  // Clearing keeps the row objects: row 5 then answers "" and not null, and its pointer is still
  // in the row array.
  clear_d_strings_2d(back);
  EXPECT_EQ(back->top, 6);
  EXPECT_STREQ(get_d_strings_2d(back, 5, 0), "");
  EXPECT_NE(get_ptr_array(back->rows, 5), nullptr);
  free_d_strings_2d(back);
  free_d_strings_2d(t);  // frees only the two rows that exist (ASan checks)
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// Starts from a valid form with row 0 missing and row 1 present, so its count is 2, and derives
// broken streams from it.
TEST(DStrings2d, MalformedFormsAreRefused) {
  d_strings_2d* t = new_table(1);
  set_d_strings_2d(t, 1, 0, "abc");
  FILE* f = tmpfile();
  write_d_strings_2d(f, t);
  std::vector<uint8_t> good = stream_contents(f);
  fclose(f);
  free_d_strings_2d(t);

  std::vector<std::vector<uint8_t>> bad;
  std::vector<uint8_t> huge;
  // Claims a million rows but holds one marker.
  append_le_words(huge, {1000000, QB_ABSENT});
  bad.push_back(huge);
  std::vector<uint8_t> too_many = good;
  too_many[0] = 3;  // a third row that the stream does not hold
  bad.push_back(too_many);
  // Prefixes of 0, 5, 10 and so on bytes; the bound is exclusive, so the complete form is not
  // among them.
  for (size_t cut = 0; cut < good.size(); cut += 5) bad.emplace_back(good.begin(), good.begin() + cut);
  for (size_t i = 0; i < bad.size(); i++) {
    // Declared inside the loop so that the expected count of 1 applies to one stream alone.
    capture_errors errors;
    FILE* g = stream_with(bad[i]);
    EXPECT_EQ(read_d_strings_2d(g), nullptr) << i;
    ASSERT_EQ(errors.size(), 1u) << i;
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, "Incorrect file type") << i;
    fclose(g);
  }
}

}  // namespace

namespace {

// A pipe cannot be seeked, so its length is not known beforehand; the reader has to fail when the
// data runs out after two of the 2^31 - 1 announced markers.
TEST(DStrings2d, HugeRowCountOnAPipeFailsAtTheEnd) {
  std::vector<uint8_t> bytes;
  append_le_words(bytes, {0x7FFFFFFFu, QB_ABSENT, QB_ABSENT});
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
  // Without closing the write end, the reader would block waiting for more data and would not see
  // the end of the stream.
  close(fds[1]);
  FILE* f = fdopen(fds[0], "rb");
  capture_errors errors;
  EXPECT_EQ(read_d_strings_2d(f), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Incorrect file type");
  fclose(f);
}

}  // namespace

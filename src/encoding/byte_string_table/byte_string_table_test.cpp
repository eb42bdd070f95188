/*
 * Checks the byte table through its public functions: mapping, the saved form, refused loads, the
 * process-wide pointer and in-place translation. Most cases start from one small example table and
 * compare the mapped text before and after an operation. Captured errors separate failures that
 * must stay silent from those the list reader reports.
 */
#include "encoding/byte_string_table/byte_string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Also checks that the returned pointer is out's own buffer, so the result lives no longer than
// out; the text is copied into the returned string.
std::string mapped(byte_string_table* t, const char* text) {
  d_string_holder out(1);
  const char* r = map_byte_string_table(t, text, out.s);
  EXPECT_EQ(r, out.s->buf);
  return out.text();
}

// The table of the examples: a -> "xy", b -> "b", c -> "", byte 0xC9 -> "E".
byte_string_table* example_table() {
  byte_string_table* t = new_byte_string_table();
  set_d_strings(t->strings, 'a', "xy");
  set_d_strings(t->strings, 'b', "b");
  set_d_strings(t->strings, 0xC9, "E");
  return t;
}

TEST(ByteStringTable, MapsEachByteToItsEntry) {
  capture_errors errors;
  byte_string_table* t = new_byte_string_table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->strings->count, 256u);
  // A new table is not an identity map: with every entry empty, all bytes vanish.
  EXPECT_EQ(mapped(t, "abc"), "");
  EXPECT_EQ(free_byte_string_table(t), 0);

  t = example_table();
  EXPECT_EQ(mapped(t, "abc"), "xyb");
  // c vanishes, each a gives "xy", b stays, and 0xC9 gives "E", which makes "xyxybE".
  EXPECT_EQ(mapped(t, "caab\xC9"), "xyxybE");
  EXPECT_EQ(mapped(t, ""), "");
  d_string_holder out(1);
  EXPECT_EQ(map_byte_string_table(nullptr, "a", out.s), nullptr);
  EXPECT_EQ(map_byte_string_table(t, nullptr, out.s), nullptr);
  EXPECT_EQ(map_byte_string_table(t, "a", nullptr), nullptr);
  EXPECT_EQ(free_byte_string_table(t), 0);
  EXPECT_EQ(free_byte_string_table(nullptr), -1);
  EXPECT_TRUE(errors.empty());
}

TEST(ByteStringTable, SavedAndLoaded) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.path + "/terms.cn";
  byte_string_table* t = example_table();
  ASSERT_EQ(save_byte_string_table(t, path.c_str()), 0);
  std::string bytes = file_text(path);
  ASSERT_GE(bytes.size(), 8u);
  // 226040706 is 0x0D791B82, stored low byte first, followed by version 1. The length 8 is given
  // because the literal holds zero bytes.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x82\x1B\x79\x0D\x01\x00\x00\x00", 8));
  // The list's stream form follows: 256 entries.
  EXPECT_EQ(bytes.substr(8, 4), le32_text(256));

  byte_string_table* back = new_byte_string_table();
  EXPECT_EQ(load_byte_string_table(back, path.c_str()), 0);
  EXPECT_EQ(mapped(back, "abc\xC9"), "xybE");
  // Saving the loaded table gives the same file.
  std::string again = dir.path + "/again.cn";
  EXPECT_EQ(save_byte_string_table(back, again.c_str()), 0);
  // Equal bytes show that the load restored all that the file records, beyond the few entries
  // mapped above.
  EXPECT_EQ(file_text(again), bytes);

  EXPECT_EQ(save_byte_string_table(nullptr, path.c_str()), -1);
  EXPECT_EQ(save_byte_string_table(t, nullptr), -1);
  // The parent directory does not exist, so the file cannot be created.
  EXPECT_EQ(save_byte_string_table(t, (dir.path + "/no/such/dir").c_str()), -1);
  EXPECT_EQ(load_byte_string_table(back, (dir.path + "/missing.cn").c_str()), -1);
  EXPECT_EQ(load_byte_string_table(nullptr, path.c_str()), -1);
  // A path the loader cannot open leaves the table as it was.
  EXPECT_EQ(mapped(back, "a"), "xy");
  EXPECT_TRUE(errors.empty());
  free_byte_string_table(t);
  free_byte_string_table(back);
}

TEST(ByteStringTable, RefusedFilesLeaveEveryEntryEmpty) {
  scratch_dir dir;
  std::string good_path = dir.path + "/good.cn";
  byte_string_table* t = example_table();
  ASSERT_EQ(save_byte_string_table(t, good_path.c_str()), 0);
  std::string good = file_text(good_path);
  // Each case damages a good file in one place. A wrong type or version and an empty file are
  // turned down at the header, before the list is read, so nothing is reported. The others have a
  // good header and fail in the list reader, which reports once.
  struct bad {
    const char* what;
    std::string bytes;
    bool reported;  // "Incorrect file type" from the list reader
  } cases[] = {
      {"another type", le32_text(226040707) + good.substr(4), false},
      {"version 2", good.substr(0, 4) + le32_text(2) + good.substr(8), false},
      {"header only", good.substr(0, 8), true},
      {"cut list", good.substr(0, good.size() - 3), true},
      {"huge count", good.substr(0, 8) + le32_text(0xFFFFFF00u) + good.substr(12), true},
      {"empty file", "", false},
  };
  // One table serves all cases, and a and b are set again at the end of each pass, so every load
  // has entries to clear.
  for (const bad& c : cases) {
    capture_errors errors;
    std::string path = dir.path + "/bad.cn";
    ASSERT_TRUE(write_file_text(path, c.bytes));
    ASSERT_EQ(mapped(t, "ab"), "xyb");  // entries present before the load
    EXPECT_EQ(load_byte_string_table(t, path.c_str()), -1) << c.what;
    EXPECT_EQ(mapped(t, "abc\xC9"), "") << c.what;
    // The list must come back to 256 empty entries and not stay at length 0 after the reader
    // cleared it.
    EXPECT_EQ(t->strings->count, 256u) << c.what;
    if (c.reported) {
      ASSERT_EQ(errors.size(), 1u) << c.what;
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type"))) << c.what;
    } else {
      EXPECT_TRUE(errors.empty()) << c.what;
    }
    // The table takes entries again after a refused load.
    set_d_strings(t->strings, 'a', "xy");
    set_d_strings(t->strings, 'b', "b");
  }
  free_byte_string_table(t);
}

TEST(ByteStringTable, ProcessWideTableAndTranslation) {
  // Expects that no earlier test left a table installed; the pointer is set back to null before
  // this test frees its table.
  EXPECT_EQ(get_byte_string_table(), nullptr);
  byte_string_table* t = new_byte_string_table();
  EXPECT_EQ(set_byte_string_table(t), 0);
  EXPECT_EQ(get_byte_string_table(), t);
  EXPECT_EQ(set_byte_string_table(nullptr), 0);
  EXPECT_EQ(get_byte_string_table(), nullptr);
  free_byte_string_table(t);

  char map[256] = {0};
  char text[] = "abc\xC9";
  translate_bytes_in_place(text, map);
  // An all-zero map changes nothing.
  EXPECT_STREQ(text, "abc\xC9");
  map['a'] = 'b';
  map[0xC9] = 'e';
  translate_bytes_in_place(text, map);
  // Each byte is translated once: a becomes b, and that b is not looked up again.
  EXPECT_STREQ(text, "bbce");
}

}  // namespace

/*
 * Checks the loaders that fill a d_string from whole files, from streams and from single lines.
 * Many calls go through the entry table by slot number, others straight to the library function.
 * Besides the text, the tests pin down the buffer capacity, since the way a buffer grows is part
 * of the expected behaviour. Strings are often reused between cases, so a call must also replace
 * what the previous one left.
 */
#include "qbstd/load/load.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "qbstd/dstring/d_string.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "texts.h"

namespace {

typedef int32_t (*loader_fn)(d_string*, const char*);

TEST(Loaders, WholeFilesByEveryLoader) {
  scratch_dir d;
  std::string full = d.write("full", std::string("a\r\nb\0c", 6));
  std::string empty = d.write("empty", "");
  std::string missing = d.path + "/missing";
  // The loaders differ in two ways only: whether an empty file counts as success, and whether a
  // failed open is reported. Slot 239 is the one that reports.
  struct {
    uint32_t slot;
    int32_t on_full, on_empty, on_missing;
    bool reports;
  } loaders[] = {{239, 1, 0, 0, true}, {240, 1, 0, 0, false}, {241, 1, 1, 0, false},
                 {237, 1, 1, 0, false}, {238, 1, 1, 0, false}};
  d_string* s = new_d_string(2);
  for (auto& l : loaders) {
    loader_fn load = slot_fn<loader_fn>(l.slot);
    // Each loader gets its own capture, so the error count below belongs to that loader alone.
    capture_errors errors;
    // The old text makes it visible that a load clears the string even when it returns 0.
    set_d_string(s, "old");
    EXPECT_EQ(load(s, full.c_str()), l.on_full) << l.slot;
    // CR, LF and the zero byte come through unchanged, so the length must be taken from len and
    // not from strlen.
    EXPECT_EQ(text_of(s), std::string("a\r\nb\0c", 6)) << l.slot;
    // The buffer fits exactly: 6 bytes and the terminating zero.
    EXPECT_EQ(s->capacity, 7u) << l.slot;
    set_d_string(s, "old");
    EXPECT_EQ(load(s, empty.c_str()), l.on_empty) << l.slot;
    EXPECT_EQ(s->len, 0u);
    EXPECT_EQ(s->buf[0], 0);
    EXPECT_TRUE(errors.empty()) << l.slot;
    set_d_string(s, "old");
    EXPECT_EQ(load(s, missing.c_str()), l.on_missing) << l.slot;
    EXPECT_EQ(s->len, 0u);
    EXPECT_EQ(load(s, d.path.c_str()), 0) << l.slot;  // a directory is not a loadable file
    if (l.reports) {
      // One report is for the absent file and one for the directory; the empty file gave none.
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_EQ(errors[0], std::make_pair(0u, "Unable to open " + missing + "."));
    } else {
      EXPECT_TRUE(errors.empty()) << l.slot;
    }
  }
  // Backslashes name the same file; UTF-8 names must be valid.
  EXPECT_EQ(load_file_d_string(s, (d.path + "\\full").c_str()), 1);
  std::string utf8 = d.write("\xc3\xa9", "x");
  EXPECT_EQ(load_utf8_path_d_string(s, utf8.c_str()), 1);
  EXPECT_EQ(text_of(s), "x");
  // A lone 0xC3 starts a two-byte UTF-8 sequence that never ends, so the name is refused.
  EXPECT_EQ(load_utf8_path_d_string(s, (d.path + "/\xc3").c_str()), 0);

  // The sized loader keeps the string when nothing is loaded.
  set_d_string(s, "kept");
  // This loader returns the number of bytes read, so 0 stands for an empty file as well as for one
  // that cannot be opened.
  EXPECT_EQ(load_file_sized_d_string(s, empty.c_str()), 0u);
  EXPECT_EQ(load_file_sized_d_string(s, missing.c_str()), 0u);
  EXPECT_EQ(text_of(s), "kept");
  EXPECT_EQ(load_file_sized_d_string(s, full.c_str()), 6u);
  EXPECT_EQ(s->len, 6u);
  free_d_string(s);
}

TEST(Loaders, StreamsGrowInFixedSteps) {
  struct {
    uint64_t size, capacity;
  } cases[] = {{0, 1024}, {5000, 10240}, {20000, 102400}, {102400, 204800}, {1023, 10240}, {1024, 10240}};
  d_string* s = new_d_string(1);
  auto read_all = slot_fn<uint64_t (*)(d_string*, FILE*)>(235);
  for (auto& c : cases) {
    std::string bytes(c.size, 0);
    for (uint64_t i = 0; i < c.size; i++) bytes[i] = (char)('a' + i % 26);
    FILE* f = stream_with_text(bytes);
    EXPECT_EQ(read_all(s, f), c.size);
    EXPECT_EQ(text_of(s), bytes);
    EXPECT_EQ(s->buf[s->len], 0);
    EXPECT_EQ(s->capacity, c.capacity) << c.size;
    fclose(f);
    // A new string of capacity 1 starts each case; a buffer already grown would hide the steps.
    free_d_string(s);
    s = new_d_string(1);
  }
  FILE* f = stream_with_text("0123456789");
  auto read_n = slot_fn<uint64_t (*)(d_string*, uint64_t, FILE*)>(251);
  EXPECT_EQ(read_n(s, 4, f), 4u);
  EXPECT_EQ(text_of(s), "0123");
  // The capacity follows the number asked for, not the number read: 4 gives 5 here, and 100 gives
  // 101 below although only 6 bytes are left.
  EXPECT_EQ(s->capacity, 5u);
  EXPECT_EQ(read_n(s, 100, f), 6u);
  EXPECT_EQ(text_of(s), "456789");
  EXPECT_EQ(s->capacity, 101u);
  fclose(f);
  free_d_string(s);
}

TEST(Lines, ReadLinesAndStripTheirEnds) {
  d_string* s = new_d_string(1);
  auto read_line = slot_fn<int32_t (*)(d_string*, FILE*)>(247);
  // Every CR directly before the LF is stripped, but a CR at the start of a line stays:
  // "a\r\r\n\rb" gives "a" and "\rb".
  struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {{"ab\r\n\nc", {"ab", "", "c"}},
               {"x\n", {"x"}},
               {"", {}},
               {"\n\r\n", {"", ""}},
               {"a\r\r\n\rb", {"a", "\rb"}},
               {"\r", {}}};  // a last line that strips to nothing at the end is no line
  for (auto& c : cases) {
    FILE* f = stream_with_text(c.bytes);
    std::vector<std::string> got;
    while (read_line(s, f)) got.push_back(text_of(s));
    EXPECT_EQ(got, c.lines) << c.bytes;
    // Reading again at the end of the stream must still give 0.
    EXPECT_EQ(read_line(s, f), 0);
    fclose(f);
  }
  // Without stripping the line end stays.
  FILE* f = stream_with_text("ab\r\nc");
  // The last argument turns stripping off, so both CR and LF stay in the text.
  EXPECT_EQ(read_line_opt_d_string(s, f, 0), 1);
  EXPECT_EQ(text_of(s), "ab\r\n");
  fclose(f);
  free_d_string(s);
}

TEST(Lines, LongLinesDoubleTheBuffer) {
  struct {
    uint64_t len;
    std::vector<uint64_t> capacities;
  } cases[] = {{3000, {1024, 2048, 4096}}, {1022, {1024}}, {1023, {1024, 2048}}, {2046, {1024, 2048}}, {2047, {1024, 2048, 4096}}};
  for (auto& c : cases) {
    d_string* s = new_d_string(1);
    std::string line(c.len, 'x');
    // A marker in the middle shows if pieces of the line are joined in the wrong place, which
    // equal characters would hide.
    line[c.len / 2] = 'y';
    FILE* f = stream_with_text(line + "\nnext\n");
    ASSERT_EQ(read_line_d_string(s, f), 1);
    EXPECT_EQ(text_of(s), line) << c.len;
    // Only the last capacity of each list is compared; the earlier ones show the steps on the way.
    EXPECT_EQ(s->capacity, c.capacities.back()) << c.len;
    ASSERT_EQ(read_line_d_string(s, f), 1);
    EXPECT_EQ(text_of(s), "next");
    EXPECT_EQ(s->capacity, c.capacities.back());  // the buffer is reused
    fclose(f);
    free_d_string(s);
  }
  // A long last line without its LF.
  d_string* s = new_d_string(1);
  FILE* f = stream_with_text(std::string(5000, 'z'));
  // The end of the stream closes this line, and only the next call reports that nothing is left.
  EXPECT_EQ(read_line_d_string(s, f), 1);
  EXPECT_EQ(s->len, 5000u);
  EXPECT_EQ(read_line_d_string(s, f), 0);
  fclose(f);
  free_d_string(s);
}

TEST(Lines, FirstLineOfAText) {
  d_string* s = new_d_string(1);
  struct {
    const char* text;
    const char* line;
    uint64_t consumed;
  } cases[] = {{"a\rb\nc", "ab", 4}, {"abc", "abc", 3}, {"", "", 0}, {"\n", "", 1}, {"\r\r\n", "", 3}};
  for (auto& c : cases) {
    EXPECT_EQ(set_line_d_string(s, c.text), c.consumed) << c.text;
    EXPECT_EQ(text_of(s), c.line) << c.text;
  }
  free_d_string(s);
}

}  // namespace

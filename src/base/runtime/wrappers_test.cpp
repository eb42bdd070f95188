/*
 * Fetches C-library-style functions through slot_fn by number, casts them to a hand-written
 * signature and checks their results against exact values. A number and its signature belong
 * together: change one and the other must follow. The stream test is one running script on a
 * scratch file, so its later offsets depend on the earlier writes. The other tests use local
 * buffers and literals, and the last one changes the process-wide numeric locale and puts it back.
 */
#include "base/runtime/wrappers.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "entry_fixture.h"
#include "scratch_dir.h"

namespace {

TEST(Wrappers, StreamsThroughTheEntryTable) {
  scratch_dir d;
  std::string p = d.path + "\\f.txt";  // either separator
  auto open = slot_fn<FILE* (*)(const char*, const char*)>(1217);
  auto close = slot_fn<int32_t (*)(FILE*)>(1237);
  auto printf_ = slot_fn<int32_t (*)(FILE*, const char*, ...)>(1242);
  auto write = slot_fn<uint64_t (*)(const void*, uint64_t, uint64_t, FILE*)>(1220);
  auto read = slot_fn<uint64_t (*)(void*, uint64_t, uint64_t, FILE*)>(1221);
  auto seek = slot_fn<int32_t (*)(FILE*, int32_t, int32_t)>(1243);
  auto tell = slot_fn<int32_t (*)(FILE*)>(1240);
  auto getc_ = slot_fn<int32_t (*)(FILE*)>(1136);
  auto ungetc_ = slot_fn<int32_t (*)(int32_t, FILE*)>(1204);

  FILE* f = open(p.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  // The mode string asks for no close-on-exec, so the flag has to come from the entry itself.
  EXPECT_TRUE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(printf_(f, "%d-%s|", 42, "x"), 5);
  uint32_t words[3] = {1, 2, 3};
  // Like fwrite, the result counts items, not bytes: 3 items of 4 bytes move the position by 12.
  EXPECT_EQ(write(words, 4, 3, f), 3u);
  EXPECT_EQ(slot_fn<int32_t (*)(int32_t, FILE*)>(1203)('Z', f), 'Z');
  EXPECT_EQ(slot_fn<int32_t (*)(const char*, FILE*)>(1233)("\nline2\n", f), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(FILE*)>(1238)(f), 0);
  // "42-x|" is 5 bytes, the words 12, 'Z' 1 and "\nline2\n" 7, so the position is 25.
  EXPECT_EQ(tell(f), 5 + 12 + 1 + 7);
  // 3 is none of SEEK_SET, SEEK_CUR and SEEK_END (0, 1, 2). errno is read straight after, before
  // another call can change it.
  EXPECT_EQ(seek(f, 0, 3), -1);
  EXPECT_EQ(errno, EINVAL);
  // A stream open for update needs a reposition between writing and reading. Offset 5 skips the
  // printed text and lands on the words.
  EXPECT_EQ(seek(f, 5, 0), 0);
  uint32_t back[3] = {0, 0, 0};
  EXPECT_EQ(read(back, 4, 3, f), 3u);
  EXPECT_EQ(back[2], 3u);
  EXPECT_EQ(getc_(f), 'Z');
  // The pushed-back character need not be the one just read: 'Q' takes the place of 'Z' for the
  // next read only.
  EXPECT_EQ(ungetc_('Q', f), 'Q');
  EXPECT_EQ(slot_fn<int32_t (*)(FILE*)>(1239)(f), 'Q');
  char line[16];
  // Reading resumes at byte 18, the newline that starts "\nline2\n", so the line holds just that
  // newline.
  EXPECT_EQ(slot_fn<char* (*)(char*, int32_t, FILE*)>(1226)(line, sizeof line, f), line);
  EXPECT_STREQ(line, "\n");
  slot_fn<void (*)(FILE*)>(1241)(f);
  EXPECT_EQ(tell(f), 0);
  // Two bytes before the end of 25 is byte 23, the '2' of "line2".
  EXPECT_EQ(seek(f, -2, 2), 0);
  EXPECT_EQ(getc_(f), '2');
  EXPECT_EQ(close(f), 0);

  EXPECT_EQ(slot_fn<FILE* (*)(const char*, const char*)>(1218)(p.c_str(), "\xff"), nullptr);
  // A 300-byte name exceeds the 255 bytes that common Linux file systems allow for one path
  // component, so the open fails.
  std::string too_long(300, 'x');
  EXPECT_EQ(open_stream_utf8((d.path + "/" + too_long).c_str(), "r"), nullptr);
  f = open_stream_utf8(p.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  close_stream(f);
  std::string q = d.path + "/g.txt";
  EXPECT_EQ(slot_fn<int32_t (*)(const char*, const char*)>(1219)(p.c_str(), q.c_str()), 0);
  EXPECT_EQ(slot_fn<int32_t (*)(const char*)>(1147)(q.c_str()), 0);
  // The file was removed one line earlier, so a second removal has to fail.
  EXPECT_EQ(slot_fn<int32_t (*)(const char*)>(1216)(q.c_str()), -1);
}

TEST(Wrappers, StringsAndBytes) {
  char buf[32];
  EXPECT_EQ(slot_fn<char* (*)(char*, const char*)>(1223)(buf, "abc"), buf);
  slot_fn<char* (*)(char*, const char*)>(1222)(buf, "def");
  // At most 2 characters are appended and then a NUL, so "ghij" adds only "gh".
  slot_fn<char* (*)(char*, const char*, uint64_t)>(1224)(buf, "ghij", 2);
  EXPECT_STREQ(buf, "abcdefgh");
  // The fill makes the padding visible: bytes 2 to 4 must turn to NUL while byte 5 keeps its 'x'.
  memset(buf, 'x', sizeof buf);
  slot_fn<char* (*)(char*, const char*, uint64_t)>(1225)(buf, "ab", 5);
  EXPECT_EQ(std::string(buf, 6), std::string("ab\0\0\0x", 6));  // strncpy pads with NUL

  auto cmp = slot_fn<int32_t (*)(const char*, const char*)>(1208);
  // C promises only the sign of a comparison; these checks demand exactly -1, 0 or 1.
  EXPECT_EQ(cmp("a", "b"), -1);
  EXPECT_EQ(cmp("b", "a"), 1);
  EXPECT_EQ(cmp("x", "x"), 0);
  EXPECT_EQ(cmp("\xff", "a"), 1);  // bytes compare unsigned
  EXPECT_EQ(slot_fn<int32_t (*)(const char*, const char*, uint64_t)>(1213)("abX", "abY", 2), 0);
  const char* t = "hello world";
  EXPECT_EQ(slot_fn<char* (*)(const char*, int32_t)>(1206)(t, 'o'), t + 4);
  EXPECT_EQ(slot_fn<char* (*)(const char*, int32_t)>(1207)(t, 'o'), t + 7);
  // The leading run made of 'h', 'e' and 'l' is "hell", 4 bytes, and ends at the 'o'.
  EXPECT_EQ(slot_fn<uint64_t (*)(const char*, const char*)>(1211)(t, "hel"), 4u);
  EXPECT_EQ(slot_fn<uint64_t (*)(const char*, const char*)>(1209)(t, " "), 5u);
  EXPECT_EQ(slot_fn<char* (*)(const char*, const char*)>(1210)(t, "wr"), t + 6);
  EXPECT_EQ(slot_fn<char* (*)(const char*, const char*)>(1212)(t, "wor"), t + 6);
  EXPECT_EQ(slot_fn<uint64_t (*)(const char*)>(1205)(t), 11u);

  char m[8] = "abcdefg";
  // Source and target overlap. A plain forward byte copy would smear the 'a' along; the correct
  // result shifts "abcd" by one and overwrites the 'e'.
  slot_fn<void* (*)(void*, const void*, uint64_t)>(1236)(m + 1, m, 4);
  EXPECT_STREQ(m, "aabcdfg");
  slot_fn<void* (*)(void*, const void*, uint64_t)>(1235)(m, "XY", 2);
  EXPECT_EQ(slot_fn<int32_t (*)(const void*, const void*, uint64_t)>(1215)(m, "XYb", 3), 0);
  EXPECT_EQ(slot_fn<void* (*)(const void*, int32_t, uint64_t)>(1214)(m, 'c', 7), m + 3);
  slot_fn<void* (*)(void*, int32_t, uint64_t)>(1234)(m, '-', 2);
  EXPECT_STREQ(m, "--bcdfg");
}

TEST(Wrappers, NumbersHaveTheHostsThirtyTwoBitLong) {
  auto to_int = slot_fn<int32_t (*)(const char*)>(1228);
  EXPECT_EQ(slot_fn<int32_t (*)(const char*)>(1229), to_int);
  auto to_long = slot_fn<int32_t (*)(const char*, char**, int32_t)>(1231);
  auto to_ulong = slot_fn<uint32_t (*)(const char*, char**, int32_t)>(1232);
  // Out-of-range text must saturate at the 32-bit limits and set ERANGE, even where the platform's
  // own long has 64 bits.
  struct {
    const char* text;
    int32_t value;
    bool range;
  } ints[] = {{"42", 42, false},          {"  -17x", -17, false},         {"2147483647", 2147483647, false},
              {"2147483648", INT32_MAX, true}, {"-2147483649", INT32_MIN, true}, {"99999999999999999999", INT32_MAX, true},
              {"abc", 0, false}};
  for (auto& c : ints) {
    // Success leaves errno alone, so a stale ERANGE from the previous row would spoil the check.
    errno = 0;
    EXPECT_EQ(to_int(c.text), c.value) << c.text;
    EXPECT_EQ(errno == ERANGE, c.range) << c.text;
    errno = 0;
    char* end;
    EXPECT_EQ(to_long(c.text, &end, 10), c.value) << c.text;
    EXPECT_EQ(errno == ERANGE, c.range) << c.text;
  }
  EXPECT_EQ(to_long("ff", nullptr, 16), 255);
  // A minus sign negates modulo 2^32 once the magnitude fits: "-4294967295" gives 1. A magnitude
  // of 4294967296 does not fit, so it saturates whatever the sign.
  struct {
    const char* text;
    uint32_t value;
    bool range;
  } uints[] = {{"4294967295", 4294967295u, false}, {"4294967296", UINT32_MAX, true}, {"-1", 4294967295u, false},
               {"-4294967295", 1u, false},          {"-4294967296", UINT32_MAX, true}, {"0x10", 16u, false}};
  for (auto& c : uints) {
    errno = 0;
    char* end;
    EXPECT_EQ(to_ulong(c.text, &end, 0), c.value) << c.text;
    EXPECT_EQ(errno == ERANGE, c.range) << c.text;
    // Base 0 picks hexadecimal from the "0x" prefix, and the digits are consumed to the end even
    // when the value overflows.
    EXPECT_EQ(*end, 0) << c.text;
  }
  EXPECT_DOUBLE_EQ(slot_fn<double (*)(const char*)>(1197)("2.5e1"), 25.0);
  EXPECT_EQ(slot_fn<double (*)(const char*)>(1227), slot_fn<double (*)(const char*)>(1197));
  char* end;
  EXPECT_DOUBLE_EQ(slot_fn<double (*)(const char*, char**)>(1198)("1.5rest", &end), 1.5);
  EXPECT_STREQ(end, "rest");
}

}  // namespace

// The engine's own numbers read with '.' whatever locale the host set.
TEST(Wrappers, CLocaleDoubleIgnoresTheHostLocale) {
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  std::string saved = setlocale(LC_NUMERIC, nullptr);
  // The locale may not be installed. setlocale then returns null and changes nothing, and the
  // check on the host's reading is skipped.
  bool german = setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr;
  char* end = nullptr;
  const char* text = "2.75x";
  double v = parse_double_c_string(text, &end);
  double host = strtod(text, nullptr);
  // Both parses are done by now, so the expectations run under the restored locale.
  setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(v, 2.75);
  EXPECT_EQ(end, text + 4);
  if (german) {
    EXPECT_EQ(host, 2.0);
  }  // the host's reading stops at the '.'
}

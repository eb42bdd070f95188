/*
 * Checks the text helpers against fixed tables of inputs and results, and base64 also against the
 * system's base64 command on random data. Some calls go through slot_fn with a slot number and a
 * function type written out by hand, others use the function's name directly. That written type
 * has to match the helper's real signature, since the call is made through it. Results that may
 * hold NUL bytes are compared as std::string with their length, the others as C strings.
 */
#include "base/runtime/text_helpers.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <string>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "stream_bytes.h"
#include "texts.h"

namespace {

// Output of a shell command (the test's reference tools).
std::string run(const std::string& cmd) {
  // The output is taken before pclose, which closes the pipe and waits for the command to end.
  FILE* p = popen(cmd.c_str(), "r");
  std::string out = read_rest(p);
  pclose(p);
  return out;
}

TEST(Base64, EncodesAndDecodesTheStandardForm) {
  // One string serves all the calls, so a helper that failed to clear earlier contents would show
  // up in the next case.
  d_string* s = new_d_string(1);
  auto encode = slot_fn<const char* (*)(const void*, uint64_t, d_string*)>(838);
  auto decode = slot_fn<void (*)(const char*, int32_t, d_string*)>(839);
  struct {
    // The last plain text starts with a NUL, so its length is given explicitly. Its bytes 00 FF 10
    // split into 0, 15, 60 and 16, the characters A, P, 8 and Q.
    std::string plain, coded;
  } cases[] = {{"abc", "YWJj"}, {"a", "YQ=="}, {"ab", "YWI="}, {"", ""}, {std::string("\0\xff\x10", 3), "AP8Q"}};
  for (auto& c : cases) {
    EXPECT_STREQ(encode(c.plain.data(), c.plain.size(), s), c.coded.c_str());
    EXPECT_EQ(s->len, c.coded.size());
    decode(c.coded.c_str(), -1, s);
    EXPECT_EQ(text_of(s), c.plain);
    EXPECT_EQ(s->buf[s->len], 0);
  }
  struct {
    const char* coded;
    int32_t len;
    // Covers skipped blanks and line breaks, padding with no bytes to take off, a length that
    // stops before trailing text, and groups left incomplete, which give no bytes.
    std::string plain;
  } odd[] = {{"YW I=", -1, "ab"}, {"Y\nW\r\nJj", -1, "abc"}, {"==", -1, ""}, {"=", -1, ""},
             {"YWJjYQ==junk", 8, "abca"}, {"YWJ", -1, ""}, {"!!!!", -1, ""}, {"YWJjY", -1, "abc"}};
  for (auto& c : odd) {
    decode(c.coded, c.len, s);
    EXPECT_EQ(text_of(s), c.plain) << c.coded;
  }
  free_d_string(s);
}

TEST(Base64, RandomBytesMatchCoreutils) {
  // The fixed seed makes each run use the same lengths and bytes, so a failure can be repeated.
  std::mt19937 rng(6);
  d_string* s = new_d_string(1);
  char path[] = "/tmp/rvqb_b64_XXXXXX";
  // mkstemp creates the file and fills in the X's of path, which must therefore be a writable
  // array. The descriptor is not needed, as each round opens the file again by name.
  int fd = mkstemp(path);
  close(fd);
  for (int round = 0; round < 20; round++) {
    std::string bytes(rng() % 300, 0);
    for (char& c : bytes) c = (char)rng();
    FILE* f = fopen(path, "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    // With -w0 the command breaks no lines and adds no line feed at the end, which is the form the
    // encoder writes.
    std::string want = run(std::string("base64 -w0 ") + path);
    EXPECT_EQ(std::string(encode_base64_like(bytes.data(), bytes.size(), s)), want);
    decode_base64(want.c_str(), -1, s);
    EXPECT_EQ(text_of(s), bytes);
  }
  unlink(path);
  free_d_string(s);
}

TEST(Escapes, EscapeAndUnescape) {
  d_string* s = new_d_string(1);
  EXPECT_STREQ(slot_fn<const char* (*)(const char*, d_string*)>(855)("\t\"\xe9\\", s), "\\t\\\"\\xE9\\\\");
  // '~' (0x7E) is the last byte kept as it is and 0x7F the first one above it to be escaped, so
  // both sides of the upper limit are checked.
  EXPECT_STREQ(escape_string("a\nb\rc\fd\x01~\x7f", s), "a\\nb\\rc\\fd\\x01~\\x7F");
  EXPECT_STREQ(escape_n_string("a\0b", 3, s), "a\\x00b");
  auto unescape = slot_fn<const char* (*)(const char*, d_string*)>(854);
  struct {
    const char* in;
    // A std::string, because the case \0 expects a text of one NUL byte, which a C string
    // comparison would take for empty.
    std::string out;
  } cases[] = {{"\\101\\x42\\q", "ABq"},
               {"\\a\\b\\f\\n\\r\\t\\v", "\a\b\f\n\r\t\v"},
               {"\\x4", "\x04"},
               {"\\x4g", "\x04g"},
               {"\\xg", "xg"},
               {"\\0", std::string("\0", 1)},
               {"\\1234", "S4"},
               {"end\\", "end\\"},
               {"\\\\\\\"", "\\\""},
               {"plain", "plain"}};
  for (auto& c : cases) {
    unescape(c.in, s);
    EXPECT_EQ(text_of(s), c.out) << c.in;
  }
  // Escaping then unescaping gives every byte back.
  std::string all;
  // Starts at 1 because escape_string stops at the first NUL.
  for (int i = 1; i < 256; i++) all.push_back((char)i);
  // A second string is needed here: unescape_string resets its output before it reads, and its
  // input is the buffer of s.
  d_string* back = new_d_string(1);
  unescape_string(escape_string(all.c_str(), s), back);
  EXPECT_EQ(text_of(back), all);
  free_d_string(back);
  free_d_string(s);
}

TEST(TextHelpers, FoldsAndDigests) {
  // Filled with 9 so that the checks show both that the first n bytes are cleared before adding
  // and that the bytes after them are left alone.
  uint8_t out[4] = {9, 9, 9, 9};
  slot_fn<void (*)(const char*, uint32_t, uint8_t*)>(1101)("abc", 2, out);
  EXPECT_EQ(out[0], 0xC4);
  EXPECT_EQ(out[1], 0x62);
  EXPECT_EQ(out[2], 9);  // only n bytes are touched
  slot_fn<void (*)(const char*, void*, uint8_t*, uint32_t)>(1102)("", nullptr, out, 4);
  EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
  // With n = 1 both bytes land in out[0]: 0xFF + 0x02 = 0x101, of which 0x01 remains.
  fold_key_string("\xff\x02", 1, out);
  EXPECT_EQ(out[0], 1);  // 8-bit wrap-around

  uint8_t digest[16];
  for (int i = 0; i < 16; i++) digest[i] = (uint8_t)i;
  char* hex = slot_fn<char* (*)(const uint8_t*)>(1150)(digest);
  EXPECT_STREQ(hex, "000102030405060708090a0b0c0d0e0f");
  free_mem(hex);
  // The first digest has only digits in its high halves; 0xAB shows that the high half comes first
  // and that letters are lower case.
  digest[0] = 0xAB;
  hex = digest_to_hex(digest);
  EXPECT_EQ(std::string(hex, 2), "ab");
  free_mem(hex);
}

TEST(TextHelpers, Comparisons) {
  auto nocase = slot_fn<int32_t (*)(const char*, const char*)>(1097);
  auto nocase_n = slot_fn<int32_t (*)(const char*, const char*, uint64_t)>(1098);
  EXPECT_EQ(nocase("HeLLo", "hello"), 0);
  EXPECT_EQ(nocase("abc", "ABD"), 'c' - 'd');
  // The shorter text ends first, so its NUL is compared with 'c' and the result is 0 - 'c'.
  EXPECT_EQ(nocase("ab", "abc"), -'c');
  EXPECT_EQ(nocase("[", "a"), '[' - 'a');  // '[' follows 'Z' but is not folded
  EXPECT_NE(nocase("\xc9", "\xe9"), 0);    // bytes above 0x7F compare as they are
  EXPECT_EQ(nocase_n("abcX", "ABCy", 3), 0);
  EXPECT_EQ(nocase_n("abcX", "ABCy", 4), 'x' - 'y');
  EXPECT_EQ(nocase_n("ab", "AB", 10), 0);
  // 0xFF - 0x01 as unsigned bytes; with signed char the result would be negative.
  EXPECT_EQ(compare_bytes_string("a\xff", "a\x01"), 0xfe);
  EXPECT_EQ(compare_bytes_string("same", "same"), 0);

  // The last two arguments are the indexes of the final bytes, so 1 and 2 cover the whole of "ab"
  // and "xab".
  EXPECT_EQ(compare_reverse_string("ab", "xab", 1, 2), -1);
  EXPECT_EQ(compare_reverse_string("xab", "ab", 2, 1), 1);
  EXPECT_EQ(compare_reverse_string("ab", "ab", 1, 1), 0);
  EXPECT_EQ(compare_reverse_string("ac", "ab", 1, 1), 'c' - 'b');
  EXPECT_EQ(compare_reverse_string("zab", "yab", 2, 2), 'z' - 'y');
  EXPECT_EQ(compare_reverse_string("abXX", "ab", 1, 1), 0);  // only the given ranges count

  struct {
    uint32_t n, prime;
  } primes[] = {{0, 11}, {10, 11}, {11, 19}, {12, 19}, {76916460, 76916461}, {76916461, 76916461},
                {100000000, 76916461}, {4294967295u, 76916461}};
  for (auto& p : primes) EXPECT_EQ(next_prime_size(p.n), p.prime) << p.n;

  // Tests for non-zero and not for 1, which is all the header promises.
  EXPECT_NE(is_nan_double(NAN), 0);
  EXPECT_EQ(is_nan_double(1.0), 0);
  EXPECT_NE(is_finite_double(1.0), 0);
  EXPECT_EQ(is_finite_double(INFINITY), 0);
}

TEST(TextHelpers, Tokenizers) {
  // An array and not a pointer to a literal, because the tokenizers write NULs into the text.
  char a[] = "a,,b";
  char* pos = a;
  auto split = slot_fn<char* (*)(char**, const char*)>(856);
  EXPECT_STREQ(split(&pos, ","), "a");
  EXPECT_STREQ(split(&pos, ","), "");
  EXPECT_STREQ(split(&pos, ","), "b");
  EXPECT_EQ(pos, nullptr);
  EXPECT_EQ(split(&pos, ","), nullptr);

  char b[] = ",,a,,b";
  auto token = slot_fn<char* (*)(char*, const char*, char**)>(1191);
  char* save = nullptr;
  EXPECT_STREQ(token(b, ",", &save), "a");
  EXPECT_STREQ(token(nullptr, ",", &save), "b");
  EXPECT_EQ(save, nullptr);
  EXPECT_EQ(token(nullptr, ",", &save), nullptr);
  // After "x" the saved position points at the empty rest of the text, so it takes the next call
  // to find that no token is left and set it to null.
  char c[] = "x;";
  EXPECT_STREQ(token(c, ";", &save), "x");
  EXPECT_EQ(token(nullptr, ";", &save), nullptr);
  EXPECT_EQ(save, nullptr);
  char d[] = ";;";
  EXPECT_EQ(token(d, ";", &save), nullptr);
}

}  // namespace

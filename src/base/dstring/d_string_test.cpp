#include "base/dstring/d_string.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string_grow.h"
#include "base/dstring/d_string_io.h"
#include "test_support.h"
#include "texts.h"

namespace {

int64_t estimate(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int64_t e = estimate_printf_d_string(format, args);
  va_end(args);
  return e;
}

// The estimate against the general scan, on the same arguments.
::testing::AssertionResult same_estimate(const char* format, ...) {
  va_list args, copy;
  va_start(args, format);
  va_copy(copy, args);
  int64_t e = estimate_printf_d_string(format, args);
  int64_t g = dstring_detail::general_estimate(format, copy);
  va_end(copy);
  va_end(args);
  if (e == g) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << format << ": " << e << " against " << g;
}

}  // namespace

// The scenario a host runs first: format a message, report it located, check a condition.
TEST(DStringEntry, FormatsReportsAndChecksThroughSlots) {
  capture_errors errors;
  slot_fn<void (*)(error_handler_fn)>(294)(capture_errors::handler);

  auto new_printf = slot_fn<d_string* (*)(const char*, ...)>(262);
  d_string* s = new_printf("%s=%d\n", "abc", 7);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(text_of(s), "abc=7\n");
  EXPECT_EQ(s->len, 6u);
  EXPECT_EQ(s->capacity, 101u);

  counting_hooks::install();  // through the slot
  d_string* message = new_printf("%s=%d\n", "abc", 7);
  auto located = slot_fn<int32_t (*)(uint32_t, const char*, int32_t, const char*, d_string*)>(296);
  EXPECT_EQ(located(0, "src/some/path.cpp", 12, "some_operation", message), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "abc=7");
  EXPECT_EQ(counting_hooks::frees, counting_hooks::allocs);  // the message is gone

  auto check = slot_fn<int32_t (*)(int32_t, const char*, const char*, int32_t)>(1103);
  errors.clear();
  uint64_t allocs_before = counting_hooks::allocs;
  EXPECT_EQ(check(1, "handle != NULL", "x.cpp", 3), 0);
  EXPECT_EQ(counting_hooks::allocs, allocs_before);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(check(0, "handle != NULL", "x.cpp", 3), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 1u);
  EXPECT_EQ(errors[0].second, "Condition failed: handle != NULL");
  EXPECT_EQ(counting_hooks::frees, counting_hooks::allocs);
  slot_fn<int32_t (*)(void)>(830)();

  // The remaining string operations as a host reaches them.
  slot_fn<void (*)(d_string*, const char*)>(228)(s, "  Hello  ");
  slot_fn<void (*)(d_string*)>(225)(s);
  EXPECT_EQ(text_of(s), "Hello");
  slot_fn<void (*)(d_string*, int32_t)>(246)(s, -12);
  slot_fn<void (*)(d_string*, uint32_t)>(249)(s, 4000000000u);
  slot_fn<char* (*)(d_string*, const char*)>(226)(s, "!");
  EXPECT_EQ(text_of(s), "Hello-124000000000!");
  EXPECT_EQ(slot_fn<int32_t (*)(d_string*, const char*, const char*)>(253)(s, "l", "L"), 2);
  EXPECT_EQ(slot_fn<uint64_t (*)(d_string*, char, char)>(234)(s, '0', 'o'), 9u);
  EXPECT_EQ(text_of(s), "HeLLo-124ooooooooo!");
  EXPECT_EQ(slot_fn<int32_t (*)(d_string*, const char*, uint64_t, uint64_t)>(258)(s, "hello", 1, 3), 1);
  EXPECT_EQ(text_of(s), "ell");
  EXPECT_EQ(slot_fn<uint64_t (*)(void*)>(222)(s), 3u);
  EXPECT_EQ(slot_fn<int32_t (*)(d_string*, const char*, ...)>(242)(s, "[%03d]", 5), 5);
  EXPECT_EQ(text_of(s), "ell[005]");
  EXPECT_EQ(slot_fn<char* (*)(void*)>(219)(s), s->buf);
  EXPECT_EQ(s->len, 0u);
  slot_fn<void (*)(d_string*)>(220)(s);
  d_string* fresh = slot_fn<d_string* (*)(uint64_t)>(265)(0);
  EXPECT_EQ(fresh->capacity, 1u);
  slot_fn<void (*)(void*)>(224)(fresh);
  slot_fn<void (*)(d_string*)>(220)(fresh);
}

// Each growth rule with the numbers it must give.
TEST(DStringGrowth, RulesGiveTheirCapacities) {
  d_string* s = new_d_string(0);
  EXPECT_EQ(s->capacity, 1u);
  EXPECT_EQ(s->len, 0u);
  EXPECT_EQ(append_char_d_string(s, 'a'), 1u);
  EXPECT_EQ(s->capacity, 2u);  // doubling
  free_d_string(s);

  // double plus 1004: the length before the set counts, although the result holds 10 bytes.
  s = new_d_string(99);
  s->len = 1000;
  set_bytes_d_string(s, "0123456789", 10);
  EXPECT_EQ(s->capacity, 3024u);
  EXPECT_EQ(text_of(s), "0123456789");
  free_d_string(s);

  s = new_d_string(0);
  append_fast_d_string(s, "0123456789");
  EXPECT_EQ(s->capacity, 1014u);  // four thirds
  // With room left nothing grows: an append that exactly fills the buffer, then
  // one that does not fit by a byte.
  s->len = 1000;
  append_fast_d_string(s, "abcdefghijklm");
  EXPECT_EQ(s->capacity, 1014u);
  EXPECT_EQ(s->len, 1013u);
  EXPECT_EQ(std::string(s->buf + 1000, 14), std::string("abcdefghijklm\0", 14));
  s->len = 1000;
  append_fast_d_string(s, "abcdefghijklmn");
  EXPECT_EQ(s->capacity, 4u * 1015 / 3 + 1000);
  EXPECT_EQ(s->len, 1014u);
  EXPECT_EQ(std::string(s->buf + 1000, 15), std::string("abcdefghijklmn\0", 15));
  free_d_string(s);

  // A length stored past the buffer: the append grows before it writes there.
  s = new_d_string(9);
  s->len = 20;
  append_fast_d_string(s, "ab");
  EXPECT_EQ(s->capacity, 4u * 23 / 3 + 1000);
  EXPECT_EQ(s->len, 22u);
  EXPECT_EQ(std::string(s->buf + 20, 3), std::string("ab\0", 3));
  free_d_string(s);

  // Appending at the text end: double plus 1004 once the text and two more bytes
  // no longer fit; exactly fitting grows nothing.
  s = new_d_string(11);
  append_d_string(s, "0123456789");
  EXPECT_EQ(s->capacity, 12u);
  append_d_string(s, "a");
  EXPECT_EQ(s->capacity, 2u * 11 + 1004);
  EXPECT_EQ(text_of(s), "0123456789a");
  free_d_string(s);

  s = new_d_string(9);
  put_char_d_string(s, 20, 'z');
  EXPECT_EQ(s->capacity, 30u);  // to position, loose
  EXPECT_EQ(s->len, 20u);
  EXPECT_EQ(s->buf[20], 'z');
  free_d_string(s);

  s = new_d_string(9);
  set_char_d_string(s, 25, 'q');
  EXPECT_EQ(s->capacity, 26u);  // to position: max(20, 26)
  set_char_d_string(s, 26, 'r');
  EXPECT_EQ(s->capacity, 52u);
  free_d_string(s);

  s = new_d_string(0);
  append_item_d_string(s, "a");
  EXPECT_EQ(s->capacity, 1003u);  // plus 1002
  append_item_d_string(s, "bc");
  EXPECT_EQ(s->len, 4u);
  EXPECT_EQ(std::string(s->buf, 5), std::string("a\0bc\0", 5));
  free_d_string(s);

  s = new_d_string(9);
  EXPECT_EQ(reserve_slack_d_string(s, 11), 1);
  EXPECT_EQ(s->capacity, 1011u);
  EXPECT_EQ(reserve_factor_d_string(s, 1100, 1.5f), 1);
  EXPECT_EQ(s->capacity, 1516u);
  EXPECT_EQ(reserve_factor_d_string(s, 5000, 1.5f), 1);
  EXPECT_EQ(s->capacity, 5000u);
  EXPECT_EQ(reserve_d_string(s, 100), 1);
  EXPECT_EQ(s->capacity, 5000u);
  free_d_string(s);

  s = new_d_string(3);
  set_n_reset_d_string(s, "abc", 3);
  EXPECT_EQ(s->capacity, 1005u);  // plus 1002 after the reset: n + 1002
  write_at_d_string(s, 2000, "xy", 2);
  EXPECT_EQ(s->capacity, 2003u);
  EXPECT_EQ(s->len, 3u);
  free_d_string(s);
}

// Large growths take a faster way to their new pages; the old bytes must
// still move along and every new byte be zero, also where the allocator hands
// back memory an earlier block left dirty.
TEST(DStringGrowth, LargeGrowthKeepsOldBytesAndZeroesTheRest) {
  for (uint64_t start : {0ull, 100ull, 4095ull, 300000ull}) {
    for (uint64_t extra : {256ull * 1024 - 1, 256ull * 1024 + 4097, 3ull << 20}) {
      void* dirty = alloc_mem(8u << 20);
      ASSERT_NE(dirty, nullptr);
      memset(dirty, 0xAB, 8u << 20);
      free_mem(dirty);
      d_string* s = new_d_string(start);
      uint64_t old_capacity = s->capacity;
      memset(s->buf, 'x', old_capacity);
      ASSERT_EQ(reserve_d_string(s, old_capacity + extra), 1);
      ASSERT_GE(s->capacity, old_capacity + extra);
      EXPECT_EQ(std::string(s->buf, old_capacity), std::string(old_capacity, 'x')) << start << " " << extra;
      uint64_t nonzero = 0;
      for (uint64_t i = old_capacity; i < s->capacity; i++) nonzero += s->buf[i] != 0;
      EXPECT_EQ(nonzero, 0u) << start << " " << extra;
      free_d_string(s);
    }
  }
}

TEST(DStringGrowth, ResetShrinksOnlyLongHeapTexts) {
  for (uint64_t len : {999999ull, 1000000ull}) {
    d_string* s = new_d_string(len + 10);
    memset(s->buf, 'x', len);
    s->len = len;
    reset_d_string(s);
    EXPECT_EQ(s->len, 0u);
    EXPECT_EQ(s->buf[0], 0);
    EXPECT_EQ(s->capacity, len == 999999 ? len + 11 : 1u) << len;
    free_d_string(s);
  }
  plmr* r = new_plmr(1000);
  d_string* s = new_pool_d_string(5000001, r);
  char* buf = s->buf;
  s->len = 5000000;
  reset_d_string(s);
  EXPECT_EQ(s->buf, buf);
  EXPECT_EQ(s->capacity, 5000001u);
  free_plmr(r);
}

TEST(DStringText, SetAndAppendWriteAtTheRightEnd) {
  d_string* s = new_d_string(4);
  EXPECT_EQ(std::string(set_n_d_string(s, "ab", 5), 6), std::string("ab\0\0\0\0", 6));
  EXPECT_EQ(s->len, 5u);

  // A NUL inside the text: the plain appends write at the text end, the fast ones at the length.
  set_d_string(s, "abcde");
  s->buf[2] = 0;
  append_d_string(s, "XY");
  EXPECT_EQ(s->len, 4u);
  EXPECT_STREQ(s->buf, "abXY");
  s->buf[1] = 0;
  append_n_d_string(s, "pqr", 5);
  EXPECT_EQ(s->len, 6u);
  EXPECT_EQ(std::string(s->buf, 7), std::string("apqr\0\0\0", 7));
  append_fast_d_string(s, "Z");
  EXPECT_EQ(s->len, 7u);
  EXPECT_EQ(s->buf[6], 'Z');
  append_n_padded_d_string(s, "long", 2);
  append_bytes_d_string(s, "\0b", 2);
  EXPECT_EQ(s->len, 11u);
  EXPECT_EQ(std::string(s->buf + 6, 6), std::string("Zlo\0b\0", 6));
  append_int_fast_d_string(s, -5);
  append_uint_fast_d_string(s, 7);
  EXPECT_EQ(std::string(s->buf + 11, 4), std::string("-57\0", 4));
  free_d_string(s);

  d_string* item = new_d_string(0);
  append_item_d_string(item, "");
  EXPECT_EQ(item->len, 0u);
  append_item_d_string(item, "x");
  EXPECT_EQ(item->len, 1u);
  EXPECT_STREQ(item->buf, "x");
  free_d_string(item);

  d_string* own = new_copy_d_string("0123456789");
  set_n_reset_d_string(own, own->buf + 4, 3);
  EXPECT_EQ(text_of(own), "456");
  free_d_string(own);

  d_string* copy = new_copy_d_string("copy");
  EXPECT_EQ(copy->capacity, 5u);
  EXPECT_EQ(text_of(copy), "copy");
  // Appending a string to itself: the source moves with the buffer when it grows.
  append_d_string(copy, copy->buf);
  EXPECT_EQ(text_of(copy), "copycopy");
  append_fast_d_string(copy, copy->buf + 4);
  EXPECT_EQ(text_of(copy), "copycopycopy");
  free_d_string(copy);
}

TEST(DStringBytes, SetCharGetCharAndFrozenStrings) {
  d_string* s = new_copy_d_string("abc");
  EXPECT_NE(set_char_d_string(s, 3, 'd'), nullptr);
  EXPECT_EQ(s->len, 3u);  // the position itself, not position + 1
  set_char_d_string(s, 4, 0);
  EXPECT_EQ(s->len, 4u);
  EXPECT_EQ(get_char_d_string(s, 3), 'd');
  EXPECT_EQ(get_char_d_string(s, s->capacity - 1), 0);
  EXPECT_EQ(get_char_d_string(s, s->capacity), 0);
  s->may_grow = 0;
  EXPECT_EQ(set_char_d_string(s, 0, 'Z'), nullptr);
  EXPECT_EQ(s->buf[0], 'a');
  put_char_d_string(s, 0, 'P');  // ignores may_grow
  EXPECT_EQ(s->buf[0], 'P');
  set_reversed_d_string(s, "xyz");
  EXPECT_EQ(s->buf[0], 'P');
  s->may_grow = 1;
  set_reversed_d_string(s, "xy");
  EXPECT_EQ(s->len, 4u);  // no reset: max(old length, n)
  EXPECT_EQ(std::string(s->buf, 3), std::string("yx\0", 3));
  set_reversed_n_d_string(s, "12345", 5);
  EXPECT_EQ(text_of(s), "54321");
  set_reversed_d_string(s, s->buf);  // its own text
  EXPECT_EQ(text_of(s), "12345");
  set_len_d_string(s, 2);
  EXPECT_EQ(s->len, 2u);
  clear_d_string(s);
  EXPECT_EQ(s->len, 0u);
  EXPECT_EQ(s->buf[4], 0);
  free_d_string(s);
}

TEST(DStringFormat, EstimateFollowsTheDirectiveTable) {
  EXPECT_EQ(estimate("%s=%d\n", "abc", 7), 38);
  EXPECT_EQ(estimate("%s=%d\n", (const char*)nullptr, 7), 51);
  EXPECT_EQ(estimate("%lld", 1ll), 65);
  EXPECT_EQ(estimate("%ld", 1l), 33);
  EXPECT_EQ(estimate("%5.2f", 1.0), 40);
  EXPECT_EQ(estimate("%%"), 2);
  EXPECT_EQ(estimate("%*d", 9, 1), 42);
  EXPECT_EQ(estimate("%*d", -9, 1), 24);
  EXPECT_EQ(estimate("ab%"), 3);
  // A double before a text: the text is still the one measured.
  EXPECT_EQ(estimate("%f%s", 1.5, "abcdef"), 39);
  // A letter outside the table keeps the directive open; the estimate never reads a
  // number as a text.
  EXPECT_EQ(estimate("%G %d %s", 1.0, 2, "abc"), 1 + 1 + 1 + 1 + 16);
}

TEST(DStringFormat, ReservesByTheEstimate) {
  char fmt[120];
  memset(fmt, 'a', 99);
  fmt[99] = 0;
  d_string* s = new_printf_d_string("%s", fmt);  // estimate 1 + 99 = 100
  EXPECT_EQ(s->capacity, 1102u);
  EXPECT_EQ(s->len, 99u);
  fmt[98] = 0;
  set_printf_d_string(s, "%s", fmt);
  free_d_string(s);
  s = new_printf_d_string("%s", fmt);  // estimate 99
  EXPECT_EQ(s->capacity, 101u);
  free_d_string(s);

  for (uint64_t cap : {40ull, 50ull}) {
    d_string* t = new_d_string(cap - 1);
    append_fast_d_string(t, "0123456789");
    ASSERT_EQ(t->capacity, cap);
    EXPECT_EQ(append_printf_d_string(t, "%s=%d\n", "abc", 7), 6);
    EXPECT_EQ(t->capacity, cap == 40 ? 1100u : 50u);
    EXPECT_EQ(text_of(t), "0123456789abc=7\n");
    free_d_string(t);
  }
}

TEST(DStringFormat, OutputBeyondTheEstimateIsFormattedInFull) {
  d_string* s = new_d_string(0);
  int32_t n = append_printf_d_string(s, "%f", 1e300);
  EXPECT_EQ(n, 308);
  EXPECT_EQ(s->len, 308u);
  EXPECT_EQ(strlen(s->buf), 308u);
  EXPECT_EQ(std::string(s->buf + 300, 8), "0.000000");
  std::string big(3000, 'q');
  append_printf_d_string(s, "%a|%.*s|%G", 1.0, 2000, big.c_str(), 2.0);
  EXPECT_EQ(s->len, 308u + strlen("0x1p+0|") + 2000 + 2);
  EXPECT_EQ(std::string(s->buf + s->len - 2, 2), "|2");
  set_printf_d_string(s, "%*d", -5, 1);
  EXPECT_EQ(text_of(s), "1    ");
  free_d_string(s);
}

// The one-pass estimate fetches arguments as it meets them; on every format it
// must give what the general scan gives, including where it hands over to it.
TEST(DStringFormat, OnePassEstimateAgreesWithTheGeneralScan) {
  int count = 0;
  EXPECT_TRUE(same_estimate("%s=%d\n", "key", 5));
  EXPECT_TRUE(same_estimate("%-08.3s|%+5d|% x|%#o|%X|%u|%i", "abcdef", 1, 2, 3u, 4u, 5u, 6));
  EXPECT_TRUE(same_estimate("%010.005d|%.0d|%00.0s", 3, 4, "zz"));
  EXPECT_TRUE(same_estimate("%lld %llu %ld %lu %hd %hhu %jd %zu %td %qd %lllu", 1ll, 2ull, 3l, 4ul, 5, 6, (intmax_t)7,
                            (size_t)8, (ptrdiff_t)9, 10ll, 11ul));
  EXPECT_TRUE(same_estimate("%lf %Lf %e %E %g %Lg %lle", 1.0, (long double)2, 3.0, 4.0, 5.0, (long double)6, 7.0));
  EXPECT_TRUE(same_estimate("%*.*s|%-*d|%.*s", 5, 2, "abc", -7, 1, -3, "xyz"));
  EXPECT_TRUE(same_estimate("%c%lc%ls%s%hs", 'a', (wint_t)'b', L"w", (const char*)nullptr, "h"));
  EXPECT_TRUE(same_estimate("%p %n|%'d|%Id", (void*)&count, &count, 1234567, 8));
  EXPECT_TRUE(same_estimate("%4294967301d|%.2147483648s", 1, "a"));
  // Formats the general scan handles alone.
  EXPECT_TRUE(same_estimate("%5%|%d", 1));
  EXPECT_TRUE(same_estimate("ab%5"));
  EXPECT_TRUE(same_estimate("%"));
  EXPECT_TRUE(same_estimate("%2$s %1$s", "a", "bc"));
  EXPECT_TRUE(same_estimate("%F %G %a %s", 1.0, 2.0, 3.0, "abc"));
  EXPECT_TRUE(same_estimate("%S %C %d %m %D %O %U %s", L"w", (wint_t)'c', 4, 5, 6, 7, "abc"));
  EXPECT_TRUE(same_estimate("%*5d %s", 3, 4, "abc"));
  // Past the 64 arguments the general scan fetches, a text is no longer measured.
#define EIGHT "%d%d%d%d%d%d%d%d"
#define EIGHT_ARGS 1, 2, 3, 4, 5, 6, 7, 8
  const char* many = EIGHT EIGHT EIGHT EIGHT EIGHT EIGHT EIGHT EIGHT "%s";
  EXPECT_TRUE(same_estimate(many, EIGHT_ARGS, EIGHT_ARGS, EIGHT_ARGS, EIGHT_ARGS, EIGHT_ARGS, EIGHT_ARGS,
                            EIGHT_ARGS, EIGHT_ARGS, "abcdef"));
  EXPECT_EQ(estimate(many, EIGHT_ARGS, EIGHT_ARGS, EIGHT_ARGS, EIGHT_ARGS, EIGHT_ARGS, EIGHT_ARGS, EIGHT_ARGS,
                     EIGHT_ARGS, "abcdef"),
            1 + 64 * 32 + 16);
#undef EIGHT
#undef EIGHT_ARGS
}

// Output that lands exactly in the spare room is kept in one call; one byte
// more grows the string by the append rule with the real size.
TEST(DStringFormat, OutputFillingTheSpareRoomExactly) {
  struct {
    const char* format;
    uint64_t capacity, grown;
  } cases[] = {
      // "%*d" with -40: estimate -7, 40 bytes of output; at length 10 nothing is reserved.
      {"%*d", 51, 51},
      {"%*d", 50, 2 * (10 + 40) + 1004},
      // "%a" stays open in the directive table: estimate 1, output "0x1p+0".
      {"%a", 17, 17},
      {"%a", 16, 2 * (10 + 6) + 1004},
  };
  for (auto& c : cases) {
    d_string* s = new_d_string(c.capacity - 1);
    append_fast_d_string(s, "0123456789");
    int32_t n = c.format[1] == '*' ? append_printf_d_string(s, c.format, -40, 1) : append_printf_d_string(s, c.format, 1.0);
    std::string out = c.format[1] == '*' ? "1" + std::string(39, ' ') : "0x1p+0";
    EXPECT_EQ(n, (int32_t)out.size()) << c.format << " " << c.capacity;
    EXPECT_EQ(text_of(s), "0123456789" + out) << c.format << " " << c.capacity;
    EXPECT_EQ(s->buf[s->len], 0);
    EXPECT_EQ(s->capacity, c.grown) << c.format << " " << c.capacity;
    free_d_string(s);
  }
}

TEST(DStringFormat, NumbersUseTheCLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  const char* found = nullptr;
  for (const char* n : names)
    if (setlocale(LC_ALL, n)) {
      found = n;
      break;
    }
  if (!found) GTEST_SKIP() << "no decimal-comma locale installed";
  d_string* s = new_printf_d_string("%.1f", 2.5);
  setlocale(LC_ALL, "C");
  EXPECT_EQ(text_of(s), "2.5");
  free_d_string(s);
}

// Only formats whose output no locale can change skip the switch to the C locale.
TEST(DStringFormat, GroupingAndDecimalsFollowTheCLocale) {
  if (!setlocale(LC_ALL, "de_DE.UTF-8") && !setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no locale with digit grouping installed";
  d_string* grouped = new_printf_d_string("%'d|%d|%s", 1234567, 1234567, "a,b");
  d_string* decimals = new_printf_d_string("%.2e|%x", 1.5, 255u);
  setlocale(LC_ALL, "C");
  EXPECT_EQ(text_of(grouped), "1234567|1234567|a,b");
  EXPECT_EQ(text_of(decimals), "1.50e+00|ff");
  free_d_string(grouped);
  free_d_string(decimals);
}

TEST(DStringEdit, SubstringTrimLowerReplace) {
  d_string* s = new_d_string(0);
  struct {
    uint64_t first, last;
    int32_t result;
    const char* text;
  } subs[] = {{1, 3, 1, "ell"}, {3, 1, 1, ""}, {2, 5, 0, "before"}, {5, 5, 0, "before"}, {0, 4, 1, "hello"}};
  for (auto& c : subs) {
    set_d_string(s, "before");
    EXPECT_EQ(substring_d_string(s, "hello", c.first, c.last), c.result);
    EXPECT_EQ(text_of(s), c.text) << c.first << ".." << c.last;
  }
  set_d_string(s, "abcdef");
  EXPECT_EQ(substring_d_string(s, s->buf, 2, 4), 1);  // its own text
  EXPECT_EQ(text_of(s), "cde");

  struct {
    const char* in;
    const char* out;
  } trims[] = {{"  a b  ", "a b"}, {"   ", ""}, {"a", "a"}, {"\t\r\n\v\fx\xA0", "x\xA0"}, {"", ""}};
  for (auto& c : trims) {
    set_d_string(s, c.in);
    trim_d_string(s);
    EXPECT_EQ(text_of(s), c.out);
    EXPECT_EQ(s->buf[s->len], 0);
  }

  set_d_string(s, "MiXeD 123 \xC4");
  lower_d_string(s);
  EXPECT_EQ(text_of(s), "mixed 123 \xC4");

  struct {
    const char *in, *pattern, *replacement;
    int32_t count;
    const char* out;
  } reps[] = {
      {"aaa", "aa", "b", 1, "ba"},
      {"abc", "x", "y", 0, "abc"},
      {"a.b.c", ".", "::", 2, "a::b::c"},
      {"abab", "ab", "", 2, ""},
      {"abc", "", "z", 0, "abc"},
      {"xyz", "xyz", "a much longer replacement than the text", 1, "a much longer replacement than the text"},
  };
  for (auto& c : reps) {
    set_d_string(s, c.in);
    EXPECT_EQ(replace_all_d_string(s, c.pattern, c.replacement), c.count) << c.in;
    EXPECT_EQ(text_of(s), c.out) << c.in;
  }
  free_d_string(s);
}

TEST(DStringRegion, PoolStringsLiveInTheirRegion) {
  plmr* r = new_plmr(100);
  d_string* s = new_pool_d_string(50, r);
  EXPECT_EQ(s->capacity, 50u);
  EXPECT_EQ(s->region, r);
  d_string* h = new_pool_d_string(50, nullptr);
  EXPECT_EQ(h->capacity, 51u);
  free_d_string(h);

  {
    counting_hooks_scope hooks;
    for (int i = 0; i < 60; i++) append_char_d_string(s, 'a');  // grows in the region
    EXPECT_EQ(s->capacity, 100u);
    free_d_string(s);
  }
  EXPECT_EQ(counting_hooks::frees, 0u);
  EXPECT_EQ(s->len, 60u);  // still readable: the region holds it

  // A region string never reaches 2^32 bytes: refused, reported, nothing written.
  capture_errors errors;
  EXPECT_EQ(new_pool_d_string(1ull << 32, r), nullptr);
  EXPECT_EQ(reserve_d_string(s, 1ull << 32), 0);
  EXPECT_EQ(s->capacity, 100u);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("Unable to allocate plmr memory.")));
  free_plmr(r);
}

// A memory handler that returns, with hooks that give nothing: growth fails cleanly.
TEST(DStringFailure, NoBufferLeavesTheStringUnchanged) {
  capture_errors errors;
  set_error_handler_mem(capture_errors::handler);
  d_string* s = new_copy_d_string("abc");
  char* buf = s->buf;
  {
    counting_hooks_scope failing(true);
    EXPECT_EQ(reserve_d_string(s, 100), 0);
    put_char_d_string(s, 50, 'z');
    append_fast_d_string(s, "more text");
    append_d_string(s, "more text");
    EXPECT_EQ(append_printf_d_string(s, "%s", "a long enough text to need room"), 0);
    EXPECT_EQ(set_char_d_string(s, 10, 'x'), nullptr);
    EXPECT_EQ(new_d_string(5), nullptr);
  }
  set_error_handler_mem(abort_on_error_mem);
  EXPECT_EQ(s->buf, buf);
  EXPECT_EQ(s->capacity, 4u);
  EXPECT_EQ(text_of(s), "abc");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].first, 2u);
  free_d_string(s);
}

namespace {

std::string stored_form(const d_string* s) {
  FILE* f = tmpfile();
  write_d_string(f, s);
  std::string bytes((size_t)ftell(f), '\0');
  rewind(f);
  EXPECT_EQ(fread(&bytes[0], 1, bytes.size(), f), bytes.size());
  fclose(f);
  return bytes;
}

d_string* read_form(const std::string& bytes) {
  FILE* f = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  d_string* s = read_d_string(f);
  fclose(f);
  return s;
}

}  // namespace

// A string read back keeps its stored capacity: saving it again gives the same
// bytes, however often it goes round (it grew by a byte a round once).
TEST(DStringStream, ReadThenWriteGivesTheSameBytes) {
  capture_errors errors;
  struct row {
    uint64_t size;
    const char* text;
  };
  for (const row& r : {row{0, ""}, row{4, "abcd"}, row{40, "a longer text"}}) {
    d_string* s = new_d_string(r.size);
    set_d_string(s, r.text);
    const std::string first = stored_form(s);
    free_d_string(s);
    std::string last = first;
    for (int round = 0; round < 3; round++) {
      d_string* again = read_form(last);
      ASSERT_NE(again, nullptr) << r.text;
      EXPECT_STREQ(again->buf, r.text);
      EXPECT_EQ(again->buf[again->capacity], 0) << "a full buffer stays terminated";
      last = stored_form(again);
      free_d_string(again);
    }
    EXPECT_EQ(last, first) << r.text;
  }
  // A string without a buffer (as rebuilt from an image that has none) is stored
  // as capacity 1, which is what reading capacity 0 gives.
  d_string bare{};
  const std::string first = stored_form(&bare);
  d_string* again = read_form(first);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->len, 0u);
  EXPECT_EQ(stored_form(again), first);
  free_d_string(again);
  EXPECT_TRUE(errors.empty());
}

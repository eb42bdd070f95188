// Alerts and the comparators of the sort steps.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/rank/ranked_search/hit_compare.h"
#include "search/rank/result_set/qix_alerts.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

TEST(QixAlerts, OneBlockPerNameInOrder) {
  capture_errors errors;
  qix_alerts* a = new_qix_alerts();
  d_string_holder text;
  write_alerts_qix(text.s, a);
  EXPECT_EQ(text.text(), "");
  EXPECT_EQ(add_alert_qix(a, "MAPPING", "big cat"), 1);
  EXPECT_EQ(add_alert_qix(a, "SPELLING", "the cat"), 1);
  // The name came up before, with another name in between. The line must join the MAPPING block
  // and not open a third one.
  EXPECT_EQ(add_alert_qix(a, "MAPPING", "small cat"), 1);
  // Old content in the target must be gone after the write. The comparison below covers the whole
  // text, so appending would fail it.
  set_d_string(text.s, "stale");
  write_alerts_qix(text.s, a);
  EXPECT_EQ(text.text(),
            "ALERT=MAPPING\nbig cat\nsmall cat\nEND_ALERT\n"
            "ALERT=SPELLING\nthe cat\nEND_ALERT\n");
  // Three adds but two names: count goes by blocks, not by lines.
  EXPECT_EQ(a->count, 2u);
  // Many alerts grow the tables past their first rows.
  for (int i = 0; i < 30; i++) add_alert_qix(a, ("N" + std::to_string(i)).c_str(), "v");
  write_alerts_qix(text.s, a);
  EXPECT_NE(text.text().find("ALERT=N29\nv\nEND_ALERT\n"), std::string::npos);
  free_qix_alerts(a, 0);

  // Built by hand from zeroed memory. The record, its array and both blocks are left to
  // free_record_list_qix, which must step over the empty slot between them.
  record_list_qix* h = (record_list_qix*)alloc_zeroed_mem(sizeof(record_list_qix));
  h->records = new_ptr_array(4);
  set_ptr_array(h->records, 0, alloc_mem(8));
  set_ptr_array(h->records, 2, alloc_mem(8));  // slot 1 stays empty
  free_record_list_qix(h);
  EXPECT_TRUE(errors.empty());
}

struct rec3 {
  uint32_t a, b, c;
};
struct rec_uf {
  uint32_t a;
  float f;
};
struct rec_uuf {
  uint32_t a, b;
  float f;
};

TEST(HitCompare, KeysOrdersAndTieBreaks) {
  // Two records in one array: [0] lies at the lower address.
  rec3 r[2];
  // Puts x at the lower address and y at the higher one, which fixes the result for records whose
  // keys are equal.
  auto set = [&](rec3 x, rec3 y) {
    r[0] = x;
    r[1] = y;
  };
  struct uint_case {
    hit_compare_fn f;
    const char* name;
    rec3 x, y;
    int32_t expected;
  } uint_cases[] = {
      {compare_uint_qix, "uint larger", {5, 0, 0}, {3, 0, 0}, 1},
      {compare_uint_qix, "uint tie turned", {5, 0, 0}, {5, 0, 0}, -1},
      {compare_uint_qix, "uint high bit", {0x80000000u, 0, 0}, {1, 0, 0}, 1},
      {compare_uint_reversed_qix, "reversed", {5, 0, 0}, {3, 0, 0}, -1},
      {compare_uint_reversed_qix, "reversed tie", {5, 0, 0}, {5, 0, 0}, 1},
      {compare_uint_pair_qix, "pair second", {1, 2, 0}, {1, 3, 0}, -1},
      {compare_uint_pair_second_reversed_qix, "pair second reversed", {1, 2, 0}, {1, 3, 0}, 1},
      {compare_uint_pair_second_reversed_qix, "pair first decides", {2, 9, 0}, {1, 0, 0}, 1},
      {compare_uint_pair_first_reversed_qix, "pair first reversed", {2, 0, 0}, {1, 0, 0}, -1},
      {compare_uint_pair_first_reversed_qix, "pair then second", {1, 5, 0}, {1, 4, 0}, 1},
      {compare_uint_then_two_uints_reversed_qix, "third reversed", {1, 1, 2}, {1, 1, 3}, 1},
      {compare_uint_then_two_uints_reversed_qix, "all equal", {1, 1, 1}, {1, 1, 1}, 1},
  };
  for (const uint_case& c : uint_cases) {
    set(c.x, c.y);
    EXPECT_EQ(c.f(&r[0], &r[1]), c.expected) << c.name;
    // Swapped arguments must give the opposite sign even for equal keys, since such ties go by
    // address: two records of 5 give -1 under compare_uint_qix one way and 1 the other. A sort
    // would otherwise get contradictory answers.
    EXPECT_EQ(c.f(&r[1], &r[0]), -c.expected) << c.name;
    EXPECT_EQ(c.f(&r[0], &r[0]), 0) << c.name;
  }

  rec_uf uf[2];
  uf[0] = {0, 0.300001f};
  uf[1] = {0, 0.300005f};
  EXPECT_EQ(compare_float_qix(&uf[0], &uf[1]), 1);  // within 1e-5: the lower address
  EXPECT_EQ(compare_float_reversed_qix(&uf[0], &uf[1]), 1);
  float fl[2] = {0.5f, 0.49f};
  EXPECT_EQ(compare_float_qix(&fl[0], &fl[1]), 1);
  EXPECT_EQ(compare_float_reversed_qix(&fl[0], &fl[1]), -1);
  uf[0] = {2, 0.1f};
  uf[1] = {2, 0.2f};
  // The first keys are equal, so 0.1 against 0.2 decides. Both calls give -1 because the reversal
  // covers the uint alone.
  EXPECT_EQ(compare_uint_then_float_qix(&uf[0], &uf[1]), -1);
  EXPECT_EQ(compare_uint_reversed_then_float_qix(&uf[0], &uf[1]), -1);
  // Now the first key decides, 2 against 3. The reversed order gives 1 although the floats alone
  // would give -1.
  uf[1].a = 3;
  EXPECT_EQ(compare_uint_then_float_qix(&uf[0], &uf[1]), -1);
  EXPECT_EQ(compare_uint_reversed_then_float_qix(&uf[0], &uf[1]), 1);
  rec_uuf uuf[2] = {{1, 2, 0.7f}, {1, 2, 0.6f}};
  EXPECT_EQ(compare_two_uints_then_float_qix(&uuf[0], &uuf[1]), 1);
  EXPECT_EQ(compare_uint_then_uint_reversed_then_float_qix(&uuf[0], &uuf[1]), 1);
  // With b at 2 and 3 the middle key decides: -1 ascending, 1 reversed. The earlier results of 1
  // came from the floats, 0.7 over 0.6.
  uuf[1].b = 3;
  EXPECT_EQ(compare_two_uints_then_float_qix(&uuf[0], &uuf[1]), -1);
  EXPECT_EQ(compare_uint_then_uint_reversed_then_float_qix(&uuf[0], &uuf[1]), 1);
}

// Text records: the text, its NUL, then a u32 right after it.
std::vector<uint8_t> text_record(const char* text, uint32_t n) {
  // The + 1 takes in the NUL. The number follows without padding, low byte first: "ab" with 7 is 3
  // text bytes, then 7, 0, 0, 0, so a comparator may meet the number at an odd address.
  std::vector<uint8_t> r(text, text + strlen(text) + 1);
  for (int k = 0; k < 4; k++) r.push_back((uint8_t)(n >> (8 * k)));
  return r;
}

// The "unsigned bytes" row needs 0xE9 to count as 233, above 'z' at 122; read as a signed char it
// would be -23 and sort below.
TEST(HitCompare, TextThenNumber) {
  // Both records in one buffer so their addresses are ordered: first lies lower.
  struct text_case {
    hit_compare_fn f;
    const char* name;
    const char* x;
    uint32_t nx;
    const char* y;
    uint32_t ny;
    int32_t expected;
  } cases[] = {
      {compare_text_qix, "smaller byte", "abc", 0, "abd", 0, -1},
      {compare_text_qix, "prefix", "ab", 0, "abc", 0, -1},
      {compare_text_qix, "unsigned bytes", "\xE9", 0, "z", 0, 1},
      {compare_text_qix, "equal: lower address", "ab", 0, "ab", 0, 1},
      {compare_text_reversed_qix, "negated", "abc", 0, "abd", 0, 1},
      {compare_text_then_uint_qix, "number decides", "ab", 7, "ab", 3, 1},
      {compare_text_then_uint_qix, "text decides", "aa", 7, "ab", 3, -1},
      {compare_text_reversed_then_uint_qix, "text below", "aa", 1, "ab", 9, 1},
      {compare_text_reversed_then_uint_qix, "equal texts, larger number", "ab", 9, "ab", 1, 1},
      {compare_text_reversed_then_uint_qix, "equal texts, smaller number", "ab", 1, "ab", 9, -1},
      {compare_text_reversed_then_uint_qix, "all equal", "ab", 1, "ab", 1, 1},
  };
  for (const text_case& c : cases) {
    std::vector<uint8_t> buf = text_record(c.x, c.nx);
    // Taken before y is appended, this is the offset of the second record: 8 for "abc", from 3
    // letters, the NUL and 4 number bytes.
    size_t second = buf.size();
    std::vector<uint8_t> y = text_record(c.y, c.ny);
    buf.insert(buf.end(), y.begin(), y.end());
    // The pointers are taken only after the insert, which may move the buffer.
    EXPECT_EQ(c.f(buf.data(), buf.data() + second), c.expected) << c.name;
    EXPECT_EQ(c.f(buf.data() + second, buf.data()), -c.expected) << c.name;
  }
}

}  // namespace

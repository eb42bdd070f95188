#include "search/index/records/posting_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "search/index/builder/qix_builder.h"
#include "search/index/vbyte/vbyte.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

std::vector<uint8_t> bytes_of(const d_string* s) { return std::vector<uint8_t>(s->buf, s->buf + s->len); }

// Reads a record forwards (gap, R) and from its end (B) and checks that both
// agree with its length.
void expect_consistent(const std::vector<uint8_t>& r, uint32_t gap) {
  uint32_t g, rest;
  ASSERT_EQ(read_posting_head_qix(r.data(), r.size(), &g, &rest), r.size());
  EXPECT_EQ(g, gap);
  uint32_t b;
  uint32_t t = decode_reverse_vbyte_uint_bounded(&b, r.data() + r.size(), r.size());
  ASSERT_GT(t, 0u);
  EXPECT_EQ(b + t, r.size());
  EXPECT_EQ(rest, r.size() - vbyte_length(g) - vbyte_length(rest));
}

TEST(PostingRecord, EncodesTheTableOfCases) {
  struct row {
    const char* name;
    std::vector<int32_t> positions, paras, hocs;
    uint32_t gap;
    std::vector<uint8_t> expected;  // empty: only checked for consistency
  };
  std::vector<row> rows = {
      {"one term at 5, three units on", {5}, {}, {}, 3, {3, 3, 1, 5, 4}},
      {"positions 2 7 7 as gaps 2 5 0", {2, 7, 7}, {}, {}, 0, {0, 5, 3, 2, 5, 0, 6}},
      {"with para and hoc gaps", {1, 4}, {0, 1}, {0, 0}, 1, {1, 8, 2, 1, 3, 0, 1, 0, 0, 9}},
      {"first unit counts from 0", {0}, {}, {}, 0, {0, 3, 1, 0, 4}},
  };
  // 125 payload bytes and a two-byte gap: the trailer value 128 needs one
  // byte more than the first estimate.
  row crossing{"trailer crosses a code boundary", {}, {}, {}, 200, {}};
  for (int32_t p = 0; p < 124; p++) crossing.positions.push_back(p);
  rows.push_back(crossing);
  d_string_holder out;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const int32_t* paras = r.paras.empty() ? nullptr : r.paras.data();
    const int32_t* hocs = r.hocs.empty() ? nullptr : r.hocs.data();
    uint32_t n = encode_posting_qix(out.s, r.positions.data(), paras, hocs, (uint32_t)r.positions.size(), r.gap);
    ASSERT_EQ(n, out.s->len);
    if (!r.expected.empty()) {
      EXPECT_EQ(bytes_of(out.s), r.expected);
    }
    expect_consistent(bytes_of(out.s), r.gap);
  }
  std::vector<uint8_t> crossed = bytes_of(out.s);
  // gap (2), R = 125 + 2 (1), payload 125, trailer 128 in two bytes.
  EXPECT_EQ(crossed.size(), 2u + 1 + 125 + 2);
  EXPECT_EQ(std::vector<uint8_t>(crossed.begin(), crossed.begin() + 3), (std::vector<uint8_t>{0x80, 200, 127}));
}

// A record's payload put under another gap is the record encoded with that
// gap, also where the longer gap code pushes the trailer across a code
// boundary (payloads of 1 to 140 bytes, gaps of 1 to 5 code bytes).
TEST(PostingRecord, ReframedPayloadEqualsRecordEncodedWithTheNewGap) {
  d_string_holder old_record, reframed, fresh;
  const uint32_t gaps[] = {0, 127, 128, 16383, 16384, 0x1FFFFF, 0x200000, 0x0FFFFFFF, 0x10000000};
  for (uint32_t count = 1; count < 140; count += 3) {
    std::vector<int32_t> positions;
    for (uint32_t i = 0; i < count; i++) positions.push_back((int32_t)i);
    uint32_t n = encode_posting_qix(old_record.s, positions.data(), nullptr, nullptr, count, 5);
    uint32_t g, rest;
    ASSERT_EQ(read_posting_head_qix((const uint8_t*)old_record.s->buf, n, &g, &rest), n);
    uint32_t b;
    uint32_t t = decode_reverse_vbyte_uint_bounded(&b, (const uint8_t*)old_record.s->buf + n, rest);
    const uint8_t* payload = (const uint8_t*)old_record.s->buf + n - rest;
    for (uint32_t gap : gaps) {
      SCOPED_TRACE(count * 1000 + vbyte_length(gap));
      uint32_t m = frame_posting_qix(reframed.s, payload, rest - t, gap);
      ASSERT_EQ(m, reframed.s->len);
      encode_posting_qix(fresh.s, positions.data(), nullptr, nullptr, count, gap);
      EXPECT_EQ(bytes_of(reframed.s), bytes_of(fresh.s));
    }
  }
}

TEST(PostingRecord, OccurrenceTableGivesOneRecordPerSlot) {
  capture_errors errors;
  qix_term_occurrences* t = new_qix_term_occurrences();
  ASSERT_NE(t, nullptr);
  qix_builder* b = new_plain_qix_builder(1000);
  ASSERT_NE(b, nullptr);
  d_string_holder out;
  // Term 40 at 2 and 7, term 9 at 3: slots in first-seen order.
  add_term_qix_term_occurrences(t, 40, 2, 100000000, 100000000);
  add_term_qix_term_occurrences(t, 9, 3, 100000000, 100000000);
  add_term_qix_term_occurrences(t, 40, 7, 100000000, 100000000);
  ASSERT_EQ(t->slot_count, 2u);
  EXPECT_EQ(write_posting_qix(out.s, t, 0, 4, b, nullptr), 6u);
  EXPECT_EQ(bytes_of(out.s), (std::vector<uint8_t>{4, 4, 2, 2, 5, 5}));
  EXPECT_EQ(write_posting_qix(out.s, t, 1, 0, b, nullptr), 5u);
  EXPECT_EQ(bytes_of(out.s), (std::vector<uint8_t>{0, 3, 1, 3, 4}));

  // Cleared, the table starts again from slot 0.
  clear_qix_term_occurrences(t);
  EXPECT_EQ(t->slot_count, 0u);
  add_term_qix_term_occurrences(t, 9, 1, 0, 0);
  add_term_qix_term_occurrences(t, 9, 6, 1, 0);
  b->context_level = 1;
  EXPECT_EQ(write_posting_qix(out.s, t, 0, 2, b, nullptr), 10u);
  EXPECT_EQ(bytes_of(out.s), (std::vector<uint8_t>{2, 8, 2, 1, 5, 0, 1, 0, 0, 9}));

  // A para without its hoc: the unit's record is not written.
  add_term_qix_term_occurrences(t, 9, 8, 2, 100000000);
  EXPECT_EQ(write_posting_qix(out.s, t, 0, 2, b, nullptr), 0u);
  EXPECT_EQ(out.s->len, 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "para and hoc does not match"}));
  free_qix_builder(b, 0);
  free_qix_term_occurrences(t);
}

}  // namespace

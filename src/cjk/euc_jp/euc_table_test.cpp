// The EUC code table: the mapping text, the binary form and its bad inputs,
// and the whole JIS X 0208 set checked against glibc's iconv.
#include "cjk/euc_jp/euc_table.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "stream_bytes.h"
#include "test_support.h"

namespace {

// One mapping line in the layout the reader takes (columns 9-12 and 16-19).
std::string mapping_line(uint32_t jis, uint32_t code) {
  char buf[80];
  snprintf(buf, sizeof buf, "0x%04X\t0x%04X\t0x%04X\t# mapped\n", (jis + 0x8080) & 0xFFFF, jis, code);
  return buf;
}

euc_table* from_text(const std::string& text) {
  FILE* f = stream_with_text(text);
  euc_table* t = read_text_euc_table(f);
  fclose(f);
  return t;
}

std::vector<uint8_t> binary(const euc_table* t) {
  return bytes_written([&](FILE* f) { EXPECT_EQ(write_euc_table(f, t), 0); });
}

// The pairs of one direction, in stored order.
std::vector<std::pair<uint16_t, uint16_t>> pairs(const uint16_t* a) {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (uint32_t i = 0; i < EUC_TABLE_PAIRS; i++) out.emplace_back(a[euc_table_key(i)], a[euc_table_value(i)]);
  return out;
}

TEST(EucTable, MappingTextSortedWithZeroPairsFirst) {
  capture_errors errors;
  // Out of order, a short line that carries nothing, a repeated code point
  // and a repeated JIS code, and the end mark. Pairs of equal keys keep the
  // order of their lines, which here is the reverse of their values' order.
  const std::string text = mapping_line(0x2122, 0x3001) + "short line\n" + mapping_line(0x2123, 0x3000) +
                           mapping_line(0x2121, 0x3000) + mapping_line(0x2124, 0x30A2) +
                           mapping_line(0x2124, 0x3042) + "EOF";
  euc_table* t = from_text(text);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 0u);
  auto e2u = pairs(t->euc_to_unicode), u2e = pairs(t->unicode_to_euc);
  using p = std::pair<uint16_t, uint16_t>;
  const uint32_t zeros = EUC_TABLE_PAIRS - 5;
  for (uint32_t i = 0; i < zeros; i++) {
    ASSERT_EQ(e2u[i], p(0, 0)) << i;
    ASSERT_EQ(u2e[i], p(0, 0)) << i;
  }
  const std::vector<p> euc_order = {{0xA1A1, 0x3000}, {0xA1A2, 0x3001}, {0xA1A3, 0x3000}, {0xA1A4, 0x30A2},
                                    {0xA1A4, 0x3042}};
  const std::vector<p> unicode_order = {{0x3000, 0xA1A3}, {0x3000, 0xA1A1}, {0x3001, 0xA1A2}, {0x3042, 0xA1A4},
                                        {0x30A2, 0xA1A4}};
  EXPECT_EQ(std::vector<p>(e2u.begin() + zeros, e2u.end()), euc_order);
  EXPECT_EQ(std::vector<p>(u2e.begin() + zeros, u2e.end()), unicode_order);
  EXPECT_EQ(t->euc_to_unicode[0] | t->euc_to_unicode[1] | t->unicode_to_euc[0] | t->unicode_to_euc[1], 0);
  EXPECT_TRUE(errors.empty());

  // Binary round trip: read back equal, written again the same bytes.
  std::vector<uint8_t> once = binary(t);
  ASSERT_EQ(once.size(), 8u + 16u * EUC_TABLE_PAIRS);
  EXPECT_EQ(le_word_at(once, 0), EUC_TABLE_TAG);
  EXPECT_EQ(le_word_at(once, 1), 1u);
  euc_table* again = read_from_bytes(once, read_euc_table);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(pairs(again->euc_to_unicode), e2u);
  EXPECT_EQ(pairs(again->unicode_to_euc), u2e);
  EXPECT_EQ(binary(again), once);
  release_euc_table(again);
  release_euc_table(t);
}

TEST(EucTable, TextStopsAtEndMarkOrAfterLastLine) {
  // "EOF" ends the table only as a last line with nothing after it; the reader
  // also stops after 6900 lines.
  euc_table* t = from_text(mapping_line(0x2121, 0x3000) + "EOF");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->euc_to_unicode[euc_table_key(EUC_TABLE_PAIRS - 1)], 0xA1A1);
  release_euc_table(t);
  std::string many;
  for (uint32_t i = 0; i < EUC_TABLE_PAIRS + 5; i++) many += mapping_line(0x2121 + i, 0x4E00 + i);
  t = from_text(many);
  ASSERT_NE(t, nullptr);
  // The last pair kept is line 6900's.
  EXPECT_EQ(t->unicode_to_euc[euc_table_key(EUC_TABLE_PAIRS - 1)], 0x4E00 + EUC_TABLE_PAIRS - 1);
  EXPECT_EQ(t->unicode_to_euc[euc_table_key(0)], 0x4E00);
  release_euc_table(t);
}

TEST(EucTable, ReleaseCountsHolders) {
  euc_table* t = from_text("EOF");
  ASSERT_NE(t, nullptr);
  t->count = 2;
  release_euc_table(t);
  release_euc_table(t);
  EXPECT_EQ(t->count, 0u);
  release_euc_table(t);  // frees: ASan reports a leak otherwise
  release_euc_table(nullptr);
}

TEST(EucTable, MalformedBinaryForms) {
  capture_errors errors;
  euc_table* t = from_text(mapping_line(0x2121, 0x3000) + "EOF");
  ASSERT_NE(t, nullptr);
  const std::vector<uint8_t> good = binary(t);
  release_euc_table(t);
  struct bad_case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;  // null: no message
  };
  std::vector<bad_case> cases = {
      {"empty", {}, "Incorrect type (not an EUC_TABLE)"},
      {"wrong tag", le_words({EUC_TABLE_TAG + 1, 1}), "Incorrect type (not an EUC_TABLE)"},
      {"version 2", le_words({EUC_TABLE_TAG, 2}), nullptr},
      {"no version", le_words({EUC_TABLE_TAG}), nullptr},
      {"no pairs", le_words({EUC_TABLE_TAG, 1}), "Incorrect file type"},
  };
  // Cut inside every field of the first and the last group.
  for (size_t cut : {9ul, 12ul, 16ul, 20ul, good.size() - 13, good.size() - 1})
    cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + cut), "Incorrect file type"});
  for (const bad_case& c : cases) {
    errors.clear();
    EXPECT_EQ(read_from_bytes(c.bytes, read_euc_table), nullptr) << c.name;
    if (c.message) {
      ASSERT_EQ(errors.size(), 1u) << c.name;
      EXPECT_EQ(errors[0].first, 0u) << c.name;
      EXPECT_EQ(errors[0].second, c.message) << c.name;
    } else {
      EXPECT_TRUE(errors.empty()) << c.name;
    }
  }
}

// EUC-JP bytes through iconv into UCS-2 (little-endian); 0 when iconv has no mapping.
uint32_t iconv_one(iconv_t cd, const uint8_t* in, size_t in_n, uint8_t* out, size_t out_n) {
  char* ip = (char*)in;
  char* op = (char*)out;
  size_t il = in_n, ol = out_n;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || il != 0) return 0;
  return (uint32_t)(out_n - ol);
}

TEST(EucTable, JisX0208AgreesWithIconv) {
  iconv_t to_ucs = iconv_open("UCS-2LE", "EUC-JP");
  iconv_t to_euc = iconv_open("EUC-JP", "UCS-2LE");
  ASSERT_NE(to_ucs, (iconv_t)-1);
  ASSERT_NE(to_euc, (iconv_t)-1);
  std::string text;
  std::map<uint16_t, uint16_t> forward;
  for (uint32_t row = 0x21; row <= 0x7E; row++)
    for (uint32_t cell = 0x21; cell <= 0x7E; cell++) {
      const uint8_t euc[2] = {(uint8_t)(row + 0x80), (uint8_t)(cell + 0x80)};
      uint8_t ucs[4];
      if (iconv_one(to_ucs, euc, 2, ucs, sizeof ucs) != 2) continue;
      uint16_t code = (uint16_t)(ucs[0] | ucs[1] << 8);
      forward[(uint16_t)(euc[0] << 8 | euc[1])] = code;
      text += mapping_line(row << 8 | cell, code);
    }
  text += "EOF";
  ASSERT_GT(forward.size(), 6000u);
  ASSERT_LE(forward.size(), EUC_TABLE_PAIRS);
  euc_table* t = from_text(text);
  ASSERT_NE(t, nullptr);
  const uint32_t first = EUC_TABLE_PAIRS - (uint32_t)forward.size();
  uint32_t i = first;
  for (const auto& [euc, code] : forward) {
    ASSERT_EQ(t->euc_to_unicode[euc_table_key(i)], euc) << i;
    ASSERT_EQ(t->euc_to_unicode[euc_table_value(i)], code) << i;
    i++;
  }
  // Every pair of the reverse direction is one iconv gives back.
  uint16_t last = 0;
  for (i = first; i < EUC_TABLE_PAIRS; i++) {
    uint16_t code = t->unicode_to_euc[euc_table_key(i)];
    uint16_t euc = t->unicode_to_euc[euc_table_value(i)];
    ASSERT_GE(code, last);
    last = code;
    const uint8_t ucs[2] = {(uint8_t)code, (uint8_t)(code >> 8)};
    uint8_t back[4];
    ASSERT_EQ(iconv_one(to_euc, ucs, 2, back, sizeof back), 2u) << std::hex << code;
    EXPECT_EQ((uint16_t)(back[0] << 8 | back[1]), euc) << std::hex << code;
  }
  release_euc_table(t);
  iconv_close(to_ucs);
  iconv_close(to_euc);
}

}  // namespace

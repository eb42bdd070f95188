#include "encoding/cjk_maps/cjk_langmap_tab.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstrings/d_ustring.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// value(j, first byte, second byte) for each cell of the five tables.
using cell_fn = std::function<int32_t(uint32_t, uint32_t, uint32_t)>;

std::string file_bytes(const cell_fn& value, uint32_t tag = 239872983, uint32_t version = 1) {
  std::string s = le32_text(tag) + le32_text(version);
  s.reserve(8 + 1310720);
  for (uint32_t i = 0; i < 256; i++)
    for (uint32_t j = 0; j < 5; j++)
      for (uint32_t v = 0; v < 256; v++) s += le32_text((uint32_t)value(j, i, v));
  return s;
}

cjk_langmap_tab* read_from(const std::string& bytes) {
  FILE* f = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  cjk_langmap_tab* tab = read_cjk_langmap_tab(f);
  fclose(f);
  return tab;
}

// The test's table: pairs of rows 0xB0-0xB1 are Chinese only and frequent in
// Chinese, with 0xB0 xx GB and 0xB1 xx Big5; rows 0xA4/0xC0 Japanese
// (0xA4 EUC-JP, 0xC0 Shift_JIS); rows 0xC8 (KSC) and 0xC9 (other) Korean. Everything else class 7,
// frequent in none, in no encoding.
int32_t test_cell(uint32_t j, uint32_t u, uint32_t v) {
  bool chinese = u == 0xB0 || u == 0xB1, japanese = u == 0xA4 || u == 0xC0, korean = u == 0xC8 || u == 0xC9;
  switch (j) {
    case 0: return chinese ? 0 : japanese ? 1 : korean ? 2 : 7;
    case 1: return chinese ? 0 : japanese ? 1 : korean ? 2 : 3;
    case 2: return u == 0xB0 ? 5 : u == 0xB1 ? 4 : 0;
    case 3: return u == 0xA4 ? 1 : u == 0xC0 ? 0 : 7;
    default: return u == 0xC8 ? 9 : u == 0xC9 ? 10 : 0;
  }
}

const cjk_langmap_tab* tab() {
  static cjk_langmap_tab* t = read_from(file_bytes(test_cell));
  return t;
}

static_hash_string* escapes() {
  static static_hash_string* e = [] {
    hash_string* h = new_hash_string(10, 0);
    set_hash_string(h, "$B", 2);
    set_hash_string(h, "$A", 1);
    set_hash_string(h, "$(C", 3);
    set_hash_string(h, "(B", 0);
    static_hash_string* s = new_static_hash_string(h);
    free_hash_string(h);
    return s;
  }();
  return e;
}

// A d_ustring of exactly the bytes and a 0 unit (capacity = length + 1).
d_ustring* byte_units(const std::string& bytes) {
  d_ustring* s = new_d_ustring((uint32_t)bytes.size() + 1);
  for (size_t i = 0; i < bytes.size(); i++) s->units[i] = (uint8_t)bytes[i];
  s->units[bytes.size()] = 0;
  s->length = (uint32_t)bytes.size();
  return s;
}

std::pair<int32_t, int32_t> identify(const std::string& bytes, const cjk_langmap_tab* t = tab()) {
  d_ustring* s = byte_units(bytes);
  int32_t code = -1;
  int32_t language = identify_cjk_langmap_tab(&code, s, t, escapes(), 0);
  free_d_ustring(s);
  return {language, code};
}

TEST(CjkLangmap, IdentifiesByteTexts) {
  using r = std::pair<int32_t, int32_t>;
  struct {
    const char* what;
    std::string text;
    r expect;
  } cases[] = {
      {"ascii only", "hello world", {7, 13}},
      {"class 7 pairs, no frequent", "ab \xD0\xD1\xE5\xE6", {7, 13}},
      {"empty", "", {7, 13}},
      {"JIS escape", "ab\x1B$B\x30\x21\xB0\xB1", {7, 2}},
      {"CNS escape", "\x1B$A", {7, 6}},
      {"three-unit escape", "\xB0\xA1\x1B$(Cxy", {7, 9}},
      {"escape with value 0 skips four units", "\x1B(B\x1B$Bz", {7, 13}},
      {"ends in ESC", "\xB0\xA1\xB0\xA2\x1B", {0, 5}},
      {"escape at the end is no escape", "\xB0\xA1\xB0\xA1\x1B$", {0, 5}},
      {"GB", "\xB0\xA1\xB0\xA2", {0, 5}},
      {"Big5", "\xB1\xA1\xB1\xA2\xB0\xA1", {0, 4}},
      {"Chinese with cgb = cbig", "\xB0\xA1\xB1\xA1", {7, 17}},
      {"EUC-JP", "\xA4\xA2\xA4\xA4", {1, 1}},
      {"Shift_JIS", "\xC0\xA2\xC0\x40\xA4\xA2", {1, 0}},
      {"Japanese tie", "\xC0\xA2\xA4\xA2", {7, 17}},
      {"EUC-KR", "\xC9\xA1\xC9\xA2", {2, 11}},
      {"KSC pairs as many as EUC pairs", "\xC8\xA1\xC8\xA2", {2, 9}},
      {"KSC", "\xC8\x41", {2, 9}},
      {"lead byte at the end", "\xC9\xA1\xC9", {2, 11}},
  };
  for (auto& c : cases) EXPECT_EQ(identify(c.text), c.expect) << c.what;
}

TEST(CjkLangmap, DecisionRulesOverMixedClasses) {
  // Classes by row: 0xD3 Chinese+Japanese, 0xD4 Chinese+Korean, 0xD5
  // Japanese+Korean, 0xD6 all three; frequent by the second byte's low bits.
  static cjk_langmap_tab* t = read_from(file_bytes([](uint32_t j, uint32_t u, uint32_t v) -> int32_t {
    if (u < 0xD3 || u > 0xD6) return test_cell(j, u, v);
    switch (j) {
      case 0: return (int32_t)(u - 0xD3 + 3);
      case 1: return v == 0xA1 ? 0 : v == 0xA2 ? 1 : v == 0xA3 ? 2 : 3;
      case 2: return 5;
      case 3: return 1;
      default: return 0;
    }
  }));
  using r = std::pair<int32_t, int32_t>;
  struct {
    const char* what;
    std::string text;
    r expect;
  } cases[] = {
      {"CJ only, fj", "\xD3\xA2\xD3\xB0", {1, 1}},
      {"CJ only, tie", "\xD3\xB0", {7, 17}},
      {"CJ ahead, CK next", "\xD3\xB0\xD3\xB0\xD3\xB0\xD4\xB0\xD4\xB0\xD5\xB0", {0, 5}},
      {"CK only, fc", "\xD4\xA1", {0, 5}},
      {"JK ahead, JA only beside", "\xD5\xB0\xD5\xB0\xA4\xB0", {1, 1}},
      {"JK only, fk", "\xD5\xA3", {2, 11}},
      {"CJK only", "\xD6\xB0", {7, 17}},
      {"CJK only, frequent Japanese", "\xD6\xA2", {1, 1}},
      {"equal CJ and CK", "\xD3\xB0\xD4\xB0", {0, 5}},
      {"JK ahead, CK next", "\xD5\xB0\xD5\xB0\xD4\xB0", {2, 11}},
      {"CK ahead, JK and CJ tie, fk", "\xD4\xA3\xD4\xB0\xD5\xB0\xD3\xB0", {2, 11}},
  };
  for (auto& c : cases) EXPECT_EQ(identify(c.text, t), c.expect) << c.what;
}

TEST(CjkLangmap, ChineseWithHiraganaTurnsJapanese) {
  // class 6 pairs of row 0xA4 count as hiragana; EUC-JP pairs outnumber GB/Big5
  static cjk_langmap_tab* t = read_from(file_bytes([](uint32_t j, uint32_t u, uint32_t v) -> int32_t {
    if (u == 0xA4 && j == 0) return 6;
    return test_cell(j, u, v);
  }));
  EXPECT_EQ(identify("\xB0\xA1\xA4\xA2\xA4\xA3", t), (std::pair<int32_t, int32_t>{1, 1}));
}

TEST(CjkLangmap, PrintsCounters) {
  d_ustring* s = byte_units("a \xA4\xA2\xC8 ");
  int32_t code = 0;
  testing::internal::CaptureStdout();
  identify_cjk_langmap_tab(&code, s, tab(), escapes(), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\nTOTAL CHARACTERS --- 6\n2-byte character pairs 2\n   consisting of 4 1-byte characters\n"
            "   space letters 1\n\n1-byte characters      6\n   space letters 1\n\n"
            "c0 j1 k1 cj0 ck0 jk0 cjk0\nfc0 fj1 fk1\ncgb0 cbig0 jeuc1 jsjs0 kksc1 kksx0\nhiragana1\n");
  testing::internal::CaptureStdout();
  identify_cjk_langmap_tab(&code, s, tab(), escapes(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  free_d_ustring(s);

  // A known escape decides before any counting: nothing is printed.
  s = byte_units("\xA4\xA2\x1B$B\x30\x21");
  testing::internal::CaptureStdout();
  EXPECT_EQ(identify_cjk_langmap_tab(&code, s, tab(), escapes(), 1), 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(code, 2);
  free_d_ustring(s);
}

TEST(CjkLangmap, SixteenBitTexts) {
  using r = std::pair<int32_t, int32_t>;
  auto id = [](std::vector<uint16_t> u) {
    u.push_back(0);
    int32_t code = -1;
    int32_t language = identify_unicode_cjk(&code, u.data());
    return r{language, code};
  };
  EXPECT_EQ(id({0x3042, 0x3044, 0x3046, 0x6F22}), (r{1, 3}));
  EXPECT_EQ(id({0xAC00, 0xD7A3, 0x3131, 'a'}), (r{2, 12}));
  EXPECT_EQ(id({0x7684, 0x662F, 0x4E00, 0x3042}), (r{0, 8}));
  EXPECT_EQ(id({}), (r{7, 17}));
  EXPECT_EQ(id({'a', 'b'}), (r{7, 17}));
  // one kana among twenty other characters is below 10 %
  std::vector<uint16_t> few(20, 0x6F22);
  few.push_back(0x3042);
  EXPECT_EQ(id(few), (r{7, 17}));
  few.pop_back();
  few.resize(9);
  few.push_back(0x3042);
  EXPECT_EQ(id(few), (r{1, 3}));  // exactly 10 %
  // U+FF64 and U+D601-U+D6FF are not counted; U+FFxx that is not kana is not in the total
  EXPECT_EQ(id({0xFF64, 0xFF64, 0xD601, 0xD6FF}), (r{7, 17}));
  EXPECT_EQ(id({0xFF71, 0xFF10, 0xFF10, 0xFF10, 0xFF10}), (r{1, 3}));
  // 0xFFFF ends the text
  EXPECT_EQ(id({0xFFFF, 0x3042}), (r{7, 17}));
  // a byte-order mark at the start of a byte-unit text hands it to the 16-bit rules
  d_ustring* s = new_d_ustring(4);
  uint16_t hira[] = {0xFEFF, 0x3042, 0x3093, 0};
  set_d_ustring(s, hira);
  int32_t code = -1;
  EXPECT_EQ(identify_cjk_langmap_tab(&code, s, tab(), escapes(), 0), 1);
  EXPECT_EQ(code, 3);
  free_d_ustring(s);
}

TEST(CjkLangmap, TextsWithoutTerminatorOrTablesStayInBounds) {
  // every unit of the capacity in use: the walk stops at the capacity
  d_ustring* s = new_d_ustring(3);
  s->units[0] = 0xC8;
  s->units[1] = 0xA1;
  s->units[2] = 0x1B;
  s->length = 3;
  int32_t code = -1;
  EXPECT_EQ(identify_cjk_langmap_tab(&code, s, tab(), escapes(), 0), 2);
  EXPECT_EQ(code, 9);
  // no table and no escape table: every pair is class 7
  EXPECT_EQ(identify_cjk_langmap_tab(&code, s, nullptr, nullptr, 0), 7);
  EXPECT_EQ(code, 13);
  // units above 0xFF are taken by their low byte
  s->units[0] = 0x1C8;
  EXPECT_EQ(identify_cjk_langmap_tab(&code, s, tab(), escapes(), 0), 2);
  free_d_ustring(s);
}

TEST(CjkLangmap, MalformedFiles) {
  std::string good = file_bytes(test_cell);
  struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"wrong tag", le32_text(5) + good.substr(4), "Incorrect file type"},
      {"wrong version", le32_text(239872983) + le32_text(2) + good.substr(8), "Unknown version"},
      {"cut after 1,000 bytes", good.substr(0, 1000), "Incorrect file type"},
      {"one value short", good.substr(0, good.size() - 4), "Incorrect file type"},
      {"empty", "", "Incorrect file type"},
  };
  for (auto& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_from(c.bytes), nullptr) << c.what;
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, c.error) << c.what;
  }
  // the same cut through a pipe, where the size cannot be known beforehand
  FILE* p = popen("head -c 700000 /dev/zero", "r");
  capture_errors errors;
  EXPECT_EQ(read_cjk_langmap_tab(p), nullptr);
  pclose(p);
  // values outside every class leave the counters alone
  cjk_langmap_tab* odd = read_from(file_bytes([](uint32_t j, uint32_t, uint32_t) { return j == 0 ? -5 : 99; }));
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(identify("\xB0\xA1\xFF\xFF", odd), (std::pair<int32_t, int32_t>{7, 13}));
  free_cjk_langmap_tab(odd);
}

TEST(CjkLangmap, FileLayoutAndImages) {
  const cjk_langmap_tab* t = tab();
  ASSERT_NE(t, nullptr);
  // row i of table j lies at 8 + (5 i + j) x 1024
  EXPECT_EQ(t->tables[0][0xB0][0x10], 0);
  EXPECT_EQ(t->tables[2][0xB1][0x10], 4);
  EXPECT_EQ(t->tables[4][0xC8][0xFF], 9);

  uint64_t size = size_serialized_cjk_langmap_tab(t);
  EXPECT_EQ(size, 40 + 5 * (2048 + 256 * 1024));
  uint8_t* first = (uint8_t*)alloc_mem(size);
  EXPECT_EQ(serialize_cjk_langmap_tab(first, t), size);
  uint8_t* second = (uint8_t*)alloc_mem(size);
  memcpy(second, first, size);
  memset(first, 0xEE, size);
  image_move move = image_move_between(first, second);
  cjk_langmap_tab* heap = offset_pointers_cjk_langmap_tab((cjk_langmap_tab*)second, move.magnitude, move.direction,
                                                          nullptr);
  plmr* region = new_plmr(1024);
  cjk_langmap_tab* in_region =
      offset_pointers_in_range_cjk_langmap_tab((cjk_langmap_tab*)second, move, region, {second, second + size});
  ASSERT_NE(heap, nullptr);
  ASSERT_NE(in_region, nullptr);
  for (const char* text : {"\xB0\xA1\xB0\xA2", "\xA4\xA2\xA4\xA4", "\xC8\x41", "\xB0\xA1\xB1\xA1", "abc"}) {
    EXPECT_EQ(identify(text, heap), identify(text, t)) << text;
    EXPECT_EQ(identify(text, in_region), identify(text, t)) << text;
  }
  free_mem(heap);
  free_plmr(region);

  // a row outside the image is refused
  int32_t** rows = (int32_t**)offset_pointer(((cjk_langmap_tab*)second)->tables[3], move.magnitude, move.direction);
  rows[7] = (int32_t*)((uint8_t*)first + size);
  capture_errors errors;
  EXPECT_EQ(offset_pointers_in_range_cjk_langmap_tab((cjk_langmap_tab*)second, move, nullptr, {second, second + size}),
            nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Incorrect file type");
  free_mem(first);
  free_mem(second);
}

}  // namespace

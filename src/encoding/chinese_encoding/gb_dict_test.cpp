/*
 * Builds a small two-way dictionary in memory and checks conversion, refusal of damaged bodies and
 * release. The functions under test are reached by number through slot_fn. One helper writes the
 * stored body, which the first test prefixes with two words to make a loadable file and the second
 * reads directly, intact or altered. The other helper runs a conversion and returns the raw output
 * units, so separating zeros are compared too.
 */
#include "encoding/chinese_encoding/gb_dict.h"

#include <gtest/gtest.h>

#include "counting_hooks.h"
#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_test_util.h"
#include "termlookup/classifier/term_test_util.h"
#include "base/dstrings/d_ustring.h"

using namespace term_test;

namespace {

using load_gb_fn = gb_dict* (*)(const char*);
using read_gb_fn = gb_dict* (*)(FILE*);
using convert_fn = int32_t (*)(d_ustring*, const uint16_t*, gb_dict*, int32_t, int32_t);
using free_gb_fn = void (*)(gb_dict*, int32_t);

// Simplified and traditional forms of 'country' (国/國) and 'learn' (学/學).
const char* GUO_S = "\xE5\x9B\xBD";
const char* GUO_T = "\xE5\x9C\x8B";
const char* XUE_S = "\xE5\xAD\xA6";
const char* XUE_T = "\xE5\xAD\xB8";
constexpr uint16_t U_GUO_S = 0x56FD, U_GUO_T = 0x570B, U_XUE_S = 0x5B66, U_XUE_T = 0x5B78;

// Writes the parts in the order read_gb_dict expects. The classifier towards traditional forms
// comes first, so direction 1 means simplified to traditional in these tests.
std::vector<uint8_t> dictionary(const scratch_dir& dir) {
  // Each entry is a key, a comma and its information string. The second key has three
  // replacements, and the third joins both characters, so a whole-text match can be told from two
  // single ones.
  classifier* to_t = build(dir, {std::string(GUO_S) + "," + GUO_T, std::string(XUE_S) + "," + XUE_T + "|X|" + GUO_T,
                                 std::string(GUO_S) + XUE_S + "," + GUO_T + XUE_T});
  classifier* to_s = build(dir, {std::string(GUO_T) + "," + GUO_S, std::string(XUE_T) + "," + XUE_S});
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) {
    write_header_stream(f, GB_DICT_TAG, 2);
    write_classifier(f, to_t);
    write_classifier(f, to_s);
    write_chmap(f, chmap_test::iconv_chmap());
  });
  release(to_t);
  release(to_s);
  return bytes;
}

std::vector<uint16_t> convert(gb_dict* d, std::vector<uint16_t> text, int32_t direction, int32_t per_char,
                              int32_t* result) {
  d_ustring* out = new_d_ustring(16);
  // The converter stops at a 0 unit, so the terminator is added here and an empty vector becomes
  // an empty text.
  text.push_back(0);
  *result = slot_fn<convert_fn>(1893)(out, text.data(), d, direction, per_char);
  std::vector<uint16_t> v(out->units, out->units + out->length);
  free_d_ustring(out);
  return v;
}

}  // namespace

TEST(GbDict, ConvertsBothWays) {
  capture_errors errors;
  scratch_dir dir;
  std::vector<uint8_t> body = dictionary(dir);
  // The first word may hold any value, as the loader does not check it. The body appended next
  // begins with the tag again.
  std::vector<uint8_t> file = le_words({1, GB_DICT_TAG});
  file.insert(file.end(), body.begin(), body.end());
  std::string path = dir.write("gb.dic", std::string(file.begin(), file.end()));
  gb_dict* d = slot_fn<load_gb_fn>(1874)(path.c_str());
  ASSERT_NE(d, nullptr);
  int32_t r;
  EXPECT_EQ(convert(d, {U_GUO_S}, 1, 0, &r), (std::vector<uint16_t>{U_GUO_T, 0}));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(convert(d, {U_GUO_T}, 0, 0, &r), (std::vector<uint16_t>{U_GUO_S, 0}));
  // Three replacements, each closed by a 0 unit, make six units and a result of 3.
  EXPECT_EQ(convert(d, {U_XUE_S}, 1, 0, &r), (std::vector<uint16_t>{U_XUE_T, 0, 'X', 0, U_GUO_T, 0}));
  EXPECT_EQ(r, 3);
  // The two characters match as one key, so a single 0 follows the pair instead of one after each
  // character.
  EXPECT_EQ(convert(d, {U_GUO_S, U_XUE_S}, 1, 0, &r), (std::vector<uint16_t>{U_GUO_T, U_XUE_T, 0}));
  // Not found as a whole: nothing, or character by character.
  EXPECT_EQ(convert(d, {U_XUE_T, 'a'}, 0, 0, &r), (std::vector<uint16_t>{}));
  EXPECT_EQ(r, 0);
  // Character by character, 'a' has no entry and stays, and no 0 unit ends the text.
  EXPECT_EQ(convert(d, {U_XUE_T, 'a', U_GUO_T}, 0, 1, &r), (std::vector<uint16_t>{U_XUE_S, 'a', U_GUO_S}));
  EXPECT_EQ(r, 1);
  // This character has three replacements, but only the part before the first bar is used here.
  EXPECT_EQ(convert(d, {'a', U_XUE_S, 'b'}, 1, 1, &r), (std::vector<uint16_t>{'a', U_XUE_T, 'b'}));
  // Even with per_character set, a text in which no unit is found gives an empty output, not a
  // copy of the input.
  EXPECT_EQ(convert(d, {'q'}, 1, 1, &r), (std::vector<uint16_t>{}));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(convert(d, {}, 1, 1, &r), (std::vector<uint16_t>{}));
  slot_fn<free_gb_fn>(1932)(d, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(GbDict, ReadingFailsWithoutAnObjectAndFreeingLeavesNothing) {
  capture_errors errors;
  scratch_dir dir;
  std::vector<uint8_t> good = dictionary(dir);
  auto read = slot_fn<read_gb_fn>(1886);
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"tag", [&] { auto b = good; put_word(b, 0, 98108339); return b; }()},
      {"version 1", [&] { auto b = good; put_word(b, 4, 1); return b; }()},
      {"version 3", [&] { auto b = good; put_word(b, 4, 3); return b; }()},
      {"cut", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
  };
  for (auto& c : cases) EXPECT_EQ(read_from_bytes(c.bytes, read), nullptr) << c.what;
  {
    // The body was built before counting starts, so the count covers only what reading, converting
    // and releasing allocate.
    counting_hooks_scope hooks;
    gb_dict* d = read_from_bytes(good, read);
    ASSERT_NE(d, nullptr);
    const int64_t held = counting_hooks::live;
    EXPECT_GT(held, 0);
    // Another key leaves the whole dictionary, record and parts, to its owner.
    slot_fn<free_gb_fn>(1932)(d, 5);
    ASSERT_EQ(counting_hooks::live, held);
    int32_t r;
    EXPECT_EQ(convert(d, {U_GUO_S}, 1, 0, &r), (std::vector<uint16_t>{U_GUO_T, 0}));
    slot_fn<free_gb_fn>(1932)(d, 0);
    // Each part was read with a single reference, so releasing under key 0 frees all three and the
    // record, and the conversion above has left none of its buffers behind.
    EXPECT_EQ(counting_hooks::live, 0);
  }
}

/*
 * Tests reading, writing, loading, releasing and relocating a chmap. The stream tests build a
 * stored body in memory, patch or cut its bytes at known offsets and read it back; the image tests
 * serialize a chmap, copy the bytes elsewhere and rebuild from the copy. conversions() boils a
 * chmap down to one string, so two chmaps compare equal when they treat the same sample texts
 * alike. iconv_chmap() is shared between tests and kept for the whole program, so a test must
 * neither release nor alter it.
 */
#include "encoding/chmap/chmap.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "chmap_iconv_tables.h"
#include "counting_hooks.h"
#include "entry_fixture.h"
#include "encoding/chmap/chmap_convert.h"
#include "encoding/chmap/chmap_test_util.h"
#include "encoding/cjk_maps/jp_map.h"
#include "base/regions/plmr.h"
#include "base/encoding/encoding.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using namespace chmap_test;
using chmap_iconv::put32;

using load_fn = chmap* (*)(const char*);
using release_fn = void (*)(chmap*, uint32_t);

std::string bytes_of_chmap(const chmap* cm) {
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_chmap(f, cm); });
  return std::string(b.begin(), b.end());
}

// The stream is closed before the caller sees the chmap, so nothing in the result may depend on f.
// The caller releases it with key 0.
chmap* read_text(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  chmap* cm = read_chmap(f);
  fclose(f);
  return cm;
}

// What a few conversions of every kind of table give through cm.
std::string conversions(const chmap* cm) {
  const auto& t = chmap_iconv::all_tables();
  // The first 50 characters of the Japanese table, encoded as EUC, serve both Japanese cases
  // below.
  std::string euc = jp_iconv::text_of(std::vector<jp_iconv::jp_char>(t.jp.begin(), t.jp.begin() + 50), jp_iconv::EUC);
  struct conversion {
    std::string text;
    uint32_t target, source;
  } cases[] = {{"\xc0\xe1\xff abc", ENCODING_UTF8, 11},
               {"\xa4\x40\xa4\x41", ENCODING_UTF8, ENCODING_BIG5},
               {"\xb0\xa1\xb0\xa2", ENCODING_UTF8, ENCODING_GB},
               {"\xb0\xa1", ENCODING_UTF8, ENCODING_EUCKR},
               {euc, ENCODING_SJIS, ENCODING_EUCJP},
               {euc, ENCODING_UTF8, ENCODING_EUCJP},
               {"\xd0\x96\xd0\xb6 x", ENCODING_KOI8R, ENCODING_UTF8},
               {"\xce\xb1\xce\xb2", 16, ENCODING_UTF8},
               {"\xe2\x82\xac", ENCODING_CP1252, ENCODING_UTF8}};
  std::string all;
  d_string_holder out;
  for (const conversion& c : cases) {
    // The return value goes in front of the text, so a conversion that fails in one chmap and
    // succeeds in the other shows up even if both leave the same text.
    all += std::to_string(map_map_chmap(out.s, c.text.c_str(), c.target, c.source, cm)) + ":";
    all += out.text() + "|";
  }
  return all;
}

TEST(Chmap, WritingWhatWasReadGivesTheSameBody) {
  chmap* cm = iconv_chmap();
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(cm->ref_count, 0u);
  EXPECT_EQ(cm->owner, 0u);
  EXPECT_EQ(cm->iso_count, chmap_iconv::ISO_COUNT);
  EXPECT_EQ(cm->iso[0], nullptr);
  EXPECT_EQ(cm->iso[12], nullptr);
  EXPECT_NE(cm->iso[1], nullptr);
  EXPECT_EQ(cm->named[CHMAP_EXTRA], nullptr);
  for (uint32_t k = 0; k < CHMAP_JP_TABLES; k++) EXPECT_NE(cm->jp[k], nullptr) << k;
  for (uint32_t k = 0; k < CHMAP_GB_TABLES; k++) EXPECT_NE(cm->gb[k], nullptr) << k;
  // A byte-for-byte comparison, so the empty slots checked above must also be written back as the
  // words they were read from.
  EXPECT_EQ(bytes_of_chmap(cm), iconv_body());
}

TEST(Chmap, VersionOneHasNoByteMapsAndRewritesAsVersionTwo) {
  std::string v1 = chmap_iconv::body(1);
  chmap* cm = read_text(v1);
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(cm->iso_count, 0u);
  EXPECT_EQ(cm->iso, nullptr);
  for (uint32_t k = 0; k < CHMAP_NAMED_SLOTS; k++) EXPECT_EQ(cm->named[k], nullptr);
  for (uint32_t k = 0; k < CHMAP_GB_TABLES; k++) EXPECT_NE(cm->gb[k], nullptr);
  std::string expected = v1;
  // Byte 4 is the low byte of the version word, which follows the 4-byte tag. After it is patched,
  // the version 2 tail is one zero count and 41 empty-slot words, 42 words or 168 bytes more than
  // version 1.
  expected[4] = 2;
  put32(expected, 0);
  for (int k = 0; k < 41; k++) put32(expected, 100000000);
  EXPECT_EQ(bytes_of_chmap(cm), expected);
  // The Japanese and two-byte tables convert; single-byte pages do not.
  capture_errors errors;
  d_string_holder out;
  EXPECT_EQ(map_map_chmap(out.s, "\xa4\x40", ENCODING_UTF8, ENCODING_BIG5, cm), 1);
  EXPECT_EQ(map_map_chmap(out.s, "abc", ENCODING_UTF8, 11, cm), 0);
  // One report for two conversions: the Big5 one must stay silent, and only the single-byte page
  // may complain.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "The character map has no table for encoding 'cp1251' (id 11)");
  release_chmap(cm, 0);
}

TEST(Chmap, HostLoadsWithAndWithoutChecksumAndReleasesByOwner) {
  scratch_dir dir;
  std::string file = chmap_iconv::file(iconv_body());
  std::string wrapped;
  put32(wrapped, CHECKSUM_FILE_MAGIC);
  // The checksum covers the whole plain file, its own header included, but not the two words put
  // in front of it here.
  put32(wrapped, checksum_bytes(file.data(), file.size(), 0));
  wrapped += file;
  capture_errors errors;
  for (const std::string& bytes : {file, wrapped}) {
    std::string path = dir.write("map.bin", bytes);
    // Loading and releasing go through the numbered slots, not the functions' names, so this also
    // checks that slots 86 and 78 hold functions with these signatures.
    chmap* cm = slot_fn<load_fn>(86)(path.c_str());
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(conversions(cm), conversions(iconv_chmap()));
    // A chmap is read with count 0, so the count is set by hand to get one release that only drops
    // and one that frees.
    cm->ref_count = 2;
    slot_fn<release_fn>(78)(cm, 6);  // a foreign key does nothing
    EXPECT_EQ(cm->ref_count, 2u);
    slot_fn<release_fn>(78)(cm, 0);  // a count of 2 only drops
    EXPECT_EQ(cm->ref_count, 1u);
    slot_fn<release_fn>(78)(cm, 0);  // the last hold frees (LeakSanitizer checks)
  }
  EXPECT_TRUE(errors.empty());
}

TEST(Chmap, LoaderRefusesWhatIsNoChmapFile) {
  scratch_dir dir;
  std::string file = chmap_iconv::file(iconv_body());
  std::string bad_sum;
  put32(bad_sum, CHECKSUM_FILE_MAGIC);
  put32(bad_sum, checksum_bytes(file.data(), file.size(), 0) + 1);
  bad_sum += file;
  // The file puts 8 bytes ahead of the body, so byte 4 lies in the second header word, byte 8 in
  // the body's tag and byte 12 in its version word.
  std::string wrong_tag = file;
  wrong_tag[4] ^= 1;
  std::string v3 = file;
  v3[12] = 3;
  std::string body_tag = file;
  body_tag[8] ^= 1;
  struct bad_case {
    const char* name;
    std::string bytes;
    std::string report;  // %s: the path
  } cases[] = {
      {"empty", "", "Unknown file type in %s."},
      {"header only", file.substr(0, 6), "Unknown file type in %s."},
      {"wrong tag", wrong_tag, "Unknown file type in %s."},
      {"bad checksum", bad_sum, "Corrupted file: %s."},
      {"version 3", v3, "Unknown version (3)"},
      {"body tag", body_tag, "Incorrect file type (" + std::to_string(29347938 ^ 1) + ")"},
  };
  for (const bad_case& c : cases) {
    std::string path = dir.write("bad.bin", c.bytes);
    // Made anew for each case, so errors[0] below is this case's own report and the size check
    // sees no leftovers.
    capture_errors errors;
    EXPECT_EQ(load_chmap(path.c_str()), nullptr) << c.name;
    std::string report = c.report;
    size_t at = report.find("%s");
    // Only reports that name the file hold %s; the version and body tag reports are compared as
    // they stand. For the body tag the number is 29347938 ^ 1 = 29347939.
    if (at != std::string::npos) report.replace(at, 2, path);
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, report)) << c.name;
  }
  capture_errors errors;
  std::string missing = dir.file("none.bin");
  EXPECT_EQ(load_chmap(missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + missing + ".");
}

// A v2 body whose ISO-8859 entries are the given bytes, every named slot empty.
std::string body_with_iso(uint32_t count, const std::string& entries) {
  std::string s = chmap_iconv::body(1);
  s[4] = 2;
  put32(s, count);
  s += entries;
  for (int k = 0; k < 41; k++) put32(s, 100000000);
  return s;
}

// Stored form of one byte map: 8 header bytes, 512 bytes of code points, three words (base,
// further, reverse length) and the reverse bytes. length is written as given and need not match
// reverse.size(), which lets a test claim more bytes than it supplies.
std::string byte_map_body(uint32_t tag, uint32_t version, uint32_t base, uint32_t length, const std::string& reverse) {
  std::string s;
  put32(s, tag);
  put32(s, version);
  // Maps each byte to the code point of the same value, low byte first. The braces matter: they
  // make a two-character string, while parentheses would ask for b copies of NUL.
  for (uint32_t b = 0; b < 256; b++) s += std::string{(char)b, 0};
  put32(s, base);
  put32(s, 9);
  put32(s, length);
  return s + reverse;
}

TEST(Chmap, ByteMapsThatFailLeaveTheirSlotEmpty) {
  std::string good = byte_map_body(BYTE_MAP_TAG, 1, 0x41, 2, "AB");
  std::string entries;
  // Each entry opens with a word telling whether a map follows; the map then starts with a tag of
  // its own. That is why the tag appears twice for a good entry.
  put32(entries, BYTE_MAP_TAG);
  put32(entries, 5);  // a map tagged 5: its two header words are read, then the next entry
  put32(entries, 1);
  put32(entries, BYTE_MAP_TAG);
  entries += good;
  put32(entries, 123);  // any word but the tag: empty
  put32(entries, BYTE_MAP_TAG);
  entries += byte_map_body(BYTE_MAP_TAG, 2, 0, 0, "");  // unknown version
  capture_errors errors;
  chmap* cm = read_text(body_with_iso(4, entries));
  ASSERT_NE(cm, nullptr);
  ASSERT_EQ(cm->iso_count, 4u);
  EXPECT_EQ(cm->iso[0], nullptr);
  // The good map is found only if the failed entry before it consumed exactly its two header
  // words; one word more or less would shift everything after it.
  ASSERT_NE(cm->iso[1], nullptr);
  EXPECT_EQ(cm->iso[1]->reverse_base, 0x41u);
  EXPECT_EQ(cm->iso[1]->further, 9u);
  EXPECT_EQ(std::string((char*)cm->iso[1]->reverse, 2), "AB");
  EXPECT_EQ(cm->iso[2], nullptr);
  EXPECT_EQ(cm->iso[3], nullptr);
  // A lower bound, because only the first two reports and their order are fixed here.
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type.")));
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("Unknown version")));
  release_chmap(cm, 0);
}

TEST(Chmap, HugeCountsInShortStreamsAllocateNothingLarge) {
  std::string huge_reverse;
  put32(huge_reverse, BYTE_MAP_TAG);
  // Claims 0x80000000 reverse bytes but supplies three.
  huge_reverse += byte_map_body(BYTE_MAP_TAG, 1, 0, 0x80000000u, "abc");
  for (bool regular : {true, false}) {
    capture_errors errors;
    // A byte map claiming 2^31 reverse bytes.
    std::string body = body_with_iso(1, huge_reverse);
    // Both kinds of stream are tried because an fmemopen stream has no file descriptor behind it,
    // so its length cannot be asked of the file system.
    FILE* f = regular ? stream_with_text(body) : fmemopen((void*)body.data(), body.size(), "rb");
    chmap* cm;
    {
      counting_hooks_scope hooks;
      cm = read_chmap(f);
      // The limit is 1 MiB, far below the claimed 2 GiB, so the reader cannot allocate by the
      // claimed length before it has seen the bytes.
      EXPECT_LE(counting_hooks::largest, 1u << 20);
    }
    fclose(f);
    ASSERT_NE(cm, nullptr) << regular;
    EXPECT_EQ(cm->iso[0], nullptr);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type.")));
    release_chmap(cm, 0);
    // An ISO-8859 count the stream cannot hold refuses the chmap.
    errors.clear();
    // fmemopen reads body in place, so body may be reassigned only after the previous stream is
    // closed.
    body = body_with_iso(0x40000000u, "");
    f = regular ? stream_with_text(body) : fmemopen((void*)body.data(), body.size(), "rb");
    {
      counting_hooks_scope hooks;
      // With at least one 4-byte word per entry, 0x40000000 entries need 4 GiB, a product that
      // wraps to 0 in 32 bits. The report carries the count, 1073741824.
      EXPECT_EQ(read_chmap(f), nullptr);
      EXPECT_LE(counting_hooks::largest, 1u << 20);
      // The Japanese and two-byte tables precede the count in the stream, so by now they have been
      // read and the refusal must free them all.
      EXPECT_EQ(counting_hooks::live, 0);
    }
    fclose(f);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type (1073741824)")));
  }
}

TEST(Chmap, BodiesCutAtEachFieldFailCleanly) {
  std::string entries;
  put32(entries, BYTE_MAP_TAG);
  entries += byte_map_body(BYTE_MAP_TAG, 1, 0x41, 3, "xyz");
  std::string body = body_with_iso(1, entries);
  size_t v1 = chmap_iconv::body(1).size();
  // The version 1 body ends with the two-byte tables, 524288 bytes each, so this is where the
  // Japanese tables end.
  size_t jp_end = v1 - 3 * 524288;
  size_t map_at = v1 + 8;                           // the map's own tag
  size_t map_end = map_at + 8 + 512 + 12 + 3;       // header, code points, three words, reverse
  struct cut {
    size_t at;
    bool read;  // a chmap comes back
  } cuts[] = {
      // Anything cut before the ISO-8859 entries can be counted is refused.
      {0, false}, {3, false}, {6, false}, {8, false}, {100, false}, {jp_end + 4, false}, {v1 - 8, false},
      {v1 + 2, false}, {v1 + 6, false},
      // A cut map leaves its slot empty; cut named slots are empty.
      {map_at + 2, true}, {map_at + 6, true}, {map_at + 300, true}, {map_at + 522, true}, {map_at + 526, true},
      {map_at + 530, true}, {map_end - 1, true}, {map_end, true}, {body.size() - 2, true}};
  // Within the map, offsets 2 and 6 cut its tag and version, 300 the code points, 522, 526 and 530
  // the three words that start at 520, 524 and 528, and map_end - 1 the last reverse byte.
  for (const cut& c : cuts) {
    capture_errors errors;
    chmap* cm = read_text(body.substr(0, c.at));
    EXPECT_EQ(cm != nullptr, c.read) << c.at;
    if (!cm) {
      EXPECT_FALSE(errors.empty()) << c.at;
      continue;
    }
    for (uint32_t k = 0; k < CHMAP_GB_TABLES; k++) ASSERT_NE(cm->gb[k], nullptr);
    ASSERT_EQ(cm->iso_count, 1u);
    EXPECT_EQ(cm->iso[0] != nullptr, c.at >= map_end) << c.at;
    // The result is ignored: a chmap with empty slots must simply survive being used.
    conversions(cm);
    release_chmap(cm, 0);
  }
}

TEST(Chmap, TwoByteTableCutShortKeepsZeros) {
  std::string pairs;
  put32(pairs, 0x41), put32(pairs, 0x41);
  put32(pairs, 0x3000), put32(pairs, 0xA140);
  put32(pairs, 0x12345);  // a code point wider than 16 bits keeps its low half; the pair is cut
  FILE* f = stream_with_text(pairs);
  gb_tab* t = read_gb_tab(f);
  fclose(f);
  ASSERT_NE(t, nullptr);
  // The count is the full table size even though only two whole pairs were read.
  EXPECT_EQ(t->count, GB_TAB_ENTRIES);
  EXPECT_EQ(t->code_points[0], 0x41);
  EXPECT_EQ(t->codes[0], 0x41);
  EXPECT_EQ(t->code_points[1], 0x3000);
  EXPECT_EQ(t->codes[1], 0xA140);
  // Starts at 2, the index of the cut pair, so its lone first word must not leave 0x2345 behind.
  for (uint32_t i = 2; i < GB_TAB_ENTRIES; i++) ASSERT_EQ(t->code_points[i] | t->codes[i], 0) << i;
  free_gb_tab(t);
}

// A chmap image written at one place and copied to another, with its range.
struct moved_image {
  // first stays allocated beside second, so the two addresses differ and the move is never zero.
  // Words of 64 bits keep both buffers 8-aligned.
  std::vector<uint64_t> first, second;
  chmap* image;
  image_move move;
  image_range range;
  explicit moved_image(const chmap* cm) {
    uint64_t size = get_serialized_size_chmap(cm);
    // Rounds up to whole words, with a spare one when size is a multiple of 8. The range below
    // ends at size, so that padding counts as outside.
    first.assign(size / 8 + 1, 0);
    EXPECT_EQ(serialize_chmap(first.data(), cm), size);
    second = first;
    image = (chmap*)second.data();
    // The image records the address it was written at; the move leads from there to the copy.
    move = image_move_between((const void*)(uintptr_t)image->image_base, image);
    range = {second.data(), (const char*)second.data() + size};
  }
};

TEST(Chmap, ImageRebuiltElsewhereConvertsAsTheOriginal) {
  moved_image img(iconv_chmap());
  EXPECT_EQ(img.image->image_base, (uint64_t)(uintptr_t)img.first.data());
  plmr* region = new_plmr(65536);
  chmap* cm = clone_chmap_in_range(img.image, img.move, region, img.range);
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(cm->owner, 0xFFFFFFFFu);
  EXPECT_EQ(cm->gb[CHMAP_BIG5]->marker, 0xFFFFFFFFu);
  EXPECT_EQ(cm->named[CHMAP_CP1251]->owner, 0xFFFFFFFFu);
  // The large arrays stay in the image.
  EXPECT_GE((void*)cm->gb[CHMAP_GB]->codes, (void*)img.second.data());
  EXPECT_EQ(conversions(cm), conversions(iconv_chmap()));
  // Comes before free_plmr because the record itself lies in the region and is still read here.
  release_chmap(cm, 0xFFFFFFFFu);  // a region rebuild goes with its region
  free_plmr(region);
  // On the heap: given back under key -1, only the rebuild's own records go.
  cm = clone_chmap(img.image, img.move.magnitude, img.move.direction, nullptr);
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(conversions(cm), conversions(iconv_chmap()));
  release_chmap(cm, 0xFFFFFFFFu);
}

TEST(Chmap, ImagePointerOutOfRangeGivesNone) {
  const chmap* original = iconv_chmap();
  uint64_t size = get_serialized_size_chmap(original);
  struct corruption {
    const char* name;
    // Plain function pointers, so the lambdas capture nothing and get the image size as a
    // parameter.
    void (*apply)(chmap* image, uint64_t size);
  } cases[] = {
      {"named map", [](chmap* im, uint64_t n) { im->named[CHMAP_KOI8R] = (byte_map*)((char*)im->named[CHMAP_KOI8R] + n); }},
      {"iso array", [](chmap* im, uint64_t n) { im->iso = (byte_map**)((char*)im->iso + n); }},
      {"iso count", [](chmap* im, uint64_t n) { im->iso_count = 1u << 28; }},
      {"gb table", [](chmap* im, uint64_t n) { im->gb[CHMAP_KOREAN] = (gb_tab*)((char*)im->gb[CHMAP_KOREAN] + n); }},
      {"jp table", [](chmap* im, uint64_t n) { im->jp[CHMAP_SJIS_TO_JIS] = (jp_map*)((char*)im->jp[CHMAP_SJIS_TO_JIS] + n); }},
  };
  // Adding the image size to a pointer turns offset x into x + size, at or past the end of the
  // range. The count case keeps its pointer but claims 2^28 pointers of 8 bytes, 2 GiB.
  for (const corruption& c : cases) {
    moved_image img(original);
    c.apply((chmap*)img.first.data(), size);  // corrupt the written image, copied below
    // Both vectors have the same size, so the copy needs no new storage and img.move and img.range
    // still fit.
    img.second = img.first;
    img.image = (chmap*)img.second.data();
    capture_errors errors;
    EXPECT_EQ(clone_chmap_in_range(img.image, img.move, nullptr, img.range), nullptr) << c.name;
    ASSERT_FALSE(errors.empty()) << c.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type"))) << c.name;
  }
  // A byte map's code points or a table's arrays moved out are refused too.
  moved_image img(original);
  // The image's pointers still hold addresses inside first, so the map's offset is taken there and
  // applied to second. Following the pointer directly would change the wrong copy.
  byte_map* m = (byte_map*)((char*)img.second.data() + ((char*)img.image->named[CHMAP_CP1252] - (char*)img.first.data()));
  // The map itself stays in range, but its reverse bytes would run 1 GiB on, past the end of the
  // image.
  m->reverse_length = 1u << 30;
  capture_errors errors;
  EXPECT_EQ(clone_chmap_in_range(img.image, img.move, nullptr, img.range), nullptr);
}

}  // namespace

#include "encoding/case_semantic_ext/case_semantic_ext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_test_util.h"
#include "base/regions/plmr.h"
#include "base/encoding/encoding.h"
#include "tokenizers/case/case_semantic.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using chmap_test::iconv_body;
using chmap_iconv::put32;

// Latin-1 letters: E with its accented capital, and C, O, L.
const std::string SEMANTICS = "CASE_STANDARD\nEe \xC9\xE9\nCc\nOo\nLl\n\n";

case_semantic* semantics() {
  FILE* f = stream_with_text(SEMANTICS);
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  return cs;
}

// The stored form of an object over those letters and the iconv chmap.
std::string stored(uint32_t internal, uint32_t text) {
  case_semantic* cs = semantics();
  std::vector<uint8_t> sem = bytes_written([&](FILE* f) { write_case_semantic(f, cs); });
  free_case_semantic(cs, 0);
  std::string s;
  put32(s, CASE_SEMANTIC_EXT_TAG);
  put32(s, 1);
  s.append(sem.begin(), sem.end());
  put32(s, internal);
  put32(s, text);
  return s + iconv_body();
}

case_semantic_ext* read_text(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  case_semantic_ext* cse = read_case_semantic_ext(f);
  fclose(f);
  return cse;
}

std::string lowered(const case_semantic_ext* cse, const char* text) {
  d_string_holder out, work;
  tolower_all_brute_case_semantic_ext(out.s, text, cse, work.s);
  return out.text();
}

TEST(CaseSemanticExt, LowersThroughTheLetterTablesEncoding) {
  capture_errors errors;
  case_semantic_ext* cse = read_text(stored(ENCODING_ISO8859_1, ENCODING_UTF8));
  ASSERT_NE(cse, nullptr);
  EXPECT_EQ(cse->ref_count, 0u);
  EXPECT_EQ(cse->semantics->ref_count, 1u);
  EXPECT_EQ(cse->map->ref_count, 1u);
  EXPECT_EQ(lowered(cse, "\xC3\x89" "COLE"), "\xC3\xA9" "cole");
  // A character outside Latin-1 does not survive the trip.
  EXPECT_EQ(lowered(cse, "\xD0\x96" "E"), "  e");
  EXPECT_TRUE(errors.empty());
  // The same table serving its own encoding: byte by byte, no chmap consulted.
  cse->text_encoding = ENCODING_ISO8859_1;
  chmap* map = cse->map;
  cse->map = nullptr;
  EXPECT_EQ(lowered(cse, "\xC9" "COLE"), "\xE9" "cole");
  cse->map = map;
  // ascii is no target: the way back fails and the conversion says why, once.
  cse->text_encoding = ENCODING_ASCII;
  lowered(cse, "ECOLE");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("No character map converts into encoding 'ascii' (id 1)")));
  errors.clear();
  cse->text_encoding = ENCODING_CP1252;
  lowered(cse, "a\x81");
  EXPECT_TRUE(errors.empty());
  cse->text_encoding = ENCODING_UTF8;
  // Written back, the same bytes; released under its key, everything goes.
  std::vector<uint8_t> again = bytes_written([&](FILE* f) { write_case_semantic_ext(f, cse); });
  EXPECT_EQ(std::string(again.begin(), again.end()), stored(ENCODING_ISO8859_1, ENCODING_UTF8));
  cse->ref_count = 2;
  release_case_semantic_ext(cse, 3);  // a foreign key does nothing
  release_case_semantic_ext(cse, 0);  // a count of 2 only drops
  EXPECT_EQ(cse->ref_count, 1u);
  release_case_semantic_ext(cse, 0);  // LeakSanitizer checks the rest
}

TEST(CaseSemanticExt, MalformedFormsGiveNone) {
  std::string good = stored(ENCODING_ISO8859_1, ENCODING_UTF8);
  std::string tag1 = good, v2 = good, bad_chmap = good;
  tag1.replace(0, 4, le32_text(1));
  v2.replace(4, 4, le32_text(2));
  struct bad_case {
    const char* name;
    std::string bytes;
    const char* report;
  } cases[] = {
      {"empty", "", "Incorrect file type"},
      {"tag 1", tag1, "Incorrect file type"},
      {"version 2", v2, "Unknown version"},
      {"cut in the semantics", good.substr(0, 40), nullptr},
      {"no chmap", good.substr(0, good.size() - iconv_body().size()), "Incorrect file type (0)"},
  };
  for (const bad_case& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_text(c.bytes), nullptr) << c.name;
    ASSERT_FALSE(errors.empty()) << c.name;
    if (c.report) {
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.report))) << c.name;
    }
  }
}

TEST(CaseSemanticExt, RebuiltOverAnImageLowersAsTheOriginal) {
  case_semantic_ext* cse = read_text(stored(ENCODING_ISO8859_1, ENCODING_UTF8));
  ASSERT_NE(cse, nullptr);
  // The image as a model writing its members lays it out: record, case semantics, chmap.
  uint64_t size = 32 + image_size_case_semantic(cse->semantics) + get_serialized_size_chmap(cse->map);
  std::vector<uint64_t> first(size / 8 + 1), second;
  char* base = (char*)first.data();
  case_semantic_ext* rec = (case_semantic_ext*)base;
  *rec = *cse;
  uint64_t at = 32;
  rec->semantics = (case_semantic*)(base + at);
  at += write_image_case_semantic(base + at, cse->semantics);
  rec->map = (chmap*)(base + at);
  serialize_chmap(base + at, cse->map);
  second = first;
  image_move move = image_move_between(first.data(), second.data());
  image_range range{second.data(), (char*)second.data() + size};
  plmr* region = new_plmr(65536);
  case_semantic_ext* moved =
      offset_pointers_in_range_case_semantic_ext((case_semantic_ext*)second.data(), move, region, range);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->owner, 0xFFFFFFFFu);
  EXPECT_EQ(lowered(moved, "\xC3\x89" "COLE"), "\xC3\xA9" "cole");
  free_plmr(region);
  moved = offset_pointers_case_semantic_ext_with_plmr((case_semantic_ext*)second.data(), move.magnitude,
                                                      move.direction, nullptr);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(lowered(moved, "\xC3\x89" "COLE"), "\xC3\xA9" "cole");
  release_case_semantic_ext(moved, 0xFFFFFFFFu);  // a heap rebuild gives back only what it made
  // A part moved out of range gives none.
  ((case_semantic_ext*)second.data())->map = (chmap*)(base + size + 64);
  capture_errors errors;
  EXPECT_EQ(offset_pointers_in_range_case_semantic_ext((case_semantic_ext*)second.data(), move, nullptr, range),
            nullptr);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type")));
  release_case_semantic_ext(cse, 0);
}

}  // namespace

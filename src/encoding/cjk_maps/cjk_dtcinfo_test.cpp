/*
 * Reads cjk_dtcinfo records from model stream bytes and checks refusal of bad input, detection,
 * and the record's memory image. read_text turns bytes into a record and detect runs one text
 * through it, so the tests deal in plain bytes and codes. The image test serializes a record into
 * one buffer, copies it to another, spoils the first and rebuilds over the copy, then expects the
 * language and code the source record gave. Rebuilt records rest on the buffer beneath them, so
 * that buffer has to outlive them.
 */
#include "encoding/cjk_maps/cjk_dtcinfo.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "chlangid_model.h"
#include "encoding/cjk_maps/cjk_langmap_tab.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstrings/d_ustring.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// The stream is closed before the record is used, so the record must stand without it. Null means
// the bytes were refused; otherwise the caller frees the record.
cjk_dtcinfo* read_text(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  cjk_dtcinfo* info = read_cjk_dtcinfo(f);
  fclose(f);
  return info;
}

// One unit beyond the text leaves room for the terminator. The text goes in as a C string, so it
// must hold no zero byte.
int32_t detect(const std::string& bytes, const cjk_dtcinfo* info, int32_t* code) {
  d_ustring* s = new_d_ustring((uint32_t)bytes.size() + 1);
  set_chars_d_ustring(s, bytes.c_str());
  int32_t language = detect_cjk_dtcinfo(code, s, info);
  free_d_ustring(s);
  return language;
}

TEST(CjkDtcinfo, RefusesWrongTagAndVersionWithOneLocatedMessage) {
  struct row {
    const char* name;
    std::string bytes;
    const char* message;
  };
  std::string good = chl_model::cjk_stream();
  std::string wrong_tag = good;
  // Flipping one bit of the first byte spoils the tag and leaves the version and the rest intact.
  wrong_tag[0] ^= 1;
  const row rows[] = {
      {"version 2", chl_model::cjk_stream(2), "Unknown version"},
      {"tag", wrong_tag, "Incorrect file type"},
      {"empty", "", "Incorrect file type"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    capture_errors errors;
    EXPECT_EQ(read_text(r.bytes), nullptr);
    // An assertion rather than an expectation, because the lines below index errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second.rfind("[qbcjk/cjkencoding/cjkencoding,", 0), 0u) << errors[0].second;
    EXPECT_NE(errors[0].second.find("read_cjk_dtcinfo] error 0."), std::string::npos);
    EXPECT_EQ(errors[0].second.substr(errors[0].second.size() - strlen(r.message)), r.message);
  }
  // Cut inside the class tables or the escape hash: none, nothing leaked.
  capture_errors errors;
  for (size_t n : {8ul, 100ul, good.size() - 4}) EXPECT_EQ(read_text(good.substr(0, n)), nullptr) << n;
}

TEST(CjkDtcinfo, ImageRebuiltAboveAndBelowDetectsAsTheOriginal) {
  cjk_dtcinfo* info = read_text(chl_model::cjk_stream(1, {{"$B", 2}, {"$A", 1}}));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->mapped, 0);
  const std::string jis = "x\x1b$Bxx";
  int32_t code = -1;
  int32_t language = detect(jis, info, &code);

  uint64_t size = image_size_cjk_dtcinfo(info);
  // 64-bit elements give the 8-byte alignment an image needs, and the extra element covers a size
  // that is no multiple of 8.
  std::vector<uint64_t> a(size / 8 + 1), b(size / 8 + 1);
  // Written in one buffer and copied to the other: once to a higher address, once to a lower one.
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    uint8_t* written = (uint8_t*)(pass == 0 ? a.data() : b.data());
    uint8_t* at = (uint8_t*)(pass == 0 ? b.data() : a.data());
    ASSERT_EQ(serialize_cjk_dtcinfo(written, info), size);
    memcpy(at, written, size);
    memset(written, 0xEE, size);  // the rebuild must not look back at the writing place
    image_move move = image_move_between(written, at);
    plmr* region = new_plmr(65536);
    cjk_dtcinfo* copy = offset_pointers_cjk_dtcinfo_with_plmr((cjk_dtcinfo*)at, move.magnitude, move.direction, region);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mapped, -1);
    // Starts at a value other than the -1 given to code, so a call that stores nothing cannot pass
    // as a match.
    int32_t copy_code = -2;
    EXPECT_EQ(detect(jis, copy, &copy_code), language);
    EXPECT_EQ(copy_code, code);
    image_range range{at, at + size};
    cjk_dtcinfo* checked = offset_pointers_in_range_cjk_dtcinfo((cjk_dtcinfo*)at, move, region, range);
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(detect(jis, checked, &copy_code), language);
    // A part that points outside the mapping is refused.
    capture_errors errors;
    ((cjk_dtcinfo*)at)->escapes = (static_hash_string*)(written + size + 4096);
    // The pointer still holds a writing-place address; after the move it lands 4096 bytes past
    // range's end. This comes last in the pass because it damages the image, which the next pass
    // writes anew.
    EXPECT_EQ(offset_pointers_in_range_cjk_dtcinfo((cjk_dtcinfo*)at, move, region, range), nullptr);
    EXPECT_FALSE(errors.empty());
    free_plmr(region);
  }
  std::vector<uint64_t> written(size / 8 + 1);
  ASSERT_EQ(serialize_cjk_dtcinfo(written.data(), info), size);
  // A heap rebuild frees only what it made.
  cjk_dtcinfo* heap = offset_pointers_cjk_dtcinfo_with_plmr((cjk_dtcinfo*)written.data(), 0, 1, nullptr);
  ASSERT_NE(heap, nullptr);
  free_cjk_dtcinfo(heap);
  free_cjk_dtcinfo(info);
}

TEST(CjkDtcinfo, ImageWithoutEscapesHoldsRecordAndTablesOnly) {
  cjk_dtcinfo* info = read_text(chl_model::cjk_stream());
  ASSERT_NE(info, nullptr);
  uint64_t with = image_size_cjk_dtcinfo(info);
  static_hash_string* escapes = info->escapes;
  info->escapes = nullptr;
  EXPECT_EQ(image_size_cjk_dtcinfo(info), 24u + align8_size(size_serialized_cjk_langmap_tab(info->tables)));
  EXPECT_LT(image_size_cjk_dtcinfo(info), with);
  // Put back before the free, so that the hash is released with its record.
  info->escapes = escapes;
  free_cjk_dtcinfo(info);
}

}  // namespace

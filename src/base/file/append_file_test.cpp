/*
 * Appends one item of each kind to a single scratch file, then compares the whole content, so that
 * order and the absence of line feeds are checked too. The successful calls go through numbered
 * slots of the entry table; the failing ones call the functions directly.
 */
#include "base/file/append_file.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "entry_fixture.h"
#include "scratch_dir.h"

namespace {

TEST(AppendFile, EachHelperAppendsAndClosesThroughTheEntryTable) {
  scratch_dir d;
  std::string p = d.path + "/log";
  EXPECT_EQ(slot_fn<int32_t (*)(const char*, const char*, ...)>(847)(p.c_str(), "%s=%d;", "n", 5), 0);
  EXPECT_EQ(slot_fn<int32_t (*)(const char*, const char*)>(850)(p.c_str(), "text;"), 0);
  EXPECT_EQ(slot_fn<int32_t (*)(const char*, uint32_t)>(849)(p.c_str(), 4000000000u), 0);
  // The decimal point stays '.' whatever locale the host has set.
  const char* old = setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  // The host may lack this locale; the test then runs on, and the failure message says which case
  // it was.
  bool comma = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(slot_fn<int32_t (*)(const char*, double)>(848)(p.c_str(), 2.5), 0);
  setlocale(LC_NUMERIC, saved.c_str());
  auto bytes = slot_fn<int32_t (*)(const char*, const void*, uint64_t, int32_t)>(851);
  EXPECT_EQ(bytes(p.c_str(), "|a\0\t", 4, 1), 0);
  EXPECT_EQ(bytes(p.c_str(), "|a\0\t", 4, 0), 0);
  // 4000000000 and 2.500000 touch because neither call writes a separator. sizeof want - 1 drops
  // the closing NUL but keeps the one inside.
  static const char want[] = "n=5;text;40000000002.500000|a\\x00\\t|a\0\t";
  EXPECT_EQ(file_text(p), std::string(want, sizeof want - 1)) << (comma ? "de" : "C");

  std::string missing = d.path + "/no/log";
  EXPECT_EQ(append_text_file(missing.c_str(), "x"), -1);
  EXPECT_EQ(append_uint_file(missing.c_str(), 1), -1);
  EXPECT_EQ(append_bytes_file("/dev/full", "abc", 3, 0), -1);  // the write fails at the close
  EXPECT_EQ(append_printf_file("/dev/full", "%s", "abc"), -1);
}

}  // namespace

/*
 * Checks in-place case mapping on one string whose units each take a different path through the
 * table lookup, then the null arguments.
 */
#include "unicode/utf8/case_map_16.h"

#include <gtest/gtest.h>

#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/utf8/utf8.h"

TEST(CaseMap16, UnitsMappedThroughTheTable) {
  int_array* table = new_int_array(0x200);
  for (int32_t c = 'A'; c <= 'Z'; c++) set_int_array(table, (uint32_t)c, c + 32);
  set_int_array(table, 0xC9, 0xE9);     // É -> é
  set_int_array(table, 0x100, 0x12345);  // outside 16 bits: left alone
  d_ustring* s = new_d_ustring(16);
  // A, É, Ā (0x100), Ω (0x3A9, past the table), x.
  utf8_to_d_ustring(s, "A\xC3\x89\xC4\x80\xCE\xA9x");
  // Only A and É change: 0x100 has an entry too large for a unit, 0x3A9 is past the 0x200 entries,
  // and x has entry 0.
  EXPECT_EQ(map_case_d_ustring(s, table), 2u);
  const uint16_t want[] = {'a', 0xE9, 0x100, 0x3A9, 'x', 0};
  for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(s->units[i], want[i]) << i;
  EXPECT_EQ(map_case_d_ustring(nullptr, table), 0u);
  EXPECT_EQ(map_case_d_ustring(s, nullptr), 0u);
  free_d_ustring(s);
  free_array(table);
}

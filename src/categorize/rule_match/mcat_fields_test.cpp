// Field table: ids, groups, marker tags and the stored form in every written layout.
#include "categorize/rule_match/mcat_fields.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Keeps the compatibility date found at construction and puts it back on scope exit. An ASSERT
// that returns early from a test therefore cannot leave its date behind for the tests that follow.
struct date_restore {
  int32_t saved = get_compatibility_date();
  ~date_restore() { set_compatibility_date(saved); }
};

// The layout of these bytes depends on the compatibility date at the moment of the call, so a test
// must set the date before it calls this.
std::vector<uint8_t> written(mcat_fields* t) {
  FILE* f = tmpfile();
  write_mcat_fields(f, t);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  return bytes;
}

// Returns null when the reader rejects the bytes. Otherwise the caller owns the table and must
// free it; the stream is closed by then.
mcat_fields* read_back(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  mcat_fields* t = read_mcat_fields(f);
  fclose(f);
  return t;
}

TEST(McatFields, IdsSkipTheGroupIndexThroughTheEntryTable) {
  capture_errors errors;
  auto new_fields = slot_fn<mcat_fields* (*)()>(700);
  auto add_name = slot_fn<uint32_t (*)(mcat_fields*, const char*)>(754);
  auto name_of = slot_fn<const char* (*)(uint32_t, const mcat_fields*)>(753);
  mcat_fields* t = new_fields();
  ASSERT_NE(t, nullptr);
  // 100000000 stands for "no field": the macro field keeps it until a field named "qmac" is
  // entered.
  EXPECT_EQ(t->macro_field, 100000000u);
  hash_string* seen = new_hash_string(100, 0);
  EXPECT_EQ(add_name(t, "title"), 0u);
  // The first group takes the next free id, and every later group here shares it. Thus "title" is
  // 0, "body" and "text" are both 1, and "date" moves on to 2.
  EXPECT_EQ(add_group_mcat_fields(t, "body", seen), 1u);
  EXPECT_EQ(add_group_mcat_fields(t, "body", seen), 1u);
  EXPECT_EQ(add_group_mcat_fields(t, "text", seen), 1u);
  EXPECT_EQ(add_name(t, "date"), 2u);
  EXPECT_EQ(add_name(t, "title"), 0u);  // entered once
  // count holds the names only, here "title" and "date". The slot count adds the one slot shared
  // by the groups, 2 + 1 = 3, whereas group_count counts the distinct groups.
  EXPECT_EQ(t->count, 2u);
  EXPECT_EQ(t->group_count, 2u);
  EXPECT_EQ(get_slot_count_mcat_fields(t), 3u);
  EXPECT_STREQ(name_of(0, t), "title");
  EXPECT_STREQ(name_of(2, t), "date");
  EXPECT_EQ(name_of(1, t), nullptr);  // the groups' slot
  EXPECT_EQ(name_of(9, t), nullptr);
  // Only the exact name "qmac" is the macro field.
  EXPECT_EQ(add_name(t, "QMAC"), 3u);
  EXPECT_EQ(t->macro_field, 100000000u);
  EXPECT_EQ(add_name(t, "qmac"), 4u);
  EXPECT_EQ(t->macro_field, 4u);
  EXPECT_EQ(add_name(t, ""), 5u);  // "_:" names the empty field, once
  EXPECT_EQ(add_name(t, ""), 5u);
  // The table does not take over the seen hash, so the test releases both.
  free_hash_string(seen);
  free_mcat_fields(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(McatFields, MarkerTagsSplitAtEveryComma) {
  mcat_fields* t = new_mcat_fields();
  set_marker_tags_mcat_fields(t, "p,,div");
  ASSERT_EQ(t->marker_count, 3u);
  EXPECT_STREQ(get_static_d_strings(0, t->marker_tags), "p");
  EXPECT_STREQ(get_static_d_strings(1, t->marker_tags), "");
  EXPECT_STREQ(get_static_d_strings(2, t->marker_tags), "div");
  // After this the old tags are still reachable through marker_tags, so marker_count alone tells
  // how many are in force.
  set_marker_tags_mcat_fields(t, nullptr);  // count 0, tags kept
  EXPECT_EQ(t->marker_count, 0u);
  EXPECT_NE(t->marker_tags, nullptr);
  free_mcat_fields(t, 0);
}

// A table that uses every member, written under each date and read back.
TEST(McatFields, EveryWrittenLayoutRoundTrips) {
  capture_errors errors;
  date_restore restore;
  // Pairs a date with the layout expected under it. 20061114 and 20061115 are neighbouring days on
  // either side of the change from layout 3 to 4, and date 0 selects the same layout as 20070927.
  struct layout_case {
    int32_t date;
    uint32_t layout;
  } cases[] = {{20061114, 3}, {20061115, 4}, {20070215, 5}, {20070817, 6}, {0, 7}, {20070927, 7}};
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.date);
    mcat_fields* t = new_mcat_fields();
    hash_string* seen = new_hash_string(100, 0);
    add_name_mcat_fields(t, "title");
    // The group is entered between the two names so that "qmac" lands at id 2, past the groups'
    // slot at 1. A reader that forgot the skipped slot would give it id 1.
    add_group_mcat_fields(t, "body", seen);
    add_name_mcat_fields(t, "qmac");
    set_marker_tags_mcat_fields(t, "p,div");
    set_qualified_default_mcat_fields(t, 1);
    t->options_flag = 1;
    // Index 2 is the slot of "qmac", the one after the groups' slot, so this value also shows that
    // per-slot data stays aligned with the ids.
    t->match_options->items[2] = 5;
    t->existence_only->items[0] = 1;
    set_compatibility_date(c.date);
    std::vector<uint8_t> bytes = written(t);
    ASSERT_GE(bytes.size(), 8u);
    // Word 0 is the type number and word 1 the layout number.
    EXPECT_EQ(le_word_at(bytes, 0), 39872u);
    EXPECT_EQ(le_word_at(bytes, 1), c.layout);
    mcat_fields* r = read_back(bytes);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 2u);
    EXPECT_STREQ(get_field_name_mcat_fields(0, r), "title");
    // Layout 3 has no groups: the id past them names no slot there.
    EXPECT_EQ(find_name_mcat_fields(r, "qmac"), 2u);
    // The macro field is stored as an id, not as a name, so it stays 2 even in layout 3, where the
    // groups' slot is gone.
    EXPECT_EQ(r->macro_field, 2u);
    EXPECT_EQ(r->options_flag, 1u);
    EXPECT_EQ(r->existence_only->items[0], 1);
    // From layout 4 on, first_group is stored, so the second name keeps id 2 instead of moving
    // down to 1.
    if (c.layout >= 4) {
      EXPECT_EQ(r->group_count, 1u);
      EXPECT_EQ(r->first_group, 1u);
      EXPECT_STREQ(get_d_strings(nullptr, r->group_names, 0), "body");
      EXPECT_STREQ(get_field_name_mcat_fields(2, r), "qmac");
      EXPECT_EQ(r->match_options->items[2], 5);
    } else {
      EXPECT_EQ(r->group_count, 0u);  // layout 3 knows no groups
      EXPECT_EQ(get_field_name_mcat_fields(2, r), nullptr);
    }
    // Marker tags are stored from layout 6 and the qualified default from layout 7. Older layouts
    // read back as 0 for both, although the table written had them set.
    EXPECT_EQ(r->marker_count, c.layout >= 6 ? 2u : 0u);
    EXPECT_EQ(r->qualified_default, c.layout >= 7 ? 1u : 0u);
    // What was read writes the same bytes again.
    if (c.layout >= 4) {
      EXPECT_EQ(written(r), bytes);
    }
    free_mcat_fields(r, 0);
    free_hash_string(seen);
    free_mcat_fields(t, 0);
  }
  EXPECT_TRUE(errors.empty());
}

// Layout 3 stores no groups, so a table holding only groups would come back with no field at all.
// It comes back with a single field "all" instead, and later layouts keep the group.
TEST(McatFields, GroupsOnlyTableCarriesAllInLayout3Only) {
  capture_errors errors;
  date_restore restore;
  mcat_fields* t = new_mcat_fields();
  hash_string* seen = new_hash_string(100, 0);
  add_group_mcat_fields(t, "body", seen);
  set_compatibility_date(20050101);
  mcat_fields* r = read_back(written(t));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->count, 1u);
  EXPECT_STREQ(get_field_name_mcat_fields(0, r), "all");
  EXPECT_EQ(find_name_mcat_fields(r, "all"), 0u);
  free_mcat_fields(r, 0);
  // The live table is unchanged: its slot count is what its matchers were sized by.
  EXPECT_EQ(t->count, 0u);
  // 100000000 is also the answer for a name that is not found.
  EXPECT_EQ(find_name_mcat_fields(t, "all"), 100000000u);
  EXPECT_EQ(get_slot_count_mcat_fields(t), 1u);
  // The newest layout writes the groups-only table with presence words 0.
  set_compatibility_date(0);
  r = read_back(written(t));
  ASSERT_NE(r, nullptr);
  // No "all" field is added here: the group itself survives, and the slot count is 0 names + 1
  // groups' slot.
  EXPECT_EQ(r->count, 0u);
  EXPECT_EQ(r->group_count, 1u);
  EXPECT_EQ(get_slot_count_mcat_fields(r), 1u);
  free_mcat_fields(r, 0);
  free_hash_string(seen);
  free_mcat_fields(t, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(McatFields, OldLayoutsAreRead) {
  capture_errors errors;
  // Layout 1 and 2 bodies built from a layout-3 form of a one-field table.
  mcat_fields* t = new_mcat_fields();
  add_name_mcat_fields(t, "ab");
  date_restore restore;
  set_compatibility_date(20000101);
  // No "qmac" was entered, so the macro field word at the end of these bytes is the "no field"
  // value. The 0 expected below therefore comes from the missing word and not from stored data.
  std::vector<uint8_t> v3 = written(t);
  free_mcat_fields(t, 0);
  // Layout 3 ends with options flag 0 and the macro field id.
  std::vector<uint8_t> v2(v3.begin(), v3.end() - 4);
  // Byte 4 is the low byte of little-endian word 1, so this turns layout 3 into 2 and leaves the
  // rest alone. Layout 1 drops the options flag as well, another 4 bytes.
  v2[4] = 2;
  std::vector<uint8_t> v1(v2.begin(), v2.end() - 4);
  v1[4] = 1;
  for (auto* bytes : {&v1, &v2}) {
    mcat_fields* r = read_back(*bytes);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(get_field_name_mcat_fields(0, r), "ab");
    EXPECT_EQ(r->macro_field, 0u);  // absent from these layouts: reads as 0
    free_mcat_fields(r, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(McatFields, MalformedFormsReadAsNone) {
  capture_errors errors;
  mcat_fields* t = new_mcat_fields();
  hash_string* seen = new_hash_string(100, 0);
  add_name_mcat_fields(t, "title");
  add_group_mcat_fields(t, "body", seen);
  add_name_mcat_fields(t, "date");
  set_marker_tags_mcat_fields(t, "p");
  // The word numbers below hold for layout 7 only. This test sets no date, so it relies on the
  // other tests having put theirs back.
  std::vector<uint8_t> good = written(t);
  free_hash_string(seen);
  free_mcat_fields(t, 0);
  // Layout 7: 0 type, 1 layout, 2 qualified, 3 n, 4 D, 5 presence, 6..8 offsets, 9 size.
  auto with_word = [&](size_t i, uint32_t w) {
    std::vector<uint8_t> b = good;
    // Stores w little-endian at word i: with_word(1, 8) puts 8 into byte 4 and 0 into bytes 5 to
    // 7.
    for (int k = 0; k < 4; k++) b[4 * i + k] = (uint8_t)(w >> (8 * k));
    return b;
  };
  // The name bytes are "title" and "date" with their NULs, 6 + 5 = 11. Offset 11 is thus the first
  // one outside, and a size of 10 cuts off the last NUL.
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"wrong type", with_word(0, 39873)},
      {"layout 0", with_word(1, 0)},
      {"layout 8", with_word(1, 8)},
      {"huge n", with_word(3, 0xFFFFFFFF)},
      {"huge group count", with_word(4, 0x7FFFFFFF)},
      {"n beyond the names", with_word(3, 100000)},
      {"presence 2", with_word(5, 2)},
      {"offset outside the names", with_word(8, 11)},
      {"huge name size", with_word(9, 0x7FFFFFF0)},
      {"name size one short", with_word(9, 10)},
  };
  // A step of 3 against 4-byte words makes the cuts fall at each position within a word: 0, 3, 6,
  // 9 and so on. The full length is never among them.
  for (size_t cut = 0; cut < good.size(); cut += 3)
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  mcat_fields* r = read_back(longer);  // trailing bytes belong to whatever follows
  ASSERT_NE(r, nullptr);
  free_mcat_fields(r, 0);
  for (auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(read_back(c.second), nullptr);
  }
}

TEST(McatFields, ReadAndWriteThroughTheEntryTable) {
  capture_errors errors;
  auto write_fields = slot_fn<void (*)(FILE*, mcat_fields*)>(799);
  auto read_fields = slot_fn<mcat_fields* (*)(FILE*)>(775);
  mcat_fields* t = new_mcat_fields();
  add_name_mcat_fields(t, "title");
  FILE* f = tmpfile();
  write_fields(f, t);
  // Writing leaves the position at the end, and C requires a repositioning call between writing
  // and reading the same stream.
  rewind(f);
  mcat_fields* r = read_fields(f);
  fclose(f);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(get_field_name_mcat_fields(0, r), "title");
  free_mcat_fields(r, 0);
  free_mcat_fields(t, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

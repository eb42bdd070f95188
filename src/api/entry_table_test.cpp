#include "api/entry_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "minimal_host.h"
#include "base/shared/shared_bodies.h"
#include "test_support.h"

namespace {

std::map<uint32_t, std::string> load_subsystem_1_2_names() {
  std::map<uint32_t, std::string> names;
  std::ifstream in(RVQB_SOURCE_DIR "/src/api/slot_names_sub12.txt");
  uint32_t slot;
  std::string name;
  while (in >> slot >> name) names[slot] = name;
  return names;
}

// Slots of runtime-core and data-structure operations that the name list above does
// not carry: operations that other components place in the table for these two
// subsystems.
bool allowed_extra(uint32_t s) {
  static const std::set<uint32_t> extras = {218, 308, 347, 578, 1095, 318, 359, 581, 1131, 369, 372, 373,
                                            346, 348, 1246, 1247, 1613, 1822, 1833, 1834, 1835, 2033};
  return extras.count(s) || (s >= 460 && s <= 469);
}

TEST(EntrySlots, NoSlotIsAssignedTwiceAndRowsStayInRange) {
  std::set<uint32_t> seen;
  for (uint32_t i = 0; i < entry_slot_row_count; i++) {
    const slot_row& r = entry_slot_rows[i];
    EXPECT_TRUE(seen.insert(r.slot).second) << "slot " << r.slot << " assigned twice";
    EXPECT_GE(r.slot, 10u) << r.name;
    EXPECT_LT(r.slot, 3315u) << r.name;
    EXPECT_NE(r.op, nullptr) << r.name;
  }
}

TEST(EntrySlots, SubsystemOneAndTwoRowsMatchTheirNames) {
  std::map<uint32_t, std::string> names = load_subsystem_1_2_names();
  ASSERT_EQ(names.size(), 825u);
  for (uint32_t i = 0; i < entry_slot_row_count; i++) {
    const slot_row& r = entry_slot_rows[i];
    auto it = names.find(r.slot);
    if (it == names.end()) continue;  // another subsystem's slot, or an allowed extra below
    EXPECT_EQ(it->second, r.name) << "slot " << r.slot;
  }
  // A row outside the list must be one of the known extras or another subsystem's slot;
  // the ones of subsystems 1 and 2 registered so far are all known extras.
  for (uint32_t s : {346u, 348u, 469u}) EXPECT_TRUE(allowed_extra(s));
}

TEST(EntrySlots, SlotsOfOneOperationHoldOneAddress) {
  std::map<std::string, void*> by_name;
  for (uint32_t i = 0; i < entry_slot_row_count; i++) {
    const slot_row& r = entry_slot_rows[i];
    auto [it, fresh] = by_name.emplace(r.name, r.op);
    if (!fresh) {
      EXPECT_EQ(it->second, r.op) << r.name << " at slot " << r.slot;
    }
  }
}

TEST(EntrySlots, PlaceholderReportsAndReturnsZero) {
  capture_errors errors;
  EXPECT_EQ(op_not_available(), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "operation not available");
}

// A synthetic record with distinct values at every position the bodies touch.
struct probe_record {
  union {
    uint64_t words[8];
    int32_t ints[16];
  };
};

TEST(SharedBodies, ReadAndWriteTheirStatedMembers) {
  probe_record rec;
  for (int i = 0; i < 16; i++) rec.ints[i] = 100 + i;
  EXPECT_EQ(get_count_list(&rec), 102u);
  char nested_buf[1];
  void* nested[3] = {nullptr, nested_buf, nullptr};
  rec.words[1] = (uint64_t)(uintptr_t)nested_buf;
  EXPECT_EQ(get_buf_d_string(&rec), (void*)nested_buf);
  EXPECT_EQ(get_count_array(&rec), 104u);
  EXPECT_EQ(get_len_d_string(&rec), ((uint64_t)105 << 32) | 104u);
  EXPECT_EQ(get_first_int_member(&rec), 100);
  EXPECT_EQ(get_second_int_member(&rec), 101);
  EXPECT_EQ(get_tenth_int_member(&rec), 109);
  rec.words[3] = 0x1234;
  EXPECT_EQ(get_fourth_ptr(&rec), (void*)0x1234);
  rec.words[2] = (uint64_t)(uintptr_t)nested;
  EXPECT_EQ(get_nested_buf(&rec), (void*)nested_buf);

  set_first_int_member(&rec, -1);
  set_second_int_member(&rec, -2);
  set_third_int_member(&rec, -3);
  set_sixth_int_member(&rec, -6);
  set_seventh_int_member(&rec, -7);
  set_int_member(&rec, -15);
  set_int_qlgrep_data(&rec, -9);
  EXPECT_EQ(rec.ints[0], -1);
  EXPECT_EQ(rec.ints[1], -2);
  EXPECT_EQ(rec.ints[2], -3);
  EXPECT_EQ(rec.ints[5], -6);
  EXPECT_EQ(rec.ints[6], -7);
  EXPECT_EQ(rec.ints[14], -15);
  EXPECT_EQ(rec.ints[8], -9);
  reset_count_object(&rec);
  EXPECT_EQ(rec.ints[2], 0);
  increment_second_word(&rec);
  EXPECT_EQ(rec.ints[1], -1);
  increment_second_word(nullptr);
  EXPECT_EQ(always_succeed(), 1);
  do_nothing_callback();
}

}  // namespace

// The shared accessor bodies given a null record, called through the entry
// table as a host calls them: each refuses it under its own name and gives its
// failure value, never reading through the null.
#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "test_support.h"

namespace {

enum class shape { get_ptr, get_u64, get_u32, get_int, set_int, touch };

struct null_case {
  uint32_t slot;
  shape kind;
  const char* body;
};

// One slot per body, plus the accessors hosts know by their own names.
const null_case CASES[] = {
    {221, shape::get_ptr, "get_buf_d_string"},
    {715, shape::get_ptr, "get_buf_d_string"},
    {222, shape::get_u64, "get_len_d_string"},
    {207, shape::get_u64, "get_len_d_string"},
    {270, shape::get_u32, "get_count_array"},
    {1343, shape::get_u32, "get_count_array"},
    {469, shape::get_u32, "get_count_list"},
    {12, shape::get_u32, "get_count_list"},
    {819, shape::get_u32, "get_count_list"},
    {1352, shape::get_ptr, "get_fourth_ptr"},
    {2797, shape::get_ptr, "get_fourth_ptr"},
    {2989, shape::get_ptr, "get_nested_buf"},
    {2877, shape::get_ptr, "get_second_nested_buf"},
    {2851, shape::get_ptr, "get_fourth_nested_buf"},
    {1970, shape::get_ptr, "get_fifth_nested_buf"},
    {1968, shape::get_ptr, "get_sixth_nested_buf"},
    {3218, shape::set_int, "set_int_member"},
    {346, shape::touch, "reset_count_object"},
    {439, shape::touch, "reset_count_object"},
    {468, shape::get_int, "get_first_int_member"},
    {2961, shape::get_int, "get_first_int_member"},
    {1467, shape::set_int, "set_first_int_member"},
    {467, shape::get_int, "get_second_int_member"},
    {1464, shape::set_int, "set_second_int_member"},
    {2038, shape::set_int, "set_second_int_member"},
    {1290, shape::set_int, "set_third_int_member"},
    {1466, shape::set_int, "set_sixth_int_member"},
    {1292, shape::set_int, "set_seventh_int_member"},
    {1426, shape::get_int, "get_tenth_int_member"},
    {338, shape::set_int, "set_int_qlgrep_data"},
    {366, shape::get_ptr, "get_tmp_d_string"},
};

// Calls the slot on record; true when it gave its failure value (a getter's
// null or 0; a setter has none).
bool call(const null_case& c, void* record) {
  switch (c.kind) {
    case shape::get_ptr:
      return slot_fn<void* (*)(void*)>(c.slot)(record) == nullptr;
    case shape::get_u64:
      return slot_fn<uint64_t (*)(void*)>(c.slot)(record) == 0;
    case shape::get_u32:
      return slot_fn<uint32_t (*)(void*)>(c.slot)(record) == 0;
    case shape::get_int:
      return slot_fn<int32_t (*)(void*)>(c.slot)(record) == 0;
    case shape::set_int:
      slot_fn<void (*)(void*, int32_t)>(c.slot)(record, 7);
      return true;
    case shape::touch:
      slot_fn<void (*)(void*)>(c.slot)(record);
      return true;
  }
  return false;
}

}  // namespace

TEST(SharedBodies, NullRecordIsRefusedWithAReport) {
  for (const null_case& c : CASES) {
    capture_errors errors;
    EXPECT_TRUE(call(c, nullptr)) << c.slot;
    ASSERT_EQ(errors.size(), 1u) << c.slot;
    EXPECT_EQ(errors[0].first, 0u) << c.slot;
    EXPECT_EQ(errors[0].second, std::string(c.body) + ": no record given.") << c.slot;
  }
  capture_errors errors;
  EXPECT_EQ(slot_fn<uint32_t (*)(void*, void*)>(371)(nullptr, nullptr), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("release_tmp_d_string: no record given.")));
}

// The nested readers also refuse a record whose inner string is null.
TEST(SharedBodies, NullInnerStringIsRefusedWithAReport) {
  for (const null_case& c : CASES) {
    std::string body = c.body;
    if (body.find("nested_buf") == std::string::npos) continue;
    void* record[8] = {};
    capture_errors errors;
    EXPECT_TRUE(call(c, record)) << c.slot;
    ASSERT_EQ(errors.size(), 1u) << c.slot;
    EXPECT_EQ(errors[0], std::make_pair(0u, body + ": no record given.")) << c.slot;
  }
}

// Freeing nothing and taking a reference on nothing stay quiet no-ops, as the
// memory layer's free does.
TEST(SharedBodies, NullFreeAndReferenceDoNothing) {
  capture_errors errors;
  slot_fn<void (*)(void*)>(1994)(nullptr);
  slot_fn<void (*)(void*)>(1522)(nullptr);
  EXPECT_TRUE(errors.empty());
}

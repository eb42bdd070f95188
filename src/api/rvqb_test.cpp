// The library as a host sees it: loaded with dlopen, driven through the
// minimal host's service table.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "minimal_host.h"
#include "api/entry_table.h"

namespace {

struct LoadedLibrary : ::testing::Test {
  mh_library lib;
  mh_services* services = nullptr;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(mh_open_library(RVQB_SO_PATH, &lib, &error)) << error;
    services = mh_new_services();
  }
  void TearDown() override {
    mh_free_services(services);
    mh_close_library(&lib);
  }
};

TEST_F(LoadedLibrary, ReportsInterfaceVersionAndBuildRecord) {
  int64_t major = 0, minor = 0;
  EXPECT_EQ(lib.rvextver(&services->base, &major, &minor), 0);
  EXPECT_EQ(major, 5);
  EXPECT_EQ(minor, 1);
  EXPECT_EQ(lib.rvextent(&services->base), 0);

  uint64_t record[27];
  memset(record, 0xAB, sizeof record);
  EXPECT_EQ(lib.rvvercn1(record), 0);
  for (int w = 17; w < 26; w++) EXPECT_EQ(record[w], 0u) << w;
  EXPECT_EQ(record[26], 0xABABABABABABABABull);  // exactly 208 bytes
  EXPECT_STREQ((const char*)record[6], "rvqb");
  EXPECT_STREQ((const char*)record[9], "version");
  EXPECT_STREQ((const char*)record[10], "::");
  EXPECT_EQ(strlen((const char*)record[0]), 18u);
  EXPECT_EQ(strlen((const char*)record[7]), 19u);
  EXPECT_EQ(strlen((const char*)record[12]), 65u);
  EXPECT_EQ(strlen((const char*)record[14]), 65u);
  EXPECT_EQ(strlen((const char*)record[15]), 5u);
  EXPECT_STREQ((const char*)record[2], "");
}

TEST_F(LoadedLibrary, FailingPoolCreationReturnsNullAndCallsNothingElse) {
  lib.rvextent(&services->base);
  services->fail_create_pool = true;
  EXPECT_EQ(lib.rvqb(nullptr, nullptr), nullptr);
  ASSERT_EQ(services->events.size(), 1u);
  EXPECT_EQ(services->events[0], "create_pool RVQB memory pool");
}

TEST_F(LoadedLibrary, FailingTableAllocationReleasesThePoolOnce) {
  lib.rvextent(&services->base);
  services->new_pool_fail_after = 0;
  EXPECT_EQ(lib.rvqb(nullptr, nullptr), nullptr);
  ASSERT_EQ(services->pools.size(), 1u);
  EXPECT_EQ(services->pools[0]->release_calls, 1u);
  EXPECT_EQ(services->events, (std::vector<std::string>{"create_pool RVQB memory pool", "release RVQB memory pool"}));
}

TEST_F(LoadedLibrary, BuildsTheTableAndTearsDownInOrder) {
  lib.rvextent(&services->base);
  void** table = lib.rvqb(nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(services->pools.size(), 1u);
  mh_pool* pool = services->pools[0];
  EXPECT_EQ(pool->name, "RVQB memory pool");
  ASSERT_EQ(pool->sizes.size(), 1u);
  EXPECT_EQ(pool->sizes[0], 26544u);
  EXPECT_EQ(table[9], (void*)&pool->base);
  EXPECT_EQ(services->events,
            (std::vector<std::string>{"create_pool RVQB memory pool", "create_task_key 1", "create_task_key 2"}));

  int64_t a = 0, b = 0, c = 0;
  mh_slot<int64_t (*)(void*, int64_t*, int64_t*, int64_t*)>(table, 3)(nullptr, &a, &b, &c);
  EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(int64_t(5), int64_t(1), int64_t(1)));
  mh_slot<int64_t (*)(void*, int64_t*, int64_t*, int64_t*)>(table, 4)(nullptr, &a, &b, &c);
  EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(int64_t(1), int64_t(0), int64_t(165733200)));
  EXPECT_EQ(mh_slot<uint64_t (*)()>(table, 3315)(), 1u);
  EXPECT_EQ(mh_slot<uint64_t (*)()>(table, 3316)(), 2u);

  // Every operation slot is filled; the never-written ones are not.
  for (uint32_t s = 10; s < 3318; s++) ASSERT_NE(table[s], nullptr) << s;
  for (uint32_t s = 3; s <= 6; s++)
    if (s != 5) {
      ASSERT_NE(table[s], nullptr) << s;
    }

  // Slots of one operation hold one address, as the rows give them.
  std::map<std::string, void*> by_name;
  for (uint32_t i = 0; i < entry_slot_row_count; i++) {
    auto [it, fresh] = by_name.emplace(entry_slot_rows[i].name, table[entry_slot_rows[i].slot]);
    if (!fresh) {
      EXPECT_EQ(it->second, table[entry_slot_rows[i].slot]) << entry_slot_rows[i].name;
    }
  }
  for (uint32_t s : {281u, 299u, 323u, 352u, 1771u, 2008u}) EXPECT_EQ(table[s], table[269]) << s;
  EXPECT_EQ(table[221], table[278]);

  mh_slot<int64_t (*)(void**)>(table, 6)(table);
  EXPECT_EQ(services->events,
            (std::vector<std::string>{"create_pool RVQB memory pool", "create_task_key 1", "create_task_key 2",
                                      "release_task_key 2", "release_task_key 1", "release RVQB memory pool"}));
  EXPECT_EQ(pool->release_calls, 1u);
}

TEST_F(LoadedLibrary, SlotsThatAreNeverWrittenKeepThePoolBytes) {
  lib.rvextent(&services->base);
  services->new_pool_fill = 0xA5;
  void** table = lib.rvqb(nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  for (uint32_t s : {0u, 1u, 2u, 5u, 7u, 8u}) EXPECT_EQ((uintptr_t)table[s], 0xA5A5A5A5A5A5A5A5ull) << s;
  mh_slot<int64_t (*)(void**)>(table, 6)(table);
}

// A record with a distinct value at every position the shared bodies touch.
struct probe_record {
  union {
    uint64_t words[8];
    int32_t ints[16];
  };
  probe_record() {
    for (int i = 0; i < 16; i++) ints[i] = 100 + i;
  }
};

// The slots of the table of shared bodies, each called on a probe record as a
// host would call it: whichever record type a slot serves, it must do exactly
// what its body does. Slots 20 and 386 serve records whose count sits right
// after the leading pair of 32-bit words (the string map's count, the
// attribute-tree node's parent id), so they take the list-count body.
TEST_F(LoadedLibrary, SharedBodySlotsActAsTheirBodies) {
  lib.rvextent(&services->base);
  void** table = lib.rvqb(nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  typedef void* (*get_ptr_fn)(void*);
  typedef uint64_t (*get_u64_fn)(void*);
  typedef uint32_t (*get_u32_fn)(void*);
  typedef int32_t (*get_int_fn)(void*);
  typedef void (*set_int_fn)(void*, int32_t);
  typedef void (*touch_fn)(void*);
  char nested_buf[1];
  void* nested[3] = {nullptr, nested_buf, nullptr};

  for (uint32_t s : {221u, 278u, 302u, 325u, 348u}) {
    probe_record r;
    r.words[1] = 0x1111;
    EXPECT_EQ(mh_slot<get_ptr_fn>(table, s)(&r), (void*)0x1111) << s;
  }
  for (uint32_t s : {207u, 222u, 223u, 797u}) {
    probe_record r;
    r.words[2] = 0x123456789ull;
    EXPECT_EQ(mh_slot<get_u64_fn>(table, s)(&r), 0x123456789ull) << s;
  }
  for (uint32_t s : {270u, 351u}) EXPECT_EQ(mh_slot<get_u32_fn>(table, s)(probe_record().words), 104u) << s;
  for (uint32_t s : {12u, 20u, 52u, 386u, 407u, 469u})
    EXPECT_EQ(mh_slot<get_u32_fn>(table, s)(probe_record().words), 102u) << s;
  for (uint32_t s : {747u, 1352u, 1586u, 1931u, 2411u, 2422u, 2431u, 2797u, 3211u}) {
    probe_record r;
    r.words[3] = 0x4444;
    EXPECT_EQ(mh_slot<get_ptr_fn>(table, s)(&r), (void*)0x4444) << s;
  }
  for (uint32_t s : {1011u, 1946u, 2989u}) {
    probe_record r;
    r.words[2] = (uint64_t)(uintptr_t)nested;
    EXPECT_EQ(mh_slot<get_ptr_fn>(table, s)(&r), (void*)nested_buf) << s;
  }
  struct store {
    uint32_t slot;
    int position;  // the 32-bit member written
  } stores[] = {{2114, 14}, {3218, 14}, {1467, 0}, {1464, 1}, {2038, 1}, {1466, 5}, {338, 8}};
  for (const store& st : stores) {
    probe_record r, expected;
    expected.ints[st.position] = -7;
    mh_slot<set_int_fn>(table, st.slot)(&r, -7);
    EXPECT_EQ(memcmp(&r, &expected, sizeof r), 0) << st.slot;
  }
  for (uint32_t s : {346u, 439u, 975u}) {
    probe_record r, expected;
    expected.ints[2] = 0;
    mh_slot<touch_fn>(table, s)(&r);
    EXPECT_EQ(memcmp(&r, &expected, sizeof r), 0) << s;
  }
  for (uint32_t s : {468u, 1459u}) EXPECT_EQ(mh_slot<get_int_fn>(table, s)(probe_record().words), 100) << s;
  for (uint32_t s : {467u, 1457u}) EXPECT_EQ(mh_slot<get_int_fn>(table, s)(probe_record().words), 101) << s;
  EXPECT_EQ(mh_slot<get_int_fn>(table, 1426)(probe_record().words), 109);
  EXPECT_EQ(mh_slot<int32_t (*)()>(table, 585)(), 1);
  EXPECT_EQ(table[224], table[1370]);
  mh_slot<void (*)()>(table, 224)();

  // The scratch-string pair reaches the pool held in the second pointer: a
  // string taken through 366 and given back through 371 is the next one taken.
  void* pool = mh_slot<void* (*)()>(table, 218)();
  ASSERT_NE(pool, nullptr);
  probe_record holder;
  holder.words[1] = (uint64_t)(uintptr_t)pool;
  void* taken = mh_slot<void* (*)(void*)>(table, 366)(&holder);
  ASSERT_NE(taken, nullptr);
  EXPECT_NE(mh_slot<void* (*)(void*)>(table, 259)(pool), taken);
  EXPECT_EQ(mh_slot<uint32_t (*)(void*, void*)>(table, 371)(&holder, taken), 0u);
  EXPECT_EQ(mh_slot<void* (*)(void*)>(table, 259)(pool), taken);
  mh_slot<void (*)(void*, int32_t)>(table, 261)(pool, 0);

  // A record with its buffer, both from the engine's allocator, freed whole.
  for (uint32_t s : {1994u, 2011u}) {
    void** record = (void**)mh_slot<void* (*)(uint64_t)>(table, 835)(16);
    ASSERT_NE(record, nullptr);
    record[0] = mh_slot<void* (*)(uint64_t)>(table, 835)(32);
    mh_slot<touch_fn>(table, s)(record);  // the leak check sees anything left
  }
  mh_slot<int64_t (*)(void**)>(table, 6)(table);
}

// The 69 slots that no operation has hold one placeholder, which reports
// "operation not available" as an error and gives 0; no other slot holds it.
std::vector<std::string> g_reports;
void keep_report(uint32_t code, const char* text) { g_reports.push_back(std::to_string(code) + " " + text); }

TEST_F(LoadedLibrary, OnlyTheSlotsWithoutOperationHoldThePlaceholder) {
  const std::set<uint32_t> without_operation = {
      65,   71,   96,   627,  628,  782,  826,  827,  866,  952,  953,  955,  956,  958,  959,  984,  988,  989,
      1012, 1013, 1025, 1291, 1507, 1523, 1629, 1630, 1631, 1632, 1633, 1637, 1638, 1645, 1646, 1648, 1664, 1667,
      1668, 1669, 1840, 1843, 1848, 1889, 1906, 1907, 1908, 1929, 1934, 1972, 2381, 2688, 2711, 2714, 2754, 2792,
      2805, 2806, 2807, 2812, 2826, 2828, 2940, 2945, 2946, 2967, 2981, 2990, 3055, 3056, 3057};
  ASSERT_EQ(without_operation.size(), 69u);
  lib.rvextent(&services->base);
  void** table = lib.rvqb(nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  void* placeholder = table[*without_operation.begin()];
  std::set<uint32_t> holding;
  for (uint32_t s = 3; s < 3318; s++)
    if (s != 5 && (s < 7 || s > 9) && table[s] == placeholder) holding.insert(s);
  EXPECT_EQ(holding, without_operation);

  g_reports.clear();
  mh_slot<void (*)(void (*)(uint32_t, const char*))>(table, 294)(keep_report);
  EXPECT_EQ(mh_slot<int64_t (*)()>(table, 65)(), 0);
  EXPECT_EQ(g_reports, std::vector<std::string>{"0 operation not available"});
  mh_slot<void (*)()>(table, 293)();
  mh_slot<int64_t (*)(void**)>(table, 6)(table);
}

TEST_F(LoadedLibrary, TearDownReleasesOnlyNonZeroKeys) {
  services->next_key = 0;  // this host hands out 0 for the first key
  lib.rvextent(&services->base);
  void** table = lib.rvqb(nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(mh_slot<uint64_t (*)()>(table, 3315)(), 0u);
  mh_slot<int64_t (*)(void**)>(table, 6)(table);
  EXPECT_EQ(services->events,
            (std::vector<std::string>{"create_pool RVQB memory pool", "create_task_key 0", "create_task_key 1",
                                      "release_task_key 1", "release RVQB memory pool"}));
}

}  // namespace

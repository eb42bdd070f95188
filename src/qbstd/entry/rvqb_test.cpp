// The library as a host sees it: loaded with dlopen, driven through the
// minimal host's service table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <string>

#include "minimal_host.h"
#include "qbstd/entry/entry_table.h"

namespace {

// Each test gets its own opened library and a new set of host services. The services pointer
// starts null because TearDown runs even when the ASSERT in SetUp stops it early.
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

  // The array has one word more than the 26 that are filled, and the 0xAB pattern shows which
  // words the call really wrote.
  uint64_t record[27];
  memset(record, 0xAB, sizeof record);
  EXPECT_EQ(lib.rvvercn1(record), 0);
  // Words 17 to 25 must be written as zeros; had they been skipped, the pattern would still be
  // there.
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
  // rvextent hands the services to the library, so each test calls it before rvqb asks for a pool.
  lib.rvextent(&services->base);
  services->fail_create_pool = true;
  EXPECT_EQ(lib.rvqb(nullptr, nullptr), nullptr);
  // The failed creation is the only event: no task key is made and no pool is released.
  ASSERT_EQ(services->events.size(), 1u);
  EXPECT_EQ(services->events[0], "create_pool RVQB memory pool");
}

TEST_F(LoadedLibrary, FailingTableAllocationReleasesThePoolOnce) {
  lib.rvextent(&services->base);
  // The pool itself is created, but its first allocation fails, so rvqb has to give the pool back
  // before returning null.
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
  // The whole table is one allocation of 3318 pointers: 3318 * 8 = 26544 bytes.
  EXPECT_EQ(pool->sizes[0], 26544u);
  // Slot 9 holds the pool that the table lives in.
  EXPECT_EQ(table[9], (void*)&pool->base);
  EXPECT_EQ(services->events,
            (std::vector<std::string>{"create_pool RVQB memory pool", "create_task_key 1", "create_task_key 2"}));

  int64_t a = 0, b = 0, c = 0;
  mh_slot<int64_t (*)(void*, int64_t*, int64_t*, int64_t*)>(table, 3)(nullptr, &a, &b, &c);
  EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(int64_t(5), int64_t(1), int64_t(1)));
  mh_slot<int64_t (*)(void*, int64_t*, int64_t*, int64_t*)>(table, 4)(nullptr, &a, &b, &c);
  EXPECT_EQ(std::make_tuple(a, b, c), std::make_tuple(int64_t(1), int64_t(0), int64_t(165733200)));
  // Slots 3315 and 3316 return the two task keys, in the order in which the events show them being
  // created.
  EXPECT_EQ(mh_slot<uint64_t (*)()>(table, 3315)(), 1u);
  EXPECT_EQ(mh_slot<uint64_t (*)()>(table, 3316)(), 2u);

  // Every operation slot is filled; the never-written ones are not.
  for (uint32_t s = 10; s < 3318; s++) ASSERT_NE(table[s], nullptr) << s;
  // Slot 5 is left out because the library does not write it; another test checks that it keeps
  // the pool's bytes.
  for (uint32_t s = 3; s <= 6; s++)
    if (s != 5) ASSERT_NE(table[s], nullptr) << s;

  // Slots of one operation hold one address, as the rows give them.
  std::map<std::string, void*> by_name;
  // emplace keeps the first address seen for a name, and every later row of that name is compared
  // with it.
  for (uint32_t i = 0; i < entry_slot_row_count; i++) {
    auto [it, fresh] = by_name.emplace(entry_slot_rows[i].name, table[entry_slot_rows[i].slot]);
    if (!fresh) EXPECT_EQ(it->second, table[entry_slot_rows[i].slot]) << entry_slot_rows[i].name;
  }
  // These slots share one function with slot 269, checked here by number and so independently of
  // the row names.
  for (uint32_t s : {281u, 299u, 323u, 352u, 1771u, 2008u}) EXPECT_EQ(table[s], table[269]) << s;
  EXPECT_EQ(table[221], table[278]);

  // Slot 6 tears everything down: the keys go in reverse order of creation and the pool last. The
  // table lies in that pool, so it must not be used after this call.
  mh_slot<int64_t (*)(void**)>(table, 6)(table);
  EXPECT_EQ(services->events,
            (std::vector<std::string>{"create_pool RVQB memory pool", "create_task_key 1", "create_task_key 2",
                                      "release_task_key 2", "release_task_key 1", "release RVQB memory pool"}));
  EXPECT_EQ(pool->release_calls, 1u);
}

TEST_F(LoadedLibrary, SlotsThatAreNeverWrittenKeepThePoolBytes) {
  lib.rvextent(&services->base);
  // The host fills new memory with 0xA5, so a slot that still reads as that pattern was not
  // written by the library.
  services->new_pool_fill = 0xA5;
  void** table = lib.rvqb(nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  for (uint32_t s : {0u, 1u, 2u, 5u, 7u, 8u}) EXPECT_EQ((uintptr_t)table[s], 0xA5A5A5A5A5A5A5A5ull) << s;
  mh_slot<int64_t (*)(void**)>(table, 6)(table);
}

TEST_F(LoadedLibrary, TearDownReleasesOnlyNonZeroKeys) {
  // The keys become 0 and 1. Tear-down takes 0 to mean no key, so only key 1 appears among the
  // release events.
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

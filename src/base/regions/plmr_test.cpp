#include "base/regions/plmr.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

using new_fn = plmr* (*)(uint32_t);
using alloc_fn = void* (*)(plmr*, uint32_t);
using reset_fn = void (*)(plmr*);
using free_fn = void (*)(plmr*);

std::vector<uint32_t> block_sizes(const plmr* r) {
  std::vector<uint32_t> sizes;
  for (const plmr_block* b = r->first; b; b = b->next) sizes.push_back(b->size);
  return sizes;
}

}  // namespace

TEST(Plmr, BlocksGrowByTheirRuleAndAreReusedAfterReset) {
  auto new_region = slot_fn<new_fn>(1148);
  auto alloc = slot_fn<alloc_fn>(1189);
  auto reset = slot_fn<reset_fn>(1187);
  auto release = slot_fn<free_fn>(1188);

  plmr* r = new_region(100);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->total, 164u);
  auto run = [&] {
    uint8_t* start = r->first->data;
    EXPECT_EQ(alloc(r, 1), start);
    EXPECT_EQ(alloc(r, 1), start + 8);
    reset(r);
    EXPECT_EQ(alloc(r, 96), start);
    uint8_t* second = (uint8_t*)alloc(r, 8);  // 4 bytes left: a block of 200
    EXPECT_EQ(second, r->first->next->data);
    uint8_t* third = (uint8_t*)alloc(r, 5000);  // larger than 2 x 200: its own size
    EXPECT_EQ(third, r->current->data);
    EXPECT_EQ(block_sizes(r), (std::vector<uint32_t>{100, 200, 5000}));
    EXPECT_EQ((uintptr_t)third % 8, 0u);
  };
  run();
  EXPECT_EQ(r->total, 64u + 100 + 200 + 5000);
  reset(r);
  counting_hooks::install();
  run();  // the same run again takes every block from the chain
  counting_hooks::remove();
  EXPECT_EQ(counting_hooks::allocs, 0u);
  EXPECT_EQ(r->total, 64u + 100 + 200 + 5000);

  // A block kept from before the reset that is too small is passed over.
  reset(r);
  EXPECT_EQ(alloc(r, 1000), r->first->next->next->data);
  EXPECT_EQ(r->left, 4000u);
  EXPECT_EQ(r->left + r->used, r->current->size);
  release(r);
}

// A request that needs exactly the bytes left stays in the block, whether the block
// is the current one or one kept from before a reset.
TEST(Plmr, RequestThatExactlyFillsABlockStaysInIt) {
  plmr* r = new_plmr(64);
  ASSERT_NE(r, nullptr);
  uint8_t* start = r->first->data;
  EXPECT_EQ(plmr_alloc(r, 24), start);
  EXPECT_EQ(plmr_alloc(r, 40), start + 24);  // the last 40 bytes of 64
  EXPECT_EQ(r->current, r->first);
  EXPECT_EQ(r->left, 0u);
  uint8_t* second = (uint8_t*)plmr_alloc(r, 128);  // a new block of exactly 2 x 64
  EXPECT_EQ(block_sizes(r), (std::vector<uint32_t>{64, 128}));
  reset_plmr(r);
  EXPECT_EQ(plmr_alloc(r, 64), start);
  EXPECT_EQ(plmr_alloc(r, 128), second);  // the kept block, filled exactly
  EXPECT_EQ(block_sizes(r), (std::vector<uint32_t>{64, 128}));
  free_plmr(r);
}

TEST(Plmr, DoublingStopsAtTwentyMillion) {
  plmr* r = new_plmr(10000000);
  alloc_fn alloc = plmr_alloc;
  alloc(r, 10000000);
  alloc(r, 8);         // min(2 x 10,000,000, 20,000,000)
  alloc(r, 20000000);  // 2 x 20,000,000 is capped
  alloc(r, 30000000);  // a single larger request gets its own size
  alloc(r, 1);         // fits the 30,000,000 block? no: it is full, cap again
  EXPECT_EQ(block_sizes(r), (std::vector<uint32_t>{10000000, 20000000, 20000000, 30000000, 20000000}));
  free_plmr(r);
}

TEST(Plmr, HeapListRegionsRecordAndReleaseTogether) {
  counting_hooks::install();
  plmr* r = slot_fn<new_fn>(1148)(0);
  EXPECT_EQ(r->heap_list, 1);
  EXPECT_EQ(r->total, 64u);
  EXPECT_GE(r->allocations->size, 256u);
  void* a = plmr_alloc(r, 3);
  void* b = plmr_alloc(r, 5);
  EXPECT_EQ(r->count, 2u);
  EXPECT_EQ(get_ptr_array(r->allocations, 0), a);
  EXPECT_EQ(get_ptr_array(r->allocations, 1), b);
  for (int i = 0; i < 300; i++) plmr_alloc(r, 1);  // beyond the first 256 records
  EXPECT_EQ(r->count, 302u);
  uint64_t frees = counting_hooks::frees;
  reset_plmr(r);
  EXPECT_EQ(r->count, 0u);
  EXPECT_EQ(counting_hooks::frees - frees, 302u);
  frees = counting_hooks::frees;
  reset_plmr(r);
  EXPECT_EQ(counting_hooks::frees, frees);
  plmr_alloc(r, 7);
  free_plmr(r);
  free_plmr(nullptr);
  counting_hooks::remove();
  EXPECT_EQ(counting_hooks::frees, counting_hooks::allocs);
}

TEST(Plmr, RegionWithAParentBorrowsItsBlocks) {
  plmr* parent = new_plmr(1000);
  plmr* child = new_plmr(16);
  child->parent = parent;
  plmr_alloc(child, 16);
  uint8_t* p = (uint8_t*)plmr_alloc(child, 40);  // a new block from the parent
  EXPECT_GE(p, parent->first->data);
  EXPECT_LT(p, parent->first->data + 1000);
  EXPECT_EQ(child->first->next->borrowed, 1u);
  free_plmr(child);  // gives back only its own first block

  plmr* list = new_plmr(0);
  list->parent = parent;
  uint32_t used = parent->used;
  plmr_alloc(list, 10);
  EXPECT_EQ(parent->used, used + 16);
  EXPECT_EQ(list->count, 0u);
  reset_plmr(list);
  free_plmr(list);
  free_plmr(parent);
}

TEST(Plmr, NoMemoryIsReportedAndGivesNull) {
  capture_errors errors;
  slot_fn<void (*)(mem_error_handler_fn)>(295)(capture_errors::handler);
  plmr* r = new_plmr(16);
  d_string* s = new_pool_d_string(8, r);
  set_d_string(s, "1234567");
  plmr* list = new_plmr(0);
  counting_hooks::install();
  counting_hooks::fail_allocs = true;

  EXPECT_EQ(plmr_alloc(r, 100), nullptr);
  EXPECT_EQ(plmr_alloc(list, 100), nullptr);
  EXPECT_EQ(reserve_d_string(s, 1000), 0);
  put_char_d_string(s, 500, 'x');
  counting_hooks::remove();
  set_error_handler_mem(abort_on_error_mem);

  std::vector<std::pair<uint32_t, std::string>> plmr_reports;
  for (size_t i = 0; i < errors.size(); i++)
    if (errors[i].first == 0) plmr_reports.push_back(errors[i]);
  ASSERT_EQ(plmr_reports.size(), 4u);
  for (auto& e : plmr_reports) EXPECT_EQ(e.second, "Unable to allocate plmr memory.");
  EXPECT_EQ(s->capacity, 8u);
  EXPECT_EQ(std::string(s->buf, s->len), "1234567");
  EXPECT_EQ(list->count, 0u);

  // A request whose rounding would pass 32 bits is refused, not wrapped to 0 bytes.
  errors.clear();
  EXPECT_EQ(plmr_alloc(r, UINT32_MAX - 2), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unable to allocate plmr memory.")));
  free_plmr(list);
  free_plmr(r);
}

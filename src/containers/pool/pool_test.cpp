/*
 * Exercises the block pool, the size class arena and the destructor registry through their public
 * calls, and reads their fields directly to check counts and byte totals. Several tests set
 * refcount and owner by hand to reach the shared-release paths, then release until the object is
 * really freed. The arena has no constructor in use here, so make_arena assembles one from raw
 * allocations. The registry test records destroy calls in a log shared through destroyed().
 */
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "containers/pool/block_pool.h"
#include "containers/pool/destructor_registry.h"
#include "containers/pool/size_class_arena.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

namespace {

// With 16-byte blocks a segment has 160000 bytes. A block is carved while its end stays below that
// size, so block 9999 ends at 159984 and the next request opens a second segment.
TEST(BlockPool, NineThousandNineHundredNinetyNineBlocksFromTheFirstSegment) {
  block_pool* p = new_block_pool(nullptr, 16);
  ASSERT_NE(p, nullptr);
  uint8_t* first = (uint8_t*)alloc_block_pool(p, 16);
  for (int i = 1; i < 9999; i++) {
    uint8_t* b = (uint8_t*)alloc_block_pool(p, 16);
    // Blocks of one segment are adjacent, so block i sits exactly 16 * i bytes after the first.
    ASSERT_EQ(b, first + 16 * i);
  }
  EXPECT_EQ(p->segment_count, 1u);
  uint8_t* next = (uint8_t*)alloc_block_pool(p, 16);
  EXPECT_EQ(p->segment_count, 2u);
  EXPECT_EQ(next, p->current);
  memset(next, 0xAB, 16);  // a whole block of the new segment is writable
  release_block_pool(p, 0);
}

TEST(BlockPool, FreedBlocksComeBackLastInFirstOut) {
  block_pool* p = new_block_pool(nullptr, 24);
  void* x = alloc_block_pool(p, 24);
  void* y = alloc_block_pool(p, 24);
  free_block_pool(p, x);
  free_block_pool(p, y);
  EXPECT_EQ(alloc_block_pool(p, 24), y);
  EXPECT_EQ(alloc_block_pool(p, 24), x);
  // The free list is empty again by now, so this block is carved and must differ from the two in
  // use.
  void* fresh = alloc_block_pool(p, 24);
  EXPECT_NE(fresh, x);
  EXPECT_NE(fresh, y);
  release_block_pool(p, 0);
}

TEST(BlockPool, WrongSizeIsReportedAndRefused) {
  capture_errors errors;
  block_pool* p = new_block_pool(nullptr, 16);
  EXPECT_EQ(alloc_block_pool(p, 8), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "Incorrect block size: 8 compared to predefined 16");
  EXPECT_EQ(new_block_pool(nullptr, 0), nullptr);
  // 1048576 * 10000 is 10485760000, above the 32-bit limit of 4294967295.
  EXPECT_EQ(new_block_pool(nullptr, 1u << 20), nullptr);  // a segment would pass 32 bits
  // A count of 2 takes two releases with the right key: the wrong key 4 changes nothing, the first
  // 3 lowers the count to 1 and the last one frees the pool.
  p->refcount = 2;
  p->owner = 3;
  release_block_pool(p, 4);
  EXPECT_EQ(p->refcount, 2);
  release_block_pool(p, 3);
  EXPECT_EQ(p->refcount, 1);
  release_block_pool(p, 3);
}

// An arena built the way its users build it.
size_class_arena* make_arena(uint32_t capacity, std::vector<uint32_t> classes) {
  size_class_arena* a = (size_class_arena*)alloc_zeroed_mem(sizeof(size_class_arena));
  a->buffer = (uint8_t*)alloc_mem(capacity);
  a->free_bytes = capacity;
  a->class_count = (uint32_t)classes.size();
  a->class_sizes = (uint32_t*)alloc_mem(classes.size() * 4);
  memcpy(a->class_sizes, classes.data(), classes.size() * 4);
  // Zero counts and null lists mean that no class has a freed block to reuse at the start.
  a->free_counts = (uint32_t*)alloc_zeroed_mem(classes.size() * 4);
  a->free_lists = (ptr_array**)alloc_zeroed_mem(classes.size() * sizeof(ptr_array*));
  return a;
}

TEST(SizeClassArena, SmallestFittingClassAndHeader) {
  size_class_arena* a = make_arena(1000, {8, 24, 64});
  uint8_t* b = (uint8_t*)alloc_size_class_arena(a, 20);
  ASSERT_NE(b, nullptr);
  uint32_t cls;
  // The class index is stored in front of the block, 8 bytes before the pointer handed out. A
  // request for 20 takes class 1 (24 bytes), which with the header uses 32.
  memcpy(&cls, b - 8, 4);
  EXPECT_EQ(cls, 1u);
  EXPECT_EQ(a->used, 32u);
  EXPECT_EQ(a->free_bytes, 1000u - 32);
  // One byte more than the largest class is refused.
  EXPECT_EQ(alloc_size_class_arena(a, 65), nullptr);
  uint8_t* c = (uint8_t*)alloc_size_class_arena(a, 1);
  memcpy(&cls, c - 8, 4);
  EXPECT_EQ(cls, 0u);
  free_size_class_arena(a, b);
  // The second block costs 8 + 8 = 16 bytes, leaving 952; freeing the first gives back its 32,
  // which makes 984.
  EXPECT_EQ(a->free_bytes, 1000u - 16);
  EXPECT_EQ(alloc_size_class_arena(a, 24), b);  // reused, not carved
  EXPECT_EQ(a->used, 48u);
  release_size_class_arena(a, 0);
}

TEST(SizeClassArena, FreeListedBytesAreNotRoomToCarve) {
  // 4 blocks of class 64 fill the buffer; free two and ask for class 24: the free
  // bytes say 144, but the carve cursor is at the end of the buffer.
  size_class_arena* a = make_arena(4 * 72, {8, 24, 64});
  void* blocks[4];
  for (auto& b : blocks) ASSERT_NE(b = alloc_size_class_arena(a, 64), nullptr);
  // Each block takes 64 + 8 = 72 bytes, so four of them use up the 288-byte buffer.
  EXPECT_EQ(alloc_size_class_arena(a, 64), nullptr);
  free_size_class_arena(a, blocks[1]);
  free_size_class_arena(a, blocks[2]);
  EXPECT_EQ(a->free_bytes, 144u);
  // Freed blocks serve their own class: the two on the list of class 64 are neither split nor
  // handed out for smaller sizes.
  EXPECT_EQ(alloc_size_class_arena(a, 24), nullptr);
  EXPECT_EQ(alloc_size_class_arena(a, 8), nullptr);
  EXPECT_EQ(alloc_size_class_arena(a, 64), blocks[2]);
  // 60 rounds up to class 64, so it takes the remaining freed block.
  EXPECT_EQ(alloc_size_class_arena(a, 60), blocks[1]);
  EXPECT_EQ(a->free_bytes, 0u);
  release_size_class_arena(a, 0);
}

// A destroy function receives just the object pointer, so the log has to be reachable without an
// argument. It outlives a test, which is why the test clears it first.
std::vector<int>& destroyed() {
  static std::vector<int> log;
  return log;
}
void destroy_int(void* p) { destroyed().push_back(*(int*)p); }

TEST(DestructorRegistry, DestroysInRegistrationOrderAndKeepsTakenSlots) {
  destroyed().clear();
  int objects[4] = {10, 20, 30, 40};
  destructor_registry* r = new_destructor_registry();
  add_destructor_registry(r, 500, &objects[0], destroy_int);
  add_destructor_registry(r, 3, &objects[1], destroy_int);
  add_destructor_registry(r, 500, &objects[3], destroy_int);  // slot taken: ignored
  add_destructor_registry(r, 20000, &objects[2], destroy_int);  // beyond the first 10000 slots
  EXPECT_EQ(r->count, 3u);
  EXPECT_EQ(get_destructor_registry(r, 500), &objects[0]);
  EXPECT_EQ(get_destructor_registry(r, 20000), &objects[2]);
  EXPECT_EQ(get_destructor_registry(r, 4), nullptr);
  EXPECT_EQ(get_destructor_registry(r, 30000), nullptr);
  r->refcount = 2;
  r->owner = 1;
  free_destructor_registry(r, 2);
  // This lowers the count from 2 to 1 and must not destroy anything yet; the call after the check
  // does.
  free_destructor_registry(r, 1);
  EXPECT_TRUE(destroyed().empty());
  free_destructor_registry(r, 1);
  EXPECT_EQ(destroyed(), (std::vector<int>{10, 20, 30}));
}

}  // namespace

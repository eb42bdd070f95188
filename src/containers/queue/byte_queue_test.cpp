/*
 * Exercises two bounded first-in first-out queues of byte strings, an array ring and a linked
 * fifo, plus the stand-alone items and nodes that hold one string. Most calls go through function
 * pointers fetched by number with slot_fn, so the signature is stated only at the call; the edge
 * cases of the ring call it by name. Both queues answer 0 for success, 1 for refused or empty and
 * -1 for a missing output pointer. Each test builds its own queue, drives it through full and
 * empty, and frees it.
 */
#include "containers/queue/byte_queue.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "entry_fixture.h"
#include "base/shared/shared_bodies.h"

namespace {

typedef byte_ring* (*new_ring_fn)(uint32_t);
typedef int32_t (*push_ring_fn)(byte_ring*, const void*, uint32_t);
typedef int32_t (*pop_ring_fn)(byte_ring*, void*, uint32_t*);
typedef int32_t (*ring_test_fn)(const void*);
typedef void (*free_fn)(void*);

// The pop gets no buffer length, so the strings pushed in these tests must fit in 64 bytes. A
// failed pop and a popped empty string both come back as "", and only *result tells them apart.
std::string pop_text(pop_ring_fn pop, byte_ring* r, int32_t* result) {
  char buf[64];
  uint32_t size = 0;
  *result = pop(r, buf, &size);
  return *result == 0 ? std::string(buf, size) : std::string();
}

TEST(ByteRing, FillsRefusesWrapsThroughTheEntryTable) {
  auto new_ring = slot_fn<new_ring_fn>(2005);
  auto push = slot_fn<push_ring_fn>(2015);
  auto pop = slot_fn<pop_ring_fn>(2016);
  auto is_empty = slot_fn<ring_test_fn>(2013);
  auto is_full = slot_fn<ring_test_fn>(2014);
  auto free_ring = slot_fn<free_fn>(2012);

  byte_ring* r = new_ring(4);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(is_empty(r), 1);
  EXPECT_EQ(push(r, "one", 3), 0);
  EXPECT_EQ(push(r, "two!", 4), 0);
  // An empty string is an entry like the others: it takes a cell and counts towards full.
  EXPECT_EQ(push(r, "", 0), 0);
  EXPECT_EQ(is_full(r), 1);
  // A ring made with 4 holds 3 strings, so the fourth push is refused and the count stays at 3.
  EXPECT_EQ(push(r, "four", 4), 1);
  EXPECT_EQ(r->count, 3u);

  int32_t result;
  EXPECT_EQ(pop_text(pop, r, &result), "one");
  EXPECT_EQ(result, 0);
  // The tail wraps to cell 0.
  EXPECT_EQ(push(r, "five", 4), 0);
  // Four accepted pushes over 4 cells bring the tail round to 0.
  EXPECT_EQ(r->tail, 0u);
  EXPECT_EQ(pop_text(pop, r, &result), "two!");
  EXPECT_EQ(pop_text(pop, r, &result), "");
  // Result 0 shows that the "" above was a stored string and not an empty ring.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(pop_text(pop, r, &result), "five");
  EXPECT_EQ(is_empty(r), 1);
  pop_text(pop, r, &result);
  EXPECT_EQ(result, 1);
  // Strings still held are freed with the ring.
  EXPECT_EQ(push(r, "left", 4), 0);
  free_ring(r);
}

TEST(ByteRing, ZeroAndOneCapacityAndMissingOutputs) {
  byte_ring* zero = new_byte_ring(0);
  ASSERT_NE(zero, nullptr);
  // Capacity 0 still gives a ring, but one that is full from the start and has nothing to pop.
  EXPECT_EQ(push_byte_ring(zero, "x", 1), 1);
  EXPECT_EQ(is_full_byte_ring(zero), 1);
  char buf[4];
  uint32_t size;
  EXPECT_EQ(pop_byte_ring(zero, buf, &size), 1);
  free_byte_ring(zero);

  byte_ring* one = new_byte_ring(1);
  // With one cell fewer usable than the capacity, a ring of 1 can hold nothing.
  EXPECT_EQ(push_byte_ring(one, "x", 1), 1);
  free_byte_ring(one);

  byte_ring* r = new_byte_ring(3);
  EXPECT_EQ(push_byte_ring(r, "ab", 2), 0);
  // A missing output gives -1 and must not consume the entry: the count stays 1 and the later pop
  // still gets "ab".
  EXPECT_EQ(pop_byte_ring(r, nullptr, &size), -1);
  EXPECT_EQ(pop_byte_ring(r, buf, nullptr), -1);
  EXPECT_EQ(r->count, 1u);
  EXPECT_EQ(pop_byte_ring(r, buf, &size), 0);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(memcmp(buf, "ab", 2), 0);
  free_byte_ring(r);
}

TEST(ByteFifo, OrderBoundsAndNullDestinationThroughTheEntryTable) {
  auto new_fifo = slot_fn<byte_fifo* (*)(uint32_t)>(2004);
  auto enqueue = slot_fn<int32_t (*)(byte_fifo*, const void*, uint32_t)>(1998);
  auto dequeue = slot_fn<int32_t (*)(byte_fifo*, void*, uint32_t*)>(1999);
  auto is_empty = slot_fn<int32_t (*)(const byte_fifo*)>(1996);
  auto is_full = slot_fn<int32_t (*)(const byte_fifo*)>(1997);
  auto free_fifo = slot_fn<free_fn>(1995);

  byte_fifo* q = new_fifo(2);
  EXPECT_EQ(is_empty(q), 1);
  EXPECT_EQ(enqueue(q, "alpha", 5), 0);
  // Unlike the ring, the fifo holds as many entries as its capacity: 2 fit and the third is
  // refused.
  EXPECT_EQ(enqueue(q, "be", 2), 0);
  EXPECT_EQ(is_full(q), 1);
  EXPECT_EQ(enqueue(q, "c", 1), 1);

  char buf[16];
  uint32_t size = 0;
  EXPECT_EQ(dequeue(q, nullptr, &size), -1);
  EXPECT_EQ(dequeue(q, buf, nullptr), -1);
  EXPECT_EQ(q->count, 2u);
  EXPECT_EQ(dequeue(q, buf, &size), 0);
  EXPECT_EQ(std::string(buf, size), "alpha");
  EXPECT_EQ(is_full(q), 0);
  EXPECT_EQ(enqueue(q, "c", 1), 0);
  EXPECT_EQ(dequeue(q, buf, &size), 0);
  EXPECT_EQ(std::string(buf, size), "be");
  EXPECT_EQ(dequeue(q, buf, &size), 0);
  EXPECT_EQ(std::string(buf, size), "c");
  // Taking out the last node must clear both ends, since a tail left behind would point at a
  // removed node.
  EXPECT_EQ(q->head, nullptr);
  EXPECT_EQ(q->tail, nullptr);
  EXPECT_EQ(dequeue(q, buf, &size), 1);
  EXPECT_EQ(enqueue(q, "kept", 4), 0);
  free_fifo(q);
}

TEST(ByteItems, CopiesFreedByTheSharedBody) {
  auto new_item = slot_fn<byte_item* (*)(const void*, uint32_t)>(1993);
  auto new_node = slot_fn<byte_fifo_node* (*)(const void*, uint32_t)>(1992);
  // The array is 9 bytes: 5 letters, an embedded zero, 2 letters and the terminator. A copy that
  // stopped at the first zero would fail the comparison below.
  char source[] = "bytes\0in";
  byte_item* item = new_item(source, sizeof source);
  byte_fifo_node* node = new_node(source, 3);
  // Changing the source after both calls shows that the item and the node hold their own bytes.
  source[0] = 'X';
  EXPECT_EQ(item->size, sizeof source);
  EXPECT_EQ(memcmp(item->bytes, "bytes\0in", sizeof source), 0);
  EXPECT_EQ(node->size, 3u);
  EXPECT_EQ(memcmp(node->bytes, "byt", 3), 0);
  EXPECT_EQ(node->next, nullptr);
  EXPECT_EQ(node->prev, nullptr);
  slot_fn<free_fn>(1994)(item);
  slot_fn<free_fn>(2011)(node);
}

}  // namespace

/*
 * Exercises the byte cache and its helper functions through function pointers that slot_fn looks
 * up by number, the way a host reaches them. The host_cache fixture makes one cache, forwards puts
 * and gets to it, and frees it at the end of the test. Time comes from test_now through a replaced
 * clock, so recency is set by hand and no test waits. The cache tests check return codes, then
 * which keys survive, then the entry and byte counts. The last two tests call the record, cell and
 * entry functions directly, without a cache.
 */
#include "containers/queue/byte_cache.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "entry_fixture.h"
#include "containers/queue/byte_queue.h"
#include "base/dstring/d_string.h"

namespace {

typedef byte_cache* (*new_cache_fn)(uint32_t, uint32_t, uint32_t);
typedef int32_t (*put_fn)(byte_cache*, const void*, uint32_t, const void*, uint32_t);
typedef uint32_t (*get_fn)(d_string*, const void*, uint32_t, byte_cache*);
typedef int32_t (*reset_fn)(byte_cache*);
typedef void (*free_fn)(void*);

// Shared by the tests and not reset between them, so a test whose result depends on time sets it
// first.
uint32_t test_now = 0;
uint32_t test_clock() { return test_now; }

// Drives one cache through the entry table, as a host does.
struct host_cache {
  new_cache_fn new_cache = slot_fn<new_cache_fn>(2007);
  put_fn put_slot = slot_fn<put_fn>(1986);
  get_fn get_slot = slot_fn<get_fn>(1991);
  reset_fn reset = slot_fn<reset_fn>(1985);
  free_fn free_cache = slot_fn<free_fn>(1984);
  byte_cache* c;
  d_string* out = new_d_string(10);

  host_cache(uint32_t entries, uint32_t bytes, uint32_t policy) {
    set_clock_byte_cache(test_clock);
    c = new_cache(entries, bytes, policy);
  }
  ~host_cache() {
    free_cache(c);
    free_d_string(out);
    // The clock is process-wide: left in place, it would feed test_now to whatever uses a cache
    // next.
    set_clock_byte_cache(nullptr);
  }
  int32_t put(const std::string& k, const std::string& v) {
    return put_slot(c, k.data(), (uint32_t)k.size(), v.data(), (uint32_t)v.size());
  }
  // The value, or "<absent>".
  std::string get(const std::string& k) {
    uint32_t n = get_slot(out, k.data(), (uint32_t)k.size(), c);
    // A size of 0 also comes back for a held empty value, so tests using this helper store
    // non-empty values.
    if (n == 0) return "<absent>";
    EXPECT_EQ(out->buf[n], 0);
    return std::string(out->buf, n);
  }
};

TEST(ByteCache, FirstInFirstOut) {
  host_cache h(2, 1000, 0);
  test_now = 50;
  EXPECT_EQ(h.put("k1", "v1"), 0);
  EXPECT_EQ(h.put("k2", "v2"), 0);
  // The third entry exceeds the limit of 2, so k1, the oldest, goes. Two entries of 2 + 2 bytes
  // remain, which gives the 8 below.
  EXPECT_EQ(h.put("k3", "v3"), 2);
  EXPECT_EQ(h.get("k1"), "<absent>");
  EXPECT_EQ(h.get("k2"), "v2");
  EXPECT_EQ(h.get("k3"), "v3");
  EXPECT_EQ(h.c->entries_held, 2u);
  EXPECT_EQ(h.c->bytes_held, 8u);

  // Replacing keeps the entry's place and follows the new value size.
  EXPECT_EQ(h.put("k2", "longer value"), 1);
  EXPECT_EQ(h.c->bytes_held, 2u + 12u + 4u);
  // k2 goes although it was just read and replaced: under policy 0 neither moves it back in the
  // queue.
  EXPECT_EQ(h.put("k4", "v4"), 2);
  EXPECT_EQ(h.get("k2"), "<absent>");
  EXPECT_EQ(h.get("k3"), "v3");

  // The evicted k3's key still sends to the slot that "k3x" takes over.
  EXPECT_EQ(h.put("k3x", "v5"), 2);
  EXPECT_EQ(h.get("k3"), "<absent>");
  EXPECT_EQ(h.get("k3x"), "v5");
  EXPECT_EQ(h.reset(h.c), -1);
  EXPECT_EQ(h.get("k4"), "v4");
}

TEST(ByteCache, LeastRecentlyUsedFollowsTheClock) {
  for (uint32_t policy : {1u, 2u}) {
    host_cache h(2, 1000, policy);
    test_now = 100;
    EXPECT_EQ(h.put("k1", "a"), 0);
    test_now = 101;
    EXPECT_EQ(h.put("k2", "b"), 0);
    test_now = 102;
    EXPECT_EQ(h.get("k1"), "a");
    test_now = 103;
    // The get at 102 raised k1 above k2's 101, so k2 is evicted. k1's superseded record with time
    // 100 is still the lowest in the heap and has to be passed over.
    EXPECT_EQ(h.put("k3", "c"), 2) << policy;
    EXPECT_EQ(h.get("k2"), "<absent>") << policy;
    EXPECT_EQ(h.get("k1"), "a");
    EXPECT_EQ(h.get("k3"), "c");
  }
}

TEST(ByteCache, LeastFrequentlyUsedKeepsTheBusyEntry) {
  host_cache h(2, 1000, 3);
  EXPECT_EQ(h.put("busy", "1"), 0);
  EXPECT_EQ(h.put("idle", "2"), 0);
  for (int i = 0; i < 5; i++) EXPECT_EQ(h.get("busy"), "1");
  EXPECT_EQ(h.get("idle"), "2");
  // idle has one use against five for busy, so idle makes room.
  EXPECT_EQ(h.put("new", "3"), 2);
  EXPECT_EQ(h.get("idle"), "<absent>");
  EXPECT_EQ(h.get("busy"), "1");  // six uses now

  // A replaced entry keeps its uses plus two.
  EXPECT_EQ(h.put("busy", "one"), 1);
  EXPECT_EQ(h.get("busy"), "one");
  // Only "busy" and "new" are held here, so a key size of 4 identifies the slot of "busy".
  uint32_t slot = h.c->entries[0] && h.c->entries[0]->key_size == 4 ? 0 : 1;
  EXPECT_EQ(*h.c->entries[slot]->record->priority, 6u + 2u + 1u);
  EXPECT_EQ(h.c->entries_held, 2u);
  EXPECT_EQ(h.c->bytes_held, 4u + 3u + 3u + 1u);
}

TEST(ByteCache, TooSmallForOneEntryStoresNothing) {
  for (uint32_t policy : {0u, 1u, 3u}) {
    host_cache h(4, 5, policy);
    // Key and value need 3 + 5 = 8 bytes against a limit of 5, and an empty cache has nothing to
    // evict. The 0 is the same code as for a plain store, so only the get and the counts show that
    // nothing was kept.
    EXPECT_EQ(h.put("key", "value"), 0) << policy;
    EXPECT_EQ(h.get("key"), "<absent>");
    EXPECT_EQ(h.c->entries_held, 0u);
    EXPECT_EQ(h.c->bytes_held, 0u);
  }
  host_cache none(0, 1000, 1);
  EXPECT_EQ(none.put("k", "v"), 0);
  EXPECT_EQ(none.get("k"), "<absent>");
}

TEST(ByteCache, OneEvictionPerPutEvenWhenStillOverTheLimit) {
  host_cache h(10, 10, 1);
  test_now = 1;
  EXPECT_EQ(h.put("a", "1234"), 0);
  // 5 + 5 bytes reach the limit of 10 exactly, and that still fits without an eviction.
  EXPECT_EQ(h.put("b", "1234"), 0);
  // Needs both gone to fit; only one goes, and the entry is stored all the same.
  EXPECT_EQ(h.put("c", "123456"), 2);
  EXPECT_EQ(h.c->entries_held, 2u);
  // One 5-byte entry plus the new 7-byte one: 12 bytes held, over the limit of 10.
  EXPECT_EQ(h.c->bytes_held, 12u);
}

TEST(ByteCache, ResetEmptiesAndTheCacheStoresAgain) {
  host_cache h(3, 1000, 1);
  test_now = 7;
  EXPECT_EQ(h.put("a", "1"), 0);
  EXPECT_EQ(h.put("b", "2"), 0);
  EXPECT_EQ(h.get("a"), "1");
  EXPECT_EQ(h.reset(h.c), 0);
  EXPECT_EQ(h.get("a"), "<absent>");
  EXPECT_EQ(h.get("b"), "<absent>");
  EXPECT_EQ(h.c->entries_held, 0u);
  EXPECT_EQ(h.c->bytes_held, 0u);
  // All three slots are free again, so the next three puts succeed without an eviction.
  EXPECT_EQ(h.c->free_slots->count, 3u);
  EXPECT_EQ(h.put("a", "x"), 0);
  EXPECT_EQ(h.put("b", "y"), 0);
  EXPECT_EQ(h.put("c", "z"), 0);
  // Every entry has time 7, so the heap's order among equals picks the one to go; the check below
  // needs it not to be b.
  EXPECT_EQ(h.put("d", "w"), 2);
  EXPECT_EQ(h.get("b"), "y");
}

TEST(ByteCache, EmptyKeysAndKeysWithZeroBytes) {
  host_cache h(4, 1000, 2);
  EXPECT_EQ(h.put("", "empty key"), 0);
  // The explicit length matters: built from the literal alone, the string would stop at the zero
  // byte and equal "a".
  EXPECT_EQ(h.put(std::string("a\0b", 3), "with nul"), 0);
  EXPECT_EQ(h.put("a", "prefix"), 0);
  EXPECT_EQ(h.get(""), "empty key");
  EXPECT_EQ(h.get(std::string("a\0b", 3)), "with nul");
  // These two bytes begin a held key and extend another, yet match neither: keys compare by full
  // length.
  EXPECT_EQ(h.get(std::string("a\0", 2)), "<absent>");
  EXPECT_EQ(h.get("a"), "prefix");
}

TEST(PolicyRecords, CellsRecordsAndCompares) {
  set_clock_byte_cache(test_clock);
  test_now = 4242;
  auto get_priority_slot = slot_fn<int32_t (*)(const uint32_t*, uint32_t)>(2001);
  auto set_priority_slot = slot_fn<int32_t (*)(uint32_t*, uint32_t, uint32_t)>(2002);
  auto new_cell = slot_fn<uint32_t* (*)(uint32_t, uint32_t)>(1988);
  auto new_record = slot_fn<policy_record* (*)(uint32_t, uint32_t)>(2006);
  auto copy_record = slot_fn<policy_record* (*)(const policy_record*)>(1987);
  auto free_record = slot_fn<free_fn>(2008);
  auto free_block = slot_fn<free_fn>(1983);
  auto compare_zero = slot_fn<int32_t (*)(const void*, const void*)>(2010);

  uint32_t* cell = new_cell(2, 77);
  EXPECT_EQ(get_priority_slot(cell, 2), 77);
  EXPECT_EQ(get_priority_slot(cell, 7), -1);
  EXPECT_EQ(set_priority_slot(cell, 9, 5), 0);
  EXPECT_EQ(*cell, 77u);
  // The cell does not remember its policy, so one made under policy 2 accepts a write under policy
  // 3.
  EXPECT_EQ(set_priority_slot(cell, 3, 5), 0);
  EXPECT_EQ(*cell, 5u);
  free_block(cell);
  uint32_t* outside = new_cell(4, 77);
  EXPECT_EQ(*outside, 0u);
  free_block(outside);

  // Policies 1 and 2 start at the clock's 4242; the others, the unknown 8 included, start at 0.
  struct {
    uint32_t policy;
    uint32_t priority;
  } cases[] = {{0, 0}, {1, 4242}, {2, 4242}, {3, 0}, {8, 0}};
  for (auto& c : cases) {
    policy_record* r = new_record(c.policy, 5);
    EXPECT_EQ(r->alive, 1u);
    EXPECT_EQ(r->slot, 5u);
    EXPECT_EQ(r->policy, c.policy);
    EXPECT_EQ(*r->priority, c.priority) << c.policy;
    free_record(r);
  }

  policy_record* a = new_record(1, 1);
  *a->priority = 0x80000000u;  // compared unsigned
  // The copy must come out live even though its source is marked dead.
  a->alive = 0;
  policy_record* b = copy_record(a);
  EXPECT_EQ(b->alive, 1u);
  // Separate cells let b's priority change below without touching a's, and let both records be
  // freed.
  EXPECT_NE(b->priority, a->priority);
  EXPECT_EQ(compare_policy_records(a, b), 0);
  *b->priority = 3;
  // 0x80000000 is 2147483648 unsigned and so above 3; as a signed value it would be negative and
  // the order would flip.
  EXPECT_EQ(compare_policy_records(a, b), 1);
  EXPECT_EQ(compare_policy_records(b, a), -1);
  b->policy = 9;  // counts as the largest priority
  // b's cell still holds 3, but its unknown policy makes it count as 4294967295, above a's
  // 2147483648.
  EXPECT_EQ(compare_policy_records(a, b), -1);
  EXPECT_EQ(compare_zero(a, b), 0);
  free_record(a);
  free_record(b);
  set_clock_byte_cache(nullptr);
}

TEST(CacheEntries, CopiesWithoutRecord) {
  auto new_entry = slot_fn<cache_entry* (*)(const void*, uint32_t, const void*, uint32_t)>(2003);
  auto free_entry = slot_fn<free_fn>(1982);
  // An empty value is legal, and the record stays null until something attaches one.
  cache_entry* e = new_entry("key", 3, "", 0);
  EXPECT_EQ(e->key_size, 3u);
  EXPECT_EQ(memcmp(e->key, "key", 3), 0);
  EXPECT_EQ(e->value_size, 0u);
  EXPECT_EQ(e->record, nullptr);
  free_entry(e);
}

}  // namespace

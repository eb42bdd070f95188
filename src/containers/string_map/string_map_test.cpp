/*
 * Checks the string map, the pointer queue and the record heap against small inputs whose results
 * can be worked out by hand. The first map tests call through a table of function pointers, while
 * the later ones call the functions directly. Besides return values, the tests read struct fields
 * such as count, refcount and slots, so a change of layout or growth shows up here. The save test
 * also takes the file apart and damages it to see that loading refuses it. Queue and heap tests
 * use integer keys, so the expected order is plain numeric order.
 */
#include "containers/string_map/string_map.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "containers/string_map/ptr_pqueue.h"
#include "containers/string_map/record_heap.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Each member is fetched by number, 18 to 27, through slot_fn and typed from the declared
// function, so a changed signature carries over to the calls below. Only count spells its type
// out.
struct map_slots {
  decltype(&new_string_map) make = slot_fn<decltype(&new_string_map)>(18);
  decltype(&clear_string_map) clear = slot_fn<decltype(&clear_string_map)>(19);
  uint32_t (*count)(string_map*) = slot_fn<uint32_t (*)(string_map*)>(20);
  decltype(&remove_string_map) remove = slot_fn<decltype(&remove_string_map)>(21);
  decltype(&set_value_string_map) set = slot_fn<decltype(&set_value_string_map)>(22);
  decltype(&get_key_string_map) key = slot_fn<decltype(&get_key_string_map)>(23);
  decltype(&release_string_map) release = slot_fn<decltype(&release_string_map)>(24);
  decltype(&find_value_string_map) find = slot_fn<decltype(&find_value_string_map)>(25);
  decltype(&get_value_string_map) value = slot_fn<decltype(&get_value_string_map)>(26);
  decltype(&get_pair_string_map) pair = slot_fn<decltype(&get_pair_string_map)>(27);
};

// Gives the texts at index i as "key=value", or "none" when the map refuses the index. The result
// is a std::string built before the two buffers are freed, so it outlives them.
std::string pair_at(map_slots& s, string_map* m, uint32_t i) {
  d_string* k = new_d_string(4);
  d_string* v = new_d_string(4);
  std::string out = s.pair(k, v, m, i) ? std::string(k->buf) + "=" + v->buf : "none";
  free_d_string(k);
  free_d_string(v);
  return out;
}

TEST(StringMap, IndexesAreStableAndNeverReused) {
  map_slots s;
  string_map* m = s.make();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->key_hash->bucket_count, 37u);
  EXPECT_EQ(s.set(m, "colour", "red"), 1);
  EXPECT_EQ(s.set(m, "shape", "round"), 1);
  EXPECT_EQ(s.count(m), 2u);
  EXPECT_EQ(s.set(m, "colour", "a much longer blue"), 1);  // in place: same index
  EXPECT_EQ(s.count(m), 2u);
  EXPECT_EQ(pair_at(s, m, 0), "colour=a much longer blue");
  EXPECT_STREQ(s.find("shape", m), "round");
  EXPECT_EQ(s.find("size", m), nullptr);

  EXPECT_EQ(s.remove(m, "colour"), 1);
  // The first call took the key out of the hash, so the second finds nothing and returns 0.
  EXPECT_EQ(s.remove(m, "colour"), 0);
  EXPECT_EQ(s.count(m), 2u);
  EXPECT_EQ(s.find("colour", m), nullptr);
  EXPECT_EQ(pair_at(s, m, 0), "colour=a much longer blue");  // the lists keep it
  // The hash no longer knows the key, so it counts as new and takes index 2, the count before the
  // call. Index 0 keeps the old texts.
  s.set(m, "colour", "green");
  EXPECT_EQ(s.count(m), 3u);
  EXPECT_STREQ(s.key(m, 2), "colour");
  EXPECT_STREQ(s.key(m, 50), "");
  EXPECT_EQ(pair_at(s, m, 2), "colour=green");
  // Index 3 equals the count, the first position that is refused.
  EXPECT_EQ(pair_at(s, m, 3), "none");

  d_string* out = new_d_string(4);
  EXPECT_EQ(s.value(out, "colour", m), 1);
  EXPECT_STREQ(out->buf, "green");
  // A null out only asks whether the key is there.
  EXPECT_EQ(s.value(nullptr, "colour", m), 1);
  EXPECT_EQ(s.value(out, "size", m), 0);
  free_d_string(out);

  s.clear(m);
  EXPECT_EQ(s.count(m), 0u);
  EXPECT_EQ(s.find("shape", m), nullptr);
  // After a clear the indexes start again at 0.
  s.set(m, "new", "1");
  EXPECT_EQ(pair_at(s, m, 0), "new=1");

  // A refcount of 1 is freed by the next matching release, just as 0 is; from 2 on, a release
  // would only lower it.
  m->refcount = 1;
  s.release(m, 4);  // another owner: nothing
  s.release(m, 0);  // freed: the sanitizer reports a leak otherwise
}

// A map cleared and refilled again and again (a record reused per request)
// keeps room for one fill, whatever the lengths of its values.
// A set that stored nothing gives 0 and leaves the map as it was; the index
// it would have taken goes to the next new key.
TEST(StringMap, SetRefusedForMemoryReturnsZeroAndChangesNothing) {
  map_slots s;
  string_map* m = s.make();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(s.set(m, "colour", "red"), 1);
  // Far longer than anything stored so far, so keeping it takes new memory.
  const std::string big(100000, 'x');
  capture_errors errors;
  // Static, because the handler below captures nothing and can still reach it. It is set to 0 by
  // hand since it would keep its value if the test ran twice in one process.
  static uint32_t memory_reports;
  memory_reports = 0;
  set_error_handler_mem([](uint32_t code, const char*) { memory_reports += code == 2; });
  {
    counting_hooks_scope refused(true);
    EXPECT_EQ(s.set(m, big.c_str(), "v"), 0);     // a new key
    // Here the key text is stored at index 1 before the value is refused. The count stays 1, so
    // that leftover text is out of reach and is overwritten by the next new key.
    EXPECT_EQ(s.set(m, "shape", big.c_str()), 0);  // a new key whose value cannot be kept
    EXPECT_EQ(s.set(m, "colour", big.c_str()), 0); // a known key
  }
  // Put back before the checks, so that later memory errors meet the usual handler again.
  set_error_handler_mem(abort_on_error_mem);
  EXPECT_GT(memory_reports, 0u);  // the memory layer said why
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(s.count(m), 1u);
  EXPECT_STREQ(s.find("colour", m), "red");
  EXPECT_EQ(s.find("shape", m), nullptr);
  EXPECT_EQ(s.find(big.c_str(), m), nullptr);
  // The same key now succeeds and gets index 1, the one offered to the refused calls.
  EXPECT_EQ(s.set(m, "shape", "round"), 1);
  EXPECT_EQ(pair_at(s, m, 1), "shape=round");
  s.release(m, 0);
}

TEST(StringMap, RefilledAfterClearStaysBounded) {
  map_slots s;
  string_map* m = s.make();
  for (uint32_t n = 0; n < 2000; n++) {
    s.clear(m);
    // Lengths run from 50 to 449 and go up and down: 50 for n = 0, 457 - 400 = 57 for n = 11. A
    // longer value after a shorter one is the case that would append to a list that had not been
    // emptied.
    std::string text(50 + (n * 37) % 400, (char)('a' + n % 26));
    s.set(m, "body", text.c_str());
    s.set(m, "title", "t");
    ASSERT_EQ(pair_at(s, m, 0), "body=" + text);
    ASSERT_EQ(pair_at(s, m, 1), "title=t");
  }
  EXPECT_EQ(s.count(m), 2u);
  // One fill needs at most 449 characters plus a short title, so 1000 leaves room for one fill but
  // not for 2000 of them.
  EXPECT_LT(m->values->bytes_used, 1000u);
  EXPECT_LT(m->keys->bytes_used, 100u);
  s.release(m, 0);
}

TEST(StringMap, AssignCopiesEveryIndex) {
  string_map* a = new_string_map();
  string_map* b = new_string_map();
  set_value_string_map(a, "x", "1");
  set_value_string_map(a, "y", "2");
  // Gives the target a pair of its own, to show that assigning replaces the contents and does not
  // merge them.
  set_value_string_map(b, "old", "gone");
  assign_string_map(a, b);
  EXPECT_EQ(b->count, 2u);
  EXPECT_STREQ(find_value_string_map("y", b), "2");
  EXPECT_EQ(find_value_string_map("old", b), nullptr);
  release_string_map(a, 0);
  release_string_map(b, 0);
}


TEST(StringMap, SaveAndLoadRoundTrip) {
  scratch_dir dir;
  std::string path = dir.path + "/map";
  string_map* m = new_string_map();
  // Key number and index are the same here, and the value is the square, so index 49 must hold
  // 2401.
  for (int i = 0; i < 50; i++) set_value_string_map(m, ("k" + std::to_string(i)).c_str(), std::to_string(i * i).c_str());
  // Leaves 50 indexes in the lists but 49 entries in the hash, so the two counts can be told apart
  // in the file.
  remove_string_map(m, "k7");
  save_string_map(m, path.c_str());
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Version 1, the count, the key list, the value list, then the key hash's own form.
  EXPECT_EQ(read_uint32_stream(f), 1u);
  EXPECT_EQ(read_uint32_stream(f), 50u);
  d_strings* keys = read_le_d_strings(f);
  d_strings* values = read_le_d_strings(f);
  ASSERT_NE(keys, nullptr);
  ASSERT_NE(values, nullptr);
  d_string* text = new_d_string(8);
  EXPECT_STREQ(get_d_strings(text, keys, 7), "k7");  // a removed key stays in the lists
  EXPECT_STREQ(get_d_strings(text, values, 49), "2401");
  free_d_string(text);
  free_d_strings(keys, 0);
  free_d_strings(values, 0);
  hash_string* key_hash = read_hash_string(f);
  ASSERT_NE(key_hash, nullptr);
  EXPECT_EQ(key_hash->count, 49u);
  EXPECT_EQ(find_hash_string("k49", key_hash), 49u);
  EXPECT_EQ(find_hash_string("k7", key_hash), 100000000u);
  // The hash is the last part, with no bytes after it.
  EXPECT_EQ(fgetc(f), EOF);
  free_hash_string(key_hash);
  fclose(f);

  string_map* r = load_string_map(path.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->count, 50u);
  EXPECT_EQ(find_value_string_map("k7", r), nullptr);
  for (int i = 0; i < 50; i++) {
    std::string k = "k" + std::to_string(i);
    EXPECT_STREQ(get_key_string_map(r, i), k.c_str());
    if (i != 7) {
      EXPECT_STREQ(find_value_string_map(k.c_str(), r), std::to_string(i * i).c_str()) << k;
    }
  }
  // The loaded map goes on handing out indexes: the key removed before saving comes back at 50,
  // not at its old 7.
  set_value_string_map(r, "k7", "back");
  EXPECT_EQ(r->count, 51u);
  release_string_map(r, 0);

  EXPECT_EQ(load_string_map((dir.path + "/missing").c_str()), nullptr);
  save_string_map(m, (dir.path + "/no/such/dir").c_str());  // nothing, no crash
  // A file cut inside the value list: null, nothing kept.
  std::vector<uint8_t> cut;
  f = fopen(path.c_str(), "rb");
  int c;
  while ((c = fgetc(f)) != EOF) cut.push_back((uint8_t)c);
  fclose(f);
  cut.resize(cut.size() / 2);
  f = fopen(path.c_str(), "wb");
  fwrite(cut.data(), 1, cut.size(), f);
  fclose(f);
  {
    capture_errors errors;
    EXPECT_EQ(load_string_map(path.c_str()), nullptr);
  }
  // Parts that disagree: a count below an index of the key hash, or above the lists.
  save_string_map(m, path.c_str());
  // The map was just saved again over the cut file, so this reads an undamaged copy to alter.
  std::vector<uint8_t> whole;
  f = fopen(path.c_str(), "rb");
  while ((c = fgetc(f)) != EOF) whole.push_back((uint8_t)c);
  fclose(f);
  // With 49, the entry k49 names index 49, which is not below the count. With 51 and 100000, the
  // count exceeds the 50 texts in each list.
  for (uint32_t count : {49u, 51u, 100000u}) {
    std::vector<uint8_t> bad = whole;
    // Overwrites bytes 4 to 7, the count behind the 4-byte version, lowest byte first: 100000
    // becomes A0 86 01 00.
    for (int i = 0; i < 4; i++) bad[4 + i] = (uint8_t)(count >> (8 * i));
    f = fopen(path.c_str(), "wb");
    fwrite(bad.data(), 1, bad.size(), f);
    fclose(f);
    EXPECT_EQ(load_string_map(path.c_str()), nullptr) << count;
  }
  release_string_map(m, 0);
}

// ---- ptr_pqueue

int32_t by_int(const void* a, const void* b, void*) { return *(const int*)a - *(const int*)b; }

// Records the dropped value and frees nothing, since the items point into the test's own arrays.
void count_drop(void* item, void* user) { ((std::vector<int>*)user)->push_back(*(int*)item); }

TEST(PtrPqueue, BoundedKeepsTheBestAndDropsTheRest) {
  int values[10];
  for (int i = 0; i < 10; i++) values[i] = i + 1;
  std::vector<int> dropped;
  ptr_pqueue* q = new_ptr_pqueue(3, by_int, count_drop, &dropped);
  // 1, 2 and 3 fill the queue. Then 4 pushes out 1, 5 pushes out 2, and so on until 10 pushes out
  // 7.
  for (int i = 0; i < 10; i++) push_ptr_pqueue(q, &values[i]);
  EXPECT_EQ(q->count, 3u);
  std::sort(dropped.begin(), dropped.end());
  EXPECT_EQ(dropped, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  std::vector<int> popped;
  while (void* p = pop_ptr_pqueue(q)) popped.push_back(*(int*)p);
  EXPECT_EQ(popped, (std::vector<int>{8, 9, 10}));
  EXPECT_EQ(pop_ptr_pqueue(q), nullptr);

  // Fed in reverse, the newcomers rank below everything kept and are dropped at once.
  dropped.clear();
  // 10, 9 and 8 fill the queue, leaving 8 on top. The rest are dropped in order of arrival, so
  // this list needs no sorting.
  for (int i = 9; i >= 0; i--) push_ptr_pqueue(q, &values[i]);
  EXPECT_EQ(dropped, (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));

  // Bound 0 keeps nothing and drops nothing.
  dropped.clear();
  reset_ptr_pqueue(q, 0, by_int, count_drop, &dropped);
  EXPECT_EQ(dropped.size(), 3u);  // the reset dropped what was held
  dropped.clear();
  push_ptr_pqueue(q, &values[0]);
  EXPECT_EQ(q->count, 0u);
  EXPECT_TRUE(dropped.empty());
  free_ptr_pqueue(q);
}

TEST(PtrPqueue, UnboundedGrowsAndPopsInOrder) {
  std::vector<int> dropped;
  ptr_pqueue* q = new_ptr_pqueue(2, by_int, count_drop, &dropped);
  // Switches to unbounded but keeps the bound of 2 as the starting size.
  reset_ptr_pqueue(q, 100000000, by_int, count_drop, &dropped);
  EXPECT_EQ(q->unbounded, 1u);
  std::vector<int> values(200);
  // 37 and 200 share no factor, so each value from 0 to 199 comes up once, in scattered order: 0,
  // 37, 74 and so on.
  for (int i = 0; i < 200; i++) values[i] = (i * 37) % 200;
  // Taken by reference because the queue keeps the address; the vector must not be resized while
  // items are held.
  for (int& v : values) push_ptr_pqueue(q, &v);
  EXPECT_EQ(q->count, 200u);
  EXPECT_TRUE(dropped.empty());
  // The bound grows 2, 5, 11, 23, 47, 95, 191, 383, so the last step happens at the 192nd push.
  EXPECT_GE(q->allocated, 200u);
  for (int i = 0; i < 100; i++) ASSERT_EQ(*(int*)pop_ptr_pqueue(q), i);
  free_ptr_pqueue(q);  // drops the 100 still held
  EXPECT_EQ(dropped.size(), 100u);

  // An unbounded queue started from bound 0 grows too.
  q = new_ptr_pqueue(0, by_int, nullptr, nullptr);
  // Any bound from the limit up only sets the mode and is not used as a size. The two pushes then
  // grow the bound to 1 and to 3.
  reset_ptr_pqueue(q, 4000000000u, by_int, nullptr, nullptr);
  push_ptr_pqueue(q, &values[0]);
  push_ptr_pqueue(q, &values[1]);
  EXPECT_EQ(q->count, 2u);
  free_ptr_pqueue(q);
}

// ---- record_heap

struct rec {
  int key;
  char tag[12];
};

// The plain difference gives the right sign for small keys like these; keys far apart could
// overflow an int.
int32_t by_key(const void* a, const void* b) { return ((const rec*)a)->key - ((const rec*)b)->key; }

TEST(RecordHeap, PopsDescendingAndSortsAscending) {
  // With a null first argument the record itself is allocated too, which is why free_record_heap
  // may free all of it at the end.
  record_heap* h = alloc_record_heap(nullptr, 8, by_key, sizeof(rec));
  ASSERT_NE(h, nullptr);
  const int keys[] = {5, 1, 9, 3, 7, 2, 8, 6};
  for (int k : keys) {
    rec r = {k, "r"};
    EXPECT_EQ(push_record_heap(h, &r), 1);
  }
  rec extra = {100, "x"};
  EXPECT_EQ(push_record_heap(h, &extra), 0);  // full
  std::vector<int> popped;
  while (void* p = pop_record_heap(h)) popped.push_back(((rec*)p)->key);
  EXPECT_EQ(popped, (std::vector<int>{9, 8, 7, 6, 5, 3, 2, 1}));

  // The pops left the slot pointers in a shuffled order, so this refill also shows that pushing
  // works from any permutation.
  for (int k : keys) {
    rec r = {k, "s"};
    push_record_heap(h, &r);
  }
  sort_record_heap(h);
  EXPECT_EQ(h->size, 8u);
  std::vector<int> sorted;
  for (uint32_t i = 0; i < h->size; i++) sorted.push_back(((rec*)h->slots[i])->key);
  EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 5, 6, 7, 8, 9}));
  // Records never moved: every slot still points into the storage.
  for (uint32_t i = 0; i < 8; i++) {
    EXPECT_GE(h->slots[i], h->storage);
    EXPECT_LT(h->slots[i], h->storage + 8 * sizeof(rec));
  }
  clear_record_heap(h);
  EXPECT_EQ(pop_record_heap(h), nullptr);
  // 20 is above the capacity of 8, so the old slots and storage are replaced.
  EXPECT_EQ(reserve_record_heap(h, 20), 1);
  EXPECT_EQ(h->capacity, 20u);
  free_record_heap(h);
}

TEST(RecordHeap, SortsCallerStorageInPlace) {
  rec storage[6] = {{4, "d"}, {6, "f"}, {1, "a"}, {5, "e"}, {3, "c"}, {2, "b"}};
  // Left unset, because attaching points each cell at its record.
  uint8_t* slots[6];
  record_heap h;
  init_record_heap(&h, by_key, sizeof(rec));
  EXPECT_EQ(h.capacity, 0u);
  EXPECT_EQ(attach_record_heap(&h, 6, storage, slots), 6u);
  sort_record_heap(&h);
  std::string order;
  for (int i = 0; i < 6; i++) order += ((rec*)h.slots[i])->tag;
  EXPECT_EQ(order, "abcdef");
  EXPECT_EQ(storage[0].key, 4);  // the records themselves stayed put
  // Storage, slots and the heap record are all local variables here, so the heap lets go of them
  // and free_record_heap must not be called.
  detach_record_heap(&h);
  EXPECT_EQ(h.capacity, 0u);
  EXPECT_EQ(h.storage, nullptr);
}

}  // namespace

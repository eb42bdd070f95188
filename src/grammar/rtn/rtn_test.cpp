#include "grammar/rtn/rtn.h"

#include <gtest/gtest.h>

#include <vector>

#include "memory/mem/mem.h"

namespace {

// A fake automaton: records every release it receives and frees itself at the last one.
std::vector<int32_t> release_calls;

void counting_release(fsobject* fso, int32_t owner) {
  release_calls.push_back(owner);
  if (fso->refcount < 2) free_mem(fso);
  else if (owner == fso->owner) fso->refcount--;
}

fsobject* fake_automaton(bool with_release) {
  fsobject* fso = (fsobject*)alloc_zeroed_mem(sizeof(fsobject));
  if (with_release) fso->releaseFSO = counting_release;
  return fso;
}

rtn* new_test_rtn(uint32_t refcount, int32_t owner, fsobject* automaton) {
  rtn* r = (rtn*)alloc_zeroed_mem(sizeof(rtn));
  r->refcount = refcount;
  r->owner = owner;
  r->symbol_count = 3;
  r->flags = (uint8_t*)alloc_zeroed_mem(3);
  r->flags_length = 3;
  r->table_entries = 5;
  r->first_table = (uint32_t*)alloc_zeroed_mem(5 * 4);
  r->second_table = (uint32_t*)alloc_zeroed_mem(5 * 4);
  r->automaton = automaton;
  return r;
}

// Every allocation of a released record is checked by the leak sanitizer at exit.
TEST(ReleaseRtn, LastReferenceFreesAndReleasesTheAutomatonOnce) {
  release_calls.clear();
  release_rtn(new_test_rtn(0, 0, fake_automaton(true)), 0);
  EXPECT_EQ(release_calls, std::vector<int32_t>{0});

  release_calls.clear();
  rtn* r = new_test_rtn(1, 7, fake_automaton(true));
  r->automaton->owner = 7;  // the release still passes key 0 to the automaton
  release_rtn(r, 7);
  EXPECT_EQ(release_calls, std::vector<int32_t>{0});
}

TEST(ReleaseRtn, CountsAndForeignKeys) {
  release_calls.clear();
  fsobject* automaton = fake_automaton(true);
  rtn* r = new_test_rtn(3, 0, automaton);
  release_rtn(r, 0);
  EXPECT_EQ(r->refcount, 2u);
  release_rtn(r, 5);
  EXPECT_EQ(r->refcount, 2u);
  release_rtn(r, -1);
  EXPECT_EQ(r->refcount, 2u);
  EXPECT_TRUE(release_calls.empty());
  EXPECT_EQ(r->automaton, automaton);
  release_rtn(r, 0);
  EXPECT_EQ(r->refcount, 1u);
  release_rtn(r, 0);
  EXPECT_EQ(release_calls, std::vector<int32_t>{0});

  release_calls.clear();
  r = new_test_rtn(1, 4, fake_automaton(true));
  release_rtn(r, 0);
  EXPECT_EQ(r->refcount, 1u);
  EXPECT_TRUE(release_calls.empty());
  release_rtn(r, 4);
  EXPECT_EQ(release_calls.size(), 1u);
  release_rtn(nullptr, 0);
}

TEST(ReleaseRtn, ImageBackedRecordIsNeverTouched) {
  release_calls.clear();
  // The arrays of an image-backed record lie in the image: here, one block.
  uint8_t* image = (uint8_t*)alloc_zeroed_mem(64);
  fsobject* automaton = fake_automaton(true);
  for (uint32_t count : {0u, 1u, 3u}) {
    rtn r = {};
    r.refcount = count;
    r.owner = -1;
    r.flags = image;
    r.first_table = (uint32_t*)(image + 8);
    r.second_table = (uint32_t*)(image + 32);
    r.automaton = automaton;
    for (int32_t key : {0, -1, 5}) release_rtn(&r, key);
    EXPECT_EQ(r.refcount, count);
  }
  EXPECT_TRUE(release_calls.empty());
  free_mem(image);
  free_mem(automaton);
}

TEST(ReleaseRtn, WithoutAutomatonOrReleaseSlot) {
  release_calls.clear();
  rtn* bare = new_test_rtn(0, 0, nullptr);
  free_mem(bare->second_table);
  bare->second_table = nullptr;
  release_rtn(bare, 0);

  // An automaton whose record leaves the slot empty keeps its reference.
  fsobject* silent = fake_automaton(false);
  silent->refcount = 1;
  release_rtn(new_test_rtn(1, 0, silent), 0);
  EXPECT_EQ(silent->refcount, 1u);
  EXPECT_TRUE(release_calls.empty());
  free_mem(silent);
}

}  // namespace

/*
 * Tests the scratch pool through the entry table and through direct calls. The first test takes,
 * gives back and takes again for several kinds of object, checking which object returns and
 * whether its contents survive. The next two cover release: what is freed with the pool, and how
 * the reference count and owner key decide. The last runs the same work twice on one pool and
 * expects the second run to make no memory call. The tests free no taken object themselves, since
 * the pool owns what it lends.
 */
#include "containers/pool/scratch_pool.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/destructor_registry.h"
#include "containers/stack/stack.h"
#include "containers/stack/stack_pool.h"
#include "containers/stack/string_stack.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/array_2d.h"
#include "base/array/array_pool.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"

namespace {

TEST(ScratchPool, TakeGiveBackTakeAgainThroughTheEntryTable) {
  // The function types are written out by hand for each slot, so a changed signature in the header
  // has to be changed here too.
  auto new_sp = slot_fn<scratch_pool* (*)(void)>(362);
  auto take_list = slot_fn<d_strings* (*)(scratch_pool*)>(363);
  auto take_2d = slot_fn<array_2d* (*)(scratch_pool*)>(364);
  auto take_ints = slot_fn<int_array* (*)(scratch_pool*)>(365);
  auto tmp_string = slot_fn<d_string* (*)(void*)>(366);
  auto take_hash = slot_fn<hash_string* (*)(scratch_pool*)>(367);
  auto take_ustring = slot_fn<d_ustring* (*)(scratch_pool*)>(368);
  auto give_2d = slot_fn<uint32_t (*)(void*, array_2d*)>(369);
  auto give_ints = slot_fn<uint32_t (*)(scratch_pool*, int_array*)>(370);
  auto give_string = slot_fn<uint32_t (*)(void*, d_string*)>(371);
  auto give_list = slot_fn<uint32_t (*)(void*, d_strings*)>(372);
  auto give_ustring = slot_fn<uint32_t (*)(void*, d_ustring*)>(373);
  auto give_hash = slot_fn<uint32_t (*)(scratch_pool*, hash_string*)>(374);
  auto release = slot_fn<void (*)(scratch_pool*, int32_t)>(375);

  scratch_pool* sp = new_sp();
  ASSERT_NE(sp, nullptr);

  d_string* s1 = tmp_string(sp);
  d_string* s2 = tmp_string(sp);
  EXPECT_NE(s1, s2);
  d_string foreign{};
  EXPECT_EQ(give_string(sp, &foreign), 2u);  // not in the pool: the pool's count
  // Both strings are still taken, so the next take is a new one.
  d_string* s3 = tmp_string(sp);
  EXPECT_NE(s3, s1);
  EXPECT_NE(s3, s2);
  // s3 was the third string created, hence index 2. Here the return value means success, while the
  // same 2 above meant that the string was not found.
  EXPECT_EQ(give_string(sp, s3), 2u);
  set_d_string(s1, "left over");
  EXPECT_EQ(give_string(sp, s1), 0u);
  // Indexes 0 (s1) and 2 (s3) are both idle now, so getting s1 shows that the search starts at the
  // front of the pool.
  EXPECT_EQ(tmp_string(sp), s1);
  EXPECT_EQ(s1->len, 0u);  // strings come back reset

  d_strings* l1 = take_list(sp);
  d_strings* l2 = take_list(sp);
  EXPECT_NE(l1, l2);
  // The list gets a text first, so that the count of 0 after the next take proves it was cleared.
  append_d_strings(l1, "old");
  EXPECT_EQ(give_list(sp, l1), 0u);
  EXPECT_EQ(give_list(sp, l1), 1u);  // already given back: nothing changes
  EXPECT_EQ(take_list(sp), l1);
  EXPECT_EQ(l1->count, 0u);  // lists come back cleared

  int_array* a1 = take_ints(sp);
  int_array* a2 = take_ints(sp);
  int_array foreign_ints{};
  EXPECT_EQ(give_ints(sp, &foreign_ints), 1u);  // not in the pool: the last index looked at
  // A third, different array shows that the failed give-back cleared the in-use flag of neither a1
  // nor a2.
  int_array* a3 = take_ints(sp);
  EXPECT_NE(a3, a1);
  EXPECT_NE(a3, a2);
  set_int_array(a1, 3, 42);
  EXPECT_EQ(give_ints(sp, a1), 0u);
  EXPECT_EQ(take_ints(sp), a1);
  EXPECT_EQ(get_int_array(a1, 3), 42);  // arrays come back as they were left
  EXPECT_NE(a1, a2);

  array_2d* t1 = take_2d(sp);
  array_2d* t2 = take_2d(sp);
  EXPECT_NE(t1, t2);
  // t1 stays taken, so t2 at index 1 is the one idle array and must be what the next take returns.
  EXPECT_EQ(give_2d(sp, t2), 1u);
  EXPECT_EQ(take_2d(sp), t2);

  d_ustring* u1 = take_ustring(sp);
  EXPECT_EQ(give_ustring(sp, u1), 0u);
  EXPECT_EQ(take_ustring(sp), u1);

  hash_string* h = take_hash(sp);
  set_hash_string(h, "kept", 7);
  EXPECT_EQ(give_hash(sp, h), 0u);
  hash_string* again = take_hash(sp);
  EXPECT_EQ(again, h);
  EXPECT_EQ(find_hash_string("kept", again), 7u);  // the taker clears it

  // Everything still taken goes with the pool.
  release(sp, 0);
}

TEST(ScratchPool, SetTablesComeBackEmptyAndHolderPoolsAreFreedWithThePool) {
  scratch_pool* sp = new_scratch_pool();
  hash_lset* s = take_hash_lset_pool(sp->set_tables);
  uint32_t list[] = {3, 4, 100000001};
  // The list is stored under index 0. After the table is given back and taken again, the lookup
  // below must no longer find it.
  EXPECT_EQ(add_set_hash_lset(s, list), 0u);
  recycle_item_pool(sp->set_tables, s);
  hash_lset* again = take_hash_lset_pool(sp->set_tables);
  EXPECT_EQ(again, s);
  EXPECT_EQ(find_set_hash_lset(again, list), 100000000u);

  // From here on the test puts something into the members not used so far, so that the release at
  // the end has objects of many kinds to free.
  hash_long* hl = take_hash_long_scratch_pool(sp);
  EXPECT_NE(hl, nullptr);
  float_array* f = take_float_array_scratch_pool(sp);
  EXPECT_NE(f, nullptr);
  EXPECT_NE(take_plmr_pool(sp->regions), nullptr);
  EXPECT_NE(take_hash_lpair_pool(sp->pair_tables), nullptr);
  push_int_stack(take_int_stack_pool(sp->stacks), 1);
  push_int_stack(take_int_stack_pool(sp->more_stacks), 2);
  // This stack is made outside the pool and then handed over by append_taken_pool, marked as
  // taken. The test does not free it, because the pool's release does.
  string_stack* ss = new_string_stack(4);
  push_string_stack(ss, "x");
  append_taken_pool(sp->string_stacks, ss);
  // The registry is given the string together with the function that frees it, which runs when the
  // pool is released.
  add_destructor_registry(sp->destructors, 1, new_d_string(10), (destroy_fn)free_d_string);
  release_scratch_pool(sp, 0);  // the leak checker sees anything left behind
}

TEST(ScratchPool, ReleaseWithReferencesLeftOnlyCounts) {
  scratch_pool* sp = new_scratch_pool();
  sp->refcount = 2;
  sp->owner = 9;
  // Key 8 is not the owner 9, so the count stays at 2; the owner's own call then lowers it to 1.
  release_scratch_pool(sp, 8);
  EXPECT_EQ(sp->refcount, 2u);
  release_scratch_pool(sp, 9);
  EXPECT_EQ(sp->refcount, 1u);
  release_scratch_pool(sp, 8);  // the last reference frees whatever the key
}

// One "text" of work: take temporaries, use them, give them back.
void one_run(scratch_pool* sp) {
  d_string* s = get_tmp_d_string(sp);
  append_fast_d_string(s, "some text of moderate length for the run");
  d_strings* l = take_string_table_scratch_pool(sp);
  for (int i = 0; i < 30; i++) append_d_strings(l, "word");
  int_array* a = take_int_array_scratch_pool(sp);
  for (uint32_t i = 0; i < 50; i++) set_int_array(a, i, (int32_t)i);
  int_stack* st = take_int_stack_pool(sp->stacks);
  for (int i = 0; i < 150; i++) push_int_stack(st, i);
  // The stack is emptied before it goes back. If it came back with its 150 items, the second run
  // would push up to 300 and could outgrow the room made by the first.
  clear_stack(st);
  hash_string* h = take_hash_string_scratch_pool(sp);
  // Tables come back with their old entries, so the taker clears them before use.
  clear_hash_string(h);
  set_hash_string(h, "k", 1);
  // Each object taken above has to go back, or the second run would find none idle and allocate a
  // new one.
  release_tmp_d_string(sp, s);
  recycle_string_table_scratch_pool(sp, l);
  recycle_int_array_scratch_pool(sp, a);
  recycle_item_pool(sp->stacks, st);
  recycle_hash_string_scratch_pool(sp, h);
}

TEST(ScratchPool, AWarmPoolMakesNoMemoryCall) {
  scratch_pool* sp = new_scratch_pool();
  {
    // Counting starts after the pool is built, so its creation stays out of the scope.
    counting_hooks_scope hooks;
    one_run(sp);
    uint64_t first = counting_hooks::calls();
    // Without a count above 0 here, the equality below would also hold if the hooks counted
    // nothing.
    EXPECT_GT(first, 0u);
    one_run(sp);
    EXPECT_EQ(counting_hooks::calls(), first);
  }
  release_scratch_pool(sp, 0);
}

}  // namespace

/*
 * Exercises the pool through its public calls: reuse after recycling, matching by alphabet and
 * band count, iterators tied to their automaton, and release by owner key. Several checks rely on
 * the scan order, since the first free match is the one returned.
 */
#include "automata/fsobject/fso_pool.h"

#include <gtest/gtest.h>

#include "fso_test_util.h"
#include "automata/alp_int/alp_num.h"
#include "test_support.h"

using namespace fso_test;

TEST(FsoPool, TakeRecycleAndTakeAgain) {
  letters l;
  fso_pool* pool = new_fso_pool();
  ASSERT_NE(pool, nullptr);
  fsobject* a = take_fso_pool(pool, 1, &l.a);
  fsobject* b = take_fso_pool(pool, 1, &l.a);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->fso_type_code, FSO_AT_L13);
  EXPECT_EQ(a->getAlph(a, 0), l.a);
  // The one reference is the pool's own; taking the automaton adds none for the caller.
  EXPECT_EQ(a->refcount, 1u);
  add_path_fso(a, 0, path_of("abc").data(), 1);
  // The result counts pooled entries, free ones included, so it stays 2 although a is now free.
  EXPECT_EQ(recycle_fso_pool(pool, a), 2u);
  fsobject* again = take_fso_pool(pool, 1, &l.a);
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->nb_states, 0u);
  EXPECT_EQ(again->nb_transitions, 0u);
  // Recycling twice frees nothing more; all taken means a third one.
  EXPECT_EQ(recycle_fso_pool(pool, b), 2u);
  EXPECT_EQ(recycle_fso_pool(pool, b), 2u);
  EXPECT_EQ(take_fso_pool(pool, 1, &l.a), b);
  EXPECT_EQ(pool->count, 2u);
  release_fso_pool(pool, 0);
}

TEST(FsoPool, FsosMatchByTheirAlphabets) {
  letters l, other;
  fso_pool* pool = new_fso_pool();
  fsobject* a = take_fso_pool(pool, 1, &l.a);
  // With a free again, only the alphabet can keep the next take from returning it.
  recycle_fso_pool(pool, a);
  // Another letter alphabet object does not match.
  fsobject* b = take_fso_pool(pool, 1, &other.a);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->getAlph(b, 0), other.a);
  // Integer alphabets stand for one another.
  alph_o* n1 = new_alph_o_int();
  alph_o* n2 = new_alph_o_int();
  // The test's own reference on n2, given back near the end.
  add_ref_alph_o(n2);
  a->setAlph(a, 0, n1);
  // a now carries n1, yet the request for n2 gets it, as both are integer alphabets.
  EXPECT_EQ(take_fso_pool(pool, 1, &n2), a);
  // A free FSO of another band count does not match either.
  recycle_fso_pool(pool, a);
  alph_o* two[2] = {n2, n2};
  capture_errors errors;
  fsobject* c = take_fso_pool(pool, 2, two);
  EXPECT_NE(c, a);
  // c may be null here, because making a two-band automaton can fail; its report goes to the
  // captured errors.
  if (c) recycle_fso_pool(pool, c);
  a->setAlph(a, 0, l.a);
  release_alph_o(n2, 0);
  release_fso_pool(pool, 0);
}

TEST(FsoPool, ForeignFsoIsEmptiedAndPoolUnchanged) {
  letters l;
  fso_pool* pool = new_fso_pool();
  fsobject* pooled = take_fso_pool(pool, 1, &l.a);
  fsobject* foreign = words_fso(l.a, {{"xy", 2}});
  EXPECT_EQ(recycle_fso_pool(pool, foreign), 1u);
  EXPECT_EQ(foreign->nb_states, 0u);
  // Entry 0 is still in use, so the next take has to make a second automaton.
  EXPECT_EQ(pool->flags->buf[0], 1);
  EXPECT_NE(take_fso_pool(pool, 1, &l.a), pooled);
  // The pool never appended this one, so the test must release it itself.
  release(foreign);
  release_fso_pool(pool, 0);
}

TEST(FsoPool, IteratorsBelongToTheirFso) {
  letters l;
  fso_pool* pool = new_fso_pool();
  fsobject* a = take_fso_pool(pool, 1, &l.a);
  fsobject* b = take_fso_pool(pool, 1, &l.a);
  fso_iter* ia = take_iterator_fso_pool(pool, a);
  fso_iter* ia2 = take_iterator_fso_pool(pool, a);
  EXPECT_NE(ia, ia2);
  recycle_iterator_fso_pool(pool, ia);
  // ia is free at this point but was made for a, so b gets a new iterator; the next take for a
  // returns ia.
  fso_iter* ib = take_iterator_fso_pool(pool, b);
  EXPECT_NE(ib, ia);
  EXPECT_EQ(take_iterator_fso_pool(pool, a), ia);
  EXPECT_EQ(pool->iter_count, 3u);
  // An iterator the pool does not hold is ignored.
  fso_iter* outside = a->getTransX(a);
  recycle_iterator_fso_pool(pool, outside);
  a->freeTransX(a, outside);
  EXPECT_EQ(pool->iter_count, 3u);
  release_fso_pool(pool, 0);
}

TEST(FsoPool, ReleaseByOwner) {
  letters l;
  fso_pool* pool = new_fso_pool();
  pool->owner = 5;
  pool->refcount = 2;
  // One pooled automaton gives the final release something to let go of.
  take_fso_pool(pool, 1, &l.a);
  release_fso_pool(pool, 4);  // another owner: nothing
  EXPECT_EQ(pool->refcount, 2);
  // The matching key lowers the count from 2 to 1 and the pool lives on.
  release_fso_pool(pool, 5);
  EXPECT_EQ(pool->refcount, 1);
  release_fso_pool(pool, 4);  // the last reference goes whatever the key
  release_fso_pool(nullptr, 0);
}

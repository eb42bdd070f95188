/*
 * Checks that four threads racing for the predefined tables get the same pointer, and that the
 * tables hold the single named type "int".
 */
#include "rules/script_predef/pli_predef.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "containers/static_hash/static_hash_string.h"
#include "rules/script_program/pli_program.h"
#include "base/array/int_array.h"

TEST(PliPredef, OneSingletonWithTheIntType) {
  pli_predef* seen[4] = {};
  pthread_t threads[4];
  for (int i = 0; i < 4; i++)
    pthread_create(&threads[i], nullptr, [](void* out) -> void* {
      *(pli_predef**)out = get_pli_predef();
      // Each thread writes its pointer into its own element of seen, so no lock is needed.
      return nullptr;
    }, &seen[i]);
  // Joining first makes the four results complete before they are compared.
  for (pthread_t t : threads) pthread_join(t, nullptr);
  pli_predef* p = get_pli_predef();
  ASSERT_NE(p, nullptr);
  for (pli_predef* s : seen) EXPECT_EQ(s, p);
  EXPECT_EQ(p->types.count, 2u);
  EXPECT_EQ(find_static_hash_string("int", p->types.names), 1u);
  EXPECT_EQ(get_int_array(p->types.sizes, 0), 0);
  EXPECT_EQ(get_int_array(p->types.sizes, 1), 4);
  EXPECT_EQ((uint32_t)get_int_array(p->types.classes, 1), 100000000u);
  // Stored programs size an array with this constant, so it has to agree with the table.
  EXPECT_EQ(p->classes.entries, PLI_PREDEF_ENTRIES);
}

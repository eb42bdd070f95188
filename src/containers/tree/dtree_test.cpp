/*
 * Builds trees from zeroed nodes and checks link order, data replacement, the free of a very deep
 * tree and the error reported for a null child.
 */
#include "containers/tree/dtree.h"

#include <gtest/gtest.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "test_support.h"

namespace {

dtree* node() { return (dtree*)alloc_zeroed_mem(sizeof(dtree)); }

TEST(Dtree, LinksFrontChildrenAndFreesDeepTrees) {
  dtree* root = add_child_dtree(nullptr, node());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->parent, nullptr);
  dtree* a = add_child_dtree(root, node());
  dtree* b = add_child_dtree(root, node());
  EXPECT_EQ(root->first_child, b);
  EXPECT_EQ(b->next_sibling, a);
  EXPECT_EQ(a->parent, root);
  set_data_dtree(a, "abc", 4);
  // Size 12 is the 11 characters plus their NUL, so the block can be read as a C string.
  set_data_dtree(a, "longer data", 12);
  EXPECT_STREQ((const char*)a->data, "longer data");
  set_data_dtree(b, "x", 1);
  set_data_dtree(b, nullptr, 0);
  EXPECT_EQ(b->data, nullptr);

  // A chain far deeper than a recursive free could walk.
  dtree* tip = a;
  for (int i = 0; i < 200000; i++) {
    tip = add_child_dtree(tip, node());
    // Puts a block on 200 of the chain's nodes, so the free meets nodes with and without data.
    if (i % 1000 == 0) set_data_dtree(tip, "d", 1);
  }
  // The chain hangs below a, a child of root, so this one call frees it too.
  free_dtree(root);
  free_dtree(nullptr);
}

TEST(Dtree, NullChildIsReported) {
  capture_errors errors;
  dtree* parent = node();
  EXPECT_EQ(add_child_dtree(parent, nullptr), nullptr);
  EXPECT_EQ(parent->first_child, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "pass in NULL pointer");
  free_dtree(parent);
}

}  // namespace

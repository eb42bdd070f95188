#include "containers/path_tree/dt_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

void print_name(FILE* f, dt_tree_node* n) { fputs(n->name->buf, f); }

std::string print(dt_tree* t, uint32_t id) {
  FILE* f = tmpfile();
  print_subtree_dt_tree(f, id, t, print_name);
  fflush(f);
  std::string s((size_t)ftell(f), '\0');
  rewind(f);
  s.resize(fread(&s[0], 1, s.size(), f));
  fclose(f);
  return s;
}

struct dt_tree_nodes : ::testing::Test {
  capture_errors errors;
  dt_tree* t = nullptr;
  void SetUp() override {
    t = new_dt_tree();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(add_root_dt_tree(t), 0u);
  }
  void TearDown() override { free_dt_tree(t, 0); }
  uint32_t add(uint32_t parent, const char* name) {
    dt_tree_node* n = new_node_dt_tree();
    uint32_t id = add_child_dt_tree(t, parent, name, n);
    if (id == ABSENT) free_node_dt_tree(n, 0);
    return id;
  }
};

TEST_F(dt_tree_nodes, PathsNamesAndRefusals) {
  dt_tree_node* root = get_node_dt_tree(0, t);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->path->buf, "Top");
  uint32_t a = add(0, "a");
  uint32_t b = add(a, "b");
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  dt_tree_node* nb = get_node_dt_tree(b, t);
  EXPECT_STREQ(nb->path->buf, "Top/a/b");
  EXPECT_STREQ(nb->parent_path->buf, "Top/a");
  EXPECT_STREQ(nb->name->buf, "b");
  EXPECT_EQ(nb->parent, a);
  EXPECT_EQ(nb->ref_count, 1u);

  // An existing full path and an unknown parent are refused; the node is left as it was.
  dt_tree_node* n = new_node_dt_tree();
  EXPECT_EQ(add_child_dt_tree(t, a, "b", n), ABSENT);
  EXPECT_EQ(add_child_dt_tree(t, 99, "c", n), ABSENT);
  EXPECT_EQ(n->ref_count, 0u);
  EXPECT_EQ(n->path->len, 0u);
  free_node_dt_tree(n, 0);
  // A refused re-entry of a node already in the tree keeps its path.
  EXPECT_EQ(add_child_dt_tree(t, a, "b", nb), ABSENT);
  EXPECT_STREQ(nb->path->buf, "Top/a/b");

  EXPECT_EQ(get_nb_children_dt_tree(a, t), 1u);
  EXPECT_EQ(get_child_dt_tree(a, 0, t), b);
  EXPECT_EQ(get_child_dt_tree(a, 1, t), ABSENT);
  EXPECT_EQ(get_nb_children_dt_tree(77, t), 0u);
  EXPECT_EQ(get_node_dt_tree(3, t), nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST_F(dt_tree_nodes, NodeUnderTwoParentsIsListedUnderBothAndFreedOnce) {
  uint32_t x = add(0, "x");
  uint32_t y = add(0, "y");
  dt_tree_node* shared = new_node_dt_tree();
  uint32_t first = add_child_dt_tree(t, x, "s", shared);
  uint32_t second = add_child_dt_tree(t, y, "s", shared);
  ASSERT_NE(first, ABSENT);
  ASSERT_NE(second, ABSENT);
  EXPECT_NE(first, second);
  EXPECT_EQ(shared->ref_count, 2u);
  EXPECT_EQ(shared->id, second);
  EXPECT_EQ(get_node_dt_tree(first, t), shared);
  EXPECT_EQ(get_node_dt_tree(second, t), shared);
  // Each entry keeps a child list of its own.
  add(first, "leaf1");
  add(second, "leaf2");
  EXPECT_EQ(print(t, x), "(x,(s,leaf1))\n");
  EXPECT_EQ(print(t, y), "(y,(s,leaf2))\n");
  // TearDown frees the shared record once; the sanitizer reports a double free.
}

// A cleared tree is a new one with its root: the same ids, paths and child
// lists as a fresh tree given the same entries, nothing left of the old ones
// (a record entered twice is released once per entry, which the sanitizer checks).
TEST_F(dt_tree_nodes, ClearedTreeBuildsLikeANewOne) {
  uint32_t x = add(0, "x");
  uint32_t y = add(x, "y");
  dt_tree_node* shared = new_node_dt_tree();
  ASSERT_NE(add_child_dt_tree(t, x, "s", shared), ABSENT);
  ASSERT_NE(add_child_dt_tree(t, y, "s", shared), ABSENT);
  EXPECT_EQ(clear_dt_tree(t), 0u);
  EXPECT_EQ(t->node_count, 1u);
  EXPECT_STREQ(get_node_dt_tree(0, t)->path->buf, "Top");
  EXPECT_EQ(get_nb_children_dt_tree(0, t), 0u);
  EXPECT_EQ(get_node_dt_tree(1, t), nullptr);
  // The old paths are free again; the new entries take the first ids.
  EXPECT_EQ(add(0, "y"), 1u);
  EXPECT_EQ(add(0, "x"), 2u);
  EXPECT_EQ(add(2, "y"), 3u);
  EXPECT_EQ(add(0, "x"), ABSENT);
  EXPECT_EQ(get_nb_children_dt_tree(0, t), 2u);
  EXPECT_EQ(get_child_dt_tree(0, 1, t), 2u);
  EXPECT_EQ(get_nb_children_dt_tree(1, t), 0u);
  EXPECT_EQ(print(t, 0), "Topy(x,y)\n");
  EXPECT_EQ(clear_dt_tree(nullptr), ABSENT);
}

TEST_F(dt_tree_nodes, PrintsBracketForm) {
  uint32_t x = add(0, "X");
  uint32_t a = add(x, "A");
  add(a, "B");
  add(x, "D");
  EXPECT_EQ(print(t, x), "(X,(A,B),D)\n");
  // A childless node prints alone; the root gets no brackets or commas.
  EXPECT_EQ(print(t, get_child_dt_tree(x, 1, t)), "D\n");
  EXPECT_EQ(print(t, 0), "Top(X,(A,B),D)\n");
  EXPECT_EQ(print(t, 42), "");
}

TEST(dt_tree, AttributesGetSetCopy) {
  dt_tree_node* a = new_node_dt_tree();
  dt_tree_node* b = new_node_dt_tree();
  d_string_holder out;
  EXPECT_EQ(get_attribute_node_dt_tree(out.s, "K", a), 0);
  set_attribute_node_dt_tree(a, "K", "v1");
  set_attribute_node_dt_tree(a, "L", "v2");
  set_attribute_node_dt_tree(b, "Z", "gone");
  EXPECT_EQ(get_attribute_node_dt_tree(out.s, "K", a), 1);
  EXPECT_EQ(out.text(), "v1");
  copy_attributes_node_dt_tree(b, a);
  EXPECT_EQ(get_attribute_node_dt_tree(out.s, "L", b), 1);
  EXPECT_EQ(out.text(), "v2");
  EXPECT_EQ(get_attribute_node_dt_tree(out.s, "Z", b), 0);
  free_node_dt_tree(a, 0);
  free_node_dt_tree(b, 0);
  // Another owner's key frees nothing.
  dt_tree* t = new_dt_tree();
  free_dt_tree(t, 5);
  free_dt_tree(t, 0);
}

}  // namespace

/*
 * Checks the label tree through a fixture that holds one tree and one reused output string. Names
 * are turned into paths and looked up again, trees are grown from paths, post-order lists and name
 * searches are compared with expected sequences, and removals go up to the whole tree.
 */
#include "containers/tree/label_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dstring/d_string.h"

namespace {

struct LabelTree : ::testing::Test {
  d_string* out = new_d_string(10);
  label_tree* root = nullptr;
  // Frees whatever root still points to, so a test whose removal frees the root must set root to
  // null afterwards.
  ~LabelTree() override {
    free_subtree_label_tree(root);
    free_d_string(out);
  }
  // Returned as a std::string copy, because the next call overwrites out.
  std::string path(label_tree* n) { return get_path_label_tree(out, n); }
  std::string list() { return list_paths_label_tree(out, root); }
};

TEST_F(LabelTree, EscapedNamesHaveFindablePaths) {
  root = get_or_add_child_label_tree(nullptr, "root");
  label_tree* ab = get_or_add_child_label_tree(root, "a/b");
  EXPECT_EQ(path(ab), "/root/a\\/b");
  EXPECT_EQ(find_path_label_tree(root, "/root/a\\/b"), ab);
  label_tree* d = add_path_label_tree(&root, "/root/a\\/b/d");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->parent, ab);
  EXPECT_STREQ(d->name->buf, "d");
  EXPECT_EQ(find_path_label_tree(root, "/root/a\\/b/d/"), d);

  // Names ending in "\" or holding "\\" and "/" together.
  const char* names[] = {"x\\", "\\", "a\\/b", "//", "plain", "a\\b"};
  for (const char* name : names) {
    label_tree* n = get_or_add_child_label_tree(ab, name);
    // The nodes sit below ab, so each lookup must also get past the escaped slash in ab's name.
    EXPECT_EQ(find_path_label_tree(root, path(n).c_str()), n) << name;
  }
  // Both bytes of \/ get their own "\", so a\/b becomes a\\\/b.
  EXPECT_STREQ(escape_label_tree(out, "a\\/b"), "a\\\\\\/b");

  struct {
    const char* path;
    label_tree* want;
  } lookups[] = {
      {"/root", root},          {"root", root},       {"/root/", root},
      {"/rootx/a\\/b", nullptr}, {"/rootx", nullptr}, {"/other/a\\/b", nullptr},
      {"/root/a/b", nullptr},   {"", nullptr},        {"/root/a\\/b/zz", nullptr},
  };
  // "/root/a/b" finds nothing because its plain slash asks for a child a, while the tree has one
  // child named a/b.
  for (auto& l : lookups) EXPECT_EQ(find_path_label_tree(root, l.path), l.want) << l.path;
  EXPECT_EQ(find_path_label_tree(nullptr, "/root"), nullptr);
}

TEST_F(LabelTree, AddPathBuildsFromAnEmptyTree) {
  EXPECT_NE(add_path_label_tree(&root, "/top/x/y"), nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->name->buf, "top");
  // With a root, the first component stands for it whatever it says.
  label_tree* z = add_path_label_tree(&root, "/anything/x/z");
  EXPECT_EQ(path(z), "/top/x/z");
  // z was added after y and so is linked in front of it; parents come after their children.
  EXPECT_EQ(list(), "/top/x/z\n/top/x/y\n/top/x\n/top\n");

  // The empty-named root that new_label_tree makes has the path "/".
  label_tree* bare = new_label_tree();
  label_tree* c = get_or_add_child_label_tree(bare, "c");
  EXPECT_EQ(get_path_label_tree(out, bare), std::string("/"));
  // After the leading slash is skipped, one empty component is left, which equals bare's name.
  EXPECT_EQ(find_path_label_tree(bare, "/"), bare);
  EXPECT_EQ(find_path_label_tree(bare, path(c).c_str()), c);
  free_subtree_label_tree(bare);
}

TEST_F(LabelTree, PostOrderListsAndNamedSearch) {
  root = get_or_add_child_label_tree(nullptr, "r");
  label_tree* x = get_or_add_child_label_tree(root, "x");
  label_tree* y = get_or_add_child_label_tree(root, "y");
  EXPECT_EQ(get_or_add_child_label_tree(root, "x"), x);
  EXPECT_EQ(find_child_label_tree(root, "y"), y);
  EXPECT_EQ(list(), "/r/y\n/r/x\n/r\n");

  get_or_add_child_label_tree(x, "k");
  get_or_add_child_label_tree(y, "k");
  std::vector<std::string> found;
  int32_t state = 1;
  for (label_tree* n = find_next_named_label_tree(root, nullptr, "k", &state); n;
       n = find_next_named_label_tree(root, n, "k", &state)) {
    found.push_back(path(n));
  }
  EXPECT_EQ(found, (std::vector<std::string>{"/r/y/k", "/r/x/k"}));
  EXPECT_EQ(state, 0);

  // A walk started below a node begins at its leftmost leaf.
  state = 1;
  EXPECT_EQ(path(next_postorder_label_tree(root, x, &state)), "/r/x/k");
  // The call before set state to 0, so this is a step onward from root, which ends the walk.
  EXPECT_EQ(next_postorder_label_tree(root, root, &state), nullptr);

  EXPECT_EQ(remove_named_label_tree(root, "k"), root);
  EXPECT_EQ(list(), "/r/y\n/r/x\n/r\n");
  EXPECT_EQ(remove_path_label_tree(root, "/r", "y"), root);
  EXPECT_EQ(remove_path_label_tree(root, "/r", "missing"), root);
  EXPECT_EQ(list(), "/r/x\n/r\n");
  // The root itself matches here, so the whole tree goes and null comes back.
  EXPECT_EQ(remove_named_label_tree(root, "r"), nullptr);
  root = nullptr;
}

TEST_F(LabelTree, RemovingTheRootsPathFreesEverything) {
  add_path_label_tree(&root, "/root/a/b/c");
  add_path_label_tree(&root, "/root/d");
  // An empty prefix plus "/" and the name makes "/root", the root's own path.
  EXPECT_EQ(remove_path_label_tree(root, "", "root"), nullptr);
  root = nullptr;

  // A deep chain is freed without recursion.
  std::string deep = "/root";
  for (int i = 0; i < 20000; i++) deep += "/n";
  label_tree* tip = add_path_label_tree(&root, deep.c_str());
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(find_path_label_tree(root, deep.c_str()), tip);
  EXPECT_EQ(remove_path_label_tree(root, "", "root"), nullptr);
  root = nullptr;
}

}  // namespace

#include "containers/attr_tree/attr_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "containers/attr_tree/attr_store.h"
#include "containers/hash/hash_string.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

#define SLOT_OF(n, op) decltype(&::op) op##_ = slot_fn<decltype(&::op)>(n)

// The tree's operations as a host reaches them.
struct tree_slots {
  SLOT_OF(376, new_attr_tree);
  SLOT_OF(377, get_pair_attr_tree);
  SLOT_OF(378, copy_attributes_attr_tree);
  SLOT_OF(379, get_dense_index_attr_tree);
  SLOT_OF(380, get_marked_id_attr_tree);
  SLOT_OF(381, get_attribute_attr_tree);
  SLOT_OF(382, get_id_node_attr_tree);
  SLOT_OF(383, get_name_node_attr_tree);
  SLOT_OF(384, get_nb_attributes_node_attr_tree);
  SLOT_OF(385, get_nb_children_node_attr_tree);
  uint32_t (*get_parent_id_node_attr_tree_)(attr_node*) = slot_fn<uint32_t (*)(attr_node*)>(386);
  SLOT_OF(387, get_path_node_attr_tree);
  SLOT_OF(388, get_parent_path_node_attr_tree);
  SLOT_OF(389, set_attribute_attr_tree);
  SLOT_OF(390, set_pair_attr_tree);
  SLOT_OF(391, find_child_attr_tree);
  SLOT_OF(392, get_child_id_attr_tree);
  SLOT_OF(393, rename_node_attr_tree);
  SLOT_OF(394, get_node_attr_tree);
  SLOT_OF(395, get_name_attr_tree);
  SLOT_OF(396, get_path_attr_tree);
  SLOT_OF(397, get_parent_id_attr_tree);
  SLOT_OF(398, get_nb_children_attr_tree);
  SLOT_OF(399, get_attribute_name_attr_tree);
  SLOT_OF(400, append_child_node_attr_tree);
  SLOT_OF(401, find_path_folded_attr_tree);
  SLOT_OF(402, find_path_node_attr_tree);
  SLOT_OF(403, find_path_id_attr_tree);
  SLOT_OF(404, reset_attr_tree);
  SLOT_OF(405, new_node_attr_tree);
  SLOT_OF(406, get_root_attr_tree);
  uint32_t (*get_marked_count_attr_tree_)(attr_tree*) = slot_fn<uint32_t (*)(attr_tree*)>(407);
  SLOT_OF(408, copy_subtree_attr_tree);
  SLOT_OF(409, copy_prefixed_attr_tree);
  SLOT_OF(410, copy_named_attr_tree);
  SLOT_OF(411, move_child_attr_tree);
  SLOT_OF(412, mark_subtree_attr_tree);
  SLOT_OF(413, unmark_node_attr_tree);
  SLOT_OF(414, get_parent_node_attr_tree);
  SLOT_OF(415, remove_child_attr_tree);
  SLOT_OF(416, add_child_folded_attr_tree);
  SLOT_OF(417, add_child_attr_tree);
  SLOT_OF(418, release_attr_tree);
  SLOT_OF(419, set_unique_paths_attr_tree);
  SLOT_OF(420, set_keep_paths_attr_tree);
};

// A reset tree released at scope end (tests may hold destructors).
struct fixture {
  tree_slots s;
  attr_tree* t = s.new_attr_tree_();
  d_string* out = new_d_string(16);
  fixture() { s.reset_attr_tree_(t); }
  ~fixture() {
    s.release_attr_tree_(t, 0);
    free_d_string(out);
  }
  uint32_t add(uint32_t parent, const char* name) { return s.add_child_attr_tree_(t, parent, name, nullptr); }
  uint32_t id(const char* path) { return s.find_path_id_attr_tree_(path, t); }
  std::string attribute(attr_node* n, const char* name) {
    return s.get_attribute_attr_tree_(out, name, n) ? std::string(out->buf) : "(none)";
  }
  std::string attribute_name(attr_node* n, uint32_t i) {
    int32_t r = s.get_attribute_name_attr_tree_(out, n, i);
    return std::to_string(r) + ":" + out->buf;
  }
  // Marked ids in dense order.
  std::vector<uint32_t> dense() {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < s.get_marked_count_attr_tree_(t); i++) ids.push_back(s.get_marked_id_attr_tree_(i, t));
    return ids;
  }
};

TEST(AttrTree, ResetGivesTheRootUnderExactAndFoldedPaths) {
  fixture f;
  EXPECT_EQ(f.id("Top"), 0u);
  attr_node* root = f.s.get_root_attr_tree_(f.t);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(f.s.find_path_folded_attr_tree_("TOP", f.t), root);
  EXPECT_EQ(f.s.find_path_node_attr_tree_("Top", f.t), root);
  EXPECT_EQ(f.id("Top/"), ABSENT);
  EXPECT_EQ(f.s.find_path_node_attr_tree_("Top/", f.t), nullptr);
  EXPECT_STREQ(f.s.get_name_node_attr_tree_(root), "Top");
  EXPECT_STREQ(f.s.get_parent_path_node_attr_tree_(root), "");
  EXPECT_EQ(f.s.get_parent_id_node_attr_tree_(root), ABSENT);
  EXPECT_EQ(f.s.get_parent_node_attr_tree_(f.t, root), nullptr);
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), 1u);

  // A second reset starts over: same root, nothing else.
  f.add(0, "A");
  f.s.reset_attr_tree_(f.t);
  EXPECT_EQ(f.id("Top/A"), ABSENT);
  EXPECT_EQ(f.s.get_node_attr_tree_(1, f.t), nullptr);
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), 1u);
}

TEST(AttrTree, AttachingUniqueAndSharedPaths) {
  fixture f;
  uint32_t a = f.add(0, "A");
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(f.add(0, "A"), ABSENT);
  // The refused node exists but is not part of the tree.
  EXPECT_NE(f.s.get_node_attr_tree_(2, f.t), nullptr);
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), 2u);
  EXPECT_EQ(f.dense(), (std::vector<uint32_t>{0, 1}));

  attr_node* an = f.s.get_node_attr_tree_(a, f.t);
  EXPECT_EQ(f.s.get_id_node_attr_tree_(an), a);
  EXPECT_EQ(f.s.get_parent_id_node_attr_tree_(an), 0u);
  EXPECT_EQ(f.s.get_parent_id_attr_tree_(a, f.t), 0u);
  EXPECT_STREQ(f.s.get_path_node_attr_tree_(an), "Top/A");
  EXPECT_STREQ(f.s.get_parent_path_node_attr_tree_(an), "Top");
  EXPECT_EQ(f.s.get_parent_node_attr_tree_(f.t, an), f.s.get_root_attr_tree_(f.t));
  EXPECT_EQ(f.s.find_child_attr_tree_(0, "A", f.t), an);
  EXPECT_EQ(f.s.find_child_attr_tree_(0, "B", f.t), nullptr);
  EXPECT_EQ(f.s.get_nb_children_attr_tree_(0, f.t), 1u);
  EXPECT_EQ(f.s.get_child_id_attr_tree_(0, 0, f.t), a);
  EXPECT_EQ(f.s.get_child_id_attr_tree_(0, 1, f.t), ABSENT);

  // With unique paths off two children share a path; the index holds the later.
  f.s.set_unique_paths_attr_tree_(f.t, 0);
  uint32_t b1 = f.add(0, "B");
  uint32_t b2 = f.add(0, "B");
  ASSERT_NE(b1, ABSENT);
  ASSERT_NE(b2, ABSENT);
  EXPECT_NE(b1, b2);
  EXPECT_EQ(f.id("Top/B"), b2);
  EXPECT_EQ(f.s.get_nb_children_node_attr_tree_(f.s.get_root_attr_tree_(f.t)), 3u);
  // Removing the earlier twin leaves the later one findable.
  EXPECT_EQ(f.s.remove_child_attr_tree_(f.t, 0, b1), 1);
  EXPECT_EQ(f.id("Top/B"), b2);
}

TEST(AttrTree, BadIdsGiveTheirFailureValues) {
  fixture f;
  uint32_t before = f.s.get_marked_count_attr_tree_(f.t);
  EXPECT_EQ(f.s.add_child_attr_tree_(f.t, 99, "A", nullptr), ABSENT);
  // The node made for the call is not counted as marked.
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), before);
  EXPECT_EQ(f.dense(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(f.s.get_node_attr_tree_(99, f.t), nullptr);
  EXPECT_EQ(f.s.get_name_attr_tree_(99, f.t), nullptr);
  EXPECT_EQ(f.s.get_path_attr_tree_(99, f.t), nullptr);
  EXPECT_EQ(f.s.get_parent_id_attr_tree_(99, f.t), ABSENT);
  EXPECT_EQ(f.s.get_nb_children_attr_tree_(99, f.t), 0u);
  EXPECT_EQ(f.s.get_child_id_attr_tree_(99, 0, f.t), ABSENT);
  EXPECT_EQ(f.s.find_child_attr_tree_(99, "A", f.t), nullptr);
  EXPECT_EQ(f.s.remove_child_attr_tree_(f.t, 0, 99), 0);
  EXPECT_EQ(f.s.get_dense_index_attr_tree_(99, f.t), 0u);
  EXPECT_EQ(f.s.get_marked_id_attr_tree_(99, f.t), 0u);

  // A node from new_node is unmarked: refusing it must not lower the count.
  uint32_t a = f.add(0, "A");
  ASSERT_NE(a, ABSENT);
  attr_node* n = f.s.new_node_attr_tree_(f.t);
  EXPECT_EQ(f.s.add_child_attr_tree_(f.t, 0, "A", n), ABSENT);
  EXPECT_EQ(f.s.add_child_attr_tree_(f.t, 99, "X", n), ABSENT);
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), 2u);

  testing::internal::CaptureStdout();
  EXPECT_EQ(f.s.rename_node_attr_tree_(42, "X", f.t), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Node Not Found: ID=42\n");
}

TEST(AttrTree, RenamingRepathsTheSubtree) {
  fixture f;
  uint32_t a = f.add(0, "A");
  uint32_t b = f.add(a, "B");
  uint32_t c = f.add(b, "C");
  EXPECT_EQ(f.id("Top/A/B/C"), c);
  EXPECT_EQ(f.s.rename_node_attr_tree_(a, "D", f.t), 1);
  EXPECT_EQ(f.id("Top/D/B"), b);
  EXPECT_EQ(f.id("Top/D/B/C"), c);
  EXPECT_EQ(f.id("Top/A"), ABSENT);
  EXPECT_EQ(f.id("Top/A/B"), ABSENT);
  EXPECT_EQ(f.id("Top/A/B/C"), ABSENT);
  EXPECT_EQ(f.s.find_path_folded_attr_tree_("top/d/b/c", f.t), f.s.get_node_attr_tree_(c, f.t));
  EXPECT_EQ(f.s.find_path_folded_attr_tree_("top/a/b/c", f.t), nullptr);
  EXPECT_STREQ(f.s.get_parent_path_node_attr_tree_(f.s.get_node_attr_tree_(c, f.t)), "Top/D/B");
  EXPECT_STREQ(f.s.get_name_attr_tree_(a, f.t), "D");
}

TEST(AttrTree, RemovingUnmarksAndUnindexesAndDenseIndexesCloseUp) {
  fixture f;
  uint32_t a = f.add(0, "A");
  uint32_t b = f.add(a, "B");
  uint32_t d = f.add(0, "D");
  EXPECT_EQ(f.dense(), (std::vector<uint32_t>{0, a, b, d}));
  EXPECT_EQ(f.s.get_dense_index_attr_tree_(d, f.t), 3u);

  EXPECT_EQ(f.s.remove_child_attr_tree_(f.t, 0, a), 1);
  EXPECT_EQ(f.s.remove_child_attr_tree_(f.t, 0, a), 0);
  EXPECT_EQ(f.id("Top/A"), ABSENT);
  EXPECT_EQ(f.id("Top/A/B"), ABSENT);
  EXPECT_EQ(f.s.find_path_folded_attr_tree_("top/a/b", f.t), nullptr);
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), 2u);
  // D takes the dense index A had.
  EXPECT_EQ(f.s.get_marked_id_attr_tree_(1, f.t), d);
  EXPECT_EQ(f.s.get_dense_index_attr_tree_(d, f.t), 1u);
  EXPECT_EQ(f.s.get_nb_children_attr_tree_(0, f.t), 1u);
  EXPECT_EQ(f.s.get_child_id_attr_tree_(0, 0, f.t), d);
  // The removed nodes stay in the table with their children.
  EXPECT_EQ(f.s.get_nb_children_attr_tree_(a, f.t), 1u);

  // Marking brings the subtree back into the numbering; unmarking takes one out.
  f.s.mark_subtree_attr_tree_(f.t, f.s.get_node_attr_tree_(a, f.t));
  EXPECT_EQ(f.dense(), (std::vector<uint32_t>{0, a, b, d}));
  f.s.unmark_node_attr_tree_(f.t, f.s.get_node_attr_tree_(b, f.t));
  EXPECT_EQ(f.dense(), (std::vector<uint32_t>{0, a, d}));
  EXPECT_EQ(f.s.get_dense_index_attr_tree_(b, f.t), 0u);
}

TEST(AttrTree, MovingCarriesTheSubtree) {
  fixture f;
  uint32_t a = f.add(0, "A");
  uint32_t b = f.add(a, "B");
  uint32_t z = f.add(0, "Z");
  f.s.move_child_attr_tree_(f.t, z, 0, a);
  EXPECT_EQ(f.id("Top/Z/A"), a);
  EXPECT_EQ(f.id("Top/Z/A/B"), b);
  EXPECT_EQ(f.id("Top/A"), ABSENT);
  EXPECT_EQ(f.id("Top/A/B"), ABSENT);
  EXPECT_EQ(f.s.get_parent_id_attr_tree_(a, f.t), z);
  EXPECT_EQ(f.s.get_nb_children_attr_tree_(0, f.t), 1u);
  EXPECT_EQ(f.s.get_child_id_attr_tree_(z, 0, f.t), a);
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), 4u);
}

TEST(AttrTree, RefusedMoveLeavesNoDescendantFindable) {
  fixture f;
  uint32_t a = f.add(0, "A");
  uint32_t b = f.add(a, "B");
  uint32_t z = f.add(0, "Z");
  uint32_t other = f.add(z, "A");
  f.s.move_child_attr_tree_(f.t, z, 0, a);
  EXPECT_EQ(f.id("Top/Z/A"), other);
  EXPECT_EQ(f.id("Top/A"), ABSENT);
  EXPECT_EQ(f.id("Top/A/B"), ABSENT);
  EXPECT_EQ(f.id("Top/Z/A/B"), ABSENT);
  EXPECT_EQ(f.s.find_path_folded_attr_tree_("top/a/b", f.t), nullptr);
  EXPECT_EQ(f.s.get_nb_children_attr_tree_(0, f.t), 1u);
  EXPECT_EQ(f.s.get_nb_children_attr_tree_(z, f.t), 1u);
  EXPECT_EQ(f.dense(), (std::vector<uint32_t>{0, z, other}));
  EXPECT_EQ(f.s.get_dense_index_attr_tree_(b, f.t), 0u);
}

TEST(AttrTree, MovingOrCopyingIntoOwnSubtreeChangesNothing) {
  fixture f;
  uint32_t a = f.add(0, "A");
  uint32_t b = f.add(a, "B");
  f.s.move_child_attr_tree_(f.t, b, 0, a);
  f.s.move_child_attr_tree_(f.t, a, 0, a);
  f.s.move_child_attr_tree_(f.t, b, ABSENT, a);
  EXPECT_EQ(f.id("Top/A"), a);
  EXPECT_EQ(f.id("Top/A/B"), b);
  EXPECT_EQ(f.s.get_nb_children_attr_tree_(0, f.t), 1u);
  EXPECT_EQ(f.s.get_nb_children_attr_tree_(a, f.t), 1u);
  EXPECT_EQ(f.s.get_nb_children_attr_tree_(b, f.t), 0u);
  // Attaching a node under its own descendant is refused the same way.
  EXPECT_EQ(f.s.add_child_attr_tree_(f.t, b, "A2", f.s.get_node_attr_tree_(a, f.t)), ABSENT);
  EXPECT_STREQ(f.s.get_name_attr_tree_(a, f.t), "A");

  hash_string* names = new_hash_string(101, 0);
  EXPECT_EQ(f.s.copy_subtree_attr_tree_(f.t, b, a), ABSENT);
  EXPECT_EQ(f.s.copy_named_attr_tree_(f.t, a, a, names, 1, "X"), ABSENT);
  EXPECT_EQ(f.s.copy_prefixed_attr_tree_(f.t, b, a, names, 1), ABSENT);
  EXPECT_EQ(f.s.get_node_attr_tree_(3, f.t), nullptr);
  EXPECT_EQ(names->count, 0u);
  free_hash_string(names);
}

TEST(AttrTree, CopiesCarryNamesAttributesAndChildren) {
  fixture f;
  uint32_t x = f.add(0, "X");
  uint32_t y = f.add(x, "Y");
  attr_node* xn = f.s.get_node_attr_tree_(x, f.t);
  f.s.set_attribute_attr_tree_(xn, "colour", "red");
  EXPECT_EQ(get_kind_node_attr_tree(xn), 0u);
  set_kind_node_attr_tree(xn, 7);
  set_kind_node_attr_tree(f.s.get_node_attr_tree_(y, f.t), 9);
  f.s.set_attribute_attr_tree_(f.s.get_node_attr_tree_(y, f.t), "size", "9");
  uint32_t box = f.add(0, "Box");
  hash_string* names = new_hash_string(101, 0);

  const char* expected[] = {"Copy of X", "Copy of (2) X", "Copy of (3) X"};
  const char* expected_child[] = {"Copy of Y", "Copy of (2) Y", "Copy of (3) Y"};
  for (int i = 0; i < 3; i++) {
    uint32_t c = f.s.copy_named_attr_tree_(f.t, box, x, names, 1, "X");
    ASSERT_NE(c, ABSENT);
    EXPECT_STREQ(f.s.get_name_attr_tree_(c, f.t), expected[i]);
    EXPECT_EQ(find_hash_string(expected[i], names), c);
    EXPECT_EQ(f.attribute(f.s.get_node_attr_tree_(c, f.t), "colour"), "red");
    EXPECT_EQ(get_kind_node_attr_tree(f.s.get_node_attr_tree_(c, f.t)), 7u);
    ASSERT_EQ(f.s.get_nb_children_attr_tree_(c, f.t), 1u);
    uint32_t cy = f.s.get_child_id_attr_tree_(c, 0, f.t);
    EXPECT_STREQ(f.s.get_name_attr_tree_(cy, f.t), expected_child[i]);
    EXPECT_EQ(f.id((std::string("Top/Box/") + expected[i] + "/" + expected_child[i]).c_str()), cy);
    EXPECT_EQ(f.attribute(f.s.get_node_attr_tree_(cy, f.t), "size"), "9");
    EXPECT_EQ(get_kind_node_attr_tree(f.s.get_node_attr_tree_(cy, f.t)), 9u);
  }

  // Without the flag the top copy takes the given name; below it the rule holds.
  uint32_t named = f.s.copy_named_attr_tree_(f.t, 0, x, names, 0, "Twin");
  EXPECT_STREQ(f.s.get_name_attr_tree_(named, f.t), "Twin");
  EXPECT_EQ(find_hash_string("Twin", names), named);
  EXPECT_STREQ(f.s.get_name_attr_tree_(f.s.get_child_id_attr_tree_(named, 0, f.t), f.t), "Copy of (4) Y");

  // Prefixed copies: "Copy of " + name, entered in the index.
  uint32_t other = f.add(0, "Other");
  uint32_t p = f.s.copy_prefixed_attr_tree_(f.t, other, x, names, 1);
  EXPECT_EQ(f.id("Top/Other/Copy of X"), p);
  EXPECT_NE(f.id("Top/Other/Copy of X/Copy of Y"), ABSENT);

  // A plain copy keeps the names; under the same parent its path is taken.
  uint32_t third = f.add(0, "Third");
  uint32_t plain = f.s.copy_subtree_attr_tree_(f.t, third, x);
  EXPECT_EQ(f.id("Top/Third/X"), plain);
  EXPECT_EQ(f.attribute(f.s.get_node_attr_tree_(f.id("Top/Third/X/Y"), f.t), "size"), "9");
  uint32_t count = f.s.get_marked_count_attr_tree_(f.t);
  EXPECT_EQ(f.s.copy_subtree_attr_tree_(f.t, 0, x), ABSENT);
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), count);
  free_hash_string(names);
}

TEST(AttrTree, NodeAttributesAndPairs) {
  fixture f;
  attr_node* a = f.s.get_node_attr_tree_(f.add(0, "A"), f.t);
  attr_node* b = f.s.get_node_attr_tree_(f.add(0, "B"), f.t);
  EXPECT_EQ(f.s.set_attribute_attr_tree_(a, "k1", "v1"), 1);
  f.s.set_attribute_attr_tree_(b, "only_b", "b");
  f.s.set_attribute_attr_tree_(a, "k2", "v2");
  f.s.set_attribute_attr_tree_(a, "k1", "a longer value");
  EXPECT_EQ(f.s.get_nb_attributes_node_attr_tree_(a), 2u);
  EXPECT_EQ(f.s.get_nb_attributes_node_attr_tree_(b), 1u);
  EXPECT_EQ(f.attribute(a, "k1"), "a longer value");
  EXPECT_EQ(f.attribute(a, "only_b"), "(none)");
  EXPECT_EQ(f.attribute_name(a, 0), "1:k1");
  EXPECT_EQ(f.attribute_name(a, 1), "1:k2");
  // Past the node's own names: empty and 0, never another node's name.
  EXPECT_EQ(f.attribute_name(a, 2), "0:");
  EXPECT_EQ(f.attribute_name(b, 1), "0:");
  EXPECT_EQ(f.attribute_name(f.s.get_root_attr_tree_(f.t), 0), "0:");

  EXPECT_EQ(f.s.get_pair_attr_tree_(7, a), ABSENT);
  EXPECT_EQ(f.s.set_pair_attr_tree_(a, 7, 70), 1);
  f.s.set_pair_attr_tree_(b, 7, 71);
  EXPECT_EQ(f.s.get_pair_attr_tree_(7, a), 70u);
  EXPECT_EQ(f.s.get_pair_attr_tree_(7, b), 71u);
  EXPECT_EQ(f.s.get_pair_attr_tree_(8, a), ABSENT);
  EXPECT_EQ(get_string_pair_attr_tree(f.out, 7, a), 0);
  EXPECT_EQ(set_string_pair_attr_tree(a, 7, "seven"), 1);
  EXPECT_EQ(get_string_pair_attr_tree(f.out, 7, a), 1);
  EXPECT_STREQ(f.out->buf, "seven");
  EXPECT_EQ(get_string_pair_attr_tree(f.out, 7, b), 0);
  EXPECT_EQ(set_value_node_attr_tree(a, 5), 1);
  EXPECT_EQ(a->value, 5u);

  f.s.copy_attributes_attr_tree_(b, a);
  EXPECT_EQ(f.attribute(b, "k1"), "a longer value");
  EXPECT_EQ(f.attribute(b, "only_b"), "b");
  EXPECT_EQ(f.s.get_nb_attributes_node_attr_tree_(b), 3u);
}

// A setter that stored nothing says so: with every allocation refused, each
// gives 0, the memory layer reports, and the node keeps what it had.
TEST(AttrTree, SettersRefusedForMemoryReturnZero) {
  fixture f;
  attr_node* a = f.s.get_node_attr_tree_(f.add(0, "A"), f.t);
  attr_node* b = f.s.get_node_attr_tree_(f.add(0, "B"), f.t);
  ASSERT_EQ(f.s.set_attribute_attr_tree_(a, "kept", "old"), 1);
  const std::string big(100000, 'x');  // more than any list holds spare
  capture_errors errors;
  static uint32_t memory_reports;
  memory_reports = 0;
  set_error_handler_mem([](uint32_t code, const char*) { memory_reports += code == 2; });
  {
    counting_hooks_scope refused(true);
    EXPECT_EQ(f.s.set_attribute_attr_tree_(a, "new", big.c_str()), 0);
    EXPECT_EQ(f.s.set_attribute_attr_tree_(a, "kept", big.c_str()), 0);
    EXPECT_EQ(f.s.set_pair_attr_tree_(a, 7, 70), 0);  // the pair table is made on first use
    EXPECT_EQ(set_string_pair_attr_tree(a, 7, "seven"), 0);
    EXPECT_EQ(f.s.copy_attributes_attr_tree_(b, a), 0);
    EXPECT_GT(counting_hooks::refused, 0u);
  }
  set_error_handler_mem(abort_on_error_mem);
  EXPECT_GT(memory_reports, 0u);  // the memory layer said why
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(f.attribute(a, "kept"), "old");
  EXPECT_EQ(f.attribute(a, "new"), "(none)");
  EXPECT_EQ(f.s.get_pair_attr_tree_(7, a), ABSENT);
  EXPECT_EQ(f.attribute(b, "kept"), "(none)");
  EXPECT_EQ(f.s.set_attribute_attr_tree_(a, nullptr, "v"), 0);
  // Memory back: the same calls store.
  EXPECT_EQ(f.s.set_pair_attr_tree_(a, 7, 70), 1);
  EXPECT_EQ(f.s.copy_attributes_attr_tree_(b, a), 1);
  EXPECT_EQ(f.attribute(b, "kept"), "old");
}

TEST(AttrTree, FoldedPathsAndTheFoldedAttach) {
  fixture f;
  uint32_t a = f.add(0, "\xC9t\xD7\xDF");
  ASSERT_NE(a, ABSENT);
  // A-Z and 0xC0-0xDF fold; other bytes do not.
  EXPECT_EQ(f.s.find_path_folded_attr_tree_("tOP/\xE9T\xF7\xFF", f.t), f.s.get_node_attr_tree_(a, f.t));
  EXPECT_EQ(f.s.find_path_folded_attr_tree_("Top/\xC9t\xD7\xDF", f.t), f.s.get_node_attr_tree_(a, f.t));
  EXPECT_EQ(f.s.find_path_folded_attr_tree_("Top/\xE9t\xF7\xFF", f.t), f.s.get_node_attr_tree_(a, f.t));
  EXPECT_EQ(f.s.find_path_folded_attr_tree_("Top/\xA9t", f.t), nullptr);

  uint32_t x = f.s.add_child_folded_attr_tree_(f.t, 0, "Name", nullptr);
  ASSERT_NE(x, ABSENT);
  EXPECT_EQ(f.s.add_child_folded_attr_tree_(f.t, 0, "NAME", nullptr), ABSENT);
  // The exact test lets the other case in.
  EXPECT_NE(f.s.add_child_attr_tree_(f.t, 0, "NAME", nullptr), ABSENT);
}

// A subtree built with paths off and then hung under "Top" (as a request
// tree is) gets every path into both indexes, in a large and a small table:
// names of every case and length, a chain deeper than the rest, and sibling
// names repeated, where the index holds the later node of each path.
TEST(AttrTree, SubtreeAttachedWithPathsTakesThemAll) {
  for (uint32_t hint : {47431u, 11u}) {
    SCOPED_TRACE(hint);
    attr_tree* t = hint == 47431u ? new_attr_tree() : new_sized_attr_tree(hint);
    ASSERT_NE(t, nullptr);
    reset_attr_tree(t);
    set_unique_paths_attr_tree(t, 0);
    set_keep_paths_attr_tree(t, 0);
    auto make = [&](const std::string& name) {
      attr_node* n = new_node_attr_tree(t);
      set_d_string(n->name, name.c_str());
      return n;
    };
    const std::string long_name = "Long" + std::string(300, 'Q') + "\xC9";
    attr_node* top = make("query");
    std::vector<attr_node*> all = {top};
    const char* names[] = {"A", "b", "A", "C\xD0", "b"};
    for (const char* name : names) {
      attr_node* c = make(name);
      EXPECT_NE(add_child_attr_tree(t, top->id, nullptr, c), ABSENT);
      all.push_back(c);
      attr_node* g = make(long_name);
      EXPECT_NE(add_child_attr_tree(t, c->id, nullptr, g), ABSENT);
      all.push_back(g);
    }
    attr_node* link = all.back();
    for (int depth = 0; depth < 40; depth++) {
      attr_node* c = make(depth % 2 ? "NBTERM" : "x");
      EXPECT_NE(add_child_attr_tree(t, link->id, nullptr, c), ABSENT);
      all.push_back(c);
      link = c;
    }
    EXPECT_EQ(find_path_node_attr_tree("Top/query", t), nullptr);
    set_keep_paths_attr_tree(t, 1);
    ASSERT_NE(add_child_attr_tree(t, 0, nullptr, top), ABSENT);
    // Each path leads to the last node holding it, in the order the nodes
    // were made (which here is the walk's order too).
    for (size_t i = 0; i < all.size(); i++) {
      attr_node* n = all[i];
      std::string path = n->path->buf;
      ASSERT_EQ(path.size(), n->path->len);
      attr_node* last = n;
      for (size_t j = i + 1; j < all.size(); j++)
        if (path == all[j]->path->buf) last = all[j];
      EXPECT_EQ(find_path_node_attr_tree(path.c_str(), t), last) << path;
      std::string shouted = path;
      for (char& ch : shouted)
        if (ch >= 'a' && ch <= 'z') ch = (char)(ch - 32);
      EXPECT_EQ(find_path_folded_attr_tree(shouted.c_str(), t), last) << path;
    }
    EXPECT_STREQ(all[1]->path->buf, "Top/query/A");
    EXPECT_EQ(find_path_node_attr_tree(("Top/query/A/" + long_name).c_str(), t), all[6]);
    release_attr_tree(t, 0);
  }
}

// Trees built from the leaves up, as a parser builds them: nodes hung under
// unattached nodes. A parent reached from the node by attachment, by hand or
// through a node taken out and hung again is refused; a parent nothing reaches
// is not.
TEST(AttrTree, LeavesUpAttachRefusesOnlyTheNodesOwnSubtree) {
  fixture f;
  f.s.set_keep_paths_attr_tree_(f.t, 0);
  attr_node* top = f.s.new_node_attr_tree_(f.t);
  attr_node* mid = f.s.new_node_attr_tree_(f.t);
  attr_node* leaf = f.s.new_node_attr_tree_(f.t);
  attr_node* loose = f.s.new_node_attr_tree_(f.t);
  attr_node* handed = f.s.new_node_attr_tree_(f.t);
  ASSERT_NE(f.s.add_child_attr_tree_(f.t, mid->id, "leaf", leaf), ABSENT);
  ASSERT_NE(f.s.add_child_attr_tree_(f.t, top->id, "mid", mid), ABSENT);
  f.s.append_child_node_attr_tree_(leaf, handed);
  struct {
    attr_node* parent;
    bool refused;
  } cases[] = {{leaf, true}, {mid, true}, {handed, true}, {top, true}, {loose, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.parent->id);
    uint32_t before = c.parent->child_count;
    uint32_t got = f.s.add_child_attr_tree_(f.t, c.parent->id, nullptr, top);
    EXPECT_EQ(got == ABSENT, c.refused);
    EXPECT_EQ(c.parent->child_count, before + (c.refused ? 0u : 1u));
  }
  // Taken out of loose and hung under leaf again: still top's descendant.
  ASSERT_EQ(f.s.remove_child_attr_tree_(f.t, loose->id, top->id), 1);
  ASSERT_NE(f.s.add_child_attr_tree_(f.t, handed->id, nullptr, loose), ABSENT);
  EXPECT_EQ(f.s.add_child_attr_tree_(f.t, loose->id, nullptr, top), ABSENT);
  EXPECT_EQ(f.s.add_child_attr_tree_(f.t, loose->id, nullptr, mid), ABSENT);
  // The whole subtree, attached with paths, takes them all.
  f.s.set_keep_paths_attr_tree_(f.t, 1);
  ASSERT_NE(f.s.add_child_attr_tree_(f.t, 0, "top", top), ABSENT);
  EXPECT_EQ(f.id("Top/top/mid/leaf"), leaf->id);
}

TEST(AttrTree, KeepPathsOffBuildsNoPaths) {
  fixture f;
  f.s.set_keep_paths_attr_tree_(f.t, 0);
  uint32_t a = f.add(0, "item");
  uint32_t b = f.add(0, "item");
  ASSERT_NE(a, ABSENT);
  ASSERT_NE(b, ABSENT);
  EXPECT_STREQ(f.s.get_name_attr_tree_(a, f.t), "item");
  EXPECT_STREQ(f.s.get_path_attr_tree_(a, f.t), "");
  EXPECT_EQ(f.id("Top/item"), ABSENT);
  EXPECT_NE(f.s.get_root_attr_tree_(f.t), nullptr);
  EXPECT_EQ(f.s.get_nb_children_attr_tree_(0, f.t), 2u);
  EXPECT_EQ(f.s.rename_node_attr_tree_(a, "thing", f.t), 1);
  EXPECT_STREQ(f.s.get_name_attr_tree_(a, f.t), "thing");
  EXPECT_EQ(f.id("Top/thing"), ABSENT);
}

TEST(AttrTree, NodesAppendedByHandAndClearing) {
  fixture f;
  attr_node* n = f.s.new_node_attr_tree_(f.t);
  attr_node* c = f.s.new_node_attr_tree_(f.t);
  EXPECT_EQ(f.s.get_id_node_attr_tree_(n), 1u);
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), 1u);
  f.s.append_child_node_attr_tree_(n, c);
  EXPECT_EQ(f.s.get_nb_children_node_attr_tree_(n), 1u);
  // Appending back up makes a cycle; walks over it still end.
  f.s.append_child_node_attr_tree_(c, n);
  f.s.mark_subtree_attr_tree_(f.t, n);
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), 3u);

  clear_attr_tree(f.t);
  EXPECT_EQ(f.s.get_root_attr_tree_(f.t), nullptr);
  EXPECT_EQ(f.s.get_node_attr_tree_(0, f.t), nullptr);
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), 0u);
  // Ids start again at 0, unmarked.
  attr_node* fresh = f.s.new_node_attr_tree_(f.t);
  EXPECT_EQ(f.s.get_id_node_attr_tree_(fresh), 0u);
  EXPECT_EQ(f.s.get_marked_count_attr_tree_(f.t), 0u);
  EXPECT_EQ(f.s.get_dense_index_attr_tree_(0, f.t), 0u);
  EXPECT_EQ(f.s.get_marked_id_attr_tree_(0, f.t), 0u);
}

TEST(AttrTree, ReleaseHonoursOwnerAndCount) {
  tree_slots s;
  attr_tree* t = s.new_attr_tree_();
  s.reset_attr_tree_(t);
  t->refcount = 2;
  s.release_attr_tree_(t, 5);  // another owner: nothing
  EXPECT_EQ(t->refcount, 2u);
  s.release_attr_tree_(t, 0);
  EXPECT_EQ(t->refcount, 1u);
  s.release_attr_tree_(t, 0);  // frees (ASan reports a leak otherwise)
  s.release_attr_tree_(nullptr, 0);
}

// With unique paths off, paths wait before entering the indexes; every
// lookup must answer as the indexes would. Each case runs its steps on a
// fresh tree, then checks which node each path leads to in the exact and in
// the folded index.
TEST(AttrTree, SharedPathsAnswerAsIndexedAtOnce) {
  struct step {
    enum { add, remove_, rename, move, reattach, look } op;
    const char* a;  // parent path (add, move, reattach), node path (remove, rename)
    const char* b;  // name (add, rename), node path (move, reattach)
  };
  struct check {
    const char* path;
    const char* exact;   // the held node's tag (its attribute "tag"), "-" for none
    const char* folded = nullptr;  // the same in the folded index; null: as exact
  };
  struct case_ {
    const char* what;
    std::vector<step> steps;
    std::vector<check> checks;
  };
  const std::vector<case_> cases = {
      {"the later twin holds the path; removing it leaves the path to nobody",
       {{step::add, "Top", "B"}, {step::add, "Top", "B"}, {step::remove_, "Top/B", nullptr}},
       {{"Top/B", "-"}, {"Top", "Top"}}},
      {"a lookup between the twins sees the first, the one after sees the second",
       {{step::add, "Top", "B"}, {step::look, "Top/B", nullptr}, {step::add, "Top", "B"}},
       {{"Top/B", "Top/B#2"}}},
      {"a waiting node renamed: its old path leads nowhere, its new one to it",
       {{step::add, "Top", "A"}, {step::add, "Top/A", "x"}, {step::rename, "Top/A", "C"}},
       {{"Top/A", "-"}, {"Top/A/x", "-"}, {"Top/C", "Top/A"}, {"Top/C/x", "Top/A/x"}}},
      {"a waiting subtree moved under a sibling",
       {{step::add, "Top", "A"}, {step::add, "Top/A", "b"}, {step::add, "Top", "Z"}, {step::move, "Top/Z", "Top/A"}},
       {{"Top/A", "-"}, {"Top/A/b", "-"}, {"Top/Z/A", "Top/A"}, {"Top/Z/A/b", "Top/A/b"}}},
      {"a later twin attached again elsewhere takes its old path from the index",
       {{step::add, "Top", "A"}, {step::add, "Top", "Z"}, {step::add, "Top", "A"}, {step::reattach, "Top/Z", "Top/A"}},
       {{"Top/A", "-"}, {"Top/Z/A", "Top/A#2"}}},
      {"folded twins: the later, in either case, holds the folded path",
       {{step::add, "Top", "ab"}, {step::add, "Top", "AB"}},
       {{"Top/ab", "Top/ab", "Top/AB"}, {"Top/AB", "Top/AB", "Top/AB"}, {"TOP/Ab", "-", "Top/AB"}}},
  };
  for (const case_& c : cases) {
    SCOPED_TRACE(c.what);
    fixture f;
    f.s.set_unique_paths_attr_tree_(f.t, 0);
    // Each node is tagged with the path it was added at (#2 for a second one).
    std::vector<std::pair<std::string, uint32_t>> made = {{"Top", 0}};
    f.s.set_attribute_attr_tree_(f.s.get_root_attr_tree_(f.t), "tag", "Top");
    auto latest = [&](const std::string& tag) {
      for (size_t i = made.size(); i-- > 0;)
        if (made[i].first == tag || made[i].first == tag + "#2") return made[i].second;
      return ABSENT;
    };
    for (const step& st : c.steps) {
      switch (st.op) {
        case step::add: {
          uint32_t id = f.add(latest(st.a), st.b);
          ASSERT_NE(id, ABSENT);
          std::string tag = std::string(st.a) + "/" + st.b;
          if (latest(tag) != ABSENT) tag += "#2";
          f.s.set_attribute_attr_tree_(f.s.get_node_attr_tree_(id, f.t), "tag", tag.c_str());
          made.push_back({tag, id});
          break;
        }
        case step::remove_: {
          uint32_t id = latest(st.a);
          ASSERT_EQ(f.s.remove_child_attr_tree_(f.t, f.s.get_parent_id_attr_tree_(id, f.t), id), 1);
          break;
        }
        case step::rename:
          ASSERT_EQ(f.s.rename_node_attr_tree_(latest(st.a), st.b, f.t), 1);
          break;
        case step::move: {
          uint32_t id = latest(st.b);
          f.s.move_child_attr_tree_(f.t, latest(st.a), f.s.get_parent_id_attr_tree_(id, f.t), id);
          break;
        }
        case step::reattach:
          ASSERT_NE(f.s.add_child_attr_tree_(f.t, latest(st.a), nullptr, f.s.get_node_attr_tree_(latest(st.b), f.t)), ABSENT);
          break;
        case step::look:
          EXPECT_EQ(f.id(st.a), latest(st.a));
          break;
      }
    }
    for (const check& k : c.checks) {
      attr_node* n = f.s.find_path_node_attr_tree_(k.path, f.t);
      EXPECT_EQ(n ? f.attribute(n, "tag") : "-", k.exact) << k.path;
      n = f.s.find_path_folded_attr_tree_(k.path, f.t);
      EXPECT_EQ(n ? f.attribute(n, "tag") : "-", k.folded ? k.folded : k.exact) << k.path;
    }
  }
}

// Random builds, moves, renames and removals with every name distinct, so
// that unique paths change nothing: a tree with them off (paths waiting) and
// one with them on (paths indexed at once) must answer every lookup alike,
// through stretches of few and of many waiting paths.
TEST(AttrTree, WaitingPathsMatchPathsIndexedAtOnce) {
  std::mt19937 rng(177);
  fixture on, off;
  off.s.set_unique_paths_attr_tree_(off.t, 0);
  std::vector<uint32_t> ids = {0};  // same ids in both trees
  uint32_t next_name = 0;
  // The number is taken once: its parity and its digits belong to one name.
  auto fresh = [&] {
    const uint32_t n = next_name++;
    return (n % 2 ? "Nd" : "nD") + std::to_string(n);
  };
  auto same_answers = [&](uint32_t round) {
    for (uint32_t id : ids) {
      const char* path = off.s.get_path_attr_tree_(id, off.t);
      ASSERT_STREQ(path, on.s.get_path_attr_tree_(id, on.t));
      std::string shouted = path;
      for (char& ch : shouted) ch = (char)toupper((unsigned char)ch);
      EXPECT_EQ(off.id(path), on.id(path)) << round << " " << path;
      attr_node* a = off.s.find_path_folded_attr_tree_(shouted.c_str(), off.t);
      attr_node* b = on.s.find_path_folded_attr_tree_(shouted.c_str(), on.t);
      EXPECT_EQ(a ? a->id : ABSENT, b ? b->id : ABSENT) << round << " " << path;
      uint32_t parent = off.s.get_parent_id_attr_tree_(id, off.t);
      const char* name = off.s.get_name_attr_tree_(id, off.t);
      a = off.s.find_child_attr_tree_(parent, name, off.t);
      b = on.s.find_child_attr_tree_(parent, name, on.t);
      EXPECT_EQ(a ? a->id : ABSENT, b ? b->id : ABSENT) << round << " " << path;
    }
    EXPECT_EQ(off.s.get_root_attr_tree_(off.t)->id, on.s.get_root_attr_tree_(on.t)->id);
  };
  for (uint32_t round = 0; round < 400; round++) {
    uint32_t kind = rng() % 10;
    uint32_t x = ids[rng() % ids.size()];
    uint32_t y = ids[rng() % ids.size()];
    if (kind < 6 || ids.size() < 4) {
      std::string name = fresh();
      uint32_t a = off.add(x, name.c_str()), b = on.add(x, name.c_str());
      ASSERT_EQ(a, b);
      if (a != ABSENT) ids.push_back(a);
    } else if (kind == 6 && x != 0) {
      std::string name = fresh();
      EXPECT_EQ(off.s.rename_node_attr_tree_(x, name.c_str(), off.t), on.s.rename_node_attr_tree_(x, name.c_str(), on.t));
    } else if (kind == 7 && x != 0) {
      uint32_t p = off.s.get_parent_id_attr_tree_(x, off.t);
      off.s.move_child_attr_tree_(off.t, y, p, x);
      on.s.move_child_attr_tree_(on.t, y, p, x);
    } else if (kind == 8 && x != 0) {
      uint32_t p = off.s.get_parent_id_attr_tree_(x, off.t);
      EXPECT_EQ(off.s.remove_child_attr_tree_(off.t, p, x), on.s.remove_child_attr_tree_(on.t, p, x));
    } else {
      // A stretch of lookups: after a few the waiting paths enter the indexes.
      same_answers(round);
    }
  }
  same_answers(400);
}

// ---- the attribute store on its own

TEST(AttrStore, AttributesNamesAndPairs) {
  attr_store* s = new_attr_store();
  d_string* out = new_d_string(8);
  EXPECT_EQ(get_attribute_attr_store(out, 1, "a", s), 0);
  EXPECT_EQ(count_names_attr_store(1, s), 0u);
  EXPECT_EQ(set_attribute_attr_store(s, 1, "a", "x"), 1);
  set_attribute_attr_store(s, 2, "a", "y");
  set_attribute_attr_store(s, 1, "b", "z");
  // Ids whose bytes differ only in the high byte are different nodes.
  set_attribute_attr_store(s, 0x01000001, "a", "high");
  EXPECT_EQ(s->name_count, 4u);
  ASSERT_EQ(get_attribute_attr_store(out, 1, "a", s), 1);
  EXPECT_STREQ(out->buf, "x");
  ASSERT_EQ(get_attribute_attr_store(out, 0x01000001, "a", s), 1);
  EXPECT_STREQ(out->buf, "high");
  EXPECT_EQ(count_names_attr_store(1, s), 2u);
  EXPECT_EQ(count_names_attr_store(2, s), 1u);
  EXPECT_EQ(get_name_attr_store(out, 1, 1, s), 1);
  EXPECT_STREQ(out->buf, "b");
  EXPECT_EQ(get_name_attr_store(out, 2, 1, s), 0);
  EXPECT_STREQ(out->buf, "");
  EXPECT_EQ(set_attribute_attr_store(s, 1, nullptr, "v"), 0);

  EXPECT_EQ(s->p1, nullptr);
  EXPECT_EQ(get_pair_attr_store(1, 2, s), ABSENT);
  EXPECT_EQ(get_string_pair_attr_store(out, 1, 2, s), 0);
  set_pair_attr_store(s, 1, 2, 3);
  set_pair_attr_store(s, 1, 2, 4);
  set_string_pair_attr_store(s, 1, 2, "t");
  EXPECT_EQ(get_pair_attr_store(1, 2, s), 4u);
  EXPECT_EQ(get_pair_attr_store(2, 1, s), ABSENT);
  ASSERT_EQ(get_string_pair_attr_store(out, 1, 2, s), 1);
  EXPECT_STREQ(out->buf, "t");

  clear_attr_store(s);
  EXPECT_EQ(s->name_count, 0u);
  EXPECT_EQ(get_attribute_attr_store(out, 1, "a", s), 0);
  EXPECT_EQ(count_names_attr_store(1, s), 0u);
  EXPECT_EQ(get_pair_attr_store(1, 2, s), ABSENT);
  EXPECT_EQ(get_string_pair_attr_store(out, 1, 2, s), 0);
  set_attribute_attr_store(s, 3, "c", "w");
  EXPECT_EQ(get_name_attr_store(out, 3, 0, s), 1);
  EXPECT_STREQ(out->buf, "c");

  s->refcount = 1;
  release_attr_store(s, 9);  // another owner: kept
  release_attr_store(s, 0);
  free_d_string(out);
}

// Small ids keep their attributes and name lists one way and large ids
// another: attributes set in turn must stay apart (names shared between
// nodes, overwrites in place), lists in order, and a clear forget them all.
TEST(AttrStore, SmallAndLargeIdsKeepTheirAttributesApart) {
  attr_store* s = new_attr_store();
  d_string* out = new_d_string(8);
  const uint32_t ids[] = {0, 65536, 65535, 0x01000001, 7, 0xFFFFFFFF};
  auto value = [](int round, int k, uint32_t id) {
    return std::to_string(round) + ":" + std::to_string(k) + ":" + std::to_string(id);
  };
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    // The second round sets the ids in the other order after a clear, and
    // its names are shared by every node.
    for (int k = 0; k < 3; k++)
      for (size_t i = 0; i < 6; i++) {
        uint32_t id = ids[round ? 5 - i : i];
        std::string name = round ? "a" + std::to_string(k) : "a" + std::to_string(k) + "_" + std::to_string(id);
        set_attribute_attr_store(s, id, name.c_str(), value(round, k, id).c_str());
      }
    EXPECT_EQ(s->name_count, 18u);
    // Setting an attribute again replaces its value and adds no name.
    for (uint32_t id : ids) {
      std::string name = round ? "a1" : "a1_" + std::to_string(id);
      set_attribute_attr_store(s, id, name.c_str(), ("again " + std::to_string(id)).c_str());
    }
    EXPECT_EQ(s->name_count, 18u);
    for (uint32_t id : ids) {
      ASSERT_EQ(count_names_attr_store(id, s), 3u) << id;
      for (int k = 0; k < 3; k++) {
        std::string name = round ? "a" + std::to_string(k) : "a" + std::to_string(k) + "_" + std::to_string(id);
        EXPECT_EQ(get_name_attr_store(out, id, (uint32_t)k, s), 1);
        EXPECT_EQ(std::string(out->buf), name);
        ASSERT_EQ(get_attribute_attr_store(out, id, name.c_str(), s), 1) << id << " " << name;
        EXPECT_EQ(std::string(out->buf), k == 1 ? "again " + std::to_string(id) : value(round, k, id));
      }
      EXPECT_EQ(get_attribute_attr_store(out, id, "a3", s), 0);
    }
    if (!round) {
      EXPECT_EQ(get_attribute_attr_store(out, 0, "a0_7", s), 0);
    }
    EXPECT_EQ(count_names_attr_store(8, s), 0u);
    EXPECT_EQ(count_names_attr_store(65537, s), 0u);
    EXPECT_EQ(get_attribute_attr_store(out, 8, "a0", s), 0);
    clear_attr_store(s);
    for (uint32_t id : ids) {
      EXPECT_EQ(count_names_attr_store(id, s), 0u) << id;
      EXPECT_EQ(get_attribute_attr_store(out, id, round ? "a0" : ("a0_" + std::to_string(id)).c_str(), s), 0);
    }
  }
  // A node with many attributes, beyond what a node usually has.
  for (uint32_t id : {5u, 70000u}) {
    for (int k = 0; k < 40; k++)
      set_attribute_attr_store(s, id, ("m" + std::to_string(k)).c_str(), std::to_string(k).c_str());
    for (int k = 0; k < 40; k += 3)
      set_attribute_attr_store(s, id, ("m" + std::to_string(k)).c_str(), ("new " + std::to_string(k)).c_str());
    ASSERT_EQ(count_names_attr_store(id, s), 40u);
    for (int k = 0; k < 40; k++) {
      ASSERT_EQ(get_attribute_attr_store(out, id, ("m" + std::to_string(k)).c_str(), s), 1) << id << " " << k;
      EXPECT_EQ(std::string(out->buf), (k % 3 ? "" : "new ") + std::to_string(k));
      EXPECT_EQ(get_name_attr_store(out, id, (uint32_t)k, s), 1);
      EXPECT_EQ(std::string(out->buf), "m" + std::to_string(k));
    }
    EXPECT_EQ(get_attribute_attr_store(out, id, "m40", s), 0);
  }
  EXPECT_EQ(s->name_count, 80u);
  release_attr_store(s, 0);
  free_d_string(out);
}

}  // namespace

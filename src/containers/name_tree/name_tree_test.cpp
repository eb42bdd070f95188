/*
 * Drives the name tree through a table of function pointers taken by slot number, and checks ids,
 * paths, child lists, reference counts and printed text after each kind of change. Most tests
 * build a small tree under "Top" with a fixture that creates it, adds the root and releases it at
 * scope end. Expected ids follow from the order of the adds, so inserting an add early in a test
 * shifts the numbers after it. Path lookup, child lists and bracket output serve as separate views
 * of one tree and must agree.
 */
#include "containers/name_tree/name_tree.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "containers/string_map/string_map.h"
#include "base/dstring/d_string.h"
#include "test_support.h"

namespace {

// Has to stay equal to the header's 100000000, which the header gives only as a number and not as
// a constant.
constexpr uint32_t ABSENT = 100000000;

// SLOT_OF(421, new_name_tree) declares the member new_name_tree_, typed like ::new_name_tree and
// filled from slot_fn(421). The type follows the header, so a changed signature reaches the calls
// below at compile time.
#define SLOT_OF(n, op) decltype(&::op) op##_ = slot_fn<decltype(&::op)>(n)

// The tree's operations as a host reaches them.
struct tree_slots {
  // Only the number and the type reach slot_fn, not the name. Operations of one type, such as 431
  // and 432, could be swapped here without a compile error.
  SLOT_OF(421, new_name_tree);
  SLOT_OF(422, new_node_name_tree);
  SLOT_OF(423, get_attribute_name_tree);
  SLOT_OF(424, remove_attribute_name_tree);
  SLOT_OF(425, set_attribute_name_tree);
  SLOT_OF(426, set_name_node_name_tree);
  SLOT_OF(427, release_node_name_tree);
  SLOT_OF(428, copy_attributes_name_tree);
  SLOT_OF(429, get_child_id_name_tree);
  SLOT_OF(430, get_node_name_tree);
  SLOT_OF(431, get_name_name_tree);
  SLOT_OF(432, get_path_name_tree);
  SLOT_OF(433, get_parent_id_name_tree);
  SLOT_OF(434, get_nb_children_name_tree);
  SLOT_OF(435, write_subtree_name_tree);
  SLOT_OF(436, write_name_tree);
  SLOT_OF(437, find_path_name_tree);
  SLOT_OF(438, make_root_name_tree);
  // The type is written out by hand here, so it does not follow a change to the header's
  // declaration.
  void (*clear_name_tree_)(name_tree*) = slot_fn<void (*)(name_tree*)>(439);
  SLOT_OF(440, print_name_tree);
  SLOT_OF(441, move_child_name_tree);
  SLOT_OF(442, delete_child_name_tree);
  SLOT_OF(443, detach_child_name_tree);
  SLOT_OF(444, add_child_name_tree);
  SLOT_OF(445, release_name_tree);
};

// The printer writes a node's "label" attribute when it has one, else its name.
void print_label(FILE* stream, name_tree_node* node) {
  const char* label = find_value_string_map("label", node->attributes);
  fputs(label ? label : node->name->buf, stream);
}

// Member order matters: s is filled before t, whose initializer already calls through it. The root
// is added in the constructor, so the first node a test adds gets id 1.
struct fixture {
  tree_slots s;
  name_tree* t = s.new_name_tree_();
  fixture() { s.make_root_name_tree_(t); }
  ~fixture() { s.release_name_tree_(t, 0); }
  uint32_t add(uint32_t parent, const char* name) {
    name_tree_node* n = s.new_node_name_tree_();
    uint32_t id = s.add_child_name_tree_(t, parent, name, n);
    // A refused node was not taken by the tree, so its count is still 0 and it has to be released
    // here or it would leak.
    if (id == ABSENT) s.release_node_name_tree_(n, 0);
    return id;
  }
  uint32_t id(const char* path) { return s.find_path_name_tree_(path, t); }
  std::string name(uint32_t id) {
    // A std::string must not be built from a null pointer, so an id without a node reads as
    // "(null)".
    const char* n = s.get_name_name_tree_(id, t);
    return n ? n : "(null)";
  }
  std::vector<std::string> children(uint32_t id) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < s.get_nb_children_name_tree_(id, t); i++) out.push_back(name(s.get_child_id_name_tree_(id, i, t)));
    return out;
  }
  // Every node's id, parent and place in its parent's list agree.
  void expect_consistent() {
    // Starts at 1 because the root has no parent list to be found in. It suits only trees without
    // moved or detached nodes: a moved node sits under two ids but records one, and a detached id
    // has no node.
    for (uint32_t id = 1; id < t->count; id++) {
      name_tree_node* n = s.get_node_name_tree_(id, t);
      // A fatal assertion in a helper leaves only the helper, which is enough to keep the lines
      // below from using a null node.
      ASSERT_NE(n, nullptr) << id;
      EXPECT_EQ(n->id, id);
      EXPECT_EQ(s.find_path_name_tree_(n->path->buf, t), id) << n->path->buf;
      uint32_t p = n->parent;
      bool listed = false;
      for (uint32_t i = 0; i < s.get_nb_children_name_tree_(p, t); i++)
        listed |= s.get_child_id_name_tree_(p, i, t) == id;
      EXPECT_TRUE(listed) << n->path->buf;
    }
  }
  // ABSENT as start selects the whole tree, and any other value the subtree of that id, even one
  // past the count.
  std::string written(uint32_t start = ABSENT) {
    FILE* f = tmpfile();
    if (start == ABSENT)
      s.write_name_tree_(f, t, print_label);
    else
      s.write_subtree_name_tree_(f, start, t, print_label);
    // The stream position after writing is the number of bytes written, so it sizes the buffer and
    // must be read before the rewind.
    std::string out(ftell(f), '\0');
    rewind(f);
    size_t got = fread(out.data(), 1, out.size(), f);
    out.resize(got);
    fclose(f);
    return out;
  }
};

TEST(NameTree, BuildingAndReading) {
  fixture f;
  EXPECT_EQ(f.s.make_root_name_tree_(f.t), ABSENT);  // not empty any more
  EXPECT_EQ(f.id("Top"), 0u);
  uint32_t a = f.add(0, "A");
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(f.add(0, "A"), ABSENT);
  uint32_t b = f.add(a, "B");
  EXPECT_EQ(f.id("Top/A/B"), b);
  EXPECT_EQ(f.s.get_parent_id_name_tree_(b, f.t), a);
  EXPECT_EQ(f.s.get_parent_id_name_tree_(0, f.t), ABSENT);
  EXPECT_EQ(f.s.get_parent_id_name_tree_(9, f.t), ABSENT);
  EXPECT_STREQ(f.s.get_path_name_tree_(b, f.t), "Top/A/B");
  EXPECT_STREQ(f.s.get_node_name_tree_(b, f.t)->parent_path->buf, "Top/A");
  EXPECT_EQ(f.s.get_path_name_tree_(9, f.t), nullptr);
  EXPECT_EQ(f.s.get_node_name_tree_(9, f.t), nullptr);
  EXPECT_EQ(f.s.get_nb_children_name_tree_(9, f.t), 0u);
  EXPECT_EQ(f.s.get_child_id_name_tree_(0, 1, f.t), ABSENT);
  EXPECT_EQ(f.s.get_child_id_name_tree_(9, 0, f.t), ABSENT);
  // Parent 9 is not below the count of 3, so the call is refused and no path is entered.
  EXPECT_EQ(f.s.add_child_name_tree_(f.t, 9, "X", nullptr), ABSENT);
  EXPECT_EQ(f.id("Top/X"), ABSENT);
  EXPECT_EQ(f.s.get_node_name_tree_(a, f.t)->refcount, 1u);

  // The node's own name serves when the name given is its own text.
  name_tree_node* n = f.s.new_node_name_tree_();
  f.s.set_name_node_name_tree_(n, "C");
  // The name passed in is the node's own buffer, so the rename must not destroy its source before
  // copying it.
  uint32_t c = f.s.add_child_name_tree_(f.t, 0, n->name->buf, n);
  EXPECT_EQ(f.id("Top/C"), c);

  // Clearing is the shared body: the count goes to 0.
  f.s.clear_name_tree_(f.t);
  EXPECT_EQ(f.t->count, 0u);
  EXPECT_EQ(f.s.get_node_name_tree_(0, f.t), nullptr);
  EXPECT_EQ(f.s.make_root_name_tree_(f.t), 0u);  // the earlier root is released (ASan)
}

TEST(NameTree, ClearingDropsEveryPathOfTheEarlierTree) {
  fixture f;
  uint32_t a = f.add(0, "A");
  f.add(a, "B");
  f.add(0, "C");
  f.s.clear_name_tree_(f.t);
  EXPECT_EQ(f.s.make_root_name_tree_(f.t), 0u);
  // X takes A's old id, so the stale "Top/A" entry names a live node of
  // another path; "Top/A/B" and "Top/C" name ids past the count.
  EXPECT_EQ(f.add(0, "X"), a);
  for (const char* p : {"Top/A", "Top/A/B", "Top/C"}) EXPECT_EQ(f.id(p), ABSENT) << p;
  EXPECT_EQ(f.id("Top"), 0u);
  EXPECT_EQ(f.id("Top/X"), a);

  // The ids in use are 0 and 1, so A now gets 2, which was B's id before the clear.
  uint32_t a2 = f.add(0, "A");
  EXPECT_EQ(a2, 2u);
  EXPECT_EQ(f.id("Top/A"), a2);
  EXPECT_EQ(f.add(0, "A"), ABSENT);  // live paths still refuse
  EXPECT_EQ(f.id("Top/A/B"), ABSENT);  // its stale id now holds Top/A
  uint32_t b2 = f.add(a2, "B");
  EXPECT_EQ(f.id("Top/A/B"), b2);
  EXPECT_EQ(f.t->count, 4u);
  // The root's children follow it with no separator, hence "TopX", while A's child B stands in
  // brackets after it.
  EXPECT_EQ(f.written(), "TopX(A,B)\n");
  EXPECT_EQ(f.children(0), (std::vector<std::string>{"X", "A"}));
  f.expect_consistent();
}

TEST(NameTree, Attributes) {
  tree_slots s;
  name_tree_node* a = s.new_node_name_tree_();
  name_tree_node* b = s.new_node_name_tree_();
  d_string* out = new_d_string(8);
  EXPECT_EQ(s.get_attribute_name_tree_(out, "k", a), 0);
  s.set_attribute_name_tree_(a, "k", "v");
  s.set_attribute_name_tree_(b, "old", "x");
  EXPECT_EQ(s.get_attribute_name_tree_(out, "k", a), 1);
  EXPECT_STREQ(out->buf, "v");
  s.copy_attributes_name_tree_(b, a);
  EXPECT_EQ(s.get_attribute_name_tree_(out, "k", b), 1);
  // Copying empties the destination first, so b's own "old" is gone and not merged.
  EXPECT_EQ(s.get_attribute_name_tree_(out, "old", b), 0);
  EXPECT_EQ(s.remove_attribute_name_tree_(a, "k"), 1);
  EXPECT_EQ(s.remove_attribute_name_tree_(a, "k"), 0);
  EXPECT_EQ(s.get_attribute_name_tree_(out, "k", a), 0);
  // b holds its own copy, so removing the attribute from a leaves it there.
  EXPECT_EQ(s.get_attribute_name_tree_(out, "k", b), 1);
  // The count is set by hand to stand for one reference. A release by the right owner frees a node
  // at 0 or 1, which is why b can go without this step.
  a->refcount = 1;
  s.release_node_name_tree_(a, 3);  // another owner: kept
  s.release_node_name_tree_(a, 0);
  s.release_node_name_tree_(b, 0);
  free_d_string(out);
}

TEST(NameTree, DeletingTheOnlyChainLeavesTheRoot) {
  fixture f;
  uint32_t a = f.add(0, "A");
  f.add(a, "B");
  // Id 0 is a valid node but not in a's list, so membership decides and not the range of the id.
  EXPECT_EQ(f.s.delete_child_name_tree_(f.t, a, 0), 0);  // not a's child
  EXPECT_EQ(f.s.delete_child_name_tree_(f.t, 0, a), 1);
  EXPECT_EQ(f.t->count, 1u);
  EXPECT_EQ(f.s.get_nb_children_name_tree_(0, f.t), 0u);
  EXPECT_EQ(f.id("Top/A"), ABSENT);
  EXPECT_EQ(f.id("Top/A/B"), ABSENT);
  EXPECT_EQ(f.id("Top"), 0u);
  EXPECT_EQ(f.written(), "Top\n");
}

TEST(NameTree, DeletingAMiddleIdMovesTheHighestThere) {
  fixture f;
  f.add(0, "A");
  uint32_t b = f.add(0, "B");
  uint32_t c = f.add(0, "C");
  uint32_t d = f.add(c, "D");
  EXPECT_EQ(d, 4u);
  // Ids are A 1, B 2, C 3, D 4. Freeing 2 moves D from 4 to 2, and its path entry and its place in
  // C's list must be rewritten too.
  EXPECT_EQ(f.s.delete_child_name_tree_(f.t, 0, b), 1);
  // D held the highest id; it now holds B's.
  EXPECT_EQ(f.id("Top/C/D"), b);
  EXPECT_EQ(f.name(b), "D");
  EXPECT_EQ(f.s.get_parent_id_name_tree_(b, f.t), c);
  EXPECT_EQ(f.s.get_child_id_name_tree_(c, 0, f.t), b);
  EXPECT_EQ(f.id("Top/B"), ABSENT);
  EXPECT_EQ(f.t->count, 4u);
  EXPECT_EQ(f.children(0), (std::vector<std::string>{"A", "C"}));
  f.expect_consistent();
}

TEST(NameTree, DeletingWhenTheParentOrChildHoldsTheHighestId) {
  // Top, A, B, C under B: delete A (C moves to A's id), then B, whose child
  // then holds a lower id than B, the highest.
  fixture f;
  uint32_t a = f.add(0, "A");
  uint32_t b = f.add(0, "B");
  f.add(b, "C");
  EXPECT_EQ(f.s.delete_child_name_tree_(f.t, 0, a), 1);
  EXPECT_EQ(f.id("Top/B/C"), a);
  f.expect_consistent();
  // b is still valid: the first deletion moved only the highest id, C's 3, into A's 1. B at 2 is
  // now the highest and its child at 1 is lower.
  EXPECT_EQ(f.s.delete_child_name_tree_(f.t, 0, b), 1);
  EXPECT_EQ(f.t->count, 1u);
  EXPECT_EQ(f.id("Top/B"), ABSENT);
  EXPECT_EQ(f.id("Top/B/C"), ABSENT);
  EXPECT_EQ(f.s.get_nb_children_name_tree_(0, f.t), 0u);

  // A wider subtree: every node and path of it goes, the rest stays consistent.
  fixture g;
  uint32_t x = g.add(0, "X");
  uint32_t keep = g.add(0, "Keep");
  uint32_t y = g.add(x, "Y");
  g.add(keep, "K1");
  g.add(y, "Y1");
  g.add(x, "Z");
  g.add(y, "Y2");
  g.add(keep, "K2");
  EXPECT_EQ(g.s.delete_child_name_tree_(g.t, 0, x), 1);
  // Nine nodes less X, Y, Z, Y1 and Y2 leave Top, Keep, K1 and K2. Keep is looked up by path below
  // because ids may change in a deletion.
  EXPECT_EQ(g.t->count, 4u);
  for (const char* p : {"Top/X", "Top/X/Y", "Top/X/Z", "Top/X/Y/Y1", "Top/X/Y/Y2"}) EXPECT_EQ(g.id(p), ABSENT) << p;
  EXPECT_EQ(g.children(g.id("Top/Keep")), (std::vector<std::string>{"K1", "K2"}));
  g.expect_consistent();
  EXPECT_EQ(g.written(), "Top(Keep,K1,K2)\n");
}

TEST(NameTree, MovingKeepsTheOldEntryAndReleasesOnce) {
  fixture f;
  uint32_t a = f.add(0, "A");
  uint32_t b = f.add(0, "B");
  f.add(a, "E");
  name_tree_node* an = f.s.get_node_name_tree_(a, f.t);
  // Position 0 of the root's list is A. Ids 0 to 3 are in use, so the move gives it 4 and a second
  // reference for the second table entry.
  f.s.move_child_name_tree_(f.t, b, 0, 0);
  uint32_t moved = f.id("Top/B/A");
  EXPECT_EQ(moved, 4u);
  EXPECT_EQ(f.s.get_node_name_tree_(moved, f.t), an);
  EXPECT_EQ(f.s.get_node_name_tree_(a, f.t), an);  // the old id still leads to it
  EXPECT_EQ(an->refcount, 2u);
  EXPECT_EQ(f.id("Top/A"), ABSENT);  // its old path entry leads to a node now at Top/B/A
  EXPECT_EQ(f.children(0), (std::vector<std::string>{"B"}));
  EXPECT_EQ(f.children(b), (std::vector<std::string>{"A"}));
  // The new id starts with an empty child list, so E does not come along.
  EXPECT_EQ(f.s.get_nb_children_name_tree_(moved, f.t), 0u);

  // A move whose new path is taken only takes the node out of the old list.
  uint32_t c = f.add(0, "C");
  f.add(c, "A");
  name_tree_node* cn = f.s.get_node_name_tree_(f.id("Top/C/A"), f.t);
  // Top/B/A is already held by the node moved above, so this one gets no new id and its count
  // stays at 1 for its old table entry.
  f.s.move_child_name_tree_(f.t, b, c, 0);
  EXPECT_EQ(f.children(c), (std::vector<std::string>{}));
  EXPECT_EQ(cn->refcount, 1u);

  // Bad ids and positions change nothing.
  uint32_t count = f.t->count;
  f.s.move_child_name_tree_(f.t, b, 0, 5);
  f.s.move_child_name_tree_(f.t, b, b, 0);
  f.s.move_child_name_tree_(f.t, 99, 0, 0);
  f.s.move_child_name_tree_(f.t, b, 0, 0);  // B under itself
  EXPECT_EQ(f.s.add_child_name_tree_(f.t, b, "Self", f.s.get_node_name_tree_(b, f.t)), ABSENT);
  EXPECT_EQ(f.t->count, count);
  EXPECT_EQ(f.children(0), (std::vector<std::string>{"B", "C"}));
  // The release at scope end frees every node once (ASan).
}

TEST(NameTree, Detaching) {
  fixture f;
  uint32_t a = f.add(0, "A");
  f.add(0, "B");
  // Two children occupy positions 0 and 1, so 2 is the first bad position.
  EXPECT_EQ(f.s.detach_child_name_tree_(f.t, 0, 2), 0);
  EXPECT_EQ(f.s.detach_child_name_tree_(f.t, 9, 0), 0);
  EXPECT_EQ(f.children(0), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(f.s.detach_child_name_tree_(f.t, 0, 0), 1);
  EXPECT_EQ(f.children(0), (std::vector<std::string>{"B"}));
  EXPECT_EQ(f.s.get_node_name_tree_(a, f.t), nullptr);
  // Detaching leaves a hole at id 1 and does not lower the count, unlike a deletion. The next add
  // therefore gets 3 and not the freed id.
  EXPECT_EQ(f.t->count, 3u);
  // The path stays in the index, but no node has it any more.
  EXPECT_EQ(find_hash_string("Top/A", f.t->paths), a);
  EXPECT_EQ(f.id("Top/A"), ABSENT);
  uint32_t again = f.add(0, "A");
  EXPECT_EQ(again, 3u);
  EXPECT_EQ(f.id("Top/A"), again);
}

TEST(NameTree, BracketNotation) {
  fixture f;
  set_attribute_name_tree(f.s.get_node_name_tree_(0, f.t), "label", "R");
  EXPECT_EQ(f.written(), "R\n");
  uint32_t a = f.add(0, "A");
  f.add(0, "B");
  f.add(a, "E");
  uint32_t d = f.add(a, "D");
  EXPECT_EQ(f.written(), "R(A,E,D)B\n");
  // Started at a node other than the root, the walk puts brackets around that node too.
  EXPECT_EQ(f.written(a), "(A,E,D)\n");
  f.add(d, "F");
  EXPECT_EQ(f.written(), "R(A,E,(D,F))B\n");
  EXPECT_EQ(f.written(f.id("Top/B")), "B\n");
  // An unknown id writes nothing at all, not even the line feed.
  EXPECT_EQ(f.written(99), "");

  testing::internal::CaptureStdout();
  f.s.print_name_tree_(f.t, print_label);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "R(A,E,(D,F))B\n");

  tree_slots s;
  name_tree* empty = s.new_name_tree_();
  FILE* tmp = tmpfile();
  s.write_name_tree_(tmp, empty, print_label);
  // Without a root nothing is written, so the position stays at 0.
  EXPECT_EQ(ftell(tmp), 0);
  fclose(tmp);
  s.release_name_tree_(empty, 0);
}

TEST(NameTree, ReleaseHonoursOwnerAndCount) {
  tree_slots s;
  name_tree* t = s.new_name_tree_();
  s.make_root_name_tree_(t);
  // Stands for a second holder: the first release by owner 0 only lowers the count to 1, and the
  // next one frees the tree, after which t must not be read.
  t->refcount = 2;
  s.release_name_tree_(t, 1);
  EXPECT_EQ(t->refcount, 2u);
  s.release_name_tree_(t, 0);
  EXPECT_EQ(t->refcount, 1u);
  s.release_name_tree_(t, 0);
  s.release_name_tree_(nullptr, 0);
}

}  // namespace

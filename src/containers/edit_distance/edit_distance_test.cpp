#include "containers/edit_distance/edit_distance.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EditDistance, WeightedCases) {
  struct {
    const char *a, *b;
    float del, ins, sub, want;
  } cases[] = {
      {"abc", "abc", 1, 1, 1, 0},  {"abc", "abd", 1, 1, 1, 1},   {"", "ab", 1, 2, 1, 4},
      {"ab", "", 3, 1, 1, 6},      {"kitten", "sitting", 1, 1, 1, 3},
      {"abc", "abd", 1, 1, 5, 2},  // a deletion and an insertion are cheaper than the substitution
  };
  for (auto& c : cases) {
    EXPECT_FLOAT_EQ(weighted_edit_distance(c.a, c.b, c.del, c.ins, c.sub), c.want) << c.a << " / " << c.b;
  }
}

// The step recorded in each cell, ties included: deletion before insertion before
// substitution ("ab" to "ba" at unit costs ties all three in the last cell).
TEST(EditDistance, TiesRecordTheFirstStepInOrder) {
  edit_table* t = new_edit_table(4, 4);
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(weighted_edit_distance_table("ab", "ba", 1, 1, 1, t), 2);
  const int32_t D = EDIT_DELETION, I = EDIT_INSERTION, S = EDIT_SUBSTITUTION, M = EDIT_MATCH;
  const int32_t want[3][3] = {{I, I, I}, {D, S, M}, {D, M, D}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(t->cells[i][j].op, want[i][j]) << i << "," << j;
  // Cheaper than both, the substitution is taken.
  EXPECT_FLOAT_EQ(weighted_edit_distance_table("a", "b", 3, 1, 2, t), 2);
  EXPECT_EQ(t->cells[1][1].op, S);
  free_edit_table(t);
}

TEST(EditDistance, TableGrowsAndIsKept) {
  edit_table* t = new_edit_table(3, 3);
  std::string a(150, 'x'), b(120, 'x');
  b[5] = 'y';
  EXPECT_FLOAT_EQ(weighted_edit_distance_table(a.c_str(), b.c_str(), 1, 1, 1, t), 31);  // 30 deletions, 1 substitution
  EXPECT_GE(t->rows, 152u);
  EXPECT_GE(t->columns, 122u);
  EXPECT_EQ(t->cells[2][2].op, EDIT_MATCH);
  EXPECT_EQ(t->cells[0][0].op, EDIT_INSERTION);
  EXPECT_EQ(t->cells[3][0].op, EDIT_DELETION);
  uint32_t rows = t->rows;
  EXPECT_FLOAT_EQ(weighted_edit_distance_table("ab", "ba", 1, 1, 1, t), 2);
  EXPECT_EQ(t->rows, rows);
  // Longer columns later: every kept row is widened.
  std::string c(300, 'q');
  EXPECT_FLOAT_EQ(weighted_edit_distance_table("q", c.c_str(), 1, 1, 1, t), 299);
  free_edit_table(t);
}

}  // namespace

/*
 * Runs the taxonomy functions on a small fixed tree and compares the counts they leave in a search
 * result. The fixture builds five concepts, three links and four term assignments; the counting
 * tests then mark one concept, feed in term ids and read the counts back in id order. An expected
 * count for a marked concept includes the 1 that marking wrote.
 */
#include "search/rank/result_set/concept_return.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/index/core/qix.h"
#include "search/rank/result_set/result_set.h"
#include "base/array/int_array.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// animals > mammals > dogs, animals > birds, plants apart; terms 5 dogs,
// 6 mammals, 7 birds, 8 plants, 9 without concept.
struct taxonomy {
  qix_concept_return* t = new_qix_concept_return();
  qix_search_result* r = new_qix_search_result();
  // Ids follow the order of adding: animals 0, mammals 1, birds 2, dogs 3, plants 4. The expected
  // vectors list the counts in this order.
  uint32_t animals, mammals, birds, dogs, plants;
  taxonomy() {
    animals = add_concept_qix_concept_return(t, "animals");
    mammals = add_concept_qix_concept_return(t, "mammals");
    birds = add_concept_qix_concept_return(t, "birds");
    dogs = add_concept_qix_concept_return(t, "dogs");
    plants = add_concept_qix_concept_return(t, "plants");
    EXPECT_EQ(add_concept_link_qix_concept_return(t, mammals, animals), 1u);
    EXPECT_EQ(add_concept_link_qix_concept_return(t, birds, animals), 1u);
    EXPECT_EQ(add_concept_link_qix_concept_return(t, dogs, mammals), 1u);
    uint32_t concepts[] = {dogs, mammals, birds, plants};
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(set_term_concept_qix_concept_return(t, 5 + i, concepts[i]), 1u);
  }
  ~taxonomy() {
    release_qix_search_result(r);
    free_qix_concept_return(t);
  }
  std::vector<int32_t> concepts() const {
    std::vector<int32_t> v;
    // Covers the five fixture ids; a concept added later by a test, such as pets, has to be read
    // on its own.
    for (uint32_t c = 0; c < 5; c++) v.push_back(get_int_array(r->concept_counts, c));
    return v;
  }
  void count_terms(std::vector<uint32_t> terms) {
    for (uint32_t term : terms) count_concept_term_qix(r, t, term);
  }
};

TEST(ConceptReturn, NamesFindTheirIds) {
  taxonomy x;
  EXPECT_EQ(x.t->concept_count, 5u);
  EXPECT_EQ(find_concept_qix(x.t, "dogs"), x.dogs);
  EXPECT_EQ(add_concept_qix_concept_return(x.t, "dogs"), x.dogs) << "a known name keeps its id";
  EXPECT_STREQ(get_concept_name_qix_concept_return(x.t, x.birds), "birds");
  // 5 is the first id past the end, the last being 4.
  EXPECT_EQ(get_concept_name_qix_concept_return(x.t, 5), nullptr);
  EXPECT_EQ(find_concept_qix(x.t, "cats"), ABSENT);
  EXPECT_EQ(find_concept_qix(x.t, nullptr), ABSENT);
  EXPECT_EQ(find_concept_qix(nullptr, "dogs"), ABSENT);
  EXPECT_EQ(add_concept_qix_concept_return(x.t, ""), ABSENT);

  // The index holds the data as its engine object, the name table fifth.
  qix* index = new_qix();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(get_concept_return_qix(index), nullptr);
  index->engine_object = x.t;
  EXPECT_EQ(get_concept_return_qix(index), x.t);
  EXPECT_EQ(((void**)index->engine_object)[4], (void*)x.t->names);
  // The pointer stays in place, so the null below shows that the kind alone is enough to refuse
  // it.
  index->kind = QIX_SET;
  EXPECT_EQ(get_concept_return_qix(index), nullptr);
  index->kind = QIX_LOCAL;
  // The fixture frees the taxonomy in its destructor, so the index lets go of it before being
  // removed.
  index->engine_object = nullptr;
  rm_qix(index, 0);
}

TEST(ConceptReturn, MarkingCoversTheSubtreeOnly) {
  taxonomy x;
  mark_concept_return_qix(x.r, x.t, x.mammals);
  EXPECT_EQ(x.concepts(), (std::vector<int32_t>{0, 1, 0, 1, 0}));
  // Highest marked id plus 1, here 4. The unmarked ids 0 and 2 lie below the bound, so a count of
  // 0 can still turn up there.
  EXPECT_EQ(x.r->concept_bound, x.dogs + 1);

  taxonomy whole;
  mark_concept_return_qix(whole.r, whole.t, whole.animals);
  EXPECT_EQ(whole.concepts(), (std::vector<int32_t>{1, 1, 1, 1, 0}));

  taxonomy none;
  mark_concept_return_qix(none.r, none.t, ABSENT);
  mark_concept_return_qix(none.r, none.t, 17);
  EXPECT_EQ(none.concepts(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(none.r->concept_bound, 0u);
  // With nothing marked no count moves, and term_bound stays 0 because the concept is tested
  // before the term is counted.
  none.count_terms({5, 6, 7, 8, 9});
  EXPECT_EQ(none.concepts(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(none.r->term_bound, 0u);
}

TEST(ConceptReturn, TermsCountUpToTheFirstUnmarkedConcept) {
  struct row {
    const char* name;
    uint32_t concept_id;  // index into {animals, mammals, birds, dogs, plants}
    std::vector<uint32_t> terms;
    // For mammals with terms 5, 5, 6: dogs has 1 + 2 = 3, and mammals has 1 + 2 + 1 = 4, the 2
    // coming up from dogs.
    std::vector<int32_t> concepts;
    std::vector<int32_t> term_counts;  // terms 5..9
    // One past the highest term counted: 7 in the first row, since terms 7 and 8 belong to
    // unmarked concepts and 9 has none.
    uint32_t term_bound;
  };
  const row rows[] = {
      // Under mammals the walk from dogs stops at animals, which is not marked.
      {"mammals", 1, {5, 5, 6, 7, 8, 9}, {0, 4, 0, 3, 0}, {2, 1, 0, 0, 0}, 7},
      // Under animals every occurrence reaches the root.
      {"animals", 0, {5, 6, 7, 8}, {4, 3, 2, 2, 0}, {1, 1, 1, 0, 0}, 8},
      // A leaf: its terms count; the walk up stops at once.
      {"dogs", 3, {5, 6}, {0, 0, 0, 2, 0}, {1, 0, 0, 0, 0}, 6},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.name);
    taxonomy x;
    uint32_t ids[] = {x.animals, x.mammals, x.birds, x.dogs, x.plants};
    mark_concept_return_qix(x.r, x.t, ids[w.concept_id]);
    x.count_terms(w.terms);
    EXPECT_EQ(x.concepts(), w.concepts);
    std::vector<int32_t> terms;
    for (uint32_t term = 5; term < 10; term++) terms.push_back(get_int_array(x.r->concept_term_counts, term));
    EXPECT_EQ(terms, w.term_counts);
    EXPECT_EQ(x.r->term_bound, w.term_bound);
  }
}

TEST(ConceptReturn, EveryPathUpCountsAndCyclesAreRefused) {
  taxonomy x;
  uint32_t pets = add_concept_qix_concept_return(x.t, "pets");
  ASSERT_EQ(add_concept_link_qix_concept_return(x.t, pets, x.animals), 1u);
  ASSERT_EQ(add_concept_link_qix_concept_return(x.t, x.dogs, pets), 1u);
  // Closing a loop, a self link or an unknown id links nothing.
  EXPECT_EQ(add_concept_link_qix_concept_return(x.t, x.animals, x.dogs), 0u);
  EXPECT_EQ(add_concept_link_qix_concept_return(x.t, x.mammals, x.mammals), 0u);
  EXPECT_EQ(add_concept_link_qix_concept_return(x.t, x.dogs, 99), 0u);
  EXPECT_EQ(set_term_concept_qix_concept_return(x.t, 3, 99), 0u);
  // Three links from the fixture and two from above; the refused ones used no link number.
  EXPECT_EQ(x.t->link_count, 5u);

  mark_concept_return_qix(x.r, x.t, x.animals);
  x.count_terms({5});
  // dogs lies under animals twice (through mammals and through pets).
  EXPECT_EQ(x.concepts(), (std::vector<int32_t>{3, 2, 1, 2, 0}));
  EXPECT_EQ(get_int_array(x.r->concept_counts, pets), 2);
  // pets has id 5, the highest one marked, so the bound is 6.
  EXPECT_EQ(x.r->concept_bound, pets + 1);
}

}  // namespace

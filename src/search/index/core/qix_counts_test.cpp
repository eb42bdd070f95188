#include "search/index/core/qix_counts.h"

#include <gtest/gtest.h>

#include "search/index/load/qix_load_fixture.h"
#include "search/index/core/qix.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "containers/hash/hash_long.h"
#include "base/array/int_array.h"
#include "test_support.h"

namespace {

using namespace qix_load_fixture;

constexpr uint32_t ABSENT = 100000000;

// A builder index of the fixture's documents whose slots hold its three
// terms in reverse order, so that a row is a slot and not a term id.
qix* reversed_builder_index() {
  qix* x = new_qix();
  qix_builder* b = small_builder(3);
  for (uint32_t t = 0; t < 3; t++) {
    uint32_t slot = 2 - t;
    set_hash_long(b->slot_of_term, t, slot);
    set_int_array(b->term_of_slot, slot, (int32_t)t);
    set_int_array(b->slot_doc_freq, slot, (int32_t)doc_freq(3, t));
  }
  x->builder = b;
  return x;
}

TEST(QixCounts, LoadedAndBuilderIndexesGiveTheirRows) {
  capture_errors errors;
  qix* loaded = small_index(5, false);
  qix* built = reversed_builder_index();
  qix_alph* alph = small_alph(5);
  ASSERT_TRUE(loaded && built && alph);

  // Both hold the fixture's five units.
  EXPECT_EQ(get_header_count_qix(loaded), 5u);
  EXPECT_EQ(get_header_count_qix(built), 5u);

  struct row {
    qix* index;
    uint32_t term;
    uint32_t row;
    uint32_t count;
  };
  const row rows[] = {
      {loaded, 0, 0, doc_freq(5, 0)}, {loaded, 4, 4, doc_freq(5, 4)}, {built, 0, 2, doc_freq(3, 0)},
      {built, 2, 0, doc_freq(3, 2)},  {built, 3, ABSENT, 0},          {loaded, 5, ABSENT, 0},
      {loaded, ABSENT, ABSENT, 0},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(std::string(w.index->builder ? "builder" : "loaded") + " term " + std::to_string(w.term));
    uint32_t r = get_term_row_qix(alph, w.term, w.index);
    EXPECT_EQ(r, w.row);
    EXPECT_EQ(get_row_count_qix(w.index, r), w.count);
  }
  // A term the alphabet has no id for has no row, even where the table is longer.
  qix_alph* short_alph = small_alph(2);
  EXPECT_EQ(get_term_row_qix(short_alph, 3, loaded), ABSENT);
  EXPECT_EQ(get_term_row_qix(short_alph, 1, loaded), 1u);
  release_qix_alph(short_alph, 0);
  // Rows past the table count nothing.
  EXPECT_EQ(get_row_count_qix(loaded, 5), 0u);
  EXPECT_EQ(get_row_count_qix(built, 3), 0u);

  // Sets, remote indexes and no index have no header or rows of their own.
  loaded->kind = QIX_SET;
  EXPECT_EQ(get_header_count_qix(loaded), 0u);
  EXPECT_EQ(get_term_row_qix(alph, 1, loaded), ABSENT);
  EXPECT_EQ(get_row_count_qix(loaded, 1), 0u);
  loaded->kind = QIX_LOCAL;
  EXPECT_EQ(get_header_count_qix(nullptr), 0u);
  EXPECT_EQ(get_term_row_qix(alph, 1, nullptr), ABSENT);
  EXPECT_TRUE(errors.empty());

  release_qix_alph(alph, 0);
  rm_qix(loaded, 0);
  rm_qix(built, 0);
}

}  // namespace

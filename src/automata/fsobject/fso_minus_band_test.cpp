/*
 * Subtracts small filters from word lists on band 0 and compares the words and values left with a
 * table of expected ones, including the empty word, a filter without words and filter words that
 * the object lacks.
 */
#include "automata/fsobject/fso_minus_band.h"

#include <gtest/gtest.h>

#include "automata/fsobject/fso_lookup_test_util.h"
#include "automata/automata_test_util.h"

using lookup_test::release;
using lookup_test::word_list;
using lookup_test::words_fso;
using qbfs_test::words_of;

namespace {

typedef std::map<std::string, uint32_t> word_map;

TEST(FsoMinusBand, WordsTheFilterAcceptsAreTakenOut) {
  struct {
    word_list words, filter;
    word_map kept;
  } cases[] = {
      {{{"ab", 1}, {"abc", 2}}, {{"ab", 1}}, {{"abc", 2}}},
      // Once a word leaves the filter, every continuation stays.
      {{{"ab", 1}, {"abc", 2}, {"abd", 3}, {"x", 4}, {"xy", 5}}, {{"ab", 1}, {"x", 1}, {"q", 1}},
       {{"abc", 2}, {"abd", 3}, {"xy", 5}}},
      {{{"ab", 1}}, {}, {{"ab", 1}}},
      {{{"ab", 1}, {"", 7}}, {{"", 1}}, {{"ab", 1}}},
      {{{"ab", 1}}, {{"ab", 1}, {"abc", 1}}, {}},
  };
  for (const auto& c : cases) {
    fsobject* fso = words_fso(c.words);
    fsobject* filter = words_fso(c.filter);
    // The subtraction starts from the pair (0, 0) and asks for the filter's state 0, so a filter
    // without states gets one nonterminal state.
    if (filter->nb_states == 0) filter->addState(filter);
    fsobject* out = fso_from_at_l13(init_at_l13(16));
    EXPECT_EQ(minus_band_fso(out, fso, filter, 0, 0), 0u);
    EXPECT_EQ(words_of(out), c.kept);
    release(out);
    release(filter);
    release(fso);
  }
}

}  // namespace

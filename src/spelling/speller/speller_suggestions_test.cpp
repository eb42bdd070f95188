/*
 * Checks the suggestion lists, the word state and the node heap through their public functions.
 * The helpers fill a list from (text, cost) pairs and copy lists and written answers into standard
 * containers, so that whole results can be compared at once. Several tests set is_ordered or
 * phase_state by hand to put a record into the state a step expects, then look at what the step
 * leaves behind. Most cases are table rows whose name is printed when a row fails.
 */
#include "spelling/speller/speller_suggestions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "memory/mem/mem.h"
#include "spelling/speller/speller.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "spell_kit/spell_kit.h"
#include "test_support.h"

namespace {

using entries = std::vector<std::pair<std::string, float>>;

// Reads the slots and not the sorted view, so the result shows the order of adding, or the merged
// order for a list that a merge has just filled.
entries entries_of(const speller_suggestions* l) {
  entries v;
  for (uint32_t i = 0; i < l->nsolutions; i++) v.push_back({l->entries[i].text->buf, l->entries[i].cost});
  return v;
}

void add_all(speller_suggestions* l, const entries& v) {
  for (const auto& [t, c] : v) add_speller_suggestions(l, t.c_str(), c);
}

struct written {
  std::string text;
  std::vector<int32_t> offsets;
  std::vector<float> costs;
  uint32_t n;
};

written write(speller_suggestions* l, char separator, uint32_t max, float threshold) {
  d_string_holder out;
  int_array* offsets = new_int_array(4);
  float_array* costs = new_float_array(4);
  written w;
  w.n = write_speller_suggestions(out.s, offsets, costs, separator, l, max, threshold);
  w.text = out.text();
  // There is one offset more than there are entries, the last being the total length, hence the
  // inclusive bound. An empty answer still has offset 0 to read.
  for (uint32_t i = 0; i <= w.n; i++) w.offsets.push_back(get_int_array(offsets, i));
  for (uint32_t i = 0; i < w.n; i++) {
    float c;
    get_float_array(costs, i, &c);
    w.costs.push_back(c);
  }
  free_array(offsets);
  free_array(costs);
  return w;
}

}  // namespace

TEST(SpellerSuggestions, AddingKeepsTheLowestCostOfEachText) {
  speller_suggestions* l = new_speller_suggestions();
  ASSERT_EQ(l->size_solutions, 100u);
  EXPECT_EQ(add_speller_suggestions(l, "form", 0.5f), 1u);
  // The flag is set without building a view, purely to see whether the next add resets it. That is
  // harmless here because nothing below reads the sorted pointers.
  l->is_ordered = SUGGESTIONS_SORTED_VIEW;
  EXPECT_EQ(add_speller_suggestions(l, "form", 0.3f), 1u);
  EXPECT_EQ(l->is_ordered, SUGGESTIONS_UNORDERED);
  l->is_ordered = SUGGESTIONS_SORTED_VIEW;
  // A dearer duplicate must change neither the count nor the stored cost, so 0.3 remains.
  EXPECT_EQ(add_speller_suggestions(l, "form", 0.7f), 1u);
  EXPECT_EQ(entries_of(l), (entries{{"form", 0.3f}}));
  // The 101st distinct entry grows the list by 11.
  for (int i = 0; i < 100; i++) add_speller_suggestions(l, ("w" + std::to_string(i)).c_str(), (float)i);
  // "form" and w0 to w98 fill the 100 slots; w99 finds the list full and takes it to 100 + 11 =
  // 111.
  EXPECT_EQ(l->nsolutions, 101u);
  EXPECT_EQ(l->size_solutions, 111u);
  // Clearing keeps the slots.
  clear_speller_suggestions(l);
  EXPECT_EQ(l->nsolutions, 0u);
  EXPECT_EQ(l->size_solutions, 111u);
  free_speller_suggestions(l, 0);
}

TEST(SpellerSuggestions, SortingAndMerging) {
  speller_word_state* s = new_speller_word_state();
  start_word_speller_word_state(s, "word");
  add_all(s->total, {{"b", 0.3f}, {"c", 0.5f}});
  // The merge reads the total by slot and does not sort it, so the pairs above are added in
  // ascending order and the flag is set to match.
  s->total->is_ordered = SUGGESTIONS_ASCENDING;
  // Added out of order on purpose, with "b" dearer than in the total: the sort has to put "a"
  // first and the merge has to keep "b" at 0.3.
  add_all(s->phase, {{"b", 0.4f}, {"a", 0.2f}});
  sort_speller_suggestions(s->phase);
  EXPECT_EQ(s->phase->is_ordered, SUGGESTIONS_SORTED_VIEW);
  EXPECT_EQ(std::string(s->phase->sorted[0]->text->buf), "a");
  speller_suggestions* old_total = s->total;
  merge_speller_suggestions(s);
  EXPECT_EQ(entries_of(s->total), (entries{{"a", 0.2f}, {"b", 0.3f}, {"c", 0.5f}}));
  EXPECT_EQ(s->total->is_ordered, SUGGESTIONS_ASCENDING);
  // The lists change roles by pointer, so the former total has to turn up as the spare, already
  // emptied.
  EXPECT_EQ(s->spare, old_total);
  EXPECT_EQ(s->spare->nsolutions, 0u);
  EXPECT_EQ(s->phase->nsolutions, 0u);
  EXPECT_EQ(s->phase_state, (uint32_t)WORD_PHASE_MERGED);
  // With all flags set and phase state 3, ending the phase must fall back to state 2, which keeps
  // the merged results, and clear the flags.
  s->phase_state = WORD_PHASE_MERGED_AND_NEW;
  s->first_upper = s->all_upper = s->marked = s->trailing_period = 1;
  end_phase_speller_word_state(s);
  EXPECT_EQ(s->phase_state, (uint32_t)WORD_PHASE_MERGED);
  EXPECT_EQ(s->first_upper + s->all_upper + s->marked + s->trailing_period, 0);
  free_speller_word_state(s, 0);
}

// Equal costs come out in one order whichever list held them: the word's own
// case before a case-folded match, then the texts' bytes.
TEST(SpellerSuggestions, TiesFollowOneOrderThroughSortAndMerge) {
  struct row {
    const char* name;
    entries total, phase;
    std::vector<uint32_t> phase_ranks;  // case ranks of the phase entries, 0 when not given
    std::vector<std::string> order;
  };
  // In the fourth row the rank decides: by bytes alone "A" (65) would come before "b" (98), but
  // rank 1 puts it after. In the fifth row the lower cost wins before the rank is looked at. In
  // the third row the two "a" entries compare equal, and the second to arrive is dropped.
  const row rows[] = {
      {"equal costs interleave by text", {{"b", 0.5f}}, {{"c", 0.5f}, {"a", 0.5f}}, {}, {"a", "b", "c"}},
      {"the total's text first when it sorts first", {{"a", 0.5f}}, {{"b", 0.5f}}, {}, {"a", "b"}},
      {"one text in both lists is kept once", {{"a", 0.5f}}, {{"a", 0.5f}, {"b", 0.25f}}, {}, {"b", "a"}},
      {"a case-folded match after the word's case", {{"b", 0.5f}}, {{"A", 0.5f}}, {1}, {"b", "A"}},
      {"cost before case", {{"b", 0.5f}}, {{"A", 0.25f}}, {1}, {"A", "b"}},
  };
  for (const row& r : rows) {
    speller_word_state* s = new_speller_word_state();
    start_word_speller_word_state(s, "w");
    add_all(s->total, r.total);
    sort_speller_suggestions(s->total);
    // Sorting orders the view and leaves the slots alone. Each total here has a single entry, so
    // its slots are ascending as well and the flag is true.
    s->total->is_ordered = SUGGESTIONS_ASCENDING;
    for (size_t i = 0; i < r.phase.size(); i++)
      add_ranked_speller_suggestions(s->phase, r.phase[i].first.c_str(), r.phase[i].second,
                                     i < r.phase_ranks.size() ? r.phase_ranks[i] : 0);
    sort_speller_suggestions(s->phase);
    merge_speller_suggestions(s);
    std::vector<std::string> got;
    for (const auto& e : entries_of(s->total)) got.push_back(e.first);
    EXPECT_EQ(got, r.order) << r.name;
    free_speller_word_state(s, 0);
  }
}

TEST(SpellerSuggestions, WritingTheAnswer) {
  struct row {
    const char* name;
    entries list;
    char separator;
    uint32_t max;
    float threshold;
    std::string text;
    std::vector<int32_t> offsets;
  };
  // In the first row the limit is 0.1 + 1.0 = 1.1, so 0.9 is written and 1.2 is not. The expected
  // text is given with its length 5 because it contains a NUL separator. Offsets count separators:
  // "son" starts at 4, after "sun" and one space.
  const row rows[] = {
      {"threshold", {{"aa", 0.1f}, {"bb", 0.9f}, {"cc", 1.2f}}, 0, 10, 1.0f, std::string("aa\0bb", 5), {0, 3, 5}},
      {"max one", {{"aa", 0.1f}, {"bb", 0.1f}}, ' ', 1, 1000.0f, "aa", {0, 2}},
      {"space", {{"sun", 0.1f}, {"son", 0.2f}}, ' ', 10, 1000.0f, "sun son", {0, 4, 7}},
      {"empty", {}, ' ', 10, 1000.0f, "", {0}},
      {"max zero", {{"aa", 0.1f}}, ' ', 0, 1000.0f, "", {0}},
      // Costs in binary fractions, so that best + threshold is exact.
      {"exactly at best plus threshold", {{"aa", 0.25f}, {"bb", 0.75f}}, ' ', 10, 0.5f, "aa bb", {0, 3, 5}},
      {"just above it", {{"aa", 0.25f}, {"bb", 0.765625f}}, ' ', 10, 0.5f, "aa", {0, 2}},
  };
  for (const row& r : rows) {
    speller_suggestions* l = new_speller_suggestions();
    // These lists are never sorted, so they are written in slot order; the rows therefore list
    // their entries cheapest first.
    add_all(l, r.list);
    written w = write(l, r.separator, r.max, r.threshold);
    EXPECT_EQ(w.text, r.text) << r.name;
    EXPECT_EQ(w.offsets, r.offsets) << r.name;
    EXPECT_EQ(w.n + 1, r.offsets.size()) << r.name;
    free_speller_suggestions(l, 0);
  }
  // The sorted view gives the order; costs come along.
  speller_suggestions* l = new_speller_suggestions();
  add_all(l, {{"late", 0.9f}, {"early", 0.1f}});
  sort_speller_suggestions(l);
  written w = write(l, ',', 10, 1000.0f);
  EXPECT_EQ(w.text, "early,late");
  // The costs must follow the written order and not the slot order, in which "late" comes first.
  EXPECT_EQ(w.costs, (std::vector<float>{0.1f, 0.9f}));
  free_speller_suggestions(l, 0);
}

TEST(SpellerSuggestions, RecasingFollowsTheWord) {
  speller* sp = new_speller();
  accentuated_char* accents = spell_kit::kit_accents();
  struct row {
    const char* name;
    int32_t first_upper, all_upper, marked;
    bool with_accents;
    const char* suggestion;
    const char* expected;
  };
  // The last two rows separate the maps: the marked word turns \xE9 into \xC9, while the unmarked
  // "ETE" raises the plain t and leaves \xE9 as it is. Rows without accents go through toupper.
  const row rows[] = {
      {"Helo", 1, 0, 0, false, "hello", "Hello"},   {"HELO", 0, 1, 0, false, "hello", "HELLO"},
      {"Helo", 1, 0, 0, true, "hello", "Hello"},    {"HELO", 0, 1, 0, true, "hello", "HELLO"},
      {"helo", 0, 0, 0, true, "hello", "hello"},    {"\xC9TE", 0, 1, 1, true, "\xE9t\xE9", "\xC9T\xC9"},
      {"ETE", 0, 1, 0, true, "\xE9t\xE9", "\xE9T\xE9"},
  };
  for (const row& r : rows) {
    sp->accents = r.with_accents ? accents : nullptr;
    speller_word_state* s = new_speller_word_state();
    s->first_upper = r.first_upper;
    s->all_upper = r.all_upper;
    s->marked = r.marked;
    add_speller_suggestions(s->phase, r.suggestion, 0.1f);
    recase_speller_suggestions(s->phase, s, sp);
    EXPECT_EQ(std::string(s->phase->entries[0].text->buf), r.expected) << r.name << " " << r.with_accents;
    free_speller_word_state(s, 0);
  }
  // The test frees the accents itself, so the speller must let go of them first or it would hold a
  // dangling pointer.
  sp->accents = nullptr;
  free_accentuated_char(accents, 0);
  free_speller(sp, 0);
}

TEST(SpellerSuggestions, NodeHeapPopsTheCheapestFirst) {
  speller_word_engine* e = new_speller_word_engine();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->heap.capacity, WORD_ENGINE_HEAP_NODES);
  // These values are exact in binary, so the popped costs can be compared for equality. They
  // arrive unsorted, which makes nodes both rise on push and sink on pop.
  const float costs[] = {3, 1, 4, 1.5f, 9, 2, 6};
  for (uint32_t i = 0; i < 7; i++) {
    speller_search_node n = {};
    n.id = i;
    n.cost = costs[i];
    ASSERT_EQ(push_speller_node_heap(&e->heap, &n), 1);
  }
  std::vector<float> popped;
  // Declared outside the loop because it is used again: a pop from an empty heap leaves it
  // untouched, so it still holds the node of cost 9 for the pushes below.
  speller_search_node n;
  while (pop_speller_node_heap(&e->heap, &n)) popped.push_back(n.cost);
  EXPECT_EQ(popped, (std::vector<float>{1, 1.5f, 2, 3, 4, 6, 9}));
  // A full heap drops what comes.
  speller_node_heap small = {};
  // A zeroed heap has capacity 0 and would refuse any push, so it needs this reserve first. With
  // room for one node, the second push has to return 0.
  ASSERT_EQ(reserve_speller_node_heap(&small, 1), 1);
  EXPECT_EQ(push_speller_node_heap(&small, &n), 1);
  EXPECT_EQ(push_speller_node_heap(&small, &n), 0);
  // The small heap lives on the stack and owns just its node array, which is freed directly; the
  // engine frees its own.
  free_mem(small.nodes);
  free_speller_word_engine(e, 0);
}

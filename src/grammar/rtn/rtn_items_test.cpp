/*
 * Checks the item-set automaton built from a compiled grammar against words obtained another way:
 * written by hand, derived from the rule automata, or computed by OpenFst. Several tests first
 * determinize and minimize the result, so that they do not rest on how the build numbers its
 * states. The builds of a test share one scratch pool, released at its end. The last test sends an
 * automaton through save and load by entry-table slots.
 */
#include "grammar/rtn/rtn_items.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "entry_fixture.h"
#include "grammar/rtn/rtn.h"
#include "grammar/rtn/rtn_random_grammar.h"
#include "grammar/rtn/rtn_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "base/pool/pool.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using paths = std::set<std::string>;

// The item-set automaton of g determinized and minimized.
fsobject* minimal_items(rtn* g, uint32_t strip_end, fso_scratch_pool* pool) {
  // The caller owns only the returned automaton: the raw and the determinized one are released
  // once the next stage has used them. A failed stage gives null.
  fsobject* items = build_item_fso_rtn(g, strip_end, pool);
  if (!items) return nullptr;
  fsobject* det = det_simple_fsobject_buff(nullptr, items, 0);
  FSO_release(items);
  fsobject* min = det ? gmnm_fso(det) : nullptr;
  FSO_release(det);
  return min;
}

bool all_free(object_pool* pool) {
  // A nonzero flag marks an entry still in use, so one array or table not handed back makes this
  // false.
  for (uint32_t i = 0; i < pool->count; i++)
    if (pool->flags->buf[i]) return false;
  return true;
}

TEST(ItemFsoRtn, SequenceRuleGivesThatSequence) {
  rtn* g = compile_rtn("*A = x y z\n", "*A");
  ASSERT_NE(g, nullptr);
  fso_scratch_pool* pool = new_fso_scratch_pool();
  fsobject* items = build_item_fso_rtn(g, 1, pool);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->getAlph(items, 0), g->automaton->getAlph(g->automaton, 0));
  EXPECT_EQ(items->props(items)->tree, FSO_UNKNOWN);
  FSO_release(items);
  fsobject* min = minimal_items(g, 1, pool);
  ASSERT_NE(min, nullptr);
  EXPECT_EQ(paths_of(min), (paths{"x y z"}));
  // Three labels in a row need four states: one before each label and one after the last.
  EXPECT_EQ(min->nb_states, 4u);
  // Both builds have ended, so their scratch must be back although min is still alive.
  EXPECT_TRUE(all_free(pool->int_arrays));
  EXPECT_TRUE(all_free(pool->set_tables));
  FSO_release(min);
  release_fso_scratch_pool(pool, 0);
  release_rtn(g, 0);
}

TEST(ItemFsoRtn, EndMarkerStrippedOrKept) {
  rtn* g = compile_rtn("*A = x\n*A = x *B\n*B = y\n", "*A");
  ASSERT_NE(g, nullptr);
  fso_scratch_pool* pool = new_fso_scratch_pool();
  fsobject* kept = minimal_items(g, 0, pool);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(paths_of(kept), (paths{"x $", "x y $"}));
  FSO_release(kept);
  // The raw build is examined, state by state, because comparing paths alone would miss a "$"
  // transition that lies on no accepting path.
  fsobject* items = build_item_fso_rtn(g, 1, pool);
  ASSERT_NE(items, nullptr);
  uint32_t end = rtn_id(g, "$");
  fso_iter* it = items->getTransX(items);
  for (uint32_t s = 0; s < items->nb_states; s++)
    for (fso_iter* t = items->firstTransX(items, it, s); t; t = items->nextTransX(items, t))
      EXPECT_NE(items->labelX(items, t, 0), end);
  items->freeTransX(items, it);
  EXPECT_EQ(paths_of(items), (paths{"x", "x y"}));
  FSO_release(items);
  release_fso_scratch_pool(pool, 0);
  release_rtn(g, 0);
}

// One or more x is a regular language, yet the item sets of the first grammar keep growing until a
// limit ends the build. Each row makes one limit low enough to be hit first, and the message tells
// which. The third grammar derives no finite word and must stop as well.
TEST(ItemFsoRtn, RecursionWithoutEndStopsAtTheBound) {
  struct {
    const char* grammar;
    uint32_t sets, numbers;
    const char* message;
  } const rows[] = {
      {"*A = x *A\n*A = x\n", 300, 1u << 26, "Item-set automaton of the grammar exceeds 300 sets."},
      {"*A = x *A\n*A = x\n", 1000000, 20000, "Item-set automaton of the grammar exceeds 20000 item numbers."},
      {"*A = ( *A )\n", 300, 1u << 26, "Item-set automaton of the grammar exceeds 300 sets."},
      {"*A = ( *A )\n*A = a\n", 1000, 1u << 26, "Item-set automaton of the grammar exceeds 1000 sets."},
  };
  fso_scratch_pool* pool = new_fso_scratch_pool();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.grammar);
    rtn* g = compile_rtn(row.grammar, "*A");
    ASSERT_NE(g, nullptr);
    capture_errors errors;
    EXPECT_EQ(build_item_fso_bounded_rtn(g, 1, pool, row.sets, row.numbers), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(row.message)));
    // A build that gives up must hand back its scratch too, since the next row uses the same pool.
    EXPECT_TRUE(all_free(pool->int_arrays));
    EXPECT_TRUE(all_free(pool->set_tables));
    release_rtn(g, 0);
  }
  // The bound of the operation itself.
  rtn* g = compile_rtn("*A = ( *A )\n", "*A");
  capture_errors errors;
  EXPECT_EQ(build_item_fso_rtn(g, 1, pool), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Item-set automaton of the grammar exceeds 1000000 sets.");
  release_rtn(g, 0);
  release_fso_scratch_pool(pool, 0);
}

// Words of at most max_length labels.
paths words_up_to(const paths& words, size_t max_length) {
  paths out;
  // Labels are joined by single spaces, so "x y z" with two spaces counts 3. The empty word needs
  // its own case, as the sum would give 1.
  for (const std::string& w : words)
    if ((w.empty() ? 0 : 1 + std::count(w.begin(), w.end(), ' ')) <= (long)max_length) out.insert(w);
  return out;
}

TEST(ItemFsoRtn, RandomGrammarsGiveTheirWords) {
  std::mt19937 rng(20261214);
  fso_scratch_pool* pool = new_fso_scratch_pool();
  for (int round = 0; round < 300; round++) {
    std::string text = random_grammar(rng);
    rtn* g = compile_rtn(text, "*R0");
    ASSERT_NE(g, nullptr) << text;
    grammar_walk walk{g, g->automaton, g->automaton->getAlph(g->automaton, 0)};
    fsobject* min = minimal_items(g, 1, pool);
    ASSERT_NE(min, nullptr) << text;
    // Recursion can make words of unbounded length, so both sides are cut to six labels before
    // they are compared.
    EXPECT_EQ(paths_of(min, " ", 6), words_up_to(walk.words_of_rule(rtn_id(g, "*R0")), 6)) << text;
    FSO_release(min);
    release_rtn(g, 0);
  }
  release_fso_scratch_pool(pool, 0);
}

// ---- OpenFst's replacement of the rule automata as the reference

// The part of the automaton reachable from start as an OpenFst text acceptor,
// start first; labels are ids + 1.
std::string fst_text(fsobject* fso, uint32_t start) {
  // OpenFst takes the state on the first line as the start, so start is expanded first. The list
  // grows while it is walked, hence the index; seen keeps a state from being queued twice.
  std::ostringstream out;
  std::vector<uint32_t> order{start};
  std::set<uint32_t> seen{start};
  fso_iter* it = fso->getTransX(fso);
  for (size_t i = 0; i < order.size(); i++) {
    uint32_t s = order[i];
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      uint32_t to = fso->arrStateX(fso, t);
      // Label 0 is epsilon in OpenFst, so ids move up by one: a transition from 3 to 7 with id 0
      // is written as 3, 7, 1.
      out << s << "\t" << to << "\t" << fso->labelX(fso, t, 0) + 1 << "\n";
      if (seen.insert(to).second) order.push_back(to);
    }
  }
  fso->freeTransX(fso, it);
  for (uint32_t s : order)
    if (fso->stateType(fso, s)) out << s << "\n";
  return out.str();
}

int run(const std::string& command) { return system((command + " 2>/dev/null").c_str()); }

TEST(ItemFsoRtn, EquivalentToOpenFstReplacement) {
  if (run("command -v fstreplace >/dev/null && command -v fstequivalent >/dev/null") != 0)
    GTEST_SKIP() << "OpenFst's tools are not installed";
  scratch_dir dir;
  std::mt19937 rng(77);
  fso_scratch_pool* pool = new_fso_scratch_pool();
  for (int round = 0; round < 12; round++) {
    std::string text = random_grammar(rng);
    rtn* g = compile_rtn(text, "*R0");
    ASSERT_NE(g, nullptr);
    grammar_walk walk{g, g->automaton, g->automaton->getAlph(g->automaton, 0)};
    std::string args;
    // State 0 of the grammar's automaton leads by each rule name to that rule's start state, so
    // each pass writes one rule as its own acceptor.
    for (auto arc : walk.arcs(0)) {
      std::string name = dir.path + "/r" + std::to_string(arc.first);
      // The unnamed stream is destroyed at the end of this statement, which closes the file before
      // fstcompile reads it.
      std::ofstream(name + ".txt") << fst_text(g->automaton, arc.second);
      ASSERT_EQ(run("fstcompile --acceptor " + name + ".txt " + name + ".fst"), 0);
      // The root goes first.
      std::string pair = " " + name + ".fst " + std::to_string(arc.first + 1);
      // fstreplace takes its first automaton and label as the root. The labels carry the same
      // shift by one as in fst_text, or the rule names inside the automata would not match them.
      args = arc.first == g->root_symbol ? pair + args : args + pair;
    }
    std::string ref = dir.path + "/ref.fst";
    // Each replaced rule name becomes an epsilon, which fstrmepsilon then removes; fstequivalent
    // needs deterministic acceptors without epsilons.
    ASSERT_EQ(run("fstreplace --epsilon_on_replace" + args + " | fstrmepsilon | fstdeterminize | fstminimize > " + ref), 0)
        << text;
    // The reference starts from the root rule, which includes the end marker, so the marker is
    // kept here too.
    fsobject* min = minimal_items(g, 0, pool);
    ASSERT_NE(min, nullptr);
    std::string ours = dir.path + "/ours";
    std::ofstream(ours + ".txt") << fst_text(min, 0);
    ASSERT_EQ(run("fstcompile --acceptor " + ours + ".txt " + ours + ".fst"), 0);
    EXPECT_EQ(run("fstequivalent " + ours + ".fst " + ref), 0) << text;
    FSO_release(min);
    release_rtn(g, 0);
  }
  release_fso_scratch_pool(pool, 0);
}

// ---- through the entry table

typedef void (*save_fn)(const char*, fsobject*);
typedef fsobject* (*load_fn)(const char*);
typedef fso_iter* (*first_fn)(fsobject*, fso_iter*, uint32_t);
typedef fso_iter* (*next_fn)(fsobject*, fso_iter*);
typedef uint32_t (*labels_fn)(fsobject*, uint32_t*, fso_iter*);
typedef uint32_t (*arrival_fn)(fsobject*, fso_iter*);
typedef uint32_t (*type_fn)(fsobject*, uint32_t);

// Every state's type and transitions, read through the slots.
std::vector<uint32_t> walk_by_slots(fsobject* fso) {
  // A state of type 0 with one transition labelled 7 to state 2 gives 0, 7, 2, 100000001. The
  // closing number keeps the transitions of one state from being read as part of the next.
  std::vector<uint32_t> out;
  fso_iter* it = fso->getTransX(fso);
  for (uint32_t s = 0; s < fso->nb_states; s++) {
    out.push_back(slot_fn<type_fn>(1656)(fso, s));
    for (fso_iter* t = slot_fn<first_fn>(1661)(fso, it, s); t; t = slot_fn<next_fn>(1658)(fso, t)) {
      uint32_t label = 0;
      slot_fn<labels_fn>(1650)(fso, &label, t);
      out.push_back(label);
      out.push_back(slot_fn<arrival_fn>(1659)(fso, t));
    }
    out.push_back(100000001);
  }
  fso->freeTransX(fso, it);
  return out;
}

TEST(ItemFsoRtn, SavedAndLoadedThroughTheEntryTable) {
  rtn* g = compile_rtn("*S = *NP V\n*NP = DET N\n*NP = N\n", "*S");
  ASSERT_NE(g, nullptr);
  fso_scratch_pool* pool = new_fso_scratch_pool();
  fsobject* items = build_item_fso_rtn(g, 1, pool);
  ASSERT_NE(items, nullptr);
  scratch_dir dir;
  std::string path = dir.path + "/items.fso";
  slot_fn<save_fn>(1641)(path.c_str(), items);
  fsobject* loaded = slot_fn<load_fn>(1640)(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->nb_states, items->nb_states);
  // This asks for more than equal languages: state numbers, types and the order of transitions
  // must survive the file.
  EXPECT_EQ(walk_by_slots(loaded), walk_by_slots(items));
  EXPECT_EQ(paths_of(loaded), (paths{"DET N V", "N V"}));
  FSO_release(loaded);
  FSO_release(items);
  release_fso_scratch_pool(pool, 0);
  release_rtn(g, 0);
}

}  // namespace

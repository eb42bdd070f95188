/*
 * Checks the joined level automaton by the sequences it accepts, not by its states. Small automata
 * are built from lists of symbol sequences, joined, and walked symbol by symbol; the final value
 * reached is then turned back into local pattern indexes through the two lists the build fills.
 * Fixed cases cover shared sets, prefixes, loops and label clashes, and random rounds compare the
 * result with plain sets of sequences. The tests release the input automata themselves after the
 * build, and the alphabets have to outlive the automata that use them.
 */
#include "extract/extraction_data/qx_build_level.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

namespace {

constexpr uint32_t END = 100000001;

// A one-band automaton over a (shared) accepting each symbol sequence.
fsobject* sequences(alph_o* a, const std::vector<std::vector<std::string>>& paths) {
  // The paths grow from state 0 as a prefix tree: {p, q} and {p} share the arc p, so the automaton
  // is deterministic from the start.
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  f->addState(f);
  for (const auto& path : paths) {
    uint32_t s = 0;
    for (const std::string& sym : path) {
      uint32_t label = a->add(a, sym.c_str());
      // 100000000 stands for no arc with this label yet.
      uint32_t next = 100000000;
      fso_iter* it = f->getTransX(f);
      for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t))
        if (f->labelX(f, t, 0) == label) next = f->arrStateX(f, t);
      // The iterator is given back before a state or arc is added to the automaton it runs over.
      f->freeTransX(f, it);
      if (next == 100000000) {
        // addState returns the new number of states, so the added state is one less.
        next = f->addState(f) - 1;
        f->addTrans(f, s, &label, next);
      }
      s = next;
    }
    // A nonzero type makes the state final. When one path is a prefix of another, the mark sits on
    // an inner state that still has arcs.
    f->setStateType(f, s, 5);
  }
  return f;
}

// The final value reached by the symbol sequence, 0 when it is not accepted;
// *more tells whether the reached state has outgoing arcs.
uint32_t walk(fsobject* f, const std::vector<std::string>& path, bool* more = nullptr) {
  // Symbols are looked up in the automaton's own alphabet, since a joined automaton need not share
  // the one its inputs were built with.
  alph_o* a = f->getAlph(f, 0);
  uint32_t s = 0;
  fso_iter* it = f->getTransX(f);
  for (const std::string& sym : path) {
    uint32_t label = find_alph_o(a, sym.c_str());
    uint32_t next = 100000000;
    for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t))
      if (f->labelX(f, t, 0) == label) next = f->arrStateX(f, t);
    if (next == 100000000) {
      f->freeTransX(f, it);
      return 0;
    }
    s = next;
  }
  if (more) *more = f->firstTransX(f, it, s) != nullptr;
  f->freeTransX(f, it);
  // On a level automaton this is the final value, the set number plus one; on an inner state that
  // ends nothing it is 0, the same as for a missing arc.
  return f->stateType(f, s);
}

// Owns the two lists and the resulting automaton, but not the inputs. It is meant for one build
// per object, because build overwrites fso without releasing an earlier one.
struct level {
  int_array* patterns = new_int_array(8);
  int_array* index = new_int_array(8);
  uint32_t pattern_len = 0, value_len = 0;
  fsobject* fso = nullptr;
  ~level() {
    free_array(patterns);
    free_array(index);
    if (fso) release_or_destroy_fso(fso);
  }
  void build(std::vector<fsobject*> automata) {
    fso = build_level_fso_qx_data(patterns, &pattern_len, index, &value_len, automata.data(),
                                  (uint32_t)automata.size());
  }
  // The local indexes final value v names.
  std::vector<uint32_t> set_of(uint32_t v) const {
    std::vector<uint32_t> out;
    // Value 0 means not accepted and gives an empty list, so a rejected sequence compares equal to
    // an empty expectation.
    if (v == 0 || v >= value_len) return out;
    // With patterns 0, 1, END and index[1] = 0, value 1 reads 0 and 1 and stops at END.
    for (uint32_t i = (uint32_t)get_int_array(index, v); i < pattern_len; i++) {
      uint32_t p = (uint32_t)get_int_array(patterns, i);
      if (p == END) break;
      out.push_back(p);
    }
    return out;
  }
  std::vector<uint32_t> pattern_list() const {
    return std::vector<uint32_t>((uint32_t*)patterns->items, (uint32_t*)patterns->items + pattern_len);
  }
};

// Takes a reference of its own, so the alphabet stays alive while automata sharing it come and go.
// A copy would release that reference twice, so these objects are created in place and not copied.
struct dictionary {
  alph_o* a = init_alph_o_from_type(ALPH_DICTIONARY);
  dictionary() { add_ref_alph_o(a); }
  ~dictionary() { release_alph_o(a, 0); }
};

void release_all(const std::vector<fsobject*>& v) {
  for (fsobject* f : v)
    if (f) release_or_destroy_fso(f);
}

TEST(QxBuildLevel, SetsAndListsOfSmallLevels) {
  capture_errors errors;
  dictionary d;
  {
    // One pattern: set 0 at its end, list 0 END, two index entries.
    std::vector<fsobject*> in = {sequences(d.a, {{"a", "b"}, {"c"}})};
    level l;
    l.build(in);
    ASSERT_NE(l.fso, nullptr);
    EXPECT_EQ(l.fso->fso_type_code, FSO_MUL_DIR_4);
    EXPECT_EQ(l.pattern_list(), (std::vector<uint32_t>{0, END}));
    EXPECT_EQ(l.value_len, 2u);
    EXPECT_EQ(get_int_array(l.index, 1), 0);
    EXPECT_EQ(walk(l.fso, {"a", "b"}), 1u);
    EXPECT_EQ(walk(l.fso, {"c"}), 1u);
    EXPECT_EQ(walk(l.fso, {"a"}), 0u);
    release_all(in);
  }
  {
    // Two patterns of one language share the set (0, 1).
    std::vector<fsobject*> in = {sequences(d.a, {{"x", "y"}}), sequences(d.a, {{"x", "y"}})};
    level l;
    l.build(in);
    ASSERT_NE(l.fso, nullptr);
    // The set is stored once, however many patterns it holds, and its indexes come in increasing
    // order.
    EXPECT_EQ(l.pattern_list(), (std::vector<uint32_t>{0, 1, END}));
    EXPECT_EQ(l.set_of(walk(l.fso, {"x", "y"})), (std::vector<uint32_t>{0, 1}));
    release_all(in);
  }
  {
    // A prefix pattern ends at a final state that goes on; an absent automaton is skipped.
    std::vector<fsobject*> in = {sequences(d.a, {{"p"}}), nullptr, sequences(d.a, {{"p", "q"}, {"r"}})};
    level l;
    l.build(in);
    ASSERT_NE(l.fso, nullptr);
    bool more = false;
    uint32_t v = walk(l.fso, {"p"}, &more);
    EXPECT_EQ(l.set_of(v), (std::vector<uint32_t>{0}));
    EXPECT_TRUE(more);
    // The pattern keeps index 2, its position in the input, although the entry before it is null.
    EXPECT_EQ(l.set_of(walk(l.fso, {"p", "q"})), (std::vector<uint32_t>{2}));
    EXPECT_EQ(l.set_of(walk(l.fso, {"r"})), (std::vector<uint32_t>{2}));
    // Two sets, {0} and {2}, plus the unused entry 0.
    EXPECT_EQ(l.value_len, 3u);
    release_all(in);
  }
  {
    // A pattern whose arcs return to its start does not lead into the others.
    fsobject* loop = sequences(d.a, {{"a"}});
    uint32_t b = d.a->add(d.a, "b");
    loop->addState(loop);
    // In the one-path automaton state 0 is the start and state 1 follows a; the state just added
    // is the last one, 2.
    uint32_t a_end = 1, extra = loop->nb_states - 1;
    loop->addTrans(loop, a_end, &b, extra);
    loop->addTrans(loop, extra, &b, 0);  // "a b b" comes back to the start
    std::vector<fsobject*> in = {loop, sequences(d.a, {{"c"}})};
    level l;
    l.build(in);
    ASSERT_NE(l.fso, nullptr);
    EXPECT_EQ(l.set_of(walk(l.fso, {"a", "b", "b", "a"})), (std::vector<uint32_t>{0}));
    EXPECT_EQ(l.set_of(walk(l.fso, {"c"})), (std::vector<uint32_t>{1}));
    // After a b b the walk is back at the first pattern's own start. If that were also the level's
    // start, c would be accepted here as the second pattern.
    EXPECT_EQ(walk(l.fso, {"a", "b", "b", "c"}), 0u);
    release_all(in);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(QxBuildLevel, ArcWhoseIdEqualsALocalIndexIsKept) {
  capture_errors errors;
  dictionary d;
  // Pattern y ends after "X" where pattern 0 goes on with "Y", whose id is y:
  // an end mark labelled by the local index would be the arc "Y" itself.
  uint32_t y = d.a->add(d.a, "Y");
  // The test builds y + 1 automata, so a small id keeps the level small.
  ASSERT_LT(y, 8u);
  std::vector<fsobject*> in = {sequences(d.a, {{"X", "Y"}})};
  for (uint32_t i = 1; i < y; i++) in.push_back(sequences(d.a, {{"W"}}));
  // Indexes 1 to y - 1 are taken by fillers, so this pattern lands exactly at local index y, the
  // id of the symbol Y.
  if (y > 0) in.push_back(sequences(d.a, {{"X"}}));
  level l;
  l.build(in);
  ASSERT_NE(l.fso, nullptr);
  EXPECT_EQ(l.set_of(walk(l.fso, {"X", "Y"})), (std::vector<uint32_t>{0}));
  if (y > 0) {
    EXPECT_EQ(l.set_of(walk(l.fso, {"X"})), (std::vector<uint32_t>{y}));
  }
  release_all(in);
  EXPECT_TRUE(errors.empty());
}

TEST(QxBuildLevel, NamesExactlyThePatternsThatAcceptEachSequence) {
  capture_errors errors;
  const std::vector<std::string> syms = {"s0", "s1", "s2", "s3"};
  // The seed is fixed and the raw generator output is used without library distributions, so each
  // run sees the same cases.
  std::mt19937 rng(65);
  for (int round = 0; round < 20; round++) {
    dictionary d;
    // Separate alphabets per pattern: the build must move each onto the level's.
    std::vector<dictionary> own(6);
    uint32_t count = 2 + rng() % 5;
    std::vector<std::set<std::vector<std::string>>> langs(count);
    std::vector<fsobject*> in;
    for (uint32_t i = 0; i < count; i++) {
      std::vector<std::vector<std::string>> paths;
      for (uint32_t k = 0, n = 1 + rng() % 3; k < n; k++) {
        std::vector<std::string> p;
        for (uint32_t j = 0, len = 1 + rng() % 3; j < len; j++) p.push_back(syms[rng() % syms.size()]);
        paths.push_back(p);
        langs[i].insert(p);
      }
      // There are at most 6 patterns, so each gets an alphabet of its own; the first one's becomes
      // the alphabet of the level.
      in.push_back(sequences(i == 0 ? d.a : own[i % own.size()].a, paths));
    }
    level l;
    l.build(in);
    ASSERT_NE(l.fso, nullptr);
    // Every sequence up to length 3.
    std::vector<std::vector<std::string>> all = {{}};
    // The list grows while it is read, hence the index and the copy of the entry before push_back.
    // It ends with 1 + 4 + 16 + 64 = 85 sequences.
    for (size_t b = 0; b < all.size(); b++)
      if (all[b].size() < 3)
        for (const std::string& s : syms) {
          auto next = all[b];
          next.push_back(s);
          all.push_back(next);
        }
    for (const auto& seq : all) {
      std::vector<uint32_t> want;
      // Counting upwards gives the same increasing order in which the build lists a set.
      for (uint32_t i = 0; i < count; i++)
        if (langs[i].count(seq)) want.push_back(i);
      EXPECT_EQ(l.set_of(walk(l.fso, seq)), want) << "round " << round;
    }
    release_all(in);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace

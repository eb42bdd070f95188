/*
 * Exercises the union product on small automata whose contents are known as maps from word to
 * value, and the alphabet unification that runs before it. The word tests build two operands over
 * a shared letter alphabet, take their union and read the result back as a map, so that a wrong
 * merge shows up as a wrong word or value. Other tests set fields of the props records by hand
 * before the call, because the product reads anchors, default symbols and shape flags from there.
 * union_fso may change its operands, so several checks look at a and b after the call as well as
 * at the result.
 */
#include "automata/fsobject/fso_union.h"

#include <gtest/gtest.h>

#include <random>

#include "fso_test_util.h"
#include "containers/hash/hash_lset.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fso_view/fso_view.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fso_sequential.h"
#include "test_support.h"

using namespace fso_test;

namespace {

using words = std::map<std::string, uint32_t>;

// The loop runs until the map holds n different words: a repeated draw only replaces the value,
// and an empty one is thrown away. Values start at 1 because a state type of 0 would mean that the
// word is not accepted.
words random_words(std::mt19937& rng, uint32_t n) {
  words out;
  std::uniform_int_distribution<int> len(0, 6), letter('a', 'e'), value(1, 9);
  while (out.size() < n) {
    std::string w;
    for (int i = len(rng); i > 0; i--) w += (char)letter(rng);
    if (!w.empty()) out[w] = value(rng);
  }
  return out;
}

// Labels of state's transitions that go back to the state itself.
std::vector<uint32_t> loops(fsobject* f, uint32_t state) {
  std::vector<uint32_t> out;
  for (const auto& [label, arrival] : transitions(f, state))
    if (arrival == state) out.push_back(label);
  return out;
}

}  // namespace

// The product against the union of the word maps, A's value winning.
TEST(FsoUnion, MatchesTheUnionOfWordSets) {
  // The fixed seed gives the same words on each run, so the round number printed on a failure is
  // enough to reproduce it.
  std::mt19937 rng(24);
  letters l;
  for (int round = 0; round < 20; round++) {
    // Sizes grow from one word each in round 0 to 58 and 39 in round 19, so later rounds have many
    // shared prefixes over five letters.
    words wa = random_words(rng, 1 + round * 3), wb = random_words(rng, 1 + round * 2);
    fsobject* a = words_fso(l.a, wa);
    fsobject* b = words_fso(l.a, wb);
    fsobject* u = union_fso(a, b);
    ASSERT_NE(u, nullptr);
    words expected = wa;
    // Inserting a range into a map leaves existing keys alone, which keeps A's value for a word
    // found in both maps.
    expected.insert(wb.begin(), wb.end());
    EXPECT_EQ(words_of(u), expected) << round;
    EXPECT_EQ(u->props(u)->deterministic, FSO_YES);
    EXPECT_EQ(u->props(u)->subsequential[0], FSO_YES);
    EXPECT_EQ(test_sequential_band_fso(nullptr, u, 0), 100000000u);
    EXPECT_EQ(u->nb_transitions, u->nb_states - 1);  // the union of two tries is a trie
    for (fsobject* f : {a, b, u}) release(f);
  }
}

// The second pass reuses out and pairs as the first one left them. Pairs still in the table would
// keep their old ids while out starts again without states, so the words and the state count must
// come out the same twice.
TEST(FsoUnion, PairTableIsEmptiedFirst) {
  letters l;
  fsobject* a = words_fso(l.a, {{"ab", 1}});
  fsobject* b = words_fso(l.a, {{"cd", 2}});
  fsobject* out = new_fso_from_alphs(1, &l.a, 1);
  hash_lpair* pairs = new_hash_lpair(4);
  for (int i = 0; i < 2; i++) {
    union_fso_buff(out, a, b, pairs);
    EXPECT_EQ(words_of(out), (words{{"ab", 1}, {"cd", 2}}));
    // Five states are the pair of initial states, two along "ab" and two along "cd"; the words
    // share no prefix.
    EXPECT_EQ(out->nb_states, 5u);
  }
  free_hash_lpair(pairs);
  for (fsobject* f : {a, b, out}) release(f);
}

TEST(FsoUnion, AnchorLoopsAreAddedOnce) {
  letters l;
  fsobject* a = words_fso(l.a, {{"ab", 1}});
  fsobject* b = words_fso(l.a, {{"cd", 2}});
  // Only b has the anchor, so only a needs the loop that lets it read the anchor symbol without
  // moving.
  b->props(b)->start_anchor = 1;
  fsobject* u = union_fso(a, b);
  EXPECT_EQ(loops(a, 0), std::vector<uint32_t>{2});
  EXPECT_EQ(loops(b, 0), std::vector<uint32_t>{});
  EXPECT_EQ(a->props(a)->anchors_set, 1);
  EXPECT_EQ(u->props(u)->start_anchor, 1);
  EXPECT_EQ(u->props(u)->anchors_set, 1);
  // The loop must also reach the product: label 2 has to leave its state 0 on band 0.
  fso_iter* it = u->getTransX(u);
  EXPECT_NE(u->firstTransLetX(u, it, 0, 2, 0), nullptr);
  u->freeTransX(u, it);
  // The first union set a's anchors flag, so this one must leave a alone; a second adaptation
  // would give the loops {2, 2}.
  fsobject* again = union_fso(a, b);
  EXPECT_EQ(loops(a, 0), std::vector<uint32_t>{2});
  // An end anchor: a loop on every terminal state of the other operand.
  fsobject* c = words_fso(l.a, {{"x", 3}, {"xyz", 4}});
  fsobject* d = words_fso(l.a, {{"q", 5}});
  d->props(d)->end_anchor = 1;
  fsobject* e = union_fso(c, d);
  // The word "x" is a prefix of "xyz", so c has a terminal state in mid-path as well as one at the
  // end. States 1 to 3 along the path are terminal, not terminal, terminal, and the loops must
  // follow that pattern.
  for (uint32_t s = 0; s < c->nb_states; s++)
    EXPECT_EQ(loops(c, s), c->stateType(c, s) ? std::vector<uint32_t>{2} : std::vector<uint32_t>{}) << s;
  EXPECT_EQ(e->props(e)->end_anchor, 1);
  for (fsobject* f : {a, b, u, again, c, d, e}) release(f);
}

TEST(FsoUnion, ShapeFlagsNeedBothOperands) {
  letters l;
  struct row {
    uint8_t tree_a, tree_b, acyclic_a, acyclic_b, det_a, det_b;
    uint8_t tree, acyclic, det;
  };
  // A flag of the result is 1 only when it is 1 in both operands. A 0 on one side gives 3, not 0,
  // as does a 3.
  const row rows[] = {
      {1, 1, 1, 1, 1, 1, 1, 1, 1},
      {1, 0, 1, 3, 1, 0, 3, 3, 3},
      {3, 1, 0, 1, 3, 1, 3, 3, 3},
  };
  for (const row& r : rows) {
    fsobject* a = words_fso(l.a, {{"ab", 1}});
    fsobject* b = words_fso(l.a, {{"ac", 2}});
    fso_props* pa = a->props(a);
    fso_props* pb = b->props(b);
    // The flags are overwritten after the words are in place, so they need not match the real
    // shape: the results must come from the flags alone.
    pa->tree = r.tree_a, pb->tree = r.tree_b, pa->acyclic = r.acyclic_a, pb->acyclic = r.acyclic_b;
    pa->deterministic = r.det_a, pb->deterministic = r.det_b;
    fsobject* u = union_fso(a, b);
    EXPECT_EQ(u->props(u)->tree, r.tree);
    EXPECT_EQ(u->props(u)->acyclic, r.acyclic);
    EXPECT_EQ(u->props(u)->deterministic, r.det);
    for (fsobject* f : {a, b, u}) release(f);
  }
}

TEST(FsoUnion, DefaultBandChangesWhoseValueWins) {
  letters l;
  for (bool with_default : {false, true}) {
    fsobject* a = words_fso(l.a, {{"ab", 1}, {"?z", 6}});
    // "ab" is in both operands with values 1 and 7, which shows whose value is kept. "?z" is an
    // ordinary word until '?' is declared the default symbol of band 0.
    fsobject* b = words_fso(l.a, {{"ab", 7}, {"xz", 8}, {"xq", 9}});
    if (with_default) {
      a->props(a)->default_band = 0;
      a->props(a)->defaults[0] = '?';
    }
    fsobject* u = union_fso(a, b);
    words got = words_of(u);
    EXPECT_EQ(got["ab"], with_default ? 7u : 1u);
    EXPECT_EQ(got["xq"], 9u);
    // A's default transition is also taken on B's x, which A does not list.
    EXPECT_EQ(got.count("xz") ? got["xz"] : 0u, 8u);
    if (with_default) {
      EXPECT_EQ(u->props(u)->deterministic, FSO_UNKNOWN);
      EXPECT_EQ(u->props(u)->subsequential[0], FSO_UNKNOWN);
      EXPECT_EQ(u->props(u)->default_band, 0u);
      // x goes both to B's state alone and to the pair with A's default arrival.
      uint32_t on_x = 0;
      fso_iter* it = u->getTransX(u);
      // Both arrivals are expected because B's own path on x stays beside the one paired with A's
      // default; that is also why the result can no longer be called deterministic.
      for (fso_iter* t = u->firstTransLetX(u, it, 0, 'x', 0); t; t = u->nextTransLetX(u, t, 'x', 0)) on_x++;
      u->freeTransX(u, it);
      EXPECT_EQ(on_x, 2u);
    }
    for (fsobject* f : {a, b, u}) release(f);
  }
}

TEST(FsoUnion, BandCountsMustAgree) {
  letters l;
  alph_o* alphs[2] = {l.a, l.a};
  fsobject* a = words_fso(l.a, {{"ab", 1}});
  // Both bands of the view use the same alphabet as a, so the band count is the only thing that
  // differs.
  fsobject* view = new_tuple_view_fso(nullptr, "a A", ' ', ' ', 2, alphs);
  capture_errors errors;
  EXPECT_EQ(union_fso(a, view), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], report(ERR_ERROR, std::string("The alphabets of the objects to be unified are incompatible")));
  view->destroy(view);
  release(a);
}

TEST(FsoUnion, UnifyLeavesOtherKindsAlone) {
  letters l, other;
  fsobject* a = words_fso(l.a, {{"ab", 1}});
  fsobject* b = words_fso(other.a, {{"cd", 2}});
  // Success does not mean that a now uses the other alphabet: for this kind the call answers 1 and
  // a keeps its own, as the pointer check below shows.
  EXPECT_EQ(unify_alph_fso(a, other.a, 0), 1u);
  EXPECT_EQ(unify_alphs_fso(a, b), 1u);
  EXPECT_EQ(a->getAlph(a, 0), l.a);
  EXPECT_EQ(words_of(a), (words{{"ab", 1}}));
  for (fsobject* f : {a, b}) release(f);
}

TEST(FsoUnion, DictionaryAlphabetsAreTranslated) {
  alph_o* da = init_alph_o_from_type(ALPH_DICTIONARY);
  alph_o* db = init_alph_o_from_type(ALPH_DICTIONARY);
  // The test holds its own reference to each alphabet, because unification takes da away from a
  // and the objects are released before the last use of both.
  add_ref_alph_o(da);
  add_ref_alph_o(db);
  uint32_t red = da->add(da, "red"), blue = da->add(da, "blue");
  db->add(db, "green");
  // "red" is added first to da but second to db, after "green", so labels cannot simply be copied
  // from one numbering to the other.
  uint32_t b_red = db->add(db, "red");
  fsobject* a = new_fso_from_alphs(1, &da, 1);
  fsobject* b = new_fso_from_alphs(1, &db, 1);
  uint32_t path_a[] = {red, blue, 100000001};
  uint32_t path_b[] = {b_red, 100000001};
  add_path_fso(a, 0, path_a, 1);
  add_path_fso(b, 0, path_b, 2);
  fsobject* u = union_fso(a, b);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(a->getAlph(a, 0), db);
  // "blue" was known only to da; translating a's path had to add it to db, where 100000000 would
  // mean absent.
  EXPECT_NE(db->find(db, "blue", nullptr), 100000000u);
  // A byte automaton as a with a dictionary automaton as b cannot be unified.
  letters l;
  fsobject* bytes = words_fso(l.a, {{"ab", 1}});
  capture_errors errors;
  EXPECT_EQ(union_fso(bytes, b), nullptr);
  EXPECT_EQ(errors.size(), 1u);
  // The order of operands matters, since it is the first one whose labels are translated: the
  // dictionary automaton goes through here, though the reverse order failed.
  fsobject* fine = union_fso(b, bytes);
  EXPECT_NE(fine, nullptr);
  for (fsobject* f : {a, b, u, bytes, fine}) release(f);
  release_alph_o(da, 0);
  release_alph_o(db, 0);
}

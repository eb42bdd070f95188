#include "automata/fso_lazy/fso_dyn_union.h"

#include <gtest/gtest.h>

#include <random>

#include "automata/fso_lazy/fso_lazy_test_util.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_edit.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fso_registry.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace chain_test;
using namespace lazy_test;

namespace {

const format_row kByte = {"at_l13", FSO_AT_L13};
constexpr uint32_t GONE = 100000001;

// An operand the test holds a reference on, so that the union's reference is a second one.
fsobject* operand(const format_row& row, const nfa& a) {
  fsobject* f = build(row, a);
  f->refcount++;
  return f;
}

TEST(LazyUnion, PairsFollowBothOperandsUntilOneDropsOut) {
  capture_errors errors;
  held ab(operand(kByte, nfa{}.add(0, 'a', 1).add(1, 'b', 2).value(2, 3)));
  held ac(operand(kByte, nfa{}.add(0, 'a', 1).add(1, 'c', 2).value(2, 7).value(1, 9)));
  held u(new_dyn_union_fso(ab, ac, 1));
  ASSERT_TRUE(u.f);
  EXPECT_EQ(u->nb_states, 100000000u);
  nfa r = walk(u);
  // 0 -a-> (1,1); (1,1) -b-> (2,none), -c-> (none,2).
  std::vector<nfa::arc> want = {{0, 'a', 1}, {1, 'b', 2}, {1, 'c', 3}};
  EXPECT_EQ(r.arcs, want);
  // (1,1): 1 is terminal in the second alone; (2,none) 3; (none,2) 7.
  EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{1, 9}, {2, 3}, {3, 7}}));
}

// The union claims determinism only when both operands are known deterministic:
// an unknown or nondeterministic operand leaves it unknown, and so is its
// band-0 subsequentiality, whatever the output format starts with; a walk,
// which empties the output first, and a reset keep both.
TEST(LazyUnion, DeterministicOnlyWhenBothOperandsAre) {
  capture_errors errors;
  const struct {
    uint8_t first, second, want;
  } rows[] = {
      {FSO_YES, FSO_YES, FSO_YES},         {FSO_YES, FSO_UNKNOWN, FSO_UNKNOWN}, {FSO_UNKNOWN, FSO_YES, FSO_UNKNOWN},
      {FSO_UNKNOWN, FSO_UNKNOWN, FSO_UNKNOWN}, {FSO_NO, FSO_YES, FSO_UNKNOWN},  {FSO_YES, FSO_NO, FSO_UNKNOWN},
  };
  for (const auto& r : rows) {
    held x(operand(kByte, nfa{}.add(0, 'a', 1).value(1, 3)));
    held y(operand(kByte, nfa{}.add(0, 'b', 1).value(1, 7)));
    x->props(x)->deterministic = r.first;
    y->props(y)->deterministic = r.second;
    held u(new_dyn_union_fso(x, y, 1));
    ASSERT_TRUE(u.f);
    for (const char* when : {"made", "walked", "reset"}) {
      if (when[0] == 'w') {
        EXPECT_EQ(isin_num_fso(u, "a"), 3u);
      }
      if (when[0] == 'r') u->resetDyn(u);
      fso_props* p = u->props(u);
      EXPECT_EQ(p->deterministic, r.want) << (int)r.first << "," << (int)r.second << " " << when;
      EXPECT_EQ(p->subsequential[0], r.want) << (int)r.first << "," << (int)r.second << " " << when;
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LazyUnion, FirstOperandsValueWins) {
  capture_errors errors;
  held x(operand(kByte, nfa{}.add(0, 'a', 1).value(1, 3)));
  held y(operand(kByte, nfa{}.add(0, 'a', 1).add(0, 'b', 2).value(1, 7).value(2, 7)));
  held u(new_dyn_union_fso(x, y, 1));
  EXPECT_EQ(isin_num_fso(u, "a"), 3u);
  EXPECT_EQ(isin_num_fso(u, "b"), 7u);
  EXPECT_EQ(isin_num_fso(u, "c"), 100000000u);
}

TEST(LazyUnion, FullResetEmptiesTheOutputEachTime) {
  capture_errors errors;
  held x(operand(kByte, nfa{}.add(0, 'a', 1).add(1, 'a', 2).value(2, 1)));
  held y(operand(kByte, nfa{}.add(0, 'b', 1).value(1, 2)));
  held u(new_dyn_union_fso(x, y, 1));
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(isin_num_fso(u, "aa"), 1u);
    u->resetDyn(u);
    // Only the start pair comes back on the next request.
    EXPECT_EQ(u->stateType(u, 0), 0u);
    EXPECT_EQ(u->stateType(u, 1), 0u);
  }
}

TEST(LazyUnion, EqualLabelsAreComparedAsNumbers) {
  capture_errors errors;
  // Labels 1 and 256 listed in numeric order on both sides: 256 pairs with 256.
  const format_row wide = {"mul_l4", FSO_MUL_L4};
  held x(operand(wide, nfa{}.add(0, 1, 1).add(0, 256, 2).value(2, 4)));
  held y(operand(wide, nfa{}.add(0, 256, 1).value(1, 5)));
  held u(new_dyn_union_fso(x, y, 1));
  ASSERT_TRUE(u.f);
  nfa r = walk(u);
  std::vector<nfa::arc> want = {{0, 1, 1}, {0, 256, 2}};
  EXPECT_EQ(r.arcs, want);
  EXPECT_EQ(r.values[2], 4u);
}

TEST(LazyUnion, RandomPairsGiveTheUnionLanguage) {
  capture_errors errors;
  std::mt19937 rng(112);
  std::vector<uint32_t> letters = {'a', 'b', 'c', 'd'};
  std::vector<std::pair<nfa, nfa>> inputs;
  std::vector<nfa> ours;
  for (int i = 0; i < 200; i++) {
    nfa a = random_nfa(rng, false), b = random_nfa(rng, false);
    for (nfa* n : {&a, &b}) {
      n->eps = ABSENT;
      n->eps_flag = FSO_NO;
      for (auto& t : n->arcs)
        if (t.label == 'e') t.label = 'a';
    }
    held x(operand(kByte, a)), y(operand(kByte, b));
    held u(new_dyn_union_fso(x, y, 1));
    nfa got = walk(u);
    inputs.push_back({a, b});
    ours.push_back(engine_dfa(got));
    auto la = language(a, letters, 4), lb = language(b, letters, 4), lu = language(got, letters, 4);
    // Each word of the union: the first operand's values when it accepts the word, else the second's.
    std::map<std::string, std::set<uint32_t>> want = lb;
    for (auto& [w, v] : la) want[w] = v;
    for (auto& [w, v] : want) {
      ASSERT_TRUE(lu.count(w)) << i << " " << w;
      // A nondeterministic operand may mix values on one pair: only acceptance is exact then.
      if (values_unambiguous(a, letters) && values_unambiguous(b, letters) && v.size() == 1) {
        EXPECT_TRUE(lu[w].count(*v.begin()) || la.count(w) == 0) << i << " " << w;
      }
    }
    EXPECT_EQ(lu.size(), want.size()) << i;
  }
  if (!have_fst_tools()) GTEST_SKIP() << "OpenFst's command line tools are not installed";
  EXPECT_TRUE(fst_agrees("union", inputs, ours));
}

// The union's recipe: both operands' streams, reset, bound, then the unify byte when given.
std::vector<uint8_t> recipe(fsobject* a, fsobject* b, uint32_t reset, uint32_t bound, int unify) {
  FILE* f = tmpfile();
  write_uint32_stream(f, FSO_LAZY_UNION);
  a->write(a, f);
  b->write(b, f);
  write_uint32_stream(f, reset);
  write_uint32_stream(f, bound);
  if (unify >= 0) write_uint8_stream(f, (uint32_t)unify);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  return bytes;
}

TEST(LazyUnion, RecipesReadAndWriteBack) {
  capture_errors errors;
  held x(build(kByte, nfa{}.add(0, 'a', 1).value(1, 3)));
  held y(build(kByte, nfa{}.add(0, 'b', 1).value(1, 7)));
  // The missing unify byte counts as set; both byte automata share the letter alphabet kind.
  for (int unify : {1, -1}) {
    held u(read_bytes(recipe(x, y, 1, 100000000, unify)));
    ASSERT_TRUE(u.f) << unify;
    EXPECT_EQ(isin_num_fso(u, "a"), 3u);
    EXPECT_EQ(isin_num_fso(u, "b"), 7u);
    FILE* f = tmpfile();
    u->write(u, f);
    std::vector<uint8_t> back = stream_contents(f);
    fclose(f);
    std::vector<uint8_t> expect = recipe(x, y, 1, 100000000, -1);
    ASSERT_EQ(back.size(), expect.size() + 1);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), back.begin()));
  }
}

// Every word of f up to depth labels, its labels written as their texts joined by spaces.
void words_by_text(fsobject* f, uint32_t state, const std::string& prefix, uint32_t depth,
                   std::map<std::string, uint32_t>& out) {
  if (uint32_t v = f->stateType(f, state)) out[prefix] = v;
  if (!depth) return;
  alph_o* alph = f->getAlph(f, 0);
  fso_iter* it = f->getTransX(f);
  for (fso_iter* t = f->firstTransX(f, it, state); t; t = f->nextTransX(f, t)) {
    char text[64];
    if (alph->str_buf(alph, text, sizeof text, f->labelX(f, t, 0)) != 1) text[0] = 0;
    words_by_text(f, f->arrStateX(f, t), prefix.empty() ? text : prefix + " " + text, depth - 1, out);
  }
  f->freeTransX(f, it);
}

TEST(LazyUnion, DictionaryAlphabetsTranslateByTextWithoutUnification) {
  capture_errors errors;
  alph_o* da = init_alph_o_from_type(ALPH_DICTIONARY);
  alph_o* db = init_alph_o_from_type(ALPH_DICTIONARY);
  add_ref_alph_o(da);
  add_ref_alph_o(db);
  uint32_t red = da->add(da, "red"), blue = da->add(da, "blue");
  // The same texts numbered apart in the second alphabet.
  uint32_t b_green = db->add(db, "green"), b_red = db->add(db, "red");
  ASSERT_NE(red, b_red);
  held x(new_fso_from_alphs(1, &da, 1)), y(new_fso_from_alphs(1, &db, 1));
  ASSERT_TRUE(x.f && y.f);
  uint32_t red_blue[] = {red, blue, 100000001}, green[] = {b_green, 100000001}, red_only[] = {b_red, 100000001};
  add_path_fso(x, 0, red_blue, 1);
  add_path_fso(y, 0, red_only, 2);
  add_path_fso(y, 0, green, 3);
  held u(read_bytes(recipe(x, y, 1, 100000000, 0)));
  ASSERT_TRUE(u.f);
  std::map<std::string, uint32_t> words;
  words_by_text(u, 0, "", 3, words);
  // red is one transition of both operands, so the pair after it ends "red" with the second's value.
  EXPECT_EQ(words, (std::map<std::string, uint32_t>{{"red", 2}, {"red blue", 1}, {"green", 3}}));
  EXPECT_EQ(u->getAlph(u, 0)->find(u->getAlph(u, 0), "green", nullptr) != 100000000u, true);
  std::vector<uint8_t> back = written(u);
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.back(), 0u);
  EXPECT_TRUE(errors.empty());
  release_alph_o(da, 0);
  release_alph_o(db, 0);
}

TEST(LazyUnion, MalformedRecipesGiveNone) {
  capture_errors errors;
  held x(build(kByte, nfa{}.add(0, 'a', 1).value(1, 3)));
  held y(build(kByte, nfa{}.add(0, 'b', 1).value(1, 7)));
  std::vector<uint8_t> whole = recipe(x, y, 1, 0, 1);
  // Cut anywhere before the unify byte.
  for (size_t cut = 4; cut + 1 < whole.size(); cut += 4) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
    EXPECT_EQ(read_bytes(part), nullptr) << cut;
  }
  // Operands of two dimensions.
  const format_row two = {"tr_l143", FSO_TR_L143, 2};
  held z(build(two, nfa{}.add(0, 'a', 1).value(1, 1)));
  EXPECT_EQ(read_bytes(recipe(x, z, 1, 0, 1)), nullptr);
  EXPECT_EQ(new_dyn_union_fso(x, z, 1), nullptr);
}

}  // namespace

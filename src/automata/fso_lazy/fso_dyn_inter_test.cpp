/*
 * Each test writes two operands and a band map as a stored recipe, reads that back as a lazy
 * object, then expands it through its iterators or stateType. The object holds its own operands,
 * read from the bytes, so props such as default symbols or trash states must be set before the
 * recipe is written. State numbers in the expected values are numbers of discovery from pair (0,
 * 0), so they pin the order in which an expansion tries its moves as well as the resulting
 * product. Error capture is set up first in each test because walking a one-band output by handle
 * raises a warning.
 */
#include "automata/fso_lazy/fso_dyn_inter.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "automata/fso_lazy/fso_lazy_output.h"
#include "automata/fso_lazy/fso_lazy_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_band_match.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_registry.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "test_support.h"

using namespace chain_test;
using namespace lazy_test;

namespace {

const format_row kByte = {"at_l13", FSO_AT_L13};
// Words are enumerated over these letters only; the symbols 'e', 'f' and '?' that the tests use
// for epsilon and default are kept out.
const std::vector<uint32_t> kLetters = {'a', 'b', 'c', 'd'};

// The malformed cases fill this by position, so the order reset, bound, unify, d, e, map has to
// stay.
struct recipe_args {
  uint32_t reset = LAZY_RESET_FULL, bound = 0, unify = 1, d = 0, e = 0;
  // One output band showing band 0 of operand 0, then the terminator.
  std::vector<uint32_t> map = {0, 0, 100000001};
};

// The recipe of the lazy intersection of a and b.
std::vector<uint8_t> recipe(fsobject* a, fsobject* b, const recipe_args& r = {}) {
  FILE* f = tmpfile();
  write_uint32_stream(f, FSO_LAZY_INTERSECTION);
  a->write(a, f);
  b->write(b, f);
  // The count is the size of the vector as given, terminator included: 3 for the default map.
  // Nothing is checked here, so a test can store a map that is too short, of even length or
  // unterminated.
  for (uint32_t w : {r.reset, r.bound, r.unify, r.d, r.e, (uint32_t)r.map.size()}) write_uint32_stream(f, w);
  for (uint32_t w : r.map) write_uint32_stream(f, w);
  std::vector<uint8_t> bytes = stream_contents(f);
  fclose(f);
  return bytes;
}

// The count is taken from the output because the lazy object's own nb_states stays at 100000000
// whatever has been computed.
uint32_t lazy_output_states(fsobject* lazy) { return lazy_output(lazy)->nb_states; }

// The operands built here are let go on return; the result depends only on the copies it read, and
// the caller has to hold it.
fsobject* lazy_of(const nfa& a, const nfa& b, const recipe_args& r = {}) {
  held x(build(kByte, a)), y(build(kByte, b));
  return read_bytes(recipe(x, y, r));
}

// Every word both accept, with the first's values.
std::map<std::string, std::set<uint32_t>> brute_intersection(const nfa& a, const nfa& b, uint32_t length) {
  // Only the first operand's values are kept, as both_terminal does: if a gives "ab" the value 4
  // and b gives it 9, the expected set is {4}.
  auto la = language(a, kLetters, length), lb = language(b, kLetters, length);
  std::map<std::string, std::set<uint32_t>> out;
  for (auto& [w, v] : la)
    if (lb.count(w)) out[w] = v;
  return out;
}

// Three independent checks of one walk: state by state against the eager product, word by word
// against enumeration, and in one batch against external tools.
TEST(LazyInter, RandomPairsMatchTheEagerProductAndTheBruteForceIntersection) {
  capture_errors errors;
  std::mt19937 rng(111);
  std::vector<std::pair<nfa, nfa>> inputs;
  std::vector<nfa> ours;
  for (int i = 0; i < 300; i++) {
    nfa a = random_nfa(rng, false), b = random_nfa(rng, false);  // epsilon 'e' on both sides
    held lazy(lazy_of(a, b));
    ASSERT_TRUE(lazy.f) << i;
    nfa got = walk(lazy);
    // The eager twin numbers pairs in the same order.
    held x(build(kByte, a)), y(build(kByte, b));
    alph_o* alph = x->getAlph(x, 0);
    held eager(new_fso_from_alphs(1, &alph, 1));
    // The same choice as the recipe's default map, operand 0 and band 0, so that both products
    // show the same labels.
    fso_projection shows = {0, 0};
    trace_inter_match_1_fso(eager, x, y, 0, 0, &shows, nullptr, nullptr);
    nfa want = read_back(eager);
    EXPECT_EQ(got.states, want.states) << i;
    EXPECT_EQ(got.arcs, want.arcs) << i;
    EXPECT_EQ(got.values, want.values) << i;
    ASSERT_EQ(got.eps, (uint32_t)'e');
    auto brute = brute_intersection(a, b, 5), lang = language(got, kLetters, 5);
    // Equal sizes here and the lookup of each brute-force word below together prove that the two
    // word sets are the same.
    ASSERT_EQ(lang.size(), brute.size()) << i;
    for (auto& [w, v] : brute) {
      ASSERT_TRUE(lang.count(w)) << i << " " << w;
      if (values_unambiguous(a, kLetters)) {
        EXPECT_EQ(lang[w], v) << i << " " << w;
      }
    }
    EXPECT_EQ(lazy->nb_states, QB_ABSENT);
    inputs.push_back({a, b});
    ours.push_back(engine_dfa(got));
  }
  // The skip comes after the loop, so a machine without the tools still runs the checks above and
  // loses only the external comparison.
  if (!have_fst_tools()) GTEST_SKIP() << "OpenFst's command line tools are not installed";
  EXPECT_TRUE(fst_agrees("intersect", inputs, ours));
}

TEST(LazyInter, MovesOfEitherOperandAlone) {
  capture_errors errors;
  // A final first operand without transitions; the second reaches a final by epsilon.
  nfa b = nfa{}.add(0, 'e', 1).value(1, 9);
  b.eps = 'e';
  nfa final_only = nfa{}.value(0, 4);
  final_only.eps = 'e';
  // From (0, 0) the first operand has no transition, so first_moves never looks at the second and
  // remembers no epsilon position. second_alone must then scan from the second's first transition;
  // it finds 'e' and makes (0, 1), state 1, with the first's value 4.
  held lone(lazy_of(final_only, b));
  nfa r = walk(lone);
  EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'e', 1}}));
  EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{1, 4}}));
  EXPECT_EQ(language(r, kLetters, 2), (std::map<std::string, std::set<uint32_t>>{{"", {4}}}));

  // An epsilon move of the first shows the second's epsilon symbol on the second's band.
  nfa a = nfa{}.add(0, 'e', 1).add(1, 'a', 2).value(2, 3);
  a.eps = 'e';
  nfa c = nfa{}.add(0, 'a', 1).value(1, 1);
  // A different epsilon symbol from the first's, so that a label tells which operand's symbol was
  // projected.
  c.eps = 'f';
  held x(build(kByte, a)), y(build(kByte, c));
  recipe_args two;
  // Output band 0 shows the first operand and band 1 the second.
  two.map = {0, 0, 1, 0, 100000001};
  held both(read_bytes(recipe(x, y, two)));
  ASSERT_TRUE(both.f);
  EXPECT_EQ(both->spaceDim(both), 2u);
  fso_iter* it = both->getTransX(both);
  uint32_t labels[2];
  std::vector<std::vector<uint32_t>> seen;
  // Ascending order matters: state 1 is known only once state 0 is expanded, and state 2 once
  // state 1 is. An unknown state would simply give no transitions.
  for (uint32_t s = 0; s < 3; s++)
    for (fso_iter* t = both->firstTransX(both, it, s); t; t = both->nextTransX(both, t)) {
      both->labelsX(both, labels, t);
      seen.push_back({s, labels[0], labels[1], both->arrStateX(both, t)});
    }
  both->freeTransX(both, it);
  // In (0, 0) the first's 'e' moves it alone to (1, 0), and band 1 shows 'f' although the second
  // has no such transition. In (1, 0) the two 'a' labels match and lead to (2, 1), state 2.
  EXPECT_EQ(seen, (std::vector<std::vector<uint32_t>>{{0, 'e', 'f', 1}, {1, 'a', 'a', 2}}));
  EXPECT_EQ(both->stateType(both, 2), 3u);
  for (size_t i = 0; i < errors.size(); i++) EXPECT_EQ(errors[i].first, (uint32_t)ERR_WARNING) << errors[i].second;
}

// A one-band automaton of the transitions, with default '?' when given and the trash state.
nfa with_defaults(std::vector<nfa::arc> arcs, std::map<uint32_t, uint32_t> values, bool dflt, uint32_t trash = ABSENT) {
  nfa a;
  // Transitions are added in the order given, which the expected state numbers depend on.
  for (auto& t : arcs) a.add(t.from, t.label, t.to);
  for (auto& [s, v] : values) a.value(s, v);
  if (dflt) a.dflt = '?';
  a.trash = trash;
  return a;
}

TEST(LazyInter, DefaultTransitionsStandForWhatTheOtherSideLists) {
  capture_errors errors;
  // In the first case '?' comes first but is only remembered, so the match on 'a' makes (2, 1),
  // state 1, with value 6. Then first_default passes over 'a', which the first lists, and takes
  // '?' for 'b': (1, 2), state 2, value 5.
  struct {
    const char* what;
    nfa a, b;
    std::vector<nfa::arc> arcs;  // of state 0
    std::map<uint32_t, uint32_t> values;
  } cases[] = {
      // The first's default takes b, which the first does not list; a is matched as it is.
      {"first", with_defaults({{0, '?', 1}, {0, 'a', 2}}, {{1, 5}, {2, 6}}, true),
       with_defaults({{0, 'a', 1}, {0, 'b', 2}}, {{1, 1}, {2, 1}}, false), {{0, 'a', 1}, {0, 'b', 2}},
       {{1, 6}, {2, 5}}},
      // The second's default takes b, which the first lists alone.
      {"second", with_defaults({{0, 'b', 1}, {0, 'a', 2}}, {{1, 5}, {2, 6}}, false),
       with_defaults({{0, '?', 1}, {0, 'a', 2}}, {{1, 1}, {2, 1}}, true), {{0, 'a', 1}, {0, 'b', 2}},
       {{1, 6}, {2, 5}}},
  };
  for (auto& c : cases) {
    held lazy(lazy_of(c.a, c.b));
    ASSERT_TRUE(lazy.f) << c.what;
    nfa r = walk(lazy);
    std::vector<nfa::arc> zero;
    for (auto& t : r.arcs)
      if (t.from == 0) zero.push_back(t);
    // In the second case 'b' meets only the second's '?', which is remembered, and 'a' makes (2,
    // 2) as state 1. second_default then takes '?' for 'b' and makes (1, 1) as state 2, again
    // after the exact match.
    EXPECT_EQ(zero, c.arcs) << c.what;
    EXPECT_EQ(r.values, c.values) << c.what;
  }
}

TEST(LazyInter, SecondsDefaultLooksUpItsMatchedBand) {
  capture_errors errors;
  held x(build(kByte, nfa{}.add(0, 'x', 1).value(1, 1)));
  // The second lists x on band 0 only; its default '?' is on band 1, the matched one.
  alph_o* letters[2] = {x->getAlph(x, 0), x->getAlph(x, 0)};
  held y(new_fso_from_alphs(2, letters, 1));
  ASSERT_TRUE(y.f);
  for (int i = 0; i < 3; i++) y->addState(y);
  // The symbol 'x' stands on band 0 alone. Looking it up there would count it as listed and leave
  // the default unused, giving no transition at all.
  uint32_t listed[2] = {'x', 'z'}, dflt[2] = {'w', '?'};
  y->addTrans(y, 0, listed, 1);
  y->addTrans(y, 0, dflt, 2);
  y->setStateType(y, 2, 7);
  fso_props* p = y->props(y);
  // The default symbols are consulted only when a default band is set, so both fields are needed,
  // and both before the recipe is written.
  p->default_band = 1;
  p->defaults[1] = '?';
  recipe_args r;
  r.e = 1;
  r.map = {0, 0, 1, 1, 100000001};
  held lazy(read_bytes(recipe(x, y, r)));
  ASSERT_TRUE(lazy.f);
  fso_iter* it = lazy->getTransX(lazy);
  std::vector<std::vector<uint32_t>> seen;
  uint32_t labels[2];
  for (fso_iter* t = lazy->firstTransX(lazy, it, 0); t; t = lazy->nextTransX(lazy, t)) {
    lazy->labelsX(lazy, labels, t);
    seen.push_back({labels[0], labels[1], lazy->arrStateX(lazy, t)});
  }
  lazy->freeTransX(lazy, it);
  // x pairs with the default, which shows x on the matched band.
  EXPECT_EQ(seen, (std::vector<std::vector<uint32_t>>{{'x', 'x', 1}}));
  // The pair is (1, 2); both states are terminal, and the first's 1 wins over the second's 7.
  EXPECT_EQ(lazy->stateType(lazy, 1), 1u);
}

TEST(LazyInter, TerminalPairsOfSubsequentialOperandsLeadToTheFinalState) {
  capture_errors errors;
  const fso_format* wide = find_fso_format(FSO_MUL_L4);
  ASSERT_TRUE(wide && wide->new_empty_dim);
  // A transducer a:X whose final state outputs P, against the word a.
  held x(wide->new_empty_dim(16, 2));
  ASSERT_TRUE(x.f);
  x->addState(x);
  x->addState(x);
  uint32_t aX[2] = {'a', 'X'};
  x->addTrans(x, 0, aX, 1);
  // The state must be terminal as well as have a final output: the move to the final state is
  // added only for pairs terminal on both sides.
  x->setStateType(x, 1, 1);
  x->addRho(x, 1, 1, 'P');
  // A nonzero global_p in either operand is what switches the product to final outputs.
  x->props(x)->global_p = 1;
  held y(build(kByte, nfa{}.add(0, 'a', 1).value(1, 3)));
  recipe_args r;
  r.map = {0, 1, 100000001};
  held lazy(read_bytes(recipe(x, y, r)));
  ASSERT_TRUE(lazy.f);
  nfa got = walk(lazy);
  // The match on 'a' shows band 1 of the first, 'X'. Expanding (1, 1) adds 'P' to the final state,
  // interned as the pair of both state counts, (2, 2), and numbered 2. State 1 itself gets no
  // value.
  EXPECT_EQ(got.arcs, (std::vector<nfa::arc>{{0, 'X', 1}, {1, 'P', 2}}));
  EXPECT_EQ(got.values, (std::map<uint32_t, uint32_t>{{2, 5}}));
}

TEST(LazyInter, TrashPairOnlyWithATrashState) {
  capture_errors errors;
  nfa b = with_defaults({{0, 'a', 1}, {0, 'b', 2}}, {{1, 1}}, false);
  // Without trash states state 1 is an ordinary pair.
  held plain(lazy_of(with_defaults({{0, '?', 1}, {0, 'a', 1}}, {{1, 5}}, true), b));
  ASSERT_TRUE(plain.f);
  // Asking for state 0 starts the object, which is when a trash pair would be made.
  EXPECT_EQ(plain->stateType(plain, 0), 0u);
  nfa r = walk(plain);
  EXPECT_EQ(plain->props(plain)->trash_state, QB_ABSENT);
  EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'a', 1}, {0, 'b', 2}}));
  // With the first's trash state 3, every arrival at it goes to the trash pair 1, which has no transitions.
  held trash(lazy_of(with_defaults({{0, '?', 3}, {0, 'a', 1}, {1, 'a', 3}}, {{1, 5}}, true, 3), b));
  ASSERT_TRUE(trash.f);
  r = walk(trash);
  // The trash pair is interned right after (0, 0), before any expansion, so its number is 1 and
  // the match on 'a' becomes state 2.
  EXPECT_EQ(trash->props(trash)->trash_state, 1u);
  EXPECT_EQ(trash->props(trash)->default_band, 0u);
  EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'a', 2}, {0, 'b', 1}}));
  EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{2, 5}}));
}

TEST(LazyInter, ResetPolicyDecidesWhatIsKept) {
  capture_errors errors;
  nfa chain;
  for (uint32_t s = 0; s < 12; s++) chain.add(s, 'a', s + 1);
  chain.value(12, 1);
  struct {
    // The number of output states before the reset, and the number expected after it. With bound
    // 10, policy 2 keeps 10 states and drops 11.
    uint32_t reset, bound, walked, kept;
  } cases[] = {{1, 0, 5, 0}, {2, 10, 10, 10}, {2, 10, 11, 0}, {3, 0, 13, 13}, {8, 0, 5, 0}};
  for (const auto& c : cases) {
    recipe_args r;
    r.reset = c.reset, r.bound = c.bound;
    held lazy(lazy_of(chain, chain, r));
    fso_iter* it = lazy->getTransX(lazy);
    uint32_t s = 0;
    // Pairs run (0, 0), (1, 1) and so on, and each step discovers one more. Four steps after the
    // start give 5 states, the last of them known but not expanded.
    for (uint32_t i = 0; i + 1 < c.walked; i++) s = lazy->arrStateX(lazy, lazy->firstTransX(lazy, it, s));
    lazy->freeTransX(lazy, it);
    EXPECT_EQ(lazy_output_states(lazy), c.walked) << c.reset;
    lazy->resetDyn(lazy);
    EXPECT_EQ(lazy_output_states(lazy), c.kept) << c.reset << "/" << c.walked;
    EXPECT_EQ(lazy->nb_states, QB_ABSENT);
  }
}

// The intersection claims determinism only when both operands are known
// deterministic, and band-0 subsequentiality no further than that. The
// operands are multi-band ones, whose stored form keeps the flag.
TEST(LazyInter, DeterministicOnlyWhenBothOperandsAre) {
  capture_errors errors;
  // A product of a nondeterministic and a deterministic operand is expected to be unknown, not
  // nondeterministic, since the branching transitions may find no match.
  const format_row kept = {"mul_l4", FSO_MUL_L4};
  const struct {
    uint8_t first, second, want;
  } rows[] = {
      {FSO_YES, FSO_YES, FSO_YES},         {FSO_YES, FSO_UNKNOWN, FSO_UNKNOWN}, {FSO_UNKNOWN, FSO_YES, FSO_UNKNOWN},
      {FSO_UNKNOWN, FSO_UNKNOWN, FSO_UNKNOWN}, {FSO_NO, FSO_YES, FSO_UNKNOWN},  {FSO_YES, FSO_NO, FSO_UNKNOWN},
  };
  for (const auto& r : rows) {
    held x(build(kept, nfa{}.add(0, 'a', 1).value(1, 1)));
    held y(build(kept, nfa{}.add(0, 'a', 1).value(1, 2)));
    x->props(x)->deterministic = r.first;
    y->props(y)->deterministic = r.second;
    held lazy(read_bytes(recipe(x, y)));
    ASSERT_TRUE(lazy.f);
    fso_props* p = lazy->props(lazy);
    uint8_t subsequential = p->dimension == 1 ? r.want : (uint8_t)FSO_UNKNOWN;
    EXPECT_EQ(p->deterministic, r.want) << (int)r.first << "," << (int)r.second;
    EXPECT_EQ(p->subsequential[0], subsequential) << (int)r.first << "," << (int)r.second;
    // A reset makes the output again: the flags stay what the operands allow.
    lazy->resetDyn(lazy);
    // The props are fetched again because the reset clears the output and sets its flags anew from
    // the operands.
    p = lazy->props(lazy);
    EXPECT_EQ(p->deterministic, r.want);
    EXPECT_EQ(p->subsequential[0], subsequential);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LazyInter, WritesItsRecipeBack) {
  capture_errors errors;
  held x(build(kByte, nfa{}.add(0, 'a', 1).value(1, 1)));
  held y(build(kByte, nfa{}.add(0, 'a', 1).value(1, 2)));
  // Two byte automata have two alphabet objects: unify 0 leaves them apart and is written back.
  for (uint32_t unify : {0u, 1u}) {
    recipe_args r;
    r.unify = unify, r.reset = 2, r.bound = 7;
    // The bands are swapped against the default, so a map written back in another order would
    // show.
    r.map = {1, 0, 0, 0, 100000001};
    std::vector<uint8_t> bytes = recipe(x, y, r);
    held lazy(read_bytes(bytes));
    ASSERT_TRUE(lazy.f);
    // Starts the object before it is written: computed states must leave no trace in the stored
    // form.
    EXPECT_EQ(lazy->stateType(lazy, 0), 0u);
    EXPECT_EQ(written(lazy), bytes) << unify;
  }
}

TEST(LazyInter, MalformedRecipesGiveNone) {
  capture_errors errors;
  held x(build(kByte, nfa{}.add(0, 'a', 1).value(1, 1)));
  held y(build(kByte, nfa{}.add(0, 'a', 1).value(1, 2)));
  std::vector<uint8_t> whole = recipe(x, y);
  // The uncut form has to be readable, or the failures below would prove nothing.
  ASSERT_TRUE(held(read_bytes(whole)).f);
  // Cuts fall on word boundaries, from the type code alone up to everything but the last word.
  for (size_t cut = 4; cut < whole.size(); cut += 4) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
    EXPECT_EQ(read_bytes(part), nullptr) << cut;
  }
  struct {
    const char* what;
    recipe_args r;
  } bad[] = {
      {"d past the first's bands", {1, 0, 1, 1, 0, {0, 0, 100000001}}},
      {"e past the second's bands", {1, 0, 1, 0, 3, {0, 0, 100000001}}},
      {"no output band", {1, 0, 1, 0, 0, {100000001}}},
      {"even count", {1, 0, 1, 0, 0, {0, 0}}},
      {"no terminator", {1, 0, 1, 0, 0, {0, 0, 7}}},
      {"operand 2", {1, 0, 1, 0, 0, {2, 0, 100000001}}},
      {"band past the operand's", {1, 0, 1, 0, 0, {1, 1, 100000001}}},
  };
  for (const auto& b : bad) EXPECT_EQ(read_bytes(recipe(x, y, b.r)), nullptr) << b.what;
  // A band-map count far past the stream, an operand of unknown code.
  std::vector<uint8_t> huge(whole.begin(), whole.end() - 16);
  // The 16 bytes taken off are the count 3 and its three map words; the new count has only two
  // words behind it.
  std::vector<uint8_t> count = le_words({0x40000000u, 0, 0});
  huge.insert(huge.end(), count.begin(), count.end());
  EXPECT_EQ(read_bytes(huge), nullptr);
  EXPECT_EQ(read_bytes(le_words({FSO_LAZY_INTERSECTION, 999999})), nullptr);
}

// Run alone in a fresh process by the test below: the deprecation flags are process-wide.
TEST(LazyInterFreshProcess, DISABLED_HandleWarningOnceForTwoObjects) {
  capture_errors errors;
  nfa a = nfa{}.add(0, 'a', 1).value(1, 1);
  held one(lazy_of(a, a)), two(lazy_of(a, a));
  ASSERT_TRUE(one.f && two.f);
  EXPECT_EQ(walk(one).arcs.size(), 1u);
  EXPECT_EQ(walk(two).arcs.size(), 1u);
  size_t warnings = 0;
  for (size_t i = 0; i < errors.size(); i++)
    if (errors[i].first == ERR_WARNING && errors[i].second.find("function FSO_firstTrans at qbfs.fsobject.fsobject_dyn_inter:") != std::string::npos)
      warnings++;
  // Both objects walk by handle, yet the warning for FSO_firstTrans from this caller is expected
  // once, not once per object.
  EXPECT_EQ(warnings, 1u);
}

TEST(LazyInter, HandleWarningOncePerProcessForTwoObjects) {
  // Earlier tests in this process may already have used up the single warning, so the count holds
  // only in a new one.
  EXPECT_EQ(run_in_fresh_process("LazyInterFreshProcess.*"), 0);
}

}  // namespace

#include "automata/fsobject/fso_bimachine.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "counting_hooks.h"
#include "automata/fsobject/fso_lookup_test_util.h"
#include "test_support.h"

using namespace lookup_test;

namespace {

// A transducer written as transitions (from, input, output, to) and state types.
struct tdc {
  uint32_t states = 1;
  struct arc {
    uint32_t from, in, out, to;
  };
  std::vector<arc> arcs;
  std::map<uint32_t, uint32_t> types;
  tdc& add(uint32_t from, uint32_t in, uint32_t out, uint32_t to) {
    arcs.push_back({from, in, out, to});
    states = std::max(states, std::max(from, to) + 1);
    return *this;
  }
  tdc& type(uint32_t s, uint32_t t) {
    types[s] = t;
    states = std::max(states, s + 1);
    return *this;
  }
};

// Letters in, integers out (a tr_l143).
fsobject* build(alphabets& alphs, const tdc& d) {
  std::vector<move> moves;
  for (const auto& a : d.arcs) moves.push_back({a.from, {a.in, a.out}, a.to});
  fsobject* f = editable_fso({alphs.letters(), alphs.integers()}, d.states, moves);
  for (const auto& [s, t] : d.types) f->setStateType(f, s, t);
  return f;
}

// Every output of the input over paths from 0 to a terminal state.
std::set<std::vector<uint32_t>> outputs(const tdc& d, const std::vector<uint32_t>& in) {
  std::set<std::vector<uint32_t>> found;
  std::vector<uint32_t> out;
  auto go = [&](auto& self, uint32_t s, size_t i) -> void {
    if (i == in.size()) {
      if (d.types.count(s) && d.types.at(s)) found.insert(out);
      return;
    }
    for (const auto& a : d.arcs)
      if (a.from == s && a.in == in[i]) {
        out.push_back(a.out);
        self(self, a.to, i + 1);
        out.pop_back();
      }
  };
  go(go, 0, 0);
  return found;
}

// True when two paths from 0 to terminal states spell one input and differ
// in what apart says of their transitions (any word, however long): a walk
// over pairs of states, flagged once the paths' transitions have differed.
template <typename Apart>
bool two_paths(const tdc& d, Apart apart) {
  auto terminal = [&](uint32_t s) { return d.types.count(s) && d.types.at(s); };
  std::set<std::tuple<uint32_t, uint32_t, bool>> seen = {{0, 0, false}};
  std::vector<std::tuple<uint32_t, uint32_t, bool>> todo(seen.begin(), seen.end());
  while (!todo.empty()) {
    auto [p, q, differs] = todo.back();
    todo.pop_back();
    if (differs && terminal(p) && terminal(q)) return true;
    for (const auto& x : d.arcs)
      for (const auto& y : d.arcs)
        if (x.from == p && y.from == q && x.in == y.in) {
          std::tuple<uint32_t, uint32_t, bool> next = {x.to, y.to, differs || apart(x, y)};
          if (seen.insert(next).second) todo.push_back(next);
        }
  }
  return false;
}

// The first transition of f from s labelled label on band 0: (band-1 label, arrival).
std::optional<std::pair<uint32_t, uint32_t>> step(fsobject* f, uint32_t s, uint32_t label) {
  fso_iter* it = f->getTransX(f);
  std::optional<std::pair<uint32_t, uint32_t>> r;
  if (fso_iter* t = f->firstTransLetX(f, it, s, label, 0)) r = {{f->labelX(f, t, 1), f->arrStateX(f, t)}};
  f->freeTransX(f, it);
  return r;
}

// Runs the bimachine: E from the end gives each position's context name, T
// reads the names from the start and writes the outputs. Absent when E
// rejects; {true, ...} when T lacks a transition.
struct run {
  bool accepted = false, t_missing = false;
  std::vector<uint32_t> names, out;
  uint32_t t_type = 0;
};
run apply(fso_pair* p, const std::vector<uint32_t>& in) {
  run r;
  uint32_t s = 0;
  r.names.resize(in.size());
  for (size_t i = in.size(); i-- > 0;) {
    auto t = step(p->first, s, in[i]);
    if (!t) return r;
    r.names[i] = t->first;
    s = t->second;
  }
  if (p->first->stateType(p->first, s) != 5) return r;
  r.accepted = true;
  s = 0;
  for (uint32_t name : r.names) {
    auto t = step(p->second, s, name);
    if (!t) {
      r.t_missing = true;
      return r;
    }
    r.out.push_back(t->first);
    s = t->second;
  }
  r.t_type = p->second->stateType(p->second, s);
  return r;
}

// Every word over letters of length up to n.
std::vector<std::vector<uint32_t>> words(const std::vector<uint32_t>& letters, size_t n) {
  std::vector<std::vector<uint32_t>> all = {{}};
  for (size_t i = 0; i < all.size(); i++)
    if (all[i].size() < n)
      for (uint32_t c : letters) {
        all.push_back(all[i]);
        all.back().push_back(c);
      }
  return all;
}

TEST(Bimachine, SingleTerminalStateAndTheAmbiguityFixture) {
  capture_errors errors;
  alphabets alphs;
  {
    {
      fsobject* a = build(alphs, tdc{}.type(0, 7));
      fso_pair* p = bimachine_fso(a);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->refcount, 0u);
      EXPECT_EQ(p->owner, 0);
      EXPECT_EQ(p->first->nb_states, 1u);
      EXPECT_EQ(p->first->stateType(p->first, 0), 5u);
      EXPECT_EQ(p->second->nb_states, 1u);
      EXPECT_EQ(p->second->stateType(p->second, 0), 7u);
      EXPECT_EQ(p->second->spaceDim(p->second), 2u);
      free_fso_pair(p, 0);
      release(a);
    }
  }
  EXPECT_TRUE(errors.empty());
  // Two ways to read 'a', both writing 5 and both ending: one function, two
  // candidates for one context name; the first one stays in T.
  fsobject* a = build(alphs, tdc{}.add(0, 'a', 5, 1).add(0, 'a', 5, 2).type(1, 3).type(2, 3));
  fso_pair* p = bimachine_fso(a);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("the grammar is abiguous")));
  run r = apply(p, {'a'});
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.out, std::vector<uint32_t>{5});
  EXPECT_EQ(r.t_type, 3u);
  EXPECT_EQ(p->second->nb_transitions, 1u);
  free_fso_pair(p, 0);
  release(a);
}

TEST(Bimachine, OneBandSourceIsRefused) {
  capture_errors errors;
  fsobject* one_band = editable_fso({new_alph_o_ascii('0')}, 2, {{0, {'a'}, 1}});
  EXPECT_EQ(bimachine_fso(one_band), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  release(one_band);
}

// Transducers that are not functions get the report and a bimachine that
// writes the first candidate at each position; a dead second branch is no
// ambiguity at all.
TEST(Bimachine, NonFunctionalTransducersAreReportedAndKeepTheFirstCandidate) {
  alphabets alphs;
  typedef std::vector<uint32_t> word;
  struct {
    const char* name;
    tdc d;
    size_t reports;
    std::vector<std::pair<word, std::optional<word>>> runs;  // absent: rejected
  } rows[] = {
      {"paths part at the first letter, both end",
       tdc{}.add(0, 'a', 1, 1).add(0, 'a', 2, 2).add(1, 'b', 3, 3).add(2, 'b', 3, 3).type(3, 1),
       1,
       {{{'a', 'b'}, word{1, 3}}, {{'a'}, std::nullopt}, {{'a', 'b', 'b'}, std::nullopt}}},
      {"all ones or all twos",
       tdc{}.add(0, 'a', 1, 1).add(1, 'a', 1, 1).add(0, 'a', 2, 2).add(2, 'a', 2, 2).type(0, 1).type(1, 1).type(2, 1),
       2,
       {{{}, word{}}, {{'a'}, word{1}}, {{'a', 'a'}, word{1, 1}}, {{'a', 'a', 'a'}, word{1, 1, 1}}}},
      // Both outputs enter one state: the arrivals merge into one member,
      // the second output is still a second way out.
      {"two outputs into one state",
       tdc{}.add(0, 'a', 1, 1).add(0, 'a', 2, 1).add(1, 'b', 3, 0).type(1, 4),
       1,
       {{{'a'}, word{1}}, {{'a', 'b', 'a'}, word{1, 3, 1}}, {{'b'}, std::nullopt}}},
      {"dead second branch",
       tdc{}.add(0, 'a', 1, 1).add(0, 'a', 2, 2).add(1, 'b', 3, 3).add(2, 'c', 3, 4).type(3, 1),
       0,
       {{{'a', 'b'}, word{1, 3}}, {{'a', 'c'}, std::nullopt}}},
  };
  for (const auto& row : rows) {
    capture_errors errors;
    fsobject* a = build(alphs, row.d);
    fso_pair* p = bimachine_fso(a);
    ASSERT_NE(p, nullptr) << row.name;
    EXPECT_EQ(errors.size(), row.reports) << row.name;
    for (size_t i = 0; i < errors.size(); i++)
      EXPECT_EQ(errors[i], std::make_pair(0u, std::string("the grammar is abiguous"))) << row.name;
    for (const auto& [in, want] : row.runs) {
      run r = apply(p, in);
      EXPECT_EQ(r.accepted, want.has_value()) << row.name;
      if (want) {
        EXPECT_FALSE(r.t_missing) << row.name;
        EXPECT_EQ(r.out, *want) << row.name;
      }
    }
    free_fso_pair(p, 0);
    release(a);
  }
}

// Random transducers: an unambiguous one (one path per word) gives no report;
// one that is not a function is reported; on every word of length up to 6
// over {a, b}, E accepts exactly the transducer's inputs, and T writes the
// output of every functional one, reported or not.
TEST(Bimachine, RandomTransducersMatchTheirOutputs) {
  std::mt19937 rng(44);
  size_t unambiguous = 0, nondeterministic = 0, nonfunctional = 0, ambiguous_function = 0;
  alphabets alphs;
  auto all = words({'a', 'b'}, 6);
  for (int round = 0; round < 400; round++) {
    tdc d;
    uint32_t n = 2 + rng() % 4;
    d.states = n;
    bool nondet = false;
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (uint32_t k = 0, m = n + rng() % (2 * n); k < m; k++) {
      uint32_t from = rng() % n, in = 'a' + rng() % 2, to = rng() % n;
      nondet = !seen.insert({from, in}).second || nondet;
      // One round in four writes by the input letter alone: a function
      // however ambiguous.
      d.add(from, in, round % 4 ? 1 + (in + to) % 3 * (rng() % 4 == 0 ? 2 : 1) : in, to);
    }
    for (uint32_t s = 0; s < n; s++)
      if (rng() % 3 == 0) d.type(s, 1 + s);
    // Identical transitions are one transition in the automaton.
    bool function = !two_paths(d, [](const tdc::arc& x, const tdc::arc& y) { return x.out != y.out; });
    bool one_path = !two_paths(d, [](const tdc::arc& x, const tdc::arc& y) { return x.to != y.to || x.out != y.out; });
    capture_errors errors;
    fsobject* a = build(alphs, d);
    fso_pair* p = bimachine_fso(a);
    ASSERT_NE(p, nullptr) << round;
    if (one_path) {
      EXPECT_TRUE(errors.empty()) << round;
    }
    if (!function) {
      EXPECT_FALSE(errors.empty()) << round;
    }
    for (const auto& w : all) {
      auto want = outputs(d, w);
      run r = apply(p, w);
      ASSERT_EQ(r.accepted, !want.empty()) << round;
      if (!r.accepted) continue;
      ASSERT_FALSE(r.t_missing) << round;
      // Where the outputs differ, T takes the first candidate position by
      // position: a mix of the paths' outputs, not always one of them.
      if (function) {
        ASSERT_EQ(r.out, *want.begin()) << round;
      } else {
        ASSERT_EQ(r.out.size(), w.size()) << round;
      }
    }
    unambiguous += one_path;
    nondeterministic += one_path && nondet;
    nonfunctional += !function;
    ambiguous_function += function && !one_path;
    free_fso_pair(p, 0);
    release(a);
  }
  EXPECT_GT(unambiguous, 100u);
  EXPECT_GT(nondeterministic, 50u);
  EXPECT_GT(nonfunctional, 30u);
  EXPECT_GT(ambiguous_function, 10u);
}

// More context names than a byte holds, over a letters-to-letters
// transducer: 0 -a-> x_k for k = 1..300 on a chain x_300 -a-> ... -a-> x_0,
// so the word a^(k+1) has its own right context at its first letter, and the
// output there depends on k.
TEST(Bimachine, ContextNamesBeyondAByte) {
  capture_errors errors;
  alphabets alphs;
  const uint32_t n = 300;
  std::vector<move> moves;
  for (uint32_t k = 1; k <= n; k++) {
    moves.push_back({0, {'a', (uint32_t) "pqr"[k % 3]}, 1 + k});
    moves.push_back({1 + k, {'a', 'z'}, k});
  }
  fsobject* a = editable_fso({alphs.letters(), alphs.letters()}, n + 2, moves);
  a->setStateType(a, 1, 1);
  fso_pair* p = bimachine_fso(a);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(errors.empty());
  for (uint32_t k = 1; k <= n; k++) {
    const std::vector<uint32_t> in(k + 1, 'a');
    run r = apply(p, in);
    ASSERT_TRUE(r.accepted) << k;
    ASSERT_FALSE(r.t_missing) << k;
    std::vector<uint32_t> want(k + 1, 'z');
    want[0] = "pqr"[k % 3];
    ASSERT_EQ(r.out, want) << k;
  }
  free_fso_pair(p, 0);
  release(a);
}

TEST(Bimachine, LastReleaseGivesBackThePairAndItsHalves) {
  capture_errors errors;
  alphabets alphs;
  fsobject* a = build(alphs, tdc{}.add(0, 'a', 1, 1).add(1, 'b', 2, 0).add(0, 'c', 3, 2).type(1, 1).type(2, 4));
  // Warm the shared alphabets' lazily made parts outside the count.
  fso_pair* warm = bimachine_fso(a);
  free_fso_pair(warm, 0);
  {
    counting_hooks_scope hooks;
    fso_pair* p = bimachine_fso(a);
    ASSERT_NE(p, nullptr);
    p->refcount = 2;
    free_fso_pair(p, 5);  // another owner: nothing
    free_fso_pair(p, 0);  // drops to 1
    EXPECT_EQ(p->refcount, 1u);
    EXPECT_GT(counting_hooks::live, 0);
    free_fso_pair(p, 0);
    EXPECT_EQ(counting_hooks::live, 0);
    free_fso_pair(nullptr, 0);
  }
  // A builder that keeps E and T past the pair.
  fso_pair* p = bimachine_fso(a);
  fsobject *e = p->first, *t = p->second;
  e->refcount++;
  t->refcount++;
  free_fso_pair(p, 0);
  EXPECT_EQ(e->refcount, 1u);
  EXPECT_EQ(t->refcount, 1u);
  release(e);
  release(t);
  release(a);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

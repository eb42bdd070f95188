// Expansion of two-band networks: the replaced transition's output stays on
// the first inserted transition, the others carry the band's fill symbol.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "automata/fsobject/fso_lookup_test_util.h"
#include "automata/fsobject/fso_rtn_expand.h"
#include "test_support.h"

using namespace lookup_test;

namespace {

// The named automata, written as moves over two letter bands; states 0 to
// the highest one, the last state terminal.
struct named {
  std::map<std::string, std::vector<move>> automata;
};

uint32_t upper_is_name(const char* text, void*) { return text[0] >= 'A' && text[0] <= 'Z' && !text[1]; }

void fill_named(fsobject* sub, const char* text, fsobject*, void* user) {
  const std::vector<move>& moves = ((named*)user)->automata.at(text);
  uint32_t n = 0;
  for (const move& m : moves) n = std::max(n, std::max(m.from, m.to) + 1);
  sub->clearFSO(sub);
  for (uint32_t s = 0; s < n; s++) sub->addState(sub);
  for (const move& m : moves) sub->addTrans(sub, m.from, m.labels.data(), m.to);
  sub->setStateType(sub, n - 1, 1);
}

typedef std::set<std::pair<std::string, std::string>> pairs;

// Every (input, output) pair of paths of at most max transitions from 0 to a
// terminal state.
pairs pairs_of(fsobject* f, size_t max) {
  pairs found;
  auto go = [&](auto& self, uint32_t s, std::string in, std::string out) -> void {
    if (f->stateType(f, s)) found.insert({in, out});
    if (in.size() == max) return;
    fso_iter* it = f->getTransX(f);
    std::vector<std::pair<std::vector<uint32_t>, uint32_t>> next;
    for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t)) {
      std::vector<uint32_t> l(2);
      f->labelsX(f, l.data(), t);
      next.push_back({l, f->arrStateX(f, t)});
    }
    f->freeTransX(f, it);
    for (const auto& [l, a] : next) self(self, a, in + (char)l[0], out + (char)l[1]);
  };
  go(go, 0, "", "");
  return found;
}

// The words of a named automaton (each move's band-0 label), paths of at most max moves.
std::set<std::string> words_of(const std::vector<move>& moves, size_t max) {
  uint32_t last = 0;
  for (const move& m : moves) last = std::max(last, std::max(m.from, m.to));
  std::set<std::string> found;
  auto go = [&](auto& self, uint32_t s, std::string w) -> void {
    if (s == last) {
      found.insert(w);
      return;  // transitions leaving the terminal state are not inserted
    }
    if (w.size() == max) return;
    for (const move& m : moves)
      if (m.from == s) self(self, m.to, w + (char)m.labels[0]);
  };
  go(go, 0, "");
  return found;
}

TEST(RtnExpandBands, OutputOnTheFirstInsertedTransitionFillElsewhere) {
  capture_errors errors;
  alphabets alphs;
  named g;
  g.automata["N"] = {{0, {'p', 'u'}, 1}, {1, {'q', 'v'}, 2}};
  fsobject* in = editable_fso({alphs.letters(), alphs.letters()}, 3, {{0, {'N', 'x'}, 1}, {1, {'c', 'd'}, 2}});
  in->setStateType(in, 2, 1);
  fsobject* out = editable_fso({alphs.letters(), alphs.letters()}, 0, {});
  fsobject* sub = editable_fso({alphs.letters(), alphs.letters()}, 0, {});
  ASSERT_EQ(in->props(in)->epsilon[1], 100000000u);
  EXPECT_EQ(rtn_one_level_fso_buff(out, in, upper_is_name, fill_named, sub, &g), out);
  EXPECT_EQ(out->props(out)->epsilon[1], (uint32_t)'0');
  EXPECT_EQ(out->nb_states, 4u);
  EXPECT_EQ(pairs_of(out, 10), (pairs{{"pqc", "x0d"}}));
  EXPECT_TRUE(errors.empty());
  release(sub);
  release(out);
  release(in);
}

TEST(RtnExpandBands, ExpandedTransducerMapsAsSubstitution) {
  capture_errors errors;
  alphabets alphs;
  named g;
  // A: "ab" or "b", with a loop on 'a'; B: "c" or "dd".
  g.automata["A"] = {{0, {'a', 'u'}, 1}, {1, {'a', 'u'}, 1}, {1, {'b', 'u'}, 2}, {0, {'b', 'u'}, 2}};
  g.automata["B"] = {{0, {'c', 'u'}, 2}, {0, {'d', 'u'}, 1}, {1, {'d', 'u'}, 2}};
  // The network: A:x then (B:y | e:f), and a loop back on k:z.
  std::vector<move> net = {{0, {'A', 'x'}, 1}, {1, {'B', 'y'}, 2}, {1, {'e', 'f'}, 2}, {2, {'k', 'z'}, 0}};
  fsobject* in = editable_fso({alphs.letters(), alphs.letters()}, 3, net);
  in->setStateType(in, 2, 1);
  fsobject* out = editable_fso({alphs.letters(), alphs.letters()}, 0, {});
  fsobject* sub = editable_fso({alphs.letters(), alphs.letters()}, 0, {});
  rtn_one_level_fso_buff(out, in, upper_is_name, fill_named, sub, &g);
  const size_t max = 7;
  // Brute force: each network path, each name replaced by each of its words,
  // the output written once then "0" for the rest of the word.
  pairs want;
  auto go = [&](auto& self, uint32_t s, std::string i, std::string o) -> void {
    if (i.size() > max) return;
    if (s == 2) want.insert({i, o});
    for (const move& m : net) {
      if (m.from != s) continue;
      std::string name(1, (char)m.labels[0]);
      if (!g.automata.count(name)) {
        self(self, m.to, i + name, o + (char)m.labels[1]);
        continue;
      }
      for (const std::string& w : words_of(g.automata[name], max))
        self(self, m.to, i + w, o + (char)m.labels[1] + std::string(w.size() - 1, '0'));
    }
  };
  go(go, 0, "", "");
  EXPECT_EQ(pairs_of(out, max), want);
  EXPECT_GT(want.size(), 10u);
  EXPECT_TRUE(errors.empty());
  release(sub);
  release(out);
  release(in);
}

}  // namespace

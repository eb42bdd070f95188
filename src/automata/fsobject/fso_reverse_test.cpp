#include "automata/fsobject/fso_reverse.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "test_support.h"

using namespace chain_test;

namespace {

// The words up to max_length over letters that a accepts: sets of states
// through epsilon closures, each state reading its own transitions or, when
// it lists no such label, its defaults; the trash state accepts nothing and
// is dropped from every set.
std::set<std::string> accepted(const nfa& a, const std::vector<uint32_t>& letters, uint32_t max_length) {
  std::set<std::string> out;
  if (!a.states) return out;
  auto by = arcs_by_state(a);
  std::string word;
  auto walk = [&](auto& self, state_set s) -> void {
    s.erase(a.trash);
    if (s.empty()) return;
    if (!values_of(a, s).empty()) out.insert(word);
    if (word.size() == max_length) return;
    for (uint32_t c : letters) {
      word.push_back((char)c);
      self(self, step(a, by, s, c));
      word.pop_back();
    }
  };
  walk(walk, closure(a, by, {0}));
  return out;
}

bool accepts(const nfa& a, const std::string& word) {
  std::vector<uint32_t> letters(word.begin(), word.end());
  std::sort(letters.begin(), letters.end());
  letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
  return accepted(a, letters, word.size()).count(word) > 0;
}

// R accepts w exactly when A accepts w reversed, for every word up to the length.
void expect_reversed(const nfa& a, const nfa& r, const std::vector<uint32_t>& letters, uint32_t max_length,
                     const std::string& name) {
  std::set<std::string> back;
  for (const auto& w : accepted(a, letters, max_length)) back.insert(std::string(w.rbegin(), w.rend()));
  ASSERT_EQ(accepted(r, letters, max_length), back) << name;
}

nfa reverse_of(const nfa& a) {
  held f(build(format_rows()[0], a));
  held r(reverse_fso(f));
  return read_back(r);
}

TEST(Reverse, RandomAutomataAcceptTheReversedWords) {
  capture_errors errors;
  std::mt19937 rng(105);
  const std::vector<uint32_t> letters = {'a', 'b', 'c', 'd'};
  for (int round = 0; round < 200; round++) {
    nfa a = random_nfa(rng, false);
    nfa r = reverse_of(a);
    EXPECT_EQ(r.values.size(), a.values.empty() ? 0u : 1u);
    expect_reversed(a, r, letters, 5, "round " + std::to_string(round));
  }
  EXPECT_TRUE(errors.empty());
}

TEST(Reverse, OneWordNeedsNoEpsilon) {
  capture_errors errors;
  nfa r = reverse_of(nfa{}.add(0, 'a', 1).add(1, 'b', 2).add(2, 'c', 3).value(3, 1));
  // 3 starts R and 0 ends it: 0 -c-> 2 -b-> 1 -a-> 3.
  EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'c', 2}, {1, 'a', 3}, {2, 'b', 1}}));
  EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{3, 5}}));
  EXPECT_EQ(r.eps, 100000000u);
  // Two terminal states: an epsilon symbol no label uses (byte 0 is one here), a step to the other.
  nfa two = reverse_of(nfa{}.add(0, 0, 1).add(0, 'b', 2).value(1, 1).value(2, 2));
  EXPECT_EQ(two.eps, 1u);
  EXPECT_EQ(two.eps_flag, FSO_YES);
  EXPECT_EQ(two.values, (std::map<uint32_t, uint32_t>{{1, 5}}));
  EXPECT_EQ(two.arcs, (std::vector<nfa::arc>{{0, 0, 1}, {0, 1, 2}, {2, 'b', 1}}));
  // No terminal state: the transitions turned round, nothing terminal, numbers kept.
  nfa none = reverse_of(nfa{}.add(0, 'a', 1).add(1, 'b', 2));
  EXPECT_EQ(none.arcs, (std::vector<nfa::arc>{{1, 'a', 0}, {2, 'b', 1}}));
  EXPECT_TRUE(none.values.empty());
  // No states at all.
  held empty(new_row_fso(format_rows()[0]));
  held reversed(reverse_fso(empty));
  EXPECT_EQ(reversed->nb_states, 0u);
  EXPECT_TRUE(errors.empty());
}

TEST(Reverse, DefaultsKeepTheirMeaning) {
  capture_errors errors;
  // 1 reads v into the non-terminal 4 and anything else into 3: "xv" is
  // rejected, so R must reject "vx" while it accepts "vy" and "ax".
  nfa a = nfa{}.add(0, 'x', 1).add(0, 'y', 2).add(1, 'v', 4).add(1, 'z', 3).add(2, 'v', 3).value(3, 1);
  a.dflt = 'z';
  nfa r = reverse_of(a);
  EXPECT_EQ(r.dflt, 'z');
  EXPECT_EQ(r.trash, 5u);  // a new state after the others
  EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{3, 5}}));
  EXPECT_FALSE(accepts(r, "vx"));
  EXPECT_TRUE(accepts(r, "vy"));
  EXPECT_TRUE(accepts(r, "ax"));
  EXPECT_TRUE(accepts(r, "xx"));
  expect_reversed(a, r, {'a', 'v', 'x', 'y', 'z'}, 4, "fixture");
  // A's own trash is R's.
  nfa t = nfa{}.add(0, 'a', 1).add(0, '?', 2).add(1, 'b', 1).value(1, 1);
  t.dflt = '?';
  t.trash = 2;
  EXPECT_EQ(reverse_of(t).trash, 2u);

  std::mt19937 rng(106);
  const std::vector<uint32_t> letters = {'a', 'b', 'c', 'f'};  // 'f' is never listed
  for (int round = 0; round < 300; round++) {
    nfa a;
    a.states = 2 + rng() % 7;
    a.dflt = '?';
    for (uint32_t s = 0; s < a.states; s++) {
      uint32_t k = rng() % 3;
      for (uint32_t i = 0; i < k; i++) a.add(s, 'a' + rng() % 3, rng() % a.states);
      if (rng() % 2) a.add(s, '?', rng() % a.states);
      if (rng() % 8 == 0) a.add(s, 'e', rng() % a.states);
      if (rng() % 3 == 0) a.value(s, 1 + rng() % 3);
    }
    a.eps = 'e';
    a.eps_flag = FSO_YES;
    if (rng() % 2) {
      a.trash = a.states;
      a.states++;
      for (uint32_t s = 0; s + 1 < a.states; s++)
        if (rng() % 4 == 0) a.add(s, rng() % 2 ? '?' : 'a' + rng() % 3, a.trash);
    }
    expect_reversed(a, reverse_of(a), letters, 5, "round " + std::to_string(round));
  }
  EXPECT_TRUE(errors.empty());
}

// The tools' reversal against ours, determinized and minimized, on a union of
// cases: case i behind the label 100000 + i in the input, and ahead of that
// label (into one final state) in ours.
TEST(Reverse, MatchesOpenFst) {
  if (!have_fst_tools()) GTEST_SKIP() << "OpenFst's tools are not installed";
  capture_errors errors;
  std::mt19937 rng(107);
  std::string in = "", ours = "";
  uint32_t in_base = 1, ours_base = 2;
  for (int i = 0; i < 60; i++) {
    nfa a = random_nfa(rng, false);
    std::string label = std::to_string(100000 + i);
    in += "0 " + std::to_string(in_base) + " " + label + "\n";
    for (const auto& t : a.arcs)
      in += std::to_string(in_base + t.from) + " " + std::to_string(in_base + t.to) + " " +
            std::to_string(t.label == a.eps ? 0 : t.label) + "\n";
    for (const auto& [s, v] : a.values) in += std::to_string(in_base + s) + "\n";
    in_base += a.states;
    held f(build(format_rows()[0], a));
    held r(reverse_fso(f));
    held det(det_simple_fsobject_buff(nullptr, r, 0));
    gmnm_fso_buff(det, 0, nullptr, nullptr, nullptr);
    nfa m = read_back(det);
    if (!m.states) continue;
    ours += "0 " + std::to_string(ours_base) + " 0\n";
    for (const auto& t : m.arcs)
      ours += std::to_string(ours_base + t.from) + " " + std::to_string(ours_base + t.to) + " " +
              std::to_string(t.label) + "\n";
    for (const auto& [s, v] : m.values) ours += std::to_string(ours_base + s) + " 1 " + label + "\n";
    ours_base += m.states;
  }
  ours += "1\n";
  scratch_dir dir;
  write_file_text(dir.path + "/in.txt", in);
  write_file_text(dir.path + "/ours.txt", ours);
  write_file_text(dir.path + "/run.sh",
                  "fstcompile --acceptor in.txt | fstreverse | fstrmepsilon | fstdeterminize | fstminimize > a.fst\n"
                  "fstcompile --acceptor ours.txt | fstrmepsilon | fstdeterminize | fstminimize > b.fst\n"
                  "if fstequivalent a.fst b.fst; then echo same; else echo different; fi\n");
  FILE* p = popen(("cd '" + dir.path + "' && bash run.sh 2>&1").c_str(), "r");
  ASSERT_TRUE(p);
  char line[256] = "";
  std::string out;
  while (fgets(line, sizeof line, p)) out += line;
  pclose(p);
  EXPECT_EQ(out, "same\n");
  EXPECT_TRUE(errors.empty());
}

}  // namespace

/*
 * Checks best_paths_fso against two independent answers on small acyclic automata whose labels
 * serve as weights. Random cases are enumerated path by path to get the best total and the words
 * that reach it. When the OpenFst command-line tools are present, the same cases are also written
 * as text, run through a shell script and compared by total. Mode 0 looks for the least total and
 * mode 1 for the greatest. A second test covers fixed edge cases: no reachable terminal, a null
 * destination, another band and the empty path.
 */
#include "automata/fsobject/fso_best_paths.h"

#include <gtest/gtest.h>

#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/automata_test_util.h"
#include "test_support.h"

using namespace chain_test;

namespace {

// Every path of an acyclic automaton from 0 to a terminal state: word, total, value.
struct path_end {
  std::string word;
  int64_t total;
  uint32_t value;
};

// Depth-first search that ends only because the automaton has no cycle. word is shared by the
// whole recursion, so each label pushed is popped again and the caller gets it back unchanged. A
// terminal state is recorded and still walked through, since longer words may pass it.
void all_paths(const nfa& a, uint32_t s, std::string& word, int64_t total, std::vector<path_end>& out) {
  if (auto v = a.values.find(s); v != a.values.end()) out.push_back({word, total, v->second});
  for (const auto& t : a.arcs) {
    if (t.from != s) continue;
    word.push_back((char)t.label);
    all_paths(a, t.to, word, total + t.label, out);
    word.pop_back();
  }
}

// Labels are the weights: upward transitions only, labels 1 to 60.
nfa random_weighted(std::mt19937& rng) {
  nfa a;
  a.states = 2 + rng() % 8;
  uint32_t arcs = a.states + rng() % (2 * a.states);
  for (uint32_t i = 0; i < arcs; i++) {
    uint32_t from = rng() % a.states, to = rng() % a.states;
    // Draws with from >= to are dropped, which keeps the automaton acyclic and may leave states
    // unreachable or without transitions.
    if (from < to) a.add(from, 1 + rng() % 60, to);
  }
  // State 0 is never terminal here, so every path has at least one label and a total of at least
  // 1.
  for (uint32_t s = 1; s < a.states; s++)
    if (rng() % 3 == 0) a.value(s, 1 + rng() % 3);
  return a;
}

// The tools' text form of a case behind an epsilon step from state 0, its
// states numbered from base, weights negated for the greatest.
std::string fst_text(const nfa& a, uint32_t base, uint32_t mode) {
  // The first line's source is the start state, so 0 becomes the start and the concatenated cases
  // form a union. Every arc gets label 1, as only the weights matter.
  std::string text = "0 " + std::to_string(base) + " 0 0\n";
  for (const auto& t : a.arcs)
    text += std::to_string(t.from + base) + " " + std::to_string(t.to + base) + " 1 " +
            std::to_string(mode ? -(int)t.label : (int)t.label) + "\n";
  for (const auto& [s, v] : a.values) text += std::to_string(s + base) + "\n";
  return text;
}

std::vector<std::string> run_lines(const std::string& dir, const std::string& script) {
  write_file_text(dir + "/run.sh", script);
  std::vector<std::string> out;
  FILE* p = popen(("cd '" + dir + "' && bash run.sh 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char line[128];
  while (fgets(line, sizeof line, p)) out.push_back(std::string(line, strcspn(line, "\n")));
  pclose(p);
  return out;
}

// The tools' best total of each case, "none" when no final state is reached:
// all cases at once from fstshortestdistance over their union, and the first
// `paths` cases one by one from the weight of fstshortestpath's path, which
// must agree.
std::vector<std::string> fst_best(const std::vector<nfa>& cases, uint32_t mode, size_t paths) {
  scratch_dir dir;
  std::string text;
  std::vector<uint32_t> bases;
  uint32_t base = 1;
  // Numbers follow on from 1, state 0 being the shared start: a first case of 5 states takes 1 to
  // 5 and the second starts at 6.
  for (const auto& a : cases) {
    bases.push_back(base);
    text += fst_text(a, base, mode);
    base += a.states;
  }
  write_file_text(dir.path + "/all.txt", text);
  std::vector<std::string> distances = run_lines(
      dir.path, "fstcompile --acceptor --keep_state_numbering all.txt | fstshortestdistance --reverse\n");
  std::vector<std::string> out;
  for (uint32_t b : bases) {
    // The reversed distance of a case's first state is its best total to a final state. Missing
    // output gives "?", which matches no expected total.
    std::string d = b < distances.size() ? distances[b].substr(distances[b].find('\t') + 1) : "?";
    out.push_back(d == "Infinity" ? "none" : d);
  }
  std::string script;
  for (size_t i = 0; i < paths && i < cases.size(); i++) {
    write_file_text(dir.path + "/" + std::to_string(i) + ".txt", fst_text(cases[i], 1, mode));
    // The awk sum adds arc weights (4 fields) and final weights (2 fields); no printed line at all
    // means no path.
    script += "fstcompile --acceptor " + std::to_string(i) +
              ".txt | fstshortestpath | fstprint --acceptor | awk '{ if (NF == 4) s += $4; else if (NF == 2) s "
              "+= $2; n++ } END { if (n) printf \"%d\\n\", s; else printf \"none\\n\" }'\n";
  }
  std::vector<std::string> one_by_one = run_lines(dir.path, script);
  // A disagreement replaces the total with a message, so the caller's comparison fails and shows
  // both numbers.
  for (size_t i = 0; i < one_by_one.size(); i++)
    if (one_by_one[i] != out[i]) out[i] = "shortest path " + one_by_one[i] + " but distance " + out[i];
  return out;
}

TEST(BestPaths, RandomLatticesMatchBruteForceAndOpenFst) {
  capture_errors errors;
  std::mt19937 rng(300);
  std::vector<nfa> cases;
  for (int i = 0; i < 300; i++) cases.push_back(random_weighted(rng));
  for (uint32_t mode = 0; mode < 2; mode++) {
    std::vector<std::string> peer = have_fst_tools() ? fst_best(cases, mode, 20) : std::vector<std::string>{};
    for (size_t i = 0; i < cases.size(); i++) {
      const nfa& a = cases[i];
      std::vector<path_end> paths;
      std::string word;
      all_paths(a, 0, word, 0, paths);
      held src(build(format_rows()[0], a));
      held dst(new_row_fso(format_rows()[0]));
      uint32_t got = best_paths_fso(dst, src, 0, mode);
      if (paths.empty()) {
        EXPECT_EQ(got, 100000000u) << i;
        EXPECT_TRUE(qbfs_test::words_of(dst).empty()) << i;
        if (!peer.empty()) {
          EXPECT_EQ(peer[i], "none") << i;
        }
        continue;
      }
      int64_t best = paths[0].total;
      for (const auto& p : paths) best = mode ? std::max(best, p.total) : std::min(best, p.total);
      EXPECT_EQ((int64_t)(int32_t)got, best) << i;
      if (!peer.empty()) {
        // The tools minimise, so mode 1 was given negated weights: a greatest total of 70 comes
        // back as -70.
        EXPECT_EQ(peer[i], std::to_string(mode ? -best : best)) << i;
      }
      // Ties are all kept: each word whose path reaches the best total must be in dst with its
      // terminal value.
      std::map<std::string, uint32_t> want;
      for (const auto& p : paths)
        if (p.total == best) want[p.word] = p.value;
      EXPECT_EQ(qbfs_test::words_of(dst), want) << i;
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(BestPaths, UnreachedTerminalsAndBadBand) {
  capture_errors errors;
  // Terminal state 2 is entered only from state 3, which nothing reaches from 0. dst starts with a
  // word of its own, to show that its terminal does not survive a search that finds nothing.
  held src(build(format_rows()[0], nfa{}.add(0, 5, 1).add(3, 1, 2).value(2, 1)));
  held dst(build(format_rows()[0], nfa{}.add(0, 9, 1).value(1, 4)));
  EXPECT_EQ(best_paths_fso(dst, src, 0, 0), 100000000u);
  EXPECT_TRUE(read_back(dst).values.empty());
  EXPECT_EQ(best_paths_fso(nullptr, src, 0, 1), 100000000u);
  held one(build(format_rows()[0], nfa{}.add(0, 5, 1).value(1, 1)));
  // The same automaton gives the no-path total on band 1 and 5 on band 0.
  EXPECT_EQ(best_paths_fso(nullptr, one, 1, 0), 100000000u);
  EXPECT_EQ(best_paths_fsobject(nullptr, one, 0, 1), 5u);
  // State 0 terminal: the empty path weighs 0 and beats 5 for the least.
  held start(build(format_rows()[0], nfa{}.add(0, 5, 1).value(1, 1).value(0, 2)));
  held kept(new_row_fso(format_rows()[0]));
  EXPECT_EQ(best_paths_fso(kept, start, 0, 0), 0u);
  EXPECT_EQ(qbfs_test::words_of(kept), (std::map<std::string, uint32_t>{{"", 2}}));
  EXPECT_TRUE(errors.empty());
}

}  // namespace

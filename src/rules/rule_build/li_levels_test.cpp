/*
 * Checks the levels computed from concept dependencies: a concept that uses no other has level 0,
 * and one that uses others sits one above the highest of them. run_levels builds a graph from
 * number pairs and hands back the outcome as plain values, which the tests compare with fixed
 * tables, with brute_levels and with the tsort program. Cycle reports arrive through keep_message
 * in one static list, so a test clears it before the run it looks at. The last test goes through a
 * whole li_builder instead, with concepts found by name.
 */
#include "rules/rule_build/li_levels.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "rules/rule_build/li_builder.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Concept names "c0", "c1", ... or the names a test gives.
struct names {
  std::vector<std::string> list;
  static const char* of(d_string* out, uint32_t concept_number, void* data) {
    // data is the names object that run_levels passes along with this function.
    names* n = (names*)data;
    set_d_string(out, concept_number < n->list.size() ? n->list[concept_number].c_str() : "?");
    return out->buf;
  }
};

// A function-local static shared by every test here; nothing empties it between tests.
std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}
// The callback gets the text alone, with no user pointer, so the list has to be reachable without
// one.
void keep_message(const char* text) { messages().push_back(text); }

struct levels_run {
  // 1 when levels were computed, 0 when a cycle was found.
  uint32_t result;
  std::vector<int32_t> levels;
  // The highest level plus one, so 1 when no concept uses another.
  uint32_t nb_levels;
};

// Levels of n concepts with the given dependencies (dependent, used).
levels_run run_levels(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& uses, names* nm,
                      li_message_fn callback = keep_message) {
  li_builder_dependancies* d = new_li_builder_dependancies();
  int_array* levels = new_int_array(1);
  levels_run r{};
  // Repeated pairs go in as they are; the return value, 0 for a repeat, has its own test below.
  for (auto [a, b] : uses) add_edge_li_builder_dependancies(d, a, b);
  r.result = compute_concept_levels_li_builder_dependancies(d, n, levels, &r.nb_levels, names::of, nm, callback);
  // Copied out before the array is freed. This happens after a cycle too, but the tests then look
  // at the result and the messages only.
  for (uint32_t i = 0; i < n; i++) r.levels.push_back(get_int_array(levels, i));
  free_array(levels);
  free_li_builder_dependancies(d, 0);
  return r;
}

// The longest chain of uses below each concept, or an empty list when two
// concepts use each other through any path (self-uses ignored).
std::vector<int32_t> brute_levels(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& uses) {
  std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
  for (auto [a, b] : uses)
    if (a != b) reach[a][b] = true;
  // Transitive closure: the middle concept k has to be the outermost loop, so that paths through
  // lower-numbered concepts are complete before k joins them. With 0 -> 1, 1 -> 2 and 2 -> 0,
  // every concept ends up reaching itself.
  for (uint32_t k = 0; k < n; k++)
    for (uint32_t i = 0; i < n; i++)
      for (uint32_t j = 0; j < n; j++)
        if (reach[i][k] && reach[k][j]) reach[i][j] = true;
  // A concept that reaches itself is on a cycle. Leaving here also keeps depth below from
  // recursing without end. The callers pass n of at least 1, so an empty list cannot be mistaken
  // for an acyclic answer.
  for (uint32_t i = 0; i < n; i++)
    if (reach[i][i]) return {};
  // -1 marks a level not yet worked out; depth fills each entry once and then reuses it.
  std::vector<int32_t> level(n, -1);
  std::function<int32_t(uint32_t)> depth = [&](uint32_t v) {
    if (level[v] >= 0) return level[v];
    int32_t best = 0;
    // One step above the deepest concept used. For the pairs (0,1), (0,2), (1,2): depth(2) is 0,
    // depth(1) is 1, and depth(0) is max(1 + 1, 0 + 1) = 2.
    for (auto [a, b] : uses)
      if (a == v && b != v) best = std::max(best, depth(b) + 1);
    return level[v] = best;
  };
  for (uint32_t i = 0; i < n; i++) depth(i);
  return level;
}

// coreutils tsort's verdict on the pairs: true when it finds a loop.
bool tsort_finds_loop(const std::string& dir, uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& uses) {
  std::string path = dir + "/pairs";
  std::string text;
  // A pair of equal names only tells tsort that the item exists, so concepts without uses are
  // listed as well. For the same reason a self-use is no loop to tsort, which matches
  // brute_levels.
  for (uint32_t i = 0; i < n; i++) text += "c" + std::to_string(i) + " c" + std::to_string(i) + "\n";
  for (auto [a, b] : uses) text += "c" + std::to_string(a) + " c" + std::to_string(b) + "\n";
  EXPECT_TRUE(write_file_text(path, text));
  // tsort exits 1 on a loop. A shell that could not start, or could not run
  // tsort (126, 127), is no verdict: tried again a few times under load, then
  // a failure of its own rather than a loop the engine missed.
  for (int attempt = 0; attempt < 5; attempt++) {
    int status = system(("tsort '" + path + "' >/dev/null 2>&1").c_str());
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) <= 1) return WEXITSTATUS(status) == 1;
    // 50 ms between tries, so five failed tries add about a quarter of a second.
    usleep(50000);
  }
  ADD_FAILURE() << "tsort could not be run on " << path;
  return false;
}

}  // namespace

TEST(LiLevels, SmallGraphs) {
  capture_errors errors;
  names nm{{"X", "Y", "Z"}};
  struct {
    const char* name;
    // Pairs are (dependent, used), as numbers into X, Y, Z: {0, 1} means X uses Y.
    std::vector<std::pair<uint32_t, uint32_t>> uses;
    std::vector<int32_t> levels;
    uint32_t nb_levels;
  } cases[] = {
      {"none", {}, {0, 0, 0}, 1},
      {"chain", {{0, 1}, {1, 2}}, {2, 1, 0}, 3},
      {"diamond", {{0, 1}, {0, 2}, {1, 2}}, {2, 1, 0}, 3},
      {"reversed chain", {{2, 1}, {1, 0}}, {0, 1, 2}, 3},
      {"self use", {{1, 1}}, {0, 0, 0}, 1},
      {"self use above", {{0, 0}, {0, 1}}, {1, 0, 0}, 2},
  };
  // In "diamond" X uses Z directly and also through Y; the longer way counts, so X gets 2 and not
  // 1. The two self-use cases show that a concept using itself is neither raised nor reported as a
  // cycle.
  for (const auto& c : cases) {
    messages().clear();
    levels_run r = run_levels(3, c.uses, &nm);
    EXPECT_EQ(r.result, 1u) << c.name;
    EXPECT_EQ(r.levels, c.levels) << c.name;
    EXPECT_EQ(r.nb_levels, c.nb_levels) << c.name;
    EXPECT_TRUE(messages().empty()) << c.name;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(LiLevels, CycleIsReportedWithItsConcepts) {
  names nm{{"X", "Y", "Z"}};
  messages().clear();
  // With only two concepts in the loop the whole text can be compared, including the arrow left
  // after the last name.
  levels_run r = run_levels(3, {{0, 1}, {1, 0}}, &nm);
  EXPECT_EQ(r.result, 0u);
  ASSERT_EQ(messages().size(), 1u);
  // Each arrow: the concept before it uses the one after it.
  EXPECT_EQ(messages()[0], "Cyclic dependency of concepts:Y -> X ->  detected");

  messages().clear();
  r = run_levels(3, {{2, 0}, {0, 1}, {1, 2}}, &nm);
  EXPECT_EQ(r.result, 0u);
  ASSERT_EQ(messages().size(), 1u);
  const std::string& m = messages()[0];
  // For three concepts the test does not fix where the loop starts: it checks the beginning, each
  // name with its arrow, and the end, which is 9 characters long.
  EXPECT_EQ(m.rfind("Cyclic dependency of concepts:", 0), 0u) << m;
  for (const char* n : {"X -> ", "Y -> ", "Z -> "}) EXPECT_NE(m.find(n), std::string::npos) << m;
  EXPECT_EQ(m.substr(m.size() - 9), " detected");

  // Without a callback the report is an error.
  capture_errors errors;
  // errors starts capturing only here, so the one entry expected below comes from this run.
  r = run_levels(3, {{0, 1}, {1, 0}}, &nm, nullptr);
  EXPECT_EQ(r.result, 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Cyclic dependency of concepts:Y -> X ->  detected")));
}

TEST(LiLevels, RepeatedDependencyAddsOneTransition) {
  li_builder_dependancies* d = new_li_builder_dependancies();
  ASSERT_NE(d, nullptr);
  // Returns 1 for a new dependency and 0 for one already there. The opposite direction, 1 to 3, is
  // a different dependency and counts as new.
  EXPECT_EQ(add_edge_li_builder_dependancies(d, 3, 1), 1u);
  EXPECT_EQ(add_edge_li_builder_dependancies(d, 3, 1), 0u);
  EXPECT_EQ(add_edge_li_builder_dependancies(d, 1, 3), 1u);
  // States cover the highest number met, in both graphs.
  EXPECT_EQ(d->graph->nb_states, 4u);
  EXPECT_EQ(d->reversed->nb_states, 4u);
  EXPECT_EQ(d->graph->nb_transitions, 2u);
  EXPECT_EQ(d->reversed->nb_transitions, 2u);
  free_li_builder_dependancies(d, 0);
}

// Levels against a brute-force longest path, the cycle verdict against tsort.
TEST(LiLevels, RandomGraphsAgreeWithBruteForceAndTsort) {
  scratch_dir dir;
  // A fixed seed, so a graph number in a failure names the same graph on the next run.
  std::mt19937 rng(80);
  names nm;
  for (uint32_t i = 0; i < 16; i++) nm.list.push_back("c" + std::to_string(i));
  uint32_t cyclic = 0;
  for (int g = 0; g < 300; g++) {
    uint32_t n = 1 + rng() % 14;
    // From no uses up to two per concept, with repeats and self-uses left in.
    uint32_t m = rng() % (2 * n + 1);
    std::vector<std::pair<uint32_t, uint32_t>> uses;
    for (uint32_t e = 0; e < m; e++) {
      uint32_t a = rng() % n, b = rng() % n;
      // Most graphs lean one way so that acyclic ones are common.
      if (g % 3 != 0 && a > b) std::swap(a, b);
      uses.emplace_back(a, b);
    }
    // Three answers for each graph: the brute-force levels, the engine's run and the tsort
    // verdict. An empty expected list and a result of 0 both have to coincide with a loop found by
    // tsort.
    std::vector<int32_t> expected = brute_levels(n, uses);
    messages().clear();
    levels_run r = run_levels(n, uses, &nm);
    bool loop = tsort_finds_loop(dir.path, n, uses);
    EXPECT_EQ(r.result == 0, loop) << "graph " << g;
    EXPECT_EQ(expected.empty(), loop) << "graph " << g;
    if (expected.empty()) {
      cyclic++;
      EXPECT_EQ(messages().size(), 1u) << "graph " << g;
      continue;
    }
    EXPECT_EQ(r.levels, expected) << "graph " << g;
    int32_t highest = 0;
    for (int32_t l : expected) highest = std::max(highest, l);
    EXPECT_EQ(r.nb_levels, (uint32_t)highest + 1) << "graph " << g;
    EXPECT_TRUE(messages().empty()) << "graph " << g;
  }
  // Both verdicts are exercised.
  EXPECT_GT(cyclic, 30u);
  EXPECT_LT(cyclic, 270u);
}

// The same over a build: concepts by name, recorded pairs, the build's
// callback with the concept names, and sequence levels.
TEST(LiLevels, OverABuild) {
  capture_errors errors;
  li_builder* b = new_li_builder();
  ASSERT_NE(b, nullptr);
  for (const char* n : {"X", "Y", "Z"}) add_concept_rule_li_builder(b, n, "a", "", 0);
  b->record_pairs = 1;
  // Borrowed from the build, so the test frees only the build at the end.
  li_builder_dependancies* d = b->dependancies;
  EXPECT_EQ(add_dependency_li_builder_dependancies(d, b, "X", "Y"), 1u);
  // By name, a known dependency still returns 1, unlike add_edge_li_builder_dependancies; 0 means
  // that one of the names is no concept, on either side.
  EXPECT_EQ(add_dependency_li_builder_dependancies(d, b, "X", "Y"), 1u);
  EXPECT_EQ(add_dependency_li_builder_dependancies(d, b, "Y", "Z"), 1u);
  EXPECT_EQ(add_dependency_li_builder_dependancies(d, b, "Y", "W"), 0u);
  EXPECT_EQ(add_dependency_li_builder_dependancies(d, b, "W", "Y"), 0u);
  uint32_t x = concept_index_li_builder(b, "X"), y = concept_index_li_builder(b, "Y"),
           z = concept_index_li_builder(b, "Z");
  // Each dependency recorded once, dependent first.
  ASSERT_EQ(b->dependency_pair_count, 4);
  // The pairs lie flat, two entries each: x, y, y, z.
  EXPECT_EQ(get_int_array(b->dependency_pairs, 0), (int32_t)x);
  EXPECT_EQ(get_int_array(b->dependency_pairs, 1), (int32_t)y);
  EXPECT_EQ(get_int_array(b->dependency_pairs, 3), (int32_t)z);
  const int32_t program[] = {2, 100, 3};
  add_trigger_codes_li_builder(b, program, 3, x, LI_TRIGGER_NORMAL);
  add_trigger_codes_li_builder(b, program, 3, x, LI_TRIGGER_REMOVAL);
  add_trigger_codes_li_builder(b, program, 3, y, LI_TRIGGER_UNLESS);
  // X uses Y and Y uses Z, so the levels are 2, 1 and 0, three in all.
  ASSERT_EQ(compute_levels_li_builder_dependancies(d, b), 1u);
  EXPECT_EQ(b->level_count, 3u);
  EXPECT_EQ(get_int_array(b->concept_levels, x), 2);
  EXPECT_EQ(get_int_array(b->concept_levels, z), 0);
  // Sequences are numbered in the order they were added. The normal one takes the level of X and
  // the unless one that of Y, but the removal one gets 100000000 although it belongs to X as well.
  EXPECT_EQ(get_int_array(b->sequence_levels, 0), 2);
  EXPECT_EQ(get_int_array(b->sequence_levels, 1), 100000000);
  EXPECT_EQ(get_int_array(b->sequence_levels, 2), 1);

  // Z using X closes the loop X, Y, Z, so the same build that had levels a moment ago now has to
  // fail.
  add_dependency_ids_li_builder_dependancies(d, b, z, x);
  b->callback = keep_message;
  messages().clear();
  EXPECT_EQ(compute_levels_li_builder_dependancies(d, b), 0u);
  ASSERT_EQ(messages().size(), 1u);
  const std::string& m = messages()[0];
  EXPECT_EQ(m.rfind("Cyclic dependency of concepts:", 0), 0u) << m;
  for (const char* n : {"X -> ", "Y -> ", "Z -> "}) EXPECT_NE(m.find(n), std::string::npos) << m;
  EXPECT_TRUE(errors.empty());
  free_li_builder(b, 0);
}

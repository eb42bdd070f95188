// The least-cost path through a lattice automaton, against Boost Graph's
// Dijkstra on random lattices, and the workspace's release rule.
#include "cjk/chinese/cjk_seg_workspace.h"

#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <limits>
#include <random>
#include <vector>

#include "automata/fsobject/fsobject.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"
#include "test_support.h"

namespace {

struct arc {
  uint32_t from, to, label;
};

// All states are added before the first arc, so an arc may name a state with a higher number than
// its own start. Type 5 is just a non-zero value, which is what the search takes as final.
fsobject* lattice(uint32_t states, const std::vector<arc>& arcs, uint32_t final_state) {
  fsobject* f = new_lattice_fso();
  for (uint32_t s = 0; s < states; s++) f->addState(f);
  for (const arc& a : arcs) f->addTrans(f, a.from, &a.label, a.to);
  f->setStateType(f, final_state, 5);
  return f;
}

std::vector<int32_t> path_of(fsobject* f, uint32_t band, std::vector<int32_t>* labels = nullptr) {
  int_array* path = new_int_array(4);
  int_array* out = new_int_array(4);
  uint32_t n = shortest_path_fso(path, out, band, f);
  std::vector<int32_t> p(path->items, path->items + n);
  // With one band there is one label per pair of consecutive path states; the test on n keeps 0 -
  // 1 from wrapping for an empty path.
  if (labels) labels->assign(out->items, out->items + (n > 1 ? n - 1 : 0));
  free_array(path);
  free_array(out);
  return p;
}

TEST(ShortestPath, TiesKeepTheFirstRoute) {
  struct row {
    // Cost of the direct arc 0->2, set against 5 + 5 = 10 by way of state 1: 9 wins, 10 ties and
    // stays because it was found first, 11 loses.
    uint32_t x;
    std::vector<int32_t> path;
  } rows[] = {{9, {2}}, {10, {2}}, {11, {1, 2}}};
  for (const row& r : rows) {
    fsobject* f = lattice(3, {{0, 1, 5}, {1, 2, 5}, {0, 2, r.x}}, 2);
    EXPECT_EQ(path_of(f, 0), r.path) << r.x;
    f->releaseFSO(f, 0);
  }
  // Band 100000000: every transition costs 1.
  fsobject* f = lattice(4, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {0, 3, 50}}, 3);
  EXPECT_EQ(path_of(f, QB_ABSENT), std::vector<int32_t>{3});
  std::vector<int32_t> labels;
  // By labels the three short arcs cost 3 against 50, so the same lattice now gives the long
  // route.
  EXPECT_EQ(path_of(f, 0, &labels), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(labels, (std::vector<int32_t>{1, 1}));  // 1->2, 2->3: the arc from 0 is left out
  f->releaseFSO(f, 0);
  // A final state 0, and a final state nothing reaches: no path.
  f = lattice(2, {{0, 1, 1}}, 0);
  EXPECT_TRUE(path_of(f, 0).empty());
  f->releaseFSO(f, 0);
  f = lattice(3, {{0, 1, 1}}, 2);
  EXPECT_TRUE(path_of(f, 0).empty());
  f->releaseFSO(f, 0);
}

TEST(ShortestPath, MatchesBoostDijkstraOnRandomLattices) {
  typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                boost::property<boost::edge_weight_t, uint32_t>>
      graph;
  std::mt19937 rng(96);
  for (int round = 0; round < 500; round++) {
    uint32_t n = 2 + rng() % 25;
    std::vector<arc> arcs;
    // Arcs only lead to higher states, so there are no cycles: with n = 5 and s = 2 the target is
    // 3 or 4. A state may get no arcs at all, which is how some rounds leave the final state out
    // of reach.
    for (uint32_t s = 0; s + 1 < n; s++)
      for (uint32_t k = rng() % 4; k > 0; k--) arcs.push_back({s, s + 1 + (uint32_t)(rng() % (n - s - 1)), (uint32_t)(rng() % 200)});
    fsobject* f = lattice(n, arcs, n - 1);
    graph g(n);
    for (const arc& a : arcs) boost::add_edge(a.from, a.to, a.label, g);
    std::vector<uint32_t> dist(n);
    boost::dijkstra_shortest_paths(g, 0, boost::distance_map(dist.data()));
    std::vector<int32_t> path = path_of(f, 0);
    // Boost leaves the largest uint32_t as the distance of a vertex it cannot reach.
    if (dist[n - 1] == std::numeric_limits<uint32_t>::max()) {
      EXPECT_TRUE(path.empty()) << round;
    } else {
      ASSERT_FALSE(path.empty()) << round;
      EXPECT_EQ((uint32_t)path.back(), n - 1);
      // Costs are compared rather than routes, because two different paths can be equally cheap.
      uint64_t cost = 0;
      uint32_t from = 0;
      for (int32_t to : path) {
        // Random arcs may join the same two states more than once, so the cheapest of them counts.
        uint32_t best = UINT32_MAX;
        for (const arc& a : arcs)
          if (a.from == from && a.to == (uint32_t)to && a.label < best) best = a.label;
        ASSERT_NE(best, UINT32_MAX) << round;
        cost += best;
        from = (uint32_t)to;
      }
      EXPECT_EQ(cost, dist[n - 1]) << round;
    }
    f->releaseFSO(f, 0);
  }
}

TEST(SegWorkspace, ForeignOwnerChangesNothing) {
  cjk_seg_workspace* w = new_cjk_seg_workspace();
  ASSERT_NE(w, nullptr);
  w->owner = 3;
  w->ref_count = 1;
  release_cjk_seg_workspace(w, 4);
  // The owner is checked before the count, so the refused call must leave the reference in place
  // for the real owner.
  EXPECT_EQ(w->ref_count, 1u);
  release_cjk_seg_workspace(w, 3);  // the last reference: freed
}

}  // namespace

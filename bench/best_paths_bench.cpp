// Best paths of 10,000 lattices of 30 positions, 4 parallel arcs between
// neighbours, weights 0-99 as labels: best_paths_fso (least totals, the best
// paths kept in a reused object) beside OpenFst's ShortestDistance to the
// final state and Prune at threshold 0 (every best path kept) on the same
// lattices.
#include <benchmark/benchmark.h>
#include <fst/fstlib.h>
#include <stdio.h>

#include <random>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_best_paths.h"
#include "automata/fsobject/fsobject.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t LATTICES = 10000;
constexpr uint32_t POSITIONS = 30;
constexpr uint32_t PARALLEL = 4;

// ours[k] and theirs[k] are the same lattice, drawn from the same random weights, so the results
// can be compared index by index.
struct corpus {
  std::vector<fsobject*> ours;
  std::vector<fst::StdVectorFst> theirs;
};

corpus& data() {
  static corpus c = [] {
    set_silent_error_handler();
    corpus c;
    std::mt19937 rng(2024);
    for (uint32_t k = 0; k < LATTICES; k++) {
      // 30 steps need 31 states, numbered 0 to 30; arcs lead only from p to p + 1, so every path
      // has exactly 30 arcs.
      at_l13* a = init_at_l13(POSITIONS + 1);
      fst::StdVectorFst g;
      for (uint32_t s = 0; s <= POSITIONS; s++) {
        add_state_atl13(a);
        g.AddState();
      }
      g.SetStart(0);
      for (uint32_t p = 0; p < POSITIONS; p++)
        for (uint32_t i = 0; i < PARALLEL; i++) {
          uint32_t w = rng() % 100;
          add_trans_at_l13(a, p, w, p + 1);
          // The labels are shifted by one because OpenFst reserves label 0 for epsilon; the weight
          // itself is not shifted. A draw of 0 becomes label 1 with weight 0.
          g.AddArc(p, fst::StdArc(w + 1, w + 1, fst::TropicalWeight(w), p + 1));
        }
      a->states[POSITIONS].value = 1;
      // One() is 0 in the tropical semiring, so ending here adds nothing to a path's total.
      g.SetFinal(POSITIONS, fst::TropicalWeight::One());
      c.ours.push_back(fso_from_at_l13(a));
      c.theirs.push_back(std::move(g));
    }
    // Both find the same best totals.
    fsobject* dst = c.ours[0]->init_new_fso(c.ours[0]);
    for (uint32_t k = 0; k < 100; k++) {
      std::vector<fst::TropicalWeight> d;
      // The true argument asks for distances to the final state, which makes d[0] the best total
      // from the start. Totals are whole numbers of at most 30 * 99 = 2970, which a float holds
      // exactly, so the comparison needs no tolerance. A mismatch is only printed; the benchmarks
      // still run.
      fst::ShortestDistance(c.theirs[k], &d, true);
      if ((float)best_paths_fso(dst, c.ours[k], 0, 0) != d[0].Value()) fprintf(stderr, "lattice %u differs\n", k);
    }
    dst->releaseFSO(dst, 0);
    return c;
  }();
  return c;
}

void BM_best_paths_ours(benchmark::State& state) {
  corpus& c = data();
  fsobject* dst = c.ours[0]->init_new_fso(c.ours[0]);
  uint64_t total = 0;
  for (auto _ : state) {
    // dst is reused for each lattice, so after the loop it holds the result for the last one only.
    for (fsobject* lattice : c.ours) total += best_paths_fso(dst, lattice, 0, 0);
    benchmark::DoNotOptimize(total);
  }
  state.counters["lattices/s"] = benchmark::Counter((double)LATTICES * state.iterations(), benchmark::Counter::kIsRate);
  // Describes the last lattice alone, as does the OpenFst counter of the same name.
  state.counters["kept_transitions"] = dst->nb_transitions;
  dst->releaseFSO(dst, 0);
}

void BM_best_paths_openfst(benchmark::State& state) {
  corpus& c = data();
  fst::StdVectorFst out;
  std::vector<fst::TropicalWeight> distance;
  double total = 0;
  for (auto _ : state) {
    for (const fst::StdVectorFst& lattice : c.theirs) {
      fst::ShortestDistance(lattice, &distance, true);
      // One() as the threshold keeps only paths whose total equals the best, and kNoStateId sets
      // no limit on states. Passing the distances just computed spares Prune from working them out
      // again; they must be distances to the final state, as here.
      fst::PruneOptions<fst::StdArc, fst::AnyArcFilter<fst::StdArc>> opts(
          fst::TropicalWeight::One(), fst::kNoStateId, fst::AnyArcFilter<fst::StdArc>(), &distance);
      fst::Prune(lattice, &out, opts);
      total += distance[0].Value();
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["lattices/s"] = benchmark::Counter((double)LATTICES * state.iterations(), benchmark::Counter::kIsRate);
  uint32_t arcs = 0;
  // A vector FST stores its arcs per state, so the total is summed over the states of the last
  // pruned lattice.
  for (fst::StateIterator<fst::StdVectorFst> s(out); !s.Done(); s.Next()) arcs += out.NumArcs(s.Value());
  state.counters["kept_transitions"] = arcs;
}

}  // namespace

// The first benchmark to call data() builds all lattices before its timed loop, so the building is
// not in either time.
BENCHMARK(BM_best_paths_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_best_paths_openfst)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

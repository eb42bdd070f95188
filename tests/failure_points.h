// Which allocation failures an allocation-failure sweep tries.
//
// A sweep runs a load once per failure point k (its first k allocations
// succeed, every later one fails). Trying every k costs a whole load per
// allocation, which for the larger builds is minutes under the sanitizers, so
// the test command tries a sample: every point of a load of at most 150
// allocations; else the first 50 (where set-up code fails, each failure a
// different path) and 100 more spread evenly up to the last allocation. With
// RVQB_OOM_FULL=1 in the environment (scripts/oom.sh) every point is tried.
#pragma once
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "counting_hooks.h"

namespace oom {

constexpr uint64_t SAMPLE_DENSE = 50;
constexpr uint64_t SAMPLE_SPREAD = 100;

// True when the environment asks for every failure point (RVQB_OOM_FULL set and not "0").
inline bool full_sweep() {
  const char* v = getenv("RVQB_OOM_FULL");
  return v && *v && !(v[0] == '0' && v[1] == 0);
}

// The failure points, in increasing order, for a load that makes total
// allocations when none fails: all of 0 .. total-1 for a full sweep or a small
// load, else the first dense and spread more up to the last (0 and total-1
// always among them). A load whose every run is costly may ask for fewer.
inline std::vector<uint64_t> failure_points(uint64_t total, uint64_t dense = SAMPLE_DENSE,
                                            uint64_t spread = SAMPLE_SPREAD) {
  std::vector<uint64_t> points;
  if (spread == 0) spread = 1;
  if (full_sweep() || total <= dense + spread + 1) {
    for (uint64_t k = 0; k < total; k++) points.push_back(k);
    return points;
  }
  if (dense == 0) dense = 1;  // the first point is always tried
  for (uint64_t k = 0; k < dense; k++) points.push_back(k);
  // spread points from just after the dense run to total - 1, evenly.
  const uint64_t span = total - 1 - dense;
  for (uint64_t i = 1; i <= spread; i++) {
    uint64_t k = dense + span * i / spread;
    if (points.empty() || k > points.back()) points.push_back(k);
  }
  return points;
}

// The sample with the points of also added (those below total): the failure
// points where a past fault showed, which a spread sample would pass by.
inline std::vector<uint64_t> failure_points(uint64_t total, uint64_t dense, uint64_t spread,
                                            const std::vector<uint64_t>& also) {
  std::vector<uint64_t> points = failure_points(total, dense, spread);
  for (uint64_t k : also)
    if (k < total) points.push_back(k);
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// Walks a hand-written sweep loop over the points: the first run (k ==
// REFERENCE, far past any load's allocations) fails nothing and counts the
// load's allocations; next() then gives each failure point in turn and false
// after the last. A loop reads:
//   oom::point_walk walk;
//   for (uint64_t k = walk.first();; ) { ...run with succeed_first = k...; if (!walk.next(k)) break; }
struct point_walk {
  static constexpr uint64_t REFERENCE = 1ull << 40;
  std::vector<uint64_t> points;
  size_t at = 0;

  uint64_t first() { return REFERENCE; }
  static bool reference(uint64_t k) { return k == REFERENCE; }
  // After the run at k: sets k to the next point and returns true, or false when none is left.
  bool next(uint64_t& k) {
    if (k == REFERENCE) {
      points = failure_points(counting_hooks::allocs);
      at = 0;
    } else {
      at++;
    }
    if (at >= points.size()) return false;
    k = points[at];
    return true;
  }
};

}  // namespace oom

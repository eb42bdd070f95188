// The search over a posting list's skip pairs (doc, offset) that the seeks
// share.
#pragma once
#include <stdint.h>

// Among the pairs from k[at] on, each two words (doc, offset) in ascending doc
// order, the number of the last pair whose doc is below n, galloping then
// halving: a seek far ahead in a long list passes thousands of pairs. Pair 0
// when none is below n; the caller checks the pair it gets.
inline uint64_t last_pair_below(const uint64_t* k, uint64_t at, uint64_t pairs, uint64_t n) {
  uint64_t good = 0, step = 1;
  while (good + step < pairs && k[at + 2 * (good + step)] < n) {
    good += step;
    step *= 2;
  }
  uint64_t bad = good + step < pairs ? good + step : pairs;
  while (bad - good > 1) {
    uint64_t mid = good + (bad - good) / 2;
    if (k[at + 2 * mid] < n)
      good = mid;
    else
      bad = mid;
  }
  return good;
}

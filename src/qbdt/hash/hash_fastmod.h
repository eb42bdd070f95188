// Remainder by a divisor fixed for a run of operations, without a division:
// the hash tables reduce after every key byte, and a hardware division per
// byte would dominate interning. Exact for every 32-bit dividend and divisor
// (Lemire, Kaser and Kurz, "Faster remainder by direct computation", 2019).
#pragma once
#include <stdint.h>

struct fastmod32 {
  uint64_t m;
  uint32_t d;
  explicit fastmod32(uint32_t divisor) : m(UINT64_MAX / divisor + 1), d(divisor) {}
  uint32_t mod(uint32_t a) const {
    uint64_t low = m * a;
    return (uint32_t)(((unsigned __int128)low * d) >> 64);
  }
};

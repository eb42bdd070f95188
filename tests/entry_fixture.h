// The engine's entry table, built once per test program through the minimal
// host exactly as a host builds it (rvextver, then rvqb). Tests call slots
// through it to reach operations the way hosts do.
#pragma once
#include "minimal_host.h"
#include "api/rvqb.h"

inline void** test_entry_table() {
  static void** table = [] {
    static mh_services* services = mh_new_services();
    int64_t major, minor;
    rvextver(&services->base, &major, &minor);
    return rvqb(nullptr, nullptr);
  }();
  return table;
}

// Returns slot n of the test entry table as a function of type F.
template <typename F>
F slot_fn(uint32_t n) {
  return (F)test_entry_table()[n];
}

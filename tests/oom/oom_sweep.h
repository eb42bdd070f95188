// The allocation-failure sweep shared by the loaders' tests: a loader over one
// input is run with its first k allocations succeeding and all later ones
// failing, for k = 0, 1, ... until a run meets no failure. At every k it must
// fail cleanly (nothing returned, nothing left allocated) or give a complete
// object: one that writes back to exactly the bytes a load without failure gives.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "qbmemd/mem/mem.h"
#include "qbstd/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace oom {

inline void drop_report(uint32_t, const char*) {}

// A loader over one input: load returns the object or null; describe gives its
// written form (compared with the form of a load that met no failure); drop frees it.
struct loader {
  std::function<void*()> load;
  std::function<std::string(void*)> describe;
  std::function<void(void*)> drop;
};

// Runs the sweep; returns the number of failure points tried. dense and spread
// bound the failure points (below).
inline uint64_t sweep(const char* name, const loader& l, uint64_t dense = 500, uint64_t spread = 500) {
  capture_errors errors;
  set_error_handler_mem(drop_report);
  // The reference: a load that meets no failure, counting its allocations.
  std::string expected;
  uint64_t total = 0;
  {
    counting_hooks_scope hooks;
    void* whole = l.load();
    EXPECT_NE(whole, nullptr) << name;
    if (!whole) return 0;
    total = counting_hooks::allocs;
    expected = l.describe(whole);
    l.drop(whole);
  }
  // Every failure point of the first dense, then about spread more spread over
  // the rest: a run costs its allocations, so trying all of a load that makes
  // thousands would take minutes for little more than the spread ones find.
  const uint64_t stride = total > dense + spread ? (total - dense + spread - 1) / spread : 1;
  uint64_t k = 0;
  for (;; k += k < dense ? 1 : stride) {
    void* got;
    bool refused;
    int64_t live;
    {
      counting_hooks_scope hooks;
      counting_hooks::succeed_first = (int64_t)k;
      got = l.load();
      refused = counting_hooks::refused > 0;
      counting_hooks::succeed_first = -1;
      if (got) {
        std::string described = l.describe(got);
        EXPECT_TRUE(described == expected) << name << ": an incomplete object after " << k << " allocations ("
                                           << described.size() << " bytes written back, not " << expected.size() << ")";
        l.drop(got);
      }
      live = counting_hooks::live;
    }
    EXPECT_EQ(live, 0) << name << ": blocks left allocated when allocation " << k + 1 << " failed";
    if (!refused || k > 200000) break;
  }
  set_error_handler_mem(abort_on_error_mem);
  return k;
}

// A loader reading the bytes from a regular file through read, writing back through write.
template <class T>
loader stream_loader(const std::string& bytes, T* (*read)(FILE*), std::function<void(FILE*, T*)> write,
                     std::function<void(T*)> drop) {
  return {[bytes, read]() -> void* {
            FILE* f = stream_with_text(bytes);
            T* t = read(f);
            close_file_cookies(f);
            return t;
          },
          [write](void* p) {
            FILE* f = tmpfile();
            write(f, (T*)p);
            fseek(f, 0, SEEK_END);
            std::vector<uint8_t> b = stream_contents(f);
            release_file_cookies(f);
            fclose(f);
            return std::string(b.begin(), b.end());
          },
          [drop](void* p) { drop((T*)p); }};
}

template <class Write>
std::string written_text(Write write) {
  std::vector<uint8_t> b = bytes_written(write);
  return std::string(b.begin(), b.end());
}

}  // namespace oom

// The allocation-failure sweep shared by the loaders' tests: a loader over one
// input is run with its first k allocations succeeding and all later ones
// failing, for the failure points of failure_points.h (a sample in the test
// command, every k under scripts/oom.sh). At every k it must fail cleanly
// (nothing returned, nothing left allocated) or give a complete object: one
// that writes back to exactly the bytes a load without failure gives.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "failure_points.h"
#include "memory/mem/mem.h"
#include "base/stream/stream.h"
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

// Runs the sweep over failure_points(total, dense, spread); returns the number
// of allocations the load makes when none fails (every failure point lies below it).
inline uint64_t sweep(const char* name, const loader& l, uint64_t dense = SAMPLE_DENSE,
                      uint64_t spread = SAMPLE_SPREAD, const std::vector<uint64_t>& also = {}) {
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
  for (uint64_t k : failure_points(total, dense, spread, also)) {
    void* got;
    int64_t live;
    {
      counting_hooks_scope hooks;
      counting_hooks::succeed_first = (int64_t)k;
      got = l.load();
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
    if (live != 0) break;
  }
  set_error_handler_mem(abort_on_error_mem);
  return total;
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

/*
 * Checks that four threads starting the module at once end up with one shared set-up, and that
 * release brings the allocation count back to where it began. The checks sit in a disabled test
 * that the enabled one launches through run_in_fresh_process, since the one-time set-up cannot be
 * repeated within a process.
 */
#include "search/serve/handle/qix_module.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "threads/file_lock/file_rwlock.h"
#include "search/rank/ranked_search/accumulator_limit.h"
#include "threads.h"
#include "test_support.h"

namespace {

struct init_seen {
  std::atomic<int> failures{0};
  std::atomic<void*> parser{nullptr};
  std::atomic<int> disagreements{0};
};

void* init_from_thread(void* arg) {
  init_seen* seen = (init_seen*)arg;
  if (slot_fn<int32_t (*)()>(2621)() != 0) seen->failures++;
  // Every caller returns only once the set-up is complete.
  void* p = get_protocol_parser_qix_module();
  // The first thread swaps its pointer in for null. For the others the exchange fails and loads
  // the stored pointer into expected, which must equal their own.
  void* expected = nullptr;
  if (!p || (!seen->parser.compare_exchange_strong(expected, p) && expected != p)) seen->disagreements++;
  return nullptr;
}

// Runs in a process of its own (the set-up happens once per process).
TEST(QixModuleFreshProcess, DISABLED_ConcurrentInitRunsOnceAndReleaseFreesIt) {
  counting_hooks::install();
  // A non-zero limit is set first, so that the 0 read below proves init cleared it.
  set_accumulator_limit_qix(1000);
  int64_t before = counting_hooks::live;
  init_seen seen;
  run_threads(4, init_from_thread, &seen);
  EXPECT_EQ(seen.failures, 0);
  EXPECT_EQ(seen.disagreements, 0);
  EXPECT_EQ(get_accumulator_limit_qix(), 0);
  EXPECT_NE(get_protocol_holder_qix_module(), nullptr);
  EXPECT_NE(get_squery_parser_qix_module(), nullptr);
  EXPECT_NE(file_rwlock_manager_instance, nullptr);
  // What the set-up holds must not grow on a second init.
  int64_t made = counting_hooks::live - before;
  EXPECT_GT(made, 0);
  // A later call sets nothing up again.
  EXPECT_EQ(slot_fn<int32_t (*)()>(2621)(), 0);
  EXPECT_EQ(counting_hooks::live - before, made);
  slot_fn<void (*)()>(2589)();
  EXPECT_EQ(counting_hooks::live, before);
  EXPECT_EQ(get_protocol_parser_qix_module(), nullptr);
  EXPECT_EQ(file_rwlock_manager_instance, nullptr);
}

TEST(QixModule, ConcurrentInitRunsOnceAndReleaseFreesIt) {
  EXPECT_EQ(run_in_fresh_process("QixModuleFreshProcess.*"), 0);
}

}  // namespace

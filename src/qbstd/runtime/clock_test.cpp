/*
 * Checks the wall clock and the microsecond sleep through their entry slots. Elapsed time is
 * measured on the monotonic clock, so a change of system time cannot disturb it.
 */
#include "qbstd/runtime/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "entry_fixture.h"

namespace {

double monotonic_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST(Clock, WallClockHasMillisecondResolution) {
  double before = (double)time(nullptr);
  double t = slot_fn<double (*)(void)>(837)();
  EXPECT_GE(t, before);
  EXPECT_LT(t, before + 2);
  // The fraction of the second in milliseconds must be a whole number: .250 gives 250. The
  // tolerance covers the rounding of a double this large.
  double ms = (t - (double)(int64_t)t) * 1000;
  EXPECT_NEAR(ms, (double)(int64_t)(ms + 0.5), 1e-3);  // whole milliseconds
}

TEST(Clock, ShortSleepsOnlyYield) {
  auto sleep_us = slot_fn<void (*)(uint32_t)>(859);
  double t0 = monotonic_seconds();
  // One microsecond under the limit of 100000, from which the call really sleeps.
  sleep_us(99999);
  slot_fn<void (*)(void)>(1096)();
  double t1 = monotonic_seconds();
  sleep_us(100000);
  double t2 = monotonic_seconds();
  EXPECT_LT(t1 - t0, 0.09);  // a yield, not a sleep of 0.1 s (margin for a busy machine)
  EXPECT_GE(t2 - t1, 0.099);
  EXPECT_LT(t2 - t1, 5.0);
}

}  // namespace

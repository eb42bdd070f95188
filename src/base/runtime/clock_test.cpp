#include "base/runtime/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "entry_fixture.h"
#include "threads.h"

namespace {

double monotonic_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST(Clock, WallClockHasMillisecondResolution) {
  double before = (double)time(nullptr);
  double t = slot_fn<double (*)(void)>(837)();
  double after = (double)time(nullptr);
  // Read between two whole-second readings, however long each took.
  EXPECT_GE(t, before);
  EXPECT_LT(t, after + 1);
  double ms = (t - (double)(int64_t)t) * 1000;
  EXPECT_NEAR(ms, (double)(int64_t)(ms + 0.5), 1e-3);  // whole milliseconds
}

TEST(Clock, ShortSleepsOnlyYield) {
  auto sleep_us = slot_fn<void (*)(uint32_t)>(859);
  // A sleep of 99,999 us would last at least that long every time; a yield
  // (and the yield of slot 1096) is over far sooner at least once in a few tries,
  // however busy the machine.
  double fastest = 1e9;
  for (int i = 0; i < 5; i++) {
    double t0 = monotonic_seconds();
    sleep_us(99999);
    slot_fn<void (*)(void)>(1096)();
    double t1 = monotonic_seconds();
    if (t1 - t0 < fastest) fastest = t1 - t0;
  }
  EXPECT_LT(fastest, 0.099999);
  double t1 = monotonic_seconds();
  sleep_us(100000);
  double t2 = monotonic_seconds();
  EXPECT_GE(t2 - t1, 0.099);
  EXPECT_LT((t2 - t1) * 1000, wait_bound_ms(100));
}

}  // namespace

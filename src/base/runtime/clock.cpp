#include "base/runtime/clock.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

double get_time_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (double)ts.tv_sec + (double)(ts.tv_nsec / 1000000) / 1000.0;
}

void sleep_microseconds(uint32_t count) {
  // Short waits turn into a yield: polling loops spin with yields instead of sleeping.
  if (count < 100000) {
    sched_yield();
    return;
  }
  uint32_t ms = count / 1000;
  struct timespec want = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L}, left;
  while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

void yield_processor(void) { sched_yield(); }

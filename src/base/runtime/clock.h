// Wall clock, sleeping and yielding.
#pragma once
#include <stdint.h>

// The current wall-clock time as seconds since 1970-01-01 00:00 UTC, with a
// fraction of whole milliseconds (sub-millisecond parts dropped). It follows
// changes to the system clock, so it is not for measuring intervals.
double get_time_seconds(void);
// For counts under 100,000 microseconds only yields the processor; otherwise
// sleeps count / 1000 milliseconds, rounded down.
void sleep_microseconds(uint32_t count);
// Lets the calling thread give up the rest of its time slice so other ready
// threads run first (sched_yield); it returns at once when none waits.
void yield_processor(void);

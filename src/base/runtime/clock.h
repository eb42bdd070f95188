// Wall clock, sleeping and yielding.
#pragma once
#include <stdint.h>

// Seconds since 1970-01-01 00:00 UTC, millisecond resolution.
double get_time_seconds(void);
// For counts under 100,000 microseconds only yields the processor; otherwise
// sleeps count / 1000 milliseconds, rounded down.
void sleep_microseconds(uint32_t count);
// Gives up the rest of the thread's time slice.
void yield_processor(void);

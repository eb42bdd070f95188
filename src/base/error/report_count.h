// How many reports this thread has made: a caller compares the count before
// and after an operation to learn whether the operation said anything.
#pragma once
#include <stdint.h>

// Reports handed to the error handler by the calling thread so far.
uint64_t reports_made_error(void);

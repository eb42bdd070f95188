// The question router's process-wide allow-inexact-matches flag: when it is
// nonzero, a question that matches no template exactly is tried again by the
// inexact route instead of being given up. Set by the index tool's command
// line at start-up; not locked.
#pragma once
#include <stdint.h>

// Stores the flag. Initially 0.
void set_inexact_qis_router(int32_t value);
// The current flag.
int32_t get_inexact_qis_router(void);

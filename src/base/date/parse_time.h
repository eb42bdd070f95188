// Reading dates and times with a strptime-style format, always with the names
// of the POSIX locale, so the result never depends on the host's language.
//
// Only the fields named by the directives are written; the others keep their
// values. After %s or the zone name "GMT" the filled-in fields are normalised
// through mktime and the local-time conversion (clock fields unchanged).
#pragma once
#include <stdint.h>

#include "platform/time_win.h"

// Parses input with format into t; returns the first unparsed input byte, or null
// when the input does not match (fields written before the mismatch stay).
char* parse_time_string(const char* input, const char* format, tm_win* t);

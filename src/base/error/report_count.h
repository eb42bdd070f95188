// How many reports this thread has made: a caller compares the count before
// and after an operation to learn whether the operation said anything.
#pragma once
#include <stdint.h>

// Reports handed to the error handler by the calling thread so far.
uint64_t reports_made_error(void);

// Names path as the file the calling thread is loading, unless an outer load
// named one already: until leave_report_subject_error, each error report of
// the thread whose text does not contain that name reaches the handler as
// "<name>: <text>", so that a refusal deep in a reader still says which file.
// Returns what leave_report_subject_error restores.
const char* enter_report_subject_error(const char* path);
// Restores the subject enter_report_subject_error returned.
void leave_report_subject_error(const char* before);

// The one report of a loader that gives no object for the file at a path and
// has not said why: every loader ends its refusals here, so that a host always
// learns which file and what was wrong with it.
#pragma once
#include <stdint.h>

// When nothing was reported on this thread since reports_before (taken with
// reports_made_error() as the load began), reports "%s: cannot open file",
// "%s: empty file" or "%s: incorrect file type" for path, whichever holds.
// Nothing when the loader reported already.
void report_refused_file(const char* path, uint64_t reports_before);

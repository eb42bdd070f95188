// The one report of a loader that gives no object for the file at a path and
// has not said why: every loader ends its refusals here, so that a host always
// learns which file and what was wrong with it.
#pragma once
#include <stdint.h>

#include "base/error/report_count.h"

// When nothing was reported on this thread since reports_before (taken with
// reports_made_error() as the load began), reports "%s: cannot open file",
// "%s: empty file" or "%s: incorrect file type" for path, whichever holds.
// Nothing when the loader reported already.
void report_refused_file(const char* path, uint64_t reports_before);

// What load makes of the file at path, with path named in every error report
// the load makes (see enter_report_subject_error); when it gives nothing and
// said nothing, report_refused_file says why. Null on refusal.
template <class T>
T* load_naming_file(const char* path, T* (*load)(const char*)) {
  const uint64_t reports = reports_made_error();
  const char* before = enter_report_subject_error(path);
  T* loaded = load(path);
  if (!loaded) report_refused_file(path, reports);
  leave_report_subject_error(before);
  return loaded;
}

// The report of an image file of size bytes at path that could not be mapped
// for a loader needing at least min_bytes: "%s: empty file", "%s: incorrect
// file type" (too short to be one) or "%s: mmap() load error".
void report_unmapped_file(const char* path, uint64_t size, uint64_t min_bytes);

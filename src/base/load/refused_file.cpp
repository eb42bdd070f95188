/*
 * Picks the error line for a file that gave no object: one function reopens the path to find the
 * cause, the other judges from a size it is given.
 */
#include "base/load/refused_file.h"

#include <stdio.h>

#include "base/error/error.h"
#include "base/error/report_count.h"
#include "base/runtime/wrappers.h"

void report_refused_file(const char* path, uint64_t reports_before) {
  if (reports_made_error() != reports_before) return;
  const char* shown = path ? path : "";
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file", shown);
    return;
  }
  const bool empty = fgetc(f) == EOF;
  fclose(f);
  if (empty)
    REPORT_ERROR(ERR_ERROR, "%s: empty file", shown);
  else
    REPORT_ERROR(ERR_ERROR, "%s: incorrect file type", shown);
}

void report_unmapped_file(const char* path, uint64_t size, uint64_t min_bytes) {
  const char* shown = path ? path : "";
  // Zero is tested first, as it is also below any non-zero min_bytes and would otherwise be
  // reported as a wrong type.
  if (size == 0)
    REPORT_ERROR(ERR_ERROR, "%s: empty file", shown);
  else if (size < min_bytes)
    REPORT_ERROR(ERR_ERROR, "%s: incorrect file type", shown);
  else
    REPORT_ERROR(ERR_ERROR, "%s: mmap() load error", shown);
}

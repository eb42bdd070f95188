/*
 * Stands in for the H tagger: reading reports error 0 and gives null, writing reports only for a
 * non-null tagger, and release does nothing.
 */
#include "qbtag/htagger/htagger.h"

#include "qbstd/error/error.h"

htagger* read_htagger(FILE*) {
  report_error_text(0, "operation not available");
  return nullptr;
}

void write_htagger(FILE*, htagger* t) {
  if (t) report_error_text(0, "operation not available");
}

void free_htagger(htagger*, uint32_t) {}

#include "qbcjk/u_htagger/uhtagger.h"

#include "qbstd/error/error.h"

uhtagger* read_uhtagger(FILE*) {
  report_error_text(0, "operation not available");
  return nullptr;
}

void write_uhtagger(FILE*, uhtagger* t) {
  if (t) report_error_text(0, "operation not available");
}

void free_uhtagger(uhtagger*, uint32_t) {}

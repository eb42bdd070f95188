// Least bodies of the weighted categorizer's operations (see wcat.h).
#include "qbtcat/wcat/wcat.h"

#include "qbstd/error/error.h"

namespace {
void not_available() { report_error_text(ERR_ERROR, "operation not available"); }
}  // namespace

wcat* read_wcat(FILE*) {
  not_available();
  return nullptr;
}

void write_wcat(FILE*, wcat*) { not_available(); }

void write_wcat_compact(FILE*, wcat*) { not_available(); }

void free_wcat(wcat*, int32_t) {}

wcat* offset_pointers_wcat_with_plmr(wcat*, uint64_t, int32_t, plmr*) {
  not_available();
  return nullptr;
}

// Least bodies of the weighted categorizer's operations (see wcat.h).
#include "qbtcat/wcat/wcat.h"

#include "qbstd/error/error.h"

namespace {
// The reading, writing and relocating operations report through here; releasing, tokenizer setup,
// work state and categorizing stay silent.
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

void set_tokenizer_wcat(wcat*, tokenizer_o*) {}

wcat_work* new_wcat_work(void) { return nullptr; }

void free_wcat_work(wcat_work*, int32_t) {}

// Leaves result and work untouched, so whatever the caller put into result before the call is
// still there afterwards.
uint32_t categorize_wcat(mcat_result*, const char*, uint32_t, case_mapping*, wcat*, wcat_work*, mcat_engine*) {
  return 0;
}

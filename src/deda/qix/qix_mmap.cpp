#include "deda/qix/qix_mmap.h"

#include "qbstd/error/error.h"

// Both report "operation not available" (code 0) until mapped images exist.
void free_mmap_qix(qix*) { report_error_text(ERR_ERROR, "operation not available"); }
void free_mmap_qix_alph(qix_alph*) { report_error_text(ERR_ERROR, "operation not available"); }
qix_alph* get_mmap_qix_alph_with_plmr(const char*, plmr*) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}

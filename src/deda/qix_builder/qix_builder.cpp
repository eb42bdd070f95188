/*
 * Answers each builder call with an error report and a neutral value: zero for the term count and
 * the deleted flag, null for the field names. A caller must therefore test the field-names pointer
 * before using it.
 */
#include "deda/qix_builder/qix_builder.h"

#include "qbstd/error/error.h"

// Each reports "operation not available" (code 0) until the builder exists.
void free_qix_builder(qix_builder*, int32_t) { report_error_text(ERR_ERROR, "operation not available"); }

uint32_t get_term_count_qix_builder(qix_builder*) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}

qix_field_names* new_field_names_qix_builder(qix_builder*) {
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}

uint32_t is_doc_deleted_qix_builder(qix_builder*, uint32_t) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}

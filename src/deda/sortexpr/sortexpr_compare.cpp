/*
 * Reports an error and gives 0, so any two records compare as equal.
 */
#include "deda/sortexpr/sortexpr_compare.h"

#include "qbstd/error/error.h"

int32_t compare_sort_values_sortexpr(const void*, const void*) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}

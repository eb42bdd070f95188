/*
 * Formats the arguments into a new string and hands it to the error handler with this function's
 * own source position, not the caller's. If no string can be made, the unformatted format text is
 * reported instead, so the message is not lost.
 */
#include "deda/query_engine/print_error_qix.h"

#include <stdarg.h>

#include "qbstd/dstring/d_string.h"
#include "qbstd/error/error.h"

void print_error_qix(const char* format, ...) {
  va_list args;
  va_start(args, format);
  d_string* text = new_vprintf_d_string(format, args);
  va_end(args);
  if (text) report_located_error(ERR_ERROR, __FILE__, __LINE__, __func__, text);
  else report_error_text(ERR_ERROR, format);
}

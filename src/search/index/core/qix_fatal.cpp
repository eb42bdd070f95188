/*
 * Formats a message and reports it as an error, falling back to the bare format string when no
 * text could be built.
 */
#include "search/index/core/qix_fatal.h"

#include <stdarg.h>
#include <stdio.h>

#include "base/dstring/d_string.h"
#include "base/error/error.h"

int fatal_error_qix(const char* format, ...) {
  va_list args;
  va_start(args, format);
  d_string* text = new_vprintf_d_string(format, args);
  va_end(args);
  const char* t = text && text->buf ? text->buf : format;
  REPORT_ERROR(ERR_ERROR, "%s", t);
  free_d_string(text);
  return 1;
}

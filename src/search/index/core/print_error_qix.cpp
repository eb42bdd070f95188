/*
 * Formats printf-style messages to standard error, flushing after each one.
 */
#include "search/index/core/print_error_qix.h"

#include <stdarg.h>
#include <stdio.h>

void print_error_qix(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fflush(stderr);
}

#include "qbstd/debug/debug_line.h"

#include <stdio.h>

#include "qbstd/debug/debug_line_internal.h"

namespace {
// Written only by set_debug_line_stream, before the lines it should catch.
FILE* debug_line_stream = nullptr;
}  // namespace

FILE* set_debug_line_stream(FILE* stream) {
  FILE* old = debug_line_stream;
  debug_line_stream = stream;
  return old;
}

void print_debug_line(const char* text) {
  FILE* f = debug_line_stream;
  if (!f) return;
  fprintf(f, "%s\n", text ? text : "");
  fflush(f);
}

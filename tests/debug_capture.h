// Test helper: collects what the engine writes to the debug stream.
#pragma once
#include <stdio.h>

#include <string>

#include "base/debug/debug_line_internal.h"

struct debug_capture {
  FILE* file;
  FILE* previous;
  debug_capture() : file(tmpfile()), previous(set_debug_line_stream(file)) {}
  ~debug_capture() {
    set_debug_line_stream(previous);
    fclose(file);
  }
  // Everything written so far.
  std::string text() {
    fflush(file);
    long n = ftell(file);
    std::string s((size_t)n, '\0');
    rewind(file);
    size_t got = fread(&s[0], 1, (size_t)n, file);
    s.resize(got);
    fseek(file, 0, SEEK_END);
    return s;
  }
};

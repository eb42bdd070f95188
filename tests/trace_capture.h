// Everything the engine writes to its trace stream while a trace_capture is alive.
#pragma once
#include <stdio.h>

#include <string>

#include "base/logger/trace_internal.h"

struct trace_capture {
  FILE* f;
  FILE* old;
  trace_capture() : f(tmpfile()), old(set_trace_stream(f)) {}
  ~trace_capture() {
    set_trace_stream(old);
    fclose(f);
  }
  trace_capture(const trace_capture&) = delete;
  trace_capture& operator=(const trace_capture&) = delete;
  std::string text() const {
    fflush(f);
    long end = ftell(f);
    std::string out((size_t)(end > 0 ? end : 0), '\0');
    rewind(f);
    if (end > 0) out.resize(fread(out.data(), 1, out.size(), f));
    fseek(f, 0, SEEK_END);
    return out;
  }
};

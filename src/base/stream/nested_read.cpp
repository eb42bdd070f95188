// Counting nested object reads, per thread: each thread reads its own streams.
#include "base/stream/nested_read.h"

#include "base/error/error.h"

namespace {
thread_local uint32_t depth = 0;
}

bool enter_nested_read(void) {
  if (depth >= MAX_NESTED_READS) {
    REPORT_ERROR(ERR_ERROR, "Objects nested too deeply in the stream.");
    return false;
  }
  depth++;
  return true;
}

void leave_nested_read(void) {
  if (depth) depth--;
}

uint32_t nested_read_depth(void) { return depth; }

#include "base/debug/debug_line.h"

#include "base/logger/logger.h"

// The debug-line stream is the logger's: one stream, one writer.
void print_debug_line(const char* text) { trace_line(text); }

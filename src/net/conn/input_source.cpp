/*
 * Gives one next-line call over three kinds of input by switching on the source's kind. Each
 * setter first clears the source, so at most one input pointer is set, and then stores the
 * caller's pointer without copying what it points to. A read resets its output string, fills it
 * from the current input and returns that string's buffer, or null when nothing more comes.
 */
#include "net/conn/input_source.h"

#include "memory/mem/mem.h"
#include "net/conn/sc_server_conn.h"
#include "base/dstring/d_string.h"
#include "base/load/load.h"

namespace {
constexpr uint32_t NO_TIMEOUT = 4294967295u;
constexpr uint64_t LINE_CAPACITY = 128;
}  // namespace

input_source* new_input_source(void) {
  input_source* src = (input_source*)alloc_zeroed_mem(sizeof *src);
  if (!src) return nullptr;
  src->kind = INPUT_SOURCE_NONE;
  src->timeout_us = NO_TIMEOUT;
  // new_d_string takes a length, one less than the capacity, which also counts the closing NUL:
  // 127 gives 128.
  src->line = new_d_string(LINE_CAPACITY - 1);
  if (!src->line) {
    free_mem(src);
    return nullptr;
  }
  return src;
}

void free_input_source(input_source* src) {
  if (!src) return;
  free_d_string(src->line);
  free_mem(src);
}

void clear_input_source(input_source* src) {
  src->kind = INPUT_SOURCE_NONE;
  src->cursor = nullptr;
  src->stream = nullptr;
  src->conn = nullptr;
  reset_d_string(src->line);
}

void set_string_input_source(input_source* src, const char* text) {
  clear_input_source(src);
  src->kind = INPUT_SOURCE_STRING;
  src->cursor = text;
}

void set_file_input_source(input_source* src, FILE* stream) {
  clear_input_source(src);
  src->kind = INPUT_SOURCE_STREAM;
  src->stream = stream;
}

void set_conn_input_source(input_source* src, sc_server_conn* conn) {
  clear_input_source(src);
  src->kind = INPUT_SOURCE_CONN;
  src->conn = conn;
}

void set_timeout_input_source(input_source* src, uint32_t timeout_us) { src->timeout_us = timeout_us; }

char* next_line_input_source(input_source* src, d_string* out) {
  d_string* line = out ? out : src->line;
  reset_d_string(line);
  switch (src->kind) {
    case INPUT_SOURCE_STRING: {
      if (!src->cursor) return nullptr;
      uint64_t used = set_line_d_string(line, src->cursor);
      // An empty line still uses up its line end, so 0 can only mean the end of the text.
      if (used == 0) return nullptr;
      src->cursor += used;
      break;
    }
    case INPUT_SOURCE_STREAM:
      if (!src->stream || !read_line_d_string(line, src->stream)) return nullptr;
      break;
    case INPUT_SOURCE_CONN:
      if (!src->conn || read_line_conn_sc_server(src->conn, line, src->timeout_us) < 0) return nullptr;
      break;
    default:
      return nullptr;
  }
  return line->buf;
}

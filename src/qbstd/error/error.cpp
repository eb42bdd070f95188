/*
 * Sends failures to one process-wide handler, by default p_catch, which prints to standard error
 * and may end the process. The reporting functions differ in how they build the text and in who
 * frees it, and all of them end in a call through error_handler. That pointer is read without a
 * lock and called without a null check, so a handler must be installed before threads report and
 * must not be null.
 */
#include "qbstd/error/error.h"

#include <stdio.h>
#include <stdlib.h>

#include "qbstd/dstring/d_string.h"

error_handler_fn error_handler = p_catch;

namespace {
void silent_handler(uint32_t, const char*) {}
}  // namespace

void set_error_handler(error_handler_fn handler) { error_handler = handler; }

void set_silent_error_handler(void) { error_handler = silent_handler; }

void restore_default_error_handler(void) { error_handler = p_catch; }

void p_catch(uint32_t code, const char* text) {
  switch (code) {
    case ERR_ERROR:
      fprintf(stderr, "ERROR: %s\n", text);
      // Nothing after the report runs for this code, so callers return to their own cleanup only
      // under a handler that comes back.
      exit(1);
    case ERR_WARNING:
      fprintf(stderr, "WARNING: %s\n", text);
      return;
    case ERR_MEMORY:
      fprintf(stderr, "MEMORY LIMIT\n");
      exit(1);
    case ERR_MESSAGE:
      fprintf(stderr, "MESSAGE: %s\n", text);
      return;
    default:
      // A code such as 3, which has no case, is printed and the process goes on.
      fprintf(stderr, "p_catch(): unrecognized exception code (%u)\n", code);
      return;
  }
}

int32_t report_error_text(uint32_t code, const char* text) {
  error_handler(code, text);
  return 1;
}

// The path, line and name do not reach the handler. This function takes over message, so the
// caller must not use it afterwards; a null message is reported as an empty text.
int32_t report_located_error(uint32_t code, const char* path, int32_t line, const char* name,
                             d_string* message) {
  error_handler(code, message ? message->buf : "");
  free_d_string(message);
  return 1;
}

int32_t report_prefixed_error(uint32_t code, const char* path, int32_t line, const char* name,
                              const char* message) {
  d_string* text = new_printf_d_string("[%s,%d,%s] error 0.\n%s", path, line, name, message);
  error_handler(code, text ? text->buf : message);
  free_d_string(text);
  return 1;
}

void report_assert_failure(int32_t condition, const char* message, const char* expression,
                           const char* path, int32_t line, const char* name) {
  if (condition) return;
  fprintf(stderr, "****\n");
  fprintf(stderr, "**** In %s:%d, %s():\n", path, line, name);
  fprintf(stderr, "**** ASSERT FAILED: %s\n", expression);
  fprintf(stderr, "****\n");
  // The flush comes before the handler because the handler may end the process.
  fflush(stderr);
  error_handler(ERR_ERROR, message);
}

int32_t check_condition(int32_t condition, const char* expression, const char* path, int32_t line) {
  if (condition) return 0;
  d_string* text = new_printf_d_string("Condition failed: %s", expression);
  if (text) {
    error_handler(ERR_WARNING, text->buf);
    free_d_string(text);
  } else {
    // Out of memory: the text still reaches the handler, cut to a bounded buffer.
    char fallback[256];
    snprintf(fallback, sizeof fallback, "Condition failed: %s", expression);
    error_handler(ERR_WARNING, fallback);
  }
  return 1;
}

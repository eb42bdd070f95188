#include "qbstd/error/error.h"

#include <stdio.h>
#include <stdlib.h>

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
      fprintf(stderr, "p_catch(): unrecognized exception code (%u)\n", code);
      return;
  }
}

int32_t report_error_text(uint32_t code, const char* text) {
  error_handler(code, text);
  return 1;
}

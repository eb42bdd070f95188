#include "base/error/error.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/dstring/d_string.h"
#include "base/error/report_count.h"

error_handler_fn error_handler = p_catch;

namespace {
void silent_handler(uint32_t, const char*) {}

// Reports this thread has handed to the handler.
thread_local uint64_t reports_made = 0;

// The file the calling thread is loading, named in its error reports.
thread_local const char* report_subject = nullptr;

void deliver(uint32_t code, const char* text) {
  reports_made++;
  const char* subject = report_subject;
  if (code != ERR_ERROR || !subject || !*subject || strstr(text, subject)) {
    error_handler(code, text);
    return;
  }
  // Cleared while the joined text is made, so that a report of its own
  // allocation cannot come back here.
  report_subject = nullptr;
  d_string* joined = new_printf_d_string("%s: %s", subject, text);
  error_handler(code, joined ? joined->buf : text);
  free_d_string(joined);
  report_subject = subject;
}
}  // namespace

uint64_t reports_made_error(void) { return reports_made; }

const char* enter_report_subject_error(const char* path) {
  const char* before = report_subject;
  if (!before) report_subject = path;
  return before;
}

void leave_report_subject_error(const char* before) { report_subject = before; }

// A null handler would make the next report jump to address 0: the default
// handler takes its place.
void set_error_handler(error_handler_fn handler) { error_handler = handler ? handler : p_catch; }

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

namespace {

// Many message texts end in a line feed. A handler writes a report as a line
// of its own, so the reporter hands texts over without trailing line feeds:
// a handler that ends its own line would otherwise print blank lines.
uint64_t trimmed_length(const char* text, uint64_t n) {
  while (n > 0 && text[n - 1] == '\n') n--;
  return n;
}

void hand_over(uint32_t code, const char* text) {
  if (!text) {
    deliver(code, "");
    return;
  }
  const uint64_t len = strlen(text), n = trimmed_length(text, len);
  if (n == len) {
    deliver(code, text);
    return;
  }
  char small[512];
  if (n < sizeof small) {
    memcpy(small, text, n);
    small[n] = 0;
    deliver(code, small);
    return;
  }
  d_string* copy = new_d_string(n + 1);
  if (copy) set_n_d_string(copy, text, n);
  // Without memory for the copy the text goes as it stands rather than cut.
  deliver(code, copy ? copy->buf : text);
  free_d_string(copy);
}

}  // namespace

int32_t report_error_text(uint32_t code, const char* text) {
  hand_over(code, text);
  return 1;
}

int32_t report_located_error(uint32_t code, const char* path, int32_t line, const char* name,
                             d_string* message) {
  if (message) {
    message->len = trimmed_length(message->buf, message->len);
    message->buf[message->len] = 0;
  }
  deliver(code, message ? message->buf : "");
  free_d_string(message);
  return 1;
}

int32_t report_prefixed_error(uint32_t code, const char* path, int32_t line, const char* name,
                              const char* message) {
  d_string* text = new_printf_d_string("[%s,%d,%s] error 0.\n%s", path, line, name, message);
  if (text) {
    text->len = trimmed_length(text->buf, text->len);
    text->buf[text->len] = 0;
    deliver(code, text->buf);
  } else {
    hand_over(code, message);
  }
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
  fflush(stderr);
  deliver(ERR_ERROR, message);
}

int32_t check_condition(int32_t condition, const char* expression, const char* path, int32_t line) {
  if (condition) return 0;
  d_string* text = new_printf_d_string("Condition failed: %s", expression);
  if (text) {
    deliver(ERR_WARNING, text->buf);
    free_d_string(text);
  } else {
    // Out of memory: the text still reaches the handler, cut to a bounded buffer.
    char fallback[256];
    snprintf(fallback, sizeof fallback, "Condition failed: %s", expression);
    deliver(ERR_WARNING, fallback);
  }
  return 1;
}

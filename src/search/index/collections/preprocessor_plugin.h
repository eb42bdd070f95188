// Document preprocessor plugins: child programs that convert documents of
// their types, talking over the child's standard input and output.
//
// Messages (numbers u32 little-endian; a string is its length as such a number
// and its bytes, no terminator): the plugin's ready word 1 once at start; a
// convert request 1, the type key, the text; the reply, a result number and,
// when it is not 0, the converted text; the stop request 0.
//
// A plugin that ends (or whose reply is cut short) is reported once, "Document
// preprocessor plugin \"%s\" ended.\n" (code 1); from then on every document
// sent to it gives 0.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;

struct preprocessor_plugin {
  uint32_t handshake;  // the ready word as received
  uint32_t pad;
  FILE* to;            // the plugin's standard input
  FILE* from;          // the plugin's standard output
  int32_t pid;
  int32_t ended;       // 1 once the plugin is gone
  char* command;       // the command line, for the reports
};
static_assert(sizeof(preprocessor_plugin) == 40);
static_assert(offsetof(preprocessor_plugin, to) == 8);
static_assert(offsetof(preprocessor_plugin, from) == 16);
static_assert(offsetof(preprocessor_plugin, pid) == 24);

// The plugin side's conversion: (type key, text, out, data) -> result; 0 skips the document.
typedef int32_t (*preprocessor_convert_fn)(const char* key, const char* text, d_string* out, void* data);

// Starts the command line (no shell: blanks separate arguments, "..." quotes,
// a backslash escapes) and reads its ready word. Null when it cannot be
// started or ends before its ready word.
preprocessor_plugin* start_preprocessor_plugin(const char* command);
// Sends the document and reads the reply into out (NUL-ended); the result
// number, 0 when the plugin skips the document or has ended.
uint32_t convert_with_preprocessor_plugin(preprocessor_plugin* plugin, const char* key, const char* text,
                                          d_string* out);
// Sends the stop request, closes both pipes, waits for the plugin (killing it
// when it does not end within a few seconds) and frees the record. Nothing for null.
void close_preprocessor_plugin(preprocessor_plugin* plugin);
// The plugin side: answers convert requests on standard input and output with
// convert (none: every result 0) until a stop request or the end of the input.
// Returns 0.
int32_t run_preprocessor_plugin(preprocessor_convert_fn convert, void* data);

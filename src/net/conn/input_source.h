// Input sources: one "next line" operation over a text in memory, an open
// stream or a connection reader, so that users read lines alike from a string,
// a file or a socket. A source owns none of the three; it owns its line.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct sc_server_conn;

enum : int32_t {
  INPUT_SOURCE_NONE = 0,
  INPUT_SOURCE_STRING = 1,
  INPUT_SOURCE_STREAM = 2,
  INPUT_SOURCE_CONN = 3,
};

// Only the member of the current kind is set; the others are null.
struct input_source {
  int32_t kind;               // INPUT_SOURCE_*
  const char* cursor;         // kind 1: the rest of the caller's text
  FILE* stream;               // kind 2
  sc_server_conn* conn;       // kind 3
  uint32_t timeout_us;        // refill timeout of kind 3; 4294967295 at creation
  d_string* line;             // the source's own line, capacity 128 at creation
};
static_assert(sizeof(input_source) == 48);
static_assert(offsetof(input_source, cursor) == 8);
static_assert(offsetof(input_source, stream) == 16);
static_assert(offsetof(input_source, conn) == 24);
static_assert(offsetof(input_source, timeout_us) == 32);
static_assert(offsetof(input_source, line) == 40);

// A new input source of kind 0, which gives no line until a text, stream or
// connection is set; refill timeout 4294967295 (none), line buffer of 128
// bytes. Released with free_input_source. Null when no memory.
input_source* new_input_source(void);
// Frees input source src: its own line buffer and the record. The text,
// stream or connection it reads stays open and is the caller's to close. Lines
// returned in the source's buffer become invalid. Nothing for null.
void free_input_source(input_source* src);
// Detaches input source src from its text, stream or connection (kind 0: no
// line until another is set) and empties its line buffer; the caller's text,
// stream or connection is not closed, and the refill timeout stays. src must
// not be null.
void clear_input_source(input_source* src);
// Clears src, then makes it read lines of the NUL-terminated text (kind 1)
// from its start. The text stays the caller's and must outlive the reading;
// src must not be null.
void set_string_input_source(input_source* src, const char* text);
// Clears src, then makes it read lines from the open stream (kind 2), from the
// stream's current position. The stream stays the caller's: src never closes
// it, and it must stay open while lines are read. src must not be null.
void set_file_input_source(input_source* src, FILE* stream);
// Clears, then reads lines through conn (kind 3).
void set_conn_input_source(input_source* src, sc_server_conn* conn);
// Sets the refill timeout of kind 3, in microseconds.
void set_timeout_input_source(input_source* src, uint32_t timeout_us);
// The text of the next line, stored in out (the source's own line when out is
// null); null when there is none (and for kind 0). An empty line gives "".
char* next_line_input_source(input_source* src, d_string* out);

// A stream that remembers the path and mode it was opened with.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;

struct named_stream {
  uint32_t ref_count;
  uint32_t owner;
  int32_t is_open;   // 1 once opened
  d_string* path;    // initial capacity 100
  d_string* mode;    // initial capacity 10
  FILE* stream;
};
static_assert(sizeof(named_stream) == 40);
static_assert(offsetof(named_stream, path) == 16);
static_assert(offsetof(named_stream, stream) == 32);

// Opens path with mode; a new record (count 0, owner 0), or null when the file cannot be opened.
named_stream* open_named_stream(const char* path, const char* mode);
// read_line_d_string on the stream; 0 when the record is not open.
int32_t read_line_named_stream(d_string* line, named_stream* ns);
// Closes an open stream (close_file_cookies) and forgets it; a record of owner 0
// is then released (freed below a count of 2, else decremented). Returns the close
// result, 0 when it was not open.
int32_t close_named_stream(named_stream* ns);

// Filling a d_string from files, streams and lines, and splitting texts into
// d_strings lists.
//
// The loaders reset the string, size the file through its open descriptor,
// grow to exactly size + 1 and read it in one block read; a text read may
// deliver fewer bytes than the size. Line readers keep the string's buffer
// from call to call.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;

// 1 when loaded; 0 when the file cannot be opened (reported "Unable to open
// %s.", code 0), is empty or cannot be sized.
int32_t internal_load_filename_d_string(d_string* s, const char* path);
// Loads the file at path into s; 1 when loaded, 0 (no report) when it cannot
// be opened, is empty or cannot be sized.
int32_t load_file_d_string(d_string* s, const char* path);
// Loads the file at path into s; 1 when loaded (an empty file gives an empty
// text), 0 (no report) when it cannot be opened or sized.
int32_t load_file_allow_empty_d_string(d_string* s, const char* path);
// Loads the file at path into s in binary mode; 1 when loaded, 0 (no report)
// when it cannot be opened, is empty or cannot be sized.
int32_t load_binary_file_d_string(d_string* s, const char* path);
// Loads the file at the UTF-8 path into s; 1 when loaded, 0 (no report) when
// it cannot be opened, is empty or cannot be sized, or the path is not valid
// UTF-8 within 260 16-bit units.
int32_t load_utf8_path_d_string(d_string* s, const char* path);
// Loads without resetting first (s untouched when nothing is loaded); the
// size, or 0 when the file cannot be opened or is empty.
uint32_t load_file_sized_d_string(d_string* s, const char* path);
// Reads the stream to its end (capacity 1024, 10240, then multiples of
// 102400); returns the length.
uint64_t read_stream_d_string(d_string* s, FILE* stream);
// Resets, grows to exactly n + 1, reads up to n bytes; returns the bytes read.
uint64_t read_n_d_string(d_string* s, uint64_t n, FILE* stream);
// Reads the next line without its trailing CR and LF bytes; 1, or 0 at the
// end of the stream (the string then unchanged when nothing was left).
int32_t read_line_d_string(d_string* s, FILE* stream);
// The same; line ends are removed only when strip is not 0.
int32_t read_line_opt_d_string(d_string* s, FILE* stream, int32_t strip);
// Sets s to the first line of text (CR bytes dropped); returns the bytes
// consumed, its LF included.
uint64_t set_line_d_string(d_string* s, const char* text);

// The splitters store fields at indexes 0, 1, ... with set_d_strings without
// clearing the list first; they return the number of fields stored.
// Empty fields are skipped.
uint32_t split_d_strings(d_strings* list, const char* text, char separator);
// Splits the NUL-ended text at every separator byte and stores the fields, in order, at indexes
// 0, 1, ... of list with set_d_strings (list is not cleared first; later entries stay). Empty
// fields (two separators in a row, or a separator at either end) are stored as ""; the text
// after the last separator is always stored, so "a,,b," gives "a", "", "b", "". Returns the
// number of fields stored (0 when no memory for the work text). list and text must not be null.
uint32_t split_keep_empty_d_strings(d_strings* list, const char* text, char separator);
// Empty fields skipped; escape adds the next byte as it is (a final escape
// stays a literal byte). A separator equal to the escape reports "sep can't be
// the same as escape char" (code 0) and gives 0; an empty text gives 0.
uint32_t split_escaped_d_strings(d_strings* list, const char* text, char separator, char escape);

// The runtime library's stream, string, memory and number functions as the
// host reaches them through the entry table, so host and engine share one
// runtime. Each behaves as the C function named beside it, with the host's
// 32-bit long: offsets and long results are int32_t/uint32_t. Names given to
// the system accept '\' and '/', and streams are opened close-on-exec.
#pragma once
#include <stdint.h>
#include <stdio.h>

// Opens the file at path with the C fopen mode text mode ("rb", "wb", "a", ...): '\' in path
// is taken as '/', and the stream is close-on-exec. The stream is the caller's to close
// (close_stream). Null when path or mode is null, path is 4096 bytes or longer, or the file
// cannot be opened; nothing is reported (errno says why).
FILE* open_stream(const char* path, const char* mode);
// Opens the file named by the UTF-8 path in the fopen mode given (such as "rb" or "w"), as C's
// fopen. Returns the open stream, which the caller closes with close_stream; null when path or
// mode is not valid UTF-8, is longer than 260 UTF-16 units, or the file cannot be opened (errno
// tells why). path and mode must not be null.
FILE* open_stream_utf8(const char* path, const char* mode);
// Writes out stream's buffered output, as C's fflush (a null stream flushes every output stream).
// Returns 0, or EOF (-1) with errno set when a write fails.
int32_t flush_stream(FILE* stream);
// Flushes and closes stream, as C's fclose; the stream is gone either way. Returns 0, or EOF (-1)
// with errno set when the last flush or the close failed. Keeps no cookie bookkeeping: a stream
// that shared objects were written to or read from is closed with close_file_cookies instead.
int32_t close_stream(FILE* stream);
// Deletes the file or empty directory at path, as C's remove ('\' and '/' both separate). Returns
// 0, or -1 with errno set when path does not exist or cannot be removed.
int32_t remove_file(const char* path);
// Renames or moves the file at from to the path to, replacing an existing file there, as C's rename
// ('\' and '/' both separate). Returns 0, or -1 with errno set on failure.
int32_t rename_file(const char* from, const char* to);
// Writes the printf-style format with its arguments to stream, as C's fprintf (in the process's
// locale). Returns the number of bytes written, or a negative number on failure.
int32_t printf_stream(FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Reads the next byte of stream, as C's fgetc. Returns it as 0 to 255, or EOF (-1) at the end of
// the stream or on a read error.
int32_t getc_stream(FILE* stream);
// Reads one line of stream into buf, as C's fgets: at most n - 1 bytes, up to and including the
// line feed, then a NUL. Returns buf, or null when nothing was read before the end of the stream or
// an error.
char* gets_stream(char* buf, int32_t n, FILE* stream);
// Writes the byte c (taken as unsigned char) to stream, as C's fputc. Returns the byte written, or
// EOF (-1) on a write error.
int32_t putc_stream(int32_t c, FILE* stream);
// Writes the NUL-terminated text to stream without its NUL and without adding a line feed, as C's
// fputs. Returns a non-negative number, or EOF (-1) on a write error.
int32_t puts_stream(const char* text, FILE* stream);
// Pushes the byte c back onto stream so that the next read returns it, as C's ungetc (one byte is
// always possible). Returns c, or EOF (-1) when c is EOF or nothing can be pushed back.
int32_t ungetc_stream(int32_t c, FILE* stream);
// Reads up to count items of size bytes each from stream into buf, as C's fread, but in calls
// of at most 32 MiB so that very large reads work everywhere. Returns the number of whole items
// read: less than count at the end of the file or on a read error (the stream's error flag
// tells which). buf must hold size x count bytes; stream must be open for reading.
uint64_t read_stream(void* buf, uint64_t size, uint64_t count, FILE* stream);
// Writes count items of size bytes each from buf to stream, as C's fwrite, but in calls of at
// most 32 MiB so that very large writes work everywhere. Returns the number of whole items
// written: less than count on a write error. buf must hold size x count bytes; stream must be
// open for writing.
uint64_t write_stream(const void* buf, uint64_t size, uint64_t count, FILE* stream);
// Moves the position of stream to offset bytes from the start (whence 0), the current position
// (1) or the end (2), as C's fseek. Returns 0 on success, or -1 on failure: with errno EINVAL
// when whence is not 0, 1 or 2 (nothing is done then), else as fseek sets it. stream must not
// be null.
int32_t seek_stream(FILE* stream, int32_t offset, int32_t whence);
// The current byte offset of stream from its start, as C's ftell. Returns -1 with errno set on
// failure, and -1 with errno EOVERFLOW when the offset does not fit 31 bits.
int32_t tell_stream(FILE* stream);
// Moves stream back to its first byte and clears its end-of-file and error flags, as C's rewind.
// Returns nothing.
void rewind_stream(FILE* stream);

// Copies the NUL-terminated text from, NUL included, to the buffer to and returns to, as C's
// strcpy. to must have room for it; the two must not overlap.
char* copy_string(char* to, const char* from);
// Copies at most n bytes of the text from to to, as C's strncpy: a shorter text is padded with NULs
// up to n, a longer one is not NUL-terminated. Returns to.
char* copy_n_string(char* to, const char* from, uint64_t n);
// Appends the NUL-terminated text from to the end of the text in to, as C's strcat, and returns to.
// to must have room for both; they must not overlap.
char* append_string(char* to, const char* from);
// Appends at most n bytes of the text from, then a NUL, to the end of the text in to, as C's
// strncat, and returns to. to must have room for them.
char* append_n_string(char* to, const char* from, uint64_t n);
// Compares the NUL-terminated texts a and b byte by byte (bytes taken as unsigned), as C's strcmp:
// exactly -1 when a sorts first, 0 when equal, 1 when b sorts first.
int32_t compare_string(const char* a, const char* b);
// Compares at most the first n bytes of the texts a and b (bytes taken as unsigned), as C's
// strncmp: a negative number, 0 or a positive number as a sorts before, equal to or after b.
int32_t compare_n_string(const char* a, const char* b, uint64_t n);
// The first byte c (taken as char) in the NUL-terminated text s, as C's strchr; c 0 finds the
// terminating NUL. Returns a pointer into s, or null when c does not occur.
char* find_char_string(const char* s, int32_t c);
// The last byte c (taken as char) in the NUL-terminated text s, as C's strrchr; c 0 finds the
// terminating NUL. Returns a pointer into s, or null when c does not occur.
char* find_last_char_string(const char* s, int32_t c);
// The length of the longest start of the text s made only of bytes found in the text accept, as C's
// strspn.
uint64_t span_string(const char* s, const char* accept);
// The length of the longest start of the text s made only of bytes not found in the text reject, as
// C's strcspn (the length of s when none occurs).
uint64_t span_not_string(const char* s, const char* reject);
// The first byte of the text s that occurs in the text accept, as C's strpbrk. Returns a pointer
// into s, or null when none does.
char* find_any_string(const char* s, const char* accept);
// The first occurrence of the text needle in the text s, as C's strstr. Returns a pointer into s (s
// itself for an empty needle), or null when needle does not occur.
char* find_string(const char* s, const char* needle);
// The number of bytes in the NUL-terminated text s before its NUL, as C's strlen. s must not be
// null.
uint64_t length_string(const char* s);
// Copies n bytes from from to to and returns to, as C's memcpy: the two areas must not
// overlap (move_bytes takes areas that may), and neither may be null unless n is 0.
void* copy_bytes(void* to, const void* from, uint64_t n);
// Copies n bytes from from to to, correctly even when the two areas overlap, as C's memmove.
// Returns to.
void* move_bytes(void* to, const void* from, uint64_t n);
// Compares the first n bytes of a and b as unsigned bytes, as C's memcmp: a negative number, 0 or a
// positive number as a sorts before, equal to or after b.
int32_t compare_bytes(const void* a, const void* b, uint64_t n);
// The first byte equal to c (taken as unsigned char) among the first n bytes at s, as C's memchr.
// Returns a pointer to it, or null when none of the n bytes is c.
void* find_byte(const void* s, int32_t c, uint64_t n);
// Sets the first n bytes at s to the byte c (taken as unsigned char), as C's memset, and returns s.
void* set_bytes(void* s, int32_t c, uint64_t n);

// The decimal or hexadecimal floating-point number at the start of the text s (after blanks), as
// C's atof, read in the process's locale. Returns 0.0 when s starts with no number; errors are not
// reported.
double parse_double_string(const char* s);
// atoi/atol: base-10 strtol saturated to 32 bits (errno ERANGE).
int32_t parse_int_string(const char* s);
// The floating-point number at the start of the text s (after blanks), as C's strtod in the
// process's locale; *end is set just past it (to s when there is none) unless end is null. Out of
// range gives HUGE_VAL or 0 with errno ERANGE.
double parse_double_end_string(const char* s, char** end);
// strtod in the C locale (decimal point '.'), whatever locale the host set.
double parse_double_c_string(const char* s, char** end);
// strtol with a 32-bit long: the signed integer at the start of s in base (0 for
// C-style prefixes), *end set past it when end is not null; a value out of the 32-bit
// range saturates to INT32_MIN or INT32_MAX with errno ERANGE.
int32_t parse_long_string(const char* s, char** end, int32_t base);
// strtoul with a 32-bit unsigned long: the unsigned integer at the start of s in base
// (0 for C-style prefixes), *end set past it when end is not null. "-n" gives the
// 32-bit negation of n; a magnitude past UINT32_MAX gives UINT32_MAX with errno ERANGE.
uint32_t parse_ulong_string(const char* s, char** end, int32_t base);

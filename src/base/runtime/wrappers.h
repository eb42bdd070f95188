// The runtime library's stream, string, memory and number functions as the
// host reaches them through the entry table, so host and engine share one
// runtime. Each behaves as the C function named beside it, with the host's
// 32-bit long: offsets and long results are int32_t/uint32_t. Names given to
// the system accept '\' and '/', and streams are opened close-on-exec.
#pragma once
#include <stdint.h>
#include <stdio.h>

FILE* open_stream(const char* path, const char* mode);         // fopen
// fopen of UTF-8 names (valid, within 260 16-bit units each); null otherwise.
FILE* open_stream_utf8(const char* path, const char* mode);
int32_t flush_stream(FILE* stream);                             // fflush
int32_t close_stream(FILE* stream);                             // fclose (no cookie bookkeeping)
int32_t remove_file(const char* path);                          // remove
int32_t rename_file(const char* from, const char* to);          // rename
int32_t printf_stream(FILE* stream, const char* format, ...)    // fprintf
    __attribute__((format(printf, 2, 3)));
int32_t getc_stream(FILE* stream);                              // fgetc
char* gets_stream(char* buf, int32_t n, FILE* stream);          // fgets
int32_t putc_stream(int32_t c, FILE* stream);                   // fputc
int32_t puts_stream(const char* text, FILE* stream);            // fputs
int32_t ungetc_stream(int32_t c, FILE* stream);                 // ungetc
// fread in calls of at most 32 MiB; the number of whole items read.
uint64_t read_stream(void* buf, uint64_t size, uint64_t count, FILE* stream);
// fwrite in calls of at most 32 MiB; the number of whole items written.
uint64_t write_stream(const void* buf, uint64_t size, uint64_t count, FILE* stream);
// fseek with whence 0, 1 or 2 only (else -1, errno EINVAL).
int32_t seek_stream(FILE* stream, int32_t offset, int32_t whence);
// ftell; -1 with errno EOVERFLOW beyond 32 bits.
int32_t tell_stream(FILE* stream);
void rewind_stream(FILE* stream);                               // rewind

char* copy_string(char* to, const char* from);                  // strcpy
char* copy_n_string(char* to, const char* from, uint64_t n);    // strncpy
char* append_string(char* to, const char* from);                // strcat
char* append_n_string(char* to, const char* from, uint64_t n);  // strncat
int32_t compare_string(const char* a, const char* b);           // strcmp, exactly -1, 0 or 1
int32_t compare_n_string(const char* a, const char* b, uint64_t n);  // strncmp
char* find_char_string(const char* s, int32_t c);               // strchr
char* find_last_char_string(const char* s, int32_t c);          // strrchr
uint64_t span_string(const char* s, const char* accept);        // strspn
uint64_t span_not_string(const char* s, const char* reject);    // strcspn
char* find_any_string(const char* s, const char* accept);       // strpbrk
char* find_string(const char* s, const char* needle);           // strstr
uint64_t length_string(const char* s);                          // strlen
void* copy_bytes(void* to, const void* from, uint64_t n);       // memcpy
void* move_bytes(void* to, const void* from, uint64_t n);       // memmove
int32_t compare_bytes(const void* a, const void* b, uint64_t n);  // memcmp
void* find_byte(const void* s, int32_t c, uint64_t n);          // memchr
void* set_bytes(void* s, int32_t c, uint64_t n);                // memset

double parse_double_string(const char* s);                      // atof
// atoi/atol: base-10 strtol saturated to 32 bits (errno ERANGE).
int32_t parse_int_string(const char* s);
double parse_double_end_string(const char* s, char** end);      // strtod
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

/*
 * Gives the C library's stream, string, memory and number functions fixed-width types, mostly by
 * passing the arguments straight on. File names go through the native path functions, and block
 * reads and writes through the block stream functions. Own logic is found mainly where a long is
 * involved: it can be 64 bits wide here, while callers expect 32, so offsets and parsed numbers
 * are checked before they are narrowed. Failures are reported as in C, by the return value and
 * errno.
 */
#include "base/runtime/wrappers.h"

#include <errno.h>
#include <limits.h>
#include <locale.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "platform/native_path.h"
#include "base/stream/stream.h"

namespace {

// 16-bit units a UTF-8 name may take, terminator included.
constexpr uint32_t UTF8_NAME_UNITS = 260;

// Clamps instead of cutting off the upper bits: 3000000000 becomes 2147483647 with ERANGE, where a
// plain cast would give a negative number. errno is left untouched for values that fit.
int32_t saturate_long(long v) {
  if (v > INT32_MAX) {
    errno = ERANGE;
    return INT32_MAX;
  }
  if (v < INT32_MIN) {
    errno = ERANGE;
    return INT32_MIN;
  }
  return (int32_t)v;
}

}  // namespace

FILE* open_stream(const char* path, const char* mode) { return fopen_native(path, mode); }

FILE* open_stream_utf8(const char* path, const char* mode) {
  // Both names are checked before anything is opened, so a refused name cannot create or empty a
  // file. After that the call is the same as open_stream.
  if (!utf8_name_fits(path, UTF8_NAME_UNITS) || !utf8_name_fits(mode, UTF8_NAME_UNITS)) return nullptr;
  return fopen_native(path, mode);
}

int32_t flush_stream(FILE* stream) { return fflush(stream); }
int32_t close_stream(FILE* stream) { return fclose(stream); }
int32_t remove_file(const char* path) { return remove_native(path); }
int32_t rename_file(const char* from, const char* to) { return rename_native(from, to); }

int32_t printf_stream(FILE* stream, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vfprintf(stream, format, ap);
  va_end(ap);
  return r;
}

int32_t getc_stream(FILE* stream) { return fgetc(stream); }
char* gets_stream(char* buf, int32_t n, FILE* stream) { return fgets(buf, n, stream); }
int32_t putc_stream(int32_t c, FILE* stream) { return fputc(c, stream); }
int32_t puts_stream(const char* text, FILE* stream) { return fputs(text, stream); }
int32_t ungetc_stream(int32_t c, FILE* stream) { return ungetc(c, stream); }

uint64_t read_stream(void* buf, uint64_t size, uint64_t count, FILE* stream) {
  return read_block_stream(buf, size, count, stream);
}

uint64_t write_stream(const void* buf, uint64_t size, uint64_t count, FILE* stream) {
  return write_block_stream(buf, size, count, stream);
}

int32_t seek_stream(FILE* stream, int32_t offset, int32_t whence) {
  // Any other whence is refused before the stream is touched, so its position and flags stay as
  // they were.
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  // A 32-bit offset moves at most 2 GiB at a time; places further on are reached by several moves
  // with SEEK_CUR.
  return fseek(stream, offset, whence);
}

int32_t tell_stream(FILE* stream) {
  long v = ftell(stream);
  // An offset of 2147483648 would turn negative when narrowed, so it is reported as an error. The
  // -1 of a failed ftell passes through below with the errno that ftell set.
  if (v > INT32_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  return (int32_t)v;
}

void rewind_stream(FILE* stream) { rewind(stream); }

char* copy_string(char* to, const char* from) { return strcpy(to, from); }
char* copy_n_string(char* to, const char* from, uint64_t n) { return strncpy(to, from, n); }
char* append_string(char* to, const char* from) { return strcat(to, from); }
char* append_n_string(char* to, const char* from, uint64_t n) { return strncat(to, from, n); }

int32_t compare_string(const char* a, const char* b) {
  int r = strcmp(a, b);  // glibc compares bytes as unsigned
  // C fixes only the sign of strcmp's result, so it is reduced to -1, 0 or 1 here.
  // compare_n_string and compare_bytes return the raw value, of which only the sign may be used.
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int32_t compare_n_string(const char* a, const char* b, uint64_t n) { return strncmp(a, b, n); }
// The cast takes off the const that C++ puts on the result for a const text. The pointer may be
// written through only if the text itself is writable.
char* find_char_string(const char* s, int32_t c) { return (char*)strchr(s, c); }
char* find_last_char_string(const char* s, int32_t c) { return (char*)strrchr(s, c); }
uint64_t span_string(const char* s, const char* accept) { return strspn(s, accept); }
uint64_t span_not_string(const char* s, const char* reject) { return strcspn(s, reject); }
char* find_any_string(const char* s, const char* accept) { return (char*)strpbrk(s, accept); }
char* find_string(const char* s, const char* needle) { return (char*)strstr(s, needle); }
uint64_t length_string(const char* s) { return strlen(s); }
void* copy_bytes(void* to, const void* from, uint64_t n) { return memcpy(to, from, n); }
void* move_bytes(void* to, const void* from, uint64_t n) { return memmove(to, from, n); }
int32_t compare_bytes(const void* a, const void* b, uint64_t n) { return memcmp(a, b, n); }
void* find_byte(const void* s, int32_t c, uint64_t n) { return (void*)memchr(s, c, n); }
void* set_bytes(void* s, int32_t c, uint64_t n) { return memset(s, c, n); }

double parse_double_string(const char* s) { return atof(s); }
// Base 10 is fixed, so a leading zero does not mean octal: "010" gives 10.
int32_t parse_int_string(const char* s) { return saturate_long(strtol(s, nullptr, 10)); }
double parse_double_end_string(const char* s, char** end) { return strtod(s, end); }

// For numbers in a fixed format: under a locale with a decimal comma, strtod would stop at the
// point of "1.5" and return 1.
double parse_double_c_string(const char* s, char** end) {
  // The "C" locale object of the C library is static: made once, never freed.
  static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  // Without the locale object the number is still parsed, but by the rules of the process's
  // locale.
  if (!c) return strtod(s, end);
  return strtod_l(s, end, c);
}
int32_t parse_long_string(const char* s, char** end, int32_t base) { return saturate_long(strtol(s, end, base)); }

uint32_t parse_ulong_string(const char* s, char** end, int32_t base) {
  // strtoul with a 32-bit unsigned long: "-n" gives the 32-bit negation of n
  // when n fits in 32 bits, anything larger saturates.
  int saved = errno;
  // strtoul's largest result is also a valid value, so only errno tells an overflow, and it has to
  // be cleared first.
  errno = 0;
  unsigned long v = strtoul(s, end, base);
  if (errno == ERANGE) return UINT32_MAX;
  // Puts the caller's errno back, so that a successful parse leaves it unchanged.
  errno = saved;
  // strtoul does not report a minus sign, so the blanks it skipped are skipped again here to look
  // for one.
  const char* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  if (*p == '-') {
    // Undoes strtoul's 64-bit negation to get the number as written: for "-5" the magnitude is 5
    // and the result 4294967291. "-4294967296" has a magnitude one above the limit and saturates.
    unsigned long magnitude = 0UL - v;
    if (magnitude > UINT32_MAX) {
      errno = ERANGE;
      return UINT32_MAX;
    }
    return (uint32_t)(0U - (uint32_t)magnitude);
  }
  if (v > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  return (uint32_t)v;
}

/*
 * Appends text, a number or raw bytes to a file in a single call. Each function opens its own
 * stream, writes one item and hands the stream to finish together with the write's success, so
 * that it is closed whether or not the write worked. Nothing is kept between calls.
 */
#include "base/file/append_file.h"

#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/native_path.h"
#include "base/dstring/d_string.h"
#include "base/runtime/text_helpers.h"
#include "base/stream/stream.h"

namespace {

// Closes f; the close's result, or -1 when an earlier write failed.
int32_t finish(FILE* f, bool ok) {
  // Buffered bytes may reach the file only here, so a full disk can first show in this result.
  int r = fclose(f);
  return ok ? r : -1;
}

}  // namespace

int32_t append_printf_file(const char* path, const char* format, ...) {
  FILE* f = fopen_native(path, "ab");
  if (!f) return -1;
  va_list ap;
  va_start(ap, format);
  int n = vfprintf(f, format, ap);
  va_end(ap);
  return finish(f, n >= 0);
}

int32_t append_text_file(const char* path, const char* text) {
  FILE* f = fopen_native(path, "ab");
  if (!f) return -1;
  return finish(f, fputs(text, f) >= 0);
}

int32_t append_uint_file(const char* path, uint32_t value) {
  FILE* f = fopen_native(path, "ab");
  if (!f) return -1;
  return finish(f, fprintf(f, "%u", value) >= 0);
}

int32_t append_double_file(const char* path, double value) {
  FILE* f = fopen_native(path, "ab");
  if (!f) return -1;
  // The engine's own number format: the C locale's decimal point, whatever the host set.
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  locale_t old = c ? uselocale(c) : (locale_t)0;
  int n = fprintf(f, "%f", value);
  if (c) {
    // The thread must not still be using c when it is freed, so the old locale goes back first.
    uselocale(old);
    freelocale(c);
  }
  return finish(f, n >= 0);
}

int32_t append_bytes_file(const char* path, const void* bytes, uint64_t count, int32_t escape) {
  FILE* f = fopen_native(path, "ab");
  if (!f) return -1;
  bool ok;
  if (escape) {
    d_string* s = new_d_string(256);
    ok = s != nullptr;
    if (ok) {
      escape_n_string(bytes, count, s);
      // The escaped text can be longer than the input, so the write is checked against s->len, not
      // count.
      ok = write_block_stream(s->buf, 1, s->len, f) == s->len;
      free_d_string(s);
    }
  } else {
    ok = write_block_stream(bytes, 1, count, f) == count;
  }
  return finish(f, ok);
}

// Dynamic strings: printf-style formatting, decimal appends and text editing.
#include <locale.h>
#include <stdio.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_grow.h"

using namespace dstring_detail;

namespace {

// ---- the printf size estimate

enum class arg_kind : uint8_t { other, integer, text };
struct fetched_arg {
  arg_kind kind;
  int64_t integer;
  const char* text;
};
constexpr int MAX_FETCHED_ARGS = 64;

// Fetches the arguments of format in order, each with the type the formatting
// routine will read it as, so that the estimate never reads an argument as
// something it is not (a pointer where a double was passed, say). Returns how
// many were fetched; stops at a directive it does not know.
int fetch_args(const char* f, va_list args, fetched_arg* out) {
  int n = 0;
  while (*f && n < MAX_FETCHED_ARGS) {
    if (*f++ != '%') continue;
    if (*f == '%') {
      f++;
      continue;
    }
    while (*f && strchr("-+ #0'I", *f)) f++;
    if (*f == '*') {
      out[n++] = {arg_kind::integer, va_arg(args, int), nullptr};
      f++;
    } else {
      while (*f >= '0' && *f <= '9') f++;
      if (*f == '$') return 0;  // numbered arguments: fetch nothing
    }
    if (*f == '.') {
      f++;
      if (*f == '*') {
        if (n == MAX_FETCHED_ARGS) return n;
        out[n++] = {arg_kind::integer, va_arg(args, int), nullptr};
        f++;
      } else {
        while (*f >= '0' && *f <= '9') f++;
      }
    }
    int lng = 0;  // 1 long, 2 long long, 3 long double, 4 size_t, 5 ptrdiff_t, -1 short/char
    for (;; f++) {
      if (*f == 'l') lng = lng == 1 ? 2 : 1;
      else if (*f == 'L') lng = 3;
      else if (*f == 'q' || *f == 'j') lng = 2;
      else if (*f == 'z' || *f == 'Z') lng = 4;
      else if (*f == 't') lng = 5;
      else if (*f == 'h') lng = -1;
      else break;
    }
    if (n == MAX_FETCHED_ARGS) return n;
    char c = *f;
    if (!c) return n;
    f++;
    fetched_arg& a = out[n];
    a = {arg_kind::other, 0, nullptr};
    switch (c) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        a.kind = arg_kind::integer;
        if (lng == 2 || lng == 3) a.integer = va_arg(args, long long);
        else if (lng == 1) a.integer = va_arg(args, long);
        else if (lng == 4) a.integer = (int64_t)va_arg(args, size_t);
        else if (lng == 5) a.integer = va_arg(args, ptrdiff_t);
        else a.integer = va_arg(args, int);
        break;
      case 'c': case 'C':
        a.kind = arg_kind::integer;
        a.integer = va_arg(args, int);
        break;
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        if (lng == 3) (void)va_arg(args, long double);
        else (void)va_arg(args, double);
        break;
      case 's':
        if (lng == 1) {
          (void)va_arg(args, void*);
        } else {
          a.kind = arg_kind::text;
          a.text = va_arg(args, const char*);
        }
        break;
      case 'S': case 'p': case 'n':
        (void)va_arg(args, void*);
        break;
      case 'm':
        continue;  // takes no argument
      default:
        return n;
    }
    n++;
  }
  return n;
}

bool ends_directive(char c) { return c && strchr("%csdioxXeEfgDOUnpu", c); }

}  // namespace

namespace dstring_detail {

int64_t general_estimate(const char* format, va_list args) {
  fetched_arg fetched[MAX_FETCHED_ARGS];
  va_list copy;
  va_copy(copy, args);
  int nfetched = fetch_args(format, copy, fetched);
  va_end(copy);
  int next = 0;
  auto take = [&]() -> const fetched_arg* { return next < nfetched ? &fetched[next++] : (next++, nullptr); };

  int64_t e = 1;
  const char* f = format;
  while (*f) {
    if (*f != '%') {
      e++;
      f++;
      continue;
    }
    f++;
    if (!*f) break;
    bool lng = false, llng = false;
    while (*f) {
      char c = *f++;
      if (c == '%' || c == 'c') {
        e += 1;
        if (c == 'c') take();
      } else if (c == 's') {
        const fetched_arg* a = take();
        e += (a && a->kind == arg_kind::text && a->text) ? (int64_t)strlen(a->text) : 16;
      } else if (strchr("dioxXeEfgu", c)) {
        take();
        e += llng ? 64 : 32;
      } else if (strchr("DOUnp", c)) {
        take();
        e += 32;
      } else if (c == 'l') {
        if (lng) llng = true;
        lng = true;
      } else if (c == 'L' || c == 'q') {
        lng = llng = true;
      } else if (c == '*') {
        const fetched_arg* a = take();
        if (a && a->kind == arg_kind::integer) e += (int32_t)a->integer;
      } else if (c >= '1' && c <= '9') {
        uint32_t v = (uint32_t)(c - '0');
        while (*f >= '0' && *f <= '9') v = v * 10 + (uint32_t)(*f++ - '0');
        e += (int32_t)v;
      }
      if (ends_directive(c)) break;
    }
  }
  return e;
}

}  // namespace dstring_detail

namespace {

// A run of decimal digits as the estimate counts it: zeros before the first
// other digit count nothing, the rest is one number read in 32 bits.
inline int32_t digit_run(const char*& f) {
  while (*f == '0') f++;
  uint32_t v = 0;
  while (*f >= '0' && *f <= '9') v = v * 10 + (uint32_t)(*f++ - '0');
  return (int32_t)v;
}

inline bool is_flag(char c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'' || c == 'I';
}

// The estimate in one pass for formats whose every directive is a plain
// conversion (d i o u x X c e E f g s p n, or %%): there the printf grammar and
// the directive table read the same bytes, so each argument is fetched where
// the table meets it. Returns false for anything else (numbered arguments, a
// letter outside that set, a directive cut by the end of the format, more
// arguments than the general scan fetches), which the general scan then
// handles. *plain says whether the output cannot depend on the locale.
bool quick_estimate(const char* f, va_list args, int64_t* estimate, bool* plain) {
  int64_t e = 1;
  int fetched = 0;
  bool by_locale = false;
  for (;;) {
    char c = *f++;
    if (c == 0) break;
    if (c != '%') {
      e++;
      continue;
    }
    if (*f == 0) break;  // a final % adds nothing
    if (*f == '%') {
      e++;
      f++;
      continue;
    }
    while (is_flag(*f)) by_locale |= *f == '\'' || *f == 'I', f++;
    // A width or a precision: '*' fetches an int argument, else a digit run.
    auto width_or_precision = [&]() {
      if (*f != '*') {
        e += digit_run(f);
        return true;
      }
      if (fetched++ == MAX_FETCHED_ARGS) return false;
      e += (int32_t)va_arg(args, int);
      f++;
      return true;
    };
    // A '$' after the width numbers the arguments: the general scan's case.
    if (!width_or_precision() || *f == '$') return false;
    if (*f == '.') {
      f++;
      if (!width_or_precision()) return false;
    }
    // lng as the argument is read (1 long, 2 long long, 3 long double, 4 size_t,
    // 5 ptrdiff_t, -1 short/char); llng as the table counts the width.
    int lng = 0;
    bool lmark = false, llng = false;
    for (;; f++) {
      char m = *f;
      if (m == 'l') {
        lng = lng == 1 ? 2 : 1;
        llng |= lmark;
        lmark = true;
      } else if (m == 'L') {
        lng = 3;
        lmark = llng = true;
      } else if (m == 'q') {
        lng = 2;
        lmark = llng = true;
      } else if (m == 'j') {
        lng = 2;
      } else if (m == 'z' || m == 'Z') {
        lng = 4;
      } else if (m == 't') {
        lng = 5;
      } else if (m == 'h') {
        lng = -1;
      } else {
        break;
      }
    }
    c = *f++;
    if (fetched++ == MAX_FETCHED_ARGS) return false;
    switch (c) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        if (lng == 2 || lng == 3) (void)va_arg(args, long long);
        else if (lng == 1) (void)va_arg(args, long);
        else if (lng == 4) (void)va_arg(args, size_t);
        else if (lng == 5) (void)va_arg(args, ptrdiff_t);
        else (void)va_arg(args, int);
        e += llng ? 64 : 32;
        break;
      case 'e': case 'E': case 'f': case 'g':
        if (lng == 3) (void)va_arg(args, long double);
        else (void)va_arg(args, double);
        e += llng ? 64 : 32;
        by_locale = true;
        break;
      case 'c':
        (void)va_arg(args, int);
        e += 1;
        by_locale |= lng != 0;
        break;
      case 's':
        if (lng == 1) {
          (void)va_arg(args, void*);
          e += 16;
        } else {
          const char* text = va_arg(args, const char*);
          e += text ? (int64_t)strlen(text) : 16;
        }
        by_locale |= lng != 0;
        break;
      case 'p': case 'n':
        (void)va_arg(args, void*);
        e += 32;
        break;
      default:
        return false;
    }
  }
  *estimate = e;
  *plain = !by_locale;
  return true;
}

// The estimate, and whether the output may be formatted without switching to
// the C locale.
int64_t estimate_for(const char* format, va_list args, bool* plain) {
  int64_t e;
  va_list copy;
  va_copy(copy, args);
  bool quick = quick_estimate(format, copy, &e, plain);
  va_end(copy);
  if (quick) return e;
  *plain = false;
  return general_estimate(format, args);
}

}  // namespace

int64_t estimate_printf_d_string(const char* format, va_list args) {
  bool plain;
  return estimate_for(format, args, &plain);
}

namespace {

// The engine formats its own numbers in the C locale whatever the host has set.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return loc;
}

// Formats at the length into the room the buffer has; the number of bytes the
// whole output needs, as vsnprintf reports it. A plain format (one whose
// output the locale cannot change) skips the switch to the C locale.
int format_at(d_string* s, const char* format, va_list args, bool plain) {
  uint64_t room = s->len < s->capacity ? s->capacity - s->len : 0;
  char* at = room ? s->buf + s->len : nullptr;
  if (plain) return vsnprintf(at, room, format, args);
  locale_t loc = c_locale();
  locale_t old = loc ? uselocale(loc) : (locale_t)0;
  int r = vsnprintf(at, room, format, args);
  if (loc) uselocale(old);
  return r;
}

// Reserves room for size bytes of output at the length, as the estimate does.
int reserve_for(d_string* s, int64_t size) {
  int64_t len = (int64_t)s->len;
  if (len == 0) return size + 2 > 0 ? reserve_slack_d_string(s, (uint64_t)(size + 2)) : 1;
  if ((int64_t)s->capacity < size + len + 2) return reserve_slack_d_string(s, (uint64_t)(2 * (size + len) + 4));
  return 1;
}

}  // namespace

int32_t append_vprintf_d_string(d_string* s, const char* format, va_list args) {
  bool plain;
  int64_t e = estimate_for(format, args, &plain);
  reserve_for(s, e);
  // One formatting call into the spare room; a second one only when the
  // estimate fell short of the real output.
  va_list first;
  va_copy(first, args);
  int r = format_at(s, format, first, plain);
  va_end(first);
  if (r >= 0 && (uint64_t)r >= (s->len < s->capacity ? s->capacity - s->len : 0)) {
    // Grow by the same rule with the real size, format again.
    if (reserve_for(s, r) && s->capacity > s->len + (uint64_t)r) {
      va_list second;
      va_copy(second, args);
      r = format_at(s, format, second, plain);
      va_end(second);
    } else {
      r = -1;
    }
  }
  if (r < 0) {
    if (s->len < s->capacity) s->buf[s->len] = 0;
    return 0;
  }
  s->len += (uint64_t)r;
  return r;
}

int32_t append_printf_d_string(d_string* s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t r = append_vprintf_d_string(s, format, args);
  va_end(args);
  return r;
}

int32_t set_vprintf_d_string(d_string* s, const char* format, va_list args) {
  reset_d_string(s);
  return append_vprintf_d_string(s, format, args);
}

int32_t set_printf_d_string(d_string* s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t r = set_vprintf_d_string(s, format, args);
  va_end(args);
  return r;
}

d_string* new_vprintf_d_string(const char* format, va_list args) {
  d_string* s = new_d_string(100);
  if (s) set_vprintf_d_string(s, format, args);
  return s;
}

d_string* new_printf_d_string(const char* format, ...) {
  va_list args;
  va_start(args, format);
  d_string* s = new_vprintf_d_string(format, args);
  va_end(args);
  return s;
}

// ---- decimal appends

void append_int_d_string(d_string* s, int32_t value) {
  char text[32];
  int n = snprintf(text, sizeof text, "%d", value);
  append_text_end(s, text, (uint64_t)n, (uint64_t)n);
}

void append_uint_d_string(d_string* s, uint32_t value) {
  char text[32];
  int n = snprintf(text, sizeof text, "%u", value);
  append_text_end(s, text, (uint64_t)n, (uint64_t)n);
}

char* append_int_fast_d_string(d_string* s, int32_t value) {
  char text[32];
  int n = snprintf(text, sizeof text, "%d", value);
  append_four_thirds(s, text, (uint64_t)n, (uint64_t)n);
  return s->buf;
}

char* append_uint_fast_d_string(d_string* s, uint32_t value) {
  char text[32];
  int n = snprintf(text, sizeof text, "%u", value);
  append_four_thirds(s, text, (uint64_t)n, (uint64_t)n);
  return s->buf;
}

// ---- editing the text

int32_t substring_d_string(d_string* s, const char* text, uint64_t first, uint64_t last) {
  uint64_t n = strlen(text);
  if (first >= n || last >= n) return 0;
  if (text >= s->buf && text < s->buf + s->capacity) {
    // The text is this string's own: move the bytes down in place.
    uint64_t k = first <= last ? last - first + 1 : 0;
    if (k) memmove(s->buf, text + first, k);
    s->buf[k] = 0;
    s->len = k;
    return 1;
  }
  reset_d_string(s);
  for (uint64_t i = first; i <= last && first <= last; i++) append_char_d_string(s, text[i]);
  return 1;
}

namespace {
bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

void trim_d_string(d_string* s) {
  uint64_t n = s->len;
  if (n == 0) return;
  uint64_t first = 0;
  while (first < n && is_space_byte(s->buf[first])) first++;
  if (first == n) {
    s->len = 0;
    s->buf[0] = 0;
    return;
  }
  uint64_t last = n - 1;
  while (last > first && is_space_byte(s->buf[last])) last--;
  if (first == 0 && last == n - 1) return;
  uint64_t k = last - first + 1;
  memmove(s->buf, s->buf + first, k);
  s->len = k;
  s->buf[k] = 0;
}

void lower_d_string(d_string* s) {
  uint64_t n = text_end(s);
  for (uint64_t i = 0; i < n; i++)
    if (s->buf[i] >= 'A' && s->buf[i] <= 'Z') s->buf[i] = (char)(s->buf[i] - 'A' + 'a');
}

uint64_t replace_char_d_string(d_string* s, char from, char to) {
  uint64_t n = text_end(s), count = 0;
  for (uint64_t i = 0; i < n; i++)
    if (s->buf[i] == from) {
      s->buf[i] = to;
      count++;
    }
  return count;
}

namespace {
// Appends n bytes at the length, growing to exactly the size needed.
int append_exact(d_string* w, const char* bytes, uint64_t n) {
  if (!ensure(w, w->capacity < w->len + n + 1, w->len + n + 1, w->len + n + 1, nullptr)) return 0;
  if (n) memcpy(w->buf + w->len, bytes, n);
  w->len += n;
  return 1;
}
}  // namespace

int32_t replace_all_d_string(d_string* s, const char* pattern, const char* replacement) {
  uint64_t p = strlen(pattern);
  if (p == 0) return 0;
  uint64_t r = strlen(replacement);
  uint64_t n = text_end(s);
  const char* text = s->buf;
  const char* hit = (const char*)memmem(text, n, pattern, p);
  if (!hit) return 0;
  d_string* w = new_d_string(s->len + 2);
  if (!w) return 0;
  if (r > p && !grow(w, 2 * w->capacity, nullptr)) {
    free_d_string(w);
    return 0;
  }
  int32_t count = 0;
  uint64_t at = 0;
  bool ok = true;
  while (hit) {
    uint64_t off = (uint64_t)(hit - text);
    ok = append_exact(w, text + at, off - at) && append_exact(w, replacement, r);
    if (!ok) break;
    count++;
    at = off + p;
    hit = at < n ? (const char*)memmem(text + at, n - at, pattern, p) : nullptr;
  }
  if (ok) ok = append_exact(w, text + at, n - at) && set_char_d_string(w, w->len, 0);
  if (!ok || (s->capacity <= w->len && !grow(s, w->len + 1, nullptr))) {
    free_d_string(w);
    return 0;
  }
  memcpy(s->buf, w->buf, w->len + 1);
  s->len = w->len;
  free_d_string(w);
  return count;
}

void set_reversed_n_d_string(d_string* s, const void* bytes, uint64_t n) {
  if (!s->may_grow) return;
  const char* src = (const char*)bytes;
  char* copy = nullptr;
  if (n && src < s->buf + s->capacity && src + n > s->buf) {
    // Reversing the string's own bytes: work from a copy, as growth may move them.
    copy = (char*)alloc_mem(n);
    if (!copy) return;
    memcpy(copy, src, n);
    src = copy;
  }
  for (uint64_t i = 0; i < n; i++)
    if (!set_char_d_string(s, i, src[n - 1 - i])) break;
  set_char_d_string(s, n, 0);
  free_mem(copy);
}

void set_reversed_d_string(d_string* s, const char* text) { set_reversed_n_d_string(s, text, strlen(text)); }

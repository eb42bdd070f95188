#include "filters/html_clean/html_clean.h"

#include <string.h>

#include "filters/html_clean/html_entity.h"
#include "filters/html_clean/html_tags.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "base/dstring/d_string.h"

namespace {

enum class mode : uint8_t { text, tag, comment, script };

// Bytes that end a run of text copied as it stands.
struct byte_classes {
  bool special[256];
};
constexpr byte_classes make_classes() {
  byte_classes t{};
  t.special[0] = t.special[(uint8_t)'<'] = t.special[(uint8_t)'&'] = true;
  t.special[(uint8_t)'\n'] = t.special[(uint8_t)'\r'] = true;
  return t;
}
constexpr byte_classes CLASSES = make_classes();

inline bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Byte-by-byte prefix test over a NUL-terminated text: the text's NUL never
// equals a byte of the literal, so nothing past the text's end is read.
template <uint32_t N>
inline bool starts(const char* text, const char (&literal)[N]) {
  for (uint32_t k = 0; k + 1 < N; k++)
    if (text[k] != literal[k]) return false;
  return true;
}

// Index of the first byte c at or after i, or of the text's NUL.
inline uint64_t skip_to(const char* text, uint64_t i, char c) {
  const char* p = strchr(text + i, c);
  return p ? (uint64_t)(p - text) : i + strlen(text + i);
}

// One call's state. The output buffer and capacity are cached for the direct
// stores of the common case; growth goes through set_char_d_string.
struct cleaner {
  d_string* out;
  char* buf;
  uint64_t capacity;
  uint64_t n;
  bool failed;  // the output or the work string could not be had: the scan stops
  const uint8_t* options;
  int32_t utf8;
  fso_scratch_pool* pool;
  d_string* work;  // taken at the first reference or kept META value
};

void emit_growing(cleaner& c, char b) {
  if (!set_char_d_string(c.out, c.n, b)) {
    c.failed = true;
    return;
  }
  c.buf = c.out->buf;
  c.capacity = c.out->capacity;
  c.n++;
}

inline void emit(cleaner& c, char b) {
  if (c.n < c.capacity)
    c.buf[c.n++] = b;
  else
    emit_growing(c, b);
}

inline bool ends_in_space(const cleaner& c) { return c.n > 0 && c.buf[c.n - 1] == ' '; }

// The work string: lent by the pool, or, without one, made for this call.
bool have_work(cleaner& c) {
  if (c.work) return true;
  c.work = c.pool ? take_d_string_fso_scratch_pool(c.pool) : new_d_string(100);
  if (!c.work) c.failed = true;
  return c.work != nullptr;
}

void give_back_work(cleaner& c) {
  if (!c.work) return;
  if (c.pool)
    recycle_d_string_fso_scratch_pool(c.pool, c.work);
  else
    free_d_string(c.work);
  c.work = nullptr;
}

// The reference at text[0] ("&") decoded and written, or a plain "&"; returns the bytes consumed.
uint32_t reference(cleaner& c, const char* text) {
  if (!have_work(c)) return 1;
  uint32_t span = 1;
  if (!decode_html_entity_with_mode(c.work, text, &span, c.options, c.utf8)) {
    emit(c, '&');
    return 1;
  }
  for (const char* p = c.work->buf; *p; p++) emit(c, *p);
  return span;
}

// The first seven bytes of the META names whose value is kept.
inline bool meta_name(const char* t) {
  return starts(t, "keyword") || starts(t, "Keyword") || starts(t, "KeyWord") || starts(t, "descrip") ||
         starts(t, "Descrip");
}

inline bool meta_content(const char* t) {
  return starts(t, "content=\"") || starts(t, "CONTENT=\"") || starts(t, "Contnet=\"");
}

// A META tag from its "<": writes the value of its first keywords or
// description name followed by a line feed, or nothing; returns the position
// after the tag (or of the text's NUL).
uint64_t meta_tag(cleaner& c, const char* text, uint64_t i) {
  for (i += 5;; i++) {
    char b = text[i];
    if (b == '>') return i + 1;
    if (!b) return i;
    if (!meta_name(text + i)) continue;
    for (;;) {
      if (meta_content(text + i)) {
        // The value is written whole, whatever the limit.
        for (i += 9; !c.failed;) {
          b = text[i];
          if (!b || b == '"' || b == '>') break;
          if (b == '&') {
            i += reference(c, text + i);
          } else {
            emit(c, b);
            i++;
          }
        }
        if (c.failed) return i;
        if (text[i] == '"') i = skip_to(text, i, '>');
        emit(c, '\n');
        return text[i] == '>' ? i + 1 : i;
      }
      i++;
      if (!text[i]) return i;
      if (text[i] == '>') return i + 1;
    }
  }
}

inline bool meta_start(const char* t) { return starts(t, "meta") || starts(t, "Meta") || starts(t, "META"); }

}  // namespace

void clean_html_text_with_flags(d_string* output, const char* text, int32_t ignored, const uint8_t* options,
                                int32_t keep_meta, fso_scratch_pool* pool, uint32_t limit, int32_t entity_utf8,
                                int32_t dot_before_break) {
  (void)ignored;
  // No memory here leaves the capacity as it was; the stores below then grow
  // the output as they go, or stop the scan.
  reserve_d_string(output, (limit ? (uint64_t)limit : strlen(text)) + 1000);
  cleaner c{output, output->buf, output->capacity, 0, false, options, entity_utf8, pool, nullptr};
  const uint64_t stop = limit ? limit : UINT64_MAX;
  mode m = mode::text;
  bool line_break = false;  // the tag being skipped ends in a line break
  uint64_t i = 0;
  while (!c.failed && c.n < stop) {
    char b = text[i];
    if (!b) break;
    switch (m) {
      case mode::script:
        if (b == '<' && text[i + 1] == '/') {
          if (starts(text + i, "</script>") || starts(text + i, "</SCRIPT>")) {
            i += 9;
            m = mode::text;
            break;
          }
          if (starts(text + i, "</style>") || starts(text + i, "</STYLE>")) {
            i += 8;
            m = mode::text;
            break;
          }
        }
        i = skip_to(text, i + 1, '<');
        break;
      case mode::comment:
        if (b == '-' && text[i + 1] == '-' && text[i + 2] == '>') {
          i += 3;
          m = mode::text;
          break;
        }
        i = skip_to(text, i + 1, '-');
        break;
      case mode::tag:
        if (b != '>') {
          i = skip_to(text, i + 1, '>');
          break;
        }
        if (line_break)
          emit(c, '\n');
        else if (!ends_in_space(c))
          emit(c, ' ');
        m = mode::text;
        i++;
        break;
      case mode::text:
        if (b == '\n' || b == '\r') {
          char next = text[i + 1];
          if (next == '\n' || next == '\r' || is_ascii_alnum(next)) {
            if (!ends_in_space(c)) emit(c, ' ');
          } else {
            emit(c, b);
          }
          i++;
        } else if (b == '&') {
          i += reference(c, text + i);
        } else if (b == '<') {
          const char* t = text + i;
          char next = t[1];
          uint32_t length;
          if ((next == 's' || next == 'S') && (starts(t, "<script") || starts(t, "<SCRIPT"))) {
            i += 7;
            m = mode::script;
          } else if ((next == 's' || next == 'S') && (starts(t, "<style") || starts(t, "<STYLE"))) {
            // The byte after the name goes with it, unless it is the text's end.
            i += t[6] ? 7 : 6;
            m = mode::script;
          } else if (starts(t, "<!--")) {
            i += 4;
            m = mode::comment;
          } else if (starts(t, "<b>")) {
            i += 3;
          } else if (starts(t, "</b>") || starts(t, "<\\b>")) {
            i += 4;
          } else if (match_block_tag_html(t, &length)) {
            if (dot_before_break) emit(c, '.');
            emit(c, '\n');
            i += length;
          } else if (keep_meta && meta_start(t + 1)) {
            i = meta_tag(c, text, i);
          } else {
            line_break = match_break_tag_html(t) != 0;
            m = mode::tag;
            i++;
          }
        } else {
          // A run of bytes copied as they stand, straight into the reserved room.
          uint64_t room = c.capacity < stop ? c.capacity : stop;
          while (c.n < room && !CLASSES.special[(uint8_t)text[i]]) c.buf[c.n++] = text[i++];
          if (c.n == room && c.n < stop && !CLASSES.special[(uint8_t)text[i]]) emit(c, text[i++]);
        }
        break;
    }
  }
  // A word cut exactly at the limit is completed.
  if (!c.failed && limit && c.n == limit)
    while (!c.failed && is_ascii_alnum(text[i])) emit(c, text[i++]);
  if (c.n < c.capacity || set_char_d_string(output, c.n, 0)) {
    output->buf[c.n] = 0;
  } else {
    // The output could not grow for its terminator: the last byte gives way.
    c.n = output->capacity - 1;
    output->buf[c.n] = 0;
  }
  set_len_d_string(output, c.n);
  give_back_work(c);
}

void clean_html_text(d_string* output, const char* text, int32_t ignored, const uint8_t* options, int32_t keep_meta,
                     fso_scratch_pool* pool, uint32_t limit) {
  clean_html_text_with_flags(output, text, ignored, options, keep_meta, pool, limit, 0, 1);
}

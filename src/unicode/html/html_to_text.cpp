/*
 * Turns a span of HTML into plain text bytes in a single left-to-right pass. At each position the
 * converter tries the markup rules for '<', then the wrapper markers for a double underscore, then
 * character references, and copies the byte when none applies. Bounds live in the scan helper,
 * whose searches return the limit for "not found", so a construct that never closes ends the loop.
 * The entity decoder also works alone on NUL-terminated text, and the converter calls it for
 * quoted META values.
 */
#include "unicode/html/html_to_text.h"

#include <stdint.h>
#include <string.h>

#include "base/dstring/d_string.h"
#include "unicode/html/html_reference.h"

namespace {

constexpr uint64_t WORK_BYTES = 1000;

// One call's scan over text[0, limit).
struct scan {
  const char* text;
  uint64_t limit;

  template <uint64_t N>
  bool starts(uint64_t at, const char (&literal)[N]) const {
    constexpr uint64_t n = N - 1;
    // Testing at <= limit first keeps limit - at from wrapping, and memcmp runs only when the
    // whole literal fits: with limit 5 and at 3, "<br>" needs 4 bytes but 2 remain, so the answer
    // is false.
    return at <= limit && limit - at >= n && memcmp(text + at, literal, n) == 0;
  }
  // First position from `from` holding byte c, or limit.
  uint64_t find_byte(uint64_t from, char c) const {
    if (from >= limit) return limit;
    const void* hit = memchr(text + from, c, limit - from);
    return hit ? (uint64_t)((const char*)hit - text) : limit;
  }
  // First position from `from` where one of the two literals begins, or limit.
  template <uint64_t N>
  uint64_t find_either(uint64_t from, const char (&a)[N], const char (&b)[N]) const {
    for (uint64_t at = from; at < limit; at++) {
      // Only a[0] is searched for, so both literals must begin with the same byte.
      at = find_byte(at, a[0]);
      if (at >= limit) break;
      if (starts(at, a) || starts(at, b)) return at;
    }
    return limit;
  }
};

}  // namespace

char* decode_html_entities_latin1(char* output, const char* text, const uint8_t* options) {
  char* w = output;
  const char* p = text;
  while (*p) {
    uint8_t code = 0;
    uint32_t used = *p == '&' ? match_html_reference(p, UINT64_MAX, &code) : 0;
    if (used) {
      *w++ = options[code] ? ' ' : (char)code;
      // Decoding resumes after the reference, so its result is not read again: "&amp;lt;" gives
      // "&lt;".
      p += used;
    } else {
      *w++ = *p++;
    }
  }
  return w;
}

void convert_html_to_text_with_len(d_string* output, const char* text, uint32_t length, int32_t ignored,
                                   const uint8_t* options, int32_t meta) {
  (void)ignored;
  scan s{text, length == HTML_TEXT_UNTIL_NUL ? strlen(text) : length};
  reserve_d_string(output, s.limit + 1000);
  // No rule writes more bytes than it consumes, so the output is written in place.
  char* w = output->buf;
  uint64_t o = 0;
  d_string* work = nullptr;
  uint64_t i = 0;
  auto space_unless_after_space = [&] {
    // Looks only at the last byte written: "a<p><p>b" gives one space, but a space that follows a
    // tag in the text is still copied.
    if (o == 0 || w[o - 1] != ' ') w[o++] = ' ';
  };
  while (i < s.limit) {
    char c = text[i];
    if (c == '<') {
      char next = i + 1 < s.limit ? text[i + 1] : 0;
      if ((next == 's' || next == 'S') && (s.starts(i, "<script") || s.starts(i, "<SCRIPT"))) {
        // Only the all-lower and all-upper end tags count, and nothing is written for the element,
        // so the text on both sides joins.
        uint64_t end = s.find_either(i + 7, "</script>", "</SCRIPT>");
        if (end >= s.limit) break;
        i = end + 9;
        continue;
      }
      if ((next == 's' || next == 'S') && (s.starts(i, "<style") || s.starts(i, "<STYLE"))) {
        uint64_t end = s.find_either(i + 6, "</style>", "</STYLE>");
        if (end >= s.limit) break;
        i = end + 8;
        continue;
      }
      if (next == '!' && s.starts(i, "<!--")) {
        uint64_t end = s.find_either(i + 4, "-->", "-->");
        if (end >= s.limit) break;
        i = end + 3;
        continue;
      }
      if (s.starts(i, "<META NAME=")) {
        uint64_t k = i + 11, value = 0;
        if (s.starts(k, "keywords CONTENT="))
          value = k + 17;
        else if (s.starts(k, "'keywords' CONTENT=") || s.starts(k, "\"keywords\" CONTENT="))
          value = k + 19;
        uint64_t end = s.find_byte(value ? value : k, '>');
        // The value is copied undecoded, quotes included, and before the limit test, so a value
        // cut off by the limit is still kept.
        if (value) {
          memcpy(w + o, text + value, end - value);
          o += end - value;
        } else if (end < s.limit) {
          space_unless_after_space();
        }
        if (end >= s.limit) break;
        i = end + 1;
        continue;
      }
      if (s.starts(i, "<b>")) {
        i += 3;
        continue;
      }
      if (s.starts(i, "</b>") || s.starts(i, "<\\b>")) {
        i += 4;
        continue;
      }
      if (s.starts(i, "<br>") || s.starts(i, "<tr>") || s.starts(i, "<td>")) {
        w[o++] = '\n';
        i += 4;
        continue;
      }
      if (s.starts(i, "<\\tr>") || s.starts(i, "<\\td>")) {
        w[o++] = '\n';
        i += 5;
        continue;
      }
      if (meta && (s.starts(i, "<meta") || s.starts(i, "<Meta") || s.starts(i, "<META"))) {
        uint64_t p = i + 5;
        while (p < s.limit && text[p] != '>' && !s.starts(p, "keyword") && !s.starts(p, "Keyword") &&
               !s.starts(p, "descrip") && !s.starts(p, "Descrip"))
          p++;
        // This search goes on from where the name was found, so a content attribute placed before
        // the name is not seen.
        while (p < s.limit && text[p] != '>' && !s.starts(p, "content=\"") && !s.starts(p, "CONTENT=\"") &&
               !s.starts(p, "Contnet=\""))
          p++;
        if (p >= s.limit) break;
        if (text[p] == '>') {
          i = p + 1;
          continue;
        }
        p += 9;
        uint64_t end = p;
        while (end < s.limit && text[end] != '"' && text[end] != '>') end++;
        if (!work) work = new_d_string(WORK_BYTES);
        if (!work) break;
        // The decoder stops at a NUL, not at a length, so the value is copied out of the text
        // first.
        set_bytes_d_string(work, text + p, end - p);
        o = (uint64_t)(decode_html_entities_latin1(w + o, work->buf, options) - w);
        uint64_t close = s.find_byte(end, '>');
        if (close >= s.limit) break;
        i = close + 1;
        continue;
      }
      // Any other '<' counts as a tag up to the next '>', so "a < b" with no '>' keeps just "a ".
      uint64_t end = s.find_byte(i + 1, '>');
      if (end >= s.limit) break;
      space_unless_after_space();
      i = end + 1;
      continue;
    }
    if (c == '_' && i + 1 < s.limit && text[i + 1] == '_') {
      if (s.starts(i, "__GRABSITE DOC ")) {
        uint64_t end = s.find_either(i + 15, "__CONTENT\n", "__CONTENT\n");
        if (end >= s.limit) break;
        i = end + 10;
        continue;
      }
      if (s.starts(i, "__ENDCONTENT\n")) {
        i += 13;
        continue;
      }
      // One underscore is written and passed, so the second can still open a marker.
      w[o++] = '_';
      i++;
      continue;
    }
    if (c == '&') {
      uint8_t code = 0;
      uint32_t used = match_html_reference(text + i, s.limit - i, &code);
      if (used) {
        w[o++] = options[code] ? ' ' : (char)code;
        i += used;
        continue;
      }
    }
    w[o++] = c;
    i++;
  }
  // Each break lands here, so cut-off input is terminated too.
  w[o] = 0;
  set_len_d_string(output, o);
  if (work) free_d_string(work);
}

/*
 * Finds the charset a page claims for itself, either in its HTML meta tags or in its XML
 * declaration, and copies the name as written into the caller's string. Both finders empty that
 * string first, so a return of 0 leaves it empty. Keywords are matched by starts, which folds the
 * case of the page's letters but not of the word it is given.
 */
#include "crawler/extract/charset.h"

#include <string.h>

#include "base/dstring/d_string.h"

namespace {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }
inline bool blank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
inline bool alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether the lower-case word starts at p, within end.
bool starts(const char* p, const char* end, const char* word) {
  for (; *word; word++, p++)
    if (p >= end || lower(*p) != *word) return false;
  return true;
}

void empty(d_string* out) {
  reset_d_string(out);
  set_len_d_string(out, 0);
}

}  // namespace

int32_t find_meta_charset_html(d_string* out, const char* page, uint64_t n) {
  empty(out);
  if (!page) return 0;
  const char* end = page + n;
  int32_t found = 0;
  for (const char* p = (const char*)memchr(page, '<', n); p; p = (const char*)memchr(p + 1, '<', end - p - 1)) {
    if (starts(p, end, "<body")) break;
    if (!starts(p, end, "<meta") || p + 5 >= end || !blank(p[5])) continue;
    const char* q = p + 5;
    while (q < end && blank(*q)) q++;
    for (; q < end && *q != '>'; q++) {
      // Matches anywhere inside the tag, so a charset within a content value such as "text/html;
      // charset=utf-8" counts too.
      if (!starts(q, end, "charset=")) continue;
      const char* v = q + 8;
      // <meta charset="utf-8">: the opening quote is not part of the name.
      if (v < end && (*v == '"' || *v == '\'')) v++;
      const char* e = v;
      while (e < end && !blank(*e) && *e != '"' && *e != '\'' && *e != '>' && *e) e++;
      set_bytes_d_string(out, v, (uint64_t)(e - v));
      found = 1;
      // The loop's q++ then lands on e, so an angle bracket that ends the value is still seen as
      // the end of the tag.
      q = e - 1;
    }
    // The tag has no end, and a search from p + 1 would start beyond the page.
    if (q >= end) break;
    p = q;
  }
  return found;
}

int32_t find_xml_encoding(d_string* out, const char* page, uint64_t n) {
  empty(out);
  if (!page || n < 2) return 0;
  const char* end = page + n;
  const char* p = nullptr;
  for (const char* c = page; c + 1 < end; c++)
    if (c[0] == '<' && c[1] == '?') {
      p = c;
      break;
    }
  if (!p || !starts(p + 2, end, "xml") || (p + 5 < end && alnum(p[5]))) return 0;
  const char* q = p + 6;
  for (; q < end && *q != '>'; q++)
    if (starts(q, end, "encoding=")) break;
  if (q >= end || *q == '>') return 0;
  const char* v = q + 9;
  char close = '>';
  if (v < end && (*v == '"' || *v == '\'')) close = *v++;
  const char* e = v;
  while (e < end && *e != close && !blank(*e)) e++;
  set_bytes_d_string(out, v, (uint64_t)(e - v));
  return 1;
}

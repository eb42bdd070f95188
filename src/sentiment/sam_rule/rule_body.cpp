/*
 * Scans a rule body once from left to right, writing rule language to converted while the names of
 * argument markers gather in arguments. converted is emptied first, but arguments is only added
 * to, so one string can collect the names of several bodies. Repeats are looked for among the
 * current body's names alone.
 */
#include "sentiment/sam_rule/rule_body.h"

#include <string.h>

#include "base/dstring/d_string.h"

namespace {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

inline bool ends_word(char c) { return c == 0 || c == '{' || c == ':' || is_space(c); }

// Whether the n bytes of name are one of the names arguments holds from from on.
bool seen(const d_string* arguments, uint64_t from, const char* name, uint64_t n) {
  const char* p = arguments->buf + from;
  const char* end = arguments->buf + arguments->len;
  while (p <= end) {
    const char* comma = (const char*)memchr(p, ',', (size_t)(end - p));
    const char* stop = comma ? comma : end;
    if ((uint64_t)(stop - p) == n && memcmp(p, name, n) == 0) return true;
    if (!comma) break;
    p = comma + 1;
  }
  return false;
}

}  // namespace

void convert_rule_body(d_string* arguments, d_string* converted, const char* body) {
  if (!arguments || !converted || !body) return;
  reset_d_string(converted);
  uint64_t first = arguments->len;  // this body's names start here
  bool named = false;               // this body appended a name
  const char* p = body;
  while (*p) {
    if (p[0] == 'D' && strncmp(p + 1, "IST_", 4) == 0) {
      append_n_d_string(converted, p, 5);
      p += 5;
      continue;
    }
    if (*p != '_') {
      append_char_d_string(converted, *p++);
      continue;
    }
    // Tested before the general word case, which would take "def" for an argument name. "_def{
    // phone}is" gives "SRTAOphone is": the blank after the brace is dropped and a space stands in
    // for "}".
    if (strncmp(p, "_def{", 5) == 0) {
      p += 5;
      while (is_space(*p)) p++;
      append_d_string(converted, "SRTAO");
      const char* close = strchr(p, '}');
      // Without a closing brace the name runs to the end of the body.
      uint64_t n = close ? (uint64_t)(close - p) : strlen(p);
      append_n_d_string(converted, p, n);
      p += n;
      if (*p == '}') {
        p++;
        if (*p && *p != '"' && *p != ' ' && *p != '}') append_char_d_string(converted, ' ');
      }
      continue;
    }
    if (strncmp(p, "_c{", 3) == 0) {
      append_n_d_string(converted, p, 3);
      p += 3;
      continue;
    }
    const char* word = ++p;
    while (!ends_word(*p)) p++;
    uint64_t n = (uint64_t)(p - word);
    append_char_d_string(converted, '_');
    append_n_d_string(converted, word, n);
    if (*p == '{' && !(named && seen(arguments, first, word, n))) {
      if (arguments->len) append_char_d_string(arguments, ',');
      // The names start after the comma: with arguments "a", a first marker "_b{" gives "a,b" and
      // first 2, so seen reads only "b".
      if (!named) first = arguments->len;
      append_n_d_string(arguments, word, n);
      named = true;
    }
  }
}

void rewrite_definition_body_sam(d_string* arguments, d_string* converted, const char* body) {
  convert_rule_body(arguments, converted, body);
}

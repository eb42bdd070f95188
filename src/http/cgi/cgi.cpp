// CGI parameter reading and escaping.
#include "http/cgi/cgi.h"

#include <stdlib.h>
#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/string_map/string_map.h"
#include "http/url/http_text.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

using namespace http_text;

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "%XX" in place. A "%" without two hexadecimal digits after it stays
// a literal "%", and nothing past the text's end is read.
void decode(char* s) {
  char* out = s;
  for (char* p = s; *p;) {
    int hi, lo;
    if (p[0] == '%' && (hi = hex_digit(p[1])) >= 0 && (lo = hex_digit(p[2])) >= 0) {
      *out++ = (char)(hi * 16 + lo);
      p += 3;
    } else {
      *out++ = *p++;
    }
  }
  *out = 0;
}

typedef void (*store_fn)(void* dict, const char* name, const char* value);

void store_map(void* dict, const char* name, const char* value) {
  set_value_string_map((string_map*)dict, name, value);
}
void store_hash(void* dict, const char* name, const char* value) {
  set_svalue_hash_string((hash_string*)dict, name, value);
}

// Splits the query into tokens at "&" and ";", each at its first "=", decodes
// value and name, and stores the pairs whose name is not empty; their number.
int32_t parse_query(const char* query, void* dict, store_fn store) {
  d_string* copy = new_copy_d_string(query);
  if (!copy) return 0;
  replace_char_d_string(copy, '+', ' ');
  int32_t count = 0;
  char* p = copy->buf;
  for (;;) {
    while (*p == '&' || *p == ';') p++;
    if (!*p) break;
    char* token = p;
    while (*p && *p != '&' && *p != ';') p++;
    char end = *p;
    *p = 0;
    char* eq = strchr(token, '=');
    const char* value = "";
    if (eq) {
      *eq = 0;
      value = eq + 1;
      decode(eq + 1);
    }
    decode(token);
    // A dictionary finds no empty name: such a pair would be kept but lost.
    if (*token) {
      store(dict, token, value);
      count++;
    }
    if (!end) break;
    p++;
  }
  free_d_string(copy);
  return count;
}

}  // namespace

int32_t parse_query_string_cgi(hash_string* dict) {
  const char* value = getenv("QUERY_STRING");
  if (!value || !*value || !dict) return 0;
  // A CGI query never carries the "?"; a value that does is read after it.
  const char* q = strchr(value, '?');
  return parse_query(q ? q + 1 : value, dict, store_hash);
}

int32_t parse_query_text_cgi(const char* text, string_map* map) {
  if (!text || !map) return 0;
  const char* q = strchr(text, '?');
  if (!q) return 0;
  return parse_query(q + 1, map, store_map);
}

bool append_escaped_cgi(d_string* out, const char* p, uint64_t n) {
  static const char HEX[] = "0123456789ABCDEF";
  if (out->capacity < out->len + 3 * n + 1 && !reserve_factor_d_string(out, out->len + 3 * n + 1, 2.0f)) return false;
  char* w = out->buf + out->len;
  for (uint64_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)p[i];
    *w++ = '%';
    *w++ = HEX[c >> 4];
    *w++ = HEX[c & 15];
  }
  *w = 0;
  set_len_d_string(out, out->len + 3 * n);
  return true;
}

const char* cgi_escape_param(d_string* out, const char* cgi) {
  empty(out);
  if (CHECK_CONDITION(cgi != NULL)) return out->buf;
  append_escaped_cgi(out, cgi, strlen(cgi));
  return out->buf;
}

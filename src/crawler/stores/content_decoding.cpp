/*
 * Sorts a fetched page by its content type and unpacks its body through the inflate routines, with
 * no state kept between calls.
 */
#include "crawler/stores/content_decoding.h"

#include <string.h>

#include "filters/pdf/pdf_inflate.h"
#include "http/url/http_text.h"
#include "base/dstring/d_string.h"

namespace {

// 1 when name contains word (lower case), ASCII letters of name folded.
bool contains_ci(const char* name, const char* word) {
  for (; *name; name++)
    if (http_text::starts_ci(name, word)) return true;
  return false;
}

}  // namespace

int32_t mime_kind(const char* content_type, const char* page) {
  (void)page;
  static const char* const TYPES[] = {"text/plain",          "text/html",
                                      "text/xml",            "application/xml",
                                      "application/rss+xml", "application/octet-stream",
                                      "application/x-shockwave-flash", "application/atom+xml"};
  if (!content_type) return DOC_KIND_TEXT;
  // The table's order is tied to the DOC_KIND_ codes, since the code is the index plus one:
  // "text/html; charset=utf-8" matches at index 1 and gives 2.
  for (int32_t i = 0; i < 8; i++)
    if (strstr(content_type, TYPES[i])) return i + 1;
  return DOC_KIND_TEXT;
}

uint64_t decode_content_encoding(d_string* out, const void* body, uint64_t length, const char* encoding,
                                 uint64_t limit) {
  if (!out || !encoding || (!body && length)) return 0;
  int32_t over = 0;
  uint64_t n = 0;
  // Tested before deflate, so an encoding naming both, such as "deflate, gzip", takes this branch.
  if (contains_ci(encoding, "gzip")) {
    n = inflate_gzip_limit_d_string(out, body, length, limit, &over);
  } else if (contains_ci(encoding, "deflate")) {
    n = inflate_zlib_limit_d_string(out, body, length, limit, &over);
  } else {
    return 0;
  }
  // Passing the limit turns the result into 0 whatever was inflated, so callers must go by the
  // return value.
  return over ? 0 : n;
}

#include "crawler/normalize/idna.h"

#include <stdio.h>
#include <string.h>

#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_convert.h"
#include "crawler/links/url_component.h"
#include "crawler/normalize/nameprep.h"
#include "containers/pool/scratch_pool.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/encoding/encoding.h"
#include "base/error/error.h"

namespace {

// A sequence of code points in an int_array taken from a scratch pool.
struct points {
  int_array* a;
  uint64_t n;
  bool ok;
  void push(uint32_t cp) {
    if (!ok) return;
    if (n >= 0x7FFFFFFF || !set_int_array(a, (uint32_t)n, (int32_t)cp)) ok = false;
    else n++;
  }
};

// Decodes n bytes of UTF-8 (forms of up to six bytes) into p; 0 after printing
// the reason for the first byte that cannot be read. A sequence cut off by the
// end keeps the bits read so far.
int32_t decode_utf8(points& p, const uint8_t* b, uint64_t n) {
  uint64_t i = 0;
  while (i < n) {
    uint32_t c = b[i];
    if (c < 0x80) {
      p.push(c);
      i++;
      continue;
    }
    uint32_t more, mask;
    if (c >= 0xC0 && c <= 0xDF) more = 1, mask = 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) more = 2, mask = 0x0F;
    else if (c >= 0xF0 && c <= 0xF7) more = 3, mask = 0x07;
    else if (c >= 0xF8 && c <= 0xFB) more = 4, mask = 0x03;
    else if (c >= 0xFC && c <= 0xFD) more = 5, mask = 0x01;
    else {
      REPORT_ERROR(ERR_WARNING, "This might be UTF-8, but I don't understand it at byte %lu", (unsigned long)i);
      return 0;
    }
    uint32_t cp = c & mask;
    uint64_t j = i + 1;
    for (uint32_t k = 0; k < more && j < n; k++, j++) {
      uint32_t d = b[j];
      if (d < 0x80 || d >= 0xC0) {
        REPORT_ERROR(ERR_WARNING, "Conversion from UTF-8 to UCS-4 failed: malformed input at byte %lu", (unsigned long)j);
        return 0;
      }
      if (k == 0 && ((c == 0xE0 && d < 0xA0) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))) {
        REPORT_ERROR(ERR_WARNING, "Bogus UTF-8 character detected (out of legal range) at byte %lu", (unsigned long)j);
        return 0;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    p.push(cp);
    i = j;
  }
  return 1;
}

// Appends cp in UTF-8 (up to six bytes); 0 for a value with the top bit set.
int32_t ucs4_to_utf8(d_string* out, uint32_t cp) {
  char b[6];
  uint32_t n;
  if (cp & 0x80000000u) return 0;
  if (cp < 0x80) {
    append_char_d_string(out, (char)cp);
    return 1;
  }
  if (cp < 0x800) n = 2;
  else if (cp < 0x10000) n = 3;
  else if (cp < 0x200000) n = 4;
  else if (cp < 0x4000000) n = 5;
  else n = 6;
  static const uint8_t lead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  for (uint32_t k = n - 1; k > 0; k--) {
    b[k] = (char)(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  b[0] = (char)(lead[n] | cp);
  append_bytes_d_string(out, b, n);
  return 1;
}

// Replaces out with the code points in UTF-8; 0 when one cannot be written.
int32_t write_utf8(d_string* out, const int32_t* cps, uint64_t n) {
  reset_d_string(out);
  set_len_d_string(out, 0);
  for (uint64_t i = 0; i < n; i++)
    if (!ucs4_to_utf8(out, (uint32_t)cps[i])) return 0;
  return 1;
}

// Punycode's parameters.
constexpr uint32_t BASE = 36, TMIN = 1, TMAX = 26, SKEW = 38, DAMP = 700, INITIAL_BIAS = 72, INITIAL_N = 128;

char digit(uint32_t d) { return (char)(d < 26 ? 'a' + d : '0' + (d - 26)); }

uint32_t adapt(uint64_t delta, uint64_t points, bool first) {
  delta = first ? delta / DAMP : delta / 2;
  delta += delta / points;
  uint32_t k = 0;
  while (delta > ((BASE - TMIN) * TMAX) / 2) {
    delta /= BASE - TMIN;
    k += BASE;
  }
  return (uint32_t)(k + (BASE - TMIN + 1) * delta / (delta + SKEW));
}

// Appends the punycode form of the n code points; 0 when a delta would pass
// 32 bits (out then holds a partial form).
int32_t punycode(d_string* out, const int32_t* cps, uint64_t n) {
  uint64_t basic = 0;
  for (uint64_t i = 0; i < n; i++)
    if ((uint32_t)cps[i] < 0x80) {
      append_char_d_string(out, (char)cps[i]);
      basic++;
    }
  if (basic) append_char_d_string(out, '-');
  uint64_t code = INITIAL_N, delta = 0, handled = basic;
  uint32_t bias = INITIAL_BIAS;
  while (handled < n) {
    uint64_t m = UINT64_MAX;
    for (uint64_t i = 0; i < n; i++)
      if ((uint32_t)cps[i] >= code && (uint32_t)cps[i] < m) m = (uint32_t)cps[i];
    delta += (m - code) * (handled + 1);
    if (delta > UINT32_MAX) return 0;
    code = m;
    for (uint64_t i = 0; i < n; i++) {
      uint32_t c = (uint32_t)cps[i];
      if (c < code && ++delta > UINT32_MAX) return 0;
      if (c != code) continue;
      uint64_t q = delta;
      for (uint32_t k = BASE;; k += BASE) {
        uint32_t t = k <= bias ? TMIN : k >= bias + TMAX ? TMAX : k - bias;
        if (q < t) break;
        append_char_d_string(out, digit((uint32_t)(t + (q - t) % (BASE - t))));
        q = (q - t) / (BASE - t);
      }
      append_char_d_string(out, digit((uint32_t)q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      handled++;
    }
    delta++;
    code++;
  }
  return 1;
}

// Whether byte is a hexadecimal digit.
bool is_hex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower_hex(uint8_t c) { return (char)(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c); }

// Reserved bytes each component lets through as they are.
const char* allowed_reserved(uint32_t component) {
  switch (component) {
    case URL_COMPONENT_USERNAME:
    case URL_COMPONENT_PASSWORD:
      return "!$&'()*+,;=";
    case URL_COMPONENT_PATH:
      return "!$&'()*+,;=@/";
    case URL_COMPONENT_FRAGMENT:
      return "!$&'()*+,;=:@/?";
    default:
      return "";
  }
}

// Escapes the d_string field in place for component; whether it changed. tmp is a work string.
bool escape_field(d_string* field, uint32_t component, d_string* tmp) {
  reset_d_string(tmp);
  set_len_d_string(tmp, 0);
  escape_url_component(tmp, field->buf, component);
  if (tmp->len == strlen(field->buf) && memcmp(tmp->buf, field->buf, tmp->len) == 0) return false;
  set_d_string(field, tmp->buf);
  return true;
}

// Converts the host label by label into tmp; whether it differs from the host.
bool convert_host(idna_context* ctx, url_http* url, uint32_t encoding, scratch_pool* sp, d_string* joined,
                  d_string* label, d_string* converted) {
  const char* host = url->host->buf;
  uint64_t len = strlen(host);
  if (encoding == ENCODING_UTF8) {
    // Labels whose bytes all lie at or below "z" stay as they are.
    bool plain = true;
    for (uint64_t i = 0; i < len && plain; i++) plain = (uint8_t)host[i] <= 'z';
    if (plain) return false;
  }
  reset_d_string(joined);
  set_len_d_string(joined, 0);
  uint64_t start = 0;
  for (;;) {
    const char* dot = (const char*)memchr(host + start, '.', len - start);
    uint64_t end = dot ? (uint64_t)(dot - host) : len;
    set_bytes_d_string(label, host + start, end - start);
    if (to_ascii_label(ctx, converted, label->buf, encoding, sp)) append_bytes_d_string(joined, converted->buf, converted->len);
    else append_bytes_d_string(joined, label->buf, label->len);
    if (!dot) break;
    append_char_d_string(joined, '.');
    start = end + 1;
  }
  return joined->len != len || memcmp(joined->buf, host, len) != 0;
}

}  // namespace

idna_context* new_idna_context(void) {
  idna_context* ctx = (idna_context*)alloc_zeroed_mem(sizeof(idna_context));
  if (!ctx) return nullptr;
  ctx->table = &NAMEPREP_TABLE;
  return ctx;
}

void free_idna_context(idna_context* ctx) {
  if (!ctx) return;
  if (ctx->cm) release_chmap(ctx->cm, 0);
  free_mem(ctx);
}

void set_chmap_idna_context(idna_context* ctx, chmap* cm) {
  if (ctx->cm && ctx->cm != cm) release_chmap(ctx->cm, 0);
  ctx->cm = cm;
}

int32_t to_ascii_label(idna_context* ctx, d_string* out, const char* label, uint32_t encoding, scratch_pool* sp) {
  reset_d_string(out);
  set_len_d_string(out, 0);
  if (!*label) return 1;
  d_string* utf8 = nullptr;
  const char* text = label;
  if (encoding != ENCODING_UTF8) {
    if (!ctx->cm) return 0;
    utf8 = get_tmp_d_string(sp);
    if (!utf8) return 0;
    if (!map_map_chmap(utf8, label, ENCODING_UTF8, encoding, ctx->cm)) {
      release_tmp_d_string(sp, utf8);
      return 0;
    }
    text = utf8->buf;
  }
  int_array* da = take_int_array_scratch_pool(sp);
  int_array* pa = da ? take_int_array_scratch_pool(sp) : nullptr;
  int32_t result = 0;
  points decoded{da, 0, da != nullptr};
  if (pa && decode_utf8(decoded, (const uint8_t*)text, strlen(text)) && decoded.ok) {
    const int32_t* cps = da->items;
    uint32_t top = 0;
    bool nul = false;
    for (uint64_t i = 0; i < decoded.n; i++) {
      if ((uint32_t)cps[i] > top) top = (uint32_t)cps[i];
      nul |= cps[i] == 0;
    }
    uint64_t prepared = 0;
    if (nul) {
      // An overlong or cut-off form decoded to U+0000: written out, it would
      // end the host text there. The label stays as it was.
      result = 0;
    } else if (top <= 'z') {
      for (uint64_t i = 0; i < decoded.n; i++) append_char_d_string(out, (char)cps[i]);
      result = 1;
    } else if (!nameprep_code_points(pa, &prepared, ctx->table, cps, decoded.n) || prepared == 0) {
      result = write_utf8(out, cps, decoded.n);
    } else {
      const int32_t* pp = pa->items;
      bool ascii = true;
      for (uint64_t i = 0; i < prepared && ascii; i++) ascii = (uint32_t)pp[i] < 0x80;
      if (ascii) {
        for (uint64_t i = 0; i < prepared; i++) append_char_d_string(out, (char)pp[i]);
        result = 1;
      } else {
        append_bytes_d_string(out, "xn--", 4);
        // A form too long for punycode's 32-bit deltas keeps the label as it was.
        result = punycode(out, pp, prepared) ? 1 : write_utf8(out, cps, decoded.n);
      }
    }
  }
  if (pa) recycle_int_array_scratch_pool(sp, pa);
  if (da) recycle_int_array_scratch_pool(sp, da);
  if (utf8) release_tmp_d_string(sp, utf8);
  return result;
}

namespace {

inline bool is_unreserved(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}
inline uint8_t hex_of(uint8_t c) { return (uint8_t)(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); }

}  // namespace

void escape_url_component(d_string* out, const char* text, uint32_t component) {
  static const char HEX[] = "0123456789abcdef";
  const char* allowed = allowed_reserved(component);
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    uint8_t c = *p;
    if (c == '%' && is_hex(p[1]) && is_hex(p[2])) {
      // An escaped letter, digit, "-", ".", "_" or "~" is that byte: "%61" and
      // "a" are one URL. Other escapes keep lower-case digits.
      uint8_t decoded = (uint8_t)(hex_of(p[1]) * 16 + hex_of(p[2]));
      if (is_unreserved(decoded)) {
        append_char_d_string(out, (char)decoded);
      } else {
        char e[3] = {'%', lower_hex(p[1]), lower_hex(p[2])};
        append_bytes_d_string(out, e, 3);
      }
      p += 2;
      continue;
    }
    bool keep = is_unreserved(c) || (c < 0x80 && c != '%' && strchr(allowed, c) != nullptr);
    if (keep) {
      append_char_d_string(out, (char)c);
      continue;
    }
    char e[3] = {'%', HEX[c >> 4], HEX[c & 15]};
    append_bytes_d_string(out, e, 3);
  }
}

void tidy_path_url(d_string* path) {
  // One pass over the segments, as RFC 3986 removes dot segments, with the
  // empty segments of "//" dropped on the way.
  char* p = path->buf;
  const uint64_t n = path->len;
  uint64_t w = 0;
  for (uint64_t i = 0; i < n;) {
    if (p[i] != '/') {  // a path that does not start with "/" keeps its first segment
      while (i < n && p[i] != '/') p[w++] = p[i++];
      continue;
    }
    uint64_t j = i + 1;
    while (j < n && p[j] != '/') j++;
    const uint64_t len = j - i - 1;  // the segment after this "/"
    const bool last = j >= n;
    if (len == 0 && !last) {
      i = j;  // "//": the empty segment goes
    } else if (len == 1 && p[i + 1] == '.') {
      if (last) p[w++] = '/';
      i = j;
    } else if (len == 2 && p[i + 1] == '.' && p[i + 2] == '.') {
      while (w > 0 && p[w - 1] != '/') w--;  // the segment written last, and its "/"
      if (w > 0) w--;
      if (last) p[w++] = '/';
      i = j;
    } else {
      memmove(p + w, p + i, len + 1);
      w += len + 1;
      i = j;
    }
  }
  if (w == 0 && n > 0) p[w++] = '/';
  p[w] = 0;
  set_len_d_string(path, w);
}

int32_t normalize_url_components(url_http* url, idna_context* ctx, uint32_t encoding, scratch_pool* sp) {
  d_string* a = get_tmp_d_string(sp);
  d_string* b = a ? get_tmp_d_string(sp) : nullptr;
  d_string* c = b ? get_tmp_d_string(sp) : nullptr;
  if (!c) {
    if (b) release_tmp_d_string(sp, b);
    if (a) release_tmp_d_string(sp, a);
    return 0;
  }
  bool changed = false;
  if (convert_host(ctx, url, encoding, sp, a, b, c)) {
    set_d_string(url->host, a->buf);
    changed = true;
  }
  // Host names are the same in any letter case.
  for (uint64_t i = 0; i < url->host->len; i++) {
    char ch = url->host->buf[i];
    if (ch >= 'A' && ch <= 'Z') {
      url->host->buf[i] = (char)(ch + 32);
      changed = true;
    }
  }
  changed |= escape_field(url->user, URL_COMPONENT_USERNAME, a);
  changed |= escape_field(url->password, URL_COMPONENT_PASSWORD, a);
  changed |= escape_field(url->path, URL_COMPONENT_PATH, a);
  if (url->scheme >= URL_SCHEME_HTTP && url->scheme <= URL_SCHEME_FTPS) {
    const uint64_t before = url->path->len;
    set_d_string(a, url->path->buf);
    tidy_path_url(url->path);
    changed |= url->path->len != before || memcmp(a->buf, url->path->buf, before) != 0;
  }
  changed |= escape_field(url->fragment, URL_COMPONENT_FRAGMENT, a);
  for (uint64_t i = 0; i < url->param_count; i++) {
    get_d_strings(b, url->params, (uint32_t)(2 * i));
    if (escape_field(b, URL_COMPONENT_QUERY_PARAM_NAME, a)) {
      set_d_strings(url->params, (uint32_t)(2 * i), b->buf);
      changed = true;
    }
    get_d_strings(b, url->params, (uint32_t)(2 * i + 1));
    if (b->buf[0] != '=') continue;
    set_d_string(c, b->buf + 1);
    if (escape_field(c, URL_COMPONENT_QUERY_PARAM_VALUE, a)) {
      reset_d_string(b);
      set_len_d_string(b, 0);
      append_char_d_string(b, '=');
      append_bytes_d_string(b, c->buf, c->len);
      set_d_strings(url->params, (uint32_t)(2 * i + 1), b->buf);
      changed = true;
    }
  }
  int32_t ok = 1;
  if (changed) ok = reprint_url_http(url);
  release_tmp_d_string(sp, c);
  release_tmp_d_string(sp, b);
  release_tmp_d_string(sp, a);
  return ok;
}

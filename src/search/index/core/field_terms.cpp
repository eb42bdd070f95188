/*
 * Packs a field value into a single index term by writing its bytes as decimal groups, and reads
 * such terms back. The two encoders share one routine and differ in prefix and in the bytes they
 * trim. The two decoders share the prefix test and the group reader, and differ in whether name
 * and value go to one string or two. Outputs are overwritten, so a caller can reuse its strings.
 */
#include "search/index/core/field_terms.h"

#include <string.h>

#include "base/dstring/d_string.h"

namespace {

bool c_space(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool blank(uint8_t c) { return c == ' '; }
bool digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool alnum(uint8_t c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int32_t encode(d_string* out, const char* prefix, const char* name, const char* value, uint32_t length,
               bool (*trimmed)(uint8_t)) {
  set_d_string(out, prefix);
  append_d_string(out, name ? name : "");
  append_d_string(out, "-");
  const uint8_t* v = (const uint8_t*)(value ? value : "");
  // A null value counts as empty, whatever length says.
  uint32_t end = value ? length : 0;
  while (end > 0 && trimmed(v[end - 1])) end--;
  uint32_t i = 0;
  while (i < end && trimmed(v[i])) i++;
  int32_t wrote = 0;
  // Holds the longest group, "x" and three digits; it needs no terminator because it is appended
  // by length.
  char buf[8];
  for (; i < end; i++) {
    buf[0] = 'x';
    uint32_t b = v[i], n = 1;
    // Leading zeros are left out, inner ones kept: 7 gives x7, and 105 gives x105 because the tens
    // test also passes from 100 up.
    if (b >= 100) buf[n++] = (char)('0' + b / 100);
    if (b >= 10) buf[n++] = (char)('0' + b / 10 % 10);
    buf[n++] = (char)('0' + b % 10);
    append_n_d_string(out, buf, n);
    wrote = 1;
  }
  return wrote;
}

// The kind of term and where its name starts, or 0.
int32_t kind_of(const char* term) {
  if (!term) return 0;
  if (strncmp(term, "xybt-", 5) == 0) return 1;
  if (strncmp(term, "stbt-", 5) == 0) return 2;
  return 0;
}

// Appends the decoded value bytes of the groups at p to out.
void decode_groups(d_string* out, const char* p) {
  while (*p == 'x') {
    p++;
    if (!digit((uint8_t)*p)) break;
    uint32_t n = 0;
    while (digit((uint8_t)*p)) {
      // Once n reaches 1000 further digits are skipped but not added, so a long run cannot
      // overflow.
      if (n < 1000) n = n * 10 + (uint32_t)(*p - '0');
      p++;
    }
    append_char_d_string(out, (char)(uint8_t)n);
  }
}

}  // namespace

int32_t encode_bool_field_term(d_string* out, const char* name, const char* value, uint32_t length) {
  return encode(out, "xybt-", name, value, length, c_space);
}

int32_t encode_text_field_term(d_string* out, const char* name, const char* value, uint32_t length) {
  return encode(out, "stbt-", name, value, length, blank);
}

int32_t decode_field_term(d_string* out, const char* term) {
  clear_d_string(out);
  int32_t kind = kind_of(term);
  if (!kind) return 0;
  const char* name = term + 5;
  // The first dash ends the name, so a name holding one would be cut there.
  const char* dash = strchr(name, '-');
  if (!dash) {
    append_d_string(out, name);
    return kind;
  }
  append_n_d_string(out, name, (uint64_t)(dash - name));
  append_char_d_string(out, ':');
  decode_groups(out, dash + 1);
  return kind;
}

int32_t split_field_term(d_string* name_out, d_string* value_out, const char* term) {
  clear_d_string(name_out);
  clear_d_string(value_out);
  int32_t kind = kind_of(term);
  if (!kind) return 0;
  const char* name = term + 5;
  const char* dash = strchr(name, '-');
  if (!dash) {
    append_d_string(name_out, name);
    return kind;
  }
  append_n_d_string(name_out, name, (uint64_t)(dash - name));
  decode_groups(value_out, dash + 1);
  return kind;
}

int32_t is_bool_field_term(const char* term) {
  if (!term || strncmp(term, "xybt-", 5) != 0) return 0;
  const uint8_t* p = (const uint8_t*)term + 5;
  while (alnum(*p)) p++;
  // If the term ends here, the test fails before p is read again past the terminator.
  if (*p++ != '-') return 0;
  if (*p != 'x') return 0;
  while (*p == 'x') {
    p++;
    if (!digit(*p)) return 0;
    while (digit(*p)) p++;
  }
  return *p == 0 ? 1 : 0;
}

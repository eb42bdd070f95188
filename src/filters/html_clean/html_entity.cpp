#include "filters/html_clean/html_entity.h"

#include "filters/html_clean/html_entity_names.h"
#include "base/dstring/d_string.h"
#include "unicode/utf8/utf8.h"

namespace {

// The names grouped by first byte, each group longest first, so the first
// name of a group that the text begins with is the longest one.
struct name_index {
  uint16_t start[129];
  uint16_t order[HTML_ENTITY_NAME_COUNT];
  uint8_t length[HTML_ENTITY_NAME_COUNT];
};

constexpr uint32_t name_length(const char* s) {
  uint32_t n = 0;
  while (s[n]) n++;
  return n;
}

constexpr name_index build_index() {
  name_index ix{};
  uint32_t counts[128] = {};
  for (uint32_t i = 0; i < HTML_ENTITY_NAME_COUNT; i++) {
    ix.length[i] = (uint8_t)name_length(HTML_ENTITY_NAMES[i].name);
    counts[(uint8_t)HTML_ENTITY_NAMES[i].name[0]]++;
  }
  uint32_t at = 0;
  for (uint32_t c = 0; c < 128; c++) {
    ix.start[c] = (uint16_t)at;
    at += counts[c];
  }
  ix.start[128] = (uint16_t)at;
  uint32_t fill[128] = {};
  for (uint32_t i = 0; i < HTML_ENTITY_NAME_COUNT; i++) {
    uint32_t c = (uint8_t)HTML_ENTITY_NAMES[i].name[0];
    // Insertion into the group, longest first.
    uint32_t first = ix.start[c], k = first + fill[c]++;
    while (k > first && ix.length[ix.order[k - 1]] < ix.length[i]) {
      ix.order[k] = ix.order[k - 1];
      k--;
    }
    ix.order[k] = (uint16_t)i;
  }
  return ix;
}
constexpr name_index NAME_INDEX = build_index();
static_assert(NAME_INDEX.start[128] == HTML_ENTITY_NAME_COUNT);

constexpr uint32_t row_of(const char* name) {
  for (uint32_t i = 0; i < HTML_ENTITY_NAME_COUNT; i++) {
    const char* a = HTML_ENTITY_NAMES[i].name;
    uint32_t k = 0;
    while (a[k] && a[k] == name[k]) k++;
    if (a[k] == name[k]) return i;
  }
  return HTML_ENTITY_NAME_COUNT;
}
constexpr uint32_t NOTIN_ROW = row_of("notin");
constexpr uint32_t NOT_SIGN = HTML_ENTITY_NAMES[row_of("not")].code_point;
static_assert(NOTIN_ROW < HTML_ENTITY_NAME_COUNT && NOT_SIGN == 0xAC);

constexpr bool names_unique() {
  for (uint32_t i = 0; i < HTML_ENTITY_NAME_COUNT; i++)
    if (row_of(HTML_ENTITY_NAMES[i].name) != i) return false;
  return true;
}
static_assert(names_unique());

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline int32_t hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// work := the n bytes, NUL after; on no memory work is left empty.
void store(d_string* work, const char* bytes, uint32_t n) {
  for (uint32_t k = 0; k < n; k++)
    if (!set_char_d_string(work, k, bytes[k])) n = 0;
  if (!set_char_d_string(work, n, 0)) {
    n = 0;
    work->buf[0] = 0;
  }
  set_len_d_string(work, n);
}

void store_code_point(d_string* work, uint32_t w, const uint8_t* options, int32_t utf8) {
  char b[4];
  uint32_t n;
  if (!utf8) {
    b[0] = w > 255 || (options && options[w]) ? ' ' : (char)w;
    n = 1;
  } else {
    n = encode_code_point_utf8(b, w);  // 0: recognised, but beyond what four UTF-8 bytes hold
  }
  store(work, b, n);
}

// The span of a numeric reference at text ("&#..."), its value in *value; 0 when
// no digit follows.
uint32_t numeric_span(const char* text, uint32_t* value) {
  uint32_t v = 0, k;
  if ((text[2] == 'x' || text[2] == 'X') && hex_value(text[3]) >= 0) {
    for (k = 3; hex_value(text[k]) >= 0; k++) v = v * 16 + (uint32_t)hex_value(text[k]);
  } else if (is_digit(text[2])) {
    for (k = 2; is_digit(text[k]); k++) v = v * 10 + (uint32_t)(text[k] - '0');
  } else {
    return 0;
  }
  *value = v;
  return text[k] == ';' ? k + 1 : k;
}

// The span of a named reference at text ("&name"), its code point in *value; 0
// when no name of the table begins there.
uint32_t named_span(const char* text, uint32_t* value) {
  uint8_t first = (uint8_t)text[1];
  if (first >= 128) return 0;
  for (uint32_t g = NAME_INDEX.start[first]; g < NAME_INDEX.start[first + 1]; g++) {
    uint32_t row = NAME_INDEX.order[g], n = NAME_INDEX.length[row];
    const char* name = HTML_ENTITY_NAMES[row].name;
    // Byte by byte: a NUL of the text is never equal to a name byte, so the
    // comparison never reads past the text's end.
    uint32_t k = 1;
    while (k < n && text[1 + k] == name[k]) k++;
    if (k < n) continue;
    if (text[1 + n] == ';') {
      *value = HTML_ENTITY_NAMES[row].code_point;
      return n + 2;
    }
    // A bare "&notin" reads as the not sign before "in", which is how such
    // text was written before the name existed.
    if (row == NOTIN_ROW) {
      *value = NOT_SIGN;
      return 4;
    }
    *value = HTML_ENTITY_NAMES[row].code_point;
    return n + 1;
  }
  return 0;
}

}  // namespace

int32_t decode_html_entity_with_mode(d_string* work, const char* text, uint32_t* length, const uint8_t* options,
                                     int32_t utf8) {
  reset_d_string(work);
  uint32_t value = 0, span = 0;
  if (text[0] == '&') span = text[1] == '#' ? numeric_span(text, &value) : named_span(text, &value);
  if (!span) {
    store(work, text, 1);
    *length = 1;
    return 0;
  }
  store_code_point(work, value, options, utf8);
  *length = span;
  return 1;
}

int32_t decode_html_entity(d_string* work, const char* text, uint32_t* length, const uint8_t* options) {
  return decode_html_entity_with_mode(work, text, length, options, 0);
}

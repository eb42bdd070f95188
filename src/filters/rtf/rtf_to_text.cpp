#include "filters/rtf/rtf_to_text.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "unicode/utf8/utf8.h"

namespace {

enum class row_kind : uint8_t { character, destination, property, special };
enum : int32_t { SPECIAL_BIN = 0, SPECIAL_STAR = 1, SPECIAL_HEX = 2 };

// Formatting value indices of the property rows.
enum : int32_t {
  F_BOLD,
  F_UNDERLINE,
  F_ITALIC,
  F_LEFT_INDENT,
  F_RIGHT_INDENT,
  F_FIRST_INDENT,
  F_COLUMNS,
  F_SECTION_BREAK,
  F_PAGE_NUMBER_X,
  F_PAGE_NUMBER_Y,
  F_PAGE_NUMBER_FORMAT,
  F_JUSTIFICATION,
  F_PAPER_WIDTH,
  F_PAPER_HEIGHT,
  F_MARGIN_LEFT,
  F_MARGIN_RIGHT,
  F_MARGIN_TOP,
  F_MARGIN_BOTTOM,
  F_PAGE_NUMBER_START,
  F_FACING_PAGES,
  F_LANDSCAPE,
};
static_assert(F_LANDSCAPE + 1 == RTF_FORMAT_VALUES);

struct control_row {
  const char* word;
  int32_t default_parameter;
  bool default_replaces;  // the default is used even when a parameter is given
  row_kind kind;
  int32_t index;  // character code, formatting value or special action
};

constexpr control_row ch(const char* w, int32_t code) { return {w, 0, false, row_kind::character, code}; }
constexpr control_row dest(const char* w) { return {w, 0, false, row_kind::destination, 0}; }
constexpr control_row prop(const char* w, int32_t value, bool forced, int32_t index) {
  return {w, value, forced, row_kind::property, index};
}
constexpr control_row special(const char* w, int32_t action) { return {w, 0, false, row_kind::special, action}; }

constexpr control_row CONTROL_WORDS[] = {
    ch("par", 10), ch("\n", 10), ch("\r", 10), ch("tab", 9), ch("ldblquote", 34), ch("rdblquote", 34),
    ch("{", 123), ch("}", 125), ch("\\", 92),
    // Breaks inside a paragraph and the ends of cells, rows, pages and
    // sections stand between words that the text shows apart.
    ch("line", 10), ch("page", 10), ch("sect", 10), ch("column", 10), ch("cell", 9), ch("row", 10),
    ch("~", 32),
    special("bin", SPECIAL_BIN), special("*", SPECIAL_STAR), special("'", SPECIAL_HEX),
    dest("author"), dest("buptim"), dest("colortbl"), dest("comment"), dest("creatim"), dest("doccomm"),
    dest("fonttbl"), dest("footer"), dest("footerf"), dest("footerl"), dest("footerr"), dest("footnote"),
    dest("ftncn"), dest("ftnsep"), dest("ftnsepc"), dest("header"), dest("headerf"), dest("headerl"),
    dest("headerr"), dest("info"), dest("keywords"), dest("operator"), dest("pict"), dest("printim"),
    dest("private1"), dest("revtim"), dest("rxe"), dest("stylesheet"), dest("subject"), dest("tc"),
    dest("title"), dest("txe"), dest("xe"),
    prop("b", 1, false, F_BOLD), prop("u", 1, false, F_UNDERLINE), prop("i", 1, false, F_ITALIC),
    prop("li", 0, false, F_LEFT_INDENT), prop("ri", 0, false, F_RIGHT_INDENT), prop("fi", 0, false, F_FIRST_INDENT),
    prop("cols", 1, false, F_COLUMNS),
    prop("sbknone", 0, true, F_SECTION_BREAK), prop("sbkcol", 1, true, F_SECTION_BREAK),
    prop("sbkeven", 2, true, F_SECTION_BREAK), prop("sbkodd", 3, true, F_SECTION_BREAK),
    prop("sbkpage", 4, true, F_SECTION_BREAK),
    prop("pgnx", 720, false, F_PAGE_NUMBER_X), prop("pgny", 720, false, F_PAGE_NUMBER_Y),
    prop("pgndec", 0, true, F_PAGE_NUMBER_FORMAT), prop("pgnucrm", 1, true, F_PAGE_NUMBER_FORMAT),
    prop("pgnlcrm", 2, true, F_PAGE_NUMBER_FORMAT), prop("pgnucltr", 3, true, F_PAGE_NUMBER_FORMAT),
    prop("pgnlcltr", 4, true, F_PAGE_NUMBER_FORMAT),
    prop("qc", 1, true, F_JUSTIFICATION), prop("ql", 0, true, F_JUSTIFICATION), prop("qr", 2, true, F_JUSTIFICATION),
    prop("qj", 3, true, F_JUSTIFICATION),
    prop("paperw", 12240, false, F_PAPER_WIDTH), prop("paperh", 15840, false, F_PAPER_HEIGHT),
    prop("margl", 1800, false, F_MARGIN_LEFT), prop("margr", 1800, false, F_MARGIN_RIGHT),
    prop("margt", 1440, false, F_MARGIN_TOP), prop("margb", 1440, false, F_MARGIN_BOTTOM),
    prop("pgnstart", 1, true, F_PAGE_NUMBER_START), prop("facingp", 1, true, F_FACING_PAGES),
    prop("landscape", 1, true, F_LANDSCAPE),
};
static_assert(sizeof CONTROL_WORDS / sizeof CONTROL_WORDS[0] == 84);

constexpr int32_t INITIAL_FORMAT[RTF_FORMAT_VALUES] = {0, 0, 0, 0, 0, 0, 1, 4, 720, 720, 0,
                                                       0, 12240, 15840, 1800, 1800, 1440, 1440, 1, 0, 0};

// Longest control word kept (the buffer holds it and its NUL); longer words are
// consumed whole and match no row.
constexpr uint32_t WORD_BUFFER = 30;
// Parameter digits that count; later ones are consumed. The value saturates.
constexpr uint32_t PARAMETER_DIGITS = 19;
constexpr int32_t PARAMETER_MAX = 2147483647;

constexpr uint32_t ROW_COUNT = sizeof CONTROL_WORDS / sizeof CONTROL_WORDS[0];

// The rows grouped by their word's first byte: entries start[b] up to
// start[b + 1] of rows name the rows whose word begins with b, so a lookup
// compares only the words that can match.
struct row_index {
  uint8_t rows[ROW_COUNT];
  uint8_t start[257];
};

constexpr row_index make_row_index() {
  row_index x{};
  uint32_t n = 0;
  for (uint32_t b = 0; b < 256; b++) {
    x.start[b] = (uint8_t)n;
    for (uint32_t i = 0; i < ROW_COUNT; i++)
      if ((uint8_t)CONTROL_WORDS[i].word[0] == b) x.rows[n++] = (uint8_t)i;
  }
  x.start[256] = (uint8_t)n;
  return x;
}

constexpr row_index ROW_INDEX = make_row_index();
static_assert(ROW_INDEX.start[256] == ROW_COUNT);

const control_row* find_row(const char* word) {
  uint8_t b = (uint8_t)word[0];
  for (uint32_t k = ROW_INDEX.start[b]; k < ROW_INDEX.start[b + 1]; k++) {
    const control_row& row = CONTROL_WORDS[ROW_INDEX.rows[k]];
    if (strcmp(row.word, word) == 0) return &row;
  }
  return nullptr;
}


// The characters of the bytes 128 to 255 in the code pages read.
constexpr uint16_t CP1250[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
constexpr uint16_t CP1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
constexpr uint16_t CP1252[128] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
// Fallback characters skipped after a \uN by default, and at most.
constexpr uint32_t DEFAULT_FALLBACK = 1;
constexpr uint32_t MAX_FALLBACK = 64;

// What ends a conversion early.
enum : int32_t { RUN_OK, RUN_UNBALANCED, RUN_CUT, RUN_BAD_HEX, RUN_NO_MEMORY };

inline bool is_dropped_control(uint32_t c) { return (c < 32 && c != 9 && c != 10 && c != 13) || c == 127; }
inline bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
inline int32_t hex_value(uint8_t c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Room for n more output bytes, the output grown when needed; false when
// there is no output or no memory.
bool room(rtf_reader* r, uint32_t n) {
  if (!r->out) return false;
  if ((uint64_t)(r->out_end - r->out) >= n) return true;
  if (!r->output) return false;
  const uint64_t used = (uint64_t)(r->out - r->output->buf);
  const uint64_t want = used + n + 1 > r->output->capacity * 2 ? used + n + 1 : r->output->capacity * 2;
  if (!reserve_d_string(r->output, want)) {
    r->out_of_memory = true;
    return false;
  }
  r->out = r->output->buf + used;
  r->out_end = r->output->buf + r->output->capacity - 1;
  return true;
}

// Writes character c (a code point) as UTF-8.
void write_code(rtf_reader* r, uint32_t c) {
  if (!room(r, 4)) return;
  r->out += encode_code_point_utf8(r->out, c);
}

// The code page a font's character set selects: null for the document's own
// (ANSI, default and symbol sets, and sets without a table here).
const uint16_t* charset_code_page(uint32_t charset) {
  return charset == 238 ? CP1250 : charset == 204 ? CP1251 : nullptr;
}

// The character sets of fonts written in other code pages, none of which is read here.
bool unread_charset(uint32_t charset) { return charset > 2 && charset != 238 && charset != 204; }

// The character set the font table gave font, 0 (ANSI) when none.
uint32_t font_charset(const rtf_reader* r, int32_t font) {
  for (uint32_t k = 0; k < r->font_count; k++)
    if (r->font_numbers[k] == font) return r->font_charsets[k];
  return 0;
}

void write_text_byte_slow(rtf_reader* r, uint8_t c) {
  if (r->destination == RTF_DEST_SKIP) return;
  // The stand-in that follows a \uN for readers without Unicode.
  if (r->fallback_left) {
    r->fallback_left--;
    return;
  }
  // Control codes are never text: only tab, line feed and carriage return pass.
  if (is_dropped_control(c)) return;
  const uint16_t* page = r->font_code_page ? r->font_code_page : r->code_page ? r->code_page : CP1252;
  // A byte of a font in a character set without a table here is read in the
  // document's code page, and the conversion says so.
  if (c >= 128 && !r->font_code_page && r->font >= 0 && !r->unknown_charset) {
    const uint32_t charset = font_charset(r, r->font);
    if (unread_charset(charset)) r->unknown_charset = charset;
  }
  write_code(r, c < 128 ? c : page[c - 128]);
}

// Most bytes are printable ASCII of the body text, with room for them.
inline void write_text_byte(rtf_reader* r, uint8_t c) {
  if ((r->destination | r->fallback_left) == 0 && (uint8_t)(c - 32) < 95 && r->out < r->out_end) {
    *r->out++ = (char)c;
    return;
  }
  write_text_byte_slow(r, c);
}

void choose_font(rtf_reader* r, int32_t font) {
  r->font = font;
  const uint32_t charset = font_charset(r, font);
  r->font_code_page = charset_code_page(charset);
}

// The font words: in the font table \fN starts a font's description and
// \fcharsetN gives its character set; in the text \fN chooses the font and
// \deffN the one text starts in. True when word was one of them.
bool font_word(rtf_reader* r, const char* word, int32_t parameter, int32_t has_parameter) {
  if (!has_parameter || (word[0] != 'f' && word[0] != 'd')) return false;
  if (strcmp(word, "f") == 0) {
    if (r->font_table_groups) r->defined_font = parameter;
    else choose_font(r, parameter);
    return true;
  }
  if (strcmp(word, "fcharset") == 0) {
    if (!r->font_table_groups || parameter < 0) return true;
    uint32_t k = 0;
    while (k < r->font_count && r->font_numbers[k] != r->defined_font) k++;
    if (k == RTF_FONT_CHARSETS) return true;
    if (k == r->font_count) r->font_count++;
    r->font_numbers[k] = r->defined_font;
    r->font_charsets[k] = (uint32_t)parameter;
    return true;
  }
  if (strcmp(word, "deff") == 0) {
    if (!r->font_table_groups && r->font < 0) r->font = parameter;
    return true;
  }
  return false;
}

// The control words of the text's characters: \uN (its parameter negative
// above 32767), \ucN and \ansicpgN. True when word was one of them.
bool character_word(rtf_reader* r, const char* word, int32_t parameter, int32_t has_parameter) {
  if (!has_parameter || (word[0] != 'u' && word[0] != 'a')) return false;
  if (strcmp(word, "u") == 0) {
    if (r->destination != RTF_DEST_NORMAL) return true;
    const int64_t code = parameter < 0 ? (int64_t)parameter + 65536 : parameter;
    r->fallback_left = 0;
    if (code >= 0xD800 && code < 0xDC00) {
      r->high_surrogate = (uint32_t)code;
    } else if (code >= 0xDC00 && code < 0xE000) {
      if (r->high_surrogate) write_code(r, 0x10000 + ((r->high_surrogate - 0xD800) << 10) + ((uint32_t)code - 0xDC00));
      r->high_surrogate = 0;
    } else if (code > 0 && code <= 0x10FFFF) {
      r->high_surrogate = 0;
      // The control characters a text byte may not be are not written as \uN either.
      if (!is_dropped_control((uint32_t)code)) write_code(r, (uint32_t)code);
    }
    r->fallback_left = r->fallback_count;
    return true;
  }
  if (strcmp(word, "uc") == 0) {
    r->fallback_count = parameter < 0 ? 0 : parameter > (int32_t)MAX_FALLBACK ? MAX_FALLBACK : (uint32_t)parameter;
    return true;
  }
  if (strcmp(word, "ansicpg") == 0) {
    r->code_page = parameter == 1250 ? CP1250 : parameter == 1251 ? CP1251 : CP1252;
    r->unknown_code_page = parameter == 1250 || parameter == 1251 || parameter == 1252 ? 0 : (uint32_t)parameter;
    return true;
  }
  return false;
}

bool push_group(rtf_reader* r) {
  if (r->group_count == r->group_capacity) {
    uint32_t capacity = r->group_capacity ? r->group_capacity * 2 : 16;
    if (capacity < r->group_capacity) return false;
    rtf_group_state* grown = (rtf_group_state*)realloc_mem(r->groups, (uint64_t)capacity * sizeof(rtf_group_state));
    if (!grown) return false;
    r->groups = grown;
    r->group_capacity = capacity;
  }
  rtf_group_state* g = &r->groups[r->group_count++];
  memcpy(g->format, r->format, sizeof r->format);
  g->destination = r->destination;
  g->input_state = r->input_state;
  g->fallback_count = r->fallback_count;
  g->font = r->font;
  g->font_code_page = r->font_code_page;
  r->input_state = RTF_INPUT_NORMAL;
  r->depth++;
  return true;
}

bool pop_group(rtf_reader* r) {
  if (r->group_count == 0) return false;
  const rtf_group_state* g = &r->groups[--r->group_count];
  memcpy(r->format, g->format, sizeof r->format);
  r->destination = g->destination;
  r->input_state = g->input_state;
  r->fallback_count = g->fallback_count;
  r->font = g->font;
  r->font_code_page = g->font_code_page;
  r->fallback_left = 0;
  r->depth--;
  // Past the font table, the font the text is in takes its character set.
  if (r->font_table_groups && r->group_count < r->font_table_groups) {
    r->font_table_groups = 0;
    if (r->font >= 0) choose_font(r, r->font);
  }
  return true;
}

// Reads the control word after a backslash at *pos and applies it; false when
// the data ends where a word or its parameter must follow.
bool control_word(rtf_reader* r, const uint8_t* data, uint32_t length, uint32_t* pos) {
  uint32_t i = *pos;
  if (i >= length) return false;
  char word[WORD_BUFFER];
  if (!is_letter(data[i])) {
    word[0] = (char)data[i];
    word[1] = 0;
    *pos = i + 1;
    return apply_control_word_rtf(r, word, 0, 0) == 0;
  }
  uint32_t n = 0;
  for (; i < length && is_letter(data[i]); i++)
    if (n + 1 < WORD_BUFFER) word[n++] = (char)data[i];
  // A word too long for the buffer is consumed and matches no row.
  bool overlong = (i - *pos) >= WORD_BUFFER;
  word[n] = 0;
  bool negative = false;
  if (i < length && data[i] == '-') {
    negative = true;
    i++;
    if (i >= length) return false;
  }
  int32_t parameter = 0;
  int32_t has_parameter = 0;
  uint32_t digits = 0;
  for (; i < length && is_digit(data[i]); i++) {
    has_parameter = 1;
    if (++digits > PARAMETER_DIGITS) continue;
    int32_t d = data[i] - '0';
    parameter = parameter > (PARAMETER_MAX - d) / 10 ? PARAMETER_MAX : parameter * 10 + d;
  }
  if (i < length && data[i] == ' ') i++;
  *pos = i;
  if (overlong) word[0] = 0;  // the empty word is in no row
  // The sign counts for a character number only: \u-3913 is U+F0B7.
  if (negative && strcmp(word, "u") == 0) parameter = -parameter;
  return apply_control_word_rtf(r, word, parameter, has_parameter) == 0;
}

int32_t run(rtf_reader* r, const uint8_t* data, uint32_t length) {
  uint32_t pos = 0;
  while (pos < length) {
    if (r->depth < 0) return RUN_UNBALANCED;
    uint8_t c = data[pos++];
    if (r->input_state == RTF_INPUT_BINARY) {
      r->binary_count--;
      if (r->binary_count <= 0) r->input_state = RTF_INPUT_NORMAL;
      write_text_byte(r, c);
      continue;
    }
    switch (c) {
      case '{':
        if (!push_group(r)) return RUN_NO_MEMORY;
        break;
      case '}':
        if (!pop_group(r)) return RUN_UNBALANCED;
        break;
      case '\\':
        if (!control_word(r, data, length, &pos)) return RUN_CUT;
        break;
      case '\r':
      case '\n':
        break;
      default:
        if (r->input_state == RTF_INPUT_HEX) {
          int32_t v = hex_value(c);
          if (v < 0) return RUN_BAD_HEX;
          r->hex_value = r->hex_value * 16 + (uint32_t)v;
          if (++r->hex_digits == 2) {
            write_text_byte(r, (uint8_t)r->hex_value);
            r->input_state = RTF_INPUT_NORMAL;
          }
        } else {
          write_text_byte(r, c);
        }
        break;
    }
  }
  return r->out_of_memory ? RUN_NO_MEMORY : r->depth == 0 ? RUN_OK : RUN_UNBALANCED;
}

}  // namespace

int32_t apply_control_word_rtf(rtf_reader* r, const char* word, int32_t parameter, int32_t has_parameter) {
  const control_row* row = find_row(word);
  bool after_star = r->skip_if_unknown != 0;
  r->skip_if_unknown = 0;
  r->parameter = parameter;
  if (character_word(r, word, parameter, has_parameter) || font_word(r, word, parameter, has_parameter)) return 0;
  if (!row) {
    if (after_star) r->destination = RTF_DEST_SKIP;
    return 0;
  }
  switch (row->kind) {
    case row_kind::character:
      if (r->destination == RTF_DEST_NORMAL) write_text_byte(r, (uint8_t)row->index);
      return 0;
    case row_kind::destination:
      if (strcmp(word, "fonttbl") == 0 && !r->font_table_groups) r->font_table_groups = r->group_count;
      r->destination = RTF_DEST_SKIP;
      return 0;
    case row_kind::property:
      if (row->index < 0 || row->index >= (int32_t)RTF_FORMAT_VALUES) return 1;
      if (r->destination != RTF_DEST_SKIP)
        r->format[row->index] = (row->default_replaces || !has_parameter) ? row->default_parameter : parameter;
      return 0;
    case row_kind::special:
      if (row->index == SPECIAL_BIN) {
        // A count of 0 (or none) holds no data: the next byte is read as usual.
        if (has_parameter && parameter > 0) {
          r->binary_count = parameter;
          r->input_state = RTF_INPUT_BINARY;
        }
      } else if (r->destination == RTF_DEST_NORMAL) {
        if (row->index == SPECIAL_HEX) {
          r->input_state = RTF_INPUT_HEX;
          r->hex_digits = 0;
          r->hex_value = 0;
        } else if (row->index == SPECIAL_STAR) {
          r->skip_if_unknown = 1;
        }
      }
      return 0;
  }
  return 1;
}

namespace {

void warn(const char* text) { report_error_text(ERR_WARNING, text); }

bool blank(const char* text, uint64_t n) {
  for (uint64_t k = 0; k < n; k++)
    if (text[k] != ' ' && text[k] != '\n' && text[k] != '\t' && text[k] != '\r' && text[k] != '\f') return false;
  return true;
}

}  // namespace

uint32_t convert_rtf_to_text(d_string* output, const char* bytes, uint32_t length) {
  if (!output) return 0;
  reset_d_string(output);
  if (!bytes || length == 0) {
    warn("RTF document holds no text.");
    return 0;
  }
  // Text is about as long as the data; the room grows when characters take more bytes.
  if (!reserve_d_string(output, (uint64_t)length + 1)) return 0;
  rtf_reader r;
  memset(&r, 0, sizeof r);
  memcpy(r.format, INITIAL_FORMAT, sizeof r.format);
  r.output = output;
  r.out = output->buf;
  r.out_end = output->buf + output->capacity - 1;
  r.fallback_count = DEFAULT_FALLBACK;
  r.font = -1;
  const int32_t result = run(&r, (const uint8_t*)bytes, length);
  free_mem(r.groups);
  if (result != RUN_OK) {
    reset_d_string(output);
    // No memory: the memory layer has said so.
    if (result == RUN_UNBALANCED) warn("Unbalanced RTF groups. No text read.");
    else if (result == RUN_CUT) warn("RTF data ends inside a control word. No text read.");
    else if (result == RUN_BAD_HEX) warn("Bad hexadecimal escape in RTF data. No text read.");
    return 0;
  }
  *r.out = 0;
  uint64_t n = (uint64_t)(r.out - output->buf);
  set_len_d_string(output, n);
  if (r.unknown_code_page) {
    d_string* m = new_printf_d_string("Code page %u unsupported. Results will be sub-optimal.", r.unknown_code_page);
    warn(m ? m->buf : "Code page unsupported. Results will be sub-optimal.");
    free_d_string(m);
  }
  if (r.unknown_charset) {
    d_string* m = new_printf_d_string("Font character set %u unsupported: read in the document's code page. "
                                      "Results will be sub-optimal.", r.unknown_charset);
    warn(m ? m->buf : "Font character set unsupported. Results will be sub-optimal.");
    free_d_string(m);
  }
  if (blank(output->buf, n)) warn("RTF document holds no text.");
  return (uint32_t)n;
}

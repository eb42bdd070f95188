/*
 * Turns RTF into plain text in one pass over the bytes. The reader's state decides whether a byte
 * is markup, a hexadecimal digit, binary data or text, and control words found through a
 * compile-time index change that state. Opening a brace saves the state and closing it restores
 * it, which is how a skipped destination ends. Text goes straight into the output buffer, reserved
 * beforehand for the full input length. Malformed input leaves the output empty.
 */
#include "qbfilter/rtf/rtf_to_text.h"

#include <string.h>

#include "qbmemd/mem/mem.h"
#include "qbstd/dstring/d_string.h"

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
// Ties the list above to the size of the reader's format array, since property rows use these
// values as indices into it.
static_assert(F_LANDSCAPE + 1 == RTF_FORMAT_VALUES);

struct control_row {
  const char* word;
  int32_t default_parameter;
  // With true, "qc5" still stores 1. With false, "b0" stores 0 and a plain "b" stores the default
  // 1.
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

// Words are matched with their exact case. A destination row makes the reader drop the text of its
// group, so adding a word here hides that content from the output.
constexpr control_row CONTROL_WORDS[] = {
    ch("par", 10), ch("\n", 10), ch("\r", 10), ch("tab", 9), ch("ldblquote", 34), ch("rdblquote", 34),
    ch("{", 123), ch("}", 125), ch("\\", 92),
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
static_assert(sizeof CONTROL_WORDS / sizeof CONTROL_WORDS[0] == 77);

// The values stand in the order of the F_ constants: the 1 at index 6 is F_COLUMNS and the 4 at
// index 7 is F_SECTION_BREAK, the same value that "sbkpage" sets.
constexpr int32_t INITIAL_FORMAT[RTF_FORMAT_VALUES] = {0, 0, 0, 0, 0, 0, 1, 4, 720, 720, 0,
                                                       0, 12240, 15840, 1800, 1800, 1440, 1440, 1, 0, 0};

// Longest control word kept (the buffer holds it and its NUL); longer words are
// consumed whole and match no row.
constexpr uint32_t WORD_BUFFER = 30;
// Parameter digits that count; later ones are consumed. The value saturates.
constexpr uint32_t PARAMETER_DIGITS = 19;
// The largest int32_t, at which a longer parameter stops growing.
constexpr int32_t PARAMETER_MAX = 2147483647;

constexpr uint32_t ROW_COUNT = sizeof CONTROL_WORDS / sizeof CONTROL_WORDS[0];

// The rows grouped by their word's first byte: entries start[b] up to
// start[b + 1] of rows name the rows whose word begins with b, so a lookup
// compares only the words that can match.
struct row_index {
  // One byte for each entry is enough while the table has at most 255 rows.
  uint8_t rows[ROW_COUNT];
  uint8_t start[257];
};

// Goes through the byte values in order and collects the matching rows for each, so the rows for
// one byte lie together. A byte that begins no word gets start[b] equal to start[b + 1], an empty
// range.
constexpr row_index make_row_index() {
  row_index x{};
  uint32_t n = 0;
  for (uint32_t b = 0; b < 256; b++) {
    x.start[b] = (uint8_t)n;
    for (uint32_t i = 0; i < ROW_COUNT; i++)
      if ((uint8_t)CONTROL_WORDS[i].word[0] == b) x.rows[n++] = (uint8_t)i;
  }
  // Closes the range of byte 255, so that start[b + 1] can be read for every byte.
  x.start[256] = (uint8_t)n;
  return x;
}

constexpr row_index ROW_INDEX = make_row_index();
// Fails the build if a row was left out of the index or if the row count no longer fits in a byte.
static_assert(ROW_INDEX.start[256] == ROW_COUNT);

// Null when no row matches. The empty word has first byte 0, which begins no row, so its range is
// empty.
const control_row* find_row(const char* word) {
  uint8_t b = (uint8_t)word[0];
  for (uint32_t k = ROW_INDEX.start[b]; k < ROW_INDEX.start[b + 1]; k++) {
    const control_row& row = CONTROL_WORDS[ROW_INDEX.rows[k]];
    if (strcmp(row.word, word) == 0) return &row;
  }
  return nullptr;
}

inline bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
inline int32_t hex_value(uint8_t c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// All output passes through here, so this is where text in a skipped destination is dropped,
// together with five control codes. There is no bounds check: the caller must have reserved room
// for a byte of output for each byte of input.
inline void write_text_byte(rtf_reader* r, uint8_t c) {
  if (r->destination == RTF_DEST_SKIP) return;
  if (c == 0 || c == 7 || c == 8 || c == 11 || c == 12) return;
  *r->out++ = (char)c;
}

// Saves the current state and leaves format and destination in force, so an inner group inherits
// them, including a skip. Only the input state starts afresh. False when memory runs out, which
// ends the conversion.
bool push_group(rtf_reader* r) {
  if (r->group_count == r->group_capacity) {
    uint32_t capacity = r->group_capacity ? r->group_capacity * 2 : 16;
    // Doubling a 32-bit capacity can wrap to a smaller number; stop before allocating too little.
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
  r->input_state = RTF_INPUT_NORMAL;
  r->depth++;
  return true;
}

// Brings back what push_group saved, so formatting changes and skips made inside the group end
// with it. False for a closing brace with no open group.
bool pop_group(rtf_reader* r) {
  if (r->group_count == 0) return false;
  const rtf_group_state* g = &r->groups[--r->group_count];
  memcpy(r->format, g->format, sizeof r->format);
  r->destination = g->destination;
  r->input_state = g->input_state;
  r->depth--;
  return true;
}

// Reads the control word after a backslash at *pos and applies it; false when
// the data ends where a word or its parameter must follow.
bool control_word(rtf_reader* r, const uint8_t* data, uint32_t length, uint32_t* pos) {
  uint32_t i = *pos;
  if (i >= length) return false;
  char word[WORD_BUFFER];
  // A control symbol is a single byte with no parameter, and a blank after it is text. For \'e9
  // just the quote is consumed here; run then reads the two digits.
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
  if (i < length && data[i] == '-') {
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
    // The test comes before the multiplication so that nothing overflows. From 214748364, the
    // digit 7 gives 2147483647 exactly, while the digit 8 fails the test and gives the maximum.
    parameter = parameter > (PARAMETER_MAX - d) / 10 ? PARAMETER_MAX : parameter * 10 + d;
  }
  // One blank after a word only separates it from the text and is consumed; a second blank is
  // text.
  if (i < length && data[i] == ' ') i++;
  *pos = i;
  if (overlong) word[0] = 0;  // the empty word is in no row
  return apply_control_word_rtf(r, word, parameter, has_parameter) == 0;
}

// Feeds each byte to the handler for the current input state. False for an unmatched brace, a bad
// hexadecimal digit, a cut-off control word or lack of memory.
bool run(rtf_reader* r, const uint8_t* data, uint32_t length) {
  uint32_t pos = 0;
  while (pos < length) {
    if (r->depth < 0) return false;
    uint8_t c = data[pos++];
    // Must come before the switch: braces and backslashes within binary data are plain bytes and
    // must not open groups or start control words.
    if (r->input_state == RTF_INPUT_BINARY) {
      r->binary_count--;
      if (r->binary_count <= 0) r->input_state = RTF_INPUT_NORMAL;
      write_text_byte(r, c);
      continue;
    }
    switch (c) {
      case '{':
        if (!push_group(r)) return false;
        break;
      case '}':
        if (!pop_group(r)) return false;
        break;
      case '\\':
        if (!control_word(r, data, length, &pos)) return false;
        break;
      case '\r':
      // Raw line ends in the file are layout, not text; line breaks in the output come from
      // control words such as "par".
      case '\n':
        break;
      default:
        if (r->input_state == RTF_INPUT_HEX) {
          int32_t v = hex_value(c);
          if (v < 0) return false;
          // Two digits make one byte: "e9" gives 14 * 16 + 9 = 233. The state returns to normal
          // after the second digit.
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
  // A group still open at the end of the data makes the whole conversion fail.
  return r->depth == 0;
}

}  // namespace

// Returns 0 to carry on, also for an unknown word, and nonzero to stop the conversion.
int32_t apply_control_word_rtf(rtf_reader* r, const char* word, int32_t parameter, int32_t has_parameter) {
  const control_row* row = find_row(word);
  // The mark left by \* holds for the next control word only, so it is read and cleared before
  // anything else.
  bool after_star = r->skip_if_unknown != 0;
  r->skip_if_unknown = 0;
  r->parameter = parameter;
  if (!row) {
    // An unknown word after \* skips the rest of its group, until pop_group restores the
    // destination. Without the star just the word is ignored and the text after it is kept.
    if (after_star) r->destination = RTF_DEST_SKIP;
    return 0;
  }
  switch (row->kind) {
    case row_kind::character:
      if (r->destination == RTF_DEST_NORMAL) write_text_byte(r, (uint8_t)row->index);
      return 0;
    case row_kind::destination:
      r->destination = RTF_DEST_SKIP;
      return 0;
    case row_kind::property:
      if (row->index < 0 || row->index >= (int32_t)RTF_FORMAT_VALUES) return 1;
      if (r->destination != RTF_DEST_SKIP)
        r->format[row->index] = (row->default_replaces || !has_parameter) ? row->default_parameter : parameter;
      return 0;
    case row_kind::special:
      // Handled even in a skipped destination, because the binary bytes must still be counted
      // past; otherwise a brace among them would upset the group nesting.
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

uint32_t convert_rtf_to_text(d_string* output, const char* bytes, uint32_t length) {
  if (!output) return 0;
  reset_d_string(output);
  if (!bytes || length == 0) return 0;
  // Every construct writes at most as many bytes as it reads.
  if (!reserve_d_string(output, (uint64_t)length + 1)) return 0;
  rtf_reader r;
  // Zeroing leaves the group list null with capacity 0, so the first push_group allocates it.
  memset(&r, 0, sizeof r);
  memcpy(r.format, INITIAL_FORMAT, sizeof r.format);
  r.out = output->buf;
  bool ok = run(&r, (const uint8_t*)bytes, length);
  // Freed before the result is looked at, so both outcomes release the group list.
  free_mem(r.groups);
  // Text written before the fault is discarded: the caller gets a full conversion or an empty
  // string.
  if (!ok) {
    reset_d_string(output);
    return 0;
  }
  *r.out = 0;
  uint64_t n = (uint64_t)(r.out - output->buf);
  // The bytes were written directly into the buffer, so the string learns its length only here.
  set_len_d_string(output, n);
  return (uint32_t)n;
}

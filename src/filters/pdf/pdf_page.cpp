/*
 * Turns one page object into text: its fonts are loaded first, then its content streams are
 * decoded and interpreted one after another. process_page_pdf_document drives the work and reads
 * the page's dictionary straight from the document's bytes. Each font resource name is stored in
 * page->font_names with its object number, and the font set holds one record per object number, so
 * a name met in a content stream leads through both to widths and a character map. Streams are
 * unpacked into page->decoded, which the next stream reuses. Problems are gathered as bits in
 * d->problems while reading goes on.
 */
#include "filters/pdf/pdf_page.h"

#include <stdio.h>
#include <string.h>

#include "containers/hash/hash_string.h"
#include "filters/ascii_fallback.h"
#include "filters/pdf/pdf_document.h"
#include "filters/pdf/pdf_filters.h"
#include "filters/pdf/pdf_glyph_names.h"
#include "filters/pdf/pdf_interpreter.h"
#include "filters/pdf/pdf_scan.h"
#include "filters/pdf/pdf_standard_widths.h"
#include "memory/mem/mem.h"
#include "base/array/double_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"

using namespace pdf_scan;

namespace {

// Stands for "no value" in two places: a name that font_names does not hold, and digits that
// hex_digits cannot read. Object numbers are stored only when below it, so a stored number cannot
// be mistaken for a missing one.
constexpr uint32_t ABSENT = 100000000u;

// The position in this list plus one is the font's number. The same number less one picks the row
// of PDF_STANDARD_WIDTHS and the slot in pdf_font_set::standard, so the order here must match the
// width table.
constexpr const char* STANDARD_FONTS[14] = {
    "/Courier",          "/Courier-Bold",   "/Courier-BoldOblique", "/Courier-Oblique",  "/Helvetica",
    "/Helvetica-Bold",   "/Helvetica-BoldOblique", "/Helvetica-Oblique", "/Symbol",  "/Times-Bold",
    "/Times-BoldItalic", "/Times-Italic",   "/Times-Roman",         "/ZapfDingbats",
};

// Callers keep this pointer across calls of get_object_pdf_document and go on reading through it,
// so the document's buffer must stay in place while a page is read.
inline const char* text_of(pdf_document* d) { return d->bytes->buf; }

}  // namespace

// Both sides keep the leading slash, as names do in the document. The result counts from 1, which
// leaves 0 free to mean that no standard font matches.
uint32_t find_standard_font_pdf(const char* name, uint64_t length) {
  for (uint32_t k = 0; k < 14; k++) {
    const uint64_t n = strlen(STANDARD_FONTS[k]);
    if (n <= length && memcmp(name, STANDARD_FONTS[k], n) == 0) return k + 1;
  }
  return 0;
}

// The buffers are all requested before the one check, and a failure of any of them releases the
// others through free_pdf_page, so the caller gets either a complete page or null.
pdf_page* new_pdf_page() {
  pdf_page* p = (pdf_page*)alloc_zeroed_mem(sizeof(pdf_page));
  if (!p) return nullptr;
  p->content_objects = new_int_array(25);
  p->decoded = new_d_string(8192);
  p->scratch = new_d_string(8192);
  p->window = new_d_string(8192);
  p->font_names = new_hash_string(37, 0);
  if (!p->content_objects || !p->decoded || !p->scratch || !p->window || !p->font_names) {
    free_pdf_page(p);
    return nullptr;
  }
  return p;
}

void free_pdf_page(pdf_page* p) {
  if (!p) return;
  free_array(p->content_objects);
  free_d_string(p->decoded);
  free_d_string(p->scratch);
  free_d_string(p->window);
  free_hash_string(p->font_names);
  free_mem(p);
}

namespace {

void free_font(pdf_font* f) {
  if (!f) return;
  free_array(f->widths);
  free_mem(f->map);
  free_mem(f);
}

// The widths get their full 256 places at once and the size is set by hand, because later code
// writes and reads items directly by character code without growing the array.
pdf_font* new_font(uint32_t subtype, uint32_t number) {
  pdf_font* f = (pdf_font*)alloc_zeroed_mem(sizeof(pdf_font));
  if (!f) return nullptr;
  f->subtype = subtype;
  f->object_number = number;
  f->widths = new_double_array(256);
  if (!f->widths || !ensure_size_double_array(f->widths, 256)) {
    free_font(f);
    return nullptr;
  }
  f->widths->size = 256;
  return f;
}

}  // namespace

pdf_font_set* new_pdf_font_set() {
  pdf_font_set* s = (pdf_font_set*)alloc_zeroed_mem(sizeof(pdf_font_set));
  if (!s) return nullptr;
  s->fonts = new_ptr_array(25);
  if (!s->fonts) {
    free_mem(s);
    return nullptr;
  }
  return s;
}

// The set owns two groups of records: those loaded from the document, held in the array, and the
// standard ones, held in their fixed slots. A standard font is never put in the array, so no
// record is freed twice.
void free_pdf_font_set(pdf_font_set* s) {
  if (!s) return;
  for (uint32_t k = 0; k < s->count; k++) free_font((pdf_font*)get_ptr_array(s->fonts, k));
  for (pdf_font* f : s->standard) free_font(f);
  free_array(s->fonts);
  free_mem(s);
}

// A number outside 1 to 14 leaves the widths as they are. The whole row of 256 is replaced, in the
// unit the advance calculation uses, where 0.5 is half the font size.
void set_standard_widths_pdf_font(pdf_font* font, uint32_t number) {
  if (number < 1 || number > 14) return;
  memcpy(font->widths->items, PDF_STANDARD_WIDTHS[number - 1], 256 * sizeof(double));
}

// Any number outside 1 to 14, including the 0 of an unmatched name, becomes Times-Roman.
pdf_font* get_standard_pdf_font_set(pdf_font_set* fonts, uint32_t number) {
  if (number < 1 || number > 14) number = PDF_TIMES_ROMAN;
  // The slot is taken by reference so that the font made on first use is kept for later calls.
  // When there is no memory it stays null, and the next call tries again.
  pdf_font*& slot = fonts->standard[number - 1];
  if (!slot && (slot = new_font(PDF_FONT_TYPE1, 0))) {
    set_standard_widths_pdf_font(slot, number);
    snprintf(slot->name, sizeof slot->name, "%s", STANDARD_FONTS[number - 1] + 1);
  }
  return slot;
}

// 0 means the page has no such font name; read_fonts stores only numbers above 0, so the two cases
// stay apart.
uint32_t find_font_pdf_page(pdf_page* page, const char* name) {
  const uint32_t v = find_hash_string(name, page->font_names);
  return v == ABSENT ? 0 : v;
}

// Fills the 256 widths from one of three sources: the table of a standard font named by /BaseFont,
// the font's own /Widths array, or Times-Roman's table when neither can be used. Listed widths are
// in thousandths of the font size: with /FirstChar 32 and /Widths [250 333], code 32 gets 0.25 and
// code 33 gets 0.333.
void read_widths_pdf_font(pdf_font* font, pdf_document* d, uint32_t position, uint32_t length) {
  const char* t = text_of(d);
  const uint64_t end = (uint64_t)position + length;
  int64_t first = -1, last = -1, missing = 0;
  uint64_t widths = end;
  const uint64_t open = find_word(t, position, end, "<<", 2);
  // A standard font whose codes its /Differences move keeps the widths it
  // lists: the standard ones stand at the codes of the standard encoding.
  const bool own_widths = font->map && dict_value(t, position, end, "/Widths") < end;
  dict_entry e;
  for (uint64_t pos = open < end ? open + 2 : end; next_entry(t, &pos, end, &e);) {
    if (key_is(t, e.key, e.key_length, "/BaseFont")) {
      if (e.value < end && t[e.value] == '/' && !own_widths)
        if (const uint32_t standard = find_standard_font_pdf(t + e.value, e.value_end - e.value)) {
          set_standard_widths_pdf_font(font, standard);
          return;
        }
    } else if (key_is(t, e.key, e.key_length, "/FirstChar")) {
      first = read_int(t, e.value, end);
    } else if (key_is(t, e.key, e.key_length, "/LastChar")) {
      last = read_int(t, e.value, end);
    } else if (key_is(t, e.key, e.key_length, "/Widths")) {
      widths = e.value;
    } else if (key_is(t, e.key, e.key_length, "/MissingWidth")) {
      missing = read_int(t, e.value, end);
    }
  }
  // The array says nothing about which codes it covers, so it is used only when /FirstChar and
  // /LastChar are both there too.
  if (first < 0 || last < 0 || widths >= end) {
    set_standard_widths_pdf_font(font, PDF_TIMES_ROMAN);
    return;
  }
  double* w = font->widths->items;
  // Codes outside the listed range keep this value, which is 0 when no /MissingWidth is given. It
  // must be written before the array is read, as it covers every code.
  for (uint32_t c = 0; c < 256; c++) w[c] = (double)missing * 0.001;
  if (first > 255) return;
  // The array inline, or the body of the object the value refers to.
  uint64_t pos = skip_white(t, widths, end), stop = end;
  if (pos < end && t[pos] != '[') {
    uint32_t n;
    const uint32_t body = get_object_pdf_document(d, (uint32_t)read_int(t, pos, end), &n);
    if (body == PDF_NO_BODY) return;
    pos = body;
    stop = (uint64_t)body + n;
  }
  pos = find(t, pos, stop, '[');
  int64_t code = first;
  // The limit of 255 holds even when /LastChar is larger, which keeps the writes inside the 256
  // places. A list that ends early leaves the remaining codes at the missing width.
  for (pos++; pos < stop && code <= last && code <= 255;) {
    const uint8_t b = (uint8_t)t[pos];
    if (b == ']') break;
    if (!is_digit(b) && b != '.') {
      pos++;
      continue;
    }
    // One width per number, its fraction included: 583.3 is one width, not
    // two, or every later code of the font would take its neighbour's width.
    uint64_t used;
    const double v = parse_double_count_pdf(t + pos, stop - pos, &used);
    // If nothing could be parsed here, one byte is stepped over; otherwise the loop would stay on
    // the same byte forever.
    if (used == 0) {
      pos++;
      continue;
    }
    w[code++] = (v < 0 ? 0 : v > 100000000 ? 100000000 : v) * 0.001;
    pos += used;
  }
}

namespace {

// Callers pass at most six digits, so the largest result is 16777215, well below ABSENT. Letters
// count only as capitals, the form that uniXXXX names use.
inline uint32_t hex_digits(const char* t, uint64_t n) {
  uint32_t v = 0;
  for (uint64_t k = 0; k < n; k++) {
    const uint8_t c = (uint8_t)t[k];
    const uint32_t d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
    if (d == 16) return ABSENT;
    v = v * 16 + d;
  }
  return v;
}

// Binary search, so PDF_GLYPH_NAMES must stay sorted by byte value. Gives 0 for a name that is not
// listed.
uint32_t listed_glyph(const char* name, uint64_t n) {
  uint32_t low = 0, high = PDF_GLYPH_NAME_COUNT;
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    const char* m = PDF_GLYPH_NAMES[mid].name;
    int c = strncmp(m, name, n);
    // name has no ending zero, so only n bytes are compared and a longer table entry with the same
    // start looks equal. It sorts after the name: searching for "a" and landing on "acute" must
    // continue in the lower half.
    if (c == 0 && m[n]) c = 1;
    if (c == 0) return PDF_GLYPH_NAMES[mid].code;
    if (c < 0) low = mid + 1;
    else high = mid;
  }
  return 0;
}

}  // namespace

// Finds the character a glyph name stands for, or 0 when it names none. The steps go from the
// particular to the general: the variant suffix is cut, then the ligature list, the sorted table
// and last the numeric forms are tried. The scan for a dot starts at the second byte, so a name
// such as ".notdef" is not cut down to nothing.
uint32_t glyph_name_character_pdf(const char* name, uint64_t n) {
  // A variant (".sc", ".alt", ".001") stands for its base glyph.
  for (uint64_t k = 1; k < n; k++)
    if (name[k] == '.') n = k;
  // Ligatures named by their letters.
  static constexpr struct {
    const char* name;
    uint32_t code;
  } LIGATURES[] = {{"f_f", 0xFB00}, {"f_i", 0xFB01}, {"f_l", 0xFB02}, {"f_f_i", 0xFB03}, {"f_f_l", 0xFB04}};
  for (const auto& l : LIGATURES)
    if (strlen(l.name) == n && memcmp(l.name, name, n) == 0) return l.code;
  if (const uint32_t code = listed_glyph(name, n)) return code;
  // uniXXXX and uXXXX to uXXXXXX name their character.
  uint32_t code = ABSENT;
  // "uni0041" gives 0x41 from exactly four digits; "u" takes four to six, as in "u0041".
  if (n == 7 && memcmp(name, "uni", 3) == 0) code = hex_digits(name + 3, 4);
  else if (n >= 5 && n <= 7 && name[0] == 'u') code = hex_digits(name + 1, n - 1);
  // The map holds 16-bit characters, so control codes, surrogates and anything above 0xFFFF give
  // 0. "u1F600" is therefore unknown here, and so is ABSENT from digits that could not be read.
  return code >= 32 && code < 0xD800 ? code : code >= 0xE000 && code <= 0xFFFF ? code : 0;
}

// Builds font->map, the character for each of the 256 codes, from the /Differences array. The map
// is created only when there is such an array, so a null map means that the codes stand as they
// are.
void read_encoding_pdf_font(pdf_font* font, pdf_document* d, uint32_t position, uint32_t length) {
  const char* t = text_of(d);
  uint64_t end = (uint64_t)position + length;
  uint64_t value = dict_value(t, position, end, "/Encoding");
  if (value >= end) return;
  // A named base encoding leaves the codes as they stand; a dictionary, inline
  // or referred to, may list differences from it.
  if (is_digit((uint8_t)t[value])) {
    uint32_t n;
    const uint32_t body = get_object_pdf_document(d, (uint32_t)read_int(t, value, end), &n);
    if (body == PDF_NO_BODY) return;
    value = body;
    end = (uint64_t)body + n;
  } else if (t[value] == '<') {
    // The end is drawn in to the encoding's own dictionary, so that /Differences is not looked for
    // in the rest of the font object.
    end = skip_object(t, value, end);
  } else {
    return;
  }
  const uint64_t differences = dict_value(t, value, end, "/Differences");
  if (differences >= end || t[differences] != '[') return;
  if (!font->map && !(font->map = (uint16_t*)alloc_mem(256 * sizeof(uint16_t)))) return;
  // Each code starts as itself, and only the codes listed below are changed.
  for (uint32_t c = 0; c < 256; c++) font->map[c] = (uint16_t)c;
  const uint64_t close = skip_object(t, differences, end);
  int64_t code = -1;
  for (uint64_t pos = differences + 1; pos < close;) {
    pos = skip_blank(t, pos, close);
    if (pos >= close || t[pos] == ']') break;
    const uint8_t b = (uint8_t)t[pos];
    if (is_digit(b)) {
      // A number sets the code for the next name, and each name after it takes the following code:
      // [39 /quotesingle 96 /grave /a] changes codes 39, 96 and 97.
      code = read_int(t, pos, close, &pos);
      continue;
    }
    if (b != '/') {
      pos = skip_object(t, pos, close);
      continue;
    }
    const uint64_t stop = skip_regular(t, pos + 1, close);
    if (code >= 0 && code < 256) {
      // A name with #xx escapes is read with them decoded.
      char name[128];
      uint64_t n = 0;
      for (uint64_t k = pos + 1; k < stop && n < sizeof name; k++) {
        uint32_t escaped;
        // "A#42" is read as "AB", since hexadecimal 42 is the letter B. A "#" without two readable
        // digits after it is kept as an ordinary byte.
        if (t[k] == '#' && k + 2 < stop && (escaped = hex_digits(t + k + 1, 2)) != ABSENT) {
          name[n++] = (char)escaped;
          k += 2;
        } else {
          name[n++] = t[k];
        }
      }
      // A name that fills the buffer may have been cut short, so it counts as unknown rather than
      // being matched by its beginning. Unknown names put 0 in the map in place of the code
      // itself.
      const uint32_t character = n < sizeof name ? glyph_name_character_pdf(name, n) : 0;
      font->map[code] = (uint16_t)(character <= 0xFFFF ? character : 0);
    }
    code++;
    pos = stop;
  }
}

// Goes from the name in the content stream to the object number and then to the loaded record. A
// name the page does not list may still be a standard font's; a listed font that could not be
// loaded is replaced by Times-Roman. The result is null only when that substitute cannot be
// allocated.
pdf_font* find_font_pdf_font_set(pdf_font_set* fonts, pdf_page* page, const char* font_name) {
  const uint32_t object = find_font_pdf_page(page, font_name);
  if (!object) return get_standard_pdf_font_set(fonts, find_standard_font_pdf(font_name, strlen(font_name)));
  for (uint32_t k = 0; k < fonts->count; k++) {
    pdf_font* f = (pdf_font*)get_ptr_array(fonts->fonts, k);
    if (f->object_number == object) return f;
  }
  return get_standard_pdf_font_set(fonts, PDF_TIMES_ROMAN);
}

// True means the set holds a record for this object, whether new or from an earlier page. False
// means that the object is missing, has no /Subtype, or that memory ran out;
// find_font_pdf_font_set then falls back to Times-Roman.
bool load_font_pdf_font_set(pdf_font_set* fonts, pdf_document* d, uint32_t number) {
  // Only the first record of an object number is ever used: a font that every page
  // names again is loaded once, so long documents do not grow a record per page.
  for (uint32_t k = 0; k < fonts->count; k++)
    if (((pdf_font*)get_ptr_array(fonts->fonts, k))->object_number == number) return true;
  uint32_t n;
  const uint32_t body = get_object_pdf_document(d, number, &n);
  if (body == PDF_NO_BODY) return false;
  const char* t = text_of(d);
  const uint64_t end = (uint64_t)body + n;
  const uint64_t value = dict_value(t, body, end, "/Subtype");
  if (value >= end) return false;
  // The position plus one becomes the font's subtype, so this order must follow the values of the
  // PDF_FONT_ constants used in the switch below.
  static constexpr const char* SUBTYPES[7] = {"/Type0",    "/Type1",        "/MMType1",     "/Type3",
                                              "/TrueType", "/CIDFontType0", "/CIDFontType2"};
  uint32_t subtype = PDF_FONT_UNKNOWN;
  for (uint32_t k = 0; k < 7; k++)
    if (name_at(t, value, end, SUBTYPES[k])) {
      subtype = k + 1;
      break;
    }
  pdf_font* font = new_font(subtype, number);
  if (!font) return false;
  // The set owns the font only once it is stored; until then a failure has to free it here. The
  // count is raised after the store, so it never covers an empty place.
  if (!set_ptr_array(fonts->fonts, fonts->count, font)) {
    free_font(font);
    return false;
  }
  fonts->count++;
  const uint64_t base_font = dict_value(t, body, end, "/BaseFont");
  if (base_font < end && t[base_font] == '/') {
    const uint64_t stop = skip_regular(t, base_font + 1, end);
    // The slash is left out, and a longer name is cut so that the ending zero still fits.
    const uint64_t length = stop - base_font - 1 < sizeof font->name - 1 ? stop - base_font - 1 : sizeof font->name - 1;
    memcpy(font->name, t + base_font + 1, length);
    font->name[length] = 0;
  } else {
    snprintf(font->name, sizeof font->name, "of object %u", number);
  }
  // The conversion reports each kind of font it cannot read once, at its end,
  // and each font whose codes gave no text by its name. The codes of fonts
  // this filter cannot map to characters are never written as text.
  switch (subtype) {
    case PDF_FONT_UNKNOWN:
      d->problems |= PDF_UNKNOWN_FONT;
      font->unmapped = PDF_CODES_UNKNOWN_FONT;
      break;
    case PDF_FONT_TYPE0:
      d->problems |= PDF_COMPOSITE_FONT;
      font->unmapped = PDF_CODES_COMPOSITE;
      set_standard_widths_pdf_font(font, PDF_TIMES_ROMAN);
      break;
    case PDF_FONT_TYPE3:
      d->problems |= PDF_TYPE3_FONT;
      // Widths listed by a Type3 font are in its own glyph space, not in thousandths of the font
      // size, so Times-Roman's stand in for them.
      set_standard_widths_pdf_font(font, PDF_TIMES_ROMAN);
      read_encoding_pdf_font(font, d, body, n);
      break;
    case PDF_FONT_CIDTYPE0:
    case PDF_FONT_CIDTYPE2:
      d->problems |= PDF_CID_FONT;
      font->unmapped = PDF_CODES_CID;
      set_standard_widths_pdf_font(font, PDF_TIMES_ROMAN);
      break;
    default:
      // Codes that only a /ToUnicode map turns into characters: a TrueType font
      // with no encoding, whose glyphs are numbered as the file's writer chose.
      if (subtype == PDF_FONT_TRUETYPE && dict_value(t, body, end, "/ToUnicode") < end &&
          dict_value(t, body, end, "/Encoding") >= end) {
        d->problems |= PDF_UNMAPPED_FONT;
        font->unmapped = PDF_CODES_TRUETYPE_UNENCODED;
      }
      // The encoding must be read before the widths: read_widths_pdf_font looks at font->map to
      // decide whether a standard font keeps the widths it lists.
      read_encoding_pdf_font(font, d, body, n);
      read_widths_pdf_font(font, d, body, n);
      break;
  }
  return true;
}

// The distance to the next glyph in text space, before the text matrix is applied. With size 10,
// width 0.5, character spacing 1 and scaling 100, the result is 1 + 10 * 0.5 = 6; an adjustment of
// 200 takes 0.2 off the width and gives 4, and a scaling of 50 would halve either.
double get_glyph_advance_pdf_font_set(pdf_font_set* fonts, pdf_page* page, uint32_t code, const char* font_name,
                                      double font_size, double char_spacing, double word_spacing, double scaling,
                                      double adjustment) {
  const pdf_font* font = find_font_pdf_font_set(fonts, page, font_name);
  // Codes above 254 take the width at 109, the letter m in ASCII. Without a font, for lack of
  // memory, the width counts as 0 and only the spacing moves the position.
  const double w = font ? font->widths->items[code <= 254 ? code : 109] : 0.0;
  return scaling / 100 * (char_spacing + font_size * (w - adjustment / 1000) + (code == 32 ? word_spacing : 0));
}

uint32_t append_code_ascii_d_ustring(d_ustring* output, uint32_t code, uint32_t fallback) {
  if (fallback)
    if (const char* text = ascii_fallback(code)) {
      const uint32_t n = (uint32_t)strlen(text);
      for (uint32_t k = 0; k < n; k++) append_char_d_ustring(output, (uint16_t)text[k]);
      return n;
    }
  append_char_d_ustring(output, (uint16_t)code);
  return 1;
}

uint32_t decode_string_pdf(d_ustring* out, const char* s, uint32_t length, uint32_t fallback) {
  clear_d_ustring(out);
  const uint8_t* b = (const uint8_t*)s;
  if (length == 0) return 0;
  if (b[0] == '<') {
    if (length <= 2) return 0;
    reserve_d_ustring(out, (length + 1) / 2 + 1);
    uint32_t count = 0;
    for (uint32_t pos = 1; pos + 1 < length; pos += 2) {
      // An odd digit count: the last pair's second digit is read as "0".
      const uint32_t second = pos + 1 == length - 1 ? 0 : hex_value_pdf(b[pos + 1]);
      append_code_ascii_d_ustring(out, 16 * hex_value_pdf(b[pos]) + second, fallback);
      count++;
    }
    return count;
  }
  // The mark FE FF follows the opening parenthesis, so the codes start at byte 3, high byte first.
  // The loop needs both bytes of a pair and leaves out the closing parenthesis when the codes are
  // complete pairs.
  if (length >= 4 && b[1] == 254 && b[2] == 255) {
    if (length <= 4) return 0;
    uint32_t count = 0;
    bool in_mark = false;
    for (uint32_t pos = 3; pos + 1 < length; pos += 2) {
      const uint32_t code = (uint32_t)b[pos] << 8 | b[pos + 1];
      if (code == 27) {
        // A language mark runs from one escape to the next.
        if (!in_mark && pos + 3 >= length) return 0;
        in_mark = !in_mark;
        continue;
      }
      if (in_mark) continue;
      append_code_ascii_d_ustring(out, code, fallback);
      count++;
    }
    return count;
  }
  reserve_d_ustring(out, length);
  uint32_t count = 0;
  for (uint32_t pos = 1; pos + 1 < length; pos++) {
    if (b[pos] != '\\') {
      append_code_ascii_d_ustring(out, b[pos], fallback);
      count++;
      continue;
    }
    // A backslash directly before the closing delimiter has nothing to escape and ends the string.
    if (pos + 2 >= length) break;
    const uint8_t e = b[++pos];
    uint32_t code;
    switch (e) {
      case '(': code = 40; break;
      case ')': code = 41; break;
      case 'f': code = 12; break;
      case 'n': code = 10; break;
      case 'r': code = 13; break;
      case 't': code = 9; break;
      case '\\': code = 92; break;
      default:
        if (e >= '0' && e <= '8') {
          code = 0;
          uint32_t digits = 0;
          // Up to three octal digits make one code: \101 is 1 * 64 + 0 * 8 + 1 = 65, the letter A.
          // A shorter escape ends at the first byte that is not a digit, and the closing delimiter
          // is never read as part of it.
          while (digits < 3 && pos + 1 < length && b[pos] >= '0' && b[pos] <= '9') {
            code = code * 8 + (b[pos] <= '7' ? b[pos] - '0' : 0);
            pos++;
            digits++;
          }
          // The digit loop stops one byte past the escape, and the outer loop adds one again;
          // without this step back the byte after the escape would be lost.
          pos--;
          code &= 0xFFFF;
          break;
        }
        // The backslash is dropped; the byte is read as usual.
        append_code_ascii_d_ustring(out, e, fallback);
        count++;
        continue;
    }
    append_code_ascii_d_ustring(out, code, 0);
    count++;
  }
  return count;
}

// Leaves the decoded bytes in page->decoded and returns their length. spec is the raw /Filter
// value, a single name or an array, and null when the stream has none. page->decoded and
// page->scratch may have changed places afterwards, as they do after two filters, so a pointer to
// either must be fetched again after the call.
uint64_t decode_stream_pdf_page(pdf_page* page, const char* spec, uint64_t spec_length, const uint8_t* bytes,
                                uint64_t length) {
  if (!spec) return decode_filter_pdf(page->decoded, "/Standard", 9, bytes, length, page->window);
  uint64_t slash = find(spec, 0, spec_length, '/');
  const uint64_t bracket = find(spec, 0, spec_length, '[');
  // A name ahead of any bracket is a single filter. A name inside an array comes after the bracket
  // and takes the path below.
  if (slash < bracket) {
    return decode_filter_pdf(page->decoded, spec + slash, spec_length - slash, bytes, length, page->window);
  }
  // An array: each filter's output is the next one's input.
  if (!set_bytes_d_string(page->scratch, bytes, length)) return 0;
  const uint64_t close = find(spec, bracket, spec_length, ']');
  uint64_t result = length;
  bool any = false;
  // Real chains hold two or three filters; a long chain of expanding filters
  // would repeat the costliest decoding at every step.
  uint32_t filters = 0;
  // Reaching either limit ends the chain early, and the output of the last filter that ran is what
  // the caller gets.
  for (uint64_t pos = bracket; pos < close && filters < PDF_MAX_FILTERS && result < PDF_STREAM_LIMIT; filters++) {
    uint64_t n;
    slash = next_key(spec, pos, close, &n);
    if (slash >= close) break;
    result = decode_filter_pdf(page->decoded, spec + slash, close - slash, (const uint8_t*)page->scratch->buf,
                               page->scratch->len, page->window);
    any = true;
    // The output becomes the next filter's input: the two buffers change places.
    d_string* input = page->scratch;
    page->scratch = page->decoded;
    page->decoded = input;
    pos = slash + n;
  }
  // Without a filter name, as in an empty array, the stream's bytes are passed on unchanged.
  if (!any) {
    set_bytes_d_string(page->decoded, bytes, length);
    return result;
  }
  // The last output is in scratch now.
  d_string* input = page->scratch;
  page->scratch = page->decoded;
  page->decoded = input;
  return result;
}

namespace {

// Notes the first filter name of spec[0, length) that no decoder reads, for
// the conversion's report.
void note_unknown_filter(pdf_document* d, const char* spec, uint64_t length) {
  for (uint64_t pos = 0; pos < length;) {
    const uint64_t slash = find(spec, pos, length, '/');
    if (slash >= length) return;
    const uint64_t stop = skip_regular(spec, slash + 1, length);
    if (find_filter_pdf(spec + slash, stop - slash) == pdf_filter::unknown) {
      // The first unknown name of the whole conversion is kept for the report; later streams only
      // set the bit again.
      if (!(d->problems & PDF_UNKNOWN_FILTER)) {
        const uint64_t n = stop - slash < sizeof d->unknown_filter - 1 ? stop - slash : sizeof d->unknown_filter - 1;
        memcpy(d->unknown_filter, spec + slash, n);
        d->unknown_filter[n] = 0;
      }
      d->problems |= PDF_UNKNOWN_FILTER;
      return;
    }
    pos = stop;
  }
}

}  // namespace

// position is just inside the "<<" of the stream's dictionary. The entries give the length and the
// filters, the data follows the word "stream", and the decoded result is interpreted at once
// because page->decoded is overwritten by the next stream.
void read_content_stream_pdf_document(pdf_document* d, pdf_page_context* context, pdf_text_writer* writer,
                                      uint32_t position) {
  const char* t = text_of(d);
  const uint64_t end = d->length;
  uint64_t pos = skip_white(t, position, end);
  if (pos < end && t[pos] == '>') {
    fprintf(stderr, "Stream content length is 0\n");
    return;
  }
  int64_t length = 0;
  const char* spec = nullptr;
  uint64_t spec_length = 0;
  dict_entry e;
  while (next_entry(t, &pos, end, &e)) {
    if (key_is(t, e.key, e.key_length, "/Length")) {
      uint64_t after;
      // A direct length uses up the whole value. In "12 0 R" the reading stops after 12 with more
      // to come, so 12 is an object number and not a length.
      length = read_int(t, e.value, e.value_end, &after);
      // A reference: the length is the number the object holds.
      if (after < e.value_end) {
        const uint32_t body = get_object_pdf_document(d, (uint32_t)length, nullptr);
        length = body == PDF_NO_BODY ? 0 : read_int(t, body, end);
      }
    } else if (key_is(t, e.key, e.key_length, "/Filter")) {
      // spec points into the document's own bytes and is not ended by a zero, so its length must
      // go with it.
      spec = t + e.value;
      spec_length = e.value_end - e.value;
      note_unknown_filter(d, spec, spec_length);
    }
  }
  if (length <= 0) {
    fprintf(stderr, "Stream content length is 0\n");
    return;
  }
  uint64_t data = find_word(t, pos, end, "stream", 6);
  if (data >= end) return;
  data += 6;
  // The data starts after one line end, whether CR LF, LF or a lone CR. Further line ends belong
  // to the data and must not be skipped.
  if (data < end && t[data] == '\r') data++;
  if (data < end && t[data] == '\n') data++;
  // A /Length that reaches past the end of the document is cut to the bytes that are there.
  const uint64_t n = (uint64_t)length < end - data ? (uint64_t)length : end - data;
  pdf_page* page = context->page;
  const uint64_t decoded = decode_stream_pdf_page(page, spec, spec_length, (const uint8_t*)t + data, n);
  interpret_content_pdf_page(d, context, writer, page->decoded->buf, decoded);
}

namespace {

// The dictionary a value stands for, inline or the body of the object it
// refers to: the position just inside its "<<", its end in *stop; NONE when
// there is none.
constexpr uint64_t NONE = ~0ull;
uint64_t dictionary_value(pdf_document* d, uint64_t value, uint64_t end, uint64_t* stop) {
  const char* t = text_of(d);
  *stop = 0;
  if (value >= end) return NONE;
  if (t[value] == '<') {
    *stop = skip_object(t, value, end);
    // The two bytes of "<<" are passed so that next_entry starts at the first key.
    return value + 2;
  }
  if (!is_digit((uint8_t)t[value])) return NONE;
  uint32_t n;
  const uint32_t body = get_object_pdf_document(d, (uint32_t)read_int(t, value, end), &n);
  if (body == PDF_NO_BODY) return NONE;
  const uint64_t open = find_word(t, body, (uint64_t)body + n, "<<", 2);
  if (open >= (uint64_t)body + n) return NONE;
  *stop = skip_object(t, open, d->length);
  return open + 2;
}

// Follows /Resources to its /Font dictionary, either of which may be inline or a reference, and
// registers and loads each font listed there. Without a /Font entry the second lookup gives NONE
// and nothing changes.
void read_fonts(pdf_document* d, pdf_page_context* context, uint64_t value, uint64_t end) {
  const char* t = text_of(d);
  uint64_t stop;
  const uint64_t resources = dictionary_value(d, value, end, &stop);
  if (resources == NONE) return;
  uint64_t fonts_end;
  const uint64_t font_value = value_inside(t, resources, stop, "/Font");
  uint64_t pos = dictionary_value(d, font_value, stop, &fonts_end);
  if (pos == NONE) return;
  dict_entry e;
  while (next_entry(t, &pos, fonts_end, &e)) {
    // Only fonts given by reference are taken, since the object number is what ties a name to its
    // record.
    if (e.key_length < 2 || !is_digit((uint8_t)t[e.value])) continue;
    const int64_t number = read_int(t, e.value, e.value_end);
    char name[128];
    const uint64_t n = e.key_length < sizeof name - 1 ? e.key_length : sizeof name - 1;
    memcpy(name, t + e.key, n);
    name[n] = 0;
    // 0 would read as "no such font" in find_font_pdf_page, and ABSENT as a name not in the table,
    // so both are kept out.
    if (number > 0 && number < ABSENT) {
      // The count of failed allocations, compared before and after, shows whether the name could
      // be stored. If it could not, the font is not loaded for it.
      const uint64_t failed = failed_allocations_mem();
      set_hash_string(context->page->font_names, name, (uint32_t)number);
      // Loading also fails for an object that exists but has no /Subtype, so the object is looked
      // up again before it is reported as missing.
      if (failed_allocations_mem() == failed && !load_font_pdf_font_set(context->fonts, d, (uint32_t)number) &&
          get_object_pdf_document(d, (uint32_t)number, nullptr) == PDF_NO_BODY)
        d->problems |= PDF_MISSING_OBJECT;
    }
  }
}

// Calls read for each object number the value lists: one reference, or an array of them.
template <class Read>
void each_reference(const char* t, uint64_t value, uint64_t end, Read read) {
  if (value >= end) return;
  if (is_digit((uint8_t)t[value])) {
    read((uint32_t)read_int(t, value, end));
    return;
  }
  if (t[value] != '[') return;
  const uint64_t close = skip_object(t, value, end);
  for (uint64_t pos = value + 1; pos < close;) {
    pos = skip_blank(t, pos, close);
    if (pos >= close || t[pos] == ']') break;
    // The whole reference has to be passed in one step, or the 0 of "12 0 R" would be taken for
    // another object number.
    const uint64_t next = skip_object(t, pos, close);
    if (is_digit((uint8_t)t[pos])) read((uint32_t)read_int(t, pos, next));
    pos = next;
  }
}

// A /Contents reference can lead to a stream or to an array of streams. Missing objects are
// reported and noted in d->problems, and the other streams of the page are still read.
void read_stream_object(pdf_document* d, pdf_page_context* context, pdf_text_writer* writer, uint32_t number) {
  const char* t = text_of(d);
  uint32_t n;
  const uint32_t body = get_object_pdf_document(d, number, &n);
  if (body == PDF_NO_BODY) {
    fprintf(stderr, "Error getting page content stream %u\n", number);
    d->problems |= PDF_MISSING_OBJECT;
    return;
  }
  const uint64_t end = d->length;
  const uint64_t lt = find(t, body, end, '<');
  const uint64_t bracket = find(t, body, (uint64_t)body + n, '[');
  // The character that comes first decides: a stream's dictionary opens with "<" even if it holds
  // an array such as its filters, while an array of references opens with "[". If the body has
  // neither, the array path finds nothing to read.
  if (lt < bracket && lt + 2 <= end) {
    read_content_stream_pdf_document(d, context, writer, (uint32_t)(lt + 2));
    return;
  }
  // An array of references, each a stream.
  uint32_t streams = 0;
  each_reference(t, bracket, (uint64_t)body + n, [&](uint32_t ref) {
    // References beyond the first 10000 are ignored, which bounds the work a single array can
    // cause.
    if (streams++ >= 10000) return;
    const uint32_t ref_body = get_object_pdf_document(d, ref, nullptr);
    if (ref_body == PDF_NO_BODY) {
      fprintf(stderr, "Error getting page content stream %u\n", ref);
      d->problems |= PDF_MISSING_OBJECT;
      return;
    }
    const uint64_t rlt = find(t, ref_body, end, '<');
    if (rlt + 2 <= end) read_content_stream_pdf_document(d, context, writer, (uint32_t)(rlt + 2));
  });
}

}  // namespace

// Returns false only for a page that has /Contents but no /Parent. A missing object or a page
// without contents counts as done, with nothing written.
bool process_page_pdf_document(pdf_document* d, pdf_page_context* context, pdf_text_writer* writer,
                               uint32_t number) {
  pdf_page* page = context->page;
  page->content_count = 0;
  uint32_t n;
  const uint32_t body = get_object_pdf_document(d, number, &n);
  if (body == PDF_NO_BODY) return true;
  const char* t = text_of(d);
  const uint64_t end = (uint64_t)body + n;
  const uint64_t first = find_word(t, body, end, "<<", 2);
  if (first + 2 >= end || end < 2 || first + 2 >= end - 2) return true;
  bool has_content = false, has_parent = false, has_resources = false;
  uint32_t parent = 0;
  dict_entry e;
  for (uint64_t pos = first + 2; next_entry(t, &pos, end, &e);) {
    if (key_is(t, e.key, e.key_length, "/Resources")) {
      has_resources = true;
      read_fonts(d, context, e.value, e.value_end);
    } else if (key_is(t, e.key, e.key_length, "/Contents")) {
      has_content = true;
      // The stream numbers are only noted here, because /Contents may stand before /Resources and
      // the text cannot be measured or mapped until the fonts are loaded. The count rises only if
      // the number was stored, so the loop at the end never reads an unset place.
      each_reference(t, e.value, e.value_end, [&](uint32_t object) {
        if (set_int_array(page->content_objects, page->content_count, (int32_t)object)) page->content_count++;
      });
    } else if (key_is(t, e.key, e.key_length, "/Parent")) {
      has_parent = true;
      if (is_digit((uint8_t)t[e.value])) parent = (uint32_t)read_int(t, e.value, e.value_end);
    }
  }
  if (!has_content) return true;
  if (!has_parent) return false;
  // A page without resources of its own inherits those of the nearest node
  // above it that has them (writers put one font list on the tree's root).
  for (uint32_t depth = 0; !has_resources && parent && depth < PDF_MAX_TREE_DEPTH; depth++) {
    uint32_t n_parent;
    const uint32_t node = get_object_pdf_document(d, parent, &n_parent);
    if (node == PDF_NO_BODY) break;
    const uint64_t node_end = (uint64_t)node + n_parent;
    const uint64_t open = find_word(t, node, node_end, "<<", 2);
    // Cleared before the node is read, so a node without a /Parent reference ends the climb. The
    // depth limit ends it when nodes refer to each other in a circle.
    parent = 0;
    for (uint64_t pos = open < node_end ? open + 2 : node_end; next_entry(t, &pos, node_end, &e);) {
      if (key_is(t, e.key, e.key_length, "/Resources")) {
        has_resources = true;
        read_fonts(d, context, e.value, e.value_end);
      } else if (key_is(t, e.key, e.key_length, "/Parent") && is_digit((uint8_t)t[e.value])) {
        parent = (uint32_t)read_int(t, e.value, e.value_end);
      }
    }
  }
  // The streams run in the order /Contents lists them, each decoded and interpreted before the
  // next one is unpacked.
  for (uint32_t k = 0; k < page->content_count; k++)
    read_stream_object(d, context, writer, (uint32_t)get_int_array(page->content_objects, k));
  return true;
}

// PDF pages, fonts and strings: the page dictionary (font resources and
// content streams), simple-font widths, glyph advances and the decoding of
// string operands into character codes.
#pragma once
#include <stdint.h>

struct d_string;
struct d_ustring;
struct int_array;
struct ptr_array;
struct double_array;
struct hash_string;
struct pdf_document;
struct pdf_text_writer;
struct pdf_text_state;

// One per document, reused for every page.
struct pdf_page {
  uint32_t refcount;
  uint32_t owner;
  int_array* content_objects;  // content stream object numbers of the page
  uint32_t content_count;
  d_string* decoded;           // output of the stream filters
  d_string* scratch;           // input of the next filter
  d_string* window;            // Flate output window
  hash_string* font_names;     // resource name ("/F1") -> font object number, for the whole document
};

enum : uint32_t {
  PDF_FONT_UNKNOWN = 0,
  PDF_FONT_TYPE0 = 1,
  PDF_FONT_TYPE1 = 2,
  PDF_FONT_MMTYPE1 = 3,
  PDF_FONT_TYPE3 = 4,
  PDF_FONT_TRUETYPE = 5,
  PDF_FONT_CIDTYPE0 = 6,
  PDF_FONT_CIDTYPE2 = 7,
};

// The standard font whose widths stand in for fonts without their own.
constexpr uint32_t PDF_TIMES_ROMAN = 13;

// Why a font's codes give no text.
enum : uint32_t {
  PDF_CODES_MAPPED = 0,
  PDF_CODES_TRUETYPE_UNENCODED = 1,  // a TrueType font whose codes only its /ToUnicode map explains
  PDF_CODES_COMPOSITE = 2,           // Type0: two-byte codes
  PDF_CODES_CID = 3,
  PDF_CODES_UNKNOWN_FONT = 4,
};

struct pdf_font {
  uint32_t subtype;
  uint32_t object_number;
  double_array* widths;  // 256 advance widths per unit of font size
  uint16_t* map;         // the character of each of the 256 codes (0: none); null: the code itself
  uint32_t unmapped;     // PDF_CODES_*: not PDF_CODES_MAPPED when no code of the font gives text
  uint32_t dropped;      // 1 once a code of the font gave no text (reported when the conversion ends)
  char name[64];         // the /BaseFont name, for the report
};

// Fonts of a document in load order, and the 14 standard fonts made on first use.
struct pdf_font_set {
  ptr_array* fonts;
  uint32_t count;
  pdf_font* standard[14];
};

// Per-document state of the page processing.
struct pdf_page_context {
  pdf_page* page;
  pdf_font_set* fonts;
  pdf_text_state* text;  // made for the first content stream
};

// The standard font number (1 to 14) whose name name[0, length) begins with, 0 for none.
uint32_t find_standard_font_pdf(const char* name, uint64_t length);

// Null when no memory.
pdf_page* new_pdf_page();
void free_pdf_page(pdf_page* page);
pdf_font_set* new_pdf_font_set();
void free_pdf_font_set(pdf_font_set* fonts);

// Reads and interprets one page; false only for a page with content and no /Parent.
bool process_page_pdf_document(pdf_document* document, pdf_page_context* context, pdf_text_writer* writer,
                               uint32_t number);
// Decodes and interprets the content stream whose dictionary text starts at
// position (just after its "<<").
void read_content_stream_pdf_document(pdf_document* document, pdf_page_context* context, pdf_text_writer* writer,
                                      uint32_t position);
// Decodes bytes[0, length) through the filters named by spec[0, spec_length) (none:
// a copy) into page->decoded; returns the decoded length.
uint64_t decode_stream_pdf_page(pdf_page* page, const char* spec, uint64_t spec_length, const uint8_t* bytes,
                                uint64_t length);

// The font object a resource name stands for, 0 when unknown.
uint32_t find_font_pdf_page(pdf_page* page, const char* name);
// Loads the font of object number; false when it adds no font (no body, no /Subtype or no memory).
bool load_font_pdf_font_set(pdf_font_set* fonts, pdf_document* document, uint32_t number);
// Reads a simple font's widths from its dictionary text[position, position + length).
void read_widths_pdf_font(pdf_font* font, pdf_document* document, uint32_t position, uint32_t length);
// Takes the widths of standard font number (1 to 14); any other number changes nothing.
void set_standard_widths_pdf_font(pdf_font* font, uint32_t number);
// The standard font number, made on first use; null when no memory.
pdf_font* get_standard_pdf_font_set(pdf_font_set* fonts, uint32_t number);
// Reads a simple font's /Encoding from its dictionary text[position, position + length):
// the glyph names of a /Differences array become the characters of their codes.
void read_encoding_pdf_font(pdf_font* font, pdf_document* document, uint32_t position, uint32_t length);
// The character a glyph name name[0, length) stands for, 0 when unknown; the
// ligatures ff, fi, fl, ffi and ffl give U+FB00 to U+FB04.
uint32_t glyph_name_character_pdf(const char* name, uint64_t length);
// The font that font_name stands for on the page (a standard font when the page
// names none); null when no memory.
pdf_font* find_font_pdf_font_set(pdf_font_set* fonts, pdf_page* page, const char* font_name);
// The horizontal advance of code in text space.
double get_glyph_advance_pdf_font_set(pdf_font_set* fonts, pdf_page* page, uint32_t code, const char* font_name,
                                      double font_size, double char_spacing, double word_spacing, double scaling,
                                      double adjustment);

// Appends code, or its ASCII fallback text when fallback is set and it has one;
// returns the units appended.
uint32_t append_code_ascii_d_ustring(d_ustring* output, uint32_t code, uint32_t fallback);
// Decodes the string bytes[0, length) (from its "(" or "<" to its ")" or ">") into
// output (emptied first); returns the number of codes decoded.
uint32_t decode_string_pdf(d_ustring* output, const char* bytes, uint32_t length, uint32_t fallback);

// The PDF document reader: cross-reference sections and trailers, object
// bodies and the page tree, read by byte scans over the file held in memory.
//
// Every scan stops at the file's end and every offset is checked against the
// file. The /Prev chain reads at most PDF_MAX_SECTIONS sections and no position
// twice; the page tree is walked at most PDF_MAX_TREE_DEPTH deep and a node seen
// before is passed over.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct int_array;
struct hash_long;
struct pdf_page_context;
struct pdf_font_set;

constexpr uint32_t PDF_MAX_SECTIONS = 64;
constexpr uint32_t PDF_MAX_TREE_DEPTH = 64;
// The position of no object body.
constexpr uint32_t PDF_NO_BODY = 0xFFFFFFFFu;

// Offsets of the objects the cross-reference sections list.
struct pdf_object_table {
  uint32_t count;
  int_array* offsets;      // per slot, the offset the entry states
  int_array* numbers;      // per slot, the object number
  int_array* generations;  // per slot, the generation
  hash_long* index;        // object number -> slot
};

// What kept a conversion from reading all of a file's text: each kind is
// reported once, when the conversion ends.
enum : uint32_t {
  PDF_ENCRYPTED = 1u << 0,        // the trailer names an /Encrypt dictionary
  PDF_OBJECT_STREAMS = 1u << 1,   // the trailer names a cross-reference stream beside its table
  PDF_MISSING_OBJECT = 1u << 2,   // a page, content stream or font the table does not lead to
  PDF_COMPOSITE_FONT = 1u << 3,   // a Type0 font
  PDF_TYPE3_FONT = 1u << 4,
  PDF_CID_FONT = 1u << 5,
  PDF_UNKNOWN_FONT = 1u << 6,     // a /Subtype no reader knows
  PDF_UNKNOWN_FILTER = 1u << 7,   // a stream filter no decoder reads (its name in unknown_filter)
  PDF_UNMAPPED_FONT = 1u << 8,    // a TrueType font whose codes only its /ToUnicode map explains
};

struct pdf_document {
  uint32_t refcount;
  uint32_t owner;
  d_string* bytes;            // the file (terminated by a NUL past its end)
  uint32_t length;            // file length
  pdf_object_table* objects;
  int32_t correction;         // found "xref" minus stated position; added to every offset
  uint32_t root;              // catalog's object number
  uint32_t xref_position;     // newest "xref"
  int_array* pages;           // page object numbers in document order
  uint32_t page_count;
  uint32_t problems;          // PDF_ENCRYPTED, ... met so far
  char unknown_filter[48];    // the first unknown filter name met
};

// Null when no memory.
pdf_object_table* new_pdf_object_table();
void free_pdf_object_table(pdf_object_table* table);
// The offset the table holds for number, 0 when it holds none.
uint32_t get_offset_pdf_object_table(pdf_document* document, uint32_t number);

// A document over a copy of bytes; null when no memory.
pdf_document* new_pdf_document(const char* bytes, uint32_t length);
void free_pdf_document(pdf_document* document);

// Position of the "xref" to start from, or -1; -2 when the position "startxref"
// states holds a cross-reference stream. *correction gets the offset correction.
int64_t find_xref_pdf_document(const char* bytes, uint32_t length, int32_t* correction);
// Reads the section at position and the older ones behind it; the newest trailer's
// /Root, or 0 when that trailer lacks /Size or /Root.
uint32_t read_xref_pdf_document(pdf_document* document, uint32_t position);
// Reads /Size, /Root and /Prev from trailer[0, length); true when /Size and /Root are non-zero.
bool read_trailer_pdf_document(const char* trailer, uint32_t length, uint32_t* size, uint32_t* root,
                               uint32_t* previous);
// Position just after the "obj" of object number, or PDF_NO_BODY (number not listed,
// offset outside the file, no "obj"); *body_length (when asked) gets the length of the
// body up to its last ">" or "]" before "endobj", 0 when there is none.
uint32_t get_object_pdf_document(pdf_document* document, uint32_t number, uint32_t* body_length);
// The page tree root named by the catalog's /Pages, 0 when missing.
uint32_t get_pages_root_pdf_document(pdf_document* document, uint32_t catalog);
// Appends the pages below node to document->pages; a node without a body is
// passed over (PDF_MISSING_OBJECT). False only when memory runs out.
bool collect_pages_pdf_document(pdf_document* document, uint32_t node);
// Reports, once each by name, the fonts some of whose codes gave no text.
void report_fonts_pdf_document(pdf_font_set* fonts);
// Processes every page into text (replacing it).
void write_pages_pdf_document(d_string* text, pdf_document* document);

// Word documents to text, without parsing the document structure: the main
// stream is taken to start right after the file's first sector, its header
// gives where the text is and how many characters each part of the document
// holds, and those byte ranges are copied as 8-bit text. Enough for simple
// documents of Word 6 and later that store 8-bit text. Word 97 and later
// files are read through their compound file and piece table, 16-bit text
// included. Documents saved incrementally (complex) or encrypted are refused,
// and so are damaged ones (a compound file cut short or overwritten, a main
// stream without a Word header): a warning says which.
#pragma once
#include <stdint.h>

struct d_string;

// 1 when bytes[0, length) carry one of the Word 6 signatures at offset 2080
// or 2112, else 0.
int32_t is_word6_document(const char* bytes, uint32_t length);
// 1 when length is above 8 and bytes begin with one of the Word file
// signatures, else 0.
int32_t has_word_magic(const char* bytes, uint32_t length);
// Each present output emptied, then given its part of the document's text (the
// macros output always stays empty); 1 when the ranges were read, 0 when the
// file is refused. No byte outside bytes[0, length) is read.
int32_t extract_word_document_text(d_string* main, d_string* footnotes, d_string* headers, d_string* macros,
                                   d_string* annotations, d_string* endnotes, d_string* text_boxes,
                                   d_string* header_text_boxes, const char* bytes, uint32_t length);
// Appends count bytes of 8-bit text as UTF-8: a carriage return becomes a
// line feed; a cell mark a tab, a line or page break a line feed; other
// controls but tab and line feed are dropped, and so are field instructions
// (from a field's begin mark to its separator); the Windows punctuation codes
// and the copyright and registered signs become ASCII text, and the other
// codes above 159 their ISO 8859-1 characters.
void append_ascii_fallback_d_string(d_string* output, const char* bytes, uint32_t count);

// Where a text stands in the fields it is inside.
constexpr uint32_t WORD_FIELD_DEPTH = 32;
struct word_text_state {
  uint32_t depth;        // fields open
  uint32_t instruction;  // bit k: field k (0 the outermost) is in its instruction
};
// Appends character c of a Word text (a code of 8-bit text when eight_bit, else
// a Unicode code point) as above.
void append_char_word(d_string* out, word_text_state* state, uint32_t c, bool eight_bit);

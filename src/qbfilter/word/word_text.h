// Word documents to text, without parsing the document structure: the main
// stream is taken to start right after the file's first sector, its header
// gives where the text is and how many characters each part of the document
// holds, and those byte ranges are copied as 8-bit text. Enough for simple
// documents of Word 6 and later that store 8-bit text; documents saved
// incrementally (complex) or encrypted are refused. Reports nothing.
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
// Appends count bytes of 8-bit text: controls other than tab and line feed are
// dropped, a carriage return becomes a line feed, the Windows punctuation codes
// and the copyright and registered signs become ASCII text.
void append_ascii_fallback_d_string(d_string* output, const char* bytes, uint32_t count);

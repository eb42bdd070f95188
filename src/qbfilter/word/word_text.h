// Word documents to text. This build holds only the entries of the Word
// filter: each reports "operation not available" and accepts nothing.
#pragma once
#include <stdint.h>

struct d_string;

// 1 when bytes[0, length) hold a Word 6 document, else 0.
int32_t is_word6_document(const char* bytes, uint32_t length);
// 1 when bytes[0, length) begin with one of the Word file signatures, else 0.
int32_t has_word_magic(const char* bytes, uint32_t length);
// Each present output emptied, then given its text stream of the document;
// 1 when the ranges were read, 0 when the file is refused.
int32_t extract_word_document_text(d_string* main, d_string* footnotes, d_string* headers, d_string* macros,
                                   d_string* annotations, d_string* endnotes, d_string* text_boxes,
                                   d_string* header_text_boxes, const char* bytes, uint32_t length);

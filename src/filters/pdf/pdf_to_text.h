// PDF documents to text: the entry of the PDF filter (document reader in
// pdf_document.h, stream filters in pdf_filters.h, pages and fonts in
// pdf_page.h, the content-stream interpreter in pdf_interpreter.h and the
// text layout in pdf_layout.h).
//
// Cross-reference streams, object streams and encryption are not read: such
// files give less text or none. Bad input gives partial or empty text; the
// filter's diagnostics go to standard error, never to the error reporter.
#pragma once
#include <stdint.h>

struct d_string;

// text := the UTF-8 text of the PDF file held in bytes[0, length) (emptied
// first), page after page; returns text's length, 0 when the file is not read.
uint32_t convert_pdf_to_text(d_string* text, const char* bytes, uint32_t length);

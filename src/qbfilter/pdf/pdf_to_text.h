// PDF documents to text. This build holds only the entry of the PDF filter:
// it reports "operation not available" and gives no text.
#pragma once
#include <stdint.h>

struct d_string;

// text := the text of the PDF file held in bytes[0, length) (emptied first);
// returns text's length, 0 when the file is not read.
uint32_t convert_pdf_to_text(d_string* text, const char* bytes, uint32_t length);

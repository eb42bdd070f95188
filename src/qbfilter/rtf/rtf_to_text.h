// RTF documents to text. This build holds only the entry of the RTF filter:
// it reports "operation not available" and gives no text.
#pragma once
#include <stdint.h>

struct d_string;

// output := the plain text of the RTF data in bytes[0, length) (emptied first);
// returns output's length, 0 (output empty) on any error.
uint32_t convert_rtf_to_text(d_string* output, const char* bytes, uint32_t length);

// The HTML character references this engine decodes to single ISO 8859-1
// bytes: the HTML 4.01 names of the characters 160-255 and quot, amp, lt, gt,
// each with or without its ";" (case-sensitive), and the three-digit decimal
// forms "&#ddd;" of 9, 10, 13 and 32-255. No name is a prefix of another.
#pragma once
#include <stdint.h>

// At p, which holds "&", with available bytes usable from p (UINT64_MAX for a
// NUL-terminated text): the bytes the reference spans, its byte in *code; 0
// when no reference starts there. The form with ";" wins over the bare name.
uint32_t match_html_reference(const char* p, uint64_t available, uint8_t* code);

// Removing HTML markup and decoding the Latin-1 character entity references.
//
// One forward scan with four states (text, tag, script, comment). Tags,
// script blocks ("<script"/"<SCRIPT" up to "</script>"/"</SCRIPT>") and
// comments are dropped. The known references are the HTML 4.01 names of the
// ISO 8859-1 characters 160-255 plus quot, amp, lt and gt, each with or
// without its ";", and the three-digit decimal forms "&#ddd;" of 9, 10, 13 and
// 32-255, all case-sensitive. Each becomes one byte, its ISO 8859-1 code (not
// UTF-8), or a space when blank_flags[code] is set; "&Agrave;" and "&Aacute;"
// ignore the flags. Every other byte, UTF-8 included, is copied or dropped
// with its surroundings. State lives only in the call.
#pragma once
#include <stdint.h>

struct d_string;
struct d_ustring;

// out (empty on entry) := text without markup, references decoded. blank_flags
// holds 256 bytes.
void strip_html_markup_d_string(d_string* out, const char* text, const uint8_t* blank_flags);
// out := units (NUL-terminated 16-bit text) without markup, every reference a
// space except "&Agrave;" and "&Aacute;"; every other unit comes back unchanged.
void strip_html_markup_d_ustring(d_ustring* out, const uint16_t* units);

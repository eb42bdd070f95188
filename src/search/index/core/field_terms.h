// Field terms: exact field values as index terms that survive tokenizing and
// lower-casing. "xybt-" marks a boolean field's value, "stbt-" a fielded text
// value; then the field name (no "-" in it), "-", and per value byte "x" and
// its unsigned decimal value: lang = fr gives "xybt-lang-x102x114". Documents,
// requests, replies and stored indexes share this form.
#pragma once
#include <stdint.h>

struct d_string;

// out = "xybt-<name>-" and the value's bytes from its first to its last non
// white-space byte (C-locale space: blank, \t, \n, \v, \f, \r); 1 when a byte
// was written, else 0.
int32_t encode_bool_field_term(d_string* out, const char* name, const char* value, uint32_t length);
// out = "stbt-<name>-" and the value's bytes from its first to its last non-blank
// byte (only blanks trimmed); 1 when a byte was written, else 0.
int32_t encode_text_field_term(d_string* out, const char* name, const char* value, uint32_t length);
// out = "<name>:<value>" decoded from term; 1 for "xybt-", 2 for "stbt-", 0
// (out empty) for any other term. A term without "-" after the name gives the
// name alone; decoding stops at a byte that is neither "x" nor a digit.
int32_t decode_field_term(d_string* out, const char* term);
// The name and the value decoded from term, into two outputs (both emptied
// first); 1 for "xybt-", 2 for "stbt-", 0 for any other term.
int32_t split_field_term(d_string* name, d_string* value, const char* term);
// 1 when term is "xybt-", ASCII letters and digits, "-" and one or more groups
// of "x" and digits, nothing else; else 0.
int32_t is_bool_field_term(const char* term);

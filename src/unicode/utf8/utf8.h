// UTF-8, 16-bit and Latin-1 text forms: the one place where characters are
// decoded from and encoded to UTF-8.
//
// 16-bit text is a NUL-terminated array of uint16_t, one unit per character of
// the Basic Multilingual Plane; surrogate pairs are neither formed nor read.
//
// Decoding is lax and never fails: a byte that does not start a well-formed
// 1-3 byte sequence decodes to its own value (0x80-0xFF) and takes one byte;
// overlong forms decode to their value (C0 80 gives 0, which ends a 16-bit
// string early); 4-byte sequences give one unit per byte. The Latin-1
// decoder is laxer still (see utf8_to_latin1_str).
//
// Container shapes store their output with a 0 element after the last one, so
// the container's length is the number of elements converted. A container whose
// may_grow flag is 0 receives nothing; the shapes that return an address then
// return null.
//
// Position arrays (int_array) get one entry per output element: the index of
// the input element it came from. UTF-8 to 16-bit and UTF-8 to Latin-1 add one
// entry after the last, holding the input bytes taken; 16-bit to UTF-8 and
// Latin-1 to UTF-8 add none.
//
// Length shapes: a length or count of 0 means the input is NUL-terminated; a
// positive one is the only limit (a 0 element inside it is converted like any
// other). UTF-8 input with a limit reads nothing at or past it: a character cut
// by the limit is taken as single bytes.
//
// The caller's-buffer shapes do not check room: the caller provides (bytes + 1)
// units for UTF-8 to 16-bit, (3 x units + 1) bytes for 16-bit to UTF-8,
// (bytes + 1) for UTF-8 to Latin-1 and (2 x bytes + 1) for Latin-1 to UTF-8.
#pragma once
#include <stdint.h>

struct d_string;
struct d_ustring;
struct int_array;

// ---- one character

// Decodes the character at text; stores the bytes taken (1-3) in *nbytes. Never
// reads past a NUL.
inline uint16_t decode_char_utf8(uint32_t* nbytes, const char* text) {
  const uint8_t* p = (const uint8_t*)text;
  uint8_t c = p[0];
  if (c < 0x80) {
    *nbytes = 1;
    return c;
  }
  if (c >= 0xC0 && c < 0xE0) {
    if ((p[1] & 0xC0) == 0x80) {
      *nbytes = 2;
      return (uint16_t)(((c & 0x1F) << 6) | (p[1] & 0x3F));
    }
  } else if (c >= 0xE0 && c < 0xF0) {
    if ((p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      *nbytes = 3;
      return (uint16_t)(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    }
  }
  *nbytes = 1;
  return c;
}

// Writes the 1-3 UTF-8 bytes of value into buf (no terminator); returns their number.
inline uint32_t encode_char_utf8(char* buf, uint16_t value) {
  if (value < 0x80) {
    buf[0] = (char)value;
    return 1;
  }
  if (value < 0x800) {
    buf[0] = (char)(0xC0 | (value >> 6));
    buf[1] = (char)(0x80 | (value & 0x3F));
    return 2;
  }
  buf[0] = (char)(0xE0 | (value >> 12));
  buf[1] = (char)(0x80 | ((value >> 6) & 0x3F));
  buf[2] = (char)(0x80 | (value & 0x3F));
  return 3;
}

// Writes the 1-4 UTF-8 bytes of code point c (surrogates included, up to
// 0x1FFFFF, which four bytes hold) into buf; returns their number, 0 above.
inline uint32_t encode_code_point_utf8(char* buf, uint32_t c) {
  if (c < 0x80) {
    buf[0] = (char)c;
    return 1;
  }
  if (c < 0x800) {
    buf[0] = (char)(0xC0 | (c >> 6));
    buf[1] = (char)(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    buf[0] = (char)(0xE0 | (c >> 12));
    buf[1] = (char)(0x80 | ((c >> 6) & 0x3F));
    buf[2] = (char)(0x80 | (c & 0x3F));
    return 3;
  }
  if (c > 0x1FFFFF) return 0;
  buf[0] = (char)(0xF0 | (c >> 18));
  buf[1] = (char)(0x80 | ((c >> 12) & 0x3F));
  buf[2] = (char)(0x80 | ((c >> 6) & 0x3F));
  buf[3] = (char)(0x80 | (c & 0x3F));
  return 4;
}

// Returns the number of UTF-8 bytes of value: 1, 2 or 3.
inline uint32_t utf8_length_char(uint16_t value) { return value < 0x80 ? 1 : value < 0x800 ? 2 : 3; }

// ---- UTF-8 to 16-bit

// Decodes the NUL-terminated UTF-8 text into out as 16-bit units (one per
// character; a malformed byte becomes its own value 0x80-0xFF, a 4-byte
// sequence one unit per byte) and terminates it with a 0 unit. Never fails and
// returns 0. out must have room for strlen(text) + 1 units (not checked);
// neither argument may be null.
int32_t utf8_to_utf16_str(uint16_t* out, const char* text);
// Empties out, converts; returns the address of the stored terminator, null when out may not grow.
uint16_t* utf8_to_d_ustring(d_ustring* out, const char* text);
// Converts from index 0 without emptying out first (its length never shrinks);
// returns the units written plus 1, or 0 when out may not grow.
uint32_t utf8_to_d_ustring_counted(d_ustring* out, const char* text);
// Empties out, converts; fills pos (optional) with each unit's byte offset and the total.
void utf8_to_d_ustring_with_pos(d_ustring* out, int_array* pos, const char* text);
// As utf8_to_d_ustring_with_pos over length bytes (0: up to the NUL).
void utf8_to_d_ustring_with_pos_len(d_ustring* out, int_array* pos, const char* text, uint32_t length);

// ---- 16-bit to UTF-8

// Encodes the NUL-terminated 16-bit text into out as UTF-8 (1-3 bytes per
// unit; surrogates are encoded one by one) and terminates it with a NUL. out
// must have room for 3 x units + 1 bytes (not checked); neither argument may
// be null. Never fails.
void utf16_to_utf8_str(char* out, const uint16_t* text);
// Empties the caller's string out and stores in it the UTF-8 form of the
// NUL-terminated 16-bit text (1-3 bytes per unit), NUL-terminated; out's length
// is the bytes written. Returns the address of the stored NUL, or null (nothing
// reported) when out needs to grow and may not. Neither argument may be null.
char* utf16_to_utf8_d_string(d_string* out, const uint16_t* text);
// As utf16_to_utf8_d_string over count units (0: up to the NUL).
void utf16_to_utf8_d_string_with_len(d_string* out, const uint16_t* text, uint32_t count);
// Empties the caller's string out and stores in it the UTF-8 form of the
// NUL-terminated 16-bit text, NUL-terminated. pos (may be null) receives one
// entry per output byte, the index of the unit it came from; it grows when it
// may, else only the entries that fit are written. Returns the address of the
// stored NUL, or null (nothing reported) when out needs to grow and may not.
char* utf16_to_utf8_d_string_with_pos(int_array* pos, d_string* out, const uint16_t* text);
// As utf16_to_utf8_d_string_with_pos over count units (0: up to the NUL).
void utf16_to_utf8_d_string_with_pos_len(int_array* pos, d_string* out, const uint16_t* text, uint32_t count);

// ---- UTF-8 to Latin-1
//
// A byte below 0x80 is copied. A 2-byte lead takes its next byte whatever it is
// and a 3-byte lead its next two; a value up to 0xFF is written and the bytes
// taken, anything else (a larger value, a NUL or the limit among those bytes, a
// continuation byte or 0xF0-0xFF as a lead) writes a space and takes one byte.
// A character outside Latin-1 thus gives one space per byte.

// Converts the NUL-terminated UTF-8 text into Latin-1 in out, NUL-terminated.
// A character up to 0xFF becomes its byte; anything else (a larger character,
// a malformed sequence) becomes one space per byte it takes. out must have
// room for strlen(text) + 1 bytes (not checked); neither may be null.
void utf8_to_latin1_str(char* out, const char* text);
// Empties the caller's string out and stores in it the Latin-1 form of the
// NUL-terminated UTF-8 text, NUL-terminated: a character up to 0xFF becomes
// its byte, anything else one space per byte it takes. Returns the address of
// the stored NUL, or null (nothing reported) when out needs to grow and may
// not. Neither argument may be null.
char* utf8_to_latin1_d_string(d_string* out, const char* text);
// Empties the caller's string out and stores in it the Latin-1 form of the
// NUL-terminated UTF-8 text (a character up to 0xFF becomes its byte, anything
// else one space per byte it takes), NUL-terminated. pos (may be null)
// receives for each output byte the byte offset of its character in text,
// then one entry holding the bytes read. Returns the address of the stored
// NUL, or null (nothing reported) when out needs to grow and may not.
char* utf8_to_latin1_d_string_with_pos(d_string* out, int_array* pos, const char* text);
// As utf8_to_latin1_d_string_with_pos over length bytes (0: up to the NUL).
void utf8_to_latin1_d_string_with_pos_len(d_string* out, int_array* pos, const char* text, uint32_t length);

// ---- Latin-1 to UTF-8 (bytes 0x80-0xFF become two bytes)

// Converts the NUL-terminated Latin-1 text into UTF-8 in out (bytes 0x80-0xFF
// become two bytes), NUL-terminated. out must have room for 2 x strlen(text) + 1
// bytes (not checked); neither argument may be null. Never fails.
void latin1_to_utf8_str(char* out, const char* text);
// Empties the caller's string out and stores in it the UTF-8 form of the
// NUL-terminated Latin-1 text (bytes 0x80-0xFF become two bytes),
// NUL-terminated. Returns the address of the stored NUL, or null (nothing
// reported) when out needs to grow and may not. Neither argument may be null.
char* latin1_to_utf8_d_string(d_string* out, const char* text);
// Resets out, converts count bytes (0: up to the NUL); pos (optional) gets each output byte's input index.
void latin1_to_utf8_d_string_with_pos_len(d_string* out, int_array* pos, const char* text, uint32_t count);

// ---- strict checking

// Offset of the first byte of text[0..length) that does not begin a well-formed
// UTF-8 character (RFC 3629: no overlong form, no surrogate, nothing above
// U+10FFFF, no sequence cut by the end); length when every character is whole.
uint64_t first_invalid_utf8(const char* text, uint64_t length);

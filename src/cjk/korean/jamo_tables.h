// Jamo code tables of the Korean dictionary: conjoining jamo, line feed,
// comma and digits each get one byte, so that stem rules can be automata
// over bytes. Built in code when a dictionary is read, never stored.
#pragma once
#include <stdint.h>

struct d_string;
struct d_ustring;

// Bytes 0, 13, 254 and 255 have no code point.
constexpr uint32_t JAMO_BYTE_COUNT = 256;
constexpr uint32_t JAMO_UNIT_COUNT = 65536;

// One run of consecutive code points and the bytes they take.
struct jamo_range {
  uint16_t first_unit;
  uint16_t last_unit;
  uint8_t first_byte;
};

constexpr jamo_range JAMO_RANGES[] = {
    {0x000A, 0x000A, 10},  {0x002C, 0x002C, 44},  {0x0030, 0x0039, 48},  {0x1100, 0x1108, 1},
    {0x1109, 0x110A, 11},  {0x110B, 0x110B, 253}, {0x110C, 0x1129, 14},  {0x112A, 0x112C, 45},
    {0x112D, 0x1159, 58},  {0x115F, 0x11A2, 103}, {0x11A8, 0x11F9, 171},
};

// The two tables: byte_to_jamo (256 units) and jamo_to_byte (65536 bytes),
// exact inverses (0 where there is no code). 1, or 0 when no memory (both
// left null).
int32_t new_jamo_code_tables(uint16_t** byte_to_jamo, uint8_t** jamo_to_byte);
void free_jamo_code_tables(uint16_t* byte_to_jamo, uint8_t* jamo_to_byte);

// One byte per unit of text through jamo_to_byte (0 for a unit without a
// code). 1, or 0 when no memory.
int32_t encode_jamo_bytes(d_string* out, const uint16_t* text, const uint8_t* jamo_to_byte);
// Each syllable U+AC00-U+D7A3 becomes its leading consonant, its vowel and,
// when it has one, its final consonant; other units are copied. 1, or 0 when
// no memory.
int32_t decompose_hangul(d_ustring* out, const uint16_t* text);
// The inverse for jamo text: a leading consonant U+1100-U+1112 followed by a
// vowel U+1161-U+1175 (and a final consonant U+11A8-U+11C2) becomes one
// syllable; other units are copied. Appends to out; 1, or 0 when no memory.
int32_t compose_hangul(d_ustring* out, const uint16_t* jamo, uint32_t length);

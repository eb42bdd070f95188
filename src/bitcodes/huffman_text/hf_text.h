// hf_text: a text compressed byte by byte with a canonical Huffman code: the
// code and the bit vector of the bytes' codes, one after another.
//
// The thesaurus keeps its texts in this form behind its text object; the
// record is read, decoded, released and written here. It has a
// reference count but no owner key: any holder's release counts.
//
// File form: u32 30293, u32 1, the code in its decode-only form, the bit vector.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct bit_vector;
struct d_string;
struct hf_ascii;

// Type tag of the file form.
constexpr uint32_t HF_TEXT_TYPE = 30293;

struct hf_text {
  uint32_t refcount;
  hf_ascii* code;       // owned; full or decode-only form
  bit_vector* bits;     // owned; the coded text
};
static_assert(sizeof(hf_text) == 24);
static_assert(offsetof(hf_text, refcount) == 0);
static_assert(offsetof(hf_text, code) == 8);
static_assert(offsetof(hf_text, bits) == 16);

// At a count of 2 or more lowers it; otherwise frees the code, the vector and the record.
void release_hf_text(hf_text* t);
// Writes the file form (the code always decode-only); returns the buffer bytes that
// the bit vector's block write wrote.
int64_t write_hf_text(FILE* stream, const hf_text* t);
// New text read from the stream (reference count 0); null after "Incorrect file
// type." (another tag or a cut-off form) or "Unknown version." (code 0).
hf_text* read_hf_text(FILE* stream);
// Decodes count bytes from bit position pos into out (NUL-terminated), stopping
// early at the end of the coded bytes; returns the bytes decoded (0 when pos is
// already there).
uint32_t get_text_hf_text(hf_text* t, d_string* out, uint32_t pos, uint32_t count);

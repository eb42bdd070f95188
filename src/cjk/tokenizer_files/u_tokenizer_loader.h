// Getting a u_tokenizer_o of any kind: by path from a universal tokenizer
// file, or from a stream in which another object embeds one; and the entry
// operations that work on any kind.
//
// A file's first word (after the checksum wrapper u32 1212121212, u32
// checksum, when present) selects the kind. The kind table maps each such
// word to the constructor of the empty object and says who reads the body:
// the loader (through the kind's body reader) or the object's read slot. A
// model embedding a universal tokenizer writes its kind word, then the
// object's write slot (which repeats the kind word); the rows that can be
// embedded name the constructor whose read slot reads that form. A kind
// joins by adding its row.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct chmap;
struct d_ustring;
struct u_tokenizer_o;

// One row of the kind table.
struct u_tokenizer_kind {
  uint32_t file_word;               // first word of a universal tokenizer file
  // The object a file of this word gives (null when no memory); a null
  // constructor: no file holds the kind under this word.
  u_tokenizer_o* (*new_empty)(void);
  // Non-null: the loader reads the body into the object with it (1, or 0
  // after its report); null: the object's read slot reads the rest.
  int32_t (*read_body)(u_tokenizer_o* t, FILE* stream);
  // Non-null when a model may embed the kind under this word as its kind
  // word: the object whose read slot reads the embedded form.
  u_tokenizer_o* (*new_embedded)(void);
};

// The row of a file word, or null.
const u_tokenizer_kind* find_u_tokenizer_kind(uint32_t file_word);
// 1 when a model may embed a universal tokenizer of this kind word.
int32_t is_embeddable_u_tokenizer_kind(uint32_t kind);

// The tokenizer in the file at path. Null after one report: "%s: cannot open
// file\n", "%s: corrupted file\n" (a wrapped file whose checksum differs),
// "%s: incorrect file type\n" (an unknown first word) or the kind's own report
// when its body cannot be read (the object is released).
u_tokenizer_o* load_u_tokenizer_o(const char* path);
// The embedded form of kind (its kind word already read from the stream).
// Null without a report for a kind no row embeds (the caller reports it in
// its own words), or after the kind's report when the body cannot be read.
u_tokenizer_o* read_embedded_u_tokenizer_o(FILE* stream, uint32_t kind);
// Writes what read_embedded_u_tokenizer_o reads after the kind word: the
// write slot's output.
void write_embedded_u_tokenizer_o(FILE* stream, u_tokenizer_o* t);

// Copies the first sentence of text into out: units up to and including the
// first of U+3002, U+FF0E, U+FE52, U+FF1F, U+FE56, U+FE57, U+FF01, or of ".",
// "?", "!" followed by a space or the end; then a 0 unit. Returns the index
// behind the sentence (the whole length without an end; 0 for an empty text).
uint32_t first_sentence_d_ustring(d_ustring* out, const uint16_t* text);

// Converts length bytes of encoding through map to 16-bit text, takes the
// plain text of that HTML and writes each token of tokenizer, then 0x000A,
// big-endian to file.
void write_tokens_html_u_tokenizer_o(FILE* file, const char* bytes, uint32_t length, uint32_t encoding, chmap* map,
                                     u_tokenizer_o* tokenizer);

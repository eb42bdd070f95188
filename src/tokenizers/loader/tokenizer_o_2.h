// Getting a tokenizer_o of any kind: from a stream or a tokenizer file by its
// kind word, over a memory image, or from the tokenizer description of the
// linguistic parameters.
//
// The kind table maps each kind word to the empty protocol object whose read
// slot reads that kind's body, and, for the kinds that have one, to the
// rebuild of its memory image. A kind joins by adding its row.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct tokenizer_o;
struct tokenizer_kind;
struct dided_info;
struct plmr;

// The registered kind of a kind word, or null.
const tokenizer_kind* find_tokenizer_kind(uint32_t kind);
// Registers a kind defined outside the built-in table (up to 4 at a time); 1,
// or 0 when its word is already registered or the table is full. Not locked:
// register before concurrent use.
int32_t add_tokenizer_kind(const tokenizer_kind* kind);
// Takes a kind added by add_tokenizer_kind out of the table again.
void remove_tokenizer_kind(const tokenizer_kind* kind);

// Reads the kind word and the kind's body. Null after "Unknown tokenizer type."
// (prefixed with the reader's location) for a word no kind registers, or when
// the kind's read slot attaches nothing (the object is released).
tokenizer_o* read_tokenizer_o(FILE* stream);
// Reads one tokenizer of any registered kind, the Chinese, Japanese and Korean
// segmenters included, from stream at its current position: a 32-bit
// little-endian kind word, then that kind's body. Returns the new tokenizer
// (the caller frees it with free_tokenizer_o), or null after the report
// "Unknown tokenizer type." (code 0) for an unknown kind word, or when the
// body cannot be read (the kind's reader reports why). stream must not be null.
tokenizer_o* read_cjk_tokenizer_o(FILE* stream);
// Opens and reads the tokenizer file at path (u32 ignored, u32 8872393, kind
// word, the kind's body); the caller releases the tokenizer through its free
// slot. Null after "%s: cannot open file\n" or "%s: unrecognized file type
// (%u)\n", and null after "Unknown tokenizer type." (prefixed with the reader's
// location) for a kind word no kind registers or when the body cannot be read.
tokenizer_o* load_tokenizer_o(const char* path);
// Opens and reads the tokenizer file at path (u32 ignored, u32 8872393, kind
// word, body) and returns the tokenizer, which the caller releases through its
// free slot. Null after "%s: cannot open file\n", "%s: unrecognized file type
// (%u)\n" or, for an unknown kind word or an unreadable body, "Unknown
// tokenizer type.".
inline tokenizer_o* load_from_file_tokenizer_o(const char* path) { return load_tokenizer_o(path); }

// A tokenizer over image, a tokenizer record in a memory image whose pointers
// are moved by delta in direction (positive: up); the records go into region
// when one is given. Null after "Unrecognized tokenizer type -- cannot offset
// pointers" for a kind without an image rebuild.
tokenizer_o* offset_pointers_tokenizer_o_with_plmr(tokenizer_o* image, uint64_t delta, int32_t direction,
                                                   plmr* region);
// The same for a mapping the caller did not write: the record must lie in range
// ("Incorrect file type" otherwise) and the kind's rebuild checks what it
// follows; a kind without such a rebuild (the automaton tokenizer) gets the
// "cannot offset pointers" report.
tokenizer_o* offset_pointers_in_range_tokenizer_o(const tokenizer_o* image, image_move move, plmr* region,
                                                  image_range range);

// Creates a character-set tokenizer whose word bytes the expression lists,
// such as "[A-Za-z0-9]" (ranges, "[^...]" to negate, escapes like \d \w \x41);
// every byte of 128 or more also counts as a word byte, and a token is a
// maximal run of word bytes. The caller frees it with free_tokenizer_o. Returns
// null when memory runs out; a malformed expression is taken as far as it goes.
tokenizer_o* new_charset_from_str_tokenizer_o(const char* expression);
// The tokenizer the parameters' TKIZE_TYPE names; the character-set tokenizer of
// "[A-Za-z0-9]" when there are no parameters or no description, whose words are
// runs of ASCII letters and digits and of every byte of 128 or more (so UTF-8
// text is never cut inside a character, nor at non-ASCII punctuation). Null when the
// description names a file that cannot be read, or a language without a
// tokenizer of its own (all but Russian).
tokenizer_o* get_specified_tokenizer_o(dided_info* dided);

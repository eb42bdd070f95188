// The universal tagger's per-item accessors, its morphology analyzer and its
// 16-bit sentence reader.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct mdic_analyzer;
struct tokenizer_o;
struct uhtagger;
struct uhtagger_result;
struct sentence_reader_utf16;
struct d_string;
struct d_ustring;

// The morphology analyzer of a tagger of kind 1 or 2; null otherwise.
mdic_analyzer* get_analyzer_uhtagger(uhtagger* t);
// Hands the tokenizer to a kind-0 result's H tagger results; 1.
uint32_t bind_tokenizer_uhtagger_result(uhtagger_result* r, tokenizer_o* tokenizer);
// Item i's first and last byte in the tagged text; 0 beyond the items.
uint32_t get_start_uhtagger_result(uhtagger_result* r, uint32_t i);
uint32_t get_end_uhtagger_result(uhtagger_result* r, uint32_t i);
// Item i's tag and root (kept in the result until its next call); null beyond the items.
const char* get_tag_uhtagger_result(uhtagger_result* r, uint32_t i);
const char* get_root_uhtagger_result(uhtagger_result* r, uint32_t i);
// 1 when item i carries alternative tags; they go to out joined by separator's first character.
uint32_t has_tag_list_uhtagger_result(uhtagger_result* r, uint32_t i);
uint32_t get_tag_list_uhtagger_result(d_string* out, uhtagger_result* r, uint32_t i, const char* separator);

// ---- the 16-bit sentence reader
//
// Walks a NUL-terminated 16-bit text from its start; each call copies the next
// sentence into the reader's buffer. A sentence ends after "!", "?", U+3002,
// U+FE52, U+FE56, U+FE57, U+FF01 or U+FF1F, and after a full stop (U+002E,
// U+FF0E) followed by a space, a line end or another blank (U+00A0, U+2000 to
// U+200B, U+2028, U+2029, U+202F, U+205F, U+3000), which the sentence takes
// along; or once 10000 units are stored. The plain forms store no terminator,
// the with_ends forms store it (and the unit taken with a full stop).

struct sentence_reader_utf16 {
  uint32_t ref_count;  // 0 when created
  uint32_t owner;
  uint32_t start;      // index of the sentence's first unit
  uint32_t end;        // start + units stored - 1 (start - 1 when none)
  d_ustring* buffer;   // the stored units and a 0 unit
  uint32_t consumed;   // text units the sentence takes; the next starts behind them
  uint32_t length;     // units of text the caller forms may read
  const uint16_t* text;  // the text of the caller forms
};
static_assert(sizeof(sentence_reader_utf16) == 40);
static_assert(offsetof(sentence_reader_utf16, start) == 8);
static_assert(offsetof(sentence_reader_utf16, end) == 12);
static_assert(offsetof(sentence_reader_utf16, buffer) == 16);
static_assert(offsetof(sentence_reader_utf16, consumed) == 24);

// A reader with a buffer of 1000 units; t is not read. Null when no memory.
sentence_reader_utf16* new_sentence_reader_uc_htagger(uhtagger* t);
// The first / next sentence of text without (or with) its terminator; r, or
// null when none is left. ignored is not read.
sentence_reader_utf16* first_sentence_utf16(sentence_reader_utf16* r, const uint16_t* text, void* ignored);
sentence_reader_utf16* next_sentence_utf16(sentence_reader_utf16* r, const uint16_t* text, void* ignored);
sentence_reader_utf16* first_sentence_with_ends_utf16(sentence_reader_utf16* r, const uint16_t* text);
sentence_reader_utf16* next_sentence_with_ends_utf16(sentence_reader_utf16* r, const uint16_t* text);
// The buffer's units, the start and the end of the current sentence.
uint16_t* get_text_sentence_reader(sentence_reader_utf16* r);
uint32_t get_start_sentence_reader(sentence_reader_utf16* r);
uint32_t get_end_sentence_reader(sentence_reader_utf16* r);
// Nothing for another owner (or null); decrements above one reference; else
// frees the buffer and the reader.
void free_sentence_reader_with_owner_utf16(sentence_reader_utf16* r, void* ignored, uint32_t owner);
// Releases a UTF-16 sentence reader: nothing for another owner (or null);
// with more than one reference a decrement; else frees its buffer and the
// reader. ignored is not read.
void release_sentence_reader_utf16(void* ignored, sentence_reader_utf16* r, uint32_t owner);

// The caller forms: the first / next sentence (without terminator) of the
// first length units of units as [*start, *end); 1 while one is found.
uint32_t first_sentence_reader_utf16(sentence_reader_utf16* r, const uint16_t* units, uint32_t length,
                                     uint32_t* start, uint32_t* end);
uint32_t next_sentence_reader_utf16(sentence_reader_utf16* r, uint32_t* start, uint32_t* end);
// Releases r with owner 0.
void free_sentence_reader_utf16(sentence_reader_utf16* r);

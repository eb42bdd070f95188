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
// The byte offset of the first byte of item i (from 0) in the text the tagging result r
// was made from; 0 for a null r or an i beyond the items.
uint32_t get_start_uhtagger_result(uhtagger_result* r, uint32_t i);
// The byte offset of the last byte of item i (from 0) in the text the tagging result r
// was made from; 0 for a null r or an i beyond the items.
uint32_t get_end_uhtagger_result(uhtagger_result* r, uint32_t i);
// The tag of item i (from 0) of the tagging result r, a text r keeps (do not free); null
// for a null r or an i beyond the items.
const char* get_tag_uhtagger_result(uhtagger_result* r, uint32_t i);
// The root (lemma) of item i (from 0) of the tagging result r, in a buffer of r that the
// next call overwrites (do not free); null for a null r, an i beyond the items, or an
// item without a root.
const char* get_root_uhtagger_result(uhtagger_result* r, uint32_t i);
// 1 when item i of the tagging result r carries several alternative analyses (readable
// with get_tag_list_uhtagger_result); 0 otherwise, for a null r, or for a result of the
// CJK or direct taggers.
uint32_t has_tag_list_uhtagger_result(uhtagger_result* r, uint32_t i);
// Writes the tags of every alternative analysis of item i of the tagging result r into
// out (emptied first), joined by the first character of separator (a blank when
// separator is null or empty). Returns 1, or 0 with out empty when out or r is null, the
// item has no analysis, or r comes from the CJK or direct taggers.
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
// Reads the first sentence of the NUL-ended 16-bit text into the reader r's buffer,
// leaving out its terminator (the stop and the blank after a full stop). Returns r, or
// null when r or text is null or text is empty. ignored is not read.
sentence_reader_utf16* first_sentence_utf16(sentence_reader_utf16* r, const uint16_t* text, void* ignored);
// Reads the sentence after the reader r's current one in text (the NUL-ended 16-bit text
// read before) into r's buffer, leaving out its terminator. Returns r, or null at the
// end of text or for a null r or text. ignored is not read.
sentence_reader_utf16* next_sentence_utf16(sentence_reader_utf16* r, const uint16_t* text, void* ignored);
// Reads the first sentence of the NUL-ended 16-bit text into the reader r's buffer with
// its terminator (the stop, and the blank taken with a full stop). Returns r, or null
// when r or text is null or text is empty.
sentence_reader_utf16* first_sentence_with_ends_utf16(sentence_reader_utf16* r, const uint16_t* text);
// Reads the sentence after the reader r's current one in text (the NUL-ended 16-bit text
// read before) into r's buffer with its terminator. Returns r, or null at the end of
// text or for a null r or text.
sentence_reader_utf16* next_sentence_with_ends_utf16(sentence_reader_utf16* r, const uint16_t* text);
// The 16-bit units of the reader r's current sentence, ended by a 0 unit, in r's buffer
// (overwritten by the next read; do not free); null for a null r.
uint16_t* get_text_sentence_reader(sentence_reader_utf16* r);
// The index in the text of the first unit of the reader r's current sentence; 0 for a
// null r.
uint32_t get_start_sentence_reader(sentence_reader_utf16* r);
// The index in the text of the last unit stored of the reader r's current sentence
// (start - 1 for an empty one); 0 for a null r.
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
// Releases the 16-bit sentence reader r under owner 0: nothing when r belongs to another
// owner; a count drop when it has more than one reference; else its buffer and r are
// freed. Nothing for null.
void free_sentence_reader_utf16(sentence_reader_utf16* r);

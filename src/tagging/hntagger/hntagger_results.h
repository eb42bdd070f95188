// hntagger_results: what one tagging call produced, read by word index.
//
// The caller makes one per model and reuses it for every text; each call
// resets what it uses. Word accessors answer 0 or null for an index not below
// the word count; returned texts stay valid until the next change.
// Release rule: another owner key does nothing; above one reference the count
// drops; at the last one every member and the record are freed (the token
// states through the recorded tokenizer).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct int_array;
struct array_2d;
struct token_list;
struct tokenizer_o;
struct hntagger;

struct hntagger_results {
  uint32_t refcount;
  int32_t owner;
  d_string* text;               // the text tagged (capacity 100 at creation)
  token_list* tokens;           // one state per word
  tokenizer_o* tokenizer;       // borrowed: the tokenizer whose states tokens holds
  uint32_t word_count;
  uint32_t pad0;
  int_array* tag_ids;           // internal tag id per word
  d_strings* words;             // token text per word
  d_strings* tags;              // external tag name per word
  d_strings* canonicals;        // canonical form per word
  int_array* spans;             // 2i, 2i+1: start and inclusive end byte of word i
  uint32_t concept_count;
  uint32_t pad1;
  int_array* concept_words;     // pairs (first word, last word)
  int_array* concept_bytes;     // pairs (start byte, inclusive end byte)
  d_string* keep;               // one mark byte per concept span
  int_array* starts_count;      // spans starting at each word
  array_2d* starts;             // their span numbers, row = word
};
static_assert(sizeof(hntagger_results) == 128);
static_assert(offsetof(hntagger_results, text) == 8);
static_assert(offsetof(hntagger_results, tokens) == 16);
static_assert(offsetof(hntagger_results, tokenizer) == 24);
static_assert(offsetof(hntagger_results, word_count) == 32);
static_assert(offsetof(hntagger_results, tag_ids) == 40);
static_assert(offsetof(hntagger_results, words) == 48);
static_assert(offsetof(hntagger_results, tags) == 56);
static_assert(offsetof(hntagger_results, canonicals) == 64);
static_assert(offsetof(hntagger_results, spans) == 72);
static_assert(offsetof(hntagger_results, concept_count) == 80);
static_assert(offsetof(hntagger_results, concept_words) == 88);
static_assert(offsetof(hntagger_results, concept_bytes) == 96);
static_assert(offsetof(hntagger_results, keep) == 104);
static_assert(offsetof(hntagger_results, starts_count) == 112);
static_assert(offsetof(hntagger_results, starts) == 120);

// Empty results whose tokenizer is the model's; null when no memory.
hntagger_results* new_hntagger_results(hntagger* h);
// Release rule above; nothing for null.
void free_hntagger_results(hntagger_results* r, int32_t owner);
// Empties words, tags, canonical forms, text, tokens and concept spans; the tokenizer stays.
void reset_hntagger_results(hntagger_results* r);
// Start and inclusive end byte of word i; 0 beyond the word count.
uint32_t get_start_hntagger_results(hntagger_results* r, uint32_t i);
uint32_t get_end_hntagger_results(hntagger_results* r, uint32_t i);
// Word i's text, tag and canonical form; null beyond the word count.
const char* get_word_hntagger_results(hntagger_results* r, uint32_t i);
const char* get_tag_hntagger_results(hntagger_results* r, uint32_t i);
const char* get_canonical_hntagger_results(hntagger_results* r, uint32_t i);
// Sentence number of word i's token; 0 beyond the word count or without a token.
uint32_t get_sentence_hntagger_results(hntagger_results* r, uint32_t i);
// Replaces the recorded tokenizer when t is given; 1.
uint32_t set_tokenizer_hntagger_results(hntagger_results* r, tokenizer_o* t);
// Appends the concept span first .. last (word indexes below the word count);
// its byte pair, keep mark 0, its number under its first word. New span count,
// or 0 (nothing added) for words out of range or no memory.
uint32_t add_concept_hntagger_results(hntagger_results* r, uint32_t first, uint32_t last);
// Span k's words and bytes through the out-parameters; 1, or 0 for k not below the span count.
uint32_t get_concept_span_hntagger_results(hntagger_results* r, uint32_t k, uint32_t* first, uint32_t* last);
uint32_t get_concept_offsets_hntagger_results(hntagger_results* r, uint32_t k, uint32_t* start, uint32_t* end);
// Span k's text bytes (start to end inclusive) into out, NUL-terminated; 1, or 0 as above.
uint32_t get_concept_text_hntagger_results(d_string* out, uint32_t k, hntagger_results* r);

// ---- paragraphs and appending sentence results
// The paragraph number lives in the token state's spare word.

// Paragraph number of word i's token; 0 beyond the word count or without a token.
uint32_t get_paragraph_hntagger_results(hntagger_results* r, uint32_t i);
// Numbers every token's paragraph from count ascending start offsets: walking
// the tokens in order the number advances (at most to count - 1) whenever a
// token starts at or beyond the next paragraph's start. 0 without results or
// offsets, else 1.
uint32_t set_paragraphs_hntagger_results(hntagger_results* r, const int_array* starts, uint32_t count);
// Appends every word of part: spans shifted by offset; word, tag, canonical
// form and tag id copied; when both hold tokens, a copy of the token state
// shifted by offset, its word range (new index, new index + 1) and its
// sentence number raised by sentence. The new word count.
uint32_t append_hntagger_results(hntagger_results* r, hntagger_results* part, uint32_t offset, uint32_t sentence);
// As append_hntagger_results, then part's concept spans with words shifted by
// the former word count and bytes by offset, each under its first word.
uint32_t append_concepts_hntagger_results(hntagger_results* r, hntagger_results* part, uint32_t offset,
                                          uint32_t sentence);
// As append_hntagger_results, also raising each copied token's paragraph number by paragraph.
uint32_t append_paragraph_hntagger_results(hntagger_results* r, hntagger_results* part, uint32_t offset,
                                           uint32_t sentence, uint32_t paragraph);

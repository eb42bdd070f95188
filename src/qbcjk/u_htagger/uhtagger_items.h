// The universal tagger's per-item accessors, its morphology analyzer and its
// 16-bit sentence reader. The tagger is not built yet: each operation reports
// "operation not available" (code 0) and gives null or 0.
#pragma once
#include <stdint.h>

struct mdic_analyzer;
struct tokenizer_o;
struct uhtagger;
struct uhtagger_result;
struct sentence_reader_utf16;
struct d_string;

// The morphology analyzer of a tagger of kind 1 or 2; null otherwise.
mdic_analyzer* get_analyzer_uhtagger(uhtagger* t);
// Binds the result to a byte tokenizer; 1, or 0 when it cannot.
uint32_t bind_tokenizer_uhtagger_result(uhtagger_result* r, tokenizer_o* tokenizer);
// Item i's first and last byte in the tagged text; 0 beyond the items.
uint32_t get_start_uhtagger_result(uhtagger_result* r, uint32_t i);
uint32_t get_end_uhtagger_result(uhtagger_result* r, uint32_t i);
// Item i's tag and root; null beyond the items.
const char* get_tag_uhtagger_result(uhtagger_result* r, uint32_t i);
const char* get_root_uhtagger_result(uhtagger_result* r, uint32_t i);
// 1 when item i carries alternative tags; they go to out joined by separator.
uint32_t has_tag_list_uhtagger_result(uhtagger_result* r, uint32_t i);
uint32_t get_tag_list_uhtagger_result(d_string* out, uhtagger_result* r, uint32_t i, const char* separator);

// Sentences of 16-bit text ending at "!", "?" and the like.
sentence_reader_utf16* new_sentence_reader_uc_htagger(uhtagger* t);
// The first / next sentence as units [*start, *end); 0 when there is none.
uint32_t first_sentence_reader_utf16(sentence_reader_utf16* r, const uint16_t* units, uint32_t length,
                                     uint32_t* start, uint32_t* end);
uint32_t next_sentence_reader_utf16(sentence_reader_utf16* r, uint32_t* start, uint32_t* end);
void free_sentence_reader_utf16(sentence_reader_utf16* r);

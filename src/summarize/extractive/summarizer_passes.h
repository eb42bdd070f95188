// The summarizer's passes over one document, in the order the computation
// runs them, each filling the result's sentence table:
//
// split: sentences and paragraphs (the sentence tokenizer's word mode, or the
// 16-bit sentence reader when the model has a universal tokenizer); count:
// the document's concepts and their weights (1 to 100, by the square root
// of the occurrence count); weight: each sentence's weight from its concepts
// (scaled to 100) plus a bonus for the first ten sentences; mark: special
// marks from the special matcher and long quotations, and the weight
// changes they bring (must-include 100000000, never-include 4294967295).
//
// Special marks: 1 highlight, 2 listed word, 3 and 4 continuation, 5 penalty
// (also a quotation left open for 25 bytes), 6 and 7 must, 8 and 9 never,
// 10 highlight and continuation. 1, 3, 4, 6 and 8 count only at the
// sentence's first token.
//
// Also the text helpers the computation and the result readers share.
#pragma once
#include <stdint.h>

struct d_string;
struct sentence_table;
struct summarizer;
struct summarizer_context;
struct summarizer_engine;
struct summarizer_input;

void split_sentences_summarizer(sentence_table* t, summarizer* s, summarizer_input* in, summarizer_engine* e);
void count_concepts_summarizer(sentence_table* t, summarizer* s, summarizer_input* in, summarizer_engine* e);
void weight_sentences_summarizer(sentence_table* t, summarizer* s, summarizer_context* c, summarizer_engine* e,
                                 uint32_t multiplier);
void mark_sentences_summarizer(sentence_table* t, summarizer* s, summarizer_context* c, summarizer_engine* e);

// The marks of sentence i (count into *n).
const int32_t* marks_of_sentence_table(sentence_table* t, uint32_t i, uint32_t* n);

// out := text with its bracketed parts ("[" or "(" up to the matching close,
// nesting counted over both kinds) blanked, tokenized by the sentence
// tokenizer and joined by the joining rule. A clear flag of 0 empties the
// table of expanded terms first. Returns 1.
int32_t normalize_phrase_summarizer(d_string* out, const char* text, uint32_t clear, summarizer* s,
                                    summarizer_engine* e);
// out := text with each token replaced: type 1 by its preferred spelling
// from the case classifier (an information string beginning with "0" drops
// the token; the token's case carried over), type 2 by its expansion from the
// expansion classifier on its first occurrence (the table of expanded terms
// is emptied for sentence 0); joined by the joining rule. 1, or 0 (text
// copied) for another type.
int32_t normalize_terms_summarizer(d_string* out, const char* text, uint32_t type, uint32_t sentence, summarizer* s,
                                   summarizer_engine* e);

// Reading a summary: each context entry's sentences as one text, as packed
// pieces or as a list with offsets and scores; relative scores; paragraph
// leads.
//
// An entry's sentences are its output sentences in document order, each
// normalized (the entry's case flag: preferred spellings; otherwise, with an
// expansion classifier, first-occurrence expansions), the entry cut once its
// character limit is reached (a cut inside a number moves before it, a
// hyphen before the cut goes), leading spaces dropped and runs of blanks
// kept as their first character. An unknown key reports "Improper id.\n"
// and gives no sentences.
#pragma once
#include <stdint.h>

struct d_string;
struct d_strings;
struct float_array;
struct int_array;
struct summarizer;
struct summarizer_context;
struct summarizer_engine;
struct summarizer_result;

// out := each sentence ("[start-end]:" first with the positions flag) and a
// line feed. Returns the sentences.
uint32_t get_text_summarizer_result(d_string* out, uint32_t key, summarizer* s, summarizer_context* c,
                                    summarizer_engine* e, summarizer_result* r);
// Replaces the text of out with the sentences of context entry key of result r, packed: each
// normalised sentence followed by a NUL, then one more NUL after the last. s, c and e are the
// summarizer, context and engine the result was computed with. Returns the number of sentences;
// 0 (out holding only the final NUL) for an unknown key, reported as "Improper id.\n", or a
// null r. out, c and e must not be null.
uint32_t get_packed_summarizer_result(d_string* out, uint32_t key, summarizer* s, summarizer_context* c,
                                      summarizer_engine* e, summarizer_result* r);
// Lists the sentences of context entry key (the key the entry was added to
// the context with) of result r, in their output order: sentence k goes to
// index k of out, its start and end offsets in the text to indexes 2k and
// 2k + 1 of offsets, and its weight divided by the result's highest weight to
// index k of scores (0 while that highest weight is 0). out, offsets and
// scores may each be null (that part is skipped). s, c and e are the
// summarizer, context and engine the result was computed with; c and e must
// not be null. Returns the number of sentences; 0, with "Improper id.\n"
// reported (code 0), for a key the context does not hold, and 0 for a null r.
uint32_t get_sentences_summarizer_result(d_strings* out, uint32_t key, int_array* offsets, float_array* scores,
                                         summarizer* s, summarizer_context* c, summarizer_engine* e,
                                         summarizer_result* r);
// The relative weight of the entry's sentence k: 100000000 for a must-include
// sentence, weight / (maximum + 1) otherwise; 0 for an unknown key or k.
float get_score_summarizer_result(uint32_t key, uint32_t k, summarizer_context* c, summarizer_result* r);
// How many output sentences (in document order) the last computation put
// into the result; 0 for null.
uint32_t get_count_summarizer_result(summarizer_result* r);
// How many paragraph leads the last computation collected (with leads turned
// on in the context), the bound for get_lead_summarizer_result's index; 0 for
// null.
uint32_t get_lead_count_summarizer_result(summarizer_result* r);
// Returns the text of paragraph lead i (from 0) of result r, a lead being the highest-weighted
// sentence of one paragraph, normalised (leads are collected only when the context turns them
// on); the text belongs to r and stays valid until r is computed again or freed. Stores the
// lead's start and end offsets in the document and its weight in *start, *end and *weight (each
// pointer may be null). Returns null, storing 0 in each, when r is null or i is not less than
// the lead count.
const char* get_lead_summarizer_result(uint32_t* start, uint32_t* end, uint32_t* weight, uint32_t i,
                                       summarizer_result* r);

// The fact extraction run: a text (or each of its sentences) becomes a text
// item graph, the fact rules run over it, the facts that do not overlap a
// better one are kept and written into the result with positions global to
// the text. With mention chains, a first pass over the sentences gathers the
// person mentions and the arguments that are mentions take the full names of
// their chains.
#pragma once
#include <stdint.h>

struct alph_o;
struct lei_context;
struct lei_d;
struct lei_result;
struct lei_work;
struct text_item_graph;
struct tokenizer_o;

// Extracts the facts of text into result (emptied first). A missing
// component is reported (code 0) and leaves the result empty: a symbol
// alphabet and fact rules; a tagger, or a tokenizer and a morphology
// dictionary; in sentence mode a sentence tokenizer; with mention chains
// (sentence mode) name history rules.
void extract_lei(lei_result* result, const char* text, lei_d* engine, lei_context* context, lei_work* work);

// The engine's symbol alphabet: its rule table's, else its fact rules' band 0; null when none.
alph_o* symbols_lei_d(lei_d* engine);
// Gives the run alphabets of the work's graphs back; their band-0 alphabet is cleared.
void release_run_alphabets_lei(lei_work* work);
// Resets the graph for its current text (sentence or whole text) and fills
// it: tokens and tags or morphology, concept and light-concept items. The
// number of tokens (0: nothing else was done).
uint32_t prepare_span_lei(text_item_graph* graph, lei_d* engine, lei_context* context, lei_work* work);
// The span pipeline over the graph's current text: prepare_span_lei, the fact
// rules, and fact selection into result (appended).
void extract_prepared_lei(lei_result* result, text_item_graph* graph, lei_d* engine, lei_context* context,
                          lei_work* work);
// Appends the facts of the graph to result: sorted by start, longer first,
// higher priority first; without the keep-overlaps flag a fact starting
// before the end of the one sorted just before it (kept or not) is dropped.
void select_facts_lei(lei_result* result, text_item_graph* graph, lei_d* engine, lei_context* context,
                      lei_work* work);
// The engine's tokenizer, else its concept set's tagger's, else its concept
// set's extraction data's; null when none.
tokenizer_o* get_tokenizer_lei_d(lei_d* engine);

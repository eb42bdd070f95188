// compute_summarizer: the summary of the document in an input. Runs the
// passes (summarizer_passes.h), takes the budget (the largest pending budget
// key's value, else the entries' largest sentence count), selects up to that
// many sentences, rewrites each for output (a name's long form on its first
// occurrence, the referent of "he" and "she"), and fills the result: the
// output sentences in document order, one list per context entry, the
// paragraph leads and the top concepts.
//
// Selection, each step only while the budget is not reached and never
// taking a sentence twice: must-include sentences; the opening sentence and
// the best one of the first paragraph; highlights with their continuations;
// the opening and best sentences of the second paragraph; then the rest by
// weight. A sentence that needs its predecessor enters with it.
#pragma once
#include <stdint.h>

struct d_string;
struct sentence_table;
struct summarizer;
struct summarizer_context;
struct summarizer_engine;
struct summarizer_input;
struct summarizer_result;

// Summarizes the document of input in with summarizer s, the options of
// context c and the work engine e, replacing r's output sentences, entry lists,
// paragraph leads and top concepts; multiplier scales the concept weights of
// sentences and the last argument is not read. Returns 1, also when any of r,
// in, s, c or e is null (nothing is done then).
int32_t compute_summarizer(summarizer_result* r, summarizer_input* in, summarizer* s, summarizer_context* c,
                           summarizer_engine* e, uint32_t multiplier, uint32_t unused);

// Appends sentence x to the selection unless it holds budget sentences or x already.
void select_sentence_sentence_table(sentence_table* t, uint32_t budget, uint32_t x);
// 1 when the marks of sentence x pass test (1 highlight, 2 continuation, 3
// must, 4 standalone, 5 not blocked, 6 clean), else 0.
int32_t test_marks_sentence_table(uint32_t x, uint32_t test, sentence_table* t);
// Fills the table's name expansions from the name matcher and the extraction data.
void collect_names_summarizer(sentence_table* t, summarizer* s, summarizer_input* in, summarizer_engine* e);
// out := sentence x rewritten for output.
void rewrite_sentence_summarizer(d_string* out, uint32_t x, summarizer* s, sentence_table* t, summarizer_engine* e);

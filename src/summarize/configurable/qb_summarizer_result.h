// qb_summarizer_result: the sentences a summarization run keeps, in document
// order, with their numbers, texts, scores and spans, and on request the best
// sentence of every paragraph; it owns the qb_summarizer_state the run fills.
// Also the annotated listings of a state's sections, paragraphs and sentences.
//
// Release rule: nothing for another owner key; above a count of 1 the count
// drops; otherwise the state (owner key 0), every list and the record go.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct float_array;
struct int_array;
struct qb_summarizer_options;
struct qb_summarizer_state;
struct qb_summarizer_workspace;

struct qb_summarizer_result {
  uint32_t ref_count;
  uint32_t owner;
  qb_summarizer_state* state;
  uint32_t summary_count;  // read by the host through a shared one-line getter
  uint32_t pad0;
  int_array* summary_sentences;
  d_strings* summary_texts;
  float_array* summary_scores;
  int_array* summary_spans;
  uint32_t best_count;
  uint32_t pad1;
  int_array* best_paragraphs;
  int_array* best_sentences;
  d_strings* best_texts;
  float_array* best_scores;
  int_array* best_spans;
};
static_assert(sizeof(qb_summarizer_result) == 104);
static_assert(offsetof(qb_summarizer_result, state) == 8);
static_assert(offsetof(qb_summarizer_result, summary_count) == 16);
static_assert(offsetof(qb_summarizer_result, best_count) == 56);
static_assert(offsetof(qb_summarizer_result, best_spans) == 96);

// A new empty summarization result (no summary sentence) with its own new
// document state, reused from run to run; count 0, owner key 0, released with
// free_qb_summarizer_result. Null when no memory.
qb_summarizer_result* new_qb_summarizer_result(void);
// Drops one reference to the result on behalf of owner: nothing for null or
// when owner is not its owner key; at a reference count greater than 1 lowers it by
// 1; otherwise frees the document state it owns, its summary and
// paragraph-best lists, and the record.
void free_qb_summarizer_result(qb_summarizer_result* r, uint32_t owner);
// Empties result r for the next run: its document state is reset (text,
// profile and counts) and its summary and paragraph-best counts become 0;
// storage is kept. Nothing for null.
void reset_qb_summarizer_result(qb_summarizer_result* r);
// Chooses the summary from the scored sentences of r's state, replacing what r
// held: the highest-scoring sentences whose score is at least the options'
// threshold, as many as the options' sentence count (when 0, the ratio times
// the sentence count, rounded), listed in document order. With the options'
// best-per-paragraph flag it also lists each paragraph's best sentence when
// its score is greater than the threshold and not -1 (excluded). Nothing when
// r, o or w is null.
void select_sentences_qb_summarizer_result(qb_summarizer_result* r, qb_summarizer_options* o,
                                           qb_summarizer_workspace* w);
// Summary entry position: 1, or 0 (outputs untouched) at or past the summary
// count. Any output may be null.
int32_t get_sentence_qb_summarizer_result(uint32_t* sentence, d_string* text, float* score, uint32_t* start,
                                          uint32_t* end, uint32_t position, qb_summarizer_result* r);
// Paragraph-best entry position: 1, or 0 (outputs untouched) at or past that
// count. Any output may be null.
int32_t get_paragraph_best_qb_summarizer_result(uint32_t* paragraph, uint32_t* sentence, d_string* text,
                                                float* score, uint32_t* start, uint32_t* end, uint32_t position,
                                                qb_summarizer_result* r);
// How many sentences the last selection of result chose for the summary (the
// bound for get_sentence_qb_summarizer_result's position); 0 before any
// selection. r must not be null.
uint32_t get_summary_count_qb_summarizer_result(qb_summarizer_result* r);
// How many paragraph-best sentences the last selection listed (the bound for
// get_paragraph_best_qb_summarizer_result's position); 0 for null.
uint32_t get_paragraph_best_count_qb_summarizer_result(qb_summarizer_result* r);
// out = the name of the section holding sentence's paragraph ("Initial", the
// heading, or empty for markup documents and sentences past the count).
void get_section_name_qb_summarizer_result(d_string* out, qb_summarizer_result* r, uint32_t sentence);

// ---- listings: entries from index 0 of out; their number

// Stores the text of each section of the summarized document st at index 0 on
// of out; with flag non-zero each text is followed by " [SEC: <name>]", the
// name of the section definition it matched. Returns the section count; 0
// when out, st or w is null or w has no scratch text left.
uint32_t list_sections_qb_summarizer_state(d_strings* out, int32_t flag, qb_summarizer_state* st,
                                           qb_summarizer_workspace* w);
// Stores the text of each paragraph of the summarized document st at index 0
// on of out; with flag non-zero each text is followed by " [SEC: <name>]; [PAR:
// <number>]" (its section's definition name and its number from 0). Returns the
// paragraph count; 0 when out, st or w is null or w has no scratch text left.
uint32_t list_paragraphs_qb_summarizer_state(d_strings* out, int32_t flag, qb_summarizer_state* st,
                                             qb_summarizer_workspace* w);
// Stores the text of each sentence of the summarized document st into out at indexes 0, 1, ...
// (later entries of out stay): in text order, or by decreasing score when by_score is not 0.
// With flag not 0 each text is followed by the sentence's annotation and " [REL: <score>]"
// (three decimals). Returns the sentence count; 0 when out, st or w is null or w has no scratch
// text left.
uint32_t list_sentences_qb_summarizer_state(d_strings* out, int32_t flag, int32_t by_score,
                                            qb_summarizer_state* st, qb_summarizer_workspace* w);

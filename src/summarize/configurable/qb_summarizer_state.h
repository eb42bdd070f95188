// The per-call objects of the configurable summarizer: a run's options, the
// document structure it scores (qb_summarizer_state: sections, paragraphs,
// sentences, scores, annotations) and the caller's reusable scratch
// (qb_summarizer_workspace, built for one qb_summarizer).
//
// Offsets are byte offsets into the stored text; spans are (start, end) with
// the end inclusive. A score of 100000000 forces a sentence into the summary
// and -1 excludes it; the scoring passes leave both alone.
//
// Release rule of the state and the workspace: nothing for another owner key;
// above a count of 1 the count drops; otherwise every member goes (owner key
// 0) with the record. Options are released the same way.
//
// A state and a workspace serve one caller at a time; the summarizer and its
// profiles are only read, so runs with their own workspaces may share one.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct concepts_context;
struct concepts_result;
struct concepts_workspace;
struct d_string;
struct d_strings;
struct double_heap;
struct float_array;
struct int_array;
struct int_heap;
struct light_scratch_pool;
struct qb_summarizer;
struct qb_summarizer_profile;
struct scratch_pool;

// Score of a sentence that is always in the summary.
constexpr float QB_SUMMARY_FORCED = 100000000.0f;
// Score of a sentence that never is.
constexpr float QB_SUMMARY_EXCLUDED = -1.0f;

// Options of a run. The host sets the listing flag, the best-per-paragraph
// flag and the splitting mode through one-line setters that write the 32-bit
// member at their positions, so the layout is fixed.
struct qb_summarizer_options {
  uint32_t ref_count;
  uint32_t owner;
  int32_t listing;             // non-zero: annotate and print every step
  uint32_t sentence_count;     // summary sentences; 0: use the ratio (10 when new)
  float ratio;                 // share of the sentences kept when the count is 0
  int32_t best_per_paragraph;  // non-zero: also pick each paragraph's best sentence
  int32_t splitting;           // 0 tokenizers; 1 paragraphs only; 2 or more: one unit per section
  float threshold;             // lowest score of a summary sentence
};
static_assert(sizeof(qb_summarizer_options) == 32);
static_assert(offsetof(qb_summarizer_options, listing) == 8);
static_assert(offsetof(qb_summarizer_options, sentence_count) == 12);
static_assert(offsetof(qb_summarizer_options, ratio) == 16);
static_assert(offsetof(qb_summarizer_options, best_per_paragraph) == 20);
static_assert(offsetof(qb_summarizer_options, splitting) == 24);
static_assert(offsetof(qb_summarizer_options, threshold) == 28);

struct qb_summarizer_state {
  uint32_t ref_count;
  uint32_t owner;
  d_string* text;                      // the document
  qb_summarizer_profile* profile;      // selected profile (not owned), or null
  uint32_t section_count;
  uint32_t pad0;
  d_strings* section_names;            // "Initial", the heading as written, or empty (markup)
  int_array* section_numbers;
  int_array* section_definitions;      // index of the profile's section definition
  int_array* section_spans;
  uint32_t paragraph_count;
  uint32_t pad1;
  int_array* paragraph_sections;
  int_array* paragraph_spans;
  uint32_t sentence_count;
  uint32_t pad2;
  int_array* sentence_paragraphs;
  int_array* sentence_spans;
  d_strings* sentence_texts;
  float_array* scores;
  int_array* quote_flags;              // 1: the sentence holds a quotation mark
  uint32_t special_count;              // matches recorded for the special-concepts pass
  uint32_t pad3;
  int_array* special_spans;
  d_strings* special_conditions;
  int32_t listing;
  uint32_t pad4;
  d_strings* annotations;              // per sentence, built while listing
  d_strings* special_names;            // per recorded match, while listing
  d_strings* special_texts;            // per recorded match, while listing
};
static_assert(sizeof(qb_summarizer_state) == 192);
static_assert(offsetof(qb_summarizer_state, text) == 8);
static_assert(offsetof(qb_summarizer_state, section_count) == 24);
static_assert(offsetof(qb_summarizer_state, paragraph_count) == 64);
static_assert(offsetof(qb_summarizer_state, sentence_count) == 88);
static_assert(offsetof(qb_summarizer_state, scores) == 120);
static_assert(offsetof(qb_summarizer_state, special_count) == 136);
static_assert(offsetof(qb_summarizer_state, listing) == 160);
static_assert(offsetof(qb_summarizer_state, special_texts) == 184);

struct qb_summarizer_workspace {
  uint32_t ref_count;
  uint32_t owner;
  double_heap* score_heap;                 // (score, sentence number), highest first
  scratch_pool* scratch;
  int_heap* index_heap;                    // sentence numbers, smallest first
  light_scratch_pool* paragraph_pool;
  light_scratch_pool* sentence_pool;
  concepts_context* context;               // both mode words 0
  concepts_workspace* extraction;
  concepts_result* matches;
};
static_assert(sizeof(qb_summarizer_workspace) == 72);
static_assert(offsetof(qb_summarizer_workspace, score_heap) == 8);
static_assert(offsetof(qb_summarizer_workspace, index_heap) == 24);
static_assert(offsetof(qb_summarizer_workspace, context) == 48);
static_assert(offsetof(qb_summarizer_workspace, matches) == 64);

// ---- options

// New summarization options: 10 summary sentences, ratio 0, no listing, no
// best sentence per paragraph, tokenizer splitting and threshold 0; count 0,
// owner key 0, released with free_qb_summarizer_options. Null when no memory.
qb_summarizer_options* new_qb_summarizer_options(void);
// Drops one reference to the options on behalf of owner: nothing for null or
// when owner is not their owner key; at a reference count greater than 1 lowers it by
// 1; otherwise frees the record.
void free_qb_summarizer_options(qb_summarizer_options* o, uint32_t owner);
// Makes summaries hold count sentences (at most the document's, and only those
// scoring at least the threshold) and sets the ratio to 0. With count 0 and
// ratio 0 the summary is empty. Nothing for null.
void set_sentence_count_qb_summarizer_options(qb_summarizer_options* o, uint32_t count);
// Makes summaries hold ratio times the document's sentence count (rounded, for
// example 0.2 for a fifth) and sets the sentence count to 0. Only sentences
// scoring at least the threshold count. Nothing for null.
void set_ratio_qb_summarizer_options(qb_summarizer_options* o, float ratio);
// Sets the score threshold of a summary: a sentence must score at least the
// threshold to be chosen, and a paragraph's best sentence is listed only when
// it scores more than the threshold (0 when new). Nothing for null options.
void set_threshold_qb_summarizer_options(qb_summarizer_options* o, float threshold);
// Non-zero: besides the summary, a selection also lists the best sentence of
// each paragraph that scores more than the threshold (read back through the
// paragraph-best accessors of the result); 0 (the default): none is listed.
// o must not be null.
void set_best_per_paragraph_qb_summarizer_options(qb_summarizer_options* o, int32_t value);
// Non-zero: every summarize_qb_summarizer run with options o annotates each
// sentence (its section, paragraph and sentence numbers and the weights added)
// and prints the sections, paragraphs and sentences after each step to standard
// output; 0 (the default): nothing is printed. o must not be null.
void set_listing_qb_summarizer_options(qb_summarizer_options* o, int32_t value);
// How a run with options o cuts each section of the document: 0 (the
// default) cuts paragraphs and sentences with the summarizer's tokenizers; 1
// cuts paragraphs but keeps each paragraph as one sentence; 2 or more keeps
// each section as one paragraph and one sentence. o must not be null.
void set_splitting_qb_summarizer_options(qb_summarizer_options* o, int32_t value);

// ---- state

// A new empty document state for summarization runs (no text, profile or
// sections), reused from document to document; count 0, owner key 0, released
// with free_qb_summarizer_state. Null when no memory.
qb_summarizer_state* new_qb_summarizer_state(void);
// Drops one reference to the document state on behalf of owner: nothing for
// null or when owner is not its owner key; at a reference count greater than 1 lowers
// it by 1; otherwise frees its text, its section, paragraph and sentence lists,
// scores and annotations, and the record (never the summarizer or profile it
// points to).
void free_qb_summarizer_state(qb_summarizer_state* st, uint32_t owner);
// Empties the text, forgets the profile, sets every count to 0, clears the
// listing flag and the annotations.
void reset_qb_summarizer_state(qb_summarizer_state* st);
// With listing non-zero, summarization runs over state st annotate every
// scoring step and print their intermediate lists on standard output; 0 (the
// default) prints nothing. Nothing for a null state.
void set_listing_qb_summarizer_state(qb_summarizer_state* st, int32_t listing);
// Makes the first profile of summarizer s named exactly name (bytes compared) the one the
// document state st is summarized with. Returns 1, or 0 with st unchanged when st, name or s is
// null or no profile has that name.
int32_t select_profile_qb_summarizer_state(qb_summarizer_state* st, const char* name, qb_summarizer* s);
// Selects profile index: 1, or 0 (state unchanged) at or past the profile count.
int32_t select_profile_index_qb_summarizer_state(qb_summarizer_state* st, uint32_t index, qb_summarizer* s);
// Cuts text (NUL-terminated) into sections, paragraphs and sentences under the
// selected profile and gives every sentence its starting score. 0 for an HTML
// profile or without a profile (nothing stored), else 1.
int32_t split_document_qb_summarizer_state(qb_summarizer_state* st, const char* text, qb_summarizer* s,
                                           qb_summarizer_options* o, qb_summarizer_workspace* w);
// Records the sentences of paragraph number paragraph, whose text
// (NUL-terminated) starts at offset start of the document.
void add_sentences_qb_summarizer_state(qb_summarizer_state* st, uint32_t paragraph, uint32_t start,
                                       const char* text, qb_summarizer* s, qb_summarizer_options* o,
                                       qb_summarizer_workspace* w);

// ---- workspace

// Scratch for runs of s (concepts context, workspace and result for its
// important concepts); null when no memory.
qb_summarizer_workspace* new_qb_summarizer_workspace(qb_summarizer* s);
// Drops one reference to the workspace on behalf of owner: nothing for null
// or when owner is not its owner key; at a reference count greater than 1 lowers it
// by 1; otherwise releases its heaps, scratch pools and important-concepts
// context, workspace and result, and frees the record (never the summarizer
// it was built for).
void free_qb_summarizer_workspace(qb_summarizer_workspace* w, uint32_t owner);

// ---- shared with the passes and the listings

namespace qbs {

// Span member k (0 start, 1 end) of entry i of a span list.
inline uint32_t span_at(const int_array* spans, uint32_t i, uint32_t k);
// The profile's name of section definition d ("" when there is none).
const char* definition_name(const qb_summarizer_state* st, uint32_t d);
// The profile's definition of the section holding sentence i.
uint32_t sentence_definition(const qb_summarizer_state* st, uint32_t i);
// Appends text to sentence i's annotation, through work.
void annotate(qb_summarizer_state* st, uint32_t i, const char* text, d_string* work);
// Score of sentence i, and whether it is one of the two markers.
float score_at(const qb_summarizer_state* st, uint32_t i);
bool is_marker(float score);
// Adds weight to sentence i's score.
void add_score(qb_summarizer_state* st, uint32_t i, float weight);
void set_score(qb_summarizer_state* st, uint32_t i, float score);
// The document's bytes of span (start, end) into out; empty when it lies outside the text.
void span_text(d_string* out, const qb_summarizer_state* st, uint32_t start, uint32_t end);
// out = the bytes of text (n of them) lower-cased one by one, every run of
// white space (at the ends too) made one space.
void normalise(d_string* out, const char* text, uint64_t n);

}  // namespace qbs

#include "base/array/int_array.h"

inline uint32_t qbs::span_at(const int_array* spans, uint32_t i, uint32_t k) {
  return (uint32_t)get_int_array(spans, 2 * i + k);
}

// The configurable summarizer's run: one call cuts a document into its
// structure, runs the five scoring passes and keeps the best sentences. Each
// pass is also an operation of its own, so a host may run its own sequence.
//
// The passes add 32-bit float weights to the state's sentence scores and
// leave sentences scored 100000000 (forced in) or -1 (excluded) alone, but
// where a special concept's code forces or excludes one. Scores accumulate:
// a pass run twice adds its weights twice. With the state's listing flag set
// every weight added is also appended to the sentence's annotation ("%.3f",
// C locale), and a run with the options' listing flag prints every step's
// list to standard output.
//
// A run uses only the caller's result, options and workspace; the summarizer
// and its profiles are only read.
#pragma once
#include <stdint.h>

struct clmatcher;
struct qb_summarizer;
struct qb_summarizer_options;
struct qb_summarizer_result;
struct qb_summarizer_state;
struct qb_summarizer_workspace;

// Summarizes text (NUL-terminated) with the profile named profile (null: the
// first) into r: 1, or 0 when there is no such profile (r then only reset).
int32_t summarize_qb_summarizer(qb_summarizer_result* r, const char* text, const char* profile, qb_summarizer* s,
                                qb_summarizer_options* o, qb_summarizer_workspace* w);

// Adds to the score of each sentence of the state the weight its section's
// definition has in the state's profile, when that weight is greater than 0
// (sentences forced in or excluded keep their score; each addition is noted in
// the sentence's annotation). Nothing when st or w is null or the state has no
// profile selected.
void weight_sections_qb_summarizer(qb_summarizer_state* st, qb_summarizer_workspace* w);
// Adds the position weight inside each run of sentences of one section, from
// the run's start, centre or end as the section definition's mode says.
void weight_section_ranks_qb_summarizer(qb_summarizer_state* st, qb_summarizer_workspace* w);
// Adds the document position weights of st's profile to the scores of st's sentences: the
// profile's rank weight to the first sentence counted from the document's start (rank mode 0),
// centre (1) or end (2), less the rank step for each sentence further away, down to 0;
// sentences forced in or excluded keep their score. With listing on, each addition is noted in
// the sentence's annotation. Nothing when st or w is null or st has no profile selected.
// Returns nothing.
void weight_document_rank_qb_summarizer(qb_summarizer_state* st, qb_summarizer_workspace* w);
// Adds the important concepts found in each sentence, weighted by how often
// their text occurs against the most frequent one, and records the matches
// that special-concept conditions name for the special-concepts pass (the
// recorded matches are dropped first).
void weight_important_concepts_qb_summarizer(qb_summarizer_state* st, qb_summarizer* s, qb_summarizer_workspace* w);
// Applies the summarizer's special concepts (special type 1 only) and then
// the profile's own, together with the recorded matches.
void weight_special_concepts_qb_summarizer(qb_summarizer_state* st, qb_summarizer* s, qb_summarizer_workspace* w);
// One application: the matches of matcher (may be null) over the lower-cased
// text merged with the recorded matches, each acting on its sentence by its codes.
void apply_special_matcher_qb_summarizer(qb_summarizer_state* st, clmatcher* matcher, qb_summarizer_workspace* w);

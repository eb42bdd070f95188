// Concept patterns over decoded contexts: a concept automaton run over a
// context's flattened form to collect pattern answers, and the report of the
// context's concept annotations.
//
// A run visits configurations (position, state, score, outputs) interned in a
// table, so each combination is expanded once. From (p, q, w): every
// annotation pair starting at p whose concept labels a transition goes past
// its span; the term at p (after those pairs) goes one item on along
// transitions labelled with it or with the automaton's any-term label, which
// never consumes an annotation pair. Scores add weight x 1000; a transition
// whose mark is set appends the term ids it covers to the outputs. A final
// state records a candidate with relevancy w - (p - s) from start s.
#pragma once
#include <stdint.h>

struct answer_part;
struct annotation_state;
struct fsobject;
struct qix;
struct qix_context;
struct qix_context_view;
struct question_record;

// Most output values a configuration keeps.
constexpr uint32_t CONCEPT_OUTPUT_LIMIT = 996;

// Runs fso over c's flattened form from every start position, records its
// matches in part's candidate table (document unit, context offset
// context_number) and merges them into part's answer collection. Returns 0.
// A context without a flattened form reports "Non formatted concept" (code 1)
// and does nothing else; outputs beyond the limit report
// "apply_hquery_pattern_tocc ERROR yy_output too int32_t\n" on standard error
// and keep the first 996.
uint32_t apply_hquery_pattern_tocc(answer_part* part, qix_context* c, int32_t unit, int32_t context_number,
                                   fsobject* fso, question_record* q, qix* index, void* holder);
// Reports to s each annotation of c whose concept q selects (all of them with
// its all-sets switch, else those whose term mark byte is set), with the term
// ids it covers; 1, or 0 after the same warning for an unformatted context.
uint32_t apply_concept_annotations_qix_context(annotation_state* s, qix_context* c, int32_t unit,
                                               int32_t context_number, question_record* q, qix* index);
// The same over a view of the record (its words buffer is used as work);
// 1 when each selected annotation was passed on.
uint32_t apply_concept_annotations_qix_view(annotation_state* s, qix_context_view* v, int32_t unit,
                                            int32_t context_number, question_record* q, qix* index);

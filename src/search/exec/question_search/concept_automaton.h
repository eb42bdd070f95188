// The concept automata a question searches the index with: three bands, an
// index term id, a float weight (its bits) and an integer collect mark, read
// from a question's transformation in one of its three forms. Band 0's
// default label, in the props record, stands for any term ("?"): the index id
// of "?" when the index has that term, else QIX_ANY_TERM, which no term has.
//
// The builders never add to the index alphabet, which every request thread
// shares: a word the index lacks labels its transition 100000000, which
// matches nothing. The automaton goes into the holder's first slot (its
// second is the builders' work slot); messages go to standard error.
#pragma once
#include <stdint.h>

struct fsobject;
struct parsed_transformation;
struct qix_alph;
struct qix_query_context;
struct transformation_holder;

// The any-term label of an index without a "?" term.
constexpr uint32_t QIX_ANY_TERM = 100000002;

// A new empty concept automaton over a (band 0), a float and an integer
// alphabet, with its any-term default label; null after a report.
fsobject* new_concept_automaton_qix(qix_alph* a);
// The automaton's any-term label (band 0 default), 100000000 when none.
uint32_t any_term_label_qix(fsobject* fso);
// Reads the listed form "FSO[NB_STATES=n;(STATE=i,TYPE=t: "term",w:m->j;...]"
// into the holder's concept automaton: states by position, a non-zero type
// set, weight 10000 for a non-zero w, mark 1 for a non-zero m; a transition
// whose term the index lacks is dropped. Returns 0 in every case; a malformed
// text leaves the automaton as far as it was read.
uint32_t build_fso_from_text_qix(transformation_holder* h, qix_alph* a, const char* text,
                                 qix_query_context* context);
// Builds the automaton of a SCRAMBLE pattern's slots of exemplars; 1, or 0
// after "Inconsistent term types: %s %d\n", "No exemplars of term found: %s\n"
// or "No concept found\n" (the automaton then as far as it got).
uint32_t build_fso_from_exemplars_qix(transformation_holder* h, qix_alph* a, const parsed_transformation* p,
                                      qix_query_context* context);
// Builds the automaton of an EXACT pattern table: one path per row from state
// 0 to a state of type 5, each substitution block's alternatives beside the
// word it widens; minimized and pruned. 1, or 0 when memory ran out.
uint32_t build_fso_from_pattern_table_qix(transformation_holder* h, qix_alph* a, const parsed_transformation* p,
                                          qix_query_context* context);

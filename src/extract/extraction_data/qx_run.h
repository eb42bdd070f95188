// The extraction run: one qx_data applied to one text under one qx_context,
// with the caller's qx_work for all scratch, filling a qx_results table. Three
// groups of patterns (token-string classifiers and dictionaries, raw-text
// regular expressions, level automata over a tagging lattice) become match
// records that are filtered once for overlaps and written to the table.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct fsobject;
struct int_array;
struct qx_categorizer_bundle;
struct qx_context;
struct qx_data;
struct qx_results;
struct qx_work;
struct token_list;
struct wtagger_workspace;

// Runs the data over text into results; returns the number of matches (0 with
// the table cleared for a missing text, data without any tokenizer or a text of
// 100,000,000 bytes or more).
uint32_t extract_qx(qx_results* results, const char* text, qx_data* data, qx_context* context, qx_work* work);
// The same, the text first categorized through bundle (may be null) when the
// data has a categorizer: conditional items test its categories.
uint32_t extract_with_categorizer_qx(qx_results* results, const char* text, qx_categorizer_bundle* bundle,
                                     qx_data* data, qx_context* context, qx_work* work);
// Reads standard input line by line, runs extract_qx on each line and writes the
// match dump to out after each. ignored is not used. Returns the lines read.
uint32_t extract_stdin_qx(FILE* out, uint32_t ignored, qx_results* results, qx_data* data, qx_context* context,
                          qx_work* work);
// For each match and each comma-separated item of its info string (infos: the
// NUL-separated strings in match order), adds an arc labelled with the item's id
// in the lattice alphabet from the state where the first token begins to the
// state where the token after the last begins. pairs holds first, last per match.
void add_info_arcs_qx(fsobject* lattice, uint32_t nb_matches, int_array* pairs, const char* infos,
                      int_array* token_starts, token_list* tokens, wtagger_workspace* pools);

// The token stream of a text with its extraction matches marked inline: the
// tokens joined by "/", and before the first token of each match
// "SKIP<span>/<label>_/", where the label is the match's first concept name
// and the span the number of "/"-separated items the match covers (its tokens
// plus two for every marker written inside it).
#pragma once
#include <stdint.h>

struct d_string;
struct qx_results;
struct qx_data;

// out = the marked token stream of text (tokenized with the data's word
// tokenizer, or its sentence tokenizer's) over the matches of results. The
// fourth argument is not used. out stays empty without a tokenizer.
void write_skip_marked_tokens_qx(d_string* out, const char* text, qx_results* results, void* ignored,
                                 qx_data* data);

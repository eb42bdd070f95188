// Word lists of the automaton tokenizer, reached through its tokenizer record:
// the known-token map rebuilt from lines "text[:type[:tag]]".
#pragma once
#include <stdint.h>

struct tokenizer_o;

// For a tokenizer of kind 23987483: the map from text's lines; 1, or 0 when the
// map cannot be made. 0 for another kind or a null argument.
int32_t set_word_list_tokenizer(tokenizer_o* t, const char* text);
// The same from the non-empty lines of the file at path; 1, or 0 with the map
// unchanged: after "<path>: cannot open file" (code 0) or "<path>: no memory to
// add the listed words" (code 2), and without a report for another kind or a
// null argument.
int32_t load_word_list_tokenizer(tokenizer_o* t, const char* path);

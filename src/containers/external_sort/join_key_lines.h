// join_key_lines: joins the consecutive lines of a sorted "key,value" file that
// share a key into one line: the key, then "," and each value in file order.
#pragma once
#include <stdint.h>

// Reads input and writes one "key,value1,value2,...\n" line per run of
// consecutive lines with one key (the key runs to the first comma; lines
// without a comma, and empty lines, are skipped). 0, or -1 after "%s: cannot
// open file\n" (code 0) when input or output cannot be opened.
int32_t join_key_lines(const char* input, const char* output);

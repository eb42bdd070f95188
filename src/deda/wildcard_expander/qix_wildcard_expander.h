// qix_wildcard_expander: the wildcard expander of an index (<prefix>.expo).
#pragma once
#include <stdint.h>
#include <stdio.h>

struct qix_wildcard_expander;

// Releases the expander (owner-keyed).
void free_qix_wildcard_expander(qix_wildcard_expander* expander, int32_t owner);
// The expander stored at path (count 1), or null when the file cannot be read.
qix_wildcard_expander* load_qix_wildcard_expander(const char* path);
// A new expander accepting the words of both a and b, or null.
qix_wildcard_expander* union_qix_wildcard_expander(qix_wildcard_expander* a, qix_wildcard_expander* b);
// Writes the object words and the automaton on an open stream (after the two
// header words its caller writes).
void write_qix_wildcard_expander(FILE* stream, qix_wildcard_expander* expander);

// What the builder's source files share, and the language package operations
// the stemming entries call.
#pragma once
#include <stdint.h>

#include "rules/rule_build/li_builder.h"
#include "extract/language_pkg/language_pkg.h"

struct d_string;
struct d_strings;
struct li_rule_tree;

// Appends the first n bytes of text as one list entry; the new max index or 100000000.
uint32_t append_n_tmp(d_strings* list, const char* text, uint32_t n);
// Releases the language package, its context and workspace held by the builder.
void release_language_objects_li_builder(li_builder* b);
// Releases every child of a tree of made programs and empties it.
void free_children_li_builder_engine(li_rule_tree* programs);


// What the builder's source files share, and the language package operations
// the stemming entries call.
#pragma once
#include <stdint.h>

#include "qbruxo/li_build/li_builder.h"

struct d_string;
struct d_strings;
struct li_rule_tree;

// Appends the first n bytes of text as one list entry; the new max index or 100000000.
uint32_t append_n_tmp(d_strings* list, const char* text, uint32_t n);
// Releases the language package, its context and workspace held by the builder.
void release_language_objects_li_builder(li_builder* b);
// Releases every child of a tree of made programs and empties it.
void free_children_li_builder_engine(li_rule_tree* programs);

// ---- the language package (its own module)

uint32_t expand_term_language_pkg(d_string* out, const char* term, language_pkg_context* context,
                                  language_pkg* package, language_pkg_workspace* workspace);
language_pkg_context* new_language_pkg_context(void);
void free_language_pkg_context(language_pkg_context* context, int32_t owner);
void free_language_pkg(language_pkg* package, int32_t owner);
language_pkg_workspace* new_language_pkg_workspace(language_pkg* package);
void free_language_pkg_workspace(language_pkg_workspace* workspace, language_pkg* package);

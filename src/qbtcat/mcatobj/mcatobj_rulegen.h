// Rule text generators for editing hosts: term lists into rules, and typed
// rule texts normalized.
#pragma once
#include <stdint.h>

#include "qbstd/dstring/d_string.h"

struct language_pkg;
struct language_pkg_workspace;
struct language_pkg_context;
struct thesaurus;

// Turns a list of term lines into a rule expression in out; always 1. Lines that ask
// for expansion are written unexpanded when the package or the thesaurus is none.
int32_t make_rule_term_list(d_string* out, const char* text, language_pkg* package,
                            language_pkg_workspace* workspace, language_pkg_context* context,
                            thesaurus* thes, int32_t default_stemming, int32_t ratio);
// Drops blanks outside quotes and empty quoted operands of a rule expression, or joins
// the lines of a term list with single line feeds; 1 when out is not empty.
int32_t normalize_rule_text(d_string* out, const char* text);
// As make_rule_term_list with resources loaded from their paths and released after;
// 1, or 0 when a path is missing or a resource cannot be loaded.
int32_t make_rule_term_list_from_files(d_string* out, const char* text, const char* package_path,
                                       const char* context_path, const char* thesaurus_path,
                                       int32_t default_stemming, int32_t ratio);

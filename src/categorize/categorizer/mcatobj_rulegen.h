// Rule text generators for editing hosts: term lists into rules, and typed
// rule texts normalized.
#pragma once
#include <stdint.h>

#include "base/dstring/d_string.h"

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
// Writes into out the term list of the rule text, expanded with the language
// package, its context file and the thesaurus loaded from their paths (and
// released after); 1, or 0 when a path is missing or a resource cannot be loaded.
int32_t make_rule_term_list_from_files(d_string* out, const char* text, const char* package_path,
                                       const char* context_path, const char* thesaurus_path,
                                       int32_t default_stemming, int32_t ratio);

struct hash_string;
struct ptr_array;
struct object_pool;
struct unicode_props;

// Rewrites rule into out with each "@"-marked term (or, unless marked_only, each
// term) replaced by an OR of its forms from the package of its language; always 1.
int32_t expand_marked_terms_rule(d_string* out, const char* rule, hash_string* codes, ptr_array* packages,
                                 ptr_array* contexts, ptr_array* workspaces, object_pool* pool,
                                 int32_t marked_only, int32_t nouns_by_default, language_pkg* default_package,
                                 language_pkg_context* default_context, language_pkg_workspace* default_workspace,
                                 const unicode_props* case_table);

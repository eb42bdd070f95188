// Rules-file term expansion through a language package: field terms marked
// with "@" become an OR of the word's forms, anchors become the marker words,
// and field equality terms become whole-value terms between the marker words.
#pragma once
#include <stdint.h>

struct d_string;
struct language_pkg;
struct language_pkg_context;
struct language_pkg_workspace;

// Writes the expanded form of one rules-file line to out (the target date
// chooses the marker words). The context's part-of-speech filter is set by the
// letters after each "@". Returns 1, or 0 when memory runs out.
int32_t expand_terms_rule_line(d_string* out, const char* line, language_pkg* p, language_pkg_context* context,
                               language_pkg_workspace* w, uint32_t date);

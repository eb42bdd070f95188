// Case folding with a rule set's case tables: the ones its first classifier
// carries (the main classifier, else the first listed one), so that texts are
// folded as the classifier folded its terms.
#pragma once
#include <stdint.h>

struct d_string;
struct li;

// Lower-cases text into out (emptied first): through the first classifier's
// case mapping (UTF-8) when it has one, else through its case semantics' letter
// table, else through the built-in lower-case table. Returns out's text; null
// for no out.
const char* lower_case_text_li(d_string* out, const char* text, li* rules);
// 1 when the first character of text is upper case: by the first classifier's
// case mapping, else by its case semantics' letter table, else for A to Z.
// 0 for an empty or missing text.
uint32_t is_upper_case_li(const char* text, li* rules);

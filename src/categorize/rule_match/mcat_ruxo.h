// Carrying a categorization rule over into the ruxo rule language.
//
// The rule compiler writes the translation in the same pass that compiles the
// rule: a PREDICATE_RULE body, one note per construct the ruxo language cannot
// express (each ending in a line feed), and the NO_BREAK operands through which
// NOTIN is imitated.
#pragma once
#include <stdint.h>

struct d_string;
struct d_strings;

// Translates one rule expression (no rule number). output receives
// "PREDICATE_RULE:" prefix "(term):" body (nothing when the rule does not parse),
// message the compiler's message, notes and no_break what the translation collects.
// 1 when the rule parsed and no note was written, else 0.
int32_t convert_rule_to_ruxo_mcatrules(const char* rule, const char* prefix, d_string* output, d_string* message,
                                      d_string* notes, d_strings* no_break);
// Appends to output, after its current text, one line
// "NO_BREAK:NOTIN_NOBREAK:<entry>" per entry of no_break, in list order (a
// null no_break appends nothing), and returns output's text, owned by output.
// output must not be null; a line that does not fit in memory is dropped.
char* make_no_break_rules_mcatrules(d_strings* no_break, d_string* output);

// The two phases of check_run_mode_qix, each reporting its own refusal.
#pragma once
#include <stdint.h>

struct d_strings;

// Checks every argument against the known options and their value forms and
// appends the name of each accepted option to given (--help as -h; -op leaves
// nothing). 1, or 0 after reporting the first fault.
int32_t scan_options_qix(int32_t argc, const char* const* argv, d_strings* given);

// Applies the rules of the run mode named in given. 1 (at once when -h is
// given), or 0 after reporting the first broken rule.
int32_t check_run_mode_rules_qix(const d_strings* given);

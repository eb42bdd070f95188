// The index tool's command line.
//
// The tool hands its arguments to the engine twice. check_run_mode_qix vets
// them before any work: every argument must be a known option or a value that
// belongs to one, each value must have its option's form, and the run mode the
// line names (the first of a fixed order) must get the options it requires and
// no others than it allows. parse_options_qix then turns the same arguments
// into the option set, a string_map from option name as typed (leading "-"
// included) to value text; flags hold "-". The parser checks almost nothing:
// refusing a bad line is the check's work.
//
// argv[0] is the program name; the options start at argv[1]. Nothing past
// argv[argc - 1] is ever read.
#pragma once
#include <stdint.h>

struct d_strings;
struct string_map;

// Adds the options of the index tool's command line argv[1] .. argv[argc - 1]
// (argv[0] is the program's name) to options, from option name as typed
// (leading "-" included) to value text, "-" for a flag (last occurrence wins;
// counted options go on counting across calls), and may set the three
// process-wide settings (flat-site tags, boolean-term separator, the question
// router's inexact flag). 1 when every argument was consumed
// (always for argc < 2); 0 when an option lacks its arguments, a count after
// -multi_prefix or -vsvr is less than 1 or names more arguments than remain, or
// memory ran out. What was stored before that stays.
int32_t parse_options_qix(string_map* options, int32_t argc, const char* const* argv);

// 1 when the line passes the option scan and its run mode's rules, or when -h
// (or --help) is among its options and the scan passed; otherwise reports the
// first fault's "Error:" text with code 0 and returns 0 (also 0 when memory
// ran out).
int32_t check_run_mode_qix(int32_t argc, const char* const* argv);

// Position (from 0) of the first entry of given equal to name, or 100000000.
uint32_t get_option_qix(const d_strings* given, const char* name);

// 1 when given holds every name of required (a null-ended list) and nothing
// but required and allowed names. Otherwise reports, with code 0, the first
// missing required name (in list order) through missing_format, else the first
// given name that is neither (in command-line order) through
// not_allowed_format, and returns 0. Each format has one "%s".
int32_t check_option_lists_qix(const d_strings* given, const char* const* required, const char* const* allowed,
                               const char* missing_format, const char* not_allowed_format);

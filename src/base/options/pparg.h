// Engine-wide options: every command passes its argument vector through the
// option parser before parsing its own options.
//
// Options are whole arguments compared case-sensitively from element 1:
// -pph, -hpup, -puph (help text), -version, -CL (echo the vector), -op,
// -insecure, -fd, -fd2, -no_valgrind (accepted, no action), -log (sets the log
// flag), -compatibility_date N (sets the writers' compatibility date), and the
// deprecated -tracefunc NAME, -tracefunc_list, -traceop NAME, -traceop_list.
// Every other argument is left alone. An option missing its value is reported
// (code 0) and parsing goes on.
//
// The log flag and the compatibility date are process-wide and not locked:
// options are parsed once at the start of a command, before other threads.
#pragma once
#include <stdint.h>

constexpr const char* PPARG_VERSION = "v2.06";
constexpr int32_t PPARG_VERSION_ID = 106;
constexpr const char* LIB_VERSION = "2015.04.03-0500";

// Parses the engine options, removing those it consumed (and their values) from the
// vector: count and entries from element 1 are rewritten in place. Nothing when either
// address is null.
void pparg_internal(int32_t* argc, char*** argv);
// Parses the engine options of the argument vector (argc entries from element
// 1) and acts on them, reporting what it cannot use; the vector is left as it is.
void pparg(int32_t argc, char** argv);
// The version text of the engine library, "2015.04.03-0500": a constant that
// the caller must not change or free. Takes nothing and never fails.
const char* get_lib_version(void);
// Kept for hosts that called a debug hook: this build has none. Ignores a, b and c, passes the
// error (ERR_ERROR) "not a debug build\n" to the installed error handler, and returns 0.
int32_t test_control(int64_t a, int64_t b, int64_t c);
// The log flag: 0 at start, 1 after -log.
int32_t get_log_flag_pparg(void);

// Error reporting: every failure of the engine reaches one process-wide
// handler as (code, text). Codes: 0 error, 1 warning, 2 memory limit, 4 message.
//
// Calling convention of a failing operation: build the message with
// new_printf_d_string, hand it to report_located_error (REPORT_ERROR below does
// both), then return the operation's own failure value (null, 0 or 100000000).
// Argument checks use check_condition (CHECK_CONDITION below) and return the
// failure value when it returns 1.
#pragma once
#include <stdint.h>

#include "base/dstring/d_string.h"

typedef void (*error_handler_fn)(uint32_t code, const char* text);

enum : uint32_t { ERR_ERROR = 0, ERR_WARNING = 1, ERR_MEMORY = 2, ERR_MESSAGE = 4 };

// The current handler; starts as p_catch. Not locked: set before concurrent use.
extern error_handler_fn error_handler;

// Makes handler the process-wide receiver of every report, as
// handler(code, text) with code 0 error, 1 warning, 2 memory limit, 4 message
// and text owned by the reporter (copy it to keep it). A null handler installs
// the default one, which prints and ends the process on codes 0 and 2. Not
// locked: set it before other threads report.
void set_error_handler(error_handler_fn handler);
// Makes a handler that does nothing the process-wide receiver of every report: errors,
// warnings and memory failures are then dropped silently and never end the process.
// restore_default_error_handler or set_error_handler replaces it.
void set_silent_error_handler(void);
// Installs the default handler again: it prints each report to standard error
// and ends the process on codes 0 and 2.
void restore_default_error_handler(void);
// Default handler: prints to standard error; ends the process on codes 0 and 2.
void p_catch(uint32_t code, const char* text);
// Hands the report text with its code (0 error, 1 warning, 2 memory limit, 4
// message) to the installed error handler, trailing line feeds removed (null
// text is handed over as ""). The default handler ends the process on codes 0
// and 2. Returns 1 whenever the handler returns.
int32_t report_error_text(uint32_t code, const char* text);
// Hands (code, message text) to the handler, then frees message; returns 1.
// The path, line and name stay with the caller: the handler never sees them.
int32_t report_located_error(uint32_t code, const char* path, int32_t line, const char* name,
                             d_string* message);
// Reports, as one text, "[path,line,name] error 0.\n" followed directly by message:
// the located form that some readers give their failures. Returns 1.
int32_t report_prefixed_error(uint32_t code, const char* path, int32_t line, const char* name,
                              const char* message);
// Does nothing when condition is not 0. When it is 0, prints four lines to standard error:
// "****", "**** In <path>:<line>, <name>():", "**** ASSERT FAILED: <expression>" and "****",
// then passes message to the installed error handler as an error (ERR_ERROR). path, name,
// expression and message are NUL-ended texts the caller keeps; none may be null. Returns
// nothing.
void report_assert_failure(int32_t condition, const char* message, const char* expression,
                           const char* path, int32_t line, const char* name);
// Checks condition: returns 0 when it is not 0 (nothing reported). When it is 0, passes the
// warning (ERR_WARNING) "Condition failed: <expression>" to the installed error handler and
// returns 1. expression is the text of the checked condition (not null); path and line are
// accepted but not used in the report.
int32_t check_condition(int32_t condition, const char* expression, const char* path, int32_t line);

// Reports a message formatted from (format, values...) with code, located at the
// calling operation; evaluates to 1.
#define REPORT_ERROR(code, ...) \
  report_located_error((code), __FILE__, __LINE__, __func__, new_printf_d_string(__VA_ARGS__))
// report_prefixed_error at the calling line, with the owner's source path given.
#define REPORT_PREFIXED_ERROR(code, path, name, message) \
  report_prefixed_error((code), (path), __LINE__, (name), (message))
// Evaluates to 1 (after a warning) when cond is false, else to 0.
#define CHECK_CONDITION(cond) check_condition((cond) ? 1 : 0, #cond, __FILE__, __LINE__)

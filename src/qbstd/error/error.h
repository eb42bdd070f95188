// Error reporting: every failure of the engine reaches one process-wide
// handler as (code, text). Codes: 0 error, 1 warning, 2 memory limit, 4 message.
#pragma once
#include <stdint.h>

struct d_string;

typedef void (*error_handler_fn)(uint32_t code, const char* text);

enum : uint32_t { ERR_ERROR = 0, ERR_WARNING = 1, ERR_MEMORY = 2, ERR_MESSAGE = 4 };

// The current handler; starts as p_catch. Not locked: set before concurrent use.
extern error_handler_fn error_handler;

// Installs handler.
void set_error_handler(error_handler_fn handler);
// Installs a handler that does nothing.
void set_silent_error_handler(void);
// Installs p_catch again.
void restore_default_error_handler(void);
// Default handler: prints to standard error; ends the process on codes 0 and 2.
void p_catch(uint32_t code, const char* text);
// Hands (code, text) to the handler; returns 1.
int32_t report_error_text(uint32_t code, const char* text);
// Hands (code, message text) to the handler, then frees message; returns 1.
int32_t report_located_error(uint32_t code, const char* path, int32_t line, const char* name,
                             d_string* message);
// When condition is 0, prints the four "****" lines and reports message as an error.
void report_assert_failure(int32_t condition, const char* message, const char* expression,
                           const char* path, int32_t line, const char* name);
// Returns 0 when condition holds; else warns "Condition failed: <expression>" and returns 1.
int32_t check_condition(int32_t condition, const char* expression, const char* path, int32_t line);

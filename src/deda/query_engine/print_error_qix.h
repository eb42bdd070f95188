// The index module's diagnostic output.
#pragma once

// Reports the formatted message to the error handler as an error (code 0).
void print_error_qix(const char* format, ...) __attribute__((format(printf, 1, 2)));

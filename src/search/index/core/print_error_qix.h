// The index module's diagnostic output.
#pragma once

// Prints the formatted message to standard error and flushes it.
void print_error_qix(const char* format, ...) __attribute__((format(printf, 1, 2)));

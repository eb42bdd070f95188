// Index corruption the index code cannot go on from.
#pragma once

// Reports the formatted text as an error (code 0). The default handler ends the process there (exit status 1); when
// a host handler returns, the caller gives its failure value and must have
// left nothing half-written. Returns 1.
int fatal_error_qix(const char* format, ...) __attribute__((format(printf, 1, 2)));

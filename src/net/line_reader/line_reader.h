// Reading one protocol line from a socket without taking bytes beyond it, so
// that the next request or reply line stays in the socket for the next read.
#pragma once
#include <stdint.h>

struct d_string;

// Reads to LF into s (reset first; the LF not stored), waiting at most
// timeout_ms for each arrival (0: without limit). 1 when the LF came; 0 on a
// time-out, an error or the peer's close; -1 when the line grew past cap bytes.
int32_t read_protocol_line_qix(d_string* s, int32_t sock, uint32_t timeout_ms, uint64_t cap);
// Shortens s to len bytes (at most its length) and ends it with a NUL.
void cut_line_qix(d_string* s, uint64_t len);

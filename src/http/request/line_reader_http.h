// The bounded line reader of the HTTP client and its server side: one line of
// a request or response head, read one byte per wait so that nothing past the
// line is consumed, against one deadline for the whole exchange.
#pragma once
#include <stdint.h>

struct d_string;

// Longest head line accepted, and most fields in one head.
constexpr uint32_t HTTP_LINE_CAP = 65536;
constexpr uint32_t HTTP_FIELD_CAP = 1000;

enum : int32_t {
  HTTP_LINE_OK = 1,        // a line ended by LF (trailing CR removed) is in line
  HTTP_LINE_CLOSED = 0,    // the peer closed or the receive failed before the LF
  HTTP_LINE_TIMEOUT = -1,  // the deadline passed before the LF
  HTTP_LINE_TOO_LONG = -2, // more than cap bytes came without an LF
  HTTP_LINE_NO_MEMORY = -3,
};

// Microseconds on a monotonic clock.
uint64_t now_us_http(void);
// The monotonic time seconds from now.
uint64_t deadline_after_http(uint32_t seconds);
// Microseconds left until deadline (0 when past), at most the socket layer's range.
uint32_t remaining_us_http(uint64_t deadline);

// Reads one line into line (emptied first): one of the codes above.
int32_t read_line_http(d_string* line, int32_t sock, uint64_t deadline, uint32_t cap);

// Splits the field line of len bytes in place at its first ":": *name is the
// text before it (blanks and tabs before the colon dropped), *value the text
// after it without the blanks and tabs around it ("Content-Length:12" gives
// "12"). False when the line holds no ":" or the name is empty or holds a NUL byte.
bool split_field_line_http(char* line, uint64_t len, char** name, char** value);
// True for a line that continues the field before it (obsolete folding: it
// starts with a blank or a tab).
inline bool is_folded_line_http(const char* line) { return line[0] == ' ' || line[0] == '\t'; }

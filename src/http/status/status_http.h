// HTTP status codes as text, and the writer of a whole HTTP/1.0 response.
#pragma once
#include <stdint.h>

struct d_string;
struct response_http;

// "404 Not Found" and the like; "Unknown Response Code" for any other code.
const char* get_status_text_http(int32_t code);
// The one-sentence explanation of code; "Unknown Response Code" for any other code.
const char* get_status_explanation_http(int32_t code);
// Writes the status line, the header fields (Content-Length set to the body
// length, replacing an earlier one), the empty line and the body into out;
// returns the byte length of all of it.
int64_t write_status_line_http(response_http* resp, d_string* out);

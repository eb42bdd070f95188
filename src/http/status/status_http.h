// HTTP status codes as text, and the writer of a whole HTTP/1.0 response.
#pragma once
#include <stdint.h>

struct d_string;
struct response_http;

// Returns the status line text of the HTTP status code, such as "200 OK" or "404 Not Found"
// (the codes 100-101, 200-206, 300-307, 400-417 and 500-505), or "Unknown Response Code" for
// any other code and for 306. The text is a constant: never change or free it.
const char* get_status_text_http(int32_t code);
// Returns the one-sentence explanation of the HTTP status code, such as "The request has
// succeeded." for 200 (the codes 100-101, 200-206, 300-307, 400-417 and 500-505), or "Unknown
// Response Code" for any other code. The text is a constant: never change or free it.
const char* get_status_explanation_http(int32_t code);
// Writes the status line, the header fields (Content-Length set to the body
// length, replacing an earlier one), the empty line and the body into out;
// returns the byte length of all of it.
int64_t write_status_line_http(response_http* resp, d_string* out);

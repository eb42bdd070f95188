// Bounded head-line reader.
#include "http/request/line_reader_http.h"

#include <string.h>
#include <time.h>

#include "http/url/http_text.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"

using namespace http_text;

uint64_t now_us_http(void) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

uint64_t deadline_after_http(uint32_t seconds) { return now_us_http() + (uint64_t)seconds * 1000000u; }

uint32_t remaining_us_http(uint64_t deadline) {
  uint64_t now = now_us_http();
  if (now >= deadline) return 0;
  uint64_t left = deadline - now;
  // The all-ones value means "no wait" to the socket layer.
  return left >= SKT_NO_WAIT ? SKT_NO_WAIT - 1 : (uint32_t)left;
}

int32_t read_line_http(d_string* line, int32_t sock, uint64_t deadline, uint32_t cap) {
  empty(line);
  for (;;) {
    uint32_t left = remaining_us_http(deadline);
    if (left == 0) return HTTP_LINE_TIMEOUT;
    char c;
    if (skt_read_bytes_with_timeout(&c, 1, sock, left) != 1)
      return remaining_us_http(deadline) == 0 ? HTTP_LINE_TIMEOUT : HTTP_LINE_CLOSED;
    if (c == '\n') break;
    if (line->len >= cap) return HTTP_LINE_TOO_LONG;
    if (!add(line, &c, 1)) return HTTP_LINE_NO_MEMORY;
  }
  if (line->len && line->buf[line->len - 1] == '\r') {
    line->buf[line->len - 1] = 0;
    set_len_d_string(line, line->len - 1);
  }
  return HTTP_LINE_OK;
}

bool split_field_line_http(char* line, uint64_t len, char** name, char** value) {
  char* colon = (char*)memchr(line, ':', len);
  if (!colon) return false;
  char* name_end = colon;
  while (name_end > line && (name_end[-1] == ' ' || name_end[-1] == '\t')) name_end--;
  // A field name is a token: empty, or holding a NUL byte (which would end it
  // early and leave a name no line can spell), the line is no field.
  if (name_end == line || memchr(line, 0, (size_t)(name_end - line))) return false;
  *name_end = 0;
  char* v = colon + 1;
  char* end = line + len;
  while (v < end && (*v == ' ' || *v == '\t')) v++;
  while (end > v && (end[-1] == ' ' || end[-1] == '\t')) end--;
  *end = 0;
  *name = line;
  *value = v;
  return true;
}

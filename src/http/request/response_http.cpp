// Responses.
#include "http/request/response_http.h"

#include "http/header/header_http.h"
#include "http/url/http_text.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

using namespace http_text;

namespace {
constexpr uint64_t NEW_BODY = 1000;
// clear_response_http compares with one more than this, because a string made with this room has a
// capacity of 1000001; without the extra one, each clear would replace it again.
constexpr uint64_t KEPT_BODY = 1000000;
}  // namespace

response_http* new_response_http(void) {
  response_http* resp = (response_http*)alloc_zeroed_mem(sizeof(response_http));
  if (!resp) return nullptr;
  resp->status = 200;
  resp->header = new_header_http();
  resp->body = new_d_string(NEW_BODY);
  resp->line = new_d_string(256);
  // The struct came zeroed, so a part that could not be made is null when the half-built response
  // is freed.
  if (!resp->header || !resp->body || !resp->line) {
    free_response_http(resp);
    return nullptr;
  }
  return resp;
}

void free_response_http(response_http* resp) {
  if (!resp) return;
  free_header_http(resp->header);
  free_d_string(resp->body);
  free_d_string(resp->line);
  free_mem(resp);
}

void clear_response_http(response_http* resp) {
  // The cookie callback and its user data are not touched and stay in force for the next answer.
  resp->status = 200;
  clear_header_http(resp->header);
  empty(resp->line);
  resp->body_length = 0;
  if (resp->body->capacity > KEPT_BODY + 1) {
    // A huge body is not kept for the next fetch.
    d_string* fresh = new_d_string(KEPT_BODY);
    // The new string is made before the old one goes, so body is never null. Without memory for it
    // the large buffer stays and is emptied below.
    if (fresh) {
      free_d_string(resp->body);
      resp->body = fresh;
      return;
    }
  }
  empty(resp->body);
}

int32_t get_status_response_http(response_http* resp) { return resp->status; }
void set_status_response_http(response_http* resp, int32_t status) { resp->status = status; }
header_http* get_header_response_http(response_http* resp) { return resp->header; }
d_string* get_body_string_response_http(response_http* resp) { return resp->body; }
void set_body_length_response_http(response_http* resp, uint64_t length) { resp->body_length = length; }

uint64_t get_body_length_response_http(response_http* resp) { return resp->body_length; }

const char* get_body_response_http(response_http* resp, uint64_t* length) {
  if (length) *length = resp->body_length;
  return resp->body->buf;
}

void set_cookie_callback_response_http(response_http* resp, cookie_callback_http fn, void* user) {
  // An earlier user pointer is overwritten, not freed; whoever set it must still hold it.
  resp->callback = fn;
  resp->user = user;
}

int32_t has_cookie_callback_response_http(response_http* resp) { return resp->callback ? 1 : 0; }

int32_t call_cookie_callback_response_http(response_http* resp, target_http* target, const char* value) {
  return resp->callback ? resp->callback(target, value, resp->user) : 0;
}

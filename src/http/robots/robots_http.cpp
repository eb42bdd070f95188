// Robots rules: fetching, parsing and the allow check.
#include "http/robots/robots_http.h"

#include <string.h>

#include "http/download/download_http.h"
#include "http/header/header_http.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/url/http_text.h"
#include "http/url/target_http.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

using namespace http_text;

namespace {

// True when the n bytes at p begin with prefix (case ignored).
bool line_starts_ci(const char* p, uint64_t n, const char* prefix) {
  uint64_t k = strlen(prefix);
  // Checked before the loop, which would otherwise read past a line shorter than the prefix.
  if (n < k) return false;
  for (uint64_t i = 0; i < k; i++)
    if (fold(p[i]) != fold(prefix[i])) return false;
  return true;
}

// True when needle (k bytes) occurs in the n bytes at p.
bool contains(const char* p, uint64_t n, const char* needle, uint64_t k) {
  // An empty needle matches nothing. This matters when no agent name is set: otherwise each
  // User-agent line would seem to name us.
  if (k == 0 || k > n) return false;
  for (uint64_t i = 0; i + k <= n; i++)
    if (memcmp(p + i, needle, k) == 0) return true;
  return false;
}

}  // namespace

// The object is a list of refused URL prefixes plus the agent name used to pick rules. Parsing and
// loading append to the list, and the allow check compares against its first count entries.
robots_http* new_robots_http(void) {
  robots_http* r = (robots_http*)alloc_zeroed_mem(sizeof(robots_http));
  if (!r) return nullptr;
  r->prefixes = new_d_strings(256);
  r->agent = new_d_string(100);
  if (!r->prefixes || !r->agent) {
    free_robots_http(r);
    return nullptr;
  }
  return r;
}

void free_robots_http(robots_http* r) {
  if (!r) return;
  if (r->prefixes) free_d_strings(r->prefixes, 0);
  free_d_string(r->agent);
  free_mem(r);
}

void clear_robots_http(robots_http* r) {
  // The agent name goes too, so it must be set again before the next parse if named groups are to
  // match.
  empty(r->agent);
  clear_d_strings(r->prefixes);
  r->count = 0;
}

void set_agent_robots_http(robots_http* r, const char* name) { put(r->agent, name); }

const char* get_agent_robots_http(robots_http* r) { return r->agent->len ? r->agent->buf : nullptr; }

int32_t is_allowed_robots_http(robots_http* r, const char* url_text) {
  if (!url_text) return 1;
  for (uint32_t i = 0; i < r->count; i++) {
    const char* prefix = get_d_strings(nullptr, r->prefixes, i);
    if (strncmp(url_text, prefix, strlen(prefix)) == 0) return 0;
  }
  return 1;
}

// Walks the text line by line and turns each Disallow path that applies into a full prefix with
// host in front. Rules are added to those already held, and the result counts just the new ones.
// The text needs no closing NUL, as n bounds each scan.
uint32_t parse_robots_http(robots_http* r, const char* text, uint64_t n, const char* host) {
  if (!text) return 0;
  const char* h = host ? host : "";
  d_string* prefix = new_d_string(128);
  if (!prefix) return 0;
  uint32_t added = 0;
  bool group = false;
  const char* end = text + n;
  for (const char* line = text; line < end;) {
    const char* stop = line;
    while (stop < end && *stop != '\n' && *stop != '\r') stop++;
    uint64_t len = (uint64_t)(stop - line);
    if (line_starts_ci(line, len, "USER-AGENT:")) {
      // group carries over to the following lines: Disallow counts only while the latest
      // User-agent line held a star or the agent name.
      group = memchr(line, '*', len) != nullptr || contains(line, len, r->agent->buf, r->agent->len);
    } else if (group && line_starts_ci(line, len, "DISALLOW:")) {
      const char* p = line + 9;
      while (p < stop && *p != '/') p++;
      const char* q = p;
      while (q < stop && *q != ' ' && *q != '\t') q++;
      // Count moves up only after each step has worked, so a failed allocation never leaves a
      // counted entry without its text.
      if (q > p && put(prefix, "http://", 7) && add(prefix, h, strlen(h)) && add(prefix, p, (uint64_t)(q - p)) &&
          r->count < UINT32_MAX - 1 && set_d_strings(r->prefixes, r->count, prefix->buf)) {
        r->count++;
        added++;
      }
    }
    // CR LF, a lone CR and LF each end one line.
    if (stop < end && *stop == '\r' && stop + 1 < end && stop[1] == '\n') stop++;
    line = stop + 1;
  }
  free_d_string(prefix);
  return added;
}

void load_robots_http(robots_http* r, target_http* target) {
  if (!r || !target) return;
  target_http* copy = new_target_http();
  request_http* req = new_request_http();
  response_http* resp = new_response_http();
  d_string* url = new_d_string(128);
  d_string* location = new_d_string(128);
  if (copy && req && resp && url && location) {
    // The path is changed on a copy, so the caller's target keeps its own.
    copy_target_http(copy, target);
    set_path_target_http(copy, "/robots.txt");
    if (write_url_target_http(url, copy) && set_url_request_http(req, url->buf)) {
      set_method_request_http(req, HTTP_GET);
      // A redirect is followed, five at most, to any http site; the rules are
      // kept for the site first asked.
      int32_t status = execute_request_http(req, resp);
      for (int32_t hop = 0; hop < 5 && resp->status >= 300 && resp->status <= 399; hop++) {
        if (!get_field_header_http(resp->header, "Location", location) || !location->len) break;
        // Location may be relative, so it is resolved against the URL just fetched, which changes
        // with each hop.
        resolve_link_url_http(url, get_url_request_http(req), location->buf);
        if (strncmp(url->buf, "http://", 7) != 0) break;
        // Drops the redirect's fields, because a field count of 0 is how a missing answer is
        // recognised below.
        clear_response_http(resp);
        if (!set_url_request_http(req, url->buf)) break;
        set_method_request_http(req, HTTP_GET);
        status = execute_request_http(req, resp);
      }
      const char* host = get_host_target_http(target);
      // Both the fetch result and the response's own status must be 2xx before the body is taken
      // as rules.
      if (status >= 200 && status <= 299 && resp->status >= 200 && resp->status <= 299) {
        parse_robots_http(r, resp->body->buf, resp->body_length, host);
      } else if (resp->header->count == 0 || resp->status >= 500) {
        // No answer, or a server error: the file is there for all anyone
        // knows, and until it can be read the whole site is refused. (A 3xx
        // or 4xx answer says there is none: nothing is refused.)
        if (put(url, "http://", 7) && add(url, host, strlen(host)) && add(url, "/", 1) && r->count < UINT32_MAX - 1 &&
            set_d_strings(r->prefixes, r->count, url->buf))
          r->count++;
      }
    }
  }
  free_d_string(location);
  free_d_string(url);
  free_response_http(resp);
  free_request_http(req);
  free_target_http(copy);
}

void load_robots_from_url_http(robots_http* r, const char* url_text) {
  target_http* t = new_target_http();
  // A null text is handled as an empty one; if no target can be made from it, the rules stay as
  // they are.
  if (t && set_target_from_url_http(t, url_text ? url_text : "")) load_robots_http(r, t);
  free_target_http(t);
}

robots_http* new_robots_from_target_http(target_http* target, const char* agent) {
  robots_http* r = new_robots_http();
  if (!r) return nullptr;
  set_agent_robots_http(r, agent);
  load_robots_http(r, target);
  // Null thus stands for "nothing is refused" as well as for no memory, and a caller cannot tell
  // the two apart.
  if (r->count == 0) {
    free_robots_http(r);
    return nullptr;
  }
  return r;
}

robots_http* new_robots_from_url_http(const char* url_text, const char* agent) {
  target_http* t = new_target_http();
  robots_http* r = nullptr;
  // The target serves only for the load and is freed here whether or not rules came back.
  if (t && set_target_from_url_http(t, url_text ? url_text : "")) r = new_robots_from_target_http(t, agent);
  free_target_http(t);
  return r;
}

#include "qbcrawl/stores/robots_rules.h"

#include <string.h>

#include "qbdt/pool/scratch_pool.h"
#include "qbhttp/url/http_text.h"
#include "qbhttp/url/url_http.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/dstrings/d_strings.h"

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// When the line [p, end) holds the field name (any case), blanks or tabs, a
// colon and blanks or tabs, the start of its value; else null.
const char* field_value(const char* p, const char* end, const char* name) {
  const uint64_t n = strlen(name);
  if ((uint64_t)(end - p) < n) return nullptr;
  for (uint64_t i = 0; i < n; i++)
    if (http_text::fold(p[i]) != name[i]) return nullptr;
  p += n;
  while (p < end && is_blank(*p)) p++;
  if (p == end || *p != ':') return nullptr;
  p++;
  while (p < end && is_blank(*p)) p++;
  return p;
}

// A line that neither ends nor breaks a run of User-agent lines: blank or a comment.
bool is_quiet_line(const char* p, const char* end) {
  while (p < end && (is_blank(*p) || *p == '\r')) p++;
  return p == end || *p == '#';
}

inline bool ends_agent(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

uint64_t parse_robots(d_strings* rules, const char* text, url_http* base, const char* agent, scratch_pool* pool) {
  if (!rules) return 0;
  clear_d_strings(rules);
  if (!text || !base) return 0;
  if (!agent) agent = "";
  const uint64_t agent_length = strlen(agent);
  d_string* value = http_text::take_text(pool);
  d_string* absolute = value ? http_text::take_text(pool) : nullptr;
  if (!absolute) {
    http_text::give_text(pool, value);
    return 0;
  }
  uint64_t count = 0;
  bool in_section = false, agents_open = false, short_of_memory = false;
  for (const char* line = text; *line;) {
    const char* end = line;
    while (*end && *end != '\n') end++;
    if (const char* v = field_value(line, end, "user-agent")) {
      // A User-agent line after the rules of a group starts a new group.
      if (in_section && !agents_open) in_section = false;
      agents_open = true;
      bool skipped = false;
      if (http_text::starts_ci(v, agent) && (uint64_t)(end - v) >= agent_length) {
        if (*v == '*') {
          v++;
        } else {  // the agent's own group replaces what the "*" group gave
          clear_d_strings(rules);
          count = 0;
          v += agent_length;
        }
        skipped = true;
      } else if (*v == '*' && count == 0) {
        v++;
        skipped = true;
      }
      if (skipped && (v == end || ends_agent(*v))) in_section = true;
    } else if (const char* v = field_value(line, end, "disallow")) {
      agents_open = false;
      if (in_section) {
        const char* stop = v;
        while (stop < end && !ends_agent(*stop)) stop++;
        const uint32_t before = rules->count;
        if (!http_text::put(value, v, (uint64_t)(stop - v))) short_of_memory = true;
        resolve_link_url_http(absolute, base, value->buf);
        append_d_strings(rules, absolute->buf);
        if (rules->count != before + 1 || absolute->len == 0) short_of_memory = true;
        count++;
      }
    } else if (!is_quiet_line(line, end)) {
      agents_open = false;
    }
    line = *end ? end + 1 : end;
  }
  http_text::give_text(pool, absolute);
  http_text::give_text(pool, value);
  // Part of a rule list would let pages through that the site refuses: all or nothing.
  if (short_of_memory) {
    clear_d_strings(rules);
    return 0;
  }
  return count;
}

#include "crawler/stores/robots_rules.h"

#include <string.h>

#include "crawler/links/url_component.h"
#include "crawler/normalize/idna.h"
#include "containers/pool/scratch_pool.h"
#include "http/url/http_text.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// When the line [p, end) holds the field name (any case), blanks, a colon and
// blanks: the start of its value; else null.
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

// The product token of an agent text: up to its first "/", blank or tab.
uint64_t token_length(const char* p, const char* end) {
  const char* q = p;
  while (q < end && *q != '/' && !is_blank(*q)) q++;
  return (uint64_t)(q - p);
}

bool same_token(const char* a, uint64_t n, const char* b, uint64_t m) {
  if (n != m || n == 0) return false;
  for (uint64_t i = 0; i < n; i++)
    if (http_text::fold(a[i]) != http_text::fold(b[i])) return false;
  return true;
}

enum class line_kind { agent, allow, disallow };

// One pass over the text: calls visit(kind, value, end, starts_group) for
// every User-agent, Allow and Disallow line, its value trimmed and without
// its comment; starts_group is set for a User-agent line that opens a group.
template <class Visit>
void walk(const char* text, Visit visit) {
  bool after_rule = true;  // the first User-agent line opens a group
  for (const char* line = text; *line;) {
    const char* end = line;
    while (*end && *end != '\n' && *end != '\r') end++;
    const char* next = *end == '\r' && end[1] == '\n' ? end + 2 : *end ? end + 1 : end;
    const char* hash = (const char*)memchr(line, '#', (size_t)(end - line));
    if (hash) end = hash;
    const char* p = line;
    while (p < end && is_blank(*p)) p++;
    while (end > p && is_blank(end[-1])) end--;
    if (const char* v = field_value(p, end, "user-agent")) {
      visit(line_kind::agent, v, end, after_rule);
      after_rule = false;
    } else if ((v = field_value(p, end, "disallow"))) {
      visit(line_kind::disallow, v, end, false);
      after_rule = true;
    } else if ((v = field_value(p, end, "allow"))) {
      visit(line_kind::allow, v, end, false);
      after_rule = true;
    }
    line = next;
  }
}

// Appends "+" or "-" and the normalized pattern of the value [v, end) to
// rules; false when memory ran short.
bool add_rule(d_strings* rules, bool allow, const char* v, const char* end, d_string* raw, d_string* escaped) {
  // A path holds no blank: what follows one is not part of the rule.
  const char* stop = v;
  while (stop < end && !is_blank(*stop)) stop++;
  http_text::empty(raw);
  if (*v != '/' && *v != '*' && !http_text::add(raw, "/", 1)) return false;
  if (!http_text::add(raw, v, (uint64_t)(stop - v))) return false;
  if (!http_text::put(escaped, allow ? "+" : "-", 1)) return false;
  // The path part as URL paths are escaped, "//" as "/" in the URLs the rule
  // will meet; the query part as parameter names and values are, its "&",
  // "=", "*" and "$" kept.
  char* query = strchr(raw->buf, '?');
  if (query) *query = 0;
  escape_url_component(escaped, raw->buf, URL_COMPONENT_PATH);
  uint64_t w = 1;
  for (uint64_t i = 1; i < escaped->len; i++)
    if (!(escaped->buf[i] == '/' && w > 1 && escaped->buf[w - 1] == '/')) escaped->buf[w++] = escaped->buf[i];
  escaped->buf[w] = 0;
  set_len_d_string(escaped, w);
  if (query) {
    append_char_d_string(escaped, '?');
    for (char* q = query + 1; *q;) {
      const size_t n = strcspn(q, "&=*$");
      const char kept = q[n];
      q[n] = 0;
      escape_url_component(escaped, q, URL_COMPONENT_QUERY_PARAM_VALUE);
      if (!kept) break;
      append_char_d_string(escaped, kept);
      q += n + 1;
    }
  }
  const uint32_t before = rules->count;
  append_d_strings(rules, escaped->buf);
  return rules->count == before + 1;
}

}  // namespace

uint64_t parse_robots(d_strings* rules, const char* text, url_http* base, const char* agent, scratch_pool* pool) {
  (void)base;
  if (!rules) return 0;
  clear_d_strings(rules);
  if (!text) return 0;
  if (!agent) agent = "";
  while (is_blank(*agent)) agent++;
  const uint64_t failed = failed_allocations_mem();
  const uint64_t token = token_length(agent, agent + strlen(agent));
  // First pass: does a group name the crawler? Then such groups rule, else "*".
  bool named = false;
  walk(text, [&](line_kind kind, const char* v, const char* end, bool) {
    if (kind == line_kind::agent && same_token(v, token_length(v, end), agent, token)) named = true;
  });
  d_string* raw = http_text::take_text(pool);
  d_string* escaped = raw ? http_text::take_text(pool) : nullptr;
  if (!escaped) {
    http_text::give_text(pool, raw);
    return 0;
  }
  bool in_group = false, ok = true;
  uint64_t count = 0;
  walk(text, [&](line_kind kind, const char* v, const char* end, bool starts_group) {
    if (kind == line_kind::agent) {
      const uint64_t n = token_length(v, end);
      const bool ours = named ? same_token(v, n, agent, token) : (n == 1 && *v == '*');
      in_group = ours || (!starts_group && in_group);
      return;
    }
    // An empty value is no rule: "Disallow:" allows everything.
    if (!in_group || v == end || !ok) return;
    ok = add_rule(rules, kind == line_kind::allow, v, end, raw, escaped);
    count++;
  });
  http_text::give_text(pool, escaped);
  http_text::give_text(pool, raw);
  // Part of a rule list would let pages through that the site refuses: all or nothing.
  if (!ok || failed_allocations_mem() != failed) {
    clear_d_strings(rules);
    return 0;
  }
  return count;
}

int32_t robots_pattern_matches(const char* pattern, uint64_t n, const char* path, uint64_t m) {
  // The path positions the pattern so far can end at, in increasing order:
  // each byte keeps the positions followed by it, a "*" opens every position
  // from the first on. One step per pattern byte, no backtracking.
  uint32_t small[257];
  uint32_t* pos = m < 256 ? small : (uint32_t*)alloc_mem((m + 1) * sizeof(uint32_t));
  if (!pos || m >= UINT32_MAX) return -1;
  uint64_t count = 1;
  pos[0] = 0;
  int32_t result = 1;
  for (uint64_t k = 0; k < n && result; k++) {
    const char c = pattern[k];
    if (c == '$' && k + 1 == n) {
      result = pos[count - 1] == m ? 1 : 0;
    } else if (c == '*') {
      count = m - pos[0] + 1;
      for (uint64_t i = 1; i < count; i++) pos[i] = pos[i - 1] + 1;
    } else {
      uint64_t kept = 0;
      for (uint64_t i = 0; i < count; i++)
        if (pos[i] < m && path[pos[i]] == c) pos[kept++] = pos[i] + 1;
      count = kept;
      if (count == 0) result = 0;
    }
  }
  if (pos != small) free_mem(pos);
  return result;
}

void weigh_robots_rule(const char* rule, uint64_t n, const char* path, uint64_t m, int64_t* best, int32_t* allowed) {
  if (n == 0 || (rule[0] != '+' && rule[0] != '-')) return;
  const int64_t length = (int64_t)n - 1;
  const bool allow = rule[0] == '+';
  if (length < *best || (length == *best && (*allowed || !allow))) return;
  // A rule that cannot be weighed for want of memory errs towards not fetching.
  const int32_t matches = robots_pattern_matches(rule + 1, n - 1, path, m);
  if (matches == 0 || (matches < 0 && allow)) return;
  *best = length;
  *allowed = allow ? 1 : 0;
}

// robots_http: the URL prefixes one site's "/robots.txt" forbids to one user
// agent, and the check a crawler makes before each fetch. The file is
// fetched over plain HTTP; prefixes are "http://" + host + path whatever the
// site's scheme and port were. Loading adds to what the record holds.
//
// One holder at a time, no lock.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct target_http;

struct robots_http {
  uint32_t count;        // disallowed prefixes
  d_strings* prefixes;
  d_string* agent;       // may be empty
};
static_assert(sizeof(robots_http) == 24);
static_assert(offsetof(robots_http, count) == 0);
static_assert(offsetof(robots_http, prefixes) == 8);
static_assert(offsetof(robots_http, agent) == 16);

// A new robots record with no agent name and no forbidden prefix (so every URL
// is allowed), to be filled by the load operations; free it with
// free_robots_http. Null when no memory.
robots_http* new_robots_http(void);
// Frees the robots record r with its list of forbidden URL prefixes and its user-agent name;
// texts read from it must not be used afterwards. Nothing for a null r. Returns nothing.
void free_robots_http(robots_http* r);
// Returns robots record r to its new state: the agent name emptied and every
// forbidden prefix dropped (count 0), memory kept. r must not be null.
void clear_robots_http(robots_http* r);
// Sets the user-agent name whose "User-agent:" groups the next load of r
// takes (groups naming "*" are always taken; a group is taken when its line
// contains the name, case kept) to a copy of name; null or "" empties it, and
// then only "*" groups count. Prefixes already loaded stay. r must not be null.
void set_agent_robots_http(robots_http* r, const char* name);
// The user-agent name r loads rules for, owned by r until it is changed or
// freed; null when it is empty (the default). r must not be null.
const char* get_agent_robots_http(robots_http* r);
// Checks the URL text against the robots rules loaded into r: returns 0 (forbidden) when
// url_text begins with one of the stored forbidden prefixes ("http://" + host + path, bytes
// compared with case kept), else 1 (allowed); 1 also for a null url_text or a record with no
// prefix. r must not be null.
int32_t is_allowed_robots_http(robots_http* r, const char* url_text);

// Fetches "/robots.txt" of the target's site (following five redirects at
// most) and adds its rules; a 3xx or 4xx answer adds nothing, and no answer or
// a 5xx adds "http://" host "/", which refuses the whole site.
void load_robots_http(robots_http* r, target_http* target);
// Fetches "/robots.txt" of the site of the URL text (following five
// redirects at most) and adds to r the rules for r's agent name as
// "http://" host path prefixes; a 3xx or 4xx answer adds nothing, and no
// answer or a 5xx adds "http://" host "/", which refuses the whole site.
// Nothing for a null r or a URL text that names a scheme other than http,
// https and ftp.
void load_robots_from_url_http(robots_http* r, const char* url_text);
// A new robots record for the agent name (null: none) holding the prefixes
// forbidden by "/robots.txt" of the target's site, fetched as for
// load_robots_http; the whole site is refused when the site gives no answer or
// a 5xx. Freed with free_robots_http. Null when no prefix was collected (no
// rule for the agent, a 3xx or 4xx answer) or when no memory.
robots_http* new_robots_from_target_http(target_http* target, const char* agent);
// A new robots record for the agent name (null: none) holding the prefixes
// forbidden by "/robots.txt" of the site of the URL text, fetched as for
// load_robots_http; the whole site is refused when the site gives no answer or
// a 5xx. Freed with free_robots_http. Null when no prefix was collected (no
// rule for the agent, a 3xx or 4xx answer), when the URL text names a scheme
// other than http, https and ftp, or when no memory.
robots_http* new_robots_from_url_http(const char* url_text, const char* agent);

// Adds the rules of a robots.txt text of n bytes for host: lines split at LF,
// CR LF or CR; "User-agent:" lines (at the line start, case ignored) open a
// group that applies when they hold "*" or the agent name (case kept);
// "Disallow:" lines of such a group add "http://" host and the value from its
// first "/" up to a blank. Other lines are ignored. The prefixes added.
uint32_t parse_robots_http(robots_http* r, const char* text, uint64_t n, const char* host);

// parse_robots: the crawler's reading of a robots.txt text into the URL
// prefixes it must not fetch.
//
// Lines end at LF. A group is one or more "User-agent" lines in a row (blank
// lines and comments between them allowed) followed by its other lines. Field
// names are matched without regard to case, with any blanks or tabs before and
// after the colon. The first group for every agent ("*") gives the rules until
// a group naming the agent is met, whose rules replace them; a "*" group after
// rules were collected is ignored. Only "Disallow" lines make rules: each value
// (up to the first blank, tab or CR) is resolved against the base URL into an
// absolute prefix; an empty value stores the base itself. "Allow" and every
// other line are skipped, so the crawler only ever errs towards not fetching.
#pragma once
#include <stdint.h>

struct d_strings;
struct scratch_pool;
struct url_http;

// Empties rules and fills it from the NUL-terminated text for agent (null: "");
// pool (may be null) lends the work strings. The number of rules; 0 with the
// list empty when memory ran short.
uint64_t parse_robots(d_strings* rules, const char* text, url_http* base, const char* agent, scratch_pool* pool);

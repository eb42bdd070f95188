// parse_robots: the crawler's reading of a robots.txt text into the rules it
// must obey, and the matching of a URL path against them, as RFC 9309 has it.
//
// Lines end at LF, CR LF or CR; "#" starts a comment; field names are matched
// without regard to case, with blanks or tabs around the colon. A group is one
// or more "User-agent" lines (others between them are passed over) followed
// by its rules; a User-agent line after a rule starts the next group. The
// groups whose user agent is the crawler's product token (the agent text up
// to its first "/" or blank, compared without regard to case) give the rules,
// all of them together; when there is none, the "*" groups do. "Allow" and
// "Disallow" lines make rules; an empty value makes none (it allows
// everything). Other lines (Sitemap, Crawl-delay, ...) neither make rules nor
// end a group.
//
// A rule is kept as "-" (disallow) or "+" (allow) followed by its path
// pattern, "/" put in front when it has none, escaped as the crawler's
// normalizer escapes URL paths (escaped unreserved bytes decoded, "//" made
// "/"), so that "/%61/" and "/a/" are one pattern and match the normalized
// URLs. In a pattern "*" stands for any bytes and a final "$" for the end.
// A path (with its query) is disallowed when the longest pattern that matches
// its start is a disallow rule; an allow rule wins a tie; no match allows.
#pragma once
#include <stdint.h>

struct d_strings;
struct scratch_pool;
struct url_http;

// Empties rules and fills it from the NUL-terminated text for agent (null:
// ""); base is not read (the rules are paths of the site robots.txt came
// from); pool (may be null) lends the work strings. The number of rules; 0
// with the list empty when memory ran short.
uint64_t parse_robots(d_strings* rules, const char* text, url_http* base, const char* agent, scratch_pool* pool);

// 1 when the pattern of n bytes ("*" any bytes, a final "$" the end) matches
// the start of the path of m bytes, 0 when not, -1 when memory ran short.
// Time in proportion to n times m, whatever the stars.
int32_t robots_pattern_matches(const char* pattern, uint64_t n, const char* path, uint64_t m);

// Weighs one stored rule (its "-" or "+" and pattern, n bytes) against path:
// a rule that matches and is longer than *best, or as long and an allow rule
// where *best is a disallow, becomes the verdict (*best its length, *allowed
// its kind). Rules of another form are passed over.
void weigh_robots_rule(const char* rule, uint64_t n, const char* path, uint64_t m, int64_t* best, int32_t* allowed);

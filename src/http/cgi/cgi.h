// CGI parameters: reading the name=value pairs of a query (joined by "&" or
// ";", "+" for a blank, "%XX" escapes) into a dictionary, and escaping a
// parameter for a query.
//
// A pair whose name is empty once decoded ("=v", "%00=v") names nothing a
// lookup could ask for: it is dropped and not counted.
#pragma once
#include <stdint.h>

struct d_string;
struct hash_string;
struct string_map;

// Reads QUERY_STRING into dict (a hash_string with string values): the part after
// its first "?", or the whole value when it has none. The number of pairs, 0 when
// the variable is unset or empty.
int32_t parse_query_string_cgi(hash_string* dict);
// Reads the query of a URL text (after its first "?") into map; the number of
// pairs, duplicates included; 0 when the text has no "?".
int32_t parse_query_text_cgi(const char* text, string_map* map);
// Empties out and writes every byte of cgi as "%XX" (upper-case hex); returns
// out's buffer. A null text warns "Condition failed: cgi != NULL".
const char* cgi_escape_param(d_string* out, const char* cgi);
// Appends the "%XX" form of the n bytes at p to out; false when no memory.
bool append_escaped_cgi(d_string* out, const char* p, uint64_t n);

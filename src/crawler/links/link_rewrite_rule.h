// link_rewrite_rule: one step of the link generator. Its source gives value
// tuples from the page (a component of the page URL, matches of an expression
// in the page URL or the page text, or a literal); its destination writes one
// tuple into a copy of a URL (a component, the groups of an expression, or a
// whole template). A list of rules is one generator entry's recipe.
//
// Source values by component (URL_COMPONENT_*, url_component.h):
//   SCHEME: "http", "https", "ftp", "ftps", "mailto" or "about" (no value for
//   another scheme); USERNAME, PASSWORD, HOST, PATH, FRAGMENT: the text;
//   PORT: the port in decimal; FILENAME: the text after the path's last "/"
//   (no value when empty); QUERY: the parameters joined by "&";
//   QUERY-PARAM: the value of the first parameter named by the source text
//   (no value when absent); URL-REGEX, DOC-REGEX: one tuple per match in the
//   page URL or in the page's "body" field (else "raw", else ""), the whole
//   match when the expression has no group, else groups 1 to the highest set;
//   STRING: the source text. Any other component gives no tuple. Expression
//   sources keep at most LINK_REWRITE_MAX_TUPLES tuples but count them all.
//
// Stored form, little-endian: u64 rule count, then per rule u32 source
// component, the source text as a d_string record, u64 min_match, u64
// max_match, u32 destination component, the destination text as a d_string
// record (its text and NUL).
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "crawler/links/url_component.h"

struct d_string;
struct d_strings;
struct int_array;
struct nvdoc;
struct ptr_array;
struct regex;
struct url_http;

struct link_rewrite_rule {
  d_string* source_text;
  uint32_t source_component;
  uint64_t min_match;  // fewer tuples end the entry; 1 in a new rule
  uint64_t max_match;  // when not 0, more tuples end the entry; 0 in a new rule
  d_string* destination_text;
  uint32_t destination_component;
};

struct link_rewrite_rule_list {
  ptr_array* rules;  // owned link_rewrite_rule
  uint64_t count;
};

// The value tuples of one source: tuple t holds size[t] values of values from first[t].
struct match_tuples {
  uint64_t count;   // tuples found
  uint64_t stored;  // tuples kept: at most LINK_REWRITE_MAX_TUPLES
  int_array* first;
  int_array* size;
  d_strings* values;
};

constexpr uint64_t LINK_REWRITE_MAX_TUPLES = 10000;

// ---- rules

// New rule: components 0, empty texts, min_match 1, max_match 0; null when memory is short.
link_rewrite_rule* new_link_rewrite_rule(void);
// Nothing for null.
void free_link_rewrite_rule(link_rewrite_rule* rule);
// New rule equal to rule; null when memory is short.
link_rewrite_rule* clone_link_rewrite_rule(link_rewrite_rule* rule);
// 1, or 0 when memory is short (the texts then as far as they got).
int32_t set_source_link_rewrite_rule(link_rewrite_rule* rule, uint32_t component, const char* text, uint64_t min_match,
                                     uint64_t max_match);
int32_t set_destination_link_rewrite_rule(link_rewrite_rule* rule, uint32_t component, const char* text);

// ---- lists

// A new empty list of link rewrite rules (count 0), filled with
// add_rule_link_rewrite_rule_list and freed with free_link_rewrite_rule_list.
// Null when no memory.
link_rewrite_rule_list* new_link_rewrite_rule_list(void);
// Frees every rewrite rule of list (their texts included) and sets its count
// to 0; the list itself stays, ready for new rules. Texts read from the rules
// become invalid. list must not be null.
void clear_link_rewrite_rule_list(link_rewrite_rule_list* list);
// A new rewrite-rule list holding copies of every rule of list (texts
// included), independent of it; freed with free_link_rewrite_rule_list. Null
// when memory is short (nothing is left allocated).
link_rewrite_rule_list* clone_link_rewrite_rule_list(link_rewrite_rule_list* list);
// Frees list with every rewrite rule in it, its rule array and its record.
// Texts read from the rules become invalid. Nothing for null.
void free_link_rewrite_rule_list(link_rewrite_rule_list* list);
// How many rewrite rules list holds; rule indexes run from 0 to this count -
// 1. list must not be null.
uint64_t get_count_link_rewrite_rule_list(link_rewrite_rule_list* list);
// Returns the destination component of rule index (from 0) of list, the part of the new URL the
// rule writes its value tuple into: 0 none, 1 scheme, 2 user name, 3 password, 4 host, 5 port,
// 6 path, 7 file name, 8 query, 9 query parameter, 10 parameter name, 11 parameter value, 12
// fragment, 13 URL expression, 14 document expression, 15 literal text. index is not checked:
// it must be less than get_count_link_rewrite_rule_list's answer, and a larger one ends the
// process. list must not be null.
uint32_t get_destination_component_link_rewrite_rule_list(link_rewrite_rule_list* list, uint64_t index);
// Returns the destination text of rule index (from 0) of list: the expression or template its
// value tuple is written through. The list owns the text; it stays valid until the list is
// freed. index is not checked: it must be less than get_count_link_rewrite_rule_list's answer,
// and a larger one ends the process. list must not be null.
const char* get_destination_text_link_rewrite_rule_list(link_rewrite_rule_list* list, uint64_t index);
// Returns the source component of rule index (from 0) of list, the part of the URL or document
// the rule takes its value tuples from: 0 none, 1 scheme, 2 user name, 3 password, 4 host, 5
// port, 6 path, 7 file name, 8 query, 9 query parameter, 10 parameter name, 11 parameter value,
// 12 fragment, 13 URL expression, 14 document expression, 15 literal text. index is not
// checked: it must be less than get_count_link_rewrite_rule_list's answer, and a larger one
// ends the process. list must not be null.
uint32_t get_source_component_link_rewrite_rule_list(link_rewrite_rule_list* list, uint64_t index);
// Returns the source text of rule index (from 0) of list: the parameter name, expression or
// literal its values come from. The list owns the text; it stays valid until the list is freed.
// index is not checked: it must be less than get_count_link_rewrite_rule_list's answer, and a
// larger one ends the process. list must not be null.
const char* get_source_text_link_rewrite_rule_list(link_rewrite_rule_list* list, uint64_t index);
// Appends a rule with min_match 1 and max_match 0; 1, or 0 when memory is short.
int32_t add_rule_link_rewrite_rule_list(link_rewrite_rule_list* list, uint32_t source_component, const char* source_text,
                                        uint32_t destination_component, const char* destination_text);
// Appends a copy of rule; 1, or 0 when memory is short.
int32_t append_link_rewrite_rule_list(link_rewrite_rule_list* list, link_rewrite_rule* rule);
// to's rules are freed and replaced by copies of from's; 1, or 0 when memory is
// short (to then holds the copies made so far).
int32_t copy_link_rewrite_rule_list(link_rewrite_rule_list* from, link_rewrite_rule_list* to);

// Writes the stored form; 1, or 0 on a write error.
int32_t write_link_rewrite_rule_list(FILE* f, link_rewrite_rule_list* list);
// New list from the stored form; null after "Incorrect file type" when it is
// cut off or counts more rules than the stream can hold.
link_rewrite_rule_list* read_link_rewrite_rule_list(FILE* f);

// ---- generation steps

// New empty tuple set; null when memory is short.
match_tuples* new_match_tuples(void);
void free_match_tuples(match_tuples* tuples);
// Replaces tuples with the source values of rule for the page (url, and doc
// for DOC-REGEX); re is a work object the expressions are compiled into.
// Returns the number of tuples found.
uint64_t source_values_link_rewrite_rule(match_tuples* tuples, link_rewrite_rule* rule, url_http* url, nvdoc* doc,
                                         regex* re);
// Writes tuple t into url by the rule's destination. For URL-REGEX the
// destination expression must be compiled in re (reset_match_regex). 1 when
// applied; 0 for a tuple without value, a destination that is never applied
// (DOC-REGEX, STRING, 0 and unknown codes) or an expression that does not
// compile, match or hold a group. work is a work string.
int32_t apply_values_link_rewrite_rule(url_http* url, link_rewrite_rule* rule, match_tuples* tuples, uint64_t t,
                                       regex* re, d_string* work);

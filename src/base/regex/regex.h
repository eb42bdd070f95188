// regex: a compiled Perl-compatible pattern (PCRE2, 8-bit, no UTF, no JIT)
// with everything a caller needs around it: the last subject and match, its
// groups, an error text, and work strings and a string list that receive
// results. Compile once, then match, step, extract groups, split and replace
// without managing buffers.
//
// A pattern that does not compile leaves an error text
//   Error "<message>" at offset <n> in pattern "<pattern>".
// and no compiled pattern; every match, split and replacement then gives 0 or
// an empty output. Nothing is sent to the error handler.
//
// After an empty match, the loops (match-all, split, the replacements and
// next_match_regex) search again one byte further, so they always advance.
//
// One thread uses one object at a time. The pool has no lock.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct d_string;
struct d_strings;
struct ptr_array;

struct regex {
  void* code;                 // pcre2_code_8*, null when none compiled
  d_string* error;            // empty after a successful compile
  int32_t ovector_capacity;   // entries of ovector; only grows
  int32_t ovector_used;       // 3 x (capture count + 1)
  int32_t* ovector;           // group g: [2g] start, [2g+1] end, -1 when unset
  const char* subject;        // the caller's text, not owned
  int32_t subject_len;        // bytes
  uint32_t match_count;       // 0 for no match, else 1 + highest group set
  d_string* group_text;       // default output of get_group_text_regex
  d_strings* results;         // default output of match_all_regex and split_regex
  d_string* split_piece;
  d_string* replaced;         // default output of the replace operations
  d_string* work;             // callback replacement text, translated wildcard
  void* match_data;           // pcre2_match_data_8*, sized for the pattern
  void* general_context;      // pcre2_general_context_8* over the memory layer
};
static_assert(offsetof(regex, code) == 0);
static_assert(offsetof(regex, error) == 8);
static_assert(offsetof(regex, ovector_capacity) == 16);
static_assert(offsetof(regex, ovector_used) == 20);
static_assert(offsetof(regex, ovector) == 24);
static_assert(offsetof(regex, subject) == 32);
static_assert(offsetof(regex, subject_len) == 40);
static_assert(offsetof(regex, match_count) == 44);
static_assert(offsetof(regex, group_text) == 48);
static_assert(offsetof(regex, results) == 56);
static_assert(offsetof(regex, split_piece) == 64);
static_assert(offsetof(regex, replaced) == 72);
static_assert(offsetof(regex, work) == 80);
static_assert(offsetof(regex, match_data) == 88);
static_assert(offsetof(regex, general_context) == 96);
static_assert(sizeof(regex) == 104);

// A small LIFO of objects kept for reuse; one user per pool.
struct regex_pool {
  uint32_t count;
  ptr_array* items;  // created with 8 entries
};
static_assert(offsetof(regex_pool, items) == 8);
static_assert(sizeof(regex_pool) == 16);

// Writes the replacement of the current match into work (read groups through the object).
typedef void (*regex_replace_fn)(regex* re, d_string* work, void* user);

// Returns a new regular expression object (Perl-compatible, bytes, no UTF mode), with pattern
// compiled into it when pattern is not null; a pattern that does not compile leaves the object
// without one and its error text set (see has_error_regex and get_error_regex). The caller
// frees it with free_regex. Null when no memory.
regex* new_regex(const char* pattern);
// Frees the regular expression object re with everything it owns: the compiled pattern, its
// match data, the group offsets, the error text, the result list and the work and output texts.
// Texts read from the object are gone afterwards; the subjects passed in are the caller's and
// are not freed. Nothing for a null re. Returns nothing.
void free_regex(regex* re);
// Forgets re's last subject and match (its output and work texts are emptied), then compiles
// pattern into re, replacing the pattern it held. A pattern that does not compile leaves re
// with no pattern and its error text set, as "Error "<message>" at offset <n> in pattern
// "<pattern>"." (read with get_error_regex); a null pattern just leaves re with no pattern.
// Nothing is sent to the error handler. re must not be null. Returns nothing.
void reset_match_regex(regex* re, const char* pattern);
// Forgets the last subject and match of re while keeping its compiled pattern: no subject,
// match count 0, and the object's own group text, result list, split piece, replacement output
// and work text emptied (texts a caller read from them become ""). re must not be null. Returns
// nothing.
void clear_match_regex(regex* re);
// Compiles pattern when not null, then matches subject (len 0 = up to the NUL) from 0.
// Returns the match count.
uint32_t set_pattern_regex(regex* re, const char* pattern, const char* subject, int32_t len);
// Searches the subject of re's last match again, starting where that match ended (one byte
// further after an empty match), and makes the new match current. Returns the new match count
// (1 + the highest group set), or 0 when there is no further match or when the previous match
// count was already 0. re must not be null.
uint32_t next_match_regex(regex* re);
// Matches again from the start of the last match + 1; 0 when the previous count was 0.
uint32_t next_overlapping_match_regex(regex* re);
// Returns the number of the group called name in re's compiled pattern (as in "(?<name>...)"),
// for use with the group operations. Returns 100000000 when the pattern has no group of that
// name; when re holds no compiled pattern or name is null, returns PCRE2's error code -51
// (PCRE2_ERROR_NULL); other negative values are PCRE2 error codes. re must not be null.
int32_t get_group_number_regex(regex* re, const char* name);
// Copies group g's text into out (the object's group text when null) and returns its
// buffer; null when g is not less than the match count. An unset group gives "".
char* get_group_text_regex(regex* re, int32_t g, d_string* out);
// Returns the byte offset in the subject where group g of re's current match starts (group 0 is
// the whole match), or -1 when that group took no part in the match. Returns 100000000 when g
// is negative or not less than the match count. re must not be null.
int32_t get_group_start_regex(regex* re, int32_t g);
// Returns the byte offset in the subject just after the end of group g of re's current match
// (group 0 is the whole match), or -1 when that group took no part in the match. Returns
// 100000000 when g is negative or not less than the match count. re must not be null.
int32_t get_group_end_regex(regex* re, int32_t g);
// Fills list (the object's when null) with every match, or the groups 1.. of every
// match; returns the list's count.
uint32_t match_all_regex(regex* re, const char* pattern, const char* subject, int32_t len,
                         d_strings* list);
// Splits subject at the matches (at most max matches, 0 = all), groups kept between
// pieces; returns the list's count.
uint32_t split_regex(regex* re, const char* pattern, const char* subject, int32_t len, uint32_t max,
                     d_strings* list);
// How many texts the result list of re holds: the pieces or matches that the
// last match_all_regex or split_regex stored there (when given no list of their
// own); 0 for a new object. Read them with get_list_regex. re must not be null.
uint32_t get_count_list_regex(regex* re);
// Returns the text of entry index (from 0) of re's result list, filled by the last
// match_all_regex or split_regex call that was given no list of its own; re owns that text,
// valid until the list is next filled or cleared. An index past the last entry gives "". When
// out is not null it also receives a copy of the text (for an index past the last entry only
// its first byte is set to 0). re must not be null.
char* get_list_regex(regex* re, uint32_t index, d_string* out);
// Replaces at most max matches (0 = all) by the expanded template; returns the output text.
char* replace_regex(regex* re, const char* pattern, const char* templ, const char* subject, int32_t len,
                    uint32_t max, d_string* out);
// Replaces at most max matches (0 = all) of pattern in subject by the expanded
// template, the output text going to out; returns the number of replacements.
uint32_t replace_count_regex(regex* re, const char* pattern, const char* templ, const char* subject,
                             int32_t len, uint32_t max, d_string* out);
// Copies subject (len bytes, or up to its NUL when len is 0 or less) into out, with at most max
// matches (0: all) of the regular expression replaced by text a callback writes. pattern, when
// not null, is first compiled into re; null keeps re's pattern. For each match, fn(re, work,
// user) is called with the match current in re (read its groups through re) and an empty work
// text to append the replacement to. Returns out's buffer; when out is null, re's own
// replacement text, owned by re and valid until its next replacement. With no pattern, or one
// that does not compile, the output is "" (see has_error_regex). re and subject must not be
// null.
char* replace_callback_regex(regex* re, const char* pattern, regex_replace_fn fn, void* user,
                             const char* subject, int32_t len, uint32_t max, d_string* out);
// Replaces at most max matches (0 = all) of pattern in subject by what fn
// writes into the work text, the output text going to out; returns the number
// of replacements.
uint32_t replace_callback_count_regex(regex* re, const char* pattern, regex_replace_fn fn, void* user,
                                      const char* subject, int32_t len, uint32_t max, d_string* out);
// Translates a wildcard ('*' any text, everything else literal) and compiles it;
// "(?i)" first when case_insensitive is not 0.
void set_wildcard_regex(regex* re, const char* wildcard, int32_t case_insensitive);
// Returns 1 when the last pattern compiled into re failed (its error text, read with
// get_error_regex, is then not empty and re holds no pattern), else 0, also when no pattern was
// ever compiled. re must not be null.
int32_t has_error_regex(regex* re);
// The message of the last failed compile of re, in the form: Error "<reason>"
// at offset <n> in pattern "<pattern>". The text is "" when the last compile
// succeeded or none was made.
// The text is owned by re until its next compile. re must not be null.
char* get_error_regex(regex* re);
// The number of groups of re's last successful match, the whole match
// included (1 for a pattern without groups); 0 when the last match failed or
// none was made. Groups 0 to count - 1 can be read. re must not be null.
uint32_t get_match_count_regex(regex* re);
// Size in bytes of a compiled pattern (regex::code); 0 for null.
uint64_t get_size_regex(void* code);

// Supplies the subjects of scan_limited_regex: told whether the previous
// subject matched (-1 before the first), sets *subject and *len (bytes) to the
// next one and returns 1, or returns 0 to end the scan.
typedef int32_t (*regex_subject_fn)(void* user, int32_t previous_matched, const char** subject, int32_t* len);
// Runs the compiled pattern once over each subject next supplies, under PCRE2
// match and depth limits (one match context made from the object's general
// context for the whole scan), so that a hostile pattern cannot backtrack
// without bound: a subject whose match reaches a limit counts as not matching.
// Group offsets and the match state are not kept. Returns the number of
// subjects that matched; 0 with no compiled pattern or when no memory.
uint32_t scan_limited_regex(regex* re, regex_subject_fn next, void* user, uint32_t match_limit,
                            uint32_t depth_limit);

// What every subject a compiled pattern matches from offset 0 holds, as far
// as the compiled pattern says: at least min_length bytes; when has_first, a
// byte of `first` at offset 0 (anchored) or anywhere (not anchored); when
// has_required, a byte of `required` anywhere. A subject without them cannot
// match, so a scan over many subjects skips the matcher for it. The sets are
// wide rather than exact: both ASCII cases of a letter (the compiled pattern
// does not say whether it ignores case), nothing for bytes above 127 or in
// UTF or UCP mode, and `first` always holds 0 so that an empty subject goes
// to the matcher.
struct regex_filter {
  uint32_t min_length;
  uint32_t anchored;
  uint32_t has_first;
  uint32_t has_required;
  uint8_t first[32];     // bit c % 8 of byte c / 8 for byte value c
  uint8_t required[32];
};
static_assert(offsetof(regex_filter, first) == 16);
static_assert(offsetof(regex_filter, required) == 48);
static_assert(sizeof(regex_filter) == 80);

// Fills filter from re's compiled pattern; one that lets every subject through
// when none is compiled.
void get_filter_regex(regex* re, regex_filter* filter);

namespace regex_detail {
inline bool in_set(const uint8_t* set, unsigned char c) { return (set[c >> 3] >> (c & 7)) & 1; }
inline bool any_in_set(const uint8_t* set, const unsigned char* s, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (in_set(set, s[i])) return true;
  return false;
}
}  // namespace regex_detail

// 0 when the NUL-ended text cannot match the pattern filter came from; else 1,
// with *len its length in bytes. Cheapest test first: an anchored pattern's
// first byte rejects most texts before their length is taken.
inline int32_t screen_text_regex(const regex_filter* f, const char* text, size_t* len) {
  const unsigned char* s = (const unsigned char*)text;
  if (f->has_first && f->anchored && !regex_detail::in_set(f->first, s[0])) return 0;
  size_t n = strlen(text);
  *len = n;
  if (n < f->min_length) return 0;
  if (f->has_first && !f->anchored && !regex_detail::any_in_set(f->first, s, n)) return 0;
  if (f->has_required && !regex_detail::any_in_set(f->required, s, n)) return 0;
  return 1;
}

// New empty pool; null when no memory.
regex_pool* new_regex_pool(void);
// The object given back last, or a new object without pattern when the pool is empty.
regex* take_regex_pool(regex_pool* pool);
// Keeps re for reuse; its pattern and state stay as they are.
void give_regex_pool(regex_pool* pool, regex* re);
// Frees every object held and the pool.
void free_regex_pool(regex_pool* pool);

/*
 * Rewrites URLs in two steps that meet in a match_tuples record: the source side of a rule fills
 * it with values taken from a URL, a page or a fixed text, and the destination side writes one
 * chosen tuple into a url_http. All values lie in one flat list that first and size cut into runs,
 * so values must be added before the next tuple is opened. The caller supplies the regex object
 * and the work text. Rules live in lists that own them and can be copied, written to a stream and
 * read back.
 */
#include "crawler/links/link_rewrite_rule.h"

#include <string.h>

#include "crawler/document/nvdoc.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/regex/regex.h"
#include "base/stream/stream.h"

namespace {

// Marks a value that could not be stored and a component asked for past the end of a list; it also
// limits the rule count and the value numbers in templates.
constexpr uint64_t ABSENT = 100000000;
// The fewest bytes one stored rule takes: two components, two bounds and two
// d_string headers of 8 bytes.
constexpr uint64_t MIN_STORED_RULE = 4 + 8 + 8 + 8 + 4 + 8;

// Indexed directly by the scheme codes 1 to 6; slot 0 is a filler that must not be compared as a
// string.
const char* const SCHEME_NAMES[] = {nullptr, "http", "https", "ftp", "ftps", "mailto", "about"};

// Makes no range check, so index must be below list->count; the getters go through listed_rule
// instead.
link_rewrite_rule* rule_at(link_rewrite_rule_list* list, uint64_t index) {
  return (link_rewrite_rule*)get_ptr_array(list->rules, (uint32_t)index);
}

// Empties the tuples, keeping their storage.
void reset_tuples(match_tuples* t) {
  t->count = 0;
  t->stored = 0;
  clear_d_strings(t->values);
}

// Opens tuple number t->stored; false when it is beyond the cap (only counted) or memory is short.
bool open_tuple(match_tuples* t) {
  // Counted before the cap is tested, so count tells how many tuples were found and stored how
  // many can be read.
  t->count++;
  if (t->stored >= LINK_REWRITE_MAX_TUPLES) return false;
  // The new run starts where the value list ends now: with 3 values present the tuple gets first 3
  // and size 0, and add_value raises the size.
  if (!set_int_array(t->first, (uint32_t)t->stored, (int32_t)t->values->count) ||
      !set_int_array(t->size, (uint32_t)t->stored, 0))
    return false;
  t->stored++;
  return true;
}

// Adds n bytes of text as a value of the last tuple opened.
void add_value(match_tuples* t, const char* text, uint64_t n) {
  // A value that cannot be appended leaves size alone, so a run never claims a text that is not in
  // the list.
  if (n >= 0x7FFFFFFF || append_n_d_strings(t->values, text, (uint32_t)n) == ABSENT) return;
  // Needs an open tuple; callers come here only after open_tuple returned true, so stored is at
  // least 1.
  uint32_t last = (uint32_t)t->stored - 1;
  set_int_array(t->size, last, get_int_array(t->size, last) + 1);
}

// One tuple of one value (a null text: a tuple without value).
void one_value(match_tuples* t, const char* text) {
  // A missing part still makes a tuple, of size 0, which apply_values_link_rewrite_rule later
  // declines. A text that is present but empty is added as a value.
  if (open_tuple(t) && text) add_value(t, text, strlen(text));
}

// Every match of the compiled expression in text (len bytes) as a tuple.
void regex_values(match_tuples* t, regex* re, const char* pattern, const char* text, uint64_t len) {
  reset_match_regex(re, pattern);
  // A pattern with an error gives no tuples, so the count stays 0.
  if (has_error_regex(re)) return;
  // The regex call takes a signed 32-bit length, so a longer text is searched only in its first
  // 2^31 - 1 bytes.
  if (len > 0x7FFFFFFF) len = 0x7FFFFFFF;
  if (len == 0) text = "";
  for (uint32_t m = set_pattern_regex(re, nullptr, text, (int32_t)len); m; m = next_match_regex(re)) {
    if (open_tuple(t)) {
      // m includes the whole match as group 0. A pattern without groups has m = 1 and yields the
      // whole match; with m = 3 the loop runs over groups 1 and 2 and leaves the whole match out.
      for (uint32_t g = m == 1 ? 0 : 1; g < (m == 1 ? 1u : m); g++) {
        int32_t s = get_group_start_regex(re, (int32_t)g), e = get_group_end_regex(re, (int32_t)g);
        // A group that took no part gets an empty value, which keeps the values after it in step
        // with their group numbers.
        if (s < 0 || e < s) add_value(t, "", 0);
        else add_value(t, text + s, (uint64_t)(e - s));
      }
    }
    // Stops once a match has reached the end of the text: a* on "aaa" gives the single tuple "aaa"
    // and no empty match behind it.
    if ((uint64_t)get_group_end_regex(re, 0) >= len) break;
  }
  clear_match_regex(re);
}

// The decimal value of the leading digits of text, at most 2^31 - 1.
int32_t decimal(const char* text) {
  int64_t v = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (*p - '0');
    // Tested after every digit, so v cannot overflow its 64 bits. "99999999999" gives 2147483647,
    // "80a" gives 80 and "abc" gives 0.
    if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return (int32_t)v;
}

// Replaces work with url's text where group i of re's match is replaced by
// value i of the tuple (the only value when there is one; nothing when the
// tuple is shorter). Groups that did not take part, or that start inside an
// earlier group, are passed over.
void replace_url_groups(d_string* work, regex* re, const char* text, uint64_t len, match_tuples* tuples,
                        uint64_t t) {
  uint32_t first = (uint32_t)get_int_array(tuples->first, (uint32_t)t);
  uint32_t size = (uint32_t)get_int_array(tuples->size, (uint32_t)t);
  reset_d_string(work);
  set_len_d_string(work, 0);
  // Everything of text before this offset is already in work or was replaced. Offsets refer to
  // text while work grows, so text must not be work's own buffer.
  uint64_t at = 0;
  uint32_t groups = get_match_count_regex(re);
  for (uint32_t g = 1; g < groups; g++) {
    int32_t s = get_group_start_regex(re, (int32_t)g), e = get_group_end_regex(re, (int32_t)g);
    if (s < 0 || e < s || (uint64_t)s < at || (uint64_t)e > len) continue;
    append_bytes_d_string(work, text + at, (uint64_t)s - at);
    // With groups around the digits of "x=1&y=2", the tuple (7, 8) gives "x=7&y=8", while the
    // single value 7 goes into both places and gives "x=7&y=7". With two values and three groups,
    // the text of the third is removed.
    if (size == 1) append_d_string(work, get_d_strings(nullptr, tuples->values, first));
    else if (g <= size) append_d_string(work, get_d_strings(nullptr, tuples->values, first + g - 1));
    at = (uint64_t)e;
  }
  append_bytes_d_string(work, text + at, len - at);
}

// Replaces work with the template expanded with the tuple's values.
void expand_format(d_string* work, const char* templ, match_tuples* tuples, uint64_t t) {
  uint32_t first = (uint32_t)get_int_array(tuples->first, (uint32_t)t);
  uint32_t size = (uint32_t)get_int_array(tuples->size, (uint32_t)t);
  reset_d_string(work);
  set_len_d_string(work, 0);
  for (const char* p = templ; *p; p++) {
    // A backslash at the very end of the template has nothing to escape and is copied as it
    // stands.
    if (*p != '\\' || !p[1]) {
      append_char_d_string(work, *p);
      continue;
    }
    char c = p[1];
    if (c >= '0' && c <= '9') {
      uint64_t n = 0;
      p++;
      // Takes all digits that follow, so a backslash with 12 means value 12, not value 1 followed
      // by a 2.
      while (*p >= '0' && *p <= '9') {
        // Digits after n has reached the limit are dropped, so a very long number cannot wrap
        // round to a valid one.
        if (n < ABSENT) n = n * 10 + (uint64_t)(*p - '0');
        p++;
      }
      // Steps back onto the last digit, because the for loop moves on by one.
      p--;
      // Values are numbered from 1; number 0 and numbers beyond the tuple expand to nothing.
      if (n >= 1 && n <= size) append_d_string(work, get_d_strings(nullptr, tuples->values, first + (uint32_t)n - 1));
      continue;
    }
    // Pairs of an escape letter and the character it produces, walked two at a time so that only
    // the letters are compared. The last pair turns a doubled backslash into one.
    const char* controls = "a\ab\bf\fn\nr\rt\tv\v\\\\";
    const char* hit = nullptr;
    for (const char* q = controls; *q; q += 2)
      if (*q == c) hit = q;
    if (hit) append_char_d_string(work, hit[1]);
    else {
      // An unknown escape keeps its backslash, so the pair comes out unchanged.
      append_char_d_string(work, '\\');
      append_char_d_string(work, c);
    }
    p++;
  }
}

bool write_text(FILE* f, d_string* s) {
  write_compact_d_string(f, s, 0);
  return !ferror(f);
}

}  // namespace

// ---- rules

link_rewrite_rule* new_link_rewrite_rule(void) {
  link_rewrite_rule* r = (link_rewrite_rule*)alloc_zeroed_mem(sizeof(link_rewrite_rule));
  if (!r) return nullptr;
  r->source_text = new_d_string(16);
  r->destination_text = r->source_text ? new_d_string(16) : nullptr;
  // The second text is tried only after the first was made, so this test catches a failure of
  // either.
  if (!r->destination_text) {
    free_link_rewrite_rule(r);
    return nullptr;
  }
  // Together with the max_match of 0 from the zeroed allocation, these are the same bounds that
  // add_rule_link_rewrite_rule_list gives its rules.
  r->min_match = 1;
  return r;
}

void free_link_rewrite_rule(link_rewrite_rule* rule) {
  if (!rule) return;
  free_d_string(rule->source_text);
  free_d_string(rule->destination_text);
  free_mem(rule);
}

link_rewrite_rule* clone_link_rewrite_rule(link_rewrite_rule* rule) {
  link_rewrite_rule* c = new_link_rewrite_rule();
  if (!c) return nullptr;
  // Going through the setters lets the clone notice a text that was not stored in full.
  if (!set_source_link_rewrite_rule(c, rule->source_component, rule->source_text->buf, rule->min_match,
                                    rule->max_match) ||
      !set_destination_link_rewrite_rule(c, rule->destination_component, rule->destination_text->buf)) {
    free_link_rewrite_rule(c);
    return nullptr;
  }
  return c;
}

int32_t set_source_link_rewrite_rule(link_rewrite_rule* rule, uint32_t component, const char* text, uint64_t min_match,
                                     uint64_t max_match) {
  if (!text) text = "";
  rule->source_component = component;
  rule->min_match = min_match;
  rule->max_match = max_match;
  set_d_string(rule->source_text, text);
  // Comparing the stored text with the wanted one is how a failed store is noticed. The component
  // and the bounds have been changed by then, so callers here discard the rule on 0.
  return strcmp(rule->source_text->buf, text) == 0;
}

int32_t set_destination_link_rewrite_rule(link_rewrite_rule* rule, uint32_t component, const char* text) {
  if (!text) text = "";
  rule->destination_component = component;
  set_d_string(rule->destination_text, text);
  return strcmp(rule->destination_text->buf, text) == 0;
}

// ---- lists

link_rewrite_rule_list* new_link_rewrite_rule_list(void) {
  link_rewrite_rule_list* l = (link_rewrite_rule_list*)alloc_zeroed_mem(sizeof(link_rewrite_rule_list));
  if (!l) return nullptr;
  l->rules = new_ptr_array(4);
  if (!l->rules) {
    free_mem(l);
    return nullptr;
  }
  return l;
}

void clear_link_rewrite_rule_list(link_rewrite_rule_list* list) {
  for (uint64_t i = 0; i < list->count; i++) {
    free_link_rewrite_rule(rule_at(list, i));
    // The slot is nulled so that the array, which keeps its storage for new rules, holds no
    // pointer to a freed one.
    set_ptr_array(list->rules, (uint32_t)i, nullptr);
  }
  list->count = 0;
}

link_rewrite_rule_list* clone_link_rewrite_rule_list(link_rewrite_rule_list* list) {
  link_rewrite_rule_list* c = new_link_rewrite_rule_list();
  if (c && !copy_link_rewrite_rule_list(list, c)) {
    free_link_rewrite_rule_list(c);
    return nullptr;
  }
  return c;
}

void free_link_rewrite_rule_list(link_rewrite_rule_list* list) {
  if (!list) return;
  clear_link_rewrite_rule_list(list);
  free_array(list->rules);
  free_mem(list);
}

uint64_t get_count_link_rewrite_rule_list(link_rewrite_rule_list* list) { return list->count; }

// The rule at index, or null past the end of the list: hosts walk lists by index and
// a stale count must not read beyond the rules.
static link_rewrite_rule* listed_rule(link_rewrite_rule_list* list, uint64_t index) {
  return index < list->count ? rule_at(list, index) : nullptr;
}

uint32_t get_destination_component_link_rewrite_rule_list(link_rewrite_rule_list* list, uint64_t index) {
  link_rewrite_rule* r = listed_rule(list, index);
  return r ? r->destination_component : (uint32_t)ABSENT;
}

const char* get_destination_text_link_rewrite_rule_list(link_rewrite_rule_list* list, uint64_t index) {
  link_rewrite_rule* r = listed_rule(list, index);
  return r ? r->destination_text->buf : nullptr;
}

uint32_t get_source_component_link_rewrite_rule_list(link_rewrite_rule_list* list, uint64_t index) {
  link_rewrite_rule* r = listed_rule(list, index);
  return r ? r->source_component : (uint32_t)ABSENT;
}

const char* get_source_text_link_rewrite_rule_list(link_rewrite_rule_list* list, uint64_t index) {
  link_rewrite_rule* r = listed_rule(list, index);
  return r ? r->source_text->buf : nullptr;
}

// Takes rule at the end of the list; false (rule freed) when memory is short.
static bool take_rule(link_rewrite_rule_list* list, link_rewrite_rule* rule) {
  // The limit keeps the index well inside 32 bits, so the cast loses nothing.
  if (list->count >= ABSENT || !set_ptr_array(list->rules, (uint32_t)list->count, rule)) {
    free_link_rewrite_rule(rule);
    return false;
  }
  list->count++;
  return true;
}

int32_t add_rule_link_rewrite_rule_list(link_rewrite_rule_list* list, uint32_t source_component, const char* source_text,
                                        uint32_t destination_component, const char* destination_text) {
  link_rewrite_rule* r = new_link_rewrite_rule();
  if (!r) return 0;
  if (!set_source_link_rewrite_rule(r, source_component, source_text, 1, 0) ||
      !set_destination_link_rewrite_rule(r, destination_component, destination_text)) {
    free_link_rewrite_rule(r);
    return 0;
  }
  return take_rule(list, r);
}

int32_t append_link_rewrite_rule_list(link_rewrite_rule_list* list, link_rewrite_rule* rule) {
  link_rewrite_rule* c = clone_link_rewrite_rule(rule);
  // take_rule frees the copy itself when it cannot store it, so nothing is left to release here;
  // the caller's rule is not touched.
  return c && take_rule(list, c);
}

int32_t copy_link_rewrite_rule_list(link_rewrite_rule_list* from, link_rewrite_rule_list* to) {
  // Without this test, clearing the target would free the very rules that are to be copied.
  if (from == to) return 1;
  clear_link_rewrite_rule_list(to);
  // A failure on the way leaves the rules copied so far in the target; the clone function frees
  // such a partial list.
  for (uint64_t i = 0; i < from->count; i++)
    if (!append_link_rewrite_rule_list(to, rule_at(from, i))) return 0;
  return 1;
}

int32_t write_link_rewrite_rule_list(FILE* f, link_rewrite_rule_list* list) {
  // The order of the fields is the stored format. read_link_rewrite_rule_list takes them in the
  // same order, so the two functions must change together.
  write_uint64_stream(f, list->count);
  for (uint64_t i = 0; i < list->count; i++) {
    link_rewrite_rule* r = rule_at(list, i);
    write_uint32_stream(f, r->source_component);
    write_text(f, r->source_text);
    write_uint64_stream(f, r->min_match);
    write_uint64_stream(f, r->max_match);
    write_uint32_stream(f, r->destination_component);
    write_text(f, r->destination_text);
  }
  // The error flag of a stream stays set once a write has failed, so one test at the end covers
  // every field.
  return ferror(f) ? 0 : 1;
}

link_rewrite_rule_list* read_link_rewrite_rule_list(FILE* f) {
  uint64_t count;
  // The count is checked before any rule is allocated. At 40 bytes a rule, a count of 1000 asks
  // for 40000 bytes; the limit tested first keeps the product from wrapping.
  if (!read_uint64_checked_stream(f, &count) || count >= ABSENT || !stream_may_hold(f, count * MIN_STORED_RULE)) {
    report_error_text(0, "Incorrect file type");
    return nullptr;
  }
  link_rewrite_rule_list* list = new_link_rewrite_rule_list();
  if (!list) return nullptr;
  for (uint64_t i = 0; i < count; i++) {
    // Allocated directly because read_d_string delivers the two texts, so texts made by
    // new_link_rewrite_rule would only be in the way. Those not read yet stay null.
    link_rewrite_rule* r = (link_rewrite_rule*)alloc_zeroed_mem(sizeof(link_rewrite_rule));
    if (!r) {
      free_link_rewrite_rule_list(list);
      return nullptr;
    }
    // read_d_string reports its own failures; a number cut off is reported here.
    bool ok = read_uint32_checked_stream(f, &r->source_component);
    // A failed source text ends the chain here, so it is not reported a second time; the last
    // branch is reached only when the component itself could not be read.
    if (ok && !(r->source_text = read_d_string(f))) ok = false;
    else if (ok) {
      ok = read_uint64_checked_stream(f, &r->min_match) && read_uint64_checked_stream(f, &r->max_match) &&
           read_uint32_checked_stream(f, &r->destination_component);
      if (!ok) report_error_text(0, "Incorrect file type");
      else if (!(r->destination_text = read_d_string(f))) ok = false;
    } else {
      report_error_text(0, "Incorrect file type");
    }
    if (!ok) {
      // The rule is not in the list yet, so it has to be freed on its own.
      free_link_rewrite_rule(r);
      free_link_rewrite_rule_list(list);
      return nullptr;
    }
    // The texts end at their stored length, whatever bytes the record kept after it.
    r->source_text->buf[r->source_text->len] = 0;
    r->destination_text->buf[r->destination_text->len] = 0;
    // On failure take_rule has already freed the rule, so only the list is left to free.
    if (!take_rule(list, r)) {
      free_link_rewrite_rule_list(list);
      return nullptr;
    }
  }
  return list;
}

// ---- generation steps

match_tuples* new_match_tuples(void) {
  match_tuples* t = (match_tuples*)alloc_zeroed_mem(sizeof(match_tuples));
  if (!t) return nullptr;
  t->first = new_int_array(16);
  t->size = t->first ? new_int_array(16) : nullptr;
  t->values = t->size ? new_d_strings(16) : nullptr;
  // Each member is made only when the one before it exists, so a failure anywhere leaves values
  // null.
  if (!t->values) {
    free_match_tuples(t);
    return nullptr;
  }
  return t;
}

void free_match_tuples(match_tuples* tuples) {
  if (!tuples) return;
  free_array(tuples->first);
  free_array(tuples->size);
  if (tuples->values) free_d_strings(tuples->values, 0);
  free_mem(tuples);
}

uint64_t source_values_link_rewrite_rule(match_tuples* tuples, link_rewrite_rule* rule, url_http* url, nvdoc* doc,
                                         regex* re) {
  reset_tuples(tuples);
  const char* text = rule->source_text->buf;
  switch (rule->source_component) {
    case URL_COMPONENT_SCHEME: {
      int32_t s = get_scheme_url_http(url);
      // A scheme code outside the table gives a tuple without value.
      one_value(tuples, s >= 1 && s <= 6 ? SCHEME_NAMES[s] : nullptr);
      break;
    }
    case URL_COMPONENT_USERNAME:
      one_value(tuples, get_user_url_http(url));
      break;
    case URL_COMPONENT_PASSWORD:
      one_value(tuples, get_password_url_http(url));
      break;
    case URL_COMPONENT_HOST:
      one_value(tuples, get_host_url_http(url));
      break;
    case URL_COMPONENT_PORT: {
      char port[16];
      snprintf(port, sizeof port, "%d", (int)get_port_url_http(url));
      one_value(tuples, port);
      break;
    }
    case URL_COMPONENT_PATH:
      one_value(tuples, get_path_url_http(url));
      break;
    case URL_COMPONENT_FILENAME: {
      const char* file = get_file_url_http(url);
      // A leading slash is not part of the value: "/a.htm" gives "a.htm", and "/" alone leaves
      // nothing and gives a tuple without value.
      if (*file == '/') file++;
      one_value(tuples, *file ? file : nullptr);
      break;
    }
    case URL_COMPONENT_QUERY: {
      d_string* q = new_d_string(64);
      if (q) one_value(tuples, write_query_url_http(q, url));
      free_d_string(q);
      break;
    }
    case URL_COMPONENT_QUERY_PARAM: {
      const char* v = find_param_url_http(url, text);
      // The result may begin at the '=' sign, which is not part of the value: "=5" gives "5". A
      // null result gives a tuple without value.
      one_value(tuples, v ? (*v == '=' ? v + 1 : v) : nullptr);
      break;
    }
    case URL_COMPONENT_FRAGMENT:
      one_value(tuples, get_fragment_url_http(url));
      break;
    case URL_COMPONENT_URL_REGEX: {
      const char* u = get_text_url_http(nullptr, url);
      regex_values(tuples, re, text, u, strlen(u));
      break;
    }
    case URL_COMPONENT_DOC_REGEX: {
      // The expression runs over "body", or over "raw" when there is no body. With neither it runs
      // over an empty text, which a pattern such as a* can still match.
      const char* field = get_field_nvdoc(doc, "body");
      uint64_t len = get_field_len_nvdoc(doc, "body");
      if (!field) {
        field = get_field_nvdoc(doc, "raw");
        len = get_field_len_nvdoc(doc, "raw");
      }
      regex_values(tuples, re, text, field ? field : "", field ? len : 0);
      break;
    }
    case URL_COMPONENT_STRING:
      one_value(tuples, text);
      break;
    // Other components, URL_COMPONENT_URL_FORMAT among them, are no source and give a count of 0.
    default:
      break;
  }
  // This can exceed tuples->stored when an expression matches more often than the cap allows; the
  // apply step declines the tuples in between.
  return tuples->count;
}

int32_t apply_values_link_rewrite_rule(url_http* url, link_rewrite_rule* rule, match_tuples* tuples, uint64_t t,
                                       regex* re, d_string* work) {
  // A tuple beyond the stored ones or without a value leaves the URL as it is.
  if (t >= tuples->stored || get_int_array(tuples->size, (uint32_t)t) == 0) return 0;
  // Only the regex and format destinations use the whole tuple; the others take just this first
  // value.
  const char* value = get_d_strings(nullptr, tuples->values, (uint32_t)get_int_array(tuples->first, (uint32_t)t));
  const char* text = rule->destination_text->buf;
  switch (rule->destination_component) {
    case URL_COMPONENT_SCHEME: {
      // A value that is none of the known names, compared with case, falls back to code 1, http.
      int32_t code = 1;
      for (int32_t s = 1; s <= 6; s++)
        if (strcmp(value, SCHEME_NAMES[s]) == 0) code = s;
      set_scheme_url_http(url, code);
      return 1;
    }
    case URL_COMPONENT_USERNAME:
      set_user_url_http(url, value);
      return 1;
    case URL_COMPONENT_PASSWORD:
      set_password_url_http(url, value);
      return 1;
    case URL_COMPONENT_HOST:
      set_host_url_http(url, value);
      return 1;
    case URL_COMPONENT_PORT:
      set_port_url_http(url, decimal(value));
      return 1;
    case URL_COMPONENT_PATH:
      set_path_url_http(url, value);
      return 1;
    case URL_COMPONENT_FILENAME:
      set_file_url_http(url, value);
      reprint_url_http(url);
      return 1;
    case URL_COMPONENT_QUERY:
      set_query_url_http(url, value);
      return 1;
    // The rule's text names the parameter and the tuple gives its value.
    case URL_COMPONENT_QUERY_PARAM:
    case URL_COMPONENT_QUERY_PARAM_VALUE:
      set_param_url_http(url, text, value);
      return 1;
    case URL_COMPONENT_QUERY_PARAM_NAME:
      // Here the roles change: the tuple gives the parameter's name, and its value is empty.
      set_param_url_http(url, value, "");
      return 1;
    case URL_COMPONENT_FRAGMENT:
      set_fragment_url_http(url, value);
      return 1;
    case URL_COMPONENT_URL_REGEX: {
      // The destination pattern must already be compiled into re, since nothing here does so. A
      // source step with a regex component on the same object replaces the pattern.
      if (has_error_regex(re)) return 0;
      set_d_string(work, get_text_url_http(nullptr, url));
      // A match without groups counts 1 and offers nothing to replace, and no match counts 0; both
      // leave the URL unchanged.
      if (work->len > 0x7FFFFFFF || set_pattern_regex(re, nullptr, work->buf, (int32_t)work->len) < 2) return 0;
      // replace_url_groups empties work while it still needs the matched text, and the group
      // offsets belong to that text, so it reads from a copy.
      d_string* copy = new_copy_d_string(work->buf);
      if (!copy) return 0;
      replace_url_groups(work, re, copy->buf, copy->len, tuples, t);
      clear_match_regex(re);
      free_d_string(copy);
      parse_url_http(url, work->buf);
      return 1;
    }
    case URL_COMPONENT_URL_FORMAT:
      // The new text comes from the template and the tuple alone; nothing is read from url.
      expand_format(work, text, tuples, t);
      parse_url_http(url, work->buf);
      return 1;
    default:
      return 0;
  }
}

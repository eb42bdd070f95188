/*
 * Builds, copies, stores and rewrites filter rules, each a record owning two parallel attribute
 * lists and one rule string. Entry i of both lists is attribute i, and attribute_count, not the
 * length of the lists, bounds what the accessors hand out. A record that could not be finished
 * goes through the same free function as a complete one, which works because records start zeroed.
 * The link and item adaptations clone the rule, turn its string into an expression and wrap that
 * in the markup of one element. Nothing here locks, so a rule must not be changed while another
 * thread reads it.
 */
#include "crawler/rules/filter_rule.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Limit of the attribute count: adding stops at 99,999,999 and the reader refuses 100,000,000 or
// more, so an index below the count loses nothing when cast to uint32_t.
constexpr uint32_t ABSENT = 100000000;

// The two lists differ on purpose of form: a rule naming the body element stays as written for
// item forms but is wrapped for link forms. The null ends the loop in names_any.
const char* const LINK_ELEMENTS[] = {"<url>", "<text>", "<parenturl>", "<link>", nullptr};
const char* const ITEM_ELEMENTS[] = {"<id>", "<body>", "<mimetype>", "<delete>", "<item>", nullptr};

// A plain, case-sensitive substring test, so an element name in capitals or with attributes in its
// tag does not count.
bool names_any(const char* text, const char* const* elements) {
  for (; *elements; elements++)
    if (strstr(text, *elements)) return true;
  return false;
}

// The whole-text form of an expression written as a search: "^X" matches
// the texts that start with X ("(?:X).*"), "X$" those that end with it
// (".*(?:X)"), "^X$" exactly X; an expression without anchors is already a
// whole-text one and stays. Into out; false when memory is short.
bool whole_text_form(d_string* out, const char* pattern) {
  const uint64_t n = strlen(pattern);
  const bool head = n > 0 && pattern[0] == '^';
  // A final "$" anchors unless an odd run of backslashes escapes it.
  uint64_t slashes = 0;
  // Counts backwards from the character before the last. The n > 1 test comes first because n - 1
  // wraps around for an empty pattern. For a\$ the count is 1 and the "$" is literal; for a\\$ it
  // is 2 and the "$" anchors.
  for (uint64_t i = n - 1; n > 1 && i > 0 && pattern[i - 1] == '\\'; i--) slashes++;
  // The length test keeps pattern[n - 1] inside an empty text. Both anchors together need two
  // characters, so body_n below cannot wrap: "^$" gives 0 and the form "(?:)".
  const bool tail = n > (head ? 1u : 0u) && pattern[n - 1] == '$' && slashes % 2 == 0;
  if (!head && !tail) return set_n_d_string(out, pattern, n) != nullptr;
  // out is emptied before the body is read, so pattern must not point into out's own buffer.
  reset_d_string(out);
  const char* body = pattern + (head ? 1 : 0);
  const uint64_t body_n = n - (head ? 1 : 0) - (tail ? 1 : 0);
  bool ok = true;
  if (!head) ok = append_bytes_d_string(out, ".*", 2) != nullptr;
  // The group holds an alternation together: "^a|b" becomes "(?:a|b).*", while without it the ".*"
  // would belong to b alone.
  ok = ok && append_bytes_d_string(out, "(?:", 3) && append_bytes_d_string(out, body, body_n) &&
       append_bytes_d_string(out, ")", 1);
  if (ok && !tail) ok = append_bytes_d_string(out, ".*", 2) != nullptr;
  return ok;
}

// The clone, a STRING or REGEX rule that names none of the form's elements
// turned into a REGEX over the CDATA text of element.
nvcrawler_filter_rule* adapt(nvcrawler_filter_rule* rule, const char* const* elements, const char* element) {
  // All work is done on the clone, so the caller's rule stays as it was and the result must be
  // freed even when nothing was adapted.
  nvcrawler_filter_rule* c = clone_nvcrawler_filter_rule(rule);
  // Model and callback rules do not hold an expression to wrap, and a text that names an element
  // is already written for the whole form.
  if (!c || (c->type != FILTER_RULE_STRING && c->type != FILTER_RULE_REGEX) || names_any(c->text->buf, elements))
    return c;
  // Escaping at most doubles the text, and rewriting anchors adds at most 5 characters ("^X" loses
  // one and gains six), so either result fits with its NUL.
  d_string* inner = new_d_string(c->text->len * 2 + 8);
  d_string* pattern = inner ? new_d_string(c->text->len * 2 + 64) : nullptr;
  if (!pattern) {
    free_d_string(inner);
    free_nvcrawler_filter_rule(c);
    return nullptr;
  }
  // The CDATA text is the whole URL: a search's anchors are taken there.
  if (c->type == FILTER_RULE_STRING) escape_nvcrawler_filter_rule(inner, c->text->buf);
  else whole_text_form(inner, c->text->buf);
  // The CDATA brackets are escaped because a bare "[" would open a character set. The outer ".*"
  // lets the form's other elements stand around the tested one. Literal a.b goes in as a\.b, the
  // search ^ab as (?:ab).*
  set_printf_d_string(pattern, ".*<%s><!\\[CDATA\\[%s\\]\\]></%s>.*", element, inner->buf, element);
  set_d_string(c->text, pattern->buf);
  // A former STRING rule now holds an expression; left as STRING, it would be escaped a second
  // time when added to a rule set.
  c->type = FILTER_RULE_REGEX;
  free_d_string(inner);
  free_d_string(pattern);
  return c;
}

}  // namespace

int32_t whole_text_regex_nvcrawler_filter_rule(d_string* out, const char* pattern) {
  return whole_text_form(out, pattern) ? 1 : 0;
}

nvcrawler_filter_rule* new_nvcrawler_filter_rule(void) {
  nvcrawler_filter_rule* r = (nvcrawler_filter_rule*)alloc_zeroed_mem(sizeof(nvcrawler_filter_rule));
  if (!r) return nullptr;
  // Each part is made only if the one before it was, so a non-null text proves that all three
  // exist.
  r->names = new_d_strings(2);
  r->values = r->names ? new_d_strings(2) : nullptr;
  r->text = r->values ? new_d_string(100) : nullptr;
  if (!r->text) {
    free_nvcrawler_filter_rule(r);
    return nullptr;
  }
  return r;
}

void reset_nvcrawler_filter_rule(nvcrawler_filter_rule* rule) {
  if (!rule) return;
  rule->type = FILTER_RULE_NONE;
  rule->role = FILTER_ROLE_UNSET;
  rule->attribute_count = 0;
  clear_d_strings(rule->names);
  clear_d_strings(rule->values);
  reset_d_string(rule->text);
  set_len_d_string(rule->text, 0);
  rule->callback = nullptr;
  rule->user_data = nullptr;
}

nvcrawler_filter_rule* clone_nvcrawler_filter_rule(nvcrawler_filter_rule* rule) {
  if (!rule) return nullptr;
  nvcrawler_filter_rule* c = new_nvcrawler_filter_rule();
  if (c && !copy_nvcrawler_filter_rule(c, rule)) {
    free_nvcrawler_filter_rule(c);
    return nullptr;
  }
  return c;
}

int32_t copy_nvcrawler_filter_rule(nvcrawler_filter_rule* to, nvcrawler_filter_rule* from) {
  // A self-copy must leave before the reset below, which would wipe its source.
  if (!to || !from || to == from) return to != nullptr;
  reset_nvcrawler_filter_rule(to);
  for (uint64_t i = 0; i < from->attribute_count; i++)
    if (!add_attribute_nvcrawler_filter_rule(to, get_d_strings(nullptr, from->names, (uint32_t)i),
                                             get_d_strings(nullptr, from->values, (uint32_t)i))) {
      reset_nvcrawler_filter_rule(to);
      return 0;
    }
  // Room for the text and its NUL is secured first, so a shortage is answered here with to back in
  // its empty state.
  if (!reserve_d_string(to->text, from->text->len + 1)) {
    reset_nvcrawler_filter_rule(to);
    return 0;
  }
  set_bytes_d_string(to->text, from->text->buf, from->text->len);
  to->type = from->type;
  to->role = from->role;
  to->callback = from->callback;
  to->user_data = from->user_data;
  return 1;
}

void free_nvcrawler_filter_rule(nvcrawler_filter_rule* rule) {
  if (!rule) return;
  // The tests are needed because owner is read from the list itself, and a rule whose creation or
  // reading stopped early has null lists.
  if (rule->names) free_d_strings(rule->names, rule->names->owner);
  if (rule->values) free_d_strings(rule->values, rule->values->owner);
  free_d_string(rule->text);
  free_mem(rule);
}

uint32_t get_type_nvcrawler_filter_rule(nvcrawler_filter_rule* rule) { return rule->type; }
void set_type_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, uint32_t type) { rule->type = type; }
uint32_t get_role_nvcrawler_filter_rule(nvcrawler_filter_rule* rule) { return rule->role; }
void set_role_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, uint32_t role) { rule->role = role; }
const char* get_string_nvcrawler_filter_rule(nvcrawler_filter_rule* rule) { return rule->text->buf; }
void set_string_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, const char* text) {
  set_d_string(rule->text, text ? text : "");
}
uint64_t get_attribute_count_nvcrawler_filter_rule(nvcrawler_filter_rule* rule) { return rule->attribute_count; }

const char* get_attribute_name_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, uint64_t index) {
  // Checked against attribute_count because the names list may be longer, after an add that failed
  // on the value or in a rule read from a stream.
  return index < rule->attribute_count ? get_d_strings(nullptr, rule->names, (uint32_t)index) : "";
}

const char* get_attribute_value_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, uint64_t index) {
  return index < rule->attribute_count ? get_d_strings(nullptr, rule->values, (uint32_t)index) : "";
}

int32_t get_attribute_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, uint64_t index, d_string* name,
                                            d_string* value) {
  if (name) set_d_string(name, get_attribute_name_nvcrawler_filter_rule(rule, index));
  if (value) set_d_string(value, get_attribute_value_nvcrawler_filter_rule(rule, index));
  return 1;
}

int32_t add_attribute_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, const char* name, const char* value) {
  if (!rule || rule->attribute_count >= ABSENT - 1) return 0;
  uint32_t at = (uint32_t)rule->attribute_count;
  if (!set_d_strings(rule->names, at, name ? name : "")) return 0;
  if (!set_d_strings(rule->values, at, value ? value : "")) {
    // Keep the lists at the attribute count: the next add rewrites both entries.
    return 0;
  }
  // Raised last, so the accessors do not see a name whose value is missing.
  rule->attribute_count++;
  return 1;
}

const char* find_attribute_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, const char* name) {
  if (!rule || !name) return nullptr;
  for (uint64_t i = 0; i < rule->attribute_count; i++)
    if (strcmp(get_d_strings(nullptr, rule->names, (uint32_t)i), name) == 0)
      return get_d_strings(nullptr, rule->values, (uint32_t)i);
  return nullptr;
}

void set_callback_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, filter_rule_callback_fn callback, void* user) {
  rule->callback = callback;
  rule->user_data = user;
}

filter_rule_callback_fn get_callback_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, void** user) {
  if (user) *user = rule->user_data;
  return rule->callback;
}

// ---- stored form

int32_t write_nvcrawler_filter_rule(FILE* f, nvcrawler_filter_rule* rule) {
  // The reader takes the fields in exactly this order, so a change here needs the same change
  // there.
  write_uint32_stream(f, rule->type);
  write_uint32_stream(f, rule->role);
  write_uint64_stream(f, rule->attribute_count);
  write_d_strings(f, rule->names);
  write_d_strings(f, rule->values);
  // Text and NUL only: the bytes beyond them are not the rule's.
  write_compact_d_string(f, rule->text, 0);
  // The stream's error mark stays set once raised, so one test covers all the writes above. Data
  // still buffered can fail later, at the caller's flush or close.
  return ferror(f) ? 0 : 1;
}

nvcrawler_filter_rule* read_nvcrawler_filter_rule(FILE* f) {
  uint32_t type, role;
  uint64_t count;
  // Every list below is at least 12 bytes of the stream: a count claiming more
  // attributes than could follow is refused before anything is made.
  if (!read_uint32_checked_stream(f, &type) || !read_uint32_checked_stream(f, &role) ||
      !read_uint64_checked_stream(f, &count) || count >= ABSENT || !stream_may_hold(f, count)) {
    report_error_text(0, "Incorrect file type");
    return nullptr;
  }
  // Made bare instead of through new_nvcrawler_filter_rule, because the lists and the string come
  // ready made from the stream.
  nvcrawler_filter_rule* r = (nvcrawler_filter_rule*)alloc_zeroed_mem(sizeof(nvcrawler_filter_rule));
  if (!r) return nullptr;
  r->names = read_into_d_strings(nullptr, f);
  r->values = r->names ? read_into_d_strings(nullptr, f) : nullptr;
  r->text = r->values ? read_d_string(f) : nullptr;
  if (!r->text) {
    free_nvcrawler_filter_rule(r);
    return nullptr;
  }
  // Every attribute must have a name and a value entry, and the string its NUL.
  if (count > r->names->count || count > r->values->count ||
      r->text->len >= r->text->capacity) {
    // Lists longer than the count are accepted and their extra entries stay out of reach. A string
    // of length 5 needs a capacity of at least 6.
    report_error_text(0, "Incorrect file type");
    free_nvcrawler_filter_rule(r);
    return nullptr;
  }
  r->type = type;
  r->role = role;
  r->attribute_count = count;
  return r;
}

void dump_nvcrawler_filter_rule(nvcrawler_filter_rule* rule, FILE* out) {
  static const char banner[] = "************ NVCRAWLER_FILTER_RULE ************\n";
  fputs(banner, out);
  fprintf(out, "rule type = %d\n", (int)rule->type);
  fprintf(out, "rule role = %d\n", (int)rule->role);
  fprintf(out, "number of attributes = %lu\n", (unsigned long)rule->attribute_count);
  for (uint64_t i = 0; i < rule->attribute_count; i++)
    fprintf(out, "attribute_%lu=%s:%s\n", (unsigned long)i, get_attribute_name_nvcrawler_filter_rule(rule, i),
            get_attribute_value_nvcrawler_filter_rule(rule, i));
  fprintf(out, "rule string = %s\n", rule->text->buf);
  fputs(rule->callback ? "rule callback is set\n" : "rule callback is empty\n", out);
  fputs(banner, out);
}

// ---- adaptations

const char* escape_nvcrawler_filter_rule(d_string* out, const char* text) {
  // text must not lie in out's buffer, which is emptied before the reading starts.
  reset_d_string(out);
  set_len_d_string(out, 0);
  for (const char* p = text; *p; p++) {
    // a.b?c becomes a\.b\?c. The loop stops before the NUL, which strchr would otherwise find at
    // the end of its list.
    if (strchr("$()*+.?[\\^|", *p)) append_char_d_string(out, '\\');
    append_char_d_string(out, *p);
  }
  return out->buf;
}

nvcrawler_filter_rule* link_form_nvcrawler_filter_rule(nvcrawler_filter_rule* rule) {
  return adapt(rule, LINK_ELEMENTS, "url");
}

// The literal a.b accepts only an id of exactly a.b, while the REGEX ^a.b also accepts a.bc, since
// its form ends in ".*".
nvcrawler_filter_rule* document_form_nvcrawler_filter_rule(nvcrawler_filter_rule* rule) {
  return adapt(rule, ITEM_ELEMENTS, "id");
}

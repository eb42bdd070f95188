// Event parsing: the event grammar's actions call the handler's functions.
#include <string.h>
#include <strings.h>

#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_events.h"
#include "parsekit/xml/nxml_internal.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/encoding/encoding.h"
#include "base/load/load.h"

using namespace nxml_detail;

namespace {

// One event parse.
struct event_state {
  // Holds 1.0 until add_version_o replaces it.
  double version;
  int32_t encoding;
  // 1 or 0; stays 1 when the document does not declare it.
  int32_t standalone;
  d_strings* attributes;  // name, value, ... of the tag being read
  uint32_t count;         // pairs
  // Set at the first element, once start_document is due; end_document is sent only if it is set.
  uint32_t started;
  nxml_handler* handler;
  const char* text;       // the input
  // Per open element, two words: the offset of its leading text (the run of
  // character data its content starts with, after any comments and
  // processing instructions; 100000000 when none) and 1 while that run is not
  // delivered. The grammar completes the leading run only at the end of the
  // content, so it is delivered from the input before the first event inside.
  int_array* open;
  // Number of open elements. The innermost one has its two words at 2 * (depth - 1); empty-element
  // tags are never counted.
  uint32_t depth;
};

inline qlex_token* token_at(ptr_array* v, uint32_t i) { return (qlex_token*)get_ptr_array(v, i); }

// Empty runs are not reported. The text may point into the middle of the input, with no NUL at its
// end, so a handler must rely on the length.
void deliver_text(event_state* s, const char* text, uint32_t length) {
  nxml_handler* h = s->handler;
  if (length && h->chardata) h->chardata(text, length, h->user);
}

void deliver_cdata(event_state* s, const char* text, uint32_t length) {
  nxml_handler* h = s->handler;
  if (length && h->cdata) h->cdata(text, length, h->user);
}

// Unlike isspace, this does not depend on the locale and is defined for negative char values,
// which bytes of UTF-8 text can be.
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Where the leading text of content starting at offset lies: past comments
// (and the white space the lexer drops after them) and processing
// instructions, at a byte other than "<"; 100000000 when the content starts
// with markup.
uint32_t leading_text_at(const char* text, uint32_t offset) {
  // For <a><!--c-->  hi the content starts at 3, the comment ends at 10, two blanks are skipped
  // and the result is 13. White space counts as text when no comment precedes it directly: <a>
  // <b/> gives 3.
  const char* p = text + offset;
  for (;;) {
    // Byte tests rather than strncmp: this runs for every start tag, and a
    // NUL fails the first test it meets.
    if (p[0] == '<' && p[1] == '!' && p[2] == '-' && p[3] == '-') {
      const char* end = strstr(p + 4, "-->");
      // An unterminated comment leaves no text to announce.
      if (!end) return ABSENT;
      p = end + 3;
      while (is_space(*p)) p++;
    } else if (p[0] == '<' && p[1] == '?') {
      const char* end = strstr(p + 2, "?>");
      if (!end) return ABSENT;
      p = end + 2;
    } else {
      // The end of the input and any other markup, a CDATA section included, both mean there is no
      // leading text.
      return *p && *p != '<' ? (uint32_t)(p - text) : ABSENT;
    }
  }
}

// Delivers the innermost open element's leading text when it is still due.
void flush_leading_text(event_state* s) {
  if (s->depth == 0) return;
  uint32_t at = 2 * (s->depth - 1);
  if (!get_int_array(s->open, at + 1)) return;
  // Cleared so that later events in the same element, and the late token for this run, do not
  // deliver it again.
  set_int_array(s->open, at + 1, 0);
  const char* start = s->text + get_int_array(s->open, at);
  // The run goes up to the next markup, or to the end of the input if none follows.
  const char* end = strchr(start, '<');
  if (!end) end = start + strlen(start);
  deliver_text(s, start, (uint32_t)(end - start));
}

// A character-data token: its run, unless it is the leading text of the
// innermost open element, already delivered.
void chardata_token(event_state* s, qlex_token* t) {
  // In <a>x<b/>y</a>, the tag <b/> makes flush_leading_text send x. The token y starts at 8, not
  // at the stored 3, and is sent. The token x comes last, matches 3 with its flag cleared, and is
  // dropped. The handler sees x, b, y in document order.
  if (!t) return;
  if (s->depth) {
    uint32_t at = 2 * (s->depth - 1);
    if ((uint32_t)get_int_array(s->open, at) == t->start) {
      if (!get_int_array(s->open, at + 1)) return;
      set_int_array(s->open, at + 1, 0);
      deliver_text(s, t->text->buf, t->length);
      return;
    }
  }
  // Any other run lies after the leading text, which therefore has to go out first.
  flush_leading_text(s);
  deliver_text(s, t->text->buf, t->length);
}

void start_element(event_state* s, const char* name) {
  // Text of the parent that precedes this tag must reach the handler before the child starts.
  flush_leading_text(s);
  nxml_handler* h = s->handler;
  if (!s->started) {
    s->started = 1;
    // Held back until the first element, when the actions for the XML declaration have already
    // filled in version, encoding and standalone.
    if (h->start_document) h->start_document(s->version, s->standalone, s->encoding, h->user);
  }
  if (h->start_element) h->start_element(name, s->attributes, s->count, h->user);
  // The list is reused for the next tag, so a handler must copy the attributes it wants to keep.
  clear_d_strings(s->attributes);
  s->count = 0;
}

void end_element(event_state* s, const char* name) {
  nxml_handler* h = s->handler;
  if (h->end_element) h->end_element(name, h->user);
}

// Pair i takes slots 2i and 2i + 1: the third attribute, with count at 2, goes into 4 and 5.
// find_attribute_nxml_pairs reads the same layout.
void push_attribute(event_state* s, const char* name, const char* value) {
  set_d_strings(s->attributes, 2 * s->count, name);
  set_d_strings(s->attributes, 2 * s->count + 1, value);
  s->count++;
}

void close_element(event_state* s, qlex_token* end_tag) {
  // Must come before depth is lowered, since the flush looks at the innermost open element, which
  // is still the one being closed.
  flush_leading_text(s);
  if (s->depth) s->depth--;
  end_element(s, end_tag ? end_tag->text->buf : "");
}

#define STATE ((event_state*)user)

void* add_version_o(void* user, ptr_array* v) {
  qlex_token* t = token_at(v, 1);
  if (t) STATE->version = parse_c_double(t->text->buf, nullptr);
  return nullptr;
}

void* add_encoding_o(void* user, ptr_array* v) {
  qlex_token* t = token_at(v, 1);
  if (t) STATE->encoding = (int32_t)lookup_kind_encoding(t->text->buf);
  return nullptr;
}

void* add_standalone_o(void* user, ptr_array* v) {
  qlex_token* t = token_at(v, 1);
  const char* x = t ? t->text->buf : "";
  // Only the beginning is compared, and for the words without regard to case: "YES" and "1" give
  // 1, while "no", an empty value or a missing token gives 0.
  STATE->standalone = strncasecmp(x, "true", 4) == 0 || strncasecmp(x, "yes", 3) == 0 || x[0] == '1';
  return nullptr;
}

void* create_at_name_o(void* user, ptr_array* v) {
  qlex_token* t = token_at(v, 0);
  // An attribute written without a value is stored with an empty one, so the pairs stay aligned.
  push_attribute(STATE, t ? t->text->buf : "", "");
  return nullptr;
}

void* create_at_name_value_pair_o(void* user, ptr_array* v) {
  qlex_token* n = token_at(v, 0);
  qlex_token* t = token_at(v, 1);
  push_attribute(STATE, n ? n->text->buf : "", t ? t->text->buf : "");
  return nullptr;
}

void* create_start_tag_o(void* user, ptr_array* v) {
  event_state* s = STATE;
  qlex_token* name = token_at(v, 1);
  // Runs before this element is entered in open, so that the flush inside it still acts on the
  // parent.
  start_element(s, name ? name->text->buf : "");
  // The closing ">" follows the name directly or the attribute list, whose
  // value is null in this grammar.
  qlex_token* close = token_at(v, 2) ? token_at(v, 2) : token_at(v, 3);
  uint32_t at = 2 * s->depth;
  // close->end is the offset of the ">" itself, so the content starts one byte later: for <a>x
  // that is 2 + 1 = 3.
  uint32_t leading = close ? leading_text_at(s->text, close->end + 1) : ABSENT;
  set_int_array(s->open, at, (int32_t)leading);
  set_int_array(s->open, at + 1, leading != ABSENT);
  // Raised only after both words are written; from here on this element is the innermost. Its
  // words overwrite those of an earlier sibling at the same depth.
  s->depth++;
  return nullptr;
}

// Start and end are sent together and no entry is made in open, as there is no content whose text
// could be due.
void* create_empty_elt_o(void* user, ptr_array* v) {
  qlex_token* name = token_at(v, 1);
  const char* n = name ? name->text->buf : "";
  start_element(STATE, n);
  end_element(STATE, n);
  return nullptr;
}

// Hands the name token up as the value of the end tag, which is how the two closing actions below
// get the name.
void* create_end_tag_o(void*, ptr_array* v) { return get_ptr_array(v, 1); }

void* close_elt_without_content_o(void* user, ptr_array* v) {
  close_element(STATE, (qlex_token*)get_ptr_array(v, 1));
  return nullptr;
}

void* close_elt_with_content_o(void* user, ptr_array* v) {
  // The end tag is in slot 2 because the content sits between it and the start tag; without
  // content it is in slot 1.
  close_element(STATE, (qlex_token*)get_ptr_array(v, 2));
  return nullptr;
}

void* chardata_o(void* user, ptr_array* v) {
  chardata_token(STATE, token_at(v, 0));
  return nullptr;
}

// Brackets that the grammar read apart from the data are sent back as literal text in a call of
// their own. "]]" followed by a gives two cdata calls, of lengths 2 and 1, so a handler must join
// the pieces of a section itself.
void* cdata_with(event_state* s, const char* lead, qlex_token* t) {
  flush_leading_text(s);
  if (*lead) deliver_cdata(s, lead, (uint32_t)strlen(lead));
  if (t) deliver_cdata(s, t->text->buf, t->length);
  return nullptr;
}

void* make_cdata_cdata_list_o(void* user, ptr_array* v) { return cdata_with(STATE, "", token_at(v, 0)); }
void* make_one_bracket_cdata_list_o(void* user, ptr_array*) { return cdata_with(STATE, "]", nullptr); }
void* make_one_bracket_plus_cdata_list_o(void* user, ptr_array* v) { return cdata_with(STATE, "]", token_at(v, 0)); }
void* make_two_brackets_plus_cdata_list_o(void* user, ptr_array* v) {
  return cdata_with(STATE, "]]", token_at(v, 0));
}

// For grammar actions that have no event to send.
void* nothing_o(void*, ptr_array*) { return nullptr; }

#undef STATE

}  // namespace

namespace nxml_detail {

// The names are those of the grammar's actions, some of which speak of a tree, but the functions
// bound here only send events. extern is needed because a const at namespace scope would otherwise
// be local to this file. The null pair ends the table.
extern const named_action EVENT_ACTIONS[] = {
    {"add_top_element_to_tree_o", nothing_o},
    {"add_version_to_tree_o", add_version_o},
    {"add_encoding_to_tree_o", add_encoding_o},
    {"add_standalone_to_tree_o", add_standalone_o},
    {"create_at_name_o", create_at_name_o},
    {"create_at_name_value_pair_o", create_at_name_value_pair_o},
    {"create_start_tag_o", create_start_tag_o},
    {"create_empty_elt_o", create_empty_elt_o},
    {"close_elt_without_content_o", close_elt_without_content_o},
    {"close_elt_with_content_o", close_elt_with_content_o},
    {"create_end_tag_o", create_end_tag_o},
    {"make_single_chardata_content_list_o", chardata_o},
    {"prepend_chardata_to_content_list_o", chardata_o},
    {"make_chardata_content_list_elt_o", chardata_o},
    {"make_cdata_cdata_list_o", make_cdata_cdata_list_o},
    {"make_one_bracket_cdata_list_o", make_one_bracket_cdata_list_o},
    {"make_one_bracket_plus_cdata_list_o", make_one_bracket_plus_cdata_list_o},
    {"make_two_brackets_plus_cdata_list_o", make_two_brackets_plus_cdata_list_o},
    {"make_content_elt_into_list_o", nothing_o},
    {"prepend_elt_to_content_list_o", nothing_o},
    {"make_single_ref_content_list_o", nothing_o},
    {"prepend_to_cdata_list_o", nothing_o},
    {nullptr, nullptr},
};

}  // namespace nxml_detail

// ---- handlers

nxml_handler* new_empty_nxml_handler(void) { return (nxml_handler*)alloc_zeroed_mem(sizeof(nxml_handler)); }

// Any callback may be null, as each is tested before it is called. The user field stays null until
// parse_str_events_nxml sets it.
nxml_handler* new_nxml_handler(nxml_general_fn general, nxml_release_fn release, nxml_start_document_fn start_document,
                               nxml_end_document_fn end_document, nxml_start_element_fn start_element,
                               nxml_end_element_fn end_element, nxml_text_fn chardata, nxml_text_fn cdata) {
  nxml_handler* h = new_empty_nxml_handler();
  if (!h) return nullptr;
  h->general = general;
  h->release = release;
  h->start_document = start_document;
  h->end_document = end_document;
  h->start_element = start_element;
  h->end_element = end_element;
  h->chardata = chardata;
  h->cdata = cdata;
  return h;
}

// Passes the user pointer of the latest parse along with the three arguments.
void call_nxml_handler(nxml_handler* h, void* x, void* y, void* z) {
  if (h && h->general) h->general(h->user, x, y, z);
}

void set_cdata_nxml_handler(nxml_handler* h, nxml_text_fn callback) {
  if (h) h->cdata = callback;
}

void set_end_document_nxml_handler(nxml_handler* h, nxml_end_document_fn callback) {
  if (h) h->end_document = callback;
}

void free_nxml_handler(nxml_handler* h, void* x) {
  if (!h) return;
  // Runs while the handler is still whole, so it can reach h->user. It must not free h, which is
  // freed right after.
  if (h->release) h->release(h, x);
  free_mem(h);
}

// ---- parsing

uint32_t parse_str_events_nxml(const char* text, nxml_handler* handler, nxml_parser* parser, void* user) {
  if (!handler || !parser) return 0;
  // Null is parsed as an empty document, not rejected.
  if (!text) text = "";
  event_state s = {};
  s.version = 1.0;
  s.encoding = 85;
  s.standalone = 1;
  s.handler = handler;
  s.text = text;
  s.attributes = new_d_strings(10);
  s.open = new_int_array(64);
  // Stored in the handler and left there after the parse, so one handler cannot serve two
  // overlapping parses with different user pointers.
  handler->user = user;
  uint32_t ok = 0;
  bool temporary = false;
  // Asked for only when both arrays exist; a failed allocation thus skips the parse and falls
  // through to the clean-up with ok at 0.
  qy* grammar = s.attributes && s.open ? grammar_for_parse(parser->context, true, &temporary) : nullptr;
  if (grammar) {
    reset_nxml_parser(parser);
    // &s comes back to the actions as their user argument, which STATE casts.
    ok = parse_str_qy(&s, text, grammar, run_context_of(parser->context));
    // Sent only after a successful parse that had an element. On failure the handler may already
    // have received events with no closing one, so callers must check the result.
    if (ok && s.started && handler->end_document) handler->end_document(handler->user);
    if (temporary) free_temporary_grammar(grammar);
  }
  free_d_strings(s.attributes, 0);
  free_array(s.open);
  return ok;
}

uint32_t parse_file_events_nxml(const char* path, nxml_handler* handler, nxml_parser* parser, void* user) {
  if (!path || !handler || !parser) return 0;
  d_string* text = new_d_string(100);
  if (!text) return 0;
  // The parse reads leading text directly from this buffer, so it is freed only afterwards.
  uint32_t ok = load_xml_file_nxml(text, path) ? parse_str_events_nxml(text->buf, handler, parser, user) : 0;
  free_d_string(text);
  return ok;
}

uint32_t load_xml_file_nxml(d_string* text, const char* path) {
  // Taken before the load: if the count is unchanged after a failure, memory was not the cause and
  // the file is reported as the problem.
  const uint64_t failed = failed_allocations_mem();
  if (!load_file_allow_empty_d_string(text, path)) {
    // The memory layer has reported a buffer it could not give.
    if (failed_allocations_mem() == failed) REPORT_ERROR(ERR_ERROR, "%s: cannot open file", path);
    return 0;
  }
  // The loader accepts an empty file, but an XML document needs content, so it is refused here
  // with its own message.
  if (text->len == 0) {
    REPORT_ERROR(ERR_ERROR, "%s: empty file, no XML document", path);
    return 0;
  }
  return 1;
}

// count is in pairs, not strings: 2 covers slots 0 to 3. The first match wins, and a null out
// turns the call into a plain test for presence.
uint32_t find_attribute_nxml_pairs(d_strings* attributes, uint32_t count, const char* name, d_string* out) {
  if (!attributes || !name) return 0;
  for (uint32_t i = 0; i < count; i++) {
    const char* n = get_d_strings(nullptr, attributes, 2 * i);
    if (!n || strcmp(n, name) != 0) continue;
    const char* value = get_d_strings(nullptr, attributes, 2 * i + 1);
    if (out) set_d_string(out, value ? value : "");
    return 1;
  }
  return 0;
}

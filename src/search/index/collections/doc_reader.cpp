#include "search/index/collections/doc_reader.h"

#include <string.h>
#include <strings.h>

#include "search/index/fields/coll_context.h"
#include "search/index/doc_reader/doc_reader_settings.h"
#include "search/index/core/field_terms.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "filters/html_clean/html_entity_names.h"
#include "unicode/utf8/utf8.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/xml/xml_libxml2.h"
#include "unicode/xml/xml_reader.h"
#include "unicode/xml/xml_tree.h"

namespace {

d_string** text_member(doc_state* s, uint32_t k) {
  d_string** all[] = {&s->field_text, &s->info_text, &s->url, &s->plain_text, &s->wildcard_text, &s->auth_text};
  return k < 6 ? all[k] : nullptr;
}

// The document text: text itself, or the file loaded into scratch (binary when asked).
const char* document_text(d_string* scratch, const char* file, const char* text, bool binary) {
  if (text) return text;
  if (!file) return nullptr;
  int32_t ok = binary ? load_binary_file_d_string(scratch, file) : internal_load_filename_d_string(scratch, file);
  return ok ? scratch->buf : nullptr;
}

// Wraps text as one CDATA body element; every "]]>" is split across two
// sections so that a document cannot end the section and add elements.
void wrap_cdata(d_string* out, const char* text, bool blanks_for_line_ends) {
  reset_d_string(out);
  append_fast_d_string(out, "<?xml?><body><![CDATA[");
  for (const char* p = text; *p;) {
    if (strncmp(p, "]]>", 3) == 0) {
      append_fast_d_string(out, "]]]]><![CDATA[>");
      p += 3;
      continue;
    }
    char c = *p++;
    if (blanks_for_line_ends && (c == '\r' || c == '\n')) c = ' ';
    append_char_d_string(out, c);
  }
  append_fast_d_string(out, "]]></body>");
}

// Appends code point c as UTF-8; false for a value that is no character.
bool put_utf8(char* out, uint32_t c, uint32_t* n) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *n = encode_code_point_utf8(out, c);
  return true;
}

// A named HTML reference at p ("&" there): the longest name of the engine's
// table followed by ";", or, for the names of the characters up to 255 (the
// ones pages have long written without it), the bare name; the bytes it spans
// and its character as UTF-8 in out. 0 when none starts there.
uint32_t match_named_html_reference(const char* p, char* out, uint32_t* n) {
  uint32_t best = 0, best_span = 0;
  for (uint32_t i = 0; i < HTML_ENTITY_NAME_COUNT; i++) {
    const html_entity_name& e = HTML_ENTITY_NAMES[i];
    uint32_t k = 0;
    while (e.name[k] && p[1 + k] == e.name[k]) k++;
    if (e.name[k]) continue;
    uint32_t span = p[1 + k] == ';' ? k + 2 : i < HTML4_ENTITY_NAME_COUNT && e.code_point <= 0xFF ? k + 1 : 0;
    if (span > best_span) {
      best_span = span;
      best = e.code_point;
    }
  }
  return best_span && put_utf8(out, best, n) ? best_span : 0;
}

// The reference at p ("&" there): the bytes it spans (0: none starts there)
// and its character as UTF-8 in out (at most 4 bytes). XML's five names and
// the numeric forms always; the HTML names too when html is set.
uint32_t match_reference(const char* p, bool html, char* out, uint32_t* n) {
  static const struct {
    const char* name;
    char c;
  } k_xml[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (const auto& e : k_xml)
    if (strncmp(p, e.name, strlen(e.name)) == 0) {
      out[0] = e.c;
      *n = 1;
      return (uint32_t)strlen(e.name);
    }
  if (p[1] == '#') {
    bool hex = p[2] == 'x' || p[2] == 'X';
    const char* d = p + (hex ? 3 : 2);
    uint32_t v = 0, digits = 0;
    for (; digits < 8; d++, digits++) {
      char c = *d;
      int x = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (x < 0) break;
      v = v * (hex ? 16 : 10) + (uint32_t)x;
    }
    if (digits == 0 || *d != ';' || !put_utf8(out, v, n)) return 0;
    return (uint32_t)(d + 1 - p);
  }
  return html ? match_named_html_reference(p, out, n) : 0;
}

// out = text with every ">" that stands in character data written "&gt;".
// The built-in XML reader drops a text run together with a stray ">" (legal
// in XML text); written as a reference, the ">" stays text, and
// decode_references gives it back. Tags, comments and CDATA sections are
// copied as they are.
void escape_stray_gt(d_string* out, const char* text) {
  reset_d_string(out);
  const char* run = text;
  for (const char* p = text; *p;) {
    const char* close = nullptr;
    if (strncmp(p, "<!--", 4) == 0) close = "-->";
    else if (strncmp(p, "<![CDATA[", 9) == 0) close = "]]>";
    else if (*p == '<') close = ">";
    if (close) {
      const char* end = strstr(p + 1, close);
      p = end ? end + strlen(close) : p + strlen(p);
      continue;
    }
    if (*p == '>') {
      append_n_d_string(out, run, (uint64_t)(p - run));
      append_fast_d_string(out, "&gt;");
      run = ++p;
      continue;
    }
    p++;
  }
  append_d_string(out, run);
}

// Decodes the character references of every text item of the tree in place:
// a reference is one character of the text, never a word of its own (the
// decoded form is never longer than the reference).
void decode_references(xml_tree* t, bool html) {
  for (uint32_t i = 0; i < t->element_count; i++) {
    xml_element* e = (xml_element*)get_ptr_array(t->elements, i);
    if (!e || e->kind != XML_TEXT || !e->text || !e->text->buf || !strchr(e->text->buf, '&')) continue;
    char* w = e->text->buf;
    for (const char* r = e->text->buf; *r;) {
      char code[4];
      uint32_t n = 0, span = *r == '&' ? match_reference(r, html, code, &n) : 0;
      if (!span) {
        *w++ = *r++;
        continue;
      }
      memcpy(w, code, n);
      w += n;
      r += span;
    }
    *w = 0;
    set_len_d_string(e->text, (uint64_t)(w - e->text->buf));
  }
}

// The texts of the elements named name, joined with separator (none: no separator).
void element_texts(d_string* out, doc_state* s, const char* name, const char* separator) {
  reset_d_string(out);
  get_text_sep_xml_tree(out, s->elements, name, separator);
}

int32_t int_of(const char* text) {
  while (*text == ' ' || *text == '\t') text++;
  return parse_int_string(text);
}

bool starts_ci(const char* p, const char* word) { return strncasecmp(p, word, strlen(word)) == 0; }

// The value text after name and "=" at the start of an info text line, or null.
const char* info_line_value(doc_state* s, const char* name) {
  size_t n = strlen(name);
  if (!n) return nullptr;
  for (const char* line = s->info_text->buf; line && *line;) {
    if (strncmp(line, name, n) == 0 && line[n] == '=') return line + n + 1;
    line = strchr(line, '\n');
    if (line) line++;
  }
  return nullptr;
}

// Appends " term " when the encoder wrote a term of the piece.
void append_term(d_string* out, d_string* term, bool boolean, const char* name, const char* piece, size_t n) {
  int32_t wrote = boolean ? encode_bool_field_term(term, name, piece, (uint32_t)n)
                          : encode_text_field_term(term, name, piece, (uint32_t)n);
  if (!wrote) return;
  append_char_d_string(out, ' ');
  append_fast_d_string(out, term->buf);
  append_char_d_string(out, ' ');
}

// Appends the terms of every separator-delimited piece of text; the number appended.
uint32_t append_terms(d_string* out, d_string* term, bool boolean, const char* name, const char* text, char sep) {
  uint32_t count = 0;
  for (const char* p = text;;) {
    const char* e = strchr(p, sep);
    size_t n = e ? (size_t)(e - p) : strlen(p);
    uint64_t before = out->len;
    append_term(out, term, boolean, name, p, n);
    if (out->len != before) count++;
    if (!e) break;
    p = e + 1;
  }
  return count;
}

}  // namespace

doc_state* new_doc_state(tokenizer_o* tokenizer, coll_context* context) {
  doc_state* s = (doc_state*)alloc_zeroed_mem(sizeof(doc_state));
  if (!s) return nullptr;
  bool ok = true;
  for (uint32_t k = 0; d_string** t = text_member(s, k); k++) ok = (*t = new_d_string(k == 1 ? 1000 : 256)) && ok;
  s->elements = new_xml_tree();
  s->int_values = new_int_array(8);
  s->context = context;
  if (tokenizer) {
    s->tokenizer = tokenizer;
    // A count of 0 or 1 stands for one holder.
    tokenizer->ref_count = tokenizer->ref_count ? tokenizer->ref_count + 1 : 2;
    s->token_state = tokenizer->new_state(tokenizer);
    ok = ok && s->token_state;
  }
  if (!ok || !s->elements || !s->int_values) {
    free_doc_state(s);
    return nullptr;
  }
  s->std_count = context ? context->std_count : 0;
  return s;
}

void free_doc_state(doc_state* s) {
  if (!s) return;
  if (s->tokenizer) {
    if (s->token_state) s->tokenizer->free_state(s->tokenizer, s->token_state, 0);
    s->tokenizer->free(s->tokenizer, 0);
  }
  if (s->sentences) {
    if (s->sentence_state) s->sentences->free_state(s->sentences, s->sentence_state, 0);
    s->sentences->free(s->sentences, 0);
  }
  for (uint32_t k = 0; d_string** t = text_member(s, k); k++) free_d_string(*t);
  free_xml_tree(s->elements);
  if (s->int_values) free_array(s->int_values);
  free_mem(s);
}

void reset_doc_state(doc_state* s) {
  for (uint32_t k = 0; d_string** t = text_member(s, k); k++) reset_d_string(*t);
  clear_int_array(s->int_values);
  s->current = s->next = 0;
  s->auth_type = 0;
  s->int_sorter = 0;
}

int32_t read_txt_doc(doc_state* s, const char* file, const char* text, void*) {
  d_string* scratch = new_d_string(256);
  d_string* wrapped = new_d_string(256);
  const char* body = scratch ? document_text(scratch, file, text, false) : nullptr;
  int32_t ok = 0;
  if (body && wrapped) {
    // Plain text is read as it is: an "&" there is never a reference.
    wrap_cdata(wrapped, body, false);
    ok = parse_str_xml_tree(s->elements, wrapped->buf) == 1;
  }
  free_d_string(wrapped);
  free_d_string(scratch);
  return ok;
}

int32_t read_linetxt_doc(doc_state* s, const char* file, const char* text, void* filter) {
  d_string* scratch = new_d_string(256);
  d_string* wrapped = new_d_string(256);
  const char* body = scratch ? document_text(scratch, file, text, true) : nullptr;
  int32_t ok = 0;
  if (body && wrapped) {
    wrap_cdata(wrapped, body, true);
    ok = parse_str_filtered_xml_tree(s->elements, wrapped->buf, (xml_tag_filter*)filter) == 1;
  }
  free_d_string(wrapped);
  free_d_string(scratch);
  return ok;
}

int32_t read_xml_doc(doc_state* s, const char* file, const char* text, void* filter) {
  d_string* scratch = new_d_string(256);
  if (!scratch) return 0;
  d_string* escaped = new_d_string(256);
  const char* body = escaped ? document_text(scratch, file, text, false) : nullptr;
  int32_t ok = 0;
  if (body) {
    escape_stray_gt(escaped, body);
    replace_char_d_string(escaped, '\n', ' ');
    ok = parse_str_filtered_xml_tree(s->elements, escaped->buf, (xml_tag_filter*)filter) != 0;
    if (ok) decode_references(s->elements, false);
  }
  free_d_string(escaped);
  free_d_string(scratch);
  return ok;
}

int32_t read_xml_exact_doc(doc_state* s, const char* file, const char* text, void* filter) {
  d_string* scratch = new_d_string(256);
  if (!scratch) return 0;
  d_string* escaped = new_d_string(256);
  const char* body = escaped ? document_text(scratch, file, text, false) : nullptr;
  if (body) escape_stray_gt(escaped, body);
  int32_t ok = body ? parse_str_filtered_xml_tree(s->elements, escaped->buf, (xml_tag_filter*)filter) == 1 : 0;
  if (ok) decode_references(s->elements, false);
  free_d_string(escaped);
  free_d_string(scratch);
  return ok;
}

int32_t read_xml2_doc(doc_state* s, const char* file, const char* text, void* filter) {
  d_string* scratch = new_d_string(256);
  if (!scratch) return 0;
  const char* body = document_text(scratch, file, text, false);
  int32_t ok = body ? parse_str_xml2_xml_tree(s->elements, body, (xml_tag_filter*)filter) == 1 : 0;
  free_d_string(scratch);
  return ok;
}

namespace {

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

// True when the tag text at r (after "<") is the element name, in any case,
// and the name ends there (a blank, a line end, "/", ">" or the end follow).
bool tag_is(const char* r, const char* name) { return starts_ci(r, name) && !is_name_byte(r[strlen(name)]); }

// Past the ">" that ends the tag whose text starts at r, or at the end.
const char* past_tag_end(const char* r) {
  const char* e = strchr(r, '>');
  return e ? e + 1 : r + strlen(r);
}

// Past the end tag of a raw-text element (script, style) whose body starts
// at r: its text is code, never words of the page.
const char* past_raw_text(const char* r, const char* end_name) {
  for (const char* e = r; (e = strstr(e, "</")) != nullptr; e += 2)
    if (tag_is(e + 2, end_name)) return past_tag_end(e + 2);
  return r + strlen(r);
}

}  // namespace

void html_body_text(d_string* out, const char* page) {
  reset_d_string(out);
  bool inside = false;
  const char* p = page;
  while (*p) {
    char c = *p;
    if (c == '>') {
      p++;
    } else if (c == '\r' || c == '\n') {
      if (inside) append_fast_d_string(out, " . ");
      p++;
    } else if (c == '<' && !(p[1] == '/' || p[1] == '!' || p[1] == '?' || (p[1] >= 'a' && p[1] <= 'z') ||
                             (p[1] >= 'A' && p[1] <= 'Z'))) {
      // A "<" that starts no tag ("a < b", "<=") is text; written as a
      // reference it stays text in the body element.
      if (inside) append_fast_d_string(out, "&lt;");
      p++;
    } else if (c != '<') {
      if (inside) append_char_d_string(out, c);
      p++;
    } else {
      const char* r = p + 1;
      bool blank = true;
      if (strncmp(r, "!--", 3) == 0) {
        const char* e = strstr(r + 3, "--");
        e = e ? strchr(e + 2, '>') : nullptr;
        p = e ? e + 1 : r + strlen(r);
      } else if (tag_is(r, "script") || tag_is(r, "style")) {
        p = past_raw_text(past_tag_end(r), tag_is(r, "script") ? "script" : "style");
      } else if (tag_is(r, "meta")) {
        p = past_tag_end(r);
      } else if (tag_is(r, "html")) {
        // "<html>", "<html lang=en>" or "<HTML" and its ">" on a later line.
        inside = true;
        blank = false;
        p = past_tag_end(r);
      } else if (r[0] == '/' && tag_is(r + 1, "html")) {
        inside = false;
        blank = false;
        p = past_tag_end(r);
      } else {
        // Nested '<' inside a tag must be closed before its '>' closes the tag.
        uint32_t depth = 1;
        const char* e = r;
        for (; *e && depth; e++) depth += *e == '<' ? 1 : *e == '>' ? (uint32_t)-1 : 0;
        p = e;
      }
      if (blank && inside) append_char_d_string(out, ' ');
    }
  }
}

int32_t read_html_doc(doc_state* s, const char* file, const char* text, void*) {
  d_string* scratch = new_d_string(256);
  d_string* body = new_d_string(256);
  d_string* wrapped = new_d_string(256);
  const char* page = scratch ? document_text(scratch, file, text, false) : nullptr;
  int32_t ok = 0;
  if (page && body && wrapped) {
    html_body_text(body, page);
    reset_d_string(wrapped);
    append_fast_d_string(wrapped, "<?xml?><body>");
    append_fast_d_string(wrapped, body->buf);
    append_fast_d_string(wrapped, "</body>");
    ok = parse_str_xml_tree(s->elements, wrapped->buf) == 1;
    if (ok) decode_references(s->elements, true);
  }
  free_d_string(wrapped);
  free_d_string(body);
  free_d_string(scratch);
  return ok;
}

void set_url_doc_state(doc_state* s, const char* text) { set_d_string(s->url, text ? text : ""); }

void set_authtype_doc_state(doc_state* s, int32_t value) { s->auth_type = value; }

void build_field_text_doc_state(doc_state* s) {
  coll_context* c = s->context;
  uint32_t i = s->current;
  char sep = get_boolean_term_separator();
  char sep_text[2] = {sep, 0};
  d_string* part = new_d_string(256);
  d_string* name = new_d_string(64);
  d_string* term = new_d_string(64);
  reset_d_string(s->field_text);
  reset_d_string(s->plain_text);
  if (!part || !name || !term) {
    free_d_string(term);
    free_d_string(name);
    free_d_string(part);
    return;
  }
  bool qqx = get_char_d_string(c->qqx_marks, i) == '1';
  bool wildcard = is_wildcard_field_coll_context(c, i) != 0;
  for (uint32_t j = 0; j < get_nb_subfields_coll_context(c, i); j++) {
    get_subfield_coll_context(name, c, i, j);
    element_texts(part, s, name->buf, sep_text);
    if (!part->len) get_subfield_default_coll_context(part, c, i, j);
    if (part->len) append_char_d_string(part, ' ');
    append_fast_d_string(s->field_text, part->buf);
    if (!qqx) append_fast_d_string(s->plain_text, part->buf);
    if (wildcard && part->len) {
      append_fast_d_string(s->wildcard_text, part->buf);
      append_char_d_string(s->wildcard_text, ' ');
    }
    if (name->len && find_hash_string(name->buf, c->bol_set) != 100000000) {
      // The blank appended above is not part of the last value.
      if (part->len) part->buf[--part->len] = 0;
      if (part->len) append_terms(s->field_text, term, false, name->buf, part->buf, sep);
    }
  }
  replace_char_d_string(s->plain_text, '\r', ' ');
  replace_char_d_string(s->plain_text, '\n', ' ');
  if (s->new_document) {
    for (uint32_t b = 0; b < c->bol_count; b++) {
      const char* field = get_bool_field_name_coll_context(c, b);
      element_texts(part, s, field, nullptr);
      uint32_t added = part->len ? append_terms(s->field_text, term, true, field, part->buf, sep) : 0;
      if (!added && get_bool_default_coll_context(part, c, b))
        append_term(s->field_text, term, true, field, part->buf, part->len);
    }
  }
  free_d_string(term);
  free_d_string(name);
  free_d_string(part);
}

void build_info_text_doc_state(doc_state* s) {
  coll_context* c = s->context;
  d_string* part = new_d_string(256);
  d_string* name = new_d_string(64);
  reset_d_string(s->info_text);
  if (!part || !name) {
    free_d_string(name);
    free_d_string(part);
    return;
  }
  for (uint32_t i = 0; i < c->info_count; i++) {
    const char* field = get_info_field_name_coll_context(c, i);
    element_texts(part, s, field, nullptr);
    if (part->len) {
      if (c->max_info && part->len > c->max_info) part->buf[part->len = c->max_info] = 0;
    } else {
      get_info_default_coll_context(part, c, i);
    }
    append_printf_d_string(s->info_text, "%s=%s\n", field, part->buf);
  }
  for (uint32_t i = 0; i < c->std_count; i++) {
    append_printf_d_string(s->info_text, ".%s=", get_std_field_name_coll_context(c, i));
    for (uint32_t j = 0; j < get_nb_subfields_coll_context(c, i); j++) {
      get_subfield_coll_context(name, c, i, j);
      element_texts(part, s, name->buf, nullptr);
      append_fast_d_string(s->info_text, part->buf);
      append_char_d_string(s->info_text, '\t');
    }
    append_char_d_string(s->info_text, '\n');
  }
  for (uint32_t i = 0; i < c->int_count; i++) {
    element_texts(part, s, get_d_strings(nullptr, c->int_names, i), nullptr);
    set_int_array(s->int_values, i, int_of(part->buf));
  }
  if (has_auth_fields_coll_context(c)) {
    element_texts(s->auth_text, s, c->auth_field->buf, nullptr);
    element_texts(part, s, c->authtype_field->buf, nullptr);
    s->auth_type = int_of(part->buf);
  }
  free_d_string(name);
  free_d_string(part);
}

void discover_fields_doc_state(doc_state* s) {
  coll_context* c = s->context;
  uint32_t n = get_element_count_xml_tree(s->elements);
  for (uint32_t k = 0; k < n; k++) {
    xml_element* e = get_element_xml_tree(s->elements, (int32_t)k);
    const char* name = e ? get_name_xml_element(e) : nullptr;
    if (!name) continue;
    if (strstr(name, "STDXXX")) add_std_field_coll_context(c, name);
    if (strstr(name, "BLNXXX")) {
      add_std_field_coll_context(c, name);
      add_bool_field_coll_context(c, name);
    }
    if (strstr(name, "INFXXX")) add_info_field_coll_context(c, name);
  }
  s->std_count = c->std_count;
}

uint32_t date_from_date_field(doc_state* s) {
  d_string* part = new_d_string(32);
  if (!part) return 0;
  element_texts(part, s, s->context->date_field->buf, nullptr);
  uint32_t date = (uint32_t)int_of(part->buf);
  free_d_string(part);
  return date;
}

int32_t int_sorter_from_info_text(doc_state* s) {
  const char* key = s->context->int_sorter_key->buf;
  if (!*key) return 0;
  const char* at = strstr(s->info_text->buf, key);
  return at ? int_of(at + strlen(key)) : 0;
}

int32_t int_by_name_doc_state(doc_state* s, const char* name) {
  const char* v = info_line_value(s, name);
  return v ? int_of(v) : 0;
}

float float_by_name_doc_state(doc_state* s, const char* name) {
  const char* v = info_line_value(s, name);
  return v ? (float)parse_double_c_string(v, nullptr) : 0.0f;
}

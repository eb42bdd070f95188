#include "unicode/xml/xml_reader.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/debug/debug_line.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint64_t TOKEN_BUFFER_BYTES = 1000000;

inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool starts_with(const char* s, uint64_t len, const char* prefix, uint64_t n) {
  return len >= n && memcmp(s, prefix, n) == 0;
}

inline bool ends_with(const char* s, uint64_t len, const char* suffix, uint64_t n) {
  return len >= n && memcmp(s + len - n, suffix, n) == 0;
}

// Lowercased copy of name into a table as a key.
void add_lowered(hash_string* table, const char* name) {
  d_string* copy = new_copy_d_string(name);
  if (!copy) return;
  lower_d_string(copy);
  set_hash_string(table, copy->buf, 1);
  free_d_string(copy);
}

// is_inline_xml_tag_filter for a name of n bytes (not NUL-terminated).
int32_t is_inline_n(xml_tag_filter* f, const char* name, uint64_t n, d_string* scratch) {
  if (!f) return 0;
  set_bytes_d_string(scratch, name, n);
  lower_d_string(scratch);
  if (f->element_list_mode) return find_hash_string(scratch->buf, f->element_names) == ABSENT ? 1 : 0;
  return find_hash_string(scratch->buf, f->inline_names) == ABSENT ? 0 : 1;
}

// ---- tokens

// Appends the buffer's text as a token, reusing a free record when there is one.
void emit_token(xml_token_list* l) {
  xml_token* tok;
  if (l->in_use < l->allocated) {
    tok = (xml_token*)l->records->items[l->in_use];
  } else {
    tok = (xml_token*)alloc_mem(sizeof(xml_token));
    if (!tok) return;
    tok->text = new_d_string(100);
    if (!tok->text || !set_ptr_array(l->records, l->allocated, tok)) {
      free_d_string(tok->text);
      free_mem(tok);
      return;
    }
    l->allocated++;
  }
  l->in_use++;
  set_bytes_d_string(tok->text, l->buffer->buf, l->buffer->len);
  tok->next = nullptr;
  if (l->tail) l->tail->next = tok;
  else l->head = tok;
  l->tail = tok;
}

inline void empty_buffer(d_string* b) {
  b->len = 0;
  b->buf[0] = 0;
}

// ---- attributes

enum class attr_result { done, no_open_quote, not_closed };

// Reads name="value" pairs from token[p] until '/', '>' or the end; each pair is
// handed to add (lowercased name). A name without "=" is dropped at the end and
// otherwise runs into the next name.
template <typename Add>
attr_result read_attributes(const char* tok, uint64_t len, uint64_t p, d_string* name, d_string* value,
                            Add add) {
  reset_d_string(name);
  reset_d_string(value);
  while (p < len) {
    char c = tok[p];
    if (c == '/' || c == '>') break;
    if (c == '=') {
      if (p + 1 >= len || tok[p + 1] != '"') return attr_result::no_open_quote;
      p += 2;
      while (p < len && tok[p] != '"') {
        if (!(value->len == 0 && is_blank(tok[p]))) append_char_d_string(value, tok[p]);
        p++;
      }
      if (p >= len) return attr_result::not_closed;
      xml_attribute* a = new_xml_attribute();
      if (a) {
        set_name_xml_attribute(a, name->buf);
        set_bytes_d_string(a->value, value->buf, value->len);
        add(a);
      }
      empty_buffer(name);
      empty_buffer(value);
      p++;
      continue;
    }
    if (!(name->len == 0 && is_blank(c))) append_char_d_string(name, c);
    p++;
  }
  return attr_result::done;
}

// Reports an attribute error of token tok with the message set given.
void report_attr_error(attr_result r, const char* tok, bool declaration) {
  if (r == attr_result::no_open_quote)
    print_debug_line(declaration ? "ERROR: String literal without beginning quote"
                                 : "ERROR: string literal without beginning quote");
  else
    print_debug_line(declaration ? "ERROR: String literal not closed" : "ERROR: string literal not closed");
  print_debug_line(tok);
}

// ---- building

// A new element for start tag tok, or null after a faulty attribute. An inline
// tag gives a text item named as the tag, its attributes unread.
xml_element* parse_start_tag_xml_element(const d_string* tok, xml_tree* t, d_string* name_buf,
                                         d_string* value_buf) {
  const char* s = tok->buf;
  uint64_t len = tok->len;
  uint64_t end = 1;
  while (end < len && s[end] != '/' && s[end] != '>' && !is_blank(s[end])) end++;
  xml_element* e = take_element_xml_tree(t);
  if (!e) return nullptr;
  if (end > 1) set_bytes_d_string(e->name, s + 1, end - 1);
  if (is_inline_n(t->filter, s + 1, end > 1 ? end - 1 : 0, value_buf)) {
    e->kind = XML_TEXT;
    return e;
  }
  attr_result r = read_attributes(s, len, end, name_buf, value_buf,
                                  [e](xml_attribute* a) {
                                    if (add_attribute_xml_element(e, a) < 0) free_xml_attribute(a);
                                  });
  if (r != attr_result::done) {
    report_attr_error(r, s, false);
    free_xml_element(e);
    return nullptr;
  }
  return e;
}

// A text item for t holding the n bytes at text.
xml_element* new_text_item(xml_tree* t, const char* text, uint64_t n) {
  xml_element* e = take_element_xml_tree(t);
  if (!e) return nullptr;
  e->kind = XML_TEXT;
  set_bytes_d_string(e->text, text, n);
  return e;
}

// Adds item as the last child of parent and to the tree's list; frees it when
// either fails so that nothing is lost.
void attach_item(xml_tree* t, xml_element* parent, xml_element* item) {
  if (!item) return;
  if (add_element_xml_tree(t, item) < 0) {
    free_xml_element(item);
    return;
  }
  add_child_xml_element(parent, item);
}

// Completes element e: the last child of parent, or the root when parent is null;
// then entered in the element list.
void complete_element(xml_tree* t, xml_element* parent, xml_element* e) {
  if (add_element_xml_tree(t, e) < 0) {
    free_xml_element(e);
    return;
  }
  if (parent) add_child_xml_element(parent, e);
  else t->root = e;
}

// Builds elements from the tokens from first on. Open elements sit on an
// explicit stack. Returns 1, or 0 after a fault (open elements freed).
int32_t build_children_xml_tree(xml_tree* t, xml_token* first, d_string* name_buf, d_string* value_buf) {
  ptr_array* open = new_ptr_array(64);
  if (!open) return 0;
  uint32_t depth = 0;
  int32_t status = 1;
  xml_tag_filter* f = t->filter;
  for (xml_token* tok = first; tok && status; tok = tok->next) {
    const char* s = tok->text->buf;
    uint64_t len = tok->text->len;
    xml_element* parent = depth ? (xml_element*)open->items[depth - 1] : nullptr;
    if (len == 0 || s[0] != '<') {
      if (parent) attach_item(t, parent, new_text_item(t, s, len));
      continue;
    }
    if (starts_with(s, len, "<!--", 4)) continue;
    if (len >= 2 && s[1] == '/') {
      // A token cut short by the next "<" may hold no name at all.
      uint64_t n = len >= 3 ? len - 3 : 0;
      const char* closing = s + 2;
      if (is_inline_n(f, closing, n, value_buf)) {
        if (parent) attach_item(t, parent, new_text_item(t, s, len));
        continue;
      }
      if (parent && parent->name->len == n && memcmp(parent->name->buf, closing, n) == 0) {
        depth--;
        complete_element(t, depth ? (xml_element*)open->items[depth - 1] : nullptr, parent);
        continue;
      }
      print_debug_line("XML PARSING ERROR: CLOSING TAG DOES NOT MATCH, TAG IS SHOWN ON NEXT LINE");
      set_bytes_d_string(value_buf, closing, n);
      print_debug_line(value_buf->buf);
      status = 0;
      break;
    }
    xml_element* e = parse_start_tag_xml_element(tok->text, t, name_buf, value_buf);
    if (!e) {
      status = 0;
      break;
    }
    if (e->kind == XML_TEXT) {
      set_bytes_d_string(e->text, s, len);
      if (parent) attach_item(t, parent, e);
      else free_xml_element(e);
      continue;
    }
    // A lone "<" (cut short by the next "<") is no empty-element tag.
    if (len >= 2 && s[len - 2] == '/') {
      complete_element(t, parent, e);
      continue;
    }
    if (!set_ptr_array(open, depth, e)) {
      free_xml_element(e);
      status = 0;
      break;
    }
    depth++;
  }
  // Tokens that run out inside open elements close them, innermost first; after a
  // fault the open elements are in no list yet and are freed here.
  while (depth) {
    depth--;
    xml_element* e = (xml_element*)open->items[depth];
    if (status) complete_element(t, depth ? (xml_element*)open->items[depth - 1] : nullptr, e);
    else free_xml_element(e);
  }
  free_array(open);
  return status;
}

// Reads the XML declaration's attributes into the tree; false after a faulty one.
bool read_declaration(xml_tree* t, const d_string* tok, d_string* name_buf, d_string* value_buf) {
  attr_result r = read_attributes(tok->buf, tok->len, 5, name_buf, value_buf, [t](xml_attribute* a) {
    if (add_declaration_attribute_xml_tree(t, a) < 0) free_xml_attribute(a);
  });
  if (r == attr_result::done) return true;
  report_attr_error(r, tok->buf, true);
  return false;
}

int32_t build_xml_tree(xml_tree* t, xml_token_list* l, xml_tag_filter* f) {
  if (!l->head) return 0;
  t->filter = f;
  d_string* name_buf = take_d_string_pool(t->scratch);
  d_string* value_buf = take_d_string_pool(t->scratch);
  int32_t result = 0;
  if (name_buf && value_buf) {
    xml_token* first = l->head;
    const d_string* ft = first->text;
    bool declared = false;
    if (starts_with(ft->buf, ft->len, "<?xml", 5) && ends_with(ft->buf, ft->len, "?>", 2))
      declared = read_declaration(t, ft, name_buf, value_buf);
    if (declared) {
      result = first->next ? build_children_xml_tree(t, first->next, name_buf, value_buf) : 1;
    } else if (!f || f->header_required) {
      print_debug_line("Invalid XML Header");
      result = -1;
    } else {
      result = build_children_xml_tree(t, first, name_buf, value_buf);
    }
  }
  if (name_buf) release_d_string_pool(t->scratch, name_buf);
  if (value_buf) release_d_string_pool(t->scratch, value_buf);
  if (result == -1) return 0;  // the declaration attributes read so far stay
  if (result == 0) {
    clear_xml_tree(t);
    return 0;
  }
  return 1;
}

}  // namespace

// ---- tag filter

xml_tag_filter* new_xml_tag_filter(void) {
  xml_tag_filter* f = (xml_tag_filter*)alloc_zeroed_mem(sizeof(xml_tag_filter));
  if (!f) return nullptr;
  f->header_required = 1;
  f->inline_names = new_hash_string(251, 0);
  f->element_names = new_hash_string(251, 0);
  if (!f->inline_names || !f->element_names) {
    free_xml_tag_filter(f);
    return nullptr;
  }
  return f;
}

void clear_xml_tag_filter(xml_tag_filter* f) {
  if (!f) return;
  f->header_required = 1;
  f->element_list_mode = 0;
  clear_hash_string(f->inline_names);
  clear_hash_string(f->element_names);
}

void free_xml_tag_filter(xml_tag_filter* f) {
  if (!f) return;
  free_hash_string(f->inline_names);
  free_hash_string(f->element_names);
  free_mem(f);
}

uint32_t get_header_required_xml_tag_filter(xml_tag_filter* f) { return f ? f->header_required : 0; }

void set_header_required_xml_tag_filter(xml_tag_filter* f, uint32_t flag) {
  if (f) f->header_required = flag;
}

void add_inline_xml_tag_filter(xml_tag_filter* f, const char* name) {
  if (f && name) add_lowered(f->inline_names, name);
}

void add_element_xml_tag_filter(xml_tag_filter* f, const char* name) {
  if (!f || !name) return;
  add_lowered(f->element_names, name);
  f->element_list_mode = 1;
}

int32_t is_inline_xml_tag_filter(xml_tag_filter* f, const char* name) {
  if (!f || !name) return 0;
  d_string* scratch = new_d_string(strlen(name));
  if (!scratch) return 0;
  int32_t r = is_inline_n(f, name, strlen(name), scratch);
  free_d_string(scratch);
  return r;
}

// ---- token list

xml_token_list* new_xml_token_list(void) {
  xml_token_list* l = (xml_token_list*)alloc_zeroed_mem(sizeof(xml_token_list));
  if (!l) return nullptr;
  l->buffer = new_d_string(TOKEN_BUFFER_BYTES);
  l->records = new_ptr_array(100);
  if (!l->buffer || !l->records) {
    free_xml_token_list(l);
    return nullptr;
  }
  return l;
}

void free_xml_token_list(xml_token_list* l) {
  if (!l) return;
  for (uint32_t i = 0; i < l->allocated; i++) {
    xml_token* tok = (xml_token*)l->records->items[i];
    free_d_string(tok->text);
    free_mem(tok);
  }
  free_array(l->records);
  free_d_string(l->buffer);
  free_mem(l);
}

void reset_xml_token_list(xml_token_list* l) {
  l->head = nullptr;
  l->tail = nullptr;
  l->in_use = 0;
}

void tokenize_xml_token_list(xml_token_list* l, const char* text) {
  reset_xml_token_list(l);
  d_string* b = l->buffer;
  empty_buffer(b);
  bool comment = false, cdata = false;
  for (const char* p = text; *p; p++) {
    char c = *p;
    if (c == '<') {
      if (b->len && !comment && !cdata) {
        emit_token(l);
        empty_buffer(b);
      }
      append_char_d_string(b, '<');
    } else if (c == '>') {
      append_char_d_string(b, '>');
      if (comment) {
        if (ends_with(b->buf, b->len, "-->", 3)) {
          empty_buffer(b);
          comment = false;
        }
      } else if (cdata) {
        if (ends_with(b->buf, b->len, "]]>", 3)) {
          cdata = false;
          // Keep the section's content only.
          uint64_t n = b->len >= 12 ? b->len - 12 : 0;
          if (n) memmove(b->buf, b->buf + 9, n);
          b->len = n;
          b->buf[n] = 0;
        }
      } else if (b->buf[0] != '<') {
        empty_buffer(b);
      }
      if (b->len && !comment && !cdata) {
        emit_token(l);
        empty_buffer(b);
      }
    } else if (c == '!') {
      append_char_d_string(b, '!');
      if (!comment && !cdata && starts_with(b->buf, b->len, "<!", 2)) {
        if (p[1] == '-' && p[2] == '-') comment = true;
        else if (strncmp(p + 1, "[CDATA[", 7) == 0) cdata = true;
      }
    } else {
      // A run of ordinary bytes goes in at once; blanks are skipped while B is empty.
      if (b->len == 0) {
        while (is_blank(*p)) p++;
        if (!*p || *p == '<' || *p == '>' || *p == '!') {
          p--;
          continue;
        }
      }
      size_t n = strcspn(p, "<>!");
      append_bytes_d_string(b, p, n);
      p += n - 1;
    }
  }
  empty_buffer(b);
}

// ---- reading

int32_t parse_str_filtered_xml_tree(xml_tree* t, const char* text, xml_tag_filter* f) {
  clear_xml_tree(t);
  t->filter = f;
  // A read that loses an allocation anywhere (a token, an item, a name) would give
  // a tree with parts missing: it fails with an empty tree instead.
  uint64_t failed = failed_allocations_mem();
  tokenize_xml_token_list(t->tokens, text ? text : "");
  int32_t r = build_xml_tree(t, t->tokens, f);
  if (failed_allocations_mem() != failed) {
    clear_xml_tree(t);
    r = 0;
  }
  t->loaded = 1;
  return r;
}

int32_t parse_str_xml_tree(xml_tree* t, const char* text) { return parse_str_filtered_xml_tree(t, text, nullptr); }

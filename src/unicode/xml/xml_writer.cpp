/*
 * Turns an XML tree or element into indented text, and converts strings to and from their escaped
 * form. The two print functions build the whole text in one d_string, with format_xml_element
 * doing the walk, and only then write it to standard output. The walk emits start tags through
 * open_element but writes end tags itself, so both must agree on which elements have children. The
 * escaping functions share append_escaped, while unescape_xml_d_string writes straight into the
 * buffer it has reserved.
 */
#include "unicode/xml/xml_writer.h"

#include <stdio.h>
#include <string.h>

#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

void indent(d_string* out, uint64_t depth) {
  for (uint64_t i = 0; i < depth; i++) append_bytes_d_string(out, "  ", 2);
}

void append_dstr(d_string* out, const d_string* s) { append_bytes_d_string(out, s->buf, s->len); }

// ' name="value"' for each attribute.
void append_attribute(d_string* out, const xml_attribute* a) {
  // The leading blank belongs to the attribute, so neither the tag name nor "<?xml" needs a
  // separator after it.
  append_char_d_string(out, ' ');
  append_dstr(out, a->name);
  append_bytes_d_string(out, "=\"", 2);
  append_dstr(out, a->value);
  append_char_d_string(out, '"');
}

// Writes an item without a child (a text item or an empty element) or the
// start tag of an element with children.
void open_element(d_string* out, const xml_element* e, uint64_t depth) {
  indent(out, depth);
  if (e->kind == XML_TEXT) {
    append_dstr(out, e->text);
    append_char_d_string(out, '\n');
    return;
  }
  append_char_d_string(out, '<');
  append_dstr(out, e->name);
  for (uint32_t i = 0; i < e->attribute_count; i++) {
    xml_attribute* a = (xml_attribute*)get_ptr_array(e->attributes, i);
    if (a) append_attribute(out, a);
  }
  // format_xml_element uses the same count to decide whether an end tag follows; change both
  // together. A child slot that yields null still counts, so such an element gets a start and an
  // end tag.
  if (e->child_count == 0) append_bytes_d_string(out, "/>\n", 3);
  else append_bytes_d_string(out, ">\n", 2);
}

void write_stdout(const d_string* s) {
  write_block_stream(s->buf, 1, s->len, stdout);
  fflush(stdout);
}

// The byte's reference, or null when it is copied.
inline const char* reference_of(char c, bool apos, uint32_t* n) {
  // n is set only along with a non-null result, so the caller must test the pointer before reading
  // the length.
  switch (c) {
    case '&': *n = 5; return "&amp;";
    case '<': *n = 4; return "&lt;";
    case '>': *n = 4; return "&gt;";
    case '"': *n = 6; return "&quot;";
    case '\'':
      if (!apos) return nullptr;
      *n = 6;
      return "&apos;";
    default: return nullptr;
  }
}

// Appends the escaped form of n bytes of text.
void append_escaped(d_string* out, const char* text, uint64_t n, bool apos) {
  // Twofold growth is only a starting guess: a quote alone becomes six bytes, so the appends below
  // may still enlarge the buffer.
  reserve_d_string(out, out->len + 2 * n + 1);
  // Plain bytes from run up to i are still to be appended. In "a<b" the '<' at i = 1 flushes "a",
  // adds "&lt;" and sets run to 2; "b" goes out after the loop.
  uint64_t run = 0;
  for (uint64_t i = 0; i < n; i++) {
    uint32_t rn;
    const char* ref = reference_of(text[i], apos, &rn);
    if (!ref) continue;
    if (i > run) append_bytes_d_string(out, text + run, i - run);
    append_bytes_d_string(out, ref, rn);
    run = i + 1;
  }
  if (n > run) append_bytes_d_string(out, text + run, n - run);
}

}  // namespace

void format_xml_element(xml_element* e, uint32_t depth, d_string* out) {
  if (!e) return;
  // Explicit stack: open elements and the index of their next child.
  ptr_array* stack = new_ptr_array(32);
  int_array* next = new_int_array(32);
  if (!stack || !next) {
    free_array(stack);
    free_array(next);
    return;
  }
  // top counts the elements whose end tag is still due; the innermost is at top - 1 in both
  // arrays.
  uint32_t top = 0;
  open_element(out, e, depth);
  if (e->kind == XML_ELEMENT && e->child_count) {
    set_ptr_array(stack, 0, e);
    set_int_array(next, 0, 0);
    top = 1;
  }
  while (top) {
    xml_element* x = (xml_element*)stack->items[top - 1];
    uint32_t i = (uint32_t)next->items[top - 1];
    // The level of x's children; x itself sits one less. With depth 0 and only the root open,
    // children go to level 1 and the root's end tag to level 0.
    uint64_t level = (uint64_t)depth + top;
    if (i < x->child_count) {
      // Advanced before the child is looked at, so a null child is passed over and the walk
      // resumes at the next sibling once this child's subtree is closed.
      next->items[top - 1] = (int32_t)(i + 1);
      xml_element* c = (xml_element*)get_ptr_array(x->children, i);
      if (!c) continue;
      open_element(out, c, level);
      if (c->kind == XML_ELEMENT && c->child_count) {
        if (!set_ptr_array(stack, top, c) || !set_int_array(next, top, 0)) break;
        top++;
      }
      continue;
    }
    indent(out, level - 1);
    append_bytes_d_string(out, "</", 2);
    append_dstr(out, x->name);
    append_bytes_d_string(out, ">\n", 2);
    top--;
  }
  free_array(stack);
  free_array(next);
}

void print_xml_tree(xml_tree* t) {
  d_string* out = new_d_string(1000);
  if (!out) return;
  append_bytes_d_string(out, "<?xml", 5);
  for (uint32_t i = 0; i < t->declaration_count; i++) {
    xml_attribute* a = (xml_attribute*)get_ptr_array(t->declarations, i);
    if (a) append_attribute(out, a);
  }
  append_bytes_d_string(out, " ?>\n", 4);
  // A tree without root prints its declaration line only.
  if (t->root) format_xml_element(t->root, 0, out);
  write_stdout(out);
  free_d_string(out);
}

void print_xml_element(xml_element* e, uint32_t depth) {
  d_string* out = new_d_string(1000);
  if (!out) return;
  format_xml_element(e, depth, out);
  write_stdout(out);
  free_d_string(out);
}

const char* escape_xml_d_string(const char* text, d_string* out) {
  reset_d_string(out);
  // text must not point into out, which has already been emptied here.
  append_escaped(out, text, strlen(text), true);
  return out->buf;
}

const char* escape_xml_no_apos_d_string(const char* text, d_string* out) {
  reset_d_string(out);
  append_escaped(out, text, strlen(text), false);
  return out->buf;
}

void append_escaped_xml_d_string(const char* text, int32_t length, int32_t apos, d_string* out) {
  if (length == -1) append_escaped(out, text, strlen(text), apos != 0);
  else if (length > 0) append_escaped(out, text, (uint64_t)length, apos != 0);
}

const char* unescape_xml_d_string(const char* text, d_string* out) {
  reset_d_string(out);
  uint64_t n = strlen(text);
  // Decoding only shortens the text: one buffer of n + 1 holds it.
  if (!reserve_d_string(out, n + 1)) return out->buf;
  // Taken only after the reserve, which may move the buffer.
  char* o = out->buf;
  const char* end = text + n;
  const char* run = text;
  // Only an '&' can start a change: jump from one to the next.
  for (const char* p = text; (p = (const char*)memchr(p, '&', (size_t)(end - p))) != nullptr;) {
    char c = 0;
    uint64_t skip = 0;
    uint64_t left = (uint64_t)(end - p);
    // The length test comes first so that p[3] stays inside the text. Neither "&amp;" nor "&quot;"
    // has ';' at index 3, so this branch cannot hide them.
    if (left >= 4 && p[3] == ';') {
      if (p[1] == 'l' && p[2] == 't') c = '<', skip = 4;
      else if (p[1] == 'g' && p[2] == 't') c = '>', skip = 4;
    } else if (left >= 5 && memcmp(p, "&amp;", 5) == 0) {
      c = '&', skip = 5;
    } else if (left >= 6 && memcmp(p, "&quot;", 6) == 0) {
      c = '"', skip = 6;
    }
    // Not a known reference: step over the '&' alone and leave it in the pending run. In "&&lt;;"
    // the second '&' is thus still found, giving "&<;".
    if (!skip) {
      p++;
      continue;
    }
    memcpy(o, run, (size_t)(p - run));
    o += p - run;
    *o++ = c;
    // Resuming after the whole reference keeps a decoded '&' from being read again: "&amp;lt;"
    // becomes "&lt;", not "<".
    p += skip;
    run = p;
  }
  memcpy(o, run, (size_t)(end - run));
  o += end - run;
  *o = 0;
  // The bytes were stored without the append functions, so the length has to be set by hand.
  out->len = (uint64_t)(o - out->buf);
  return out->buf;
}

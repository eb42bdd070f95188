/*
 * Builds the text that extraction will read by writing kept bytes at their own offsets over a
 * buffer of spaces. For format 2, prepare_listed finds each listed element, records its range in
 * the workspace and copies its content; with all_elements set it only records, and prepare_all
 * then writes every byte of the output. The text must be NUL-terminated, since tags are found with
 * string searches.
 */
#include "extract/concepts/concepts_prepare.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"
#include "base/pool/pool.h"
#include "extract/concepts/concepts_context.h"
#include "categorize/rule_match/mcat_document.h"

namespace {

constexpr int32_t ABSENT = 100000000;

// Copies [s, f) of text into out at the same offsets; with strip set, nested
// tags become spaces and their closing ">" a backquote. CDATA is copied whole.
void write_content(char* out, const char* text, uint32_t s, uint32_t f, uint32_t strip) {
  if (!strip) {
    memcpy(out + s, text + s, f - s);
    return;
  }
  bool in_tag = false;
  for (uint32_t i = s; i < f; i++) {
    char c = text[i];
    if (in_tag) {
      if (c == '>') {
        // Opening and closing nested tags are treated alike: "<b>x</b>y" becomes two spaces, a
        // backquote, x, three spaces, a backquote and y.
        out[i] = '`';
        in_tag = false;
      } else {
        out[i] = ' ';
      }
    } else if (c == '<' && strncmp(text + i, "<![CDATA[", 9) != 0) {
      out[i] = ' ';
      in_tag = true;
    } else {
      out[i] = c;
    }
  }
}

// The earlier of the two forms' first occurrences from offset from, or null.
const char* find_opening(const char* text, uint32_t from, const char* open, const char* attr) {
  // The name must be followed by ">" or a space, so a search for t finds "<t>" and "<t id=" but
  // not "<table>".
  const char* a = strstr(text + from, open);
  const char* b = strstr(text + from, attr);
  if (!a) return b;
  if (!b) return a;
  return a < b ? a : b;
}

void prepare_listed(char* out, const char* text, uint32_t n, concepts_context* c, concepts_workspace* w) {
  d_string* name = take_d_string_pool(w->string_scratch);
  d_string* open = take_d_string_pool(w->string_scratch);
  d_string* attr = take_d_string_pool(w->string_scratch);
  d_string* close = take_d_string_pool(w->string_scratch);
  if (name && open && attr && close) {
    for (uint32_t j = 0; j < c->nb_elements; j++) {
      // Set before any search, so an element that does not occur still has a pair that reads as
      // absent.
      set_int_array(w->element_ranges, 2 * j, ABSENT);
      set_int_array(w->element_ranges, 2 * j + 1, ABSENT);
      if (get_key_hash_string(name, j, c->element_names) != 1) continue;
      set_printf_d_string(open, "<%s>", name->buf);
      set_printf_d_string(attr, "<%s ", name->buf);
      set_printf_d_string(close, "</%s>", name->buf);
      const char* tag = find_opening(text, 0, open->buf, attr->buf);
      const char* end = strstr(text, close->buf);
      if (!tag || !end) continue;
      bool first = true;
      int32_t last = ABSENT;
      while (tag && end) {
        // An opening tag left unclosed at the end of the text ends the element there.
        const char* gt = strchr(tag, '>');
        if (!gt) break;
        uint32_t s = (uint32_t)(gt + 1 - text);
        uint32_t f = (uint32_t)(end - text);
        if (first) set_int_array(w->element_ranges, 2 * j, (int32_t)s);
        first = false;
        if (!c->all_elements) {
          // The test fails for an empty element and for a closing tag that lies before the opening
          // one; in the second case f - s would wrap around.
          if (s < f) write_content(out, text, s, f, c->strip_element_markup);
          // The mark replaces the slash, not the "<", of the closing tag: "<t>a</t>" gives three
          // spaces, a, a space, a backquote and two spaces.
          if (f + 1 < n) out[f + 1] = '`';
        }
        last = (int32_t)f;
        // Both searches restart one byte past the "<" of the closing tag just used, so that tag is
        // not found again.
        tag = find_opening(text, f + 1, open->buf, attr->buf);
        end = strstr(text + f + 1, close->buf);
      }
      if (!first) set_int_array(w->element_ranges, 2 * j + 1, last);
    }
  }
  if (name) recycle_item_pool(w->string_scratch, name);
  if (open) recycle_item_pool(w->string_scratch, open);
  if (attr) recycle_item_pool(w->string_scratch, attr);
  if (close) recycle_item_pool(w->string_scratch, close);
}

// Blanks [i, up to and including the next ">") and returns the offset after it
// (n when the tag is still open at the end).
uint32_t blank_tag(char* out, const char* text, uint32_t i, uint32_t n) {
  for (; i < n; i++) {
    out[i] = ' ';
    if (text[i] == '>') return i + 1;
  }
  return n;
}

void prepare_all(char* out, const char* text, uint32_t n) {
  uint32_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c != '<') {
      out[i] = c;
      i++;
    } else if (strncmp(text + i, "<![CDATA[", 9) == 0) {
      // The nine bytes of the opener and the three of the closer become spaces, while a "<"
      // between them is copied as text.
      memset(out + i, ' ', 9);
      i += 9;
      const char* close = strstr(text + i, "]]>");
      if (!close) {
        memcpy(out + i, text + i, n - i);
        return;
      }
      uint32_t e = (uint32_t)(close - text);
      memcpy(out + i, text + i, e - i);
      memset(out + e, ' ', 3);
      i = e + 3;
    } else if (text[i + 1] == '/') {
      // blank_tag writes a space at i too, so the backquote has to be placed after the call.
      uint32_t next = blank_tag(out, text, i, n);
      out[i] = '`';
      i = next;
    } else {
      // A "<" that is the last byte also comes here, since text[i + 1] is then the terminating
      // NUL.
      i = blank_tag(out, text, i, n);
    }
  }
}

}  // namespace

void prepare_text_concepts_context(d_string* out, const char* text, concepts_context* c, concepts_workspace* w) {
  clear_d_string(out);
  uint32_t n = (uint32_t)strlen(text);
  switch (c->format) {
    case 0:
      set_n_d_string(out, text, n);
      return;
    case 1:
      set_n_d_string(out, text, n);
      blank_markup_with_meta(out->buf, 1);
      return;
    case 2:
      break;
    default:
      return;
  }
  set_n_d_string(out, text, n);
  // A different length means the copy was not complete, and filling n bytes would run past the
  // buffer.
  if (out->len != n) return;
  // The copy above only gave the buffer its length; its bytes are now replaced by spaces.
  memset(out->buf, ' ', n);
  clear_int_array(w->element_ranges);
  if (c->nb_elements) {
    prepare_listed(out->buf, text, n, c, w);
  } else {
    set_int_array(w->element_ranges, 0, ABSENT);
    set_int_array(w->element_ranges, 1, ABSENT);
  }
  if (c->all_elements) prepare_all(out->buf, text, n);
}

#include "filters/pdf/pdf_document.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "filters/pdf/pdf_layout.h"
#include "filters/pdf/pdf_page.h"
#include "filters/pdf/pdf_scan.h"
#include "filters/pdf/pdf_to_text.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

using namespace pdf_scan;

namespace {

constexpr uint32_t ABSENT = 100000000u;

inline const char* text_of(pdf_document* d) { return d->bytes->buf; }

}  // namespace

pdf_object_table* new_pdf_object_table() {
  pdf_object_table* t = (pdf_object_table*)alloc_zeroed_mem(sizeof(pdf_object_table));
  if (!t) return nullptr;
  t->offsets = new_int_array(1000);
  t->numbers = new_int_array(1000);
  t->generations = new_int_array(1000);
  t->index = new_hash_long(1000);
  if (!t->offsets || !t->numbers || !t->generations || !t->index) {
    free_pdf_object_table(t);
    return nullptr;
  }
  return t;
}

void free_pdf_object_table(pdf_object_table* t) {
  if (!t) return;
  free_array(t->offsets);
  free_array(t->numbers);
  free_array(t->generations);
  free_hash_long(t->index);
  free_mem(t);
}

uint32_t get_offset_pdf_object_table(pdf_document* d, uint32_t number) {
  const uint32_t slot = find_hash_long(number, d->objects->index);
  return slot == ABSENT ? 0 : (uint32_t)get_int_array(d->objects->offsets, slot);
}

pdf_document* new_pdf_document(const char* bytes, uint32_t length) {
  pdf_document* d = (pdf_document*)alloc_zeroed_mem(sizeof(pdf_document));
  if (!d) return nullptr;
  d->bytes = new_d_string(length);
  d->objects = new_pdf_object_table();
  d->pages = new_int_array(100);
  if (!d->bytes || !d->objects || !d->pages) {
    free_pdf_document(d);
    return nullptr;
  }
  set_bytes_d_string(d->bytes, bytes, length);
  d->length = length;
  return d;
}

void free_pdf_document(pdf_document* d) {
  if (!d) return;
  free_d_string(d->bytes);
  free_pdf_object_table(d->objects);
  free_array(d->pages);
  free_mem(d);
}

namespace {

// True when position holds "n g obj" whose dictionary's /Type is /XRef.
bool holds_xref_stream(const char* t, uint64_t pos, uint64_t end) {
  pos = skip_white(t, pos, end);
  for (int k = 0; k < 2; k++) {
    const uint64_t digits = pos;
    while (pos < end && is_digit((uint8_t)t[pos])) pos++;
    if (pos == digits) return false;
    pos = skip_white(t, pos, end);
  }
  if (pos + 3 > end || memcmp(t + pos, "obj", 3) != 0) return false;
  const uint64_t stop = pos + 1024 < end ? pos + 1024 : end;
  const uint64_t type = dict_value(t, pos + 3, stop, "/Type");
  return type < stop && name_at(t, type, stop, "/XRef");
}

}  // namespace

int64_t find_xref_pdf_document(const char* t, uint32_t length, int32_t* correction) {
  *correction = 0;
  if (length < 10) return -1;
  // "%%EOF", searched backwards from five bytes before the end.
  int64_t eof = -1;
  for (int64_t p = (int64_t)length - 5; p >= 0; p--)
    if (memcmp(t + p, "%%EOF", 5) == 0) {
      eof = p;
      break;
    }
  if (eof < 0) return -1;
  int64_t p = eof - 1;
  while (p >= 0 && !is_digit((uint8_t)t[p])) p--;
  if (p < 0) return -1;
  while (p > 0 && is_digit((uint8_t)t[p - 1])) p--;
  const int64_t stated = read_int(t, (uint64_t)p, length);
  if (stated < 0 || stated >= (int64_t)length) return -1;
  if (holds_xref_stream(t, (uint64_t)stated, length)) return -2;
  for (int64_t q = stated; q >= 0; q--)
    if (q + 4 <= (int64_t)length && memcmp(t + q, "xref", 4) == 0) {
      // A "startxref" keyword is not the table.
      if (q >= 5 && memcmp(t + q - 5, "start", 5) == 0) continue;
      *correction = (int32_t)(q - stated);
      return q;
    }
  return -1;
}

bool read_trailer_pdf_document(const char* t, uint32_t length, uint32_t* size, uint32_t* root, uint32_t* previous) {
  *size = *root = *previous = 0;
  uint32_t* into[] = {size, root, previous};
  const char* names[] = {"/Size", "/Root", "/Prev"};
  for (int k = 0; k < 3; k++) {
    const uint64_t value = dict_value(t, 0, length, names[k]);
    if (value >= length) continue;
    const int64_t v = read_int(t, value, length);
    *into[k] = v < 0 ? 0 : (uint32_t)v;
  }
  return *size != 0 && *root != 0;
}

namespace {

uint64_t next_line(const char* t, uint64_t pos, uint64_t end) {
  while (pos < end && t[pos] != '\r' && t[pos] != '\n') pos++;
  if (pos < end && t[pos] == '\r') pos++;
  if (pos < end && t[pos] == '\n') pos++;
  return pos;
}

// Reads one section at position; *previous gets its /Prev. The trailer's /Root, or 0.
uint32_t read_section(pdf_document* d, uint64_t position, uint32_t* previous) {
  const char* t = text_of(d);
  const uint64_t end = d->length;
  *previous = 0;
  uint64_t pos = position + 4;
  uint64_t after;
  const int64_t first = read_int(t, pos, end, &after);
  const int64_t count = read_int(t, after, end, &after);
  pos = next_line(t, after, end);
  pdf_object_table* table = d->objects;
  // Only the first subsection is read; older sections do not replace the newer entries.
  for (int64_t k = 0; k < count && pos < end && first >= 0; k++) {
    const uint64_t line = pos;
    if (line + 11 > end) break;
    // A line of the next subsection header or "trailer" ends the entries.
    if (!is_digit((uint8_t)t[line])) break;
    const int64_t offset = read_int(t, line, end);
    const int64_t generation = read_int(t, line + 11, end);
    pos = next_line(t, line, end);
    const uint64_t number = (uint64_t)first + (uint64_t)k;
    if (number >= ABSENT) break;
    if (find_hash_long((uint32_t)number, table->index) != ABSENT) continue;
    const uint32_t slot = table->count;
    if (!set_int_array(table->offsets, slot, (int32_t)(uint32_t)offset) ||
        !set_int_array(table->numbers, slot, (int32_t)number) ||
        !set_int_array(table->generations, slot, (int32_t)generation))
      return 0;
    const uint64_t failed = failed_allocations_mem();
    set_hash_long(table->index, (uint32_t)number, slot);
    if (failed_allocations_mem() != failed) return 0;
    table->count++;
  }
  const uint64_t trailer = find_word(t, pos, end, "trailer", 7);
  const uint64_t open = find_word(t, trailer, end, "<<", 2);
  if (open >= end) return 0;
  // The whole dictionary, whatever strings and arrays come before its keys.
  const uint64_t close = skip_object(t, open, end);
  const char* dict = t + open;
  const uint32_t length = (uint32_t)(close - open);
  if (dict_value(dict, 0, length, "/Encrypt") < length) d->problems |= PDF_ENCRYPTED;
  if (dict_value(dict, 0, length, "/XRefStm") < length) d->problems |= PDF_OBJECT_STREAMS;
  uint32_t size, root;
  const bool usable = read_trailer_pdf_document(dict, length, &size, &root, previous);
  return usable ? root : 0;
}

}  // namespace

uint32_t read_xref_pdf_document(pdf_document* d, uint32_t position) {
  uint64_t seen[PDF_MAX_SECTIONS];
  uint32_t sections = 0, root = 0;
  uint64_t pos = position;
  while (sections < PDF_MAX_SECTIONS && pos + 4 <= d->length && memcmp(text_of(d) + pos, "xref", 4) == 0) {
    for (uint32_t k = 0; k < sections; k++)
      if (seen[k] == pos) return root;
    seen[sections] = pos;
    uint32_t previous;
    const uint32_t this_root = read_section(d, pos, &previous);
    if (sections++ == 0) root = this_root;
    if (previous == 0) break;
    pos = previous;
  }
  return root;
}

uint32_t get_object_pdf_document(pdf_document* d, uint32_t number, uint32_t* body_length) {
  if (body_length) *body_length = 0;
  const uint32_t offset = get_offset_pdf_object_table(d, number);
  const int64_t at = (int64_t)offset + d->correction;
  if (offset == 0 || at < 0 || at >= (int64_t)d->length) return PDF_NO_BODY;
  const char* t = text_of(d);
  const uint64_t j = find(t, (uint64_t)at, d->length, 'j');
  if (j >= d->length) return PDF_NO_BODY;
  const uint64_t body = j + 1;
  if (body_length) {
    uint64_t stop = find_word(t, body, d->length, "endobj", 6);
    while (stop > body && t[stop - 1] != '>' && t[stop - 1] != ']') stop--;
    *body_length = (uint32_t)(stop - body);
  }
  return (uint32_t)body;
}

uint32_t get_pages_root_pdf_document(pdf_document* d, uint32_t catalog) {
  uint32_t n;
  const uint32_t body = get_object_pdf_document(d, catalog, &n);
  if (body == PDF_NO_BODY) return 0;
  const char* t = text_of(d);
  const uint64_t end = (uint64_t)body + n;
  const uint64_t value = dict_value(t, body, end, "/Pages");
  if (value >= end) return 0;
  const int64_t v = read_int(t, value, end);
  return v < 0 ? 0 : (uint32_t)v;
}

namespace {

bool collect_pages(pdf_document* d, uint32_t node, uint32_t depth, hash_long* visited) {
  if (depth > PDF_MAX_TREE_DEPTH || find_hash_long(node, visited) != ABSENT) return true;
  const uint64_t failed = failed_allocations_mem();
  set_hash_long(visited, node, 1);
  if (failed_allocations_mem() != failed) return false;
  uint32_t n;
  const uint32_t body = get_object_pdf_document(d, node, &n);
  if (body == PDF_NO_BODY || n == 0) {
    // Passed over: one node the table cannot find (an object of an object
    // stream, a damaged entry) costs its pages, not the document's.
    d->problems |= PDF_MISSING_OBJECT;
    return true;
  }
  const char* t = text_of(d);
  uint64_t end = (uint64_t)body + n;
  const uint64_t type = dict_value(t, body, end, "/Type");
  uint64_t kids = dict_value(t, body, end, "/Kids");
  // A node is intermediate by its type, or by its kids when it names no type.
  const bool intermediate = type < end ? name_at(t, type, end, "/Pages") : kids < end;
  if (!intermediate) {
    if (!set_int_array(d->pages, d->page_count, (int32_t)node)) return false;
    d->page_count++;
    return true;
  }
  if (kids >= end) return true;
  if (t[kids] != '[') {
    // The kids array is an object of its own.
    const uint32_t array = get_object_pdf_document(d, (uint32_t)read_int(t, kids, end), &n);
    if (array == PDF_NO_BODY) return true;
    kids = find(t, array, (uint64_t)array + n, '[');
    end = (uint64_t)array + n;
    if (kids >= end) return true;
  }
  const uint64_t close = skip_object(t, kids, end);
  for (uint64_t pos = kids + 1; pos < close;) {
    pos = skip_blank(t, pos, close);
    if (pos >= close || t[pos] == ']') break;
    const uint64_t next = skip_object(t, pos, close);
    if (is_digit((uint8_t)t[pos]) && !collect_pages(d, (uint32_t)read_int(t, pos, next), depth + 1, visited))
      return false;
    pos = next;
  }
  return true;
}

}  // namespace

bool collect_pages_pdf_document(pdf_document* d, uint32_t node) {
  hash_long* visited = new_hash_long(64);
  if (!visited) return false;
  const bool ok = collect_pages(d, node, 1, visited);
  free_hash_long(visited);
  return ok;
}

void report_fonts_pdf_document(pdf_font_set* fonts) {
  for (uint32_t k = 0; k < fonts->count + 14; k++) {
    const pdf_font* f = k < fonts->count ? (const pdf_font*)get_ptr_array(fonts->fonts, k) : fonts->standard[k - fonts->count];
    if (!f || !f->dropped) continue;
    static constexpr const char* WHY[5] = {
        "", "a TrueType font without an encoding: its codes are glyph numbers its writer chose",
        "a composite (Type0) font: its two-byte codes are not read", "a CIDFont: its codes are not read",
        "a font of unknown format"};
    d_string* m =
        f->unmapped == PDF_CODES_MAPPED || f->unmapped >= 5
            ? new_printf_d_string("Codes without a character in font %s not read (control codes, unknown glyph names).",
                                  f->name)
            : new_printf_d_string("Text of font %s not read: %s.", f->name, WHY[f->unmapped]);
    report_error_text(ERR_WARNING, m ? m->buf : "Text of a font not read.");
    free_d_string(m);
  }
}

void write_pages_pdf_document(d_string* text, pdf_document* d) {
  d_string* sink = new_d_string(1024);
  pdf_text_writer* writer = sink ? new_pdf_text_writer(sink) : nullptr;
  pdf_page_context context = {new_pdf_page(), new_pdf_font_set(), nullptr};
  if (writer && context.page && context.fonts)
    for (uint32_t k = 0; k < d->page_count; k++)
      process_page_pdf_document(d, &context, writer, (uint32_t)get_int_array(d->pages, k));
  if (sink) set_bytes_d_string(text, sink->buf, sink->len);
  if (context.fonts) report_fonts_pdf_document(context.fonts);
  free_pdf_text_writer(writer);
  free_d_string(sink);
  free_pdf_text_state(context.text);
  free_pdf_page(context.page);
  free_pdf_font_set(context.fonts);
}

namespace {

void warn(const char* text) { report_error_text(ERR_WARNING, text); }

bool blank(const d_string* text) {
  for (uint64_t k = 0; k < text->len; k++)
    if (!is_white((uint8_t)text->buf[k])) return false;
  return true;
}

bool holds(pdf_document* d, const char* word) {
  const uint64_t n = strlen(word);
  return find_word(text_of(d), 0, d->length, word, n) < d->length;
}

// Reports each kind of trouble the pages met, once; then, when no text came
// out, says so. Each message names what the filter does not read.
void report_problems(pdf_document* d, bool empty) {
  const uint32_t p = d->problems;
  if (p & PDF_COMPOSITE_FONT) warn("Composite type0 fonts unsupported. Results will be sub-optimal.");
  if (p & PDF_TYPE3_FONT) warn("Type3 fonts unsupported. Results will be sub-optimal.");
  if (p & PDF_CID_FONT) warn("CJK CIDFonts unsupported. Results will be sub-optimal.");
  if (p & PDF_UNKNOWN_FONT) warn("unknown font format");
  if (p & PDF_UNMAPPED_FONT) warn("TrueType fonts without an encoding unsupported. Results will be sub-optimal.");
  if (p & PDF_UNKNOWN_FILTER) {
    d_string* m = new_printf_d_string("Unknown filter type (%d): %s", 6, d->unknown_filter);
    warn(m ? m->buf : "Unknown filter type (6)");
    free_d_string(m);
  }
  if ((p & PDF_MISSING_OBJECT) && ((p & PDF_OBJECT_STREAMS) || holds(d, "/ObjStm")))
    warn("Object streams unsupported. Results will be sub-optimal.");
  if (empty) warn("No text found in the PDF pages. No text read.");
}

}  // namespace

uint32_t convert_pdf_to_text(d_string* text, const char* bytes, uint32_t length) {
  reset_d_string(text);
  if (length <= 7 || memcmp(bytes, "%PDF-1.", 7) != 0) {
    warn("Not a PDF 1.x file. No text read.");
    return 0;
  }
  pdf_document* d = new_pdf_document(bytes, length);
  if (!d) return 0;
  int32_t correction;
  const int64_t xref = find_xref_pdf_document(text_of(d), length, &correction);
  if (xref == -2) {
    warn("Cross-reference streams unsupported. No text read.");
  } else if (xref < 0) {
    warn("No cross-reference table found. No text read.");
  } else {
    d->correction = correction;
    d->xref_position = (uint32_t)xref;
    d->root = read_xref_pdf_document(d, (uint32_t)xref);
    const uint32_t pages = d->root && !(d->problems & PDF_ENCRYPTED) ? get_pages_root_pdf_document(d, d->root) : 0;
    const uint64_t failed = failed_allocations_mem();
    const bool collected = pages && collect_pages_pdf_document(d, pages);
    if (d->problems & PDF_ENCRYPTED) {
      warn("Encrypted files unsupported. No text read.");
    } else if (failed_allocations_mem() != failed) {
      // No memory: the memory layer has said so.
    } else if (!collected || d->page_count == 0) {
      const bool streams = (d->problems & PDF_OBJECT_STREAMS) || holds(d, "/ObjStm");
      warn(streams ? "Object streams unsupported. No text read." : "No page tree found. No text read.");
    } else {
      write_pages_pdf_document(text, d);
      // Text of white space alone is no text: the pages' characters were all
      // in fonts that gave none.
      if (blank(text)) reset_d_string(text);
      if (failed_allocations_mem() == failed) report_problems(d, text->len == 0);
    }
  }
  free_pdf_document(d);
  return (uint32_t)text->len;
}

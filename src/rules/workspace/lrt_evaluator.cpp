#include "rules/workspace/lrt_evaluator.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"

namespace {

constexpr uint32_t NONE = 100000000;

// How a listing is read: the comparison drops comments, blank lines, trailing
// blanks and lines without a readable span; the renderers take every line of
// four fields, a span that does not read counting as 0-0.
enum class read_mode { compare, render };

// Reads an unsigned decimal number at *p (leading blanks and '+' allowed, as
// the scanning functions do); saturates at the largest u32. false without digits.
bool read_number(const char** p, uint32_t* out) {
  const char* s = *p;
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\v' || *s == '\f' || *s == '\r') s++;
  if (*s == '+') s++;
  if (*s < '0' || *s > '9') return false;
  uint64_t v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (uint64_t)(*s++ - '0');
    if (v > 0xffffffffull) v = 0xffffffffull + 1;
  }
  *out = v > 0xffffffffull ? 0xffffffffu : (uint32_t)v;
  *p = s;
  return true;
}

// "start-end"; false unless both numbers read.
bool read_span(const char* text, uint32_t* start, uint32_t* end) {
  const char* p = text;
  if (!read_number(&p, start) || *p != '-') return false;
  p++;
  return read_number(&p, end);
}

inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Number of name in the dictionary's table, adding it when new; NONE when no memory.
uint32_t name_number(hash_string* ids, d_strings* names, uint32_t* count, const char* name) {
  uint32_t n = find_hash_string(name, ids);
  if (n != NONE) return n;
  if (append_d_strings(names, name) == NONE) return NONE;
  if (set_hash_string(ids, name, *count) == *count) {
    // Keep numbers and names in step for the next name.
    remove_d_strings(names, names->count - 1);
    return NONE;
  }
  return (*count)++;
}

int32_t read_stream_lines(lrt_span_list* l, FILE* f, read_mode mode) {
  // A line cut short or a field lost to a failed allocation would change the
  // entries silently: any failure during the read fails it.
  uint64_t failed = failed_allocations_mem();
  d_string* line = new_d_string(256);
  d_strings* fields = new_d_strings(8);
  int32_t ok = line && fields ? 1 : 0;
  while (ok && read_line_d_string(line, f)) {
    if (mode == read_mode::compare) {
      if (line->len == 0 || line->buf[0] == '#') continue;
      uint64_t n = line->len;
      while (n && is_space(line->buf[n - 1])) n--;
      line->buf[n] = 0;
      set_len_d_string(line, n);
    }
    clear_d_strings(fields);
    if (split_d_strings(fields, line->buf, ':') < 4) continue;
    uint32_t start = 0, end = 0;
    if (!read_span(get_d_strings(nullptr, fields, 3), &start, &end)) {
      if (mode == read_mode::compare) continue;
      start = end = 0;
    }
    ok = add_lrt_span_list(l, get_d_strings(nullptr, fields, 0), get_d_strings(nullptr, fields, 1), start, end,
                           get_d_strings(nullptr, fields, 2));
  }
  free_d_string(line);
  if (fields) free_d_strings(fields, fields->owner);
  return ok && failed_allocations_mem() == failed ? 1 : 0;
}

// 1 when read, 0 when the file cannot be opened, -1 when memory ran out.
int32_t read_file(lrt_span_list* l, const char* path, read_mode mode) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) return 0;
  int32_t ok = read_stream_lines(l, f, mode);
  close_stream(f);
  return ok ? 1 : -1;
}

// Entry i's field.
inline uint32_t at(const int_array* a, uint32_t i) { return (uint32_t)get_int_array(a, i); }

// Sets the order to the entry positions; false when there is no memory for it.
bool identity_order(lrt_span_list* l) {
  for (uint32_t i = 0; i < l->count; i++)
    if (!set_int_array(l->order, i, (int32_t)i)) return false;
  return true;
}

// The list's order: document number, start, end, concept number, then file
// position; false when there is no memory for it.
bool sort_by_numbers(lrt_span_list* l) {
  if (!identity_order(l)) return false;
  int32_t* o = l->order->items;
  std::sort(o, o + l->count, [l](int32_t x, int32_t y) {
    uint32_t a = (uint32_t)x, b = (uint32_t)y;
    if (at(l->documents, a) != at(l->documents, b)) return at(l->documents, a) < at(l->documents, b);
    if (at(l->starts, a) != at(l->starts, b)) return at(l->starts, a) < at(l->starts, b);
    if (at(l->ends, a) != at(l->ends, b)) return at(l->ends, a) < at(l->ends, b);
    if (at(l->concepts, a) != at(l->concepts, b)) return at(l->concepts, a) < at(l->concepts, b);
    return a < b;
  });
  return true;
}

// The list's order: document name in byte order, start, then file position.
void sort_by_document_name(lrt_span_list* l) {
  if (!identity_order(l)) return;
  int32_t* o = l->order->items;
  d_strings* names = l->dictionary->documents;
  std::sort(o, o + l->count, [l, names](int32_t x, int32_t y) {
    uint32_t a = (uint32_t)x, b = (uint32_t)y;
    uint32_t da = at(l->documents, a), db = at(l->documents, b);
    if (da != db) {
      int c = strcmp(get_d_strings(nullptr, names, da), get_d_strings(nullptr, names, db));
      if (c) return c < 0;
    }
    if (at(l->starts, a) != at(l->starts, b)) return at(l->starts, a) < at(l->starts, b);
    return a < b;
  });
}

// Position of the next entry of concept number at or after sorted index *k, or NONE.
uint32_t next_of(const lrt_span_list* l, uint32_t* k, uint32_t concept_id) {
  while (*k < l->count && l->order->size >= l->count) {
    uint32_t e = (uint32_t)l->order->items[*k];
    if (at(l->concepts, e) == concept_id) return e;
    (*k)++;
  }
  return NONE;
}

// Copies entry e of from into to under the concept name.
int32_t copy_entry(lrt_span_list* to, const lrt_span_list* from, uint32_t e, const char* concept_name) {
  const char* doc = get_d_strings(nullptr, from->dictionary->documents, at(from->documents, e));
  return add_lrt_span_list(to, doc, concept_name, at(from->starts, e), at(from->ends, e), get_d_strings(nullptr, from->texts, e));
}

// Ratio text over a count of 0 is 0.0000, not the platform's text for inf or nan.
double ratio(uint32_t part, uint32_t whole) { return whole ? (double)part / (double)whole : 0.0; }

// A listing sorted for the renderers; null with out set to the error text
// when the file cannot be opened.
lrt_span_list* read_for_render(d_string* out, const char* path, lrt_dictionary** dictionary) {
  *dictionary = new_lrt_dictionary();
  lrt_span_list* l = *dictionary ? new_lrt_span_list(*dictionary) : nullptr;
  if (!l || read_file(l, path, read_mode::render) != 1) {
    set_printf_d_string(out, "<Error>Can not open %s</Error>\n", path ? path : "");
    free_lrt_span_list(l);
    free_lrt_dictionary(*dictionary);
    *dictionary = nullptr;
    return nullptr;
  }
  sort_by_document_name(l);
  return l;
}

// An entry usable against a document of len bytes: start within it and not
// past end; end is clamped to the last byte.
bool usable_span(uint32_t start, uint32_t* end, uint64_t len) {
  if (start > *end || (uint64_t)start >= len) return false;
  if ((uint64_t)*end >= len) *end = (uint32_t)(len - 1);
  return true;
}

}  // namespace

// ---- dictionary and span lists

lrt_dictionary* new_lrt_dictionary(void) {
  lrt_dictionary* d = (lrt_dictionary*)alloc_zeroed_mem(sizeof(lrt_dictionary));
  if (!d) return nullptr;
  d->concept_ids = new_hash_string(19, 0);
  d->concepts = new_d_strings(19);
  d->document_ids = new_hash_string(19, 0);
  d->documents = new_d_strings(19);
  if (!d->concept_ids || !d->concepts || !d->document_ids || !d->documents) {
    free_lrt_dictionary(d);
    return nullptr;
  }
  return d;
}

void free_lrt_dictionary(lrt_dictionary* d) {
  if (!d) return;
  free_hash_string(d->concept_ids);
  free_hash_string(d->document_ids);
  if (d->concepts) free_d_strings(d->concepts, d->concepts->owner);
  if (d->documents) free_d_strings(d->documents, d->documents->owner);
  free_mem(d);
}

lrt_span_list* new_lrt_span_list(lrt_dictionary* d) {
  lrt_span_list* l = (lrt_span_list*)alloc_zeroed_mem(sizeof(lrt_span_list));
  if (!l) return nullptr;
  l->dictionary = d;
  l->documents = new_int_array(16);
  l->concepts = new_int_array(16);
  l->starts = new_int_array(16);
  l->ends = new_int_array(16);
  l->texts = new_d_strings(16);
  l->order = new_int_array(16);
  if (!l->documents || !l->concepts || !l->starts || !l->ends || !l->texts || !l->order) {
    free_lrt_span_list(l);
    return nullptr;
  }
  return l;
}

void free_lrt_span_list(lrt_span_list* l) {
  if (!l) return;
  free_array(l->documents);
  free_array(l->concepts);
  free_array(l->starts);
  free_array(l->ends);
  free_array(l->order);
  if (l->texts) free_d_strings(l->texts, l->texts->owner);
  free_mem(l);
}

int32_t add_lrt_span_list(lrt_span_list* l, const char* document, const char* concept_name, uint32_t start,
                          uint32_t end, const char* text) {
  lrt_dictionary* d = l->dictionary;
  uint32_t doc = name_number(d->document_ids, d->documents, &d->document_count, document ? document : "");
  uint32_t con = name_number(d->concept_ids, d->concepts, &d->concept_count, concept_name ? concept_name : "");
  if (doc == NONE || con == NONE) return 0;
  uint32_t i = l->count;
  if (!set_int_array(l->documents, i, (int32_t)doc) || !set_int_array(l->concepts, i, (int32_t)con) ||
      !set_int_array(l->starts, i, (int32_t)start) || !set_int_array(l->ends, i, (int32_t)end) ||
      !set_d_strings(l->texts, i, text ? text : ""))
    return 0;
  l->count = i + 1;
  return 1;
}

int32_t read_lrt_span_list(lrt_span_list* l, const char* path) { return read_file(l, path, read_mode::compare); }

// ---- evaluator

lrt_evaluator* new_lrt_evaluator(void) {
  lrt_evaluator* e = (lrt_evaluator*)alloc_zeroed_mem(sizeof(lrt_evaluator));
  if (!e) return nullptr;
  e->dictionary = new_lrt_dictionary();
  if (e->dictionary) {
    e->matched = new_lrt_span_list(e->dictionary);
    e->source_only = new_lrt_span_list(e->dictionary);
    e->target_only = new_lrt_span_list(e->dictionary);
  }
  if (!e->dictionary || !e->matched || !e->source_only || !e->target_only) {
    free_lrt_evaluator(e);
    return nullptr;
  }
  return e;
}

void free_lrt_evaluator(lrt_evaluator* e) {
  if (!e) return;
  free_lrt_span_list(e->matched);
  free_lrt_span_list(e->source_only);
  free_lrt_span_list(e->target_only);
  free_lrt_dictionary(e->dictionary);
  free_mem(e);
}

int32_t compare_lrt_evaluator(lrt_evaluator* e, const char* source_path, const char* source_concept,
                              const char* target_path, const char* target_concept) {
  return compare_path_lrt_evaluator(e, source_path, source_concept, target_path, target_concept, nullptr);
}

int32_t compare_path_lrt_evaluator(lrt_evaluator* e, const char* source_path, const char* source_concept,
                                   const char* target_path, const char* target_concept, const char** failed_path) {
  if (failed_path) *failed_path = nullptr;
  if (!e) return 0;
  uint64_t failed_before = failed_allocations_mem();
  lrt_span_list* src = new_lrt_span_list(e->dictionary);
  lrt_span_list* tgt = new_lrt_span_list(e->dictionary);
  bool ok = src && tgt;
  const char* failed = nullptr;
  bool memory = !ok;
  if (ok) {
    int32_t rs = read_lrt_span_list(src, source_path);
    int32_t rt = rs == 1 ? read_lrt_span_list(tgt, target_path) : 1;
    if (rs == 0) failed = source_path;
    else if (rt == 0) failed = target_path;
    memory = rs < 0 || rt < 0;
    ok = rs == 1 && rt == 1;
  }
  if (ok && (!sort_by_numbers(src) || !sort_by_numbers(tgt))) ok = false, memory = true;
  if (!ok) {
    // An unreadable listing is the caller's error to show, not a reason to end the host.
    if (!memory) REPORT_ERROR(ERR_ERROR, "can not open file: %s\n", failed ? failed : "");
    if (!memory && failed_path) *failed_path = failed ? failed : "";
    free_lrt_span_list(src);
    free_lrt_span_list(tgt);
    return 0;
  }
  const char* sname = source_concept ? source_concept : "";
  const char* tname = target_concept ? target_concept : "";
  uint32_t sc = find_hash_string(sname, e->dictionary->concept_ids);
  uint32_t tc = find_hash_string(tname, e->dictionary->concept_ids);
  // A concept named in neither file has no number and matches no entry.
  uint32_t i = 0, j = 0;
  for (;;) {
    uint32_t s = sc == NONE ? NONE : next_of(src, &i, sc);
    uint32_t t = tc == NONE ? NONE : next_of(tgt, &j, tc);
    if (s == NONE && t == NONE) break;
    // Entries left on one side once the other has none are one-sided.
    int c = 0;
    if (s == NONE) c = 1;
    else if (t == NONE) c = -1;
    else {
      uint32_t a[3] = {at(src->documents, s), at(src->starts, s), at(src->ends, s)};
      uint32_t b[3] = {at(tgt->documents, t), at(tgt->starts, t), at(tgt->ends, t)};
      for (int k = 0; k < 3 && !c; k++) c = a[k] < b[k] ? -1 : a[k] > b[k] ? 1 : 0;
    }
    if (c < 0) {
      ok = ok && copy_entry(e->source_only, src, s, sname);
      e->source_count++;
      i++;
    } else if (c > 0) {
      ok = ok && copy_entry(e->target_only, tgt, t, tname);
      e->target_count++;
      j++;
    } else {
      if (strcmp(get_d_strings(nullptr, src->texts, s), get_d_strings(nullptr, tgt->texts, t)) == 0) {
        ok = ok && copy_entry(e->matched, src, s, sname);
      } else {
        ok = ok && copy_entry(e->source_only, src, s, sname);
        ok = ok && copy_entry(e->target_only, tgt, t, tname);
      }
      e->source_count++;
      e->target_count++;
      i++;
      j++;
    }
  }
  free_lrt_span_list(src);
  free_lrt_span_list(tgt);
  return ok && failed_allocations_mem() == failed_before ? 1 : 0;
}

void format_scores_lrt_evaluator(d_string* out, lrt_evaluator* e) {
  uint32_t m = e->matched->count;
  set_printf_d_string(out, "PRECISION:%.4f(%d/%d)\n", ratio(m, e->source_count), (int32_t)m,
                      (int32_t)e->source_count);
  append_printf_d_string(out, "RECALL:%.4f(%d/%d)\n", ratio(m, e->target_count), (int32_t)m,
                         (int32_t)e->target_count);
}

void format_lrt_span_list(d_string* out, lrt_span_list* l) {
  reset_d_string(out);
  lrt_dictionary* d = l->dictionary;
  for (uint32_t i = 0; i < l->count; i++) {
    append_printf_d_string(out, "%s:%s:%s:%d-%d\n", get_d_strings(nullptr, d->documents, at(l->documents, i)),
                           get_d_strings(nullptr, d->concepts, at(l->concepts, i)),
                           get_d_strings(nullptr, l->texts, i), (int32_t)at(l->starts, i),
                           (int32_t)at(l->ends, i));
  }
}

// ---- renderers

void format_context_lrt(d_string* out, const char* path) {
  lrt_dictionary* d = nullptr;
  lrt_span_list* l = read_for_render(out, path, &d);
  if (!l) return;
  reset_d_string(out);
  d_string* doc = new_d_string(1024);
  uint32_t current = NONE;
  for (uint32_t k = 0; doc && k < l->count && l->order->size >= l->count; k++) {
    uint32_t e = (uint32_t)l->order->items[k];
    uint32_t dn = at(l->documents, e);
    const char* name = get_d_strings(nullptr, d->documents, dn);
    if (dn != current) {
      // A document that cannot be read has no bytes: its entries are skipped.
      if (!load_file_allow_empty_d_string(doc, name)) reset_d_string(doc);
      current = dn;
    }
    uint32_t start = at(l->starts, e), end = at(l->ends, e);
    if (!usable_span(start, &end, doc->len)) continue;
    const char* concept_name = get_d_strings(nullptr, d->concepts, at(l->concepts, e));
    const char* text = get_d_strings(nullptr, l->texts, e);
    append_printf_d_string(out, "CONCEPT: %s:%s:%s:%d-%d\n", name, concept_name, text, (int32_t)at(l->starts, e),
                           (int32_t)at(l->ends, e));
    const char* b = doc->buf;
    uint64_t line = start;
    while (line > 0 && b[line] != '\n') line--;
    if (b[line] == '\n') line++;
    append_d_string(out, "CONTEXT: ");
    if (line < start) append_n_d_string(out, b + line, start - line);
    append_printf_d_string(out, " <%s>%s</%s> ", concept_name, text, concept_name);
    uint64_t stop = end;
    while (stop < doc->len && b[stop] != '\n') stop++;
    // After the element: end + 1 up to and including the first line feed at or after end.
    if (stop < doc->len && stop > end) append_n_d_string(out, b + end + 1, stop - end);
    append_char_d_string(out, '\n');
  }
  free_d_string(doc);
  free_lrt_span_list(l);
  free_lrt_dictionary(d);
}

void format_xml_diff_lrt(d_string* out, const char* path) {
  lrt_dictionary* d = nullptr;
  lrt_span_list* l = read_for_render(out, path, &d);
  if (!l) return;
  reset_d_string(out);
  d_string* doc = new_d_string(1024);
  uint32_t current = NONE;   // document of doc
  bool loaded = false;       // doc holds current's bytes
  bool open = false;         // a <doc> element is open
  bool opened_any = false;
  uint64_t next = 0;         // first byte of the open document not yet written
  for (uint32_t k = 0; doc && k < l->count && l->order->size >= l->count; k++) {
    uint32_t e = (uint32_t)l->order->items[k];
    uint32_t dn = at(l->documents, e);
    const char* name = get_d_strings(nullptr, d->documents, dn);
    if (dn != current) {
      if (open) {
        if (next < doc->len) append_n_d_string(out, doc->buf + next, doc->len - next);
        append_d_string(out, "</doc>\n\n");
        open = false;
      }
      current = dn;
      loaded = load_file_allow_empty_d_string(doc, name) != 0;
      if (!loaded) reset_d_string(doc);
    }
    if (!loaded) continue;
    uint32_t start = at(l->starts, e), end = at(l->ends, e);
    if (!usable_span(start, &end, doc->len)) continue;
    if (!open) {
      append_printf_d_string(out, "<doc file=\"%s\">\n", name);
      open = opened_any = true;
      next = 0;
    }
    if (next < start) append_n_d_string(out, doc->buf + next, start - next);
    const char* concept_name = get_d_strings(nullptr, d->concepts, at(l->concepts, e));
    append_printf_d_string(out, "<%s>%s</%s>", concept_name, get_d_strings(nullptr, l->texts, e), concept_name);
    next = (uint64_t)end + 1;
  }
  if (open && next < doc->len) append_n_d_string(out, doc->buf + next, doc->len - next);
  if (open || !opened_any) append_d_string(out, "</doc>\n\n");
  free_d_string(doc);
  free_lrt_span_list(l);
  free_lrt_dictionary(d);
}

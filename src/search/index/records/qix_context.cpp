/*
 * Builds contexts, turns them into byte records and back, and walks and prints them. A context is
 * a row of term ids with case codes, written forms for the terms of code 2, and annotations of
 * start, span and symbol. The add methods fill it and write_qix_context encodes it;
 * read_qix_context finds a record in the mapped index and decodes it, which ends by flattening it
 * with format_qix_context. The view methods parse the same records into plain arrays without
 * building a context. Cursors and text methods only read a context.
 */
#include "search/index/records/qix_context.h"

#include <string.h>

#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/vbyte/vbyte.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

namespace {

// Stands for no id: a cursor past its end, a string list that could not grow and, from the view
// methods, lack of memory.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t LIST_END = 100000001;

uint32_t corrupted() {
  report_error_text(ERR_ERROR, "corrupted index\n");
  return 0;
}

uint32_t push(int_array* a, uint32_t index, uint32_t value) { return set_int_array(a, index, (int32_t)value) != nullptr; }

uint32_t append_vbyte(d_string* out, uint32_t value) {
  uint8_t code[5];
  uint32_t n = encode_vbyte_uint(code, value);
  return append_bytes_d_string(out, code, n) != nullptr;
}

// The surface form of term j: its stored text, first letter upper-cased, or
// the written form *form (which then moves on).
void append_surface(d_string* out, const qix_context* c, qix* index, uint32_t j, uint32_t* form) {
  // form counts the code 2 terms passed so far, so terms must be given in order from the first,
  // with one counter that starts at 0.
  uint32_t code = (uint32_t)get_int_array(c->case_codes, j);
  if (code == 2) {
    if (*form < c->form_count) append_d_string(out, get_d_strings(nullptr, c->forms, *form));
    (*form)++;
    return;
  }
  const char* text = index && index->alph ? get_term_qix_alph(index->alph, (uint32_t)get_int_array(c->term_ids, j)) : nullptr;
  if (!text || !*text) return;
  // Only ASCII a to z is raised; a term that begins with another byte comes out as stored.
  if (code == 1 && text[0] >= 'a' && text[0] <= 'z') {
    append_char_d_string(out, (char)(text[0] - 'a' + 'A'));
    append_d_string(out, text + 1);
  } else {
    append_d_string(out, text);
  }
}

}  // namespace

qix_context* new_qix_context(void) {
  qix_context* c = (qix_context*)alloc_zeroed_mem(sizeof(qix_context));
  if (!c) return nullptr;
  c->text = new_d_string(100);
  c->term_ids = new_int_array(100);
  c->positions = new_int_array(100);
  c->term_flags = new_d_string(100);
  c->starts = new_int_array(100);
  c->spans = new_int_array(100);
  c->symbols = new_int_array(100);
  c->case_codes = new_int_array(100);
  c->forms = new_d_strings(100);
  c->annotation_marks = new_d_string(500);
  c->term_marks = new_d_string(500);
  c->flat_spans = new_int_array(500);
  c->flat_ids = new_int_array(500);
  c->level = 4;
  if (!c->text || !c->term_ids || !c->positions || !c->term_flags || !c->starts || !c->spans || !c->symbols ||
      !c->case_codes || !c->forms || !c->annotation_marks || !c->term_marks || !c->flat_spans || !c->flat_ids) {
    free_qix_context(c);
    return nullptr;
  }
  return c;
}

void free_qix_context(qix_context* c) {
  if (!c) return;
  free_d_string(c->text);
  free_array(c->term_ids);
  free_array(c->positions);
  free_d_string(c->term_flags);
  free_array(c->starts);
  free_array(c->spans);
  free_array(c->symbols);
  free_array(c->case_codes);
  free_d_strings(c->forms, 0);
  free_d_string(c->annotation_marks);
  free_d_string(c->term_marks);
  free_array(c->flat_spans);
  free_array(c->flat_ids);
  free_mem(c);
}

// Empties the lists for reuse but leaves level, hoc and text as they are.
void clear_qix_context(qix_context* c) {
  c->term_count = 0;
  c->term_ids->size = 0;
  c->positions->size = 0;
  set_len_d_string(c->term_flags, 0);
  c->annotation_count = 0;
  c->starts->size = c->spans->size = c->symbols->size = 0;
  c->case_codes->size = 0;
  clear_d_strings(c->forms);
  c->form_count = 0;
  c->formatted = 0;
  c->flat_length = 0;
  set_len_d_string(c->annotation_marks, 0);
  set_len_d_string(c->term_marks, 0);
  c->flat_spans->size = c->flat_ids->size = 0;
}

uint32_t add_term_qix_context(qix_context* c, uint32_t id, uint32_t case_code, const char* form) {
  uint32_t j = c->term_count;
  if (!push(c->term_ids, j, id) || !push(c->case_codes, j, case_code) || !set_char_d_string(c->term_flags, j, 0))
    return 0;
  if (case_code == 2) {
    // A missing form is stored as an empty one, because forms are matched to code 2 terms by order
    // alone.
    if (append_d_strings(c->forms, form ? form : "") == ABSENT) return 0;
    c->form_count++;
  }
  // Raised last, so a failure above leaves the count as it was and the next call writes over the
  // same index.
  c->term_count = j + 1;
  return 1;
}

// start_delta counts from the start of the annotation before, the first from 0: starts at terms 2,
// 2 and 5 are given as 2, 0 and 3. Annotations must therefore be added in order of start.
uint32_t add_annotation_qix_context(qix_context* c, uint32_t start_delta, uint32_t span, uint32_t symbol) {
  uint32_t k = c->annotation_count;
  if (!push(c->starts, k, start_delta) || !push(c->spans, k, span) || !push(c->symbols, k, symbol)) return 0;
  c->annotation_count = k + 1;
  return 1;
}

uint32_t write_qix_context(d_string* out, qix_context* c, qix_builder*) {
  reset_d_string(out);
  uint8_t head[4] = {0, 0, 0, 0};
  if (!append_bytes_d_string(out, head, 4)) return 0;
  for (uint32_t j = 0; j < c->term_count; j++)
    if (!append_vbyte(out, (uint32_t)get_int_array(c->term_ids, j))) return 0;
  // The byte length of the term codes is known only now and goes into the four bytes kept free.
  // Ids 5 and 300 take one and two bytes, so the head becomes 3 0 0 0.
  uint32_t l = (uint32_t)(out->len - 4);
  for (uint32_t i = 0; i < 4; i++) out->buf[i] = (char)(l >> (8 * i));
  // Levels add sections: above 2 the annotations, above 3 the case codes and forms. The decoder
  // needs the annotation count, so a record written at level 2 or below does not decode.
  if (c->level > 2) {
    if (!append_vbyte(out, c->annotation_count)) return 0;
    for (uint32_t k = 0; k < c->annotation_count; k++)
      if (!append_vbyte(out, (uint32_t)get_int_array(c->starts, k)) ||
          !append_vbyte(out, (uint32_t)get_int_array(c->spans, k)) ||
          !append_vbyte(out, (uint32_t)get_int_array(c->symbols, k)))
        return 0;
  }
  if (c->level > 3) {
    for (uint32_t j = 0; j < c->term_count; j++)
      if (!append_vbyte(out, (uint32_t)get_int_array(c->case_codes, j))) return 0;
    // The closing zeros are stored but not the number of forms, which the decoder gets by counting
    // the codes equal to 2.
    for (uint32_t f = 0; f < c->form_count; f++) {
      const char* form = get_d_strings(nullptr, c->forms, f);
      if (!append_bytes_d_string(out, form, strlen(form) + 1)) return 0;
    }
  }
  return (uint32_t)out->len;
}

// Fills the context afresh, reading each code within the bytes left. A break out of the do block
// leads to one failure exit that empties the context, so a caller never gets a half-read one.
uint32_t decode_qix_context(qix_context* c, const uint8_t* record, uint64_t length) {
  clear_qix_context(c);
  uint32_t ok = 0;
  do {
    if (length < 4) break;
    uint64_t l = (uint64_t)record[0] | (uint64_t)record[1] << 8 | (uint64_t)record[2] << 16 | (uint64_t)record[3] << 24;
    if (l > length - 4) break;
    uint64_t p = 4, term_end = 4 + l;
    uint32_t bad = 0;
    while (p < term_end) {
      uint32_t id;
      // Bounded by the end of the term section, so a code that runs over into the annotations is
      // refused.
      uint32_t n = decode_vbyte_uint_bounded(&id, record + p, term_end - p);
      if (!n || !push(c->term_ids, c->term_count, id) || !set_char_d_string(c->term_flags, c->term_count, 0)) {
        bad = 1;
        break;
      }
      c->term_count++;
      p += n;
    }
    if (bad) break;
    uint32_t announced;
    uint32_t n = decode_vbyte_uint_bounded(&announced, record + p, length - p);
    if (!n) break;
    p += n;
    // Also ends when the bytes run out between two annotations, which the count test below
    // catches: with 3 announced and the bytes ending after the second, the record is refused.
    while (p < length && c->annotation_count < announced) {
      uint32_t v[3];
      for (uint32_t i = 0; i < 3 && !bad; i++) {
        n = p < length ? decode_vbyte_uint_bounded(&v[i], record + p, length - p) : 0;
        if (!n) bad = 1;
        p += n;
      }
      if (bad || !add_annotation_qix_context(c, v[0], v[1], v[2])) {
        bad = 1;
        break;
      }
    }
    if (bad) break;
    if (c->annotation_count < announced) {
      fatal_error_qix("context corrupted\n");
      clear_qix_context(c);
      return 0;
    }
    // A record written at level 3 ends here and leaves case_codes and forms empty.
    if (p < length) {
      uint32_t written = 0;
      for (uint32_t j = 0; j < c->term_count && !bad; j++) {
        uint32_t code;
        n = p < length ? decode_vbyte_uint_bounded(&code, record + p, length - p) : 0;
        if (!n || !push(c->case_codes, j, code)) bad = 1;
        written += code == 2;
        p += n;
      }
      for (uint32_t f = 0; f < written && !bad; f++) {
        // The search stops at the record's end, so a form without its closing zero is refused.
        const void* nul = p < length ? memchr(record + p, 0, length - p) : nullptr;
        if (!nul) {
          bad = 1;
          break;
        }
        uint64_t size = (const uint8_t*)nul - (record + p);
        if (append_n_d_strings(c->forms, (const char*)record + p, (uint32_t)size) == ABSENT) bad = 1;
        c->form_count++;
        p += size + 1;
      }
      if (bad) break;
    }
    // Bytes after the last form are not looked at.
    ok = 1;
  } while (0);
  if (!ok) {
    clear_qix_context(c);
    return corrupted();
  }
  c->level = 4;
  c->hoc = 0;
  if (!format_qix_context(c)) {
    clear_qix_context(c);
    return 0;
  }
  return 1;
}

uint32_t read_qix_context(qix_context* c, uint32_t unit, uint32_t number, qix* index, scratch_pool*) {
  clear_qix_context(c);
  if (index->context_level < 3) {
    fatal_error_qix("not enough context level\n");
    return 0;
  }
  const qix_docs* docs = index->docs;
  if (!docs || unit >= docs->unit_count || !index->vdoc_contexts || !index->contexts || !index->ctx_map)
    return corrupted();
  // number counts on from the unit's first context. Only the total is checked below, so number
  // must be less than the unit's own count, or a later unit's context is read. A sum smaller than
  // number has wrapped.
  uint64_t r = index->vdoc_contexts[unit] + (uint64_t)number;
  if (r < number || r >= index->context_length) return corrupted();
  uint64_t start = index->contexts[r];
  // A context ends where the next one begins, the last at the end of the mapped bytes.
  uint64_t end = r + 1 < index->context_length ? index->contexts[r + 1] : index->ctx_size;
  if (start >= index->ctx_size || end > index->ctx_size || end < start) return corrupted();
  return decode_qix_context(c, (const uint8_t*)index->ctx_map + start, end - start);
}

// Flattens terms and annotations into four parallel lists, an annotation as two equal entries
// before its start term. Terms 10 and 20 with symbol 7 of span 1 at start 1 give flat_ids 10 7 7
// 20, flat_spans 0 1 1 0 and term_marks 1 0 0 1. Later adds do not update the lists, so this has
// to run again after them.
uint32_t format_qix_context(qix_context* c) {
  c->formatted = 0;
  c->flat_length = 0;
  set_len_d_string(c->annotation_marks, 0);
  set_len_d_string(c->term_marks, 0);
  uint32_t a = 0;
  uint64_t start = c->annotation_count ? (uint32_t)get_int_array(c->starts, 0) : 0;
  for (uint32_t j = 0; j < c->term_count; j++) {
    // Annotations with equal starts follow at once, as a step of 0 leaves start at j. One that
    // starts at term_count or beyond is not reached and gets no entry.
    while (a < c->annotation_count && start == j) {
      uint32_t span = (uint32_t)get_int_array(c->spans, a), id = (uint32_t)get_int_array(c->symbols, a);
      for (uint32_t twice = 0; twice < 2; twice++) {
        uint32_t i = c->flat_length;
        // Annotations are marked with the character '1', terms further down with the byte value 1,
        // so the two mark strings are not read alike.
        if (!set_char_d_string(c->annotation_marks, i, '1') || !set_char_d_string(c->term_marks, i, 0) ||
            !push(c->flat_spans, i, span) || !push(c->flat_ids, i, id))
          return 0;
        c->flat_length++;
      }
      a++;
      if (a < c->annotation_count) start += (uint32_t)get_int_array(c->starts, a);
    }
    uint32_t i = c->flat_length;
    if (!set_char_d_string(c->annotation_marks, i, 0) || !set_char_d_string(c->term_marks, i, 1) ||
        !push(c->flat_spans, i, 0) || !push(c->flat_ids, i, (uint32_t)get_int_array(c->term_ids, j)))
      return 0;
    c->flat_length++;
  }
  c->formatted = 1;
  return 1;
}

// ---- views

namespace {

// Makes room for n items in *items (room *room, doubled as needed); false when no memory.
bool room_for(uint32_t** items, uint32_t* room, uint64_t n) {
  if (n <= *room) return true;
  // Takes the larger of double the room and the need: from 16, a need of 17 gives 32 and one of
  // 100 gives 100.
  uint64_t grown = 2 * (uint64_t)*room > n ? 2 * (uint64_t)*room : n;
  if (grown < 16) grown = 16;
  if (grown > UINT32_MAX / 4) {
    report_error_text(ERR_MEMORY, "out of memory");
    return false;
  }
  uint32_t* p = (uint32_t*)realloc_mem(*items, grown * sizeof(uint32_t));
  if (!p) return false;
  *items = p;
  *room = (uint32_t)grown;
  return true;
}

}  // namespace

qix_context_view* new_qix_context_view(void) {
  return (qix_context_view*)alloc_zeroed_mem(sizeof(qix_context_view));
}

void free_qix_context_view(qix_context_view* v) {
  if (!v) return;
  free_mem(v->term_ids);
  free_mem(v->annotations);
  free_mem(v->words);
  free_mem(v);
}

// Accepts exactly the records decode_qix_context accepts, checking them the
// same way, but keeps only what an annotation scan reads.
uint32_t view_record_qix_context(qix_context_view* v, const uint8_t* record, uint64_t length) {
  // The counts stay 0 until the whole record has passed, so a refused one leaves an empty view.
  // The result is 1, 0 for a bad record or ABSENT for lack of memory, so a caller must compare
  // with 1 and not just test for non-zero.
  v->term_count = 0;
  v->annotation_count = 0;
  if (length < 4) return 0;
  uint64_t l = (uint64_t)record[0] | (uint64_t)record[1] << 8 | (uint64_t)record[2] << 16 | (uint64_t)record[3] << 24;
  if (l > length - 4) return 0;
  // At most one term per byte; the words of an annotation end with a list end.
  if (!room_for(&v->term_ids, &v->term_room, l) || !room_for(&v->words, &v->word_room, l + 1)) return ABSENT;
  uint64_t p = 4, term_end = 4 + l;
  uint32_t terms = 0;
  while (p < term_end) {
    uint32_t n = decode_vbyte_uint_bounded(&v->term_ids[terms], record + p, term_end - p);
    if (!n) return 0;
    terms++;
    p += n;
  }
  uint32_t announced;
  uint32_t n = decode_vbyte_uint_bounded(&announced, record + p, length - p);
  if (!n) return 0;
  p += n;
  uint32_t count = 0, placed = 0;
  uint64_t start = 0;
  while (p < length && count < announced) {
    uint32_t t[3];
    for (uint32_t i = 0; i < 3; i++) {
      n = p < length ? decode_vbyte_uint_bounded(&t[i], record + p, length - p) : 0;
      if (!n) return 0;
      p += n;
    }
    // Starts are stored as steps from the previous one; the flattened form
    // places an annotation before its start term, so none starting past the
    // last term (nor any after it) appears there.
    start += t[0];
    if (start < terms && placed == count) {
      if (!room_for(&v->annotations, &v->annotation_room, 3 * ((uint64_t)placed + 1))) return ABSENT;
      uint32_t* a = v->annotations + 3 * (uint64_t)placed;
      // The start kept here is the term's index, not a step: steps 2, 0 and 3 become 2, 2 and 5.
      a[0] = (uint32_t)start, a[1] = t[1], a[2] = t[2];
      placed++;
    }
    count++;
  }
  if (count < announced) return 0;
  if (p < length) {
    uint32_t written = 0;
    // Case codes and forms are checked but not kept; written tells how many forms must follow.
    for (uint32_t j = 0; j < terms; j++) {
      uint32_t code;
      n = p < length ? decode_vbyte_uint_bounded(&code, record + p, length - p) : 0;
      if (!n) return 0;
      written += code == 2;
      p += n;
    }
    for (uint32_t f = 0; f < written; f++) {
      const void* nul = p < length ? memchr(record + p, 0, length - p) : nullptr;
      if (!nul) return 0;
      p = (uint64_t)((const uint8_t*)nul - record) + 1;
    }
  }
  v->term_count = terms;
  v->annotation_count = placed;
  return 1;
}

// Finds the record as read_qix_context does, but a bad unit, number or offset gives 0 without a
// report. ABSENT passes through from view_record_qix_context.
uint32_t view_qix_context(qix_context_view* v, uint32_t unit, uint32_t number, const qix* index) {
  v->term_count = 0;
  v->annotation_count = 0;
  if (index->context_level < 3) return 0;
  const qix_docs* docs = index->docs;
  if (!docs || unit >= docs->unit_count || !index->vdoc_contexts || !index->contexts || !index->ctx_map) return 0;
  uint64_t r = index->vdoc_contexts[unit] + (uint64_t)number;
  if (r < number || r >= index->context_length) return 0;
  uint64_t start = index->contexts[r];
  uint64_t end = r + 1 < index->context_length ? index->contexts[r + 1] : index->ctx_size;
  if (start >= index->ctx_size || end > index->ctx_size || end < start) return 0;
  return view_record_qix_context(v, (const uint8_t*)index->ctx_map + start, end - start);
}

// ---- cursors

qix_context_cursor* new_qix_context_cursor(void) {
  qix_context_cursor* k = (qix_context_cursor*)alloc_zeroed_mem(sizeof(qix_context_cursor));
  if (!k) return nullptr;
  k->scratch = new_d_string(100);
  if (!k->scratch) {
    free_mem(k);
    return nullptr;
  }
  return k;
}

void free_qix_context_cursor(qix_context_cursor* k) {
  if (!k) return;
  free_d_string(k->scratch);
  free_mem(k);
}

void clear_qix_context_cursor(qix_context_cursor* k) {
  k->position = 0;
  k->annotation = 0;
}

namespace {

// Gives the terms first, then the annotation symbols, then ABSENT however often it is called.
// Terms at stored positions 4 and 9 with one annotation get 4, 9 and 10 when with_positions is
// set, and 1, 2 and 3 otherwise.
uint32_t step(qix_context_cursor* k, const qix_context* c, uint32_t with_positions) {
  if (k->item < c->term_count) {
    uint32_t j = k->item++;
    k->id = (uint32_t)get_int_array(c->term_ids, j);
    k->term_flag = (uint8_t)get_char_d_string(c->term_flags, j);
    k->position = with_positions ? (uint32_t)get_int_array(c->positions, j) : k->position + 1;
    return k->id;
  }
  if (k->annotation < c->annotation_count) {
    k->id = (uint32_t)get_int_array(c->symbols, k->annotation++);
    k->term_flag = 0;
    k->position++;
    return k->id;
  }
  k->id = ABSENT;
  return ABSENT;
}

}  // namespace

// Sets all three counters back, so a new walk has to begin with a first call. The step raises the
// position before use, which puts the first term at 1.
uint32_t first_qix_context_cursor(qix_context_cursor* k, const qix_context* c) {
  k->position = k->annotation = k->item = 0;
  return step(k, c, 0);
}

uint32_t next_qix_context_cursor(qix_context_cursor* k, const qix_context* c) { return step(k, c, 0); }

// Term positions come from the context's positions list. add_term_qix_context does not fill it, so
// it must have been given one entry for each term.
uint32_t first_pos_qix_context_cursor(qix_context_cursor* k, const qix_context* c) {
  k->position = k->annotation = k->item = 0;
  return step(k, c, 1);
}

uint32_t next_pos_qix_context_cursor(qix_context_cursor* k, const qix_context* c) { return step(k, c, 1); }

// ---- text forms

void write_text_qix_context(d_string* out, const qix_context* c, qix* index, scratch_pool*) {
  uint32_t form = 0;
  for (uint32_t j = 0; j < c->term_count; j++) {
    if (j) append_char_d_string(out, ' ');
    append_surface(out, c, index, j, &form);
  }
}

void write_term_ids_text_qix(d_string* out, const uint32_t* ids, qix* index) {
  // ids comes without a length and must end with LIST_END. An id without text still leaves its
  // space.
  for (uint32_t i = 0; ids[i] != LIST_END; i++) {
    if (i) append_char_d_string(out, ' ');
    const char* text = index && index->alph ? get_term_qix_alph(index->alph, ids[i]) : nullptr;
    if (text) append_d_string(out, text);
  }
}

// Writes the plain text, then a second line with a slash before each term and the annotations that
// start there in between. For the terms new and york and an annotation of span 2 labelled city at
// start 0, that line is /SKIP2/city/new/york.
void write_debug_qix_context(d_string* out, const qix_context* c, qix* index, scratch_pool* holder) {
  write_text_qix_context(out, c, index, holder);
  append_char_d_string(out, '\n');
  uint32_t form = 0, a = 0;
  uint64_t start = c->annotation_count ? (uint32_t)get_int_array(c->starts, 0) : 0;
  for (uint32_t j = 0; j < c->term_count; j++) {
    append_char_d_string(out, '/');
    // The same walk over the steps as in format_qix_context, but an annotation is written once,
    // not twice.
    while (a < c->annotation_count && start == j) {
      append_printf_d_string(out, "SKIP%d/", get_int_array(c->spans, a));
      const char* label = index && index->alph ? get_term_qix_alph(index->alph, (uint32_t)get_int_array(c->symbols, a)) : nullptr;
      if (label) append_d_string(out, label);
      append_char_d_string(out, '/');
      a++;
      if (a < c->annotation_count) start += (uint32_t)get_int_array(c->starts, a);
    }
    append_surface(out, c, index, j, &form);
  }
  append_char_d_string(out, '\n');
}

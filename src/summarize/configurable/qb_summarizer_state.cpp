/*
 * Holds a summarizer's options, its per-document state and its reusable workspace, and cuts a
 * document into sections, paragraphs and sentences. split_document_qb_summarizer_state stores the
 * text, finds sections by heading patterns or by markup elements, then cuts each section into
 * paragraphs and each paragraph into sentences. The results are parallel arrays in the state,
 * linked by index: a sentence knows its paragraph, a paragraph its section, a section its
 * definition. Spans are inclusive byte offsets into the stored text. A profile must be selected
 * before a split, and a reset drops it again.
 */
#include "summarize/configurable/qb_summarizer_state.h"

#include <stdint.h>
#include <string.h>

#include "containers/heap/int_heap.h"
#include "containers/pool/scratch_pool.h"
#include "containers/sort/callback_sort.h"
#include "automata/fsobject/fso_match.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/light_scratch_pool.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/shared/shared_bodies.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_result.h"
#include "summarize/configurable/qb_summarizer.h"
#include "summarize/configurable/qb_summarizer_profile.h"

// ---- options

qb_summarizer_options* new_qb_summarizer_options(void) {
  qb_summarizer_options* o = (qb_summarizer_options*)alloc_zeroed_mem(sizeof(qb_summarizer_options));
  if (o) o->sentence_count = 10;
  return o;
}

// A caller with the wrong owner value changes nothing. Counts 0 and 1 both mean a single holder,
// so a fresh object is destroyed by its first free; from 2 upwards a call only gives one reference
// back. The state and the workspace follow the same rule.
void free_qb_summarizer_options(qb_summarizer_options* o, uint32_t owner) {
  if (!o || o->owner != owner) return;
  if (o->ref_count > 1) {
    o->ref_count--;
    return;
  }
  free_mem(o);
}

// Count and ratio exclude each other: setting either one clears the other, so the last call
// decides.
void set_sentence_count_qb_summarizer_options(qb_summarizer_options* o, uint32_t count) {
  if (!o) return;
  o->sentence_count = count;
  o->ratio = 0;
}

void set_ratio_qb_summarizer_options(qb_summarizer_options* o, float ratio) {
  if (!o) return;
  o->ratio = ratio;
  o->sentence_count = 0;
}

void set_best_per_paragraph_qb_summarizer_options(qb_summarizer_options* o, int32_t value) {
  o->best_per_paragraph = value;
}

void set_threshold_qb_summarizer_options(qb_summarizer_options* o, float threshold) {
  if (o) o->threshold = threshold;
}

// ---- state

namespace {

// Also runs for a state whose construction failed half-way, so some of these pointers can be null.
// The profile is left alone because the state only borrows it.
void free_members(qb_summarizer_state* st) {
  free_d_string(st->text);
  d_strings* lists[] = {st->section_names, st->sentence_texts, st->special_conditions,
                        st->annotations,   st->special_names,  st->special_texts};
  for (d_strings* l : lists) free_d_strings(l, 0);
  void* arrays[] = {st->section_numbers,     st->section_definitions, st->section_spans,
                    st->paragraph_sections,  st->paragraph_spans,     st->sentence_paragraphs,
                    st->sentence_spans,      st->scores,              st->quote_flags,
                    st->special_spans};
  for (void* a : arrays) free_array(a);
}

}  // namespace

// Span arrays start with twice the room of the lists they go with, since each item takes two
// entries. A new member has to be added in three places: its allocation, the list tested below,
// and free_members.
qb_summarizer_state* new_qb_summarizer_state(void) {
  qb_summarizer_state* st = (qb_summarizer_state*)alloc_zeroed_mem(sizeof(qb_summarizer_state));
  if (!st) return nullptr;
  st->text = new_d_string(1000);
  st->section_names = new_d_strings(10);
  st->section_numbers = new_int_array(10);
  st->section_definitions = new_int_array(10);
  st->section_spans = new_int_array(20);
  st->paragraph_sections = new_int_array(100);
  st->paragraph_spans = new_int_array(200);
  st->sentence_paragraphs = new_int_array(100);
  st->sentence_spans = new_int_array(200);
  st->sentence_texts = new_d_strings(100);
  st->scores = new_float_array(100);
  st->quote_flags = new_int_array(100);
  st->special_spans = new_int_array(20);
  st->special_conditions = new_d_strings(10);
  st->annotations = new_d_strings(100);
  st->special_names = new_d_strings(10);
  st->special_texts = new_d_strings(10);
  void* all[] = {st->text,           st->section_names,   st->section_numbers,     st->section_definitions,
                 st->section_spans,  st->paragraph_sections, st->paragraph_spans,  st->sentence_paragraphs,
                 st->sentence_spans, st->sentence_texts,  st->scores,              st->quote_flags,
                 st->special_spans,  st->special_conditions, st->annotations,      st->special_names,
                 st->special_texts};
  for (void* m : all) {
    if (!m) {
      free_members(st);
      free_mem(st);
      return nullptr;
    }
  }
  return st;
}

void free_qb_summarizer_state(qb_summarizer_state* st, uint32_t owner) {
  if (!st || st->owner != owner) return;
  if (st->ref_count > 1) {
    st->ref_count--;
    return;
  }
  free_members(st);
  free_mem(st);
}

// Setting the counts to 0 is enough for the numeric arrays, since entries beyond a count are not
// in use. Annotations are emptied because annotate appends to what is there. Listing mode and the
// profile are cleared too, so both must be set after a reset, not before.
void reset_qb_summarizer_state(qb_summarizer_state* st) {
  if (!st) return;
  clear_d_string(st->text);
  st->profile = nullptr;
  st->section_count = 0;
  st->paragraph_count = 0;
  st->sentence_count = 0;
  st->special_count = 0;
  st->listing = 0;
  clear_d_strings(st->annotations);
}

void set_listing_qb_summarizer_state(qb_summarizer_state* st, int32_t listing) {
  if (st) st->listing = listing;
}

int32_t select_profile_qb_summarizer_state(qb_summarizer_state* st, const char* name, qb_summarizer* s) {
  if (!st || !name || !s) return 0;
  qb_summarizer_profile* p = find_profile_qb_summarizer(name, s);
  if (!p) return 0;
  // The pointer is stored without taking a reference, so the profile has to outlive its use here.
  // A failed lookup leaves the earlier selection in place.
  st->profile = p;
  return 1;
}

int32_t select_profile_index_qb_summarizer_state(qb_summarizer_state* st, uint32_t index, qb_summarizer* s) {
  if (!st || !s || index >= s->profile_count) return 0;
  qb_summarizer_profile* p = (qb_summarizer_profile*)get_ptr_array(s->profiles, index);
  if (!p) return 0;
  st->profile = p;
  return 1;
}

// ---- helpers shared with the passes and the listings

namespace qbs {

const char* definition_name(const qb_summarizer_state* st, uint32_t d) {
  // The range test also catches a definition stored as -1, which turns into 4294967295 when read
  // as unsigned and gives an empty name.
  if (!st->profile || d >= st->profile->section_count) return "";
  return get_d_strings(nullptr, st->profile->section_names, d);
}

// Follows the index chain from sentence to paragraph to section to definition; i must be below
// sentence_count.
uint32_t sentence_definition(const qb_summarizer_state* st, uint32_t i) {
  uint32_t paragraph = (uint32_t)get_int_array(st->sentence_paragraphs, i);
  uint32_t section = (uint32_t)get_int_array(st->paragraph_sections, paragraph);
  return (uint32_t)get_int_array(st->section_definitions, section);
}

void annotate(qb_summarizer_state* st, uint32_t i, const char* text, d_string* work) {
  if (!work) return;
  get_d_strings(work, st->annotations, i);
  append_d_string(work, text);
  set_d_strings(st->annotations, i, work->buf);
}

float score_at(const qb_summarizer_state* st, uint32_t i) {
  float v = 0;
  return get_float_array(st->scores, i, &v);
}

bool is_marker(float score) { return score == QB_SUMMARY_FORCED || score == QB_SUMMARY_EXCLUDED; }

// Adds to whatever is stored, markers included; a caller that must keep a forced or excluded
// sentence tests is_marker first.
void add_score(qb_summarizer_state* st, uint32_t i, float weight) {
  set_float_array(st->scores, i, score_at(st, i) + weight);
}

void set_score(qb_summarizer_state* st, uint32_t i, float score) { set_float_array(st->scores, i, score); }

void span_text(d_string* out, const qb_summarizer_state* st, uint32_t start, uint32_t end) {
  if (!out) return;
  // Both ends are inclusive: 4 and 10 copy 7 bytes. Reversed or out-of-range spans give an empty
  // text instead of a read past the end.
  if (start > end || end >= st->text->len) {
    clear_d_string(out);
    return;
  }
  set_n_d_string(out, st->text->buf + start, (uint64_t)end - start + 1);
}

// A run of white space is only remembered when met, then written as one space before the next byte
// or at the end, so "  Big   CAT " becomes " big cat ". Just A to Z are lower-cased; other bytes,
// such as those of multi-byte characters, pass unchanged.
void normalise(d_string* out, const char* text, uint64_t n) {
  clear_d_string(out);
  bool blank = false;
  for (uint64_t k = 0; k < n; k++) {
    uint8_t c = (uint8_t)text[k];
    if (c == ' ' || (c >= 9 && c <= 13)) {
      blank = true;
      continue;
    }
    if (blank) append_char_d_string(out, ' ');
    blank = false;
    append_char_d_string(out, (char)(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  if (blank) append_char_d_string(out, ' ');
}

}  // namespace qbs

// ---- splitting

namespace {

inline bool is_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Trims white space off both ends of [*a, *b] (inclusive) in text; true when
// at least two bytes remain.
bool trim(const char* text, int64_t* a, int64_t* b) {
  while (*a <= *b && is_space(text[*a])) (*a)++;
  while (*b >= *a && is_space(text[*b])) (*b)--;
  // Equality means one byte is left, and that is refused like an empty range. The caller's bounds
  // may have been moved even when the answer is false.
  return *a < *b;
}

// The first occurrence of needle (n bytes) in text[from, to), or -1.
int64_t find_in(const char* text, int64_t from, int64_t to, const char* needle, uint64_t n) {
  // The bound applies to the end of the needle, so a match never reaches past to, and a range
  // shorter than n gives -1.
  for (int64_t k = from; k + (int64_t)n <= to; k++)
    if (memcmp(text + k, needle, n) == 0) return k;
  return -1;
}

// The scratch a split works with, taken from the workspace's pool.
struct split_scratch {
  d_string* section;    // text of the section being cut into paragraphs
  d_string* paragraph;  // text of the paragraph being cut into sentences
  d_string* work;       // annotations, names
};

// Some buffers may be null when this returns false; give_scratch skips those, so it is called
// whether this succeeds or not.
bool take_scratch(split_scratch* x, qb_summarizer_workspace* w) {
  x->section = get_tmp_d_string(w->scratch);
  x->paragraph = get_tmp_d_string(w->scratch);
  x->work = get_tmp_d_string(w->scratch);
  return x->section && x->paragraph && x->work;
}

void give_scratch(split_scratch* x, qb_summarizer_workspace* w) {
  d_string* all[] = {x->section, x->paragraph, x->work};
  for (d_string* s : all)
    if (s) release_tmp_d_string(w->scratch, s);
}

void record_section(qb_summarizer_state* st, int64_t a, int64_t b, const char* name, uint32_t definition) {
  // The count before the call becomes the section's index, so the order of calls becomes the order
  // of sections. The narrowing casts hold because split_document_qb_summarizer_state turns away
  // longer texts.
  uint32_t j = st->section_count++;
  set_d_strings(st->section_names, j, name);
  set_int_array(st->section_numbers, j, (int32_t)j);
  set_int_array(st->section_definitions, j, (int32_t)definition);
  set_int_array(st->section_spans, 2 * j, (int32_t)a);
  set_int_array(st->section_spans, 2 * j + 1, (int32_t)b);
}

// Sections of a text document: the ranges around the heading matches.
void text_sections(qb_summarizer_state* st, qb_summarizer_workspace* w, d_string* name) {
  const char* t = st->text->buf;
  int64_t len = (int64_t)st->text->len;
  qb_summarizer_profile* p = st->profile;
  int_array* matches = take_int_array_scratch_pool(w->scratch);
  int_array* values = take_int_array_scratch_pool(w->scratch);
  uint32_t n = 0;
  // With no match, or no arrays, n stays 0 and the loop below runs once without touching them: the
  // whole text becomes one "Initial" section.
  if (matches && values && p->heading_patterns && p->heading_patterns->fso)
    n = find_matches_with_values_fso(matches, values, t, p->heading_patterns->fso, 0);
  // A match's ends are kept inside the text whatever the automaton reports.
  auto clamp = [&](int64_t v) { return v < 0 ? 0 : (v >= len ? len - 1 : v); };
  // n headings bound up to n + 1 ranges: before the first, between neighbours and after the last.
  // In 30 bytes with headings at 5-9 and 20-24 the ranges are 0-4, 10-19 and 25-29.
  for (uint32_t k = 0; k <= n; k++) {
    int64_t a = k == 0 ? 0 : clamp(get_int_array(matches, 2 * (k - 1) + 1)) + 1;
    int64_t b = k < n ? clamp(get_int_array(matches, 2 * k)) - 1 : len - 1;
    // A heading with fewer than two bytes of text after it, such as one directly followed by
    // another, produces no section.
    if (!trim(t, &a, &b)) continue;
    if (k == 0) {
      record_section(st, a, b, "Initial", 0);
      continue;
    }
    int64_t hs = clamp(get_int_array(matches, 2 * (k - 1))), he = clamp(get_int_array(matches, 2 * (k - 1) + 1));
    if (hs <= he)
      set_n_d_string(name, t + hs, (uint64_t)(he - hs + 1));
    else
      clear_d_string(name);
    // Values count from 1 and definitions from 0, so value 3 selects definition 2.
    record_section(st, a, b, name->buf ? name->buf : "", (uint32_t)(get_int_array(values, k - 1) - 1));
  }
  if (matches) recycle_int_array_scratch_pool(w->scratch, matches);
  if (values) recycle_int_array_scratch_pool(w->scratch, values);
}

// Markup sections gathered before they are put in document order.
struct found_sections {
  int_array* starts;
  int_array* ends;
  int_array* definitions;
  int_array* order;  // the order found, which settles equal starts
  uint32_t count;
};

// Heap sort does not keep the order of equal items, so the found order breaks ties and gives a
// fixed result.
int32_t compare_found(uint32_t i, uint32_t j, void* user) {
  found_sections* f = (found_sections*)user;
  int64_t a = get_int_array(f->starts, i), b = get_int_array(f->starts, j);
  if (a != b) return a < b ? -1 : 1;
  a = get_int_array(f->order, i), b = get_int_array(f->order, j);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// All four lists move together, order included, or the entries would no longer describe the same
// element.
void swap_found(uint32_t i, uint32_t j, void* user) {
  found_sections* f = (found_sections*)user;
  int_array* lists[] = {f->starts, f->ends, f->definitions, f->order};
  for (int_array* l : lists) {
    int32_t v = get_int_array(l, i);
    set_int_array(l, i, get_int_array(l, j));
    set_int_array(l, j, v);
  }
}

// The elements named by the list item (n bytes) for definition m.
void find_elements(found_sections* f, const char* t, int64_t len, const char* item, uint64_t n, uint32_t m,
                   d_string* tag) {
  int64_t from = 0;
  // Where "<name " and the '>' after an opening tag were last found: both
  // searches run ahead of the closing tags, so a text with many closing tags
  // is not scanned again for each of them.
  int64_t spaced = -2, open_seen = -1, gt_seen = -1;
  // Each pass takes the next closing tag and pairs it with an opening tag found after the previous
  // closing tag. For item "p" in "<p>ab</p>" close is 5, open 0 and gt 2, so 3 to 4 is recorded.
  // Nesting is not tracked: when plain tags of the same name are nested, the outer opening pairs
  // with the inner close.
  for (;;) {
    set_n_d_string(tag, "</", 2);
    append_n_d_string(tag, item, n);
    append_char_d_string(tag, '>');
    if (tag->len != n + 3) return;
    int64_t close = find_in(t, from, len, tag->buf, tag->len);
    if (close < 0) return;
    int64_t after_close = close + (int64_t)tag->len;
    // "<name>" when it opens before the closing tag, else "<name " anywhere after the same point.
    set_n_d_string(tag, "<", 1);
    append_n_d_string(tag, item, n);
    append_char_d_string(tag, '>');
    if (tag->len != n + 2) return;
    int64_t open = find_in(t, from, close, tag->buf, tag->len);
    if (open < 0) {
      // -2 means not searched yet. A hit is reused until from has passed it, and -1 is final
      // because a later start cannot find more.
      if (spaced == -2 || (spaced >= 0 && spaced < from)) {
        tag->buf[tag->len - 1] = ' ';
        spaced = find_in(t, from, len, tag->buf, tag->len);
      }
      open = spaced;
    }
    if (open < 0) return;
    if (open != open_seen) {
      open_seen = open;
      gt_seen = find_in(t, open, len, ">", 1);
    }
    int64_t gt = gt_seen;
    if (gt >= 0) {
      int64_t a = gt + 1, b = close - 1;
      // The spaced search may return a tag that opens after the closing one; a then exceeds b,
      // trim refuses it and nothing is recorded.
      if (trim(t, &a, &b)) {
        uint32_t c = f->count++;
        set_int_array(f->starts, c, (int32_t)a);
        set_int_array(f->ends, c, (int32_t)b);
        set_int_array(f->definitions, c, (int32_t)m);
        set_int_array(f->order, c, (int32_t)c);
      }
    }
    from = after_close;
  }
}

// Sections of an XML or SGML document: the elements of every definition's names.
void markup_sections(qb_summarizer_state* st, qb_summarizer_workspace* w, d_string* tag) {
  const char* t = st->text->buf;
  int64_t len = (int64_t)st->text->len;
  qb_summarizer_profile* p = st->profile;
  found_sections f = {take_int_array_scratch_pool(w->scratch), take_int_array_scratch_pool(w->scratch),
                      take_int_array_scratch_pool(w->scratch), take_int_array_scratch_pool(w->scratch), 0};
  if (f.starts && f.ends && f.definitions && f.order) {
    for (uint32_t m = 0; m < p->section_count; m++) {
      const char* list = get_d_strings(nullptr, p->section_patterns, m);
      // The patterns of a definition form a list of element names split at "|"; "title|head"
      // searches twice under the same m, and empty names are skipped.
      for (const char* s = list;;) {
        const char* bar = strchr(s, '|');
        uint64_t n = bar ? (uint64_t)(bar - s) : strlen(s);
        if (n) find_elements(&f, t, len, s, n, m, tag);
        if (!bar) break;
        s = bar + 1;
      }
    }
    // Elements were gathered definition by definition, so they are put in text order before
    // record_section numbers them.
    heap_sort_with_callbacks(f.count, compare_found, swap_found, &f);
    for (uint32_t k = 0; k < f.count; k++)
      record_section(st, get_int_array(f.starts, k), get_int_array(f.ends, k), "",
                     (uint32_t)get_int_array(f.definitions, k));
  }
  int_array* lists[] = {f.starts, f.ends, f.definitions, f.order};
  for (int_array* l : lists)
    if (l) recycle_int_array_scratch_pool(w->scratch, l);
}

// Records paragraph [a, b] of section j (when it keeps two bytes once
// trimmed) and cuts it into sentences.
void record_paragraph(qb_summarizer_state* st, uint32_t j, int64_t a, int64_t b, qb_summarizer* s,
                      qb_summarizer_options* o, qb_summarizer_workspace* w, split_scratch* x) {
  const char* t = st->text->buf;
  if (!trim(t, &a, &b)) return;
  uint32_t k = st->paragraph_count++;
  set_int_array(st->paragraph_sections, k, (int32_t)j);
  set_int_array(st->paragraph_spans, 2 * k, (int32_t)a);
  set_int_array(st->paragraph_spans, 2 * k + 1, (int32_t)b);
  d_string* text = x->paragraph;
  set_n_d_string(text, t + a, (uint64_t)(b - a + 1));
  if (text->len != (uint64_t)(b - a + 1)) return;
  if (st->profile->document_type != QB_DOCUMENT_TEXT) {
    // Markup is blanked out, the offsets kept.
    for (uint64_t i = 0; i < text->len; i++) {
      // Each tag is overwritten with as many spaces: "<b>Hi</b>" becomes three spaces, "Hi" and
      // four spaces, so sentence positions still fit the document. A "<" with no ">" after it ends
      // the blanking.
      if (text->buf[i] != '<') continue;
      char* gt = (char*)memchr(text->buf + i, '>', text->len - i);
      if (!gt) break;
      uint64_t end = (uint64_t)(gt - text->buf);
      memset(text->buf + i, ' ', end - i + 1);
      i = end;
    }
  }
  add_sentences_qb_summarizer_state(st, k, (uint32_t)a, text->buf, s, o, w);
}

// Cuts section j into paragraphs.
void section_paragraphs(qb_summarizer_state* st, uint32_t j, qb_summarizer* s, qb_summarizer_options* o,
                        qb_summarizer_workspace* w, split_scratch* x) {
  int64_t ss = qbs::span_at(st->section_spans, j, 0), se = qbs::span_at(st->section_spans, j, 1);
  if (ss > se || se >= (int64_t)st->text->len) return;
  sentence_tkzo* pt = s->paragraph_tokenizer;
  // Splitting 0 cuts paragraphs and sentences, 1 cuts paragraphs only, and 2 or more keeps the
  // section as a single paragraph; the sentence half of this rule is in
  // add_sentences_qb_summarizer_state.
  if (!pt || o->splitting >= 2) {
    record_paragraph(st, j, ss, se, s, o, w, x);
    return;
  }
  d_string* sec = x->section;
  uint64_t n = (uint64_t)(se - ss + 1);
  set_n_d_string(sec, st->text->buf + ss, n);
  if (sec->len != n) return;
  bool markup = st->profile->document_type != QB_DOCUMENT_TEXT;
  sentence_state* state = new_state_sentence_tkzo(pt);
  if (!state) return;
  // A tokenizer moves forward at every unit; the bound only guards against one that does not.
  uint64_t guard = n + 2;
  for (sentence_state* r = first_token_sentence_tkzo(state, sec->buf, pt, w->paragraph_pool); r && guard;
       r = next_token_sentence_tkzo(state, sec->buf, pt, w->paragraph_pool), guard--) {
    int64_t a = r->start, e = r->end;  // the unit covers a to e - 1
    if (e > (int64_t)n) e = (int64_t)n;
    if (a >= e) continue;
    // A unit that opens with a tag and ends in other text starts after that tag: "<p>Some text" is
    // taken from "Some". If the tag does not close within the unit, the unit is dropped.
    if (markup && sec->buf[a] == '<' && sec->buf[e - 1] != '>') {
      const char* gt = (const char*)memchr(sec->buf + a, '>', (uint64_t)(e - 1 - a));
      if (!gt) continue;
      a = gt - sec->buf + 1;
    }
    record_paragraph(st, j, ss + a, ss + e - 1, s, o, w, x);
  }
  free_state_sentence_tkzo(state, pt, state->owner);
}

// Looks for needle in text[from, to); its offset or -1.
int64_t find_mark(const char* text, int64_t from, int64_t to, const char* needle) {
  return find_in(text, from, to, needle, strlen(needle));
}

}  // namespace

void add_sentences_qb_summarizer_state(qb_summarizer_state* st, uint32_t paragraph, uint32_t start,
                                       const char* text, qb_summarizer* s, qb_summarizer_options* o,
                                       qb_summarizer_workspace* w) {
  if (!st || !text || !s || !o || !w || !st->profile) return;
  qb_summarizer_profile* p = st->profile;
  d_string* work = get_tmp_d_string(w->scratch);
  d_string* note = get_tmp_d_string(w->scratch);
  if (!work || !note) {
    if (work) release_tmp_d_string(w->scratch, work);
    if (note) release_tmp_d_string(w->scratch, note);
    return;
  }
  int64_t len = (int64_t)strlen(text);
  // Carries an open quotation from one sentence to the next. It starts false on each call, so an
  // unclosed quotation ends with its paragraph.
  bool inside = false;
  auto record = [&](int64_t a, int64_t b, bool rules) {
    if (!trim(text, &a, &b)) return;
    uint32_t i = st->sentence_count++;
    set_int_array(st->sentence_paragraphs, i, (int32_t)paragraph);
    set_int_array(st->sentence_spans, 2 * i, (int32_t)(start + a));
    set_int_array(st->sentence_spans, 2 * i + 1, (int32_t)(start + b));
    set_n_d_string(work, text + a, (uint64_t)(b - a + 1));
    set_d_strings(st->sentence_texts, i, work->buf ? work->buf : "");
    clear_d_string(note);
    float score = 0;
    int32_t quote = 0;
    if (rules) {
      int64_t q = find_mark(text, a, b + 1, "\"");
      if (q < 0) q = find_mark(text, a, b + 1, "``");
      if (q < 0) q = find_mark(text, a, b + 1, "''");
      // The first mark flips the state before the exclusion test, and a later one flips it back
      // afterwards. The sentence "Go now," he said. is thus tested as quoted while the next one is
      // not. A sentence that only closes an earlier quotation flips to outside and is not excluded
      // as a quote.
      if (q >= 0) {
        quote = 1;
        inside = !inside;
      }
      uint32_t length = (uint32_t)(b - a + 1);
      // The quotation rule goes first, so a short quoted sentence is noted as QUOTE and not LEN.
      // Length counts bytes after trimming.
      if (inside && p->ignore_quote_sentences) {
        score = QB_SUMMARY_EXCLUDED;
        set_d_string(note, " [QUOTE: 1]");
      } else if (length < p->min_sentence_length) {
        score = QB_SUMMARY_EXCLUDED;
        set_printf_d_string(note, " [LEN: %d]", (int32_t)length);
      }
      // A quotation that closes in the same sentence.
      if (q >= 0 && (find_mark(text, q + 1, b + 1, "\"") >= 0 || find_mark(text, q + 1, b + 1, "''") >= 0))
        inside = !inside;
    }
    set_float_array(st->scores, i, score);
    set_int_array(st->quote_flags, i, quote);
    // With definition "Body", paragraph 0 and sentence 3 of four bytes under the minimum, the
    // annotation reads " [SEC: Body]; [PAR: 0]; [SENT: 3] [LEN: 4]".
    if (st->listing) {
      uint32_t section = (uint32_t)get_int_array(st->paragraph_sections, paragraph);
      set_d_string(work, " [SEC: ");
      append_d_string(work, qbs::definition_name(st, (uint32_t)get_int_array(st->section_definitions, section)));
      append_printf_d_string(work, "]; [PAR: %d]; [SENT: %d]", (int32_t)paragraph, (int32_t)i);
      if (note->len) append_d_string(work, note->buf);
      set_d_strings(st->annotations, i, work->buf ? work->buf : "");
    }
  };
  sentence_tkzo* tk = s->sentence_tokenizer;
  if (tk && o->splitting == 0) {
    sentence_state* state = new_state_sentence_tkzo(tk);
    if (state) {
      uint64_t guard = (uint64_t)len + 2;
      for (sentence_state* r = first_token_sentence_tkzo(state, text, tk, w->sentence_pool); r && guard;
           r = next_token_sentence_tkzo(state, text, tk, w->sentence_pool), guard--) {
        int64_t a = r->start, e = r->end;
        if (e > len) e = len;
        if (a < e) record(a, e - 1, true);
      }
      free_state_sentence_tkzo(state, tk, state->owner);
    }
  } else {
    // The whole paragraph becomes one sentence with the rules off: score 0 and quote flag 0, even
    // if it is short or quoted.
    record(0, len - 1, false);
  }
  release_tmp_d_string(w->scratch, work);
  release_tmp_d_string(w->scratch, note);
}

int32_t split_document_qb_summarizer_state(qb_summarizer_state* st, const char* text, qb_summarizer* s,
                                           qb_summarizer_options* o, qb_summarizer_workspace* w) {
  if (!st || !st->profile || !s || !o || !w) return 0;
  qb_summarizer_profile* p = st->profile;
  // Returns before anything is changed, so the result of an earlier split stays in the state.
  if (p->document_type == QB_DOCUMENT_HTML) return 0;
  st->section_count = 0;
  st->paragraph_count = 0;
  st->sentence_count = 0;
  clear_d_strings(st->section_names);
  clear_d_strings(st->sentence_texts);
  if (!text) text = "";
  uint64_t n = strlen(text);
  // Offsets are stored as 32-bit values: a longer document keeps no structure.
  if (n >= INT32_MAX) {
    clear_d_string(st->text);
    return 1;
  }
  set_n_d_string(st->text, text, n);
  if (st->text->len != n) {
    clear_d_string(st->text);
    return 1;
  }
  split_scratch x;
  if (take_scratch(&x, w)) {
    if (p->document_type == QB_DOCUMENT_XML || p->document_type == QB_DOCUMENT_SGML)
      markup_sections(st, w, x.work);
    else
      text_sections(st, w, x.work);
    // Paragraphs and sentences refer to sections by index, so the sections must be complete first.
    for (uint32_t j = 0; j < st->section_count; j++) section_paragraphs(st, j, s, o, w, &x);
  }
  give_scratch(&x, w);
  return 1;
}

// ---- workspace

qb_summarizer_workspace* new_qb_summarizer_workspace(qb_summarizer* s) {
  qb_summarizer_workspace* w = (qb_summarizer_workspace*)alloc_zeroed_mem(sizeof(qb_summarizer_workspace));
  if (!w) return nullptr;
  concepts* important = s ? s->important_concepts : nullptr;
  w->score_heap = new_max_double_heap(100);
  w->scratch = new_scratch_pool();
  w->index_heap = new_min_int_heap(100);
  w->paragraph_pool = new_light_scratch_pool();
  w->sentence_pool = new_light_scratch_pool();
  w->context = important ? get_default_context_concepts(important) : new_concepts_context();
  if (w->context) {
    set_relevancy_concepts_context(w->context, 0);
    set_relevancy_method_concepts_context(w->context, 0);
  }
  w->extraction = new_concepts_workspace();
  w->matches = new_concepts_result(important);
  // One test covers all members. Zeroed memory gives owner 0 and count 0, so the free call below
  // passes its own guard and releases what was made.
  if (!w->score_heap || !w->scratch || !w->index_heap || !w->paragraph_pool || !w->sentence_pool ||
      !w->context || !w->extraction || !w->matches) {
    free_qb_summarizer_workspace(w, 0);
    return nullptr;
  }
  return w;
}

void free_qb_summarizer_workspace(qb_summarizer_workspace* w, uint32_t owner) {
  if (!w || w->owner != owner) return;
  if (w->ref_count > 1) {
    w->ref_count--;
    return;
  }
  release_int_heap(w->score_heap, 0);
  release_scratch_pool(w->scratch, 0);
  release_int_heap(w->index_heap, 0);
  free_light_scratch_pool(w->paragraph_pool, 0);
  free_light_scratch_pool(w->sentence_pool, 0);
  free_concepts_context(w->context, 0);
  free_concepts_workspace(w->extraction, 0);
  free_concepts_result(w->matches, 0);
  free_mem(w);
}

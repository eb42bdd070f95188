/*
 * Walks one term's posting list forward or backward and answers seeks by doc, date, sentence and
 * position. Opening or resetting a cursor picks one of three sources (the builder's copied
 * postings, a patch list, or the loaded index) and sets the reading state to the matching end of
 * the list. The seeks then share that state: they move it only as far as the request needs, pass
 * the doc found to the document filter, and carry on past docs it drops. A cursor must be opened
 * before forward seeks and reset before backward ones. Failures set a done flag that makes later
 * seeks return at once. Scoring reads the doc and occurrence count the last seek left behind.
 */
#include "search/postings/cursors/vterm_word.h"

#include <math.h>
#include <string.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/core/qix_patch.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/context/query_context.h"
#include "containers/hash/hash_long.h"
#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"

namespace {

// Serves as "none" for terms, slots, docs and occurrences, and ends a list inside the patch units.
// It is larger than a real doc number, so a test such as prev_doc < n does not catch an unread
// cursor, and the forward walks check for it separately.
constexpr uint32_t ABSENT = 100000000;

using view = vterm_view;

// make_view_vterm, inline for the seeks: each step of a walk takes one.
inline vterm_view view_of(qix* x, const d_string* own_postings) {
  // Zeroed first, so a field that a branch leaves alone reads as null or 0: unit_doc stays null
  // while building, which info_of tests, and so does the skip table.
  vterm_view v{};
  v.building = x->builder != nullptr;
  if (!v.building && x->docs) {
    // The loaded tables, read directly: this runs once per seek.
    v.nb_docs = x->docs->unit_count;
    v.infos = x->docs->doc_count;
    v.first = x->docs->doc_first_unit;
    v.unit_doc = x->docs->unit_doc;
  } else {
    v.nb_docs = get_vdoc_count_qix(x);
    v.infos = get_doc_count_qix(x);
    v.first = get_doc_first_vdocs_qix(x);
  }
  // While building, offsets count from the start of the cursor's own copy; in a loaded index they
  // count from the start of the whole posting area. The bytes chosen here must therefore match the
  // start and end that start_building or start_loaded stored.
  if (v.building) {
    v.src.bytes = own_postings ? (const uint8_t*)own_postings->buf : nullptr;
    v.src.building = 1;
    v.src.builder_level = x->builder->context_level;
    v.src.context_level = x->builder->context_level;
    v.ordered_end = ABSENT;
  } else {
    v.src.bytes = (const uint8_t*)x->toc_map;
    v.src.skips = x->skips;
    v.src.context_level = x->context_level;
    v.ordered_end = x->docs ? x->docs->ordered_units : ABSENT;
  }
  v.src.doc_limit = v.nb_docs;
  return v;
}

view make_view(const vterm_word* w, qix* x) { return view_of(x, w->own_postings); }

// Reads the table directly when the view has one; while building, or without loaded doc tables, it
// asks the index through the slower call.
inline uint32_t info_of(const view& v, qix* x, uint32_t doc) {
  return v.unit_doc ? v.unit_doc[doc] : info_of_doc_vterm(x, doc);
}

// Corrupt data was reported: the cursor stops for good.
uint32_t stop(vterm_word* w) {
  // Only opening, resetting or renewing the cursor clears this flag, so a failed read is not
  // retried from a half-moved state.
  w->done = 1;
  return ABSENT;
}

// Direction is 0 for forward walks and 1 for backward ones. A zero result drops this doc; a
// non-zero stop_flag with it also tells the caller that going on doc by doc in that direction is
// pointless.
uint32_t accept(uint32_t* stop_flag, uint32_t direction, vterm_word* w, uint32_t doc, uint32_t bypass, qix* x,
                qix_query_context* c) {
  *stop_flag = 0;
  return filter_by_location_qix(stop_flag, direction, w->chunks, doc, bypass, x, c);
}

void no_levels() { report_error_text(ERR_ERROR, "you need to build the index with context level >=1"); }

// ---- starts

// The builder form: the term's postings copied into own_postings. False when
// the term has none there (the cursor is then done).
bool start_building(vterm_word* w, qix* x, uint32_t* last_doc) {
  qix_builder* b = x->builder;
  // The builder numbers its terms by slot, so the term id is first turned into a slot, which then
  // indexes both the doc counts and the last docs.
  uint32_t slot = w->term_id == ABSENT || !b->slot_of_term ? ABSENT : find_hash_long(w->term_id, b->slot_of_term);
  if (slot == ABSENT) return false;
  w->ft = (uint32_t)get_int_array(b->slot_doc_freq, slot);
  *last_doc = (uint32_t)get_int_array(b->slot_last_unit, slot);
  // The copy is emptied before loading, because the cursor may be started many times and read.end
  // is taken from the buffer's length.
  reset_d_string(w->own_postings);
  uint64_t got = mmap_load_toc_from_builder_chunk_qix_builder(w->own_postings, x, w->term_id, nullptr);
  if (got == ABSENT || got == 0 || w->own_postings->len == 0) return false;
  w->read.start = 0;
  w->read.end = w->own_postings->len;
  return true;
}

uint8_t patch_status(const qix* x, uint32_t t) { return patch_status_vterm(x, t); }

// Patch mode: tocpos = the first entry of the term's list, ft its length.
bool start_patched(vterm_word* w, const qix* x) {
  const qix_patch* p = x->patch;
  if (!p->first_unit || !p->units || w->term_id >= p->first_unit->size) return false;
  uint32_t first = (uint32_t)p->first_unit->items[w->term_id];
  if (first >= p->units->size) return false;
  // The list runs up to the next 100000000, which is not part of it. With first = 4 and the end
  // mark at index 7, the entries are 4, 5 and 6, so end is 7 and ft is 3.
  uint32_t k = first;
  while (k < p->units->size && (uint32_t)p->units->items[k] != ABSENT) k++;
  w->patched = 1;
  w->read.tocpos = first;
  w->read.start = first;
  w->read.end = k;
  w->ft = k - first;
  return true;
}

// The loaded form: the term's list and skip values, checked against the
// posting data and skip table. False (reported when corrupt) when the cursor is done.
bool start_loaded(vterm_word* w, qix* x) {
  uint32_t t = w->term_id;
  if (t == ABSENT || t >= x->term_count || !x->term_postings || !x->term_doc_freq || !x->term_last_vdoc ||
      !x->term_skip_start || !x->toc_map)
    return false;
  // A term's list ends where the next term's begins, and the last term's list ends at the table's
  // total size. With starts 0, 40 and 90 and a toc_size of 120, term 1 covers 40..90 and term 2
  // covers 90..120. The skip range is found the same way.
  posting_state* s = &w->read;
  s->start = x->term_postings[t];
  s->end = t + 1 < x->term_count ? x->term_postings[t + 1] : x->toc_size;
  s->skip_start = x->term_skip_start[t];
  s->skip_end = t + 1 < x->term_count ? x->term_skip_start[t + 1] : x->skip_length;
  // Skip values are stored in pairs, so both bounds must be even; an odd one would make every
  // later skip read pair halves from different entries.
  if (s->skip_start % 2 || s->skip_end % 2) {
    fatal_error_qix("index corrupted v->skip_pos mod 2!=0 v->skip_pos=%d\n",
                    (int)(s->skip_start % 2 ? s->skip_start : s->skip_end));
    return false;
  }
  // These checks come before any posting byte is read, since the walks take start, end and the
  // skip range as given.
  if (s->start > s->end || s->end > x->toc_size || s->skip_start > s->skip_end || s->skip_end > x->skip_length ||
      (s->skip_end > s->skip_start && !x->skips)) {
    fatal_error_qix("index corrupted. v->tocpos=%lu outside the list %lu..%lu\n", (unsigned long)s->start,
                    (unsigned long)s->start, (unsigned long)s->end);
    return false;
  }
  w->ft = x->term_doc_freq[t];
  // An empty list is not corrupt: the cursor simply stays done, without a report.
  return s->end > s->start;
}

// ---- patch walks (tocpos stays on the entry returned, so that the same bound finds it again)

uint32_t patch_forward(vterm_pos* out, vterm_word* w, qix* x, const view& v, uint32_t n, uint32_t bypass,
                       qix_query_context* c) {
  const int_array* units = x->patch->units;
  posting_state* s = &w->read;
  // The walk starts from the entry where the last one ended, not from the list's start, so bounds
  // must not decrease between calls. An entry the filter accepts is not stepped over, and asking
  // again with the same bound returns it again.
  for (; s->tocpos < s->end; s->tocpos++) {
    uint32_t d = (uint32_t)units->items[s->tocpos];
    if (d >= v.nb_docs) {
      fatal_error_qix("error in patch\n");
      return stop(w);
    }
    if (d < n) continue;
    uint32_t halt = 0;
    if (accept(&halt, 0, w, d, bypass, x, c)) {
      s->prev_doc = d;
      // A patch list holds only doc numbers, so each doc counts as one occurrence when it is
      // scored.
      s->tf = 1;
      out->info = info_of_doc_vterm(x, d);
      out->doc = d;
      return d;
    }
    if (halt) return ABSENT;
  }
  return ABSENT;
}

uint32_t patch_backward(vterm_pos* out, vterm_word* w, qix* x, const view& v, uint32_t n, uint32_t bypass,
                        qix_query_context* c) {
  const int_array* units = x->patch->units;
  posting_state* s = &w->read;
  for (; s->tocpos >= s->start && s->tocpos < s->end; s->tocpos--) {
    uint32_t d = (uint32_t)units->items[s->tocpos];
    if (d >= v.nb_docs) {
      fatal_error_qix("error in patch\n");
      return stop(w);
    }
    if (d <= n) {
      uint32_t halt = 0;
      if (accept(&halt, 1, w, d, bypass, x, c)) {
        s->prev_doc = d;
        s->tf = 1;
        out->info = info_of_doc_vterm(x, d);
        out->doc = d;
        return d;
      }
      if (halt) return ABSENT;
    }
    // Leaving before the decrement keeps tocpos on the first entry, inside the list, where a later
    // seek can still start from it.
    if (s->tocpos == s->start) break;
  }
  return ABSENT;
}

// ---- the two walks

// First match at or after the request. positions: occurrences are read for
// the sentence and position bounds.
uint32_t seek_forward(vterm_pos* out, vterm_word* w, qix* x, vterm_pos r, vterm_pos_mask m, uint32_t bypass,
                      qix_query_context* c) {
  // The request and mask are passed by value because the loop rewrites them each time it moves on
  // to another doc. The cursor does not turn back: when it already stands past the requested doc,
  // that current doc is the answer.
  memset(out, 0, sizeof *out);
  if (w->done) return ABSENT;
  view v = make_view(w, x);
  bool positions = m.sent || m.pos;
  posting_state* s = &w->read;
  for (;;) {
    uint32_t n = 0;
    if (m.info) {
      if (r.info >= v.infos) return ABSENT;
      // The record bound becomes a doc bound, and the larger of the two wins. If record 5 begins
      // at doc 30 and the request names doc 34, n is 34; with doc 10 it is 30.
      n = v.first[r.info];
    }
    if (m.doc && r.doc > n) n = r.doc;
    if (w->patched) return patch_forward(out, w, x, v, n, bypass, c);
    if (s->prev_doc == ABSENT || s->prev_doc < n) {
      if (s->tocpos >= s->end) return ABSENT;
      // Skipping needs the index's skip table, which a term still being built does not have, so
      // that form reads entry after entry. The skip only brings the cursor near n; the loop below
      // reads the entries up to it.
      if (!v.building && !skip_forward_posting(s, &v.src, n)) return stop(w);
      while (s->prev_doc == ABSENT || s->prev_doc < n) {
        if (s->tocpos >= s->end) return ABSENT;
        if (!read_entry_posting(s, &v.src)) return stop(w);
        if (positions && v.src.context_level && !locate_sentences_posting(s, &v.src)) return stop(w);
      }
    }
    uint32_t doc = s->prev_doc;
    uint32_t halt = 0;
    if (!accept(&halt, 0, w, doc, bypass, x, c)) {
      uint32_t next = doc + 1;
      // With 1000 docs and an ordered stretch ending at 800, a halt at doc 120 resumes at 800
      // instead of 121. At doc 850 the next doc is 851, as the stretch is already behind. When the
      // stretch covers all docs, nothing is left to find. While building, a halt just drops the
      // one doc.
      if (halt && !v.building) {
        // No later doc of the date-ordered stretch passes: go on after it.
        if (v.ordered_end >= v.nb_docs) return ABSENT;
        if (v.ordered_end > next) next = v.ordered_end;
        r.info = 0;
      }
      r.doc = next;
      r.ctx = r.sent = r.pos = 0;
      m.doc = 1;
      continue;
    }
    uint32_t info = info_of(v, x, doc);
    out->info = info;
    out->doc = doc;
    if (!positions) return doc;
    // The sentence and position bounds hold only in the request's doc.
    if (doc > r.doc || (m.info && info > r.info)) r.ctx = r.sent = r.pos = 0;
    bool exhausted = false;
    if (m.sent) {
      // Without context levels there are no sentences to compare: the error is reported, the
      // sentence bound is ignored and the seek continues.
      if (!v.src.context_level) {
        no_levels();
      } else {
        if (s->sent_at == ABSENT && !locate_sentences_posting(s, &v.src)) return stop(w);
        // An occurrence already read that meets the bound is kept, so repeating a request gives
        // the same one. occ counts the occurrences read so far and tf those the doc has, so occ
        // reaching tf means that the doc has no more.
        while (s->sent == ABSENT || s->sent < r.sent) {
          if (s->occ >= s->tf) {
            exhausted = true;
            break;
          }
          if (!read_occurrence_posting(s, &v.src)) return stop(w);
        }
      }
    }
    if (!exhausted && m.pos) {
      if (v.src.context_level && s->sent_at == ABSENT && !locate_sentences_posting(s, &v.src)) return stop(w);
      // Goes on from the occurrence where the sentence loop stopped, so the result meets both
      // bounds.
      while (s->pos == ABSENT || s->pos < r.pos) {
        if (s->occ >= s->tf) {
          exhausted = true;
          break;
        }
        if (!read_occurrence_posting(s, &v.src)) return stop(w);
      }
      if (!exhausted) out->pos = s->pos;
    }
    // Copied only after the position loop, which may have moved on to an occurrence in a later
    // sentence.
    if (!exhausted && m.sent && v.src.context_level) out->sent = s->sent;
    if (exhausted) {
      // The record and doc were already stored, so they are cleared again before trying the next
      // doc; a seek that finds nothing must leave out zeroed.
      memset(out, 0, sizeof *out);
      r.doc = doc + 1;
      r.ctx = r.sent = r.pos = 0;
      m.doc = 1;
      continue;
    }
    if (s->prev_doc != out->doc || out->info != info_of(v, x, s->prev_doc)) {
      fatal_error_qix("Data corrupted error, please contact Quenbrix to report this error\n");
      return stop(w);
    }
    return doc;
  }
}

// Last match at or before doc n (and, with positions, at or before the
// request's sentence and position in the request's doc; any occurrence in
// earlier docs, the last one reported).
uint32_t seek_backward(vterm_pos* out, vterm_word* w, qix* x, uint32_t n, vterm_pos r, const vterm_pos_mask& m,
                       uint32_t bypass, qix_query_context* c) {
  // Expects the state reset_vterm_word leaves: prev_doc is the current doc and tocpos lies just
  // after its entry. Doc n is an upper bound, lowered each time a doc is dropped.
  memset(out, 0, sizeof *out);
  if (w->done) return ABSENT;
  view v = make_view(w, x);
  bool positions = m.sent || m.pos;
  posting_state* s = &w->read;
  for (;;) {
    if (w->patched) return patch_backward(out, w, x, v, n, bypass, c);
    // Must come before the comparison with n, because 100000000 would pass as a doc beyond the
    // bound and start a walk from an unset state.
    if (s->prev_doc == ABSENT) return ABSENT;
    if (s->prev_doc > n) {
      if (s->tocpos <= s->start) return ABSENT;
      if (!v.building && !skip_backward_posting(s, &v.src, n)) return stop(w);
      while (s->prev_doc > n) {
        if (s->tocpos <= s->start) return ABSENT;
        if (!step_back_posting(s, &v.src)) return stop(w);
      }
    }
    if (s->tocpos <= s->start) return ABSENT;
    uint32_t doc = s->prev_doc;
    uint32_t halt = 0;
    if (!accept(&halt, 1, w, doc, bypass, x, c)) {
      // Doc 0 has nothing before it, and doc - 1 would wrap to the largest unsigned value and lift
      // the bound altogether.
      if (doc == 0 || halt) return ABSENT;
      n = doc - 1;
      continue;
    }
    // Resetting the cursor sets the last doc without reading its entry, so the entry is read here
    // before its occurrences or tf are used. This also lets each call go through the occurrences
    // from the first one.
    if (!reread_entry_posting(s, &v.src)) return stop(w);
    uint32_t info = info_of(v, x, doc);
    out->info = info;
    out->doc = doc;
    if (!positions) return doc;
    // The sentence and position bounds apply only if the walk is still in the requested doc; in an
    // earlier doc every occurrence qualifies and the last one is reported.
    bool in_request = !(doc < r.doc || (m.info && info < r.info));
    if (m.sent && !v.src.context_level) no_levels();
    bool by_sent = m.sent && v.src.context_level && in_request;
    bool by_pos = m.pos && in_request;
    if (v.src.context_level && !locate_sentences_posting(s, &v.src)) return stop(w);
    bool found = false;
    while (s->occ < s->tf) {
      // Reads ahead on a copy and keeps it only when the occurrence is within the bounds, so the
      // cursor rests on the last one that fits. With occurrences at 3, 9 and 15 and a bound of 10,
      // 3 and 9 are kept, 15 ends the loop and 9 is reported. With a bound of 2 none fits, and the
      // walk goes to an earlier doc.
      posting_state t = *s;
      if (!read_occurrence_posting(&t, &v.src)) return stop(w);
      if ((by_pos && t.pos > r.pos) || (by_sent && t.sent > r.sent)) break;
      *s = t;
      found = true;
    }
    if (!found) {
      memset(out, 0, sizeof *out);
      if (doc == 0) return ABSENT;
      n = doc - 1;
      continue;
    }
    if (m.pos) out->pos = s->pos;
    if (m.sent && v.src.context_level) out->sent = s->sent;
    if (s->prev_doc != out->doc || out->info != info_of(v, x, s->prev_doc)) {
      fatal_error_qix("Data corrupted error, please contact Quenbrix to report this error\n");
      return stop(w);
    }
    return doc;
  }
}

}  // namespace

vterm_view make_view_vterm(qix* x, const d_string* own_postings) { return view_of(x, own_postings); }

uint8_t patch_status_vterm(const qix* x, uint32_t t) {
  const qix_patch* p = x->patch;
  // A term beyond either length counts as not patched and reads its loaded list. The callers
  // compare with the character '1', and any other non-zero byte sends them to the patch list.
  if (!p || !p->status || t >= p->status_length || t >= p->status->len) return 0;
  return (uint8_t)p->status->buf[t];
}

vterm_word* new_vterm_word(void) {
  vterm_word* w = (vterm_word*)alloc_zeroed_mem(sizeof(vterm_word));
  if (!w) return nullptr;
  w->term_id = ABSENT;
  clear_posting_state(&w->read);
  w->chunks = new_qix_term_filter();
  w->own_postings = new_d_string(100);
  if (!w->chunks || !w->own_postings) {
    free_vterm_word(w, 0);
    return nullptr;
  }
  return w;
}

void free_vterm_word(vterm_word* w, int32_t) {
  if (!w) return;
  free_qix_term_filter(w->chunks);
  free_d_string(w->own_postings);
  free_mem(w);
}

void renew_vterm_word(vterm_word* w) {
  w->term_id = ABSENT;
  w->ft = 0;
  clear_posting_state(&w->read);
  w->done = 0;
  w->pad92 = 0;
  w->patched = 0;
  w->pad108 = 0;
  // The buffer holds bytes only below its length (and the NUL after them).
  d_string* s = w->own_postings;
  // A 20-byte copy in a 100-byte buffer clears 21 bytes; a completely full buffer clears just its
  // capacity, so the write does not run past the end.
  memset(s->buf, 0, s->len < s->capacity ? s->len + 1 : s->capacity);
  s->len = 0;
}

uint32_t init_text_vterm_word(vterm_word* w, const char* word, qix_query_context* c, qix_alph* alph) {
  // Set before anything can fail: the result is 1 either way, so a caller learns that the word was
  // not found only from this id.
  w->term_id = ABSENT;
  if (!alph || !word) return 1;
  // The lookup may lower-case its text in place: it gets a copy, the
  // context's scratch string when there is one.
  scratch_pool* pool = c ? c->scratch : nullptr;
  uint64_t n = strlen(word);
  d_string* text = pool ? get_tmp_d_string(pool) : new_d_string(n + 1);
  if (!text) return 1;
  if (reserve_d_string(text, n + 1)) {
    set_bytes_d_string(text, word, n);
    w->term_id = lookup_term_qix_alph(alph, text->buf, 0, 1, 0, pool);
  }
  // The scratch string must go back to the pool it came from, while one made here is freed, so the
  // test has to match the one that chose it.
  if (pool) release_tmp_d_string(pool, text);
  else free_d_string(text);
  return 1;
}

vterm* add_word_vterm(vterm_set* set, uint32_t term_id, vterm* parent) {
  vterm* v = add_vterm(set);
  if (!v) return nullptr;
  v->kind = VTERM_WORD;
  v->term->term_id = term_id;
  // When the append fails, the new vterm is not taken back out of the set; only the returned
  // pointer is null.
  if (parent && !add_child_vterm(parent, v)) return nullptr;
  return v;
}

void open_vterm_word(vterm_word* w, qix* x, qix_query_context*) {
  clear_posting_state(&w->read);
  // The cursor counts as done until a source is fully set up, so each early return below leaves
  // one that finds nothing. On success it stands before the first entry, with no doc read yet.
  w->done = 1;
  w->patched = 0;
  w->ft = 0;
  if (get_vdoc_count_qix(x) == 0) return;
  if (x->builder) {
    uint32_t last = 0;
    if (!start_building(w, x, &last)) return;
    w->read.tocpos = 0;
  } else {
    if (w->term_id == ABSENT || w->term_id >= x->term_count) return;
    uint8_t status = patch_status(x, w->term_id);
    if (status == '1') return;
    if (status) {
      if (start_patched(w, x)) w->done = 0;
      return;
    }
    if (!start_loaded(w, x)) return;
    w->read.tocpos = w->read.start;
    w->read.skip_pos = w->read.skip_start;
  }
  w->done = 0;
}

void reset_vterm_word(vterm_word* w, qix* x, qix_query_context*) {
  clear_posting_state(&w->read);
  w->done = 1;
  w->patched = 0;
  w->ft = 0;
  uint32_t nb_docs = get_vdoc_count_qix(x);
  if (nb_docs == 0) return;
  uint32_t last = 0;
  if (x->builder) {
    if (!start_building(w, x, &last)) return;
  } else {
    if (w->term_id == ABSENT || w->term_id >= x->term_count) return;
    uint8_t status = patch_status(x, w->term_id);
    if (status == '1') return;
    if (status) {
      if (!start_patched(w, x)) return;
      // An empty patch list is an error here because end - 1 would lie before its start. When
      // opened for a forward walk, the same list just yields no doc.
      if (w->ft == 0) {
        fatal_error_qix("error in patch\n");
        return;
      }
      w->read.tocpos = w->read.end - 1;
      w->done = 0;
      return;
    }
    if (!start_loaded(w, x)) return;
    last = x->term_last_vdoc[w->term_id];
    posting_state* s = &w->read;
    // The last skip pair begins two values before the end: for a range of 10..16 that is 14. A
    // term without pairs keeps the empty range's start.
    s->skip_pos = s->skip_end > s->skip_start ? s->skip_end - 2 : s->skip_start;
  }
  // Checked here because the last doc comes from a table and not from the postings, and the
  // backward walk may use it as the current doc without stepping.
  if (last >= nb_docs) {
    fatal_error_qix("Data corrupted error, please contact Quenbrix to report this error\n");
    return;
  }
  // Mimics a cursor that has just read the final entry, so a backward seek can answer with the
  // last doc or step back from it.
  w->read.prev_doc = last;
  w->read.tocpos = w->read.end;
  w->done = 0;
}

uint32_t next_pos_vterm_word(vterm_pos* out, vterm_word* w, qix* x, const vterm_pos* request,
                             const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* c) {
  if (mask->sent || mask->pos) return seek_forward(out, w, x, *request, *mask, bypass, c);
  // Without a position bound the request is a doc seek (an operator asking its
  // children doc by doc): its info bound becomes the record's first doc and
  // the doc walk answers it, as seek_forward would without reading positions.
  memset(out, 0, sizeof *out);
  if (w->done) return ABSENT;
  uint32_t n = 0;
  if (mask->info) {
    const qix_docs* docs = x->builder ? nullptr : x->docs;
    uint32_t infos = docs ? docs->doc_count : get_doc_count_qix(x);
    if (request->info >= infos) return ABSENT;
    n = docs ? docs->doc_first_unit[request->info] : get_doc_first_vdocs_qix(x)[request->info];
  }
  if (mask->doc && request->doc > n) n = request->doc;
  uint32_t info = 0;
  uint32_t doc = next_doc_vterm_word(&info, w, x, n, bypass, c);
  if (doc != ABSENT) {
    out->info = info;
    out->doc = doc;
  }
  return doc;
}

uint32_t next_doc_vterm_word(uint32_t* info, vterm_word* w, qix* x, uint32_t d, uint32_t bypass,
                             qix_query_context* c) {
  vterm_pos r = {0, d, 0, 0, 0}, out;
  vterm_pos_mask m = {0, 1, 0, 0, 0};
  const qix_docs* docs = x->docs;
  // A done, patched or building cursor takes the general walk, which handles all of those cases;
  // the code below assumes a loaded list with its doc tables.
  if (w->done || w->patched || x->builder || !docs) {
    uint32_t doc = seek_forward(&out, w, x, r, m, bypass, c);
    if (doc != ABSENT) *info = out.info;
    return doc;
  }
  // A loaded index's own list, the step of every posting walk: the steps of
  // seek_forward without positions, reading the index's tables in place.
  const posting_source src = {(const uint8_t*)x->toc_map, x->skips, docs->unit_count, x->context_level, 0, 0};
  posting_state* s = &w->read;
  if (s->prev_doc == ABSENT || s->prev_doc < d) {
    if (s->tocpos >= s->end) return ABSENT;
    if (!skip_forward_posting(s, &src, d)) return stop(w);
    while (s->prev_doc == ABSENT || s->prev_doc < d) {
      if (s->tocpos >= s->end) return ABSENT;
      if (!read_entry_posting(s, &src)) return stop(w);
    }
  }
  const uint32_t doc = s->prev_doc;
  if (!bypass) {
    uint32_t halt = 0;
    if (!accept(&halt, 0, w, doc, bypass, x, c)) {
      // As seek_forward goes on after a doc the filter drops.
      uint32_t next = doc + 1;
      if (halt) {
        if (docs->ordered_units >= docs->unit_count) return ABSENT;
        if (docs->ordered_units > next) next = docs->ordered_units;
      }
      // The general walk takes over from the same reading state, so entries already passed are not
      // read again. Only the doc bound has to be handed on.
      r.doc = next;
      uint32_t found = seek_forward(&out, w, x, r, m, bypass, c);
      if (found != ABSENT) *info = out.info;
      return found;
    }
  }
  *info = docs->unit_doc ? docs->unit_doc[doc] : info_of_doc_vterm(x, doc);
  return doc;
}

uint32_t next_doc_from_date_vterm_word(uint32_t* info, vterm_word* w, qix* x, uint32_t date, uint32_t bypass,
                                       qix_query_context* c) {
  uint32_t g = first_info_from_date_vterm(x, date);
  if (g == ABSENT) return ABSENT;
  // The date has been turned into a record, and that record's first doc serves as the only bound,
  // so this is a plain doc seek from there on.
  vterm_pos r = {0, get_doc_first_vdocs_qix(x)[g], 0, 0, 0}, out;
  vterm_pos_mask m = {0, 1, 0, 0, 0};
  uint32_t doc = seek_forward(&out, w, x, r, m, bypass, c);
  if (doc != ABSENT) *info = out.info;
  return doc;
}

uint32_t prev_doc_vterm_word(uint32_t* info, vterm_word* w, qix* x, uint32_t d, uint32_t bypass,
                             qix_query_context* c) {
  vterm_pos r = {0, d, 0, 0, 0}, out;
  vterm_pos_mask m = {0, 1, 0, 0, 0};
  uint32_t doc = seek_backward(&out, w, x, d, r, m, bypass, c);
  if (doc != ABSENT) *info = out.info;
  return doc;
}

uint32_t prev_doc_to_date_vterm_word(uint32_t* info, vterm_word* w, qix* x, uint32_t date, uint32_t bypass,
                                     qix_query_context* c) {
  uint32_t g = 0;
  uint32_t bound = date_bound_vterm(x, date, &g);
  if (bound == ABSENT) return ABSENT;
  return prev_doc_vterm_word(info, w, x, bound, bypass, c);
}

uint32_t prev_pos_vterm_word(vterm_pos* out, vterm_word* w, qix* x, const vterm_pos* request,
                             const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* c) {
  // The doc bound and the request travel separately: the bound says where the walk may begin,
  // while the request's own doc decides whether its sentence and position bounds still apply.
  return seek_backward(out, w, x, backward_doc_bound_vterm(x, request, mask), *request, *mask, bypass, c);
}

double weight_vterm_word(const vterm_word* w, uint32_t g, const vterm_score_request* request, qix* x) {
  double idf = 0.0;
  if (g) {
    // A given count g takes the collection size from the request, which must then not be null.
    // With 999 docs and g = 10 the idf is ln(1000 / 10), about 4.61, and the returned square is
    // about 21.2.
    idf = log(((double)request->global_nb_docs + 1.0) / (double)g);
  } else if (x) {
    // While building there is no stored collection count: the builder's own
    // doc count stands for both, and the term's doc count gives the idf.
    uint32_t nb = get_vdoc_count_qix(x);
    // A stored count below the index's own doc count is not used; the doc count and the cursor's
    // ft replace it, so the cursor must have been opened. In both cases a term count of 0 gives
    // weight 0 and avoids a division by zero.
    uint32_t stored = x->builder ? 0 : x->docs ? x->docs->reserved : 0;
    if (stored < nb) {
      idf = w->ft ? log(((double)nb + 1.0) / (double)w->ft) : 0.0;
    } else {
      uint32_t t = w->term_id;
      uint32_t count = t != ABSENT && x->global_freq && t < x->global_freq_length ? x->global_freq[t] : 0;
      idf = count ? log(((double)stored + 1.0) / (double)count) : 0.0;
    }
  }
  return idf * idf;
}

void score_vterm_word(double* out, vterm_word* w, uint32_t doc, uint32_t g, const vterm_score_request* request,
                      qix* x) {
  if (!request) {
    *out = 1.0;
    return;
  }
  // Only the doc the cursor stands on can be scored, because tf belongs to that entry.
  if (w->read.prev_doc != doc) {
    *out = 0.0;
    return;
  }
  double score = weight_vterm_word(w, g, request, x) * (double)w->read.tf;
  if (request->field_weight_count) {
    uint32_t d = w->read.prev_doc;
    if (d == ABSENT || !x || d >= get_vdoc_count_qix(x)) {
      score = 0.0;
    } else {
      const uint32_t* fields = get_vdoc_table_b_qix(x);
      uint32_t f = fields ? fields[d] : ABSENT;
      // A field without a weight counts as 1.0, as does a missing field table. With a squared idf
      // of 4, tf 3 and a field weight of 0.5, the score is 6.
      score *= f < request->field_weight_count && request->field_weights ? request->field_weights[f] : 1.0;
    }
  }
  *out = score;
}

uint32_t count_at_doc_vterm_word(vterm_word* w, uint32_t doc) { return w->read.prev_doc == doc ? 1 : 0; }

uint32_t get_start_offset_vterm_word(uint32_t* info, uint64_t* offset, vterm_word* w, qix* x) {
  // Stays 0 for an unknown term, so the caller cannot tell that case from a term whose last doc is
  // 0 by this value alone. The list end comes from the cursor's reading state, which
  // open_vterm_word or reset_vterm_word must have filled.
  uint32_t last = 0;
  uint32_t t = w->term_id;
  if (x->builder) {
    qix_builder* b = x->builder;
    uint32_t slot = t == ABSENT || !b->slot_of_term ? ABSENT : find_hash_long(t, b->slot_of_term);
    if (slot != ABSENT) last = (uint32_t)get_int_array(b->slot_last_unit, slot);
    *offset = w->read.end;
  } else if (t != ABSENT && t < x->term_count && x->term_last_vdoc) {
    last = x->term_last_vdoc[t];
    *offset = w->read.end;
  } else {
    *offset = 0;
  }
  *info = last < get_vdoc_count_qix(x) ? info_of_doc_vterm(x, last) : 0;
  return last;
}

uint32_t get_end_offset_vterm_word(uint32_t, uint64_t* offset, vterm_word* w, qix* x) {
  uint32_t t = w->term_id;
  if (x->builder)
    *offset = w->read.start;
  else
    *offset = t != ABSENT && t < x->term_count && x->term_postings ? x->term_postings[t] : 0;
  return ABSENT;
}

qix_term_filter* get_chunks_vterm_word(vterm_word* w) { return w->chunks; }

void copy_chunks_vterm_word(vterm_word* w, const qix_term_filter* source) {
  if (source) copy_qix_term_filter(w->chunks, source);
}

void collect_terms_vterm_word(vterm_word* w, vterm_terms* terms) {
  if (w->term_id == ABSENT || !terms || !terms->ids) return;
  // Each term takes two places, its id and a closing 100000000: from length 4, places 4 and 5 are
  // written and length becomes 6. The length grows only after both writes succeed, so a
  // half-written pair is not counted.
  uint32_t at = terms->length;
  if (!set_int_array(terms->ids, at, (int32_t)w->term_id) || !set_int_array(terms->ids, at + 1, (int32_t)ABSENT)) return;
  terms->length += 2;
  terms->count++;
}

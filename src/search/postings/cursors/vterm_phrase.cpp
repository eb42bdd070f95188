#include "search/postings/cursors/vterm_phrase.h"

#include <math.h>
#include <string.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_builder.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/context/query_context.h"
#include "search/postings/cursors/vterm_word.h"
#include "containers/hash/hash_long.h"
#include "containers/pool/destructor_registry.h"
#include "containers/pool/scratch_pool.h"
#include "search/index/vbyte/vbyte.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

using view = vterm_view;

inline uint32_t info_of(const view& v, qix* x, uint32_t doc) {
  return v.unit_doc ? v.unit_doc[doc] : info_of_doc_vterm(x, doc);
}

inline uint32_t term_of(const vterm_phrase* p, uint32_t i) { return (uint32_t)p->term_ids->items[i]; }
inline uint32_t offset_of(const vterm_phrase* p, uint32_t i) { return (uint32_t)p->offsets->items[i]; }

// The phrase cannot match any more (ended, or corrupt data reported).
uint32_t finish(vterm_phrase* p) {
  p->done = 1;
  if (p->reads && p->count) p->reads[0].prev_doc = ABSENT;
  return ABSENT;
}

void no_levels() { report_error_text(ERR_ERROR, "you need to build the index with context level >=1"); }

// ---- phrase text

// Slot of the scratch pool's registry under which a context keeps its
// tokenizer state and run buffer between the words of its requests.
constexpr uint32_t KEPT_STATE_SLOT = 12444;

// A plain state (the kind most tokenizers use) holds nothing of the tokenizer
// that filled it, so one per context serves every such tokenizer once it is
// set back to a new state's values: a request then makes no state per word.
// The run buffer serves every tokenizer.
struct kept_state {
  tkzo_state* state;
  uint32_t busy;  // state and run taken by a text being tokenized
  d_string* run;  // the run of text being tokenized
};

void destroy_kept_state(void* object) {
  kept_state* k = (kept_state*)object;
  if (k->state) free_tkzo_state(k->state, k->state->owner);
  free_d_string(k->run);
  free_mem(k);
}

// The kept record of the context, made on first use; null without a pool.
kept_state* kept_record(scratch_pool* pool) {
  if (!pool || !pool->destructors) return nullptr;
  kept_state* k = (kept_state*)get_destructor_registry(pool->destructors, KEPT_STATE_SLOT);
  if (k) return k;
  k = (kept_state*)alloc_zeroed_mem(sizeof(kept_state));
  if (!k) return nullptr;
  add_destructor_registry(pool->destructors, KEPT_STATE_SLOT, k, destroy_kept_state);
  if (get_destructor_registry(pool->destructors, KEPT_STATE_SLOT) != k) {
    free_mem(k);
    return nullptr;
  }
  return k;
}

// The kept state set back to a new one's values (or replaced); null when no memory.
tkzo_state* renewed_kept_state(kept_state* k) {
  if (k->state && !renew_plain_state_tokenizer_o(k->state)) {
    free_tkzo_state(k->state, k->state->owner);
    k->state = nullptr;
  }
  if (!k->state) k->state = new_tkzo_state();
  return k->state;
}

// What tokenizing one text needs: a run buffer with room for the text and a
// state for the tokenizer (null without one). Lent by the context's kept
// record when it is free, else made for the text.
struct phrase_work {
  d_string* run;
  tkzo_state* state;
  kept_state* kept;  // the lender, or null
};

// Fills w with room bytes of run; false (nothing taken) when no run can be had.
bool take_work(phrase_work* w, tokenizer_o* tok, scratch_pool* pool, uint64_t room) {
  w->run = nullptr;
  w->state = nullptr;
  w->kept = nullptr;
  kept_state* k = kept_record(pool);
  if (k && !k->busy) {
    if (!k->run) k->run = new_d_string(room < 64 ? 64 : room);
    if (k->run && reserve_d_string(k->run, room)) {
      k->busy = 1;
      w->kept = k;
      w->run = k->run;
      w->run->len = 0;
      w->run->buf[0] = 0;
      if (tok) w->state = makes_plain_states_tokenizer_o(tok) ? renewed_kept_state(k) : new_state_tokenizer_o(tok);
      return true;
    }
  }
  d_string* run = pool ? get_tmp_d_string(pool) : new_d_string(room);
  if (run && pool && !reserve_d_string(run, room)) {
    release_tmp_d_string(pool, run);
    run = nullptr;
  }
  if (!run) return false;
  w->run = run;
  if (tok) w->state = new_state_tokenizer_o(tok);
  return true;
}

void give_back_work(phrase_work* w, tokenizer_o* tok, scratch_pool* pool) {
  if (w->state && (!w->kept || w->state != w->kept->state)) free_state_tokenizer_o(tok, w->state, 0);
  if (w->kept) {
    w->kept->busy = 0;
    // A kept buffer does not stay huge after one long text.
    if (w->run->capacity >= 1000000) {
      free_d_string(w->run);
      w->kept->run = nullptr;
    }
  } else if (pool) {
    release_tmp_d_string(pool, w->run);
  } else {
    free_d_string(w->run);
  }
}

void append_term(vterm_phrase* p, uint32_t id) {
  if (set_int_array(p->term_ids, p->count, (int32_t)id)) p->count++;
}

// n bytes at the end of s, whose room the caller reserved.
inline void put_bytes(d_string* s, const char* bytes, uint64_t n) {
  memcpy(s->buf + s->len, bytes, n);
  s->len += n;
  s->buf[s->len] = 0;
}

// Tokenizes the run in text (lower-cased except field terms unless the caller
// lowered it all, a blank appended) and appends the id of every token; text is
// emptied.
void flush_run(vterm_phrase* p, d_string* text, tokenizer_o* tok, tkzo_state* state, qix_alph* alph,
               scratch_pool* pool, bool lowered = false) {
  if (text->len == 0) return;
  if (!lowered) lowercase_except_field_terms(text);
  append_char_d_string(text, ' ');
  if (tok && state) {
    for (tkzo_state* s = first_token_tokenizer_o(tok, state, text->buf); s;
         s = next_token_tokenizer_o(tok, state, text->buf)) {
      // A token with no text is no word of the phrase.
      if (!s->text || s->text->len == 0) continue;
      append_term(p, alph ? lookup_term_qix_alph(alph, s->text->buf, 0, 0, 0, pool) : ABSENT);
    }
  }
  text->len = 0;
  text->buf[0] = 0;
}

// ---- starts

// Room for the reading state of every term. False when no memory.
bool reserve_reads(vterm_phrase* p) {
  if (p->count <= p->read_capacity && p->reads) return true;
  uint32_t want = p->count < 4 ? 4 : p->count;
  posting_state* r = (posting_state*)realloc_mem(p->reads, (uint64_t)want * sizeof(posting_state));
  if (!r) return false;
  p->reads = r;
  p->read_capacity = want;
  return true;
}

// Common to both starts: every state cleared, offsets i, ft 0. False when
// the phrase cannot start (no term, or no memory).
bool begin_start(vterm_phrase* p) {
  p->done = 1;
  if (p->count == 0 || !reserve_reads(p)) return false;
  for (uint32_t i = 0; i < p->count; i++) {
    clear_posting_state(&p->reads[i]);
    if (!set_int_array(p->offsets, i, (int32_t)i) || !set_int_array(p->fts, i, 0)) return false;
  }
  p->done = 0;
  return true;
}

// Term i's list and skip values in the loaded form, checked against the
// posting data and skip table. False (reported when corrupt) when the phrase
// cannot match.
bool start_loaded_term(vterm_phrase* p, qix* x, uint32_t i) {
  uint32_t t = term_of(p, i);
  if (t == ABSENT || t >= x->term_count || !x->term_postings || !x->term_doc_freq || !x->term_last_vdoc ||
      !x->term_skip_start || !x->toc_map)
    return false;
  // Patched terms are not read by phrases: the patch keeps no positions.
  if (patch_status_vterm(x, t)) return false;
  if (x->term_doc_freq[t] == 0) return false;
  posting_state* s = &p->reads[i];
  s->start = x->term_postings[t];
  s->end = t + 1 < x->term_count ? x->term_postings[t + 1] : x->toc_size;
  s->skip_start = x->term_skip_start[t];
  s->skip_end = t + 1 < x->term_count ? x->term_skip_start[t + 1] : x->skip_length;
  if (s->skip_start % 2 || s->skip_end % 2) {
    fatal_error_qix("index corrupted, v->dl_skip_pos->buff[i]%%2!=0 v->dl_skip_pos->buff[i]=%d i=%d\n",
                    (int)(s->skip_end % 2 ? s->skip_end : s->skip_start), (int)i);
    return false;
  }
  if (s->start > s->end || s->end > x->toc_size || s->skip_start > s->skip_end || s->skip_end > x->skip_length ||
      (s->skip_end > s->skip_start && !x->skips)) {
    fatal_error_qix("index corrupted. v->tocpos=%lu outside the list %lu..%lu\n", (unsigned long)s->start,
                    (unsigned long)s->start, (unsigned long)s->end);
    return false;
  }
  set_int_array(p->fts, i, (int32_t)x->term_doc_freq[t]);
  return s->end > s->start;
}

// Term i's postings appended to the phrase's buffer while the index is being
// built; last_doc its last doc. False when it has none.
bool start_building_term(vterm_phrase* p, qix* x, uint32_t i, uint32_t* last_doc) {
  qix_builder* b = x->builder;
  uint32_t t = term_of(p, i);
  uint32_t slot = t == ABSENT || !b->slot_of_term ? ABSENT : find_hash_long(t, b->slot_of_term);
  if (slot == ABSENT) return false;
  uint32_t ft = (uint32_t)get_int_array(b->slot_doc_freq, slot);
  if (ft == 0) return false;
  *last_doc = (uint32_t)get_int_array(b->slot_last_unit, slot);
  posting_state* s = &p->reads[i];
  s->start = p->own_postings->len;
  uint64_t got = mmap_load_toc_from_builder_chunk_qix_builder(p->own_postings, x, t, nullptr);
  if (got == ABSENT || got == 0 || p->own_postings->len <= s->start) return false;
  s->end = p->own_postings->len;
  set_int_array(p->fts, i, (int32_t)ft);
  return true;
}

// ---- forward

// Term i to its first doc at or after n. False: the term has none there
// (*ended), or corrupt data was reported.
bool advance_doc(vterm_phrase* p, const view& v, uint32_t i, uint32_t n, bool sentences, bool* ended) {
  posting_state* s = &p->reads[i];
  if (s->prev_doc != ABSENT && s->prev_doc >= n) return true;
  *ended = true;
  if (s->tocpos >= s->end) return false;
  if (!v.building && !skip_forward_posting(s, &v.src, n)) return *ended = false;
  while (s->prev_doc == ABSENT || s->prev_doc < n) {
    if (s->tocpos >= s->end) return false;
    if (!read_entry_posting(s, &v.src)) return *ended = false;
    if (sentences && !locate_sentences_posting(s, &v.src)) return *ended = false;
  }
  *ended = false;
  return true;
}

// Term i's occurrences read until its position is at least target. False
// when they run out (or corrupt data was reported: *bad).
bool occurrence_from(posting_state* s, const view& v, uint32_t target, bool* bad) {
  while (s->pos == ABSENT || s->pos < target) {
    if (s->occ >= s->tf) return false;
    if (!read_occurrence_posting(s, &v.src)) {
      *bad = true;
      return false;
    }
  }
  return true;
}

// The first phrase in the doc all terms stand on, starting at p or later:
// its start in *at. False when there is none (or *bad).
bool phrase_from(vterm_phrase* ph, const view& v, uint32_t p, uint32_t* at, bool* bad) {
  for (uint32_t i = 0; i < ph->count;) {
    posting_state* s = &ph->reads[i];
    // Past the last position no phrase starts; a target that wrapped round
    // would send p back and the terms would chase each other for ever.
    const uint64_t target = (uint64_t)p + offset_of(ph, i);
    if (target > UINT32_MAX) return false;
    if (!occurrence_from(s, v, (uint32_t)target, bad)) return false;
    if (s->pos > target) {
      p = s->pos - offset_of(ph, i);
      i = i == 0 ? 1 : 0;
      continue;
    }
    i++;
  }
  *at = p;
  return true;
}

// Aligns every term on one doc at or after n. The doc, or ABSENT (ended or corrupt).
uint32_t align_forward(vterm_phrase* p, const view& v, uint32_t n, bool sentences) {
  uint32_t anchor = ABSENT;
  for (uint32_t i = 0; i < p->count;) {
    if (i == anchor) {
      i++;
      continue;
    }
    bool ended = false;
    if (!advance_doc(p, v, i, n, sentences, &ended)) return ABSENT;
    uint32_t d = p->reads[i].prev_doc;
    if (d > n) {
      n = d;
      anchor = i;
      i = 0;
      continue;
    }
    i++;
  }
  return n;
}

// The first phrase at or after the request. dated: a filter rejection with
// the stop flag goes on after the date-ordered stretch.
uint32_t seek_forward(vterm_pos* out, vterm_phrase* p, qix* x, vterm_pos r, vterm_pos_mask m, uint32_t bypass,
                      qix_query_context* c, bool dated) {
  memset(out, 0, sizeof *out);
  if (p->done) return ABSENT;
  view v = make_view_vterm(x, p->own_postings);
  bool by_sent = m.sent && v.src.context_level;
  if (m.sent && !v.src.context_level) no_levels();
  for (;;) {
    uint32_t n = 0;
    if (m.info) {
      if (r.info >= v.infos) return finish(p);
      n = v.first[r.info];
    }
    if (m.doc && r.doc > n) n = r.doc;
    if (n >= v.nb_docs) return finish(p);
    uint32_t doc = align_forward(p, v, n, by_sent);
    if (doc == ABSENT) return finish(p);
    uint32_t info = info_of(v, x, doc);
    // The sentence and position bounds hold only in the request's doc.
    bool in_request = !(doc > r.doc || (m.info && info > r.info));
    uint32_t from = m.pos && in_request ? r.pos : 0;
    bool bad = false;
    if (by_sent && in_request) {
      posting_state* s = &p->reads[0];
      if (s->sent_at == ABSENT && !locate_sentences_posting(s, &v.src)) return finish(p);
      while (s->sent == ABSENT || s->sent < r.sent) {
        if (s->occ >= s->tf) break;
        if (!read_occurrence_posting(s, &v.src)) return finish(p);
      }
      if (s->sent != ABSENT && s->sent >= r.sent) {
        if (s->pos > from) from = s->pos;
      } else {
        from = ABSENT;  // no occurrence in or after the request's sentence
      }
    }
    uint32_t at = 0;
    bool found = from != ABSENT && phrase_from(p, v, from, &at, &bad);
    if (bad) return finish(p);
    if (found) {
      uint32_t halt = 0;
      if (filter_by_location_qix(&halt, 0, p->chunks, doc, bypass, x, c)) {
        out->info = info;
        out->doc = doc;
        out->pos = at;
        if (by_sent) out->sent = p->reads[0].sent;
        return doc;
      }
      if (dated && halt && !v.building && v.ordered_end < v.nb_docs && v.ordered_end > doc + 1) {
        r.doc = v.ordered_end;
        r.info = 0;
        m.info = 0;
        m.doc = 1;
        r.ctx = r.sent = r.pos = 0;
        continue;
      }
    }
    r.doc = doc + 1;
    r.ctx = r.sent = r.pos = 0;
    m.doc = 1;
  }
}

// ---- backward

// The phrase cursor's own checks of the entry ending at term i's read
// offset, made before the reading steps move over it or read it again.
bool check_entry_before(const posting_state* s, const view& v, uint32_t i, bool reread) {
  uint64_t at = s->tocpos;
  if (at <= s->start || at > s->end) return true;  // the reading step reports it
  uint32_t back_size = 0;
  uint32_t size_back_size = decode_reverse_vbyte_uint_bounded(&back_size, v.src.bytes + at, (size_t)(at - s->start));
  if (!size_back_size || at - s->start < (uint64_t)back_size + size_back_size) {
    fatal_error_qix(reread ? "index corrupted. v->dl_tocpos->buff[i]<size_back_size+back_size. "
                             "v->dl_tocpos->buff[i]=%d size_back_size=%d back_size=%d i=%d\n"
                           : "index corrupted. v->dl_tocpos->buff[i]<size_back_size+back_size "
                             "v->dl_tocpos->buff[i]=%d, size_back_size=%d back_size=%d i=%d\n",
                    (int)at, (int)size_back_size, (int)back_size, (int)i);
    return false;
  }
  uint64_t body_end = at - size_back_size;
  uint64_t e = body_end - back_size;
  uint32_t del_doc = 0;
  if (e >= body_end || !decode_vbyte_uint_bounded(&del_doc, v.src.bytes + e, (size_t)(body_end - e)))
    return true;  // the reading step reports it
  if (s->prev_doc == ABSENT || s->prev_doc < del_doc) {
    if (reread)
      fatal_error_qix("index corrupted. v->prev_doc<del_doc v->prev_doc=%d del_doc=%d\n", (int)s->prev_doc,
                      (int)del_doc);
    else
      fatal_error_qix("index corrupted, v->dl_prev_doc->buff[i]<del_doc v->dl_prev_doc->buff[i]=%d del_doc=%d, i=%d\n",
                      (int)s->prev_doc, (int)del_doc, (int)i);
    return false;
  }
  return true;
}

// Term i back to its last doc at or before n. False: none there (*ended), or corrupt.
bool retreat_doc(vterm_phrase* p, const view& v, uint32_t i, uint32_t n, bool* ended) {
  posting_state* s = &p->reads[i];
  *ended = true;
  if (s->prev_doc == ABSENT) return false;
  if (s->prev_doc > n) {
    if (s->tocpos <= s->start) return false;
    if (!v.building && !skip_backward_posting(s, &v.src, n)) return *ended = false;
    while (s->prev_doc > n) {
      if (s->tocpos <= s->start) return false;
      if (!check_entry_before(s, v, i, false) || !step_back_posting(s, &v.src)) return *ended = false;
    }
  }
  if (s->tocpos <= s->start) return false;
  *ended = false;
  return true;
}

uint32_t align_backward(vterm_phrase* p, const view& v, uint32_t n) {
  uint32_t anchor = ABSENT;
  for (uint32_t i = 0; i < p->count;) {
    if (i == anchor) {
      i++;
      continue;
    }
    bool ended = false;
    if (!retreat_doc(p, v, i, n, &ended)) return ABSENT;
    uint32_t d = p->reads[i].prev_doc;
    if (d < n) {
      n = d;
      anchor = i;
      i = 0;
      continue;
    }
    i++;
  }
  return n;
}

// Every word's occurrences of the doc it stands on, from the first again.
bool reread_doc(vterm_phrase* p, const view& v, bool sentences) {
  for (uint32_t i = 0; i < p->count; i++) {
    posting_state* s = &p->reads[i];
    if (!check_entry_before(s, v, i, true) || !reread_entry_posting(s, &v.src)) return false;
  }
  return !sentences || locate_sentences_posting(&p->reads[0], &v.src);
}

// The last phrase at or before doc n; in the request's doc (r under m) the
// last one starting at or before the request's position and sentence.
uint32_t seek_backward(vterm_pos* out, vterm_phrase* p, qix* x, uint32_t n, const vterm_pos& r,
                       const vterm_pos_mask& m, uint32_t bypass, qix_query_context* c) {
  memset(out, 0, sizeof *out);
  if (p->done) return ABSENT;
  view v = make_view_vterm(x, p->own_postings);
  if (m.sent && !v.src.context_level) no_levels();
  bool sentences = m.sent && v.src.context_level;
  if (n != ABSENT && n >= v.nb_docs) n = v.nb_docs ? v.nb_docs - 1 : 0;
  for (;;) {
    uint32_t doc = align_backward(p, v, n);
    if (doc == ABSENT) return finish(p);
    if (!reread_doc(p, v, sentences)) return finish(p);
    uint32_t info = info_of(v, x, doc);
    bool in_request = !(doc < r.doc || (m.info && info < r.info));
    bool by_pos = m.pos && in_request;
    bool by_sent = sentences && in_request;
    // The phrases of the doc in order; the last one within the bounds is taken.
    bool found = false, bad = false;
    uint32_t best = 0, best_sent = 0;
    for (uint32_t from = 0, at = 0;; from = at + 1) {
      if (!phrase_from(p, v, from, &at, &bad)) break;
      if (by_pos && at > r.pos) break;
      if (by_sent && p->reads[0].sent > r.sent) break;
      found = true;
      best = at;
      best_sent = p->reads[0].sent;
    }
    if (bad) return finish(p);
    if (found) {
      // The search read past the phrase taken: the words are put back on it.
      uint32_t again = 0;
      if (!reread_doc(p, v, sentences) || !phrase_from(p, v, best, &again, &bad) || again != best) return finish(p);
      uint32_t halt = 0;
      if (filter_by_location_qix(&halt, 1, p->chunks, doc, bypass, x, c)) {
        out->info = info;
        out->doc = doc;
        out->pos = best;
        if (sentences) out->sent = best_sent;
        return doc;
      }
      if (halt) return finish(p);
    }
    if (doc == 0) return finish(p);
    n = doc - 1;
  }
}

}  // namespace

vterm_phrase* new_vterm_phrase(void) {
  vterm_phrase* p = (vterm_phrase*)alloc_zeroed_mem(sizeof(vterm_phrase));
  if (!p) return nullptr;
  p->term_ids = new_int_array(100);
  p->offsets = new_int_array(100);
  p->fts = new_int_array(100);
  p->chunks = new_qix_term_filter();
  p->own_postings = new_d_string(100);
  if (!p->term_ids || !p->offsets || !p->fts || !p->chunks || !p->own_postings) {
    free_vterm_phrase(p, 0);
    return nullptr;
  }
  return p;
}

void free_vterm_phrase(vterm_phrase* p, int32_t) {
  if (!p) return;
  free_array(p->term_ids);
  free_array(p->offsets);
  free_array(p->fts);
  free_qix_term_filter(p->chunks);
  free_d_string(p->own_postings);
  free_mem(p->reads);
  free_mem(p);
}

void renew_vterm_phrase(vterm_phrase* p) {
  // Entries were written only below the count.
  int_array* lists[] = {p->term_ids, p->offsets, p->fts};
  for (int_array* a : lists) {
    uint64_t n = (uint64_t)p->count + 1 < a->size ? (uint64_t)p->count + 1 : a->size;
    if (n) memset(a->items, 0, n * sizeof(int32_t));
  }
  p->count = 0;
  p->done = 0;
  // The buffer holds bytes only below its length (and the NUL after them).
  d_string* s = p->own_postings;
  memset(s->buf, 0, s->len < s->capacity ? s->len + 1 : s->capacity);
  s->len = 0;
  p->pad60 = 0;
}

uint32_t init_text_vterm_phrase(vterm_phrase* p, const char* text, qix_query_context* c, qix_alph* alph) {
  if (!p || !text) return 1;
  tokenizer_o* tok = c && c->current ? c->current->tokenizer : nullptr;
  scratch_pool* pool = c ? c->scratch : nullptr;
  // One call per word of a request: the run is the context's kept buffer or
  // scratch string when there is one, not a new allocation.
  phrase_work w;
  if (!take_work(&w, tok, pool, strlen(text) + 2)) return 1;
  d_string* run = w.run;
  for (const char* s = text; *s;) {
    // The room reserved is the text's length plus the blank and the NUL.
    size_t plain = strcspn(s, "\\{}");
    if (plain) {
      put_bytes(run, s, plain);
      s += plain;
      continue;
    }
    if (*s == '\\') {
      if (!s[1]) break;  // a backslash at the very end is dropped
      put_bytes(run, s + 1, 1);
      s += 2;
      continue;
    }
    if (*s == '{') {
      flush_run(p, run, tok, w.state, alph, pool);
    } else {
      // A braced word is one term, as written.
      append_term(p, alph ? lookup_term_qix_alph(alph, run->buf, 0, 0, 0, pool) : ABSENT);
      run->len = 0;
      run->buf[0] = 0;
    }
    s++;
  }
  flush_run(p, run, tok, w.state, alph, pool);
  give_back_work(&w, tok, pool);
  return 1;
}

uint32_t init_lowered_text_vterm_phrase(vterm_phrase* p, const char* text, qix_query_context* c, qix_alph* alph) {
  if (!p || !text) return 1;
  tokenizer_o* tok = c && c->current ? c->current->tokenizer : nullptr;
  scratch_pool* pool = c ? c->scratch : nullptr;
  uint64_t n = strlen(text);
  phrase_work w;
  if (!take_work(&w, tok, pool, n + 2)) return 1;
  d_string* run = w.run;
  for (uint64_t i = 0; i < n; i++) {
    char ch = text[i];
    run->buf[i] = ch >= 'A' && ch <= 'Z' ? (char)(ch - 'A' + 'a') : ch;
  }
  run->buf[n] = 0;
  run->len = n;
  flush_run(p, run, tok, w.state, alph, pool, true);
  give_back_work(&w, tok, pool);
  return 1;
}

tkzo_state* take_state_vterm_phrase(tokenizer_o* tok, scratch_pool* pool) {
  if (!tok) return nullptr;
  kept_state* k = makes_plain_states_tokenizer_o(tok) ? kept_record(pool) : nullptr;
  if (!k || k->busy) return new_state_tokenizer_o(tok);
  tkzo_state* s = renewed_kept_state(k);
  if (s) k->busy = 1;
  return s;
}

void give_back_state_vterm_phrase(tokenizer_o* tok, tkzo_state* state, scratch_pool* pool) {
  if (!state) return;
  kept_state* k = pool && pool->destructors
                      ? (kept_state*)get_destructor_registry(pool->destructors, KEPT_STATE_SLOT)
                      : nullptr;
  if (k && k->state == state) {
    k->busy = 0;
    return;
  }
  free_state_tokenizer_o(tok, state, 0);
}

void open_vterm_phrase(vterm_phrase* p, qix* x, qix_query_context*) {
  if (!begin_start(p)) return;
  if (get_vdoc_count_qix(x) == 0) {
    finish(p);
    return;
  }
  if (x->builder) {
    reset_d_string(p->own_postings);
    for (uint32_t i = 0; i < p->count; i++) {
      uint32_t last = 0;
      if (!start_building_term(p, x, i, &last)) {
        finish(p);
        return;
      }
      p->reads[i].tocpos = p->reads[i].start;
    }
    return;
  }
  for (uint32_t i = 0; i < p->count; i++) {
    if (!start_loaded_term(p, x, i)) {
      finish(p);
      return;
    }
    p->reads[i].tocpos = p->reads[i].start;
    p->reads[i].skip_pos = p->reads[i].skip_start;
  }
}

void reset_vterm_phrase(vterm_phrase* p, qix* x, qix_query_context*) {
  if (!begin_start(p)) return;
  uint32_t nb_docs = get_vdoc_count_qix(x);
  if (nb_docs == 0) {
    finish(p);
    return;
  }
  if (x->builder) reset_d_string(p->own_postings);
  for (uint32_t i = 0; i < p->count; i++) {
    posting_state* s = &p->reads[i];
    uint32_t last = 0;
    if (x->builder) {
      if (!start_building_term(p, x, i, &last)) {
        finish(p);
        return;
      }
    } else {
      if (!start_loaded_term(p, x, i)) {
        finish(p);
        return;
      }
      last = x->term_last_vdoc[term_of(p, i)];
      s->skip_pos = s->skip_end > s->skip_start ? s->skip_end - 2 : s->skip_start;
    }
    if (last >= nb_docs) {
      fatal_error_qix("Data corrupted error, please contact Quenbrix to report this error\n");
      finish(p);
      return;
    }
    s->prev_doc = last;
    s->tocpos = s->end;
  }
}

uint32_t advance_term_vterm_phrase(vterm_phrase* p, qix* x, uint32_t i, vterm_pos* r, vterm_pos_mask* m) {
  if (p->done || i >= p->count) return ABSENT;
  view v = make_view_vterm(x, p->own_postings);
  bool positions = m->sent || m->pos;
  posting_state* s = &p->reads[i];
  if (m->sent && !v.src.context_level) no_levels();
  for (;;) {
    uint32_t n = 0;
    if (m->info) {
      if (r->info >= v.infos) return finish(p);
      n = v.first[r->info];
    }
    if (m->doc && r->doc > n) n = r->doc;
    bool ended = false;
    if (!advance_doc(p, v, i, n, positions && v.src.context_level, &ended)) return finish(p);
    uint32_t doc = s->prev_doc;
    if (!positions) return doc;
    if (doc > r->doc || (m->info && info_of(v, x, doc) > r->info)) r->ctx = r->sent = r->pos = 0;
    bool exhausted = false;
    if (m->sent && v.src.context_level) {
      if (s->sent_at == ABSENT && !locate_sentences_posting(s, &v.src)) return finish(p);
      while (!exhausted && (s->sent == ABSENT || s->sent < r->sent)) {
        if (s->occ >= s->tf) exhausted = true;
        else if (!read_occurrence_posting(s, &v.src)) return finish(p);
      }
    }
    bool bad = false;
    if (!exhausted && m->pos && !occurrence_from(s, v, r->pos, &bad)) {
      if (bad) return finish(p);
      exhausted = true;
    }
    if (!exhausted) return doc;
    *r = {0, doc + 1, 0, 0, 0};
    *m = {0, 1, 0, 0, 0};
  }
}

uint32_t next_pos_vterm_phrase(vterm_pos* out, vterm_phrase* p, qix* x, const vterm_pos* request,
                               const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* c) {
  return seek_forward(out, p, x, *request, *mask, bypass, c, false);
}

uint32_t next_doc_from_date_vterm_phrase(uint32_t* info, vterm_phrase* p, qix* x, uint32_t date, uint32_t bypass,
                                         qix_query_context* c) {
  uint32_t g = first_info_from_date_vterm(x, date);
  if (g == ABSENT) return finish(p);
  vterm_pos r = {0, get_doc_first_vdocs_qix(x)[g], 0, 0, 0}, out;
  vterm_pos_mask m = {0, 1, 0, 0, 0};
  uint32_t doc = seek_forward(&out, p, x, r, m, bypass, c, true);
  if (doc != ABSENT) *info = out.info;
  return doc;
}

uint32_t prev_doc_vterm_phrase(uint32_t* info, vterm_phrase* p, qix* x, uint32_t d, uint32_t bypass,
                               qix_query_context* c) {
  vterm_pos r = {0, d, 0, 0, 0}, out;
  vterm_pos_mask m = {0, 1, 0, 0, 0};
  uint32_t doc = seek_backward(&out, p, x, d, r, m, bypass, c);
  if (doc != ABSENT) *info = out.info;
  return doc;
}

uint32_t prev_doc_to_date_vterm_phrase(uint32_t* info, vterm_phrase* p, qix* x, uint32_t date, uint32_t bypass,
                                       qix_query_context* c) {
  uint32_t g = 0;
  uint32_t bound = date_bound_vterm(x, date, &g);
  if (bound == ABSENT) return finish(p);
  return prev_doc_vterm_phrase(info, p, x, bound, bypass, c);
}

uint32_t prev_pos_vterm_phrase(vterm_pos* out, vterm_phrase* p, qix* x, const vterm_pos* request,
                               const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* c) {
  return seek_backward(out, p, x, backward_doc_bound_vterm(x, request, mask), *request, *mask, bypass, c);
}

void score_vterm_phrase(double* out, vterm_phrase* p, uint32_t doc, uint32_t g, const vterm_score_request* request,
                        qix* x) {
  if (!request) {
    *out = 1.0;
    return;
  }
  if (!p->reads || p->count == 0 || p->fts->size < p->count) {
    *out = 0.0;
    return;
  }
  // The first word's tf does not limit the phrase: its later words do.
  uint32_t f = p->count == 1 ? p->reads[0].tf : ABSENT;
  for (uint32_t i = 1; i < p->count; i++)
    if (p->reads[i].tf < f) f = p->reads[i].tf;
  if (f == ABSENT) f = 0;
  double q = 0.0;
  if (g) {
    double d = (double)request->global_nb_docs + 1.0;
    q = (double)g / d;
    for (uint32_t i = 1; i < p->count; i++) q *= (double)(uint32_t)p->fts->items[i] / d;
  } else if (x) {
    // While building there is no stored collection count: the builder's own
    // doc count stands for both.
    uint32_t nb = get_vdoc_count_qix(x);
    uint32_t stored = x->builder ? 0 : x->docs ? x->docs->reserved : 0;
    q = 1.0;
    if (stored < nb) {
      double d = (double)nb + 1.0;
      for (uint32_t i = 0; i < p->count; i++) q *= (double)(uint32_t)p->fts->items[i] / d;
    } else {
      double d = (double)stored + 1.0;
      for (uint32_t i = 0; i < p->count; i++) {
        uint32_t t = term_of(p, i);
        double count;
        if (t == ABSENT)
          count = i == 0 ? 0.0 : 1.0;
        else
          count = x->global_freq && t < x->global_freq_length ? (double)x->global_freq[t] : 0.0;
        q *= count / d;
      }
    }
  }
  double idf = q > 0.0 ? log(1.0 / q) : 0.0;
  double score = idf * idf * (double)f;
  if (request->field_weight_count) {
    uint32_t d0 = p->reads[0].prev_doc;
    uint32_t nb = x ? get_vdoc_count_qix(x) : 0;
    if (d0 == ABSENT || d0 >= nb || doc >= nb || info_of_doc_vterm(x, d0) != info_of_doc_vterm(x, doc)) {
      score = 0.0;
    } else {
      const uint32_t* fields = get_vdoc_table_b_qix(x);
      uint32_t field = fields ? fields[d0] : ABSENT;
      score *= field < request->field_weight_count && request->field_weights ? request->field_weights[field] : 1.0;
    }
  }
  *out = score;
}

uint32_t count_at_doc_vterm_phrase(vterm_phrase* p, uint32_t doc) {
  if (p->count == 0) return 1;
  if (!p->reads || p->read_capacity < p->count || p->offsets->size < p->count) return 0;
  uint32_t start = p->reads[0].pos - offset_of(p, 0);
  for (uint32_t i = 0; i < p->count; i++) {
    const posting_state* s = &p->reads[i];
    if (s->prev_doc != doc || s->pos == ABSENT || s->pos - offset_of(p, i) != start) return 0;
  }
  return 1;
}

uint32_t estimate_vterm_phrase(vterm_phrase* p, qix*) {
  return p->count && p->fts->size ? (uint32_t)p->fts->items[0] : 0;
}

uint64_t get_read_offset_vterm_phrase(vterm_phrase* p) { return p->reads && p->count ? p->reads[0].tocpos : 0; }

uint32_t get_start_offset_vterm_phrase(uint32_t* info, uint64_t* offset, vterm_phrase* p, qix*) {
  *info = 0;
  *offset = p->reads && p->count ? p->reads[0].end : 0;
  return 0;
}

uint32_t get_end_offset_vterm_phrase(uint32_t, uint64_t* offset, vterm_phrase* p, qix*) {
  *offset = p->reads && p->count ? p->reads[0].start : 0;
  return 0;
}

qix_term_filter* get_chunks_vterm_phrase(vterm_phrase* p) { return p->chunks; }

void copy_chunks_vterm_phrase(vterm_phrase* p, const qix_term_filter* source) {
  if (source) copy_qix_term_filter(p->chunks, source);
}

void collect_terms_vterm_phrase(vterm_phrase* p, vterm_terms* terms) {
  if (!terms || !terms->ids || p->count == 0) return;
  for (uint32_t i = 0; i < p->count; i++)
    if (term_of(p, i) == ABSENT) return;
  uint32_t at = terms->length;
  for (uint32_t i = 0; i < p->count; i++)
    if (!set_int_array(terms->ids, at + i, (int32_t)term_of(p, i))) return;
  if (!set_int_array(terms->ids, at + p->count, (int32_t)ABSENT)) return;
  terms->length += p->count + 1;
  terms->count++;
}

// vterm_word: the cursor of a kind-0 vterm over one term's posting list,
// forward (oldest first) or backward (newest first), by doc, by info-record
// date and by match position; over a loaded index (with skip pairs), an index
// being built (the term's postings copied once per start from the builder's
// first term chunk into own_postings) and a loaded index with a patch (a
// patched term reads its patch list).
//
// Corrupt posting data is reported through the index-fatal helper; when the
// handler returns, the cursor is done and every later seek gives 100000000.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "search/postings/test_layout/posting_reader.h"
#include "search/postings/cursors/vterm.h"

struct d_string;

struct vterm_word {
  uint32_t term_id;          // 100000000 when the word is not in the alphabet
  uint32_t ft;               // doc count (patch mode: length of the patch list)
  posting_state read;        // the reading state (patch mode: tocpos indexes the patch list)
  int32_t done;              // no postings: every seek gives 100000000
  uint32_t pad92;
  qix_term_filter* chunks;   // the document filter state
  int32_t patched;           // reads a patch list
  uint32_t pad108;
  d_string* own_postings;    // the postings while the index is being built
};
static_assert(sizeof(vterm_word) == 120);
static_assert(offsetof(vterm_word, read) == 8);
static_assert(offsetof(vterm_word, done) == 88);
static_assert(offsetof(vterm_word, chunks) == 96);
static_assert(offsetof(vterm_word, patched) == 104);
static_assert(offsetof(vterm_word, own_postings) == 112);

// What one seek reads of the index: the posting bytes (the index's, or a
// cursor's own copy while the index is being built), the doc and info-record
// numbering and the date-ordered stretch. Shared by the term and phrase cursors.
struct vterm_view {
  posting_source src;
  uint32_t nb_docs;
  uint32_t infos;
  const uint32_t* first;    // first doc of each info record
  uint32_t ordered_end;     // where the date-ordered stretch of docs ends
  bool building;
  const uint32_t* unit_doc; // info record of each doc (loaded index)
};
// own_postings: the cursor's copy of its postings, read while building.
vterm_view make_view_vterm(qix* index, const d_string* own_postings);
// The patch status of term: 0 not patched, '1' no postings, else patched.
uint8_t patch_status_vterm(const qix* index, uint32_t term);

// A cursor of term 100000000 with a new filter record and a 100-byte buffer; null when no memory.
vterm_word* new_vterm_word(void);
// Frees the filter record, the buffer and the cursor. Nothing for null.
void free_vterm_word(vterm_word* w, int32_t owner);
// Puts every member but the filter record back to new_vterm_word's values,
// keeping the buffer's room (the vterm renews the filter).
void renew_vterm_word(vterm_word* w);
// term_id = the word's id in the alphabet (not added). Returns 1.
uint32_t init_text_vterm_word(vterm_word* w, const char* word, qix_query_context* context, struct qix_alph* alph);
// A new kind-0 vterm of the term, appended to the parent's children when given; null when no memory.
vterm* add_word_vterm(vterm_set* set, uint32_t term_id, vterm* parent);

void open_vterm_word(vterm_word* w, qix* index, qix_query_context* context);
void reset_vterm_word(vterm_word* w, qix* index, qix_query_context* context);
uint32_t next_pos_vterm_word(vterm_pos* out, vterm_word* w, qix* index, const vterm_pos* request,
                             const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
// next_doc_vterm for a word: the first doc at or after d that the filter keeps
// (every doc with bypass), its info record in *info; 100000000 when none.
uint32_t next_doc_vterm_word(uint32_t* info, vterm_word* w, qix* index, uint32_t d, uint32_t bypass,
                             qix_query_context* context);
// next_doc_vterm_word's walk over a loaded index, inline for the operators
// that step their children doc by doc. src reads the index's postings,
// unit_doc and doc_count are its doc tables, and keeps_all says the filter
// keeps every doc that names a record (it checks nothing, or bypass). Any other
// case (a patched or stopped cursor, a doc the filter must see) goes to
// next_doc_vterm_word, which carries on from the same cursor state.
// Always inline: the walks that call it at several places keep their steps in registers.
__attribute__((always_inline)) inline uint32_t next_loaded_doc_vterm_word(
    uint32_t* info, vterm_word* w, qix* index, const posting_source* src, const uint32_t* unit_doc, uint32_t doc_count,
    bool keeps_all, uint32_t d, uint32_t bypass, qix_query_context* context) {
  if (!keeps_all || w->done || w->patched) return next_doc_vterm_word(info, w, index, d, bypass, context);
  posting_state* s = &w->read;
  if (s->prev_doc == 100000000u || s->prev_doc < d) {
    if (s->tocpos >= s->end) return 100000000u;
    // A failed step has reported the corruption: the cursor stops for good.
    if (!skip_forward_posting(s, src, d)) {
      w->done = 1;
      return 100000000u;
    }
    while (s->prev_doc == 100000000u || s->prev_doc < d) {
      if (s->tocpos >= s->end) return 100000000u;
      pass_plain_entries_posting(s, src, d);
      if (!read_entry_posting(s, src)) {
        w->done = 1;
        return 100000000u;
      }
    }
  }
  uint32_t doc = s->prev_doc;
  if (doc >= src->doc_limit) return next_doc_vterm_word(info, w, index, d, bypass, context);
  uint32_t g = unit_doc[doc];
  if (g >= doc_count && !bypass) return next_doc_vterm_word(info, w, index, d, bypass, context);
  *info = g;
  return doc;
}
// next_pos_vterm_word's seek for a request bounded by record, doc and
// position (mask {1, 1, 0, 0, 1}) over a loaded index, inline for DIST_n over
// words, which asks every word once per window it tries. For a cursor that
// next_loaded_doc_vterm_word may step with keeps_all (its filter checks
// nothing, or bypass); first is the first doc of each record. The first
// occurrence at or after the request, as that seek reads it; 100000000 when
// none (a cursor that met corrupt data stops for good).
inline uint32_t next_loaded_pos_vterm_word(vterm_pos* out, vterm_word* w, qix* index, const posting_source* src,
                                           const uint32_t* unit_doc, const uint32_t* first, uint32_t doc_count,
                                           const vterm_pos& r, uint32_t bypass, qix_query_context* context) {
  *out = vterm_pos{0, 0, 0, 0, 0};
  if (w->done || r.info >= doc_count) return 100000000u;
  posting_state* s = &w->read;
  uint32_t from = r.doc, bound = r.pos;
  for (;;) {
    uint32_t n = first[r.info] > from ? first[r.info] : from;
    uint32_t g = 0;
    uint32_t doc = next_loaded_doc_vterm_word(&g, w, index, src, unit_doc, doc_count, true, n, bypass, context);
    if (doc == 100000000u) return 100000000u;
    // The position bound holds only in the request's doc.
    if (doc > from || g > r.info) bound = 0;
    if (src->context_level && s->sent_at == 100000000u && !locate_sentences_posting(s, src)) {
      w->done = 1;
      return 100000000u;
    }
    bool exhausted = false;
    while (s->pos == 100000000u || s->pos < bound) {
      if (s->occ >= s->tf) {
        exhausted = true;
        break;
      }
      if (!read_occurrence_posting(s, src)) {
        w->done = 1;
        return 100000000u;
      }
    }
    if (exhausted) {
      from = doc + 1;
      bound = 0;
      continue;
    }
    *out = vterm_pos{g, doc, 0, 0, s->pos};
    return doc;
  }
}
uint32_t next_doc_from_date_vterm_word(uint32_t* info, vterm_word* w, qix* index, uint32_t date, uint32_t bypass,
                                       qix_query_context* context);
uint32_t prev_doc_vterm_word(uint32_t* info, vterm_word* w, qix* index, uint32_t doc, uint32_t bypass,
                             qix_query_context* context);
uint32_t prev_doc_to_date_vterm_word(uint32_t* info, vterm_word* w, qix* index, uint32_t date, uint32_t bypass,
                                     qix_query_context* context);
uint32_t prev_pos_vterm_word(vterm_pos* out, vterm_word* w, qix* index, const vterm_pos* request,
                             const vterm_pos_mask* mask, uint32_t bypass, qix_query_context* context);
void score_vterm_word(double* out, vterm_word* w, uint32_t doc, uint32_t g, const vterm_score_request* request,
                      qix* index);
// What score_vterm_word gives per occurrence of the word on its doc (its
// score is this times the doc's occurrence count, before field weights): the
// squared idf, from doc count g or, for g 0, from the index's counts. Fixed
// while the cursor is open, so a search may weigh its words once.
double weight_vterm_word(const vterm_word* w, uint32_t g, const vterm_score_request* request, qix* index);
// 1 when the cursor stands on doc.
uint32_t count_at_doc_vterm_word(vterm_word* w, uint32_t doc);
// The term's last doc (0 for a term the index lacks); *info its record, *offset the list end.
uint32_t get_start_offset_vterm_word(uint32_t* info, uint64_t* offset, vterm_word* w, qix* index);
// 100000000; *offset = the list start (0 for a term the index lacks).
uint32_t get_end_offset_vterm_word(uint32_t n, uint64_t* offset, vterm_word* w, qix* index);
qix_term_filter* get_chunks_vterm_word(vterm_word* w);
void copy_chunks_vterm_word(vterm_word* w, const qix_term_filter* source);
void collect_terms_vterm_word(vterm_word* w, vterm_terms* terms);

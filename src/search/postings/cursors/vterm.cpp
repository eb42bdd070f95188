/*
 * Makes, recycles and frees the query terms of a request, and routes each operation on a term to
 * the code for its kind. A set hands out vterms through add_vterm; clear_vterm_set returns them to
 * the state of new ones and parks them as spares, so later requests reuse their memory. Most
 * dispatchers first follow a forwarding operator node to its destination, then switch on kind, and
 * operators may recurse into their children. Document and date seeks for some kinds are turned
 * into a position seek with a single bound. Filters can share one reference-counted authorization
 * set, so copy_chunks_vterm and clear_vterm_set must agree on who holds which reference.
 */
#include "search/postings/cursors/vterm.h"

#include <string.h>

#include "search/index/doc_values/auth_set.h"
#include "search/index/doc_values/qix_doc_access.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/postings/filter/doc_filter.h"
#include "search/postings/cursors/vterm_bool_pos.h"
#include "search/postings/cursors/vterm_filter.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "search/postings/cursors/vterm_word.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

// Larger than the doc numbers in use, so it also serves as "no bound yet" when a minimum is taken,
// as in backward_doc_bound_vterm.
constexpr uint32_t ABSENT = 100000000;

// The vterm an operation applies to: a kind-2 node with forward set passes it on.
inline vterm* target(vterm* v) {
  // Follows one hop only: a destination that itself forwards is not followed further. With forward
  // set but no destination, the node stands for itself.
  if (v->kind == VTERM_BOOL && v->bool_part->forward && v->bool_part->forward_to) return v->bool_part->forward_to;
  return v;
}

// The filter record of part i (0 word, 1 phrase, 2 operator).
inline qix_term_filter* part_filter(vterm* v, uint32_t i) {
  // The index equals the kind value of the part, which copy_chunks_vterm relies on when it uses
  // kind to index own_auth.
  return i == 0 ? v->term->chunks : i == 1 ? v->phrase->chunks : v->bool_part->chunks;
}

// Gives each filter that shares a request's authorization set its own back.
void take_back_own_auth(vterm* v) {
  for (uint32_t i = 0; i < 3; i++) {
    qix_auth_set* own = v->own_auth[i];
    if (!own) continue;
    qix_term_filter* f = part_filter(v, i);
    // Drops the filter's reference to the shared set, then moves the reference held in own_auth
    // into the filter. As the reference is moved and not copied, no count is raised, and the slot
    // must be nulled so that free_vterm does not release it a second time.
    release_qix_auth_set(f->auth);
    f->auth = own;
    v->own_auth[i] = nullptr;
  }
}

// Zeroes entries 0 .. count of a.
inline void zero_prefix(int_array* a, uint32_t count) {
  // Covers one entry past the count but never beyond the array. A count of 3 in an array of 8
  // clears 4 entries; a count of 3 in an array of 3 clears 3. The sum is made in 64 bits so that
  // the largest count cannot wrap to 0.
  uint64_t n = (uint64_t)count + 1 < a->size ? (uint64_t)count + 1 : a->size;
  if (n) memset(a->items, 0, n * sizeof(int32_t));
}

// The filter as new_qix_term_filter makes it, keeping its lists' room; its
// authorization set is emptied in place unless another holder still shares
// it, when it gets a new one. false when no memory.
bool renew_filter(qix_term_filter* f) {
  // Emptying in place is allowed only for the sole holder, since any other filter would lose its
  // entries too. The new set is made before the old one is released, so on failure the filter
  // still holds a valid set and can be freed normally.
  if (!f->auth || f->auth->refcount != 1) {
    qix_auth_set* fresh = new_qix_auth_set();
    if (!fresh) return false;
    release_qix_auth_set(f->auth);
    f->auth = fresh;
  }
  // The lists were written below their counts (a failed append may have
  // written the entry at the count).
  zero_prefix(f->fields, f->field_count);
  zero_prefix(f->others, f->other_count);
  zero_prefix(f->constraint_ids, f->constraint_count);
  // groups has no count of its own here; it is cleared by the count of constraint_ids. All the
  // counts must be read before the reset below.
  zero_prefix(f->groups, f->constraint_count);
  zero_prefix(f->excluded, f->excluded_count);
  reset_qix_term_filter(f);
  f->auth->in_use = 0;
  f->pad4 = f->pad20 = 0;
  return true;
}

// v as new_vterm makes it, numbered later by add_vterm; false when no memory.
// Its own authorization sets are already back (take_back_own_auth).
bool renew_vterm(vterm* v) {
  v->group = 0;
  v->kind = VTERM_WORD;
  v->pad12 = 0;
  renew_vterm_word(v->term);
  renew_vterm_phrase(v->phrase);
  renew_vterm_bool(v->bool_part);
  // These two are freed instead of being kept for reuse, because a new vterm has neither. Nulling
  // the pointers keeps a later free_vterm from freeing them again.
  if (v->range_filter) free_vterm_range_filter(v->range_filter, 0);
  if (v->shape_filter) free_vterm_shape_filter(v->shape_filter, 0);
  v->range_filter = nullptr;
  v->shape_filter = nullptr;
  for (uint32_t i = 0; i < 3; i++)
    if (!renew_filter(part_filter(v, i))) return false;
  return true;
}

}  // namespace

// ---- set and construction

vterm_set* new_vterm_set(void) {
  // Zeroed memory gives both counts their starting value of 0.
  vterm_set* s = (vterm_set*)alloc_zeroed_mem(sizeof(vterm_set));
  if (!s) return nullptr;
  s->vterms = new_ptr_array(100);
  s->spare = new_ptr_array(100);
  if (!s->vterms || !s->spare) {
    free_array(s->vterms);
    free_array(s->spare);
    free_mem(s);
    return nullptr;
  }
  return s;
}

vterm* add_vterm(vterm_set* set) {
  bool spare = set->spare_count > 0;
  // The spare is only looked at here and leaves the list after it has been stored in vterms. If
  // that store fails, a spare is still owned by the spare list, while a newly made vterm has no
  // owner and must be freed.
  vterm* v = spare ? (vterm*)get_ptr_array(set->spare, set->spare_count - 1) : new_vterm(set->count);
  if (!v) return nullptr;
  if (!set_ptr_array(set->vterms, set->count, v)) {
    if (!spare) free_vterm(v, 0);
    return nullptr;
  }
  if (spare) {
    set->spare_count--;
    set_ptr_array(set->spare, set->spare_count, nullptr);
    // A spare still carries the number from its earlier use. After a set of three is cleared, the
    // spares are 0, 1, 2; the next add takes the one numbered 2 and renumbers it 0.
    v->id = set->count;
  }
  set->count++;
  return v;
}

void clear_vterm_set(vterm_set* set) {
  // Filters of the set may share each other's authorization sets: every
  // vterm takes its own back before any is emptied.
  for (uint32_t i = 0; i < set->count; i++) take_back_own_auth((vterm*)get_ptr_array(set->vterms, i));
  for (uint32_t i = 0; i < set->count; i++) {
    vterm* v = (vterm*)get_ptr_array(set->vterms, i);
    set_ptr_array(set->vterms, i, nullptr);
    // The vterm counts as a spare only when both the renewal and the store succeed. Its entry in
    // vterms is already null, so in either outcome it has one owner or is freed.
    if (v && renew_vterm(v) && set_ptr_array(set->spare, set->spare_count, v))
      set->spare_count++;
    else
      free_vterm(v, 0);
  }
  set->count = 0;
}

void free_vterm_set(vterm_set* set, int32_t owner) {
  if (!set) return;
  // A vterm is in vterms or in spare, never both, so the two loops free each one once. Operator
  // children are entries of vterms as well and are not freed through their parents.
  for (uint32_t i = 0; i < set->count; i++) free_vterm((vterm*)get_ptr_array(set->vterms, i), owner);
  for (uint32_t i = 0; i < set->spare_count; i++) free_vterm((vterm*)get_ptr_array(set->spare, i), owner);
  free_array(set->vterms);
  free_array(set->spare);
  free_mem(set);
}

vterm* new_vterm(uint32_t id) {
  vterm* v = (vterm*)alloc_zeroed_mem(sizeof(vterm));
  if (!v) return nullptr;
  v->id = id;
  v->kind = VTERM_WORD;
  v->term = new_vterm_word();
  v->phrase = new_vterm_phrase();
  v->bool_part = new_vterm_bool();
  // The memory came zeroed, so a vterm with only some of its parts made can go to free_vterm,
  // which finds null for the rest.
  if (!v->term || !v->phrase || !v->bool_part) {
    free_vterm(v, 0);
    return nullptr;
  }
  return v;
}

void free_vterm(vterm* v, int32_t owner) {
  if (!v) return;
  free_vterm_phrase(v->phrase, owner);
  free_vterm_word(v->term, owner);
  free_vterm_bool(v->bool_part, owner);
  if (v->range_filter) free_vterm_range_filter(v->range_filter, owner);
  if (v->shape_filter) free_vterm_shape_filter(v->shape_filter, owner);
  // A held set carries its own reference, separate from the one the filter has on the request's
  // set, so it needs its own release.
  for (qix_auth_set* own : v->own_auth) release_qix_auth_set(own);
  free_mem(v);
}

void clear_word_pair(uint64_t* words) {
  words[0] = 0;
  words[1] = 0;
}

uint32_t add_child_vterm(vterm* parent, vterm* child) {
  vterm_bool* b = parent->bool_part;
  // The count is raised only after the store succeeds, so a failure leaves the parent's list as it
  // was.
  if (!set_ptr_array(b->children, b->count, child)) return 0;
  b->count++;
  return 1;
}

vterm* add_bool_vterm(vterm_set* set, uint32_t op, uint32_t param, vterm* parent) {
  vterm* v = add_vterm(set);
  if (!v) return nullptr;
  v->kind = VTERM_BOOL;
  v->bool_part->op = op;
  v->bool_part->param = param;
  // When the parent cannot take the child, the new vterm stays in the set, which still owns it and
  // recycles or frees it with the others; the caller only gets null.
  if (parent && !add_child_vterm(parent, v)) return nullptr;
  return v;
}

// ---- index numbering

uint32_t info_of_doc_vterm(qix* x, uint32_t doc) { return get_vdoc_table_a_qix(x, doc); }

// In the index's own naming, a "doc" is an info record here and a "vdoc" is a doc. A record ends
// just before the next one starts: with first docs 0, 3, 7, record 0 ends at doc 2 and record 1 at
// doc 6. The last record ends at the last doc of the index, or 0 when there are no docs.
uint32_t last_doc_of_info_vterm(qix* x, uint32_t g) {
  if (g + 1 < get_doc_count_qix(x)) return get_doc_first_vdocs_qix(x)[g + 1] - 1;
  uint32_t n = get_vdoc_count_qix(x);
  return n ? n - 1 : 0;
}

// Scans by record number from the end and does not assume that dates are sorted, so the result is
// the highest-numbered match, not the latest date. With dates 5, 0, 9, 7 and date 8, record 3 is
// chosen. Record 1 could never match, since 0 means undated. info is left unwritten when nothing
// matches.
uint32_t date_bound_vterm(qix* x, uint32_t date, uint32_t* info) {
  const uint32_t* dates = get_doc_dates_qix(x);
  uint32_t infos = get_doc_count_qix(x);
  if (!dates) return ABSENT;
  for (uint32_t g = infos; g-- > 0;) {
    if (dates[g] != 0 && dates[g] <= date) {
      *info = g;
      return last_doc_of_info_vterm(x, g);
    }
  }
  return ABSENT;
}

uint32_t backward_doc_bound_vterm(qix* x, const vterm_pos* request, const vterm_pos_mask* mask) {
  uint32_t n = ABSENT;
  if (mask->info) {
    uint32_t infos = get_doc_count_qix(x);
    n = request->info + 1 < infos ? get_doc_first_vdocs_qix(x)[request->info + 1] - 1 : get_vdoc_count_qix(x);
  }
  // The tighter bound wins: in a record whose last doc is 6, a request doc of 4 gives 4 and a
  // request doc of 9 gives 6. The ctx, sent and pos members play no part.
  if (mask->doc && request->doc < n) n = request->doc;
  return n;
}

// The lowest-numbered match in record order, whatever the order of the dates. Undated records are
// skipped even when date is 0.
uint32_t first_info_from_date_vterm(qix* x, uint32_t date) {
  const uint32_t* dates = get_doc_dates_qix(x);
  uint32_t infos = get_doc_count_qix(x);
  if (!dates) return ABSENT;
  for (uint32_t g = 0; g < infos; g++)
    if (dates[g] != 0 && dates[g] >= date) return g;
  return ABSENT;
}

// ---- dispatchers

void open_vterm(vterm* v, qix* x, qix_query_context* c) {
  // Kinds 3 and 4 have nothing to open and fall through to default.
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: open_vterm_word(v->term, x, c); break;
    case VTERM_PHRASE: open_vterm_phrase(v->phrase, x, c); break;
    case VTERM_BOOL: open_vterm_bool(v->bool_part, x, c); break;
    default: break;
  }
}

void reset_vterm(vterm* v, qix* x, qix_query_context* c) {
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: reset_vterm_word(v->term, x, c); break;
    case VTERM_PHRASE: reset_vterm_phrase(v->phrase, x, c); break;
    case VTERM_BOOL: reset_vterm_bool(v->bool_part, x, c); break;
    default: break;
  }
}

// The one seek that serves all five kinds; the filter kinds get the whole vterm, not a part. It
// does not resolve forwarding, so a caller that wants the destination must apply target first, as
// next_doc_vterm does.
uint32_t next_pos_vterm(vterm_pos* out, vterm* v, qix* x, const vterm_pos* r, const vterm_pos_mask* m,
                        uint32_t bypass, qix_query_context* c) {
  // A forwarding node has no positions of its own.
  if (v->kind == VTERM_BOOL && v->bool_part->forward) return ABSENT;
  switch (v->kind) {
    case VTERM_WORD: return next_pos_vterm_word(out, v->term, x, r, m, bypass, c);
    case VTERM_PHRASE: return next_pos_vterm_phrase(out, v->phrase, x, r, m, bypass, c);
    case VTERM_BOOL: return next_pos_vterm_bool(out, v->bool_part, x, r, m, bypass, c);
    case VTERM_RANGE_FILTER: return next_pos_vterm_range_filter(out, v, x, r, m, bypass, c);
    case VTERM_GEO_SHAPE_FILTER: return next_pos_vterm_shape_filter(out, v, x, r, m, bypass, c);
    default: return ABSENT;
  }
}

uint32_t next_doc_vterm(uint32_t* info, vterm* v, qix* x, uint32_t d, uint32_t bypass, qix_query_context* c) {
  v = target(v);
  if (v->kind < VTERM_WORD || v->kind > VTERM_GEO_SHAPE_FILTER) return ABSENT;
  // A doc past the last one lies beyond every info record: none. Otherwise
  // the doc bound implies the bound of its info record, which is left out.
  if (d >= get_vdoc_count_qix(x)) return ABSENT;
  if (v->kind == VTERM_WORD) return next_doc_vterm_word(info, v->term, x, d, bypass, c);
  // Kinds other than a word have no document seek here, so they run a position seek bounded by doc
  // alone: d = 12 asks for the first match in doc 12 or later. info is written only when there is
  // a match.
  vterm_pos r = {0, d, 0, 0, 0}, out;
  vterm_pos_mask m = {0, 1, 0, 0, 0};
  uint32_t doc = next_pos_vterm(&out, v, x, &r, &m, bypass, c);
  if (doc != ABSENT) *info = out.info;
  return doc;
}

uint32_t first_doc_from_date_vterm(uint32_t* info, vterm* v, qix* x, uint32_t date, uint32_t bypass,
                                   qix_query_context* c) {
  v = target(v);
  if (v->kind < VTERM_WORD || v->kind > VTERM_GEO_SHAPE_FILTER) return ABSENT;
  const uint32_t* dates = get_doc_dates_qix(x);
  uint32_t infos = get_doc_count_qix(x);
  // Undated records are passed over for a non-zero date, but a date of 0 stops at record 0, dated
  // or not. With dates 3, 0, 8, date 5 gives record 2. The date only picks the starting record;
  // the seek below is bounded by record number and does not compare dates again.
  uint32_t g = 0;
  while (dates && g < infos && dates[g] < date) g++;
  if (!dates || g >= infos) return ABSENT;
  vterm_pos r = {g, 0, 0, 0, 0}, out;
  vterm_pos_mask m = {1, 0, 0, 0, 0};
  uint32_t doc = next_pos_vterm(&out, v, x, &r, &m, bypass, c);
  if (doc != ABSENT) *info = out.info;
  return doc;
}

uint32_t next_doc_from_date_vterm(uint32_t* info, vterm* v, qix* x, uint32_t date, uint32_t bypass,
                                  qix_query_context* c) {
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: return next_doc_from_date_vterm_word(info, v->term, x, date, bypass, c);
    case VTERM_PHRASE: return next_doc_from_date_vterm_phrase(info, v->phrase, x, date, bypass, c);
    case VTERM_BOOL: return next_doc_from_date_vterm_bool(info, v->bool_part, x, date, bypass, c);
    // The filter kinds have no dated seek of this form and report none, as they do in the backward
    // seeks below.
    default: return ABSENT;
  }
}

uint32_t prev_doc_vterm(uint32_t* info, vterm* v, qix* x, uint32_t d, uint32_t bypass, qix_query_context* c) {
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: return prev_doc_vterm_word(info, v->term, x, d, bypass, c);
    case VTERM_PHRASE: return prev_doc_vterm_phrase(info, v->phrase, x, d, bypass, c);
    case VTERM_BOOL: return prev_doc_vterm_bool(info, v->bool_part, x, d, bypass, c);
    default: return ABSENT;
  }
}

uint32_t prev_doc_to_date_vterm(uint32_t* info, vterm* v, qix* x, uint32_t date, uint32_t bypass,
                                qix_query_context* c) {
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: return prev_doc_to_date_vterm_word(info, v->term, x, date, bypass, c);
    case VTERM_PHRASE: return prev_doc_to_date_vterm_phrase(info, v->phrase, x, date, bypass, c);
    case VTERM_BOOL: return prev_doc_to_date_vterm_bool(info, v->bool_part, x, date, bypass, c);
    default: return ABSENT;
  }
}

uint32_t prev_pos_vterm(vterm_pos* out, vterm* v, qix* x, const vterm_pos* r, const vterm_pos_mask* m,
                        uint32_t bypass, qix_query_context* c) {
  // As in next_pos_vterm, a forwarding node reports none instead of passing the seek on.
  if (v->kind == VTERM_BOOL && v->bool_part->forward) return ABSENT;
  switch (v->kind) {
    case VTERM_WORD: return prev_pos_vterm_word(out, v->term, x, r, m, bypass, c);
    case VTERM_PHRASE: return prev_pos_vterm_phrase(out, v->phrase, x, r, m, bypass, c);
    case VTERM_BOOL: return prev_pos_vterm_bool(out, v->bool_part, x, r, m, bypass, c);
    default: return ABSENT;
  }
}

uint32_t prev_pos_to_date_vterm(vterm_pos* out, vterm* v, qix* x, uint32_t date, uint32_t bypass,
                                qix_query_context* c) {
  // Cleared first, so out holds zeros when no record fits the date.
  memset(out, 0, sizeof *out);
  uint32_t g = 0;
  // Only the record number is used; the returned doc merely tells whether there is one. The seek
  // is then bounded by that record, and since v is passed on unresolved, a forwarding node yields
  // none.
  if (date_bound_vterm(x, date, &g) == ABSENT) return ABSENT;
  vterm_pos r = {g, 0, 0, 0, 0};
  vterm_pos_mask m = {1, 0, 0, 0, 0};
  if (prev_pos_vterm(out, v, x, &r, &m, bypass, c) == ABSENT) return ABSENT;
  return out->doc;
}

void score_vterm(double* out, vterm* v, uint32_t doc, uint32_t doc_freq, const vterm_score_request* request,
                 qix* x) {
  v = target(v);
  // Tested before the kind, so under constant scores the filter kinds also get 1.0. Otherwise they
  // leave out untouched, and the caller must have given it a value. A null request means no
  // constant scores.
  if (request && request->constant_scores) {
    *out = 1.0;
    return;
  }
  switch (v->kind) {
    case VTERM_WORD: score_vterm_word(out, v->term, doc, doc_freq, request, x); break;
    case VTERM_PHRASE: score_vterm_phrase(out, v->phrase, doc, doc_freq, request, x); break;
    case VTERM_BOOL: score_vterm_bool(out, v->bool_part, doc, doc_freq, request, x); break;
    default: break;
  }
}

uint32_t count_at_doc_vterm(vterm* v, uint32_t doc) {
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: return count_at_doc_vterm_word(v->term, doc);
    case VTERM_PHRASE: return count_at_doc_vterm_phrase(v->phrase, doc);
    case VTERM_BOOL: {
      // Adds up the children whatever the operator is, NOT included: children with 2 and 3
      // occurrences give 5. The recursion resolves a child that forwards.
      uint32_t sum = 0;
      for (uint32_t i = 0; i < v->bool_part->count; i++)
        sum += count_at_doc_vterm((vterm*)get_ptr_array(v->bool_part->children, i), doc);
      return sum;
    }
    default: return 0;
  }
}

uint32_t estimate_vterm(vterm* v, qix* x) {
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: return v->term->ft;
    case VTERM_PHRASE: return estimate_vterm_phrase(v->phrase, x);
    case VTERM_BOOL: return estimate_vterm_bool(v->bool_part, x);
    default: return ABSENT;
  }
}

uint64_t get_read_offset_vterm(vterm* v) {
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: return v->term->read.tocpos;
    case VTERM_PHRASE: return get_read_offset_vterm_phrase(v->phrase);
    case VTERM_BOOL:
      // An operator answers with the offset of its first child, or 0 when it has no children; the
      // kinds without postings return 100000000 instead.
      return v->bool_part->count ? get_read_offset_vterm((vterm*)get_ptr_array(v->bool_part->children, 0)) : 0;
    default: return ABSENT;
  }
}

uint32_t get_start_offset_vterm(uint32_t* info, uint64_t* offset, vterm* v, qix* x) {
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: return get_start_offset_vterm_word(info, offset, v->term, x);
    case VTERM_PHRASE: return get_start_offset_vterm_phrase(info, offset, v->phrase, x);
    case VTERM_BOOL:
      // Without children the answer is none, and info and offset stay unwritten.
      if (!v->bool_part->count) return ABSENT;
      return get_start_offset_vterm(info, offset, (vterm*)get_ptr_array(v->bool_part->children, 0), x);
    default: return ABSENT;
  }
}

uint32_t get_end_offset_vterm(uint32_t n, uint64_t* offset, vterm* v, qix* x) {
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: return get_end_offset_vterm_word(n, offset, v->term, x);
    case VTERM_PHRASE: return get_end_offset_vterm_phrase(n, offset, v->phrase, x);
    case VTERM_BOOL: {
      vterm_bool* b = v->bool_part;
      // Only OR, AND and NOT answer, through their first child; the positional and counting
      // operators report none.
      if (!b->count || (b->op != VTERM_OR && b->op != VTERM_AND && b->op != VTERM_NOT)) return ABSENT;
      return get_end_offset_vterm(n, offset, (vterm*)get_ptr_array(b->children, 0), x);
    }
    default: return ABSENT;
  }
}

qix_term_filter* get_chunks_vterm(vterm* v) {
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: return v->term->chunks;
    case VTERM_PHRASE: return get_chunks_vterm_phrase(v->phrase);
    // This is the operator's own filter record; those of its children are not touched through it.
    case VTERM_BOOL: return v->bool_part->chunks;
    default: return nullptr;
  }
}

void copy_chunks_vterm(vterm* v, const qix_term_filter* source) {
  qix_term_filter* f = get_chunks_vterm(v);
  if (!f || !source) return;
  // The copy shares source's authorization set and would free the filter's
  // own; the vterm keeps that one for when it is reused.
  v = target(v);
  uint32_t part = (uint32_t)v->kind;
  // Only the set the filter was made with is kept. On a second copy the slot is already filled and
  // the filter holds a request's set, which must not replace the kept one. The extra reference
  // offsets the one the copy drops: the count goes from 1 to 2 and back to 1.
  if (part <= VTERM_BOOL && f->auth && f->auth != source->auth && !v->own_auth[part]) {
    v->own_auth[part] = f->auth;
    f->auth->refcount++;
  }
  copy_qix_term_filter(f, source);
}

void add_chunk_vterm(vterm* v, uint32_t chunk) {
  v = target(v);
  // Operators and filter kinds ignore the call, and it is not passed down to children; the same
  // holds for set_chunk_vterm.
  if (v->kind == VTERM_WORD) add_field_qix_term_filter(v->term->chunks, chunk);
  if (v->kind == VTERM_PHRASE) add_field_qix_term_filter(v->phrase->chunks, chunk);
}

void set_chunk_vterm(vterm* v, uint32_t chunk) {
  v = target(v);
  if (v->kind == VTERM_WORD) set_field_qix_term_filter(v->term->chunks, chunk);
  if (v->kind == VTERM_PHRASE) set_field_qix_term_filter(v->phrase->chunks, chunk);
}

void collect_terms_vterm(vterm* v, vterm_terms* terms) {
  v = target(v);
  switch (v->kind) {
    case VTERM_WORD: collect_terms_vterm_word(v->term, terms); break;
    case VTERM_PHRASE: collect_terms_vterm_phrase(v->phrase, terms); break;
    case VTERM_BOOL:
      // Nothing below a NOT is collected, its first child included. The other operators, such as
      // NOTDIST or NOTIN, pass on the terms of all their children.
      if (v->bool_part->op == VTERM_NOT) break;
      for (uint32_t i = 0; i < v->bool_part->count; i++)
        collect_terms_vterm((vterm*)get_ptr_array(v->bool_part->children, i), terms);
      break;
    default: break;
  }
}

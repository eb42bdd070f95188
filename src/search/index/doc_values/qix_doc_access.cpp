/*
 * Reads the values of single documents and units from the builder's arrays when x->builder is set
 * and from the table x->docs otherwise. For info text, a builder's text is wrapped as a
 * one-document table, so the same line readers serve both forms. Access data flows from
 * get_doc_payload_qix into check_doc_access_qix, which consults the request's authorization set
 * just for documents with a non-zero count. The later functions do more than read: one merges a
 * patch into the stored boolean terms, one rewrites the date summary inside x->docs, and one runs
 * the index's speller with work objects that last for a single call.
 */
#include "search/index/doc_values/qix_doc_access.h"

#include <stdlib.h>
#include <string.h>

#include "search/index/doc_values/auth_set.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/core/qix_patch.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/context/query_context.h"
#include "spelling/query_speller/query_speller.h"
#include "spelling/query_speller/query_speller_context.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// A null array gives null, which callers pass on as "no such table". The cast makes no copy, so
// the result points into the array's own storage.
const uint32_t* items(const int_array* a) { return a ? (const uint32_t*)a->items : nullptr; }

const float* floats(const float_array* a) { return a ? a->items : nullptr; }

// The first local (or remote) index under nested sets; the innermost set
// without members when there is one on the way.
qix* first_member(qix* x) {
  while (x && x->kind == QIX_SET && x->members && x->member_count && x->members[0]) x = x->members[0];
  // What comes out is null, an index that is not a set, or a set whose member table, count or
  // first entry is missing. Callers therefore still have to test for null and for QIX_SET.
  return x;
}

// A one-document table over a builder's info text, for the table's readers.
qix_docs info_view(qix_builder* b, uint32_t doc, uint64_t* zero) {
  // Starts from zeroed fields, so anything not set below reads as absent. The view borrows the
  // builder's text and the caller's zero; it owns nothing and must not be freed.
  qix_docs v{};
  const char* text = get_doc_info_text_qix_builder(b, doc);
  v.doc_count = 1;
  // The single document begins at offset 0, so readers must ask the view for document 0, whatever
  // number doc has in the builder.
  v.info_offsets = zero;
  v.info_text = (char*)text;
  v.info_bytes = strlen(text);
  return v;
}

// Compares instead of subtracting: 3000000000 - 1 does not fit an int32_t and would come out with
// the wrong sign.
int32_t compare_ids(const void* a, const void* b) {
  uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

tokenizer_o* get_tokenizer_qix(qix* x) {
  x = first_member(x);
  if (!x) return nullptr;
  if (x->builder) return get_tokenizer_qix_builder(x->builder);
  return x->tokenizer;
}

// x must not be null here, and sets are not followed to a member as in get_tokenizer_qix: a set
// answers from its own builder or docs.
uint32_t get_vdoc_count_qix(qix* x) {
  if (x->builder) return x->builder->unit_count;
  return x->docs ? x->docs->unit_count : 0;
}

uint32_t get_doc_count_qix(qix* x) {
  if (x->builder) return x->builder->document_count;
  return x->docs ? x->docs->doc_count : 0;
}

const uint32_t* get_doc_dates_qix(qix* x) {
  if (x->builder) return items(x->builder->doc_date);
  return x->docs ? x->docs->dates : nullptr;
}

const uint32_t* get_doc_first_vdocs_qix(qix* x) {
  if (x->builder) return items(x->builder->doc_first_unit);
  return x->docs ? x->docs->doc_first_unit : nullptr;
}

const uint32_t* get_vdoc_table_b_qix(qix* x) {
  if (x->builder) return items(x->builder->unit_field);
  return x->docs ? x->docs->unit_field : nullptr;
}

// Gives one entry instead of a table. Without a builder, x->docs must exist and vdoc must be below
// its unit count, as neither is tested.
uint32_t get_vdoc_table_a_qix(qix* x, uint32_t vdoc) {
  if (x->builder) return (uint32_t)get_int_array(x->builder->unit_doc, vdoc);
  return x->docs->unit_doc[vdoc];
}

const float* get_doc_x_coords_qix(qix* x) {
  if (x->builder) return floats(x->builder->x);
  // The flag decides as well as the pointer: a table whose has_x is 0 is reported as missing.
  return x->docs && x->docs->has_x ? x->docs->x : nullptr;
}

const float* get_doc_y_coords_qix(qix* x) {
  if (x->builder) return floats(x->builder->y);
  return x->docs && x->docs->has_y ? x->docs->y : nullptr;
}

const float* get_doc_z_coords_qix(qix* x) {
  if (x->builder) return floats(x->builder->z);
  return x->docs && x->docs->has_z ? x->docs->z : nullptr;
}

uint32_t get_doc_bool_terms_qix(qix* x, uint32_t doc, const uint32_t** ids) {
  if (qix_builder* b = x->builder) {
    // A document's terms run from its own start to the next document's start, or to bool_count for
    // the last one. Starts 0, 2, 2 with bool_count 3 give 2, 0 and 1 terms.
    uint32_t first = (uint32_t)get_int_array(b->doc_first_bool, doc);
    uint32_t end = doc + 1 < b->document_count ? (uint32_t)get_int_array(b->doc_first_bool, doc + 1) : b->bool_count;
    // Leaves before *ids is written, both for an empty run and for one that reaches past the
    // stored terms.
    if (end <= first || end > b->bool_count) return 0;
    *ids = (const uint32_t*)b->bool_terms->items + first;
    return end - first;
  }
  return x->docs ? get_doc_bool_terms_qix_docs(ids, x->docs, doc) : 0;
}

const char* get_doc_payload_qix(qix* x, uint32_t doc, uint32_t* count) {
  *count = 0;
  if (qix_builder* b = x->builder) {
    if (!b->auth_present) return nullptr;
    *count = (uint32_t)get_int_array(b->auth_types, doc);
    uint64_t at = get_u64_array(b->auth_offsets, doc);
    // An offset equal to the text length still gives a pointer; one beyond it gives null, with
    // *count already set.
    return at <= b->auth_texts->len ? b->auth_texts->buf + at : nullptr;
  }
  const qix_docs* d = x->docs;
  if (!d || !d->has_auth) return nullptr;
  *count = d->auth_types[doc];
  return d->auth_text + d->auth_offsets[doc];
}

uint32_t has_doc_access_data_qix(qix* x) {
  x = first_member(x);
  // A set that comes back from first_member has no usable first member, so there is nothing to
  // ask.
  if (!x || x->kind == QIX_SET) return 0;
  if (x->kind == QIX_REMOTE) {
    report_error_text(ERR_ERROR, "not supported mode");
    return 0;
  }
  if (x->builder) return x->builder->auth_present ? 1 : 0;
  return x->docs && x->docs->has_auth ? 1 : 0;
}

int32_t check_doc_access_qix(const qix_auth_set* auth, uint32_t doc, qix* x) {
  uint32_t count = 0;
  // Just the count is used here, not the bytes. An index that keeps no payload leaves it 0, which
  // makes its documents visible without asking auth.
  get_doc_payload_qix(x, doc, &count);
  if (count == 0) return 1;
  return check_doc_access_request_qix(auth, doc);
}

const char* get_doc_url_qix(qix* x, uint32_t doc) {
  if (x->builder) return get_doc_url_qix_builder(x->builder, doc);
  return get_doc_url_qix_docs(x->docs, doc);
}

const char* get_doc_text_qix(qix* x, uint32_t doc) {
  if (x->builder) return get_doc_info_text_qix_builder(x->builder, doc);
  return get_doc_info_text_qix_docs(x->docs, doc);
}

const char* get_doc_info_qix(d_string* out, qix* x, uint32_t doc) {
  if (!x->builder) return get_doc_info_lines_qix_docs(out, x->docs, doc);
  // The view's offset table points at this variable, so it must stay in scope for as long as the
  // view is read.
  uint64_t zero = 0;
  qix_docs view = info_view(x->builder, doc, &zero);
  return get_doc_info_lines_qix_docs(out, &view, 0);
}

const char* get_doc_info_field_qix(d_string* out, qix* x, uint32_t doc, const char* name) {
  if (!x->builder) {
    get_doc_info_field_qix_docs(out, x->docs, doc, name);
  } else {
    uint64_t zero = 0;
    qix_docs view = info_view(x->builder, doc, &zero);
    get_doc_info_field_qix_docs(out, &view, 0, name);
  }
  return out->buf;
}

const char* find_doc_info_qix(qix* x, uint32_t doc, uint64_t* length) {
  if (!x->builder) return find_doc_info_lines_qix_docs(x->docs, doc, length);
  uint64_t zero = 0;
  qix_docs view = info_view(x->builder, doc, &zero);
  // The result points into the builder's info text and not into the view, so it outlives both view
  // and zero.
  return find_doc_info_lines_qix_docs(&view, 0, length);
}

const char* find_doc_info_field_qix(qix* x, uint32_t doc, const char* name, uint64_t* length) {
  if (!x->builder) return find_doc_info_field_qix_docs(x->docs, doc, name, length);
  uint64_t zero = 0;
  qix_docs view = info_view(x->builder, doc, &zero);
  return find_doc_info_field_qix_docs(&view, 0, name, length);
}

uint32_t get_index_flag_qix(qix* x) {
  x = first_member(x);
  return x ? x->index_flag : 0;
}

uint32_t get_doc_bool_terms_patched_qix(int_array* out, qix* x, uint32_t doc) {
  clear_int_array(out);
  const uint32_t* stored = nullptr;
  uint32_t n = get_doc_bool_terms_qix(x, doc, &stored);
  const qix_patch* p = x->patch;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t id = stored[i];
    // Only a term the patch removes goes; one it adds elsewhere stays.
    if (p && id < p->status_length && id < p->status->len && p->status->buf[id] == '1') continue;
    if (!set_int_array(out, kept, (int32_t)id)) return kept;
    kept++;
  }
  if (p && p->added && p->first_added) {
    // first_added gives the start of doc's run in added, and QB_ABSENT or the end of the array
    // closes it. A document beyond the table starts at 0, which means no additions as long as
    // entry 0 holds QB_ABSENT.
    uint32_t k = doc < p->first_added->size ? (uint32_t)p->first_added->items[doc] : 0;
    for (; k < p->added->size && (uint32_t)p->added->items[k] != QB_ABSENT; k++) {
      if (!set_int_array(out, kept, p->added->items[k])) break;
      kept++;
    }
  }
  // Merges the stored and the added ids into one ascending list. Equal ids are not removed.
  if (kept > 1) qsort(out->items, kept, sizeof(int32_t), compare_ids);
  return kept;
}

void update_date_summary_qix(qix* x) {
  qix_docs* d = x ? x->docs : nullptr;
  if (!d) return;
  // Set before the early returns, so that each way out without an order break leaves the full unit
  // count.
  d->ordered_units = d->unit_count;
  uint32_t n = d->doc_count;
  if (!n || !d->dates) return;
  bool second = d->has_to_dates == 1 && d->to_dates;
  // Zero dates take part in the range: dates 5, 0, 8 give 0 as the earliest.
  uint32_t low = d->dates[0], high = d->dates[0];
  for (uint32_t i = 0; i < n; i++) {
    uint32_t v = d->dates[i];
    if (v < low) low = v;
    if (v > high) high = v;
    if (second) {
      if (d->to_dates[i] < low) low = d->to_dates[i];
      if (d->to_dates[i] > high) high = d->to_dates[i];
    }
  }
  d->earliest_date = low;
  d->latest_date = high;
  // Any second-date flag other than 0 or 1 records no order break.
  if (d->has_to_dates > 1 || (d->has_to_dates == 1 && !d->to_dates)) return;
  const uint32_t* v = d->has_to_dates ? d->to_dates : d->dates;
  for (uint32_t i = 0; i + 1 < n; i++) {
    // A date is compared just with the one before it, and a zero date does not count as a break.
    if (v[i + 1] != 0 && v[i + 1] < v[i]) {
      // Dates 5, 3, 8 with first units 0, 2, 3 break at document 1, so units 0 and 1 are in order
      // and the result is 2.
      d->ordered_units = d->doc_first_unit ? d->doc_first_unit[i + 1] : d->unit_count;
      return;
    }
  }
}

int32_t compare_bool_update_entries_qix(const void* a, const void* b) {
  const uint32_t* x = (const uint32_t*)a;
  const uint32_t* y = (const uint32_t*)b;
  if (x[0] != y[0]) return x[0] < y[0] ? -1 : 1;
  if (x[1] != y[1]) return x[1] < y[1] ? -1 : 1;
  fatal_error_qix("update boolean contains duplicated entries\n");
  return 0;
}

int32_t correct_query_spelling_qix(d_string* out, const char* query, qix* x, qix_query_context* request) {
  // Copied first, so the early return and a failed allocation below both leave the unchanged query
  // in out.
  set_d_string(out, query);
  query_speller* speller = x ? x->speller : nullptr;
  if (!speller || !request) return 0;
  // The work objects borrow from this index's speller, which may be released
  // (or the context's index replaced) before the context goes: they live for
  // this proposal only.
  auto* context = new_context_query_speller(speller);
  auto* search = new_query_speller_search_context(speller);
  auto* buffers = new_query_speller_buffers();
  // Made just when the three work objects exist, so a non-null suggestion stands for all four
  // allocations.
  d_string* suggestion = context && search && buffers ? new_d_string(64) : nullptr;
  int32_t changed = 0;
  if (suggestion) {
    select_language_query_speller_context(context, "en", speller);
    uint32_t spans = correct_query_speller(buffers, query, speller, context, search);
    clear_d_string(out);
    // from is the first query byte not yet copied to out.
    uint64_t from = 0, length = strlen(query);
    for (uint32_t s = 0; s < spans; s++) {
      if (!get_suggestion_count_query_speller(buffers, s)) continue;
      uint64_t start = get_span_start_query_speller(s, buffers);
      uint64_t end = get_span_end_query_speller(s, buffers);
      // end names the last byte of the span. A span that overlaps the previous one, passes the end
      // of the query or yields no suggestion is skipped; its original text is then copied with the
      // next gap or the tail.
      if (start < from || end >= length || !get_suggestion_query_speller(suggestion, s, 0, buffers)) continue;
      append_n_d_string(out, query + from, start - from);
      append_d_string(out, suggestion->buf);
      // For "helo wrld", a span 0 to 3 replaced by "hello" moves from to 4; a span 5 to 8 then
      // copies the blank at 4 and moves from to 9, leaving an empty tail.
      from = end + 1;
      changed = 1;
    }
    append_n_d_string(out, query + from, length - from);
    free_d_string(suggestion);
  }
  // Each object has its own null test, because any of the three may have failed while the others
  // were made.
  if (context) free_query_speller_context(context, (int32_t)context->owner);
  if (search) free_query_speller_search_context(search, (int32_t)search->owner);
  if (buffers) free_query_speller_buffers(buffers, (int32_t)buffers->owner);
  return changed;
}

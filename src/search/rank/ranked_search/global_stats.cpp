/*
 * Gathers document counts and OR frequencies, sums them, and carries the sums into a query both as
 * fields and as text. Figures go from collect_global_statistics_qix into a result, through
 * get_result_statistics_qix into a record, and add_qix_global_stats merges records into the sum
 * that set_global_statistics_qix takes. Frequencies are matched by OR position alone along this
 * path. The request rewrites share splice, which edits request_text in place.
 */
#include "search/rank/ranked_search/global_stats.h"

#include <string.h>

#include "search/index/core/qix.h"
#include "search/index/core/qix_counts.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/result_set.h"
#include "search/postings/cursors/vterm.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

// Replaces text by before + middle + after (after taken from the old text).
void splice(d_string* text, uint64_t keep, const char* middle, uint64_t rest_at) {
  // The copy is needed because text is both source and destination: writing the kept part
  // overwrites the tail still to be appended. With keep equal to rest_at the call inserts; with a
  // larger rest_at it replaces the bytes between.
  d_string* old = new_copy_d_string(text->buf ? text->buf : "");
  if (!old) return;
  set_n_d_string(text, old->buf, keep);
  append_d_string(text, middle);
  if (rest_at <= old->len) append_d_string(text, old->buf + rest_at);
  free_d_string(old);
}

// The position of the first space, or the text's length after the warning.
uint64_t keyword_end(const d_string* text) {
  const char* space = strchr(text->buf, ' ');
  if (space) return (uint64_t)(space - text->buf);
  report_error_text(ERR_ERROR, "werqerl;skfjaps32");
  return text->len;
}

void write_block(d_string* text, uint32_t docs, uint32_t count, const int_array* freqs) {
  reset_d_string(text);
  reserve_d_string(text, 1000);
  append_printf_d_string(text, "NB_GLOBAL_DOCS=%u\nNB_ORS=%u\n", docs, count);
  for (uint32_t i = 0; i < count; i++) append_printf_d_string(text, "%d\n", get_int_array(freqs, i));
}

}  // namespace

qix_global_stats* new_qix_global_stats(void) {
  qix_global_stats* s = (qix_global_stats*)alloc_zeroed_mem(sizeof(qix_global_stats));
  if (!s) return nullptr;
  s->frequencies = new_int_array(16);
  // A record exists only together with its array, so the other functions use frequencies without
  // testing it.
  if (!s->frequencies) {
    free_mem(s);
    return nullptr;
  }
  return s;
}

void free_qix_global_stats(qix_global_stats* s, int32_t) {
  if (!s) return;
  if (s->frequencies) free_array(s->frequencies);
  free_mem(s);
}

void reset_qix_global_stats(qix_global_stats* s) {
  if (!s) return;
  s->or_count = 0;
  clear_int_array(s->frequencies);
  s->doc_count = 0;
}

void set_frequency_qix_global_stats(qix_global_stats* s, uint32_t frequency, uint32_t or_number) {
  // The count rises only once the value is stored, and a lower number never shrinks it: OR 3 gives
  // a count of 4, and OR 1 after it leaves 4.
  if (!s || !set_int_array(s->frequencies, or_number, (int32_t)frequency)) return;
  if (s->or_count < or_number + 1) s->or_count = or_number + 1;
}

void add_qix_global_stats(qix_global_stats* combined, const qix_global_stats* member) {
  if (!combined || !member) return;
  // A count of 0 adopts the member's count. The test precedes every change, so a mismatch leaves
  // the document sum alone too. 100 documents with frequencies 3,5 plus 200 with 4,1 give 300 with
  // 7,6.
  if (combined->or_count != 0 && combined->or_count != member->or_count) return;
  combined->doc_count += member->doc_count;
  combined->or_count = member->or_count;
  for (uint32_t i = 0; i < member->or_count; i++) {
    int32_t sum = get_int_array(combined->frequencies, i) + get_int_array(member->frequencies, i);
    set_int_array(combined->frequencies, i, sum);
  }
}

void get_result_statistics_qix(qix_global_stats* out, const qix_search_result* r) {
  reset_qix_global_stats(out);
  if (!r) return;
  out->doc_count = r->global_doc_count;
  uint32_t n = r->global_or_count;
  for (uint32_t i = 0; i < n; i++) set_frequency_qix_global_stats(out, (uint32_t)get_int_array(r->global_docs, i), i);
}

void collect_global_statistics_qix(qix_search_result* result, qix_search_query* q, qix* index,
                                   qix_query_context* context) {
  if (!result || !q) return;
  result->global_doc_count = 0;
  result->global_or_count = 0;
  clear_int_array(result->global_docs);
  for (uint32_t k = 0; k < q->or_count; k++) {
    uint32_t number = (uint32_t)get_int_array(q->or_terms, k);
    vterm* v = q->terms && number < q->terms->count ? (vterm*)get_ptr_array(q->terms->vterms, number) : nullptr;
    // An OR without a usable term still stores 0, which keeps later frequencies at their own OR's
    // index.
    uint32_t freq = 0;
    if (v && index) {
      open_vterm(v, index, context);
      freq = estimate_vterm(v, index);
    }
    if (set_int_array(result->global_docs, k, (int32_t)freq)) result->global_or_count = k + 1;
  }
  if (index && index->kind == QIX_LOCAL) {
    result->global_doc_count = get_header_count_qix(index);
  } else {
    report_error_text(ERR_ERROR, "ewrdsaf234sdflsadkfjwoe");
  }
}

void set_global_statistics_qix(qix_search_query* q, const qix_global_stats* combined) {
  if (!q || !combined) return;
  q->global_nb_docs = combined->doc_count;
  q->global_ft_count = 0;
  clear_int_array(q->global_ft);
  for (uint32_t i = 0; i < combined->or_count; i++)
    if (set_int_array(q->global_ft, i, get_int_array(combined->frequencies, i))) q->global_ft_count = i + 1;
  d_string* form = new_d_string(64);
  if (!form) return;
  // The form begins with a space and goes in before the space that ends the keyword, so "FSEARCH
  // Q=x" becomes "FSEARCH GLOBAL_NB_DOCS=300 GLOBAL_FT="7,6" Q=x".
  append_printf_d_string(form, " GLOBAL_NB_DOCS=%u GLOBAL_FT=\"", combined->doc_count);
  for (uint32_t i = 0; i < combined->or_count; i++)
    append_printf_d_string(form, i ? ",%d" : "%d", get_int_array(combined->frequencies, i));
  append_d_string(form, "\"");
  uint64_t at = keyword_end(q->request_text);
  splice(q->request_text, at, form->buf, at);
  free_d_string(form);
}

void mark_internal_request_qix(qix_search_query* q, qix_query_context*) {
  if (!q) return;
  // The test keeps a second call from adding another underscore.
  if (q->request_text->buf[0] != '_') splice(q->request_text, 0, "_", 0);
  q->internal = 1;
}

void set_index_prefix_in_request_qix(qix_search_query* q, const char* prefix) {
  if (!q || !prefix) return;
  d_string* text = q->request_text;
  d_string* form = new_printf_d_string(" INDEX_PREFIX=\"%s\"", prefix);
  if (!form) return;
  const char* key = " INDEX_PREFIX=\"";
  const char* old = strstr(text->buf, key);
  if (old) {
    // In "SEARCH INDEX_PREFIX="a" Q=x" keep is 6, the closing quote is at 22 and rest is 23, so
    // the key, value and both quotes are replaced by the new form.
    uint64_t keep = (uint64_t)(old - text->buf);
    const char* close = strchr(old + strlen(key), '"');
    // Without a closing quote, rest stays at the text's end and everything from the key on is
    // replaced.
    uint64_t rest = text->len;
    if (close) {
      rest = (uint64_t)(close + 1 - text->buf);
    } else {
      report_error_text(ERR_ERROR, "query structure malformated");
    }
    splice(text, keep, form->buf, rest);
  } else {
    uint64_t at = keyword_end(text);
    splice(text, at, form->buf, at);
  }
  free_d_string(form);
}

void set_from_zero_in_request_qix(qix_search_query* q) {
  if (!q) return;
  d_string* text = q->request_text;
  const char* from = strstr(text->buf, " FROM=");
  if (!from) return;
  // The 6 is the length of " FROM=". In "SEARCH FROM=120 N=5" value is 12 and end stops at 15,
  // giving "SEARCH FROM=0 N=5".
  uint64_t value = (uint64_t)(from - text->buf) + 6;
  if (value >= text->len) return;
  uint64_t end = value + 1;
  while (end < text->len && text->buf[end] >= '0' && text->buf[end] <= '9') end++;
  splice(text, value, "0", end);
}

uint32_t is_statistics_sort_qix(uint32_t sort) { return sort == 2 || sort == 10 || sort == 14 || sort == 15; }

void write_result_statistics_qix(d_string* text, const qix_search_result* r) {
  write_block(text, r->global_doc_count, r->global_or_count, r->global_docs);
}

void write_query_statistics_qix(d_string* text, const qix_search_query* q) {
  write_block(text, q->global_nb_docs, q->global_ft_count, q->global_ft);
}

/*
 * Builds, frees and reads the record of a ranked result, and walks the texts it stores.
 * Construction stops at the first allocation that fails and passes the partly filled record to the
 * release function. The getters check a rank or term number against the filled count, and those
 * for numbers also against the array's size. The walks keep their state in the caller's pointers:
 * they cut the text with NULs and mend each cut on the next call, so the text is whole only after
 * a walk has run until 0.
 */
#include "search/rank/result_set/result_set.h"

#include <string.h>

#include "search/rank/result_set/qix_alerts.h"
#include "search/rank/result_set/concept_search.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Size passed to the constructors of the arrays and texts below, except concept_term_counts, which
// gets 10000.
constexpr uint32_t CELLS = 100;

}  // namespace

qix_search_result* new_qix_search_result(void) {
  // Zeroed memory matters beyond the defaults: if a later allocation fails, release tells the
  // arrays that were made from those that were not by their null pointers.
  qix_search_result* r = (qix_search_result*)alloc_zeroed_mem(sizeof(qix_search_result));
  if (!r) return nullptr;
  r->ping_version = -1;
  r->time_mode = 2;
  bool ok = (r->alerts = new_qix_alerts()) && (r->merge_parts = new_ptr_array(CELLS));
  // Addresses of the members, so the loop can store into the record. Once ok is false the && skips
  // all further allocations and their members stay null.
  int_array** ints[] = {&r->ids,         &r->dates,        &r->counts,      &r->second_values, &r->flag_counts,
                        &r->payload_counts, &r->term_counts, &r->time_buckets, &r->concept_counts,
                        &r->global_docs};
  for (int_array** a : ints) ok = ok && (*a = new_int_array(CELLS));
  ok = ok && (r->concept_term_counts = new_int_array(10000));
  float_array** floats[] = {&r->scores, &r->x, &r->y, &r->z, &r->details[0], &r->details[1],
                            &r->details[2], &r->details[3], &r->details[4]};
  for (float_array** a : floats) ok = ok && (*a = new_float_array(CELLS));
  d_strings** lists[] = {&r->urls, &r->infos, &r->bool_texts, &r->payloads, &r->concordances, &r->term_texts};
  for (d_strings** l : lists) ok = ok && (*l = new_d_strings(CELLS));
  ok = ok && (r->doc_path = new_d_string(CELLS)) && (r->reply_text = new_d_string(CELLS)) &&
       (r->concept_search = new_qix_concept_search());
  if (!ok) {
    release_qix_search_result(r);
    return nullptr;
  }
  return r;
}

void release_qix_search_result(qix_search_result* r) {
  if (!r) return;
  free_qix_alerts(r->alerts, 0);
  if (r->merge_parts) free_array(r->merge_parts);
  // Mirrors the lists in new_qix_search_result: an array added there must be added here too. The
  // connection member is not freed by this function.
  int_array* ints[] = {r->ids,         r->dates,        r->counts,      r->second_values, r->flag_counts,
                       r->payload_counts, r->term_counts, r->time_buckets, r->concept_counts,
                       r->concept_term_counts, r->global_docs};
  for (int_array* a : ints)
    if (a) free_array(a);
  float_array* floats[] = {r->scores, r->x, r->y, r->z, r->details[0], r->details[1], r->details[2],
                           r->details[3], r->details[4]};
  for (float_array* a : floats)
    if (a) free_array(a);
  d_strings* lists[] = {r->urls, r->infos, r->bool_texts, r->payloads, r->concordances, r->term_texts};
  for (d_strings* l : lists)
    if (l) free_d_strings(l, 0);
  if (r->doc_path) free_d_string(r->doc_path);
  if (r->reply_text) free_d_string(r->reply_text);
  free_qix_concept_search((qix_concept_search*)r->concept_search);
  free_mem(r);
}

uint32_t get_count_qix_result_set(const qix_search_result* r) { return r->entry_count; }
uint32_t get_total_qix_result_set(const qix_search_result* r) { return r->total; }
uint32_t get_term_count_qix_result_set(const qix_search_result* r) { return r->term_count; }

namespace {

// The cell only when rank is a filled entry that the array really holds.
int32_t int_cell(const qix_search_result* r, const int_array* a, uint32_t rank) {
  // entry_count may be larger than an array that was not filled for this request, so both bounds
  // are tested. The null test must come before size is read.
  if (rank >= r->entry_count || !a || rank >= a->size) return 0;
  return a->items[rank];
}

// The bound is a parameter because entry texts are limited by entry_count and term texts by
// term_count.
const char* text_cell(uint32_t bound, const d_strings* l, uint32_t index) {
  if (index >= bound || !l) return "";
  return get_d_strings(nullptr, l, index);
}

}  // namespace

float get_score_qix_result_set(const qix_search_result* r, uint32_t rank) {
  if (rank >= r->entry_count || !r->scores || rank >= r->scores->size) return 0;
  return r->scores->items[rank];
}
int32_t get_date_qix_result_set(const qix_search_result* r, uint32_t rank) { return int_cell(r, r->dates, rank); }
int32_t get_matched_count_qix_result_set(const qix_search_result* r, uint32_t rank) {
  return int_cell(r, r->counts, rank);
}
const char* get_url_qix_result_set(const qix_search_result* r, uint32_t rank) {
  return text_cell(r->entry_count, r->urls, rank);
}
const char* get_info_qix_result_set(const qix_search_result* r, uint32_t rank) {
  return text_cell(r->entry_count, r->infos, rank);
}
const char* get_bool_text_qix_result_set(const qix_search_result* r, uint32_t rank) {
  return text_cell(r->entry_count, r->bool_texts, rank);
}
const char* get_concordance_qix_result_set(const qix_search_result* r, uint32_t rank) {
  return text_cell(r->entry_count, r->concordances, rank);
}
const char* get_term_qix_result_set(const qix_search_result* r, uint32_t term) {
  return text_cell(r->term_count, r->term_texts, term);
}
int32_t get_term_frequency_qix_result_set(const qix_search_result* r, uint32_t term) {
  // Same checks as int_cell, but against term_count, since terms are numbered apart from ranks.
  if (term >= r->term_count || !r->term_counts || term >= r->term_counts->size) return 0;
  return r->term_counts->items[term];
}

namespace {

// One step of the two walks of "name<sep>value<end>" pieces: end_len is 1 for a
// newline, 2 for "; ". The separator and the end mark are put back before the next
// search, so every search runs over the whole text up to its own NUL.
int32_t next_pair(char** cursor, char** name, char** value, char sep, const char* end, size_t end_len) {
  // For "a=1\nb=2" the first call cuts at 1 and 3 and leaves the cursor on 3. The second mends
  // both and starts at 4; finding no newline, it sets the cursor to null. The third mends the '='
  // at 5 and returns 0.
  char* start;
  // A null name marks the first call. It is null again after the end, so the caller must stop at 0
  // or the next call would count as a first one.
  if (!*name) {
    start = *cursor;
  } else {
    (*value)[-1] = sep;
    // A null cursor means the previous piece ran to the end of the text, so there is no end mark
    // to put back and nothing left to search.
    if (!*cursor) {
      start = nullptr;
    } else {
      **cursor = end[0];
      // Only the first byte of "; " was overwritten, so one byte is restored but both are skipped.
      start = *cursor + end_len;
    }
  }
  char* mark = start ? strchr(start, sep) : nullptr;
  if (!mark) {
    *name = nullptr;
    *value = nullptr;
    return 0;
  }
  *mark = 0;
  *name = start;
  *value = mark + 1;
  char* stop = end_len == 1 ? strchr(*value, end[0]) : strstr(*value, end);
  if (stop) *stop = 0;
  *cursor = stop;
  return 1;
}

}  // namespace

// Only the first '=' of a line splits it: "u=a=b" gives the value "a=b".
int32_t next_info_line_qix(char** cursor, char** name, char** value) {
  return next_pair(cursor, name, value, '=', "\n", 1);
}

// A ';' without a following space stays in the value: "f:a;b; g:c" gives "a;b" and then "c".
int32_t next_bool_item_qix(char** cursor, char** name, char** value) {
  return next_pair(cursor, name, value, ':', "; ", 2);
}

// Works as next_pair does, but cuts only at newlines: the text before "ccdline=" is skipped and
// left unchanged, so there is no separator to restore.
int32_t next_concordance_line_qix(char** cursor, char** line) {
  char* from;
  if (!*line) {
    from = *cursor;
  } else if (!*cursor) {
    from = nullptr;
  } else {
    **cursor = '\n';
    from = *cursor + 1;
  }
  char* key = from ? strstr(from, "ccdline=") : nullptr;
  if (!key) {
    // If the first call finds nothing, the cursor still points at the text; after at least one
    // line it ends as null.
    if (*line) *cursor = nullptr;
    *line = nullptr;
    return 0;
  }
  *line = key + 8;
  // The last line may lack a newline; it then runs to the end of the text and the null cursor ends
  // the walk on the next call.
  char* stop = strchr(*line, '\n');
  if (stop) *stop = 0;
  *cursor = stop;
  return 1;
}

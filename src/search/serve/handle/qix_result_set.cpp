/*
 * Turns a search result into what a host reads: a list of documents and a set of facets with
 * summed counts. fill_qix_result_set sends each entry through add_hit and each term that splits
 * into a facet and a value through add_qix_facets, which finds or makes the value table that takes
 * the count. Facets and values sit in parallel arrays whose count is raised last, so an entry
 * shows only once its parts are stored. The result set owns its list and facets, the facets own
 * their tables, and the getters only lend pointers.
 */
#include "search/serve/handle/qix_result_set.h"

#include "search/serve/handle/handle_records.h"

#include <string.h>

#include "search/serve/handle/qix_doc.h"
#include "search/index/core/field_terms.h"
#include "search/exec/engine/qix_request.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/result_set.h"
#include "containers/frozen_hash/ml_hash_string.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

// ---- facet values

qix_facet_values* new_qix_facet_values(void) {
  // Zeroed memory keeps each part null until it is made, which lets the failure path below hand a
  // half-made table to free_qix_facet_values.
  qix_facet_values* t = (qix_facet_values*)alloc_zeroed_mem(sizeof(qix_facet_values));
  if (!t) return nullptr;
  t->counts = new_u64_array(32);
  t->texts = new_d_strings(32);
  t->positions = new_ml_hash_string();
  if (!t->counts || !t->texts || !t->positions) {
    free_qix_facet_values(t);
    return nullptr;
  }
  return t;
}

void clear_qix_facet_values(qix_facet_values* t) {
  if (MISSING_RECORD(t, "facet value table")) return;
  clear_u64_array(t->counts);
  clear_d_strings(t->texts);
  clear_ml_hash_string(t->positions);
  t->count = 0;
}

void free_qix_facet_values(qix_facet_values* t) {
  if (!t) return;
  free_u64_array(t->counts);
  if (t->texts) free_d_strings(t->texts, t->texts->owner);
  free_ml_hash_string(t->positions);
  free_mem(t);
}

int32_t add_qix_facet_values(qix_facet_values* t, const char* value, uint64_t count) {
  if (MISSING_RECORD(t, "facet value table")) return 0;
  if (!value) return 0;
  // Positions are stored as index plus one, so that 0 can mean not found: the first value is
  // stored as 1 and its count is at index 0.
  uint64_t at = find_ml_hash_string(t->positions, value);
  if (at != 0 && at <= t->count) {
    set_u64_array(t->counts, at - 1, get_u64_array(t->counts, at - 1) + count);
    return 1;
  }
  uint64_t i = t->count;
  // The text index is passed as a uint32_t, so the table stops growing before i could lose bits in
  // the cast.
  if (i >= 0xffffffffu) return 0;
  // Writing the count first needs no undoing if a later step fails: t->count has not moved, so the
  // next new value overwrites this slot.
  if (!set_u64_array(t->counts, i, count)) return 0;
  if (append_d_strings(t->texts, value) == 100000000) return 0;
  if (add_ml_hash_string(t->positions, value, i + 1, 1) != i + 1) {
    // The text appended above has to go again, or the next append would land at i + 1 while its
    // count went to i.
    remove_d_strings(t->texts, (uint32_t)i);
    return 0;
  }
  t->count = i + 1;
  return 1;
}

const char* get_value_qix_facet_values(qix_facet_values* t, uint64_t i) {
  if (MISSING_RECORD(t, "facet value table")) return nullptr;
  return i < t->count ? get_d_strings(nullptr, t->texts, (uint32_t)i) : nullptr;
}

int64_t get_count_qix_facet_values(qix_facet_values* t, uint64_t i) {
  if (MISSING_RECORD(t, "facet value table")) return -1;
  return i < t->count ? (int64_t)get_u64_array(t->counts, i) : -1;
}

uint64_t get_value_count_qix_facet_values(qix_facet_values* t) {
  if (MISSING_RECORD(t, "facet value table")) return 0;
  return t->count;
}

// ---- facets

qix_facets* new_qix_facets(void) {
  qix_facets* f = (qix_facets*)alloc_zeroed_mem(sizeof(qix_facets));
  if (!f) return nullptr;
  f->tables = new_ptr_array(3);
  f->names = new_d_strings(3);
  if (!f->tables || !f->names) {
    free_qix_facets(f);
    return nullptr;
  }
  return f;
}

static void free_tables(qix_facets* f) {
  for (uint64_t i = 0; i < f->count; i++) {
    free_qix_facet_values((qix_facet_values*)get_ptr_array(f->tables, (uint32_t)i));
    // clear_qix_facets keeps the array, so each slot is set to null to leave no pointer to a freed
    // table.
    set_ptr_array(f->tables, (uint32_t)i, nullptr);
  }
}

void clear_qix_facets(qix_facets* f) {
  if (MISSING_RECORD(f, "facet set")) return;
  free_tables(f);
  clear_d_strings(f->names);
  f->count = 0;
}

void free_qix_facets(qix_facets* f) {
  if (!f) return;
  // tables is null when new_qix_facets failed to make it, and free_tables would read from it.
  if (f->tables) {
    free_tables(f);
    free_array(f->tables);
  }
  if (f->names) free_d_strings(f->names, f->names->owner);
  free_mem(f);
}

int32_t add_qix_facets(qix_facets* f, const char* facet, const char* value, uint64_t count) {
  if (MISSING_RECORD(f, "facet set")) return 0;
  if (!facet || !value) return 0;
  // The scan compares names exactly, case included, and ends with i at the facet or, when there is
  // none, at f->count, which is also where the new one goes.
  uint64_t i = 0;
  while (i < f->count && strcmp(get_d_strings(nullptr, f->names, (uint32_t)i), facet) != 0) i++;
  if (i == f->count) {
    if (i >= 0xffffffffu) return 0;
    qix_facet_values* t = new_qix_facet_values();
    if (!t) return 0;
    // The table goes in before the name, so a failed store skips the append and leaves names as
    // they were. Either failure clears the slot and frees the table while f->count still hides it.
    if (!set_ptr_array(f->tables, (uint32_t)i, t) || append_d_strings(f->names, facet) == 100000000) {
      set_ptr_array(f->tables, (uint32_t)i, nullptr);
      free_qix_facet_values(t);
      return 0;
    }
    f->count = i + 1;
  }
  return add_qix_facet_values((qix_facet_values*)get_ptr_array(f->tables, (uint32_t)i), value, count);
}

const char* get_name_qix_facets(qix_facets* f, uint64_t i) {
  if (MISSING_RECORD(f, "facet set")) return nullptr;
  return i < f->count ? get_d_strings(nullptr, f->names, (uint32_t)i) : nullptr;
}

qix_facet_values* get_values_qix_facets(qix_facets* f, uint64_t i) {
  if (MISSING_RECORD(f, "facet set")) return nullptr;
  return i < f->count ? (qix_facet_values*)get_ptr_array(f->tables, (uint32_t)i) : nullptr;
}

uint64_t get_count_qix_facets(qix_facets* f) {
  if (MISSING_RECORD(f, "facet set")) return 0;
  return f->count;
}

// ---- result set

qix_result_set* new_qix_result_set(void) {
  qix_result_set* s = (qix_result_set*)alloc_zeroed_mem(sizeof(qix_result_set));
  if (!s) return nullptr;
  s->facets = new_qix_facets();
  s->documents = new_qix_doc_list();
  if (!s->facets || !s->documents) {
    free_qix_result_set(s);
    return nullptr;
  }
  return s;
}

// The list and the facets stay allocated, so pointers to them remain good, but value tables taken
// from the facets are freed here and must not be used afterwards.
void clear_qix_result_set(qix_result_set* s) {
  if (MISSING_RECORD(s, "result set")) return;
  clear_qix_doc_list(s->documents);
  clear_qix_facets(s->facets);
  s->hit_count = 0;
}

void free_qix_result_set(qix_result_set* s) {
  if (!s) return;
  free_qix_facets(s->facets);
  free_qix_doc_list(s->documents);
  free_mem(s);
}

qix_doc_list* get_documents_qix_result_set(qix_result_set* s) {
  if (MISSING_RECORD(s, "result set")) return nullptr;
  return s->documents;
}

qix_facets* get_facets_qix_result_set(qix_result_set* s) {
  if (MISSING_RECORD(s, "result set")) return nullptr;
  return s->facets;
}

int32_t get_hit_count_qix_result_set(qix_result_set* s) {
  if (MISSING_RECORD(s, "result set")) return 0;
  return (int32_t)s->hit_count;
}

namespace {

// Sets a field of doc and tells whether it is there now (0 when memory ran out).
bool put_field(qix_doc* doc, const char* name, const char* value) {
  // The setter reports no result, so success is judged by reading the field back and comparing it
  // with what was asked for.
  set_field_qix_doc(doc, name, value);
  const char* stored = find_field_qix_doc(doc, name);
  return stored && strcmp(stored, value) == 0;
}

// Adds a field per "name=value" line of info; lines without "=" are skipped.
bool add_info_fields(qix_doc* doc, const char* info, d_string* name) {
  bool whole = true;
  for (const char* line = info; *line;) {
    const char* end = strchr(line, '\n');
    uint64_t n = end ? (uint64_t)(end - line) : strlen(line);
    // The search is bounded by n, so an equals sign on a later line is not taken for this one. The
    // first one splits: "author=a=b" has n = 10 and eq at offset 6, which leaves 10 - 6 - 1 = 3
    // characters, "a=b".
    const char* eq = (const char*)memchr(line, '=', n);
    if (eq) {
      set_n_d_string(name, line, (uint64_t)(eq - line));
      d_string* value = new_d_string(n + 1);
      if (value) {
        set_n_d_string(value, eq + 1, n - (uint64_t)(eq - line) - 1);
        // put_field stands before whole in the condition, so later lines are still stored after
        // one has failed.
        whole = put_field(doc, name->buf, value->buf) && whole;
        free_d_string(value);
      } else {
        whole = false;
      }
    }
    line += n;
    // The newline is stepped over only if present; after a last line without one, the pointer
    // rests on the terminating null and the loop ends.
    if (*line == '\n') line++;
  }
  return whole;
}

// Adds the hit at rank i as a document; false when memory ran out.
bool add_hit(qix_result_set* s, qix_search_result* r, uint32_t i, d_string* work) {
  qix_doc* doc = new_qix_doc();
  if (!doc) return false;
  const char* url = get_d_strings(nullptr, r->urls, i);
  set_id_qix_doc(doc, url);
  bool whole = strcmp(get_id_qix_doc(doc), url) == 0 && put_field(doc, "url", url) &&
               put_field(doc, "ccd", get_d_strings(nullptr, r->concordances, i));
  // work is scratch space, holding the date, then the score, then the name of each info field.
  set_printf_d_string(work, "%d", get_int_array(r->dates, i));
  whole = whole && put_field(doc, "date", work->buf);
  float score = 0;
  get_float_array(r->scores, i, &score);
  set_printf_d_string(work, "%f", (double)score);
  whole = whole && put_field(doc, "rel", work->buf);
  whole = whole && add_info_fields(doc, get_d_strings(nullptr, r->infos, i), work);
  // A document whose id is already listed takes over that position and leaves the count unchanged.
  // Both facts are therefore read before the add, or a replacement would look the same as a failed
  // append.
  uint64_t before = s->documents->count;
  bool replaces = find_hash_string(url, s->documents->ids) < before;
  add_qix_doc_list(s->documents, doc);
  return whole && (replaces || s->documents->count > before);
}

}  // namespace

// Adds to what s already holds, so a reused set should be cleared first, or its facet counts would
// go on summing. Gives 0 as soon as something cannot be stored, keeping what was added until then.
int32_t fill_qix_result_set(qix_result_set* s, qix_search_result* r, qix_request* request) {
  if (MISSING_RECORD(s, "result set")) return 0;
  s->hit_count = r->total;
  d_string* work = new_d_string(64);
  d_string* second = new_d_string(64);
  bool whole = work && second;
  // Entries before the request's start are skipped; a start at or past entry_count gives no
  // documents, but the facets are still filled.
  uint32_t first = request && request->search ? request->search->from : 0;
  for (uint32_t i = first; whole && i < r->entry_count; i++) whole = add_hit(s, r, i, work);
  for (uint32_t i = 0; whole && i < r->term_count; i++) {
    // A term that does not split is no facet, so it is passed over without failing the fill.
    if (!split_field_term(work, second, get_d_strings(nullptr, r->term_texts, i))) continue;
    // Going through uint32_t prevents sign extension: a stored -1 widens to 4294967295 and not to
    // the largest 64-bit value.
    uint64_t count = (uint64_t)(uint32_t)get_int_array(r->term_counts, i);
    whole = add_qix_facets(s->facets, work->buf, second->buf, count) != 0;
  }
  free_d_string(work);
  free_d_string(second);
  return whole ? 1 : 0;
}

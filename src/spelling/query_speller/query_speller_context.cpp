// Query speller contexts (settings, stored form, language selection), search
// contexts and result buffers.
#include "spelling/query_speller/query_speller_context.h"

#include <string.h>

#include <initializer_list>

#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "spelling/query_speller/query_speller.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/speller/multi_speller.h"
#include "spelling/speller/thread_speller.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"

namespace {

// Creates, copies, loads and releases the settings a caller hands to the query speller, together
// with the work objects and result buffers reused between queries. A new context starts from
// defaults, then takes settings from a query speller's default context or from a stream; a
// language can be chosen afterwards by name or by code. The codes live in an array with a count,
// and the multi speller receives a terminated list derived from the two, so the list has to be
// rebuilt when the codes change. Records start zeroed, so a constructor that fails halfway can
// release its record with key 0.
constexpr uint32_t BLOCKING_BYTES = 256;
constexpr uint32_t LANGUAGES_CAPACITY = 1000;

// Gives the context a language list of the codes in languages, then 1. The
// list always has room for two entries, so that a later selection of one
// language writes in place.
bool build_language_list(query_speller_context* c) {
  uint32_t n = c->language_count;
  // An empty language set still gets two entries, and three codes get four, which is 16 bytes.
  uint64_t room = (uint64_t)(n + 1 < 2 ? 2 : n + 1) * sizeof(int32_t);
  int32_t* list = (int32_t*)alloc_mem(room);
  if (!list) return false;
  for (uint32_t i = 0; i < n; i++) list[i] = get_int_array(c->languages, i);
  list[n] = MULTI_SPELLER_LIST_END;
  // The old list goes only after the new one is filled, so a failed allocation leaves the context
  // with the list it had.
  free_mem(c->language_list);
  c->language_list = list;
  return true;
}

}  // namespace

query_speller_context* new_query_speller_context(void) {
  query_speller_context* c = (query_speller_context*)alloc_zeroed_mem(sizeof(query_speller_context));
  if (!c) return nullptr;
  c->apply_special = 1;
  c->restore_case = 1;
  c->blocking = (uint8_t*)alloc_zeroed_mem(BLOCKING_BYTES);
  c->languages = new_int_array(LANGUAGES_CAPACITY);
  c->options = (rspeller_options*)alloc_zeroed_mem(sizeof(rspeller_options));
  if (!c->blocking || !c->languages || !c->options) {
    free_query_speller_context(c, 0);
    return nullptr;
  }
  return c;
}

void free_query_speller_context(query_speller_context* c, int32_t owner) {
  if (!c) return;
  // A context whose own key is -1 passes with whatever key the caller gives, yet only its count is
  // lowered and its memory is not freed here.
  if ((uint32_t)owner != c->owner && c->owner != (uint32_t)-1) return;
  if (c->ref_count >= 2) {
    c->ref_count--;
    return;
  }
  // A context rebuilt over an image lives in the image's region.
  if (c->owner == (uint32_t)-1) return;
  free_mem(c->blocking);
  if (c->languages) free_array(c->languages);
  free_mem(c->language_list);
  free_mem(c->options);
  free_mem(c);
}

// Carries over the blocking table, language codes, primary_only, apply_special and
// min_word_length, the same settings the stored form holds; selection, encoding and tokenizer
// choices in dest stay as they were. A return of 0 can leave dest partly changed, so
// new_context_query_speller discards its context in that case.
uint32_t copy_query_speller_context(query_speller_context* dest, const query_speller_context* src) {
  if (!dest || !src || dest->owner == (uint32_t)-1) return 0;
  if (src->blocking) memcpy(dest->blocking, src->blocking, BLOCKING_BYTES);
  clear_int_array(dest->languages);
  uint32_t n = src->language_count;
  if (n && !src->languages) return 0;
  for (uint32_t i = 0; i < n; i++)
    if (!set_int_array(dest->languages, i, get_int_array(src->languages, i))) return 0;
  dest->language_count = n;
  // Only the presence of the source's list counts: the new list is built from the copied codes. If
  // src has codes 5 and 7 but its list was narrowed to 7, dest gets 5, 7 and the end mark.
  if (src->language_list) {
    if (!build_language_list(dest)) return 0;
  } else {
    free_mem(dest->language_list);
    dest->language_list = nullptr;
  }
  dest->primary_only = src->primary_only;
  dest->apply_special = src->apply_special;
  dest->min_word_length = src->min_word_length;
  // The rule speller is handed options while the multi speller is passed min_word_length, so both
  // must change together.
  dest->options->min_length = src->min_word_length;
  return 1;
}

// Fields are read in stored order: tag, version, blocking table, language count, codes, then three
// settings. A wrong tag or version is reported here; a read that fails just gives null.
query_speller_context* read_query_speller_context(FILE* stream) {
  uint32_t tag = 0, version = 0;
  if (!stream || !read_uint32_checked_stream(stream, &tag)) return nullptr;
  if (tag != QUERY_SPELLER_CONTEXT_TAG) {
    report_error_text(ERR_ERROR, "Incorrect file type in read_query_speller_context.");
    return nullptr;
  }
  if (!read_uint32_checked_stream(stream, &version)) return nullptr;
  if (version != QUERY_SPELLER_CONTEXT_VERSION) {
    report_error_text(ERR_ERROR, "Unknown file type in read_query_speller_context.");
    return nullptr;
  }
  query_speller_context* c = new_query_speller_context();
  if (!c) return nullptr;
  uint32_t n = 0;
  // The count is checked against the stream before the loop, with the product in 64 bits, so a
  // damaged count of 2000000000 asks for 8000000000 bytes instead of wrapping.
  bool ok = read_block_stream(c->blocking, 1, BLOCKING_BYTES, stream) == BLOCKING_BYTES &&
            read_uint32_checked_stream(stream, &n) && stream_may_hold(stream, (uint64_t)n * 4);
  for (uint32_t i = 0; ok && i < n; i++) {
    uint32_t code = 0;
    ok = read_uint32_checked_stream(stream, &code) && set_int_array(c->languages, i, (int32_t)code);
  }
  if (ok) {
    // build_language_list reads the count, so it must be set first.
    c->language_count = n;
    ok = build_language_list(c) && read_uint32_checked_stream(stream, &c->primary_only) &&
         read_uint32_checked_stream(stream, &c->apply_special) &&
         read_uint32_checked_stream(stream, &c->min_word_length);
  }
  if (!ok) {
    free_query_speller_context(c, 0);
    return nullptr;
  }
  c->options->min_length = c->min_word_length;
  return c;
}

query_speller_context* new_context_query_speller(query_speller* qs) {
  query_speller_context* c = new_query_speller_context();
  if (c && qs && qs->default_context && !copy_query_speller_context(c, qs->default_context)) {
    free_query_speller_context(c, 0);
    return nullptr;
  }
  return c;
}

uint32_t select_language_query_speller_context(query_speller_context* c, const char* name, query_speller* qs) {
  if (!c) return 0;
  // Both flags are cleared first, so an unknown name leaves no selection rather than the previous
  // one; selected_index is meaningful only while one of the flags is set.
  c->bundle_selected = c->rspeller_selected = 0;
  if (!qs || !name) return 0;
  // Rule spellers are searched first, so a name known to both kinds selects the rule speller, and
  // selected_index then counts in rspellers rather than in the multi speller.
  if (qs->rspeller_names_in_use && qs->rspeller_names) {
    uint32_t k = find_hash_string(name, qs->rspeller_names);
    if (k != QB_ABSENT) {
      c->rspeller_selected = 1;
      c->selected_index = k;
      return 1;
    }
  }
  if (qs->multi) {
    uint32_t k = position_multi_speller(qs->multi, name);
    if (k != QB_ABSENT) {
      c->bundle_selected = 1;
      c->selected_index = k;
      return 1;
    }
  }
  return 0;
}

void set_language_query_speller_context(query_speller_context* c, int32_t code) {
  // A context rebuilt over an image keeps its list in the mapping: it is read-only.
  if (!c || c->owner == (uint32_t)-1) return;
  if (!c->language_list) {
    c->language_list = (int32_t*)alloc_mem(2 * sizeof(int32_t));
    if (!c->language_list) return;
  }
  // Overwrites the first two entries, so codes from a longer list are no longer offered, though
  // the languages array keeps them.
  c->language_list[0] = code;
  c->language_list[1] = MULTI_SPELLER_LIST_END;
  c->single_language = 1;
}

rspeller_options* offset_pointers_rspeller_options_with_plmr(rspeller_options* image, uint64_t, int32_t,
                                                             plmr* region) {
  if (!image) return nullptr;
  rspeller_options* o =
      (rspeller_options*)(region ? plmr_alloc(region, sizeof(rspeller_options)) : alloc_mem(sizeof(rspeller_options)));
  if (!o) return nullptr;
  memcpy((void*)o, (const void*)image, sizeof(rspeller_options));
  o->owner = (uint32_t)-1;
  return o;
}

// ---- search contexts

query_speller_search_context* new_query_speller_search_context(query_speller*) {
  auto* s = (query_speller_search_context*)alloc_zeroed_mem(sizeof(query_speller_search_context));
  if (!s) return nullptr;
  s->tokens = new_token_list_pool();
  s->work = new_thread_speller_work();
  s->pool = new_fso_scratch_pool();
  s->rs_scratch = new_rspeller_scratch();
  if (!s->tokens || !s->work || !s->pool || !s->rs_scratch) {
    free_query_speller_search_context(s, 0);
    return nullptr;
  }
  return s;
}

void free_query_speller_search_context(query_speller_search_context* s, int32_t owner) {
  if (!s || (uint32_t)owner != s->owner) return;
  if (s->ref_count >= 2) {
    s->ref_count--;
    return;
  }
  if (s->pool) release_fso_scratch_pool(s->pool, 0);
  free_thread_speller_work(s->work, 0);
  free_rspeller_scratch(s->rs_scratch, 0);
  free_token_list_pool(s->tokens, 0);
  free_mem(s);
}

// ---- buffers

query_speller_buffers* new_query_speller_buffers(void) {
  auto* b = (query_speller_buffers*)alloc_zeroed_mem(sizeof(query_speller_buffers));
  if (!b) return nullptr;
  b->token_spans = new_int_array(1000);
  b->byte_spans = new_int_array(1000);
  b->counts = new_int_array(1000);
  b->firsts = new_int_array(1000);
  b->offsets = new_int_array(1000);
  b->texts = new_d_string(10000);
  b->score = new_array_2d(100);
  b->freq = new_array_2d(100);
  b->marker = new_array_2d(100);
  b->cost = new_array_2d(100);
  b->text = new_d_string(1000);
  b->state = new_rspeller_state();
  b->converted_text = new_d_string(100);
  b->start_map = new_int_array(100);
  b->end_map = new_int_array(100);
  b->work = new_d_string(100);
  b->work_a = new_int_array(100);
  b->work_b = new_int_array(100);
  b->units = new_d_ustring(100);
  b->restore_case = 1;
  // A member added to this record also belongs in this test and in the release function, or its
  // failed allocation goes unnoticed.
  if (!b->token_spans || !b->byte_spans || !b->counts || !b->firsts || !b->offsets || !b->texts || !b->score ||
      !b->freq || !b->marker || !b->cost || !b->text || !b->state || !b->converted_text || !b->start_map ||
      !b->end_map || !b->work || !b->work_a || !b->work_b || !b->units) {
    free_query_speller_buffers(b, 0);
    return nullptr;
  }
  return b;
}

void free_query_speller_buffers(query_speller_buffers* b, int32_t owner) {
  if (!b || (uint32_t)owner != b->owner) return;
  if (b->ref_count >= 2) {
    b->ref_count--;
    return;
  }
  for (int_array* a : {b->token_spans, b->byte_spans, b->counts, b->firsts, b->offsets, b->start_map, b->end_map,
                       b->work_a, b->work_b})
    if (a) free_array(a);
  for (d_string* s : {b->texts, b->text, b->converted_text, b->work}) free_d_string(s);
  for (array_2d* t : {b->score, b->freq, b->marker})
    if (t) free_int_array_2d(t);
  if (b->cost) free_float_array_2d(b->cost);
  if (b->units) free_d_ustring(b->units);
  free_rspeller_state(b->state, 0);
  free_mem(b);
}

void clear_query_speller_buffers(query_speller_buffers* b) {
  if (!b) return;
  // A count of 0 is enough to retire old spans, because the suggestion and span text getters check
  // against it; the span arrays keep their contents until overwritten.
  b->span_count = 0;
  clear_d_string(b->text);
  clear_rspeller_state(b->state);
  // Otherwise get_suggestion_query_speller would convert the next results with the previous
  // query's encodings.
  b->converted = 0;
}

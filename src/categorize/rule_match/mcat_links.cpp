/*
 * Stores, loads, frees and runs the two kinds of link through which a concept set or a rule set
 * supplies matches. Both kinds share one struct, so the caller must pass a link to the functions
 * of the kind whose engine it holds. A match runs the engine over a copy of the text, looks each
 * result's name up in the link's name table, and uses that index in the map to get an id or to
 * drop the result. Spans and ids go to the caller's arrays, while engine results and strings live
 * in a reusable mcat_link_work that each match overwrites.
 */
#include <string.h>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// On the stream this word means "no engine follows", and in a ruxo link also "empty map". The
// readers take any other presence word as a stored engine.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t ENGINE_PRESENT = 1;
constexpr uint32_t NAME_TABLE_BUCKETS = 1237;

// n little-endian words into a new array; null when the stream does not hold
// them (checked before anything is allocated) or no memory.
uint32_t* read_words(FILE* stream, uint32_t n) {
  // The byte count is formed in 64 bits: 0x40000000 words are 2^32 bytes, which would wrap to 0 in
  // 32. For n = 0 one spare word is allocated, so null still means failure only.
  uint32_t* a = (uint32_t*)read_alloc_stream(stream, (uint64_t)n * 4, (uint64_t)(n ? n : 1) * 4);
  if (!a) return nullptr;
  for (uint32_t i = 0; i < n; i++) {
    // The four bytes are combined before the word is stored back in the same place, which gives
    // the same value on hosts of either byte order.
    const uint8_t* b = (const uint8_t*)&a[i];
    a[i] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  }
  return a;
}

// Releases a link whose engine is of the kind free_engine releases.
void release_link(mcat_link_matcher* m, uint32_t owner, bool concept_link) {
  if (!m || m->owner != owner) return;
  // A new link has count 0, so both 0 and 1 mean the last holder. Only from 2 up does a release
  // merely count down.
  if (m->count >= 2) {
    m->count--;
    return;
  }
  free_tokenizer_o(m->tokenizer, owner);
  if (concept_link)
    free_concepts(m->extractor, owner);
  else
    free_li(m->rules, owner);
  if (m->names) release_hash_string(m->names, m->names->owner);
  free_mem(m->map);
  free_mem(m);
}

// Fixes the order of the stored form: header, presence word, engine if any, names, map size, map,
// option. read_mcat_concepts_matcher takes the fields in exactly this order, so the two must
// change together.
void write_concept_link(FILE* stream, mcat_concepts_matcher* m, bool with_engine) {
  write_header_stream(stream, MCAT_CONCEPTS_MATCHER_TAG, 2);
  // A link that has no engine is marked absent even when the caller asks for the engine to be
  // written.
  if (with_engine && m->extractor) {
    write_uint32_stream(stream, ENGINE_PRESENT);
    write_concepts(stream, m->extractor);
  } else {
    write_uint32_stream(stream, ABSENT);
  }
  write_hash_string(stream, m->names);
  write_uint32_stream(stream, m->map_size);
  if (m->map_size) write_uint32_block_stream(stream, m->map, m->map_size);
  write_uint32_stream(stream, m->option);
}

// Unlike the concept form, the map size comes before the names and the option word is not stored.
void write_ruxo_link(FILE* stream, mcat_ruxo_matcher* m, bool with_engine) {
  write_header_stream(stream, MCAT_RUXO_MATCHER_TAG, 2);
  if (with_engine && m->rules) {
    write_uint32_stream(stream, ENGINE_PRESENT);
    write_li(stream, m->rules);
  } else {
    write_uint32_stream(stream, ABSENT);
  }
  // The names are not written for an empty map; the reader makes a fresh empty table in their
  // place.
  if (m->map_size == 0) {
    write_uint32_stream(stream, ABSENT);
    return;
  }
  write_uint32_stream(stream, m->map_size);
  write_hash_string(stream, m->names);
  for (uint32_t i = 0; i < m->map_size; i++) write_uint32_stream(stream, m->map[i]);
}

// Appends (start, end) and the map entry of name minus 1 when the link maps
// name to an action set; k is the number of matches so far.
bool add_match(int_array* spans, int_array* ids, uint32_t* k, mcat_link_matcher* m, const char* name, uint32_t start,
               uint32_t end) {
  uint32_t index = find_hash_string(name, m->names);
  if (index >= m->map_size) return true;  // unknown name (or a corrupt table)
  // Entries are ids plus one, so that 0 can mean "known name, no action set". An entry of 7
  // appends id 6, while an entry of 0 is skipped and still counts as success.
  uint32_t entry = m->map[index];
  if (entry == 0) return true;
  // The count moves on only after all three values are stored, so a failure leaves the earlier
  // matches whole.
  if (!set_int_array(spans, 2 * *k, (int32_t)start) || !set_int_array(spans, 2 * *k + 1, (int32_t)end) ||
      !set_int_array(ids, *k, (int32_t)(entry - 1)))
    return false;
  (*k)++;
  return true;
}

void swap_span(int32_t* spans, int32_t* ids, uint32_t a, uint32_t b) {
  int32_t s = spans[2 * a], e = spans[2 * a + 1], id = ids[a];
  spans[2 * a] = spans[2 * b];
  spans[2 * a + 1] = spans[2 * b + 1];
  ids[a] = ids[b];
  spans[2 * b] = s;
  spans[2 * b + 1] = e;
  ids[b] = id;
}

// Quicksort of the spans [lo, hi] by start (unsigned), the first element of
// each range as pivot; the smaller side recurses so the depth stays logarithmic.
void quicksort_spans(int32_t* spans, int32_t* ids, uint32_t lo, uint32_t hi) {
  while (lo < hi) {
    uint32_t pivot = (uint32_t)spans[2 * lo];
    uint32_t last = lo;
    // Smaller starts are gathered right after the pivot, which then moves to their end. Starts 5,
    // 9, 2, 7 become 5, 2, 9, 7 with last = 1, and the final swap gives 2, 5, 9, 7. Spans with
    // equal starts may change order.
    for (uint32_t i = lo + 1; i <= hi; i++)
      if ((uint32_t)spans[2 * i] < pivot) swap_span(spans, ids, ++last, i);
    swap_span(spans, ids, lo, last);
    if (last - lo < hi - last) {
      // The check matters at last = 0, where last - 1 would wrap to the largest unsigned value.
      if (last > lo) quicksort_spans(spans, ids, lo, last - 1);
      lo = last + 1;
    } else {
      if (last < hi) quicksort_spans(spans, ids, last + 1, hi);
      if (last == 0) break;
      hi = last - 1;
    }
  }
}

// Copies text into the work string; null when no memory.
const char* copy_text(mcat_link_work* work, const char* text) {
  set_d_string(work->text, text ? text : "");
  return work->text->buf;
}

}  // namespace

// The new link has no engine and a map size of 0, so every name counts as unknown until the caller
// fills names, map and map_size together.
mcat_link_matcher* new_mcat_link_matcher(void) {
  mcat_link_matcher* m = (mcat_link_matcher*)alloc_zeroed_mem(sizeof(mcat_link_matcher));
  if (!m) return nullptr;
  if (!(m->names = new_hash_string(NAME_TABLE_BUCKETS, 0))) {
    free_mem(m);
    return nullptr;
  }
  m->names->refcount = 1;
  return m;
}

mcat_concepts_matcher* read_mcat_concepts_matcher(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != MCAT_CONCEPTS_MATCHER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Version 1 differs only in lacking the option word, which then stays 0 from the zeroed
  // allocation.
  if (version != 1 && version != 2) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  mcat_concepts_matcher* m = (mcat_concepts_matcher*)alloc_zeroed_mem(sizeof(mcat_concepts_matcher));
  if (!m) return nullptr;
  uint32_t presence = 0;
  bool ok = read_uint32_checked_stream(stream, &presence);
  if (ok && presence != ABSENT) ok = (m->extractor = read_concepts(stream)) != nullptr;
  // The reference is counted as soon as the table exists, because the failure path below releases
  // it too.
  if (ok && (m->names = read_hash_string(stream)) != nullptr) m->names->refcount = 1;
  ok = ok && m->names && read_uint32_checked_stream(stream, &m->map_size);
  if (ok && m->map_size) ok = (m->map = read_words(stream, m->map_size)) != nullptr;
  if (ok && version == 2) ok = read_uint32_checked_stream(stream, &m->option);
  // One exit serves every failed step: in the zeroed link, owner and count are 0, so release_link
  // goes on to free whatever was read so far.
  if (!ok) {
    release_link(m, 0, true);
    return nullptr;
  }
  return m;
}

mcat_ruxo_matcher* read_mcat_ruxo_matcher(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != MCAT_RUXO_MATCHER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type. mcat_ruxo_matcher.");
    return nullptr;
  }
  if (version != 2) {
    REPORT_ERROR(ERR_ERROR, "Unknown version. mcat_ruxo_matcher.");
    return nullptr;
  }
  mcat_ruxo_matcher* m = (mcat_ruxo_matcher*)alloc_zeroed_mem(sizeof(mcat_ruxo_matcher));
  if (!m) return nullptr;
  uint32_t presence = 0, size = 0;
  bool ok = read_uint32_checked_stream(stream, &presence);
  if (ok && presence != ABSENT) ok = (m->rules = read_li(stream)) != nullptr;
  ok = ok && read_uint32_checked_stream(stream, &size);
  // A link read successfully therefore always has a name table, even with no map, and lookups need
  // no null check.
  if (ok && size == ABSENT) {
    ok = (m->names = new_hash_string(NAME_TABLE_BUCKETS, 0)) != nullptr;
  } else if (ok) {
    m->map_size = size;
    ok = (m->names = read_hash_string(stream)) != nullptr && (m->map = read_words(stream, size)) != nullptr;
  }
  if (m->names) m->names->refcount = 1;
  if (!ok) {
    release_link(m, 0, false);
    return nullptr;
  }
  return m;
}

void write_mcat_concepts_matcher(FILE* stream, mcat_concepts_matcher* m) { write_concept_link(stream, m, true); }

// The link reads back with a null engine, and matching with it returns 0 until the caller sets
// one.
void write_mcat_concepts_matcher_without_concepts(FILE* stream, mcat_concepts_matcher* m) {
  write_concept_link(stream, m, false);
}

void write_mcat_ruxo_matcher(FILE* stream, mcat_ruxo_matcher* m) { write_ruxo_link(stream, m, true); }

void write_mcat_ruxo_matcher_without_li(FILE* stream, mcat_ruxo_matcher* m) { write_ruxo_link(stream, m, false); }

void free_mcat_concepts_matcher(mcat_concepts_matcher* m, uint32_t owner) { release_link(m, owner, true); }

void free_mcat_ruxo_matcher(mcat_ruxo_matcher* m, uint32_t owner) { release_link(m, owner, false); }

// Fewer than two spans need no work, and k = 0 must not reach k - 1. The arrays must hold 2k and k
// entries.
void sort_spans_mcat_ruxo_matcher(int_array* spans, int_array* ids, uint32_t k) {
  if (k >= 2) quicksort_spans(spans->items, ids->items, 0, k - 1);
}

uint32_t match_mcat_concepts_matcher(int_array* spans, int_array* ids, const char* text, mcat_concepts_matcher* m,
                                     mcat_link_work* work, int32_t variant) {
  if (!m || !m->extractor || !work) return 0;
  concepts* set = m->extractor;
  // A context that belongs to the set wins over the work's own, and its match type and option 18
  // are left as they are. Turning off the relevancy sort below applies to whichever context was
  // chosen.
  concepts_context* settings = set->default_context;
  if (!settings) {
    settings = work->settings;
    set_match_type_concepts_context(settings, 0);
    // The sense is inverted: link option 0 switches option 18 on, and any other value switches it
    // off.
    set_option18_concepts_context(settings, m->option == 0 ? 1 : 0);
  }
  set_sort_by_relevancy_concepts_context(settings, 0);
  const char* copy = copy_text(work, text);
  if (!copy) return 0;
  uint32_t n = variant == 1
                   ? extract_concepts_without_relations(work->found, copy, set, settings, work->workspace)
                   : extract_concepts(work->found, copy, set, settings, work->workspace);
  uint32_t k = 0;
  for (uint32_t i = 0; i < n; i++) {
    // This call also puts the result's name into work->name, which add_match looks up below, so it
    // must run first for each result.
    if (get_type_concepts_result(work->name, i, set, work->found) == 0) continue;
    uint32_t start = 0, end = 0;
    get_position_concepts_result(&start, &end, i, work->found);
    // When memory runs out the loop stops, and the matches stored so far are still returned.
    if (!add_match(spans, ids, &k, m, work->name->buf, start, end)) break;
  }
  return k;
}

uint32_t match_mcat_ruxo_matcher(int_array* spans, int_array* ids, const char* text, mcat_ruxo_matcher* m,
                                 mcat_link_work* work) {
  if (!m || !m->rules || !work) return 0;
  set_selection_mode_li_context(work->li_settings, 0);
  set_sort_flag_li_context(work->li_settings, 0);
  const char* copy = copy_text(work, text);
  if (!copy) return 0;
  match_text_li(work->li_found, copy, m->rules, work->li_settings, work->li_state);
  uint32_t k = 0;
  bool ok = true;
  uint32_t facts = get_nb_facts_li_result(work->li_found);
  // Facts and concepts come from two separate lists that share one output and one count. Together
  // they are not in text order, hence the sort at the end; a failed append ends both loops.
  for (uint32_t i = 0; i < facts && ok; i++) {
    int32_t start = 0, end = 0, first = 0, last = 0;
    if (!get_fact_name_li_result(work->name, i, work->li_found)) continue;
    get_fact_positions_li_result(&start, &end, &first, &last, i, work->li_found);
    ok = add_match(spans, ids, &k, m, work->name->buf, (uint32_t)start, (uint32_t)end);
  }
  uint32_t found = get_nb_concepts_li_result(work->li_found);
  for (uint32_t i = 0; i < found && ok; i++) {
    int32_t start = 0, end = 0, first = 0, last = 0;
    if (!get_concept_name_li_result(work->name, i, work->li_found)) continue;
    get_concept_positions_li_result(&start, &end, &first, &last, i, work->li_found);
    ok = add_match(spans, ids, &k, m, work->name->buf, (uint32_t)start, (uint32_t)end);
  }
  sort_spans_mcat_ruxo_matcher(spans, ids, k);
  return k;
}

mcat_link_work* new_mcat_link_work(void) {
  mcat_link_work* w = (mcat_link_work*)alloc_zeroed_mem(sizeof(mcat_link_work));
  if (!w) return nullptr;
  w->settings = new_concepts_context();
  w->workspace = new_concepts_workspace();
  w->found = new_concepts_result(nullptr);
  w->li_settings = new_li_context();
  w->li_state = new_li_match_state();
  w->li_found = new_li_result();
  w->text = new_d_string(256);
  w->name = new_d_string(64);
  // Owner and count are still 0 here, so the free function releases the members already made along
  // with the struct.
  if (!w->settings || !w->workspace || !w->found || !w->li_settings || !w->li_state || !w->li_found || !w->text ||
      !w->name) {
    free_mcat_link_work(w, 0);
    return nullptr;
  }
  return w;
}

// Follows the counting rule of release_link: another owner's call does nothing, and only the last
// holder frees the members.
void free_mcat_link_work(mcat_link_work* w, uint32_t owner) {
  if (!w || w->owner != owner) return;
  if (w->count >= 2) {
    w->count--;
    return;
  }
  free_concepts_context(w->settings, 0);
  free_concepts_workspace(w->workspace, 0);
  free_concepts_result(w->found, 0);
  free_li_context(w->li_settings, 0);
  free_li_match_state(w->li_state, nullptr, 0);
  free_li_result(w->li_found, 0);
  free_d_string(w->text);
  free_d_string(w->name);
  free_mem(w);
}

// The classifier record, its release and accessors, and the match record.
#include "rules/rule_classifier/li_classifier.h"

#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "containers/hash/hash_long.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "tagging/htagger/htagger.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/unicode_db/case_mapping.h"

// Handles the lifetime and bounded reading of a compiled classifier, and keeps the growing result
// lists that a matching run appends to. Classifier records start zeroed, so release and the
// accessors treat a null pointer or a zero count as a part that is absent. A reader usually goes
// from a set id to its members, then for entry sets from a member to its concept and groups, and
// every step checks its index first. Match records hold parallel arrays for entry and concept
// matches, each kind with its own count and capacity. Appending grows the arrays, stores the info
// text, then the numbers, and raises the count last, so the getters see complete matches only.
li_classifier* new_li_classifier(void) { return (li_classifier*)alloc_zeroed_mem(sizeof(li_classifier)); }

// A count of 2 is only lowered to 1. Counts of 1 and 0 both go on to the full release, so a new
// record that was never given a reference is still freed by one call.
void free_li_classifier(li_classifier* c, uint32_t owner) {
  if (!c || c->owner != owner) return;
  if (c->ref_count > 1) {
    c->ref_count--;
    return;
  }
  if (c->tokenizer) free_tokenizer_o(c->tokenizer, owner);
  free_sentence_tkzo(c->sentence_tokenizer, owner);
  free_sentence_tkzo(c->paragraph_tokenizer, owner);
  free_htagger(c->htagger, owner);
  free_uhtagger(c->uhtagger, owner);
  free_fpat(c->plain_dictionary, (int32_t)owner);
  free_fpat(c->annotated_dictionary, (int32_t)owner);
  free_fpat(c->folded_plain_dictionary, (int32_t)owner);
  free_fpat(c->folded_annotated_dictionary, (int32_t)owner);
  if (c->regex_automaton) release_or_destroy_fso(c->regex_automaton);
  if (c->folded_regex_automaton) release_or_destroy_fso(c->folded_regex_automaton);
  // The name table, the integer lists and the hash tables are released under the owner key stored
  // in each of them, not under the caller's key. Reading that key needs the null test first.
  if (c->concept_names) free_static_d_strings(c->concept_names, c->concept_names->owner);
  if (c->concept_set_members) free_static_int_lists(c->concept_set_members, (int32_t)c->concept_set_members->owner);
  if (c->entry_set_members) free_static_int_lists(c->entry_set_members, (int32_t)c->entry_set_members->owner);
  uint32_t* arrays[] = {c->concept_set_sizes,  c->plain_key_sets,     c->entry_set_sizes,
                        c->entry_concepts,     c->entry_group_counts, c->entry_group_starts,
                        c->group_words,        c->annotated_key_sets, c->entry_kind_starts,
                        c->folded_plain_key_sets, c->folded_annotated_key_sets, c->regex_info_starts};
  for (uint32_t* a : arrays) free_mem(a);
  free_mem(c->token_texts);
  free_mem(c->group_kinds);
  free_mem(c->regex_infos);
  if (c->folded_concepts) release_hash_long(c->folded_concepts, c->folded_concepts->owner);
  if (c->folded_suffix) free_d_string(c->folded_suffix);
  if (c->priorities) release_hash_long(c->priorities, c->priorities->owner);
  free_case_semantic(c->case_semantic, owner);
  if (c->case_mapping) release_case_mapping(c->case_mapping, owner);
  free_mem(c);
}

// ---- accessors

uint32_t get_concept_set_size_li_classifier(const li_classifier* c, uint32_t set) {
  if (!c || set >= c->concept_set_count || !c->concept_set_sizes) return 0;
  return c->concept_set_sizes[set];
}

// The set size comes from a separate array, so k is checked against it before the list is read. A
// missing size array gives size 0, which makes every k absent.
uint32_t get_concept_set_member_li_classifier(const li_classifier* c, uint32_t set, uint32_t k) {
  if (!c || set >= c->concept_set_count || !c->concept_set_members) return QB_ABSENT;
  if (k >= get_concept_set_size_li_classifier(c, set)) return QB_ABSENT;
  return get_static_int_lists(c->concept_set_members, set, k);
}

uint32_t get_entry_set_size_li_classifier(const li_classifier* c, uint32_t set) {
  if (!c || set >= c->entry_set_count || !c->entry_set_sizes) return 0;
  return c->entry_set_sizes[set];
}

uint32_t get_entry_set_member_li_classifier(const li_classifier* c, uint32_t set, uint32_t k) {
  if (!c || set >= c->entry_set_count || !c->entry_set_members) return QB_ABSENT;
  if (k >= get_entry_set_size_li_classifier(c, set)) return QB_ABSENT;
  return get_static_int_lists(c->entry_set_members, set, k);
}

uint32_t get_entry_concept_li_classifier(const li_classifier* c, uint32_t entry) {
  if (!c || entry >= c->entry_count || !c->entry_concepts) return QB_ABSENT;
  return c->entry_concepts[entry];
}

uint32_t get_group_count_li_classifier(const li_classifier* c, uint32_t entry) {
  if (!c || entry >= c->entry_count || !c->entry_group_counts) return 0;
  return c->entry_group_counts[entry];
}

namespace {

// The empty group given for an entry or group out of range.
uint32_t no_group(int_array* out) {
  // Three cells are written so that a caller reading the fixed head of a group finds an absent
  // concept, offset 0 and no alternatives. Cells from index 3 on are not touched, so the
  // alternative count must be read before any token count.
  if (out) {
    set_int_array(out, 0, (int32_t)QB_ABSENT);
    set_int_array(out, 1, 0);
    set_int_array(out, 2, 0);
  }
  return QB_ABSENT;
}

}  // namespace

// Groups vary in length and only the first one of an entry is indexed, so group l is reached by
// stepping over the l groups before it. The check of l against the group count also keeps the walk
// from taking the end marker after the last group for a group.
uint32_t get_group_li_classifier(const li_classifier* c, uint32_t entry, uint32_t l, int_array* out) {
  if (!c || entry >= c->entry_count || !c->entry_group_starts || l >= get_group_count_li_classifier(c, entry))
    return no_group(out);
  // Groups were checked against group_words when read or built; the bound
  // checks here only keep a hand-made record from reading past it.
  uint64_t p = c->entry_group_starts[entry];
  for (uint32_t g = 0; g < l; g++) {
    // The three head words must lie inside the array before p + 2 is read. With a word count of 0
    // this fails at once, so a null group_words is never read.
    if (p + 3 > c->group_word_count) return no_group(out);
    // The count is widened to 64 bits so that a huge value cannot wrap p back to a small index
    // that would pass the next check.
    p += 3 + (uint64_t)c->group_words[p + 2];
  }
  if (p + 3 > c->group_word_count) return no_group(out);
  // A group is three head words plus one token count per alternative. For the words 7, 40, 2, 1, 3
  // the alternative count is 2, so n is 5 and a following group would start at p + 5.
  uint64_t n = 3 + (uint64_t)c->group_words[p + 2];
  // The whole group is checked before the first copy, so out never receives part of a group.
  if (p + n > c->group_word_count) return no_group(out);
  if (out) {
    for (uint64_t k = 0; k < n; k++) set_int_array(out, (uint32_t)k, (int32_t)c->group_words[p + k]);
  }
  return c->group_words[p];
}

// The result points into the classifier's own array and carries no length. Read at most
// get_group_count_li_classifier bytes from it, and only while the classifier lives.
const uint8_t* get_group_kinds_li_classifier(const li_classifier* c, uint32_t entry) {
  if (!c || entry >= c->entry_count || !c->entry_kind_starts || !c->group_kinds) return nullptr;
  uint32_t s = c->entry_kind_starts[entry];
  // This also turns away the 100000000 stored for REGEX: entries, as long as the kind size does
  // not exceed that number.
  if (s >= c->group_kind_size) return nullptr;
  return c->group_kinds + s;
}

uint32_t is_case_insensitive_li_classifier(const li_classifier* c, uint32_t concept_id) {
  if (!c || !c->folded_concepts || c->folded_concept_count == 0) return 0;
  // The lookup gives QB_ABSENT, a nonzero value, for an unknown id. The result is therefore
  // compared with 1 and not merely tested for nonzero.
  return find_hash_long(concept_id, c->folded_concepts) == 1 ? 1 : 0;
}

uint32_t get_priority_li_classifier(const li_classifier* c, uint32_t concept_id) {
  if (!c || !c->priorities) return 10;
  uint32_t p = find_hash_long(concept_id, c->priorities);
  // Only a missing id gets the default. A stored priority of 0 is returned as 0.
  return p == QB_ABSENT ? 10 : p;
}

// No reference is added here, so the pointer stays the classifier's to release.
htagger* get_htagger_li_classifier(const li_classifier* c) { return c ? c->htagger : nullptr; }

// ---- match record

namespace {

// These counts must agree with the pointer lists in the two add functions, because grow walks that
// many pointers. A new parallel array also needs its write-back there and a place in the release
// list.
constexpr uint32_t ENTRY_ARRAYS = 7;
constexpr uint32_t CONCEPT_ARRAYS = 6;

// Grows every array of one kind to room for n cells; false when no memory
// (arrays already grown keep their larger size, the capacity stays).
bool grow(uint32_t** arrays, uint32_t count, uint32_t* capacity, uint32_t n) {
  if (n <= *capacity) return true;
  // Capacity starts at 16 and doubles: a request for 17 cells with 16 present gives 32, and a
  // first request for 40 gives 64. Doubling keeps the number of reallocations low over many
  // appends.
  uint32_t cap = *capacity ? *capacity : 16;
  while (cap < n) cap *= 2;
  for (uint32_t k = 0; k < count; k++) {
    void* p = realloc_mem(arrays[k], (uint64_t)cap * sizeof(uint32_t));
    if (!p) return false;
    // Stored at once, since the reallocation may have moved the block and left the old pointer
    // dead.
    arrays[k] = (uint32_t*)p;
  }
  *capacity = cap;
  return true;
}

}  // namespace

li_classifier_matches* new_li_classifier_matches(void) {
  li_classifier_matches* m = (li_classifier_matches*)alloc_zeroed_mem(sizeof(li_classifier_matches));
  if (!m) return nullptr;
  m->entry_infos = new_d_strings(16);
  m->concept_infos = new_d_strings(16);
  // The record was zeroed, so the release function can take it half built, with either list and
  // all the arrays still null.
  if (!m->entry_infos || !m->concept_infos) {
    free_li_classifier_matches(m);
    return nullptr;
  }
  return m;
}

void free_li_classifier_matches(li_classifier_matches* m) {
  if (!m) return;
  uint32_t* arrays[] = {m->entry_sets,   m->entry_firsts,   m->entry_lasts,   m->entry_starts,  m->entry_ends,
                        m->entry_values, m->entry_regex,    m->concept_sets,  m->concept_firsts, m->concept_lasts,
                        m->concept_starts, m->concept_ends, m->concept_values};
  for (uint32_t* a : arrays) free_mem(a);
  if (m->entry_infos) free_d_strings(m->entry_infos, m->entry_infos->owner);
  if (m->concept_infos) free_d_strings(m->concept_infos, m->concept_infos->owner);
  free_mem(m);
}

// The number arrays and their capacities are kept, so the next text can reuse the memory. Old
// values remain in the cells but lie beyond the count, where the getters do not reach.
void clear_li_classifier_matches(li_classifier_matches* m) {
  if (!m) return;
  m->entry_match_count = 0;
  m->concept_match_count = 0;
  clear_d_strings(m->entry_infos);
  clear_d_strings(m->concept_infos);
}

// The record must not be null. The new match goes to index n, the count before the call.
int32_t add_entry_match_li_classifier_matches(li_classifier_matches* m, uint32_t set, uint32_t first, uint32_t last,
                                              uint32_t start, uint32_t end, uint32_t value, uint32_t regex,
                                              const char* info) {
  uint32_t n = m->entry_match_count;
  uint32_t* arrays[ENTRY_ARRAYS] = {m->entry_sets, m->entry_firsts, m->entry_lasts, m->entry_starts,
                                    m->entry_ends, m->entry_values, m->entry_regex};
  bool ok = grow(arrays, ENTRY_ARRAYS, &m->entry_capacity, n + 1);
  // Written back even when growing failed, because arrays grown before the failure may have moved
  // and the record would otherwise keep dead pointers.
  m->entry_sets = arrays[0], m->entry_firsts = arrays[1], m->entry_lasts = arrays[2], m->entry_starts = arrays[3];
  m->entry_ends = arrays[4], m->entry_values = arrays[5], m->entry_regex = arrays[6];
  // The info is stored while the count is still n. If that fails, the match does not exist for
  // readers and the next append uses the same index again.
  if (!ok || !set_d_strings(m->entry_infos, n, info ? info : "")) return 0;
  m->entry_sets[n] = set, m->entry_firsts[n] = first, m->entry_lasts[n] = last, m->entry_starts[n] = start;
  m->entry_ends[n] = end, m->entry_values[n] = value, m->entry_regex[n] = regex;
  m->entry_match_count = n + 1;
  return 1;
}

// Works as the entry version does, on the concept arrays with their own count and capacity, so the
// two kinds of match grow independently. There is no regex flag here.
int32_t add_concept_match_li_classifier_matches(li_classifier_matches* m, uint32_t set, uint32_t first,
                                                uint32_t last, uint32_t start, uint32_t end, uint32_t value,
                                                const char* info) {
  uint32_t n = m->concept_match_count;
  uint32_t* arrays[CONCEPT_ARRAYS] = {m->concept_sets,   m->concept_firsts, m->concept_lasts,
                                      m->concept_starts, m->concept_ends,   m->concept_values};
  bool ok = grow(arrays, CONCEPT_ARRAYS, &m->concept_capacity, n + 1);
  // As with entries, the pointers go back into the record before the result of growing is looked
  // at.
  m->concept_sets = arrays[0], m->concept_firsts = arrays[1], m->concept_lasts = arrays[2];
  m->concept_starts = arrays[3], m->concept_ends = arrays[4], m->concept_values = arrays[5];
  if (!ok || !set_d_strings(m->concept_infos, n, info ? info : "")) return 0;
  m->concept_sets[n] = set, m->concept_firsts[n] = first, m->concept_lasts[n] = last;
  m->concept_starts[n] = start, m->concept_ends[n] = end, m->concept_values[n] = value;
  m->concept_match_count = n + 1;
  return 1;
}

uint32_t get_entry_set_li_classifier_matches(const li_classifier_matches* m, uint32_t i) {
  return m && i < m->entry_match_count ? m->entry_sets[i] : QB_ABSENT;
}

// The null result for an index beyond the count differs from an info that was missing when added,
// which was stored as an empty string.
const char* get_entry_info_li_classifier_matches(d_string* out, const li_classifier_matches* m, uint32_t i) {
  if (!m || i >= m->entry_match_count) return nullptr;
  return get_d_strings(out, m->entry_infos, i);
}

uint32_t get_concept_set_li_classifier_matches(const li_classifier_matches* m, uint32_t i) {
  return m && i < m->concept_match_count ? m->concept_sets[i] : QB_ABSENT;
}

const char* get_concept_info_li_classifier_matches(d_string* out, const li_classifier_matches* m, uint32_t i) {
  if (!m || i >= m->concept_match_count) return nullptr;
  return get_d_strings(out, m->concept_infos, i);
}

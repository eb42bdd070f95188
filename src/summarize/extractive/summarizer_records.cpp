// The summarizer's context, engine, result and sentence table.
#include "summarize/extractive/summarizer_records.h"

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/heap/pqueue.h"
#include "containers/pool/scratch_pool.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "tokenizers/sentence/light_scratch_pool.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "tagging/htagger/htagger.h"
#include "tagging/wtagger/wtagger.h"
#include "extract/extraction_data/qx_context.h"
#include "extract/extraction_data/qx_results.h"

namespace {

// One value serves as the "not found" index, the "no limit" default and the capacity given to the
// heaps, so a limit or budget of exactly that size can't be told from an absent one.
constexpr uint32_t kAbsent = 100000000;

// True when the caller's release should free r (count below 2, same owner);
// otherwise lowers the count for the owner.
template <class R>
bool last_release(R* r, uint32_t owner) {
  if (!r || r->owner != owner) return false;
  // New records come zeroed with a count of 0, so 0 and 1 both mean a single holder; only from 2
  // up does a release just lower the count.
  if (r->ref_count < 2) return true;
  r->ref_count--;
  return false;
}

// The null test matters because the constructors hand partly built records to the free functions
// when one allocation fails.
void free_ints(int_array* a) {
  if (a) free_array(a);
}

}  // namespace

// The record pointer is itself the 64-bit value made by pack_summarizer_heap and is not
// dereferenced. Only the upper 32 bits are compared, so pack(7, 3) goes before pack(5, 9), and
// equal keys compare as 0 whatever their payloads. This needs 64-bit pointers.
int32_t descending_summarizer_heap(const void* a, const void* b) {
  const uint32_t ka = (uint32_t)((uint64_t)(uintptr_t)a >> 32), kb = (uint32_t)((uint64_t)(uintptr_t)b >> 32);
  return ka > kb ? -1 : ka < kb ? 1 : 0;
}

// Same unpacking with the signs swapped: pack(5, 9) goes before pack(7, 3). Keys are compared, not
// subtracted, since a 32-bit difference could wrap and give the wrong sign.
int32_t ascending_summarizer_heap(const void* a, const void* b) {
  const uint32_t ka = (uint32_t)((uint64_t)(uintptr_t)a >> 32), kb = (uint32_t)((uint64_t)(uintptr_t)b >> 32);
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// ---- context

summarizer_context* new_summarizer_context(void) {
  // Zeroed memory gives count 0, owner key 0 and no entries, and leaves each member null until it
  // is made, which the cleanup below relies on.
  summarizer_context* c = (summarizer_context*)alloc_zeroed_mem(sizeof(summarizer_context));
  if (!c) return nullptr;
  c->default_char_limit = kAbsent;
  c->default_sentences = kAbsent;
  c->mark_factor = 2.0f;
  c->budgets = new_hash_long(100);
  c->budget_keys = new_pqueue(100, descending_summarizer_heap);
  c->entry_keys = new_int_array(10);
  c->entry_limits = new_int_array(10);
  c->entry_cases = new_int_array(10);
  c->entry_sentences = new_int_array(10);
  if (!c->budgets || !c->budget_keys || !c->entry_keys || !c->entry_limits || !c->entry_cases ||
      !c->entry_sentences) {
    // Owner 0 matches the zeroed owner field and the count is still 0, so this call frees the
    // record at once together with whatever members were made.
    free_summarizer_context(c, 0);
    return nullptr;
  }
  set_capacity_pqueue(c->budget_keys, kAbsent);
  return c;
}

void free_summarizer_context(summarizer_context* c, uint32_t owner) {
  if (!last_release(c, owner)) return;
  if (c->budgets) release_hash_long(c->budgets, 0);
  free_pqueue(c->budget_keys);
  free_ints(c->entry_keys);
  free_ints(c->entry_limits);
  free_ints(c->entry_cases);
  free_ints(c->entry_sentences);
  free_mem(c);
}

// A linear search over the counted entries. Both setters look here before they append, so they
// give a key one entry at most. Callers must test for 100000000 before using the result as an
// index.
uint32_t find_entry_summarizer_context(summarizer_context* c, uint32_t key) {
  for (uint32_t i = 0; i < c->entry_count; i++)
    if ((uint32_t)get_int_array(c->entry_keys, i) == key) return i;
  return kAbsent;
}

namespace {

// Appends an entry; false when memory runs out (the entry is not counted).
bool append_entry(summarizer_context* c, uint32_t key, uint32_t limit, uint32_t case_flag, uint32_t count) {
  const uint32_t i = c->entry_count;
  // The four arrays are parallel: slot i of each belongs to the same entry. The count is raised
  // only after all four writes succeed, so a write that fails partway, say on the third array at i
  // = 2, leaves entry_count at 2 and the next append writes slot 2 again.
  if (!set_int_array(c->entry_keys, i, (int32_t)key) || !set_int_array(c->entry_limits, i, (int32_t)limit) ||
      !set_int_array(c->entry_cases, i, (int32_t)case_flag) || !set_int_array(c->entry_sentences, i, (int32_t)count))
    return false;
  c->entry_count = i + 1;
  return true;
}

}  // namespace

void set_limits_summarizer_context(summarizer_context* c, uint32_t key, uint32_t limit, uint32_t case_flag) {
  if (!c) return;
  const uint32_t i = find_entry_summarizer_context(c, key);
  if (i == kAbsent) {
    append_entry(c, key, limit, case_flag, c->default_sentences);
    return;
  }
  // Only the limit and case flag are rewritten; a sentence count given earlier for this key stays.
  // A caller may therefore set the limits and the sentences of a key in either order.
  set_int_array(c->entry_limits, i, (int32_t)limit);
  set_int_array(c->entry_cases, i, (int32_t)case_flag);
}

void set_sentences_summarizer_context(summarizer_context* c, uint32_t key, uint32_t count) {
  if (!c) return;
  const uint32_t i = find_entry_summarizer_context(c, key);
  if (i == kAbsent) {
    append_entry(c, key, c->default_char_limit, c->default_case_flag, count);
    return;
  }
  set_int_array(c->entry_sentences, i, (int32_t)count);
}

void add_budget_summarizer_context(summarizer_context* c, uint32_t key, uint32_t budget) {
  if (!c) return;
  // The table keeps one budget per key, but each call adds a heap record. Giving key 3 the budget
  // 30 and later 33 leaves two records for key 3, and both takes yield 33.
  set_hash_long(c->budgets, key, budget);
  push_pqueue(c->budget_keys, key, pack_summarizer_heap(key, key));
}

void set_top_concepts_summarizer_context(summarizer_context* c, uint32_t count) {
  if (!c) return;
  c->top_concepts = count ? 1 : 0;
  c->top_concept_count = count;
}

void set_default_char_limit_summarizer_context(summarizer_context* c, uint32_t value) {
  if (c) c->default_char_limit = value;
}
void set_default_case_flag_summarizer_context(summarizer_context* c, uint32_t value) {
  if (c) c->default_case_flag = value;
}
void set_default_sentences_summarizer_context(summarizer_context* c, uint32_t value) {
  if (c) c->default_sentences = value;
}
void set_positions_summarizer_context(summarizer_context* c, uint32_t flag) {
  if (c) c->positions = flag;
}
void set_leads_summarizer_context(summarizer_context* c, uint32_t flag) {
  if (c) c->leads = flag;
}

uint32_t take_budget_summarizer_context(summarizer_context* c) {
  uint32_t key = 0;
  // A pending budget goes first and is used up by the pop, so later computations move on to
  // smaller keys and finally to the entries.
  if (pop_pqueue(&key, nullptr, c->budget_keys)) {
    // The budget itself stays in the table, since another record for the same key may still be
    // waiting in the heap. A value of 100000000 counts as none, and the entries decide.
    const uint32_t b = find_hash_long(key, c->budgets);
    if (b != kAbsent) return b;
  }
  // The largest count also covers the shorter entries: counts of 2 and 6 give 6. An entry still at
  // the initial default of 100000000 makes that the budget.
  uint32_t most = 0;
  for (uint32_t i = 0; i < c->entry_count; i++) {
    const uint32_t n = (uint32_t)get_int_array(c->entry_sentences, i);
    if (n > most) most = n;
  }
  return most;
}

// ---- engine

summarizer_engine* new_summarizer_engine(void) {
  summarizer_engine* e = (summarizer_engine*)alloc_zeroed_mem(sizeof(summarizer_engine));
  if (!e) return nullptr;
  e->scratch = new_scratch_pool();
  e->wtagger_work = new_wtagger_workspace();
  e->light_scratch = new_light_scratch_pool();
  e->pieces = new_d_strings(100);
  e->table = new_hash_string(1237, 0);
  e->heap = new_pqueue(1000, descending_summarizer_heap);
  e->htagger_work = new_htagger_workspace();
  e->units = new_d_ustring(100);
  e->fso_scratch = new_fso_scratch_pool();
  e->expanded = new_hash_string(251, 0);
  e->second_table = new_hash_string(251, 0);
  e->qx = new_qx_context();
  e->extract_work = new_qx_work();
  e->extract_results = new_qx_results();
  // concept_alphabet is left out of this test because it stays null until
  // concept_alphabet_summarizer_engine is first called.
  if (!e->scratch || !e->wtagger_work || !e->light_scratch || !e->pieces || !e->table || !e->heap ||
      !e->htagger_work || !e->units || !e->fso_scratch || !e->expanded || !e->second_table || !e->qx ||
      !e->extract_work || !e->extract_results) {
    free_summarizer_engine(e, 0);
    return nullptr;
  }
  set_capacity_pqueue(e->heap, kAbsent);
  // Summaries need neither the tagger's tags nor analysis texts.
  e->qx->use_tags = 0;
  e->qx->compute_analyses = 0;
  return e;
}

void free_summarizer_engine(summarizer_engine* e, uint32_t owner) {
  if (!last_release(e, owner)) return;
  if (e->scratch) release_scratch_pool(e->scratch, 0);
  if (e->wtagger_work) free_wtagger_workspace(e->wtagger_work, 0);
  if (e->light_scratch) free_light_scratch_pool(e->light_scratch, 0);
  if (e->pieces) free_d_strings(e->pieces, 0);
  if (e->table) free_hash_string(e->table);
  free_pqueue(e->heap);
  if (e->htagger_work) free_htagger_workspace(e->htagger_work, 0);
  // Null when the alphabet was never asked for. It is released with its own owner key and takes
  // its hash table along, so the table needs no separate free here.
  if (e->concept_alphabet) e->concept_alphabet->release(e->concept_alphabet, e->concept_alphabet->owner);
  if (e->units) free_d_ustring(e->units);
  if (e->fso_scratch) release_fso_scratch_pool(e->fso_scratch, 0);
  if (e->expanded) free_hash_string(e->expanded);
  if (e->second_table) free_hash_string(e->second_table);
  if (e->qx) free_qx_context(e->qx, 0);
  if (e->extract_work) free_qx_work(e->extract_work, 0);
  if (e->extract_results) free_qx_results(e->extract_results, 0);
  free_mem(e);
}

alph_o* concept_alphabet_summarizer_engine(summarizer_engine* e) {
  // The alphabet is made once per engine and later calls return the same pointer. After a failure
  // the field is still null, so the next call tries again.
  if (e->concept_alphabet) return e->concept_alphabet;
  hash_string* t = new_hash_string(14057, 0);
  if (!t) return nullptr;
  enable_ids_hash_string(t);
  // The alphabet takes the table over (its release frees it).
  alph_o* a = new_alph_o_hash_string(t);
  // Without an alphabet nothing else owns the table, so it has to be freed here.
  if (!a) free_hash_string(t);
  e->concept_alphabet = a;
  return a;
}

// ---- sentence table

sentence_table* new_sentence_table(void) {
  sentence_table* t = (sentence_table*)alloc_zeroed_mem(sizeof(sentence_table));
  if (!t) return nullptr;
  t->texts = new_d_strings(1000);
  t->starts = new_int_array(100);
  t->ends = new_int_array(100);
  t->lengths = new_int_array(100);
  t->paragraphs = new_int_array(100);
  t->top_pairs = new_int_array(100);
  t->concept_index = new_hash_string(1237, 0);
  t->concept_weights = new_int_array(100);
  t->weights = new_int_array(100);
  t->mark_counts = new_int_array(100);
  t->marks = new_array_2d(100);
  t->selection = new_int_array(100);
  t->names = new_hash_string(251, 1);
  t->min_paragraph = 5;
  t->opening_margin = 40;
  if (!t->texts || !t->starts || !t->ends || !t->lengths || !t->paragraphs || !t->top_pairs || !t->concept_index ||
      !t->concept_weights || !t->weights || !t->mark_counts || !t->marks || !t->selection || !t->names) {
    free_sentence_table(t, 0);
    return nullptr;
  }
  // Waits for the null check, as it needs the concept index to exist.
  enable_ids_hash_string(t->concept_index);
  return t;
}

void free_sentence_table(sentence_table* t, uint32_t owner) {
  if (!last_release(t, owner)) return;
  if (t->texts) free_d_strings(t->texts, 0);
  free_ints(t->starts);
  free_ints(t->ends);
  free_ints(t->lengths);
  free_ints(t->paragraphs);
  free_ints(t->top_pairs);
  if (t->concept_index) free_hash_string(t->concept_index);
  free_ints(t->concept_weights);
  free_ints(t->weights);
  free_ints(t->mark_counts);
  free_int_array_2d(t->marks);
  free_ints(t->selection);
  if (t->names) free_hash_string(t->names);
  free_mem(t);
}

// ---- result

summarizer_result* new_summarizer_result(void) {
  summarizer_result* r = (summarizer_result*)alloc_zeroed_mem(sizeof(summarizer_result));
  if (!r) return nullptr;
  r->texts = new_d_strings(100);
  r->starts = new_int_array(100);
  r->ends = new_int_array(100);
  r->indices = new_int_array(100);
  r->weights = new_int_array(100);
  r->entries = new_array_2d(10);
  r->top_names = new_d_strings(10);
  r->top_counts = new_int_array(10);
  r->leads = new_d_strings(10);
  r->lead_starts = new_int_array(10);
  r->lead_ends = new_int_array(10);
  r->lead_weights = new_int_array(10);
  // A failed nested table leaves this null and makes the whole result fail, so a result that is
  // returned has a sentence table.
  r->sentences = new_sentence_table();
  if (!r->texts || !r->starts || !r->ends || !r->indices || !r->weights || !r->entries || !r->top_names ||
      !r->top_counts || !r->leads || !r->lead_starts || !r->lead_ends || !r->lead_weights || !r->sentences) {
    free_summarizer_result(r, 0);
    return nullptr;
  }
  return r;
}

void free_summarizer_result(summarizer_result* r, uint32_t owner) {
  if (!last_release(r, owner)) return;
  if (r->texts) free_d_strings(r->texts, 0);
  free_ints(r->starts);
  free_ints(r->ends);
  free_ints(r->indices);
  free_ints(r->weights);
  free_int_array_2d(r->entries);
  if (r->top_names) free_d_strings(r->top_names, 0);
  free_ints(r->top_counts);
  if (r->leads) free_d_strings(r->leads, 0);
  free_ints(r->lead_starts);
  free_ints(r->lead_ends);
  free_ints(r->lead_weights);
  // The table is the result's own: released under its own key so that it
  // never outlives the result.
  if (r->sentences) free_sentence_table(r->sentences, r->sentences->owner);
  free_mem(r);
}

// The occurrence store, the rule hits accumulator and the node pool.
#include "categorize/rule_match/mcat_occurrences.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/static_tables/int_multimap.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_slot_words.h"
#include "categorize/rule_match/mcatrules.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

int_array* level_row(mcat_occurrences* s, uint32_t level) {
  int_array* row = (int_array*)get_ptr_array(s->level_slots, level);
  if (row) return row;
  row = new_int_array(1000);
  if (!row) return nullptr;
  if (!set_ptr_array(s->level_slots, level, row)) {
    free_array(row);
    return nullptr;
  }
  return row;
}

// set_int_array with the common in-range case kept here.
inline bool put(int_array* a, uint32_t index, uint32_t value) {
  if (index < a->size) {
    a->items[index] = (int32_t)value;
    return true;
  }
  return set_int_array(a, index, (int32_t)value) != nullptr;
}

// set_float_array with the common in-range case kept here; a frozen array refuses
// every store, as set_float_array does.
inline bool put_float(float_array* a, uint32_t index, float value) {
  if (a->may_grow && index < a->size) {
    a->items[index] = value;
    return true;
  }
  return set_float_array(a, index, value) != nullptr;
}

// The slot of rule through the direct index (eval_ints: rule -> slot). An entry counts
// only when it names one of this document's slots and that slot names the rule back,
// so the index never needs clearing between documents. Whether a rule already has a
// slot follows no pattern a predictor can learn (a rule's first term in a document
// makes it), so both tests are made without a branch and the caller branches once:
// the slot named back is read at 0 when the entry names no slot of this document.
inline uint32_t indexed_slot(const mcat_occurrences* s, uint32_t rule) {
  if (rule >= s->eval_ints->size) return ABSENT;
  uint32_t slot = (uint32_t)s->eval_ints->items[rule];
  uint32_t count = s->candidate_count;
  uint32_t probe = slot & (0u - (uint32_t)(slot < count));
  uint32_t miss = (uint32_t)(slot >= count) | ((uint32_t)s->slot_rules->items[probe] ^ rule);
  return miss == 0 ? slot : ABSENT;
}

// Rules of the rule set are indexed directly; a rule id beyond it (a damaged set) goes
// to the hash, so that it cannot make the index grow without bound.
inline uint32_t find_slot(const mcat_occurrences* s, uint32_t rule) {
  uint32_t slot = indexed_slot(s, rule);
  if (slot != ABSENT || !s->rule_slots->count) return slot;
  return find_hash_long(rule, s->rule_slots);
}

// Room for the words of slot; false when it cannot be had.
bool reserve_slot_words(mcat_occurrences* s, uint32_t slot) {
  uint64_t need = MCAT_SLOT_WORDS_HEAD + ((uint64_t)slot + 1) * MCAT_SLOT_WORDS;
  if (need <= s->eval_floats->size) return true;
  if (need * 2 > INT32_MAX) return false;
  return reserve_float_array(s->eval_floats, (uint32_t)(need * 2)) != 0;
}

// Terms arrive in no order: the bounds are written whatever they were, without a branch.
inline void note_term(mcat_occurrences* s, uint32_t slot, uint32_t t) {
  uint32_t* w = mcat_slot_words(s, slot);
  w[0] = t < w[0] ? t : w[0];
  w[1] = t > w[1] ? t : w[1];
  uint64_t mask;
  memcpy(&mask, w + 2, 8);
  mask |= (uint64_t)1 << (t & 63);
  memcpy(w + 2, &mask, 8);
}

// Appends the n records of rule term t under key in one reservation: the entries are
// laid out exactly as add_int_multimap lays them one at a time. False (map unchanged)
// when the room cannot be had; the caller then adds them one by one.
bool append_records(int_multimap* m, uint32_t key, uint32_t t, uint32_t n, const uint32_t* records) {
  uint64_t entry = (uint64_t)m->record_size + 4;
  uint64_t end = (uint64_t)m->used + entry * n;
  if (m->record_size != sizeof(mcat_occurrence) || end > INT32_MAX || key == UINT32_MAX) return false;
  if ((key >= m->heads->size && !reserve_int_array(m->heads, key + 1)) ||
      (key >= m->counts->size && !reserve_int_array(m->counts, key + 1)))
    return false;
  if (end >= m->data->capacity && !reserve_d_string(m->data, 2 * end + 8)) return false;
  for (uint32_t k = m->key_count; k <= key; k++) m->counts->items[k] = 0;
  if (key >= m->key_count) m->key_count = key + 1;
  int32_t head = m->heads->items[key];
  char* at = m->data->buf + m->used;
  uint32_t pos = m->used;
  for (uint32_t i = 0; i < n; i++, at += entry, pos += (uint32_t)entry) {
    memcpy(at, &head, 4);
    memcpy(at + 4, records + (uint64_t)i * MCAT_OCCURRENCE_WORDS, sizeof(mcat_occurrence));
    memcpy(at + 4, &t, 4);
    head = (int32_t)pos;
  }
  m->heads->items[key] = head;
  m->used = (uint32_t)end;
  m->counts->items[key] += (int32_t)n;
  return true;
}

// Chains the n records of rule term t under key, which is below the key count with a
// head, the data having room for them all; the entries are those append_records lays.
[[gnu::always_inline]] inline void chain_records(int_multimap* m, uint32_t key, uint32_t t, uint32_t n,
                                                 const uint32_t* records) {
  constexpr uint32_t entry = sizeof(mcat_occurrence) + 4;
  int32_t* heads = m->heads->items;
  int32_t head = heads[key];
  uint32_t pos = m->used;
  char* at = m->data->buf + pos;
  for (uint32_t i = 0; i < n; i++, at += entry, pos += entry, records += MCAT_OCCURRENCE_WORDS) {
    memcpy(at, &head, 4);
    memcpy(at + 4, &t, 4);
    // The words after the term in pieces of 16, 16 and 4: a plain 36-byte copy may
    // become a string move, slow to start for so few bytes.
    memcpy(at + 8, records + 1, 16);
    memcpy(at + 24, records + 5, 16);
    memcpy(at + 40, records + 9, 4);
    head = (int32_t)pos;
  }
  heads[key] = head;
  m->used = pos;
  m->counts->items[key] += (int32_t)n;
}

// How many slots every per-slot array has room for, kept in the first word before the
// slots' words: the slot rules, the keys' heads and counts, the slots' words and the
// first macro level's row (a level never holds more slots than the document). 0 while
// one of them is missing or the records are not the store's own. The arrays only grow
// between documents' clearing, which takes it anew; so does every slow add.
uint32_t slot_capacity(const mcat_occurrences* s) {
  const int_multimap* m = s->slot_records;
  if (m->record_size != sizeof(mcat_occurrence) || !s->level_slot_counts->size || !s->level_slots->size ||
      s->eval_floats->size < MCAT_SLOT_WORDS_HEAD)
    return 0;
  const int_array* row = (const int_array*)s->level_slots->items[0];
  if (!row) return 0;
  uint32_t cap = (s->eval_floats->size - MCAT_SLOT_WORDS_HEAD) / MCAT_SLOT_WORDS;
  if (s->slot_rules->size < cap) cap = s->slot_rules->size;
  if (m->heads->size < cap) cap = m->heads->size;
  if (m->counts->size < cap) cap = m->counts->size;
  if (row->size < cap) cap = row->size;
  return cap;
}

inline uint32_t* capacity_word(const mcat_occurrences* s) { return (uint32_t*)s->eval_floats->items; }

void note_slot_capacity(mcat_occurrences* s) {
  if (s->eval_floats->size >= MCAT_SLOT_WORDS_HEAD) *capacity_word(s) = slot_capacity(s);
}

// Room in every per-slot array for the document's next slot, so that the inline path
// can take it, then the capacity anew. Without memory the capacity stays short and
// the slow path goes on serving.
void make_slot_room(mcat_occurrences* s) {
  uint32_t need = s->candidate_count + 1;
  if (need == 0 || s->eval_floats->size < MCAT_SLOT_WORDS_HEAD) return;
  if (*capacity_word(s) < need && s->slot_records->record_size == sizeof(mcat_occurrence)) {
    int_multimap* m = s->slot_records;
    int_array* row = s->level_slots->size ? (int_array*)s->level_slots->items[0] : nullptr;
    if (!row) row = level_row(s, 0);
    if (row && reserve_slot_words(s, need - 1) && reserve_int_array(s->slot_rules, need) &&
        reserve_int_array(m->heads, need) && reserve_int_array(m->counts, need) && reserve_int_array(row, need))
      reserve_int_array(s->level_slot_counts, 1);
  }
  note_slot_capacity(s);
}

// The warning of a full store, once per document; no record is added.
[[gnu::noinline, gnu::cold]] uint32_t store_full(mcat_occurrences* s) {
  if (!s->dropped) {
    s->dropped = 1;
    report_error_text(ERR_WARNING, "Occurrence store full: occurrences dropped.\n");
  }
  return 0;
}

// A new slot for rule, the next one of this document, with its place in its macro
// level's list, its index entry and empty term words; its records' key is opened in
// the same step, so that adding them finds the key there. ABSENT when no memory.
uint32_t open_slot(mcat_occurrences* s, uint32_t rule, const mcatrules* r) {
  uint32_t level = 0;
  if (r->level_count >= 2 && r->macro_levels && rule < r->rule_count) level = r->macro_levels[rule];
  uint32_t slot = s->candidate_count;
  if (!reserve_slot_words(s, slot)) return ABSENT;
  // Indexed first: an entry naming a slot not yet taken counts for nothing.
  bool indexed = rule < r->rule_count;
  if (indexed && !put(s->eval_ints, rule, slot)) return ABSENT;
  int_array* row = level < s->level_slots->size ? (int_array*)s->level_slots->items[level] : nullptr;
  if (!row) row = level_row(s, level);
  uint32_t at = level < s->level_slot_counts->size ? (uint32_t)s->level_slot_counts->items[level] : 0;
  if (!row || !put(s->slot_rules, slot, rule) || !put(row, at, slot) || !put(s->level_slot_counts, level, at + 1))
    return ABSENT;
  if (!indexed) set_hash_long(s->rule_slots, rule, slot);
  uint32_t* w = mcat_slot_words(s, slot);
  w[0] = UINT32_MAX, w[1] = 0, w[2] = 0, w[3] = 0;
  s->candidate_count++;
  // Keys are slots, opened in slot order: the keys up to this one get no records yet.
  int_multimap* m = s->slot_records;
  if (slot >= m->key_count && slot < m->counts->size) {
    // Slots and keys open together: the key is most often the next one.
    if (slot == m->key_count)
      m->counts->items[slot] = 0;
    else
      for (uint32_t k = m->key_count; k <= slot; k++) m->counts->items[k] = 0;
    m->key_count = slot + 1;
  }
  return slot;
}

// The one existence record of term t (no positions) under slot; 1, or 0 when no memory.
[[gnu::noinline]] uint32_t add_existence(mcat_occurrences* s, uint32_t slot, uint32_t t) {
  uint32_t record[MCAT_OCCURRENCE_WORDS] = {t, 0, 0, 0, 0, 0, 0, 0, 0, ABSENT};
  if (!add_int_multimap(s->slot_records, slot, record)) return 0;
  note_term(s, slot, t);
  return 1;
}

// The n records added one at a time, when the room for all of them at once could not
// be had; returns how many went in.
[[gnu::noinline]] uint32_t add_one_by_one(mcat_occurrences* s, uint32_t slot, uint32_t t, uint32_t n,
                                          const uint32_t* records) {
  uint32_t added = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t record[MCAT_OCCURRENCE_WORDS];
    memcpy(record, records + (uint64_t)i * MCAT_OCCURRENCE_WORDS, sizeof record);
    record[0] = t;
    if (!add_int_multimap(s->slot_records, slot, record)) break;
    added++;
  }
  if (added) note_term(s, slot, t);
  return added;
}

// The n records of term t under slot when the room for them is not at hand: in one
// reservation, else one at a time. Returns how many went in.
[[gnu::noinline]] uint32_t add_with_reservation(mcat_occurrences* s, uint32_t slot, uint32_t t, uint32_t n,
                                                const uint32_t* records) {
  if (append_records(s->slot_records, slot, t, n, records)) {
    note_term(s, slot, t);
    return n;
  }
  return add_one_by_one(s, slot, t, n, records);
}

// Every add the inline paths leave: existence records, requested lists, macro levels,
// rules beyond the direct index, growth. Takes the slot capacity anew after it.
[[gnu::noinline]] uint32_t add_slowly(mcat_occurrences* s, uint32_t t, uint32_t n, const uint32_t* records,
                                      const mcatrules_context* context, const mcatrules* r) {
  uint32_t rule = r->term_rules[t];
  if (context && context->requested_count && !is_requested_mcatrules_context(rule, context)) return 0;
  uint32_t slot = find_slot(s, rule);
  uint32_t added = 0;
  if (slot != ABSENT || (slot = open_slot(s, rule, r)) != ABSENT)
    added = n == 0 ? add_existence(s, slot, t) : add_with_reservation(s, slot, t, n, records);
  make_slot_room(s);
  return added;
}

}  // namespace

// ---- occurrence store

mcat_occurrences* new_mcat_occurrences(void) {
  mcat_occurrences* s = (mcat_occurrences*)alloc_zeroed_mem(sizeof(mcat_occurrences));
  if (!s) return nullptr;
  s->record_limit = MCAT_OCCURRENCES_LIMIT;
  s->slot_rules = new_int_array(10000);
  s->slot_records = new_int_multimap(sizeof(mcat_occurrence));
  s->rule_slots = new_hash_long(1000);
  s->level_slot_counts = new_int_array(1000);
  s->level_slots = new_ptr_array(10);
  s->field_token_counts = new_int_array(100);
  s->field_first = new_int_array(100);
  s->field_last = new_int_array(100);
  s->byte_offsets = new_int_array(1000);
  s->matched_texts = new_d_string(1000);
  s->eval_set = new_hash_long(1000);
  s->eval_ints = new_int_array(1000);
  s->eval_floats = new_float_array(1000);
  if (!s->slot_rules || !s->slot_records || !s->rule_slots || !s->level_slot_counts || !s->level_slots ||
      !s->field_token_counts || !s->field_first || !s->field_last || !s->byte_offsets || !s->matched_texts ||
      !s->eval_set || !s->eval_ints || !s->eval_floats) {
    s->count = 0;
    s->owner = 0;
    free_mcat_occurrences(s, 0);
    return nullptr;
  }
  return s;
}

void free_mcat_occurrences(mcat_occurrences* s, uint32_t owner) {
  if (!s || s->owner != owner) return;
  if (s->count >= 2) {
    s->count--;
    return;
  }
  free_array(s->slot_rules);
  free_int_multimap(s->slot_records);
  free_hash_long(s->rule_slots);
  free_array(s->level_slot_counts);
  if (s->level_slots) {
    for (uint32_t i = 0; i < s->level_slots->size; i++) free_array(get_ptr_array(s->level_slots, i));
    free_array(s->level_slots);
  }
  free_array(s->field_token_counts);
  free_array(s->field_first);
  free_array(s->field_last);
  free_array(s->byte_offsets);
  free_d_string(s->matched_texts);
  free_hash_long(s->replacement_offsets);
  free_d_strings(s->replaced_texts, (int32_t)owner);
  free_hash_long(s->eval_set);
  free_array(s->eval_ints);
  free_array(s->eval_floats);
  free_mem(s);
}

void clear_mcat_occurrences(mcat_occurrences* s, const mcatrules* r) {
  s->candidate_count = 0;
  s->dropped = 0;
  // Only rules beyond the direct index land in the hash; the index needs no clearing.
  if (s->rule_slots->count) clear_hash_long(s->rule_slots);
  // Keys are opened before their records go in, and a key's records are walked by its
  // count: the heads of the last document need no zeroing. A very large one is still
  // given back the way the map's reset does.
  int_multimap* m = s->slot_records;
  if (m->heads->size > 1000000) {
    reset_int_multimap(m);
  } else {
    m->key_count = 0;
    m->used = 0;
  }
  uint32_t levels = r ? r->level_count : s->level_slot_counts->size;
  if (levels == 0) levels = 1;
  for (uint32_t l = 0; l < levels && l < s->level_slot_counts->size; l++) s->level_slot_counts->items[l] = 0;
  // The replacement data belongs to one document's text.
  free_hash_long(s->replacement_offsets);
  s->replacement_offsets = nullptr;
  if (s->replaced_texts) free_d_strings(s->replaced_texts, s->replaced_texts->owner);
  s->replaced_texts = nullptr;
  if (s->eval_set->count) clear_hash_long(s->eval_set);
  note_slot_capacity(s);
}

uint32_t add_mcat_occurrences(mcat_occurrences* s, uint32_t t, uint32_t n, const uint32_t* records,
                              const mcatrules_context* context, const mcatrules* r, mcat_engine* engine) {
  (void)engine;
  int_multimap* m = s->slot_records;
  if (m->used > s->record_limit) return store_full(s);
  if (!r || t >= r->term_count || !r->term_active || r->term_active[t] != 1 || !r->term_rules) return 0;
  uint32_t rule = r->term_rules[t];
  uint64_t end = (uint64_t)m->used + (uint64_t)(sizeof(mcat_occurrence) + 4) * n;
  // Records of a rule of the direct index with no requested list, the data having room:
  // they go straight in, into the rule's slot or a new one. The rest goes the slow way.
  if ((context && context->requested_count) || n == 0 || rule >= s->eval_ints->size || end > INT32_MAX ||
      end >= m->data->capacity)
    return add_slowly(s, t, n, records, context, r);
  uint32_t cap = *capacity_word(s);
  // Whether the rule has its slot yet follows no pattern (its first term in the document
  // makes it): both tests of indexed_slot are made without a branch, and one branch taken.
  uint32_t slot = (uint32_t)s->eval_ints->items[rule];
  uint32_t count = s->candidate_count;
  uint32_t probe = slot & (0u - (uint32_t)(slot < count));
  uint32_t miss = (uint32_t)(slot >= count) | ((uint32_t)s->slot_rules->items[probe] ^ rule);
  if (miss == 0) {
    // The capacity bounds the key's head and count.
    if (slot >= m->key_count || slot >= cap) return add_slowly(s, t, n, records, context, r);
    note_term(s, slot, t);
  } else {
    // A new slot, the next one: one bound, the capacity, covers every per-slot array,
    // the level's count never passing the slot count; its key is the next one.
    if (count >= cap || count != m->key_count || rule >= r->rule_count || r->level_count >= 2 ||
        s->rule_slots->count)
      return add_slowly(s, t, n, records, context, r);
    int32_t* level_counts = s->level_slot_counts->items;
    uint32_t at = (uint32_t)level_counts[0];
    if (at >= cap) return add_slowly(s, t, n, records, context, r);
    slot = count;
    s->eval_ints->items[rule] = (int32_t)slot;
    s->slot_rules->items[slot] = (int32_t)rule;
    ((int_array*)s->level_slots->items[0])->items[at] = (int32_t)slot;
    level_counts[0] = (int32_t)(at + 1);
    uint32_t* w = mcat_slot_words(s, slot);
    uint64_t mask = (uint64_t)1 << (t & 63);
    w[0] = t, w[1] = t;
    memcpy(w + 2, &mask, 8);
    s->candidate_count = slot + 1;
    m->counts->items[slot] = 0;
    m->key_count = slot + 1;
  }
  chain_records(m, slot, t, n, records);
  return n;
}

uint32_t get_records_mcat_occurrences(int_array* out, uint32_t slot, const mcat_occurrences* s, d_string* scratch) {
  const int_multimap* m = s->slot_records;
  if (slot >= m->key_count) return 0;
  uint32_t n = (uint32_t)get_int_array(m->counts, slot);
  if (n == 0) return 0;
  if (!reserve_int_array(out, n * MCAT_OCCURRENCE_WORDS)) return 0;
  // The map chains newest first; hand the records out in the order they came.
  int32_t pos = get_int_array(m->heads, slot);
  for (uint32_t i = n; i-- > 0;) {
    memcpy(out->items + (uint64_t)i * MCAT_OCCURRENCE_WORDS, m->data->buf + pos + 4, sizeof(mcat_occurrence));
    memcpy(&pos, m->data->buf + pos, 4);
  }
  (void)scratch;
  return n;
}

uint32_t get_slot_mcat_occurrences(const mcat_occurrences* s, uint32_t rule) { return find_slot(s, rule); }

uint32_t get_terms_mask_mcat_occurrences(const mcat_occurrences* s, uint32_t slot, uint32_t lo, uint64_t* mask) {
  const int_multimap* m = s->slot_records;
  *mask = 0;
  if (slot >= m->key_count) return 0;
  uint32_t n = (uint32_t)m->counts->items[slot];
  if (n == 0) return 0;
  if (quick_terms_mask_mcat_occurrences(s, slot, lo, mask)) return n;
  int32_t pos = m->heads->items[slot];
  uint64_t bits = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t t;
    memcpy(&t, m->data->buf + pos + 4, 4);
    if (t >= lo && t - lo < 64) bits |= (uint64_t)1 << (t - lo);
    memcpy(&pos, m->data->buf + pos, 4);
  }
  *mask = bits;
  return n;
}

uint32_t get_level_count_mcat_occurrences(const mcat_occurrences* s, uint32_t l) {
  return (uint32_t)get_int_array(s->level_slot_counts, l);
}

uint32_t get_level_slot_mcat_occurrences(const mcat_occurrences* s, uint32_t l, uint32_t i) {
  if (i >= get_level_count_mcat_occurrences(s, l)) return ABSENT;
  int_array* row = (int_array*)get_ptr_array(s->level_slots, l);
  return row ? (uint32_t)get_int_array(row, i) : ABSENT;
}

int32_t set_field_mcat_occurrences(mcat_occurrences* s, uint32_t f, uint32_t tokens, uint32_t first,
                                   uint32_t last) {
  return set_int_array(s->field_token_counts, f, (int32_t)tokens) &&
         set_int_array(s->field_first, f, (int32_t)first) && set_int_array(s->field_last, f, (int32_t)last);
}

int32_t set_token_bytes_mcat_occurrences(mcat_occurrences* s, uint32_t k, uint32_t first, uint32_t last) {
  if (k >= UINT32_MAX / 2) return 0;
  return set_int_array(s->byte_offsets, 2 * k, (int32_t)first) &&
         set_int_array(s->byte_offsets, 2 * k + 1, (int32_t)last);
}

// ---- rule hits accumulator

mcat_rule_hits* new_mcat_rule_hits(void) {
  mcat_rule_hits* h = (mcat_rule_hits*)alloc_zeroed_mem(sizeof(mcat_rule_hits));
  if (!h) return nullptr;
  h->terms = new_int_array(1000);
  h->counts = new_int_array(1000);
  h->first_weights = new_int_array(1000);
  h->first_weight_indexes = new_int_array(1000);
  h->weights = new_float_array(100);
  h->record_counts = new_int_array(1000);
  h->record_offsets = new_int_array(1000);
  h->weight_index_set = new_hash_long(100);
  h->records = new_int_array(1000);
  if (!h->terms || !h->counts || !h->first_weights || !h->first_weight_indexes || !h->weights ||
      !h->record_counts || !h->record_offsets || !h->weight_index_set || !h->records) {
    free_mcat_rule_hits(h, 0);
    return nullptr;
  }
  return h;
}

void free_mcat_rule_hits(mcat_rule_hits* h, uint32_t owner) {
  if (!h || h->owner != owner) return;
  if (h->count >= 2) {
    h->count--;
    return;
  }
  free_array(h->terms);
  free_array(h->counts);
  free_array(h->first_weights);
  free_array(h->first_weight_indexes);
  free_array(h->weights);
  free_array(h->record_counts);
  free_array(h->record_offsets);
  free_hash_long(h->weight_index_set);
  free_array(h->records);
  free_mem(h);
}

void clear_mcat_rule_hits(mcat_rule_hits* h) {
  h->entry_count = 0;
  h->words_used = 0;
}

int32_t add_mcat_rule_hits(mcat_rule_hits* h, uint32_t t, const uint32_t* record, uint32_t keep_positions,
                           uint32_t mode, const mcatrules_context* context) {
  uint32_t index = record[8];
  uint32_t e = h->entry_count;
  if (e > 0 && (uint32_t)h->terms->items[e - 1] == t) {
    e--;
    h->counts->items[e]++;
    float add = 0;
    if (mode == 2) {
      add = get_field_weight_mcatrules_context(context, index);
    } else if (mode == 1 && index != ABSENT && find_hash_long(index, h->weight_index_set) == ABSENT) {
      add = get_field_weight_mcatrules_context(context, index);
      set_hash_long(h->weight_index_set, index, 1);
    }
    if (mode == 1 || mode == 2) h->weights->items[e] += add;
  } else {
    float weight = mode == 1 || mode == 2 ? get_field_weight_mcatrules_context(context, index) : 0.0f;
    if (!put(h->terms, e, t) || !put(h->counts, e, 1) || !put(h->first_weights, e, record[6]) ||
        !put(h->first_weight_indexes, e, index) || !put_float(h->weights, e, weight) || !put(h->record_counts, e, 0) ||
        !put(h->record_offsets, e, h->words_used))
      return 0;
    if (mode == 1) {
      clear_hash_long(h->weight_index_set);
      if (index != ABSENT) set_hash_long(h->weight_index_set, index, 1);
    }
    h->entry_count = e + 1;
  }
  if (keep_positions) {
    if ((uint64_t)h->words_used + MCAT_OCCURRENCE_WORDS <= h->records->size)
      memcpy(h->records->items + h->words_used, record, MCAT_OCCURRENCE_WORDS * sizeof(int32_t));
    else if (!set_range_int_array(h->records, h->words_used, MCAT_OCCURRENCE_WORDS, (const int32_t*)record))
      return 0;
    h->records->items[h->words_used] = (int32_t)t;
    h->words_used += MCAT_OCCURRENCE_WORDS;
    h->record_counts->items[e]++;
  }
  return 1;
}

// ---- node pool

namespace {

void free_node_state(mcat_node_state* n) {
  free_array(n->child_matched);
  free_array(n->child_count_a);
  free_array(n->child_count_b);
  free_d_string(n->child_is_term);
  free_array(n->child_weight);
  free_array(n->child_record_count);
  free_array(n->child_first_record);
  free_array(n->child_cursor);
  free_array(n->records);
  free_array(n->new_records);
  free_array(n->group_sizes);
  free_array(n->group_records);
  free_mem(n);
}

mcat_node_state* new_node_state(void) {
  mcat_node_state* n = (mcat_node_state*)alloc_zeroed_mem(sizeof(mcat_node_state));
  if (!n) return nullptr;
  n->weight = 1.0f;
  n->child_matched = new_int_array(100);
  n->child_count_a = new_int_array(100);
  n->child_count_b = new_int_array(100);
  n->child_is_term = new_d_string(100);
  n->child_weight = new_float_array(100);
  n->child_record_count = new_int_array(100);
  n->child_first_record = new_int_array(100);
  n->child_cursor = new_int_array(100);
  n->records = new_int_array(100);
  n->new_records = new_int_array(100);
  n->group_sizes = new_int_array(100);
  n->group_records = new_int_array(100);
  if (!n->child_matched || !n->child_count_a || !n->child_count_b || !n->child_is_term || !n->child_weight ||
      !n->child_record_count || !n->child_first_record || !n->child_cursor || !n->records || !n->new_records ||
      !n->group_sizes || !n->group_records) {
    free_node_state(n);
    return nullptr;
  }
  return n;
}

}  // namespace

mcat_node_pool* new_mcat_node_pool(void) {
  mcat_node_pool* p = (mcat_node_pool*)alloc_zeroed_mem(sizeof(mcat_node_pool));
  if (!p) return nullptr;
  p->nodes = new_ptr_array(100);
  if (!p->nodes) {
    free_mem(p);
    return nullptr;
  }
  return p;
}

mcat_node_state* take_mcat_node_pool(mcat_node_pool* p) {
  if (p->used < p->allocated) return (mcat_node_state*)get_ptr_array(p->nodes, p->used++);
  mcat_node_state* n = new_node_state();
  if (!n) return nullptr;
  if (!set_ptr_array(p->nodes, p->used, n)) {
    free_node_state(n);
    return nullptr;
  }
  p->allocated = ++p->used;
  return n;
}

mcat_node_state* get_mcat_node_pool(mcat_node_pool* p, uint32_t index) {
  return index < p->allocated ? (mcat_node_state*)get_ptr_array(p->nodes, index) : nullptr;
}

void empty_mcat_node_pool(mcat_node_pool* p) { p->used = 0; }

void free_mcat_node_pool(mcat_node_pool* p, uint32_t owner) {
  if (!p || p->owner != owner) return;
  if (p->count >= 2) {
    p->count--;
    return;
  }
  for (uint32_t i = 0; i < p->allocated; i++) {
    mcat_node_state* n = (mcat_node_state*)get_ptr_array(p->nodes, i);
    if (!n || n->owner != owner) continue;
    if (n->count >= 2)
      n->count--;
    else
      free_node_state(n);
  }
  free_array(p->nodes);
  free_mem(p);
}

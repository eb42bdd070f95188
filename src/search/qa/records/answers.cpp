/*
 * Collects candidate answers for one document context and merges them into a collection that sums
 * weights per distinct word sequence. add_candidate fills the table, keeping one row per sequence;
 * merge_candidates then turns rows into answer ids, adds up their weights and appends an
 * occurrence record for each. The caller sets the table's document and context offset before
 * merging and resets the table between contexts. The remaining functions build and release the
 * records behind this, with constructors that release a partly built record when an allocation
 * fails.
 */
#include "search/qa/records/answers.h"

#include "containers/hash/hash_string.h"
#include "containers/heap/int_heap.h"
#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "search/qa/records/last_holder.h"
#include "search/qa/records/question_record.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/static_tables/int_multimap.h"
#include "base/stream/stream.h"

namespace {

// Null counts as length 0. Otherwise the terminator must be present, as nothing else bounds the
// scan.
uint32_t sequence_length(const int32_t* s) {
  uint32_t n = 0;
  while (s && (uint32_t)s[n] != QB_LIST_END) n++;
  return n;
}

// The row's values up to its 100000001, or null for a missing row.
const int32_t* row_of(const int_array_2d* t, uint32_t row) { return get_row_items_int_array_2d(t, row); }

// Neither row is read past its end: if one stops earlier, its terminator differs from the other's
// value. {6, 7} against {6} fails at index 1.
bool same_sequence(const int32_t* a, const int32_t* b) {
  for (uint32_t i = 0;; i++) {
    if (a[i] != b[i]) return false;
    if ((uint32_t)a[i] == QB_LIST_END) return true;
  }
}

// True when s (n values) occurs as a contiguous run of the question's term ids.
bool run_of_question(const int32_t* s, uint32_t n, const int_array* ids) {
  if (!ids) return false;
  uint32_t m = 0;
  while (m < ids->size && (uint32_t)ids->items[m] != QB_LIST_END) m++;
  // With question terms 5, 6, 7 and the sequence 6, 7, m is 3: i = 0 fails on 5 and i = 1 matches.
  // An empty sequence matches at once and so counts as a run.
  for (uint32_t i = 0; i + n <= m; i++) {
    uint32_t k = 0;
    while (k < n && ids->items[i + k] == s[k]) k++;
    if (k == n) return true;
  }
  return false;
}

// The terminator goes in behind the values, so leftovers of a longer sequence in a reused row are
// not read.
void store_sequence(int_array_2d* t, uint32_t row, const int32_t* s, uint32_t n) {
  for (uint32_t k = 0; k < n; k++) set_int_array_2d(t, row, k, s[k]);
  set_int_array_2d(t, row, n, (int32_t)QB_LIST_END);
}

// depth is the number of levels below this one. At 0 the items are int arrays, above that they are
// levels, so a wrong depth would free items as the wrong type.
void free_level(pattern_level* l, uint32_t depth) {
  if (!l) return;
  for (int32_t i = 0; l->items && i <= l->highest && (uint32_t)i < l->items->size; i++) {
    void* item = l->items->items[i];
    if (depth == 0) {
      free_array(item);
    } else {
      free_level((pattern_level*)item, depth - 1);
    }
  }
  free_array(l->items);
  free_mem(l);
}

pattern_level* new_level(void) {
  pattern_level* l = (pattern_level*)alloc_zeroed_mem(sizeof(pattern_level));
  if (!l) return nullptr;
  // highest is an inclusive index, so the 0 left by zeroed memory would claim that item 0 is in
  // use.
  l->highest = -1;
  l->items = new_ptr_array(10);
  if (!l->items) {
    free_mem(l);
    return nullptr;
  }
  return l;
}

}  // namespace

candidate_table* new_candidate_table(void) {
  candidate_table* t = (candidate_table*)alloc_zeroed_mem(sizeof(candidate_table));
  if (!t) return nullptr;
  t->sequences = new_array_2d(100);
  t->starts = new_int_array(100);
  t->ends = new_int_array(100);
  t->relevancy1 = new_int_array(100);
  t->relevancy2 = new_int_array(100);
  if (!t->sequences || !t->starts || !t->ends || !t->relevancy1 || !t->relevancy2) {
    free_candidate_table(t);
    return nullptr;
  }
  return t;
}

void free_candidate_table(candidate_table* t) {
  if (!t) return;
  free_int_array_2d(t->sequences);
  free_array(t->starts);
  free_array(t->ends);
  free_array(t->relevancy1);
  free_array(t->relevancy2);
  free_mem(t);
}

// Rows stay allocated and are overwritten later. document and context_offset keep their old
// values, so the caller must set them for the next context.
void reset_candidate_table(candidate_table* t) { t->count = 0; }

void add_candidate(candidate_table* t, int32_t relevancy1, int32_t relevancy2, const int32_t* sequence,
                   int32_t start, int32_t end) {
  if (!t || !sequence) return;
  for (uint32_t i = 0; i < t->count; i++) {
    const int32_t* stored = row_of(t->sequences, i);
    if (!stored || !same_sequence(stored, sequence)) continue;
    // On a tie the earlier candidate stays. The four values are replaced together so that start
    // and end still belong to the relevancy kept.
    if ((uint32_t)get_int_array(t->relevancy1, i) < (uint32_t)relevancy1) {
      set_int_array(t->relevancy1, i, relevancy1);
      set_int_array(t->relevancy2, i, relevancy2);
      set_int_array(t->starts, i, start);
      set_int_array(t->ends, i, end);
    }
    return;
  }
  uint32_t i = t->count;
  store_sequence(t->sequences, i, sequence, sequence_length(sequence));
  if (!row_of(t->sequences, i) || !set_int_array(t->relevancy1, i, relevancy1)) return;
  set_int_array(t->relevancy2, i, relevancy2);
  set_int_array(t->starts, i, start);
  set_int_array(t->ends, i, end);
  // The count rises last, so a row whose sequence or relevancy 1 could not be stored stays
  // invisible and the next call writes over it.
  t->count = i + 1;
}

void merge_candidates(answer_collection* c, candidate_table* t, question_record* q, answer_part* part) {
  (void)part;
  if (!c || !t) return;
  for (uint32_t i = 0; i < t->count; i++) {
    const int32_t* s = row_of(t->sequences, i);
    if (!s) continue;
    uint32_t n = sequence_length(s);
    // The key is the ids' bytes without the terminator, 8 bytes for {6, 8}. Lookup and insertion
    // must use the same length.
    uint32_t id = find_bytes_hash_string(s, n * 4, c->sequence_table);
    if (id == QB_ABSENT) {
      // Checked only for a sequence without an id; one already in the collection is merged without
      // consulting the question.
      if (run_of_question(s, n, q ? q->term_ids : nullptr)) continue;
      id = c->answer_count;
      // Resetting the collection leaves old weights in place, so a new id has to start its sum
      // from 0 here.
      if (!set_int_array(c->weights, id, 0)) continue;
      store_sequence(c->sequences, id, s, n);
      set_bytes_hash_string(c->sequence_table, s, n * 4, id);
      c->answer_count = id + 1;
    }
    int32_t r1 = get_int_array(t->relevancy1, i);
    // Adding as unsigned makes an overflowing sum wrap, where signed addition would be undefined.
    // Two merges of 40 give 80.
    set_int_array(c->weights, id, (int32_t)((uint32_t)get_int_array(c->weights, id) + (uint32_t)r1));
    // Seven 4-byte values make up the 28 bytes that the multimap was created with, so the layout
    // and ANSWER_OCCURRENCE_SIZE must change together.
    int32_t record[7] = {t->document, t->context_offset, r1, get_int_array(t->relevancy2, i), 0,
                         get_int_array(t->starts, i), get_int_array(t->ends, i)};
    add_int_multimap(c->occurrences, id, record);
  }
}

answer_collection* new_answer_collection(void) {
  answer_collection* c = (answer_collection*)alloc_zeroed_mem(sizeof(answer_collection));
  if (!c) return nullptr;
  c->record_size = ANSWER_OCCURRENCE_SIZE;
  c->weights = new_int_array(100);
  c->sequences = new_array_2d(100);
  c->occurrences = new_int_multimap(ANSWER_OCCURRENCE_SIZE);
  c->work1[0] = new_int_array(1000);
  c->work1[1] = new_int_array(3000);
  c->sequence_table = new_hash_string(1000, 0);
  c->work2[0] = new_int_array(1000);
  c->work2[1] = new_int_array(1000);
  c->work3 = new_int_array(1000);
  c->text = new_d_string(1000);
  c->work4 = new_int_array(100);
  if (!c->weights || !c->sequences || !c->occurrences || !c->work1[0] || !c->work1[1] || !c->sequence_table ||
      !c->work2[0] || !c->work2[1] || !c->work3 || !c->text || !c->work4) {
    free_answer_collection(c, 0);
    return nullptr;
  }
  return c;
}

void reset_answer_collection(answer_collection* c) {
  c->answer_count = 0;
  // The table must be emptied along with the count, or a known sequence would find an old id at or
  // beyond answer_count.
  clear_hash_string(c->sequence_table);
  reset_int_multimap(c->occurrences);
  reset_d_string(c->text);
}

void free_answer_collection(answer_collection* c, int32_t owner) {
  if (!last_holder(c, owner)) return;
  free_array(c->weights);
  free_int_array_2d(c->sequences);
  free_int_multimap(c->occurrences);
  free_array(c->work1[0]);
  free_array(c->work1[1]);
  free_hash_string(c->sequence_table);
  free_array(c->work2[0]);
  free_array(c->work2[1]);
  free_array(c->work3);
  free_d_string(c->text);
  free_array(c->work4);
  free_mem(c);
}

pattern_record* new_pattern_record(void) {
  pattern_record* p = (pattern_record*)alloc_zeroed_mem(sizeof(pattern_record));
  if (!p) return nullptr;
  p->tree = new_level();
  bool ok = p->tree;
  // The allocation stands left of && so that it runs even after an earlier failure.
  for (int_array*& a : p->arrays) ok = (a = new_int_array(100)) && ok;
  for (float_array*& f : p->floats) ok = (f = new_float_array(100)) && ok;
  p->values[1] = 2;
  p->values[3] = 2;
  if (!ok) {
    free_pattern_record(p, 0);
    return nullptr;
  }
  return p;
}

void free_pattern_record(pattern_record* p, int32_t owner) {
  if (!last_holder(p, owner)) return;
  // operations is null in a new record. When set, it is released through its own function pointer.
  if (p->operations && p->operations->release) p->operations->release(p->operations, 0);
  // 2 matches the three levels of the tree: two of level records, then one whose items are int
  // arrays.
  free_level(p->tree, 2);
  for (int_array* a : p->arrays) free_array(a);
  for (float_array* f : p->floats) free_array(f);
  free_mem(p);
}

context_buffers* new_context_buffers(void) {
  context_buffers* b = (context_buffers*)alloc_zeroed_mem(sizeof(context_buffers));
  if (!b) return nullptr;
  bool ok = true;
  for (int_array*& a : b->arrays) ok = (a = new_int_array(2000)) && ok;
  for (d_string*& s : b->texts) ok = (s = new_d_string(2000)) && ok;
  ok = (b->third = new_int_array(2000)) && ok;
  if (!ok) {
    free_context_buffers(b, 0);
    return nullptr;
  }
  return b;
}

void free_context_buffers(context_buffers* b, int32_t owner) {
  if (!last_holder(b, owner)) return;
  for (int_array* a : b->arrays) free_array(a);
  for (d_string* s : b->texts) free_d_string(s);
  free_array(b->third);
  free_mem(b);
}

answer_part* new_answer_part(void) {
  answer_part* p = (answer_part*)alloc_zeroed_mem(sizeof(answer_part));
  if (!p) return nullptr;
  p->collection = new_answer_collection();
  p->pattern = new_pattern_record();
  p->buffers = new_context_buffers();
  p->candidates = new_candidate_table();
  p->array = new_int_array(1000);
  p->scratch = new_scratch_pool();
  p->heap = new_min_int_heap(1000);
  if (!p->collection || !p->pattern || !p->buffers || !p->candidates || !p->array || !p->scratch || !p->heap) {
    free_answer_part(p, 0);
    return nullptr;
  }
  return p;
}

// owner is checked against the part alone. The counted members are released with 0, the key they
// got from their zeroed memory.
void free_answer_part(answer_part* p, int32_t owner) {
  if (!last_holder(p, owner)) return;
  free_answer_collection(p->collection, 0);
  free_pattern_record(p->pattern, 0);
  free_context_buffers(p->buffers, 0);
  free_candidate_table(p->candidates);
  free_array(p->array);
  release_scratch_pool(p->scratch, 0);
  if (p->heap) release_int_heap(p->heap, 0);
  free_mem(p);
}

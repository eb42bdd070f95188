/*
 * Matches a question against a dictionary of key phrases and produces the other phrasings of the
 * same class. parse_question_syndic turns the question into a lattice of words and weighted
 * concepts, walks it together with the key automaton, loads the heaviest match and maps its
 * elements onto the canonical order of the class. generate_equic_syndic works from that stored
 * match, so it needs a successful parse first; it maps the canonical parse back onto each member's
 * key. The parser state keeps the results between these calls, while the workspace holds the queue
 * and scratch records that each call overwrites.
 */
#include "search/qa/syndic/syndic.h"

#include <stdio.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "search/qa/records/last_holder.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_result.h"
#include "extract/extraction_data/qx_results.h"

namespace {

// A concept competes with the words it covers at 1000 per word. If both readings lead to a key, a
// concept over two words wins with 2001, and also with 2000, since the path with fewer elements is
// met first and a tie does not replace it.
constexpr int32_t WORD_WEIGHT = 1000;
// Queue entries one search may push: the lattice is acyclic, but the paths
// through it multiply; a question that would need more gives up the search
// with what it found so far.
constexpr uint32_t QUEUE_LIMIT = 1u << 20;


// The arrays store signed integers, while ids, offsets and the marker values are compared as
// unsigned.
uint32_t u32(const int_array* a, uint32_t i) { return (uint32_t)get_int_array(a, i); }

// Reads the u32 at byte offset *at of the entry bytes; false past their end.
bool read_word(const d_string* bytes, uint64_t* at, uint32_t* out) {
  // The offset is 64 bits wide, so adding 4 to an offset taken from a 32-bit array cannot wrap. On
  // failure neither the offset nor the output changes. The bytes are taken lowest first on any
  // machine: 01 02 00 00 reads as 513.
  if (*at + 4 > bytes->len) return false;
  const uint8_t* p = (const uint8_t*)bytes->buf + *at;
  *out = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  *at += 4;
  return true;
}

// The arrival of the transition labelled label from state, or 100000000.
uint32_t key_step(fsobject* keys, fso_iter* it, uint32_t state, uint32_t label) {
  // The scan stops at the first transition with this label, so one arrival per label is all it can
  // report. The iterator belongs to the caller and is reused by each call, so two scans cannot be
  // interleaved on it.
  for (fso_iter* t = keys->firstTransX(keys, it, state); t; t = keys->nextTransX(keys, t))
    if (keys->labelX(keys, t, 0) == label) return keys->arrStateX(keys, t);
  return QB_ABSENT;
}

// Type 0 stands for a state where no key ends, and an automaton without a type function is treated
// as having only such states.
uint32_t key_type(fsobject* keys, uint32_t state) { return keys->stateType ? keys->stateType(keys, state) : 0; }

void set_byte(d_string* s, uint32_t i, char value) {
  put_char_d_string(s, i, value);
  // The length only grows. Flags left from an earlier, longer parse stay in the string, and are
  // overwritten when set_element reaches their index again.
  if (s->len < (uint64_t)i + 1) set_len_d_string(s, (uint64_t)i + 1);
}

// A flag that was never written reads as 0.
char get_byte(const d_string* s, uint32_t i) { return i < s->len ? s->buf[i] : 0; }

// Element i of p: id, no words, flags.
void set_element(syndic_parse* p, uint32_t i, uint32_t id, char optional, char not_a_term) {
  set_int_array(p->element_ids, i, (int32_t)id);
  // Setting the count to 0 is what discards the words of an earlier use of this slot. add_word
  // appends at the count, so set_element has to come first.
  set_int_array(p->word_counts, i, 0);
  set_byte(p->optional, i, optional);
  set_byte(p->not_a_term, i, not_a_term);
}

void add_word(syndic_parse* p, uint32_t i, uint32_t id, const char* text) {
  uint32_t k = u32(p->word_counts, i);
  set_int_array_2d(p->word_ids, i, k, (int32_t)id);
  set_d_strings_2d(p->word_texts, i, k, text);
  set_int_array(p->word_counts, i, (int32_t)k + 1);
}

void copy_words(syndic_parse* dest, uint32_t i, const syndic_parse* src, uint32_t j) {
  uint32_t n = u32(src->word_counts, j);
  for (uint32_t k = 0; k < n; k++)
    add_word(dest, i, (uint32_t)get_int_array_2d(src->word_ids, j, k), get_d_strings_2d(src->word_texts, j, k));
}

bool push(syndic_workspace* w, int32_t lattice, int32_t key, int32_t weight, int32_t parent) {
  uint32_t at = (uint32_t)w->queue_tail * 4;
  // An entry is four integers: lattice state, key state, weight and the index of its parent. The
  // last one is stored first, so if the array cannot grow the call fails before the entry is begun
  // and the tail stays put.
  if ((uint32_t)w->queue_tail >= QUEUE_LIMIT || !set_int_array(w->queue, at + 3, parent)) return false;
  set_int_array(w->queue, at, lattice);
  set_int_array(w->queue, at + 1, key);
  set_int_array(w->queue, at + 2, weight);
  w->queue_tail++;
  w->queue_count++;
  return true;
}

void add_edge(syndic_parser_state* s, uint32_t from, uint32_t to, uint32_t label, int32_t weight) {
  uint32_t at = s->edge_count * 4;
  // The highest index is written first, as in push. If that fails the edge is left out and the
  // count does not cover it.
  if (!set_int_array(s->edges, at + 3, weight)) return;
  set_int_array(s->edges, at, (int32_t)from);
  set_int_array(s->edges, at + 1, (int32_t)to);
  set_int_array(s->edges, at + 2, (int32_t)label);
  s->edge_count++;
}

// Fills the lattice of the question: one edge per word, one per weighted concept.
bool build_lattice(syndic_parser_state* s, const char* question, syndic_dictionary* d, syndic_workspace* w) {
  // The concept result belongs to one concept set and is kept from question to question. It is
  // made anew only when the dictionary brings a different set.
  if (!s->concepts || s->concepts_of != d->concept_set) {
    if (s->concepts) free_concepts_result(s->concepts, 0);
    s->concepts = new_concepts_result(d->concept_set);
    s->concepts_of = d->concept_set;
    if (!s->concepts) return false;
  }
  uint32_t results = extract_concepts_with_sent_info(s->concepts, question, d->concept_set, d->context, w->concepts);
  token_list* tokens = s->concepts->qx ? s->concepts->qx->tokens : nullptr;
  uint32_t words = tokens ? tokens->count : 0;
  clear_d_strings(s->words);
  s->edge_count = 0;
  s->word_count = words;
  for (uint32_t h = 0; h < words; h++) {
    const char* text = get_text_token_list(tokens, h);
    set_d_strings(s->words, h, text ? text : "");
    // Word h leads from state h to h + 1, so n words give states 0 to n. An edge labelled
    // QB_ABSENT stays in the lattice, but the search passes over it.
    add_edge(s, h, h + 1, find_alph_o(d->elements, text ? text : ""), WORD_WEIGHT);
  }
  d_string* name = w->text;
  for (uint32_t i = 0; i < results; i++) {
    reset_d_string(name);
    get_type_concepts_result(name, i, d->concept_set, s->concepts);
    uint32_t weight = d->weights ? find_hash_string(name->buf ? name->buf : "", d->weights) : QB_ABSENT;
    // A concept type takes part only if the dictionary gives it a weight other than 0.
    if (weight == 0 || weight == QB_ABSENT) continue;
    uint32_t first = 0, last = 0;
    if (!get_word_position_concepts_result(&first, &last, i, s->concepts)) continue;
    // The edge below ends at last + 1, so a position past the last word would lead outside the
    // lattice.
    if (first > last || last >= words) continue;
    // The last word is inclusive: a concept over words 2 and 3 becomes an edge from state 2 to
    // state 4, beside the two word edges. The weight is capped so that it does not turn negative
    // as a signed number.
    add_edge(s, first, last + 1, find_alph_o(d->elements, name->buf), (int32_t)(weight > INT32_MAX ? INT32_MAX : weight));
  }
  return true;
}

}  // namespace

// ---- records

syndic_dictionary* new_syndic_dictionary(void) {
  return (syndic_dictionary*)alloc_zeroed_mem(sizeof(syndic_dictionary));
}

void free_syndic_dictionary(syndic_dictionary* d, int32_t owner) {
  // Nothing is released until last_holder says that this owner was the last one.
  if (!last_holder(d, owner)) return;
  if (d->concept_set) free_concepts(d->concept_set, 0);
  if (d->context) free_concepts_context(d->context, 0);
  release_hash_string(d->weights, 0);
  if (d->operations && d->operations->release) d->operations->release(d->operations, 0);
  // The key automaton holds a reference on the element alphabet: it goes first.
  if (d->keys) release_or_destroy_fso(d->keys);
  if (d->elements) release_alph_o(d->elements, 0);
  release_hash_string(d->strings, 0);
  free_d_string(d->not_a_term);
  free_array(d->entry_offsets);
  free_d_string(d->entry_bytes);
  if (d->sets) release_hash_lset(d->sets, 0);
  free_array(d->class_sizes);
  free_array(d->class_starts);
  free_array(d->class_members);
  free_array(d->canonical_offsets);
  free_array(d->canonical_items);
  free_mem(d);
}

syndic_parse* new_syndic_parse(void) {
  syndic_parse* p = (syndic_parse*)alloc_zeroed_mem(sizeof(syndic_parse));
  if (!p) return nullptr;
  p->element_ids = new_int_array(10);
  p->word_counts = new_int_array(10);
  p->word_ids = new_array_2d(10);
  p->optional = new_d_string(10);
  p->not_a_term = new_d_string(10);
  p->texts = new_d_strings(10);
  p->word_texts = new_array_2d(10);
  // The record starts zeroed, so whatever could not be allocated is null when the partly built
  // parse is freed.
  if (!p->element_ids || !p->word_counts || !p->word_ids || !p->optional || !p->not_a_term || !p->texts ||
      !p->word_texts) {
    free_syndic_parse(p);
    return nullptr;
  }
  return p;
}

void free_syndic_parse(syndic_parse* p) {
  if (!p) return;
  free_array(p->element_ids);
  free_array(p->word_counts);
  free_int_array_2d(p->word_ids);
  free_d_string(p->optional);
  free_d_string(p->not_a_term);
  free_d_strings(p->texts, 0);
  free_d_strings_2d(p->word_texts);
  free_mem(p);
}

void clear_syndic_parse(syndic_parse* p) {
  // Only the count and the texts are reset. Ids, word counts and flags keep their old values, so
  // an element has to pass through set_element before the count covers it again.
  p->element_count = 0;
  p->texts_computed = 0;
  clear_d_strings(p->texts);
}

void copy_syndic_parse(syndic_parse* dest, const syndic_parse* src) {
  // The destination is emptied first, so it must not be the source: copying a parse onto itself
  // would leave it empty.
  clear_syndic_parse(dest);
  for (uint32_t i = 0; i < src->element_count; i++) {
    set_element(dest, i, u32(src->element_ids, i), get_byte(src->optional, i), get_byte(src->not_a_term, i));
    copy_words(dest, i, src, i);
    if (src->texts_computed) set_d_strings(dest->texts, i, get_element_text_syndic(src, i));
  }
  dest->element_count = src->element_count;
  dest->texts_computed = src->texts_computed;
}

syndic_entry* new_syndic_entry(void) {
  syndic_entry* e = (syndic_entry*)alloc_zeroed_mem(sizeof(syndic_entry));
  if (!e) return nullptr;
  e->key = new_int_array(10);
  e->canonical = new_int_array(10);
  e->pairs = new_int_array(20);
  e->info = new_d_string(100);
  if (!e->key || !e->canonical || !e->pairs || !e->info) {
    free_syndic_entry(e);
    return nullptr;
  }
  return e;
}

void free_syndic_entry(syndic_entry* e) {
  if (!e) return;
  free_array(e->key);
  free_array(e->canonical);
  free_array(e->pairs);
  free_d_string(e->info);
  free_mem(e);
}

syndic_parse_list* new_syndic_parse_list(void) {
  syndic_parse_list* l = (syndic_parse_list*)alloc_zeroed_mem(sizeof(syndic_parse_list));
  if (!l) return nullptr;
  l->parses = new_ptr_array(10);
  if (!l->parses) {
    free_mem(l);
    return nullptr;
  }
  return l;
}

void free_syndic_parse_list(syndic_parse_list* l) {
  if (!l) return;
  // The field highest counts the parses ever created and count those in use now. Freeing has to
  // follow highest, because slots past count still own a parse.
  for (uint32_t i = 0; i < l->highest; i++) free_syndic_parse((syndic_parse*)l->parses->items[i]);
  free_array(l->parses);
  free_mem(l);
}

syndic_parser_state* new_syndic_parser_state(void) {
  syndic_parser_state* s = (syndic_parser_state*)alloc_zeroed_mem(sizeof(syndic_parser_state));
  if (!s) return nullptr;
  s->edges = new_int_array(100);
  s->words = new_d_strings(20);
  s->entry = new_syndic_entry();
  s->key_parse = new_syndic_parse();
  s->canonical_parse = new_syndic_parse();
  s->equivalents = new_syndic_parse_list();
  // Entry 0 is a real entry, so the zero from the allocation cannot stand for "nothing matched".
  // The concept result stays null until the first question is parsed.
  s->matched = QB_ABSENT;
  if (!s->edges || !s->words || !s->entry || !s->key_parse || !s->canonical_parse || !s->equivalents) {
    free_syndic_parser_state(s, 0);
    return nullptr;
  }
  return s;
}

void free_syndic_parser_state(syndic_parser_state* s, int32_t owner) {
  if (!last_holder(s, owner)) return;
  if (s->concepts) free_concepts_result(s->concepts, 0);
  free_array(s->edges);
  free_d_strings(s->words, 0);
  free_syndic_entry(s->entry);
  free_syndic_parse(s->key_parse);
  free_syndic_parse(s->canonical_parse);
  free_syndic_parse_list(s->equivalents);
  free_mem(s);
}

syndic_workspace* new_syndic_workspace(void) {
  syndic_workspace* w = (syndic_workspace*)alloc_zeroed_mem(sizeof(syndic_workspace));
  if (!w) return nullptr;
  w->concepts = new_concepts_workspace();
  w->scratch = new_scratch_pool();
  // Room for 2500 entries of four integers before the queue has to grow.
  w->queue = new_int_array(10000);
  w->entry = new_syndic_entry();
  w->work = new_syndic_parse();
  w->text = new_d_string(100);
  if (!w->concepts || !w->scratch || !w->queue || !w->entry || !w->work || !w->text) {
    free_syndic_workspace(w, 0);
    return nullptr;
  }
  return w;
}

void free_syndic_workspace(syndic_workspace* w, int32_t owner) {
  if (!last_holder(w, owner)) return;
  if (w->concepts) free_concepts_workspace(w->concepts, 0);
  release_scratch_pool(w->scratch, 0);
  free_array(w->queue);
  free_syndic_entry(w->entry);
  free_syndic_parse(w->work);
  free_d_string(w->text);
  free_mem(w);
}

// ---- operations

int32_t load_entry_syndic(syndic_entry* e, uint32_t index, syndic_dictionary* d, syndic_workspace* w) {
  (void)w;
  if (!e || !d || index >= d->entry_count || !d->entry_bytes || !d->entry_offsets) return 0;
  uint64_t at = u32(d->entry_offsets, index);
  const d_string* bytes = d->entry_bytes;
  uint32_t n = 0;
  // An entry is a key length, that many ids, a class index, a pair count, the pairs, an info
  // length and the info bytes. Two ids, one pair and three info bytes take 4 + 8 + 4 + 4 + 8 + 4 +
  // 3 = 35 bytes. The count is compared by division, so a huge one cannot overflow, and the reads
  // in the loop then stay within the data.
  if (!read_word(bytes, &at, &n) || n > (bytes->len - at) / 4) return 0;
  for (uint32_t k = 0; k < n; k++) {
    uint32_t id = 0;
    read_word(bytes, &at, &id);
    set_int_array(e->key, k, (int32_t)id);
  }
  set_int_array(e->key, n, (int32_t)QB_LIST_END);
  e->key_length = n;
  uint32_t c = 0, m = 0;
  if (!read_word(bytes, &at, &c) || !d->class_sizes || c >= d->class_sizes->size) return 0;
  e->class_index = c;
  // The class's canonical list, ended by 100000001.
  uint32_t from = u32(d->canonical_offsets, c);
  uint32_t length = 0;
  const int_array* items = d->canonical_items;
  while (items && from + length < items->size && u32(items, from + length) != QB_LIST_END) {
    set_int_array(e->canonical, length, (int32_t)u32(items, from + length));
    length++;
  }
  if (!items || from + length >= items->size) return 0;
  set_int_array(e->canonical, length, (int32_t)QB_LIST_END);
  e->canonical_length = length;
  if (!read_word(bytes, &at, &m) || m > (bytes->len - at) / 8) return 0;
  for (uint32_t k = 0; k < 2 * m; k++) {
    uint32_t v = 0;
    read_word(bytes, &at, &v);
    set_int_array(e->pairs, k, (int32_t)v);
  }
  e->pair_count = m;
  uint32_t info = 0;
  if (!read_word(bytes, &at, &info) || info > bytes->len - at) return 0;
  // Returning 1 is the only sign that the record is complete. After a 0 the entry may hold a new
  // key beside older pairs, so callers must not use it.
  set_n_d_string(e->info, bytes->buf + at, info);
  return 1;
}

void map_parse_syndic(syndic_parse* dest, const syndic_parse* src, const syndic_entry* e, int32_t direction,
                      syndic_dictionary* d, syndic_workspace* w) {
  (void)d;
  (void)w;
  // A nonzero direction goes from key to canonical order, zero goes back. The source must be a
  // different parse from the destination, which is cleared before the source is read.
  const int_array* target = direction ? e->canonical : e->key;
  uint32_t length = direction ? e->canonical_length : e->key_length;
  clear_syndic_parse(dest);
  // Each target element first gets its id with no words or flags, so one that no pair mentions
  // still appears in the result, empty.
  for (uint32_t i = 0; i < length; i++) set_element(dest, i, u32(target, i), 0, 0);
  dest->element_count = length;
  for (uint32_t k = 0; k < e->pair_count; k++) {
    // A pair is a canonical position and a key position. With the pair (0, 1), going to canonical
    // order gives the words of key element 1 to canonical element 0, and going back gives those of
    // canonical element 0 to key element 1.
    uint32_t canonical = u32(e->pairs, 2 * k);
    uint32_t key = u32(e->pairs, 2 * k + 1);
    uint32_t to = direction ? canonical : key;
    uint32_t from = direction ? key : canonical;
    if (to >= length) continue;  // a code (no counterpart) or out of the list
    uint32_t id = u32(target, to);
    // A code in place of the source position means there are no words to copy, only a flag to
    // raise on the target.
    if (from == SYNDIC_OPTIONAL) {
      set_element(dest, to, id, 1, 0);
    } else if (from == SYNDIC_NOT_A_TERM) {
      set_element(dest, to, id, 0, 1);
    } else if (from < src->element_count) {
      // The flags travel with the words. set_element also resets the word count, so a second pair
      // with the same target replaces the words and does not add to them.
      set_element(dest, to, id, get_byte(src->optional, from), get_byte(src->not_a_term, from));
      copy_words(dest, to, src, from);
    }
  }
}

void compute_texts_syndic(syndic_parse* p, syndic_dictionary* d, syndic_workspace* w) {
  // The texts are looked up once and kept until the parse is cleared, which drops the mark again.
  if (p->texts_computed) return;
  d_string* text = w->text;
  for (uint32_t i = 0; i < p->element_count; i++) {
    reset_d_string(text);
    if (d->elements) str_alph_o(d->elements, text, u32(p->element_ids, i));
    set_d_strings(p->texts, i, text->buf ? text->buf : "");
  }
  p->texts_computed = 1;
}

void dump_parse_syndic(syndic_parse* p, syndic_dictionary* d, syndic_workspace* w) {
  compute_texts_syndic(p, d, w);
  printf("SYNDIC_PARSE: %d WORDS.\n", (int32_t)p->element_count);
  for (uint32_t i = 0; i < p->element_count; i++) {
    printf("%s(", get_element_text_syndic(p, i));
    uint32_t n = get_word_count_syndic(p, i);
    for (uint32_t k = 0; k < n; k++) printf(k ? " %s" : "%s", get_word_syndic(p, i, k));
    // The last digit is inverted: it is 1 for a term. An element FOO with the words a and b, not
    // optional and a term, prints as "FOO(a b,0,1) ".
    printf(",%s%s", get_optional_syndic(p, i) ? "1," : "0,", get_not_a_term_syndic(p, i) ? "0) " : "1) ");
  }
  printf("\n");
}

int32_t parse_question_syndic(syndic_parser_state* s, const char* question, syndic_dictionary* d,
                              syndic_workspace* w) {
  if (!s || !question || !d || !d->keys || !d->elements || !w) return 0;
  if (!build_lattice(s, question, d, w)) return 0;
  fsobject* keys = d->keys;
  fso_iter* it = keys->getTransX(keys);
  if (!it) return 0;
  w->queue_count = 0;
  w->queue_head = 0;
  w->queue_tail = 0;
  // The walk starts at lattice state 0 and key state 0 with no parent. An entry stays in the array
  // after it is popped, because the path is read back through the parent indexes at the end.
  push(w, 0, 0, 0, -1);
  int32_t best = -1;
  int64_t best_weight = INT64_MIN;
  uint32_t best_entry = QB_ABSENT;
  while (w->queue_head < w->queue_tail) {
    int32_t pop = w->queue_head++;
    w->queue_count--;
    uint32_t lattice = u32(w->queue, 4 * pop);
    uint32_t key = u32(w->queue, 4 * pop + 1);
    int32_t weight = get_int_array(w->queue, 4 * pop + 2);
    uint32_t type = key_type(keys, key);
    // A match must use up all the words and end where a key ends. Entries are popped in order of
    // path length, and the comparison is strict, so among equal weights the reading with the
    // fewest elements is kept.
    if (lattice == s->word_count && type != 0 && type != QB_ABSENT && weight > best_weight) {
      best = pop;
      best_weight = weight;
      // The type is the entry index plus one, since 0 means that no key ends there: type 1 is
      // entry 0.
      best_entry = type - 1;
    }
    for (uint32_t e = 0; e < s->edge_count; e++) {
      if (u32(s->edges, 4 * e) != lattice) continue;
      uint32_t label = u32(s->edges, 4 * e + 2);
      if (label == QB_ABSENT) continue;
      uint32_t next = key_step(keys, it, key, label);
      if (next == QB_ABSENT) continue;
      int64_t sum = (int64_t)weight + get_int_array(s->edges, 4 * e + 3);
      if (sum > INT32_MAX) sum = INT32_MAX;
      // A refused push loses only this path. The loop goes on with what is queued, and a match
      // already found stands.
      push(w, (int32_t)u32(s->edges, 4 * e + 1), (int32_t)next, (int32_t)sum, pop);
    }
  }
  keys->freeTransX(keys, it);
  if (best < 0) return 0;
  // The lattice states of the path, state 0 first.
  int_array* path = take_int_array_scratch_pool(w->scratch);
  if (!path) return 0;
  uint32_t steps = 0;
  for (int32_t e = best; e >= 0; e = get_int_array(w->queue, 4 * e + 3)) steps++;
  // The parents lead from the end to the start, so the path is filled from the back. Three words
  // with a concept over the last two give the states 0, 1, 3, which is three steps for two
  // elements.
  uint32_t k = steps;
  for (int32_t e = best; e >= 0; e = get_int_array(w->queue, 4 * e + 3))
    set_int_array(path, --k, get_int_array(w->queue, 4 * e));
  // A path of n elements visits n + 1 states. An entry whose key length disagrees with the path is
  // refused, because the loop below pairs element i with states i and i + 1.
  int32_t ok = load_entry_syndic(s->entry, best_entry, d, w) && s->entry->key_length + 1 == steps;
  if (ok) {
    syndic_parse* p = s->key_parse;
    clear_syndic_parse(p);
    for (uint32_t i = 0; i < s->entry->key_length; i++) {
      uint32_t id = u32(s->entry->key, i);
      set_element(p, i, id, 0, d->not_a_term && get_byte(d->not_a_term, id) ? 1 : 0);
      // Element i takes the words between its two states: with the path 0, 1, 3 the first element
      // gets word 0 and the second gets words 1 and 2.
      for (uint32_t h = u32(path, i); h < u32(path, i + 1); h++)
        add_word(p, i, find_alph_o(d->elements, get_d_strings(nullptr, s->words, h)),
                 get_d_strings(nullptr, s->words, h));
    }
    p->element_count = s->entry->key_length;
    dump_parse_syndic(p, d, w);
    // The canonical parse and the loaded entry stay in the state, as generate_equic_syndic reads
    // both later.
    map_parse_syndic(s->canonical_parse, p, s->entry, 1, d, w);
    dump_parse_syndic(s->canonical_parse, d, w);
    s->matched = best_entry;
  }
  recycle_int_array_scratch_pool(w->scratch, path);
  return ok;
}

void generate_equic_syndic(syndic_parser_state* s, syndic_dictionary* d, int32_t all, syndic_workspace* w) {
  (void)all;
  syndic_parse_list* list = s->equivalents;
  // Results of an earlier call end here, though their parses stay allocated and are filled again.
  list->count = 0;
  if (!d || s->matched == QB_ABSENT || !d->class_sizes) return;
  uint32_t c = s->entry->class_index;
  uint32_t size = u32(d->class_sizes, c);
  uint32_t start = u32(d->class_starts, c);
  for (uint32_t m = 0; m < size; m++) {
    // A member index outside the array becomes QB_ABSENT, which load_entry_syndic is expected to
    // refuse, so it is reported like any other damaged entry and the remaining members are still
    // tried.
    uint32_t member = d->class_members && start + m < d->class_members->size ? u32(d->class_members, start + m)
                                                                              : QB_ABSENT;
    if (!load_entry_syndic(w->entry, member, d, w)) {
      REPORT_ERROR(ERR_ERROR, "Dictionary inconsistency.");
      continue;
    }
    bool lacks = false;
    // This code in the key position means that the member's key has no place for a canonical
    // element. Such a member would lose part of the question, so it is left out.
    for (uint32_t k = 0; k < w->entry->pair_count; k++) lacks = lacks || u32(w->entry->pairs, 2 * k + 1) == SYNDIC_OPTIONAL;
    if (lacks) continue;
    map_parse_syndic(w->work, s->canonical_parse, w->entry, 0, d, w);
    // A new parse is made only when each existing one is in use. If it cannot be stored it is
    // freed here, and highest does not move.
    if (list->count == list->highest) {
      syndic_parse* fresh = new_syndic_parse();
      if (!fresh || !set_ptr_array(list->parses, list->highest, fresh)) {
        free_syndic_parse(fresh);
        continue;
      }
      list->highest++;
    }
    copy_syndic_parse((syndic_parse*)list->parses->items[list->count++], w->work);
    s->generated = 1;
  }
}

// ---- accessors

const char* get_element_text_syndic(const syndic_parse* p, uint32_t i) { return get_d_strings(nullptr, p->texts, i); }

uint32_t get_word_count_syndic(const syndic_parse* p, uint32_t i) {
  // Counts past the end may be left from a longer parse, so they are reported as 0.
  return i < p->element_count ? u32(p->word_counts, i) : 0;
}

const char* get_word_syndic(const syndic_parse* p, uint32_t i, uint32_t k) {
  if (k >= get_word_count_syndic(p, i)) return "";
  const char* s = get_d_strings_2d(p->word_texts, i, k);
  return s ? s : "";
}

int32_t get_optional_syndic(const syndic_parse* p, uint32_t i) { return get_byte(p->optional, i) ? 1 : 0; }

int32_t get_not_a_term_syndic(const syndic_parse* p, uint32_t i) { return get_byte(p->not_a_term, i) ? 1 : 0; }

uint32_t get_equivalent_count_syndic(const syndic_parser_state* s) { return s->equivalents->count; }

int32_t copy_equivalent_syndic(syndic_parse* dest, const syndic_parser_state* s, uint32_t i) {
  if (i >= s->equivalents->count) return 0;
  // The next generation overwrites the slots of the list, so the caller gets its own copy and not
  // a pointer into it.
  copy_syndic_parse(dest, (const syndic_parse*)s->equivalents->parses->items[i]);
  return 1;
}

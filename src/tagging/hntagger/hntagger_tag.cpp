// hntagger: the lattice, the candidate table and the four tagging passes.
#include "tagging/hntagger/hntagger_tag.h"

#include <string.h>

#include "encoding/case_semantic_ext/case_semantic_ext.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/sentence/light_scratch_pool.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/utf8/case_map_16.h"
#include "unicode/utf8/utf8.h"
#include "unicode/utf8/utf8_8bit.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;
// Closes each run of tags in the dictionary and in the buffers a successful lookup fills. Readers
// stop at it, so it cannot serve as a tag id.
constexpr uint32_t LIST_END = 100000001;
// A lexical rule of this weight replaces a word's candidates instead of adding to them, while a
// grammar rule of this weight raises nothing. URL and date tokens start out with it when their
// special tag exists.
constexpr uint32_t FORCED_WEIGHT = 50000;
// A partial suffix match counts from this length on.
constexpr uint32_t MIN_SUFFIX = 4;

// The arrays hold int32_t. The casts in both directions let ids, offsets and NONE be compared as
// unsigned numbers everywhere below.
inline uint32_t geti(const int_array* a, uint32_t i) { return (uint32_t)get_int_array(a, i); }
inline bool seti(int_array* a, uint32_t i, uint32_t v) { return set_int_array(a, i, (int32_t)v) != nullptr; }

// ---- records

template <class T>
bool last_reference(T* r, int32_t owner) {
  // A call with the wrong owner changes nothing. With the right one, a count of 3 drops to 2 and
  // then to 1, both answering false; the next call answers true and leaves the freeing to the
  // caller. A count of 0 is treated like 1.
  if (!r || r->owner != owner) return false;
  if (r->refcount > 1) {
    r->refcount--;
    return false;
  }
  return true;
}

void free_ints(int_array* a) {
  if (a) free_array(a);
}

void free_2d(array_2d* a) {
  if (a) free_int_array_2d(a);
}

// Also runs on a half-built table when the constructor fails. The record was allocated zeroed, so
// arrays that were not made are null and the two wrappers above skip them.
void free_table_parts(hntagger_candidates* t) {
  free_d_string(t->text);
  free_ints(t->byte_word);
  free_ints(t->spans);
  free_ints(t->main_entry);
  free_ints(t->forced_tag);
  free_ints(t->forced_weight);
  free_ints(t->default_tag);
  free_ints(t->symbol);
  free_ints(t->count);
  free_2d(t->tags);
  free_2d(t->weights);
  free_ints(t->compound_at);
  free_ints(t->compound_label);
  free_ints(t->compound_last);
  free_ints(t->concept_ids);
  free_ints(t->concept_last);
  free_ints(t->concept_first);
  free_ints(t->starts_count);
  free_2d(t->starts);
  free_ints(t->ends_count);
  free_2d(t->ends);
  free_ints(t->offset_map);
  free_ints(t->initial_entry);
  free_mem(t);
}

void drop_sentence_state(hntagger_lattice* l);

void free_lattice_parts(hntagger_lattice* l) {
  // Goes first because the state has to be freed through the sentence tokenizer that made it, and
  // the lattice's hold on that tokenizer is released in the same call.
  drop_sentence_state(l);
  free_d_string(l->text);
  free_ints(l->positions);
  free_ints(l->values);
  free_ints(l->spans);
  free_d_string(l->lower);
  free_d_string(l->word);
  free_ints(l->lookup);
  free_ints(l->frontier);
  free_ints(l->next);
  free_2d(l->concept_states);
  // Passing the table's own owner gets past the owner check in last_reference, so the table is
  // freed here unless its count shows another holder, in which case it only loses one count.
  if (l->table) free_candidate_table_hntagger(l->table, l->table->owner);
  if (l->scratch) free_light_scratch_pool(l->scratch, 0);
  if (l->sentences) free_hntagger_results(l->sentences, l->sentences->owner);
  free_d_strings(l->names, 0);
  if (l->seen) free_hash_long(l->seen);
  free_d_string(l->work);
  free_ints(l->offsets);
  free_d_ustring(l->units);
  free_d_ustring(l->units2);
  free_mem(l->iterator);
  free_ints(l->lookup2);
  free_ints(l->work2);
  free_mem(l);
}

// ---- candidates

inline uint32_t cand_count(const hntagger_candidates* c, uint32_t i) { return geti(c->count, i); }
inline uint32_t cand_tag(const hntagger_candidates* c, uint32_t i, uint32_t k) {
  return (uint32_t)get_int_array_2d(c->tags, i, k);
}
inline uint32_t cand_weight(const hntagger_candidates* c, uint32_t i, uint32_t k) {
  return (uint32_t)get_int_array_2d(c->weights, i, k);
}
// Writes the cell but not the count. A caller that adds a candidate has to store the new count
// itself, or the candidate stays invisible to the later passes.
inline void set_cand(hntagger_candidates* c, uint32_t i, uint32_t k, uint32_t tag, uint32_t weight) {
  set_int_array_2d(c->tags, i, k, (int32_t)tag);
  set_int_array_2d(c->weights, i, k, (int32_t)weight);
}
// Candidate k's weight becomes w when it is lower (unsigned).
inline void raise_cand(hntagger_candidates* c, uint32_t i, uint32_t k, uint32_t w) {
  if (cand_weight(c, i, k) < w) set_int_array_2d(c->weights, i, k, (int32_t)w);
}
// The first candidate of word i whose tag is tag, or 100000000.
uint32_t find_cand(const hntagger_candidates* c, uint32_t i, uint32_t tag) {
  uint32_t n = cand_count(c, i);
  for (uint32_t k = 0; k < n; k++)
    if (cand_tag(c, i, k) == tag) return k;
  return NONE;
}
// Word i holds only tag, forced at the forcing weight.
void force_word(hntagger_candidates* c, uint32_t i, uint32_t tag) {
  // Setting the count to 1 is enough to discard the other candidates. Their old cells stay in
  // place but are not read, and a later rule that adds a candidate overwrites them from index 1
  // on.
  seti(c->count, i, 1);
  set_cand(c, i, 0, tag, FORCED_WEIGHT);
  seti(c->forced_tag, i, tag);
  seti(c->forced_weight, i, FORCED_WEIGHT);
}

// ---- case

case_mapping* tokenizer_case_map(const hntagger* h) {
  // Null means there is no 16-bit table, and the callers then fall back to lower-casing by bytes.
  tokenizer_o* t = h->tokenizer;
  return t && t->get_case_map ? t->get_case_map(t) : nullptr;
}

// UTF-8 text lower-cased through the 16-bit table into out.
void lower_16(d_string* out, const char* text, const case_mapping* m, hntagger_lattice* l) {
  // Uses the lattice's units as its work buffer, so whatever a caller kept there is lost.
  utf8_to_d_ustring(l->units, text);
  map_case_d_ustring(l->units, m->lower);
  utf16_to_utf8_d_string(out, l->units->units);
}

// The dictionary's case semantics when it has one.
const case_semantic_ext* dic_cases(const hntagger_dic* d) { return d->case_flag ? d->case_semantic : nullptr; }

// ---- dictionary

const at_dir_13* dic_automaton(const hntagger_dic* d) {
  // Answers null unless the dictionary's automaton has the expected type, at least one full span
  // of cells, a check table and one of the two cell tables. With null, every lookup finds nothing
  // instead of reading a table that is not there.
  if (!d->fso || d->fso->fso_type_code != FSO_AT_DIR_13 || !d->fso->inner) return nullptr;
  const at_dir_13* a = (const at_dir_13*)d->fso->inner;
  return a->nb_cells >= AT_DIR_13_SPAN && a->check && (a->wide || a->narrow) ? a : nullptr;
}

// One lookup's result: an entry (or none), its match length, whether exact.
struct found {
  uint32_t entry = NONE;
  uint32_t length = 0;
  bool exact = false;
};

uint32_t entry_of(uint32_t value, const hntagger_dic* d) {
  // The automaton numbers words from 1 and the entries are indexed from 0. With 10 entries, value
  // 1 gives entry 0 and value 10 gives entry 9, while 0, 11 and NONE give no entry.
  return value != NONE && value > 0 && value - 1 < d->nb_entries ? value - 1 : NONE;
}

found whole_word(const char* text, const at_dir_13* a, const hntagger_dic* d) {
  found f;
  f.entry = entry_of(isin_num_at_dir_13(text, a), d);
  f.length = (uint32_t)strlen(text);
  f.exact = f.entry != NONE;
  return f;
}

found longest_suffix(const char* text, const at_dir_13* a, const hntagger_dic* d) {
  found f;
  uint32_t length = 0;
  f.entry = entry_of(longest_suffix_at_dir_13(&length, text, a), d);
  f.length = f.entry != NONE ? length : 0;
  return f;
}

bool guess_flag(const hntagger_dic* d, uint32_t entry) { return d->guess_flags && entry < d->nb_entries && d->guess_flags[entry]; }

// W's first two bytes differ from L's.
bool capitalized(const char* W, const char* L) {
  // The second byte matters for UTF-8 letters whose cases share the first byte: É is C3 89 and é
  // is C3 A9. It also makes "iPhone" count as capitalized, since P and p differ. An empty word
  // does not.
  if (W[0] != L[0]) return true;
  return W[0] && W[1] != L[1];
}

// Appends entry's tags to out from index n, skipping those among out[0 .. skip_end).
uint32_t put_run(int_array* out, uint32_t n, uint32_t entry, const hntagger_dic* d, uint32_t skip_end) {
  // Only tags present before this run are skipped, so repeats inside one entry are kept. With 5, 7
  // in out and an entry holding 7, 9, a call with n and skip_end of 2 leaves 5, 7, 9 and answers
  // 3. The closing LIST_END is left to the caller.
  for (uint32_t p = d->entry_starts[entry]; p < d->list_length && d->tags[p] != LIST_END; p++) {
    bool dup = false;
    for (uint32_t q = 0; q < skip_end && !dup; q++) dup = geti(out, q) == d->tags[p];
    if (!dup) seti(out, n++, d->tags[p]);
  }
  return n;
}

// ---- rules automaton: the direct path over a one-band mul_dir_4 with 4-byte arrivals

struct rules_walker {
  // When direct is set, steps read its tables; otherwise they go through the automaton's own
  // functions and it. The walker owns nothing: it points into the lattice's iterator buffer, so a
  // walker must not be used after that buffer has been replaced.
  fsobject* fso = nullptr;
  const mul_dir_4* direct = nullptr;
  fso_iter* it = nullptr;
  uint32_t max_label = 0;

  // The arrival from state on label, or 100000000.
  uint32_t step(uint32_t state, uint32_t label) const {
    if (direct) {
      // The type marker's cell holds a state's final value, not an arrival, so accepting it as a
      // label would turn a rule number into a state. The filler is no label either.
      if (label > max_label || label == direct->filler || label == direct->type_marker) return NONE;
      if (!base_in_mul_dir_4(direct, state)) return NONE;
      // States share one table, so a cell belongs to this state only if it stores the label
      // itself. From state 40 on label 7, cell 47 must hold 7; its arrival is then the next state.
      if (direct_mul_dir_4(direct, state + label) != label) return NONE;
      return ((const uint32_t*)direct->arrivals)[state + label];
    }
    fso_iter* x = fso->firstTransLetX(fso, it, state, label, 0);
    return x ? fso->arrStateX(fso, x) : NONE;
  }
  // The state's final value, 0 when not final.
  uint32_t final_value(uint32_t state) const {
    if (direct) {
      if (!base_in_mul_dir_4(direct, state)) return 0;
      uint32_t m = direct->type_marker;
      // The final value sits in the arrival slot of the type marker, checked in the same way as a
      // label's. The grammar pass reads it as rule number plus one, which leaves 0 free for states
      // that are not final.
      if (direct_mul_dir_4(direct, state + m) != m) return 0;
      return ((const uint32_t*)direct->arrivals)[state + m];
    }
    return fso->stateType ? fso->stateType(fso, state) : 0;
  }
};

const mul_dir_4* direct_rules(fsobject* f) {
  // Null here is no failure: open_rules then walks the automaton through its generic functions.
  // Each test guards something the direct path takes for granted, such as the arrival width of 4
  // bytes, which the casts to uint32_t need.
  if (f->fso_type_code != FSO_MUL_DIR_4 || !f->inner) return nullptr;
  const mul_dir_4* m = (const mul_dir_4*)f->inner;
  if (m->dimension != 1 || m->direct_band != 0 || !m->columns || !m->columns[0] || !m->widths || !m->max_labels)
    return nullptr;
  if (m->arrival_width != 4 || !m->arrivals) return nullptr;
  if (m->widths[0] != 1 && m->widths[0] != 2 && m->widths[0] != 4) return nullptr;
  if (m->type_marker > m->max_labels[0]) return nullptr;
  return m;
}

// Sets the walker up over the model's rules; false when it cannot walk them.
bool open_rules(rules_walker* w, hntagger* h, hntagger_lattice* l) {
  w->fso = h->rules;
  if (!w->fso) return false;
  if ((w->direct = direct_rules(w->fso))) {
    w->max_label = w->direct->max_labels[0];
    return true;
  }
  // These three functions are required for the generic walk. stateType is not: without it
  // final_value answers 0 and no rule completes.
  if (!w->fso->sizeTransX || !w->fso->firstTransLetX || !w->fso->arrStateX) return false;
  uint32_t size = w->fso->sizeTransX(w->fso);
  // The buffer stays with the lattice and only grows. The new block is allocated before the old
  // one is freed, so a failed allocation leaves the lattice as it was.
  if (size > l->iterator_size) {
    uint8_t* b = (uint8_t*)alloc_zeroed_mem(size);
    if (!b) return false;
    free_mem(l->iterator);
    l->iterator = b;
    l->iterator_size = size;
  }
  // A kept buffer still holds the iterator of the previous walk, so it is cleared before each use.
  memset(l->iterator, 0, size);
  w->it = (fso_iter*)l->iterator;
  return true;
}

// ---- grammar items: state, previous item, next word position, compound
// flag, word consumed, candidate consumed; and the labels consumed since the
// path began (its depth)

enum { IT_STATE, IT_PREV, IT_NEXT, IT_COMPOUND, IT_WORD, IT_CAND, IT_DEPTH, IT_SIZE };

uint32_t add_item(int_array* items, uint32_t* n, uint32_t state, uint32_t prev, uint32_t next, uint32_t compound,
                  uint32_t word, uint32_t cand) {
  // Items lie one after another in a flat array, seven numbers each, so item 3 fills slots 21 to
  // 27. They are only appended during a pass, which keeps the indexes in IT_PREV valid for walking
  // a finished path backwards.
  uint32_t k = *n, b = k * IT_SIZE;
  // Depth counts consumed labels. An item without a word or without a predecessor is the start of
  // a path and has depth 0; any other is one deeper than its predecessor, which must already be
  // stored.
  seti(items, b + IT_DEPTH, prev == NONE || word == NONE ? 0 : geti(items, prev * IT_SIZE + IT_DEPTH) + 1);
  seti(items, b + IT_STATE, state);
  seti(items, b + IT_PREV, prev);
  seti(items, b + IT_NEXT, next);
  seti(items, b + IT_COMPOUND, compound);
  seti(items, b + IT_WORD, word);
  seti(items, b + IT_CAND, cand);
  *n = k + 1;
  return k;
}
inline uint32_t item(const int_array* items, uint32_t k, uint32_t field) { return geti(items, k * IT_SIZE + field); }

// Rule r's output at position p, or 100000000.
uint32_t rule_output(const static_int_lists* outputs, uint32_t r, uint32_t p) {
  if (!outputs || r >= outputs->list_count) return NONE;
  if (p >= get_length_static_int_lists(outputs, r)) return NONE;
  // Added in 64 bits so that a large offset cannot wrap around and pass the bounds check on the
  // next line.
  uint64_t at = (uint64_t)outputs->offsets[r] + p;
  return at < outputs->value_count ? outputs->values[at] : NONE;
}

// ---- lattice building

void lower_bytes(d_string* s) {
  // Touches ASCII letters only and keeps the length, so the byte-to-word map built over the text
  // stays aligned.
  for (uint64_t i = 0; i < s->len; i++)
    if (s->buf[i] >= 'A' && s->buf[i] <= 'Z') s->buf[i] = (char)(s->buf[i] + 32);
}

// Steps 1-6 on one span into r (its per-word lists emptied first).
uint32_t tag_span(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l, tokenizer_o* t) {
  hntagger_candidates* c = l->table;
  clear_candidate_table_hntagger(c);
  if (!t) t = h->tokenizer;
  if (!t) return 0;
  token_list* list = r->tokens;
  // The working state belongs to the tokenizer that made it.
  if (list->work && r->tokenizer != t) {
    if (r->tokenizer) free_state_tokenizer_o(r->tokenizer, list->work, list->work->owner);
    list->work = nullptr;
  }
  r->tokenizer = t;
  // The tokens written here are what all four passes run over, through r->tokens.
  uint32_t n = fill_token_list(list, text, t);
  clear_d_strings(r->words);
  clear_d_strings(r->tags);
  clear_d_strings(r->canonicals);
  // Stays 0 until select_tags_hntagger has written every word. If that pass returns early, as it
  // does without a dictionary, the answer of this function is 0.
  r->word_count = 0;
  reset_d_string(c->text);
  uint32_t at = 0;
  for (uint32_t i = 0; i < n; i++) {
    tkzo_state* s = get_token_token_list(list, i);
    const char* w = s->text && s->text->buf ? s->text->buf : "";
    uint32_t len = (uint32_t)strlen(w);
    // Builds the text the lexical patterns run on, with a slash before each word and one at the
    // end. "The dog" becomes "/The/dog/", and byte_word gets 0 four times, 1 four times and then
    // 2: a slash belongs to the word after it, and the last one to the end position n.
    append_char_d_string(c->text, '/');
    append_n_d_string(c->text, w, len);
    for (uint32_t b = 0; b <= len; b++) seti(c->byte_word, at++, i);
    seti(c->spans, 2 * i, s->start);
    seti(c->spans, 2 * i + 1, s->end);
  }
  append_char_d_string(c->text, '/');
  seti(c->byte_word, at++, n);
  if (case_mapping* m = tokenizer_case_map(h)) {
    lower_16(l->work, c->text->buf, m, l);
    // Lower-cased into work first and then copied back, so the source text is not overwritten
    // while it is being read.
    set_n_d_string(c->text, l->work->buf, l->work->len);
    // A case change of other length: the bytes past the map belong to the end.
    for (uint32_t b = at; b < c->text->len; b++) seti(c->byte_word, b, n);
  } else {
    lower_bytes(c->text);
  }
  // The order matters. Morphology fills the candidates, lexical rules add, raise or force them,
  // grammar rules raise the weights of those that exist, and selection takes the highest weight.
  apply_morphology_hntagger(r, c, h, l);
  apply_lexical_rules_hntagger(r, c, h, l);
  apply_grammar_rules_hntagger(r, c, h, l);
  select_tags_hntagger(r, c, h, l);
  return r->word_count;
}

// Gives back the lattice's sentence state and its hold on the sentence tokenizer.
void drop_sentence_state(hntagger_lattice* l) {
  sentence_tkzo* st = l->sentence_owner;
  // The state is freed while its tokenizer is still held. Both pointers are cleared before the
  // hold is given back, so the lattice keeps no pointer to a tokenizer that may go away.
  if (l->sentence) free_state_sentence_tkzo(l->sentence, st, l->sentence->owner);
  l->sentence = nullptr;
  l->sentence_owner = nullptr;
  if (st && st->owner != (uint32_t)-1) free_sentence_tkzo(st, st->owner);
}

// The lattice's sentence state for st, made or remade as needed. The state
// needs its tokenizer until it is freed, so the lattice holds st meanwhile
// (counts 0 and 1 both mean one holder); a tokenizer rebuilt over an image is
// not counted and must outlive the lattice.
sentence_state* sentence_state_for(hntagger_lattice* l, sentence_tkzo* st) {
  // The state is kept from call to call as long as the same sentence tokenizer is used.
  if (l->sentence && l->sentence_owner == st) return l->sentence;
  drop_sentence_state(l);
  l->sentence = new_state_sentence_tkzo(st);
  if (!l->sentence) return nullptr;
  l->sentence_owner = st;
  if (st->owner != (uint32_t)-1) {
    // A count of 0 goes to 2, one for the holder it already had and one for the lattice. Without
    // this step it would end at 1, and the first release would free the tokenizer under the other
    // holder.
    if (st->ref_count == 0) st->ref_count = 1;
    st->ref_count++;
  }
  return l->sentence;
}

}  // namespace

// ---- work objects

hntagger_candidates* new_candidate_table_hntagger(void) {
  // Zeroed memory gives owner 0 and null members, which is what lets the failure path below free a
  // partly built table.
  hntagger_candidates* t = (hntagger_candidates*)alloc_zeroed_mem(sizeof(hntagger_candidates));
  if (!t) return nullptr;
  t->refcount = 1;
  t->text = new_d_string(1000);
  t->byte_word = new_int_array(1000);
  t->spans = new_int_array(200);
  t->main_entry = new_int_array(100);
  t->forced_tag = new_int_array(100);
  t->forced_weight = new_int_array(100);
  t->default_tag = new_int_array(100);
  t->symbol = new_int_array(100);
  t->count = new_int_array(1000);
  t->tags = new_array_2d(1000);
  t->weights = new_array_2d(1000);
  t->compound_at = new_int_array(100);
  t->compound_label = new_int_array(10);
  t->compound_last = new_int_array(10);
  t->concept_ids = new_int_array(10);
  t->concept_last = new_int_array(10);
  t->concept_first = new_int_array(10);
  t->starts_count = new_int_array(100);
  t->starts = new_array_2d(100);
  t->ends_count = new_int_array(100);
  t->ends = new_array_2d(100);
  t->offset_map = new_int_array(1000);
  t->initial_entry = new_int_array(100);
  // The table is made whole or not at all, so the passes can use its members without testing each
  // of them.
  if (!t->text || !t->byte_word || !t->spans || !t->main_entry || !t->forced_tag || !t->forced_weight ||
      !t->default_tag || !t->symbol || !t->count || !t->tags || !t->weights || !t->compound_at ||
      !t->compound_label || !t->compound_last || !t->concept_ids || !t->concept_last || !t->concept_first ||
      !t->starts_count || !t->starts || !t->ends_count || !t->ends || !t->offset_map || !t->initial_entry) {
    free_table_parts(t);
    return nullptr;
  }
  return t;
}

void free_candidate_table_hntagger(hntagger_candidates* t, int32_t owner) {
  if (last_reference(t, owner)) free_table_parts(t);
}

void clear_candidate_table_hntagger(hntagger_candidates* t) {
  if (!t) return;
  // The other arrays keep their old contents. Morphology overwrites the entries of the words it
  // handles, and the lexical pass resets the compound marks, the span counts and the concept
  // count.
  t->compound_count = 0;
  t->converted = 0;
}

hntagger_lattice* new_tag_lattice_hntagger(void) {
  hntagger_lattice* l = (hntagger_lattice*)alloc_zeroed_mem(sizeof(hntagger_lattice));
  if (!l) return nullptr;
  // The sentence state, the per-sentence results and the rules iterator stay null from the zeroed
  // allocation and are made when first needed.
  l->refcount = 1;
  l->text = new_d_string(1000);
  l->positions = new_int_array(1000);
  l->values = new_int_array(1000);
  l->spans = new_int_array(1000);
  l->lower = new_d_string(100);
  l->word = new_d_string(100);
  l->lookup = new_int_array(100);
  l->frontier = new_int_array(100);
  l->next = new_int_array(100);
  l->concept_states = new_array_2d(100);
  l->table = new_candidate_table_hntagger();
  l->scratch = new_light_scratch_pool();
  l->names = new_d_strings(10);
  l->seen = new_hash_long(11);
  l->work = new_d_string(100);
  l->offsets = new_int_array(100);
  l->units = new_d_ustring(100);
  l->units2 = new_d_ustring(100);
  l->lookup2 = new_int_array(100);
  l->work2 = new_int_array(100);
  if (!l->text || !l->positions || !l->values || !l->spans || !l->lower || !l->word || !l->lookup || !l->frontier ||
      !l->next || !l->concept_states || !l->table || !l->scratch || !l->names || !l->seen || !l->work ||
      !l->offsets || !l->units || !l->units2 || !l->lookup2 || !l->work2) {
    free_lattice_parts(l);
    return nullptr;
  }
  return l;
}

void free_tag_lattice_hntagger(hntagger_lattice* l, int32_t owner) {
  if (last_reference(l, owner)) free_lattice_parts(l);
}

void set_ignore_capitals_tag_lattice_hntagger(hntagger_lattice* l, uint32_t value) {
  // A nonzero value sends a capitalized word that is unknown in mid-sentence on to the lookup of
  // its lower-case form, instead of giving it the capitalized special tag.
  if (l) l->ignore_capitals = value;
}

// ---- dictionary lookup

namespace {

// One word's automaton lookups, each made at most once however many times the
// word is looked up (the morphology pass asks twice, as a sentence-initial word
// and in its place).
struct probe {
  // The three forms are borrowed, not copied. In the morphology pass L and F point into the
  // lattice's lower and word buffers, so these must not change while the probe is in use.
  const char* W;
  const char* L;
  const char* F;
  const hntagger_dic* d;
  const at_dir_13* a;
  uint32_t wlen = 0;
  bool caps = false;
  // Kept apart from the results because "no entry" is an answer too and must not trigger a second
  // search.
  bool have_b = false, have_f = false, have_l = false;
  found b, f, l;

  probe(const char* w, const char* lower, const char* first, const hntagger_dic* dic)
      : W(w), L(lower), F(first), d(dic), a(dic_automaton(dic)) {
    wlen = (uint32_t)strlen(W);
    caps = capitalized(W, L);
  }

  // The first result, from W.
  found first_result() {
    if (have_b) return b;
    have_b = true;
    if (!d->suffix_mode) return b = whole_word(W, a, d);
    found m = longest_suffix(W, a, d);
    // A suffix as long as the word is the word itself, so it counts as exact.
    if (m.entry != NONE && m.length == wlen) {
      b = m;
      b.exact = true;
    } else if (m.entry != NONE && caps) {
      // Retried with the first byte of the matched suffix upper-cased.
      char small[256];
      char* copy = wlen < sizeof small ? small : (char*)alloc_mem(wlen + 1);
      // Starts with no entry and keeps it if the copy cannot be allocated. Its exact flag stays
      // false even when the retry covers the whole word, so lookup still compares it with F's
      // match.
      found retry;
      if (copy) {
        memcpy(copy, W, wlen + 1);
        // The matched suffix starts here. In an 8-byte word with a 5-byte match, byte 3 is
        // upper-cased and the search runs again on the copy. The retry wins if it covers the whole
        // word, or if its entry is flagged and it has at least MIN_SUFFIX bytes. The first match
        // returns only when the retry finds nothing.
        uint32_t at = wlen - m.length;
        copy[at] = (char)get_upper_table_case()[(uint8_t)copy[at]];
        retry = longest_suffix(copy, a, d);
        if (copy != small) free_mem(copy);
      }
      if (retry.entry != NONE && retry.length == wlen)
        b = retry;
      else if (retry.entry != NONE && guess_flag(d, retry.entry) && retry.length >= MIN_SUFFIX)
        b = retry;
      else if (retry.entry == NONE && m.length >= MIN_SUFFIX)
        b = m;
    } else if (m.entry != NONE && m.length >= MIN_SUFFIX) {
      b = m;
    }
    return b;
  }
  // F's longest suffix.
  found f_result() {
    if (!have_f) f = longest_suffix(F, a, d), have_f = true;
    return f;
  }
  // L's entry: whole word, or its longest suffix unless partial and unflagged
  // or shorter than four bytes. exact marks a full match.
  found l_result() {
    if (have_l) return l;
    have_l = true;
    if (!d->suffix_mode) return l = whole_word(L, a, d);
    l = longest_suffix(L, a, d);
    l.exact = l.entry != NONE && l.length == strlen(L);
    if (l.entry != NONE && !l.exact && (!guess_flag(d, l.entry) || l.length < MIN_SUFFIX)) l = found();
    return l;
  }

  uint32_t lookup(int_array* out, uint32_t* entry, uint32_t first_word, uint32_t ignore_capitals,
                  uint32_t all_capitals) {
    if (entry) *entry = NONE;
    // A null automaton ends the lookup here, before any of the searches that would read it.
    if (!a) return 0;
    found b1 = first_result(), b2;
    // In mid-sentence the word as written decides. If it is capitalized and matched only in part,
    // a full match of F, with just its first letter lowered, is preferred.
    if (b1.entry != NONE && !first_word) {
      if (caps && !b1.exact) {
        found fx = f_result();
        if (fx.entry != NONE && fx.length == wlen) b1 = fx;
      }
    } else if (caps) {
      // Reached in mid-sentence when W itself has no entry. The capital is then taken as the
      // evidence: the word gets the capitalized special tag and no entry, unless capitals are
      // ignored or the whole word is in capitals.
      if (!first_word && !ignore_capitals && !all_capitals) {
        seti(out, 0, d->special[HN_SPECIAL_CAPITALIZED]);
        seti(out, 1, LIST_END);
        return 1;
      }
      b2 = l_result();
      // In suffix mode a full match of L also takes the first result's place.
      if (b1.entry == NONE || (d->suffix_mode && b2.exact)) {
        if (b2.entry != NONE) b1 = b2;
        b2 = found();
      }
    }
    if (b1.entry == NONE) return 0;
    if (entry) *entry = b1.entry;
    uint32_t n = put_run(out, 0, b1.entry, d, 0);
    if (b2.entry != NONE) n = put_run(out, n, b2.entry, d, n);
    seti(out, n, LIST_END);
    return n;
  }
};

}  // namespace

uint32_t lookup_word_hntagger_dic(int_array* out, uint32_t* entry, const char* W, uint32_t first_word, const char* L,
                                  const char* F, uint32_t ignore_capitals, uint32_t all_capitals, hntagger_dic* d) {
  // The entry was set to NONE before this check, so a caller that reads it after a refusal finds
  // no entry.
  if (entry) *entry = NONE;
  if (!out || !W || !L || !F || !d) return 0;
  probe p(W, L, F, d);
  return p.lookup(out, entry, first_word, ignore_capitals, all_capitals);
}

// ---- morphology

void apply_morphology_hntagger(hntagger_results* r, hntagger_candidates* c, hntagger* h, hntagger_lattice* l) {
  if (!r || !c || !h || !h->dic || !l) return;
  hntagger_dic* d = h->dic;
  alph_o* alph = d->alph;
  // Null selects the byte-wise branch below, either because of the encoding or because the
  // tokenizer has no 16-bit table.
  const case_mapping* map = h->encoding == 85 ? tokenizer_case_map(h) : nullptr;
  const case_semantic_ext* cse = dic_cases(d);
  const uint8_t* lower_table = get_lower_table_case();
  uint32_t n = r->tokens->count;
  uint32_t weight = h->candidate_weight;
  bool sentence_start = false;
  for (uint32_t i = 0; i < n; i++) {
    tkzo_state* s = get_token_token_list(r->tokens, i);
    const char* W = s->text && s->text->buf ? s->text->buf : "";
    uint32_t wlen = (uint32_t)strlen(W);
    // L, F and the all-capitals flag.
    bool all_caps = true;
    if (map) {
      lower_16(l->lower, W, map, l);
      utf8_to_d_ustring(l->units2, W);
      utf8_to_d_ustring(l->units, l->lower->buf);
      // A word is all capitals only if every unit changes when lowered. "NATO" passes, while "B2"
      // fails because the digit stays the same.
      for (uint32_t k = 0; k < l->units2->length && all_caps; k++)
        all_caps = k < l->units->length && l->units->units[k] != l->units2->units[k];
      uint32_t first = 0;
      uint16_t u = wlen ? decode_char_utf8(&first, W) : 0;
      reset_d_string(l->word);
      if (wlen) {
        char buf[4];
        // Lowers the first character alone; the rest of W is appended as it stands. A table value
        // of 0 or above 0xFFFF means the character is kept.
        uint16_t v = u < map->lower->size && map->lower->items[u] > 0 && map->lower->items[u] <= 0xFFFF
                         ? (uint16_t)map->lower->items[u]
                         : u;
        append_n_d_string(l->word, buf, encode_char_utf8(buf, v));
        append_d_string(l->word, W + first);
      }
    } else {
      // With case semantics L and F are the same fully lowered text. In the branch below they
      // differ: "McGill" gives "mcgill" for L and "mcGill" for F.
      if (cse) {
        tolower_all_brute_case_semantic_ext(l->lower, W, cse, l->work);
        set_n_d_string(l->word, l->lower->buf, l->lower->len);
      } else {
        tolower_d_string_case(l->lower, W);
        set_n_d_string(l->word, W, wlen);
        if (wlen) l->word->buf[0] = (char)lower_table[(uint8_t)W[0]];
      }
      for (uint32_t k = 0; k < wlen && all_caps; k++) all_caps = k < l->lower->len && l->lower->buf[k] != W[k];
    }
    const char* L = l->lower->buf ? l->lower->buf : "";
    const char* F = l->word->buf ? l->word->buf : "";
    // The id of the lower-cased word itself, if the alphabet has one. Grammar rules can step on it
    // as a label, beside the word's tags.
    seti(c->symbol, i, alph && alph->find ? alph->find(alph, L, nullptr) : NONE);
    seti(c->forced_tag, i, NONE);
    seti(c->forced_weight, i, 0);
    uint32_t ignore = l->ignore_capitals;
    if (s->second_text && s->tag_list_count > 0) {
      // Preset tags: the token's own list first, then the dictionary's.
      clear_hash_long(l->seen);
      seti(c->main_entry, i, NONE);
      seti(c->initial_entry, i, NONE);
      uint32_t added = 0;
      const char* name = s->second_text->buf;
      const char* end = name + s->second_text->len;
      // The names lie one after another, each closed by a zero byte, which the + 1 at the end of
      // the loop skips. Both the count and the end of the string limit the walk.
      for (uint32_t k = 0; k < s->tag_list_count && name < end; k++) {
        uint32_t id = alph && alph->find ? alph->find(alph, name, nullptr) : NONE;
        // A name the alphabet does not know, or one beyond the tag range, falls back to the
        // special lower-case tag. Two such names give one candidate, since the seen table drops
        // repeats.
        if (id == NONE || id > d->highest_tag) id = d->special[HN_SPECIAL_LOWER];
        if (k == 0) seti(c->default_tag, i, id);
        if (find_hash_long(id, l->seen) == NONE) {
          set_hash_long(l->seen, id, 1);
          set_cand(c, i, added++, id, weight);
        }
        name += strlen(name) + 1;
      }
      uint32_t entry = NONE;
      uint32_t m = lookup_word_hntagger_dic(l->lookup, &entry, W, i == 0, L, F, ignore, all_caps, d);
      if (m > 0) {
        seti(c->main_entry, i, entry);
        for (uint32_t k = 0; k < m; k++) {
          uint32_t id = geti(l->lookup, k);
          if (find_hash_long(id, l->seen) != NONE) continue;
          set_hash_long(l->seen, id, 1);
          set_cand(c, i, added++, id, weight);
        }
      }
      seti(c->count, i, added);
      continue;
    }
    uint32_t initial = NONE, entry = NONE;
    probe word(W, L, F, d);
    // Looked up twice through one probe, first as if the word opened a sentence and then in its
    // real place. Of this first lookup only the entry is kept, for select_tags_hntagger to try
    // when the main entry does not yield the canonical form.
    word.lookup(l->lookup2, &initial, 1, ignore, all_caps);
    seti(c->initial_entry, i, initial);
    uint32_t m = word.lookup(l->lookup, &entry, i == 0 || sentence_start, ignore, all_caps);
    if (m == 0) {
      // An unknown word with a hyphen is looked up by the part after its last hyphen, so "e-mail"
      // takes the tags of "mail". A hyphen at the start or end does not count. The offset is
      // searched separately in L and F because lowering can change byte lengths.
      const char* dash = strrchr(W, '-');
      if (dash && dash != W && dash[1]) {
        const char* dl = strrchr(L, '-');
        const char* df = strrchr(F, '-');
        probe part(dash + 1, dl ? dl + 1 : L, df ? df + 1 : F, d);
        m = part.lookup(l->lookup, &entry, i == 0, ignore, all_caps);
      }
    }
    seti(c->main_entry, i, entry);
    uint32_t t = s->token_type;
    uint32_t special = NONE, special_weight = weight;
    // For these token types dictionary tags win at once. For the others the special tags are tried
    // first, and the dictionary's are used only if the word reaches the last lower-case test
    // without looking like a number.
    bool found_tags = m > 0 && (t == 1 || t == 2 || t == 3 || t >= 11);
    bool sentence_end = false;
    if (!found_tags) {
      const uint32_t* sp = d->special;
      auto exists = [](uint32_t x) { return x != NONE; };
      uint8_t b0 = (uint8_t)W[0];
      if (t == 4 && exists(sp[HN_SPECIAL_NUMBER])) {
        special = sp[HN_SPECIAL_NUMBER];
      } else if (exists(sp[HN_SPECIAL_PUNCTUATION]) && (t == 5 || t == 13)) {
        special = sp[HN_SPECIAL_PUNCTUATION];
        // Makes the next word count as sentence-initial, so a capital there does not by itself
        // mark it as a name.
        sentence_end = t == 13;
      } else if (exists(sp[HN_SPECIAL_PUNCTUATION]) && t == 14) {
        special = sp[HN_SPECIAL_PUNCTUATION];
      } else if (t == 7 && exists(sp[HN_SPECIAL_FILE])) {
        special = sp[HN_SPECIAL_FILE];
      } else if (t == 8 && exists(sp[HN_SPECIAL_URL])) {
        special = sp[HN_SPECIAL_URL];
        special_weight = FORCED_WEIGHT;
      } else if (t == 9 && exists(sp[HN_SPECIAL_DATE])) {
        special = sp[HN_SPECIAL_DATE];
        special_weight = FORCED_WEIGHT;
      } else if (t == 10 && exists(sp[HN_SPECIAL_TIME])) {
        special = sp[HN_SPECIAL_TIME];
      } else if (t == 6 && exists(sp[HN_SPECIAL_NEW_LINE])) {
        special = sp[HN_SPECIAL_NEW_LINE];
      } else if (wlen == 1 && (b0 == ',' || b0 == '.' || b0 == 0x21 || b0 == 0x22 || b0 == 0x24 ||
                               (b0 >= 0x26 && b0 <= 0x2B) || b0 == 0x2D || b0 == 0x2F || (b0 >= 0x3A && b0 <= 0x3C) ||
                               b0 == 0x3E || b0 == 0x3F || b0 == 0x60 || b0 == 0x7B || b0 == 0x7D)) {
        special = sp[HN_SPECIAL_PUNCTUATION];
      } else if (!capitalized(W, L)) {
        // A number starts with a digit and goes on with digits, dots or commas: "3,14" passes and
        // "3rd" does not.
        bool number = b0 >= '0' && b0 <= '9';
        for (uint32_t k = 1; k < wlen && number; k++)
          number = (W[k] >= '0' && W[k] <= '9') || W[k] == '.' || W[k] == ',';
        if (number)
          special = sp[HN_SPECIAL_NUMBER];
        else if (m > 0)
          found_tags = true;
        else
          special = sp[HN_SPECIAL_LOWER];
      } else {
        special = sp[HN_SPECIAL_CAPITALIZED];
      }
    }
    if (found_tags) {
      seti(c->count, i, m);
      // The first tag in the dictionary's order becomes the default, used if selection finds no
      // candidate with a weight above 0.
      seti(c->default_tag, i, geti(l->lookup, 0));
      for (uint32_t k = 0; k < m; k++) set_cand(c, i, k, geti(l->lookup, k), weight);
    } else {
      seti(c->count, i, 1);
      seti(c->default_tag, i, special);
      set_cand(c, i, 0, special, special_weight);
    }
    sentence_start = sentence_end;
  }
}

// ---- lexical rules

uint32_t apply_lexical_rules_hntagger(hntagger_results* r, hntagger_candidates* c, hntagger* h, hntagger_lattice* l) {
  if (!r || !c || !h || !l) return 0;
  uint32_t n = r->tokens->count;
  // Done before the check for rules, because the grammar pass reads compound_at even in a model
  // without lexical rules and would otherwise follow marks left by an earlier text. The loop
  // includes n, the position after the last word.
  for (uint32_t i = 0; i <= n; i++) {
    seti(c->compound_at, i, NONE);
    seti(c->starts_count, i, 0);
    seti(c->ends_count, i, 0);
  }
  c->concept_count = 0;
  hntagger_lexical* x = h->lexical;
  if (!x || !x->patterns) return 0;
  uint32_t total = match_fpat(l->positions, nullptr, l->values, c->text->buf, x->patterns, FPAT_MATCH_LONGEST);
  // Turns byte matches in the slashed text into word numbers through byte_word, so the loop below
  // deals in first and last words, both inclusive.
  matches_to_positions_fpat(l->spans, l->offsets, total, c->text->buf, '/', l->positions, c->byte_word, c->spans);
  uint32_t applied = 0;
  for (uint32_t k = 0; k < total; k++) {
    uint32_t e = get_number_fpat(geti(l->values, k), x->patterns);
    if (e == NONE) continue;
    uint32_t first = geti(l->spans, 2 * k), last = geti(l->spans, 2 * k + 1);
    if (first > last || last >= n) continue;
    uint32_t f = NONE;
    // Without concepts a pattern's number is the rule's number. With concepts it is an entry
    // number, which maps to a rule, a concept or both.
    if (x->nb_concepts == 0)
      f = e;
    else if (e < x->nb_entries)
      f = x->entry_to_rule[e];
    if (f != NONE && f < x->nb_rules) {
      uint32_t b = x->weights[f];
      uint32_t equivalent = x->equivalent_tags ? x->equivalent_tags[f] : NONE;
      for (uint32_t j = 0; j <= last - first; j++) {
        uint32_t w = first + j, tag = rule_output(x->outputs, f, j);
        if (tag == NONE) continue;
        // A rule that makes a compound, or that has the forcing weight, fixes its words' tags. Any
        // other rule raises the tag if the word already has it and adds it as a new candidate if
        // not. Positions without an output were skipped above.
        if (equivalent != NONE || b == FORCED_WEIGHT) {
          force_word(c, w, tag);
        } else {
          uint32_t at = find_cand(c, w, tag);
          if (at != NONE) {
            raise_cand(c, w, at, b);
          } else {
            uint32_t cc = cand_count(c, w);
            set_cand(c, w, cc, tag, b);
            seti(c->count, w, cc + 1);
          }
        }
      }
      // Registers the whole span as one step for the grammar pass. A compound over words 2 to 4 is
      // consumed there with the single label equivalent, and the walk goes on at word 5. A later
      // match starting at the same word takes its place.
      if (equivalent != NONE) {
        uint32_t cc = c->compound_count++;
        seti(c->compound_at, first, cc);
        seti(c->compound_label, cc, equivalent);
        seti(c->compound_last, cc, last);
      }
      applied++;
    }
    if (x->nb_concepts != 0 && e < x->nb_entries && x->entry_to_concept) {
      uint32_t kc = x->entry_to_concept[e];
      if (kc != NONE && kc < x->nb_concepts) {
        // The concept is listed twice under the same number, by its first word in starts and by
        // its last word in ends, so it can be found from either side. The two counts give the next
        // free column and are stored after the cell.
        uint32_t sidx = c->concept_count++;
        seti(c->concept_ids, sidx, x->concept_ids[kc]);
        seti(c->concept_first, sidx, first);
        seti(c->concept_last, sidx, last);
        uint32_t ns = geti(c->starts_count, first), ne = geti(c->ends_count, last);
        set_int_array_2d(c->starts, first, ns, (int32_t)sidx);
        seti(c->starts_count, first, ns + 1);
        set_int_array_2d(c->ends, last, ne, (int32_t)sidx);
        seti(c->ends_count, last, ne + 1);
      }
    }
  }
  // Counts the matches that applied a rule; a match that yielded just a concept is not included.
  return applied;
}

// ---- grammatical rules

void apply_grammar_rules_hntagger(hntagger_results* r, hntagger_candidates* c, hntagger* h, hntagger_lattice* l) {
  if (!r || !c || !h || !l || h->nb_rules == 0 || !h->rules) return;
  rules_walker w;
  if (!open_rules(&w, h, l)) return;
  uint32_t n = r->tokens->count;
  // A path longer than the longest rule completes no rule: it is not extended
  // (which also bounds the walk of a rules automaton with cycles).
  uint32_t longest = 0;
  for (uint32_t k = 0; k < h->nb_rules; k++)
    if (h->lengths[k] > longest) longest = h->lengths[k];
  // Borrows the morphology pass's lookup buffer, whose contents have been copied into the table by
  // now. The two frontiers are swapped through local pointers, so the lattice's own members stay
  // as they are.
  int_array* items = l->lookup;
  uint32_t count = 0, current = 0, next = 0;
  int_array* cur = l->frontier;
  int_array* nxt = l->next;
  seti(cur, current++, add_item(items, &count, 0, NONE, 0, 0, NONE, NONE));
  uint32_t punct = h->dic ? h->dic->special[HN_SPECIAL_PUNCTUATION] : NONE;
  if (punct != NONE) {
    // Lets a rule that begins with punctuation match at the very start of the text, as if
    // punctuation stood before it. The item has no word, so the walk back over a finished rule
    // stops there and changes nothing for it.
    uint32_t t = w.step(0, punct);
    if (t != NONE) seti(cur, current++, add_item(items, &count, t, NONE, 0, 0, NONE, NONE));
  }
  // The round at m equal to n consumes nothing. It is needed to complete the rules whose last word
  // is the last one of the text.
  for (uint32_t m = 0; m <= n;) {
    next = 0;
    // A fresh start goes into the next frontier in each round, so a rule can also begin at the
    // following position and not just at the start of the text.
    seti(nxt, next++, add_item(items, &count, 0, NONE, m, 0, NONE, NONE));
    uint32_t compound = m < n ? geti(c->compound_at, m) : NONE;
    for (uint32_t q = 0; q < current; q++) {
      uint32_t it = geti(cur, q);
      uint32_t state = item(items, it, IT_STATE);
      uint32_t fv = w.final_value(state);
      if (fv != 0 && fv - 1 < h->nb_rules) {
        uint32_t rule = fv - 1, G = h->weights[rule], len = h->lengths[rule];
        uint32_t at = it;
        // Walks the finished path backwards, pairing each consumed label with its place in the
        // rule. For a rule of length 2 completed after word 4, p = 1 belongs to word 4 and p = 0
        // to word 3.
        for (uint32_t p = len; p-- > 0 && at != NONE;) {
          uint32_t K = item(items, at, IT_WORD);
          if (K == NONE) break;
          if (!item(items, at, IT_COMPOUND) && G != FORCED_WEIGHT && K < n) {
            // If the path used a tag, that very candidate is raised. If it used the word's own
            // symbol, the rule's output at p names the tag, which is raised only if the word
            // already has it. No candidate is added, so the tags being walked do not change under
            // the loop.
            uint32_t k = item(items, at, IT_CAND);
            if (k != NONE) {
              if (k < cand_count(c, K)) raise_cand(c, K, k, G);
            } else {
              uint32_t J = rule_output(h->outputs, rule, p);
              uint32_t fk = J != NONE ? find_cand(c, K, J) : NONE;
              if (fk != NONE) raise_cand(c, K, fk, G);
            }
          }
          at = item(items, at, IT_PREV);
        }
      }
      // Comes after the completion step, so a path that has just reached the greatest length still
      // applies its rule before it is dropped.
      if (m >= n || item(items, it, IT_DEPTH) >= longest) continue;
      if (compound != NONE) {
        // A compound is the only way on from its first word: the word's own symbol and tags are
        // not tried. The flag 1 stored with the item keeps the completion step from changing
        // weights inside it.
        uint32_t last = geti(c->compound_last, compound);
        uint32_t t = w.step(state, geti(c->compound_label, compound));
        if (t != NONE) seti(nxt, next++, add_item(items, &count, t, it, last + 1, 1, m, NONE));
        continue;
      }
      uint32_t sym = geti(c->symbol, m);
      if (sym != NONE) {
        uint32_t t = w.step(state, sym);
        if (t != NONE) seti(nxt, next++, add_item(items, &count, t, it, m + 1, 0, m, NONE));
      }
      uint32_t nc = cand_count(c, m);
      // Each candidate with a transition opens its own path, so an ambiguous word can support
      // several rules at once.
      for (uint32_t k = 0; k < nc; k++) {
        uint32_t tag = cand_tag(c, m, k);
        if (tag == NONE) continue;
        uint32_t t = w.step(state, tag);
        if (t != NONE) seti(nxt, next++, add_item(items, &count, t, it, m + 1, 0, m, k));
      }
    }
    // Has to skip the whole compound, since the items just added have already consumed it. A
    // compound ending at word 4 leads to position 5.
    m = compound != NONE ? geti(c->compound_last, compound) + 1 : m + 1;
    int_array* swap = cur;
    cur = nxt;
    nxt = swap;
    current = next;
  }
}

// ---- selection

uint32_t build_canonical_hntagger(d_string* out, uint32_t i, uint32_t entry, uint32_t tag, hntagger_results* r,
                                  hntagger_candidates* c, hntagger* h, hntagger_lattice* l) {
  (void)c;
  if (!out || !r || !h || !h->dic || !l) return 0;
  tkzo_state* s = get_token_token_list(r->tokens, i);
  const char* W = s && s->text && s->text->buf ? s->text->buf : "";
  hntagger_dic* d = h->dic;
  uint32_t p = NONE;
  if (entry != NONE && entry < d->nb_entries)
    for (uint32_t q = d->entry_starts[entry]; q < d->list_length && d->tags[q] != LIST_END; q++)
      if (d->tags[q] == tag) {
        p = q;
        break;
      }
  // The entry does not list the chosen tag, so it offers no form for it. The word is copied as
  // written, and the 0 tells the caller to try another entry.
  if (p == NONE) {
    set_d_string(out, W);
    return 0;
  }
  uint32_t answer = 1;
  // The lowering below uses l->work, and l->lower in one case, so out must be neither of them.
  const case_mapping* map = h->encoding == 85 ? tokenizer_case_map(h) : nullptr;
  if (map) {
    lower_16(l->work, W, map, l);
  } else if (const case_semantic_ext* cse = dic_cases(d)) {
    tolower_all_brute_case_semantic_ext(l->work, W, cse, l->lower);
  } else {
    set_d_string(l->work, W);
    answer = 0;
  }
  // The form is the word less its last cut bytes, plus a suffix. "flies" with a cut of 3 and the
  // suffix "y" gives "fl" and then "fly". A cut longer than the word would wrap the subtraction,
  // so the word is then kept as it is.
  uint64_t len = l->work->len, cut = d->cut_counts[p];
  if (len < cut) {
    set_d_string(out, W);
  } else {
    set_n_d_string(out, l->work->buf, len - cut);
    uint32_t off = d->suffix_offsets[p];
    if (off < d->suffix_size) append_d_string(out, d->suffix_text + off);
  }
  return answer;
}

void select_tags_hntagger(hntagger_results* r, hntagger_candidates* c, hntagger* h, hntagger_lattice* l) {
  if (!r || !c || !h || !h->dic || !l) return;
  hntagger_dic* d = h->dic;
  uint32_t n = r->tokens->count;
  // The same buffer that build_canonical_hntagger works in. It is reused for the tag's name
  // further down, after the canonical form has been stored.
  d_string* canonical = l->work;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t nc = cand_count(c, i), best = NONE, top = 0;
    for (uint32_t k = 0; k < nc; k++) {
      uint32_t wk = cand_weight(c, i, k);
      // The strict comparison keeps the earliest of equal candidates: weights 10, 30, 30 choose
      // index 1. Among dictionary tags this makes the dictionary's order decide a tie.
      if (best == NONE || wk > top) {
        best = k;
        top = wk;
      }
    }
    // With no candidate, or with all weights at 0, the forced tag stays as the earlier passes left
    // it, and the default tag steps in if that is NONE.
    if (best != NONE && top > 0) {
      seti(c->forced_tag, i, cand_tag(c, i, best));
      seti(c->forced_weight, i, top);
    }
    uint32_t tag = geti(c->forced_tag, i);
    if (tag == NONE) tag = geti(c->default_tag, i);
    seti(r->tag_ids, i, tag);
    // The canonical form goes through the lattice's lower-case buffer (work is used inside).
    d_string* out = l->word;
    uint32_t main = geti(c->main_entry, i), initial = geti(c->initial_entry, i);
    // The same entry again would build the same form.
    if (!build_canonical_hntagger(out, i, main, tag, r, c, h, l) && initial != main)
      build_canonical_hntagger(out, i, initial, tag, r, c, h, l);
    append_d_strings(r->canonicals, out->buf ? out->buf : "");
    uint32_t external = tag;
    // The results keep the internal id in tag_ids, while the name is looked up under the mapped
    // id.
    if (d->map && tag <= d->highest_tag) external = d->map[tag];
    reset_d_string(canonical);
    if (tag == NONE || !d->alph || !d->alph->str || d->alph->str(d->alph, canonical, external) == NONE)
      reset_d_string(canonical);
    // An unknown name is stored as an empty string and not left out, so that index i means the
    // same word in words, tags and canonicals.
    append_d_strings(r->tags, canonical->buf ? canonical->buf : "");
    tkzo_state* s = get_token_token_list(r->tokens, i);
    seti(r->spans, 2 * i, geti(c->spans, 2 * i));
    seti(r->spans, 2 * i + 1, geti(c->spans, 2 * i + 1));
    append_d_strings(r->words, s && s->text && s->text->buf ? s->text->buf : "");
  }
  // Set last, once every list holds its n entries.
  r->word_count = n;
}

// ---- entry points

uint32_t tag_words_hntagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l, tokenizer_o* t) {
  if (!r || !text || !h || !l) return 0;
  // Text already present in the results is kept, so a caller may set it beforehand. The spans
  // still refer to the text argument.
  if (r->text->len == 0) set_d_string(r->text, text);
  return tag_span(r, text, h, l, t);
}

uint32_t tag_text_hntagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l, tokenizer_o* t,
                           sentence_tkzo* st) {
  if (!r || !text || !h || !l) return 0;
  reset_hntagger_results(r);
  set_d_string(r->text, text);
  if (!st) st = h->sentences;
  // With neither a given sentence tokenizer nor one in the model, the whole text is tagged as a
  // single span.
  if (!st) return tag_span(r, text, h, l, t);
  // One results object per lattice is reused for all sentences and emptied before each of them.
  if (!l->sentences && !(l->sentences = new_hntagger_results(h))) return 0;
  sentence_state* ss = sentence_state_for(l, st);
  if (!ss) return 0;
  hntagger_results* part = l->sentences;
  uint32_t number = 0;
  for (sentence_state* s = first_token_sentence_tkzo(ss, text, st, l->scratch); s;
       s = next_token_sentence_tkzo(ss, text, st, l->scratch)) {
    reset_hntagger_results(part);
    const char* sentence = s->text && s->text->buf ? s->text->buf : "";
    set_d_string(part->text, sentence);
    tag_span(part, sentence, h, l, t);
    // The sentence's spans count from its own first byte, and adding s->start turns them into
    // offsets in the full text. Sentences are numbered from 0.
    append_hntagger_results(r, part, s->start, number++);
  }
  // Takes over the tokenizer that tag_span really used, which may be t and not the model's.
  r->tokenizer = part->tokenizer;
  return r->word_count;
}

uint32_t tag_utf8_text_hntagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l,
                                tokenizer_o* t) {
  if (!r || !text || !h || !l) return 0;
  hntagger_candidates* c = l->table;
  // The offset map gives, for each byte of the 8-bit text, its place in the UTF-8 text. When the
  // conversion fails the results have not been touched yet.
  if (utf8_to_8bit_d_string(l->text, c->offset_map, text) == NONE) return 0;
  set_d_string(r->text, text);
  uint32_t n = tag_span(r, l->text->buf, h, l, t);
  // Set after tagging because tag_span clears the flag at its start.
  c->converted = 1;
  // The extra place is the end position, which the last word needs for its exclusive end.
  uint32_t map_size = (uint32_t)l->text->len + 1;
  clear_d_strings(r->words);
  for (uint32_t k = 0; k < n; k++) {
    uint32_t s = geti(r->spans, 2 * k), e = geti(r->spans, 2 * k + 1);
    uint32_t start = s < map_size ? geti(c->offset_map, s) : 0;
    // The end is found from the start of the next character, so a character of several bytes is
    // covered in full. In "é a" the first word is 8-bit byte 0; byte 1 maps to 2, so the exclusive
    // end is 2 and the stored inclusive end is 1.
    uint32_t end = e + 1 < map_size ? geti(c->offset_map, e + 1) : (uint32_t)strlen(text);
    if (end <= start) end = start + 1;
    seti(r->spans, 2 * k, start);
    seti(r->spans, 2 * k + 1, end - 1);
    append_n_d_strings(r->words, text + start, end - start);
    // The tokens get the same offsets and text as the word lists, so both views of the results
    // refer to the UTF-8 input.
    tkzo_state* st = get_token_token_list(r->tokens, k);
    if (st) {
      st->start = start;
      st->end = end - 1;
      if (st->text) set_n_d_string(st->text, text + start, end - start);
    }
  }
  return n;
}

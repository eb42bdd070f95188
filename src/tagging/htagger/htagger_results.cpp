// htagger: the workspace, the results and their accessors, and the small
// operations of the slot table.
#include <string.h>

#include "encoding/case_semantic_ext/case_semantic_ext.h"
#include <initializer_list>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mrph_dic/mrph_dic_builder.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_results.h"
#include "tagging/htagger/htagger.h"
#include "tagging/htagger/htagger_internal.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Written after the last id by get_tag_ids_htagger, so a reader stops at this value and not at the
// array's size.
constexpr uint32_t LIST_END = 100000001;

template <class T>
bool last_reference(T* r, int32_t owner) {
  if (!r || r->owner != owner) return false;
  if (r->refcount > 1) {
    r->refcount--;
    return false;
  }
  return true;
}

// Also cleans up after a failed new_matches, where some members are still null.
void free_matches(htagger_matches* m) {
  if (!m) return;
  if (m->spans) free_array(m->spans);
  if (m->weights) free_array(m->weights);
  free_d_string(m->tags);
  free_d_string(m->analyses);
  if (m->tag_starts) free_array(m->tag_starts);
  if (m->analysis_starts) free_array(m->analysis_starts);
  free_mem(m);
}

htagger_matches* new_matches(void) {
  htagger_matches* m = (htagger_matches*)alloc_zeroed_mem(sizeof(htagger_matches));
  if (!m) return nullptr;
  m->refcount = 1;
  // Each match stores its first and last token here, at 2 * j and 2 * j + 1, so this array starts
  // twice as large as the per-match ones: 100 entries for 50 matches.
  m->spans = new_int_array(100);
  m->weights = new_int_array(50);
  m->tags = new_d_string(1000);
  m->analyses = new_d_string(1000);
  m->tag_starts = new_int_array(50);
  m->analysis_starts = new_int_array(50);
  if (!m->spans || !m->weights || !m->tags || !m->analyses || !m->tag_starts || !m->analysis_starts) {
    free_matches(m);
    return nullptr;
  }
  return m;
}

void free_tokens(htagger_tokens* k) {
  if (!k) return;
  if (k->weights) free_array(k->weights);
  if (k->element_tokens) free_array(k->element_tokens);
  if (k->tags) free_d_strings(k->tags, 0);
  if (k->lemmas) free_d_strings(k->lemmas, 0);
  if (k->analyses) free_d_strings(k->analyses, 0);
  if (k->spare) free_d_strings(k->spare, 0);
  // Both token lists are freed with the tokenizer that made their states, so they must go before
  // that tokenizer is released below.
  if (k->tokens) free_token_list(k->tokens, k->tokenizer, 0);
  if (k->element_list) free_token_list(k->element_list, k->tokenizer, 0);
  if (k->tokenizer) free_tokenizer_o(k->tokenizer, k->tokenizer->owner);
  // The tokenizer and this dictionary are shared objects on which tagging took a reference. Each
  // is released under its own owner value, not the workspace's.
  if (k->user_dic) release_hash_string(k->user_dic, k->user_dic->owner);
  free_mem(k);
}

htagger_tokens* new_tokens(void) {
  htagger_tokens* k = (htagger_tokens*)alloc_zeroed_mem(sizeof(htagger_tokens));
  if (!k) return nullptr;
  // The tokenizer and user dictionary stay null here; the first tagging run with an older model
  // installs them.
  k->refcount = 1;
  k->weights = new_int_array(100);
  k->element_tokens = new_int_array(100);
  k->tags = new_d_strings(100);
  k->lemmas = new_d_strings(100);
  k->analyses = new_d_strings(100);
  k->spare = new_d_strings(100);
  k->tokens = new_token_list();
  k->element_list = new_token_list();
  if (!k->weights || !k->element_tokens || !k->tags || !k->lemmas || !k->analyses || !k->spare || !k->tokens ||
      !k->element_list) {
    free_tokens(k);
    return nullptr;
  }
  return k;
}

// Frees without looking at owner or count. Callers must have settled that first, as
// free_htagger_workspace does through last_reference.
void free_workspace_parts(htagger_workspace* w) {
  if (w->morphology) free_mrph_scratch_pool(w->morphology, 0);
  free_matches(w->matches);
  free_tokens(w->tokens);
  free_lattice_htagger(w->lattice);
  if (w->scratch) release_scratch_pool(w->scratch, 0);
  free_d_string(w->line);
  free_d_string(w->work);
  free_d_string(w->converted);
  for (int_array* a : {w->pairs, w->offsets, w->ends, w->paths, w->next_paths, w->pending, w->labels})
    if (a) free_array(a);
  // Not created with the workspace: rule_matches allocates it on demand, large enough for the
  // automaton in use.
  free_mem(w->iterator);
  free_mem(w);
}

// The older results' word i exists.
bool older_word(const htagger_results* r, uint32_t i) {
  // Both counts are tested because the table can hold fewer words than the token list: store_words
  // stops at the shorter of the two tokenizations. With 5 tokens and 4 stored words, index 4 is
  // refused.
  return r && !r->hn && r->table && i < r->table->word_count && r->tokens && i < r->tokens->count;
}

// The text holds zero-terminated strings end to end, so an offset alone gives a string: in
// "N\0V\0" the offsets 0 and 2 give "N" and "V". The pointer leads into the shared buffer and
// lasts only until that is refilled.
const char* text_at(const d_string* text, const int_array* offsets, uint32_t i) {
  if (i >= offsets->size) return nullptr;
  int32_t o = offsets->items[i];
  // The negative test comes first because the cast would turn a negative offset into a huge one.
  // Comparing with len also rejects offsets left beyond the text now in use.
  if (o < 0 || (uint64_t)o >= text->len) return nullptr;
  return text->buf + o;
}

}  // namespace

// ---- workspace

htagger_workspace* new_htagger_workspace(void) {
  htagger_workspace* w = (htagger_workspace*)alloc_zeroed_mem(sizeof(htagger_workspace));
  if (!w) return nullptr;
  // The caller holds this one reference. The owner stays 0 from the zeroed allocation, so
  // free_htagger_workspace must be given 0 unless the field is changed.
  w->refcount = 1;
  w->morphology = new_mrph_scratch_pool();
  w->matches = new_matches();
  w->tokens = new_tokens();
  w->lattice = new_lattice_htagger();
  w->scratch = new_scratch_pool();
  w->line = new_d_string(1000);
  w->work = new_d_string(200);
  w->converted = new_d_string(1000);
  w->pairs = new_int_array(100);
  w->offsets = new_int_array(100);
  w->ends = new_int_array(100);
  w->paths = new_int_array(100);
  w->next_paths = new_int_array(100);
  w->pending = new_int_array(40);
  w->labels = new_int_array(20);
  if (!w->morphology || !w->matches || !w->tokens || !w->lattice || !w->scratch || !w->line || !w->work ||
      !w->converted || !w->pairs || !w->offsets || !w->ends || !w->paths || !w->next_paths || !w->pending ||
      !w->labels) {
    // One failed allocation discards the whole workspace, so tagging code can use its members
    // without testing each for null.
    free_workspace_parts(w);
    return nullptr;
  }
  return w;
}

void free_htagger_workspace(htagger_workspace* w, int32_t owner) {
  if (last_reference(w, owner)) free_workspace_parts(w);
}

// Reaches only HN tagging, since the older path never reads the lattice.
uint32_t set_ignore_capitals_htagger_workspace(htagger_workspace* w, uint32_t value) {
  if (!w || !w->lattice) return 0;
  set_ignore_capitals_lattice_htagger(w->lattice, value);
  return 1;
}

// ---- results

htagger_results* new_htagger_results(htagger* t) {
  if (t && t->hn) {
    hntagger_results* hn = new_hntagger_results(t->hn);
    if (!hn) return nullptr;
    // The wrapper takes its own reference, so the one from creation is dropped next in either
    // case. If wrapping failed, that release is what disposes of hn.
    htagger_results* r = wrap_hntagger_results(hn);
    free_hntagger_results(hn, hn->owner);  // the wrapper holds the only reference now
    return r;
  }
  htagger_results* r = (htagger_results*)alloc_zeroed_mem(sizeof(htagger_results));
  if (!r) return nullptr;
  r->refcount = 1;
  r->tokens = new_token_list();
  r->table = new_mrph_dic_builder();
  // Borrowed: no reference is taken here and none is released later. The tokenizer must outlive
  // the results, because freeing their token list passes it along.
  r->tokenizer = t ? t->tokenizer : nullptr;
  if (!r->tokens || !r->table) {
    // The count is 1 and the owner still 0, so this call passes the last_reference test and frees
    // the half-built object.
    free_htagger_results(r, 0);
    return nullptr;
  }
  return r;
}

htagger_results* wrap_hntagger_results(hntagger_results* hn) {
  if (!hn) return nullptr;
  htagger_results* r = (htagger_results*)alloc_zeroed_mem(sizeof(htagger_results));
  if (!r) return nullptr;
  r->refcount = 1;
  r->hn = hn;
  // The caller keeps its own reference and must still release it. The token list and table stay
  // null, which is why the accessors test hn first.
  hn->refcount++;
  return r;
}

void free_htagger_results(htagger_results* r, int32_t owner) {
  if (!last_reference(r, owner)) return;
  if (r->hn) free_hntagger_results(r->hn, r->hn->owner);
  if (r->tokens) free_token_list(r->tokens, r->tokenizer, 0);
  free_mrph_dic_builder(r->table, 0);
  free_mem(r);
}

void reset_htagger_results(htagger_results* r) {
  if (!r) return;
  if (r->hn) {
    reset_hntagger_results(r->hn);
    return;
  }
  // Only the count is cleared; the list object itself is kept for the next text.
  if (r->tokens) r->tokens->count = 0;
  reset_mrph_dic_builder(r->table);
}

uint32_t set_tokenizer_htagger_results(htagger_results* r, tokenizer_o* tokenizer) {
  if (!r) return 0;
  if (r->hn) return set_tokenizer_hntagger_results(r->hn, tokenizer);
  // A null tokenizer keeps the current one and still counts as success. For older results
  // tag_older overwrites this field on every run.
  if (tokenizer) r->tokenizer = tokenizer;
  return 1;
}

uint32_t get_count_htagger_results(htagger_results* r) {
  if (!r) return 0;
  if (r->hn) return r->hn->word_count;
  return r->table ? r->table->word_count : 0;
}

// A result of 0 is either a word at the start of the text or a missing word, so check i against
// the count first.
uint32_t get_start_htagger_results(htagger_results* r, uint32_t i) {
  if (r && r->hn) return get_start_hntagger_results(r->hn, i);
  return older_word(r, i) ? get_start_token_list(r->tokens, i) : 0;
}

// The end is inclusive, the offset of the word's last byte: a 3-byte word starting at 5 ends at 7.
uint32_t get_end_htagger_results(htagger_results* r, uint32_t i) {
  if (r && r->hn) return get_end_hntagger_results(r->hn, i);
  return older_word(r, i) ? get_end_token_list(r->tokens, i) : 0;
}

const char* get_word_htagger_results(htagger_results* r, uint32_t i) {
  if (r && r->hn) return get_word_hntagger_results(r->hn, i);
  return older_word(r, i) ? get_text_token_list(r->tokens, i) : nullptr;
}

const char* get_tag_htagger_results(htagger_results* r, uint32_t i) {
  if (r && r->hn) return get_tag_hntagger_results(r->hn, i);
  return older_word(r, i) ? text_at(r->table->tag_text, r->table->tag_offsets, i) : nullptr;
}

// Null for HN results. When the lemma differs from the token the string holds both, as
// "lemma,token"; a word without a lemma gives its own text.
const char* get_lemma_htagger_results(htagger_results* r, uint32_t i) {
  return older_word(r, i) ? text_at(r->table->lemma_text, r->table->lemma_offsets, i) : nullptr;
}

// 1 means that no lemma was found and the word's own text stands in for it.
uint32_t get_flag_htagger_results(htagger_results* r, uint32_t i) {
  // The flags are compared with the capacity because store_words writes them straight into the
  // buffer without updating its length.
  if (!older_word(r, i) || !r->table->word_flags || i >= r->table->word_flags->capacity) return 0;
  return r->table->word_flags->buf[i] ? 1 : 0;
}

const char* get_analysis_htagger_results(htagger_results* r, uint32_t i) {
  // Values of words that found a lemma may be left from an earlier text.
  if (!get_flag_htagger_results(r, i) || !r->table->user_values) return nullptr;
  const char* v = get_d_strings(nullptr, r->table->user_values, i);
  return v && v[0] ? v : nullptr;
}

uint32_t set_extra_htagger_results(htagger_results* r, void* extra) {
  // Only the pointer is stored. Freeing the results does not release it, so it remains the
  // caller's.
  if (r) r->extra = extra;
  return 1;
}

uint32_t get_canonical_htagger_results(d_string* out, htagger_results* r, uint32_t i) {
  if (!out) return 0;
  const char* text = nullptr;
  if (r && r->hn) {
    text = get_canonical_hntagger_results(r->hn, i);
    if (text) set_d_string(out, text);
  } else if ((text = get_lemma_htagger_results(r, i))) {
    const char* comma = strchr(text, ',');
    // Keeps the part before the first comma: "go,went" gives the 2 bytes "go".
    set_n_d_string(out, text, comma ? (uint64_t)(comma - text) : strlen(text));
  }
  if (!text) {
    // Clears out on failure, so a reused string cannot show the previous word's form.
    set_d_string(out, "");
    return 0;
  }
  return 1;
}

uint32_t get_sentence_htagger_results(htagger_results* r, uint32_t i) {
  return r && r->hn ? get_sentence_hntagger_results(r->hn, i) : 0;
}

uint32_t get_paragraph_htagger_results(htagger_results* r, uint32_t i) {
  return r && r->hn ? get_paragraph_hntagger_results(r->hn, i) : 0;
}

uint32_t append_paragraph_htagger_results(htagger_results* r, htagger_results* part, uint32_t offset,
                                          uint32_t sentence, uint32_t paragraph) {
  // Both sides must be HN results; older ones keep no sentence or paragraph numbers.
  if (!r || !r->hn || !part || !part->hn) return 0;
  return append_paragraph_hntagger_results(r->hn, part->hn, offset, sentence, paragraph);
}

uint32_t set_paragraphs_htagger_results(htagger_results* r, const int_array* starts, uint32_t count) {
  return r && r->hn ? set_paragraphs_hntagger_results(r->hn, starts, count) : 0;
}

// ---- small operations

uint32_t* new_encoding_cell(void) { return (uint32_t*)alloc_zeroed_mem(sizeof(uint32_t)); }

void free_encoding_cell(uint32_t* cell) { free_mem(cell); }

// A null cell reads as 0, which tag_text_encoding_htagger takes as "no encoding given" and tags
// without conversion.
uint32_t get_encoding_cell(const uint32_t* cell) { return cell ? *cell : 0; }

void set_encoding_cell(uint32_t* cell, uint32_t encoding) {
  if (cell) *cell = encoding;
}

void unhold_object(void* object) {
  // Trusts its caller: every shared object this is meant for begins with its count.
  uint32_t* count = (uint32_t*)object;
  // Lowers the count but never frees, even when it reaches 0. Testing for 0 first keeps the
  // unsigned count from wrapping round.
  if (count && *count) (*count)--;
}

// The map is borrowed from the HN dictionary. Null is a normal answer, given for older models and
// for dictionaries without case data.
chmap* get_chmap_htagger(htagger* t) {
  if (!t || !t->hn || !t->hn->dic || !t->hn->dic->case_flag || !t->hn->dic->case_semantic) return nullptr;
  return t->hn->dic->case_semantic->map;
}

uint32_t get_encoding_htagger(htagger* t) {
  if (!t) return 0;
  return t->hn ? t->hn->encoding : t->encoding;
}

uint32_t set_tokenizer_htagger(htagger* t, tokenizer_o* tokenizer) {
  if (!t || !tokenizer) return 0;
  if (t->hn) return set_tokenizer_hntagger(t->hn, tokenizer);
  // The same tokenizer again: releasing it first could free what we keep.
  if (tokenizer == t->tokenizer) return 1;
  // Released under the tagger's owner value; the count below is likewise raised only for a
  // tokenizer with that same owner.
  if (t->tokenizer) free_tokenizer_o(t->tokenizer, (uint32_t)t->owner);
  t->tokenizer = tokenizer;
  if (tokenizer->owner == (uint32_t)t->owner) tokenizer->ref_count++;
  return 1;
}

void get_tag_ids_htagger(int_array* out, const char* name, htagger* t) {
  if (!out) return;
  if (t && t->hn) {
    get_tag_ids_hntagger(out, name, t->hn);
    return;
  }
  uint32_t n = 0;
  alph_o* a = t ? t->classes : nullptr;
  // A missing or empty name falls back to "inc", the tag analyse_tokens gives to unknown
  // lower-case words.
  uint32_t id = a ? find_alph_o(a, name && *name ? name : "inc") : QB_ABSENT;
  uint32_t classes = a && a->size ? a->size(a) : 0;
  if (id != QB_ABSENT && id < classes && t->class_starts && t->class_values && id < t->class_starts->size) {
    uint32_t start = (uint32_t)t->class_starts->items[id];
    // A class's values end where the next class starts, and the last class runs to the end of the
    // values. With starts 0, 3, 5, class 1 has positions 3 and 4.
    uint32_t end = id + 1 < t->class_starts->size ? (uint32_t)t->class_starts->items[id + 1] : t->class_values->size;
    // Keeps a start entry that is too large from leading the loop past the values.
    if (end > t->class_values->size) end = t->class_values->size;
    for (uint32_t p = start; p < end; p++) set_int_array(out, n++, t->class_values->items[p]);
  }
  // Written even when the class is unknown, so out then holds just the end mark and no ids from an
  // earlier call.
  set_int_array(out, n, (int32_t)LIST_END);
}

uint32_t set_words_htagger(htagger* t, const char* text) {
  if (!t) return 0;
  // An older model keeps its word list in its tokenizer, so the words go to whichever one the
  // tagger holds now.
  return t->hn ? set_words_hn_htagger(t->hn, text) : set_word_list_htagger(t->tokenizer, text);
}

uint32_t load_words_htagger(htagger* t, const char* path) {
  if (!t) return 0;
  return t->hn ? load_words_hn_htagger(t->hn, path) : load_word_list_htagger(t->tokenizer, path);
}

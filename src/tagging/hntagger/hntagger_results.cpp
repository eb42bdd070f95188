// hntagger_results: record, release, reset, word and concept accessors.
#include "tagging/hntagger/hntagger_results.h"

#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "tagging/hntagger/hntagger.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"

namespace {

// Keeps the outcome of tagging a text in parallel lists indexed by word, with concept spans in
// pair lists indexed by span. A record is created with its full set of lists, filled, reset for
// the next text and freed with its last reference. word_count and concept_count, not the list
// lengths, say how far the contents are valid, so the accessors check them first. append_words
// joins a part's words to those already held, and put_span is the one place where concept spans
// are registered. free_parts serves both a failed creation and the final release, so members may
// be null there, and the tokens go before the record that names their tokenizer.
void free_parts(hntagger_results* r) {
  free_d_string(r->text);
  if (r->tokens) free_token_list(r->tokens, r->tokenizer, r->tokens->owner);
  if (r->tag_ids) free_array(r->tag_ids);
  free_d_strings(r->words, 0);
  free_d_strings(r->tags, 0);
  free_d_strings(r->canonicals, 0);
  if (r->spans) free_array(r->spans);
  if (r->concept_words) free_array(r->concept_words);
  if (r->concept_bytes) free_array(r->concept_bytes);
  free_d_string(r->keep);
  if (r->starts_count) free_array(r->starts_count);
  if (r->starts) free_int_array_2d(r->starts);
  free_mem(r);
}

// Both limits matter: word_count hides leftovers, and the list's own count covers a list shorter
// than the words. With 3 words and 2 texts, index 2 gives null.
const char* text_at(d_strings* l, hntagger_results* r, uint32_t i) {
  return i < r->word_count && l && i < l->count ? get_d_strings(nullptr, l, i) : nullptr;
}

}  // namespace

// A null h is accepted and leaves no tokenizer recorded. The owner key starts at 0, so the release
// must pass 0 unless the owner is changed.
hntagger_results* new_hntagger_results(hntagger* h) {
  hntagger_results* r = (hntagger_results*)alloc_zeroed_mem(sizeof(hntagger_results));
  if (!r) return nullptr;
  r->refcount = 1;
  r->tokenizer = h ? h->tokenizer : nullptr;
  r->text = new_d_string(100);
  r->tokens = new_token_list();
  r->tag_ids = new_int_array(16);
  r->words = new_d_strings(16);
  r->tags = new_d_strings(16);
  r->canonicals = new_d_strings(16);
  r->spans = new_int_array(32);
  r->concept_words = new_int_array(8);
  r->concept_bytes = new_int_array(8);
  r->keep = new_d_string(8);
  r->starts_count = new_int_array(16);
  r->starts = new_array_2d(16);
  // One check after all the allocations: free_parts returns those that succeeded, and no
  // half-built record gets out. Later methods rely on this and use the members without testing
  // them.
  if (!r->text || !r->tokens || !r->tag_ids || !r->words || !r->tags || !r->canonicals || !r->spans ||
      !r->concept_words || !r->concept_bytes || !r->keep || !r->starts_count || !r->starts) {
    free_parts(r);
    return nullptr;
  }
  return r;
}

// With two references the first call leaves 1 and the lists intact; the second frees everything.
void free_hntagger_results(hntagger_results* r, int32_t owner) {
  if (!r || r->owner != owner) return;
  if (r->refcount > 1) {
    r->refcount--;
    return;
  }
  free_parts(r);
}

// tag_ids, spans and the concept pairs keep their old values, which are out of reach once both
// counts are 0 and are overwritten by index later.
void reset_hntagger_results(hntagger_results* r) {
  if (!r) return;
  r->tokens->count = 0;
  clear_d_strings(r->words);
  clear_d_strings(r->tags);
  clear_d_strings(r->canonicals);
  reset_d_string(r->text);
  r->word_count = 0;
  r->concept_count = 0;
  clear_d_string(r->keep);
  clear_int_array_2d(r->starts);
  // put_span takes this count as the next free column of the word's row, so a leftover 2 would put
  // a new text's first span in column 2.
  for (uint32_t i = 0; i < r->starts_count->size; i++) r->starts_count->items[i] = 0;
}

// Word 3 has its start at item 6 and its end at item 7. Since 0 is also a real start, it does not
// prove that the index was out of range.
uint32_t get_start_hntagger_results(hntagger_results* r, uint32_t i) {
  return r && i < r->word_count ? (uint32_t)get_int_array(r->spans, 2 * i) : 0;
}

uint32_t get_end_hntagger_results(hntagger_results* r, uint32_t i) {
  return r && i < r->word_count ? (uint32_t)get_int_array(r->spans, 2 * i + 1) : 0;
}

const char* get_word_hntagger_results(hntagger_results* r, uint32_t i) { return r ? text_at(r->words, r, i) : nullptr; }
const char* get_tag_hntagger_results(hntagger_results* r, uint32_t i) { return r ? text_at(r->tags, r, i) : nullptr; }
const char* get_canonical_hntagger_results(hntagger_results* r, uint32_t i) {
  return r ? text_at(r->canonicals, r, i) : nullptr;
}

// Relies on token i belonging to word i, so tokens and words must be filled in step.
uint32_t get_sentence_hntagger_results(hntagger_results* r, uint32_t i) {
  if (!r || i >= r->word_count) return 0;
  tkzo_state* s = get_token_token_list(r->tokens, i);
  return s ? s->sentence_number : 0;
}

uint32_t set_tokenizer_hntagger_results(hntagger_results* r, tokenizer_o* t) {
  // free_parts hands this tokenizer to free_token_list, so a change also decides what releases the
  // states already held.
  if (r && t) r->tokenizer = t;
  return 1;
}

static uint32_t put_span(hntagger_results* r, uint32_t first, uint32_t last, uint32_t start, uint32_t end);

// The bytes run from the first word's start to the last word's end. With word 1 at 4-6 and word 2
// at 8-11, span 1..2 reads items 2 and 5 and gets 4-11.
uint32_t add_concept_hntagger_results(hntagger_results* r, uint32_t first, uint32_t last) {
  if (!r || first > last || last >= r->word_count) return 0;
  return put_span(r, first, last, (uint32_t)get_int_array(r->spans, 2 * first),
                  (uint32_t)get_int_array(r->spans, 2 * last + 1));
}

// Either out-parameter may be null; both stay untouched on failure.
uint32_t get_concept_span_hntagger_results(hntagger_results* r, uint32_t k, uint32_t* first, uint32_t* last) {
  if (!r || k >= r->concept_count) return 0;
  if (first) *first = (uint32_t)get_int_array(r->concept_words, 2 * k);
  if (last) *last = (uint32_t)get_int_array(r->concept_words, 2 * k + 1);
  return 1;
}

uint32_t get_concept_offsets_hntagger_results(hntagger_results* r, uint32_t k, uint32_t* start, uint32_t* end) {
  if (!r || k >= r->concept_count) return 0;
  if (start) *start = (uint32_t)get_int_array(r->concept_bytes, 2 * k);
  if (end) *end = (uint32_t)get_int_array(r->concept_bytes, 2 * k + 1);
  return 1;
}

uint32_t get_concept_text_hntagger_results(d_string* out, uint32_t k, hntagger_results* r) {
  uint32_t start = 0, end = 0;
  // Checked before the reset, so out keeps its content when 0 is returned.
  if (!out || !get_concept_offsets_hntagger_results(r, k, &start, &end)) return 0;
  reset_d_string(out);
  // The end is inclusive, hence the + 1: bytes 4 to 11 are 8 bytes. A range that does not fit the
  // text leaves out empty, with 1 still returned.
  if (start <= end && end < r->text->len) append_n_d_string(out, r->text->buf + start, end - start + 1);
  return 1;
}

// Span k registered without range checks against the word spans (the caller's words and bytes).
static uint32_t put_span(hntagger_results* r, uint32_t first, uint32_t last, uint32_t start, uint32_t end) {
  // k is the new span's number and n its column in the first word's row. If span 5 is the third to
  // start at word 2, n is 2, row 2 column 2 gets 5, and the word's count becomes 3.
  uint32_t k = r->concept_count;
  uint32_t n = (uint32_t)get_int_array(r->starts_count, first);
  // The word's count is written last and concept_count is raised after that, so a failure part way
  // leaves span k unregistered and its slots are reused by the next span.
  if (!set_int_array(r->concept_words, 2 * k, (int32_t)first) ||
      !set_int_array(r->concept_words, 2 * k + 1, (int32_t)last) ||
      !set_int_array(r->concept_bytes, 2 * k, (int32_t)start) ||
      !set_int_array(r->concept_bytes, 2 * k + 1, (int32_t)end) || !set_int_array_2d(r->starts, first, n, (int32_t)k) ||
      !set_int_array(r->starts_count, first, (int32_t)(n + 1)))
    return 0;
  // Cuts the marks to k before adding one, so mark k belongs to span k whatever followed before.
  set_len_d_string(r->keep, k);
  append_char_d_string(r->keep, 0);
  return ++r->concept_count;
}

namespace {

uint32_t append_words(hntagger_results* r, hntagger_results* part, uint32_t offset, uint32_t sentence,
                      uint32_t paragraph) {
  if (!r || !part) return r ? r->word_count : 0;
  // Token states are carried over just when both sides have a list; the other word data is copied
  // regardless.
  bool tokens = r->tokens && part->tokens;
  for (uint32_t i = 0; i < part->word_count; i++) {
    uint32_t k = r->word_count;
    // offset is where the part's text begins in the whole: with offset 20, a word at 3-5 lands at
    // 23-25.
    set_int_array(r->spans, 2 * k, get_int_array(part->spans, 2 * i) + (int32_t)offset);
    set_int_array(r->spans, 2 * k + 1, get_int_array(part->spans, 2 * i + 1) + (int32_t)offset);
    append_d_strings(r->words, get_d_strings(nullptr, part->words, i));
    append_d_strings(r->tags, get_d_strings(nullptr, part->tags, i));
    append_d_strings(r->canonicals, get_d_strings(nullptr, part->canonicals, i));
    set_int_array(r->tag_ids, k, get_int_array(part->tag_ids, i));
    tkzo_state* s = tokens ? get_token_token_list(part->tokens, i) : nullptr;
    if (s && add_token_token_list(r->tokens, s, part->tokenizer)) {
      // Fetches the state just added to r, so the shifts below are not applied through the part's
      // own pointer.
      tkzo_state* c = get_token_token_list(r->tokens, r->tokens->count - 1);
      c->start += offset;
      c->end += offset;
      // The word range is half-open and uses r's numbering, not the part's.
      c->first_word = k;
      c->last_word = k + 1;
      c->sentence_number += sentence;
      c->spare += paragraph;
    }
    r->word_count = k + 1;
  }
  return r->word_count;
}

}  // namespace

uint32_t get_paragraph_hntagger_results(hntagger_results* r, uint32_t i) {
  if (!r || i >= r->word_count) return 0;
  tkzo_state* s = get_token_token_list(r->tokens, i);
  return s ? s->spare : 0;
}

uint32_t set_paragraphs_hntagger_results(hntagger_results* r, const int_array* starts, uint32_t count) {
  if (!r || !starts) return 0;
  // p is not set back between tokens, so tokens must come in ascending start order. With starts 0,
  // 50, 120, tokens at 10, 60 and 130 get 0, 1 and 2. A count of 0 gives paragraph 0 throughout,
  // since p + 1 < count avoids a wrapping count - 1.
  uint32_t p = 0;
  for (uint32_t i = 0; i < r->tokens->count; i++) {
    tkzo_state* s = get_token_token_list(r->tokens, i);
    while (p + 1 < count && s->start >= (uint32_t)get_int_array(starts, p + 1)) p++;
    s->spare = p;
  }
  return 1;
}

uint32_t append_hntagger_results(hntagger_results* r, hntagger_results* part, uint32_t offset, uint32_t sentence) {
  return append_words(r, part, offset, sentence, 0);
}

uint32_t append_concepts_hntagger_results(hntagger_results* r, hntagger_results* part, uint32_t offset,
                                          uint32_t sentence) {
  if (!r || !part) return r ? r->word_count : 0;
  // Taken before append_words raises the count. With 7 words held, the part's span 0..1 becomes
  // 7..8; its keep mark starts again at 0.
  uint32_t before = r->word_count;
  append_words(r, part, offset, sentence, 0);
  for (uint32_t k = 0; k < part->concept_count; k++)
    put_span(r, (uint32_t)get_int_array(part->concept_words, 2 * k) + before,
             (uint32_t)get_int_array(part->concept_words, 2 * k + 1) + before,
             (uint32_t)get_int_array(part->concept_bytes, 2 * k) + offset,
             (uint32_t)get_int_array(part->concept_bytes, 2 * k + 1) + offset);
  return r->word_count;
}

// paragraph is added to the number a token already has: 1 in the part with paragraph 4 becomes 5.
uint32_t append_paragraph_hntagger_results(hntagger_results* r, hntagger_results* part, uint32_t offset,
                                           uint32_t sentence, uint32_t paragraph) {
  return append_words(r, part, offset, sentence, paragraph);
}

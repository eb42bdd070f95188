// The rule speller's correction run: candidates from predefined corrections,
// variations, spelling suggestions re-ranked by frequency, neighbour merges,
// phrase frequencies and multi-word predefined corrections, scored on one
// integer scale and chosen best first into non-overlapping groups.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "termlookup/classifier/classifier.h"
#include "containers/hash/hash_string.h"
#include "containers/heap/tuple_heap.h"
#include "containers/pool/scratch_pool.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/speller_search.h"
#include "spelling/speller/thread_speller.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

int32_t at(const int_array* a, uint32_t i) { return get_int_array(a, i); }

// Appends the decimal form of n to s.
void append_number(d_string* s, int64_t n) {
  // A 64-bit number takes at most 20 characters with its sign, so 24 bytes hold it with the
  // terminator.
  char digits[24];
  int len = snprintf(digits, sizeof digits, "%lld", (long long)n);
  append_bytes_d_string(s, digits, (uint64_t)len);
}

// The confidence of a suggestion cost: 100 for 0, down to 0 at 1 and beyond.
int32_t confidence(float cost) {
  // The value is pushed 0.00001 away from zero before the cast truncates it, so a product just
  // under a whole number does not lose a unit. A cost of 0.25 gives 75. A slightly negative cost,
  // which rerank_costs can produce, goes above 100: -0.01 gives 101.
  float v = 100.0f * cost;
  double shifted = v < 0 ? (double)v - 0.00001 : (double)v + 0.00001;
  float b = (float)shifted;
  if (b >= 100.0f) return 0;
  return 100 - (int32_t)b;
}

// The combined frequency of a simple and a user frequency.
int32_t combined_frequency(int32_t f, int32_t u) {
  // Zero means the word is absent from that table, so the other frequency is taken whole instead
  // of being weighted down. With both present the user's table weighs more and the sum is
  // truncated: 10 and 20 give 4.5 + 11 = 15.5, so 15.
  if (u == 0) return f;
  if (f == 0) return u;
  return (int32_t)(0.45 * f + 0.55 * u);
}

// Re-ranks the k suggestion costs in place: a later suggestion within 0.15 of an
// earlier one but more frequent moves just ahead of it.
void rerank_costs(float_array* costs, const int_array* combined, uint32_t k) {
  for (uint32_t j = 1; j < k; j++) {
    // d keeps the cost the search gave to j, while ci and cj are read again on each pass. The 0.15
    // window is therefore measured from the original cost, even after j has been lowered for an
    // earlier i.
    float d = 0;
    get_float_array(costs, j, &d);
    for (uint32_t i = 0; i < j; i++) {
      float ci = 0, cj = 0;
      get_float_array(costs, i, &ci);
      get_float_array(costs, j, &cj);
      if (ci + 0.15f >= d && (uint32_t)at(combined, j) >= (uint32_t)at(combined, i) + 1u) {
        // Costs 0.10 and 0.20 with frequencies 5 and 50: 0.20 lies within 0.10 + 0.15 and 50 is at
        // least 6, so the second cost becomes 0.09. Taking the smaller value means a cost is never
        // raised here. The suggestions themselves stay where they are; their order changes later,
        // through the scores made from these costs.
        float lowered = ci - 0.01f;
        set_float_array(costs, j, lowered < cj ? lowered : cj);
      }
    }
  }
}

// The integer information of word in c, 0 when absent.
int32_t frequency_of(classifier* c, const char* word, d_string* infos) {
  if (!c || !get_info_string_classifier(infos, word, nullptr, c)) return 0;
  // strtol stops at the first character that is not part of the number, and text without a number
  // gives 0, the same result as an absent word.
  return (int32_t)strtol(infos->buf, nullptr, 10);
}

// Suggestion k of the n written by the search (separator byte 0).
const char* suggestion_at(rspeller_scratch* s, uint32_t k, uint32_t n) {
  // An offset past the written text is cut back to its end. The returned pointer lies inside
  // s->suggestions, so it holds only until that buffer is written again.
  uint32_t b = (uint32_t)at(s->offsets, k);
  if (b > s->suggestions->len) b = (uint32_t)s->suggestions->len;
  (void)n;
  return s->suggestions->buf + b;
}

// Nonzero when the blacklist matches any term among the tokens of text.
bool blacklisted(const char* text, rspeller* rs, speller* sp, rspeller_scratch* s) {
  // The text is split with the speller's first tokenizer and rejoined with '/', the form the
  // blacklist is matched in. This overwrites s->word and s->infos, so a caller that kept a word in
  // s->word must build it again afterwards. Without a blacklist or a tokenizer nothing is
  // rejected.
  if (!rs->blacklist || !sp || !sp->tokenizers[0]) return false;
  uint32_t n = fill_token_list(s->sub_tokens, text, sp->tokenizers[0]);
  reset_d_string(s->word);
  for (uint32_t i = 0; i < n; i++) {
    if (i) append_char_d_string(s->word, '/');
    const char* t = get_text_token_list(s->sub_tokens, i);
    append_d_string(s->word, t ? t : "");
  }
  reset_d_string(s->infos);
  return match_info_strings_classifier(s->pairs, s->byte_pairs, s->infos, s->word->buf, '/', rs->blacklist, 0, 1,
                                       s->matches) > 0;
}

// The same for words already joined with '/'.
bool blacklisted_joined(const char* joined, rspeller* rs, rspeller_scratch* s) {
  // No tokenizing is needed here, and s->word is left alone, so the caller may pass that buffer as
  // joined. s->infos is overwritten.
  if (!rs->blacklist) return false;
  reset_d_string(s->infos);
  return match_info_strings_classifier(s->pairs, s->byte_pairs, s->infos, joined, '/', rs->blacklist, 0, 1,
                                       s->matches) > 0;
}

// Remembers word as a phrase candidate of token.
void add_phrase_candidate(rspeller_scratch* s, const char* word, uint32_t token) {
  // The count is read before the append, so that entry k of phrase_candidates and entry k of
  // phrase_tokens describe the same word.
  uint32_t k = s->phrase_candidates->count;
  append_d_strings(s->phrase_candidates, word);
  set_int_array(s->phrase_tokens, k, (int32_t)token);
}

// Calls each(r, n) for every ':'-separated replacement of info.
template <class Each>
void each_replacement(const char* info, Each each) {
  // Empty pieces are skipped: "a::b" calls each for "a" and "b". The piece handed over is not
  // terminated at n, so the callback has to copy n bytes, and it must not change the buffer that
  // info points into.
  while (true) {
    const char* colon = strchr(info, ':');
    size_t n = colon ? (size_t)(colon - info) : strlen(info);
    if (n) each(info, n);
    if (!colon) break;
    info = colon + 1;
  }
}

// The phrases of the compound-frequency entries of x at token p (see the classifier's
// "w/_x;F:" entries); each is remembered with its span and frequency.
void match_phrases(rspeller_state* st, rspeller_scratch* s, classifier* c, const char* x, uint32_t p) {
  // An entry is a phrase with "_x" standing for the looked-up word. For x = "york" at token 3, the
  // entry "new/_x;120:" has two words with the placeholder at index 1, so the phrase would cover
  // tokens 2 to 3 with frequency 120. It is kept only if "new" is recorded at token 2.
  if (!c || !get_info_string_classifier(s->infos, x, nullptr, c)) return;
  // The entries are parsed from a copy: the lookups below reuse the info string.
  set_n_d_string(s->joined, s->infos->buf, s->infos->len);
  const char* entry = s->joined->buf;
  while (*entry) {
    const char* semi = strchr(entry, ';');
    if (!semi) break;
    const char* colon = strchr(semi, ':');
    int32_t frequency = (int32_t)strtol(semi + 1, nullptr, 10);
    clear_d_strings(s->entry_words);
    // a is the index of the placeholder in the phrase, with 100000000 for not found yet, and m
    // counts the words.
    uint32_t a = 100000000, m = 0;
    for (const char* w = entry; w < semi;) {
      const char* slash = (const char*)memchr(w, '/', (size_t)(semi - w));
      const char* end = slash ? slash : semi;
      size_t n = (size_t)(end - w);
      if (n == 2 && w[0] == '_' && w[1] == 'x') {
        // The first placeholder alone fixes how the phrase is aligned with token p; a further "_x"
        // is still replaced by x.
        if (a == 100000000) a = m;
        append_d_strings(s->entry_words, x);
      } else {
        set_n_d_string(s->word, w, n);
        append_d_strings(s->entry_words, s->word->buf);
      }
      m++;
      w = end + 1;
      if (!slash) break;
    }
    // The step to the next entry comes before the tests below, so their continue cannot stay on
    // the same entry. A last entry without ':' moves to the end of the string and ends the loop.
    entry = colon ? colon + 1 : semi + strlen(semi);
    // An entry is skipped when it has no placeholder, would begin before token 0 or would run past
    // the last token. p < a has to be tested before p - a, because the unsigned difference would
    // wrap.
    if (a == 100000000 || p < a || p - a + m > st->token_count) continue;
    bool ok = true;
    // This first pass asks whether the words occur anywhere in the text or among its candidates,
    // which drops most entries without parsing position lists.
    for (uint32_t i = 0; ok && i < m; i++)
      ok = find_hash_string(get_d_strings(nullptr, s->entry_words, i), st->word_positions) != 100000000;
    // The positions include candidate words as well as the words of the text, so a phrase can
    // match across several misspelled tokens, each standing in for one of its suggestions.
    for (uint32_t i = 0; ok && i < m; i++)
      ok = is_word_at_rspeller_state(get_d_strings(nullptr, s->entry_words, i), p - a + i, st, s->key) != 0;
    if (!ok) continue;
    uint32_t k = (uint32_t)at(s->phrases, 0);  // phrases[0] holds the count
    // After the count in slot 0 come three numbers for each phrase: first token, last token
    // (inclusive) and frequency. Phrase 1 therefore uses slots 4, 5 and 6. Row k of phrase_words
    // holds its words. A phrase reached from two of its words is stored twice; the seen table
    // drops the repeat when groups are built.
    set_int_array(s->phrases, 1 + 3 * k, (int32_t)(p - a));
    set_int_array(s->phrases, 2 + 3 * k, (int32_t)(p - a + m - 1));
    set_int_array(s->phrases, 3 + 3 * k, frequency);
    set_int_array(s->phrases, 0, (int32_t)(k + 1));
    for (uint32_t i = 0; i < m; i++) set_d_strings_2d(s->phrase_words, k, i, get_d_strings(nullptr, s->entry_words, i));
  }
}

// The candidate words of a span into a d_strings (phrases, merges, multi-word corrections).
void words_of_row(d_strings* out, array_2d* table, uint32_t row, uint32_t m) {
  // A missing cell becomes an empty string rather than being left out, so that word i still
  // belongs to token first + i.
  clear_d_strings(out);
  for (uint32_t i = 0; i < m; i++) {
    const char* w = get_d_strings_2d(table, row, i);
    append_d_strings(out, w ? w : "");
  }
}

}  // namespace

// ---- state and scratch

rspeller_state* new_rspeller_state(void) {
  rspeller_state* st = (rspeller_state*)alloc_zeroed_mem(sizeof(rspeller_state));
  if (!st) return nullptr;
  st->text = new_d_string(100);
  st->token_texts = new_d_strings(100);
  st->cand_words = new_array_2d(100);
  st->alt_score = new_array_2d(100);
  st->alt_freq = new_array_2d(100);
  st->alt_user_freq = new_array_2d(100);
  st->alt_cost = new_array_2d(100);
  st->alt_text = new_array_2d(100);
  st->word_positions = new_hash_string(100, 1);
  st->seen = new_hash_string(100, 0);
  st->cand_cost = new_float_array(100);
  st->unknown_words = new_d_strings(100);
  bool ok = st->text && st->token_texts && st->cand_words && st->alt_score && st->alt_freq && st->alt_user_freq &&
            st->alt_cost && st->alt_text && st->word_positions && st->seen && st->cand_cost && st->unknown_words;
  for (int_array** a : {&st->token_spans, &st->cand_span, &st->cand_length, &st->cand_score, &st->cand_freq,
                        &st->cand_user_freq, &st->cand_proposable, &st->covered, &st->group_start, &st->group_end,
                        &st->group_number, &st->group_token_span, &st->group_byte_span, &st->alt_count,
                        &st->group_order, &st->unknown_flags, &st->unknown_byte_spans, &st->unknown_token_spans})
    ok = (*a = new_int_array(100)) && ok;
  // The record came zeroed, so its owner and reference count are 0 and the members that could not
  // be made are null. That is what lets the ordinary free function take down a half-built state.
  if (!ok) {
    free_rspeller_state(st, 0);
    return nullptr;
  }
  return st;
}

void clear_rspeller_state(rspeller_state* st) {
  if (!st) return;
  // The arrays indexed by candidate keep their old entries: with the count back at 0, a slot is
  // written before it is used again. The arrays indexed by token and the string tables are
  // emptied, since a shorter text or a shorter span would leave old entries visible in them.
  st->token_count = st->candidate_count = st->group_count = st->unknown_count = 0;
  clear_hash_string(st->word_positions);
  clear_hash_string(st->seen);
  clear_d_strings(st->token_texts);
  clear_d_strings(st->unknown_words);
  clear_int_array(st->covered);
  clear_int_array(st->unknown_flags);
  clear_d_strings_2d(st->cand_words);
  clear_d_strings_2d(st->alt_text);
  reset_d_string(st->text);
}

void free_rspeller_state(rspeller_state* st, uint32_t owner) {
  // A caller that names another owner changes nothing. With a reference count of 2 or more the
  // call gives up one reference; at 0 or 1 it frees the record.
  if (!st || owner != st->owner) return;
  if (st->ref_count >= 2) {
    st->ref_count--;
    return;
  }
  free_d_string(st->text);
  free_d_strings(st->token_texts, 0);
  free_d_strings(st->unknown_words, 0);
  // All these tables come from new_array_2d, so the type of their cells decides which function
  // must free them: strings, integers or floats. A table whose cell type changes needs its free
  // call changed too.
  free_d_strings_2d(st->cand_words);
  free_d_strings_2d(st->alt_text);
  free_int_array_2d(st->alt_score);
  free_int_array_2d(st->alt_freq);
  free_int_array_2d(st->alt_user_freq);
  free_float_array_2d(st->alt_cost);
  if (st->word_positions) free_hash_string(st->word_positions);
  if (st->seen) free_hash_string(st->seen);
  free_array(st->cand_cost);
  for (int_array* a : {st->token_spans, st->cand_span, st->cand_length, st->cand_score, st->cand_freq,
                       st->cand_user_freq, st->cand_proposable, st->covered, st->group_start, st->group_end,
                       st->group_number, st->group_token_span, st->group_byte_span, st->alt_count, st->group_order,
                       st->unknown_flags, st->unknown_byte_spans, st->unknown_token_spans})
    free_array(a);
  free_mem(st);
}

rspeller_scratch* new_rspeller_scratch(void) {
  rspeller_scratch* s = (rspeller_scratch*)alloc_zeroed_mem(sizeof(rspeller_scratch));
  if (!s) return nullptr;
  // The tuples are two words wide, as select_candidates_rspeller_state pushes them: a sort key
  // made from the score, then the candidate number.
  s->heap = new_tuple_heap(100, 2);
  s->pool = new_scratch_pool();
  s->tokens = new_token_list();
  s->sub_tokens = new_token_list();
  s->work = new_thread_speller_work();
  s->costs = new_float_array(100);
  s->phrase_words = new_array_2d(100);
  s->matches = new_match_offsets_classifier();
  s->phrase_candidates = new_d_strings(100);
  s->entry_words = new_d_strings(10);
  s->comp_infos = new_d_strings(10);
  s->span_words = new_d_strings(10);
  bool ok = s->heap && s->pool && s->tokens && s->sub_tokens && s->work && s->costs && s->phrase_words &&
            s->matches && s->phrase_candidates && s->entry_words && s->comp_infos && s->span_words;
  // These buffers are shared by the helpers of a run. Lookups write infos, the position functions
  // write key, the blacklist test on plain text writes word, and match_phrases writes joined and
  // word. A value needed across such a call has to be kept elsewhere.
  for (d_string** d : {&s->joined, &s->infos, &s->suggestions, &s->word, &s->key}) ok = (*d = new_d_string(100)) && ok;
  for (int_array** a : {&s->offsets, &s->pairs, &s->byte_pairs, &s->combined, &s->user_freq, &s->order,
                        &s->phrase_tokens, &s->phrases, &s->comp_spans})
    ok = (*a = new_int_array(100)) && ok;
  if (!ok) {
    free_rspeller_scratch(s, 0);
    return nullptr;
  }
  return s;
}

void free_rspeller_scratch(rspeller_scratch* s, uint32_t owner) {
  if (!s || owner != s->owner) return;
  // The reference count follows the same rule as the state's: only a count below 2 leads to the
  // frees below.
  if (s->ref_count >= 2) {
    s->ref_count--;
    return;
  }
  free_array(s->heap);
  if (s->pool) release_scratch_pool(s->pool, 0);
  free_token_list(s->tokens, nullptr, 0);
  free_token_list(s->sub_tokens, nullptr, 0);
  free_thread_speller_work(s->work, 0);
  free_array(s->costs);
  free_d_strings_2d(s->phrase_words);
  free_match_offsets_classifier(s->matches, 0);
  free_d_strings(s->phrase_candidates, 0);
  free_d_strings(s->entry_words, 0);
  free_d_strings(s->comp_infos, 0);
  free_d_strings(s->span_words, 0);
  for (d_string* d : {s->joined, s->infos, s->suggestions, s->word, s->key}) free_d_string(d);
  for (int_array* a : {s->offsets, s->pairs, s->byte_pairs, s->combined, s->user_freq, s->order, s->phrase_tokens,
                       s->phrases, s->comp_spans})
    free_array(a);
  free_mem(s);
}

// ---- state helpers

void add_word_position_rspeller_state(rspeller_state* st, const char* word, uint32_t token, d_string* key) {
  // The positions of a word are kept as decimal text, so a word seen at tokens 2 and 5 has the
  // value "2,5". The same token may be listed twice, which does not change the answer of
  // is_word_at_rspeller_state. Empty words, such as the second half of a merge, get no entry.
  if (!word || !*word) return;
  if (get_svalue_hash_string(key, word, st->word_positions) != 100000000) append_char_d_string(key, ',');
  append_number(key, token);
  set_svalue_hash_string(st->word_positions, word, key->buf);
}

uint32_t is_word_at_rspeller_state(const char* word, uint32_t token, rspeller_state* st, d_string* key) {
  if (!word || get_svalue_hash_string(key, word, st->word_positions) == 100000000) return 0;
  const char* p = key->buf;
  // Whole numbers are compared, so token 1 is not found in "12,21". Text without a number ends the
  // search at once; otherwise the loop would stay in the same place.
  while (*p) {
    char* end = nullptr;
    long t = strtol(p, &end, 10);
    if (end == p) return 0;
    if (t == (long)token) return 1;
    p = *end == ',' ? end + 1 : end;
  }
  return 0;
}

uint32_t add_word_candidate_rspeller_state(rspeller_state* st, uint32_t token, const char* word, int32_t score,
                                           int32_t frequency, int32_t user_frequency, float cost, uint8_t proposable,
                                           d_string* key) {
  // The number taken here indexes the parallel cand arrays, and all of them must be filled for it.
  // The score is stored as given, unlike that of a span candidate. Recording the word at its token
  // is what later lets a phrase match a replacement instead of the original word.
  uint32_t c = st->candidate_count++;
  set_int_array(st->cand_span, 2 * c, (int32_t)token);
  set_int_array(st->cand_span, 2 * c + 1, (int32_t)token);
  set_int_array(st->cand_length, c, 1);
  set_int_array(st->cand_score, c, score);
  set_int_array(st->cand_freq, c, frequency);
  set_int_array(st->cand_user_freq, c, user_frequency);
  set_float_array(st->cand_cost, c, cost);
  set_int_array(st->cand_proposable, c, proposable);
  set_d_strings_2d(st->cand_words, c, 0, word);
  add_word_position_rspeller_state(st, word, token, key);
  return c;
}

uint32_t add_span_candidate_rspeller_state(rspeller_state* st, uint32_t first, uint32_t last, d_strings* words,
                                           int32_t score, int32_t frequency, int32_t user_frequency, float cost,
                                           d_string* key) {
  // Both ends of the span are inclusive, and words needs one entry for each token from first to
  // last.
  uint32_t c = st->candidate_count++;
  set_int_array(st->cand_span, 2 * c, (int32_t)first);
  set_int_array(st->cand_span, 2 * c + 1, (int32_t)last);
  set_int_array(st->cand_length, c, (int32_t)(last - first + 1));
  // Span scores are multiplied by 100, so a phrase of frequency 120 scores 12000 and is taken
  // before a spelling suggestion with confidence 100.
  set_int_array(st->cand_score, c, score * 100);
  set_int_array(st->cand_freq, c, frequency);
  set_int_array(st->cand_user_freq, c, user_frequency);
  set_float_array(st->cand_cost, c, cost);
  // The flag matters only for a candidate of one token. Longer spans are selected without it,
  // while a span with first equal to last is left out by the selection.
  set_int_array(st->cand_proposable, c, 0);
  for (uint32_t i = 0; first + i <= last; i++) {
    const char* w = get_d_strings(nullptr, words, i);
    set_d_strings_2d(st->cand_words, c, i, w);
    add_word_position_rspeller_state(st, w, first + i, key);
  }
  return c;
}

uint32_t add_unknown_word_rspeller_state(rspeller_state* st, const char* word, uint32_t start, uint32_t end,
                                         uint32_t first_token, uint32_t last_token) {
  if (!st || !word) return 0;
  uint32_t u = st->unknown_count++;
  set_d_strings(st->unknown_words, u, word);
  set_int_array(st->unknown_byte_spans, 2 * u, (int32_t)start);
  set_int_array(st->unknown_byte_spans, 2 * u + 1, (int32_t)end);
  set_int_array(st->unknown_token_spans, 2 * u, (int32_t)first_token);
  set_int_array(st->unknown_token_spans, 2 * u + 1, (int32_t)last_token);
  // Unlike candidate spans, the token span here excludes its end: the run passes t and t + 1 for a
  // single word. Flags are set only for tokens below 100000; the word and its spans are recorded
  // at any position.
  for (uint32_t t = first_token; t < last_token && t < 100000; t++) set_int_array(st->unknown_flags, t, 1);
  return 1;
}

void add_group_alternative_rspeller_state(rspeller_state* st, uint32_t c, d_string* text, d_string* key) {
  uint32_t first = (uint32_t)at(st->cand_span, 2 * c), last = (uint32_t)at(st->cand_span, 2 * c + 1);
  reset_d_string(text);
  for (uint32_t i = 0; first + i <= last; i++) {
    const char* w = get_d_strings_2d(st->cand_words, c, i);
    if (!w) w = "";
    // An empty word adds no separator, so a merge stored as "anything" and "" gives "anything"
    // without a trailing space.
    if (i && *w) append_char_d_string(text, ' ');
    append_d_string(text, w);
  }
  // The key joins span and text, for example "2 3 new york", so the same text may still be offered
  // for another span. Candidates arrive best first, so the copy that is kept is the one with the
  // highest score.
  reset_d_string(key);
  append_number(key, first);
  append_char_d_string(key, ' ');
  append_number(key, last);
  append_char_d_string(key, ' ');
  append_d_string(key, text->buf);
  if (find_hash_string(key->buf, st->seen) != 100000000) return;
  set_hash_string(st->seen, key->buf, 1);
  uint32_t g;
  // The first candidate accepted for a span opens the group and marks all its tokens as covered,
  // which is how the selection notices later overlaps. The group's bytes run from the start of the
  // first token to the end of the last.
  if (!at(st->covered, first)) {
    g = st->group_count++;
    for (uint32_t t = first; t <= last; t++) {
      set_int_array(st->covered, t, 1);
      set_int_array(st->group_start, t, (int32_t)first);
      set_int_array(st->group_end, t, (int32_t)last);
      set_int_array(st->group_number, t, (int32_t)g);
    }
    set_int_array(st->group_token_span, 2 * g, (int32_t)first);
    set_int_array(st->group_token_span, 2 * g + 1, (int32_t)last);
    set_int_array(st->group_byte_span, 2 * g, at(st->token_spans, 2 * first));
    set_int_array(st->group_byte_span, 2 * g + 1, at(st->token_spans, 2 * last + 1));
    set_int_array(st->alt_count, g, 0);
  } else {
    // The selection passes a covered span on only when it equals the group's span, so the first
    // token is enough to find the group.
    g = (uint32_t)at(st->group_number, first);
  }
  // Alternatives are appended in the order of the calls, so with the best-first selection
  // alternative 0 is the highest scored of its group.
  uint32_t a = (uint32_t)at(st->alt_count, g);
  set_int_array_2d(st->alt_score, g, a, at(st->cand_score, c));
  set_int_array_2d(st->alt_freq, g, a, at(st->cand_freq, c));
  set_int_array_2d(st->alt_user_freq, g, a, at(st->cand_user_freq, c));
  float cost = 0;
  get_float_array(st->cand_cost, c, &cost);
  set_float_array_2d(st->alt_cost, g, a, cost);
  set_d_strings_2d(st->alt_text, g, a, text->buf);
  set_int_array(st->alt_count, g, (int32_t)(a + 1));
}

void select_candidates_rspeller_state(rspeller_state* st, rspeller_scratch* s) {
  clear_tuple_heap(s->heap);
  for (uint32_t c = 0; c < st->candidate_count; c++) {
    // A one-token candidate that is not proposable, such as a variation, takes no part by itself;
    // its word can still appear in the text of a phrase.
    if (at(st->cand_length, c) <= 1 && !at(st->cand_proposable, c)) continue;
    int32_t score = at(st->cand_score, c);
    // Best first; equal scores in the order the candidates were added.
    uint32_t tuple[2] = {0x7fffffffu - (uint32_t)(score < 0 ? 0 : score), c};
    // The score is subtracted from the largest positive integer, so a higher score gives a smaller
    // key and sorts earlier. Negative scores count as 0. The candidate number in second place
    // makes each tuple distinct, so the unique sort drops none.
    push_tuple_heap(s->heap, tuple);
  }
  uint32_t n = sort_unique_tuple_heap(s->order, s->heap);
  for (uint32_t k = 0; k < n; k++) {
    uint32_t c = (uint32_t)at(s->order, 2 * k + 1);
    uint32_t first = (uint32_t)at(st->cand_span, 2 * c), last = (uint32_t)at(st->cand_span, 2 * c + 1);
    bool touches = false;
    for (uint32_t t = first; t <= last && !touches; t++) touches = at(st->covered, t) != 0;
    bool same_group = touches && at(st->group_start, first) == (int32_t)first && at(st->group_end, first) == (int32_t)last;
    // A span that partly overlaps a chosen group is dropped, and one with exactly the same ends
    // becomes a further alternative. If tokens 2 to 3 were taken with score 12000, a suggestion
    // for token 3 alone is skipped.
    if (touches && !same_group) continue;
    add_group_alternative_rspeller_state(st, c, s->word, s->key);
  }
}

// Groups are numbered in the order they were chosen, by score; this lists them in text order. If
// group 0 covers tokens 5 to 6 and group 1 covers token 2, the order is 1, 0. Jumping past the
// group's end lists a group once however many tokens it has.
void order_groups_rspeller_state(rspeller_state* st) {
  uint32_t k = 0;
  for (uint32_t t = 0; t < st->token_count;) {
    if (at(st->covered, t)) {
      set_int_array(st->group_order, k++, at(st->group_number, t));
      t = (uint32_t)at(st->group_end, t) + 1;
    } else {
      t++;
    }
  }
}

// ---- the run

uint32_t correct_text_rspeller(rspeller_state* st, const char* text, rspeller* rs, const rspeller_options* options,
                               rspeller_scratch* s) {
  if (!st || !s) return 1;
  // The state is cleared before the other arguments are tested, so a call without a text or a
  // speller leaves empty results instead of those of the previous run. The return value is 1 on
  // every path and does not tell these cases apart.
  clear_rspeller_state(st);
  if (!text || !rs || !rs->speller) return 1;
  set_d_string(st->text, text);
  thread_speller* T = rs->speller;
  speller* S = T->sp;
  uint32_t min_length = options ? options->min_length : 0;
  bool no_lookups = options && options->no_lookups;
  bool merge = options && options->merge_neighbours;
  bool suggest_correct = options && options->suggest_for_correct;
  tokenizer_o* tokenizer = S ? S->tokenizers[0] : nullptr;
  if (!tokenizer) return 1;
  uint32_t count = fill_token_list(s->tokens, text, tokenizer);
  st->token_count = count;
  clear_d_strings(s->phrase_candidates);
  // match_phrases appends at the count in slot 0, so the count has to start again at 0 for each
  // run.
  set_int_array(s->phrases, 0, 0);
  clear_d_strings_2d(s->phrase_words);
  reset_d_string(s->joined);
  // The tokens are all stored before any is corrected, because the multi-word match needs the
  // complete sequence joined with '/'. It also has to run before the phrase step, which reuses
  // s->joined.
  for (uint32_t t = 0; t < count; t++) {
    const char* w = get_text_token_list(s->tokens, t);
    set_d_strings(st->token_texts, t, w ? w : "");
    if (t) append_char_d_string(s->joined, '/');
    append_d_string(s->joined, w ? w : "");
    set_int_array(st->covered, t, 0);
    set_int_array(st->unknown_flags, t, 0);
  }
  // Multi-word predefined corrections over the whole token sequence, added last.
  uint32_t comp_matches = 0;
  clear_d_strings(s->comp_infos);
  if (rs->comp_predefined && count) {
    reset_d_string(s->infos);
    comp_matches = match_info_strings_classifier(s->comp_spans, s->byte_pairs, s->infos, s->joined->buf, '/',
                                                 rs->comp_predefined, 1, 0, s->matches);
    const char* info = s->infos->buf;
    const char* end = s->infos->buf + s->infos->len;
    for (uint32_t m = 0; m < comp_matches; m++) {
      // The information strings follow one another, each ended by a zero byte, in s->infos, which
      // the lookups below overwrite; hence the copy. If there are fewer strings than matches, an
      // empty one keeps entry m in step with span m and yields no replacement.
      append_d_strings(s->comp_infos, info < end ? info : "");
      if (info < end) info += strlen(info) + 1;
    }
  }
  // mark says that the previous token may be the first half of a split word. It is carried from
  // token to token together with the previous token's length in bytes.
  bool mark = false;
  uint32_t previous_length = 0;
  for (uint32_t t = 0; t < count; t++) {
    const char* w = get_d_strings(nullptr, st->token_texts, t);
    uint32_t n = (uint32_t)strlen(w);
    // The word of the text is recorded too, so that a phrase can combine an unchanged neighbour
    // with a corrected word.
    add_word_position_rspeller_state(st, w, t, s->key);
    set_int_array(st->token_spans, 2 * t, (int32_t)get_start_token_list(s->tokens, t));
    set_int_array(st->token_spans, 2 * t + 1, (int32_t)get_end_token_list(s->tokens, t));
    // Listed corrections: predefined ones, else variations, else the spare lookup.
    if (T->corrections && get_info_string_classifier(s->infos, w, nullptr, T->corrections)) {
      set_n_d_string(s->suggestions, s->infos->buf, s->infos->len);
      each_replacement(s->suggestions->buf, [&](const char* r, size_t len) {
        set_n_d_string(s->word, r, len);
        add_word_candidate_rspeller_state(st, t, s->word->buf, RSPELLER_SCORE_PREDEFINED, 1, 0, 0.0f, 1, s->key);
        add_phrase_candidate(s, s->word->buf, t);
      });
    } else if (!no_lookups && rs->variations && get_info_string_classifier(s->infos, w, nullptr, rs->variations)) {
      set_n_d_string(s->suggestions, s->infos->buf, s->infos->len);
      each_replacement(s->suggestions->buf, [&](const char* r, size_t len) {
        set_n_d_string(s->word, r, len);
        // The candidate is not proposable, so a variation by itself is never offered; it takes
        // effect through the phrases that contain it.
        add_word_candidate_rspeller_state(st, t, s->word->buf, RSPELLER_SCORE_VARIATION, 0, 0, 0.0f, 0, s->key);
        add_phrase_candidate(s, s->word->buf, t);
      });
    } else if (rs->spare_lookup) {
      get_info_string_classifier(s->infos, w, nullptr, rs->spare_lookup);
    }
    // A word of min_length bytes or fewer counts as correct, so it is neither searched nor
    // reported as unknown.
    bool correct = n > min_length ? check_word_thread_speller(w, T, s->work, s->work->check_digit_words) != 0 : true;
    bool sought = false;
    uint32_t made = 0;
    // With suggest_for_correct, a correct word is searched as well, but its suggestions serve only
    // as phrase material: the candidates below are added only for incorrect words.
    if (S && n > min_length && (!correct || suggest_correct)) {
      sought = true;
      reset_d_string(s->suggestions);
      uint32_t k = suggest_word_speller(s->suggestions, s->offsets, s->costs, 0, w, S, nullptr, s->work->word_state,
                                        s->work->matrix);
      for (uint32_t j = 0; j < k; j++) {
        set_int_array(s->combined, j, 0);
        set_int_array(s->user_freq, j, 0);
      }
      if (!correct) {
        for (uint32_t j = 0; j < k; j++) {
          const char* sug = suggestion_at(s, j, k);
          int32_t f = no_lookups ? 0 : frequency_of(rs->simple_freq, sug, s->infos);
          int32_t u = no_lookups ? 0 : frequency_of(rs->user_simple_freq, sug, s->infos);
          set_int_array(s->combined, j, combined_frequency(f, u));
          set_int_array(s->user_freq, j, u);
        }
        // This has to come before the loop below, which turns the costs into scores.
        rerank_costs(s->costs, s->combined, k);
      }
      for (uint32_t j = 0; j < k; j++) {
        const char* sug = suggestion_at(s, j, k);
        float cost = 0;
        get_float_array(s->costs, j, &cost);
        // The test overwrites s->word and s->infos; sug stays readable because it points into
        // s->suggestions.
        if (blacklisted(sug, rs, S, s)) continue;
        if (rs->restrict_whitespace && strchr(sug, ' ')) {
          // With the restriction on, a suggestion containing a space must be present in each
          // compound table that is loaded, so with both loaded it needs to be in both. With
          // neither loaded it passes.
          if (rs->compound_freq && !has_term_classifier(sug, '/', rs->compound_freq, s->pool)) continue;
          if (rs->user_compound_freq && !has_term_classifier(sug, '/', rs->user_compound_freq, s->pool)) continue;
        }
        add_phrase_candidate(s, sug, t);
        add_word_position_rspeller_state(st, sug, t, s->key);
        if (!correct) {
          add_word_candidate_rspeller_state(st, t, sug, confidence(cost), at(s->combined, j), at(s->user_freq, j),
                                            cost, 1, s->key);
          made++;
        }
      }
    }
    // A word is unknown when the search ran and left no candidate, which includes the case where
    // the blacklist or the whitespace rule removed all suggestions. Listed corrections are not
    // counted in made.
    if (sought && !correct && made == 0)
      add_unknown_word_rspeller_state(st, w, (uint32_t)at(st->token_spans, 2 * t),
                                      (uint32_t)at(st->token_spans, 2 * t + 1), t, t + 1);
    // Neighbour merge: a token split in two that the speller knows as one word.
    if (merge) {
      // For "recei ve", the unknown first token sets mark; at "ve" the joined "receive" is known,
      // so a candidate for tokens 0 to 1 is added. A successful join clears mark, so the second
      // half does not by itself start another merge. A correct one-byte token after a marked one
      // leaves mark as it was.
      if (t == 0) {
        mark = !correct;
      } else if ((mark && n > 1) || (!correct && previous_length >= 2)) {
        set_d_string(s->word, get_d_strings(nullptr, st->token_texts, t - 1));
        append_d_string(s->word, w);
        bool joined_correct = is_correct_word_thread_speller(s->word->buf, T, s->work) != 0;
        if (joined_correct && !blacklisted(s->word->buf, rs, S, s)) {
          clear_d_strings(s->span_words);
          // The blacklist test used s->word's buffer for its joined tokens: rebuild the word.
          set_d_string(s->word, get_d_strings(nullptr, st->token_texts, t - 1));
          append_d_string(s->word, w);
          append_d_strings(s->span_words, s->word->buf);
          // The empty second word keeps one entry per token of the span, as
          // add_span_candidate_rspeller_state expects.
          append_d_strings(s->span_words, "");
          add_span_candidate_rspeller_state(st, t - 1, t, s->span_words, RSPELLER_SCORE_MERGE, 0, 0, 0.0f, s->key);
        }
        mark = joined_correct ? false : !correct;
      } else if (!correct && previous_length < 2) {
        mark = true;
      }
    }
    previous_length = n;
  }
  // Phrases of the compound frequencies around every candidate word.
  if (count >= 2 && !no_lookups) {
    for (uint32_t k = 0; k < s->phrase_candidates->count; k++) {
      const char* x = get_d_strings(nullptr, s->phrase_candidates, k);
      uint32_t p = (uint32_t)at(s->phrase_tokens, k);
      match_phrases(st, s, rs->compound_freq, x, p);
      match_phrases(st, s, rs->user_compound_freq, x, p);
    }
    uint32_t phrases = (uint32_t)at(s->phrases, 0);
    for (uint32_t k = 0; k < phrases; k++) {
      uint32_t first = (uint32_t)at(s->phrases, 1 + 3 * k), last = (uint32_t)at(s->phrases, 2 + 3 * k);
      int32_t frequency = at(s->phrases, 3 + 3 * k);
      words_of_row(s->span_words, s->phrase_words, k, last - first + 1);
      reset_d_string(s->word);
      for (uint32_t i = 0; i < s->span_words->count; i++) {
        if (i) append_char_d_string(s->word, '/');
        append_d_string(s->word, get_d_strings(nullptr, s->span_words, i));
      }
      if (blacklisted_joined(s->word->buf, rs, s)) continue;
      // The phrase's frequency also serves as its score, so among phrases the more frequent one is
      // chosen first.
      add_span_candidate_rspeller_state(st, first, last, s->span_words, frequency, frequency, 0, 0.0f, s->key);
    }
  }
  // Multi-word predefined corrections: the replacement, then a space for every further token.
  for (uint32_t m = 0; m < comp_matches; m++) {
    uint32_t first = (uint32_t)at(s->comp_spans, 2 * m), last = (uint32_t)at(s->comp_spans, 2 * m + 1);
    // Matches that are reversed or reach past the last token are skipped, since the span indexes
    // the token arrays later.
    if (first > last || last >= count) continue;
    set_d_string(s->suggestions, get_d_strings(nullptr, s->comp_infos, m));
    each_replacement(s->suggestions->buf, [&](const char* r, size_t len) {
      clear_d_strings(s->span_words);
      set_n_d_string(s->word, r, len);
      append_d_strings(s->span_words, s->word->buf);
      for (uint32_t t = first + 1; t <= last; t++) append_d_strings(s->span_words, " ");
      add_span_candidate_rspeller_state(st, first, last, s->span_words, RSPELLER_SCORE_COMP_PREDEFINED, 0, 0, 0.0f,
                                        s->key);
    });
  }
  // Selection has to wait for all kinds of candidates, as they compete on one scale for the same
  // tokens. Ordering comes last because it reads the covered marks and group numbers that
  // selection sets.
  select_candidates_rspeller_state(st, s);
  order_groups_rspeller_state(st);
  return 1;
}

uint32_t apply_rspeller(rspeller_state* st, const char* text, rspeller* rs, const rspeller_options* options,
                        rspeller_scratch* s) {
  // The groups and unknown words are left in st for the caller to read; the text passed in is not
  // rewritten here.
  correct_text_rspeller(st, text, rs, options, s);
  return 1;
}

// The token-rejoining operations of the summarizer: phrase normalization
// (bracketed parts blanked) and term normalization (preferred spellings and
// first-occurrence expansions).
#include <ctype.h>
#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "base/dstring/d_string.h"
#include "base/shared/shared_bodies.h"
#include "summarize/extractive/summarizer.h"
#include "summarize/extractive/summarizer_passes.h"
#include "summarize/extractive/summarizer_records.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Letters and digits get a space before them; bytes of multi-byte
// characters count as letters.
bool word_byte(char c) { return isalnum((unsigned char)c) || (unsigned char)c >= 0x80; }

// Joins tokens: a space before a word, an opening double quote or an
// apostrophe (but not "'s" inside a single quotation), none after a hyphen.
struct joiner {
  d_string* out;
  bool first = true;
  bool double_open = false;
  bool single_open = false;
  bool after_hyphen = false;

  // Spacing is decided from the state the earlier tokens left, and the state is updated only after
  // the token is appended. Thus a closing quote still sees its quotation as open and gets no
  // space.
  void add(const char* token, uint64_t n) {
    if (n == 0) return;
    const char c = token[0], next = n > 1 ? token[1] : 0;
    if (!first) {
      const bool spaced = word_byte(c) || (c == '"' && !double_open) || (c == '\'' && !(next == 's' && single_open));
      if (spaced && !after_hyphen) append_char_d_string(out, ' ');
      // Only a token that would have had a space uses up the hyphen. The tokens "well", "-",
      // "known" give "well-known", and a comma straight after the hyphen leaves the next word
      // unspaced too.
      if (spaced) after_hyphen = false;
    }
    first = false;
    append_n_d_string(out, token, n);
    if (c == '"') double_open = !double_open;
    // A token starting with 's or 'S ends the single-quoted state, while any other one starting
    // with an apostrophe flips it.
    if (c == '\'') single_open = (next == 's' || next == 'S') ? false : !single_open;
    if (c == '-') after_hyphen = true;
  }
};

// Walks the tokens of text with t, calling visit(start, end inclusive, state).
template <class Visit>
void each_token(tokenizer_o* t, const char* text, Visit visit) {
  if (!t || !text) return;
  tkzo_state* st = new_state_tokenizer_o(t);
  if (!st) return;
  for (tkzo_state* k = first_token_tokenizer_o(t, st, text); k; k = next_token_tokenizer_o(t, st, text)) {
    // Skips empty tokens and one that starts on the terminating zero, so visit gets at least one
    // character.
    if (k->end < k->start || text[k->start] == 0) continue;
    visit(k->start, k->end, k);
  }
  // The loop ends with k null, so the state to release is st. Tokenizers without their own release
  // operation use the plain one.
  if (t->free_state)
    t->free_state(t, st, st->owner);
  else
    free_plain_state_tokenizer_o(t, st, st->owner);
}

}  // namespace

// Rebuilds text in out without its bracketed parts and returns 1 in all cases. A clear of 0 also
// forgets which terms were expanded, even when text is null. Without s or its tokenizer out stays
// empty.
int32_t normalize_phrase_summarizer(d_string* out, const char* text, uint32_t clear, summarizer* s,
                                    summarizer_engine* e) {
  reset_d_string(out);
  if (clear == 0 && e) clear_hash_string(e->expanded);
  if (!text) return 1;
  // The blanking needs a copy it can write to, from the engine's scratch pool if there is an
  // engine, else from the heap; the release at the end makes the same choice.
  d_string* blanked = e ? get_tmp_d_string(e->scratch) : new_d_string(strlen(text) + 1);
  if (!blanked) return 1;
  set_d_string(blanked, text);
  uint32_t depth = 0;
  for (uint64_t i = 0; i < blanked->len; i++) {
    char& c = blanked->buf[i];
    // Both kinds of bracket share one depth. In "Bank (the [old] one) rose" it runs 1, 2, 1, 0 and
    // the tokens left give "Bank rose". A bracket never closed blanks the rest of the text, and a
    // closing one at depth 0 is kept.
    if (c == '[' || c == '(') {
      depth++;
      c = ' ';
    } else if (depth) {
      if (c == ']' || c == ')') depth--;
      c = ' ';
    }
  }
  joiner j{out};
  const char* b = blanked->buf;
  each_token(s ? s->sentence_tokenizer : nullptr, b,
             [&](uint32_t start, uint32_t end, tkzo_state*) { j.add(b + start, end - start + 1); });
  if (e)
    release_tmp_d_string(e->scratch, blanked);
  else
    free_d_string(blanked);
  return 1;
}

// Type 1 puts in preferred spellings and type 2 expansions; any other type copies the text and
// returns 0. Types 1 and 2 need both s and e, else out is left empty.
int32_t normalize_terms_summarizer(d_string* out, const char* text, uint32_t type, uint32_t sentence, summarizer* s,
                                   summarizer_engine* e) {
  reset_d_string(out);
  if (type != 1 && type != 2) {
    set_d_string(out, text ? text : "");
    return 0;
  }
  if (!text || !s || !e) return 1;
  // The expanded terms are remembered across calls, so a later sentence does not expand a term
  // again. Sentence 0 starts afresh.
  if (type == 2 && sentence == 0) clear_hash_string(e->expanded);
  classifier* c = type == 1 ? s->case_classifier : s->expansion_classifier;
  d_string* token = get_tmp_d_string(e->scratch);
  d_string* info = get_tmp_d_string(e->scratch);
  d_string* lower = get_tmp_d_string(e->scratch);
  if (!token || !info || !lower) return 1;
  joiner j{out};
  tokenizer_o* t = s->sentence_tokenizer;
  each_token(t, text, [&](uint32_t start, uint32_t end, tkzo_state* k) {
    set_n_d_string(token, text + start, end - start + 1);
    if (!c) {
      j.add(token->buf, token->len);
      return;
    }
    if (type == 1) {
      // The lookup uses the lowercase form, so with an entry "usa,USA" the tokens "Usa" and "usa"
      // both become "USA".
      tolower_d_string_case(lower, token->buf);
      if (!get_info_string_classifier(info, lower->buf, nullptr, c)) {
        j.add(token->buf, token->len);
        return;
      }
      // A stored "0..." drops the token, with no trace in the spacing.
      if (info->buf[0] == '0') return;
      // Class 7 is worked out here before the tests below, which would otherwise miss it.
      if (k->case_class == 7 && t->set_case_class) t->set_case_class(t, k);
      // The spelling takes on the token's case: a stored "colour" becomes "COLOUR" for class 0 and
      // "Colour" for class 1, and stays as stored for other classes. Only ASCII a to z change.
      if (k->case_class == 0) {
        for (uint64_t i = 0; i < info->len; i++)
          if (info->buf[i] >= 'a' && info->buf[i] <= 'z') info->buf[i] = (char)(info->buf[i] - 32);
      } else if (k->case_class == 1 && info->buf[0] >= 'a' && info->buf[0] <= 'z') {
        info->buf[0] = (char)(info->buf[0] - 32);
      }
      j.add(info->buf, info->len);
      return;
    }
    // Here the token is looked up in its own case, and 100000000 means it has not been expanded
    // yet. With "UN,United Nations (UN)" the first UN is expanded and later ones stay "UN".
    if (get_info_string_classifier(info, token->buf, nullptr, c) &&
        find_hash_string(token->buf, e->expanded) == 100000000) {
      set_hash_string(e->expanded, token->buf, 1);
      j.add(info->buf, info->len);
      return;
    }
    j.add(token->buf, token->len);
  });
  release_tmp_d_string(e->scratch, lower);
  release_tmp_d_string(e->scratch, info);
  release_tmp_d_string(e->scratch, token);
  return 1;
}

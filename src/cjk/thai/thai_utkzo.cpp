/*
 * Cuts Thai text into tokens with two automata, one for words and one for separators, and supplies
 * the operations of a tokenizer object around them. first_token_slot segments the whole text at
 * once: next_piece splits it at line breaks and separators, segment_piece finds the words of each
 * piece, and the tokens collect in the state's thai_tokens. hand_out then returns them one at a
 * time, so next_token_slot needs the same state and text as the first call. read_thai_data and
 * write_thai_data carry the dictionary from and to a file in one fixed field order.
 */
#include "cjk/thai/thai_utkzo.h"

#include <string.h>

#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/u_tokenizer_o/u_tkzo_state.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;
constexpr uint32_t TOKEN_CAPACITY = 100;

// ---- data

bool usable(fsobject* a) {
  // Checked when an automaton is loaded, because the walks call these function slots without
  // testing them. Transitions must be reachable either directly by letter or by stepping through
  // them and reading labels.
  return a && a->spaceDim && a->spaceDim(a) == 1 && a->nb_states >= 1 && a->stateType && a->getTransX &&
         a->freeTransX &&
         a->arrStateX && (a->firstTransLetX || (a->firstTransX && a->nextTransX && a->labelX));
}

fsobject* read_automaton(FILE* f) {
  fsobject* a = read_internal_fsobject(f);
  if (a && !usable(a)) {
    release_or_destroy_fso(a);
    return nullptr;
  }
  return a;
}

// ---- walks

bool is_thai(uint16_t u) { return (u >= 0x0E01 && u <= 0x0E3A) || (u >= 0x0E3F && u <= 0x0E5B); }

// Units outside is_thai have no class and may start or end a token anywhere. The is_thai test also
// bounds the table index to 0x5B.
bool can_start(const thai_data* d, uint16_t u) { return !is_thai(u) || (d->classes[u - 0x0E00] & THAI_CLASS_START); }

bool can_end(const thai_data* d, uint16_t u) { return !is_thai(u) || (d->classes[u - 0x0E00] & THAI_CLASS_END); }

bool line_break(uint16_t u) { return u == 0x000A || u == 0x000D; }

// start and end are both inclusive; next is where the following search begins.
struct piece_cursor {
  uint32_t start;
  uint32_t end;
  uint32_t next;  // NONE once the text is used up
};

// The next piece of text (length units) into c; false when none is left.
bool next_piece(const uint16_t* text, uint32_t length, piece_cursor& c, fsobject* sep, fso_iter* it) {
  if (c.next == NONE || length == 0) return false;
  uint32_t p = c.next;
  while (p < length && line_break(text[p])) p++;
  if (p >= length) {
    c.next = NONE;
    return false;
  }
  c.start = p;
  // Tries a separator at each position in turn. With "." as the only separator, "ab.cd" fails at 0
  // and 1 and matches at 2, so the first piece is [0, 2], separator included; the next call finds
  // no match and returns [3, 4].
  for (uint32_t q = p; q < length; q++) {
    uint32_t end = NONE, k = q, s = 0;
    bool broke = false;
    for (; k < length; k++) {
      // Tested before the automaton step, so a line break ends the piece even in the middle of a
      // separator match.
      if (line_break(text[k])) {
        broke = true;
        break;
      }
      s = arrival_on_label_fso(sep, it, s, text[k]);
      if (s == NONE) break;
      // Keeps walking after a final state, so the longest separator wins.
      if (sep->stateType(sep, s) != 0) end = k;
    }
    if (broke) {
      // The line break belongs to no piece.
      c.end = k - 1;
      c.next = k;
      return k > c.start;
    }
    if (end != NONE) {
      c.end = end;
      c.next = k;
      return true;
    }
  }
  c.end = length - 1;
  c.next = NONE;
  return true;
}

// The three arrays run in parallel, and count alone says how many entries are valid; setting it
// back discards tokens without touching the arrays.
void add_token(thai_tokens* k, uint32_t start, uint32_t end, uint32_t unlisted) {
  set_int_array(k->starts, k->count, (int32_t)start);
  set_int_array(k->ends, k->count, (int32_t)end);
  set_int_array(k->unlisted, k->count, (int32_t)unlisted);
  k->count++;
}

// Cuts the match [i, g] of a word whose entry string is entry into tokens at
// base; false (the piece to be dropped) after a report.
bool cut_match(thai_tokens* k, uint32_t base, uint32_t i, uint32_t g, const char* entry) {
  // A word without an entry string is one whole token.
  if (!entry || !entry[0]) {
    add_token(k, base + i, base + g, 0);
    return true;
  }
  // With base 10, i 0, g 4 and entry "2/3", the tokens are [10, 11] and [12, 14], and at ends on
  // 5, which is g + 1. Tokens added before a failure stay in the list until the caller resets
  // count.
  uint32_t at = i;
  const char* p = entry;
  while (*p) {
    if (*p < '0' || *p > '9') {
      REPORT_ERROR(ERR_ERROR, "Error in type\n");
      return false;
    }
    // Digits stop being read once n exceeds 32 bits; such a number is then larger than the rest of
    // the match and is refused below.
    uint64_t n = 0;
    while (*p >= '0' && *p <= '9' && n <= 0xFFFFFFFFu) n = n * 10 + (uint32_t)(*p++ - '0');
    if (n == 0) {
      REPORT_ERROR(ERR_ERROR, "num must be non-zero\n");
      return false;
    }
    // g - at + 1 is what remains of the match. Once at has reached g + 1 it is 0, so a surplus
    // number is refused.
    if (n > (uint64_t)g - at + 1) {
      REPORT_ERROR(ERR_ERROR, "Error in type\n");
      return false;
    }
    add_token(k, base + at, base + at + (uint32_t)n - 1, 0);
    at += (uint32_t)n;
    if (*p == '/') p++;
  }
  if (at != g + 1) {
    REPORT_ERROR(ERR_ERROR, "Error in type\n");
    return false;
  }
  return true;
}

// Segments text[a..b] and appends its tokens (one-unit blanks left out).
void segment_piece(thai_tokens* k, const thai_data* d, const uint16_t* text, uint32_t a, uint32_t b, fso_iter* it) {
  fsobject* words = d->words;
  const uint32_t first = k->count;
  const uint32_t n = b - a + 1;
  uint32_t i = 0;
  while (i < n) {
    // Longest match: g remembers the last final state passed. With the words "ab" and "abcd", the
    // text "abcx" walks to "c", dies on "x" and falls back to "ab"; "c" and "x" then become one
    // unlisted token.
    uint32_t s = 0, g = NONE, type = 0;
    for (uint32_t p = i; p < n; p++) {
      s = arrival_on_label_fso(words, it, s, text[a + p]);
      if (s == NONE) break;
      const uint32_t t = words->stateType(words, s);
      if (t != 0) {
        g = p;
        type = t;
      }
    }
    if (g != NONE) {
      // Type 0 means not final, so entries are numbered from type 1. An index beyond the list
      // gives no entry, and the match stays one token.
      const char* entry = type - 1 < d->entries->count ? get_d_strings(nullptr, d->entries, type - 1) : nullptr;
      if (!cut_match(k, a, i, g, entry)) {
        // Drops what this piece added so far; tokens of earlier pieces lie before first and stay.
        k->count = first;
        return;
      }
      i = g + 1;
      continue;
    }
    // A unit no word covers extends the unlisted token just before it. The test against first
    // keeps it from growing a token of the previous piece.
    if (k->count > first && get_int_array(k->unlisted, k->count - 1))
      set_int_array(k->ends, k->count - 1, (int32_t)(a + i));
    else
      add_token(k, a + i, a + i, 1);
    i++;
  }
  // One-unit blanks are no tokens.
  uint32_t kept = first;
  // Compacts in place: kept never passes t, so no entry is overwritten before it is read.
  for (uint32_t t = first; t < k->count; t++) {
    const int32_t st = get_int_array(k->starts, t), en = get_int_array(k->ends, t);
    if (st == en && text[st] == 0x0020) continue;
    set_int_array(k->starts, kept, st);
    set_int_array(k->ends, kept, en);
    set_int_array(k->unlisted, kept, get_int_array(k->unlisted, t));
    kept++;
  }
  k->count = kept;
}

// Hands out the token at the cursor, glued with the ones after it where a
// character cannot end or begin a word.
u_tkzo_state* hand_out(u_tkzo_state* state, thai_tokens* k, const thai_data* d, const uint16_t* text) {
  if (k->cursor >= k->count) return nullptr;
  const uint32_t start = (uint32_t)get_int_array(k->starts, k->cursor);
  uint32_t end = (uint32_t)get_int_array(k->ends, k->cursor);
  k->cursor++;
  // If the words give tokens [0, 1] and [2, 3] but text[1] ends no dictionary word, they come out
  // as the single token [0, 3]. A further token in the list means that end + 1 still lies inside
  // the text.
  while (k->cursor < k->count && (!can_end(d, text[end]) || !can_start(d, text[end + 1]))) {
    // Units between the two tokens (a dropped blank) go with them.
    end = (uint32_t)get_int_array(k->ends, k->cursor);
    k->cursor++;
  }
  state->start = start;
  state->end = end;
  state->length = end - start + 1;
  set_n_d_ustring(state->token_text, text + start, end - start + 1);
  return state;
}

// ---- slots

thai_data* data_of(u_tokenizer_o* t) { return t ? (thai_data*)t->data : nullptr; }

// A state this kind did not make has no token list: said, since a caller
// would otherwise take the missing tokens for an empty text.
bool has_token_list(const u_tkzo_state* state) {
  if (state && state->kind_ext) return true;
  REPORT_ERROR(ERR_WARNING, "No state for the Thai tokenizer: make one with its new state operation");
  return false;
}

u_tkzo_state* first_token_slot(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  thai_data* d = data_of(t);
  if (!d || !text || !has_token_list(state)) return nullptr;
  thai_tokens* k = (thai_tokens*)state->kind_ext;
  k->count = k->cursor = 0;
  uint32_t length = 0;
  while (text[length]) length++;
  if (length == 0) return nullptr;
  fsobject* sep = d->separators->automaton;
  // Iterators are made on first use and kept for later texts. free_tokens returns them through the
  // same automata, so a state has to be freed while its tokenizer's data is still there.
  if (!k->word_iterator) k->word_iterator = d->words->getTransX(d->words);
  if (!k->separator_iterator) k->separator_iterator = sep->getTransX(sep);
  if (!k->word_iterator || !k->separator_iterator) return nullptr;
  piece_cursor c{0, 0, 0};
  while (next_piece(text, length, c, sep, k->separator_iterator))
    segment_piece(k, d, text, c.start, c.end, k->word_iterator);
  return hand_out(state, k, d, text);
}

u_tkzo_state* next_token_slot(u_tokenizer_o* t, u_tkzo_state* state, const uint16_t* text) {
  thai_data* d = data_of(t);
  if (!d || !text || !has_token_list(state)) return nullptr;
  return hand_out(state, (thai_tokens*)state->kind_ext, d, text);
}

// An automaton FSO_write stores (and the reader needs): present, with a writer.
bool writable(const fsobject* a) { return a && a->write; }

void write_slot(u_tokenizer_o* t, FILE* f) {
  // The reader takes both automata back or nothing: a body without one of
  // them would be refused, so nothing is written and the reason reported.
  thai_data* d = data_of(t);
  if (!d) {
    REPORT_ERROR(ERR_ERROR, "Thai tokenizer without a dictionary cannot be written.");
    return;
  }
  if (!writable(d->words)) {
    REPORT_ERROR(ERR_ERROR, "Thai dictionary without a word automaton cannot be written.");
    return;
  }
  if (!d->separators || !writable(d->separators->automaton)) {
    REPORT_ERROR(ERR_ERROR, "Thai dictionary without a separator automaton cannot be written.");
    return;
  }
  write_thai_data(f, d);
}

void read_slot(u_tokenizer_o* t, FILE* f) {
  thai_data* d = read_thai_data(f);
  if (d) d->ref_count = 1;
  // The old dictionary goes even when reading failed. data is then null, and the token slots
  // return null instead of using stale data.
  free_thai_data(data_of(t), 0);
  t->data = d;
  t->kind = THAI_KIND;
}

void free_slot(u_tokenizer_o* t, uint32_t owner) {
  // Another owner's call changes nothing; the matching owner drops one reference, and the last one
  // frees.
  if (!t || owner != t->owner) return;
  if (t->ref_count > 1) {
    t->ref_count--;
    return;
  }
  // Passes the data's own owner, since free_thai_data ignores a call whose owner differs.
  free_thai_data(data_of(t), data_of(t) ? data_of(t)->owner : 0);
  free_mem(t);
}

void free_tokens(thai_tokens* k, thai_data* d) {
  if (!k) return;
  free_array(k->starts);
  free_array(k->ends);
  free_array(k->unlisted);
  if (k->word_iterator && d && d->words) d->words->freeTransX(d->words, k->word_iterator);
  fsobject* sep = d && d->separators ? d->separators->automaton : nullptr;
  if (k->separator_iterator && sep) sep->freeTransX(sep, k->separator_iterator);
  free_mem(k);
}

u_tkzo_state* new_state_slot(u_tokenizer_o*) {
  u_tkzo_state* s = new_u_tkzo_state();
  if (!s) return nullptr;
  thai_tokens* k = (thai_tokens*)alloc_zeroed_mem(sizeof(thai_tokens));
  if (k && (k->starts = new_int_array(TOKEN_CAPACITY)) && (k->ends = new_int_array(TOKEN_CAPACITY)) &&
      (k->unlisted = new_int_array(TOKEN_CAPACITY))) {
    s->kind_ext = k;
    return s;
  }
  // No iterator exists yet at this point, so the tokens can be freed without a dictionary.
  free_tokens(k, nullptr);
  release_u_tkzo_state(s, 0);
  return nullptr;
}

void free_state_slot(u_tokenizer_o* t, u_tkzo_state* s, uint32_t owner) {
  if (!s) return;
  free_tokens((thai_tokens*)s->kind_ext, data_of(t));
  // Cleared before the release so that the state no longer points at freed tokens.
  s->kind_ext = nullptr;
  release_u_tkzo_state(s, owner);
}

}  // namespace

// Starts with both automata null and ref_count 0, which free_thai_data treats like a single
// reference. If one part cannot be allocated, the others are released and the result is null.
thai_data* new_thai_data(void) {
  thai_data* d = (thai_data*)alloc_zeroed_mem(sizeof(thai_data));
  if (!d) return nullptr;
  d->separators = (thai_separators*)alloc_zeroed_mem(sizeof(thai_separators));
  d->classes = (uint32_t*)alloc_zeroed_mem(THAI_CLASS_COUNT * sizeof(uint32_t));
  d->entries = new_d_strings(10);
  if (d->separators && d->classes && d->entries) return d;
  free_mem(d->separators);
  free_mem(d->classes);
  free_d_strings(d->entries, 0);
  free_mem(d);
  return nullptr;
}

void free_thai_data(thai_data* d, uint32_t owner) {
  if (!d || owner != d->owner) return;
  if (d->ref_count > 1) {
    d->ref_count--;
    return;
  }
  if (d->words) release_fso_for_owner(d->words, (int32_t)owner);
  if (d->separators && d->separators->automaton) release_fso_for_owner(d->separators->automaton, (int32_t)owner);
  free_mem(d->separators);
  free_mem(d->classes);
  free_d_strings(d->entries, (int32_t)owner);
  free_mem(d);
}

thai_data* read_thai_data(FILE* f) {
  // Compared at the end, so that running out of memory is not reported as a wrong file type.
  const uint64_t failed = failed_allocations_mem();
  thai_data* d = new_thai_data();
  if (!d) return nullptr;
  // The order must mirror write_thai_data: words, separators, classes, entry count, entries. Each
  // read depends on the one before it having succeeded.
  bool ok = (d->words = read_automaton(f)) != nullptr;
  ok = ok && (d->separators->automaton = read_automaton(f)) != nullptr;
  ok = ok && stream_may_hold(f, THAI_CLASS_COUNT * sizeof(uint32_t)) &&
       read_uint32_block_stream(f, d->classes, THAI_CLASS_COUNT) == THAI_CLASS_COUNT;
  ok = ok && read_uint32_checked_stream(f, &d->entry_count);
  ok = ok && read_into_d_strings(d->entries, f) != nullptr;
  if (ok) return d;
  if (failed_allocations_mem() == failed) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  free_thai_data(d, 0);
  return nullptr;
}

void write_thai_data(FILE* f, const thai_data* d) {
  if (!f || !d) return;
  FSO_write(d->words, f);
  FSO_write(d->separators ? d->separators->automaton : nullptr, f);
  write_uint32_block_stream(f, d->classes, THAI_CLASS_COUNT);
  write_uint32_stream(f, d->entry_count);
  write_d_strings(f, d->entries);
}

u_tokenizer_o* new_thai_u_tokenizer_o(void) {
  u_tokenizer_o* t = new_u_tokenizer_o();
  if (!t) return nullptr;
  t->kind = THAI_KIND;
  t->first_token = first_token_slot;
  t->next_token = next_token_slot;
  t->write = write_slot;
  t->read = read_slot;
  t->free = free_slot;
  t->new_state = new_state_slot;
  t->free_state = free_state_slot;
  return t;
}

// Takes over the caller's reference without raising ref_count, so freeing the tokenizer also
// releases d. On null, d still belongs to the caller.
u_tokenizer_o* wrap_thai_u_tokenizer_o(thai_data* d) {
  u_tokenizer_o* t = new_thai_u_tokenizer_o();
  if (t) t->data = d;
  return t;
}

/*
 * Splits text into sentences in one of two modes, chosen by whether the record holds a word
 * tokenizer: word mode gathers tokens until one is flagged as a sentence end, pattern mode cuts at
 * the matches of a pattern dictionary. Position, current text and separator live in a
 * sentence_state made for that mode; a first call must fill it before next calls walk on over the
 * same text. Ends differ by mode: word mode stores the last byte of the sentence, pattern mode the
 * byte after it. The rest builds the record, writes and reads it as a stream, rebuilds it from a
 * memory image, and gathers the sentences of whole texts.
 */
#include "tokenizers/sentence/sentence_tkzo.h"

#include <string.h>

#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "tokenizers/gram_tokenizer/gram_tokenizer.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// Serves twice: in the stored form it marks an absent member, and as a length it means that the
// text is measured up to its terminator.
constexpr uint32_t NONE = QB_ABSENT;
// Sentences and offsets stop below this.
constexpr uint32_t SCAN_LIMIT = 100000000;
// Without unlimited, a token starting this far after the sentence start ends it.
constexpr uint32_t SENTENCE_BYTES = 1000;
// Writers give the layout without include_boundary for dates before this.
constexpr int32_t BOUNDARY_DATE = 20041207;
// A match of this type never ends a sentence.
constexpr int32_t NON_BOUNDARY_TYPE = 3;

constexpr const char* EMBEDDED_WORD_TOKENIZER = "Cannot handle a sentence tokenizer with an embedded word tokenizer\n";

// Only an object with owner key 0 has its reference count raised; one under another key is just
// pointed at. take_patterns keeps the same rule.
void take_tokenizer(sentence_tkzo* st, tokenizer_o* t) {
  st->word_tokenizer = t;
  if (t && t->owner == 0) t->ref_count++;
}

void take_patterns(sentence_tkzo* st, fpat* p) {
  st->patterns = p;
  if (p && p->owner == 0) p->ref_count++;
}

}  // namespace

// t may be null, which gives the empty record that read_sentence_tkzo fills step by step. The
// zeroed memory leaves owner key, patterns and include_boundary at 0. On a failed allocation t is
// left uncounted, so it stays with the caller.
sentence_tkzo* new_word_sentence_tkzo(tokenizer_o* t) {
  sentence_tkzo* st = (sentence_tkzo*)alloc_zeroed_mem(sizeof(sentence_tkzo));
  if (st) take_tokenizer(st, t);
  return st;
}

// Null means the patterns were not counted, which is why around releases them itself in that case.
sentence_tkzo* new_sentence_tkzo(fpat* patterns) {
  sentence_tkzo* st = (sentence_tkzo*)alloc_zeroed_mem(sizeof(sentence_tkzo));
  if (st) take_patterns(st, patterns);
  return st;
}

namespace {

// A pattern-mode tokenizer holding d as its only reference; null (d released) when no memory.
sentence_tkzo* around(fpat* d) {
  if (!d) return nullptr;
  sentence_tkzo* st = new_sentence_tkzo(d);
  if (!st) free_fpat(d, 0);
  return st;
}

}  // namespace

// entries is the path of a file with lines such as ". ,0" or "Dr. ,2". A value of 2 comes back
// from matching as type 3, so that entry never ends a sentence.
sentence_tkzo* build_from_entries_sentence_tkzo(const char* entries) {
  return around(build_dicnum_select_fpat(entries, 0, 0, 0));
}

// Splits config into items at separator, resolving backslash escapes on the way, and makes each
// item a boundary pattern. Null config gives null; a null or empty separator stands for a comma.
sentence_tkzo* build_from_config_str_sentence_tkzo(const char* config, const char* separator) {
  if (!config) return nullptr;
  // An empty separator has length 0, and strncmp over 0 bytes reports equality, so without this
  // default each character would become an item of its own.
  if (!separator || !*separator) separator = ",";
  size_t sep_len = strlen(separator);
  d_strings* items = new_d_strings(10);
  d_string* item = new_d_string(64);
  if (!items || !item) {
    free_d_strings(items, 0);
    free_d_string(item);
    return nullptr;
  }
  // The two tables share their index: 'n' is at index 3 of ESCAPES and BYTES[3] is 10, the line
  // feed. A new escape must go in at the same place in both.
  static const char ESCAPES[] = "abfnrt";
  static const char BYTES[] = {7, 8, 12, 10, 13, 9};
  for (const char* p = config; *p;) {
    // p[1] is tested first because strchr also finds the terminator: a backslash at the end of
    // config would give index 6, past the end of BYTES. Such a backslash is taken as a plain
    // character below.
    const char* e = p[0] == '\\' && p[1] ? strchr(ESCAPES, p[1]) : nullptr;
    if (e) {
      append_char_d_string(item, BYTES[e - ESCAPES]);
      p += 2;
    } else if (p[0] == '\\' && p[1]) {
      // An unknown escape keeps its backslash, so \q stays two bytes. As both are taken in one
      // step, a one-byte separator behind a backslash does not end the item.
      append_n_d_string(item, p, 2);
      p += 2;
    } else {
      append_char_d_string(item, *p++);
    }
    // An item ends where a separator follows one of its characters.
    if (strncmp(p, separator, sep_len) == 0) {
      // The test runs only after a character was taken, so a separator at the start of an item is
      // text: "ab,,c" gives "ab" and ",c", and "," alone gives ",".
      append_d_strings(items, item->buf);
      reset_d_string(item);
      p += sep_len;
    }
  }
  // The last item has no separator behind it and is added here. A trailing separator leaves
  // nothing to add, while an empty config still gives a list of one empty string.
  if (item->len || items->count == 0) append_d_strings(items, item->buf);
  fpat* d = build_from_strings_fpat(items->count, items);
  free_d_strings(items, 0);
  free_d_string(item);
  // Another automaton type is only reported; the tokenizer is still built and returned.
  if (d && d->fso && d->fso->fso_type_code != FSO_AT_L13)
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "build_from_config_str_sentence_tkzo",
                         new_printf_d_string("%s", "FSO in paragraph FPAT must be of type AT_L13\n"));
  return around(d);
}

// Does nothing for null, which refuse relies on, nor while owner_last_reference says that the
// record is still held.
void free_sentence_tkzo(sentence_tkzo* st, uint32_t owner) {
  if (!st || !owner_last_reference(st, owner)) return;
  tokenizer_o* t = st->word_tokenizer;
  if (st->owner == (uint32_t)-1) {
    // A rebuild: the word tokenizer and the patterns were rebuilt over their own images.
    if (t && t->free_image) t->free_image(t);
    // Key -1 matches the rebuilt state of the patterns, where the ordinary branch below releases
    // them with key 0.
    if (st->patterns) free_fpat(st->patterns, -1);
    // A record taken from a region shares the region's lifetime and must not go to free_mem.
    if (!st->in_region) free_mem(st);
    return;
  }
  if (t) t->free(t, t->owner);
  if (st->patterns) free_fpat(st->patterns, 0);
  free_mem(st);
}

void set_glue_dashes_sentence_tkzo(sentence_tkzo* st) {
  // The kind test is what makes the cast of data valid; for any other tokenizer, or in pattern
  // mode, the call has no effect.
  if (st && st->word_tokenizer && st->word_tokenizer->kind == GRAM_TOKENIZER_KIND)
    set_glue_dashes_gram_tokenizer((gram_tokenizer*)st->word_tokenizer->data);
}

// ---- stored form

void write_sentence_tkzo(FILE* stream, sentence_tkzo* st) {
  // Version 2 differs from the current layout only by the missing include_boundary at the end. The
  // order is header, tokenizer mark and tokenizer, patterns mark and patterns, then the flag, and
  // read_sentence_tkzo must follow it exactly.
  uint32_t version = wants_layout_before(BOUNDARY_DATE) ? 2 : SENTENCE_TKZO_VERSION;
  write_header_stream(stream, SENTENCE_TKZO_TAG, version);
  // A tokenizer without a write function is stored as absent, so the mark never promises data that
  // does not follow.
  if (st->word_tokenizer && st->word_tokenizer->write) {
    write_uint32_stream(stream, TOKENIZER_FILE_TYPE);
    st->word_tokenizer->write(st->word_tokenizer, stream);
  } else {
    write_uint32_stream(stream, NONE);
  }
  if (st->patterns) {
    write_uint32_stream(stream, SENTENCE_PATTERNS_MARK);
    write_fpat(stream, st->patterns);
  } else {
    write_uint32_stream(stream, NONE);
  }
  if (version >= 3) write_uint32_stream(stream, st->include_boundary);
}

namespace {

// Reports, releases what was read so far and gives null, so each failing check in
// read_sentence_tkzo is a single return. st is null when the header itself was refused.
sentence_tkzo* refuse(sentence_tkzo* st, const char* message) {
  report_error_text(ERR_ERROR, message);
  free_sentence_tkzo(st, 0);
  return nullptr;
}

}  // namespace

sentence_tkzo* read_sentence_tkzo(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != SENTENCE_TKZO_TAG) return refuse(nullptr, "Incorrect file type\n");
  if (version < 1 || version > SENTENCE_TKZO_VERSION) return refuse(nullptr, "Unknown version\n");
  // Members are attached as soon as they are read, so releasing the record on a later failure
  // releases them too.
  sentence_tkzo* st = new_word_sentence_tkzo(nullptr);
  if (!st) return nullptr;
  // Version 1 has the tokenizer right behind the header, with no mark, and neither patterns nor
  // flag.
  if (version == 1) {
    tokenizer_o* t = read_tokenizer_o(stream);
    if (!t) return refuse(st, "Incorrect file type\n");
    take_tokenizer(st, t);
    return st;
  }
  uint32_t mark;
  if (!read_uint32_checked_stream(stream, &mark)) return refuse(st, "Incorrect file type\n");
  // Any mark other than the expected one or NONE is refused, since the reader could not tell how
  // many bytes to pass over.
  if (mark == TOKENIZER_FILE_TYPE) {
    tokenizer_o* t = read_tokenizer_o(stream);
    if (!t) return refuse(st, "Incorrect file type\n");
    take_tokenizer(st, t);
  } else if (mark != NONE) {
    return refuse(st, "Incorrect file type\n");
  }
  if (!read_uint32_checked_stream(stream, &mark)) return refuse(st, "Incorrect file type\n");
  if (mark == SENTENCE_PATTERNS_MARK) {
    fpat* d = read_fpat(stream);
    if (!d) {
      free_sentence_tkzo(st, 0);
      return nullptr;
    }
    take_patterns(st, d);
  } else if (mark != NONE) {
    return refuse(st, "Incorrect file type\n");
  }
  // For version 2 the flag keeps the 0 of the zeroed record, so boundaries are left out of the
  // sentences.
  if (version >= 3 && !read_uint32_checked_stream(stream, &st->include_boundary))
    return refuse(st, "Incorrect file type\n");
  return st;
}

sentence_tkzo* load_sentence_tkzo(const char* path) {
  return load_typed_file_stream(path, SENTENCE_TKZO_TAG, read_sentence_tkzo, "Unable to open %s.\n", "Incorrect file type in %s.\n");
}

// Builds a usable record from an image whose pointers still hold the addresses of where it was
// written. The image is left unchanged; each member pointer is moved, then the member is rebuilt
// at that place. For an image written at 1000 and now at 5000, magnitude 4000 and direction 1 turn
// a patterns pointer of 1032 into 5032.
sentence_tkzo* offset_pointers_in_range_sentence_tkzo(const sentence_tkzo* image, image_move move, plmr* region,
                                                     image_range range) {
  if (!image) return nullptr;
  // The record must be checked against the range before any of its fields is read.
  if (!image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  sentence_tkzo* st =
      (sentence_tkzo*)(region ? plmr_alloc(region, sizeof(sentence_tkzo)) : alloc_mem(sizeof(sentence_tkzo)));
  if (!st) return nullptr;
  *st = *image;
  // Key -1 sends free_sentence_tkzo down its branch for rebuilt records, and in_region tells it
  // whether the record itself may be freed.
  st->owner = (uint32_t)-1;
  st->in_region = region != nullptr;
  if (image->word_tokenizer) {
    tokenizer_o* at = (tokenizer_o*)offset_pointer(image->word_tokenizer, move.magnitude, move.direction);
    // Unchecked, the tokenizer takes its kind's trusted rebuild: some kinds
    // (the automaton tokenizer) have no checked one.
    bool trusted = !range.begin && !range.end;
    st->word_tokenizer = trusted ? offset_pointers_tokenizer_o_with_plmr(at, move.magnitude, move.direction, region)
                                 : offset_pointers_in_range_tokenizer_o(at, move, region, range);
    if (!st->word_tokenizer) {
      if (!region) free_mem(st);
      return nullptr;
    }
  }
  if (image->patterns) {
    fpat* at = (fpat*)offset_pointer(image->patterns, move.magnitude, move.direction);
    st->patterns = offset_pointers_in_range_fpat(at, move, region, range);
    if (!st->patterns) {
      // The tokenizer was rebuilt before the patterns failed, so it has to be undone here, in the
      // same way as free_sentence_tkzo does it.
      tokenizer_o* t = st->word_tokenizer;
      if (t && t->free_image) t->free_image(t);
      if (!region) free_mem(st);
      return nullptr;
    }
  }
  return st;
}

sentence_tkzo* offset_pointers_sentence_tkzo_with_plmr(sentence_tkzo* image, uint64_t delta, int32_t direction,
                                                       plmr* region) {
  // A range of two null pointers asks for the unchecked rebuild.
  return offset_pointers_in_range_sentence_tkzo(image, image_move{delta, direction}, region,
                                                image_range{nullptr, nullptr});
}

// ---- states

namespace {

// Word mode gets a word_state and no match arrays, pattern mode the reverse. The walking functions
// test for the member they need, so a state made for the other mode yields null instead of being
// misread.
sentence_state* new_state(tokenizer_o* t) {
  sentence_state* s = (sentence_state*)alloc_zeroed_mem(sizeof(sentence_state));
  if (!s) return nullptr;
  s->text = new_d_string(1000);
  s->separator = new_d_string(100);
  bool ok = s->text && s->separator;
  if (ok && t) {
    s->word_state = t->new_state(t);
    ok = s->word_state != nullptr;
  } else if (ok) {
    // Twice the size of match_types, as each match takes two entries here, its first and last
    // byte, and one there.
    s->match_spans = new_int_array(20);
    s->match_types = new_int_array(10);
    ok = s->match_spans && s->match_types;
  }
  if (!ok) {
    free_d_string(s->text);
    free_d_string(s->separator);
    free_array(s->match_spans);
    free_array(s->match_types);
    if (s->word_state) t->free_state(t, s->word_state, s->word_state->owner);
    free_mem(s);
    return nullptr;
  }
  return s;
}

// Frees a state and what it holds.
void destroy_state(sentence_state* s, tokenizer_o* t) {
  // The tokenizer that made the word state also frees it; without one at hand the general release
  // is used.
  if (s->word_state) {
    if (t)
      t->free_state(t, s->word_state, s->word_state->owner);
    else
      free_tkzo_state(s->word_state, s->word_state->owner);
  }
  free_d_string(s->text);
  free_d_string(s->separator);
  free_array(s->match_spans);
  free_array(s->match_types);
  free_mem(s);
}

// The owner-checked release of a word-mode state.
void release_word_state(sentence_state* s, tokenizer_o* t, uint32_t owner) {
  if (s && owner_last_reference(s, owner)) destroy_state(s, t);
}

}  // namespace

sentence_state* new_state_sentence_tkzo(sentence_tkzo* st) { return st ? new_state(st->word_tokenizer) : nullptr; }

sentence_state* new_state_for_tokenizer_sentence_tkzo(tokenizer_o* t) { return t ? new_state(t) : nullptr; }

// The owner key counts in word mode only. A pattern state is freed at once whatever the key, and
// so is any state when st is null.
void free_state_sentence_tkzo(sentence_state* state, sentence_tkzo* st, uint32_t owner) {
  if (!state) return;
  if (st && st->word_tokenizer)
    release_word_state(state, st->word_tokenizer, owner);
  else
    destroy_state(state, nullptr);
}

void free_state_for_tokenizer_sentence_tkzo(tokenizer_o* t, sentence_state* state, uint32_t owner) {
  release_word_state(state, t, owner);
}

d_string* get_separator_sentence_tkzo(sentence_state* state) { return state ? state->separator : nullptr; }

d_string* get_text_sentence_tkzo(sentence_state* state) { return state ? state->text : nullptr; }

// ---- word mode

namespace {

// The token must be exactly this one character; a longer token that begins with it does not count.
inline bool is_one(const tkzo_state* w, char c) { return w->text->len == 1 && w->text->buf[0] == c; }

// A copy of the word state a look-ahead can be undone from, made on first need.
tkzo_state* save_word_state(tokenizer_o* t, tkzo_state* w, tkzo_state** saved) {
  // One copy is made per sentence and overwritten by each further look-ahead; collect_sentence
  // frees it at the end. Without memory the callers skip the look-ahead and leave the word state
  // where it was.
  if (!*saved && !(*saved = new_tkzo_state())) return nullptr;
  t->copy_state(t, *saved, w);
  return *saved;
}

void free_saved(tkzo_state* saved) {
  if (!saved) return;
  // second_text is released and cleared before the state goes, so free_tkzo_state finds no stale
  // pointer in it.
  free_d_string(saved->second_text);
  saved->second_text = nullptr;
  free_tkzo_state(saved, saved->owner);
}

// The last token of state moves to the next token, or stays (undone) when it
// is not a repetition of c; true when it moved.
bool take_repeated(sentence_state* s, const char* text, tokenizer_o* t, tkzo_state** holder, char c) {
  tkzo_state* w = s->word_state;
  tkzo_state* saved = save_word_state(t, w, holder);
  if (!saved) return false;
  // next_token changes w in place, even when the token turns out to be the wrong one, so every
  // other outcome must copy the saved state back.
  if (t->next_token(t, w, text) && is_one(w, c)) return true;
  t->copy_state(t, w, saved);
  return false;
}

// A closing quote after the sentence end, while a quote is open: a '"'
// token, or a doubled ' or `. True when one was taken.
bool take_closing_quote(sentence_state* s, const char* text, tokenizer_o* t, tkzo_state** holder) {
  tkzo_state* w = s->word_state;
  tkzo_state* saved = save_word_state(t, w, holder);
  if (!saved) return false;
  tkzo_state* n = t->next_token(t, w, text);
  if (n && is_one(w, '"')) return true;
  // A single ' or ` does not close a quote; the same character must follow as the next token. It
  // is kept in c because the next call overwrites the text of w.
  if (n && (is_one(w, '\'') || is_one(w, '`'))) {
    char c = w->text->buf[0];
    if (t->next_token(t, w, text) && is_one(w, c)) return true;
  }
  // Undoes one or two tokens at once, so they are read again as the start of the next sentence.
  t->copy_state(t, w, saved);
  return false;
}

// Takes tokens from the one in word_state on: the sentence spans [start, end].
sentence_state* collect_sentence(sentence_state* s, const char* text, tokenizer_o* t, uint32_t limit_base) {
  tkzo_state* w = s->word_state;
  tkzo_state* saved = nullptr;
  // The caller has already taken the first token of the sentence into word_state.
  s->start = w->start;
  bool open_quote = false;
  for (;;) {
    s->end = w->end;
    // Each '"' and each doubled ' or ` flips the same flag, so `` can be closed by ''.
    if (is_one(w, '"')) {
      open_quote = !open_quote;
    } else if ((is_one(w, '\'') || is_one(w, '`')) && take_repeated(s, text, t, &saved, w->text->buf[0])) {
      open_quote = !open_quote;
      // The second quote character is now the current token, so the end moves on to it, and the
      // tests below look at its flags.
      s->end = w->end;
    }
    bool stop = w->sentence_end != 0;
    // With limit_base 2500, the first token starting at 3500 or later is still taken in and then
    // ends the sentence.
    if (!stop && !s->unlimited && w->start >= limit_base + SENTENCE_BYTES) {
      w->sentence_end = 1;
      stop = true;
    }
    if (stop) {
      // Punctuation often comes before the closing quote: in "Go." the stop may fall on the full
      // stop, and the quote behind it still joins the sentence. Clearing open_quote limits this to
      // one quote.
      while (open_quote && take_closing_quote(s, text, t, &saved)) {
        open_quote = false;
        s->end = w->end;
      }
      break;
    }
    if (!t->next_token(t, w, text)) {
      // The text ended: the tokenizer's state no longer holds the last token taken.
      s->match_index = 1;
      break;
    }
  }
  free_saved(saved);
  // end is the last byte itself, hence the 1 added: start 0 and end 3 copy four bytes.
  if (s->end >= s->start) set_bytes_d_string(s->text, text + s->start, s->end - s->start + 1);
  return s;
}

}  // namespace

// Starts a text in word mode. match_index has no matches to count here and serves as the flag that
// the text has ended, so it must be cleared for each new text.
sentence_state* first_sentence_words_tkzo(sentence_state* s, const char* text, tokenizer_o* t, void*) {
  if (!s || !t || !text || !s->word_state) return nullptr;
  s->match_index = 0;
  reset_d_string(s->text);
  if (!t->first_token(t, s->word_state, text)) return nullptr;
  // The length limit of the first sentence counts from byte 0 of the text, not from its first
  // token.
  return collect_sentence(s, text, t, 0);
}

sentence_state* next_sentence_words_tkzo(sentence_state* s, const char* text, tokenizer_o* t, void*) {
  // After the flag is set, word_state no longer describes a token and must not be advanced.
  if (!s || !t || !text || !s->word_state || s->match_index) return nullptr;
  if (!t->next_token(t, s->word_state, text)) {
    // The previous sentence ended exactly on the last token; the flag makes further calls return
    // null at once.
    s->match_index = 1;
    return nullptr;
  }
  return collect_sentence(s, text, t, s->word_state->start);
}

// ---- pattern mode

namespace {

// Match i occupies entries 2i and 2i+1 of match_spans, both bytes inclusive: ". " at byte 14 is
// stored as 14, 15.
inline uint32_t first_byte(const sentence_state* s, uint32_t i) {
  return (uint32_t)get_int_array(s->match_spans, 2 * i);
}
inline uint32_t last_byte(const sentence_state* s, uint32_t i) {
  return (uint32_t)get_int_array(s->match_spans, 2 * i + 1);
}

// From match i on, the first that may end a sentence: not of type 3, and (but
// for the first match) beginning after the match before it. match_count when none.
uint32_t boundary_from(const sentence_state* s, uint32_t i) {
  for (; i < s->match_count; i++) {
    // The match before counts whatever its type. With "Dr. " at 0-3, a match of ". " at 2-3 starts
    // no later than byte 3 and is passed over, so the abbreviation covers its own full stop.
    bool overlaps = i > 0 && first_byte(s, i) <= last_byte(s, i - 1);
    if (get_int_array(s->match_types, i) != NON_BOUNDARY_TYPE && !overlaps) break;
  }
  return i;
}

// Where a sentence ending at boundary match i ends, or the text's end when none.
uint32_t end_at(const sentence_state* s, const sentence_tkzo* st, uint32_t i) {
  if (i >= s->match_count) return s->text_length;
  // The result is one past the sentence: for ". " at 14-15 it is 16 with the boundary included and
  // 14 without.
  return st->include_boundary ? last_byte(s, i) + 1 : first_byte(s, i);
}

// Adds in 64 bits, since start + maximum could wrap in 32 and cut the sentence far too early.
// Start 10 with maximum 5 turns an end of 40 into 15; an end of 12 stays.
inline uint32_t capped(uint32_t start, uint32_t end, uint32_t maximum) {
  uint64_t cap = (uint64_t)start + maximum;
  return end > cap ? (uint32_t)cap : end;
}

sentence_state* first_pattern(sentence_state* s, const char* text, uint32_t length, uint32_t maximum,
                              sentence_tkzo* st) {
  // Matches the whole text once and keeps the spans in the state; next_pattern then only walks
  // through them.
  if (!s || !text || !st || !s->match_spans) return nullptr;
  uint64_t n = length == NONE ? strnlen(text, SCAN_LIMIT) : length;
  // An empty text has no sentence at all, while a text that ends on a boundary does give an empty
  // last one.
  if (n == 0) return nullptr;
  // Boundaries are the longest pattern matches; a text given by length is
  // matched over a terminated copy (the sentence buffer, refilled below).
  const char* subject = text;
  if (length != NONE || text[n] != 0) subject = set_bytes_d_string(s->text, text, n);
  s->match_count = 0;
  // Without patterns the count stays 0 and the text becomes one sentence, cut only by maximum.
  if (st->patterns && subject)
    s->match_count =
        match_by_type_fpat(s->match_spans, nullptr, s->match_types, subject, NONE, st->patterns, FPAT_MATCH_LONGEST, 0);
  s->text_length = (uint32_t)n;
  s->start = 0;
  reset_d_string(s->separator);
  s->match_index = boundary_from(s, 0);
  s->end = capped(0, end_at(s, st, s->match_index), maximum);
  // Must come after the matching, because subject may be this very buffer.
  set_bytes_d_string(s->text, text, s->end);
  return s;
}

// text must be the one given to the first call: the spans and text_length in the state are offsets
// into it and are not computed again.
sentence_state* next_pattern(sentence_state* s, const char* text, uint32_t maximum, sentence_tkzo* st) {
  if (!s || !text || !st || !s->match_spans) return nullptr;
  bool left = s->match_index < s->match_count;
  uint32_t b = left ? first_byte(s, s->match_index) : s->text_length;
  // With no boundary left, the walk is over once a sentence has reached the end of the text.
  if (!left && s->end >= s->text_length) return nullptr;
  uint32_t previous = s->end;
  // The last sentence stopped short of its boundary because maximum cut it. match_index stays, so
  // that boundary is still ahead.
  if (previous < b) {
    s->start = previous + 1 < s->text_length ? previous + 1 : s->text_length;
    uint32_t e = st->include_boundary && left ? b + 1 : b;
    s->end = capped(s->start, e > s->start ? e : s->start, maximum);
  } else {
    // A match is certain to be left here, as the case without one has returned or gone the other
    // way. In "Dr. Smith came. He left." the first sentence ends at 14, the match is 14-15, so the
    // next starts at 16 and runs to the text length, 24.
    s->start = last_byte(s, s->match_index) + 1;
    s->match_index = boundary_from(s, s->match_index + 1);
    s->end = capped(s->start, end_at(s, st, s->match_index), maximum);
  }
  // The separator is what lies between the two sentences, bytes 14 and 15 in that example. With
  // include_boundary the previous end is already 16 and nothing is left for it.
  if (s->start > previous)
    set_bytes_d_string(s->separator, text + previous, s->start - previous);
  else
    reset_d_string(s->separator);
  set_bytes_d_string(s->text, text + s->start, s->end - s->start);
  return s;
}

// The word mode functions take neither a length nor a maximum, so the calls that offer them report
// an error and give null for such a record.
sentence_state* refuse_word_mode(const char* name) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, name, new_printf_d_string("%s", EMBEDDED_WORD_TOKENIZER));
  return nullptr;
}

}  // namespace

// The state must come from new_state_sentence_tkzo for this same record, so that it holds the
// members of the mode chosen here.
sentence_state* first_token_sentence_tkzo(sentence_state* s, const char* text, sentence_tkzo* st, void* scratch) {
  if (!st) return nullptr;
  if (st->word_tokenizer) return first_sentence_words_tkzo(s, text, st->word_tokenizer, scratch);
  return first_pattern(s, text, NONE, SCAN_LIMIT, st);
}

sentence_state* next_token_sentence_tkzo(sentence_state* s, const char* text, sentence_tkzo* st, void* scratch) {
  if (!st) return nullptr;
  if (st->word_tokenizer) return next_sentence_words_tkzo(s, text, st->word_tokenizer, scratch);
  return next_pattern(s, text, SCAN_LIMIT, st);
}

// Sees only the first length bytes: "ab.cd" with length 2 gives "ab" and then null, as the
// boundary at byte 2 lies outside. The next call takes no length because the state remembers it.
sentence_state* first_token_length_sentence_tkzo(sentence_state* s, const char* text, uint32_t length,
                                                 sentence_tkzo* st) {
  if (st && st->word_tokenizer) return refuse_word_mode("first_token_length_sentence_tkzo");
  return first_pattern(s, text, length, SCAN_LIMIT, st);
}

sentence_state* next_token_length_sentence_tkzo(sentence_state* s, const char* text, sentence_tkzo* st) {
  if (st && st->word_tokenizer) return refuse_word_mode("next_token_length_sentence_tkzo");
  return next_pattern(s, text, SCAN_LIMIT, st);
}

// maximum limits the bytes of each sentence. It is not kept in the state, so the next call has to
// be given it again.
sentence_state* first_token_maxlen_length_sentence_tkzo(sentence_state* s, const char* text, uint32_t length,
                                                        uint32_t maximum, sentence_tkzo* st) {
  if (st && st->word_tokenizer) return refuse_word_mode("first_token_maxlen_length_sentence_tkzo");
  return first_pattern(s, text, length, maximum, st);
}

sentence_state* next_token_maxlen_length_sentence_tkzo(sentence_state* s, const char* text, uint32_t maximum,
                                                       sentence_tkzo* st) {
  if (st && st->word_tokenizer) return refuse_word_mode("next_token_maxlen_length_sentence_tkzo");
  return next_pattern(s, text, maximum, st);
}

// ---- whole texts

namespace {

// Runs every sentence of text through visit(k, state); returns the count.
template <typename Visit>
uint32_t each_sentence(sentence_tkzo* st, const char* text, Visit visit) {
  // A count of 0 can mean a null argument, no memory for the state, or a text without sentences.
  if (!st || !text) return 0;
  sentence_state* s = new_state_sentence_tkzo(st);
  if (!s) return 0;
  uint32_t k = 0;
  // Every step refills the same state, so visit has to take what it needs before it returns.
  for (sentence_state* r = first_token_sentence_tkzo(s, text, st, nullptr); r;
       r = next_token_sentence_tkzo(s, text, st, nullptr))
    visit(k++, r);
  // The state's own key is passed, so the owner check in word mode matches.
  free_state_sentence_tkzo(s, st, s->owner);
  return k;
}

}  // namespace

// Sentence k goes to entries 2k and 2k+1. The second is one past the sentence in pattern mode,
// such as 0, 14 for "Dr. Smith came", but its last byte in word mode.
uint32_t sentence_spans_sentence_tkzo(int_array* spans, sentence_tkzo* st, const char* text) {
  return each_sentence(st, text, [&](uint32_t k, sentence_state* s) {
    set_int_array(spans, 2 * k, (int32_t)s->start);
    set_int_array(spans, 2 * k + 1, (int32_t)s->end);
  });
}

// Stores the bare sentence text at index k; separators are not stored, so the texts joined
// together need not give back the input.
uint32_t sentence_texts_sentence_tkzo(d_strings* texts, sentence_tkzo* st, const char* text) {
  return each_sentence(st, text, [&](uint32_t k, sentence_state* s) { set_d_strings(texts, k, s->text->buf); });
}

// Dictionary-span tagging of variants 1 and 2 over the whole text, and
// variant 2's chunks over its word and tag strings.
#include <string.h>

#include <initializer_list>

#include "cjk/cjk_tagger/cjk_lattice.h"
#include "cjk/cjk_tagger/cjk_tagger_ops.h"
#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/analyzers/mdic_analyzer.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// Tags a whole text token by token. Matches of an entry dictionary are first cut into words and
// stored under their byte spans, then the tokenizer walks the same text. A token whose span is in
// that table takes the stored root and tag; the others take one of the analyzer's readings or,
// without any, a class tag. The table must be filled before the first lookup. The two tagging
// entry points differ in result layout and in how they choose a reading. Chunk search tags first,
// then matches patterns over strings built from the items and maps the hits back.
constexpr uint32_t DELETE_COST = 3, INSERT_COST = 1, SUBSTITUTE_COST = 4;

// Cost of turning from into to byte by byte.
uint32_t weighted_distance(const char* from, const char* to, int_array* row) {
  uint32_t m = (uint32_t)strlen(from), n = (uint32_t)strlen(to);
  // row holds two rows of n + 1 cells.
  for (uint32_t j = 0; j <= n; j++) set_int_array(row, j, (int32_t)(j * INSERT_COST));
  // cur and prev are offsets of the two rows inside the one array, so changing rows swaps two
  // numbers and copies nothing.
  uint32_t cur = n + 1, prev = 0;
  for (uint32_t i = 1; i <= m; i++) {
    set_int_array(row, cur, (int32_t)(i * DELETE_COST));
    for (uint32_t j = 1; j <= n; j++) {
      // A substitution costs as much as a deletion plus an insertion (3 + 1), so the result
      // depends on how many bytes must go and how many must come: "ab" to "abcd" costs 2, "abcdx"
      // to "abcd" costs 3.
      uint32_t sub = (uint32_t)get_int_array(row, prev + j - 1) + (from[i - 1] == to[j - 1] ? 0 : SUBSTITUTE_COST);
      uint32_t del = (uint32_t)get_int_array(row, prev + j) + DELETE_COST;
      uint32_t ins = (uint32_t)get_int_array(row, cur + j - 1) + INSERT_COST;
      uint32_t best = sub < del ? sub : del;
      if (ins < best) best = ins;
      set_int_array(row, cur + j, (int32_t)best);
    }
    // After the swap prev names the row just filled, which is why the result is read from prev +
    // n. With an empty from the loop never runs and the first row gives n insertions.
    uint32_t t = prev;
    prev = cur;
    cur = t;
  }
  return (uint32_t)get_int_array(row, prev + n);
}

// Scratch objects for one tagging call, reused from token to token. spans and items belong
// together: an index found in spans is only good for items.
struct span_work {
  int_array* matches;
  int_array* values;
  d_strings* items;      // stored entry items
  hash_string* spans;    // "%d.%d" -> index into items
  d_strings* roots;
  d_strings* tags;
  int_array* row;
  d_string* key;
  d_string* piece;
  d_string* cut;
  tkzo_state* state;
};

// Also serves a half-built record: each member is tested, which relies on new_span_work zeroing
// the record first.
void free_span_work(span_work* w, tokenizer_o* tok) {
  if (w->matches) free_array(w->matches);
  if (w->values) free_array(w->values);
  if (w->row) free_array(w->row);
  if (w->items) free_d_strings(w->items, 0);
  if (w->roots) free_d_strings(w->roots, 0);
  if (w->tags) free_d_strings(w->tags, 0);
  if (w->spans) free_hash_string(w->spans);
  for (d_string* s : {w->key, w->piece, w->cut})
    if (s) free_d_string(s);
  if (w->state) free_state_tokenizer_o(tok, w->state, 0);
}

// On failure everything already made is freed here, so the caller must not free again. spans stays
// null until fill_spans makes it.
bool new_span_work(span_work* w, tokenizer_o* tok) {
  memset(w, 0, sizeof *w);
  w->matches = new_int_array(20);
  w->values = new_int_array(10);
  w->items = new_d_strings(10);
  w->roots = new_d_strings(10);
  w->tags = new_d_strings(10);
  w->row = new_int_array(64);
  w->key = new_d_string(32);
  w->piece = new_d_string(32);
  w->cut = new_d_string(32);
  w->state = new_state_tokenizer_o(tok);
  bool ok = w->matches && w->values && w->items && w->roots && w->tags && w->row && w->key && w->piece && w->cut &&
            w->state;
  if (!ok) free_span_work(w, tok);
  return ok;
}

// The next blank-separated piece (empty pieces kept) of text from *at up to
// limit: its start in *start and its end (exclusive) in *end; false when the
// pieces are done.
bool next_piece(const char* text, uint32_t limit, uint32_t* at, bool* done, uint32_t* start, uint32_t* end) {
  // done is separate from *at because a text ending in a blank still has one empty piece to give:
  // "a " yields "a" and "", and an empty range yields one empty piece. The count is the number of
  // blanks plus one.
  if (*done) return false;
  *start = *at;
  uint32_t p = *at;
  while (p < limit && text[p] != ' ') p++;
  *end = p;
  if (p >= limit)
    *done = true;
  else
    *at = p + 1;
  return true;
}

// Fills the span table from the entry dictionary's matches.
void fill_spans(span_work* w, const char* text, uint32_t text_len, fsobject* entries, const d_strings* info) {
  uint32_t n = entries ? find_matches_with_values_fso(w->matches, w->values, text, entries, FSO_MATCH_ALL) : 0;
  // The + 1 keeps the requested size above zero when nothing matched. If the table cannot be made,
  // spans stays null and tag_token sends every token to the analyzer.
  w->spans = new_hash_string(10 * n + 1, 0);
  if (!w->spans) return;
  uint32_t stored = 0;
  for (uint32_t m = 0; m < n; m++) {
    // Matches come as pairs of first and last byte, the last one inclusive; hence last + 1 as the
    // limit for next_piece.
    uint32_t first = (uint32_t)get_int_array(w->matches, 2 * m);
    uint32_t last = (uint32_t)get_int_array(w->matches, 2 * m + 1);
    if (first > last || last >= text_len) continue;
    uint32_t value = (uint32_t)get_int_array(w->values, m);
    // Values count from 1, so value 1 names info string 0. Value 0 or missing info gives an empty
    // entry, which still yields one empty item.
    const char* entry = value >= 1 && info ? get_d_strings(nullptr, info, value - 1) : "";
    uint32_t entry_len = (uint32_t)strlen(entry);
    // Count the words and the items first.
    uint32_t words = 0, items = 0, at = first, s, e;
    bool done = false;
    while (next_piece(text, last + 1, &at, &done, &s, &e)) words++;
    at = 0;
    done = false;
    while (next_piece(entry, entry_len, &at, &done, &s, &e)) items++;
    if (words != items) REPORT_ERROR(ERR_ERROR, "e:02394305309");
    uint32_t word_at = first, item_at = 0, ws, we, is = 0, ie = 0;
    bool words_done = false, items_done = false;
    while (next_piece(text, last + 1, &word_at, &words_done, &ws, &we)) {
      // Words and items are paired by position. A word left without an item gets an empty piece,
      // and surplus items are not used.
      bool has_item = next_piece(entry, entry_len, &item_at, &items_done, &is, &ie);
      if (has_item) {
        set_n_d_string(w->piece, entry + is, (uint64_t)(ie - is));
      } else {
        reset_d_string(w->piece);
      }
      // An item with an empty root stores nothing for its word, so this match leaves that word to
      // the analyzer.
      if (w->piece->buf[0] == '/') continue;
      // The key's end is exclusive. In "ab cd", matched from 0 to 4, the words get the keys "0.2"
      // and "3.5".
      set_printf_d_string(w->key, "%d.%d", (int)ws, (int)we);
      // stored advances only when the item went in, so the index written to spans names the string
      // just stored.
      if (set_d_strings(w->items, stored, w->piece->buf)) {
        set_hash_string(w->spans, w->key->buf, stored);
        stored++;
      }
    }
  }
}

// Adds the item of one token; adds by layout.
template <class Add>
void tag_token(span_work* w, const char* token, uint32_t s, uint32_t e, uint32_t token_type,
               mdic_analyzer* analyzer, bool nearest, Add add) {
  // Token ends are inclusive, so e + 1 matches the exclusive end in the table: "cd" at 3 to 4
  // looks up "3.5". A token that covers only part of a dictionary word, or more than one, finds
  // nothing.
  set_printf_d_string(w->key, "%d.%d", (int)s, (int)(e + 1));
  uint32_t k = w->spans ? find_hash_string(w->key->buf, w->spans) : QB_ABSENT;
  if (k != QB_ABSENT) {
    const char* item = get_d_strings(nullptr, w->items, k);
    const char* slash = strchr(item, '/');
    if (!slash) {
      REPORT_ERROR(ERR_ERROR, "err:03295643");
      add(s, e, "", item, token);
      return;
    }
    // Splits "root/tag" at the first slash; a later slash stays in the tag. The root needs a copy
    // to be terminated, while the tag can be read in place.
    set_n_d_string(w->piece, item, (uint64_t)(slash - item));
    add(s, e, slash + 1, w->piece->buf, token);
    return;
  }
  clear_d_strings(w->roots);
  clear_d_strings(w->tags);
  uint32_t count = analyzer ? apply_analyzer_mdic(w->roots, w->tags, token, analyzer) : 0;
  if (count == 0) {
    add(s, e, token_class_cjk(token_type, token), token, token);
    return;
  }
  // With nearest, the root cheapest to turn into the token wins, and the longer one on a tie.
  // Otherwise the longest root in bytes wins, and the earliest among equals.
  uint32_t best = 0;
  uint32_t best_distance = 0;
  for (uint32_t a = 0; a < count; a++) {
    const char* roots = get_d_strings(nullptr, w->roots, a);
    size_t length = strlen(roots);
    size_t best_length = strlen(get_d_strings(nullptr, w->roots, best));
    if (nearest) {
      uint32_t d = weighted_distance(roots, token, w->row);
      // a == 0 seeds best_distance with a real value; its initial 0 could never be undercut.
      if (a == 0 || d < best_distance || (d == best_distance && length > best_length)) {
        best = a;
        best_distance = d;
      }
    } else if (length > best_length) {
      best = a;
    }
  }
  const char* tags = get_d_strings(nullptr, w->tags, best);
  // Keeps only the part of the tag before its first dot: "X.Y" becomes "X".
  const char* dot = strchr(tags, '.');
  if (dot)
    set_n_d_string(w->cut, tags, (uint64_t)(dot - tags));
  else
    set_d_string(w->cut, tags);
  set_d_string(w->piece, get_d_strings(nullptr, w->roots, best));
  // Tag and root lie in buffers that later tokens overwrite, so add must not hold on to the
  // pointers.
  add(s, e, w->cut->buf, w->piece->buf, token);
}

// Runs the table and the token walk for either result layout; add hides the layout. Without a
// tokenizer or scratch memory it adds nothing. Token positions and dictionary spans can be
// compared because both are offsets into the same text.
template <class Add>
void tag_spans(const char* text, mdic* dic, tokenizer_o* tok, fsobject* entries, const d_strings* info,
               bool nearest, Add add) {
  if (!tok) return;
  span_work w;
  if (!new_span_work(&w, tok)) return;
  fill_spans(&w, text, (uint32_t)strlen(text), entries, info);
  mdic_analyzer* analyzer = dic ? dic->analyzer : nullptr;
  for (tkzo_state* s = first_token_tokenizer_o(tok, w.state, text); s; s = next_token_tokenizer_o(tok, w.state, text)) {
    tag_token(&w, s->text ? s->text->buf : "", s->start, s->end, s->token_type, analyzer, nearest, add);
  }
  free_span_work(&w, tok);
}

}  // namespace

// Does not empty r's items, so r must arrive reset or older items are counted too. Picks readings
// by nearest root.
uint32_t tag_v1_cjk_tagger(void* result, const char* text, cjk_tagger* base) {
  cjk_tagger_v1* t = (cjk_tagger_v1*)base;
  cjk_tagger_result* r = (cjk_tagger_result*)result;
  set_d_string(r->text, text);
  tag_spans(text, t->dic, t->tokenizer, t->entries, t->info, true,
            [r](uint32_t s, uint32_t e, const char* tag, const char* root, const char* word) {
              add_item_cjk_tagger_result(r, s, e, tag, root, word);
            });
  return r->item_count;
}

// Needs a reset r, like variant 1, but picks readings by longest root and fills layout C.
uint32_t tag_v2_cjk_tagger(void* result, const char* text, cjk_tagger* base) {
  cjk_tagger_v2* t = (cjk_tagger_v2*)base;
  cjk_tagger_result_c* r = (cjk_tagger_result_c*)result;
  set_d_string(r->text, text);
  tag_spans(text, t->dic, t->tokenizer, t->entries, t->info, false,
            [r](uint32_t s, uint32_t e, const char* tag, const char* root, const char* word) {
              add_item_c_cjk_tagger_result(r, s, e, tag, root, word);
            });
  return r->item_count;
}

// Tags into r, then adds the chunks to the same result. If a work buffer is missing, the items
// stay in r and 0 is returned.
uint32_t chunks_v2_cjk_tagger(void* result, const char* text, cjk_tagger* base) {
  cjk_tagger_v2* t = (cjk_tagger_v2*)base;
  cjk_tagger_result_c* r = (cjk_tagger_result_c*)result;
  tag_v2_cjk_tagger(r, text, base);
  uint32_t count = r->item_count;
  d_string* line = new_d_string(64);
  d_string* chunk = new_d_string(64);
  int_array* map = new_int_array(64);
  int_array* start_map = new_int_array(64);
  int_array* end_map = new_int_array(64);
  int_array* matches = new_int_array(16);
  uint8_t* excluded = (uint8_t*)alloc_zeroed_mem((uint64_t)count + 1);
  uint32_t found = 0;
  if (line && chunk && map && start_map && end_map && matches && excluded) {
    // The word string: every item as '/', its word, '/'.
    for (uint32_t o = 0; o < count; o++) {
      // map ties each slash's offset to its item. Words "ab" and "c" give "/ab//c/", with offsets
      // 0 and 3 for item 0 and 4 and 6 for item 1. Offsets between slashes are not written, so a
      // match has to start and end on a slash to name its items.
      set_int_array(map, (uint32_t)line->len, (int32_t)o);
      append_char_d_string(line, '/');
      append_d_string(line, get_d_strings(nullptr, r->words, o));
      set_int_array(map, (uint32_t)line->len, (int32_t)o);
      append_char_d_string(line, '/');
    }
    uint32_t n = t->exclusions ? find_matches_fso(matches, line->buf, t->exclusions, FSO_MATCH_ALL) : 0;
    for (uint32_t m = 0; m < n; m++) {
      uint32_t first = (uint32_t)get_int_array(matches, 2 * m), last = (uint32_t)get_int_array(matches, 2 * m + 1);
      if (first > line->len || last > line->len) continue;
      uint32_t a = (uint32_t)get_int_array(map, first), b = (uint32_t)get_int_array(map, last);
      // Overlapping matches do no harm, since they set the same flag again.
      for (uint32_t o = a; o <= b && o < count; o++) excluded[o] = 1;
    }
    // The tag string, the excluded items hidden behind "NOT_NP".
    reset_d_string(line);
    // The tag string has its slashes at other offsets, so the word string's entries must not
    // linger.
    clear_int_array(map);
    for (uint32_t o = 0; o < count; o++) {
      set_int_array(map, (uint32_t)line->len, (int32_t)o);
      // The start is kept at an item's opening slash and the end at its closing one, so a match's
      // two ends give the chunk's byte span directly.
      set_int_array(start_map, (uint32_t)line->len, get_int_array(r->starts, o));
      append_char_d_string(line, '/');
      append_d_string(line, excluded[o] ? "NOT_NP" : get_d_strings(nullptr, r->tags, o));
      set_int_array(map, (uint32_t)line->len, (int32_t)o);
      set_int_array(end_map, (uint32_t)line->len, get_int_array(r->ends, o));
      append_char_d_string(line, '/');
    }
    n = t->chunks ? find_matches_fso(matches, line->buf, t->chunks, FSO_MATCH_LONGEST) : 0;
    uint64_t text_len = r->text->len;
    for (uint32_t m = 0; m < n; m++) {
      uint32_t first = (uint32_t)get_int_array(matches, 2 * m), last = (uint32_t)get_int_array(matches, 2 * m + 1);
      if (first > line->len || last > line->len) continue;
      uint32_t first_item = (uint32_t)get_int_array(map, first), last_item = (uint32_t)get_int_array(map, last);
      uint32_t start = (uint32_t)get_int_array(start_map, first), end = (uint32_t)get_int_array(end_map, last);
      // end is inclusive, hence the + 1 in the length. A span that does not fit the text gives an
      // empty chunk text, but the chunk is still added with its roots.
      if (start <= end && end < text_len)
        set_n_d_string(chunk, r->text->buf + start, (uint64_t)(end - start + 1));
      else
        reset_d_string(chunk);
      d_string* roots = new_d_string(32);
      // When memory runs out here, the chunks added so far stay in r and are counted in found.
      if (!roots) break;
      for (uint32_t o = first_item; o <= last_item && o < count; o++) {
        // The separator goes before every item but the first, so roots "a" and "b" become "a#b".
        if (o > first_item) append_char_d_string(roots, '#');
        append_d_string(roots, get_d_strings(nullptr, r->roots, o));
      }
      add_chunk_c_cjk_tagger_result(r, chunk->buf, roots->buf, start, end, first_item, last_item);
      free_d_string(roots);
      found++;
    }
  }
  if (line) free_d_string(line);
  if (chunk) free_d_string(chunk);
  for (int_array* a : {map, start_map, end_map, matches})
    if (a) free_array(a);
  free_mem(excluded);
  return found;
}

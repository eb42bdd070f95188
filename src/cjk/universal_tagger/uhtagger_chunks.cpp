// Multi-word chunks over tagged text: item sequences whose tags match the
// bundle's pattern dictionary, and the spans between quotation marks (kind
// 0); the CJK tagger's noun-phrase chunks (kinds 1-5).
#include <string.h>

#include "cjk/cjk_tagger/cjk_tagger.h"
#include "cjk/universal_tagger/uhtagger.h"
#include "cjk/universal_tagger/uhtagger_internal.h"
#include "cjk/universal_tagger/uhtagger_items.h"
#include "patterns/fpat/fpat.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t UTF8 = 85;

inline bool is_cjk(const uhtagger_result* r) { return r->kind >= 1 && r->kind <= 5; }

// Item i's tag, or its alternatives joined by spaces (only the first of them
// when first_only).
const char* item_tag(d_string* buffer, uhtagger_result* r, uint32_t i, bool first_only) {
  // Without alternatives the tag comes straight from the result, and a null tag becomes "" so that
  // callers can compare and append it unchecked.
  if (!has_tag_list_uhtagger_result(r, i)) {
    const char* tag = get_tag_uhtagger_result(r, i);
    return tag ? tag : "";
  }
  // The list is built in buffer, so the returned text lasts only until the buffer is used again.
  get_tag_list_char_uhtagger_result(buffer, r, i, ' ');
  if (first_only)
    if (char* blank = strchr(buffer->buf, ' ')) set_len_d_string(buffer, (uint64_t)(blank - buffer->buf));
  return buffer->buf;
}

bool opening(const uint8_t* b) {
  return (b[0] == 0xE3 && b[1] == 0x80 && b[2] == 0x8A) || (b[0] == 0xE2 && b[1] == 0x80 && b[2] == 0x9C);
}
bool closing(const uint8_t* b) {
  return (b[0] == 0xE3 && b[1] == 0x80 && b[2] == 0x8B) || (b[0] == 0xE2 && b[1] == 0x80 && b[2] == 0x9D);
}

// The quotation spans of the items of tmp, recorded in the scratch; bytes
// inside them marked in s->quoted.
uint32_t find_quotations(uhtagger_scratch* s, uhtagger_result* tmp, uint32_t items, const char* text, uint32_t length) {
  // A later opening mark replaces the pending one, so in nested quotations the first closing mark
  // pairs with the nearest opening before it.
  bool have_open = false;
  uint32_t open_end = 0, open_item = 0, spans = 0;
  clear_d_strings(s->quote_texts);
  for (uint32_t i = 0; i < items; i++) {
    // All alternatives are compared as one string, so an item counts as punctuation only when PUC
    // is its sole tag.
    if (strcmp(item_tag(s->analysis, tmp, i, false), "PUC") != 0) continue;
    const uint32_t st = get_start_uhtagger_result(tmp, i), en = get_end_uhtagger_result(tmp, i);
    // Ends are inclusive, so a difference of 2 means three bytes, the size of each quotation mark
    // tested here. The other two tests guard the unsigned subtraction and keep the three-byte read
    // inside the text.
    if (en < st || en - st != 2 || en >= length) continue;
    const uint8_t* b = (const uint8_t*)text + st;
    if (opening(b)) {
      have_open = true, open_end = en, open_item = i;
    } else if (closing(b) && have_open && st > open_end + 1) {
      // A closing mark before any opening has nothing to pair with.
      for (uint32_t k = open_end + 1; k < st; k++) set_int_array(s->quoted, k, 1);
      // With an opening mark at bytes 0-2, "AB" at 3-4 and the closing mark at 5-7, open_end is 2
      // and st is 5: bytes 3 and 4 are marked, and 5 - 2 - 1 = 2 bytes are taken. An empty pair
      // has st equal to open_end + 1 and gives no span.
      set_n_d_string(s->prefixed, text + open_end + 1, st - open_end - 1);
      set_d_strings(s->quote_texts, spans, s->prefixed->buf);
      const int32_t span[4] = {(int32_t)open_item + 1, (int32_t)i - 1, (int32_t)open_end + 1, (int32_t)st - 1};
      set_range_int_array(s->quote_spans, 4 * spans, 4, span);
      spans++;
    }
  }
  return spans;
}

// True when text is one UTF-8 character.
bool single_character(const d_string* t) {
  if (t->len == 0) return false;
  const uint8_t lead = (uint8_t)t->buf[0];
  // The lead byte alone gives the expected size. A continuation byte gives 0, which cannot equal
  // the length of a nonempty text.
  const uint64_t n = lead < 0x80 ? 1 : lead >= 0xC0 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xF8 && lead <= 0xFB ? 5 : lead >= 0xFC && lead <= 0xFD ? 6 : 0;
  return n == t->len;
}

// Fills slot j of the parallel chunk arrays. The per-item words, starts and ends in r are
// overwritten from slot 0, so item offsets still needed must be copied elsewhere first.
void store_chunk(uhtagger_result* r, uint32_t j, const char* text, const char* roots, uint32_t first_item,
                 uint32_t last_item, uint32_t start, uint32_t end) {
  set_d_strings(r->chunk_texts, j, text);
  set_d_strings(r->item_words, j, roots);
  set_int_array(r->chunk_first, j, (int32_t)first_item);
  set_int_array(r->chunk_last, j, (int32_t)last_item);
  set_int_array(r->starts, j, (int32_t)start);
  set_int_array(r->ends, j, (int32_t)end);
}

}  // namespace

uint32_t extract_chunks_uhtagger(uhtagger_result* r, const char* text, uint32_t encoding, uhtagger* t,
                                 uhtagger_context* c) {
  if (!r || !text || !t || !c) return 0;
  // The CJK tagger keeps its chunks in its own result, so r->chunk_count plays no part for these
  // kinds.
  if (is_cjk(r)) return r->cjk && t->cjk ? find_chunks_cjk_tagger(r->cjk, text, t->cjk) : 0;
  if (r->kind != 0 || !r->chunk_texts) return 0;
  uhtagger_scratch* s = c->scratch;
  // Step 1's result is kept for the bundle it was made for.
  if (!s->chunk_result || s->chunk_bundle != t) {
    // The result's own owner key is passed because a release under another key does nothing.
    if (s->chunk_result) free_uhtagger_result(s->chunk_result, s->chunk_result->owner);
    // Cleared before the allocation, so a failure leaves no bundle recorded for a missing result
    // and the next call tries again.
    s->chunk_bundle = nullptr;
    if (!(s->chunk_result = new_uhtagger_result(t))) return 0;
    s->chunk_bundle = t;
  }
  const uint32_t length = (uint32_t)strlen(text);
  // The marks of the previous text must go before this one is tagged. The memset writes the array
  // directly, so the room has to be reserved first.
  if (!reserve_int_array(s->quoted, length + 1)) return 0;
  memset(s->quoted->items, 0, sizeof(int32_t) * (length + 1));
  uint32_t spans = 0;
  const uint32_t first_items = tag_text_uhtagger(s->chunk_result, text, encoding, t, c);
  // The mark tests compare UTF-8 bytes, so other encodings get no quotation spans. This must run
  // before the item loop below, which reads the quoted marks.
  if (encoding == UTF8) spans = find_quotations(s, s->chunk_result, first_items, text, length);

  const uint32_t items = tag_text_uhtagger(r, text, encoding, t, c);
  d_string* tags = s->tag_string;
  reset_d_string(tags);
  for (uint32_t i = 0; i < items; i++) {
    const uint32_t st = get_start_uhtagger_result(r, i), en = get_end_uhtagger_result(r, i);
    // An item counts as quoted as soon as its first or last byte lies inside a quotation.
    const int32_t quoted = get_int_array(s->quoted, st) || get_int_array(s->quoted, en);
    const char* tag = item_tag(s->analysis, r, i, true);
    const char* word = get_word_uhtagger_result(r, i);
    set_d_strings(r->item_tags, i, tag);
    set_d_strings(r->item_words, i, word ? word : "");
    // Each tag is written between its own slashes, so NN and VV give "/NN//VV/": positions 0-3
    // belong to item 0 and 4-7 to item 1. Even an empty tag takes two positions.
    const uint32_t open = (uint32_t)tags->len;
    append_char_d_string(tags, '/');
    append_d_string(tags, tag);
    append_char_d_string(tags, '/');
    const uint32_t close = (uint32_t)tags->len - 1;
    for (uint32_t p = open; p <= close; p++) {
      set_int_array(s->pos_item, p, (int32_t)i);
      set_int_array(s->pos_quoted, p, quoted);
      // The first byte is kept only at the opening slash and the last byte only at the closing
      // one, so a match yields its byte range when it runs from an opening to a closing slash. For
      // "/NN//VV/" matched at 0-7, that is the start of item 0 and the end of item 1.
      set_int_array(s->pos_start, p, p == open ? (int32_t)st : 0);
      set_int_array(s->pos_end, p, p == close ? (int32_t)en : 0);
    }
  }
  // Matches come back as pairs of inclusive positions in the tag string, first at 2 * m and last
  // at 2 * m + 1.
  const uint32_t matches =
      t->patterns && tags->len ? match_fpat(s->matches, nullptr, s->values, tags->buf, t->patterns, 3) : 0;
  uint32_t j = 0;
  d_string* chunk = s->prefixed;
  d_string* roots = s->rebuilt;
  for (uint32_t m = 0; m < matches; m++) {
    const uint32_t first = (uint32_t)get_int_array(s->matches, 2 * m);
    const uint32_t last = (uint32_t)get_int_array(s->matches, 2 * m + 1);
    // The position arrays are not cleared between texts, so positions past the current tag string
    // may still describe an earlier, longer one.
    if (first > last || last >= tags->len) continue;
    reset_d_string(chunk);
    reset_d_string(roots);
    uint32_t previous = UINT32_MAX;
    // Stopping before last drops no item when last is a closing slash, as the positions before it
    // belong to the same item. The check on previous adds each item once, however many positions
    // its tag covers.
    for (uint32_t p = first; p < last; p++) {
      const uint32_t i = (uint32_t)get_int_array(s->pos_item, p);
      if (i == previous) continue;
      previous = i;
      const char* word = get_word_uhtagger_result(r, i);
      append_d_string(chunk, word ? word : "");
      const char* root = get_root_uhtagger_result(r, i);
      if (roots->len) append_char_d_string(roots, '#');
      append_d_string(roots, root && root[0] ? root : (word ? word : ""));
    }
    // Only the two end positions are tested for quotation. A rejected match does not advance j, so
    // the stored chunks stay contiguous.
    if (single_character(chunk) || get_int_array(s->pos_quoted, first) || get_int_array(s->pos_quoted, last)) continue;
    store_chunk(r, j++, chunk->buf, roots->buf, (uint32_t)get_int_array(s->pos_item, first),
                (uint32_t)get_int_array(s->pos_item, last), (uint32_t)get_int_array(s->pos_start, first),
                (uint32_t)get_int_array(s->pos_end, last));
  }
  // Quotations follow the pattern chunks and have no separate roots, so their text serves as both.
  // The single-character test does not apply to them.
  for (uint32_t q = 0; q < spans; q++) {
    const char* quote = get_d_strings(nullptr, s->quote_texts, q);
    store_chunk(r, j++, quote, quote, (uint32_t)get_int_array(s->quote_spans, 4 * q),
                (uint32_t)get_int_array(s->quote_spans, 4 * q + 1), (uint32_t)get_int_array(s->quote_spans, 4 * q + 2),
                (uint32_t)get_int_array(s->quote_spans, 4 * q + 3));
  }
  // The accessors stop at this count, which hides entries left in the arrays by the items or by an
  // earlier call.
  r->chunk_count = j;
  return j;
}

const char* get_chunk_uhtagger_result(uhtagger_result* r, uint32_t j) {
  if (!r) return nullptr;
  if (r->kind == 0) return r->chunk_texts && j < r->chunk_count ? get_d_strings(nullptr, r->chunk_texts, j) : nullptr;
  if ((r->kind == 2 || r->kind == 3) && r->cjk) return get_chunk_cjk_tagger_result(r->cjk, j);
  return nullptr;
}

const char* get_chunk_roots_uhtagger_result(uhtagger_result* r, uint32_t j) {
  if (!r) return nullptr;
  // For kind 0 the roots lie in item_words, where store_chunk put them over the item words.
  if (r->kind == 0) return r->item_words && j < r->chunk_count ? get_d_strings(nullptr, r->item_words, j) : nullptr;
  if (is_cjk(r) && r->cjk) return get_chunk_roots_cjk_tagger_result(r->cjk, j);
  return nullptr;
}

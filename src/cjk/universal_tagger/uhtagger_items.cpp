/*
 * Cuts 16-bit text into sentences, one per call, holding the current one in the reader's buffer.
 * Every entry point for reading ends in scan, which records where the sentence began and how many
 * units it consumed; the next one starts at their sum, so a first call must precede the next
 * calls. One set of functions takes the text anew each time, while the other keeps the caller's
 * pointer and length, so that text must stay alive between calls.
 */
#include "cjk/universal_tagger/uhtagger_items.h"

#include "memory/mem/mem.h"
#include "base/dstrings/d_ustring.h"

// ---- the sentence reader

namespace {

constexpr uint32_t SENTENCE_LIMIT = 10000;
constexpr uint32_t READER_CAPACITY = 1000;
// With this length only a zero unit stops the scan, so the text has to be zero-terminated.
constexpr uint32_t WHOLE_TEXT = 0xFFFFFFFFu;

bool always_ends(uint16_t u) {
  return u == 0x0021 || u == 0x003F || u == 0x3002 || u == 0xFE52 || u == 0xFE56 || u == 0xFE57 || u == 0xFF01 ||
         u == 0xFF1F;
}

// The units after which a full stop ends a sentence.
bool blank_after_stop(uint16_t u) {
  return u == 0x0020 || u == 0x00A0 || u == 0x000A || u == 0x000D || (u >= 0x2000 && u <= 0x200B) || u == 0x2028 ||
         u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000;
}

// The sentence from p of the first length units of text; false when none is left.
bool scan(sentence_reader_utf16* r, const uint16_t* text, uint32_t length, uint32_t p, bool with_ends) {
  // On failure the buffer and positions of the previous sentence stay as they were.
  if (!r || !text || p >= length || text[p] == 0) return false;
  d_ustring* out = r->buffer;
  clear_d_ustring(out);
  uint32_t consumed = 0, stored = 0;
  auto at = [&](uint32_t k) -> uint16_t { return k < length ? text[k] : 0; };
  for (;;) {
    const uint32_t q = p + consumed;
    const uint16_t u = at(q);
    if (always_ends(u)) {
      consumed++;
      if (with_ends) append_char_d_ustring(out, u), stored++;
      break;
    }
    // The stop in "3.5" is plain text, and so is one that closes the text, where at gives 0: it
    // stays in the buffer even without ends.
    if ((u == 0x002E || u == 0xFF0E) && blank_after_stop(at(q + 1))) {
      consumed += 2;
      if (with_ends) {
        append_char_d_ustring(out, u);
        append_char_d_ustring(out, at(q + 1));
        stored += 2;
      }
      break;
    }
    append_char_d_ustring(out, u);
    stored++;
    consumed++;
    // The limit can cut inside a sentence; no unit is lost, since the next scan resumes right
    // after the last one consumed.
    if (at(q + 1) == 0 || stored >= SENTENCE_LIMIT) break;
  }
  r->start = p;
  r->consumed = consumed;
  // For "Hi. Yo" without ends, stored is 2 and consumed 4, so end is 1, inclusive, and the next
  // sentence starts at 4.
  r->end = p + stored - 1;
  return true;
}

sentence_reader_utf16* first(sentence_reader_utf16* r, const uint16_t* text, bool with_ends) {
  return scan(r, text, WHOLE_TEXT, 0, with_ends) ? r : nullptr;
}

sentence_reader_utf16* next(sentence_reader_utf16* r, const uint16_t* text, bool with_ends) {
  return r && scan(r, text, WHOLE_TEXT, r->start + r->consumed, with_ends) ? r : nullptr;
}

uint32_t caller_form(sentence_reader_utf16* r, bool found, uint32_t* start, uint32_t* end) {
  if (!found) return 0;
  if (start) *start = r->start;
  // The inclusive end becomes exclusive. A lone "!" at 0 stores nothing, so its end wraps below 0
  // and comes back to 0 here, giving an empty range.
  if (end) *end = r->end + 1;
  return 1;
}

}  // namespace

sentence_reader_utf16* new_sentence_reader_uc_htagger(uhtagger*) {
  sentence_reader_utf16* r = (sentence_reader_utf16*)alloc_zeroed_mem(sizeof(sentence_reader_utf16));
  if (!r) return nullptr;
  r->buffer = new_d_ustring(READER_CAPACITY);
  if (!r->buffer) {
    free_mem(r);
    return nullptr;
  }
  return r;
}

sentence_reader_utf16* first_sentence_utf16(sentence_reader_utf16* r, const uint16_t* text, void*) {
  return first(r, text, false);
}
sentence_reader_utf16* next_sentence_utf16(sentence_reader_utf16* r, const uint16_t* text, void*) {
  return next(r, text, false);
}
sentence_reader_utf16* first_sentence_with_ends_utf16(sentence_reader_utf16* r, const uint16_t* text) {
  return first(r, text, true);
}
sentence_reader_utf16* next_sentence_with_ends_utf16(sentence_reader_utf16* r, const uint16_t* text) {
  return next(r, text, true);
}

uint16_t* get_text_sentence_reader(sentence_reader_utf16* r) { return r && r->buffer ? r->buffer->units : nullptr; }
uint32_t get_start_sentence_reader(sentence_reader_utf16* r) { return r ? r->start : 0; }
uint32_t get_end_sentence_reader(sentence_reader_utf16* r) { return r ? r->end : 0; }

void free_sentence_reader_with_owner_utf16(sentence_reader_utf16* r, void*, uint32_t owner) {
  // A new reader is zeroed, so its owner key and count are both 0; a count of 0 frees it just as 1
  // does.
  if (!r || owner != r->owner) return;
  if (r->ref_count > 1) {
    r->ref_count--;
    return;
  }
  free_d_ustring(r->buffer);
  free_mem(r);
}

void release_sentence_reader_utf16(void*, sentence_reader_utf16* r, uint32_t owner) {
  free_sentence_reader_with_owner_utf16(r, nullptr, owner);
}

uint32_t first_sentence_reader_utf16(sentence_reader_utf16* r, const uint16_t* units, uint32_t length,
                                     uint32_t* start, uint32_t* end) {
  if (!r) return 0;
  r->text = units;
  r->length = length;
  return caller_form(r, scan(r, units, length, 0, false), start, end);
}

uint32_t next_sentence_reader_utf16(sentence_reader_utf16* r, uint32_t* start, uint32_t* end) {
  // The text is null until first_sentence_reader_utf16 has stored one, so calling this too early
  // gives 0.
  if (!r || !r->text) return 0;
  return caller_form(r, scan(r, r->text, r->length, r->start + r->consumed, false), start, end);
}

void free_sentence_reader_utf16(sentence_reader_utf16* r) { free_sentence_reader_with_owner_utf16(r, nullptr, 0); }

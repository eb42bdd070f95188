// posting_reader: the reading state of one term cursor over a posting list
// and the steps that move it. Shared by the single-term and phrase cursors.
//
// A list holds one entry per doc, ascending, no gap between entries:
//   del_doc (doc minus the previous entry's; the first entry's doc itself),
//   L (bytes from the end of this code to the end of the entry),
//   tf, tf position codes (first position, then differences),
//   with a context level of 1 or more: tf sentence codes, then tf codes of a
//   second context list (skipped),
//   back_size: the entry's bytes before this code, in the backward code.
// Every code is the index's vbyte code. Skip pairs (d, o) say: doc d read,
// next entry at o (d 0 for the first entry of a list).
//
// Every code is decoded with the list's end (forward) or start (backward) as
// the bound. A code, an entry or a skip pair that would pass it is index
// corruption: the step reports it through the index-fatal helper and gives 0,
// and the cursor then stops for good. The steps allocate nothing.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct posting_state {
  uint64_t tocpos;      // read offset (patch mode: index in the patch list array)
  uint64_t end;         // end of the term's list
  uint64_t start;       // start of the term's list
  uint32_t prev_doc;    // doc of the entry that ends at tocpos; 100000000 before the first
  uint32_t pad28;
  uint64_t pos_at;      // next position code of the current entry; 100000000 when not set
  uint32_t pos;         // last position read; 100000000 before the first
  uint32_t tf;          // occurrences in the current entry
  uint32_t occ;         // occurrences read so far
  uint32_t pad52;
  uint64_t sent_at;     // next sentence code; 100000000 until located
  uint32_t sent;        // last sentence number read; 100000000 before the first
  uint32_t skip_pos;    // current skip pair (index of its first value)
  uint32_t skip_end;    // end of the term's skip values
  uint32_t skip_start;  // start of the term's skip values
};
static_assert(sizeof(posting_state) == 80);
static_assert(offsetof(posting_state, end) == 8);
static_assert(offsetof(posting_state, start) == 16);
static_assert(offsetof(posting_state, prev_doc) == 24);
static_assert(offsetof(posting_state, pos_at) == 32);
static_assert(offsetof(posting_state, pos) == 40);
static_assert(offsetof(posting_state, tf) == 44);
static_assert(offsetof(posting_state, occ) == 48);
static_assert(offsetof(posting_state, sent_at) == 56);
static_assert(offsetof(posting_state, sent) == 64);
static_assert(offsetof(posting_state, skip_pos) == 68);
static_assert(offsetof(posting_state, skip_end) == 72);
static_assert(offsetof(posting_state, skip_start) == 76);

// What the steps read: the bytes the offsets point into, the skip table (null
// while the index is being built), the doc count every doc read must stay
// below, and the context levels.
struct posting_source {
  const uint8_t* bytes;
  const uint64_t* skips;
  uint32_t doc_limit;
  uint32_t context_level;   // 1 or more: sentence lists are stored
  uint32_t building;        // 1 while the index is being built
  uint32_t builder_level;   // the builder's own context level
};

// Reads the entry at tocpos: prev_doc its doc, tocpos the next entry,
// occurrences reset. 0 (reported) on corruption. Inline: a walk over a list
// takes one per entry.
inline uint32_t read_entry_posting(posting_state* s, const posting_source* src);
// Moves over the entries below doc bound n that are plain (gap, length and
// the first tf byte one byte each, the entry inside the list, its doc below
// the limit, not the list's last), reading only where the next one starts.
// When the entry after them is plain too, with its doc at n or after, it
// stops on that entry, which cannot fail to read; otherwise before the last
// entry passed. A read_entry_posting must follow: it reads that entry in
// full, which leaves the state of reading every entry up to it (and, when it
// reports, the state of the entries read before it). Inline: a walk over a
// long list passes most of its entries this way.
inline void pass_plain_entries_posting(posting_state* s, const posting_source* src, uint32_t n);
// Moves tocpos back over the entry ending there (tocpos above start);
// prev_doc becomes the doc before it, tf and pos_at those of the entry passed.
// 0 (reported) on corruption.
uint32_t step_back_posting(posting_state* s, const posting_source* src);
// Reads the entry ending at tocpos without moving, setting the occurrence
// members for prev_doc. 0 (reported) on corruption.
uint32_t reread_entry_posting(posting_state* s, const posting_source* src);
// Points sent_at at the sentence code paired with the next occurrence (sent =
// the sum of the codes passed). Nothing at context level 0. 0 (reported) while
// building without the builder's context level, with no entry read, or on
// corruption.
uint32_t locate_sentences_posting(posting_state* s, const posting_source* src);
// Reads the next occurrence (occ below tf): pos, and sent when located.
// 0 (reported) on corruption.
uint32_t read_occurrence_posting(posting_state* s, const posting_source* src);
// Takes the last skip pair below the doc bound n when it is ahead of the
// cursor. 0 (reported) for a pair outside the list. Inline where no pair can
// move the cursor (the bound is before the next pair), which is most steps of a walk.
inline uint32_t skip_forward_posting(posting_state* s, const posting_source* src, uint32_t n);
// Takes the first skip pair above the doc bound n when it is behind the
// cursor. 0 (reported) for a pair outside the list.
uint32_t skip_backward_posting(posting_state* s, const posting_source* src, uint32_t n);

// ---- inline steps and their out-of-line rare paths

namespace posting_detail {

// Reports a code, entry or pair at offset at outside the list; returns 0.
uint32_t report_outside(const posting_state* s, uint64_t at);
// Reports a doc read at or past the doc count; returns 0.
uint32_t report_doc_past_end();
// The code of more than one byte at bytes: its length, 0 when it runs past available.
uint32_t decode_long_code(uint32_t* value, const uint8_t* bytes, size_t available);
// skip_forward_posting once a pair may move the cursor.
uint32_t skip_forward_search(posting_state* s, const posting_source* src, uint32_t n);

// One forward code at *at, bounded by limit; advances *at. False when it runs past.
inline bool next_code(uint32_t* value, const uint8_t* bytes, uint64_t* at, uint64_t limit) {
  if (*at >= limit) return false;
  // Most gaps, lengths and counts fit one byte: read those here.
  uint8_t lead = bytes[*at];
  if (lead < 0x80u) {
    *value = lead;
    *at += 1;
    return true;
  }
  // Gaps past 127, the steps of a rarer word's list, take two bytes.
  if (lead < 0xC0u && limit - *at >= 2) {
    *value = (uint32_t)(lead & 0x3Fu) << 8 | bytes[*at + 1];
    *at += 2;
    return true;
  }
  uint32_t n = decode_long_code(value, bytes + *at, (size_t)(limit - *at));
  if (!n) return false;
  *at += n;
  return true;
}

}  // namespace posting_detail

// Nothing read: no list, no entry, no position or sentence.
inline void clear_posting_state(posting_state* s) {
  *s = posting_state{};
  s->prev_doc = 100000000u;
  s->pos_at = 100000000u;
  s->pos = 100000000u;
  s->tf = 100000000u;
  s->occ = 100000000u;
  s->sent_at = 100000000u;
  s->sent = 100000000u;
}

// An entry just read: tf occurrences whose position codes start at pos_at,
// none of them read yet and no sentence located.
inline void set_entry_read_posting(posting_state* s, uint32_t tf, uint64_t pos_at) {
  s->tf = tf;
  s->pos_at = pos_at;
  s->occ = 0;
  s->pos = 100000000u;
  s->sent_at = 100000000u;
  s->sent = 100000000u;
}

inline uint32_t read_entry_posting(posting_state* s, const posting_source* src) {
  using posting_detail::next_code;
  uint64_t at = s->tocpos;
  uint32_t del_doc = 0, length = 0, tf = 0;
  if (at < s->start || !next_code(&del_doc, src->bytes, &at, s->end) || !next_code(&length, src->bytes, &at, s->end))
    return posting_detail::report_outside(s, s->tocpos);
  uint64_t entry_end = at + length;
  if (entry_end > s->end || !next_code(&tf, src->bytes, &at, entry_end))
    return posting_detail::report_outside(s, s->tocpos);
  uint64_t doc = (uint64_t)(s->prev_doc == 100000000u ? 0 : s->prev_doc) + del_doc;
  if (doc >= src->doc_limit) return posting_detail::report_doc_past_end();
  s->prev_doc = (uint32_t)doc;
  s->tocpos = entry_end;
  set_entry_read_posting(s, tf, at);
  return 1;
}

inline void pass_plain_entries_posting(posting_state* s, const posting_source* src, uint32_t n) {
  const uint8_t* bytes = src->bytes;
  uint64_t at = s->tocpos;
  const uint64_t end = s->end;
  if (at < s->start) return;
  uint32_t before = s->prev_doc;  // the doc before the entry at at
  uint64_t last_at = at;
  uint32_t last_before = before;
  while (at < end && end - at >= 3) {
    uint32_t gap = bytes[at], length = bytes[at + 1];
    if (((gap | length) & 0x80u) || length == 0 || (bytes[at + 2] & 0x80u)) break;
    uint64_t next = at + 2 + length;
    uint64_t doc = (uint64_t)(before == 100000000u ? 0 : before) + gap;
    if (next >= end || doc >= src->doc_limit) break;
    if (doc >= n) {
      // The entry the seek stops on reads without fail: the one before it
      // need not be read in full.
      s->tocpos = at;
      s->prev_doc = before;
      return;
    }
    last_at = at;
    last_before = before;
    before = (uint32_t)doc;
    at = next;
  }
  s->tocpos = last_at;
  s->prev_doc = last_before;
}

inline uint32_t skip_forward_posting(posting_state* s, const posting_source* src, uint32_t n) {
  if (!src->skips || s->skip_pos >= s->skip_end) return 1;
  const uint64_t* k = src->skips;
  // Neither the next pair nor the current one lies below n and ahead of the
  // cursor: nothing moves.
  if (s->skip_pos + 2 < s->skip_end && k[s->skip_pos + 2] < n) return posting_detail::skip_forward_search(s, src, n);
  const uint64_t d = k[s->skip_pos];
  if (d < n && (s->prev_doc == 100000000u || d > s->prev_doc)) return posting_detail::skip_forward_search(s, src, n);
  return 1;
}

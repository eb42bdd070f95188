/*
 * Moves a posting_state about in one term's list: back by one entry, through the occurrences of
 * the entry being read, and across skip pairs in either direction. tocpos and prev_doc form one
 * position, prev_doc being the doc of the entry that ends at tocpos, so they must change together.
 * Skip offsets and entry sizes are checked against the list's bounds before that position changes,
 * and a failed check is reported and returns 0.
 */
#include "search/postings/test_layout/posting_reader.h"

#include "search/postings/test_layout/skip_pairs.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/vbyte/vbyte.h"

uint32_t posting_detail::report_outside(const posting_state* s, uint64_t at) {
  fatal_error_qix("index corrupted. v->tocpos=%lu outside the list %lu..%lu\n", (unsigned long)at,
                  (unsigned long)s->start, (unsigned long)s->end);
  return 0;
}

uint32_t posting_detail::report_doc_past_end() {
  fatal_error_qix("Data corrupted error, please contact Quenbrix to report this error\n");
  return 0;
}

uint32_t posting_detail::decode_long_code(uint32_t* value, const uint8_t* bytes, size_t available) {
  return decode_vbyte_uint_bounded(value, bytes, available);
}

namespace {

constexpr uint32_t ABSENT = 100000000;

using posting_detail::next_code;

uint32_t outside(const posting_state* s, uint64_t at) { return posting_detail::report_outside(s, at); }

// Finds the entry that ends at tocpos: its start, and the offset after its tf
// code with its del_doc and tf. 0 (reported) on corruption.
uint32_t entry_before(const posting_state* s, const posting_source* src, uint64_t* entry, uint64_t* after_tf,
                      uint32_t* del_doc, uint32_t* tf) {
  uint64_t at = s->tocpos;
  if (at <= s->start || at > s->end) return outside(s, at);
  uint32_t back_size = 0;
  // An entry's body is followed by its size, read backwards from tocpos. With tocpos 130, a
  // one-byte size code and back_size 12, the body ends at 129 and starts at 117.
  uint32_t size_back_size = decode_reverse_vbyte_uint_bounded(&back_size, src->bytes + at, (size_t)(at - s->start));
  if (!size_back_size || at - s->start < (uint64_t)back_size + size_back_size) {
    fatal_error_qix("index corrupted. v->tocpos<size_back_size+back_size v->tocpos=%lu size_back_size=%d back_size=%lu\n",
                    (unsigned long)at, (int)size_back_size, (unsigned long)back_size);
    return 0;
  }
  uint64_t body_end = at - size_back_size;
  uint64_t e = body_end - back_size;
  uint64_t p = e;
  uint32_t length = 0;
  if (!next_code(del_doc, src->bytes, &p, body_end) || !next_code(&length, src->bytes, &p, body_end) ||
      !next_code(tf, src->bytes, &p, body_end) || p - (e + 0) > back_size)
    return outside(s, e);
  *entry = e;
  *after_tf = p;
  return 1;
}

}  // namespace

// Subtracting the gap of the entry before tocpos gives the doc before it: prev_doc 40 with a gap
// of 7 becomes 33. A gap above prev_doc is refused, as the subtraction would wrap.
uint32_t step_back_posting(posting_state* s, const posting_source* src) {
  uint64_t e = 0, after_tf = 0;
  uint32_t del_doc = 0, tf = 0;
  if (!entry_before(s, src, &e, &after_tf, &del_doc, &tf)) return 0;
  if (s->prev_doc == ABSENT || s->prev_doc < del_doc) {
    fatal_error_qix("index corrupted. v->prev_doc<del_doc v->prev_doc=%d del_doc=%lu\n", (int)s->prev_doc,
                    (unsigned long)del_doc);
    return 0;
  }
  s->prev_doc -= del_doc;
  s->tocpos = e;
  set_entry_read_posting(s, tf, after_tf);
  return 1;
}

// Finds the same entry as step_back_posting but leaves tocpos and prev_doc where they are, so the
// entry can be read again in place.
uint32_t reread_entry_posting(posting_state* s, const posting_source* src) {
  uint64_t e = 0, after_tf = 0;
  uint32_t del_doc = 0, tf = 0;
  if (!entry_before(s, src, &e, &after_tf, &del_doc, &tf)) return 0;
  if (s->prev_doc == ABSENT || s->prev_doc < del_doc) {
    fatal_error_qix("index corrupted. v->prev_doc<del_doc v->prev_doc=%d del_doc=%lu\n", (int)s->prev_doc,
                    (unsigned long)del_doc);
    return 0;
  }
  set_entry_read_posting(s, tf, after_tf);
  return 1;
}

// Brings the sentence reader level with the positions already read. With tf 5 and occ 2 it passes
// over three position codes, then sums two sentence gaps, so 4 and 3 give sent 7. With occ 0, sent
// becomes ABSENT.
uint32_t locate_sentences_posting(posting_state* s, const posting_source* src) {
  if (src->building && src->builder_level == 0) {
    fatal_error_qix("can't do that without context level >=1\n");
    return 0;
  }
  if (src->context_level == 0) return 1;
  if (s->pos_at == ABSENT) {
    fatal_error_qix("hoc is not initialized yet\n");
    return 0;
  }
  // A local offset is used because pos_at must stay on the next unread position.
  uint64_t at = s->pos_at;
  uint32_t value = 0;
  for (uint32_t k = s->occ; k < s->tf; k++)
    if (!next_code(&value, src->bytes, &at, s->end)) return outside(s, at);
  uint32_t sent = ABSENT;
  for (uint32_t k = 0; k < s->occ; k++) {
    if (!next_code(&value, src->bytes, &at, s->end)) return outside(s, at);
    sent = (sent == ABSENT ? 0 : sent) + value;
  }
  s->sent_at = at;
  s->sent = sent;
  return 1;
}

uint32_t read_occurrence_posting(posting_state* s, const posting_source* src) {
  if (s->occ >= s->tf || s->pos_at == ABSENT) return outside(s, s->pos_at);
  uint32_t value = 0;
  if (!next_code(&value, src->bytes, &s->pos_at, s->end)) return outside(s, s->pos_at);
  s->pos = (s->pos == ABSENT ? 0 : s->pos) + value;
  s->occ++;
  // Until sent_at is set, as locate_sentences_posting does, positions are read alone.
  if (src->context_level && s->sent_at != ABSENT) {
    if (!next_code(&value, src->bytes, &s->sent_at, s->end)) return outside(s, s->sent_at);
    s->sent = (s->sent == ABSENT ? 0 : s->sent) + value;
  }
  return 1;
}

uint32_t posting_detail::skip_forward_search(posting_state* s, const posting_source* src, uint32_t n) {
  if (!src->skips || s->skip_pos >= s->skip_end) return 1;
  const uint64_t* k = src->skips;
  // The last pair before n; pair i stands at skip_pos + 2i.
  uint64_t at = s->skip_pos, pairs = (s->skip_end - at) / 2;
  uint64_t good = last_pair_below(k, at, pairs, n);
  s->skip_pos = at + 2 * good;
  uint64_t d = k[s->skip_pos], o = k[s->skip_pos + 1];
  // The position only moves forward and stops short of n. For pair docs 0, 12, 31, 58 and n 50,
  // the pair of 31 is taken, and the next entry's gap adds to 31.
  if (d < n && (s->prev_doc == ABSENT || d > s->prev_doc)) {
    if (o < s->start || o > s->end || d >= src->doc_limit) return outside(s, o);
    s->prev_doc = (uint32_t)d;
    s->tocpos = o;
  }
  return 1;
}

// Walks back to the lowest pair whose doc is still above n, so that stepping back from there can
// meet n. With pair docs 0, 12, 31, 58, skip_pos on 58 and n 20, it stops at 31.
uint32_t skip_backward_posting(posting_state* s, const posting_source* src, uint32_t n) {
  if (!src->skips || s->skip_end <= s->skip_start || s->skip_pos >= s->skip_end) return 1;
  const uint64_t* k = src->skips;
  while (s->skip_pos >= s->skip_start + 2 && k[s->skip_pos - 2] > n) s->skip_pos -= 2;
  uint64_t d = k[s->skip_pos], o = k[s->skip_pos + 1];
  if (d < s->prev_doc && d > n) {
    // An offset equal to start is refused here, unlike in the forward search, because no entry
    // ends there to step back over.
    if (o <= s->start || o > s->end) return outside(s, o);
    s->prev_doc = (uint32_t)d;
    s->tocpos = o;
  }
  return 1;
}

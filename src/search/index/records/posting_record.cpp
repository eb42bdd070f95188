/*
 * Collects where terms occur and turns each term's occurrences into a posting record. Terms are
 * mapped to slots, and the slots key parallel lists of positions, paras and hocs. Writing a slot
 * reads its lists back and encodes them as the unit gap, R (the byte count of all that follows
 * it), the payload, and a trailer giving the byte count of all before it. A ready-made payload can
 * be framed the same way, and the head reader recovers a record's full length.
 */
#include "search/index/records/posting_record.h"

#include <string.h>

#include "search/index/records/qix_context.h"
#include "search/index/core/qix_fatal.h"
#include "search/index/builder/qix_builder.h"
#include "containers/hash/hash_long.h"
#include "search/index/vbyte/vbyte.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/static_tables/int_lists_map.h"

namespace {

// Marks both a term without a slot and a para or hoc that was not given, so real values must
// differ from it.
constexpr uint32_t ABSENT = 100000000;

// Empties a map in append order: keys are re-zeroed as they come back.
void empty_lists(int_lists_map* m) {
  m->key_count = 0;
  m->used = m->append_order ? 1 : 0;
}

// The trailer's length depends on the value it holds (all bytes before it),
// which includes the length of R, which depends on the trailer's length:
// settle both by a bounded iteration. 0 after "wrong estimate\n" (index-fatal).
uint32_t settle_posting_lengths(uint32_t gap_bytes, uint32_t payload, uint32_t* r, uint32_t* trailer) {
  // With seven bits per byte, a gap of 3 bytes and a payload of 125 start at t = 1, but the
  // trailer must hold 129 and needs 2; the second round confirms 2 with R still 1 byte long.
  uint32_t t = vbyte_length(payload + 2);
  for (int round = 0; round < 5; round++) {
    *r = vbyte_length(payload + t);
    uint32_t needed = vbyte_length(gap_bytes + *r + payload);
    if (needed == t) {
      *trailer = t;
      return 1;
    }
    t = needed;
  }
  fatal_error_qix("wrong estimate\n");
  return 0;
}

}  // namespace

qix_term_occurrences* new_qix_term_occurrences(void) {
  // slot_count is not set below and relies on the zeroed memory.
  qix_term_occurrences* t = (qix_term_occurrences*)alloc_zeroed_mem(sizeof(qix_term_occurrences));
  if (!t) return nullptr;
  t->slot_of_term = new_hash_long(10000);
  t->term_of_slot = new_int_array(10000);
  t->positions = new_int_lists_map(1000, 1);
  t->paras = new_int_lists_map(1000, 1);
  t->hocs = new_int_lists_map(1000, 1);
  for (int_array*& w : t->work) w = new_int_array(100);
  bool ok = t->slot_of_term && t->term_of_slot && t->positions && t->paras && t->hocs;
  for (int_array* w : t->work) ok = ok && w;
  if (!ok) {
    free_qix_term_occurrences(t);
    return nullptr;
  }
  return t;
}

void free_qix_term_occurrences(qix_term_occurrences* t) {
  if (!t) return;
  free_hash_long(t->slot_of_term);
  free_array(t->term_of_slot);
  free_int_lists_map(t->positions);
  free_int_lists_map(t->paras);
  free_int_lists_map(t->hocs);
  for (int_array* w : t->work) free_array(w);
  free_mem(t);
}

// Slots are handed out from 0 again, so the hash, the count and the lists must be reset together,
// or old occurrences would join new terms. Entries of term_of_slot are simply overwritten as slots
// are reused.
void clear_qix_term_occurrences(qix_term_occurrences* t) {
  clear_hash_long(t->slot_of_term);
  t->slot_count = 0;
  empty_lists(t->positions);
  empty_lists(t->paras);
  empty_lists(t->hocs);
}

uint32_t add_term_qix_term_occurrences(qix_term_occurrences* t, uint32_t term, uint32_t position, uint32_t para,
                                       uint32_t hoc) {
  uint32_t slot = find_hash_long(term, t->slot_of_term);
  // New terms take the next slot in order of first sight: terms 42, 7, 42 use slots 0, 1, 0.
  if (slot == ABSENT) {
    slot = t->slot_count;
    if (!set_int_array(t->term_of_slot, slot, (int32_t)term)) return 0;
    set_hash_long(t->slot_of_term, term, slot);
    t->slot_count++;
  }
  if (!add_int_lists_map(t->positions, slot, (int32_t)position)) return 0;
  // An ABSENT para or hoc adds no entry, yet write_posting_qix needs lists of equal length when
  // the builder has a context level.
  if (para != ABSENT && !add_int_lists_map(t->paras, slot, (int32_t)para)) return 0;
  if (hoc != ABSENT && !add_int_lists_map(t->hocs, slot, (int32_t)hoc)) return 0;
  return 1;
}

uint32_t add_qix_term_occurrences(qix_term_occurrences* t, const qix_context_cursor* cursor, uint32_t para,
                                  uint32_t hoc) {
  return add_term_qix_term_occurrences(t, cursor->id, cursor->position, para, hoc);
}

uint32_t encode_posting_qix(d_string* out, const int32_t* positions, const int32_t* paras, const int32_t* hocs,
                            uint32_t n, uint32_t unit_gap) {
  // The payload (count and gap lists) is built first at the end of out's
  // buffer, then the head and trailer are placed around it.
  reset_d_string(out);
  uint8_t head[10];
  uint32_t g = encode_vbyte_uint(head, unit_gap);
  // Three lists are reserved for whenever paras is given, so paras and hocs must be passed
  // together or both be null.
  uint64_t lists = (uint64_t)n * (paras ? 3 : 1);
  if (!reserve_d_string(out, 10 + 5 + lists * 9 + 10)) return 0;
  // Payload at offset 10 so that the head can be moved in front of it.
  out->len = 10;
  out->len += encode_vbyte_uint((uint8_t*)out->buf + out->len, n);
  const int32_t* lists_in[3] = {positions, paras, hocs};
  for (const int32_t* values : lists_in) {
    if (!values) continue;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < n; i++) {
      uint32_t v = (uint32_t)values[i];
      // Each list restarts from 0 and stores differences, so positions 3, 7, 12 become 3, 4, 5.
      // Values should ascend, since a smaller one wraps to a huge unsigned gap.
      out->len += encode_vbyte_uint((uint8_t*)out->buf + out->len, v - previous);
      previous = v;
    }
  }
  uint32_t payload = (uint32_t)(out->len - 10);
  uint32_t r = 0, trailer = 0;
  if (!settle_posting_lengths(g, payload, &r, &trailer)) {
    reset_d_string(out);
    return 0;
  }
  uint8_t* b = (uint8_t*)out->buf;
  // The head ends exactly where the payload begins. For unit gap 2 and positions 3, 7, 12 alone, g
  // and r are 1, start is 8, and the record is 2, 5, 3, 3, 4, 5, 6: R counts the 4 payload bytes
  // plus the trailer, and the trailer counts the 6 bytes before it.
  uint32_t start = 10 - g - r;
  memcpy(b + start, head, g);
  encode_vbyte_uint(b + start + g, payload + trailer);
  encode_reverse_vbyte_uint(b + out->len, g + r + payload);
  uint32_t length = g + r + payload + trailer;
  // The two ranges can overlap, which memcpy does not allow.
  memmove(b, b + start, length);
  out->len = length;
  out->buf[length] = 0;
  return length;
}

// Lengths are settled before anything is written, so each part goes straight to its final place.
// The payload must not lie in out's own buffer, which is reset and overwritten first.
uint32_t frame_posting_qix(d_string* out, const uint8_t* payload, uint32_t length, uint32_t unit_gap) {
  reset_d_string(out);
  uint32_t g = vbyte_length(unit_gap);
  uint32_t r = 0, trailer = 0;
  if (!settle_posting_lengths(g, length, &r, &trailer)) return 0;
  uint32_t total = g + r + length + trailer;
  if (!reserve_d_string(out, (uint64_t)total + 5)) return 0;
  uint8_t* b = (uint8_t*)out->buf;
  encode_vbyte_uint(b, unit_gap);
  encode_vbyte_uint(b + g, length + trailer);
  if (length) memcpy(b + g + r, payload, length);
  encode_reverse_vbyte_uint(b + g + r + length, g + r + length);
  out->len = total;
  out->buf[total] = 0;
  return total;
}

uint32_t write_posting_qix(d_string* out, qix_term_occurrences* t, uint32_t slot, uint32_t unit_gap,
                           qix_builder* builder, scratch_pool*) {
  uint32_t n = get_values_int_lists_map(t->work[0], slot, t->positions);
  const int32_t* paras = nullptr;
  const int32_t* hocs = nullptr;
  if (builder && builder->context_level) {
    uint32_t np = get_values_int_lists_map(t->work[1], slot, t->paras);
    uint32_t nh = get_values_int_lists_map(t->work[2], slot, t->hocs);
    // Entry i of the three lists describes the same occurrence, so unequal counts cannot be
    // encoded.
    if (np != nh || np != n) {
      fatal_error_qix("para and hoc does not match\n");
      reset_d_string(out);
      return 0;
    }
    paras = t->work[1]->items;
    hocs = t->work[2]->items;
  }
  return encode_posting_qix(out, t->work[0]->items, paras, hocs, n, unit_gap);
}

// Returns the whole record's length, trailer included, so adding it to record reaches the record's
// end; 0 means the head or body does not fit in available.
uint32_t read_posting_head_qix(const uint8_t* record, size_t available, uint32_t* unit_gap, uint32_t* rest) {
  uint32_t a = decode_vbyte_uint_bounded(unit_gap, record, available);
  if (!a) return 0;
  uint32_t b = decode_vbyte_uint_bounded(rest, record + a, available - a);
  if (!b) return 0;
  // Summed in 64 bits so that a huge rest cannot wrap and pass the check.
  uint64_t total = (uint64_t)a + b + *rest;
  if (total > available) return 0;
  return (uint32_t)total;
}

// Integer codes: alpha, alpha_n, delta and gamma, their costs, file forms and
// code objects, and the choice of the cheapest.
#include "bitcodes/code/int_codes.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/code_internal.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/code/hf_ascii.h"

// The builtin is undefined for 0, which therefore gets 0, the same as 1. For 9 it counts 28
// leading zeros and gives 3.
uint32_t floor_log2(uint32_t x) { return x ? 31 - (uint32_t)__builtin_clz(x) : 0; }

namespace {

// Widened before the sign changes, because -2147483648 has no positive counterpart in 32 bits.
inline uint64_t magnitude(int32_t v) { return v < 0 ? (uint64_t)(-(int64_t)v) : (uint64_t)v; }
// floor_log2(x) + 1 for x > 0; 1 for 0.
inline uint32_t bitlen(uint64_t x) { return x ? 64 - (uint32_t)__builtin_clzll(x) : 1; }
// A shift by 64 is undefined, so the full mask is a case of its own.
inline uint64_t low_mask(uint32_t bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }
// Inverse of magnitude: the sign is applied in 64 bits, so 2147483648 with a minus sign comes back
// as the smallest 32-bit value.
inline int32_t signed_value(bool negative, uint64_t m) { return (int32_t)(negative ? -(int64_t)m : (int64_t)m); }

// Dense ids of the distinct values in order of first appearance, with their counts.
// The table is sized for the values; the ids never depend on its bucket count.
struct value_counter {
  hash_long* ids;
  // Holds one slot per input value, which is enough since there cannot be more distinct values
  // than values.
  uint32_t* counts;   // by id
  uint32_t distinct;
};

// On failure one of the two members may already be allocated, so callers run end_counter after a
// false result too. The bucket hint is kept between 1000 and 4194304.
bool start_counter(value_counter* vc, uint32_t count) {
  uint32_t hint = count < 1000 ? 1000 : (count > (1u << 22) ? (1u << 22) : count);
  vc->ids = new_hash_long(hint);
  // Zeroed because counts are raised without being set first. At least one slot is asked for, so
  // an empty input does not request 0 bytes.
  vc->counts = (uint32_t*)alloc_zeroed_mem((uint64_t)(count ? count : 1) * 4);
  vc->distinct = 0;
  return vc->ids && vc->counts;
}

void end_counter(value_counter* vc) {
  free_hash_long(vc->ids);
  free_mem(vc->counts);
}

// The id of v, adding it when new.
inline uint32_t id_of(value_counter* vc, int32_t v) {
  // The key is the value's bit pattern, so -1 is looked up as 4294967295 and negative values need
  // no special case.
  uint32_t id = find_hash_long((uint32_t)v, vc->ids);
  if (id == QB_ABSENT) {
    id = vc->distinct++;
    set_hash_long(vc->ids, (uint32_t)v, id);
  }
  return id;
}

// ---- Elias gamma coding of x >= 1, shared by both Elias codes

// Writes e ones, a zero and the e low bits of x (e = floor(log2 x)); returns 2e + 1.
inline uint32_t put_gamma(bit_vector* v, uint32_t pos, uint64_t x) {
  // x must not be 0, for which the builtin is undefined. For x = 9, e is 3 and the 7 bits are 1110
  // followed by 001.
  uint32_t e = 63 - (uint32_t)__builtin_clzll(x);
  uint32_t total = 2 * e + 1;
  if (total <= 64) {
    write_bits_bit_vector(v, pos, total, (low_mask(e) << (e + 1)) | (x & low_mask(e)));
  } else {
    // From e = 32 on the coding has 65 bits or more and no longer fits one 64-bit field, so the
    // run with its zero and the low bits are written separately.
    write_bits_bit_vector(v, pos, e + 1, low_mask(e) << 1);
    write_bits_bit_vector(v, pos + e + 1, e, x & low_mask(e));
  }
  return total;
}

// Reads a gamma coding at pos into *x; returns its bits. A run of more than 32 ones
// cannot come from an encoder and is cut there.
inline uint32_t get_gamma(const bit_vector* v, uint32_t pos, uint64_t* x) {
  uint64_t w = read_bits_bit_vector(v, pos, 64);
  // The first bit read is the top bit of w, so the leading ones of w are the leading zeros of ~w.
  // An all-one word would hand 0 to the builtin, hence the separate case.
  uint32_t e = ~w ? (uint32_t)__builtin_clzll(~w) : 64;
  if (e > 32) e = 32;
  uint64_t r;
  // Up to e = 31 the low bits are already in w. For 1110001, e is 3, the shift by 57 leaves the
  // seven bits, the mask keeps 001, and x is 8 + 1 = 9. With e = 32 the low bits need a second
  // read.
  if (2 * e + 1 <= 64)
    r = e ? (w >> (64 - (2 * e + 1))) & low_mask(e) : 0;
  else
    r = read_bits_bit_vector(v, pos + e + 1, e);
  *x = (1ull << e) + r;
  return 2 * e + 1;
}

void report_cut_off() { REPORT_ERROR(ERR_ERROR, "Incorrect file type"); }

}  // namespace

// ---- alpha

alpha_params* build_alpha_params(const int32_t* values, uint32_t count) {
  // Finds the value that gets the one-bit code and the field width for the others. For 7, 7, -3
  // the frequent value is 7, the widest magnitude has 3 bits, and a sign bit makes the width 4.
  // Without values the record keeps width 0 and QB_ABSENT as the frequent value.
  alpha_params* p = (alpha_params*)alloc_zeroed_mem(sizeof(alpha_params));
  if (!p) return nullptr;
  p->is_unsigned = 1;
  p->frequent = (int32_t)QB_ABSENT;
  p->width = 0;
  if (count == 0) return p;
  value_counter vc;
  if (!start_counter(&vc, count)) {
    end_counter(&vc);
    free_mem(p);
    return nullptr;
  }
  uint32_t best = 0, width = 0;
  for (uint32_t i = 0; i < count; i++) {
    int32_t v = values[i];
    uint32_t c = ++vc.counts[id_of(&vc, v)];
    if (c > best) {  // on equal counts the value that got there first stays
      best = c;
      p->frequent = v;
    }
    if (v < 0) p->is_unsigned = 0;
    // The frequent value takes part as well, although it is coded without a field, because which
    // value wins is not settled until the loop ends.
    uint32_t b = bitlen(magnitude(v));
    if (b > width) width = b;
  }
  end_counter(&vc);
  // Reaches at most 33: 32 bits for the magnitude of -2147483648 and one for the sign.
  p->width = width + (p->is_unsigned ? 0 : 1);
  return p;
}

// Total bits of the coded values, without the parameters: 1 for the frequent value, a flag and the
// field for others. For 7, 7, -3 with width 4 that is 1 + 1 + 5 = 7.
uint64_t cost_alpha(const int32_t* values, uint32_t count) {
  alpha_params* p = build_alpha_params(values, count);
  if (!p) return 0;
  uint64_t bits = 0;
  for (uint32_t i = 0; i < count; i++) bits += values[i] == p->frequent ? 1 : (uint64_t)p->width + 1;
  free_mem(p);
  return bits;
}

// A 1 alone stands for the frequent value; a 0 is followed by a field of width bits. The field is
// masked, so a value wider than those the parameters were built from loses its high bits.
uint32_t encode_alpha(code_o* c, bit_vector* v, uint32_t pos, int32_t value) {
  const alpha_params* p = (const alpha_params*)c->parameters;
  if (value == p->frequent) {
    set_bit_vector(v, pos, 1);
    return 1;
  }
  uint32_t w = p->width;
  uint64_t field;
  if (p->is_unsigned) {
    field = (uint64_t)(uint32_t)value & low_mask(w);
  } else {
    // In signed mode the top bit of the field is the sign and the rest the magnitude. With width
    // 4, -3 becomes 1011, and with the leading 0 the code is 01011.
    uint32_t mbits = w ? w - 1 : 0;
    field = magnitude(value) & low_mask(mbits);
    if (w && value < 0) field |= 1ull << mbits;
  }
  set_bit_vector(v, pos, 0);
  write_bits_bit_vector(v, pos + 1, w, field);
  return w + 1;
}

// Mirrors encode_alpha. In 01011 with width 4, the field 1011 has its top bit set and magnitude 3,
// so the result is -3. length may be null.
int32_t decode_alpha(code_o* c, const bit_vector* v, uint32_t pos, uint32_t* length) {
  const alpha_params* p = (const alpha_params*)c->parameters;
  if (get_bit_vector(v, pos)) {
    if (length) *length = 1;
    return p->frequent;
  }
  uint32_t w = p->width;
  uint64_t field = read_bits_bit_vector(v, pos + 1, w);
  if (length) *length = w + 1;
  if (p->is_unsigned) return (int32_t)(uint32_t)field;
  // Without this the shift and the mask below would be taken with w - 1, which wraps for a width
  // of 0.
  if (w == 0) return 0;
  return signed_value((field >> (w - 1)) & 1, field & low_mask(w - 1));
}

// Expects the stream behind the type id that alpha_write puts first, and reads the members in the
// order written there.
alpha_params* read_alpha(FILE* stream) {
  alpha_params p = {1, (int32_t)QB_ABSENT, 0};
  uint32_t frequent;
  // A width above 33 cannot come from build_alpha_params and is refused like a stream that ends
  // early. The record is allocated later, so there is nothing to free here.
  if (!read_uint32_checked_stream(stream, &p.is_unsigned) || !read_uint32_checked_stream(stream, &frequent) ||
      !read_uint32_checked_stream(stream, &p.width) || p.width > 33) {
    report_cut_off();
    return nullptr;
  }
  p.frequent = (int32_t)frequent;
  alpha_params* r = (alpha_params*)alloc_mem(sizeof(alpha_params));
  if (r) *r = p;
  return r;
}

// ---- alpha_n

void free_alpha_n_params(alpha_n_params* p) {
  // Also used on half-built records: they are allocated zeroed, so members not reached yet are
  // null.
  if (!p) return;
  free_mem(p->values);
  free_hf_ascii(p->code);
  free_mem(p);
}

namespace {

// The table of build_alpha_n with its Huffman code; *cost (when given) gets the
// alpha_n cost of the values.
alpha_n_params* build_table(const int32_t* values, uint32_t count, uint32_t n, uint64_t* cost) {
  // Table positions and the escape symbol n are the bytes of the Huffman code, so n has to fit in
  // a byte.
  if (CHECK_CONDITION(n <= 255)) return nullptr;
  alpha_n_params* p = (alpha_n_params*)alloc_zeroed_mem(sizeof(alpha_n_params));
  if (!p) return nullptr;
  p->count = n;
  p->is_unsigned = 1;
  p->values = (int32_t*)alloc_zeroed_mem((uint64_t)(n ? n : 1) * 4);
  value_counter vc;
  // The result is kept rather than tested at once, so that one failure branch below can release
  // all the allocations together.
  bool counting = start_counter(&vc, count);
  // Per id: its table position, or 100000000 when it is not in the table.
  uint32_t* position = (uint32_t*)alloc_mem((uint64_t)(count ? count : 1) * 4);
  uint32_t* table_id = (uint32_t*)alloc_mem((uint64_t)(n ? n : 1) * 4);
  uint32_t* table_count = (uint32_t*)alloc_mem((uint64_t)(n ? n : 1) * 4);
  if (!p->values || !counting || !position || !table_id || !table_count) {
    end_counter(&vc);
    free_mem(position);
    free_mem(table_id);
    free_mem(table_count);
    free_alpha_n_params(p);
    return nullptr;
  }
  // Entries 0 to size - 1 are kept in ascending order of count, so entry 0 is the one to evict.
  // position, table_id, table_count and values describe the same entries and must be changed
  // together.
  uint32_t size = 0;
  // Moves the entry at j towards the end past every following entry with a smaller count.
  auto sink = [&](uint32_t j) {
    // Equal counts are not passed, which ends the walk at the first entry that is not smaller.
    while (j + 1 < size && table_count[j + 1] < table_count[j]) {
      uint32_t id = table_id[j], c = table_count[j];
      int32_t v = p->values[j];
      table_id[j] = table_id[j + 1];
      table_count[j] = table_count[j + 1];
      p->values[j] = p->values[j + 1];
      position[table_id[j]] = j;
      table_id[j + 1] = id;
      table_count[j + 1] = c;
      p->values[j + 1] = v;
      position[id] = j + 1;
      j++;
    }
  };
  // Counts are exact for every value, inside the table or not, and once the table is full no value
  // outside it has a higher count than entry 0. With n = 1 and values 4, 9, 9, the first 9 only
  // ties with 4 and stays out; the second has count 2 and replaces it.
  for (uint32_t i = 0; i < count; i++) {
    int32_t v = values[i];
    if (v < 0) p->is_unsigned = 0;
    uint32_t id = id_of(&vc, v);
    // position is not initialised when allocated, so the entry is set here. The test relies on the
    // count still being 0 and has to come before the increment.
    if (vc.counts[id] == 0) position[id] = QB_ABSENT;  // a value not seen before
    uint32_t c = ++vc.counts[id];
    if (position[id] != QB_ABSENT) {
      table_count[position[id]] = c;
      sink(position[id]);
    } else if (size < n) {
      // While there is room nothing has been evicted, so a value outside the table is new and c is
      // 1. It therefore goes in front of entries with equal counts. With n = 0 neither this branch
      // nor the next is taken, and all values escape.
      uint32_t k = 0;
      while (k < size && table_count[k] < c) k++;
      for (uint32_t j = size; j > k; j--) {
        table_id[j] = table_id[j - 1];
        table_count[j] = table_count[j - 1];
        p->values[j] = p->values[j - 1];
        position[table_id[j]] = j;
      }
      table_id[k] = id;
      table_count[k] = c;
      p->values[k] = v;
      position[id] = k;
      size++;
    } else if (size > 0 && table_count[0] < c) {
      // The evicted value must be marked through table_id[0] before that is overwritten. Its count
      // lives on in the counter, so it can return later with its full count.
      position[table_id[0]] = QB_ABSENT;
      table_id[0] = id;
      table_count[0] = c;
      p->values[0] = v;
      position[id] = 0;
      sink(0);
    }
  }
  // Symbol frequencies: each table value's occurrences, and the escapes at index n.
  int32_t f[256] = {};
  uint64_t in_table = 0;
  for (uint32_t j = 0; j < size; j++) {
    // The Huffman code is built over table positions, not over the values themselves: byte j
    // stands for values[j].
    f[j] = (int32_t)vc.counts[table_id[j]];
    in_table += vc.counts[table_id[j]];
  }
  f[n] = (int32_t)(count - in_table);
  uint32_t width = 0;
  // Only escaped values are written as fields, so the width leaves out those in the table. In
  // contrast to alpha the sign bit is not part of it.
  for (uint32_t i = 0; i < count; i++)
    if (position[find_hash_long((uint32_t)values[i], vc.ids)] == QB_ABSENT) {
      uint32_t b = bitlen(magnitude(values[i]));
      if (b > width) width = b;
    }
  p->width = width;  // 0 when nothing escapes
  end_counter(&vc);
  free_mem(position);
  free_mem(table_id);
  free_mem(table_count);
  // build_hf_ascii supplies a partner when fewer than two frequencies are non-zero. If all values
  // are equal and n is 2, position 1 joins position 0; its table value is still the 0 from the
  // zeroed allocation.
  p->code = build_hf_ascii(f);
  if (!p->code) {
    free_alpha_n_params(p);
    return nullptr;
  }
  p->state = 1;
  if (cost) {
    const hf_ascii* h = p->code;
    // The table costs are counted along with the data. For 7, 7, 7, -3 and n = 1 the Huffman part
    // is 32 + 128 + 8896 = 9056 bits and 4 + 40 are added. The three 7s take one bit each, and -3
    // takes 1 for the escape, 2 for the magnitude and 1 for the sign: 9107 in total.
    uint64_t bits = estimate_bits_hf_ascii(h) + 4ull * n + 40;
    for (uint32_t j = 0; j < size; j++) bits += (uint64_t)(uint32_t)f[j] * code_length_hf_ascii(j, h);
    if (f[n]) bits += (uint64_t)(uint32_t)f[n] * (code_length_hf_ascii(n, h) + p->width + (p->is_unsigned ? 0 : 1));
    *cost = bits;
  }
  return p;
}

}  // namespace

alpha_n_params* build_alpha_n(const int32_t* values, uint32_t count, uint32_t n) {
  return build_table(values, count, n, nullptr);
}

// Builds a whole table with its Huffman code and discards it, so a call costs as much as
// build_alpha_n. build_best_code_o does this four times at level 2 before it builds the winner
// once more.
uint64_t cost_alpha_n(const int32_t* values, uint32_t count, uint32_t n) {
  uint64_t bits = 0;
  free_alpha_n_params(build_table(values, count, n, &bits));
  return bits;
}

// Looks for the value in the table by linear search and writes the Huffman code of its position.
// Other values get the escape code, a sign bit in signed mode, and the magnitude in width bits.
uint32_t encode_alpha_n(code_o* c, bit_vector* v, uint32_t pos, int32_t value) {
  const alpha_n_params* p = (const alpha_n_params*)c->parameters;
  const hf_ascii* h = p->code;
  // The first table index holding the value; indexes without a code never held a value.
  for (uint32_t i = 0; i < p->count; i++)
    if (p->values[i] == value && h->symbol_of[i] != QB_ABSENT) return encode_bv_hf_ascii(v, pos, i, h);
  uint32_t bits = encode_bv_hf_ascii(v, pos, p->count, h);
  // The escape has no code when nothing escaped during the build, and a decode-only code cannot
  // encode at all. In both cases nothing has been written yet.
  if (bits == 0) return 0;
  // The bit is also set for 0, which does no harm because decoding then negates 0.
  if (!p->is_unsigned) set_bit_vector(v, pos + bits++, value <= 0);
  uint64_t field = p->is_unsigned ? (uint64_t)(uint32_t)value : magnitude(value);
  write_bits_bit_vector(v, pos + bits, p->width, field & low_mask(p->width));
  return bits + p->width;
}

int32_t decode_alpha_n(code_o* c, const bit_vector* v, uint32_t pos, uint32_t* length) {
  const alpha_n_params* p = (const alpha_n_params*)c->parameters;
  uint32_t bits = 0;
  uint32_t k = decode_bv_hf_ascii(p->code, v, pos, &bits);
  if (k != p->count) {
    if (length) *length = bits;
    // A symbol beyond the escape can exist: with n = 0 the escape is byte 0 and build_hf_ascii
    // adds byte 1 as its partner. It stands for no table entry and gives 0.
    return k < p->count ? p->values[k] : 0;
  }
  bool negative = false;
  if (!p->is_unsigned) negative = get_bit_vector(v, pos + bits++);
  uint64_t m = read_bits_bit_vector(v, pos + bits, p->width);
  if (length) *length = bits + p->width;
  if (p->is_unsigned) return (int32_t)(uint32_t)m;
  return signed_value(negative, m);
}

// Expects the stream behind the type id and follows the order of alpha_n_write: version, count,
// values, sign mode, width, Huffman code.
alpha_n_params* read_alpha_n(FILE* stream) {
  uint32_t version = read_uint32_stream(stream);
  if (version != 1) {
    REPORT_ERROR(ERR_ERROR, "Unknown version number.");
    return nullptr;
  }
  uint32_t n;
  if (!read_uint32_checked_stream(stream, &n) || n > 255 || !stream_may_hold(stream, 4ull * n)) {
    report_cut_off();
    return nullptr;
  }
  alpha_n_params* p = (alpha_n_params*)alloc_zeroed_mem(sizeof(alpha_n_params));
  if (!p) return nullptr;
  p->count = n;
  p->values = (int32_t*)alloc_zeroed_mem((uint64_t)(n ? n : 1) * 4);
  if (!p->values) {
    free_alpha_n_params(p);
    return nullptr;
  }
  // The limit is 32 here and 33 for alpha, because alpha_n keeps the sign bit outside the width.
  if (read_uint32_block_stream(stream, (uint32_t*)p->values, n) != n ||
      !read_uint32_checked_stream(stream, &p->is_unsigned) || !read_uint32_checked_stream(stream, &p->width) ||
      p->width > 32) {
    free_alpha_n_params(p);
    report_cut_off();
    return nullptr;
  }
  // alpha_n_write stores the decode-only form, so a code that was read back decodes but cannot
  // encode. read_hf_ascii reports its own errors, hence no second message below.
  p->code = read_hf_ascii(stream);
  if (!p->code) {
    free_alpha_n_params(p);
    return nullptr;
  }
  // decode_alpha_n takes the decoded byte as an index into values, where n itself marks the
  // escape.
  for (uint32_t s = 0; s < p->code->n; s++)
    if (p->code->byte_of[s] > n) {  // an index beyond the escape
      free_alpha_n_params(p);
      report_cut_off();
      return nullptr;
    }
  p->state = 2;
  return p;
}

// ---- delta and gamma

elias_params* build_elias_params(const int32_t* values, uint32_t count) {
  // One sign for all non-zero values is stored once in positive; mixed signs clear is_unsigned and
  // cost a bit per value. For 0, -4, -1 the result is is_unsigned 1, positive 0 and zero_offset 1,
  // so -4 is coded as 5 without a sign bit.
  elias_params* p = (elias_params*)alloc_zeroed_mem(sizeof(elias_params));
  if (!p) return nullptr;
  p->is_unsigned = 1;
  p->positive = 1;
  bool seen = false;
  for (uint32_t i = 0; i < count; i++) {
    int32_t v = values[i];
    if (v == 0) {
      // Gamma and delta cannot code 0, so once a zero occurs the coded magnitudes are shifted up
      // by one. A zero says nothing about the sign and leaves seen alone.
      p->zero_offset = 1;
    } else if (!seen) {
      seen = true;
      p->positive = v > 0;
    } else if ((v > 0) != (p->positive != 0)) {
      p->is_unsigned = 0;
    }
  }
  return p;
}

namespace {

// 1 when the values have both signs (each value then carries a sign bit).
uint32_t sign_bits(const int32_t* values, uint32_t count) {
  // Zeros are skipped, as in build_elias_params, so the result is 1 exactly when that function
  // clears is_unsigned.
  int32_t sign = 0;
  for (uint32_t i = 0; i < count; i++) {
    int32_t s = values[i] > 0 ? 1 : (values[i] < 0 ? -1 : 0);
    if (s == 0) continue;
    if (sign == 0) sign = s;
    else if (s != sign) return 1;
  }
  return 0;
}

}  // namespace

// Average bits per value, whereas cost_alpha and cost_alpha_n return totals. A magnitude of 9 has
// a = 3 and counts 3 + 2 x 2 + 1 = 8 bits; a magnitude of 0 counts as 1 bit.
double cost_delta(const int32_t* values, uint32_t count) {
  if (count == 0) return 0;
  uint32_t sign = sign_bits(values, count);
  uint64_t bits = 12;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t a = floor_log2((uint32_t)magnitude(values[i]));
    bits += a + 2 * floor_log2(a + 1) + 1 + sign;
  }
  return (double)bits / count;
}

// Average per value like cost_delta; a magnitude of 9 counts 2 x 3 + 1 = 7 bits.
double cost_gamma(const int32_t* values, uint32_t count) {
  if (count == 0) return 0;
  uint32_t sign = sign_bits(values, count);
  uint64_t bits = 12;
  for (uint32_t i = 0; i < count; i++) bits += 2 * floor_log2((uint32_t)magnitude(values[i])) + 1 + sign;
  return (double)bits / count;
}

namespace {

inline const elias_params* elias_of(code_o* c) { return (const elias_params*)c->parameters; }

// Writes the sign bit in signed mode; the coded magnitude is |v| + z, and a value
// that makes it 0 (a 0 in a code built without zeros) cannot be coded.
inline bool start_elias(const elias_params* p, bit_vector* v, uint32_t pos, int32_t value, uint64_t* x,
                        uint32_t* bits) {
  *x = magnitude(value) + p->zero_offset;
  // Leaves before the sign bit is written, so a refused value does not change the vector. bits is
  // not set then, and callers must return without reading it.
  if (*x == 0) return false;
  *bits = 0;
  if (!p->is_unsigned) set_bit_vector(v, pos + (*bits)++, value < 0);
  return true;
}

inline int32_t finish_elias(const elias_params* p, bool negative, uint64_t x) {
  uint64_t m = x - p->zero_offset;
  // Without a sign bit the shared sign comes from positive. A stored 5 with zero_offset 1 and
  // positive 0 gives 4 and then -4.
  if (p->is_unsigned) return signed_value(!p->positive, m);
  return signed_value(negative, m);
}

}  // namespace

uint32_t encode_gamma(code_o* c, bit_vector* v, uint32_t pos, int32_t value) {
  uint64_t x;
  uint32_t bits;
  // A length of 0 tells the caller that the value could not be coded.
  if (!start_elias(elias_of(c), v, pos, value, &x, &bits)) return 0;
  return bits + put_gamma(v, pos + bits, x);
}

int32_t decode_gamma(code_o* c, const bit_vector* v, uint32_t pos, uint32_t* length) {
  const elias_params* p = elias_of(c);
  uint32_t bits = 0;
  bool negative = false;
  // The sign bit comes first and must be consumed before the gamma coding; length includes it.
  if (!p->is_unsigned) negative = get_bit_vector(v, pos + bits++);
  uint64_t x;
  bits += get_gamma(v, pos + bits, &x);
  if (length) *length = bits;
  return finish_elias(p, negative, x);
}

uint32_t encode_delta(code_o* c, bit_vector* v, uint32_t pos, int32_t value) {
  uint64_t x;
  uint32_t bits;
  if (!start_elias(elias_of(c), v, pos, value, &x, &bits)) return 0;
  // The gamma coding of d + 1 (at most 11 bits) and the d low bits of x, in one field.
  uint32_t d = 63 - (uint32_t)__builtin_clzll(x);
  // Delta codes the bit count d + 1 in gamma and drops the top bit of x. For x = 9, d is 3 and e
  // is 2: the gamma coding of 4 is 11000, then 001 follows, 8 bits in all.
  uint32_t e = floor_log2(d + 1);
  uint64_t prefix = (low_mask(e) << (e + 1)) | ((d + 1) & low_mask(e));
  uint32_t total = 2 * e + 1 + d;
  // For a 32-bit value d is at most 31, so total stays within 11 + 31 = 42 bits and a single write
  // is enough.
  write_bits_bit_vector(v, pos + bits, total, (prefix << d) | (x & low_mask(d)));
  return bits + total;
}

int32_t decode_delta(code_o* c, const bit_vector* v, uint32_t pos, uint32_t* length) {
  const elias_params* p = elias_of(c);
  uint32_t bits = 0;
  bool negative = false;
  if (!p->is_unsigned) negative = get_bit_vector(v, pos + bits++);
  uint64_t g;
  bits += get_gamma(v, pos + bits, &g);
  // get_gamma returns at least 1, so the subtraction does not wrap. Damaged bits can produce a
  // huge g; the cap keeps the shift below 64 and the following read at 32 bits.
  uint32_t d = g - 1 > 32 ? 32 : (uint32_t)(g - 1);
  uint64_t x = (1ull << d) + read_bits_bit_vector(v, pos + bits, d);
  if (length) *length = bits + d;
  return finish_elias(p, negative, x);
}

namespace {

// Reads the three flag bytes into the named fields; false when the stream ends first.
bool read_flags(FILE* stream, uint8_t* a, uint8_t* b, uint8_t* c) {
  // Declarators are evaluated from left to right, so x, y and z are consecutive bytes. Nothing is
  // stored unless all three were there.
  int x = fgetc(stream), y = fgetc(stream), z = fgetc(stream);
  if (x == EOF || y == EOF || z == EOF) return false;
  *a = (uint8_t)x;
  *b = (uint8_t)y;
  *c = (uint8_t)z;
  return true;
}

elias_params* read_flags_into(FILE* stream, bool delta_order) {
  elias_params p = {};
  // The two file forms hold the same flags in different order: delta starts with is_unsigned,
  // gamma with zero_offset. Both orders must match delta_write and gamma_write.
  bool ok = delta_order ? read_flags(stream, &p.is_unsigned, &p.positive, &p.zero_offset)
                        : read_flags(stream, &p.zero_offset, &p.is_unsigned, &p.positive);
  if (!ok) {
    report_cut_off();
    return nullptr;
  }
  elias_params* r = (elias_params*)alloc_mem(sizeof(elias_params));
  if (r) *r = p;
  return r;
}

}  // namespace

elias_params* read_delta(FILE* stream) {
  // Accepts just the version that delta_write writes.
  if (read_uint32_stream(stream) != 2) {
    REPORT_ERROR(ERR_ERROR, "Uknown version.");
    return nullptr;
  }
  return read_flags_into(stream, true);
}

elias_params* read_gamma(FILE* stream) {
  // Takes 102 and anything above it; gamma_write writes 106.
  if (read_uint32_stream(stream) < 102) {
    REPORT_ERROR(ERR_ERROR, "Unknown object version.");
    return nullptr;
  }
  return read_flags_into(stream, false);
}

// ---- code objects

namespace {

// parameters is the address inside the image being built, not c's own pointer. Copying field by
// field into a zeroed record keeps the addresses of functions out of the image.
void put_code_record(uint8_t* out, const code_o* c, void* parameters) {
  // Counts, type and parameters address; the operation slots are rebuilt on relocation.
  memset(out, 0, sizeof(code_o));
  memcpy(out + offsetof(code_o, refcount), &c->refcount, 4);
  memcpy(out + offsetof(code_o, owner), &c->owner, 4);
  memcpy(out + offsetof(code_o, parameters), &parameters, sizeof parameters);
  memcpy(out + offsetof(code_o, type), &c->type, 4);
}

code_o* itself(code_o* c) { return c; }
int32_t answer_one(code_o*) { return 1; }

// Below a count of 2 frees the parameters (by free_params) and the record.
template <void (*free_params)(code_o*)>
void release_slot(code_o* c, int32_t) {
  // code_over leaves the count at the 0 of a new record, so 0 and 1 both mean the last user. The
  // second argument is ignored.
  if (c->refcount >= 2) {
    c->refcount--;
    return;
  }
  // Has to come before the record is freed, because it reads parameters and, for alpha, owner from
  // it.
  free_params(c);
  free_code_record(c);
}

// Reads the parameters (by read_params) into c: 1, or 0 when the stream holds none.
template <class Params, Params* (*read_params)(FILE*)>
int32_t read_slot(code_o* c, FILE* stream) {
  // Parameters already in c would be overwritten without being freed, so c must not own any yet.
  c->parameters = read_params(stream);
  return c->parameters ? 1 : 0;
}

// alpha

void alpha_free(code_o* c) {
  if (c->owner != -1) free_mem(c->parameters);  // over an image the parameters stay there
}

void alpha_write(code_o* c, FILE* stream) {
  const alpha_params* p = (const alpha_params*)c->parameters;
  // The type id goes first for the reader that picks the code; read_alpha starts with the number
  // after it.
  write_uint32_stream(stream, CODE_ALPHA);
  write_uint32_stream(stream, p->is_unsigned);
  write_uint32_stream(stream, (uint32_t)p->frequent);
  write_uint32_stream(stream, p->width);
}

uint64_t alpha_serialized_size(code_o*) { return sizeof(code_o) + 16; }

uint64_t alpha_serialize(code_o* c, void* dest) {
  uint8_t* out = (uint8_t*)dest;
  put_code_record(out, c, out + sizeof(code_o));
  // Cleared first, so that bytes behind the parameters do not carry over what dest held before.
  memset(out + sizeof(code_o), 0, 16);
  memcpy(out + sizeof(code_o), c->parameters, sizeof(alpha_params));
  return sizeof(code_o) + 16;
}

// alpha_n

void alpha_n_free(code_o* c) { free_alpha_n_params((alpha_n_params*)c->parameters); }

void alpha_n_write(code_o* c, FILE* stream) {
  const alpha_n_params* p = (const alpha_n_params*)c->parameters;
  write_uint32_stream(stream, CODE_ALPHA_N);
  // The version that read_alpha_n demands.
  write_uint32_stream(stream, 1);
  write_uint32_stream(stream, p->count);
  write_uint32_block_stream(stream, (const uint32_t*)p->values, p->count);
  write_uint32_stream(stream, p->is_unsigned);
  write_uint32_stream(stream, p->width);
  write_decode_hf_ascii(stream, p->code);
}

// The bytes serialize really writes.
uint64_t alpha_n_serialized_size(code_o* c) {
  const alpha_n_params* p = (const alpha_n_params*)c->parameters;
  // Unlike the alpha image, this one starts with the parameters and has no code_o record in front.
  // Five values take 20 bytes and are rounded up to 24, so the Huffman image begins at a multiple
  // of 8.
  return sizeof(alpha_n_params) + align8_size(4ull * p->count) + get_serialized_size_hf_ascii(p->code);
}

uint64_t alpha_n_serialize(code_o* c, void* dest) {
  const alpha_n_params* p = (const alpha_n_params*)c->parameters;
  uint8_t* out = (uint8_t*)dest;
  uint64_t values_bytes = align8_size(4ull * p->count);
  // An empty table is stored as a null pointer instead of the address where the Huffman image
  // starts.
  uint8_t* values = p->count ? out + sizeof(alpha_n_params) : nullptr;
  uint8_t* code = out + sizeof(alpha_n_params) + values_bytes;
  // Must precede the copies below; it also clears the 4 bytes left over after an odd number of
  // values.
  memset(out, 0, sizeof(alpha_n_params) + values_bytes);
  memcpy(out + offsetof(alpha_n_params, state), &p->state, 4);
  memcpy(out + offsetof(alpha_n_params, count), &p->count, 4);
  // This pointer and the next hold addresses in dest and are valid as they stand while the image
  // stays there.
  memcpy(out + offsetof(alpha_n_params, values), &values, sizeof values);
  memcpy(out + offsetof(alpha_n_params, code), &code, sizeof code);
  memcpy(out + offsetof(alpha_n_params, is_unsigned), &p->is_unsigned, 4);
  memcpy(out + offsetof(alpha_n_params, width), &p->width, 4);
  if (p->count) memcpy(values, p->values, 4ull * p->count);
  return sizeof(alpha_n_params) + values_bytes + serialize_hf_ascii(code, p->code);
}

// delta and gamma

void elias_free(code_o* c) {
  elias_params* p = (elias_params*)c->parameters;
  if (p) release_code_o(p, p->owner);
}

uint64_t elias_serialized_size(code_o*) { return 12; }

void delta_write(code_o* c, FILE* stream) {
  const elias_params* p = elias_of(c);
  write_uint32_stream(stream, CODE_DELTA);
  write_uint32_stream(stream, 2);
  write_uint8_stream(stream, p->is_unsigned);
  write_uint8_stream(stream, p->positive);
  write_uint8_stream(stream, p->zero_offset);
}

void gamma_write(code_o* c, FILE* stream) {
  const elias_params* p = elias_of(c);
  write_uint32_stream(stream, CODE_GAMMA);
  write_uint32_stream(stream, 106);
  write_uint8_stream(stream, p->zero_offset);
  write_uint8_stream(stream, p->is_unsigned);
  write_uint8_stream(stream, p->positive);
}

// On success the code object takes over the parameters. On null they still belong to the caller,
// which build_best_code_o relies on to free them.
code_o* code_over(void (*fill)(code_o*), void* parameters) {
  code_o* c = new_code_o();
  if (!c) return nullptr;
  fill(c);
  c->parameters = parameters;
  return c;
}

}  // namespace

void fill_slots_alpha(code_o* c) {
  c->write = alpha_write;
  c->read = read_slot<alpha_params, read_alpha>;
  c->serialized_size = alpha_serialized_size;
  // Left null in all four integer codes, so a caller has to test the slot before using it.
  c->size_in_bits = nullptr;
  c->encode = c->encode2 = encode_alpha;
  c->decode = c->decode2 = decode_alpha;
  c->release = release_slot<alpha_free>;
  c->compact = itself;
  c->answer_one = answer_one;
  c->type = CODE_ALPHA;
  c->serialize = alpha_serialize;
}

void fill_slots_alpha_n(code_o* c) {
  c->write = alpha_n_write;
  c->read = read_slot<alpha_n_params, read_alpha_n>;
  c->serialized_size = alpha_n_serialized_size;
  c->size_in_bits = nullptr;
  c->encode = c->encode2 = encode_alpha_n;
  c->decode = c->decode2 = decode_alpha_n;
  c->release = release_slot<alpha_n_free>;
  c->compact = itself;
  // Differs from the other three integer codes, which fill this slot.
  c->answer_one = nullptr;
  c->type = CODE_ALPHA_N;
  c->serialize = alpha_n_serialize;
}

void fill_slots_delta(code_o* c) {
  c->write = delta_write;
  c->read = read_slot<elias_params, read_delta>;
  c->serialized_size = elias_serialized_size;
  c->size_in_bits = nullptr;
  c->encode = c->encode2 = encode_delta;
  c->decode = c->decode2 = decode_delta;
  c->release = release_slot<elias_free>;
  c->compact = itself;
  c->answer_one = answer_one;
  c->type = CODE_DELTA;
  c->serialize = nullptr;
}

void fill_slots_gamma(code_o* c) {
  // Has to run first, since it sets the slots replaced below. Release, size and compact stay
  // shared because both codes use elias_params; a slot added for delta reaches gamma as well.
  fill_slots_delta(c);
  c->write = gamma_write;
  c->read = read_slot<elias_params, read_gamma>;
  c->encode = c->encode2 = encode_gamma;
  c->decode = c->decode2 = decode_gamma;
  c->type = CODE_GAMMA;
}

code_o* new_code_o_alpha(alpha_params* p) { return code_over(fill_slots_alpha, p); }
code_o* new_code_o_alpha_n(alpha_n_params* p) { return code_over(fill_slots_alpha_n, p); }
code_o* new_code_o_delta(elias_params* p) { return code_over(fill_slots_delta, p); }
code_o* new_code_o_gamma(elias_params* p) { return code_over(fill_slots_gamma, p); }

// ---- the cheapest code

code_o* build_best_code_o(const int32_t* values, uint32_t count, uint32_t level) {
  // Without values the choice stays with alpha, and the divisions by count are skipped.
  uint32_t choice = CODE_ALPHA, table = 0;
  if (count > 0) {
    // The alpha cost is a total and is divided to compare with the averages of gamma and delta.
    // Comparisons are strict, so on equal costs alpha goes before gamma and gamma before delta.
    double A = (double)cost_alpha(values, count) / count;
    double G = cost_gamma(values, count);
    double D = cost_delta(values, count);
    double best = G < A ? G : A;
    choice = D < best ? CODE_DELTA : (G < A ? CODE_GAMMA : CODE_ALPHA);
    double cur = D < best ? D : best;
    if (level >= 1) {
      // The fixed part of at least 9056 bits is spread over the values: with 100 values it exceeds
      // 90 bits each, while alpha needs at most 34, so a table pays off only for long inputs.
      double c2 = (double)cost_alpha_n(values, count, 2) / count;
      double c5 = (double)cost_alpha_n(values, count, 5) / count;
      if (cur > c2) {
        cur = c2;
        choice = CODE_ALPHA_N;
        table = 2;
      }
      if (cur > c5) {
        cur = c5;
        choice = CODE_ALPHA_N;
        table = 5;
      }
    }
    if (level >= 2) {
      double c10 = (double)cost_alpha_n(values, count, 10) / count;
      double c100 = (double)cost_alpha_n(values, count, 100) / count;
      // A table of 100 must beat both the best so far and the table of 10. With cur 12, c10 9 and
      // c100 8 it wins; with c100 9 the smaller table is taken.
      if ((cur < c10 ? cur : c10) > c100) {
        choice = CODE_ALPHA_N;
        table = 100;
      } else if (cur > c10) {
        choice = CODE_ALPHA_N;
        table = 10;
      }
    }
  }
  code_o* c = nullptr;
  switch (choice) {
    case CODE_ALPHA: {
      alpha_params* p = build_alpha_params(values, count);
      // c stays null if either allocation fails, and the parameters are freed here because no code
      // object took them over.
      if (p && !(c = new_code_o_alpha(p))) free_mem(p);
      break;
    }
    case CODE_ALPHA_N: {
      alpha_n_params* p = build_alpha_n(values, count, table);
      if (p && !(c = new_code_o_alpha_n(p))) free_alpha_n_params(p);
      break;
    }
    case CODE_DELTA:
    case CODE_GAMMA: {
      elias_params* p = build_elias_params(values, count);
      // free_mem is enough for these parameters, as the record holds no further allocations, while
      // alpha_n needs its own free function.
      if (p && !(c = choice == CODE_DELTA ? new_code_o_delta(p) : new_code_o_gamma(p))) free_mem(p);
      break;
    }
    default:
      REPORT_ERROR(ERR_ERROR, "Unknown encoding type.");
      return nullptr;
  }
  return c;
}

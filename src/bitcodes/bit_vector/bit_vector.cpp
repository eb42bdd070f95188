// Bit vectors: growth, bit access, file and image forms.
#include "bitcodes/bit_vector/bit_vector.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

bit_vector* new_bit_vector(uint32_t bits) {
  bit_vector* v = (bit_vector*)alloc_zeroed_mem(sizeof(bit_vector));
  if (!v) return nullptr;
  // The extra byte means the buffer is never empty, even for 0 bits; 16 bits give 3 bytes, not 2.
  v->byte_size = bits / 8 + 1;
  v->data = (uint8_t*)alloc_zeroed_mem(v->byte_size);
  if (!v->data) {
    free_mem(v);
    return nullptr;
  }
  return v;
}

bit_vector* wrap_bit_vector(uint8_t* buffer, uint32_t byte_size) {
  bit_vector* v = (bit_vector*)alloc_zeroed_mem(sizeof(bit_vector));
  // On failure the buffer still belongs to the caller, who must free it, as read_bit_vector does.
  if (!v) return nullptr;
  v->data = buffer;
  v->byte_size = byte_size;
  return v;
}

namespace {

// Replaces the buffer by a zeroed one of size bytes holding the old bytes; false when no memory.
bool resize_buffer(bit_vector* v, uint32_t size) {
  // A size of 0 still asks for one byte, so that null can only mean there was no memory. The old
  // buffer is released after this succeeds, which leaves the vector intact on failure.
  uint8_t* fresh = (uint8_t*)alloc_zeroed_mem(size ? size : 1);
  if (!fresh) return false;
  if (v->data) memcpy(fresh, v->data, v->byte_size < size ? v->byte_size : size);
  free_mem(v->data);
  v->data = fresh;
  v->byte_size = size;
  return true;
}

// Makes bit i addressable by the growth rule of set_bit_vector; false when no memory.
bool reach_bit(bit_vector* v, uint32_t i) {
  uint32_t need = i / 8 + 1;
  if (v->byte_size >= need) return true;
  // With 10 bytes and bit 80, 11 bytes are needed and 13 are given; with 1 byte and bit 8, 1.3 is
  // below the 2 needed, so 2 are given.
  double scaled = (double)v->byte_size * 1.3;
  // The limit is tested before the cast, since converting a double too large for uint32_t is
  // undefined.
  uint32_t size = scaled > (double)need ? (scaled >= 4294967295.0 ? UINT32_MAX : (uint32_t)scaled) : need;
  return resize_buffer(v, size);
}

// Reversing the bytes of a little-endian load puts bit 0 of the vector at the top of the word, so
// a field can be cut out with plain shifts. The memcpy allows any alignment.
inline uint64_t load_be64(const uint8_t* p) {
  uint64_t w;
  memcpy(&w, p, 8);
  return __builtin_bswap64(w);
}

inline void store_be64(uint8_t* p, uint64_t w) {
  w = __builtin_bswap64(w);
  memcpy(p, &w, 8);
}

inline void raise_bits_used(bit_vector* v, uint64_t end) {
  // Writing bit UINT32_MAX gives an end of 2^32, which does not fit the member, so the count stops
  // at UINT32_MAX.
  if (end > v->bits_used) v->bits_used = end > UINT32_MAX ? UINT32_MAX : (uint32_t)end;
}

}  // namespace

void set_bit_vector(bit_vector* v, uint32_t i, int32_t value) {
  // Without memory the bit is dropped silently and the vector stays as it was.
  if (!reach_bit(v, i)) return;
  uint8_t mask = (uint8_t)(128u >> (i & 7));
  if (value)
    v->data[i >> 3] |= mask;
  else
    v->data[i >> 3] &= (uint8_t)~mask;
  // A cleared bit counts as written too. The position is widened first so that adding 1 cannot
  // wrap to 0.
  raise_bits_used(v, (uint64_t)i + 1);
}

void grow_bit_vector(bit_vector* v, uint32_t new_size) {
  if (new_size < v->byte_size) {
    REPORT_ERROR(ERR_ERROR, "the new size %d is smaller than the original size %d", (int)new_size,
                 (int)v->byte_size);
    return;
  }
  resize_buffer(v, new_size);
}

void shrink_bit_vector(bit_vector* v, uint32_t new_size) {
  if (new_size >= v->byte_size) return;
  // Plain memory is enough here, because the copy fills all new_size bytes.
  uint8_t* fresh = (uint8_t*)alloc_mem(new_size ? new_size : 1);
  if (!fresh) return;
  memcpy(fresh, v->data, new_size);
  free_mem(v->data);
  v->data = fresh;
  v->byte_size = new_size;
}

void print_bits_bit_vector(FILE* out, const bit_vector* v, uint32_t first, uint32_t count) {
  for (uint64_t i = first; i < (uint64_t)first + count; i++) fputc(get_bit_vector(v, (uint32_t)i) ? '1' : '0', out);
  fputc('\n', out);
}

uint64_t read_bits_bit_vector(const bit_vector* v, uint32_t pos, uint32_t count) {
  if (count > 64) count = 64;
  // The fast path would otherwise shift a 64-bit word by 64, which is undefined.
  if (count == 0) return 0;
  uint64_t first = pos >> 3;
  uint32_t shift = pos & 7;
  if (first + 8 <= v->byte_size) {
    // Fast path: one big-endian load of 8 bytes, and a ninth byte when the field spills.
    const uint8_t* b = v->data + first;
    uint64_t word = load_be64(b) << shift;
    // After the shift only 64 - shift bits of the word are real. At pos 5 with 62 bits that is 59,
    // so the top 5 bits of the ninth byte fill the low end; past the buffer they are zeros.
    if (count > 64 - shift) word |= (first + 9 <= v->byte_size ? b[8] : 0u) >> (8 - shift);
    return word >> (64 - count);
  }
  uint64_t result = 0;
  uint64_t p = pos;
  uint64_t end = p + count;
  // Leading bits up to a byte boundary, then whole bytes, then the tail.
  while (p < end && (p & 7)) {
    result = (result << 1) | get_bit_vector(v, (uint32_t)p);
    p++;
  }
  while (end - p >= 8) {
    uint64_t byte = p >> 3;
    // Whole bytes beyond the buffer count as zero, matching get_bit_vector for the single bits
    // around them.
    result = (result << 8) | (byte < v->byte_size ? v->data[byte] : 0u);
    p += 8;
  }
  while (p < end) {
    result = (result << 1) | get_bit_vector(v, (uint32_t)p);
    p++;
  }
  return result;
}

void write_bits_bit_vector(bit_vector* v, uint32_t pos, uint32_t count, uint64_t value) {
  // This must come before last is computed: with pos 0 and count 0 the subtraction would wrap.
  if (count == 0) return;
  if (count > 64) count = 64;
  uint64_t last = (uint64_t)pos + count - 1;
  // A field that would run past the highest 32-bit position is dropped whole, not written in part.
  if (last > UINT32_MAX) return;
  // Grow as bit-by-bit setting would: each time at the first bit beyond the buffer.
  while ((last >> 3) >= v->byte_size) {
    uint64_t first_out = (uint64_t)v->byte_size * 8;
    // A 64-bit field at position 0 takes a 2-byte buffer through 3, 4, 5, 6 and 7 to 9 bytes,
    // where a single jump to bit 63 would stop at 8. If memory runs out on the way, no bit of the
    // field has been written.
    if (!reach_bit(v, (uint32_t)(first_out > pos ? first_out : pos))) return;
  }
  uint32_t shift = pos & 7;
  if (shift + count <= 64 && (uint64_t)(pos >> 3) + 8 <= v->byte_size) {
    // Fast path: one read-modify-write of the 8 bytes that hold the field.
    uint8_t* b = v->data + (pos >> 3);
    uint32_t low = 64 - shift - count;
    // For 20 bits at position 3, low is 41 and the mask is 20 ones starting there. A count of 64
    // is handled apart because shifting by 64 is undefined.
    uint64_t mask = (count == 64 ? ~0ull : ((1ull << count) - 1)) << low;
    // The mask is also applied to the value, so bits above count cannot spill into the neighbours
    // before the field.
    store_be64(b, (load_be64(b) & ~mask) | ((value << low) & mask));
    raise_bits_used(v, last + 1);
    return;
  }
  uint64_t p = pos;
  for (uint32_t k = count; k > 0;) {
    uint32_t in_byte = 8 - (uint32_t)(p & 7);
    uint32_t take = k < in_byte ? k : in_byte;
    // The highest bits still to be written go first: 10 bits at position 6 are split into 2 for
    // the end of that byte and 8 for the next.
    uint32_t bits = (uint32_t)((value >> (k - take)) & ((1u << take) - 1));
    // This is above zero only when the field ends inside the byte; the bits after it are then
    // kept.
    uint32_t shift = in_byte - take;
    uint8_t mask = (uint8_t)(((1u << take) - 1) << shift);
    uint8_t* b = &v->data[p >> 3];
    *b = (uint8_t)((*b & ~mask) | (bits << shift));
    p += take;
    k -= take;
  }
  raise_bits_used(v, last + 1);
}

int64_t write_bit_vector(FILE* stream, const bit_vector* v) {
  write_uint32_stream(stream, v->bits_used);
  write_uint32_stream(stream, v->byte_size);
  if (v->byte_size == 0) return 0;
  return (int64_t)write_block_stream(v->data, 1, v->byte_size, stream);
}

bit_vector* read_bit_vector(FILE* stream) {
  uint32_t bits_used, byte_size;
  // The stored size is tested against the stream before any memory is requested, so a damaged size
  // is refused early.
  if (!read_uint32_checked_stream(stream, &bits_used) || !read_uint32_checked_stream(stream, &byte_size) ||
      !stream_may_hold(stream, byte_size)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  uint8_t* data = nullptr;
  if (byte_size > 0) {
    data = (uint8_t*)read_alloc_stream(stream, byte_size, byte_size);
    if (!data) {
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
      return nullptr;
    }
  }
  bit_vector* v = wrap_bit_vector(data, byte_size);
  if (!v) {
    // The wrapper was not made, so nothing else owns the bytes just read.
    free_mem(data);
    return nullptr;
  }
  v->bits_used = bits_used;
  return v;
}

uint64_t get_serialized_size_bit_vector(const bit_vector* v) {
  // A 13-byte buffer is padded to 16, giving 40 bytes in all; without a buffer only the record
  // counts.
  return sizeof(bit_vector) + (v->data ? align8_size(v->byte_size) : 0);
}

// The caller must provide at least get_serialized_size_bit_vector bytes at dest, since nothing
// here checks the room.
uint64_t serialize_bit_vector(void* dest, const bit_vector* v) {
  uint8_t* out = (uint8_t*)dest;
  uint64_t used = sizeof(bit_vector);
  uint8_t* copied = nullptr;
  if (v->data) {
    uint64_t padded = align8_size(v->byte_size);
    memcpy(out + used, v->data, v->byte_size);
    memset(out + used + v->byte_size, 0, padded - v->byte_size);
    // This is an absolute address inside the image, so it holds only while the image stays where
    // it was written.
    copied = out + used;
    used += padded;
  }
  // Member by member, so the padding of the image is zero.
  memset(out, 0, sizeof(bit_vector));
  memcpy(out + offsetof(bit_vector, bits_used), &v->bits_used, 4);
  memcpy(out + offsetof(bit_vector, data), &copied, sizeof copied);
  memcpy(out + offsetof(bit_vector, byte_size), &v->byte_size, 4);
  return used;
}

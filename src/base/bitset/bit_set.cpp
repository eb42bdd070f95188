// Growable bit sets, most significant bit first.
#include "base/bitset/bit_set.h"

#include <string.h>

#include "memory/mem/mem.h"

const uint8_t BIT_SET_MASKS[8] = {128, 64, 32, 16, 8, 4, 2, 1};
const uint8_t BIT_CLEAR_MASKS[8] = {127, 191, 223, 239, 247, 251, 253, 254};

namespace {

// Replaces the buffer by a zero-filled one of size bytes holding the old bytes.
bool grow(bit_set* s, uint32_t size) {
  uint8_t* bytes = (uint8_t*)alloc_zeroed_mem(size);
  if (!bytes) return false;
  // Copies only the bytes that count, so leftovers beyond the size after set_bytes_bit_set are
  // dropped and read as zero.
  if (s->bytes) memcpy(bytes, s->bytes, s->size < size ? s->size : size);
  free_mem(s->bytes);
  s->bytes = bytes;
  s->size = size;
  return true;
}

}  // namespace

bit_set* new_bit_set(uint32_t n) {
  bit_set* s = (bit_set*)alloc_zeroed_mem(sizeof(bit_set));
  if (!s) return nullptr;
  // The added byte makes room for bit n itself: n = 8 needs byte 1, hence 2 bytes.
  s->size = n / 8 + 1;
  s->bytes = (uint8_t*)alloc_zeroed_mem(s->size);
  if (!s->bytes) {
    free_mem(s);
    return nullptr;
  }
  return s;
}

void clear_bit_set(bit_set* s) {
  if (s->bytes) memset(s->bytes, 0, s->size);
}

void set_bit_set(bit_set* s, uint32_t i, int32_t value) {
  uint32_t byte = i / 8;
  // About twice the room bit i needs.
  if (byte >= s->size && !grow(s, i / 4 + 1)) return;
  if (value == 1)
    s->bytes[byte] |= BIT_SET_MASKS[i % 8];
  else
    s->bytes[byte] &= BIT_CLEAR_MASKS[i % 8];
}

int32_t test_bit_set(const bit_set* s, uint32_t i) {
  uint32_t byte = i / 8;
  if (byte >= s->size) return 0;
  return (s->bytes[byte] & BIT_SET_MASKS[i % 8]) ? 1 : 0;
}

void set_bytes_bit_set(bit_set* s, const void* bytes, uint32_t n) {
  // n + 1 would wrap to 0 and skip the growth.
  if (n == UINT32_MAX) return;
  if (s->size < n + 1 && !grow(s, n + 1)) return;
  if (n) memcpy(s->bytes, bytes, n);
  // The size may drop below the buffer's real length. Bits past it then read as 0, and a later
  // store there allocates a new buffer.
  s->size = n;
}

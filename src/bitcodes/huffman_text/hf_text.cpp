// Release and writer of Huffman-coded texts.
#include "bitcodes/huffman_text/hf_text.h"

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/hf_ascii.h"

// Counts 0 and 1 both lead to the frees, so a text fresh from read_hf_text, whose count is 0, goes
// at its first release. t is read at once and must not be null.
void release_hf_text(hf_text* t) {
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  free_hf_ascii(t->code);
  free_array(t->bits);
  free_mem(t);
}

int64_t write_hf_text(FILE* stream, const hf_text* t) {
  write_uint32_stream(stream, HF_TEXT_TYPE);
  write_uint32_stream(stream, 1);
  write_decode_hf_ascii(stream, t->code);
  return write_bit_vector(stream, t->bits);
}

hf_text* read_hf_text(FILE* stream) {
  uint32_t tag = 0, version = 0;
  // The tag is compared only after a successful read, so a cut-off stream and a wrong tag take the
  // same path.
  if (!read_uint32_checked_stream(stream, &tag) || tag != HF_TEXT_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  if (!read_uint32_checked_stream(stream, &version) || version != 1) {
    REPORT_ERROR(ERR_ERROR, "Unknown version.");
    return nullptr;
  }
  hf_ascii* code = read_hf_ascii(stream);
  if (!code) return nullptr;
  bit_vector* bits = read_bit_vector(stream);
  hf_text* t = bits ? (hf_text*)alloc_zeroed_mem(sizeof(hf_text)) : nullptr;
  // Covers both a failed vector read and a failed allocation. The code is already held by then,
  // and the vector only in the second case.
  if (!t) {
    free_hf_ascii(code);
    if (bits) free_array(bits);
    return nullptr;
  }
  t->code = code;
  t->bits = bits;
  return t;
}

uint32_t get_text_hf_text(hf_text* t, d_string* out, uint32_t pos, uint32_t count) {
  // Widened before the multiplication, since byte_size * 8 passes 32 bits from 2^29 bytes on. The
  // limit counts whole buffer bytes, not bits in use, so count has to end the text before any
  // padding bits.
  uint64_t limit = (uint64_t)t->bits->byte_size * 8;
  // Every code is at least one bit long: no more bytes than bits are left.
  uint64_t room = pos < limit ? limit - pos : 0;
  if (room > count) room = count;
  reset_d_string(out);
  // The extra byte is for the NUL. On failure out has already been reset, so its old text is gone.
  if (!reserve_d_string(out, room + 1)) return 0;
  uint32_t n = 0;
  uint64_t at = pos;
  while (n < room && at < limit) {
    uint32_t length = 0;
    uint32_t byte = decode_bv_hf_ascii(t->code, t->bits, (uint32_t)at, &length);
    // Bits that form no code would never move the position: the text ends there.
    if (length == 0) break;
    out->buf[n++] = (char)byte;
    at += length;
  }
  out->buf[n] = 0;
  out->len = n;
  return n;
}

// Release and writer of Huffman-coded texts.
#include "qbstd/hf_text/hf_text.h"

#include "qbmemd/mem/mem.h"
#include "qbstd/array/ptr_array.h"
#include "qbstd/stream/stream.h"
#include "qbzp/bit_vector/bit_vector.h"
#include "qbzp/code/hf_ascii.h"

// A count of 0 or 1 means the last holder, so the parts are freed before the record that points to
// them. The count is not atomic.
void release_hf_text(hf_text* t) {
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  free_hf_ascii(t->code);
  free_array(t->bits);
  free_mem(t);
}

// A reader must take the parts in this order: type, the number 1, code, bits. Only the result of
// the last write is returned.
int64_t write_hf_text(FILE* stream, const hf_text* t) {
  write_uint32_stream(stream, HF_TEXT_TYPE);
  write_uint32_stream(stream, 1);
  write_decode_hf_ascii(stream, t->code);
  return write_bit_vector(stream, t->bits);
}

// The Huffman-coded kind of stored text.
#include "thesaurus/text_o/text_o.h"

#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "bitcodes/huffman_text/hf_text.h"
#include "base/stream/stream.h"

namespace {

// Wraps a Huffman-coded text in a record of function slots, so callers work through the slots
// alone. read_internal_text_o consumes the kind word, makes a blank record and lets its read slot
// load the body, while the write slot puts out both kind and body.
uint32_t get_text_hf(text_o* t, d_string* out, uint32_t pos, uint32_t count) {
  return get_text_hf_text((hf_text*)t->impl, out, pos, count);
}

void write_hf(text_o* t, FILE* stream) {
  write_uint32_stream(stream, t->kind);
  write_hf_text(stream, (hf_text*)t->impl);
}

int32_t read_hf(text_o* t, FILE* stream) {
  hf_text* h = read_hf_text(stream);
  if (!h) return 0;
  h->refcount++;
  t->impl = h;
  return 1;
}

void free_hf(text_o* t) {
  if (t->refcount > 1) {
    t->refcount--;
    return;
  }
  if (t->impl) release_hf_text((hf_text*)t->impl);
  free_mem(t);
}

// Copied whole into each new record, which therefore starts with count 0 and no text.
const text_o HF_TEXT_OPS = {0, TEXT_O_HF_TEXT, nullptr, get_text_hf, write_hf, read_hf, free_hf};

}  // namespace

text_o* new_hf_text_text_o(void) {
  text_o* t = (text_o*)alloc_mem(sizeof(text_o));
  if (t) *t = HF_TEXT_OPS;
  return t;
}

text_o* read_internal_text_o(FILE* stream) {
  uint32_t kind = read_uint32_stream(stream);
  if (kind != TEXT_O_HF_TEXT) {
    REPORT_ERROR(ERR_ERROR,
                 "Unknown object type: the link between read_fsobject andfso->read might be missing. You should "
                 "probably update thefunction read_fsobject");
    return nullptr;
  }
  text_o* t = new_hf_text_text_o();
  if (!t) return nullptr;
  if (!t->read(t, stream)) {
    // A failed read leaves impl null, so there is only the record to free.
    free_mem(t);
    return nullptr;
  }
  return t;
}

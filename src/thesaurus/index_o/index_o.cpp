// The index_pf kind of word index.
#include "thesaurus/index_o/index_o.h"

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "thesaurus/index_pf/index_pf.h"

namespace {

uint32_t exists_pf(index_o* x, const char* word) { return exists_index_pf(word, (index_pf*)x->impl); }

uint32_t count_pf(index_o* x, const char* word) { return count_positions_index_pf(word, (index_pf*)x->impl); }

uint32_t positions_pf(index_o* x, int_array* out, const char* word) { return positions(out, word, (index_pf*)x->impl); }

// The kind goes first because read_internal_index_o takes it off the stream before it calls the
// read operation, so read_pf starts at the index itself.
void write_pf(index_o* x, FILE* stream) {
  write_uint32_stream(stream, x->kind);
  write_index_pf(stream, (index_pf*)x->impl);
}

int32_t read_pf(index_o* x, FILE* stream) {
  index_pf* p = read_index_pf(stream);
  if (!p) return 0;
  // A fresh index has count 0; this makes the object its one counted holder.
  p->refcount++;
  x->impl = p;
  return 1;
}

void free_pf(index_o* x) {
  if (x->refcount > 1) {
    x->refcount--;
    return;
  }
  // The index has its own count: if others hold it too, this drops that count by one and leaves
  // the index in place.
  free_index_pf((index_pf*)x->impl);
  free_mem(x);
}

// Values stand in index_o's field order. exists and count_positions share a signature, so swapping
// them would still compile.
const index_o INDEX_PF_OPS = {0,        INDEX_O_INDEX_PF, nullptr, exists_pf, count_pf, positions_pf,
                              write_pf, read_pf,          free_pf};

}  // namespace

index_o* new_index_pf_index_o(void) {
  index_o* x = (index_o*)alloc_mem(sizeof(index_o));
  if (x) *x = INDEX_PF_OPS;
  return x;
}

index_o* read_internal_index_o(FILE* stream) {
  uint32_t kind = read_uint32_stream(stream);
  if (kind != INDEX_O_INDEX_PF) {
    REPORT_ERROR(ERR_ERROR,
                 "Unknown object type: the link between read_fsobject andfso->read might be missing. You should "
                 "probably update thefunction read_fsobject");
    return nullptr;
  }
  index_o* x = new_index_pf_index_o();
  if (!x) return nullptr;
  if (!x->read(x, stream)) {
    // After a failed read impl is still null, so just the record is freed.
    free_mem(x);
    return nullptr;
  }
  return x;
}

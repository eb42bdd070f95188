// The serialized alphabet file (<prefix>.salph) made from <prefix>.alph.
#include <string.h>

#include "search/index/load/qix_load.h"
#include "search/index/core/qix_lock.h"
#include "search/index/core/qix_mmap.h"
#include "search/index/alphabet/qix_alph.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

// Makes <prefix>.salph out of <prefix>.alph. The loaded alphabet has its term hash swapped for a
// static table, its serialized size is measured, and the stream writer is handed this function to
// serialize the alphabet into a block of that size.
void fill_image(void* block, void* alph) { serialize_qix_alph(block, (const qix_alph*)alph); }

}  // namespace

uint64_t make_serialized_alph_qix(const char* prefix) {
  if (!prefix) return 0;
  // The 8 extra bytes cover the longer suffix, ".salph", and its terminating zero.
  d_string* path = new_d_string(strlen(prefix) + 8);
  if (!path) return 0;
  set_d_string(path, prefix);
  append_d_string(path, ".alph");
  qix_alph* a = path->buf ? load_qix_alph(path->buf) : nullptr;
  uint64_t size = 0;
  if (a && a->terms) {
    // Once its term table is static the alphabet only serves finds.
    if (static_hash_string* st = new_static_hash_string(a->terms)) {
      free_hash_string(a->terms);
      a->terms = nullptr;
      a->static_terms = st;
      a->serialized = 1;
      // Size stays 0 when loading or building the static table fails, and that skips the writing
      // below.
      size = get_serialized_size_qix_alph(a);
    }
  }
  if (size) {
    set_d_string(path, prefix);
    append_d_string(path, ".salph");
    FILE* f = open_stream(path->buf, "wb");
    bool written = f && write_filled_block_stream(f, size, fill_image, a);
    // A failed close also counts as a failed write.
    if (f && close_file_locked_qix(f) != 0) written = false;
    if (!written) size = 0;
  }
  release_qix_alph(a, 0);
  free_d_string(path);
  return size;
}

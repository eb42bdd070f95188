/*
 * Turns a universal tokenizer file into a byte-text tokenizer file: the tokenizer is loaded,
 * wrapped in memory with a character map, written behind a three-word header and freed again. Both
 * entry points share write_wrapper, which takes over the loaded tokenizer but leaves the map to
 * its caller.
 */
#include "cjk/tokenizer_files/cjk_tokenizer_file.h"

#include <stdio.h>

#include "cjk/chinese_tokenizer/chinese_tkzo.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "encoding/chmap/chmap.h"
#include "base/encoding/encoding.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Writes the file of a wrapper over u and map; releases u (not map).
int32_t write_wrapper(const char* output, u_tokenizer_o* u, chmap* map) {
  chinese_tkzo* r = new_chinese_tkzo(u, map, ENCODING_UTF8);
  tokenizer_o* t = r ? wrap_chinese_tkzo_tokenizer_o(r) : nullptr;
  int32_t result = -1;
  FILE* f = t ? open_stream(output, "wb") : nullptr;
  if (t && !f) REPORT_ERROR(ERR_ERROR, "Can't open tkzo to write");
  if (f) {
    write_uint32_stream(f, 0);
    write_uint32_stream(f, TOKENIZER_FILE_TYPE);
    write_uint32_stream(f, CHINESE_TKZO_KIND);
    write_chinese_tkzo_tokenizer_o(t, f);
    // Buffered bytes may reach the disk only at the close, so 0 is returned only when the close
    // succeeds.
    result = close_file_cookies(f) == 0 ? 0 : -1;
  }
  // The map is not the wrapper's to release.
  if (r) r->map = nullptr;
  // Just the outermost object made so far is released, since each holds the next; freeing u as
  // well would release it twice.
  if (t)
    free_tokenizer_o(t, 0);
  else if (r)
    free_chinese_tkzo(r, 0);
  else if (u->free)
    u->free(u, u->owner);
  return result;
}

}  // namespace

int32_t write_cjk_tokenizer_file(const char* output, const char* tokenizer_path, const char* map_path) {
  chmap* map = load_chmap(map_path);
  if (!map) return -1;
  u_tokenizer_o* u = load_u_tokenizer_o(tokenizer_path);
  int32_t result = u ? write_wrapper(output, u, map) : -1;
  release_chmap(map, 0);
  return result;
}

int32_t write_cjk_tokenizer_file_chmap(const char* output, const char* tokenizer_path, chmap* map) {
  u_tokenizer_o* u = load_u_tokenizer_o(tokenizer_path);
  return u ? write_wrapper(output, u, map) : -1;
}

#include "crawler/stores/store_paths.h"

#include <string.h>

#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/path/path.h"
#include "base/stream/stream.h"

namespace crawl_store {

bool store_path(d_string* out, const char* dir, const char* name) {
  if (!out || !dir || !name) return false;
  set_len_d_string(out, 0);
  if (out->buf) out->buf[0] = 0;
  // A directory given with '\' separators joins with '\' as well; the file
  // layer accepts both.
  join_path(out, *dir ? dir : ".", name);
  const uint64_t n = strlen(name);
  return out->buf && out->len >= n && strcmp(out->buf + out->len - n, name) == 0;
}

bool load_count(FILE* f, uint64_t* count) {
  if (f && read_uint64_checked_stream(f, count)) return true;
  report_error_text(ERR_ERROR, "Incorrect file type");
  return false;
}

}  // namespace crawl_store

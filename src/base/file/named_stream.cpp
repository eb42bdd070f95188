/*
 * Opens a file as a counted record, reads lines from it and closes it; the first close ends the
 * stream, but the record may live on for other holders.
 */
#include "base/file/named_stream.h"

#include "platform/native_path.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/load/load.h"
#include "base/stream/stream.h"

named_stream* open_named_stream(const char* path, const char* mode) {
  FILE* f = fopen_native(path, mode);
  if (!f) return nullptr;
  // Zeroing sets count and owner to 0, so a single close frees the record.
  named_stream* ns = (named_stream*)alloc_zeroed_mem(sizeof(named_stream));
  if (!ns) {
    fclose(f);
    return nullptr;
  }
  ns->is_open = 1;
  ns->path = new_d_string(100);
  ns->mode = new_d_string(10);
  if (ns->path) set_d_string(ns->path, path);
  if (ns->mode) set_d_string(ns->mode, mode);
  ns->stream = f;
  return ns;
}

int32_t read_line_named_stream(d_string* line, named_stream* ns) {
  if (!ns || !ns->is_open || !ns->stream) return 0;
  return read_line_d_string(line, ns->stream);
}

int32_t close_named_stream(named_stream* ns) {
  if (!ns) return 0;
  int32_t r = 0;
  if (ns->is_open && ns->stream) {
    r = close_file_cookies(ns->stream);
    ns->stream = nullptr;
    ns->is_open = 0;
  }
  if (ns->owner == 0) {
    // With a count of 2 the first close leaves 1 and the second frees; 0 and 1 both free at once.
    if (ns->ref_count < 2) {
      free_d_string(ns->path);
      free_d_string(ns->mode);
      free_mem(ns);
    } else {
      ns->ref_count--;
    }
  }
  return r;
}

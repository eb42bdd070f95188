// Joining the lines of a sorted key,value file by key.
#include "containers/external_sort/join_key_lines.h"

#include <stdio.h>
#include <string.h>

#include "platform/native_path.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/stream/stream.h"

int32_t join_key_lines(const char* input, const char* output) {
  FILE* in = input ? fopen_native(input, "rb") : nullptr;
  if (!in) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", input ? input : "");
    return -1;
  }
  FILE* out = output ? fopen_native(output, "wb") : nullptr;
  if (!out) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", output ? output : "");
    close_file_cookies(in);
    return -1;
  }
  d_string* line = new_d_string(256);
  d_string* key = new_d_string(64);
  d_string* joined = new_d_string(256);
  bool open_run = false;
  while (line && key && joined && read_line_d_string(line, in)) {
    const char* comma = strchr(line->buf, ',');
    if (!comma) continue;
    uint64_t key_len = (uint64_t)(comma - line->buf);
    // Lengths are compared first, so "a" and "ab" stay apart and memcmp stays within both keys.
    if (open_run && key->len == key_len && memcmp(key->buf, line->buf, key_len) == 0) {
      // Appending from the comma brings the separator along: "a,1" followed by "a,2" becomes
      // "a,1,2".
      append_d_string(joined, comma);
      continue;
    }
    // A different key ends the run, so only one joined line is held at a time.
    if (open_run) fprintf(out, "%s\n", joined->buf);
    set_n_d_string(key, line->buf, key_len);
    set_n_d_string(joined, line->buf, line->len);
    open_run = true;
  }
  // No later key follows the last run to push it out, so it is written here.
  if (open_run) fprintf(out, "%s\n", joined->buf);
  free_d_string(line);
  free_d_string(key);
  free_d_string(joined);
  close_file_cookies(in);
  // A failure to close the output also gives -1.
  return close_file_cookies(out) == 0 ? 0 : -1;
}

// The sentiment server's session log: time-stamped entries in numbered files,
// rotated by copying when the current file is full.
#include <stdarg.h>
#include <time.h>

#include "sentiment/server/sam_server.h"
#include "base/dstring/d_string.h"
#include "base/file/temp_file.h"
#include "base/load/load.h"
#include "threads/sync/mutex_cond.h"

namespace {

// Opens "<path>.<n>" with mode; null when it cannot be.
FILE* open_numbered(const d_string* path, uint32_t n, const char* mode, d_string* name) {
  set_printf_d_string(name, "%s.%u", path->buf, n);
  return fopen(name->buf, mode);
}

// Copies file N-1-i to N-i for i from 0 to N-1; files that do not open are skipped.
void rotate(sam_log* log) {
  d_string* from = new_d_string(256);
  d_string* to = new_d_string(256);
  if (from && to) {
    for (uint32_t i = 0; i < log->kept_files; i++) {
      uint32_t n = log->kept_files - i;
      set_printf_d_string(from, "%s.%u", log->path->buf, n - 1);
      set_printf_d_string(to, "%s.%u", log->path->buf, n);
      copy_file_whole(from->buf, to->buf);
    }
  }
  free_d_string(from);
  free_d_string(to);
}

// Lines of the file (a last line without its line end counts).
uint32_t count_lines(FILE* f) {
  uint32_t lines = 0;
  int c, last = '\n';
  while ((c = getc(f)) != EOF) {
    if (c == '\n') lines++;
    last = c;
  }
  if (last != '\n') lines++;
  return lines;
}

// Opens file 0 for a new entry: appending to an existing file below max
// entries, else starting it afresh (rotating first when it was full).
void open_current(sam_log* log) {
  d_string* name = new_d_string(256);
  if (!name) return;
  FILE* f = open_numbered(log->path, 0, "rb", name);
  if (!f) {
    log->entries = 0;
    log->file = fopen(name->buf, "wb");
  } else {
    uint32_t lines = count_lines(f);
    fclose(f);
    if (lines < log->max_entries) {
      log->entries = lines;
      log->file = fopen(name->buf, "ab");
    } else {
      rotate(log);
      log->entries = 0;
      log->file = fopen(name->buf, "wb");
    }
  }
  free_d_string(name);
}

}  // namespace

void print_sam_log(sam_server* server, int32_t rotate_when_full, const char* format, ...) {
  if (!server || !server->log.path) return;
  sam_log* log = &server->log;
  lock_mutex_cond(log->lock);
  // An open file at its limit is rotated before the entry, whatever the
  // caller asked: otherwise a long-running server's file 0 grows without end.
  (void)rotate_when_full;
  if (log->file && log->entries >= log->max_entries) {
    fclose(log->file);
    log->file = nullptr;
    rotate(log);
    d_string* name = new_d_string(256);
    if (name) log->file = open_numbered(log->path, 0, "wb", name);
    free_d_string(name);
    log->entries = 0;
  }
  if (!log->file) open_current(log);
  if (!log->file) {
    unlock_mutex_cond(log->lock);
    return;
  }
  char stamp[256] = "";
  time_t now = time(nullptr);
  struct tm t;
  if (localtime_r(&now, &t)) strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &t);
  fprintf(log->file, "[%s] ", stamp);
  va_list args;
  va_start(args, format);
  vfprintf(log->file, format, args);
  va_end(args);
  fflush(log->file);
  log->entries++;
  unlock_mutex_cond(log->lock);
}

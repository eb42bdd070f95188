// Backup and restore of a crawler: the map file, the backup file's ten
// records and the copies of the four store directories.
#include "crawler/backup/backup.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "crawler/config/nvcrawler_config.h"
#include "crawler/content/dup_detector.h"
#include "crawler/run/crawler.h"
#include "crawler/stores/credential_manager.h"
#include "crawler/stores/sitedb.h"
#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"
#include "crawler/writers/writer_registry.h"
#include "http/manager/http_manager.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/file/dirs.h"
#include "base/file/file_info.h"
#include "base/path/path.h"
#include "base/stream/stream.h"
#include "threads/sync/rw_lock.h"

namespace {

const char* const MOD = "NVCRAWLER_BACKUP";
constexpr uint32_t DIR_MODE = 0700;
constexpr mode_t FILE_MODE = 0600;
const char* const BACKUP_NAME = "nvcrawler.backup";

// Nesting bound of a copied tree: a deeper tree is not a crawler's store.
constexpr int32_t MAX_DEPTH = 64;

// A new file (or an old one cut to nothing) readable by the owner only, opened "wb+".
FILE* open_private(const char* path) {
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, FILE_MODE);
  if (fd < 0) return nullptr;
  if (fchmod(fd, FILE_MODE) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "wb+");
  if (!f) close(fd);
  return f;
}

// Copies the used bytes of source to destination (made anew, owner only):
// the holes of a sparse store file, and its blocks that hold only zeros,
// become holes again, so that a copy takes the disk its content needs rather
// than the size its tables reserve. 1, or 0 when a file could not be opened,
// read or written.
int32_t copy_used_file(const char* source, const char* destination) {
  constexpr uint64_t BLOCK = 65536;
  const int in = open(source, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return 0;
  struct stat st;
  const int out = fstat(in, &st) == 0 ? open(destination, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, FILE_MODE) : -1;
  char* block = out >= 0 ? (char*)alloc_mem(BLOCK) : nullptr;
  int32_t ok = block != nullptr && fchmod(out, FILE_MODE) == 0;
  const off_t size = st.st_size;
  for (off_t at = 0; ok && at < size;) {
    // Holes are passed over whole; a file system that cannot tell them gives
    // the whole file as data, which the zero test below thins out.
    off_t data = lseek(in, at, SEEK_DATA);
    if (data < 0) break;  // no data after at: the rest is a hole
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) hole = size;
    for (at = data; ok && at < hole;) {
      const uint64_t want = (uint64_t)(hole - at) < BLOCK ? (uint64_t)(hole - at) : BLOCK;
      const ssize_t n = pread(in, block, want, at);
      if (n <= 0) {
        ok = n == 0 ? 1 : 0;
        at = hole;
        break;
      }
      bool zeros = true;
      for (ssize_t i = 0; i < n && zeros; i++) zeros = block[i] == 0;
      if (!zeros && pwrite(out, block, (size_t)n, at) != n) ok = 0;
      at += n;
    }
  }
  // The size, whatever holes end the file.
  if (ok && ftruncate(out, size) != 0) ok = 0;
  free_mem(block);
  if (out >= 0 && close(out) != 0) ok = 0;
  close(in);
  return ok;
}

int32_t is_real_directory(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int32_t copy_tree(const char* destination, const char* source, int32_t depth) {
  if (depth > MAX_DEPTH || !is_real_directory(source)) return 0;
  if (!is_directory(destination) &&
      (create_dirs_path_status(destination, DIR_MODE, 1) != 0 || !is_directory(destination)))
    return 0;
  d_strings* dirs = new_d_strings(8);
  d_strings* files = dirs ? new_d_strings(8) : nullptr;
  d_string* name = files ? new_d_string(256) : nullptr;
  d_string* from = name ? new_d_string(256) : nullptr;
  d_string* to = from ? new_d_string(256) : nullptr;
  int32_t ok = to && list_dir(source, dirs, files) == 0;
  // list_dir sorts by what the entry points at; lstat decides here, so a link
  // to a directory or a file outside the tree is never followed.
  for (int32_t pass = 0; ok && pass < 2; pass++) {
    d_strings* list = pass == 0 ? files : dirs;
    for (uint32_t i = 0; ok && i < list->count; i++) {
      if (!get_d_strings(name, list, i) || !name->len) continue;
      join_path(from, source, name->buf);
      join_path(to, destination, name->buf);
      struct stat st;
      if (lstat(from->buf, &st) != 0) continue;
      if (S_ISREG(st.st_mode)) {
        if (!copy_used_file(from->buf, to->buf)) ok = 0;
      } else if (S_ISDIR(st.st_mode)) {
        if (!copy_tree(to->buf, from->buf, depth + 1)) ok = 0;
      }
    }
  }
  if (files) free_d_strings(files, 0);
  if (dirs) free_d_strings(dirs, 0);
  free_d_string(name);
  free_d_string(from);
  free_d_string(to);
  return ok;
}

typedef int32_t (*subdir_fn)(nvcrawler*, d_string*, const char*);

// One store: closed, copied one way (backup: reopened after) or the other
// (restore: left closed, the start that follows opens it; a store opened twice
// would make that start fail). false when a restore could not copy the store
// back whole (a backup without that store's copy has nothing to bring back).
bool cycle_store(nvcrawler* c, int32_t which, const char* work, const char* copy, int32_t to_copy, d_string* wdir,
                 d_string* cdir) {
  static const subdir_fn subdirs[4] = {get_url_queue_work_dir_nvcrawler, get_urldb_work_dir_nvcrawler,
                                       get_sitedb_work_dir_nvcrawler, get_dup_detector_work_dir_nvcrawler};
  switch (which) {
    case 0: close_url_queue(c->queue); break;
    case 1: close_urldb(c->urls); break;
    case 2: close_sitedb(c->sites); break;
    default: sync_dup_nvdoc_detector(c->dup_detector); break;
  }
  const int32_t made = subdirs[which](c, wdir, work);
  const int32_t made_copy = subdirs[which](c, cdir, copy);
  bool copied = made && made_copy;
  if (copied) {
    struct stat st;
    if (to_copy) copy_tree(cdir->buf, wdir->buf, 0);
    else if (lstat(cdir->buf, &st) == 0) copied = copy_tree(wdir->buf, cdir->buf, 0) == 1;
  }
  if (!made || !to_copy) return copied;
  switch (which) {
    case 0: open_url_queue(c->queue, wdir->buf, 0); break;
    case 1: open_urldb(c->urls, wdir->buf, 0); break;
    case 2: open_sitedb(c->sites, wdir->buf, 0); break;
    default: open_dup_nvdoc_detector(c->dup_detector, wdir->buf, 0); break;
  }
  return true;
}

void write_map_file(nvcrawler* c, const char* work, d_string* path, d_string* t) {
  get_crawler_name_nvcrawler_config(t, c->config);
  append_d_string(t, ".workspace");
  join_path(path, work, t->buf);
  FILE* f = open_private(path->buf);
  if (!f) {
    log_message_logger(c->log, LOG_FATAL, MOD, "Fail to open map file %s to write", path->buf);
    return;
  }
  fprintf(f, "%s\n", work);
  print_statistics_nvcrawler(c, f);
  if (fclose(f) != 0) log_message_logger(c->log, LOG_FATAL, MOD, "Fail to open map file %s to write", path->buf);
}

// Records 1 to 10; 1 when every byte reached the file.
int32_t write_records(nvcrawler* c, FILE* f) {
  write_nvcrawler_config(c->config, f);
  write_http_manager(c->http, f);
  int32_t ok = !ferror(f);
  ok = write_credential_manager(c->credentials, f) && ok;
  ok = save_writer_registry(c->writers, f) && ok;
  ok = save_count_urldb(c->urls, f) && ok;
  ok = save_count_url_queue(c->queue, f) && ok;
  ok = save_count_sitedb(c->sites, f) && ok;
  write_uint64_stream(f, c->crawled_pages);
  write_uint64_stream(f, c->crawled_bytes);
  write_uint64_stream(f, c->epoch);
  return ok && !ferror(f);
}

// Checks the writer registry's record without making any file: u64 count, then
// per writer a path and a content of the announced size.
bool skim_writer_record(FILE* f) {
  uint64_t count = 0;
  if (!read_uint64_checked_stream(f, &count) || count >= 100000000 || !stream_may_hold(f, count * 16)) return false;
  for (uint64_t i = 0; i < count; i++) {
    d_string* path = read_d_string(f);
    uint64_t size = 0;
    const bool ok = path && *path->buf && read_uint64_checked_stream(f, &size) && stream_may_hold(f, size);
    free_d_string(path);
    if (!ok || fseeko(f, (off_t)size, SEEK_CUR) != 0) return false;
  }
  return true;
}

}  // namespace

int32_t copy_directory(const char* destination, const char* source) {
  if (!destination || !source) return 0;
  return copy_tree(destination, source, 0);
}

int32_t backup_nvcrawler(nvcrawler* c, int32_t force) {
  if (!c) return 0;
  write_lock_rw_lock(c->lock);
  const uint64_t now = (uint64_t)time(nullptr);
  if (!force && now < c->next_backup_time) {
    write_unlock_rw_lock(c->lock);
    return 0;
  }
  if (c->active_fetches > 0) {
    // Only the first pause remembers the state (plus one, 0 meaning none): a
    // second call meanwhile would see the backup's own pause.
    if (!c->state_before_backup) c->state_before_backup = (uint32_t)c->run_state + 1;
    c->run_state = 2;
    write_unlock_rw_lock(c->lock);
    return 0;
  }
  c->next_backup_time = now + get_backup_cycle_nvcrawler_config(c->config);
  d_string* work = new_d_string(256);
  d_string* copy = work ? new_d_string(256) : nullptr;
  d_string* path = copy ? new_d_string(256) : nullptr;
  d_string* t = path ? new_d_string(256) : nullptr;
  d_string* t2 = t ? new_d_string(256) : nullptr;
  int32_t done = 0;
  if (t2 && get_work_dir_nvcrawler_config(work, c->config) && work->len) {
    write_map_file(c, work->buf, path, t);
    join_path(copy, work->buf, "copy");
    if (!is_directory(copy->buf) &&
        (create_dirs_path_status(copy->buf, DIR_MODE, 1) != 0 || !is_directory(copy->buf))) {
      log_message_logger(c->log, LOG_FATAL, MOD, "Fail to make copy directory %s", copy->buf);
    } else {
      chmod(copy->buf, DIR_MODE);
      join_path(path, copy->buf, BACKUP_NAME);
      FILE* f = open_private(path->buf);
      if (!f) {
        log_message_logger(c->log, LOG_FATAL, MOD, "Couldn't open %s", path->buf);
      } else {
        int32_t ok = write_records(c, f);
        if (fclose(f) != 0) ok = 0;
        if (!ok) log_message_logger(c->log, LOG_FATAL, MOD, "Couldn't write %s", path->buf);
        for (int32_t s = 0; s < 4; s++) cycle_store(c, s, work->buf, copy->buf, 1, t, t2);
        log_message_logger(c->log, LOG_INFO, MOD, "Backup the crawler to %s", copy->buf);
        done = ok;
      }
    }
  }
  free_d_string(work);
  free_d_string(copy);
  free_d_string(path);
  free_d_string(t);
  free_d_string(t2);
  // The state held before the backup's own pause comes back: a crawler the
  // host paused stays paused.
  if (c->state_before_backup) c->run_state = (int32_t)c->state_before_backup - 1;
  c->state_before_backup = 0;
  write_unlock_rw_lock(c->lock);
  return done;
}

int32_t restore_nvcrawler(nvcrawler* c, const char* dir) {
  // Parts in use by crawl threads are never swapped out from under them.
  if (!c || is_running_nvcrawler(c)) return 0;
  d_string* cwd = new_d_string(256);
  d_string* work = cwd ? new_d_string(256) : nullptr;
  d_string* path = work ? new_d_string(256) : nullptr;
  d_string* t = path ? new_d_string(256) : nullptr;
  d_string* t2 = t ? new_d_string(256) : nullptr;
  FILE* f = nullptr;
  nvcrawler_config* cfg = nullptr;
  http_manager* http = nullptr;
  credential_manager* creds = nullptr;
  uint64_t counts[6] = {0};
  off_t writers_at = 0;
  int32_t ok = t2 && get_cwd_utf8(cwd) && cwd->len;
  if (ok) {
    if (dir) {
      ok = resolve_path_nvcrawler(work, dir) && work->len;
      if (ok) {
        join_path(t, work->buf, "copy");
        join_path(path, t->buf, BACKUP_NAME);
        ok = is_regular_file(path->buf);
      }
    } else {
      ok = get_work_dir_nvcrawler_config(t, c->config) && t->len && resolve_path_nvcrawler(work, t->buf) && work->len;
    }
  }
  if (ok) {
    join_path(t, work->buf, "copy");
    join_path(path, t->buf, BACKUP_NAME);
    ok = is_real_directory(t->buf) && (f = fopen(path->buf, "rbe")) != nullptr;
  }
  if (ok) {
    // A backup file is a regular file; anything else would be read without bound checks.
    struct stat st;
    ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  }
  // Every record is read into new objects first; the crawler changes only once all ten are read.
  if (ok) ok = (cfg = read_nvcrawler_config(f)) != nullptr;
  if (ok) ok = (http = read_http_manager(f)) != nullptr;
  if (ok) ok = (creds = read_credential_manager(f)) != nullptr;
  if (ok) {
    writers_at = ftello(f);
    ok = writers_at >= 0 && skim_writer_record(f);
  }
  for (int32_t i = 0; ok && i < 6; i++) ok = read_uint64_checked_stream(f, &counts[i]);
  if (!ok && f) report_error_text(ERR_ERROR, "Incorrect file type");
  // The stores come back into W before any part is replaced: a copy that
  // fails (no memory, no room) leaves the crawler's parts as they were.
  if (ok) {
    join_path(t, work->buf, "copy");
    for (int32_t s = 0; s < 4; s++)
      if (!cycle_store(c, s, work->buf, t->buf, 0, path, t2)) ok = 0;
    if (!ok) log_message_logger(c->log, LOG_FATAL, MOD, "Fail to restore the stores from %s", t->buf);
  }
  // The file writers' contents are written only now, after every record was found whole.
  if (ok) ok = fseeko(f, writers_at, SEEK_SET) == 0 && restore_writer_registry(c->writers, f);
  if (ok) {
    nvcrawler_config* old_cfg = c->config;
    c->config = cfg;
    cfg = nullptr;
    // The stores come back into W: the crawl goes on where they are, wherever
    // the backup was taken.
    set_work_dir_nvcrawler_config(c->config, work->buf);
    free_nvcrawler_config(old_cfg);
    free_http_manager(c->http);
    c->http = http;
    http = nullptr;
    free_credential_manager(c->credentials);
    c->credentials = creds;
    creds = nullptr;
    // The stream stands after the writer records again: the stores' counts go
    // through their own loaders (each keeps the larger).
    load_count_urldb(c->urls, f);
    load_count_url_queue(c->queue, f);
    load_count_sitedb(c->sites, f);
    c->crawled_pages = counts[3];
    c->crawled_bytes = counts[4];
    c->epoch = counts[5];
  }
  if (f) fclose(f);
  free_nvcrawler_config(cfg);
  free_http_manager(http);
  free_credential_manager(creds);
  free_d_string(cwd);
  free_d_string(work);
  free_d_string(path);
  free_d_string(t);
  free_d_string(t2);
  return ok ? 1 : 0;
}

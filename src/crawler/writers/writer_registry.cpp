/*
 * Owns the file and socket writers that output goes to and hands out the handles that refer to
 * them. A request first finds or makes the target, keyed by path for files and by host and port
 * for sockets, then finds or makes the handle, so equal outputs share one writer, one mutex and
 * one handle pointer. File contents can also be saved into a stream and recreated from it. The
 * registry lock is taken before a writer's mutex; writes and sends through an existing handle take
 * only the mutex.
 */
#include "crawler/writers/writer_registry.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "search/index/doc_sender/doc_sender.h"
#include "crawler/rules/filter_rule.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"
#include "base/logger/logger.h"
#include "base/path/path.h"
#include "base/stream/stream.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"

namespace {

// Bounds a single fwrite call to 32 MiB: 70 MiB go out as 32, 32 and 6.
constexpr uint64_t WRITE_PIECE = 32ull << 20;
constexpr uint64_t COPY_BLOCK = 1024;
constexpr uint32_t SOCKET_TIMEOUT = 60000000;
const char FILE_MODULE[] = "FILE_WRITER";

// ---- file writers

file_writer* new_file_writer(const char* path, logger* log) {
  file_writer* w = (file_writer*)alloc_zeroed_mem(sizeof(file_writer));
  if (!w) return nullptr;
  w->log = log;
  w->path = new_d_string(256);
  w->lock = w->path ? (void*)new_mutex() : nullptr;
  if (!w->lock) {
    free_d_string(w->path);
    free_mem(w);
    return nullptr;
  }
  set_d_string(w->path, path);
  // Comparing lengths catches a copy that was cut short, which would name a different file.
  if (w->path->len != strlen(path)) {
    free_mutex((pthread_mutex_t*)w->lock);
    free_d_string(w->path);
    free_mem(w);
    return nullptr;
  }
  return w;
}

void free_file_writer(file_writer* w) {
  if (!w) return;
  if (w->file) fclose(w->file);
  free_d_string(w->path);
  free_mutex((pthread_mutex_t*)w->lock);
  free_mem(w);
}

// Opens the file for appending (mutex held); false after the FATAL line.
bool open_append(file_writer* w) {
  if (w->file) return true;
  // Append mode creates a missing file and puts each write at the end of what is there. The stream
  // then stays open for later writes.
  w->file = fopen(w->path->buf, "ab+e");
  if (!w->file) log_message_logger(w->log, LOG_FATAL, FILE_MODULE, "Fail to ab+ open file %s", w->path->buf);
  return w->file != nullptr;
}

// Copies the file's bytes after its size (mutex held); false on a write error.
bool save_file_writer(file_writer* w, FILE* f) {
  // Closing the stream first gets its buffered bytes into the file before the size is taken, and
  // the flag tells whether to open it again at the end.
  const bool was_open = w->file != nullptr;
  if (was_open) {
    fclose(w->file);
    w->file = nullptr;
  }
  bool ok = write_d_string(f, w->path) == w->path->capacity;
  FILE* in = ok ? fopen(w->path->buf, "rbe") : nullptr;
  struct stat st;
  // Only a regular file has a size that says how many bytes to copy. Anything else is recorded
  // like a missing file, with size 0, which is not an error.
  if (in && (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode))) {
    fclose(in);
    in = nullptr;
  }
  if (ok && !in) {
    write_uint64_stream(f, 0);
    ok = !ferror(f);
  }
  if (ok && in) {
    // The size goes out before the content and fixes how much is copied: a size of 2500 takes
    // reads of up to 1024, 1024 and 452 bytes, and bytes added to the file meanwhile are left out.
    const uint64_t size = (uint64_t)st.st_size;
    write_uint64_stream(f, size);
    ok = !ferror(f);
    char block[COPY_BLOCK];
    uint64_t copied = 0;
    while (ok && copied < size) {
      uint64_t want = size - copied < COPY_BLOCK ? size - copied : COPY_BLOCK;
      size_t got = fread(block, 1, want, in);
      if (!got) break;
      ok = fwrite(block, 1, got, f) == got;
      copied += got;
    }
    if (ok && copied != size) {
      log_message_logger(w->log, LOG_FATAL, FILE_MODULE, "Incomplete backup file of file writer: %s", w->path->buf);
      // The record still holds the size it announced, so the records after it stay readable.
      memset(block, 0, sizeof block);
      while (ok && copied < size) {
        uint64_t want = size - copied < COPY_BLOCK ? size - copied : COPY_BLOCK;
        ok = fwrite(block, 1, want, f) == want;
        copied += want;
      }
    }
    fclose(in);
  }
  if (was_open) open_append(w);
  return ok;
}

// Reads one file writer's record and recreates its file; null after
// "Incorrect file type" when the record does not fit the stream.
file_writer* restore_file_writer(FILE* f, logger* log) {
  d_string* path = read_d_string(f);
  uint64_t size = 0;
  // An empty path, or a size larger than the stream can hold, is refused here, before any file is
  // touched.
  if (!path || !read_uint64_checked_stream(f, &size) || !stream_may_hold(f, size) || !*path->buf) {
    free_d_string(path);
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  file_writer* w = new_file_writer(path->buf, log);
  free_d_string(path);
  FILE* out = w ? fopen(w->path->buf, "wb+e") : nullptr;
  char block[COPY_BLOCK];
  uint64_t left = size;
  bool ok = true;
  // The content is read (and skipped when the file cannot be made) so the next record starts right.
  while (left) {
    uint64_t want = left < COPY_BLOCK ? left : COPY_BLOCK;
    if (fread(block, 1, want, f) != want) {
      ok = false;
      break;
    }
    // A failed output does not lose the writer: reading goes on, and with its stream null the file
    // is opened for appending at the next write.
    if (out && fwrite(block, 1, want, out) != want) {
      fclose(out);
      out = nullptr;
    }
    left -= want;
  }
  if (!ok || !w) {
    // A stream of unknown length ended inside the content: the half-made file goes too.
    if (out) {
      // Closing and unlinking come before free_file_writer because the path is freed there. The
      // writer has not been given the stream yet, so it is closed only once.
      fclose(out);
      unlink(w->path->buf);
    }
    free_file_writer(w);
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (out) fflush(out);
  // The writer takes over the stream, which stands at the end of the restored bytes, so later
  // writes continue from there without open_append opening anything.
  w->file = out;
  return w;
}

// ---- socket writers

socket_writer* new_socket_writer(const char* host, uint32_t port, logger* log) {
  socket_writer* w = (socket_writer*)alloc_zeroed_mem(sizeof(socket_writer));
  if (!w) return nullptr;
  w->log = log;
  w->client = new_doc_sender_qix();
  w->token = w->client ? new_d_string(16) : nullptr;
  w->lock = w->token ? (void*)new_mutex() : nullptr;
  if (w->lock) {
    set_host_doc_sender_qix(w->client, host, port);
    set_timeout_doc_sender_qix(w->client, SOCKET_TIMEOUT);
  }
  // The lock test must come first: without a lock the client may be null. The host comparison then
  // catches a copy that was not complete.
  if (!w->lock || strcmp(w->client->host->buf, host) != 0) {
    free_doc_sender_qix(w->client);
    free_d_string(w->token);
    if (w->lock) free_mutex((pthread_mutex_t*)w->lock);
    free_mem(w);
    return nullptr;
  }
  return w;
}

void free_socket_writer(socket_writer* w) {
  if (!w) return;
  free_doc_sender_qix(w->client);
  free_d_string(w->token);
  free_mutex((pthread_mutex_t*)w->lock);
  free_mem(w);
}

// ---- registry helpers (write lock held)

bool append(ptr_array* list, uint64_t* count, void* item) {
  // The count grows only after the item is stored, so on failure the list is unchanged and the
  // caller still owns the item.
  if (!set_ptr_array(list, (uint32_t)*count, item)) return false;
  ++*count;
  return true;
}

// Returns the existing handle when type and target agree, and for callbacks the user data too. The
// rule lists compare handles by pointer, so this sharing is what gathers the rules for one output
// under one entry.
writer_handle* find_or_make_handle(writer_registry* r, uint32_t type, void* target, void* user) {
  for (uint64_t i = 0; i < r->handle_count; i++) {
    writer_handle* h = (writer_handle*)get_ptr_array(r->handles, (uint32_t)i);
    if (h->deliver_type == type && h->target == target && (type != DELIVER_CALLBACK || h->user_data == user)) return h;
  }
  writer_handle* h = (writer_handle*)alloc_zeroed_mem(sizeof(writer_handle));
  if (!h) return nullptr;
  h->target = target;
  h->user_data = type == DELIVER_CALLBACK ? user : nullptr;
  h->deliver_type = type;
  h->log = r->log;
  if (!append(r->handles, &r->handle_count, h)) {
    free_mem(h);
    return nullptr;
  }
  return h;
}

// The absolute form of an output path: "/..." and Windows absolute forms as
// they stand, anything else against the current directory ("./" and "../" resolved).
bool absolute_output_path(d_string* out, const char* attr) {
  if (attr[0] == '/' || is_absolute_windows_path(attr)) {
    set_d_string(out, attr);
    return out->len == strlen(attr);
  }
  d_string* cwd = new_d_string(256);
  if (!cwd) return false;
  reset_d_string(cwd);
  get_cwd_utf8(cwd);
  bool ok = cwd->len > 0;
  if (ok) {
    reset_d_string(out);
    join_path(out, cwd->buf, attr);
    ok = out->len > 0;
  }
  free_d_string(cwd);
  return ok;
}

// Because the path is made absolute first, a relative path and its full form find the same writer,
// and their records go through one stream and one mutex.
file_writer* file_writer_for(writer_registry* r, const char* attr) {
  d_string* path = new_d_string(256);
  if (!path) return nullptr;
  file_writer* w = nullptr;
  if (absolute_output_path(path, attr)) {
    for (uint64_t i = 0; i < r->file_writer_count && !w; i++) {
      file_writer* x = (file_writer*)get_ptr_array(r->file_writers, (uint32_t)i);
      if (x->path->len == path->len && memcmp(x->path->buf, path->buf, path->len) == 0) w = x;
    }
    if (!w) {
      w = new_file_writer(path->buf, r->log);
      if (w && !append(r->file_writers, &r->file_writer_count, w)) {
        free_file_writer(w);
        w = nullptr;
      }
    }
  }
  free_d_string(path);
  return w;
}

// The decimal port of text; false for anything but 1-65535 digits only.
bool parse_port(const char* text, uint32_t* port) {
  if (!text || !*text) return false;
  uint32_t v = 0;
  // Testing the limit after each digit keeps v from overflowing on long input: 65536 reaches 6553,
  // then 65536, and fails. A 0 passes the loop and is refused at the end.
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (uint32_t)(*p - '0');
    if (v > 65535) return false;
  }
  *port = v;
  return v > 0;
}

// An address attribute wins over hostname and port. It is split at the first colon, so idx:8080
// gives host idx and port 8080, and an address without a colon is refused.
socket_writer* socket_writer_for(writer_registry* r, nvcrawler_filter_rule* rule) {
  const char* address = find_attribute_nvcrawler_filter_rule(rule, "address");
  d_string* host = new_d_string(64);
  if (!host) return nullptr;
  uint32_t port = 0;
  bool ok;
  if (address) {
    const char* colon = strchr(address, ':');
    ok = colon && set_n_d_string(host, address, (uint64_t)(colon - address)) && parse_port(colon + 1, &port);
  } else {
    const char* name = find_attribute_nvcrawler_filter_rule(rule, "hostname");
    ok = name && parse_port(find_attribute_nvcrawler_filter_rule(rule, "port"), &port);
    if (ok) {
      set_d_string(host, name);
      ok = host->len == strlen(name);
    }
  }
  socket_writer* w = nullptr;
  for (uint64_t i = 0; ok && i < r->socket_writer_count && !w; i++) {
    socket_writer* x = (socket_writer*)get_ptr_array(r->socket_writers, (uint32_t)i);
    if (x->client->port == port && strcmp(x->client->host->buf, host->buf) == 0) w = x;
  }
  if (ok && !w) {
    w = new_socket_writer(host->buf, port, r->log);
    if (w && !append(r->socket_writers, &r->socket_writer_count, w)) {
      free_socket_writer(w);
      w = nullptr;
    }
  }
  const char* token = find_attribute_nvcrawler_filter_rule(rule, "token");
  // The token is not part of the search key, so rules for the same host and port share the first
  // non-empty token given.
  if (w && token && !w->token->len) set_d_string(w->token, token);
  free_d_string(host);
  return w;
}

// Frees every target and empties the lists (write lock held).
void drop_targets(writer_registry* r) {
  // Handles point at these targets, and the rule lists hold the handles, so those lists must be
  // emptied before this runs.
  for (uint64_t i = 0; i < r->file_writer_count; i++) {
    free_file_writer((file_writer*)get_ptr_array(r->file_writers, (uint32_t)i));
    set_ptr_array(r->file_writers, (uint32_t)i, nullptr);
  }
  for (uint64_t i = 0; i < r->socket_writer_count; i++) {
    free_socket_writer((socket_writer*)get_ptr_array(r->socket_writers, (uint32_t)i));
    set_ptr_array(r->socket_writers, (uint32_t)i, nullptr);
  }
  for (uint64_t i = 0; i < r->handle_count; i++) {
    free_mem(get_ptr_array(r->handles, (uint32_t)i));
    set_ptr_array(r->handles, (uint32_t)i, nullptr);
  }
  r->file_writer_count = r->socket_writer_count = r->handle_count = 0;
}

}  // namespace

writer_registry* new_writer_registry(nvcrawler* crawler) {
  writer_registry* r = (writer_registry*)alloc_zeroed_mem(sizeof(writer_registry));
  if (!r) return nullptr;
  r->crawler = crawler;
  r->file_writers = new_ptr_array(3);
  r->socket_writers = r->file_writers ? new_ptr_array(3) : nullptr;
  r->handles = r->socket_writers ? new_ptr_array(3) : nullptr;
  r->lock = r->handles ? new_rw_lock() : nullptr;
  if (!r->lock) {
    free_array(r->file_writers);
    free_array(r->socket_writers);
    free_array(r->handles);
    free_mem(r);
    return nullptr;
  }
  return r;
}

void free_writer_registry(writer_registry* registry) {
  if (!registry) return;
  drop_targets(registry);
  free_array(registry->file_writers);
  free_array(registry->socket_writers);
  free_array(registry->handles);
  free_rw_lock(registry->lock);
  free_mem(registry);
}

void set_logger_writer_registry(writer_registry* registry, logger* log) {
  write_lock_rw_lock(registry->lock);
  registry->log = log;
  for (uint64_t i = 0; i < registry->file_writer_count; i++) {
    file_writer* w = (file_writer*)get_ptr_array(registry->file_writers, (uint32_t)i);
    // A write in progress reads the log pointer under this mutex, so the change waits for it to
    // finish.
    lock_mutex_cond(w->lock);
    w->log = log;
    unlock_mutex_cond(w->lock);
  }
  for (uint64_t i = 0; i < registry->socket_writer_count; i++) {
    socket_writer* w = (socket_writer*)get_ptr_array(registry->socket_writers, (uint32_t)i);
    lock_mutex_cond(w->lock);
    w->log = log;
    unlock_mutex_cond(w->lock);
  }
  for (uint64_t i = 0; i < registry->handle_count; i++)
    ((writer_handle*)get_ptr_array(registry->handles, (uint32_t)i))->log = log;
  write_unlock_rw_lock(registry->lock);
}

// The write lock covers the whole search and insertion, so two threads asking for the same output
// cannot both create it. A missing or unusable attribute gives null.
writer_handle* get_handle_writer_registry(writer_registry* registry, writer_spec* spec) {
  writer_handle* h = nullptr;
  write_lock_rw_lock(registry->lock);
  switch (spec->deliver_type) {
    case DELIVER_NOOP:
      h = find_or_make_handle(registry, DELIVER_CALLBACK, nullptr, nullptr);
      break;
    case DELIVER_FILE: {
      const char* address = find_attribute_nvcrawler_filter_rule(spec->rule, "address");
      file_writer* w = address && *address ? file_writer_for(registry, address) : nullptr;
      if (w) h = find_or_make_handle(registry, DELIVER_FILE, w, nullptr);
      break;
    }
    case DELIVER_SOCKET: {
      socket_writer* w = socket_writer_for(registry, spec->rule);
      if (w) h = find_or_make_handle(registry, DELIVER_SOCKET, w, nullptr);
      break;
    }
    case DELIVER_MYSELF:
      h = find_or_make_handle(registry, DELIVER_MYSELF, registry->crawler, nullptr);
      break;
    case DELIVER_CALLBACK:
      h = find_or_make_handle(registry, DELIVER_CALLBACK, (void*)spec->callback, spec->user_data);
      break;
    default:
      break;
  }
  write_unlock_rw_lock(registry->lock);
  return h;
}

writer_handle* callback_handle_writer_registry(writer_registry* registry, writer_callback_fn fn, void* user) {
  write_lock_rw_lock(registry->lock);
  writer_handle* h = find_or_make_handle(registry, DELIVER_CALLBACK, (void*)fn, user);
  write_unlock_rw_lock(registry->lock);
  return h;
}

// Writes the file writer count, then for each its path, size and content. Socket writers and
// handles are not stored, so they have to be requested anew after a restore. The read lock is
// enough because the lists stay as they are, while each mutex holds off writes during its copy.
int32_t save_writer_registry(writer_registry* registry, FILE* f) {
  read_lock_rw_lock(registry->lock);
  // The writers put bytes one by one: the stream's error flag tells whether all went.
  write_uint64_stream(f, registry->file_writer_count);
  bool ok = !ferror(f);
  for (uint64_t i = 0; ok && i < registry->file_writer_count; i++) {
    file_writer* w = (file_writer*)get_ptr_array(registry->file_writers, (uint32_t)i);
    lock_mutex_cond(w->lock);
    ok = save_file_writer(w, f);
    unlock_mutex_cond(w->lock);
  }
  read_unlock_rw_lock(registry->lock);
  return ok && !ferror(f) ? 1 : 0;
}

// Existing targets and handles are dropped before the stream is read, so handles obtained earlier
// are invalid afterwards even when this fails. Writers restored before a bad record stay listed.
int32_t restore_writer_registry(writer_registry* registry, FILE* f) {
  write_lock_rw_lock(registry->lock);
  drop_targets(registry);
  // The limit on count is tested before it is multiplied by 16, so the product stays at or below
  // 1599999984 and cannot wrap.
  uint64_t count = 0;
  // Each record takes at least its path's 8-byte header and the 8-byte size.
  bool ok = read_uint64_checked_stream(f, &count) && count < 100000000 && stream_may_hold(f, count * 16);
  if (!ok) report_error_text(ERR_ERROR, "Incorrect file type");
  for (uint64_t i = 0; ok && i < count; i++) {
    file_writer* w = restore_file_writer(f, registry->log);
    ok = w && append(registry->file_writers, &registry->file_writer_count, w);
    if (w && !ok) free_file_writer(w);
  }
  write_unlock_rw_lock(registry->lock);
  return ok ? 1 : 0;
}

uint64_t write_file_writer(file_writer* writer, const void* bytes, uint64_t n) {
  lock_mutex_cond(writer->lock);
  uint64_t done = 0;
  if (open_append(writer)) {
    const char* p = (const char*)bytes;
    while (done < n) {
      uint64_t piece = n - done < WRITE_PIECE ? n - done : WRITE_PIECE;
      size_t put = fwrite(p + done, 1, piece, writer->file);
      done += put;
      if (put != piece) break;
    }
    // A flush error means buffered bytes may be lost although fwrite counted them, so a full count
    // is turned into 0. A short count already tells the caller of the failure.
    if (fflush(writer->file) != 0 && done == n) done = 0;
  }
  unlock_mutex_cond(writer->lock);
  return done;
}

// Documents for one host and port share the writer's client, so the mutex lets one send run at a
// time.
int32_t send_document_socket_writer(socket_writer* writer, const char* url, const char* text) {
  lock_mutex_cond(writer->lock);
  int32_t ok = send_doc_doc_sender_qix(writer->client, url, text);
  unlock_mutex_cond(writer->lock);
  return ok;
}

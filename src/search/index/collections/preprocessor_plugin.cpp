/*
 * Runs both ends of the document conversion protocol over pipes. The host side starts a child
 * program, waits for its ready word, then sends one request at a time and reads the reply before
 * the next; the child side answers in a loop until it reads 0 or its input ends. Both sides share
 * the same number and string helpers, so the two formats cannot drift apart. A failed exchange
 * marks the plugin record as ended, and from then on no pipe is written or read for documents.
 */
#include "search/index/collections/preprocessor_plugin.h"

#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "search/index/core/qix_lock.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/process/process.h"

namespace {

// Shifts the bytes out one by one, so the order is the same on any machine: 258 goes out as 2, 1,
// 0, 0.
bool write_u32(FILE* f, uint32_t v) {
  uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  return fwrite(b, 1, 4, f) == 4;
}

bool read_u32(FILE* f, uint32_t* v) {
  uint8_t b[4];
  if (fread(b, 1, 4, f) != 4) return false;
  *v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  return true;
}

// A null text is sent as an empty one. The length is checked against 32 bits before anything is
// written.
bool write_string(FILE* f, const char* text) {
  size_t n = text ? strlen(text) : 0;
  return n <= 0xffffffffu && write_u32(f, (uint32_t)n) && (n == 0 || fwrite(text, 1, n, f) == n);
}

// Reads a string into out (reset first), growing only as the bytes arrive;
// false when it is cut short or out cannot grow.
bool read_string(FILE* f, d_string* out) {
  uint32_t n;
  reset_d_string(out);
  if (!read_u32(f, &n)) return false;
  char buf[65536];
  while (n) {
    // Takes at most 64 KiB at a time: 300000 bytes arrive as four full pieces and one of 37856. A
    // false length therefore cannot claim a large buffer in advance.
    size_t piece = n > sizeof buf ? sizeof buf : n;
    if (fread(buf, 1, piece, f) != piece) return false;
    uint64_t before = out->len;
    if (!reserve_slack_d_string(out, before + piece + 1)) return false;
    append_bytes_d_string(out, buf, piece);
    n -= (uint32_t)piece;
  }
  return true;
}

// The plugin is gone: reported once, later documents skipped.
uint32_t plugin_ended(preprocessor_plugin* p, d_string* out) {
  // The flag is tested before it is set, which keeps the report to one per plugin.
  if (!p->ended) REPORT_ERROR(ERR_WARNING, "Document preprocessor plugin \"%s\" ended.\n", p->command);
  p->ended = 1;
  // Drops whatever part of a reply had already arrived.
  if (out) reset_d_string(out);
  return 0;
}

// Waits for the child, at most about 5 s; then it is killed and reaped.
void reap(int32_t pid) {
  if (pid <= 0) return;
  for (int i = 0; i < 500; i++) {
    // Nonzero covers both a child just reaped and an error such as no such child; in either case
    // there is nothing left to wait for. 500 rounds of 10 ms make the 5 s.
    if (waitpid(pid, nullptr, WNOHANG) != 0) return;
    struct timespec t = {0, 10000000};
    nanosleep(&t, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

preprocessor_plugin* start_preprocessor_plugin(const char* command) {
  preprocessor_plugin* p = (preprocessor_plugin*)alloc_zeroed_mem(sizeof(preprocessor_plugin));
  if (!p) return nullptr;
  p->command = strdup_mem(command ? command : "");
  FILE* to = nullptr;
  FILE* from = nullptr;
  int32_t pid = p->command ? qbpopen_string(&to, &from, nullptr, command) : 0;
  p->to = to;
  p->from = from;
  p->pid = pid;
  // Without buffering each request reaches the pipe at once, so no flush is needed before waiting
  // for the reply.
  if (to) setvbuf(to, nullptr, _IONBF, 0);
  if (from) setvbuf(from, nullptr, _IONBF, 0);
  if (pid <= 0 || !to || !from || !read_u32(from, &p->handshake)) {
    // Nothing to stop: the ready word never came.
    if (to) fclose(to);
    if (from) fclose(from);
    reap(pid);
    free_mem(p->command);
    free_mem(p);
    return nullptr;
  }
  return p;
}

uint32_t convert_with_preprocessor_plugin(preprocessor_plugin* p, const char* key, const char* text, d_string* out) {
  reset_d_string(out);
  if (p->ended) return 0;
  uint32_t result;
  if (!write_u32(p->to, 1) || !write_string(p->to, key) || !write_string(p->to, text) || !read_u32(p->from, &result))
    return plugin_ended(p, out);
  if (result && !read_string(p->from, out)) return plugin_ended(p, out);
  return result;
}

void close_preprocessor_plugin(preprocessor_plugin* p) {
  if (!p) return;
  if (!p->ended) write_u32(p->to, 0);
  // The lock covers just the closing of the pipes; the wait in reap, which can take seconds, comes
  // after it is released.
  lock_index_mutex_qix();
  fclose(p->to);
  fclose(p->from);
  unlock_index_mutex_qix();
  reap(p->pid);
  free_mem(p->command);
  free_mem(p);
}

int32_t run_preprocessor_plugin(preprocessor_convert_fn convert, void* data) {
  setvbuf(stdin, nullptr, _IONBF, 0);
  setvbuf(stdout, nullptr, _IONBF, 0);
  d_string* key = new_d_string(64);
  d_string* text = new_d_string(4096);
  d_string* out = new_d_string(4096);
  // The ready word goes out only when all three buffers exist; otherwise the loop is skipped and
  // the host meets the end of the output instead.
  if (key && text && out && write_u32(stdout, 1)) {
    uint32_t command;
    while (read_u32(stdin, &command) && command != 0) {
      // No payload is read for an unknown command, so it must consist of its number alone.
      if (command != 1) continue;
      if (!read_string(stdin, key) || !read_string(stdin, text)) break;
      reset_d_string(out);
      uint32_t result = convert ? (uint32_t)convert(key->buf, text->buf, out, data) : 0;
      if (!write_u32(stdout, result)) break;
      if (result && !write_string(stdout, out->buf)) break;
    }
  }
  free_d_string(out);
  free_d_string(text);
  free_d_string(key);
  return 0;
}

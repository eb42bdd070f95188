#include "search/exec/remote/socket_reply.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include "net/line_reader/line_reader.h"
#include "search/query/request/protocol_handler_record.h"
#include "search/index/context/query_context.h"
#include "search/exec/engine/request_execution.h"
#include "search/rank/result_set/result_set.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/runtime/wrappers.h"

namespace {

constexpr uint32_t DEFAULT_WAIT_MS = 30000;

constexpr size_t CHUNK = 65536;

// Lines come from a look at the waiting bytes (one chunk at a time); what the
// lines used is taken off the socket before the next look and at the end, so
// the reader never takes a byte past its reply's last line.
struct reply_reader {
  int32_t sock;
  uint32_t wait_ms;
  int32_t trace;
  FILE* log;
  d_string* line;
  char* chunk;
  size_t at, end;  // used and looked-at bytes of chunk
  uint64_t taken;  // bytes taken off the socket
  bool failed;     // the socket failed: nothing more is read
};

// Takes the used bytes off the socket (they are waiting there: they were seen).
bool take_used(reply_reader& r) {
  size_t left = r.at;
  while (left) {
    ssize_t n = recv(r.sock, r.chunk, left, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    left -= (size_t)n;
    r.taken += (uint64_t)n;
  }
  r.at = r.end = 0;
  return true;
}

// Looks at the bytes waiting after the used ones; false when none come in time.
bool look(reply_reader& r) {
  if (!take_used(r)) return false;
  for (;;) {
    if (!skt_wait_readable(r.sock, r.wait_ms * 1000u)) return false;
    ssize_t n = recv(r.sock, r.chunk, CHUNK, MSG_PEEK);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    r.end = (size_t)n;
    return true;
  }
}

// 1 with the next line (CR removed) in r.line; 0 when none could be read.
bool next_line(reply_reader& r) {
  reset_d_string(r.line);
  if (r.failed) return false;
  for (;;) {
    if (r.at == r.end && !look(r)) {
      r.failed = true;
      return false;
    }
    const char* from = r.chunk + r.at;
    const char* lf = (const char*)memchr(from, '\n', r.end - r.at);
    size_t body = lf ? (size_t)(lf - from) : r.end - r.at;
    if (r.line->len + body > QIX_MAX_LINE || !append_bytes_d_string(r.line, from, body)) {
      r.failed = true;
      return false;
    }
    r.at += body;
    if (lf) {
      r.at++;
      break;
    }
  }
  while (r.line->len && r.line->buf[r.line->len - 1] == '\r') cut_line_qix(r.line, r.line->len - 1);
  skt_trace_line(r.line->buf, r.trace, r.log);
  return true;
}

bool begins(const d_string* line, const char* key) { return strncmp(line->buf, key, strlen(key)) == 0; }

// The decimal after key; false when the line holds none there.
bool number_after(const d_string* line, const char* key, int32_t* out) {
  if (!begins(line, key)) return false;
  const char* at = line->buf + strlen(key);
  char* end = nullptr;
  long v = strtol(at, &end, 10);
  if (end == at) return false;
  *out = (int32_t)v;
  return true;
}

int32_t value_of(const char* text) { return (int32_t)strtol(text, nullptr, 10); }

bool read_statistics(reply_reader& r, qix_search_result* result, int32_t docs) {
  result->global_doc_count = (uint32_t)docs;
  int32_t k = 0;
  if (!next_line(r) || !number_after(r.line, "NB_ORS=", &k) || k < 0) return false;
  for (int32_t i = 0; i < k; i++) {
    int32_t f = 0;
    if (!next_line(r) || !number_after(r.line, "", &f)) return false;
    if (!set_int_array(result->global_docs, (uint32_t)i, f)) return false;
    result->global_or_count = (uint32_t)i + 1;
  }
  return true;
}

bool read_boolean_alerts(reply_reader& r, qix_search_result* result) {
  for (;;) {
    if (!next_line(r)) return false;
    if (strcmp(r.line->buf, "END_ALERT") == 0) return true;
    const char* comma = strchr(r.line->buf, ',');
    // A member's alert without a term is a malformed reply, not a damaged local index.
    if (!comma || !comma[1]) return false;
    uint32_t at = result->term_count;
    if (!set_d_strings(result->term_texts, at, comma + 1) ||
        !set_int_array(result->term_counts, at, value_of(r.line->buf)))
      return false;
    result->term_count = at + 1;
  }
}

// The collected lines, without the line feed of the last, as the info text of document i.
bool store_info(qix_search_result* result, uint32_t i, d_string* collected) {
  if (collected->len && collected->buf[collected->len - 1] == '\n') cut_line_qix(collected, collected->len - 1);
  bool ok = set_d_strings(result->infos, i, collected->buf) != 0;
  reset_d_string(collected);
  return ok;
}

// One document field; false when no document has begun or memory ran out.
bool set_field(qix_search_result* result, bool open, const d_string* line) {
  uint32_t i = result->entry_count;
  const char* v = line->buf + 4;
  if (begins(line, "bln=")) return set_d_strings(result->bool_texts, i, v) != 0;
  if (begins(line, "ccd=")) return set_d_strings(result->concordances, i, v) != 0;
  if (begins(line, "rel=")) return set_float_array(result->scores, i, (float)parse_double_c_string(v, nullptr));
  v = line->buf + 5;
  if (begins(line, "date=")) return set_int_array(result->dates, i, value_of(v)) != nullptr;
  (void)open;
  return set_int_array(result->counts, i, value_of(line->buf + 4)) != nullptr;
}

bool read_search(reply_reader& r, qix_search_result* result, d_string* collected) {
  bool open = false;  // a document has begun and is not yet counted
  for (;;) {
    if (!next_line(r)) return false;
    const d_string* line = r.line;
    int32_t n = 0;
    if (number_after(line, "NB_DOC=", &n)) {
      result->total = (uint32_t)n;
    } else if (number_after(line, "NB_GLOBAL_DOCS=", &n)) {
      return read_statistics(r, result, n);
    } else if (begins(line, "ALERT=BOOLEAN")) {
      if (!read_boolean_alerts(r, result)) return false;
    } else if (begins(line, "url=")) {
      if (open && !store_info(result, result->entry_count++, collected)) return false;
      reset_d_string(collected);
      if (!set_d_strings(result->urls, result->entry_count, line->buf + 4)) return false;
      open = true;
    } else if (open && (begins(line, "bln=") || begins(line, "ccd=") || begins(line, "rel=") ||
                        begins(line, "date=") || begins(line, "cnt="))) {
      if (!set_field(result, open, line)) return false;
    } else if (number_after(line, "ping_version=", &n)) {
      result->ping_version = n;
    } else if (strcmp(line->buf, "OK") == 0) {
      // A document block read is a document, whatever the total says.
      if (open && !store_info(result, result->entry_count++, collected)) return false;
      result->state = 1;
      return true;
    } else {
      append_n_d_string(collected, line->buf, line->len);
      append_d_string(collected, "\n");
    }
  }
}

}  // namespace

int32_t read_reply_qix(qix_search_result* result, int32_t sock, qix_protocol_holder* holder, FILE* log) {
  uint64_t taken = 0;
  return read_reply_counted_qix(result, sock, holder, log, &taken);
}

int32_t read_reply_counted_qix(qix_search_result* result, int32_t sock, qix_protocol_holder* holder, FILE* log,
                               uint64_t* taken) {
  *taken = 0;
  if (!result) return 0;
  reset_qix_search_result(result);
  result->global_or_count = 0;
  char chunk[CHUNK];
  reply_reader r{sock, DEFAULT_WAIT_MS, holder ? (int32_t)holder->logging : 0, log, new_d_string(1024),
                 chunk, 0, 0, 0, false};
  if (holder && holder->timeout_applies && holder->read_timeout) r.wait_ms = holder->read_timeout;
  d_string* collected = new_d_string(1024);
  bool ok = r.line && collected && sock >= 0 && read_search(r, result, collected);
  // The lines read are taken off the socket; what follows them stays there.
  if (!r.failed && sock >= 0 && !take_used(r)) ok = false;
  *taken = r.taken + r.end;
  if (r.line) free_d_string(r.line);
  if (collected) free_d_string(collected);
  if (!ok) result->failed = 1;
  return ok ? 1 : 0;
}

int32_t read_reply_socket_protocol_handler_qix(qix_search_result* result, qix_protocol_handler*, void* connection,
                                               qix_protocol_holder* holder, qix_query_context*, FILE* log) {
  int32_t sock = connection ? *(const int32_t*)connection : -1;
  return read_reply_qix(result, sock, holder, log);
}

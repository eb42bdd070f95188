// The sentiment server's command handlers: one per command of the line
// protocol, each returning 0 (the dispatcher then sends "OK") or -1 ("ERROR").
//
// Every reply goes through one send discipline: logged when logging is on,
// skipped once the session is broken, and a failed send breaks it. Every line
// read is bounded in bytes and in time; a peer that goes silent or away
// mid-exchange breaks the session, and what it had half sent is dropped.
#include <crypt.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "sentiment/options/sam_options.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/sam_hybrid/sam_hybrid.h"
#include "sentiment/sam_o/sam_o.h"
#include "sentiment/server/sam_server.h"
#include "sentiment/server/sam_session.h"
#include "sentiment/xml/sam_xml.h"
#include "net/sockets/skt_wire.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/file/temp_file.h"
#include "base/runtime/clock.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"

namespace {

// Bytes received at once while a model or a document arrives.
constexpr uint64_t PIECE = 65536;

// ---- credentials

// 1 when a and b hold the same bytes; the time taken depends on their lengths only.
int32_t same_secret(const char* a, const char* b) {
  // Walks to the longer of the two lengths, with zero standing in for bytes past the end of the
  // shorter string, and gathers differences in diff instead of leaving the loop at the first
  // mismatch.
  size_t na = strlen(a), nb = strlen(b);
  size_t n = na > nb ? na : nb;
  // Starting from the XOR of the lengths makes strings of different length unequal from the
  // outset: lengths 3 and 5 give 6, and the OR in the loop can't clear those bits again.
  unsigned diff = (unsigned)(na ^ nb);
  for (size_t i = 0; i < n; i++) {
    unsigned ca = i < na ? (unsigned char)a[i] : 0, cb = i < nb ? (unsigned char)b[i] : 0;
    diff |= ca ^ cb;
  }
  return diff == 0;
}

}  // namespace

// Looks up the user's stored entry and compares the password with it: an entry starting with '$'
// is taken as a crypt hash, another one is compared as it stands. Returns 1 on a match and 0
// otherwise; a missing table, an empty user name and a failed allocation all count as a refusal.
int32_t authenticate_sam_server(sam_server* server, const char* user, const char* password) {
  if (!server || !server->users || !user || !password || !*user) return 0;
  d_string* stored = new_d_string(64);
  if (!stored) return 0;
  int32_t ok = 0;
  // A lookup that returns this value leaves ok at 0, so the login is refused.
  if (get_svalue_hash_string(stored, user, server->users) != 100000000u) {
    if (stored->buf[0] == '$') {
      // crypt_r needs its work area zeroed before first use. The struct is large, so it's taken
      // from the heap, not from the stack of a session's thread.
      struct crypt_data* data = (struct crypt_data*)alloc_zeroed_mem(sizeof(struct crypt_data));
      if (data) {
        // The stored hash doubles as the setting: crypt_r reads the method and salt from its front
        // and hashes the password the same way, so equal strings mean equal passwords.
        const char* hashed = crypt_r(password, stored->buf, data);
        // On failure crypt_r may return null or a short token that starts with '*'. Both tests
        // keep such a result from being compared as if it were a hash.
        ok = hashed && hashed[0] == '$' && same_secret(hashed, stored->buf);
        // The work area holds data derived from the password, so it's cleared before the memory
        // goes back to the allocator.
        set_bytes(data, 0, sizeof *data);
        free_mem(data);
      }
    } else {
      ok = same_secret(password, stored->buf);
    }
  }
  // Clears the whole capacity, not just the current length, since a longer value may have stood in
  // the buffer earlier.
  set_bytes(stored->buf, 0, stored->capacity);
  free_d_string(stored);
  return ok;
}

// ---- the send discipline

int32_t send_bytes_sam_server(sam_server_session* s, const char* text, uint64_t n) {
  if (s->server->log.path) print_sam_log(s->server, 0, "Send data to socket %d : %s", s->socket, text);
  if (s->broken) return -1;
  // The socket call takes a signed 32-bit length, so a larger n is treated as a failed send before
  // the cast could turn it into a wrong or negative count.
  if (n > 0x7fffffff || !skt_send_block_with_timeout(s->socket, text, (int32_t)n, s->server->timeout)) {
    s->broken = 1;
    return -1;
  }
  return 0;
}

int32_t send_text_sam_server(sam_server_session* s, const char* text) {
  return send_bytes_sam_server(s, text, strlen(text));
}

// Formats in two steps: the text goes into s->message, then "# " and a newline are put around it
// in s->reply. A call therefore overwrites both buffers, so a caller that keeps a received line in
// s->message must be done with it first, and the format arguments must not point into either
// buffer.
int32_t send_info_sam_server(sam_server_session* s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  set_vprintf_d_string(s->message, format, args);
  va_end(args);
  set_printf_d_string(s->reply, "# %s\n", s->message->buf);
  return send_bytes_sam_server(s, s->reply->buf, s->reply->len);
}

// Returns 1 with a line in into, or 0 after marking the session broken. Since a failure sets the
// flag here, callers just stop; what into holds then must not be used.
int32_t read_line_sam_server(sam_server_session* s, d_string* into, uint64_t cap) {
  if (s->broken) return 0;
  int32_t r = skt_read_line_capped_with_timeout(into, s->socket, s->server->timeout, cap);
  if (r != 1) {
    s->broken = 1;
    return 0;
  }
  return 1;
}

// Parses an unsigned number with optional blanks around it and a trailing CR. Base 0 lets the
// prefix choose the notation: "16", "0x10" and "020" all give 16. Text such as "12abc" is refused,
// and *out is written only on success.
int32_t parse_size_sam_server(const char* text, uint64_t* out) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') p++;
  // strtoull itself accepts "-1" and wraps it to a huge value, so the first character must be a
  // digit.
  if (*p < '0' || *p > '9') return 0;  // no sign, no empty number
  // strtoull sets errno on overflow but doesn't reset it on success; a leftover ERANGE would make
  // a good number look too large.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = strtoull(p, &end, 0);
  if (errno == ERANGE || end == p) return 0;
  while (*end == ' ' || *end == '\t' || *end == '\r') end++;
  if (*end) return 0;
  *out = v;
  return 1;
}

namespace {

// ---- simple handlers

int32_t bye(sam_server_session* s, const char*) {
  s->end_now = 1;
  return 0;
}

int32_t bye_after_next(sam_server_session* s, const char*) {
  s->last_command = 1;
  send_info_sam_server(s, "Next command will be the last in this session.");
  return 0;
}

int32_t ping(sam_server_session* s, const char*) {
  send_info_sam_server(s, "pong");
  return 0;
}

int32_t set_document_name(sam_server_session* s, const char* arg) {
  set_d_string(s->document_name, arg);
  return 0;
}

int32_t set_rule_contribution(sam_server_session* s, const char* arg) {
  set_rule_contribution_sam_options(s->options, (float)parse_double_c_string(arg, nullptr));
  return 0;
}

// No range check is made here. Before a document is scored, analyze replaces a threshold that
// isn't strictly between 0 and 1 with 0.5.
int32_t set_probability_threshold(sam_server_session* s, const char* arg) {
  set_probability_threshold_sam_options(s->options, (float)parse_double_c_string(arg, nullptr));
  return 0;
}

int32_t set_pos_to_neg_ratio(sam_server_session* s, const char* arg) {
  set_pos_to_neg_ratio_sam_options(s->options, (float)parse_double_c_string(arg, nullptr));
  return 0;
}

// The index of the matching name becomes the stored format: 0 for text, 1 for xml, 2 for html,
// compared without regard to case. The two tables must therefore stay in the same order. An
// unknown name doesn't keep the earlier choice but falls back to 0.
int32_t set_document_format(sam_server_session* s, const char* arg) {
  static const char* const names[] = {"text", "xml", "html"};
  static const char* const texts[] = {"Document will be parsed as plain text.", "Document will be parsed as XML.",
                                      "Document will be parsed as HTML."};
  for (int32_t i = 0; i < 3; i++) {
    if (strcasecmp(arg, names[i]) == 0) {
      s->document_format = i;
      send_info_sam_server(s, "%s", texts[i]);
      return 0;
    }
  }
  s->document_format = 0;
  send_info_sam_server(s, "Unrecognized document format \"%s\".", arg);
  send_info_sam_server(s, "(Valid formats include \"text\", \"xml\", and \"html\".)");
  return -1;
}

int32_t reload_projects(sam_server_session* s, const char*) {
  if (s->broken) return -1;
  // The session's error text is passed in as the place for messages, from where get_error can send
  // it. Unlike the single-project reloads further down, this call is made without holding
  // project_lock.
  reload_projects_sam_server(s->server, s->error_text);
  return 0;
}

int32_t get_error(sam_server_session* s, const char*) {
  printf("server session: GET_ERROR\n");
  fflush(stdout);
  if (s->broken) return -1;
  // The closing END_MSG line tells the client where the text ends, since no length is sent. With
  // no error pending, that line is the entire reply.
  append_d_string(s->error_text, "END_MSG\n");
  send_bytes_sam_server(s, s->error_text->buf, s->error_text->len);
  // Emptied after sending, so the next GET_ERROR doesn't repeat messages already delivered.
  reset_d_string(s->error_text);
  return 0;
}

// ---- the project set

// Makes project (which may be null) the session's current one.
void set_current(sam_server_session* s, sam_project* p, int32_t number) {
  // Retaining before releasing matters when p is already the current project: the other way round,
  // its last reference could go before it is taken again. The reference held here keeps the
  // project alive for the session after the server's set drops it.
  retain_sam_project(p);
  release_sam_project(s->current);
  s->current = p;
  s->current_number = number;
}

// Takes the number as clients see it, counted from 1, and stores it counted from 0: "3" selects
// index 2. A refused argument leaves the earlier selection in place, unlike selection by name.
int32_t set_sam_project(sam_server_session* s, const char* arg) {
  sam_server* server = s->server;
  uint64_t n = 0;
  bool number = parse_size_sam_server(arg, &n);
  // Held from the count check until set_current has taken its reference; otherwise a writer could
  // change the set between the range check and the retain.
  read_lock_rw_lock(server->project_lock);
  int32_t rc = 0;
  if (server->project_count == 0) {
    send_info_sam_server(s, "No SAM projects are loaded.");
    rc = -1;
  } else if (!number || n < 1 || n > server->project_count) {
    send_info_sam_server(s, "Argument must be a number between 1 and %d (inclusive).", (int)server->project_count);
    rc = -1;
  } else {
    sam_project* p = get_project_sam_server(server, (uint32_t)(n - 1));
    set_current(s, p, (int32_t)(n - 1));
    send_info_sam_server(s, "Current SAM project is #%d (%s).", (int)n, p->name->buf);
  }
  read_unlock_rw_lock(server->project_lock);
  return rc;
}

// Selects the first project whose name matches exactly, including case, and sends no info line on
// success. An unknown name clears the selection, so a following ANALYZE is refused instead of
// running on the earlier project. When no projects are loaded, the selection is left alone.
int32_t set_sam_project_by_name(sam_server_session* s, const char* arg) {
  sam_server* server = s->server;
  read_lock_rw_lock(server->project_lock);
  int32_t rc = -1;
  if (server->project_count == 0) {
    send_info_sam_server(s, "No SAM projects are loaded.");
  } else {
    // rc doubles as the stop flag: it becomes 0 at the first match and ends the loop.
    for (uint32_t i = 0; i < server->project_count && rc != 0; i++) {
      sam_project* p = get_project_sam_server(server, i);
      if (strcmp(p->name->buf, arg) == 0) {
        set_current(s, p, (int32_t)i);
        rc = 0;
      }
    }
    if (rc != 0) {
      send_info_sam_server(s, "Unknown SAM project name: '%s'.", arg);
      set_current(s, nullptr, 0);
    }
  }
  read_unlock_rw_lock(server->project_lock);
  return rc;
}

int32_t list_sam_projects(sam_server_session* s, const char*) {
  sam_server* server = s->server;
  d_string* out = s->scratch[0];
  read_lock_rw_lock(server->project_lock);
  set_printf_d_string(out, "NB_SAM_PROJECTS: %d\n", (int)server->project_count);
  for (uint32_t i = 0; i < server->project_count; i++)
    append_printf_d_string(out, "%d. %s\n", (int)i + 1, get_project_sam_server(server, i)->name->buf);
  // The stored index counts from 0, while the numbers listed above count from 1, hence the added
  // 1.
  if (server->project_count > 0) append_printf_d_string(out, "CURRENT_SAM_PROJECT: %d\n", s->current_number + 1);
  send_bytes_sam_server(s, out->buf, out->len);
  read_unlock_rw_lock(server->project_lock);
  return 0;
}

// The session's current project when it holds a model; else sends the
// reason and returns null. Caller holds the project lock for reading.
sam_project* current_with_model(sam_server_session* s) {
  if (s->current && s->current->model && has_model_sam_o(s->current->model)) return s->current;
  send_info_sam_server(s, "No SAM project with a model is selected.");
  return nullptr;
}

int32_t list_sam_product_features(sam_server_session* s, const char*) {
  sam_server* server = s->server;
  read_lock_rw_lock(server->project_lock);
  int32_t rc = -1;
  if (sam_project* p = current_with_model(s)) {
    d_string* out = s->scratch[0];
    reset_d_string(out);
    write_product_features_sam(p->model, out);
    rc = 0;
    // Goes straight to the socket instead of through send_bytes_sam_server, so the listing isn't
    // copied to the log. The broken flag therefore has to be tested and set by hand here.
    if (s->broken || !skt_send_block_with_timeout(s->socket, out->buf, (int32_t)out->len, server->timeout)) {
      s->broken = 1;
      rc = -1;
    }
  }
  read_unlock_rw_lock(server->project_lock);
  return rc;
}

// ---- documents

int32_t document_lines(sam_server_session* s, const char* marker) {
  sam_server* server = s->server;
  send_info_sam_server(s, "Reading document to end marker \"%s\":", marker);
  send_text_sam_server(s, "READY\n");
  if (s->broken) return 0;
  reset_d_string(s->document);
  uint64_t total = 0;
  // A line may carry its CR beyond the limit: that is what a CRLF client sends.
  uint64_t cap = (uint64_t)server->max_document_size + 1;
  // The floor keeps a small document limit from also shortening the marker line that may be
  // received.
  if (cap < SAM_SERVER_MAX_LINE) cap = SAM_SERVER_MAX_LINE;
  // This is the same buffer send_info_sam_server formats into, so no info line may be sent while a
  // received line is still needed.
  d_string* line = s->message;
  for (;;) {
    if (!read_line_sam_server(s, line, cap)) {
      // What had arrived is no document: drop it.
      reset_d_string(s->document);
      s->document_length = 0;
      return 0;
    }
    // One trailing CR is removed before the comparison, so "END\r" from a CRLF client still
    // matches the marker "END" and the stored text has plain '\n' endings.
    if (line->len > 0 && line->buf[line->len - 1] == '\r') {
      set_len_d_string(line, line->len - 1);
      line->buf[line->len] = 0;
    }
    if (strcmp(line->buf, marker) == 0) {
      s->document_length = (int64_t)total;
      return 0;
    }
    // The limit is tested before appending, so the last line kept may run past it: with a limit of
    // 10 and 8 bytes held, a 5-character line brings the total to 14, and analyze later cuts the
    // text to 10. Further lines are still read, because the marker must be found for the session
    // to stay in step.
    if (total < server->max_document_size) {
      append_n_d_string(s->document, line->buf, line->len);
      append_char_d_string(s->document, '\n');
      total += line->len + 1;
    }
  }
}

// Receives exactly n bytes after READY, storing up to the maximum document size. An invalid count
// is refused before READY is sent and leaves the session open, whereas a transfer that stops early
// breaks it.
int32_t document_bytes(sam_server_session* s, const char* arg) {
  sam_server* server = s->server;
  uint64_t n = 0;
  // The upper bound lets n fit the signed int printed in the info line below.
  if (!parse_size_sam_server(arg, &n) || n > 0x7fffffffu) {
    send_info_sam_server(s, "Invalid byte count \"%s\".", arg);
    return -1;
  }
  send_info_sam_server(s, "Reading %d bytes of binary document data.", (int)n);
  uint64_t keep = n < server->max_document_size ? n : server->max_document_size;
  // The reserve goes beyond keep because a terminating zero is written at buf[keep] after the
  // transfer.
  if (!reset_reserve_d_string(s->document, keep + 16)) {
    s->broken = 1;  // the bytes are on their way and cannot be kept
    return -1;
  }
  send_text_sam_server(s, "READY\n");
  if (s->broken) return -1;
  // Bytes beyond the maximum size are read and dropped, as ANALYZE would cut them.
  char* drop = (char*)alloc_mem(PIECE);
  uint64_t got = 0;
  // Without the drop buffer the loop is skipped and the case handled like a cut-off transfer, so
  // the session ends instead of reading document bytes as commands.
  bool short_read = drop == nullptr;
  while (!short_read && got < n) {
    uint64_t want = n - got < PIECE ? n - got : PIECE;
    char* into = got < keep ? s->document->buf + got : drop;
    // Stops a piece at the end of the kept part, so that no read writes past the reserve. With n =
    // 150000 and keep = 100000, the full reads are 65536 and 34464 bytes into the document, then
    // 50000 into drop.
    if (got < keep && want > keep - got) want = keep - got;
    int64_t r = skt_read_block_with_timeout(s->socket, into, (int64_t)want, server->timeout);
    if (r <= 0) short_read = true;
    else got += (uint64_t)r;
  }
  free_mem(drop);
  if (short_read) {
    s->broken = 1;
    reset_d_string(s->document);
    s->document_length = 0;
    return -1;
  }
  set_len_d_string(s->document, keep);
  s->document->buf[keep] = 0;
  // Records the announced size, not the kept one, so the statistics show what the client sent; the
  // text itself is keep bytes long.
  s->document_length = (int64_t)n;
  return 0;
}

// ---- analysis

}  // namespace

// Copies text without control bytes below 32, except tab, LF and CR, the ones XML 1.0 allows. out
// is emptied first, so text must not point into it.
void strip_controls_sam_server(d_string* out, const char* text, uint64_t n) {
  reset_reserve_d_string(out, n + 1);
  for (uint64_t i = 0; i < n; i++) {
    // Without the unsigned cast, bytes from 128 up, such as those in UTF-8 letters, would be
    // negative where char is signed and would be dropped as control bytes.
    unsigned char c = (unsigned char)text[i];
    if (c >= 32 || c == '\t' || c == '\n' || c == '\r') append_char_d_string(out, (char)c);
  }
}

namespace {

// Fills the next slot of a ring of SAM_SERVER_STATS entries, overwriting the oldest once it has
// gone round. t0 is the start of analysis, t1 the finished reply and t2 the end of sending. The
// caller must hold project_lock, as analyze does. stats_lock is thus taken inside project_lock;
// taking them in the opposite order elsewhere could deadlock.
void record_stats(sam_server_session* s, double t0, double t1, double t2) {
  sam_server* server = s->server;
  const char* project = s->current ? s->current->name->buf : "INVALID PROJECT";
  lock_mutex_cond(server->stats_lock);
  sam_stat_entry* e = &server->stats[server->next_stat];
  // The strings are made on a slot's first use and kept for later rounds. If an allocation fails,
  // the numbers are still recorded and the name is left out.
  if (!e->project_name) e->project_name = new_d_string(32);
  if (!e->document_name) e->document_name = new_d_string(32);
  e->in_use = 1;
  e->document_length = (uint64_t)s->document_length;
  if (e->project_name) set_d_string(e->project_name, project);
  if (e->document_name) {
    if (s->document_name->len) set_d_string(e->document_name, s->document_name->buf);
    else reset_d_string(e->document_name);
  }
  e->session_value = s->session_value;
  e->analysis_time = t1 - t0;
  // Overhead is the time around the analysis: with request_start 10.0, t0 10.2, t1 11.0 and t2
  // 11.1, analysis takes 0.8 seconds and overhead is 0.2 + 0.1 = 0.3.
  e->overhead_time = (t0 - s->request_start) + (t2 - t1);
  s->last_reply = t2;
  server->next_stat = (server->next_stat + 1) % SAM_SERVER_STATS;
  if (server->log.path)
    print_sam_log(server, 0,
                  "Analyze sentiment : doc name %s, doc len %d, project name %s, analysis time:%.3f, send time:%.3f\n",
                  s->document_name->buf, (int)s->document_length, project, t1 - t0, t2 - t1);
  unlock_mutex_cond(server->stats_lock);
}

// Scores the stored document with the session's project and sends a RET_LEN line followed by that
// many bytes of XML. The read lock is held through analysis and sending, so update_project and
// create_upload_project wait for it before they swap models or add projects.
int32_t analyze(sam_server_session* s, const char*) {
  sam_server* server = s->server;
  // The count is read under the lock: a rebuild empties the set for a while.
  read_lock_rw_lock(server->project_lock);
  uint32_t count = server->project_count;
  read_unlock_rw_lock(server->project_lock);
  if (count == 0) {
    send_info_sam_server(s, "No SAM projects are currently loaded.");
    append_d_string(s->error_text, "[ANALYZE]No SAM projects are loaded.\n");
    // A zero length still gives a client waiting for the RET_LEN line its answer. The 11 counts
    // the characters of the literal, newline included.
    if (!skt_send_block_with_timeout(s->socket, "RET_LEN: 0\n", 11, server->timeout)) s->broken = 1;
    return -1;
  }
  if (s->broken) return -1;
  read_lock_rw_lock(server->project_lock);
  double t0 = get_time_seconds();
  sam_project* p = current_with_model(s);
  if (!p) {
    read_unlock_rw_lock(server->project_lock);
    return -1;
  }
  // Cuts what document_lines may have stored past the limit with its last line. Text from
  // document_bytes is already within it, even if its recorded length is larger.
  if (s->document_length > (int64_t)server->max_document_size && s->document->len > server->max_document_size) {
    set_len_d_string(s->document, server->max_document_size);
    s->document->buf[server->max_document_size] = 0;
  }
  int32_t rc = -1;
  sam_result* result = new_sam_result();
  d_string* xml = s->scratch[0];
  d_string* clean = s->scratch[1];
  d_string* reply = s->scratch[2];
  if (result) {
    // The session's work state serves every document it sends.
    if (!s->settings) s->settings = new_sam_settings();
    if (!s->workspace) s->workspace = new_sam_workspace();
    float t = get_probability_threshold_sam_options(s->options);
    // Written as a negated range test so that NaN, which fails both comparisons, is replaced as
    // well.
    if (!(t > 0 && t < 1)) set_probability_threshold_sam_options(s->options, 0.5f);
    analyze_with_work_sam(p->model, result, nullptr, s->document->buf, s->options, s->settings, s->workspace, nullptr,
                          nullptr);
    reset_d_string(xml);
    write_xml_sam_result(xml, result, s->document->buf, nullptr);
    strip_controls_sam_server(clean, xml->buf, xml->len);
    // The length is taken after stripping, so it matches the bytes that follow: 1200 bytes of XML
    // with 2 dropped control bytes are announced as 1198.
    set_printf_d_string(reply, "RET_LEN: %lu\n", (unsigned long)clean->len);
    append_n_d_string(reply, clean->buf, clean->len);
    double t1 = get_time_seconds();
    rc = 0;
    // Header and body go out as one block, and their joint length must fit the signed 32-bit size
    // of the send call.
    if (reply->len > 0x7fffffff ||
        !skt_send_block_with_timeout(s->socket, reply->buf, (int32_t)reply->len, server->timeout)) {
      s->broken = 1;
      rc = -1;
    }
    double t2 = get_time_seconds();
    // Runs after a failed send too, so the time lost on it shows up in the statistics.
    record_stats(s, t0, t1, t2);
    send_info_sam_server(s, "Compute sentiment of document in %.5f seconds.", t1 - t0);
    free_sam_result(result);
  }
  read_unlock_rw_lock(server->project_lock);
  // Atomic because sessions on other threads can reach this line at the same moment, with no lock
  // held here.
  __atomic_add_fetch(&server->analyses_served, 1, __ATOMIC_RELAXED);
  return rc;
}

// ---- uploads

// Receives the model: "OK", the size line, the bytes, "READY". The bytes go
// to a new temporary file beside destination (temp_path), or are read and
// dropped without one. 0 when every byte arrived; else -1 with no file left.
int32_t receive_model(sam_server_session* s, const char* destination, d_string* temp_path) {
  sam_server* server = s->server;
  reset_d_string(temp_path);
  send_text_sam_server(s, "OK\n");
  d_string* line = s->message;
  if (!read_line_sam_server(s, line, SAM_SERVER_MAX_LINE)) return -1;
  uint64_t n = 0;
  if (!parse_size_sam_server(line->buf, &n) || n > SAM_SERVER_MAX_MODEL) {
    // Where the peer's bytes end cannot be known: the session ends here.
    set_d_string(s->error_text, "Data error: size of binary does not match expected size.\n");
    // Sent before broken is set, because the send discipline would skip the message afterwards.
    send_info_sam_server(s, "(ERROR):RECIEVE DATA ERROR");
    s->broken = 1;
    return -1;
  }
  if (server->verbose) printf("Begin to receive data.");
  // Being beside the destination puts the file on the same file system, which a later rename
  // needs. A null destination is no failure: the bytes are then read and thrown away, so the peer
  // can finish its side of the exchange.
  FILE* f = destination ? create_temp_file_beside(destination, temp_path) : nullptr;
  char* buf = (char*)alloc_mem(PIECE);
  // A file that couldn't be created marks failure but doesn't stop the loop; the announced bytes
  // must still be consumed, or they would be read as the next commands.
  bool failed = buf == nullptr || (destination && !f);
  uint64_t got = 0;
  bool short_read = false;
  while (buf && got < n) {
    uint64_t want = n - got < PIECE ? n - got : PIECE;
    int64_t r = skt_read_block_with_timeout(s->socket, buf, (int64_t)want, server->timeout);
    if (r <= 0) {
      short_read = true;
      break;
    }
    // A failed write is remembered while reading goes on, for the same reason.
    if (f && fwrite(buf, 1, (size_t)r, f) != (size_t)r) failed = true;
    got += (uint64_t)r;
  }
  free_mem(buf);
  if (short_read || !buf) {
    set_d_string(s->error_text, "Data error: size of binary does not match expected size.\n");
    send_info_sam_server(s, "(ERROR):RECIEVE DATA ERROR");
    s->broken = short_read ? 1 : s->broken;
    failed = true;
  } else if (server->verbose) {
    printf("Finish receiving data\n");
  }
  // READY tells the peer that its bytes were taken in, not that they were stored; a write failure
  // is reported through the return value.
  send_text_sam_server(s, "READY\n");
  if (f) {
    // Buffered output may reach the disk only at flush or close, so an error such as a full disk
    // can first appear here.
    if (fflush(f) != 0 || ferror(f)) failed = true;
    if (close_file_cookies(f) != 0) failed = true;
  }
  // broken is tested again because sending READY may have failed. On success the file stays, and
  // the caller must rename or remove it.
  if (failed || s->broken) {
    if (f) remove_file(temp_path->buf);
    reset_d_string(temp_path);
    return -1;
  }
  return 0;
}

// Reads the name, user and password lines; 0, or -1 with the session broken.
int32_t read_credentials(sam_server_session* s, d_string* name, d_string* user, d_string* password) {
  if (!read_line_sam_server(s, name, SAM_SERVER_MAX_LINE)) return -1;
  if (!read_line_sam_server(s, user, SAM_SERVER_MAX_LINE)) return -1;
  if (!read_line_sam_server(s, password, SAM_SERVER_MAX_LINE)) return -1;
  return 0;
}

// Logs the user in, or sends the refusal; 1 when logged in.
int32_t login(sam_server_session* s, const char* user, const char* password) {
  if (authenticate_sam_server(s->server, user, password)) {
    if (s->server->verbose) printf("Authenticating user: %s ... done. \n", user);
    send_info_sam_server(s, "AUTHENTICATION OK");
    return 1;
  }
  if (s->server->verbose) printf("Login failed for user %s!\n", user);
  set_d_string(s->error_text, "Invalid username or password.\n");
  send_info_sam_server(s, "AUTHENTICATION FAILED");
  return 0;
}

// Index of the project named name, or -1. Caller holds the project lock.
int32_t find_project(sam_server* server, const char* name) {
  for (uint32_t i = 0; i < server->project_count; i++)
    if (strcmp(get_project_sam_server(server, i)->name->buf, name) == 0) return (int32_t)i;
  return -1;
}

// Clears a secret before its buffer is reused or freed.
void wipe(d_string* s) {
  // Covers the whole capacity, since the tail of a longer earlier line could lie beyond the
  // current length.
  set_bytes(s->buf, 0, s->capacity);
  set_len_d_string(s, 0);
}

// Replaces the model file of an existing project in stages: name, credentials, upload, a trial
// load, then the swap under the write lock. Until the rename, the project's own file is untouched,
// so a failed login, transfer or load leaves the running model as it was.
int32_t update_project(sam_server_session* s, const char*) {
  sam_server* server = s->server;
  if (s->broken) return -1;
  d_string* name = s->scratch[0];
  d_string* user = s->scratch[1];
  d_string* password = s->scratch[2];
  if (!read_line_sam_server(s, name, SAM_SERVER_MAX_LINE)) return -1;
  d_string* path = new_d_string(256);
  d_string* temp = new_d_string(256);
  int32_t rc = -1;
  // The block below limits the scope of its initialised locals, because C++ rejects a goto that
  // jumps past an initialisation into the same scope.
  if (!path || !temp) goto done;
  {
    read_lock_rw_lock(server->project_lock);
    int32_t i = find_project(server, name->buf);
    // The path is copied so that the lock can be released before waiting on the peer; a slow
    // upload then doesn't hold up writers.
    if (i >= 0) set_d_string(path, get_project_sam_server(server, (uint32_t)i)->path->buf);
    read_unlock_rw_lock(server->project_lock);
    if (i >= 0) {
      if (server->verbose) printf("Finding project %s in sam projects and project file %s\n", name->buf, path->buf);
      send_info_sam_server(s, "OK: PROJECT EXISTS");
    } else {
      if (server->verbose) printf("Project %s does not exist.\n", name->buf);
      send_info_sam_server(s, " NOT FOUND PROJECT");
      set_printf_d_string(s->error_text, "Project %s does not exist.\n", name->buf);
    }
    // No model is received without both credential lines.
    if (!read_line_sam_server(s, user, SAM_SERVER_MAX_LINE) ||
        !read_line_sam_server(s, password, SAM_SERVER_MAX_LINE))
      goto done;
    // Login comes first in the test, so the peer receives an authentication answer even when the
    // project wasn't found.
    if (!login(s, user->buf, password->buf) || i < 0) goto done;
    if (receive_model(s, path->buf, temp) != 0) goto done;
    // The upload replaces the model only when it loads.
    sam_o* check = new_hybrid_sam_o();
    bool loads = check && load_sam(check, temp->buf) == 0;
    if (check) release_sam_o(check, 0);
    if (!loads) {
      remove_file(temp->buf);
      set_printf_d_string(s->error_text, "Cannot load the SAM project file \"%s\".\n", name->buf);
      goto done;
    }
    write_lock_rw_lock(server->project_lock);
    // Searched again because the set may have changed during the upload: the earlier index could
    // now belong to another project or to none.
    i = find_project(server, name->buf);
    if (i < 0 || rename_file(temp->buf, get_project_sam_server(server, (uint32_t)i)->path->buf) != 0) {
      if (i >= 0) printf("open file error:%d\n", errno);
      else set_printf_d_string(s->error_text, "Project %s does not exist.\n", name->buf);
      remove_file(temp->buf);
      write_unlock_rw_lock(server->project_lock);
      goto done;
    }
    if (server->verbose) printf("Updated file %s. \n", path->buf);
    d_string* error = new_d_string(64);
    if (error) reload_project_sam_server(server, (uint32_t)i, nullptr, error, path);
    free_d_string(error);
    write_unlock_rw_lock(server->project_lock);
    send_info_sam_server(s, "UPDATE PROJECT SUCCESS");
    rc = 0;
  }
done:
  // The jumps to done arrive here with the password possibly read, so it's wiped on success and
  // failure alike. The frees below rely on free_d_string accepting null, as one of the allocations
  // may have failed.
  wipe(password);
  free_d_string(path);
  free_d_string(temp);
  return rc;
}

// Adds a project from an uploaded model. After login, the name check and the permission check it
// receives the model, then under one write lock puts the model file in place, writes the
// descriptor and adds the project to the set. A failure in writing the descriptor or adding the
// project removes the files already put in place.
int32_t create_upload_project(sam_server_session* s, const char*) {
  sam_server* server = s->server;
  if (s->broken) return -1;
  d_string* name = s->scratch[0];
  d_string* user = s->scratch[1];
  d_string* password = s->scratch[2];
  if (read_credentials(s, name, user, password) != 0) {
    wipe(password);
    return -1;
  }
  int32_t logged_in = login(s, user->buf, password->buf);
  // Wiped as soon as login is done, so that the exits below need not do it.
  wipe(password);
  if (!logged_in) return -1;
  // Must come before the paths are built, because the name becomes part of two file names.
  if (!valid_project_name_sam_server(name->buf)) {
    set_d_string(s->error_text, "Invalid project name.\n");
    send_info_sam_server(s, "Invalid project name.");
    return -1;
  }
  // Without a creators table nobody may create projects.
  uint32_t permission = server->creators ? find_hash_string(user->buf, server->creators) : 0;
  if (permission == 0) {
    if (server->verbose) printf("User %s does not have permission to create projects.\n", user->buf);
    send_info_sam_server(s, "NO CREATE PERMISSIONS");
    set_printf_d_string(s->error_text,
                        "Project %s does not exist, and user %s does not have permission to create projects.\n",
                        name->buf, user->buf);
    return -1;
  }
  // An early test that spares the peer a useless upload. It isn't binding, since the lock is
  // released again; the one under the write lock below decides.
  read_lock_rw_lock(server->project_lock);
  bool exists = find_project(server, name->buf) >= 0;
  read_unlock_rw_lock(server->project_lock);
  if (exists) {
    set_printf_d_string(s->error_text, "Project %s already exists.\n", name->buf);
    send_info_sam_server(s, "Project %s already exists.", name->buf);
    return -1;
  }
  send_info_sam_server(s, "CREATING PROJECT");
  d_string* model_path = new_d_string(256);
  d_string* desc_path = new_d_string(256);
  d_string* temp = new_d_string(256);
  d_string* desc_temp = new_d_string(256);
  int32_t rc = -1;
  // If either directory is unset, receive_model gets no destination and drops the bytes. The
  // configuration error is sent after the transfer, when the peer has finished sending.
  bool configured = server->descriptor_dir && server->create_dir;
  if (!model_path || !desc_path || !temp || !desc_temp) goto done;
  if (configured) {
    set_printf_d_string(model_path, "%s%c%s.sam", server->create_dir->buf, '/', name->buf);
    set_printf_d_string(desc_path, "%s%c%s.desc", server->descriptor_dir->buf, '/', name->buf);
  }
  if (receive_model(s, configured ? model_path->buf : nullptr, temp) != 0) goto done;
  if (!server->descriptor_dir) {
    set_d_string(s->error_text, "Create project error: descriptor_dir directive not specified in configuration file.\n");
    if (server->verbose) printf("%s", s->error_text->buf);
    send_info_sam_server(s, "(ERROR): NO DESCRIPTOR DIR");
    goto done;
  }
  if (!server->create_dir) {
    set_d_string(s->error_text, "Create project error: create_dir directive not specified in configuration file.\n");
    if (server->verbose) printf("%s", s->error_text->buf);
    send_info_sam_server(s, "(ERROR): NO CREATE DIR");
    goto done;
  }
  // Held from the second name test until the project is in the array, so two sessions uploading
  // the same name can't both add it.
  write_lock_rw_lock(server->project_lock);
  if (find_project(server, name->buf) >= 0) {
    // Another session created it meanwhile.
    remove_file(temp->buf);
    set_printf_d_string(s->error_text, "Project %s already exists.\n", name->buf);
    write_unlock_rw_lock(server->project_lock);
    goto done;
  }
  if (rename_file(temp->buf, model_path->buf) != 0) {
    remove_file(temp->buf);
    set_printf_d_string(s->error_text, "Create project error: unable to write binary file %s.\n", model_path->buf);
    if (server->verbose) printf("%s", s->error_text->buf);
    write_unlock_rw_lock(server->project_lock);
    send_info_sam_server(s, "(ERROR): BINARY WRITE");
    goto done;
  }
  if (server->verbose) printf("Created file %s. \n", model_path->buf);
  {
    FILE* f = create_temp_file_beside(desc_path->buf, desc_temp);
    bool written = false;
    if (f) {
      fprintf(f, "path=%s\n", model_path->buf);
      fprintf(f, "name=%s\n", name->buf);
      // The descriptor is written to a temporary file and moved to its final name at the end; a
      // failed create leaves written false and takes the same error path.
      written = finish_temp_file_beside(f, desc_temp->buf, desc_path->buf, 1) == 1;
    }
    if (!written) {
      // Removes the model again, so that no model file stays behind without a descriptor naming
      // it.
      remove_file(model_path->buf);
      set_printf_d_string(s->error_text, "Create project error: unable to write descriptor file %s.\n", desc_path->buf);
      if (server->verbose) printf("%s", s->error_text->buf);
      write_unlock_rw_lock(server->project_lock);
      send_info_sam_server(s, "(ERROR): DESC WRITE");
      goto done;
    }
    if (server->verbose) printf("Created descriptor file %s\n", desc_path->buf);
  }
  {
    sam_project* p = new_sam_project();
    // The new entry goes one past the last; project_count is raised only after its names are
    // filled in. Once stored, the project belongs to the array, so it's released here only when
    // adding failed.
    bool added = p && set_ptr_array(server->projects, server->project_count, p);
    if (added) {
      set_d_string(p->name, name->buf);
      set_d_string(p->path, model_path->buf);
      const char* slash = strrchr(model_path->buf, '/');
      // Keeps what follows the last slash: "models/shoes.sam" gives "shoes.sam".
      set_d_string(p->file_name, slash ? slash + 1 : model_path->buf);
      server->project_count++;
      if (!server->project_names) server->project_names = new_hash_string(32, 0);
      if (server->project_names) set_hash_string(server->project_names, name->buf, 1);
      d_string* error = new_d_string(64);
      // The count has already been raised, so count - 1 is the new project. temp can be passed
      // along because the file it named has been renamed and its text is no longer needed.
      if (error) reload_project_sam_server(server, server->project_count - 1, nullptr, error, temp);
      free_d_string(error);
    } else {
      release_sam_project(p);
      remove_file(model_path->buf);
      remove_file(desc_path->buf);
    }
    write_unlock_rw_lock(server->project_lock);
    if (!added) goto done;
  }
  send_info_sam_server(s, "CREATE PROJECT SUCCESS");
  rc = 0;
done:
  free_d_string(model_path);
  free_d_string(desc_path);
  free_d_string(temp);
  free_d_string(desc_temp);
  return rc;
}

}  // namespace

// The number is 1 for the commands whose handler uses its argument and 0 for those that ignore it.
// The row of nulls marks the end of the table, so new commands go above it.
const sam_server_command sam_server_commands[] = {
    {"BYE", 0, bye},
    {"BYE_AFTER_NEXT", 0, bye_after_next},
    {"ANALYZE", 0, analyze},
    {"DOCUMENT<<", 1, document_lines},
    {"DOCUMENT$", 1, document_bytes},
    {"GET_ERROR", 0, get_error},
    {"PING", 0, ping},
    {"SET_SAM_PROJECT", 1, set_sam_project},
    {"SET_SAM_PROJECT_BY_NAME", 1, set_sam_project_by_name},
    {"SET_DOCUMENT_NAME", 1, set_document_name},
    {"SET_RULE_CONTRIBUTION", 1, set_rule_contribution},
    {"SET_PROBABILITY_THRESHOLD", 1, set_probability_threshold},
    {"SET_POS_TO_NEG_RATIO", 1, set_pos_to_neg_ratio},
    {"LIST_SAM_PROJECTS", 0, list_sam_projects},
    {"LIST_SAM_PRODUCT_FEATURES", 0, list_sam_product_features},
    {"RELOAD_PROJECTS", 0, reload_projects},
    {"UPDATE_PROJECT", 0, update_project},
    {"SET_DOCUMENT_FORMAT", 1, set_document_format},
    {"CREATE_UPLOAD_PROJECT", 0, create_upload_project},
    {nullptr, 0, nullptr},
};

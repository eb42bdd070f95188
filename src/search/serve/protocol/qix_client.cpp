/*
 * Builds search requests as one line of text, sends them to one of several servers or to a local
 * search, and sorts the reply lines into documents, alerts, counts or term information. Setters
 * store finished clauses in a request and mark it invalid when a value could break out of its
 * clause; search_qix_client checks the mark, joins the clauses and has exchange pick a server and
 * read the reply. Reading goes through a line source, so memory and socket text share one parser.
 * Host names, ports, connections and readers share one index, and the client's single line source
 * allows one exchange at a time.
 */
#include "search/serve/protocol/qix_client.h"
#include "search/serve/protocol/qix_client_local.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

#include "search/index/core/field_terms.h"
#include "search/index/core/qix.h"
#include "search/index/context/query_context.h"
#include "platform/socket_posix.h"
#include "memory/mem/mem.h"
#include "net/conn/sc_server_conn.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

namespace {

// Serves two purposes: the value append_d_strings gives when it could not append, and the mark of
// a concordance option that is not set, whose clause write_request_qix_client leaves out.
constexpr int32_t ABSENT = 100000000;
// 64 MiB, that is 67108864 bytes. It bounds what a peer that sends no line feed can make the
// client hold in memory.
constexpr uint64_t MAX_LINE = 64ull << 20;
// The default dialect for requests. init_request_fields copies it, so a change reaches requests
// created or reset afterwards and leaves those already being built as they are.
uint32_t g_brace_dialect = 1;

int32_t starts(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// ---- line sources

// Appends a byte of a reply line; CR and NUL are not text and are dropped. 0 when no memory.
int32_t put_text_byte(d_string* line, char c) {
  // A dropped byte counts as success. With no NUL in a line, its length and its C string length
  // agree, which the strcmp and prefix tests on lines rely on.
  if (c == '\r' || c == 0) return 1;
  uint64_t len = line->len;
  // The length after the append is the test for success: it must have grown by exactly one.
  return append_char_d_string(line, c) == len + 1;
}

// Appends n bytes and a line feed; 0 when no memory.
int32_t put_line(d_string* s, const char* text, uint64_t n) {
  uint64_t len = s->len;
  append_n_d_string(s, text, n);
  append_char_d_string(s, '\n');
  // One comparison covers both appends: from length 10 with n = 3 the result must be 14, and a
  // failure of either append gives another number.
  return s->len == len + n + 1;
}

// Copies the text from pos up to the next line feed and moves pos behind it. A last line without a
// line feed is still a line here, unlike in next_socket: "a\nb" gives "a", then "b", then 0.
int32_t next_memory(qix_line_source* src, d_string* line) {
  reset_d_string(line);
  if (src->pos >= src->length) return 0;
  const char* start = src->text + src->pos;
  uint64_t avail = src->length - src->pos;
  const char* lf = (const char*)memchr(start, '\n', avail);
  uint64_t n = lf ? (uint64_t)(lf - start) : avail;
  src->pos += lf ? n + 1 : n;
  if (n > MAX_LINE) return 0;
  for (uint64_t i = 0; i < n; i++)
    if (!put_text_byte(line, start[i])) return 0;
  return 1;
}

// One LF-ended line, CR dropped; a line cut by the end, the time-out or the
// length cap is not a line: the reply is then incomplete.
int32_t next_socket(qix_line_source* src, d_string* line) {
  reset_d_string(line);
  sc_server_conn* conn = src->reader;
  // A source without a reader behaves like one at its end.
  if (!conn) return 0;
  for (;;) {
    // The connection is read again only when its buffer is used up. When that fails, the bytes
    // collected so far stay in line; get_doc_qix_client looks at them to recognise an end marker
    // that came without a line feed.
    if (conn->pos >= conn->count && !refill_conn_sc_server(conn, src->timeout_us)) return 0;
    const char* start = conn->buffer + conn->pos;
    uint64_t avail = (uint64_t)(conn->count - conn->pos);
    const char* lf = (const char*)memchr(start, '\n', avail);
    // Without a line feed in the buffer, all of it belongs to this line and the loop goes on with
    // the next refill.
    const char* stop = lf ? lf : start + avail;
    for (const char* p = start; p < stop; p++)
      if (!put_text_byte(line, *p)) return 0;
    // The position stops just behind the line feed, so bytes of the following line that arrived in
    // the same read are kept for the next call.
    conn->pos = (int32_t)(stop - conn->buffer) + (lf ? 1 : 0);
    // Checked after each buffer load rather than each byte, so line can pass the cap by up to one
    // load before it is refused.
    if (line->len > MAX_LINE) return 0;
    if (lf) return 1;
  }
}

// ---- reply reading

enum class read_kind { reply, ping, isearch };

void set_error(qix_client_reply* reply, const char* text) { set_d_string(reply->error_text, text); }

// 0 when no memory.
int32_t close_block(qix_client_reply* reply, d_string* block) {
  // An empty block is success and adds nothing, so the call is harmless before the first document
  // and at the end of a reply without documents.
  if (!block->len) return 1;
  if (append_n_d_strings(reply->documents, block->buf, (uint32_t)block->len) == (uint32_t)ABSENT) return 0;
  // Counted only after the append succeeded, so the count does not run ahead of the stored
  // documents.
  reply->document_count++;
  reset_d_string(block);
  return 1;
}

// Reads lines into reply (reset first); 1 when the reply was complete with
// "OK", 2 at the end of term information (no "OK" follows it), else 0.
int32_t read_lines(qix_line_source* src, qix_client_reply* reply, read_kind kind, int32_t* version) {
  reset_qix_client_reply(reply);
  d_string* line = new_d_string(256);
  d_string* block = new_d_string(256);
  d_string* alert_name = new_d_string(64);
  d_string* alert_text = new_d_string(256);
  // complete stays 0 unless an end line is met, so a source that runs dry, a failed append and a
  // failed allocation above all come out as an incomplete reply.
  int32_t complete = 0, in_alert = 0;
  if (line && block && alert_name && alert_text) {
    int32_t ok = 1;
    // ok is tested first, so that after a failed append no further line is taken from the source.
    while (ok && src->next(src, line)) {
      // Blank lines carry nothing in any kind of reply, so they are also dropped inside alerts and
      // documents.
      if (!line->len) continue;
      const char* s = line->buf;
      // Term information is kept as plain lines. It must branch off before the tests below, which
      // would otherwise take its lines for counts, alerts or documents.
      if (kind == read_kind::isearch) {
        // The term information ends the reply: nothing useful follows it.
        if (strcmp(s, "END_INFO") == 0 || strcmp(s, "OK") == 0) {
          // The two end lines differ in their first letter: "OK" gives 1, "END_INFO" gives 2.
          // exchange does not reuse a connection after 2, because the reply had no "OK".
          complete = s[0] == 'O' ? 1 : 2;
          break;
        }
        ok = put_line(reply->term_information, s, line->len);
        continue;
      }
      // A prefix is enough here, so "OK 12" ends the reply too, while term information needs the
      // exact line.
      if (starts(s, "OK")) {
        complete = 1;
        break;
      }
      if (kind == read_kind::ping && starts(s, "ping_version=")) {
        // 13 is the length of "ping_version=". The other offsets below are likewise the lengths of
        // their prefixes, and must change with them.
        if (version) *version = atoi(s + 13);
      } else if (starts(s, "NB_DOC_VAR=")) {
        reply->nb_doc_var = strtof(s + 11, nullptr);
      } else if (starts(s, "NB_DOC=")) {
        reply->nb_doc = (uint32_t)strtoul(s + 7, nullptr, 10);
      } else if (starts(s, "ALERT=")) {
        set_n_d_string(alert_name, s + 6, line->len - 6);
        // A copy cut short for want of memory shows in the length; it ends the reading instead of
        // leaving a shortened alert name.
        ok = alert_name->len == line->len - 6;
        reset_d_string(alert_text);
        in_alert = 1;
      } else if (starts(s, "END_ALERT")) {
        // add_alert_qix_client_reply returns nothing, so its success is read from the alert count.
        uint32_t before = reply->alert_count;
        add_alert_qix_client_reply(alert_name->buf, alert_text->buf, reply);
        ok = reply->alert_count == before + 1;
        in_alert = 0;
      } else if (in_alert) {
        ok = put_line(alert_text, s, line->len);
      } else {
        // "url=" opens a document and thereby ends the one before. The lines "url=a", "title=x",
        // "url=b", "OK" give two documents, "url=a\ntitle=x\n" and "url=b\n".
        if (starts(s, "url=")) ok = close_block(reply, block);
        ok = ok && put_line(block, s, line->len);
      }
    }
    // The last document has no "url=" line after it, so it is closed here. This also happens when
    // the source ended early, which leaves the documents received so far in the reply although the
    // result is 0.
    if (!ok || !close_block(reply, block)) complete = 0;
  }
  free_d_string(line);
  free_d_string(block);
  free_d_string(alert_name);
  free_d_string(alert_text);
  return complete;
}

// ---- request checks

int32_t has_line_end(const char* s) { return s && strpbrk(s, "\r\n") != nullptr; }
// Null holds no character, so a null string passes this test and the ones built on it.
int32_t has_char(const char* s, char c) { return s && strchr(s, c) != nullptr; }
// Tells whether s can stand between double quotes on a request line without ending the quotes or
// the line.
int32_t quotable(const char* s) { return !has_line_end(s) && !has_char(s, '"'); }

// One level of braces, balanced.
int32_t braces_balanced(const char* s) {
  // "a{b}c" returns to depth 0 and passes; "{{a}}" reaches depth 2, "}a{" falls to -1 and "{a"
  // ends at 1, so these three fail.
  int32_t depth = 0;
  for (; *s; s++) {
    if (*s == '{' && ++depth > 1) return 0;
    if (*s == '}' && --depth < 0) return 0;
  }
  return depth == 0;
}

// A "}" not escaped by a backslash.
int32_t has_bare_close(const char* s) {
  for (; *s; s++) {
    // The escaped character is skipped together with its backslash: "a\}b" has no bare close, but
    // in "a\\}b" the first backslash escapes the second and the brace counts. A backslash at the
    // very end has nothing to skip.
    if (*s == '\\' && s[1]) {
      s++;
      continue;
    }
    if (*s == '}') return 1;
  }
  return 0;
}

// The mark stays until the request is reset. Setters go on building after it, and
// check_request_qix_client then keeps the request from being sent, so callers need not test each
// setter.
void refuse(qix_client_request* r) { r->invalid = 1; }

// A clause that cannot be built for want of memory: reported (once for the request), and
// the request is refused rather than sent without the clause.
void refuse_no_memory(qix_client_request* r) {
  // The mark doubles as the "already reported" flag, so nothing is reported either when the
  // request had been refused for another reason.
  if (!r->invalid) report_error_text(ERR_MEMORY, "out of memory");
  refuse(r);
}

// Appends the encoded "field:value" term in double quotes; 0 when it encodes to nothing.
int32_t append_term(d_string* out, const char* term, d_string* scratch, qix_client_request* r) {
  if (!quotable(term)) refuse(r);
  const char* colon = strchr(term, ':');
  d_string* field = new_d_string(32);
  if (!field) {
    refuse_no_memory(r);
    return 0;
  }
  if (colon) set_n_d_string(field, term, (uint64_t)(colon - term));
  else set_d_string(field, term);
  const char* value = colon ? colon + 1 : "";
  int32_t ok = encode_bool_field_term(scratch, field->buf, value, (uint32_t)strlen(value));
  free_d_string(field);
  // The encoded term is left in scratch, from which append_term_list writes it with the quotes and
  // the separator.
  if (!ok || !scratch->len) return 0;
  // Tested again after encoding, because the encoded form is what ends up between the quotes.
  if (has_char(scratch->buf, '"')) refuse(r);
  return 1;
}

// "KEY=" and the encoded terms in double quotes joined by ","; nothing when none encodes.
int32_t append_term_list(d_string* out, const char* key, const char** terms, uint32_t count,
                         qix_client_request* r) {
  d_string* scratch = new_d_string(64);
  if (!scratch) {
    if (count) refuse_no_memory(r);
    return 0;
  }
  int32_t written = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (!append_term(out, terms[i], scratch, r)) continue;
    // The key goes out with the first term that encodes, not with the first of the list. If the
    // second of three terms encodes to nothing, the result is still KEY="A","C" without a stray
    // comma, and if none encodes there is no empty KEY=.
    append_d_string(out, written ? "," : key);
    append_printf_d_string(out, "\"%s\"", scratch->buf);
    written++;
  }
  free_d_string(scratch);
  // Callers use the number of terms written to decide whether a separating space is needed.
  return written;
}

// Appends one clause to the query part, so several calls build several clauses. The type "A" with
// the query "x" and weight 5 gives TYPE="A" QUERY="x" WEIGHT=5 ENDTYPE and a space.
void type_clause(qix_client_request* r, const char* query, int32_t squery, const char** types, uint32_t type_count,
                 const char** bterms, uint32_t bterm_count, int32_t weight) {
  // The query part of another request kind cannot be continued with type clauses, so it is
  // dropped. Type clauses added earlier under kind 0 stay.
  if (r->kind != 0) {
    reset_d_string(r->query_part);
    r->kind = 0;
  }
  d_string* q = r->query_part;
  for (uint32_t i = 0; i < type_count; i++) {
    if (!quotable(types[i])) refuse(r);
    append_d_string(q, i ? "," : "TYPE=");
    append_printf_d_string(q, "\"%s\"", types[i]);
  }
  if (has_line_end(query)) refuse(r);
  if (squery) {
    if (!braces_balanced(query)) refuse(r);
    append_printf_d_string(q, " SQUERY={%s}", query);
  } else {
    append_d_string(q, " QUERY=\"");
    // A double quote would end the clause, so it is written as ^ instead of being refused: "new
    // york" hotel, with its quotes, becomes ^new york^ hotel.
    for (const char* p = query; *p; p++) append_char_d_string(q, *p == '"' ? '^' : *p);
    append_char_d_string(q, '"');
  }
  if (bterm_count) {
    // Built apart from q, so that the separating space is written only when at least one term
    // encoded.
    d_string* list = new_d_string(64);
    if (!list) refuse_no_memory(r);
    else if (append_term_list(list, "BTERM=", bterms, bterm_count, r)) {
      append_char_d_string(q, ' ');
      append_n_d_string(q, list->buf, list->len);
    }
    free_d_string(list);
  }
  // The space at the end matters: the next clause or ENDRQ is appended directly behind it.
  append_printf_d_string(q, " WEIGHT=%d ENDTYPE ", weight);
}

// Field and value pairs encoded and joined by ","; quoted when quote.
void append_pairs(d_string* out, uint32_t count, const char** fields, const char** values, int32_t quote,
                  qix_client_request* r) {
  d_string* scratch = new_d_string(64);
  if (!scratch) {
    if (count) refuse_no_memory(r);
    return;
  }
  int32_t written = 0;
  for (uint32_t i = 0; i < count; i++) {
    // A double quote in a field name is refused at once. One in a value matters only if it
    // survives encoding and the pair is quoted, which is tested after the encoding.
    if (has_line_end(fields[i]) || has_line_end(values[i]) || has_char(fields[i], '"')) refuse(r);
    if (!encode_bool_field_term(scratch, fields[i], values[i], (uint32_t)strlen(values[i])) || !scratch->len) continue;
    if (quote && has_char(scratch->buf, '"')) refuse(r);
    // written is still 0 for the first pair that encodes, so the comma stands only between pairs,
    // however many were skipped.
    if (written++) append_char_d_string(out, ',');
    if (quote) append_printf_d_string(out, "\"%s\"", scratch->buf);
    else append_n_d_string(out, scratch->buf, scratch->len);
  }
  free_d_string(scratch);
}

// Sets the plain fields for a new and for a reset request. to_date is left to the two callers,
// which give it different values.
void init_request_fields(qix_client_request* r) {
  r->kind = 0;
  r->from = 0;
  r->to = 9;
  r->from_date = 0;
  r->sort = 0;
  r->max_bln = 0;
  r->bln_disp = 0;
  r->normbool_length = 0;
  r->dump_flag = 0;
  // A dialect set on the request itself is lost here, so after a reset it has to be set again.
  r->brace_dialect = g_brace_dialect;
  r->time_sampling = 0;
  r->rel_cosine = 1;
  r->rel_proximity = r->rel_position = r->rel_density = r->rel_freshness = 0;
  r->field_weight_count = 0;
  r->dump_option = 0;
  r->location = r->loc_x_flag = r->loc_y_flag = r->loc_z_flag = 0;
  r->max_dist = r->loc_x = r->loc_y = r->loc_z = 0;
  // ABSENT rather than 0, so that 0 can be sent as a value of these options.
  r->ccd_disp = r->ccd_line_width = r->ccd_max_lines = r->ccd_max_lines_per_word = ABSENT;
  r->invalid = 0;
}

// Must match the number of entries in text_fields. If it were larger, the entries left over would
// be null, and the loops over the table would follow them.
constexpr uint32_t TEXT_FIELDS = 16;

// The one table of the request's text fields. Creating, freeing, resetting and checking a request
// all loop over it, so a text field entered here gets all four, and one left out gets none.
void text_fields(qix_client_request* r, d_string** out[TEXT_FIELDS]) {
  d_string** all[TEXT_FIELDS] = {&r->index_prefix, &r->sort_expression, &r->stfd,          &r->query_part,
                                 &r->bln_lists,    &r->concept_return,  &r->bsearch_terms, &r->bln_constraints,
                                 &r->normbool,     &r->dump_text,       &r->dump_file,     &r->nbterm_values,
                                 &r->isearch_terms, &r->session_key,    &r->dump_field,    &r->dump_term};
  for (uint32_t i = 0; i < TEXT_FIELDS; i++) out[i] = all[i];
}

// ---- connections

void forget_connection(qix_client* c, uint32_t i) {
  // Both slots are cleared after use, so a second call for the same server finds nothing to do.
  // Clearing them together keeps the rule that a stored socket has a reader.
  if (c->line_readers[i]) release_conn_sc_server(c->line_readers[i]);
  c->line_readers[i] = nullptr;
  if (c->connections[i] >= 0) skt_close(c->connections[i]);
  c->connections[i] = -1;
}

// Makes room for n servers in both parallel arrays: n = 3 gives 8 slots, and n = 9 on a capacity
// of 8 gives 18.
int32_t grow_servers(qix_client* c, uint32_t n) {
  if (n <= c->capacity) return 1;
  uint32_t cap = n < 8 ? 8 : n * 2;
  int32_t* conns = (int32_t*)realloc_mem(c->connections, (uint64_t)cap * sizeof(int32_t));
  if (!conns) return 0;
  // Stored at once, since the old block may be gone after the reallocation. If the second array
  // then fails to grow, capacity keeps its old value, which both arrays still satisfy.
  c->connections = conns;
  sc_server_conn** readers = (sc_server_conn**)realloc_mem(c->line_readers, (uint64_t)cap * sizeof(void*));
  if (!readers) return 0;
  c->line_readers = readers;
  for (uint32_t i = c->capacity; i < cap; i++) {
    // Free slots need -1, because 0 is a valid socket number and would be closed or reused as a
    // connection.
    c->connections[i] = -1;
    c->line_readers[i] = nullptr;
  }
  c->capacity = cap;
  return 1;
}

// The server to use, connected; -1 when none could be reached.
int32_t choose_server(qix_client* c) {
  if (!c->server_count) return -1;
  for (uint32_t attempt = 0; attempt < c->server_count; attempt++) {
    // Servers are taken in turn, starting behind the last one used: with three servers, 2 is
    // followed by 0. Before the first use the clock picks the start, so that clients do not all
    // begin with the first server of their list.
    uint32_t i = c->last_server < 0 ? (uint32_t)(time(nullptr) % c->server_count)
                                    : (uint32_t)(c->last_server + 1) % c->server_count;
    // Stored before the connection is tried, so that after a failure the next attempt moves on to
    // the following server. In this way each server is tried at most once per call.
    c->last_server = (int32_t)i;
    if (c->keep_connections && c->connections[i] >= 0 && skt_is_connected(c->connections[i])) return (int32_t)i;
    // A connection that is dead or not to be kept is closed before its slot is filled again;
    // otherwise its socket and reader would be lost.
    forget_connection(c, i);
    int32_t sock = skt_open_with_timeout(get_d_strings(nullptr, c->host_names, i),
                                         get_int_array(c->ports, i), c->timeout_us);
    if (sock < 0) continue;
    if (!skt_is_connected(sock)) {
      skt_close(sock);
      continue;
    }
    sc_server_conn* reader = get_conn_sc_server(c->reader_pool, sock);
    if (!reader) {
      skt_close(sock);
      continue;
    }
    // Socket and reader are stored together and only when both exist, so callers can use the
    // reader of the returned index without a test.
    c->connections[i] = sock;
    c->line_readers[i] = reader;
    return (int32_t)i;
  }
  return -1;
}

// Sends text and a line feed and reads the reply; the result code or document count.
int32_t exchange(qix_client_reply* reply, const char* text, qix_client* c, read_kind kind, int32_t* version) {
  // Gives -4 for text that is not one line, -1 without a connection, -2 when sending failed and -3
  // for an incomplete reply or no memory. On success it gives the document count, which is 0 for
  // term information.
  reset_qix_client_reply(reply);
  // A request is one line, so a line end inside the text would reach the server as a second
  // request.
  if (has_line_end(text)) {
    set_error(reply, "INVALID REQUEST");
    return -4;
  }
  int32_t i = choose_server(c);
  if (i < 0) {
    set_error(reply, "NO SERVER CONNECTION");
    return -1;
  }
  int32_t sock = c->connections[i];
  skt_set_keepalive(sock, 1);
  d_string* line = new_d_string(strlen(text) + 2);
  if (!line) {
    report_error_text(ERR_MEMORY, "out of memory");
    set_error(reply, "SOCKET ERROR");
    return -3;
  }
  set_d_string(line, text);
  append_char_d_string(line, '\n');
  int32_t sent = skt_send_string_with_timeout(sock, line->buf, c->timeout_us);
  free_d_string(line);
  if (!sent) {
    // Part of the line may have been sent, so the connection cannot carry another request.
    forget_connection(c, (uint32_t)i);
    set_error(reply, "SERVER TIMEOUT");
    return -2;
  }
  init_socket_line_source_qix_client(&c->line_source, c->line_readers[i], c->timeout_us);
  int32_t complete = read_lines(&c->line_source, reply, kind, version);
  skt_set_keepalive(sock, 0);
  // Only a reply ended by "OK" leaves the connection in a known state for reuse.
  if (complete != 1 || !c->keep_connections) forget_connection(c, (uint32_t)i);
  // The result 2 of term information passes as success here, although its connection was just
  // closed.
  if (!complete) {
    set_error(reply, "SOCKET ERROR");
    return -3;
  }
  // version is read without a test, so a ping must pass a place for it. It keeps the caller's
  // start value when no ping_version line came.
  return kind == read_kind::ping ? *version : (int32_t)reply->document_count;
}

}  // namespace

// ---- line sources

void init_memory_line_source_qix_client(qix_line_source* source, const char* text, uint64_t length) {
  // The text is referred to, not copied, so it must stay in place until the last line has been
  // read.
  memset(source, 0, sizeof(*source));
  source->next = next_memory;
  source->text = text;
  source->length = length;
}

// Borrows the reader; forget_connection remains the place that releases it, after which the source
// must not be read.
void init_socket_line_source_qix_client(qix_line_source* source, sc_server_conn* reader, uint32_t timeout_us) {
  memset(source, 0, sizeof(*source));
  source->next = next_socket;
  source->reader = reader;
  source->timeout_us = timeout_us;
}

// ---- client

qix_client* new_qix_client(void) {
  qix_client* c = (qix_client*)alloc_zeroed_mem(sizeof(qix_client));
  if (!c) return nullptr;
  c->host_names = new_d_strings(8);
  c->ports = new_int_array(8);
  c->reader_pool = new_conn_pool_sc_server(4096);
  // No server used yet, which lets choose_server pick its start by the clock.
  c->last_server = -1;
  // 20 seconds, in microseconds.
  c->timeout_us = 20000000;
  // A partly built client can go to free_qix_client, because the record was zeroed and the members
  // not yet made are null.
  if (!c->host_names || !c->ports || !c->reader_pool || !grow_servers(c, 8)) {
    free_qix_client(c, 0);
    return nullptr;
  }
  return c;
}

// Reads one server per line as "host" or "host:port"; a missing port becomes 0. Blank lines are
// skipped and a CR at the line end is cut. One bad port rejects the whole file, and a list without
// servers gives null too.
qix_client* load_server_list_qix_client(const char* path) {
  FILE* f = path ? fopen(path, "re") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "");
    return nullptr;
  }
  qix_client* c = new_qix_client();
  d_string* line = new_d_string(256);
  d_string* host = new_d_string(64);
  // any_byte tells an empty file from one without servers, foreign marks a file that is no server
  // list, and lost marks a server that could not be stored. They choose the message at the end.
  bool any_byte = false, foreign = false, lost = false;
  int ch = 0;
  while (c && line && host && ch != EOF && !foreign && !lost) {
    reset_d_string(line);
    while ((ch = getc(f)) != EOF && ch != '\n') {
      any_byte = true;
      if (ch) append_char_d_string(line, (char)ch);
    }
    if (ch == '\n') any_byte = true;
    uint64_t len = line->len;
    while (len && line->buf[len - 1] == '\r') len--;
    set_len_d_string(line, len);
    line->buf[len] = 0;
    // After the last line ch is EOF, so this continue also ends the loop.
    if (!len) continue;
    const char* colon = strchr(line->buf, ':');
    int32_t port = 0;
    if (colon) {
      set_n_d_string(host, line->buf, (uint64_t)(colon - line->buf));
      char* end = nullptr;
      // Blanks around the number are accepted. "h: 80 " gives 80, while "h:", "h:80x" and
      // "h:70000" make the file foreign.
      long v = strtol(colon + 1, &end, 10);
      const bool digits = end != colon + 1;
      while (*end == ' ' || *end == '\t') end++;
      // A port that is not a number makes the file something else than a list.
      if (!digits || *end || v < 0 || v > 65535) foreign = true;
      port = v >= 0 && v <= 65535 ? (int32_t)v : 0;
    } else {
      set_d_string(host, line->buf);
    }
    if (!foreign) {
      // add_server_qix_client returns nothing, so an unchanged count shows that the server was not
      // added.
      const uint32_t before = c->server_count;
      add_server_qix_client(c, host->buf, port);
      // No memory for the server (the memory layer said so): a client
      // missing a server of its list would look like a good one.
      if (c->server_count == before) lost = true;
    }
  }
  const bool read = c && line && host && !lost;
  free_d_string(line);
  free_d_string(host);
  fclose(f);
  // Judged only when the reading itself went through; after a memory failure a message about the
  // file's contents would mislead.
  if (read && (foreign || c->server_count == 0)) {
    REPORT_ERROR(ERR_ERROR, any_byte && foreign ? "%s: incorrect file type" : any_byte ? "%s: no server in the list" : "%s: empty file", path);
    free_qix_client(c, 0);
    return nullptr;
  }
  if (!read) {
    free_qix_client(c, 0);
    return nullptr;
  }
  return c;
}

void free_qix_client(qix_client* client, int32_t) {
  if (!client) return;
  // The readers came from reader_pool, so they are released before the pool is freed, and the
  // sockets closed before the array that holds them. A client that failed early may have no
  // connections array.
  for (uint32_t i = 0; i < client->server_count && client->connections; i++) forget_connection(client, i);
  free_d_strings(client->host_names, 0);
  // The array's items are a block of their own and have to be freed before the record that points
  // to them.
  free_mem(client->ports ? client->ports->items : nullptr);
  free_mem(client->ports);
  if (client->reader_pool) free_conn_pool_sc_server(client->reader_pool);
  free_mem(client->connections);
  free_mem(client->line_readers);
  // A client bound to a local index owns what it was bound with.
  if (client->local_handler && client->local_handler->free_handler)
    client->local_handler->free_handler(client->local_handler, 0);
  free_query_context_qix((qix_query_context*)client->local_context, 0);
  rm_qix((qix*)client->local_index, 0);
  free_mem(client);
}

// The count is raised last, so a failure on the way leaves the client with the servers it had.
// Callers that need to know compare the count.
void add_server_qix_client(qix_client* client, const char* host, int32_t port) {
  if (!grow_servers(client, client->server_count + 1)) return;
  if (append_d_strings(client->host_names, host) == (uint32_t)ABSENT) return;
  set_int_array(client->ports, client->server_count, port);
  client->connections[client->server_count] = -1;
  client->line_readers[client->server_count] = nullptr;
  client->server_count++;
}

// Without servers this gives an empty string rather than null, and get_first_port_qix_client gives
// -1.
const char* get_first_host_qix_client(qix_client* client) {
  return client->server_count ? get_d_strings(nullptr, client->host_names, 0) : "";
}

int32_t get_first_port_qix_client(qix_client* client) {
  return client->server_count ? get_int_array(client->ports, 0) : -1;
}

void remove_server_qix_client(qix_client* client, uint32_t i) {
  if (i >= client->server_count) return;
  // Closed first, because the shift below overwrites the slot.
  forget_connection(client, i);
  remove_d_strings(client->host_names, i);
  // Everything behind i moves down by one in step with the host names: removing index 1 from the
  // ports 10, 20, 30 leaves 10, 30.
  for (uint32_t j = i; j + 1 < client->server_count; j++) {
    set_int_array(client->ports, j, get_int_array(client->ports, j + 1));
    client->connections[j] = client->connections[j + 1];
    client->line_readers[j] = client->line_readers[j + 1];
  }
  client->server_count--;
  // The last slot still holds a copy of the connection moved down. Left there, one socket would
  // belong to two slots.
  client->connections[client->server_count] = -1;
  client->line_readers[client->server_count] = nullptr;
  // An index past the end is not kept; the next request again picks its start by the clock.
  if (client->last_server >= (int32_t)client->server_count) client->last_server = -1;
}

// Turning this off closes nothing at once. An open connection is closed when its server is next
// chosen, or with the client.
void set_keep_connections_qix_client(qix_client* client, uint32_t keep) { client->keep_connections = keep ? 1 : 0; }
void set_timeout_qix_client(qix_client* client, uint32_t timeout_us) { client->timeout_us = timeout_us; }

int32_t search_qix_client(qix_client_reply* reply, qix_client_request* request, qix_client* client) {
  // A value that could close its clause widens the request in-process too.
  if (request && !check_request_qix_client(request)) {
    // The reset comes first because it also empties the error text.
    reset_qix_client_reply(reply);
    set_error(reply, "INVALID REQUEST");
    return -4;
  }
  d_string* text = new_d_string(512);
  if (!text) {
    reset_qix_client_reply(reply);
    report_error_text(ERR_MEMORY, "out of memory");
    set_error(reply, "SOCKET ERROR");
    return -3;
  }
  if (request) write_request_qix_client(text, request);
  // Mode 1 searches the local index with the handler and context bound to the client, and no
  // server is contacted.
  if (client->mode == 1) {
    int32_t r = search_local_qix_client(reply, client->local_handler, text->buf, (qix*)client->local_index,
                                        (qix_query_context*)client->local_context, 1);
    free_d_string(text);
    return r;
  }
  int32_t version = -1;
  // An ISEARCH reply ends with its own marker and has no documents, so the request kind decides
  // how the reply is read.
  int32_t r = exchange(reply, text->buf, client, request && request->kind == 2 ? read_kind::isearch : read_kind::reply,
                       &version);
  free_d_string(text);
  return r;
}

int32_t send_request_qix_client(qix_client_reply* reply, const char* text, qix_client* client) {
  // exchange makes this check for the socket path, so the local path needs its own.
  if (client->mode == 1 && has_line_end(text)) {
    reset_qix_client_reply(reply);
    set_error(reply, "INVALID REQUEST");
    return -4;
  }
  if (client->mode == 1)
    return search_local_qix_client(reply, client->local_handler, text, (qix*)client->local_index,
                                   (qix_query_context*)client->local_context, 1);
  int32_t version = -1;
  return exchange(reply, text, client, read_kind::reply, &version);
}

// Goes to a server whatever the client's mode. It gives the server's version, or a negative code;
// -1 with an empty error text means that the reply was complete but named no version.
int32_t ping_qix_client(qix_client_reply* reply, qix_client* client) {
  int32_t version = -1;
  return exchange(reply, "PING ENDRQ", client, read_kind::ping, &version);
}

// Appends the document's lines to out without emptying it first. On 0, out may already hold the
// beginning of the document.
int32_t get_doc_qix_client(d_string* out, const char* url, qix_client* client) {
  if (has_line_end(url)) return 0;
  int32_t i = choose_server(client);
  if (i < 0) return 0;
  int32_t sock = client->connections[i];
  // Both strings before anything is sent: a reply left unread would spoil the connection.
  d_string* text = new_d_string(strlen(url) + 16);
  d_string* line = text ? new_d_string(256) : nullptr;
  if (!line) {
    free_d_string(text);
    report_error_text(ERR_MEMORY, "out of memory");
    return 0;
  }
  set_printf_d_string(text, "GETDOC %s\n", url);
  int32_t sent = skt_send_string_with_timeout(sock, text->buf, client->timeout_us);
  free_d_string(text);
  if (!sent) {
    free_d_string(line);
    forget_connection(client, (uint32_t)i);
    return 0;
  }
  init_socket_line_source_qix_client(&client->line_source, client->line_readers[i], client->timeout_us);
  int32_t done = 0;
  while (client->line_source.next(&client->line_source, line)) {
    if (strcmp(line->buf, "_END_DOC") == 0) {
      done = 1;
      break;
    }
    append_n_d_string(out, line->buf, line->len);
    append_char_d_string(out, '\n');
  }
  // The end marker is written without a line end: the server ends the
  // connection after it, and that end completes the marker's line. A time-out
  // does not (the rest of a longer line may still come). An ended connection
  // is not kept.
  char next;
  // The peek gives 0 only when the peer has closed in order; with nothing to read yet it gives -1,
  // and waiting bytes give 1. MSG_DONTWAIT keeps it from blocking, as the time-out has been spent
  // by then.
  int32_t ended = !done && strcmp(line->buf, "_END_DOC") == 0 && plat_recv(sock, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  if (ended) done = 1;
  free_d_string(line);
  if (!done || ended || !client->keep_connections) forget_connection(client, (uint32_t)i);
  return done;
}

// Parses a reply from any line source, without a client or connection. It gives the document
// count, or -3 when the text ends before "OK".
int32_t read_reply_qix_client(qix_line_source* source, qix_client_reply* reply) {
  if (!read_lines(source, reply, read_kind::reply, nullptr)) {
    set_error(reply, "SOCKET ERROR");
    return -3;
  }
  return (int32_t)reply->document_count;
}

// Both ends count as success, "OK" and "END_INFO"; the lines are then in term_information.
int32_t read_term_info_qix_client(qix_line_source* source, qix_client_reply* reply) {
  if (!read_lines(source, reply, read_kind::isearch, nullptr)) {
    set_error(reply, "SOCKET ERROR");
    return -3;
  }
  return 0;
}

// ---- request

qix_client_request* new_qix_client_request(void) {
  qix_client_request* r = (qix_client_request*)alloc_zeroed_mem(sizeof(qix_client_request));
  if (!r) return nullptr;
  d_string** f[TEXT_FIELDS];
  text_fields(r, f);
  int32_t ok = 1;
  // The loop goes on after a failure, so that each slot holds a string or null when the request is
  // freed.
  for (uint32_t i = 0; i < TEXT_FIELDS; i++) {
    *f[i] = new_d_string(32);
    if (!*f[i]) ok = 0;
  }
  r->field_names = new_d_strings(4);
  r->field_weights = new_int_array(4);
  if (!ok || !r->field_names || !r->field_weights) {
    free_qix_client_request(r, 0);
    return nullptr;
  }
  init_request_fields(r);
  r->to_date = 99999999;
  return r;
}

void free_qix_client_request(qix_client_request* request, int32_t) {
  if (!request) return;
  d_string** f[TEXT_FIELDS];
  text_fields(request, f);
  for (uint32_t i = 0; i < TEXT_FIELDS; i++) free_d_string(*f[i]);
  free_d_strings(request->field_names, 0);
  if (request->field_weights) free_mem(request->field_weights->items);
  free_mem(request->field_weights);
  free_mem(request);
}

// Makes the request usable for a new search and lifts an earlier refusal. The old field weights
// need no clearing, since with a count of 0 they are overwritten before they are read.
void reset_qix_client_request(qix_client_request* request) {
  d_string** f[TEXT_FIELDS];
  text_fields(request, f);
  for (uint32_t i = 0; i < TEXT_FIELDS; i++) reset_d_string(*f[i]);
  clear_d_strings(request->field_names);
  init_request_fields(request);
  request->to_date = 30000000;
}

// Last gate before a request is written: it catches what the setters marked and values put into
// the fields directly.
int32_t check_request_qix_client(const qix_client_request* r) {
  if (r->invalid) return 0;
  // These two are written between double quotes and the sort expression between braces, so each is
  // tested for the character that would end it.
  if (!quotable(r->index_prefix->buf) || !quotable(r->session_key->buf)) return 0;
  if (has_char(r->sort_expression->buf, '}')) return 0;
  qix_client_request* m = (qix_client_request*)r;
  d_string** f[TEXT_FIELDS];
  text_fields(m, f);
  // A length that differs from strlen means a NUL inside the text, at which the "%s" formats would
  // cut the clause short.
  for (uint32_t i = 0; i < TEXT_FIELDS; i++)
    if (has_line_end((*f[i])->buf) || strlen((*f[i])->buf) != (*f[i])->len) return 0;
  for (uint32_t i = 0; i < r->field_weight_count; i++)
    if (!quotable(get_d_strings(nullptr, r->field_names, i))) return 0;
  return 1;
}

void write_request_qix_client(d_string* out, const qix_client_request* r) {
  // Expects a request that passed check_request_qix_client. A new request without further settings
  // gives "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 ENDRQ". Each clause
  // ends with its own space, so clauses can be left out freely.
  reset_d_string(out);
  // A term information request consists of its terms alone; the other settings are kept in the
  // request but not written.
  if (r->kind == 2) {
    append_printf_d_string(out, "ISEARCH TERMS=\"%s\" ENDRQ", r->isearch_terms->buf);
    return;
  }
  append_d_string(out, r->kind == 1 ? "BSEARCH " : "FSEARCH ");
  if (r->index_prefix->len) append_printf_d_string(out, "INDEX_PREFIX=\"%s\" ", r->index_prefix->buf);
  if (r->sort_expression->len) append_printf_d_string(out, "SORTEXPR={%s} ", r->sort_expression->buf);
  if (r->concept_return->len) append_d_string(out, r->concept_return->buf);
  if (r->session_key->len) append_printf_d_string(out, "SESSION_KEY=\"%s\" ", r->session_key->buf);
  if (r->location) {
    if (r->loc_x_flag) append_printf_d_string(out, "LOC_X=%f ", (double)r->loc_x);
    if (r->loc_y_flag) append_printf_d_string(out, "LOC_Y=%f ", (double)r->loc_y);
    if (r->loc_z_flag) append_printf_d_string(out, "LOC_Z=%f ", (double)r->loc_z);
    append_printf_d_string(out, "MAX_DIST_FROM_LOC=%f ", (double)r->max_dist);
  }
  // The default cosine weight of 1 is not worth a clause, and a changed cosine alone does not
  // bring one about. With proximity 2 it reads
  // REL=COSINE:1,PROXIMITY:2,POSITION:0,DENSITY:0,FRESHNESS:0.
  if (r->rel_proximity || r->rel_position || r->rel_density || r->rel_freshness)
    append_printf_d_string(out, "REL=COSINE:%d,PROXIMITY:%d,POSITION:%d,DENSITY:%d,FRESHNESS:%d ", r->rel_cosine,
                           r->rel_proximity, r->rel_position, r->rel_density, r->rel_freshness);
  if (r->field_weight_count) {
    append_d_string(out, "FIELD_WEIGHTS=\"");
    // The last pair has no blank behind it: "title:3 body:1".
    for (uint32_t i = 0; i < r->field_weight_count; i++)
      append_printf_d_string(out, i + 1 < r->field_weight_count ? "%s:%d " : "%s:%d",
                             get_d_strings(nullptr, r->field_names, i), get_int_array(r->field_weights, i));
    append_d_string(out, "\" ");
  }
  if (r->ccd_disp != ABSENT) append_printf_d_string(out, "CCD_DISP=%d ", r->ccd_disp);
  if (r->ccd_line_width != ABSENT) append_printf_d_string(out, "CCD_LINE_WIDTH=%d ", r->ccd_line_width);
  if (r->ccd_max_lines != ABSENT) append_printf_d_string(out, "CCD_MAX_LINES=%d ", r->ccd_max_lines);
  if (r->ccd_max_lines_per_word != ABSENT)
    append_printf_d_string(out, "CCD_MAX_LINES_PER_WORD=%d ", r->ccd_max_lines_per_word);
  append_printf_d_string(out, "FROM=%d TO=%d ", r->from, r->to);
  if (r->kind == 1 && r->dump_flag)
    append_printf_d_string(out, "DUMP=\"%s\" DUMPFILE=\"%s\" ", r->dump_text->buf, r->dump_file->buf);
  append_printf_d_string(out, "FROMDATE=%d TODATE=%d SORT=%d ", r->from_date, r->to_date, r->sort);
  if (r->stfd->len) append_printf_d_string(out, "STFD=%s ", r->stfd->buf);
  if (r->normbool_length) append_printf_d_string(out, "%s ", r->normbool->buf);
  if (r->bln_constraints->len) append_printf_d_string(out, "%s ", r->bln_constraints->buf);
  append_printf_d_string(out, "BLNDISP=%d ", r->bln_disp);
  // The lists end with their own space, so MAXBLN follows directly. With max_bln 0 they are not
  // sent even when set.
  if (r->max_bln) append_printf_d_string(out, "%sMAXBLN=%d ", r->bln_lists->buf, r->max_bln);
  if (r->kind == 1 && r->bsearch_terms->len) append_printf_d_string(out, "%s ", r->bsearch_terms->buf);
  if (r->nbterm_values->len) append_printf_d_string(out, "NBTERM=%s ", r->nbterm_values->buf);
  append_d_string(out, r->query_part->buf);
  if (r->kind == 1) {
    static const char* const sampling[] = {"", "TIMESAMPLINGBYDAY ", "TIMESAMPLING ", "TIMESAMPLINGBYYEAR "};
    // The code is the index into the table; 0 and values outside 1 to 3 write nothing.
    if (r->time_sampling >= 1 && r->time_sampling <= 3) append_d_string(out, sampling[r->time_sampling]);
    if (r->dump_option)
      append_printf_d_string(out, "DUMP_FIELD=\"%s\" DUMP_TERM=\"%s\" ", r->dump_field->buf, r->dump_term->buf);
  }
  // No line feed here; exchange adds it when sending.
  append_d_string(out, "ENDRQ");
}

// ---- reply

qix_client_reply* new_qix_client_reply(void) {
  qix_client_reply* r = (qix_client_reply*)alloc_zeroed_mem(sizeof(qix_client_reply));
  if (!r) return nullptr;
  r->documents = new_d_strings(16);
  r->error_text = new_d_string(32);
  r->alert_names = new_d_strings(4);
  r->alert_texts = new_d_strings(4);
  r->term_information = new_d_string(64);
  if (!r->documents || !r->error_text || !r->alert_names || !r->alert_texts || !r->term_information) {
    free_qix_client_reply(r, 0);
    return nullptr;
  }
  return r;
}

void free_qix_client_reply(qix_client_reply* reply, int32_t) {
  if (!reply) return;
  free_d_strings(reply->documents, 0);
  free_d_string(reply->error_text);
  free_d_strings(reply->alert_names, 0);
  free_d_strings(reply->alert_texts, 0);
  free_d_string(reply->term_information);
  free_mem(reply);
}

// Error text included, so an error has to be set after the reset, never before.
void reset_qix_client_reply(qix_client_reply* reply) {
  reply->nb_doc = 0;
  reply->nb_doc_var = 0;
  reply->document_count = 0;
  reply->alert_count = 0;
  clear_d_strings(reply->documents);
  reset_d_string(reply->error_text);
  clear_d_strings(reply->alert_names);
  clear_d_strings(reply->alert_texts);
  reset_d_string(reply->term_information);
}

void add_alert_qix_client_reply(const char* name, const char* text, qix_client_reply* reply) {
  if (append_d_strings(reply->alert_names, name) == (uint32_t)ABSENT) return;
  if (append_d_strings(reply->alert_texts, text) == (uint32_t)ABSENT) {
    // Takes the name back, because names and texts are matched by index and one name too many
    // would shift the later pairs.
    remove_d_strings(reply->alert_names, reply->alert_names->count - 1);
    return;
  }
  reply->alert_count++;
}

void get_doc_qix_client_reply(d_string* out, qix_client_reply* reply, uint32_t i) {
  set_d_string(out, i < reply->document_count ? get_d_strings(nullptr, reply->documents, i) : "");
}

// Finds the first line "name=value" of document i. On 0, out is left as it was.
int32_t get_doc_value_qix_client_reply(qix_client_reply* reply, uint32_t i, const char* name, d_string* out) {
  if (i >= reply->document_count) return 0;
  const char* p = get_d_strings(nullptr, reply->documents, i);
  size_t n = strlen(name);
  while (*p) {
    const char* end = strchr(p, '\n');
    if (!end) end = p + strlen(p);
    // The length test keeps p[n] inside the line, and the "=" keeps "url" from matching "urls=x".
    // For "title=New" and the name "title", the value starts at 6 and has 9 - 5 - 1 = 3
    // characters.
    if ((size_t)(end - p) > n && strncmp(p, name, n) == 0 && p[n] == '=') {
      set_n_d_string(out, p + n + 1, (uint64_t)(end - p - n - 1));
      return 1;
    }
    p = *end ? end + 1 : end;
  }
  return 0;
}

void get_error_qix_client_reply(d_string* out, qix_client_reply* reply) { set_d_string(out, reply->error_text->buf); }

// With several alerts of one name, the first is given. out is not touched when there is none.
int32_t get_alert_qix_client_reply(d_string* out, const char* name, qix_client_reply* reply) {
  for (uint32_t i = 0; i < reply->alert_count; i++)
    if (strcmp(get_d_strings(nullptr, reply->alert_names, i), name) == 0) {
      set_d_string(out, get_d_strings(nullptr, reply->alert_texts, i));
      return 1;
    }
  return 0;
}

// Collects from all alerts named BOOLEAN and appends to values, with each count at the same index
// as its value. The result is the number of lines found in this call.
int32_t get_bool_alert_values_qix_client_reply(d_strings* values, int_array* counts, const char* field,
                                               qix_client_reply* reply) {
  int32_t found = 0;
  size_t n = strlen(field);
  d_string* line = new_d_string(64);
  if (!line) return 0;
  for (uint32_t i = 0; i < reply->alert_count; i++) {
    if (strcmp(get_d_strings(nullptr, reply->alert_names, i), "BOOLEAN") != 0) continue;
    const char* p = get_d_strings(nullptr, reply->alert_texts, i);
    while (*p) {
      const char* end = strchr(p, '\n');
      if (!end) end = p + strlen(p);
      set_n_d_string(line, p, (uint64_t)(end - p));
      // "field:value count"
      if (line->len > n && strncmp(line->buf, field, n) == 0 && line->buf[n] == ':') {
        // The last blank separates the count, so values may contain blanks: "city:new york 12"
        // gives "new york" and 12. A line without a blank gives the count 0.
        char* space = strrchr(line->buf + n + 1, ' ');
        int32_t count = space ? atoi(space + 1) : 0;
        // Cuts the copy in line; the alert text in the reply stays whole.
        if (space) *space = 0;
        append_d_strings(values, line->buf + n + 1);
        set_int_array(counts, values->count - 1, count);
        found++;
      }
      p = *end ? end + 1 : end;
    }
  }
  free_d_string(line);
  return found;
}

void get_term_info_qix_client_reply(d_string* out, qix_client_reply* reply) {
  set_d_string(out, reply->term_information->buf);
}

// Takes 1000 as zero and divides the excess by 10, rounding down: 1500 gives 50, 1009 gives 0, and
// 1000 or less gives 0.
int32_t scaled_value_qix_client(const int32_t* v) { return *v > 1000 ? (*v - 1000) / 10 : 0; }

// ---- dialect and setters

void set_brace_dialect_qix_client(uint32_t value) { g_brace_dialect = value; }

void set_range_qix_client_request(qix_client_request* r, int32_t from, int32_t to) {
  r->from = from;
  r->to = to;
}
void set_dates_qix_client_request(qix_client_request* r, int32_t from_date, int32_t to_date) {
  r->from_date = from_date;
  r->to_date = to_date;
}
void set_sort_qix_client_request(qix_client_request* r, int32_t sort) { r->sort = sort; }
// The text is written without quotes around it, so only line ends are tested here.
void set_stfd_qix_client_request(qix_client_request* r, const char* text) {
  if (has_line_end(text)) refuse(r);
  set_d_string(r->stfd, text);
}
void set_bln_disp_qix_client_request(qix_client_request* r, int32_t value) { r->bln_disp = value; }
// Set this before the query, the NBTERM values and the dump: their setters look at the dialect
// when called and do not rebuild the clause later.
void set_brace_dialect_qix_client_request(qix_client_request* r, uint32_t value) { r->brace_dialect = value; }
void set_concordance_qix_client_request(qix_client_request* r, int32_t disp, int32_t line_width, int32_t max_lines,
                                        int32_t max_lines_per_word) {
  r->ccd_disp = disp;
  r->ccd_line_width = line_width;
  r->ccd_max_lines = max_lines;
  r->ccd_max_lines_per_word = max_lines_per_word;
}
void set_relevance_qix_client_request(qix_client_request* r, int32_t cosine, int32_t proximity, int32_t position,
                                      int32_t density, int32_t freshness) {
  r->rel_cosine = cosine;
  r->rel_proximity = proximity;
  r->rel_position = position;
  r->rel_density = density;
  r->rel_freshness = freshness;
}
// Name and weight share the index field_weight_count, which is raised last. A field given twice is
// written twice.
void add_field_weight_qix_client_request(qix_client_request* r, const char* field, int32_t weight) {
  if (!quotable(field)) refuse(r);
  if (append_d_strings(r->field_names, field) == (uint32_t)ABSENT) return;
  set_int_array(r->field_weights, r->field_weight_count, weight);
  r->field_weight_count++;
}
void set_time_sampling_qix_client_request(qix_client_request* r, uint32_t sampling) { r->time_sampling = sampling; }
void set_isearch_terms_qix_client_request(qix_client_request* r, const char* terms) {
  if (!quotable(terms)) refuse(r);
  set_d_string(r->isearch_terms, terms);
  r->kind = 2;
}
// Replaces the query part instead of adding to it. The query "a b" becomes QUERY={a b} in the
// brace dialect, else QUERY="a b"; there a double quote is refused, not replaced as in type
// clauses.
void set_bsearch_query_qix_client_request(qix_client_request* r, const char* query) {
  if (has_line_end(query)) refuse(r);
  if (r->brace_dialect) {
    if (!braces_balanced(query)) refuse(r);
    set_printf_d_string(r->query_part, "QUERY={%s} ", query);
  } else {
    if (has_char(query, '"')) refuse(r);
    set_printf_d_string(r->query_part, "QUERY=\"%s\" ", query);
  }
  r->kind = 1;
}
void add_type_clause_qix_client_request(qix_client_request* r, const char* query, const char** types,
                                        uint32_t type_count, const char** bterms, uint32_t bterm_count,
                                        int32_t weight) {
  type_clause(r, query, 0, types, type_count, bterms, bterm_count, weight);
}
void add_type_clause_squery_qix_client_request(qix_client_request* r, const char* squery, const char** types,
                                               uint32_t type_count, const char** bterms, uint32_t bterm_count,
                                               int32_t weight) {
  type_clause(r, squery, 1, types, type_count, bterms, bterm_count, weight);
}
// Replaces both lists. They are joined by a space only when both have terms, and are written only
// for a BSEARCH request.
void set_bsearch_terms_qix_client_request(qix_client_request* r, const char** bterms, uint32_t bterm_count,
                                          const char** nbterms, uint32_t nbterm_count) {
  d_string* t = r->bsearch_terms;
  reset_d_string(t);
  int32_t written = append_term_list(t, "BTERM=", bterms, bterm_count, r);
  d_string* rest = new_d_string(64);
  if (!rest) {
    if (nbterm_count) refuse_no_memory(r);
  } else if (append_term_list(rest, "NBTERM=", nbterms, nbterm_count, r)) {
    if (written) append_char_d_string(t, ' ');
    append_n_d_string(t, rest->buf, rest->len);
  }
  free_d_string(rest);
}
void set_nbterm_values_qix_client_request(qix_client_request* r, uint32_t count, const char** fields,
                                          const char** values) {
  reset_d_string(r->nbterm_values);
  append_pairs(r->nbterm_values, count, fields, values, r->brace_dialect != 0, r);
}
// Each call adds one group: the pairs inside are joined by "," and the groups by "|", as in
// NORMBOOL="a","b"|"c". A group in which nothing encodes leaves no trace.
void add_normbool_group_qix_client_request(qix_client_request* r, uint32_t count, const char** fields,
                                           const char** values) {
  d_string* group = new_d_string(64);
  if (!group) {
    if (count) refuse_no_memory(r);
    return;
  }
  append_pairs(group, count, fields, values, 1, r);
  if (group->len) {
    append_d_string(r->normbool, r->normbool->len ? "|" : "NORMBOOL=");
    append_n_d_string(r->normbool, group->buf, group->len);
    // write_request_qix_client goes by this length, so it has to follow each change of the text.
    r->normbool_length = (uint32_t)r->normbool->len;
  }
  free_d_string(group);
}

namespace {
// For the fields A and B without codes this gives BLNRTN="xybt-A-","xybt-B-" BLNSORT=0,0; with the
// codes 2 and 1 it gives BLNRTN="xybt-A","xybt-B" BLNSORT=2,1. Earlier lists are replaced.
void bln_lists(qix_client_request* r, const char** fields, uint32_t count, const uint32_t* codes, int32_t max_bln) {
  r->max_bln = max_bln;
  d_string* t = r->bln_lists;
  reset_d_string(t);
  append_d_string(t, "BLNRTN=");
  for (uint32_t i = 0; i < count; i++) {
    if (!quotable(fields[i])) refuse(r);
    append_printf_d_string(t, "%s\"xybt-%s%s\"", i ? "," : "", fields[i], codes ? "" : "-");
  }
  append_d_string(t, " BLNSORT=");
  for (uint32_t i = 0; i < count; i++) append_printf_d_string(t, "%s%u", i ? "," : "", codes ? codes[i] : 0u);
  append_char_d_string(t, ' ');
}
}  // namespace

void set_bln_lists_qix_client_request(qix_client_request* r, const char** fields, uint32_t count, int32_t max_bln) {
  bln_lists(r, fields, count, nullptr, max_bln);
}
// sort_codes must hold count entries, one for each field.
void set_bln_lists_sorted_qix_client_request(qix_client_request* r, const char** fields, uint32_t count,
                                             const uint32_t* sort_codes, int32_t max_bln) {
  bln_lists(r, fields, count, sort_codes, max_bln);
}
// Replaces an earlier list. Two concepts x and y with number 5 give CONCEPT_RETURN="x","y"
// NB_CONCEPT_RETURN=5, with a space at the end that the writer relies on.
void set_concept_return_qix_client_request(qix_client_request* r, const char** concepts, uint32_t count,
                                           int32_t number) {
  d_string* t = r->concept_return;
  set_d_string(t, "CONCEPT_RETURN=");
  for (uint32_t i = 0; i < count; i++) {
    if (!quotable(concepts[i])) refuse(r);
    append_printf_d_string(t, "%s\"%s\"", i ? "," : "", concepts[i]);
  }
  append_printf_d_string(t, " NB_CONCEPT_RETURN=%d ", number);
}
void set_dump_qix_client_request(qix_client_request* r, const char* text, const char* second, const char* file) {
  // The brace dialect has no dump clause, so the call leaves such a request unchanged.
  if (r->brace_dialect) return;
  if (!quotable(text) || !quotable(second) || !quotable(file)) refuse(r);
  r->dump_flag = 1;
  set_printf_d_string(r->dump_text, "%s:%s", text, second);
  set_d_string(r->dump_file, file);
}
void set_dump_option_qix_client_request(qix_client_request* r, const char* field, const char* term) {
  if (!quotable(field) || !quotable(term)) refuse(r);
  r->dump_option = 1;
  set_d_string(r->dump_field, field);
  set_d_string(r->dump_term, term);
}
// The constraint is written between braces, so an unescaped closing brace would end it early; an
// escaped one passes.
void set_bln_constraints_qix_client_request(qix_client_request* r, const char* constraint) {
  if (has_line_end(constraint) || has_bare_close(constraint)) refuse(r);
  set_printf_d_string(r->bln_constraints, "BLNCONSTR={%s}", constraint);
}
// A coordinate is sent only when its flag is set, while the distance goes out with any location, 0
// included.
void set_location_qix_client_request(qix_client_request* r, float max_dist, uint32_t x_flag, float x,
                                     uint32_t y_flag, float y, uint32_t z_flag, float z) {
  r->location = 1;
  r->max_dist = max_dist;
  r->loc_x_flag = x_flag;
  r->loc_x = x;
  r->loc_y_flag = y_flag;
  r->loc_y = y;
  r->loc_z_flag = z_flag;
  r->loc_z = z;
}

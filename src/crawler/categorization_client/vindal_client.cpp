// The client object, its connection (greeting, version, project listing),
// the error retrieval and the three exchanges line by line.
#include "crawler/categorization_client/vindal_client.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>

#include "crawler/categorization_client/vindal_internal.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "threads/sync/mutex_cond.h"

namespace {

// What append_d_strings hands back when a string could not be added; list_projects and
// add_server_vindal_client compare against it.
constexpr uint32_t ABSENT = 100000000;
// The first line a server sends must equal this text exactly, or greet gives the connection up.
constexpr const char* BANNER = "QUENBRIX categories/concepts server";
constexpr const char* OLD_RUXO_SERVER =
    "The ruxo_query_vindal_client() method is only supported by Vyx Ardentis Serve protocol version 3.7 and "
    "above.\n";

// Varies the server pick between connections made within one clock tick.
std::atomic<uint32_t> pick_counter{0};

// Emptying the inbox together with the socket keeps bytes of one connection from being read as
// replies on the next. Calling it with no connection open is harmless, since the close is skipped.
void close_connection(vindal_client* c) {
  if (c->socket > 0) skt_close(c->socket);
  c->socket = -1;
  c->inbox_start = c->inbox_end = 0;
}

// The next byte of the connection, waiting at most banner_timeout for it.
// Whatever has arrived is taken at once: a connection carries only reply
// lines, and what it still holds goes with it when it closes.
bool next_byte(vindal_client* c, char* b) {
  // The socket is touched just when the inbox has run dry, so one recv of up to VINDAL_INBOX bytes
  // serves many calls.
  if (c->inbox_start == c->inbox_end) {
    if (!skt_wait_readable(c->socket, c->banner_timeout)) return false;
    // The wait has already happened in skt_wait_readable, so the receive itself must not block
    // past banner_timeout; MSG_DONTWAIT ensures that.
    ssize_t n = ::recv(c->socket, c->inbox, VINDAL_INBOX, MSG_DONTWAIT);
    // 0 means the peer closed and a negative value an error; both end the read in the same way.
    if (n <= 0) return false;
    c->inbox_start = 0;
    c->inbox_end = (uint32_t)n;
  }
  *b = c->inbox[c->inbox_start++];
  return true;
}

// The pointer holds until the next read_line, sendf or add, all of which rewrite c->line. Callers
// copy or scan what they need before reading on.
const char* text_of(vindal_client* c) { return c->line->buf; }

bool is(vindal_client* c, const char* text) { return strcmp(c->line->buf, text) == 0; }

bool begins(const char* line, const char* key) { return strncmp(line, key, strlen(key)) == 0; }

// Reads one reply line into c->line, each byte waited for at most
// banner_timeout. A raw line runs to LF (a CR kept, may be empty); otherwise
// leading CR, LF and NUL are skipped and the line ends at the next one. False
// on a time-out, an error, the peer's close, or more than VINDAL_MAX_LINE bytes.
bool read_line(vindal_client* c, bool raw = false) {
  d_string* s = c->line;
  reset_d_string(s);
  // The count includes skipped line ends as well as stored bytes, so a peer that sends nothing but
  // blank lines still runs into the limit.
  for (uint32_t seen = 0;; seen++) {
    if (seen > VINDAL_MAX_LINE) return false;
    char b;
    if (!next_byte(c, &b)) return false;
    if (raw) {
      if (b == '\n') return true;
    } else if (b == '\r' || b == '\n' || b == '\0') {
      // An empty line never reaches the caller in this mode: for "\r\n\r\nOK\r\n" the first four
      // bytes are skipped and "OK" is returned at the CR. The LF left behind is skipped by the
      // next non-raw read.
      if (s->len) return true;
      continue;
    }
    uint64_t before = s->len;
    // The returned length tells whether the byte was stored; anything but one more than before
    // means the string could not grow.
    if (append_char_d_string(s, b) != before + 1) return false;
  }
}

bool send(vindal_client* c, const char* text) { return skt_send_string(c->socket, text) == 1; }

bool sendf(vindal_client* c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Composes in c->line, which is reset before formatting, so no argument may point into that string
// and the last reply line is lost. An empty or failed format counts as a failure and nothing is
// sent.
bool sendf(vindal_client* c, const char* format, ...) {
  va_list args;
  va_start(args, format);
  reset_d_string(c->line);
  int32_t n = set_vprintf_d_string(c->line, format, args);
  va_end(args);
  return n > 0 && send(c, c->line->buf);
}

// The command must bring its own trailing blank, as in "SET_GET_MATCH_POSITIONS ", because the
// letter is appended directly.
bool yes_no(vindal_client* c, const char* command, bool yes) {
  return sendf(c, "%s%s\n", command, yes ? "Y" : "N");
}

// Reads lines until one is exactly "OK" (true) or "ERROR" (false); other lines are skipped.
bool until_ok(vindal_client* c) {
  // A failed read ends the loop as well, so a silent or closed connection counts as an answer of
  // "ERROR".
  while (read_line(c)) {
    if (is(c, "OK")) return true;
    if (is(c, "ERROR")) return false;
  }
  return false;
}

// A decimal number as "%u" reads it (blanks and a sign first); false when none.
bool scan_u(const char* p, uint32_t* value, const char** end) {
  char* e = nullptr;
  *value = parse_ulong_string(p, &e, 10);
  // An end pointer that has not moved means no digits were found. Without this test missing text
  // would pass for the number 0.
  if (e == p) return false;
  *end = e;
  return true;
}

// A number as "%f" reads it, in the C locale.
bool scan_f(const char* p, float* value, const char** end) {
  char* e = nullptr;
  *value = (float)parse_double_c_string(p, &e);
  if (e == p) return false;
  *end = e;
  return true;
}

// "%f,%u"; false unless both numbers are there.
bool scan_f_u(const char* p, float* f, uint32_t* u) {
  const char* e;
  // For "0.5,3" the first scan stops at the comma and the second starts right after it, giving 0.5
  // and 3. Text after the second number is ignored.
  return scan_f(p, f, &e) && *e == ',' && scan_u(e + 1, u, &e);
}

// A line that must begin with key; its value (the rest) goes to out.
bool keyed(vindal_client* c, const char* key, d_string* out) {
  if (!read_line(c) || !begins(text_of(c), key)) return false;
  // With a null out just the key is checked; the caller then reads the value itself from c->line,
  // at an offset equal to the key's length.
  return !out || set_d_string_checked_vindal(out, text_of(c) + strlen(key));
}

// A line key followed by "%u-%u".
bool keyed_pair(vindal_client* c, const char* key, uint32_t* a, uint32_t* b) {
  if (!read_line(c) || !begins(text_of(c), key)) return false;
  const char* e;
  // For "\tCHAR_POS: 12-30" a becomes 12 and b 30. The order of the two is not checked here;
  // callers do that with inside.
  return scan_u(text_of(c) + strlen(key), a, &e) && *e == '-' && scan_u(e + 1, b, &e);
}

// ---- connection

// Sends command, reads the count and the numbered names into out, the
// current-project line when there are names, and the closing "OK" when asked.
bool list_projects(vindal_client* c, const char* command, const char* count_format, const char* current_key,
                   d_strings* out, bool closing) {
  uint32_t n = 0;
  // The count line must come directly after the command, so any reply to an earlier command must
  // have been read before this call.
  if (!send(c, command) || !read_line(c) || sscanf(text_of(c), count_format, &n) != 1) return false;
  // Names are taken one by one as they arrive: the count sizes nothing.
  for (uint32_t i = 0; i < n; i++) {
    int pos = -1;
    if (!read_line(c)) return false;
    // %n is stored just when the number and the dot have matched, so pos stays -1 for a line
    // without them. For "2. News" it becomes 3 and the name is "News".
    sscanf(text_of(c), "%*d. %n", &pos);
    if (pos < 0 || append_d_strings(out, text_of(c) + pos) == ABSENT) return false;
  }
  // The current-project line is read to keep the stream in step; its value is not used.
  if (n > 0 && (!read_line(c) || !begins(text_of(c), current_key))) return false;
  // Here "OK" must be the very next line, unlike until_ok, which skips other lines first.
  return !closing || (read_line(c) && is(c, "OK"));
}

// Greeting, version and (once per client) the project lists on a new connection.
bool greet(vindal_client* c) {
  if (!read_line(c) || !is(c, BANNER)) return false;
  int major = 0, minor = 0;
  if (!read_line(c) || sscanf(text_of(c), "Protocol version %d.%d", &major, &minor) != 2) return false;
  c->major = major;
  c->minor = minor;
  // The version is stored before this wait, because the version tests below and in the exchange
  // depend on it.
  if (!until_ok(c)) return false;
  // The test looks at the categorization list alone: a server without such projects is asked for
  // its lists again on each new connection, which is why all three are cleared first.
  if (c->mcat_projects->count) return true;
  clear_d_strings(c->mcat_projects);
  clear_d_strings(c->concepts_projects);
  clear_d_strings(c->ruxo_projects);
  // The ruxo list is requested from protocol 3.7 on. The last list asked for leaves its "OK"
  // unread for the until_ok at the end: that is the concepts list below 3.7 and the ruxo list from
  // 3.7. Reading it in both places would wait for a line that does not come.
  bool v37 = version_at_least_vindal_client(c, 3, 7);
  if (!list_projects(c, "LIST_MCAT_PROJECTS\n", "NB_MCAT_PROJECTS: %u", "CURRENT_MCAT_PROJECT:", c->mcat_projects,
                     true) ||
      !list_projects(c, "LIST_CONCEPTS_PROJECTS\n", "NB_CONCEPTS_PROJECTS: %u", "CURRENT_CONCEPTS_PROJECT:",
                     c->concepts_projects, v37))
    return false;
  if (v37 && !list_projects(c, "LIST_RUXO_PROJECTS\n", "NB_RUXO_PROJECTS: %u", "CURRENT_RUXO_PROJECT:",
                            c->ruxo_projects, false))
    return false;
  return until_ok(c);
}

// Takes s as the client's new connection and greets the server on it; -1 (closed) when that fails.
int32_t adopt(vindal_client* c, int32_t s) {
  // From here the client owns the descriptor: a failed check or greeting closes it, so the caller
  // must not close it again.
  c->socket = s;
  if (skt_is_connected(s) == 0 || !greet(c)) {
    close_connection(c);
    return -1;
  }
  return 0;
}

// Needs c->lock held. Either keeps the open connection after a successful PING or closes it and
// opens a new one. One server is picked per call; when it cannot be reached the call fails without
// trying another.
int32_t connect_locked(vindal_client* c) {
  if (c->socket > 0) {
    // A kept connection: alive when PING is answered "OK" after any stray lines.
    if (send(c, "PING\n"))
      while (read_line(c)) {
        // The version and project lists from the earlier greeting are still in the client, so a
        // connection that answers needs no new greeting.
        if (is(c, "OK")) return 0;
        if (is(c, "ERROR")) break;
      }
    close_connection(c);
  }
  // Also keeps the remainder below from dividing by zero.
  if (!c->server_count) return -1;
  // With three servers, a clock of 1000 and a counter of 4 give 1004 % 3 = 2, the third server.
  // hosts and ports are read at the same index.
  uint32_t i = (uint32_t)(((uint64_t)clock() + pick_counter.fetch_add(1)) % c->server_count);
  skt_startup();
  int32_t s = skt_open_nonzero(get_d_strings(nullptr, c->hosts, i), get_int_array(c->ports, i));
  if (s <= 0) {
    c->socket = -1;
    return -1;
  }
  return adopt(c, s);
}

// Needs c->lock held and an open connection. Collects lines into error_text until "END_MSG",
// joining them without a separator. The answer is 1 just when the end marker came and some text
// was collected; below protocol 3.5 nothing is sent and the answer is 0.
int32_t error_locked(vindal_client* c) {
  if (!version_at_least_vindal_client(c, 3, 5)) return 0;
  if (!send(c, "GET_ERROR\n")) return 0;
  // Reset after the command has gone out, so a message from an earlier call stays in place when
  // the version is too old or the send fails.
  reset_d_string(c->error_text);
  for (;;) {
    if (!read_line(c)) return 0;
    if (begins(text_of(c), "END_MSG")) return c->error_text->len ? 1 : 0;
    append_n_d_string(c->error_text, c->line->buf, c->line->len);
  }
}

// The error retrieval that ends every exchange: a server error fails it.
bool no_server_error(vindal_client* c) {
  if (error_locked(c) != 1) return true;
  REPORT_ERROR(ERR_ERROR, "%s", c->error_text->buf);
  return false;
}

// The length goes out on a line of its own and the bytes follow with no line end after them, so
// the announced number must match exactly. The length is written with %u, hence the limit of
// 4294967295 bytes. An empty document consists of the "DOCUMENT$ 0" line alone.
bool send_document(vindal_client* c, const d_string* doc) {
  if (doc->len > 4294967295u || !sendf(c, "DOCUMENT$ %u\n", (uint32_t)doc->len)) return false;
  return doc->len == 0 || skt_send_block64(c->socket, doc->buf, (int64_t)doc->len) == (int64_t)doc->len;
}

// Formats other than 0 and 1 are refused before anything is sent.
bool send_format(vindal_client* c, uint32_t format) {
  if (format > 1) return false;
  return send(c, format == 0 ? "SET_DOCUMENT_FORMAT xml\n" : "SET_DOCUMENT_FORMAT text\n");
}

// Positions "%u-%u" pairs, each followed by an optional ','; every pair must
// lie inside the document. Scanning ends at the first text without a pair.
bool parse_positions(const char* p, uint64_t length, vindal_category_result* r) {
  // "0-4,10-12" with a document of 20 bytes stores 0, 4, 10, 12 and leaves position_count at 2.
  // With a document of 12 bytes the second pair fails, since the end offset is inclusive and 12
  // lies one past the last byte.
  for (;;) {
    uint32_t start, end;
    const char* e;
    // No further pair is the normal end and also covers a category without positions.
    if (!scan_u(p, &start, &e) || *e != '-' || !scan_u(e + 1, &end, &e)) return true;
    if (start > end || start >= length || end >= length) return false;
    if (!set_int_array(r->positions, r->position_count * 2, (int32_t)start) ||
        !set_int_array(r->positions, r->position_count * 2 + 1, (int32_t)end))
      return false;
    // Raised after both halves are stored, so the count never covers half a pair.
    r->position_count++;
    p = *e == ',' ? e + 1 : e;
  }
}

// The one-line category form, read backwards from the last ']': K metadata
// fields, then the score field; the name is what precedes the score field
// less one separator byte, the positions what follows the last ']'.
bool parse_one_line(vindal_client* c, vindal_result* res, vindal_category_result* r) {
  // Worked through for protocol 3.1, where one metadata field is expected: in "Sports
  // [0.75][m]0-4" the last ']' is at 15, so the positions are "0-4". Going left, "m" fills
  // metadata[0], the next '[' at 7 opens the score 0.75, and the name is the first 7 - 1 = 6
  // bytes, "Sports".
  char* line = c->line->buf;
  int64_t length = (int64_t)c->line->len;
  int32_t minor = c->minor;
  // The number of metadata fields depends on the minor version: none for 3.0, one for 3.1, seven
  // for 3.2 and 3.3, eight from 3.4 on. A wrong count would take a metadata field for the score or
  // the other way round.
  uint32_t k = minor <= 0 ? 0 : minor == 1 ? 1 : minor <= 3 ? 7 : 8;
  int64_t last = length - 1;
  while (last >= 0 && line[last] != ']') last--;
  if (last < 0) return false;
  if (!parse_positions(line + last + 1, res->document->len, r)) return false;
  int64_t end = last, score_open = -1, score_end = -1;
  uint32_t found = 0;
  // Going backwards lets the name contain brackets of its own: the loop stops at the score field
  // and does not look at what stands before it.
  for (int64_t i = last - 1; i >= 0; i--) {
    if (line[i] == ']') {
      end = i;
    } else if (line[i] == '[') {
      if (found < k) {
        // Fields turn up last first, so the slot counts down from k - 1. An empty field "[]" just
        // leaves its slot reset.
        reset_d_string(r->metadata[k - 1 - found]);
        if (end - i - 1 > 0 && !set_n_d_string(r->metadata[k - 1 - found], line + i + 1, (uint64_t)(end - i - 1)))
          return false;
        found++;
      } else {
        score_open = i;
        score_end = end;
        break;
      }
    }
  }
  if (score_open < 0) return false;
  // Cuts the line at the end of the score field so the number scan cannot run on. This changes
  // c->line, which is fine here because the positions and metadata have already been copied out.
  line[score_end] = '\0';
  const char* score = line + score_open + 1;
  const char* e;
  // Below 3.3 the field holds the relevancy alone, from 3.3 on the relevancy and a number, as in
  // "0.75,2".
  if (minor < 3 ? !scan_f(score, &r->relevancy, &e) : !scan_f_u(score, &r->relevancy, &r->number)) return false;
  reset_d_string(r->name);
  // A score field at index 0 or 1 leaves no room for a name and its separator; the name is then
  // empty and the line still counts as valid.
  return score_open <= 1 || set_n_d_string(r->name, line, (uint64_t)(score_open - 1));
}

// The multi-line category form: the name (already read), "%f,%u", eight raw
// metadata lines, one line of positions.
bool parse_multi_line(vindal_client* c, vindal_result* res, vindal_category_result* r) {
  if (!set_d_string_checked_vindal(r->name, text_of(c))) return false;
  if (!read_line(c) || !scan_f_u(text_of(c), &r->relevancy, &r->number)) return false;
  // Raw reads are needed because a metadata line may be empty. The normal mode would skip it and
  // move each later value one slot up.
  for (d_string* m : r->metadata)
    if (!read_line(c, true) || !set_d_string_checked_vindal(m, text_of(c))) return false;
  return read_line(c) && parse_positions(text_of(c), res->document->len, r);
}

// Files the record under the next free index of the project's parallel lists. record_count rises
// last, so after a failure part way the index is not counted and the caller still owns r.
bool store_category(vindal_project* p, vindal_category_result* r) {
  uint32_t i = p->record_count;
  if (!set_d_strings(p->category_names, i, r->name->buf)) return false;
  for (int m = 0; m < 8; m++)
    if (!set_d_strings(p->metadata[m], i, r->metadata[m]->buf)) return false;
  if (!set_ptr_array(p->records, i, r)) return false;
  p->record_count++;
  return true;
}

// Sends the command, then reads the announced number of categories into the current project. Each
// record taken from the result either ends up in the project or is recycled on failure. Categories
// stored before a failure remain in the result until its next reset.
int32_t categorize(vindal_client* c, vindal_result* res, bool) {
  vindal_project* p = current_project_vindal(res, VINDAL_KIND_MCAT);
  uint32_t n = 0;
  if (!p || !send(c, "CATEGORIZE\n") || !read_line(c) || sscanf(text_of(c), "NB_CATEGORIES: %u", &n) != 1)
    return -1;
  for (uint32_t i = 0; i < n; i++) {
    if (!read_line(c)) return -1;
    vindal_category_result* r = take_category_vindal(res);
    if (!r) return -1;
    bool ok = c->major >= 3;
    // A major version below 3 is refused. Protocols 3.0 to 3.13 send a category on one line, later
    // ones on several; in both cases the line read above is the first of the category.
    if (ok)
      ok = c->major == 3 && c->minor <= 13 ? parse_one_line(c, res, r) : parse_multi_line(c, res, r);
    if (!ok || !store_category(p, r)) {
      recycle_category_vindal(res, r);
      return -1;
    }
  }
  return no_server_error(c) ? 0 : -1;
}

// Up to eight bracketed fields read backwards from the line's end: the last is metadata 8.
bool parse_bracketed_metadata(vindal_client* c, vindal_concept_result* r) {
  const char* line = text_of(c);
  int64_t end = -1;
  int field = 7;
  // Fewer than eight fields are accepted and fill the end of the array: "[a][b]" puts "b" in
  // metadata[7] and "a" in metadata[6]. The lower slots are not touched here.
  for (int64_t i = (int64_t)c->line->len - 1; i >= 0 && field >= 0; i--) {
    if (line[i] == ']') {
      end = i;
    } else if (line[i] == '[' && end > i) {
      reset_d_string(r->metadata[field]);
      if (end - i - 1 > 0 && !set_n_d_string(r->metadata[field], line + i + 1, (uint64_t)(end - i - 1)))
        return false;
      field--;
    }
  }
  return true;
}

// "\tRELEVANCY: %f" as a scan reads it: blanks around the key are optional.
bool scan_relevancy(const char* p, float* value) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  if (!begins(p, "RELEVANCY:")) return false;
  const char* e;
  return scan_f(p + 10, value, &e);
}

// The lines must come in exactly this order, and which of them exist depends on the protocol
// version. Reading one the server does not send, or leaving one out, would put the rest of the
// reply out of step; the closing "END" test catches such a shift.
bool read_concept(vindal_client* c, vindal_result* res, vindal_concept_result* r) {
  uint32_t start, end;
  const char* e;
  if (!keyed(c, "RESULT: ", nullptr) || !keyed(c, "\tTYPE: ", r->type) || !keyed(c, "\tINFO: ", r->info))
    return false;
  // 12 is the length of "\tSTART_POS: " and 10 below that of "\tEND_POS: ", each with the tab
  // counted as one byte.
  if (!keyed(c, "\tSTART_POS: ", nullptr) || !scan_u(text_of(c) + 12, &start, &e)) return false;
  if (!keyed(c, "\tEND_POS: ", nullptr) || !scan_u(text_of(c) + 10, &end, &e)) return false;
  // The matched text is cut from the document: both ends must lie inside it.
  if (start > end || end >= res->document->len) return false;
  r->start = start;
  r->end = end;
  // The relevancy line exists from 3.3 on; on older servers the next line is already "END".
  if (version_at_least_vindal_client(c, 3, 3) &&
      (!read_line(c) || !scan_relevancy(text_of(c), &r->relevancy)))
    return false;
  // From 3.14 on the metadata come as eight raw lines, from 3.10 to 3.13 as bracketed fields on
  // one line, and before that not at all. The newer version must be tested first, since 3.14 also
  // passes the test for 3.10.
  if (version_at_least_vindal_client(c, 3, 14)) {
    for (d_string* m : r->metadata)
      if (!read_line(c, true) || !set_d_string_checked_vindal(m, text_of(c))) return false;
  } else if (version_at_least_vindal_client(c, 3, 10)) {
    if (!read_line(c) || !parse_bracketed_metadata(c, r)) return false;
  }
  if (!read_line(c) || !is(c, "END")) return false;
  reset_d_string(r->matched_text);
  // end is inclusive, hence the + 1: start 4 and end 8 copy five bytes.
  return set_n_d_string(r->matched_text, res->document->buf + start, (uint64_t)(end - start + 1)) != nullptr;
}

// Follows the same pattern as categorize, but takes a record before its first line is read, as
// read_concept reads the whole concept itself.
int32_t extract_concepts(vindal_client* c, vindal_result* res, bool) {
  vindal_project* p = current_project_vindal(res, VINDAL_KIND_CONCEPTS);
  uint32_t n = 0;
  if (!p || !send(c, "EXTRACT_CONCEPTS\n") || !read_line(c) || sscanf(text_of(c), "NB_RESULTS: %u", &n) != 1)
    return -1;
  for (uint32_t i = 0; i < n; i++) {
    vindal_concept_result* r = take_concept_vindal(res);
    if (!r) return -1;
    // The project owns the record once set_ptr_array has succeeded; in the failing cases r is in
    // no project, so it can be recycled.
    if (!read_concept(c, res, r) || !set_ptr_array(p->records, p->record_count, r)) {
      recycle_concept_vindal(res, r);
      return -1;
    }
    p->record_count++;
  }
  return no_server_error(c) ? 0 : -1;
}

// Character and word positions of a fact reply: start not after end, neither past the document.
bool inside(uint32_t start, uint32_t end, uint64_t length) { return start <= end && end <= length; }

// Positions are checked against the document while reading, before the texts that follow them.
// full adds the FULLPATH line, so it must agree with the server's version or the lines fall out of
// step.
bool read_fact(vindal_client* c, vindal_result* res, vindal_fact_result* r, bool full) {
  uint64_t length = res->document->len;
  if (!keyed(c, "RESULT: ", nullptr) || !keyed_pair(c, "\tCHAR_POS: ", &r->char_start, &r->char_end) ||
      !keyed_pair(c, "\tWORD_POS: ", &r->word_start, &r->word_end) || !inside(r->char_start, r->char_end, length) ||
      !inside(r->word_start, r->word_end, length) || !keyed(c, "\tFACT: ", r->name) ||
      !keyed(c, "\tMATCH: ", r->matched_text) || !keyed(c, "\tCONTEXT: ", r->context))
    return false;
  if (full && !keyed(c, "\tFULLPATH: ", r->full_path)) return false;
  uint32_t args = 0;
  // One line between the context (or the full path) and the argument count is read and dropped
  // without a check. Blank lines do not count, as read_line skips them.
  if (!read_line(c) || !read_line(c) || !begins(text_of(c), "NB_ARGS: ") ||
      sscanf(text_of(c), "NB_ARGS: %u", &args) != 1)
    return false;
  for (uint32_t a = 0; a < args; a++) {
    if (!keyed(c, "\tARG_TYPE: ", nullptr) || !set_d_strings(r->arg_types, a, text_of(c) + 11)) return false;
    if (!keyed(c, "\tARG_STRING: ", nullptr) || !set_d_strings(r->arg_strings, a, text_of(c) + 13)) return false;
    // Set after type and string are both stored, so arg_count covers complete pairs even when a
    // later argument fails.
    r->arg_count = a + 1;
  }
  return true;
}

// Fills the same record type as a fact, but name receives the TYPE line here. Without full the
// record ends at MATCH; with it the canonical form, its own positions, the info and the path
// follow and must be read.
bool read_concept_match(vindal_client* c, vindal_result* res, vindal_fact_result* r, bool full) {
  uint64_t length = res->document->len;
  if (!keyed(c, "CONCEPT ", nullptr) || !keyed_pair(c, "\tCHAR_POS: ", &r->char_start, &r->char_end) ||
      !keyed_pair(c, "\tWORD_POS: ", &r->word_start, &r->word_end) || !inside(r->char_start, r->char_end, length) ||
      !inside(r->word_start, r->word_end, length) || !keyed(c, "\tTYPE: ", r->name) ||
      !keyed(c, "\tMATCH: ", r->matched_text))
    return false;
  if (!full) return true;
  return keyed(c, "\tCANONICAL: ", r->canonical) &&
         keyed_pair(c, "\tCHAR_POS: ", &r->label_char_start, &r->label_char_end) &&
         keyed_pair(c, "\tWORD_POS: ", &r->label_word_start, &r->label_word_end) &&
         inside(r->label_char_start, r->label_char_end, length) &&
         inside(r->label_word_start, r->label_word_end, length) && keyed(c, "\tINFO: ", r->info) &&
         keyed(c, "\tFULLPATH: ", r->full_path);
}

int32_t extract_facts(vindal_client* c, vindal_result* res, bool full) {
  vindal_project* p = current_project_vindal(res, VINDAL_KIND_RUXO);
  uint32_t n = 0;
  if (!p || !send(c, "EXTRACT_RUXO_FACTS\n") || !read_line(c) || sscanf(text_of(c), "NB_RESULTS: %u", &n) != 1)
    return -1;
  for (uint32_t i = 0; i < n; i++) {
    vindal_fact_result* r = take_fact_vindal(res);
    if (!r) return -1;
    if (!read_fact(c, res, r, full) || !set_ptr_array(p->records, p->record_count, r)) {
      recycle_fact_vindal(res, r);
      return -1;
    }
    p->record_count++;
  }
  // The reply has two parts with a count each: first the facts, which go to records, then the
  // concept matches, which go to matches. The second count must be read even when there were no
  // facts.
  if (!read_line(c) || sscanf(text_of(c), "NB_RESULTS: %u", &n) != 1) return -1;
  for (uint32_t i = 0; i < n; i++) {
    vindal_fact_result* r = take_fact_vindal(res);
    if (!r) return -1;
    if (!read_concept_match(c, res, r, full) || !set_ptr_array(p->matches, p->match_count, r)) {
      recycle_fact_vindal(res, r);
      return -1;
    }
    p->match_count++;
  }
  // The error query comes after both parts, because its answer would otherwise be mixed with
  // unread reply lines.
  return no_server_error(c) ? 0 : -1;
}

// The shared signature lets project_loop drive all three readers. extract_facts is the one that
// uses full; the other two leave the parameter unnamed.
typedef int32_t (*reply_fn)(vindal_client* c, vindal_result* res, bool full);

// Runs the reply once for project 0 when no name is given, else once per
// name after making its project current and naming it to the server.
int32_t project_loop(vindal_client* c, vindal_result* res, uint32_t kind, const d_strings* names,
                     const char* command, reply_fn reply, bool full) {
  vindal_project_list* list = list_vindal(res, kind);
  // Without names no project command is sent and the results are filed under index 0. Should the
  // list be empty, the reader's own test for a current project decides.
  if (!names->count) {
    list->current = 0;
    return reply(c, res, full);
  }
  for (uint32_t i = 0; i < names->count; i++) {
    const char* name = get_d_strings(nullptr, names, i);
    uint32_t j = 0;
    while (j < list->count && strcmp(((vindal_project*)get_ptr_array(list->projects, j))->name->buf, name) != 0) j++;
    // An unknown name fails the whole exchange, although projects named before it may already have
    // been answered.
    if (j == list->count) return -1;
    // current must be set before reply runs, since the readers look up their target project
    // through it. The list counts from 0 and the command from 1, so index 2 is sent as project 3.
    list->current = j;
    if (!sendf(c, command, j + 1) || reply(c, res, full) != 0) return -1;
  }
  return 0;
}

// Sends the settings and the document once, then lets project_loop ask for each project. No reply
// is read between the settings, so the first line read afterwards has to be the category count.
// Settings are sent by minor version, each step adding to those of the older ones.
int32_t send_categorization(vindal_client* c, vindal_request* q, vindal_result* res) {
  if (!send(c, "FEEDBACK N\n")) return -1;
  if (c->major == 3) {
    int32_t minor = c->minor;
    if (minor >= 1 && !send(c, "SET_GET_MCAT_METADATA Y\n")) return -1;
    if (minor >= 2 && (!send(c,
                             "SET_GET_MCAT_UNIQUEID_METADATA Y\nSET_GET_MCAT_COMMENTS_METADATA Y\n"
                             "SET_GET_MCAT_LINKS_METADATA Y\nSET_GET_MCAT_AUTHOR_METADATA Y\n"
                             "SET_GET_MCAT_CDATE_METADATA Y\nSET_GET_MCAT_MDATE_METADATA Y\n") ||
                       !yes_no(c, "SET_MCAT_LONGEST_MATCH ", q->mcat_longest_match == 1)))
      return -1;
    const char* cutoff = q->mcat_use_cutoff > 0 ? "Y" : "N";
    // A relevancy type of 0 means the command is left out, not sent as 0; the cutoff switch goes
    // out either way.
    if (minor >= 3 && !(q->mcat_relevancy_type
                            ? sendf(c, "SET_MCAT_RELEVANCY_TYPE %d\nSET_USE_MCAT_RELEVANCY_CUTOFF %s\n",
                                    q->mcat_relevancy_type, cutoff)
                            : sendf(c, "SET_USE_MCAT_RELEVANCY_CUTOFF %s\n", cutoff)))
      return -1;
    // A default cutoff of 0 or less counts as not set and is not sent.
    if (minor >= 4 && (!send(c, "SET_GET_MCAT_RULESTATUS_METADATA Y\n") ||
                       (q->mcat_default_cutoff > 0 &&
                        !sendf(c, "SET_MCAT_DEFAULT_RELEVANCY_CUTOFF %f\n", (double)q->mcat_default_cutoff))))
      return -1;
    if (minor >= 5 && !yes_no(c, "SET_SKIP_QUALIFIER_MATCH_POSITIONS ", q->skip_qualifier_positions != 0))
      return -1;
  }
  if (!send_document(c, q->document) || !send_format(c, q->document_format) ||
      !yes_no(c, "SET_GET_MATCH_POSITIONS ", q->get_match_positions != 0))
    return -1;
  return project_loop(c, res, VINDAL_KIND_MCAT, q->mcat_project_names, "SET_MCAT_PROJECT %u\n", categorize, false);
}

// Appends text to the line being composed; false when it could not grow.
bool add(vindal_client* c, const char* text) {
  // Success is judged by the resulting length, so text must not point into c->line itself.
  uint64_t expected = c->line->len + strlen(text);
  append_d_string(c->line, text);
  return c->line->len == expected;
}

// prefix, the names joined by ',', a line end.
bool send_joined(vindal_client* c, const char* prefix, const d_strings* names) {
  reset_d_string(c->line);
  bool ok = add(c, prefix);
  // The comma goes before each name but the first: "a" and "b" after "SET_CONCEPTS_FIELD " give
  // "SET_CONCEPTS_FIELD a,b".
  for (uint32_t i = 0; ok && i < names->count; i++) ok = (i == 0 || add(c, ",")) && add(c, get_d_strings(nullptr, names, i));
  return ok && add(c, "\n") && send(c, c->line->buf);
}

// Works like send_categorization, with activations, field selection and relevancy settings for
// concepts. The settings go out before the document, and the document before the first project is
// chosen.
int32_t send_concepts(vindal_client* c, vindal_request* q, vindal_result* res) {
  if (!send(c, "FEEDBACK N\n")) return -1;
  // The companion _set flag separates a value the caller chose from the initial one; without it
  // the command is not sent.
  if (q->concepts_all_activated_set && !yes_no(c, "SET_CONCEPTS_ALL_ACTIVATED ", q->concepts_all_activated != 0))
    return -1;
  // Names and flags are parallel lists, so entry i of one belongs to entry i of the other.
  for (uint32_t i = 0; i < q->activation_names->count; i++)
    if (!sendf(c, "SET_CONCEPT_ACTIVE %s %s\n", get_d_strings(nullptr, q->activation_names, i),
               get_int_array(q->activation_flags, i) ? "Y" : "N"))
      return -1;
  for (uint32_t i = 0; i < q->subtree_names->count; i++)
    if (!sendf(c, "SET_CONCEPT_SUBTREE_ACTIVE %s %s\n", get_d_strings(nullptr, q->subtree_names, i),
               get_int_array(q->subtree_flags, i) ? "Y" : "N"))
      return -1;
  if (q->concepts_match_type_set && !sendf(c, "SET_CONCEPTS_MATCH_TYPE %d\n", q->concepts_match_type)) return -1;
  if (q->document_format > 1 ||
      !send(c, q->document_format == 1 ? "SET_DOCUMENT_FORMAT text\n" : "SET_DOCUMENT_FORMAT xml\n"))
    return -1;
  // Field selection is sent for XML documents alone; with plain text these lists are ignored.
  if (q->document_format == 0) {
    if (q->concepts_fields->count && !send_joined(c, "SET_CONCEPTS_FIELD ", q->concepts_fields)) return -1;
    if (q->concepts_inline_on)
      for (uint32_t i = 0; i < q->inline_field_names->count; i++) {
        d_strings* values = (d_strings*)get_ptr_array(q->inline_field_values, i);
        reset_d_string(c->line);
        // One line per entry, such as "SET_CONCEPTS_INLINE_FIELD title:a,b". An entry without a
        // value list ends right after the colon.
        bool ok = add(c, "SET_CONCEPTS_INLINE_FIELD ") && add(c, get_d_strings(nullptr, q->inline_field_names, i)) &&
                  add(c, ":");
        for (uint32_t v = 0; ok && values && v < values->count; v++)
          ok = (v == 0 || add(c, ",")) && add(c, get_d_strings(nullptr, values, v));
        if (!ok || !add(c, "\n") || !send(c, c->line->buf)) return -1;
      }
  }
  if (!send(c, "SET_DOCUMENT_ENCODING UTF-8\n")) return -1;
  if (q->document_name->len && !sendf(c, "SET_DOCUMENT_NAME %s\n", q->document_name->buf)) return -1;
  if (q->concepts_relevancy_type && !sendf(c, "SET_CONCEPTS_RELEVANCY_TYPE %d\n", q->concepts_relevancy_type))
    return -1;
  if (c->major >= 3 && c->minor >= 3) {
    if (!yes_no(c, "SET_USE_CONCEPTS_RELEVANCY_CUTOFF ", q->concepts_use_cutoff == 1)) return -1;
    if (c->minor >= 4 && q->concepts_default_cutoff > 0 &&
        !sendf(c, "SET_CONCEPT_DEFAULT_RELEVANCY_CUTOFF %f \n", (double)q->concepts_default_cutoff))
      return -1;
  }
  if (version_at_least_vindal_client(c, 3, 10) &&
      !send(c,
            "SET_GET_CONCEPTS_METADATA Y\nSET_GET_CONCEPTS_UNIQUEID_METADATA Y\n"
            "SET_GET_CONCEPTS_COMMENTS_METADATA Y\nSET_GET_CONCEPTS_LINKS_METADATA Y\n"
            "SET_GET_CONCEPTS_AUTHOR_METADATA Y\nSET_GET_CONCEPTS_CDATE_METADATA Y\n"
            "SET_GET_CONCEPTS_MDATE_METADATA Y\nSET_GET_CONCEPTS_RULESTATUS_METADATA Y\n"))
    return -1;
  if (!send_document(c, q->document)) return -1;
  return project_loop(c, res, VINDAL_KIND_CONCEPTS, q->concepts_project_names, "SET_CONCEPTS_PROJECT %u\n",
                      extract_concepts, false);
}

// Same order as for concepts: settings, document, then one query per project. exchange_connected
// has already turned away servers below 3.7.
int32_t send_ruxo(vindal_client* c, vindal_request* q, vindal_result* res) {
  if (!send(c, "FEEDBACK N\n")) return -1;
  if (q->document_format > 1 ||
      !send(c, q->document_format == 1 ? "SET_DOCUMENT_FORMAT text\n" : "SET_DOCUMENT_FORMAT xml\n"))
    return -1;
  if (!send(c, "SET_DOCUMENT_ENCODING UTF-8\n")) return -1;
  if (q->document_name->len && !sendf(c, "SET_DOCUMENT_NAME %s\n", q->document_name->buf)) return -1;
  if (!sendf(c, "SET_RUXO_WORD_CONCORDANCE %d\n", q->ruxo_word_concordance) ||
      !sendf(c, "SET_RUXO_CHAR_CONCORDANCE %d\n", q->ruxo_char_concordance) ||
      !sendf(c, "SET_RUXO_MATCH_TYPE %d\n", q->ruxo_match_type) ||
      !send(c, q->ruxo_longest_match ? "SET_RUXO_LONGEST_MATCH_TYPE 1\n" : "SET_RUXO_LONGEST_MATCH_TYPE 0\n") ||
      !yes_no(c, "SET_RUXO_REMOVE_DUPLICATE_PREDICATES ", q->ruxo_remove_duplicate_predicates != 0) ||
      !yes_no(c, "SET_RUXO_WITH_CONCORDANCE ", q->ruxo_with_concordance != 0))
    return -1;
  // Decided once and used twice: it controls whether the canonical label setting is sent and which
  // extra lines the readers expect. Both must follow the same version test.
  bool full = version_at_least_vindal_client(c, 3, 15);
  if (full && !yes_no(c, "SET_RUXO_OUTPUT_CANONICAL_LABEL ", q->ruxo_output_canonical_label != 0)) return -1;
  if (!send_document(c, q->document)) return -1;
  return project_loop(c, res, VINDAL_KIND_RUXO, q->ruxo_project_names, "SET_RUXO_PROJECT %u\n", extract_facts,
                      full);
}

// The exchange on the client's live connection.
int32_t exchange_connected(vindal_client* c, vindal_request* q, vindal_result* res, uint32_t kind) {
  // Can be tested only after the greeting, which supplies the real version. A server that is too
  // old leaves the previous contents of res as they were.
  if (kind == VINDAL_KIND_RUXO && !version_at_least_vindal_client(c, 3, 7)) {
    report_error_text(ERR_ERROR, OLD_RUXO_SERVER);
    return -1;
  }
  reset_vindal_result(res);
  // The result keeps its own copy because the readers check positions against res->document and
  // cut matched text from it. It must therefore be in place before any reply is read.
  if (q->document->len && !set_n_d_string(res->document, q->document->buf, q->document->len)) return -1;
  const d_strings* names = kind == VINDAL_KIND_MCAT       ? c->mcat_projects
                           : kind == VINDAL_KIND_CONCEPTS ? c->concepts_projects
                                                          : c->ruxo_projects;
  // The names come from the server's listing, which is what project_loop searches and counts in to
  // find the number it sends.
  if (set_projects_vindal(res, kind, names) != 0) return -1;
  if (kind == VINDAL_KIND_MCAT) return send_categorization(c, q, res);
  if (kind == VINDAL_KIND_CONCEPTS) return send_concepts(c, q, res);
  return send_ruxo(c, q, res);
}

int32_t exchange_locked(vindal_client* c, vindal_request* q, vindal_result* res, uint32_t kind) {
  return connect_locked(c) == 0 ? exchange_connected(c, q, res, kind) : -1;
}

// Other threads wait on the lock for the full length of an exchange, including its time-outs. The
// single way out after locking passes the unlock.
int32_t run(vindal_client* c, vindal_request* q, vindal_result* res, uint32_t kind) {
  if (!c || !q || !res) return -1;
  lock_mutex_cond(c->lock);
  int32_t rc = exchange_locked(c, q, res, kind);
  // A finished exchange leaves nothing to read; a failed one may have left
  // any part of a reply unread, so its connection is not reused either.
  close_connection(c);
  unlock_mutex_cond(c->lock);
  return rc;
}

}  // namespace

// The zeroed memory supplies the remaining start values: no servers, no open socket and an empty
// inbox.
vindal_client* new_vindal_client(void) {
  vindal_client* c = (vindal_client*)alloc_zeroed_mem(sizeof(vindal_client));
  if (!c) return nullptr;
  c->banner_timeout = 20000000;
  // Stands in until a greeting stores the server's own version, so version_at_least_vindal_client
  // answers as for 3.15 before the first connection.
  c->major = 3;
  c->minor = 15;
  c->hosts = new_d_strings(1);
  c->ports = new_int_array(1);
  c->mcat_projects = new_d_strings(1);
  c->concepts_projects = new_d_strings(1);
  c->ruxo_projects = new_d_strings(1);
  c->line = new_d_string(256);
  c->error_text = new_d_string(100);
  c->lock = new_mutex();
  c->inbox = (char*)alloc_mem(VINDAL_INBOX);
  if (!c->inbox || !c->hosts || !c->ports || !c->mcat_projects || !c->concepts_projects || !c->ruxo_projects || !c->line ||
      !c->error_text || !c->lock) {
    // free_vindal_client checks each member for null, so it can also take down a client that was
    // built only in part.
    free_vindal_client(c);
    return nullptr;
  }
  return c;
}

// No other thread may be using the client or waiting on its lock, as the mutex is freed as well.
void free_vindal_client(vindal_client* c) {
  if (!c) return;
  if (c->socket > 0) skt_close(c->socket);
  d_strings* lists[] = {c->hosts, c->mcat_projects, c->concepts_projects, c->ruxo_projects};
  for (d_strings* l : lists)
    if (l) free_d_strings(l, l->owner);
  if (c->ports) free_array(c->ports);
  if (c->line) free_d_string(c->line);
  if (c->error_text) free_d_string(c->error_text);
  if (c->lock) free_mutex(c->lock);
  if (c->inbox) free_mem(c->inbox);
  free_mem(c);
}

// Does not take the lock, so servers should be added before the client is shared with other
// threads.
int32_t add_server_vindal_client(vindal_client* c, const char* host, int32_t port) {
  if (!c || !host || port <= 0) return -1;
  if (append_d_strings(c->hosts, host) == ABSENT) return -1;
  if (!set_int_array(c->ports, c->server_count, port)) {
    // Takes the host back out so that hosts and ports keep the same indexes; otherwise each later
    // port would belong to the wrong host.
    remove_d_strings(c->hosts, c->hosts->count - 1);
    return -1;
  }
  // Raised last, since connect_locked picks among the first server_count entries and both lists
  // must already hold the new one.
  c->server_count++;
  return 0;
}

// Leaves the connection open on success. The next run checks it with PING, uses it for one
// exchange and then closes it.
int32_t connect_vindal_client(vindal_client* c) {
  if (!c) return -1;
  lock_mutex_cond(c->lock);
  int32_t rc = connect_locked(c);
  unlock_mutex_cond(c->lock);
  return rc;
}

// Does not connect by itself: after a run the connection is closed and the answer is 0, while
// error_text still holds what that run collected.
int32_t get_latest_error_message_vindal_client(vindal_client* c) {
  if (!c) return 0;
  lock_mutex_cond(c->lock);
  int32_t rc = c->socket > 0 ? error_locked(c) : 0;
  unlock_mutex_cond(c->lock);
  return rc;
}

int32_t version_at_least_vindal_client(const vindal_client* c, int32_t major, int32_t minor) {
  if (!c) return 0;
  // The minor number matters just when the majors are equal: 4.0 satisfies a request for 3.15, and
  // 3.14 does not.
  return c->major > major || (c->major == major && c->minor >= minor);
}

// Runs an exchange on a connection the caller has opened, so the server list is not used. Once the
// arguments pass the first test the socket belongs to the client and is closed on return, whatever
// the result; when they do not, it stays with the caller.
int32_t exchange_on_socket_vindal(vindal_client* c, int32_t socket, vindal_request* q, vindal_result* res,
                                   uint32_t kind) {
  if (!c || !q || !res || socket <= 0) return -1;
  lock_mutex_cond(c->lock);
  // A connection kept from connect_vindal_client must go first, or adopt would overwrite its
  // descriptor and lose it.
  close_connection(c);
  int32_t rc = adopt(c, socket) == 0 ? exchange_connected(c, q, res, kind) : -1;
  close_connection(c);
  unlock_mutex_cond(c->lock);
  return rc;
}

int32_t run_categorization_vindal_client(vindal_client* c, vindal_request* q, vindal_result* res) {
  return run(c, q, res, VINDAL_KIND_MCAT);
}

int32_t run_concept_extraction_vindal_client(vindal_client* c, vindal_request* q, vindal_result* res) {
  return run(c, q, res, VINDAL_KIND_CONCEPTS);
}

// Fails with a message through the error report when the server speaks a protocol below 3.7; the
// other two operations have no such minimum check.
int32_t ruxo_query_vindal_client(vindal_client* c, vindal_request* q, vindal_result* res) {
  return run(c, q, res, VINDAL_KIND_RUXO);
}

// The questions to the authorization servers, the authorized request run and
// the request's access check.
#include "search/exec/authorization/qix_auth_check.h"

#include <string.h>

#include "search/index/doc_values/auth_set.h"
#include "search/index/doc_values/qix_doc_access.h"
#include "search/postings/filter/doc_filter.h"
#include "search/index/core/qix.h"
#include "search/index/core/print_error_qix.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/engine/request_execution.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/result_set.h"
#include "containers/hash/hash_long.h"
#include "http/download/download_http.h"
#include "http/header/header_http.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/tls/tls_http.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint64_t BUFFER_CAPACITY = 1000;
constexpr uint64_t URL_CAPACITY = 128;
constexpr uint64_t BODY_CAPACITY = 100;

void put_word(uint8_t* at, uint32_t v) {
  at[0] = (uint8_t)(v >> 24), at[1] = (uint8_t)(v >> 16), at[2] = (uint8_t)(v >> 8), at[3] = (uint8_t)v;
}

uint32_t get_word(const uint8_t* at) {
  return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | (uint32_t)at[3];
}

bool append_word(d_string* s, uint32_t v) {
  uint8_t b[4];
  put_word(b, v);
  return append_bytes_d_string(s, b, 4) != nullptr;
}

// The group of server s, made (with its empty buffer) when s has none yet;
// ABSENT when no memory.
uint32_t group_of(qix_auth_set* st, uint32_t s) {
  uint32_t g = find_hash_long(s, st->ids);
  if (g != ABSENT) return g;
  g = st->type_count;
  d_string* buffer = new_d_string(BUFFER_CAPACITY);
  if (!buffer || !set_ptr_array(st->texts, g, buffer)) {
    free_d_string(buffer);
    return ABSENT;
  }
  if (!set_int_array(st->list, g, (int32_t)s) || !set_int_array(st->first, g, 0) ||
      !set_int_array(st->second, g, 0)) {
    free_d_string(buffer);
    st->texts->items[g] = nullptr;
    return ABSENT;
  }
  set_hash_long(st->ids, s, g);
  st->type_count++;
  return g;
}

// Appends one item (access string, document) to its server's group; false
// when no memory (the item is then left out: it cannot be accepted).
bool add_item(qix_auth_set* st, uint32_t server, const char* access, uint32_t doc) {
  uint32_t g = group_of(st, server);
  if (g == ABSENT) return false;
  d_string* buffer = (d_string*)st->texts->items[g];
  uint64_t used = (uint32_t)get_int_array(st->first, g);
  uint64_t length = strlen(access);
  if (used + length + 4 > 0x7fffffffu) return false;
  if (buffer->capacity <= used + length + 4 && !reserve_d_string(buffer, 2 * (used + length) + 8)) return false;
  set_len_d_string(buffer, used);
  if (!append_word(buffer, (uint32_t)length) || !append_bytes_d_string(buffer, access, length)) {
    set_len_d_string(buffer, used);
    return false;
  }
  uint32_t n = (uint32_t)get_int_array(st->second, g);
  if (!set_int_array_2d(st->table, g, n, (int32_t)doc)) {
    set_len_d_string(buffer, used);
    return false;
  }
  set_int_array(st->first, g, (int32_t)(used + length + 4));
  set_int_array(st->second, g, (int32_t)(n + 1));
  return true;
}

// Sets doc's accepted byte (the bytes before it 0 when they are new).
void accept(qix_auth_set* st, uint32_t doc) {
  d_string* flags = st->allowed;
  uint64_t len = flags->len;
  if (doc >= len) {
    if (!reserve_d_string(flags, (uint64_t)doc + 2)) return;
    memset(flags->buf + len, 0, (uint64_t)doc + 1 - len);
    set_len_d_string(flags, (uint64_t)doc + 1);
  }
  flags->buf[doc] = 1;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// url = the server's URL with a final "*" replaced by the user name, every
// byte of the name but the unreserved ones percent-encoded so that no name
// can change the host, path or query the question goes to.
bool make_url(d_string* url, const char* base, const char* user) {
  size_t n = strlen(base);
  if (n == 0 || base[n - 1] != '*') {
    set_d_string(url, base);
    return url->len == n;
  }
  if (!set_n_d_string(url, base, n - 1)) return false;
  static const char HEX[] = "0123456789ABCDEF";
  for (const unsigned char* p = (const unsigned char*)user; *p; p++) {
    char e[3] = {'%', HEX[*p >> 4], HEX[*p & 15]};
    if (!(unreserved(*p) ? append_bytes_d_string(url, p, 1) : append_bytes_d_string(url, e, 3))) return false;
  }
  return true;
}

// Asks the group's server; the number of items it accepts.
uint32_t ask(const qix_auth_settings* settings, qix_auth_set* st, uint32_t g, const char* user, request_http* req,
             response_http* resp, tls_connection_http** tls, d_string* url, d_string* body) {
  uint32_t n = (uint32_t)get_int_array(st->second, g);
  uint32_t server = (uint32_t)get_int_array(st->list, g);
  if (n == 0 || !settings->urls) return 0;
  const char* base = get_d_strings(nullptr, settings->urls, server);
  if (!base || !*base) return 0;
  if (!make_url(url, base, user)) return 0;
  d_string* buffer = (d_string*)st->texts->items[g];
  uint32_t used = (uint32_t)get_int_array(st->first, g);
  uint32_t u = (uint32_t)strlen(user);
  clear_d_string(body);
  if (!append_word(body, 0) || !append_word(body, u) || !append_bytes_d_string(body, user, u) ||
      !append_word(body, n) || !append_bytes_d_string(body, buffer->buf, used))
    return 0;
  clear_response_http(resp);
  clear_request_http(req);
  set_content_type_header_http(req->header, "application/octet-stream");
  set_timeout_request_http(req, settings->timeout);
  set_method_request_http(req, HTTP_POST);
  set_url_request_http(req, url->buf);
  if (!set_body_request_http(req, body->buf, (uint32_t)body->len)) return 0;
  if (!*tls && (strncmp(url->buf, "https:", 6) == 0 || strncmp(url->buf, "HTTPS:", 6) == 0))
    *tls = new_tls_connection_http();
  const char* proxy = settings->proxy && settings->proxy->len ? settings->proxy->buf : nullptr;
  int32_t status = download_url_http(req, resp, *tls, proxy);
  if (status == 0) {
    print_error_qix("Fail to authenticate, unable to connect authorization server\n");
    return 0;
  }
  if (status != 200) {
    print_error_qix("Fail to authenticate, authorization server return %d\n", status);
    return 0;
  }
  uint64_t length = 0;
  const char* reply = get_body_response_http(resp, &length);
  return read_auth_reply_qix(st, g, reply, length);
}

}  // namespace

void clear_auth_state_qix(qix_auth_set* state) { clear_qix_auth_set(state); }

uint32_t read_auth_reply_qix(qix_auth_set* st, uint32_t g, const void* bytes, uint64_t length) {
  if (!st || !bytes || g >= st->type_count) return 0;
  uint32_t n = (uint32_t)get_int_array(st->second, g);
  if (n == 0 || length != 4 * (uint64_t)n) return 0;
  const uint8_t* reply = (const uint8_t*)bytes;
  uint32_t count = 0;
  for (uint32_t j = 0; j < n; j++) {
    if (get_word(reply + 4 * j) != 1) continue;
    accept(st, (uint32_t)get_int_array_2d(st->table, g, j));
    count++;
  }
  return count;
}

uint32_t authenticate_user_qix(const qix_auth_settings* settings, qix_auth_set* st, const char* user,
                               const qix_auth_hits* hits) {
  if (!st) return 0;
  clear_auth_state_qix(st);
  if (!user) user = "";
  uint32_t count = 0;
  request_http* req = new_request_http();
  response_http* resp = new_response_http();
  d_string* url = new_d_string(URL_CAPACITY);
  d_string* body = new_d_string(BODY_CAPACITY);
  tls_connection_http* tls = nullptr;
  if (settings && hits && hits->docs && hits->access && hits->servers && req && resp && url && body) {
    for (uint32_t j = 0; j < hits->count; j++) {
      const char* access = get_d_strings(nullptr, hits->access, j);
      add_item(st, (uint32_t)get_int_array(hits->servers, j), access ? access : "",
               (uint32_t)get_int_array(hits->docs, j));
    }
    for (uint32_t g = 0; g < st->type_count; g++) count += ask(settings, st, g, user, req, resp, &tls, url, body);
  }
  st->answered = 1;
  free_tls_connection_http(tls);
  free_request_http(req);
  free_response_http(resp);
  free_d_string(url);
  free_d_string(body);
  return count;
}

namespace {

void execute_and_gather(qix_auth_run* run, qix* index, qix_protocol_holder* server) {
  execute_request_qix(run->result, run->request, index, run->question_options, server, run->context);
  gather_results_qix(run->result, run->request, index, server, run->context);
}

uint32_t doubled(uint32_t asked) {
  uint64_t more = 2 * (uint64_t)asked + 2;
  return more < ABSENT ? (uint32_t)more : ABSENT;
}

// One authorization pass over the request: it asks for the run's number of
// hits (ranks FROM .. FROM + asked - 1) under the pass mark.
void execute_pass(qix_auth_run* run, qix* index, qix_protocol_holder* server, qix_auth_executor execute) {
  qix_search_query* q = run->request ? run->request->search : nullptr;
  if (q) {
    uint64_t last = (uint64_t)q->from + run->asked - (run->asked ? 1 : 0);
    q->to = last < ABSENT ? (uint32_t)last : ABSENT - 1;
    q->auth_pass = 1;
  }
  execute(run, index, server);
}

// Takes what a pass produced into the run: its total, and its hits (document,
// access string, the server its access type names) as the pass's hit list.
// An execution that produced nothing leaves both as they were; merged entries
// number the documents of several indexes, so they give no hit to judge.
void take_pass(qix_auth_run* run, qix* index) {
  const qix_search_result* r = run->result;
  if (!r || r->state == 0) return;
  run->total = r->total;
  qix_auth_hits* h = run->hits;
  if (!h || !h->docs || !h->access || !h->servers) return;
  h->count = 0;
  clear_d_strings(h->access);
  if (r->state != 1 || index->kind != QIX_LOCAL) return;
  uint32_t docs = get_doc_count_qix(index);
  for (uint32_t i = 0; i < r->entry_count; i++) {
    uint32_t doc = (uint32_t)get_int_array(r->ids, i);
    uint32_t type = 0;
    const char* access = doc < docs ? get_doc_payload_qix(index, doc, &type) : nullptr;
    if (!set_int_array(h->docs, i, (int32_t)doc) || !set_int_array(h->servers, i, (int32_t)type) ||
        !set_d_strings(h->access, i, access ? access : ""))
      return;
    h->count = i + 1;
  }
}

}  // namespace

void run_request_authorized_qix(qix_auth_totals* totals, qix_auth_run* run, qix* index,
                                const qix_auth_settings* settings, qix_protocol_holder* server,
                                qix_auth_executor execute) {
  if (!run) return;
  if (!execute) execute = execute_and_gather;
  // The index the request runs on: the given one, else the server state's
  // default, else the execution state's current one.
  qix* x = index ? index : server && server->index ? server->index : run->context ? run->context->current : nullptr;
  if (!run->search || !x || !has_doc_access_data_qix(x)) {
    execute(run, x, server);
    return;
  }
  if (!run->user || !*run->user || !settings) {
    // A missing identity must never widen what a request sees: nothing runs,
    // and the result (reused from request to request) is emptied.
    reset_qix_search_result(run->result);
    if (run->hits) run->hits->count = 0;
    run->total = 0;
    if (totals) totals->total = 0, totals->authorized = 0;
    return;
  }
  uint32_t wanted = run->asked;
  qix_search_query* q = run->request ? run->request->search : nullptr;
  uint32_t to = q ? q->to : 0;
  // The passes see every hit: the accepted documents trim the final run only.
  if (run->auth) run->auth->in_use = 0;
  run->asked = settings->enabled ? doubled(wanted) : ABSENT;
  uint32_t previous = ABSENT;
  uint32_t count = 0;
  bool first = true;
  for (;;) {
    run->pass = 1;
    execute_pass(run, x, server, execute);
    take_pass(run, x);
    bool last = (!first && run->total == previous) || !settings->enabled || run->asked >= ABSENT;
    first = false;
    count = authenticate_user_qix(settings, run->auth, run->user, run->hits);
    if (count > wanted || last) break;
    previous = run->total;
    run->counters[0] = run->counters[1] = 0;
    run->asked = doubled(run->asked);
    reset_qix_search_result(run->result);
  }
  run->counters[0] = run->counters[1] = 0;
  run->asked = wanted;
  run->pass = 0;
  if (q) q->to = to, q->auth_pass = 0;
  if (run->auth) run->auth->in_use = 1;
  execute(run, x, server);
  if (totals) totals->authorized = count;
}

#include "search/serve/protocol/protocol_handler.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include "net/line_reader/line_reader.h"
#include "search/query/request/protocol_parsed.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/serve/protocol/reply_writer.h"
#include "search/exec/remote/socket_reply.h"
#include "search/query/search_query/search_query.h"
#include "search/index/core/qix.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/engine/request_execution.h"
#include "search/exec/engine/request_preparation.h"
#include "containers/attr_tree/attr_tree.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"

namespace {

// The context's current index is forgotten; the index stays its loader's.
void drop_current_index(qix_query_context* context) {
  if (context) context->current = nullptr;
}

const char* text_of(const d_string* s) { return s && s->buf ? s->buf : ""; }

// 1 when text begins with word followed by a space or the end.
bool starts_with(const char* text, const char* word) { return strncmp(text, word, strlen(word)) == 0; }

// The line as it may be logged: the value of every SESSION_KEY shown as "***".
void masked_line(d_string* out, const char* line) {
  reset_d_string(out);
  const char* key = "SESSION_KEY=\"";
  const char* at = line;
  for (const char* hit; (hit = strstr(at, key));) {
    hit += strlen(key);
    append_n_d_string(out, at, (uint64_t)(hit - at));
    append_d_string(out, "***");
    const char* end = strchr(hit, '"');
    at = end ? end : hit + strlen(hit);
  }
  append_d_string(out, at);
}

// A prefix names no parent directory: no ".." path component.
bool climbs(const char* p) {
  for (const char* s = p; (s = strstr(s, "..")); s += 2) {
    bool start = s == p || s[-1] == '/';
    bool end = s[2] == 0 || s[2] == '/';
    if (start && end) return true;
  }
  return false;
}

// 1 when value is the served index's prefix or lies inside an allowed root.
bool prefix_allowed(const char* value, qix_protocol_holder* holder, const qix_serving_policy* policy) {
  const char* served = holder->index ? text_of(holder->index->prefix) : "";
  if (*served && strcmp(value, served) == 0) return true;
  if (!policy || !policy->index_roots || climbs(value)) return false;
  for (uint32_t i = 0; i < policy->index_roots->count; i++) {
    const char* root = get_d_strings(nullptr, policy->index_roots, i);
    size_t n = strlen(root);
    while (n > 1 && root[n - 1] == '/') n--;
    if (n && strncmp(value, root, n) == 0 && (value[n] == '/' || value[n] == 0)) return true;
  }
  return false;
}

// The first value of attribute name anywhere in the tree that is refused, or none.
const char* refused_prefix(attr_tree* t, attr_node* n, const char* name, d_string* value, qix_protocol_holder* holder,
                           const qix_serving_policy* policy, uint32_t depth) {
  if (get_attribute_attr_tree(value, name, n) && !prefix_allowed(text_of(value), holder, policy)) return text_of(value);
  if (depth > 10000) return nullptr;
  for (uint32_t i = 0; i < n->child_count; i++) {
    attr_node* child = get_node_attr_tree(get_child_id_attr_tree(n->id, i, t), t);
    if (!child) continue;
    if (const char* bad = refused_prefix(t, child, name, value, holder, policy, depth + 1)) return bad;
  }
  return nullptr;
}

// 1 when the peer of sock is trusted: in the policy's list, or loopback when the list is empty.
bool peer_trusted(int32_t sock, const qix_serving_policy* policy, d_string* text) {
  sockaddr_storage a;
  socklen_t n = sizeof a;
  memset(&a, 0, sizeof a);
  if (getpeername(sock, (sockaddr*)&a, &n) != 0) return false;
  int32_t kind = -1;
  const uint8_t* raw = nullptr;
  if (a.ss_family == AF_INET) {
    kind = 4;
    raw = (const uint8_t*)&((sockaddr_in*)&a)->sin_addr;
  } else if (a.ss_family == AF_INET6) {
    kind = 6;
    raw = (const uint8_t*)&((sockaddr_in6*)&a)->sin6_addr;
  }
  if (kind < 0) return false;
  if (!policy || !policy->trusted_peers || !policy->trusted_peers->count) return skt_is_loopback_address(kind, raw) == 1;
  if (qb_inet_ntop(kind, raw, text) != 0) return false;
  for (uint32_t i = 0; i < policy->trusted_peers->count; i++)
    if (strcmp(get_d_strings(nullptr, policy->trusted_peers, i), text->buf) == 0) return true;
  return false;
}

bool underscore_request(const char* line) {
  const char* l = starts_with(line, "MORE ") ? line + 5 : line;
  return l[0] == '_' || strstr(line, "GLOBAL_NB_DOCS=") || strstr(line, "GLOBAL_FT=");
}

// 1 when the policy lets this peer's parsed request through; warns when not.
bool request_allowed(int32_t sock, qix_protocol_holder* holder, qix_query_context* context, const char* line) {
  qix_serving_policy* policy = get_serving_policy_qix(holder);
  if (policy && !policy->peer_checked) return true;
  d_string* work = new_d_string(64);
  if (!work) return false;
  const char* refused = nullptr;
  if (underscore_request(line) && !peer_trusted(sock, policy, work)) {
    // Named by its keyword: the prefixes are not what was refused.
    const char* space = strchr(line, ' ');
    set_n_d_string(work, line, space ? (uint64_t)(space - line) : strlen(line));
    refused = work->buf;
  }
  qix_protocol_parsed_obj* p = context->parsed;
  if (!refused && p->reldoc && !prefix_allowed(text_of(p->reldoc_index_prefix), holder, policy))
    refused = text_of(p->reldoc_index_prefix);
  attr_node* root = get_root_attr_tree(p->tree);
  if (!refused && root) refused = refused_prefix(p->tree, root, "INDEX_PREFIX", work, holder, policy, 0);
  if (!refused && root) refused = refused_prefix(p->tree, root, "DATA_SOURCE", work, holder, policy, 0);
  if (refused) {
    d_string* m = new_printf_d_string("Index prefix refused: %s\n", refused);
    report_error_text(ERR_WARNING, m ? m->buf : "Index prefix refused: \n");
    if (m) free_d_string(m);
  }
  free_d_string(work);
  return !refused;
}

// Readiness under the holder's lock: 1 with the read lock held, 0 without it.
uint32_t wait_ready_read_locked(qix_protocol_holder* holder) {
  rw_lock* rw = holder->rwlock;
  mutex_cond* mc = holder->lock;
  if (rw && !timed_read_lock_rw_lock(rw, QIX_SERVING_WAIT_MS)) return 0;
  if (!mc) {
    if (holder->ready) return 1;
    if (rw) read_unlock_rw_lock(rw);
    return 0;
  }
  for (;;) {
    lock_mutex_cond(mc);
    uint32_t ready = holder->ready;
    if (ready) {
      unlock_mutex_cond(mc);
      return 1;
    }
    if (rw) read_unlock_rw_lock(rw);
    int32_t signalled = timed_wait_mutex_cond(mc, QIX_SERVING_WAIT_MS);
    unlock_mutex_cond(mc);
    if (!signalled) return 0;
    if (rw && !timed_read_lock_rw_lock(rw, QIX_SERVING_WAIT_MS)) return 0;
  }
}

// Empties the request and the parsed record, parses line; 1 when it is a complete request.
uint32_t parse_line(qix_request* request, qix_protocol_parser* set, qix_query_context* context, const char* line) {
  if (!set || !set->request || !context || !context->parsed) return 0;
  reset_qix_request(request);
  clear_qix_protocol_parsed_obj(context->parsed);
  if (!parse_str_qy(context->parsed, line, set->request, context->lexer_run)) return 0;
  set_d_string(context->parsed->request, line);
  return 1;
}

uint32_t prepare(qix_request* request, qix_protocol_parser* set, void* parts, qix_query_context* context, qix* index) {
  qix_field_names* fields = parts ? (qix_field_names*)((void**)parts)[1] : index ? index->field_names : nullptr;
  return prepare_request_qix(request, context->parsed, fields, set, context, index);
}

}  // namespace

qix_serving_policy* new_serving_policy_qix(void) {
  qix_serving_policy* p = (qix_serving_policy*)alloc_zeroed_mem(sizeof(qix_serving_policy));
  if (!p) return nullptr;
  p->document_root = new_d_string(64);
  p->index_roots = new_d_strings(4);
  p->trusted_peers = new_d_strings(4);
  p->peer_checked = 1;
  if (!p->document_root || !p->index_roots || !p->trusted_peers) {
    free_serving_policy_qix(p);
    return nullptr;
  }
  return p;
}

void free_serving_policy_qix(qix_serving_policy* p) {
  if (!p) return;
  if (p->document_root) free_d_string(p->document_root);
  if (p->index_roots) free_d_strings(p->index_roots, 0);
  if (p->trusted_peers) free_d_strings(p->trusted_peers, 0);
  free_mem(p);
}

qix_serving_policy* get_serving_policy_qix(qix_protocol_holder* holder) {
  return holder ? (qix_serving_policy*)holder->policy : nullptr;
}

qix_protocol_handler* new_protocol_handler_from_parser_qix(qix_protocol_parser* set) {
  qix_protocol_handler* h = new_qix_protocol_handler();
  if (!h) return nullptr;
  h->parsers = set;
  h->free_handler = free_protocol_handler_qix;
  h->run_stream = run_stream_protocol_handler_qix;
  h->run_one = run_one_protocol_handler_qix;
  h->run_socket = run_socket_protocol_handler_qix;
  h->read_reply = read_reply_socket_protocol_handler_qix;
  h->write_reply = write_reply_protocol_handler_qix;
  return h;
}

qix_protocol_handler* new_protocol_handler_qix(void) {
  qix_protocol_parser* set = new_protocol_parser_qix();
  if (!set) return nullptr;
  qix_protocol_handler* h = new_protocol_handler_from_parser_qix(set);
  if (!h) free_protocol_parser_qix(set, 0);
  return h;
}

void free_protocol_handler_qix(qix_protocol_handler* handler, int32_t owner) {
  if (!handler) return;
  free_protocol_parser_qix(handler->parsers, owner);
  free_mem(handler);
}

uint32_t run_request_text_qix(qix_request* request, qix_protocol_parser* set, void* parts, qix_query_context* context,
                              const char* text, qix* index) {
  if (!request || !text || !parse_line(request, set, context, text)) return 0;
  return prepare(request, set, parts, context, index);
}

uint32_t run_requests_from_stream_qix(qix_request* request, qix_protocol_parser* set, void* parts,
                                      qix_query_context* context, FILE* stream, qix* index) {
  if (!request || !stream || !context) return 0;
  d_string* line = new_d_string(1024);
  if (!line) return 0;
  uint32_t done = 0;
  while (!done && read_line_d_string(line, stream)) {
    if (!parse_line(request, set, context, line->buf)) continue;
    if (prepare(request, set, parts, context, index)) {
      done = 1;
      break;
    }
    // A request that could not be prepared leaves no index behind for the next one.
    drop_current_index(context);
    reset_qix_request(request);
  }
  free_d_string(line);
  return done;
}

uint32_t run_stream_protocol_handler_qix(qix_request* request, qix_protocol_handler* handler, void* parts,
                                         qix_query_context* context, FILE* stream, qix* index) {
  return handler ? run_requests_from_stream_qix(request, handler->parsers, parts, context, stream, index) : 0;
}

uint32_t run_one_protocol_handler_qix(qix_request* request, qix_protocol_handler* handler, void* parts,
                                      qix_query_context* context, void* request_record, const char* text,
                                      qix* index) {
  if (!handler) return 0;
  if (request_record) {
    // Writing a request record's text belongs to the remote index client.
    report_error_text(ERR_ERROR, "operation not available");
    return 0;
  }
  return run_request_text_qix(request, handler->parsers, parts, context, text, index);
}

uint32_t run_socket_protocol_handler_qix(qix_request* request, qix_protocol_handler* handler, int32_t sock,
                                         qix_protocol_holder* holder, qix_query_context* context, FILE* log) {
  if (!request || !handler || !holder || !context || sock < 0) return 0;
  // The server's wildcard expansion limit is the holder's.
  if (holder->limit) context->expansion_limit = holder->limit;
  d_string* line = new_d_string(1024);
  d_string* shown = new_d_string(1024);
  uint32_t ok = line && shown;
  if (ok) {
    uint32_t wait_ms = holder->timeout_applies && holder->read_timeout ? holder->read_timeout : 0;
    ok = read_protocol_line_qix(line, sock, wait_ms, QIX_MAX_LINE) == 1;
  }
  // Once a line was read the peer waits for an answer: a request that is not
  // served gets the error reply at once, and the reason is reported, so that
  // neither the client nor whoever reads the server's reports is left
  // guessing. An empty line is answered the same way: a client that sent one
  // waits for a reply like any other.
  const char* unserved = nullptr;
  if (ok) {
    while (line->len && line->buf[line->len - 1] == '\r') cut_line_qix(line, line->len - 1);
    if (holder->logging && log && line->len) {
      masked_line(shown, line->buf);
      skt_trace_line(shown->buf, 1, log);
    }
    if (!parse_line(request, handler->parsers, context, line->buf)) {
      ok = 0;
      masked_line(shown, line->buf);
      if (shown->len > 200) cut_line_qix(shown, 200);
      d_string* m = line->len ? new_printf_d_string("Request does not parse: %s\n", shown->buf) : nullptr;
      report_error_text(ERR_WARNING, m ? m->buf : line->len ? "Request does not parse\n" : "Empty request line\n");
      if (m) free_d_string(m);
      unserved = QIX_UNSERVED_UNPARSED;
    } else if (!request_allowed(sock, holder, context, line->buf)) {
      ok = 0;
      unserved = QIX_UNSERVED_REFUSED;
    }
  }
  // A GETDOC read from a socket is served from the policy's document root
  // (none when it is empty); without a policy the root the host set stays.
  if (ok && context->parsed->getdoc && get_serving_policy_qix(holder))
    set_document_root_qix(text_of(get_serving_policy_qix(holder)->document_root));
  if (ok && !(ok = wait_ready_read_locked(holder))) unserved = QIX_UNSERVED_NOT_READY;
  if (ok && !prepare(request, handler->parsers, (void*)holder->index_parts, context, holder->index)) {
    // The caller holds the read lock exactly when it got 1.
    if (holder->rwlock) read_unlock_rw_lock(holder->rwlock);
    ok = 0;
    unserved = QIX_UNSERVED_UNPREPARED;
  }
  if (unserved && shown) {
    write_error_reply_qix(shown, unserved);
    skt_send_block64(sock, shown->buf, (int64_t)shown->len);
  }
  // A client must not make the server create or fill files: a request read
  // from a socket is served, so its dump options are ignored.
  if (ok && request->search) request->search->served = 1;
  if (line) free_d_string(line);
  if (shown) free_d_string(shown);
  return ok;
}

#include "search/exec/engine/request_execution.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "search/index/doc_values/qix_doc_access.h"
#include "search/exec/authorization/authorized_execution.h"
#include "search/exec/remote/socket_reply.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_bool_display_switch.h"
#include "search/index/core/remote_connections.h"
#include "search/rank/ranked_search/accumulator_limit.h"
#include "search/exec/engine/index_set_execution.h"
#include "search/rank/result_set/qix_alerts.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/wildcard_expander/wildcard_expander.h"
#include "search/index/context/query_context.h"
#include "search/exec/question_search/question_execution.h"
#include "search/rank/ranked_search/ranked_search.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/concept_return.h"
#include "search/rank/result_set/ranking.h"
#include "search/rank/result_set/result_set.h"
#include "search/rank/boolean_search/boolean_search.h"
#include "search/rank/boolean_search/query_mapping.h"
#include "containers/trie/byte_count_table.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t NONE = 100000000;

// The connection a remote execution leaves for its gathering: the socket
// first (the reply reader's view), then what a second try needs.
struct remote_connection {
  int32_t socket;
  uint32_t reused;     // taken from the kept connections
  qix* remote;
  d_string* line;      // the request line sent
};

void copy_text(d_string* to, const d_string* from) {
  const char* text = from && from->buf ? from->buf : "";
  set_d_string(to, text);
}

// Empties the alert list, keeping its storage.
void empty_alerts(qix_alerts* a) {
  if (!a) return;
  a->count = 0;
  clear_d_strings(a->names);
  clear_int_array(a->value_counts);
  clear_d_strings_2d(a->values);
}

// Adds the "MAPPING" alert when table maps the query text.
void add_mapping_alert(qix_search_result* result, qix_search_query* q, void* table) {
  if (!table || !q->query_text || !q->query_text->len) return;
  d_string* mapped = new_d_string(64);
  if (!mapped) return;
  if (map_query_text_qix(mapped, q->query_text->buf, (const qix_mapping_table*)table))
    add_alert_qix(result->alerts, "MAPPING", mapped->buf);
  free_d_string(mapped);
}

// The reply's note on the request's wildcards: one cut at the expansion
// limit, or one that could not be expanded over the index set. Once a reply.
void add_expansion_alert(qix_search_result* result, qix_query_context* context) {
  if (!context || !context->expansion_notes || has_alert_qix(result->alerts, QIX_EXPANSION_ALERT)) return;
  char text[160];
  if (context->expansion_notes & QIX_EXPANSION_CAPPED) {
    snprintf(text, sizeof text, "a wildcard matches more than %u words: only the first %u are searched",
             context->expansion_limit, context->expansion_limit);
    add_alert_qix(result->alerts, QIX_EXPANSION_ALERT, text);
  }
  if (context->expansion_notes & QIX_EXPANSION_UNSUPPORTED)
    add_alert_qix(result->alerts, QIX_EXPANSION_ALERT,
                  "a wildcard cannot be expanded over this index set: it matches nothing");
}

void add_spelling_alert(qix_search_result* result, qix_search_query* q, qix* index, qix_query_context* context) {
  if (!index->speller || !q->query_text || !q->query_text->len) return;
  d_string* proposed = new_d_string(64);
  if (!proposed) return;
  if (correct_query_spelling_qix(proposed, q->query_text->buf, index, context))
    add_alert_qix(result->alerts, "SPELLING", proposed->buf);
  free_d_string(proposed);
}

// Enters each boolean-display group of the query (term ids, each group ended
// by 100000000) in the query's byte count table, once per request.
void add_display_groups(qix_search_query* q, qix* index, qix_query_context* context) {
  byte_count_table* table = q->display_counts;
  if (!q->display_counting || !table || table->key_count || !has_bool_display_qix(index)) return;
  int_array* groups = q->display_groups;
  int_array* work = context ? context->work[0] : nullptr;
  if (!groups || !work) return;
  uint32_t at = 0;
  for (uint32_t g = 0; g < q->display_group_count && at < groups->size; g++) {
    uint32_t n = 0;
    for (; at < groups->size && (uint32_t)groups->items[at] != NONE; at++) {
      if (!set_int_array(work, n, groups->items[at])) return;
      n++;
    }
    at++;  // past the group's end mark
    add_units_byte_count_table(table, (const uint32_t*)work->items, n);
  }
}

// A new connection to index's server waiting no longer than a reply line
// may, or -1.
int32_t connect_remote(qix* index, qix_protocol_holder* holder) {
  const char* host = index->host && index->host->buf ? index->host->buf : "";
  uint32_t wait_us = holder && holder->timeout_applies ? holder->read_timeout * 1000u : 0;
  int32_t sock = wait_us ? skt_open_with_timeout(host, (int32_t)index->port, wait_us) : skt_open(host, (int32_t)index->port);
  if (sock >= 0 && skt_is_connected(sock)) skt_set_keepalive(sock, 1);
  return sock;
}

void end_remote(remote_connection* c) {
  if (c->socket >= 0) {
    if (skt_is_connected(c->socket)) skt_set_keepalive(c->socket, 0);
    skt_close(c->socket);
  }
  free_d_string(c->line);
  free_mem(c);
}

void execute_remote(qix_search_result* result, qix_search_query* q, qix* index, qix_protocol_holder* holder) {
  // A connection kept from an earlier request saves connecting again.
  int32_t sock = take_remote_connection_qix(index);
  uint32_t reused = sock >= 0;
  if (sock < 0) sock = connect_remote(index, holder);
  // A server that cannot be reached leaves the result empty and marked failed,
  // so that an index set answers with the other members' hits and says which
  // member is missing.
  if (sock < 0) {
    result->failed = 1;
    return;
  }
  remote_connection* c = (remote_connection*)alloc_zeroed_mem(sizeof(remote_connection));
  d_string* line = c ? new_d_string(q->request_text ? q->request_text->len + 2 : 2) : nullptr;
  if (!line) {
    free_mem(c);
    skt_close(sock);
    return;
  }
  c->socket = sock;
  c->reused = reused;
  c->remote = index;
  c->line = line;
  result->connection = c;
  copy_text(line, q->request_text);
  append_d_string(line, "\n");
  skt_send_string(sock, line->buf);
}

// Closed by the server, or failed: a kept connection the server ended while
// it was idle looks like this.
bool connection_ended(int32_t sock) {
  char b;
  ssize_t n = recv(sock, &b, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void gather_remote(qix_search_result* result, qix_protocol_holder* holder, qix_query_context*) {
  remote_connection* c = (remote_connection*)result->connection;
  if (!c) return;
  uint64_t taken = 0;
  int32_t ok = read_reply_counted_qix(result, c->socket, holder, nullptr, &taken);
  // A kept connection the server had closed gives nothing at all: the request
  // goes once more on a new connection.
  if (!ok && c->reused && !taken && connection_ended(c->socket)) {
    skt_close(c->socket);
    c->reused = 0;
    c->socket = connect_remote(c->remote, holder);
    if (c->socket >= 0 && skt_send_string(c->socket, c->line->buf))
      ok = read_reply_counted_qix(result, c->socket, holder, nullptr, &taken);
    else
      result->failed = 1;
  }
  // A reply read to its end leaves the connection ready for the next request.
  if (ok) {
    put_remote_connection_qix(c->remote, c->socket);
    c->socket = -1;
  }
  end_remote(c);
  result->connection = nullptr;
}

void gather_set(qix_search_result* result, qix_request* request, qix* set, qix_protocol_holder* holder,
                qix_query_context* context) {
  qix_search_query* q = request->search;
  if (!context) return;
  // One member result per virtual-server entry (gathered one by one while
  // they executed), else per member, gathered here first.
  uint32_t count = set->vsvr_count ? set->vsvr_count : set->member_count;
  qix_search_result** parts = count ? ensure_search_results_qix_query_context(context, count) : nullptr;
  if (parts && !set->vsvr_count)
    for (uint32_t i = 0; i < count; i++) gather_results_qix(parts[i], request, set->members[i], holder, context);
  if (parts) collect_sub_results_qix(result, parts, count);
  result->state = 2;
  // Each member that failed is named in the reply (its position in the set),
  // which still carries the other members' hits.
  char number[16];
  for (uint32_t i = 0; parts && i < count && request->mode != QIX_REQUEST_QUESTION; i++) {
    if (!parts[i] || !parts[i]->failed) continue;
    snprintf(number, sizeof number, "%u", i);
    add_alert_qix(result->alerts, "MEMBER_ERROR", number);
  }
  if (request->mode == QIX_REQUEST_QUESTION) {
    merge_question_results_qix(result, request, context);
    q->internal = 0;
    return;
  }
  merge_alerts_and_terms_qix(result, q, set, context);
  add_expansion_alert(result, context);
  // Ranked by the SORT code's keys; a code without a sort step merges nothing.
  merge_results_qix(result, q, set, context);
  if (q->time_sampling && q->kind == SEARCH_QUERY_BSEARCH) merge_time_samples_qix(result, set);
  q->internal = 0;
}

}  // namespace

uint32_t has_sort_step_qix(uint32_t code) { return code <= 27 && code != 5; }

void reset_qix_search_result(qix_search_result* r) {
  if (!r) return;
  r->state = 0;
  r->failed = 0;
  r->merge_count = 0;
  r->entry_count = 0;
  r->total = 0;
  r->term_count = 0;
  r->time_bucket_count = 0;
  r->concept_bound = 0;
  r->term_bound = 0;
  r->global_doc_count = 0;
  if (r->merge_parts) memset(r->merge_parts->items, 0, (size_t)r->merge_parts->size * sizeof(void*));
  int_array* ints[] = {r->ids,         r->dates,        r->counts,       r->second_values,
                       r->flag_counts, r->payload_counts, r->term_counts, r->time_buckets,
                       r->concept_counts, r->concept_term_counts, r->global_docs};
  for (int_array* a : ints)
    if (a) clear_int_array(a);
  float_array* floats[] = {r->scores, r->x, r->y, r->z, r->details[0], r->details[1], r->details[2],
                           r->details[3], r->details[4]};
  for (float_array* a : floats)
    if (a) clear_float_array(a);
  d_strings* lists[] = {r->urls, r->infos, r->bool_texts, r->payloads, r->concordances, r->term_texts};
  for (d_strings* l : lists)
    if (l) clear_d_strings(l);
  empty_alerts(r->alerts);
  r->ping_version = -1;
  r->doc_requested = 0;
  if (r->doc_path) reset_d_string(r->doc_path);
  r->reply_ready = 0;
  if (r->reply_text) reset_d_string(r->reply_text);
  reset_question_result_qix(r);
  r->time_mode = 2;
}

void run_local_search_qix(qix_search_result* result, qix_search_query* q, qix* index, qix_query_context* context) {
  if (!result || !q || !index) return;
  uint32_t limit = accumulator_capacity_qix(index);
  add_mapping_alert(result, q, index->query_mapping);
  add_spelling_alert(result, q, index, context);
  add_expansion_alert(result, context);
  add_display_groups(q, index, context);
  if (q->concept_return != NONE) {
    if (qix_concept_return* concepts = get_concept_return_qix(index))
      mark_concept_return_qix(result, concepts, q->concept_return);
  }
  if (q->kind == SEARCH_QUERY_FSEARCH) {
    // A request that cannot be answered says so instead of looking like one
    // that matched nothing.
    if (!has_sort_step_qix(q->sort)) {
      char text[64];
      snprintf(text, sizeof text, "Unsupported sort method %u\n", q->sort);
      report_error_text(ERR_WARNING, text);
      return;
    }
    if (!q->or_count) {
      report_error_text(ERR_WARNING, "Empty query\n");
      return;
    }
    if (q->sort == 0 || q->sort == 3) {
      run_ranked_search_downward_qix(result, q, index, context);
      return;
    }
    run_ranked_search_upward_qix(result, q, index, context);
    // The upward pass stops counting once its accumulator is full; the newest
    // documents it could not hold are counted by a downward pass.
    if (limit < result->total && (q->sort == 1 || q->sort == 2 || q->sort == 4) && context) {
      if (!context->second_result) context->second_result = new_qix_search_result();
      qix_search_result* second = context->second_result;
      if (!second) return;
      reset_qix_search_result(second);
      uint32_t sort = q->sort;
      q->sort = 0;
      run_ranked_search_downward_qix(second, q, index, context);
      q->sort = sort;
      result->total += second->total;
    }
    return;
  }
  if (q->kind == SEARCH_QUERY_BSEARCH) run_boolean_search_qix(result, q, index, context);
}

namespace {

// Whether the documents a request on x finds are held by this process: a
// remote member serves the request itself, through its own authorized run.
bool documents_held_here(qix* x) {
  while (x && x->kind == QIX_SET && x->members && x->member_count && x->members[0]) x = x->members[0];
  return x && x->kind == QIX_LOCAL;
}

// A request as it runs here, the served request's authorization pass aside.
void execute_here(qix_search_result* result, qix_request* request, qix* index, void* question_options,
                  qix_protocol_holder* holder, qix_query_context* context) {
  if (!result || !request) return;
  reset_qix_search_result(result);
  qix_search_query* q = request->search;
  if (q->getdoc) {
    result->doc_requested = 1;
    copy_text(result->doc_path, q->url);
    return;
  }
  if (q->isearch) {
    result->reply_ready = 1;
    copy_text(result->reply_text, q->isearch_terms);
    return;
  }
  if (!index && context) index = context->current;
  if (!index) {
    report_error_text(ERR_WARNING, "No index for the request\n");
    return;
  }
  switch (index->kind) {
    case QIX_LOCAL:
      if (request->mode == QIX_REQUEST_QUESTION) {
        run_question_request_qix(result, request, index, question_options, holder, context);
      } else if (q->ping) {
        result->ping_version = 1;
        result->state = 1;
      } else if (q->internal && q->kind == SEARCH_QUERY_FSEARCH && !q->global_ft_count &&
                 is_statistics_sort_qix(q->sort)) {
        collect_global_statistics_qix(result, q, index, context);
      } else {
        run_local_search_qix(result, q, index, context);
      }
      return;
    case QIX_SET:
      execute_index_set_members_qix(result, request, index, question_options, holder, context);
      add_mapping_alert(result, q, index->query_mapping);
      return;
    case QIX_REMOTE:
      execute_remote(result, q, index, holder);
      return;
    default:
      return;
  }
}

void gather_here(qix_search_result* result, qix_request* request, qix* index, qix_protocol_holder* holder,
                 qix_query_context* context) {
  if (!result || !request || request->search->getdoc) return;
  if (!index && context) index = context->current;
  if (!index) return;
  if (index->kind == QIX_SET) {
    // A set answers a ping itself (execute_index_set_members_qix).
    if (request->search->ping && request->mode != QIX_REQUEST_QUESTION) return;
    gather_set(result, request, index, holder, context);
  } else if (index->kind == QIX_REMOTE) {
    gather_remote(result, holder, context);
  }
}

// The authorization pass's executor for a served request: it runs each
// execution here directly, not through execute_request_qix again.
void execute_and_gather(qix_auth_run* run, qix* index, qix_protocol_holder* holder) {
  execute_here(run->result, run->request, index, run->question_options, holder, run->context);
  gather_here(run->result, run->request, index, holder, run->context);
}

}  // namespace

void execute_request_qix(qix_search_result* result, qix_request* request, qix* index, void* question_options,
                         qix_protocol_holder* holder, qix_query_context* context) {
  if (!result || !request) return;
  qix_search_query* q = request->search;
  qix* x = index ? index : context ? context->current : nullptr;
  if (q->served && !q->authorized_run && !q->getdoc && !q->isearch && x && request->mode == QIX_REQUEST_SEARCH &&
      documents_held_here(x)) {
    // A request from a socket may come from anyone: it runs the way the
    // authorized run runs it, so a search on an index with per-document access
    // data sees only what its user may see (nothing when it names none). That
    // run executes and gathers; the caller's gather step then does nothing.
    // While it runs, the members of an index set (executed one by one through
    // execute_request_qix) are inside this pass and take no pass of their own.
    // The result is not emptied here: every way through that run empties it
    // before anything is written (the executor's first step, or the run itself
    // when nothing may run), and a full match list's arrays cost their whole
    // length to empty.
    q->authorized_run = 1;
    execute_authorized_request_qix(result, request, x, holder, context, execute_and_gather);
    q->authorized_run = 2;
    return;
  }
  execute_here(result, request, index, question_options, holder, context);
}

void gather_results_qix(qix_search_result* result, qix_request* request, qix* index, qix_protocol_holder* holder,
                        qix_query_context* context) {
  if (!result || !request) return;
  if (request->search->authorized_run == 2) {
    // The served request's authorization pass gathered it already.
    request->search->authorized_run = 0;
    return;
  }
  gather_here(result, request, index, holder, context);
}

#include "search/serve/protocol/qix_client_local.h"

#include "search/exec/authorization/authorized_execution.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_loader.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/result_set.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"

namespace {

// The index the request's preparation loaded into state (other than before,
// the caller's) is released with its read lock, so that a builder may replace
// its files; the caller's index comes back as the current one. The regions
// and the loader that held the image are emptied only when the caller had no
// index of its own in them.
void drop_loaded_index(qix_query_context* state, qix* before) {
  qix* x = state->current;
  state->current = before;
  if (!x || x == before) return;
  file_rwlock* lock = x->read_lock;
  x->read_lock = nullptr;
  rm_qix(x, 0);
  release_file_read_lock_qix(lock);
  if (before) return;
  if (state->regions[0]) reset_plmr(state->regions[0]);
  if (state->regions[1]) reset_plmr(state->regions[1]);
  if (state->loader) clear_loader_qix(state->loader);
}

int32_t failed(qix_client_reply* reply) {
  set_d_string(reply->error_text, "SOCKET ERROR");
  return -3;
}

}  // namespace

int32_t search_local_qix_client(qix_client_reply* reply, qix_protocol_handler* handler, const char* request,
                                qix* index, qix_query_context* state, uint32_t squery_variant) {
  if (!reply) return 0;
  reset_qix_client_reply(reply);
  if (!handler || !handler->run_one || !handler->write_reply || !state || !request) return 0;
  qix* before = state->current;
  qix_request* r = new_qix_request();
  qix_search_result* result = r ? new_qix_search_result() : nullptr;
  d_string* out = result ? new_d_string(1024) : nullptr;
  int32_t n = -3;
  if (out && handler->run_one(r, handler, nullptr, state, nullptr, request, index)) {
    qix_search_query* q = r->search;
    // The run's parse starts from a fresh request, so the switch is applied
    // after it; a query whose preparation already needs the variant keeps it.
    if (squery_variant) q->squery_variant = squery_variant;
    execute_authorized_request_qix(result, r, index, nullptr, state);
    qix* searched = index ? index : state->current;
    if (handler->write_reply(out, result, searched, r, handler, state)) {
      qix_line_source source;
      init_memory_line_source_qix_client(&source, out->buf, out->len);
      n = q->isearch ? read_term_info_qix_client(&source, reply) : read_reply_qix_client(&source, reply);
    }
  }
  if (n == -3) failed(reply);
  free_d_string(out);
  if (result) release_qix_search_result(result);
  free_qix_request(r, 0);
  if (!index) drop_loaded_index(state, before);
  return n;
}

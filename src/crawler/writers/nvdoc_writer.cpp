/*
 * Routes documents and links to output handles chosen by filter rules. Adding a rule adapts it and
 * files it under its handle in a pair of parallel lists, which the document writer and the link
 * deliverer keep through the same helpers. Delivery renders the document or link once as text,
 * tests that text against each entry's rule set under the read lock, and passes matches to a
 * per-handle function that switches on the delivery type. Adding and clearing take the write lock,
 * so entries cannot change during a delivery.
 */
#include "crawler/writers/nvdoc_writer.h"

#include <string.h>

#include "search/index/doc_sender/doc_sender.h"
#include "crawler/crawler/requeue_url.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/rules/filter_rule_set.h"
#include "containers/pool/scratch_pool.h"
#include "http/manager/http_manager.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/logger/logger.h"
#include "threads/sync/rw_lock.h"

namespace {

const char DOC_MODULE[] = "NVDOC_WRITER";
const char LINK_MODULE[] = "NVLINK_DELIVER";
const char WRITER_BANNER[] = "************ NVDOC WRITER ************\n";
const char DELIVER_BANNER[] = "************ LINK DELIVER ************\n";

// The entry lists both objects share in shape.
struct entries {
  // These point to the owner's own fields, so a copy passed by value still changes the owner. The
  // braced initialisers below fill the members by position, so the order here must match them.
  ptr_array** rule_sets;
  ptr_array** handles;
  uint64_t* count;
  rw_lock** lock;
  model_registry* models;
};

// Each step runs only when the one before it succeeded, so the lock alone tells whether everything
// was made. On failure the later members are null, and the caller cleans up through free_lists.
bool make_lists(entries e) {
  *e.rule_sets = new_ptr_array(3);
  *e.handles = *e.rule_sets ? new_ptr_array(3) : nullptr;
  *e.lock = *e.handles ? new_rw_lock() : nullptr;
  return *e.lock != nullptr;
}

// Frees the rule sets and empties the lists (write lock held, or no other user).
void drop_entries(entries e) {
  for (uint64_t i = 0; i < *e.count; i++) {
    free_filter_rule_set((filter_rule_set*)get_ptr_array(*e.rule_sets, (uint32_t)i));
    set_ptr_array(*e.rule_sets, (uint32_t)i, nullptr);
    set_ptr_array(*e.handles, (uint32_t)i, nullptr);
  }
  *e.count = 0;
}

void free_lists(entries e) {
  // Copes with a half-built owner: a list or lock that was never made is null, and the zeroed
  // count means no entries to drop.
  if (*e.rule_sets && *e.handles) drop_entries(e);
  free_array(*e.rule_sets);
  free_array(*e.handles);
  if (*e.lock) free_rw_lock(*e.lock);
}

// Takes over adapted and frees it on every path, including a refusal, so callers pass a freshly
// made rule and forget it. A null rule or handle gives 0 before the lock is touched.
int32_t add_entry(entries e, nvcrawler_filter_rule* adapted, writer_handle* handle) {
  if (!adapted || !handle) {
    free_nvcrawler_filter_rule(adapted);
    return 0;
  }
  write_lock_rw_lock(*e.lock);
  int32_t ok = 0;
  // The search by handle pointer keeps one entry per handle. With handles A and B listed, adding
  // for B stops at 1 and the rule joins that set; adding for C runs to 2, equal to the count, and
  // makes a new entry there.
  uint64_t i = 0;
  while (i < *e.count && get_ptr_array(*e.handles, (uint32_t)i) != handle) i++;
  if (i < *e.count) {
    ok = add_rule_filter_rule_set((filter_rule_set*)get_ptr_array(*e.rule_sets, (uint32_t)i), adapted);
  } else {
    filter_rule_set* set = new_filter_rule_set(e.models);
    ok = set && add_rule_filter_rule_set(set, adapted);
    const uint32_t at = (uint32_t)*e.count;
    ok = ok && set_ptr_array(*e.rule_sets, at, set) && set_ptr_array(*e.handles, at, handle);
    if (ok) {
      ++*e.count;
    } else {
      // The set may already be stored when the handle could not be, so the slot is cleared before
      // the set is freed.
      set_ptr_array(*e.rule_sets, at, nullptr);
      free_filter_rule_set(set);
    }
  }
  write_unlock_rw_lock(*e.lock);
  free_nvcrawler_filter_rule(adapted);
  return ok;
}

bool is_unreserved(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Bytes are read as unsigned so that the shift and mask give table indexes from 0 to 15 even above
// 127. A slash, 0x2F, becomes %2F.
void append_encoded(d_string* out, const char* text) {
  static const char HEX[] = "0123456789ABCDEF";
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    if (is_unreserved(*p)) {
      append_bytes_d_string(out, p, 1);
    } else {
      const char e[3] = {'%', HEX[*p >> 4], HEX[*p & 15]};
      append_bytes_d_string(out, e, 3);
    }
  }
}

// The AddUrl request through a fresh HTTP client; its result.
int32_t request_add_url(const char* request_url) {
  // Each object is made only if the previous one was, so a non-null pool means all four exist and
  // the request can be prepared.
  http_manager* m = new_http_manager();
  request_http* req = m ? new_request_http() : nullptr;
  response_http* resp = req ? new_response_http() : nullptr;
  scratch_pool* pool = resp ? new_scratch_pool() : nullptr;
  int32_t ok = 0;
  if (pool && prepare_headers_http_manager(req, m, request_url, pool))
    ok = get_url_http_manager(m, req, resp, pool);
  if (pool) release_scratch_pool(pool, 0);
  free_response_http(resp);
  free_request_http(req);
  free_http_manager(m);
  return ok;
}

// Uses the socket writer only for its host, port and token. The request goes through a client of
// its own, so it does not wait for the mutex a document send holds.
int32_t deliver_to_socket(writer_handle* handle, nvlink* link) {
  socket_writer* w = (socket_writer*)handle->target;
  const char* url = get_url_nvlink(link);
  d_string* request = new_d_string(256);
  if (!request) return 0;
  add_url_request_text(request, w, url);
  int32_t ok = 0;
  if (strpbrk(url, "\r\n")) {
    // A line break would split the request line the receiver reads: never sent,
    // and logged in its encoded form so that it cannot forge log lines either.
    reset_d_string(request);
    append_encoded(request, url);
    log_message_logger(handle->log, LOG_WARN, LINK_MODULE, "Fail to deliver link %s to socket", request->buf);
    free_d_string(request);
    return 0;
  }
  ok = request_add_url(request->buf);
  if (ok)
    log_message_logger(handle->log, LOG_INFO, LINK_MODULE, "Deliver link %s to socket", url);
  else
    log_message_logger(handle->log, LOG_WARN, LINK_MODULE, "Fail to deliver link %s to socket", url);
  free_d_string(request);
  return ok;
}

}  // namespace

// ---- per handle

const char* add_url_request_text(d_string* out, socket_writer* writer, const char* url) {
  // For the URL text a/b?c=1 and the token x y the query reads url=a%2Fb%3Fc%3D1&token=x%20y.
  // Encoding & and = keeps the URL's own parameters from being taken as parameters of this
  // request.
  set_printf_d_string(out, "http://%s:%d/webadmin/AddUrl?url=", writer->client->host->buf, (int)writer->client->port);
  append_encoded(out, url);
  if (writer->token->len) {
    append_d_string(out, "&token=");
    append_encoded(out, writer->token->buf);
  }
  return out->buf;
}

int32_t write_document_writer_handle(writer_handle* handle, nvdoc* doc) {
  const char* url = get_url_nvdoc(doc);
  switch (handle->deliver_type) {
    case DELIVER_FILE: {
      d_string* record = new_d_string(1024);
      uint64_t n = record ? write_file_record_nvdoc(record, doc) : 0;
      // A record that came out empty, or a write that stored fewer than n bytes, counts as a
      // failure.
      bool ok = record && n && write_file_writer((file_writer*)handle->target, record->buf, n) == n;
      free_d_string(record);
      if (ok)
        log_message_logger(handle->log, LOG_INFO, DOC_MODULE, "Wrote document from %s to file", url);
      else
        log_message_logger(handle->log, LOG_WARN, DOC_MODULE, "Fail to write document from %s to file", url);
      return ok ? 1 : 0;
    }
    case DELIVER_SOCKET: {
      d_string* form = new_d_string(1024);
      bool ok = form && write_item_form_nvdoc(form, doc, 1) &&
                send_document_socket_writer((socket_writer*)handle->target, url, form->buf);
      free_d_string(form);
      if (ok)
        log_message_logger(handle->log, LOG_INFO, DOC_MODULE, "Wrote document from %s to socket", url);
      else
        log_message_logger(handle->log, LOG_WARN, DOC_MODULE, "Fail to write document from %s to socket", url);
      return ok ? 1 : 0;
    }
    case DELIVER_CALLBACK:
      // A null function counts as success without a call. The registry maps DELIVER_NOOP to such a
      // handle, which is how documents are accepted and discarded.
      return handle->target ? ((writer_callback_fn)handle->target)(doc, handle->user_data) : 1;
    default:
      return 0;
  }
}

int32_t deliver_link_writer_handle(writer_handle* handle, nvlink* link) {
  const char* url = get_url_nvlink(link);
  switch (handle->deliver_type) {
    case DELIVER_FILE: {
      d_string* form = new_d_string(256);
      uint64_t n = form ? write_link_form_nvlink(form, link) : 0;
      bool ok = form && n && write_file_writer((file_writer*)handle->target, form->buf, n) == n;
      free_d_string(form);
      if (ok)
        log_message_logger(handle->log, LOG_INFO, LINK_MODULE, "Deliver link %s to file", url);
      else
        log_message_logger(handle->log, LOG_WARN, LINK_MODULE, "Fail to deliver link %s to file", url);
      return 1;
    }
    case DELIVER_SOCKET:
      return deliver_to_socket(handle, link);
    case DELIVER_MYSELF:
      requeue_url_nvcrawler((nvcrawler*)handle->target, link);
      return 1;
    case DELIVER_CALLBACK:
      log_message_logger(handle->log, LOG_INFO, LINK_MODULE, "Deliver link %s to customized callback", url);
      // The callback type is the same as for documents, but the first argument is an nvlink here,
      // so a function must know which of the two paths it was registered for.
      return handle->target ? ((writer_callback_fn)handle->target)(link, handle->user_data) : 1;
    default:
      return 1;
  }
}

// ---- document writer

nvdoc_writer* new_nvdoc_writer(nvcrawler* crawler, model_registry* models) {
  nvdoc_writer* w = (nvdoc_writer*)alloc_zeroed_mem(sizeof(nvdoc_writer));
  if (!w) return nullptr;
  w->crawler = crawler;
  w->models = models;
  if (!make_lists({&w->rule_sets, &w->handles, &w->count, &w->lock, models})) {
    free_nvdoc_writer(w);
    return nullptr;
  }
  return w;
}

void free_nvdoc_writer(nvdoc_writer* writer) {
  if (!writer) return;
  free_lists({&writer->rule_sets, &writer->handles, &writer->count, &writer->lock, writer->models});
  free_mem(writer);
}

// The lists and the lock are kept, so rules can be added again. The write lock waits for running
// deliveries, whose rule sets would otherwise be freed under them.
void clear_nvdoc_writer(nvdoc_writer* writer) {
  write_lock_rw_lock(writer->lock);
  drop_entries({&writer->rule_sets, &writer->handles, &writer->count, &writer->lock, writer->models});
  write_unlock_rw_lock(writer->lock);
}

void set_logger_nvdoc_writer(nvdoc_writer* writer, logger* log) {
  write_lock_rw_lock(writer->lock);
  writer->log = log;
  write_unlock_rw_lock(writer->lock);
}

int32_t add_rule_nvdoc_writer(nvdoc_writer* writer, nvcrawler_filter_rule* rule, writer_handle* handle) {
  return add_entry({&writer->rule_sets, &writer->handles, &writer->count, &writer->lock, writer->models},
                   document_form_nvcrawler_filter_rule(rule), handle);
}

// The form is rendered once, before the lock, and reused for all entries. Later entries are still
// tried after a success, so one document can reach several handles.
int32_t write_nvdoc_writer(nvdoc_writer* writer, nvdoc* doc) {
  d_string* form = new_d_string(1024);
  if (!form) return 0;
  uint64_t n = write_item_form_nvdoc(form, doc, 0);
  int32_t written = 0;
  // The read lock is held through the deliveries, so several threads may write at once, but a
  // callback must not add to or clear this writer.
  read_lock_rw_lock(writer->lock);
  for (uint64_t i = 0; i < writer->count; i++) {
    filter_rule_set* set = (filter_rule_set*)get_ptr_array(writer->rule_sets, (uint32_t)i);
    if (!match_filter_rule_set(set, form->buf, n, FILTER_INPUT_XML)) continue;
    if (write_document_writer_handle((writer_handle*)get_ptr_array(writer->handles, (uint32_t)i), doc)) written = 1;
  }
  read_unlock_rw_lock(writer->lock);
  free_d_string(form);
  return written;
}

void dump_nvdoc_writer(nvdoc_writer* writer, FILE* out) {
  read_lock_rw_lock(writer->lock);
  fputs(WRITER_BANNER, out);
  fputs(WRITER_BANNER, out);
  read_unlock_rw_lock(writer->lock);
}

// ---- link deliverer

link_deliver* new_link_deliver(nvcrawler* crawler, model_registry* models) {
  link_deliver* d = (link_deliver*)alloc_zeroed_mem(sizeof(link_deliver));
  if (!d) return nullptr;
  d->crawler = crawler;
  d->models = models;
  if (!make_lists({&d->rule_sets, &d->handles, &d->count, &d->lock, models})) {
    free_link_deliver(d);
    return nullptr;
  }
  return d;
}

void free_link_deliver(link_deliver* deliver) {
  if (!deliver) return;
  free_lists({&deliver->rule_sets, &deliver->handles, &deliver->count, &deliver->lock, deliver->models});
  free_mem(deliver);
}

void clear_link_deliver(link_deliver* deliver) {
  write_lock_rw_lock(deliver->lock);
  drop_entries({&deliver->rule_sets, &deliver->handles, &deliver->count, &deliver->lock, deliver->models});
  write_unlock_rw_lock(deliver->lock);
}

int32_t add_rule_link_deliver(link_deliver* deliver, nvcrawler_filter_rule* rule, writer_handle* handle) {
  return add_entry({&deliver->rule_sets, &deliver->handles, &deliver->count, &deliver->lock, deliver->models},
                   link_form_nvcrawler_filter_rule(rule), handle);
}

// Unlike the document path, results are combined bit by bit, so callback values merge: a file's 1
// and a callback's 4 give 5.
int32_t deliver_link_deliver(link_deliver* deliver, nvlink* link) {
  d_string* form = new_d_string(256);
  if (!form) return 0;
  uint64_t n = write_link_form_nvlink(form, link);
  int32_t result = 0;
  read_lock_rw_lock(deliver->lock);
  for (uint64_t i = 0; i < deliver->count; i++) {
    filter_rule_set* set = (filter_rule_set*)get_ptr_array(deliver->rule_sets, (uint32_t)i);
    if (!match_filter_rule_set(set, form->buf, n, FILTER_INPUT_XML)) continue;
    result |= deliver_link_writer_handle((writer_handle*)get_ptr_array(deliver->handles, (uint32_t)i), link);
  }
  read_unlock_rw_lock(deliver->lock);
  free_d_string(form);
  return result;
}

void dump_link_deliver(link_deliver* deliver, FILE* out) {
  fputs(DELIVER_BANNER, out);
  read_lock_rw_lock(deliver->lock);
  read_unlock_rw_lock(deliver->lock);
  fputs(DELIVER_BANNER, out);
}

/*
 * Builds a crawler object with all its parts, starts, pauses, stops and frees it, and takes in its
 * settings, rules and seeds. What can be stored goes into the config first, and if the crawler is
 * running (or paused) it is also handed to the live part that uses it; rules that carry a callback
 * go straight to the live part. Starting installs the crawler, refills the URL queue as the mode
 * asks, then launches one supervisor thread, which freeing later stops and joins. Run state, stop
 * flag and fetch counts are shared through the crawler's lock, while the callbacks have a lock of
 * their own.
 */
#include "crawler/run/crawler.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "crawler/config/nvcrawler_config.h"
#include "crawler/config/url_render_filter.h"
#include "crawler/content/dup_detector.h"
#include "crawler/docfilter/mime_doc_filter.h"
#include "crawler/docfilter/nvdoc_filter.h"
#include "crawler/extract/html_links.h"
#include "crawler/extract/link_extractors.h"
#include "crawler/links/link_filter.h"
#include "crawler/links/nvlink_generator.h"
#include "crawler/models/model_registry.h"
#include "crawler/normalize/nvlink_normalizer.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule.h"
#include "crawler/stores/credential_manager.h"
#include "crawler/stores/sitedb.h"
#include "crawler/stores/url_prioritizer.h"
#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"
#include "crawler/writers/nvdoc_writer.h"
#include "crawler/writers/writer_registry.h"
#include "crawler/writers/writer_spec.h"
#include "containers/hash/hash_string.h"
#include "http/cookie/cookie_http.h"
#include "http/manager/http_manager.h"
#include "http/settings/http_settings.h"
#include "http/tls/tls_http.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/array/u64_array.h"
#include "base/array/ptr_array.h"
#include "base/file/file_info.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"
#include "threads/thread/thread.h"

namespace {

const char* const MOD = "NVCRAWLER";

// The memory is zeroed, so each callback starts as null, which means not set. If the lock can't be
// made the block is freed again, so the caller gets either a complete container or null.
callback_container* new_callback_container() {
  callback_container* cc = (callback_container*)alloc_zeroed_mem(sizeof(callback_container));
  if (!cc) return nullptr;
  cc->lock = new_rw_lock();
  if (!cc->lock) {
    free_mem(cc);
    return nullptr;
  }
  return cc;
}

// Null is accepted because free_nvcrawler also runs on a half-built crawler, where the container
// may not have been made yet.
void free_callback_container(callback_container* cc) {
  if (!cc) return;
  free_rw_lock(cc->lock);
  free_mem(cc);
}

// Prints 1 for a callback that is set and 0 for one that isn't. The read lock keeps the setters
// from changing one halfway through the list.
void dump_callback_container(callback_container* cc, FILE* out) {
  read_lock_rw_lock(cc->lock);
  fputs("************ CALLBACK_CONTAINER ************\n", out);
  fprintf(out, "stop callback = %d\n", cc->stop ? 1 : 0);
  fprintf(out, "http start callback = %d\n", cc->http_start ? 1 : 0);
  fprintf(out, "http end callback = %d\n", cc->http_end ? 1 : 0);
  fprintf(out, "cookie pass expires callback = %d\n", cc->cookie_expires ? 1 : 0);
  fputs("************ CALLBACK_CONTAINER ************\n", out);
  read_unlock_rw_lock(cc->lock);
}

// A text rule: REGEX, RESTRICTED, the text as its string.
nvcrawler_filter_rule* text_rule(const char* text, uint32_t role) {
  // The caller owns the new rule and frees it, as the helpers here do right after passing it on.
  // The role is the caller's choice, so restricted and excluded rules are both made here.
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  if (!r) return nullptr;
  set_type_nvcrawler_filter_rule(r, FILTER_RULE_REGEX);
  set_role_nvcrawler_filter_rule(r, role);
  // A null text is stored as an empty string, so the rule has a string either way.
  set_string_nvcrawler_filter_rule(r, text ? text : "");
  return r;
}

// Adds an extension rule ".*\.ext(?:\?.*)?" of role to the link filter.
void add_extension_rule(nvcrawler* c, const char* ext, uint32_t role) {
  d_string* s = new_d_string(64);
  if (!s) return;
  // The pattern brings its own dot, so ext is given without one: "pdf" becomes .*\.pdf(?:\?.*)?
  // and covers both a/b.pdf and a/b.pdf?x=1. The optional tail is there for addresses with a query
  // after the extension.
  set_printf_d_string(s, ".*\\.%s(?:\\?.*)?", ext);
  nvcrawler_filter_rule* r = text_rule(s->buf, role);
  if (r) add_rule_link_filter(c->links, r);
  free_nvcrawler_filter_rule(r);
  free_d_string(s);
}

// Has the same parameters as add_extension_rule, so LIST_SETTING can be given either of them as
// the step that applies a new text to the live link filter.
void add_regex_rule(nvcrawler* c, const char* regex, uint32_t role) {
  nvcrawler_filter_rule* r = text_rule(regex, role);
  if (r) add_rule_link_filter(c->links, r);
  free_nvcrawler_filter_rule(r);
}

}  // namespace

// ---- life cycle

nvcrawler* new_nvcrawler(void) {
  skt_startup();
  // Zeroed memory matters here: a part that was not reached is null, and free_nvcrawler can tell
  // from that what there is to take down.
  nvcrawler* c = (nvcrawler*)alloc_zeroed_mem(sizeof(nvcrawler));
  if (!c) return nullptr;
  c->lock = new_rw_lock();
  // From here each part is made only if the one before it was, so a null writer registry stands
  // for a failure anywhere in the chain of lock, logger and registry.
  c->log = c->lock ? new_logger() : nullptr;
  if (c->log) set_prefix_logger(c->log, "[%l][%t][%m]%s\n");
  c->writers = c->log ? new_writer_registry(c) : nullptr;
  if (c->writers) set_logger_writer_registry(c->writers, c->log);
  bool ok = c->writers != nullptr;
  // In the order every part is made; each one that needs the crawler is bound to it.
  if (ok) ok = (c->models = new_model_registry()) != nullptr;
  if (ok) ok = (c->callbacks = new_callback_container()) != nullptr;
  if (ok) ok = (c->config = new_nvcrawler_config()) != nullptr;
  if (ok) ok = (c->credentials = new_credential_manager()) != nullptr;
  // Takes c->models, as several parts below do, so the model registry has to be made before them.
  // Moving it further down would hand them a null pointer.
  if (ok) ok = (c->doc_filter = new_nvdoc_filter(c, c->models)) != nullptr;
  if (ok) ok = (c->dup_detector = new_dup_nvdoc_detector(c, c->models)) != nullptr;
  if (ok) ok = (c->render_filter = new_url_render_filter()) != nullptr;
  if (ok) ok = (c->http = new_http_manager()) != nullptr;
  if (ok) ok = (c->deliver = new_link_deliver(c, c->models)) != nullptr;
  if (ok) ok = (c->links = new_link_filter(c, c->models)) != nullptr;
  if (ok) ok = (c->extractor = new_nvlink_extractor(c, c->models)) != nullptr;
  if (ok) ok = (c->generator = new_nvlink_generator(c, c->models)) != nullptr;
  if (ok) ok = (c->queue = new_url_queue()) != nullptr;
  if (ok) ok = (c->normalizer = new_nvlink_normalizer()) != nullptr;
  if (ok) ok = (c->sites = new_sitedb()) != nullptr;
  if (ok) ok = (c->urls = new_urldb()) != nullptr;
  if (ok) ok = (c->prioritizer = new_url_prioritizer(c, c->models)) != nullptr;
  if (ok) ok = (c->pipeline = new_nvdoc_pipeline(c, c->models)) != nullptr;
  if (ok) ok = (c->writer = new_nvdoc_writer(c, c->models)) != nullptr;
  if (ok) ok = (c->mime_filter = new_mime_doc_filter(c, c->models)) != nullptr;
  if (ok) ok = (c->plain_http_sites = new_d_strings(4)) != nullptr;
  if (ok) ok = (c->robots_guard = new_mutex_cond()) != nullptr;
  if (ok) ok = (c->robots_unreachable = new_hash_string(8, 0)) != nullptr;
  // After the first failure ok stays false and the remaining parts are skipped. The half-built
  // crawler goes through the normal free path, so a new part must be added there too.
  if (!ok) {
    free_nvcrawler(c);
    return nullptr;
  }
  return c;
}

// A null config gives a crawler with its default config. The caller's config is copied, not taken
// over, and a failed copy frees the new crawler and returns null.
nvcrawler* new_from_config_nvcrawler(nvcrawler_config* config) {
  nvcrawler* c = new_nvcrawler();
  if (c && config && !copy_nvcrawler_config(c->config, config)) {
    free_nvcrawler(c);
    return nullptr;
  }
  return c;
}

void free_nvcrawler(nvcrawler* c) {
  if (!c) return;
  // A started crawler is stopped and its supervisor joined: no crawl thread
  // may outlive the parts it uses.
  if (c->supervisor) {
    write_lock_rw_lock(c->lock);
    c->stop_requested = 1;
    // The lock is released before the join. If it were held, a supervisor that needs it to see the
    // stop flag or to finish could never get it, and the join would wait forever.
    write_unlock_rw_lock(c->lock);
    join_thread(c->supervisor);
    free_mem(c->supervisor);
    c->supervisor = nullptr;
  }
  // The lock itself is null when new_nvcrawler failed at its first step, hence the test here and
  // again at the end.
  if (c->lock) write_lock_rw_lock(c->lock);
  free_callback_container(c->callbacks);
  free_dup_nvdoc_detector(c->dup_detector);
  free_credential_manager(c->credentials);
  free_nvdoc_filter(c->doc_filter);
  free_http_manager(c->http);
  free_link_deliver(c->deliver);
  free_link_filter(c->links);
  free_nvlink_extractor(c->extractor);
  free_nvlink_generator(c->generator);
  free_url_queue(c->queue);
  free_nvlink_normalizer(c->normalizer);
  free_url_prioritizer(c->prioritizer);
  free_url_render_filter(c->render_filter);
  free_urldb(c->urls);
  free_sitedb(c->sites);
  free_nvcrawler_config(c->config);
  free_nvdoc_pipeline(c->pipeline);
  free_nvdoc_writer(c->writer);
  free_mime_doc_filter(c->mime_filter);
  free_logger(c->log);
  free_writer_registry(c->writers);
  free_model_registry(c->models);
  // The owner is read through the list pointer before the call is made, so the null test has to
  // stand here and can't be left to the called function.
  if (c->plain_http_sites) free_d_strings(c->plain_http_sites, c->plain_http_sites->owner);
  free_mutex_cond(c->robots_guard);
  if (c->robots_unreachable) free_hash_string(c->robots_unreachable);
  if (c->lock) {
    // The lock is a field of the crawler and is held during the teardown, so it is released, then
    // freed, and only then does the crawler's own memory go.
    write_unlock_rw_lock(c->lock);
    free_rw_lock(c->lock);
  }
  free_mem(c);
}

// ---- control

void stop_nvcrawler(nvcrawler* c) {
  // This only raises the flag and returns at once. The run state is left as it is, so
  // is_running_nvcrawler goes on saying yes until the state becomes 0; the wait for the supervisor
  // is in free_nvcrawler.
  write_lock_rw_lock(c->lock);
  log_message_logger(c->log, LOG_INFO, MOD, "Crawler stopped manually");
  c->stop_requested = 1;
  write_unlock_rw_lock(c->lock);
}

// Sets the state whatever it was before, unlike pause and resume, which go through
// change_run_state and leave an unexpected state alone.
void set_run_state_nvcrawler(nvcrawler* c, int32_t state) {
  write_lock_rw_lock(c->lock);
  c->run_state = state;
  write_unlock_rw_lock(c->lock);
}

namespace {

// Moves the run state from `from` to `to` under the lock, and only from there:
// a pause or resume that reached a crawler never started or already ended
// would make it look running, and start would then refuse it.
void change_run_state(nvcrawler* c, int32_t from, int32_t to) {
  write_lock_rw_lock(c->lock);
  if (c->run_state == from) c->run_state = to;
  write_unlock_rw_lock(c->lock);
}

}  // namespace

// The states are 0 for stopped, 1 for running and 2 for paused. Pausing from 0 finds no 1 and does
// nothing, and so does a second pause from 2.
void pause_nvcrawler(nvcrawler* c) { change_run_state(c, 1, 2); }
// Only a paused crawler is resumed; on a stopped one the state stays 0 and a later start is still
// accepted.
void resume_nvcrawler(nvcrawler* c) { change_run_state(c, 2, 1); }

// Being asked to pause is not enough: fetches under way must have ended too. With state 2 and 3
// active fetches this returns 0, and it turns to 1 when the count reaches 0.
int32_t is_paused_nvcrawler(nvcrawler* c) {
  read_lock_rw_lock(c->lock);
  const int32_t r = c->run_state == 2 && c->active_fetches == 0;
  read_unlock_rw_lock(c->lock);
  return r;
}

// Idle means no fetch under way and nothing queued. The run state isn't looked at, so a crawler
// that was never started and has an empty queue is idle as well.
int32_t is_idle_nvcrawler(nvcrawler* c) {
  read_lock_rw_lock(c->lock);
  const int32_t r = c->active_fetches == 0 && count_url_queue(c->queue) == 0;
  read_unlock_rw_lock(c->lock);
  return r;
}

int32_t is_stopped_nvcrawler(nvcrawler* c) {
  read_lock_rw_lock(c->lock);
  const int32_t r = c->run_state == 0;
  read_unlock_rw_lock(c->lock);
  return r;
}

// True for a paused crawler too, since only state 0 counts as stopped. Settings changed during a
// pause therefore still reach the live parts.
int32_t is_running_nvcrawler(nvcrawler* c) { return !is_stopped_nvcrawler(c); }

int32_t get_run_state_nvcrawler(nvcrawler* c) {
  read_lock_rw_lock(c->lock);
  const int32_t r = c->run_state;
  read_unlock_rw_lock(c->lock);
  return r;
}

uint64_t get_crawled_pages_nvcrawler(nvcrawler* c) {
  read_lock_rw_lock(c->lock);
  const uint64_t r = c->crawled_pages;
  read_unlock_rw_lock(c->lock);
  return r;
}

uint64_t get_crawled_bytes_nvcrawler(nvcrawler* c) {
  read_lock_rw_lock(c->lock);
  const uint64_t r = c->crawled_bytes;
  read_unlock_rw_lock(c->lock);
  return r;
}

// Returns 1 once the supervisor thread exists, and 0 if the crawler is busy, installation fails,
// memory runs out or the thread can't be started. Mode 0 only sets a new epoch, mode 1 keeps the
// epoch and queues the URLs with status 0, and mode 2 sets a new epoch and rebuilds the queue from
// the URLs already known.
int32_t start_nvcrawler(nvcrawler* c, int32_t mode) {
  // Two supervisors would share the stores: a running (or finished but not
  // freed) crawler is not started again.
  write_lock_rw_lock(c->lock);
  const bool busy = c->run_state != 0 || c->supervisor != nullptr;
  write_unlock_rw_lock(c->lock);
  if (busy) return 0;
  const uint64_t now = (uint64_t)time(nullptr);
  // Queue keys are seconds counted from the epoch. Mode 1 leaves the epoch alone so that keys
  // already in the queue go on meaning the same times. It is set before install_nvcrawler, which
  // is given the same crawler.
  if (mode == 0 || mode == 2) c->epoch = now;
  // Installation comes before any work on the queue or the thread. When it fails the run state is
  // still 0, so the crawler keeps counting as stopped.
  if (!install_nvcrawler(c, mode)) {
    write_lock_rw_lock(c->lock);
    log_message_logger(c->log, LOG_INFO, MOD, "Crawler stopped manually");
    c->stop_requested = 1;
    write_unlock_rw_lock(c->lock);
    return 0;
  }
  d_string* text = new_d_string(256);
  if (!text) return 0;
  if (mode == 2) {
    // Old keys were counted from an earlier epoch and would mean other times under the new one.
    // Emptying the queue also keeps a URL from being in it twice after the loop below pushes it.
    clear_url_queue(c->queue);
    // Both crawl-wide limits, files and megabytes, are set to 0 in the config, so values given
    // before a mode 2 start don't outlast it.
    set_quota_nvcrawler_config(c->config, 0, 0);
    const uint64_t sites = count_sitedb(c->sites);
    for (uint64_t s = 0; s < sites; s++) {
      // Each site's quotas, next fetch time and slot are reset before any URL is pushed, because
      // the loop below asks for site slots one URL at a time and should begin from a clean state.
      set_quotas_sitedb(c->sites, s, 0, 0);
      set_next_fetch_time_sitedb(c->sites, s, 0);
      set_slot_sitedb(c->sites, s, -1);
    }
    const uint64_t n = count_urldb(c->urls);
    url_http* u = new_url_http();
    // The parser is tested in the loop head, so if it couldn't be made no URL is touched.
    for (uint64_t id = 0; u && id < n; id++) {
      if (!*get_text_urldb(c->urls, text, id)) continue;
      // Mode 1 gives status -1 to a URL when it queues it. Here a URL that still has that status
      // loses its text and is not queued, while URLs with another status are queued again.
      if (get_status_urldb(c->urls, id) == -1) {
        remove_text_urldb(c->urls, id);
      } else {
        parse_url_http(u, text->buf);
        // The key comes from the URL's site, not from the current time alone, so the URL has to be
        // parsed first. The id is what the queue stores; the text stays in the URL store.
        push_url_queue(c->queue, next_site_slot_nvcrawler(c, u), id);
      }
    }
    free_url_http(u);
  } else if (mode == 1) {
    const uint64_t n = count_urldb(c->urls);
    for (uint64_t id = 0; id < n; id++) {
      // Only URLs with a text and status 0 are taken. The text is tested first, so the status of
      // an id without one isn't asked for.
      if (!*get_text_urldb(c->urls, text, id) || get_status_urldb(c->urls, id) != 0) continue;
      const uint64_t first = first_key_url_queue(c->queue);
      const uint64_t t = (uint64_t)time(nullptr);
      // Picks the earliest key if that entry is already due, or else the present moment. With
      // epoch 1000 and time 1600, a first key of 200 is due at 1200 and gives 200. A first key of
      // 900 is due only at 1900, so the URL gets 600 and goes ahead of it. An empty queue also
      // gives 600.
      const uint64_t key = first != URL_QUEUE_EMPTY && c->epoch + first <= t ? first : t - c->epoch;
      push_url_queue(c->queue, key, id);
      // With the status moved off 0, another mode 1 start doesn't push the same URL again unless
      // something has set it back to 0.
      set_status_urldb(c->urls, id, -1);
    }
  }
  free_d_string(text);
  write_lock_rw_lock(c->lock);
  // State and thread are set under one hold of the lock, so a reader that takes the lock sees both
  // or neither. The state is set first, so the new thread can't find a stopped crawler; if the
  // thread fails to start, it goes back to 0 and a later start isn't refused.
  c->run_state = 1;
  c->supervisor = start_thread(main_thread_nvcrawler, c);
  if (!c->supervisor) c->run_state = 0;
  write_unlock_rw_lock(c->lock);
  return c->supervisor ? 1 : 0;
}

void print_statistics_nvcrawler(nvcrawler* c, FILE* out) {
  fprintf(out, "number of crawled pages: %lu\n", (unsigned long)c->crawled_pages);
  fprintf(out, "bytes of crawled pages: %lu bytes\n", (unsigned long)c->crawled_bytes);
  dump_callback_container(c->callbacks, out);
  dump_credential_manager(c->credentials, out);
  dump_dup_nvdoc_detector(c->dup_detector, out);
  dump_http_manager(c->http, out);
  dump_link_deliver(c->deliver, out);
  dump_link_filter(c->links, out);
  dump_sitedb(c->sites, out);
  dump_config_nvcrawler(c->config, out);
  dump_nvdoc_filter(c->doc_filter, out);
  dump_nvdoc_pipeline(c->pipeline, out);
  dump_nvdoc_writer(c->writer, out);
  dump_mime_doc_filter(c->mime_filter, out);
  dump_nvlink_extractor(c->extractor, out);
  dump_nvlink_generator(c->generator, out);
  dump_nvlink_normalizer(c->normalizer, out);
  dump_url_queue(c->queue, out);
  dump_url_render_filter(c->render_filter, out);
  dump_url_prioritizer(c->prioritizer, out);
  dump_urldb(c->urls, out);
}

// Sets up what the whole process shares, so it takes no crawler. new_nvcrawler also starts the
// sockets but doesn't build the HTML entity table; the result returned is that of the table.
int32_t startup_nvcrawler(void) {
  skt_startup();
  return build_html_entity_table();
}

// The entity table and the loaded OpenSSL libraries belong to the process, not to one crawler.
// Call this after the last crawler is freed, since crawl threads may still be using them before
// that.
void cleanup_nvcrawler(void) {
  free_html_entity_table();
  unload_openssl_dlls_http();
}

void set_logging_callback_nvcrawler(nvcrawler* c, int32_t level, logger_sink_fn sink, void* user) {
  // Levels 0 to 5 are accepted. Any other, such as -1 or 6, is logged as an error and the present
  // sinks stay as they were.
  if (level < 0 || level > 5) {
    log_message_logger(c->log, LOG_ERROR, MOD, "Fail to set logging callback: Unknow QBLOGGING level");
    return;
  }
  set_sink_logger(c->log, level, sink, user);
}

// Uses the container's own lock, so setting a callback doesn't have to wait for the crawler's
// lock. Passing null clears the callback.
void set_stop_callback_nvcrawler(nvcrawler* c, nvcrawler_stop_fn fn) {
  write_lock_rw_lock(c->callbacks->lock);
  c->callbacks->stop = fn;
  write_unlock_rw_lock(c->callbacks->lock);
}

void set_http_start_callback_nvcrawler(nvcrawler* c, nvcrawler_http_start_fn fn, void* user) {
  // The function and its user pointer change under one hold of the lock. Taken apart, a reader
  // could call the new function with the old function's data.
  write_lock_rw_lock(c->callbacks->lock);
  c->callbacks->http_start = fn;
  c->callbacks->http_start_user = user;
  write_unlock_rw_lock(c->callbacks->lock);
}

void set_http_end_callback_nvcrawler(nvcrawler* c, nvcrawler_http_end_fn fn, void* user) {
  write_lock_rw_lock(c->callbacks->lock);
  c->callbacks->http_end = fn;
  c->callbacks->http_end_user = user;
  write_unlock_rw_lock(c->callbacks->lock);
}

// The detector still belongs to the crawler and is freed with it, so the pointer must not be used
// after that.
dup_nvdoc_detector* get_dup_detector_nvcrawler(nvcrawler* c) { return c ? c->dup_detector : nullptr; }

// ---- seeds and URLs

void add_seed_url_nvcrawler(nvcrawler* c, const char* url) {
  // A result of 0 or more is the seed's index, and -1 means it is already there, which is logged.
  // Another negative result is dropped without a message. If the crawler is stopped, the seed just
  // waits in the config.
  const int64_t i = add_seed_url_nvcrawler_config(c->config, url, 0);
  if (i == -1) {
    log_message_logger(c->log, LOG_ERROR, MOD, "Seed %s is already exist.", url);
    return;
  }
  if (i >= 0 && is_running_nvcrawler(c)) add_seed_nvcrawler(c, i, url, 0);
}

int64_t add_seed_url_depth_nvcrawler(nvcrawler* c, const char* url, uint64_t depth, int32_t force) {
  // With force, a seed that is already known (-1) is looked up and handed to the running crawler
  // again. A result of -2 fails even with force, and the caller sees -1 in both failing cases.
  int64_t i = add_seed_url_nvcrawler_config(c->config, url, depth);
  if (i == -2) return -1;
  if (i == -1) {
    if (!force) return -1;
    i = find_seed_url_nvcrawler_config(c->config, url);
  }
  if (i >= 0 && is_running_nvcrawler(c)) add_seed_nvcrawler(c, i, url, force);
  return i;
}

uint64_t add_seed_file_nvcrawler(nvcrawler* c, const char* path, int32_t force) {
  d_strings* urls = new_d_strings(16);
  // Each buffer is made only if the one before it was, so testing url alone covers all three. The
  // two lists run in parallel: depth i belongs to URL i.
  u64_array* depths = urls ? new_u64_array(16) : nullptr;
  d_string* url = depths ? new_d_string(256) : nullptr;
  uint64_t added = 0;
  if (url) {
    const uint64_t n = read_seed_file(urls, depths, path);
    for (uint64_t i = 0; i < n; i++) {
      get_d_strings(url, urls, i);
      // Counts the seeds accepted, not the lines read. Of 5 URLs with 2 already known, the result
      // is 3 without force and 5 with it, provided none is refused for another reason.
      if (add_seed_url_depth_nvcrawler(c, url->buf, get_u64_array(depths, i), force) >= 0) added++;
    }
  }
  free_d_string(url);
  if (depths) free_array(depths);
  if (urls) free_d_strings(urls, urls->owner);
  return added;
}

int32_t set_seed_depth_nvcrawler(nvcrawler* c, const char* url, uint64_t depth) {
  // The search comes first because the call below would otherwise add an unknown URL as a new
  // seed. For a known one that call just passes the depth, and its result is not needed.
  if (find_seed_url_nvcrawler_config(c->config, url) < 0) return 0;
  add_seed_url_nvcrawler_config(c->config, url, depth);
  return 1;
}

int64_t get_seed_depth_nvcrawler(nvcrawler* c, const char* url) {
  const int64_t i = find_seed_url_nvcrawler_config(c->config, url);
  // The depth is returned as a signed number so that -1 can stand for an unknown seed.
  return i < 0 ? -1 : (int64_t)get_seed_depth_nvcrawler_config(c->config, (uint64_t)i);
}

uint64_t count_seeds_nvcrawler(nvcrawler* c) { return count_seed_urls_nvcrawler_config(c->config); }

const char* get_seed_nvcrawler(nvcrawler* c, uint64_t i, d_string* out) {
  return get_seed_url_nvcrawler_config(out, c->config, i);
}

int32_t add_url_text_nvcrawler(nvcrawler* c, const char* url, hash_string* attributes, scratch_pool* sp) {
  // Unlike a seed, a single URL is not stored in the config, so a stopped crawler has nowhere to
  // keep it and the call returns 0.
  if (!is_running_nvcrawler(c)) return 0;
  nvlink* link = new_nvlink(nullptr);
  if (!link) return 0;
  set_url_nvlink(link, url);
  // The buffer is made only when there are attributes to look in. Without a depth text the link
  // keeps the depth it was created with.
  d_string* depth = attributes ? new_d_string(16) : nullptr;
  // The map holds texts; "depth" is read as a decimal number.
  if (depth && get_svalue_hash_string(depth, "depth", attributes) != 100000000 && depth->len)
    set_depth_nvlink(link, strtoull(depth->buf, nullptr, 10));
  free_d_string(depth);
  const int32_t r = add_url_nvcrawler(c, link, sp);
  free_nvlink(link);
  return r;
}

// ---- rules, processors, writers

int32_t add_link_filter_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule) {
  // Callback rules skip the config and go to the live filter even before a start. Other rules are
  // stored first, and on a stopped crawler the rule's type is returned in place of the filter's
  // result. The document, link generator and revisit rules below follow the same path.
  const uint32_t type = get_type_nvcrawler_filter_rule(rule);
  if (type != FILTER_RULE_CALLBACK) {
    add_link_filter_rule_nvcrawler_config(c->config, rule);
    if (!is_running_nvcrawler(c)) return (int32_t)type;
  }
  return add_rule_link_filter(c->links, rule);
}

int32_t add_document_filter_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule) {
  const uint32_t type = get_type_nvcrawler_filter_rule(rule);
  if (type != FILTER_RULE_CALLBACK) {
    add_document_filter_rule_nvcrawler_config(c->config, rule);
    if (!is_running_nvcrawler(c)) return (int32_t)type;
  }
  const int32_t r = add_rule_nvdoc_filter(c->doc_filter, rule);
  if (!r) log_message_logger(c->log, LOG_WARN, MOD, "Fail to add a rule to document filter");
  return r;
}

void clear_document_filter_rules_nvcrawler(nvcrawler* c) {
  clear_document_filter_rules_nvcrawler_config(c->config);
  // The live filter is emptied only while running. On a stopped crawler just the stored rules go,
  // and callback rules put directly into the filter remain.
  if (is_running_nvcrawler(c)) clear_nvdoc_filter(c->doc_filter);
}

int32_t add_link_generate_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule, link_rewrite_rule_list* list) {
  const uint32_t type = get_type_nvcrawler_filter_rule(rule);
  if (type != FILTER_RULE_CALLBACK) {
    add_link_generator_rule_nvcrawler_config(c->config, rule, list);
    if (!is_running_nvcrawler(c)) return (int32_t)type;
  }
  const int32_t r = add_rule_nvlink_generator(c->generator, rule, list);
  if (!r)
    log_message_logger(c->log, LOG_WARN, MOD, "Fail to add link generate rule %s",
                       get_string_nvcrawler_filter_rule(rule));
  return r;
}

void clear_link_generate_rules_nvcrawler(nvcrawler* c) {
  clear_link_generator_rules_nvcrawler_config(c->config);
  // Done whatever the run state, so callback rules added before a start are cleared as well.
  clear_nvlink_generator(c->generator);
}

int32_t add_revisit_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule, uint64_t cycle, uint64_t minimum,
                                   int32_t fixed) {
  const uint32_t type = get_type_nvcrawler_filter_rule(rule);
  if (type != FILTER_RULE_CALLBACK) {
    add_revisit_rule_nvcrawler_config(c->config, rule, cycle, minimum, fixed);
    if (!is_running_nvcrawler(c)) return (int32_t)type;
  }
  const int32_t r = add_rule_url_prioritizer(c->prioritizer, rule, cycle, minimum, fixed);
  if (!r) log_message_logger(c->log, LOG_WARN, MOD, "Fail to add revisit rule");
  return r;
}

void add_restricted_revisit_regex_nvcrawler(nvcrawler* c, const char* regex, uint64_t cycle, uint64_t minimum,
                                            int32_t fixed) {
  // Goes through add_revisit_rule_nvcrawler, so the rule is stored in the config and also reaches
  // the prioritizer if the crawler is running. The temporary rule is freed here in either case.
  nvcrawler_filter_rule* r = text_rule(regex, FILTER_ROLE_RESTRICTED);
  if (r) add_revisit_rule_nvcrawler(c, r, cycle, minimum, fixed);
  free_nvcrawler_filter_rule(r);
}

void add_excluded_revisit_regex_nvcrawler(nvcrawler* c, const char* regex, uint64_t cycle, uint64_t minimum,
                                          int32_t fixed) {
  nvcrawler_filter_rule* r = text_rule(regex, FILTER_ROLE_EXCLUDED);
  if (r) add_revisit_rule_nvcrawler(c, r, cycle, minimum, fixed);
  free_nvcrawler_filter_rule(r);
}

uint64_t count_revisit_rules_nvcrawler(nvcrawler* c) { return count_revisit_rules_nvcrawler_config(c->config); }

int32_t get_revisit_rule_nvcrawler(nvcrawler* c, uint64_t i, d_string* out, uint64_t* cycle, uint64_t* minimum) {
  // Returns the rule's fixed flag, so 0 means either a rule that isn't fixed or an index past the
  // end. Compare the index with the count first if the difference matters. Each output may be null
  // when the caller doesn't want it.
  if (i >= count_revisit_rules_nvcrawler_config(c->config)) return 0;
  nvcrawler_filter_rule* r = new_nvcrawler_filter_rule();
  if (!r) return 0;
  uint64_t cy = 0, mi = 0;
  int32_t fixed = 0;
  get_revisit_rule_nvcrawler_config(r, &cy, &mi, &fixed, c->config, i);
  if (out) set_d_string(out, get_string_nvcrawler_filter_rule(r));
  if (cycle) *cycle = cy;
  if (minimum) *minimum = mi;
  free_nvcrawler_filter_rule(r);
  return fixed;
}

uint64_t count_revisit_rules_2_nvcrawler(nvcrawler* c) { return count_revisit_rules_nvcrawler(c); }

int32_t get_revisit_rule_2_nvcrawler(nvcrawler* c, uint64_t i, d_string* out, uint64_t* cycle, uint64_t* minimum) {
  return get_revisit_rule_nvcrawler(c, i, out, cycle, minimum);
}

int32_t add_document_writer_nvcrawler(nvcrawler* c, writer_spec* spec) {
  add_document_writer_nvcrawler_config(c->config, spec);
  // On a stopped crawler 1 only means that the spec was stored. While running, the registry turns
  // the spec into a handle, and without a handle the result is 0.
  if (!is_running_nvcrawler(c)) return 1;
  writer_handle* h = get_handle_writer_registry(c->writers, spec);
  return h ? add_rule_nvdoc_writer(c->writer, get_rule_writer_spec(spec), h) : 0;
}

int32_t add_document_writer_callback_nvcrawler(nvcrawler* c, const char* regex, nvcrawler_writer_fn fn, void* user) {
  // A callback writer isn't stored in the config; it goes straight to the live writer, started or
  // not. The handle is made first, and no rule is built if that fails.
  writer_handle* h = callback_handle_writer_registry(c->writers, fn, user);
  nvcrawler_filter_rule* r = h ? text_rule(regex, FILTER_ROLE_RESTRICTED) : nullptr;
  const int32_t ok = r ? add_rule_nvdoc_writer(c->writer, r, h) : 0;
  free_nvcrawler_filter_rule(r);
  return ok;
}

void clear_document_writers_nvcrawler(nvcrawler* c) { clear_nvdoc_writer(c->writer); }

int32_t add_link_deliver_nvcrawler(nvcrawler* c, writer_spec* spec) {
  add_link_deliver_rule_nvcrawler_config(c->config, spec);
  // Here a stopped crawler returns 0 although the rule has been stored, unlike
  // add_document_writer_nvcrawler, which returns 1 in that case.
  if (!is_running_nvcrawler(c)) return 0;
  writer_handle* h = get_handle_writer_registry(c->writers, spec);
  return h ? add_rule_link_deliver(c->deliver, get_rule_writer_spec(spec), h) : 0;
}

void clear_link_delivers_nvcrawler(nvcrawler* c) { clear_link_deliver(c->deliver); }

int32_t add_link_extractor_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule, nvcrawler_extract_fn fn,
                                          void* user) {
  // Extractors are function pointers, so they are added to the live part directly, whatever the
  // run state, and leave no trace in the config.
  return add_rule_nvlink_extractor(c->extractor, rule, fn, user);
}

int32_t add_link_extractor_nvcrawler(nvcrawler* c, const char* regex, nvcrawler_extract_fn fn, void* user) {
  nvcrawler_filter_rule* r = text_rule(regex, FILTER_ROLE_RESTRICTED);
  const int32_t ok = r ? add_link_extractor_rule_nvcrawler(c, r, fn, user) : 0;
  free_nvcrawler_filter_rule(r);
  return ok;
}

void clear_link_extractors_nvcrawler(nvcrawler* c) { clear_nvlink_extractor(c->extractor); }

int32_t add_dup_detection_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule, nvcrawler_dup_fn fn, void* user) {
  return add_rule_dup_nvdoc_detector(c->dup_detector, rule, fn, user);
}

int32_t add_dup_detection_nvcrawler(nvcrawler* c, const char* regex, nvcrawler_dup_fn fn, void* user) {
  nvcrawler_filter_rule* r = text_rule(regex, FILTER_ROLE_RESTRICTED);
  const int32_t ok = r ? add_dup_detection_rule_nvcrawler(c, r, fn, user) : 0;
  free_nvcrawler_filter_rule(r);
  return ok;
}

int32_t add_document_processor_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule, nvcrawler_processor_fn fn,
                                              void* user) {
  return add_processor_nvdoc_pipeline(c->pipeline, rule, fn, user);
}

int32_t add_document_processor_nvcrawler(nvcrawler* c, const char* regex, nvcrawler_processor_fn fn, void* user) {
  nvcrawler_filter_rule* r = text_rule(regex, FILTER_ROLE_RESTRICTED);
  const int32_t ok = r ? add_document_processor_rule_nvcrawler(c, r, fn, user) : 0;
  free_nvcrawler_filter_rule(r);
  return ok;
}

void clear_document_processors_nvcrawler(nvcrawler* c) {
  // Clears the processors held in the config as well as those in the live pipeline, which include
  // the ones added by callback.
  clear_content_processors_nvcrawler_config(c->config);
  clear_nvdoc_pipeline(c->pipeline);
}

// ---- settings

#define TEXT_SETTING(words, cfg)                                                               \
  void set_##words##_nvcrawler(nvcrawler* c, const char* v) { set_##cfg##_nvcrawler_config(c->config, v); } \
  const char* get_##words##_nvcrawler(nvcrawler* c, d_string* out) {                           \
    get_##cfg##_nvcrawler_config(out, c->config);                                              \
    return out ? out->buf : nullptr;                                                           \
  }
// Makes a setter and a getter that touch only the config. The getter fills out and returns its
// buffer, or null if out is null, so the text lasts only as long as the caller keeps out
// unchanged.
TEXT_SETTING(name, crawler_name)
TEXT_SETTING(work_dir, work_dir)
#undef TEXT_SETTING

#define PLAIN_SETTING(T, words, cfg)                                                        \
  void set_##words##_nvcrawler(nvcrawler* c, T v) { set_##cfg##_nvcrawler_config(c->config, v); } \
  T get_##words##_nvcrawler(nvcrawler* c) { return get_##cfg##_nvcrawler_config(c->config); }
PLAIN_SETTING(uint64_t, threads, threads)
PLAIN_SETTING(uint64_t, backup_cycle, backup_cycle)
PLAIN_SETTING(int32_t, comply_robots, comply_robots)
PLAIN_SETTING(int32_t, parse_javascript, parse_javascript_flash)
PLAIN_SETTING(int32_t, incremental, incremental_crawl)
PLAIN_SETTING(int32_t, keep_duplicates, keep_duplicates)
PLAIN_SETTING(uint64_t, max_depth, max_depth)
PLAIN_SETTING(uint64_t, forever, forever_mode)
PLAIN_SETTING(uint64_t, cookies_reload, cookies_reload_interval)
#undef PLAIN_SETTING

void set_user_agent_nvcrawler(nvcrawler* c, const char* agent) {
  set_user_agent_nvcrawler_config(c->config, agent);
  // Live HTTP settings exist apart from the config, so a running crawler needs both writes; the
  // config copy alone wouldn't change requests already being set up from those settings.
  if (is_running_nvcrawler(c)) set_user_agent_http_settings(get_settings_http_manager(c->http), agent);
}

const char* get_user_agent_nvcrawler(nvcrawler* c, d_string* out) {
  get_user_agent_nvcrawler_config(out, c->config);
  return out ? out->buf : nullptr;
}

int32_t set_http_proxy_nvcrawler(nvcrawler* c, const char* proxy) {
  // The config decides whether the proxy is accepted, and on a stopped crawler its answer is the
  // result.
  const int32_t ok = set_http_proxy_nvcrawler_config(c->config, proxy);
  if (!is_running_nvcrawler(c)) return ok;
  // The log gets the text made by loggable_url_nvcrawler, never the raw proxy. If the buffer can't
  // be made, an empty string is logged in its place.
  d_string* shown = new_d_string(128);
  if (!ok) {
    log_message_logger(c->log, LOG_ERROR, MOD, "HTTP proxy server %s is unavailable",
                       shown ? loggable_url_nvcrawler(shown, proxy ? proxy : "") : "");
    free_d_string(shown);
    return 0;
  }
  free_d_string(shown);
  d_string* text = new_d_string(128);
  // The proxy is read back from the config, not taken from the argument, and split into the host
  // and port that the HTTP manager wants.
  url_http* u = text ? new_url_from_text_http(get_http_proxy_nvcrawler_config(text, c->config)) : nullptr;
  if (u) set_proxy_http_manager(c->http, get_host_url_http(u), get_port_url_http(u));
  free_url_http(u);
  free_d_string(text);
  return 1;
}

void set_http_proxy_void_nvcrawler(nvcrawler* c, const char* proxy) { set_http_proxy_nvcrawler(c, proxy); }

const char* get_http_proxy_nvcrawler(nvcrawler* c, d_string* out) {
  return get_http_proxy_nvcrawler_config(out, c->config);
}

void set_net_timeout_nvcrawler(nvcrawler* c, uint64_t seconds) {
  // Caps the value so it fits 32 bits: 5000000000 becomes 4294967295 instead of wrapping round to
  // a small timeout if it is later narrowed. The transfer timeout below is capped the same way.
  if (seconds > UINT32_MAX) seconds = UINT32_MAX;
  set_net_timeout_nvcrawler_config(c->config, seconds);
  if (is_running_nvcrawler(c)) set_timeout_http_settings(get_settings_http_manager(c->http), seconds);
}

uint64_t get_net_timeout_nvcrawler(nvcrawler* c) { return get_net_timeout_nvcrawler_config(c->config); }

void set_transfer_timeout_nvcrawler(nvcrawler* c, uint64_t seconds) {
  if (seconds > UINT32_MAX) seconds = UINT32_MAX;
  set_transfer_timeout_nvcrawler_config(c->config, seconds);
  if (is_running_nvcrawler(c)) set_transfer_timeout_http_settings(get_settings_http_manager(c->http), seconds);
}

void set_net_retry_nvcrawler(nvcrawler* c, uint64_t wait, uint64_t retries) {
  set_net_retry_wait_nvcrawler_config(c->config, wait);
  set_net_retries_nvcrawler_config(c->config, retries);
  if (is_running_nvcrawler(c)) {
    // Only the wait is passed to the live HTTP settings; the number of retries is kept in the
    // config.
    set_retry_delay_http_settings(get_settings_http_manager(c->http), wait);
  }
}

void set_interval_nvcrawler(nvcrawler* c, uint64_t seconds) {
  set_interval_between_connections_nvcrawler_config(c->config, seconds);
  // The interval between connections serves as the prioritizer's default minimum cycle, so a
  // change while running goes there and not to the HTTP settings.
  if (is_running_nvcrawler(c)) set_default_min_cycle_url_prioritizer(c->prioritizer, seconds);
}

uint64_t get_interval_nvcrawler(nvcrawler* c) { return get_interval_between_connections_nvcrawler_config(c->config); }

void set_revisit_cycle_nvcrawler(nvcrawler* c, uint64_t seconds) {
  set_default_revisit_cycle_nvcrawler_config(c->config, seconds);
  if (is_running_nvcrawler(c)) set_default_cycle_url_prioritizer(c->prioritizer, seconds);
}

uint64_t get_revisit_cycle_nvcrawler(nvcrawler* c) { return get_default_revisit_cycle_nvcrawler_config(c->config); }

void set_auto_redirect_nvcrawler(nvcrawler* c, int32_t on) {
  set_auto_url_redirect_nvcrawler_config(c->config, on);
  // The HTTP setting has the opposite sense, so the flag is turned round: on = 1 gives disallow =
  // 0.
  if (is_running_nvcrawler(c)) set_disallow_redirect_http_settings(get_settings_http_manager(c->http), !on);
}

int32_t get_auto_redirect_nvcrawler(nvcrawler* c) { return get_auto_url_redirect_nvcrawler_config(c->config); }

void set_max_file_length_nvcrawler(nvcrawler* c, uint64_t bytes) {
  set_max_file_length_nvcrawler_config(c->config, bytes);
  if (is_running_nvcrawler(c)) set_max_data_size_http_settings(get_settings_http_manager(c->http), bytes);
}

uint64_t get_max_file_length_nvcrawler(nvcrawler* c) { return get_max_file_length_nvcrawler_config(c->config); }

void set_quota_files_nvcrawler(nvcrawler* c, uint64_t files) {
  // The config sets both limits in one call, so the other one is read and passed back unchanged.
  // With limits of 100 files and 20 megabytes, a new value of 500 gives 500 and 20. The megabyte
  // setter below mirrors this.
  set_quota_nvcrawler_config(c->config, files, get_max_mbytes_nvcrawler_config(c->config));
}

uint64_t get_quota_files_nvcrawler(nvcrawler* c) { return get_max_pages_nvcrawler_config(c->config); }

void set_quota_mbytes_nvcrawler(nvcrawler* c, uint64_t mbytes) {
  set_quota_nvcrawler_config(c->config, get_max_pages_nvcrawler_config(c->config), mbytes);
}

uint64_t get_quota_mbytes_nvcrawler(nvcrawler* c) { return get_max_mbytes_nvcrawler_config(c->config); }

void set_site_files_quota_nvcrawler(nvcrawler* c, const char* host, uint64_t files) {
  set_site_files_quota_nvcrawler_config(c->config, host, files);
  if (!is_running_nvcrawler(c)) return;
  // The site is added if it isn't known, so a quota can be set before any of its pages is seen. A
  // negative index means there is no site entry, and the quota then stands only in the config.
  const int64_t site = find_or_add_sitedb(c->sites, host);
  if (site >= 0) set_files_quota_sitedb(c->sites, (uint64_t)site, (int64_t)files);
}

uint64_t get_site_files_quota_nvcrawler(nvcrawler* c, const char* host) {
  return get_site_files_quota_nvcrawler_config(c->config, host);
}

void set_site_mbytes_quota_nvcrawler(nvcrawler* c, const char* host, uint64_t mbytes) {
  set_site_mbytes_quota_nvcrawler_config(c->config, host, mbytes);
  if (!is_running_nvcrawler(c)) return;
  const int64_t site = find_or_add_sitedb(c->sites, host);
  if (site >= 0) set_mbytes_quota_sitedb(c->sites, (uint64_t)site, (int64_t)mbytes);
}

uint64_t get_site_mbytes_quota_nvcrawler(nvcrawler* c, const char* host) {
  return get_site_mbytes_quota_nvcrawler_config(c->config, host);
}

int32_t add_credential_nvcrawler(nvcrawler* c, const char* site, const char* user, const char* password) {
  const int32_t ok = add_credential_nvcrawler_config(c->config, site, user, password);
  // When running, the result is the live manager's, so it tells whether the credential can be used
  // now; when stopped, it tells only whether the config took it.
  if (ok && is_running_nvcrawler(c)) return add_credential_manager(c->credentials, site, user, password);
  return ok;
}

uint64_t count_credentials_nvcrawler(nvcrawler* c) { return count_credentials_nvcrawler_config(c->config); }

int32_t get_credential_nvcrawler(nvcrawler* c, uint64_t i, d_string* site, d_string* user, d_string* password) {
  // An index past the end returns 0 and leaves the outputs alone. Each of the three may be null if
  // the caller doesn't want it.
  if (i >= count_credentials_nvcrawler_config(c->config)) return 0;
  if (site) get_credential_site_nvcrawler_config(site, c->config, i);
  if (user) get_credential_user_nvcrawler_config(user, c->config, i);
  if (password) get_credential_password_nvcrawler_config(password, c->config, i);
  return 1;
}

int32_t add_cookie_nvcrawler(nvcrawler* c, const char* domain, const char* path, uint64_t expiration,
                             const char* name, const char* value) {
  const int32_t ok = add_cookie_nvcrawler_config(c->config, domain, path, expiration, name, value);
  // A cookie the config refuses never reaches the jar. On a running crawler a temporary cookie is
  // filled, with null texts turned into empty ones, and the jar's answer is returned.
  if (!ok || !is_running_nvcrawler(c)) return ok;
  cookie_http* k = new_cookie_http();
  if (!k) return 0;
  set_domain_cookie_http(k, domain ? domain : "");
  set_path_cookie_http(k, path ? path : "");
  set_expires_cookie_http(k, expiration);
  set_name_cookie_http(k, name ? name : "");
  set_value_cookie_http(k, value ? value : "");
  const int32_t r = add_cookie_jar_http(get_cookie_jar_http_manager(c->http), k);
  free_cookie_http(k);
  return r;
}

uint64_t set_cookies_file_nvcrawler(nvcrawler* c, const char* path) {
  // The config keeps the path as given, while the load below uses the resolved one. The result is
  // the number of cookies loaded, so a stopped crawler returns 0 even though the path has been
  // stored.
  set_cookies_file_nvcrawler_config(c->config, path);
  if (!is_running_nvcrawler(c)) return 0;
  d_string* full = new_d_string(256);
  if (!full) return 0;
  const char* resolved = resolve_path_nvcrawler(full, path ? path : "");
  if (!resolved || !*resolved || !is_regular_file(resolved)) {
    log_message_logger(c->log, LOG_WARN, MOD, "Cookies file %s doesn't exist.", resolved ? resolved : "");
    free_d_string(full);
    return 0;
  }
  const uint64_t n = load_cookies_nvcrawler(c, resolved);
  free_d_string(full);
  return n;
}

#define LIST_SETTING(words, plural, singular, role, applied)                                   \
  void add_##words##_nvcrawler(nvcrawler* c, const char* text) {                               \
    if (add_##singular##_nvcrawler_config(c->config, text) && is_running_nvcrawler(c)) applied(c, text, role); \
  }                                                                                            \
  uint64_t count_##plural##_nvcrawler(nvcrawler* c) { return count_##plural##_nvcrawler_config(c->config); } \
  const char* get_##words##_nvcrawler(nvcrawler* c, uint64_t i, d_string* out) {               \
    return get_##singular##_nvcrawler_config(out, c->config, i);                               \
  }
// Each of these lines makes an add, a count and a get function. Adding passes the text to the live
// link filter only if the config accepted it and the crawler is running; for this one, "pdf" then
// goes through add_extension_rule with the restricted role.
LIST_SETTING(restricted_extension, restricted_extensions, restricted_extension, FILTER_ROLE_RESTRICTED,
             add_extension_rule)
LIST_SETTING(excluded_extension, excluded_extensions, excluded_extension, FILTER_ROLE_EXCLUDED, add_extension_rule)
LIST_SETTING(restricted_regex, restricted_regexes, restricted_regex, FILTER_ROLE_RESTRICTED, add_regex_rule)
LIST_SETTING(excluded_regex, excluded_regexes, excluded_regex, FILTER_ROLE_EXCLUDED, add_regex_rule)
#undef LIST_SETTING

int32_t add_restricted_mimetype_nvcrawler(nvcrawler* c, const char* type) {
  add_restricted_mimetype_nvcrawler_config(c->config, type);
  // A stopped crawler returns 1 because the type has been stored; a running one returns what the
  // live filter says. The config's own answer is not used.
  if (!is_running_nvcrawler(c)) return 1;
  return add_restricted_mime_doc_filter(c->mime_filter, type);
}

int32_t add_excluded_mimetype_nvcrawler(nvcrawler* c, const char* type) {
  add_excluded_mimetype_nvcrawler_config(c->config, type);
  if (!is_running_nvcrawler(c)) return 1;
  return add_excluded_mime_doc_filter(c->mime_filter, type);
}

void clear_mimetypes_nvcrawler(nvcrawler* c) {
  // Restricted and excluded types are two lists in the config but share one live filter, so they
  // are cleared together. The live filter is emptied whatever the run state.
  clear_restricted_mimetypes_nvcrawler_config(c->config);
  clear_excluded_mimetypes_nvcrawler_config(c->config);
  clear_mime_doc_filter(c->mime_filter);
}

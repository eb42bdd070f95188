// The running crawl: the supervisor, the fetch threads, page handling, the
// admission of URLs and their places in the queue.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "crawler/admin/admin_service.h"
#include "crawler/backup/backup.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/content/dup_detector.h"
#include "crawler/crawler/requeue_url.h"
#include "crawler/docfilter/mime_doc_filter.h"
#include "crawler/docfilter/nvdoc_filter.h"
#include "crawler/extract/link_extractors.h"
#include "crawler/links/link_filter.h"
#include "crawler/links/nvlink_generator.h"
#include "crawler/normalize/nvlink_normalizer.h"
#include "crawler/run/crawler.h"
#include "crawler/document/nvdoc.h"
#include "crawler/stores/content_decoding.h"
#include "crawler/stores/robots_rules.h"
#include "crawler/stores/sitedb.h"
#include "crawler/stores/url_prioritizer.h"
#include "crawler/stores/url_queue.h"
#include "crawler/stores/urldb.h"
#include "crawler/writers/nvdoc_writer.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "http/header/header_http.h"
#include "http/manager/http_manager.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/status/status_http.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"
#include "threads/thread/thread.h"

namespace {

const char* const MOD = "NVCRAWLER";
constexpr uint32_t ABSENT_VALUE = 100000000;

uint64_t now_seconds() { return (uint64_t)time(nullptr); }

void sleep_ms(uint32_t ms) {
  struct timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

int32_t stop_seen(nvcrawler* c) {
  read_lock_rw_lock(c->lock);
  const int32_t r = c->stop_requested;
  read_unlock_rw_lock(c->lock);
  return r;
}

// Sleeps up to ms in short steps; returns early once a stop is asked for.
void wait_or_stop(nvcrawler* c, uint64_t ms) {
  while (ms > 0 && !stop_seen(c)) {
    const uint32_t step = ms < 200 ? (uint32_t)ms : 200;
    sleep_ms(step);
    ms -= step;
  }
}

void end_fetch(nvcrawler* c) {
  write_lock_rw_lock(c->lock);
  c->active_fetches -= 1;
  write_unlock_rw_lock(c->lock);
}

// "Sun, 06 Nov 1994 08:49:37 GMT" from a time, in UTC with English names.
const char* http_date(d_string* out, int64_t t) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t tt = (time_t)t;
  struct tm tm;
  gmtime_r(&tt, &tm);
  set_printf_d_string(out, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday % 7], tm.tm_mday,
                      months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return out->buf;
}

// The site of a URL: its host, in lower case (the normalizer lowers host
// names; the site of a link is found before it is normalized).
int64_t site_of(nvcrawler* c, url_http* u) {
  const char* host = get_host_url_http(u);
  char small[256];
  const uint64_t n = strlen(host);
  if (n >= sizeof small) return find_or_add_sitedb(c->sites, host);
  for (uint64_t i = 0; i <= n; i++) small[i] = host[i] >= 'A' && host[i] <= 'Z' ? (char)(host[i] + 32) : host[i];
  return find_or_add_sitedb(c->sites, small);
}

// Only http and https URLs are fetched: mailto:, javascript:, ftp: and
// relative texts without a scheme are no pages of the crawl.
bool fetchable(url_http* u) {
  const int32_t scheme = get_scheme_url_http(u);
  return (scheme == URL_SCHEME_HTTP || scheme == URL_SCHEME_HTTPS) && get_host_url_http(u)[0] != 0;
}

// Steps 1-4 of the admission: site quota, link filter, normalization, robots.
// The robots rules are weighed against the normalized URL, the one that would
// be fetched, so that no other spelling of a refused URL gets through.
bool admit(nvcrawler* c, nvlink* link, scratch_pool* sp, d_string* shown) {
  if (!fetchable(link->url)) return false;
  if (get_site_id_nvlink(link) < 0) set_site_id_nvlink(link, site_of(c, link->url));
  const int64_t site = get_site_id_nvlink(link);
  if (site >= 0 && quota_filled_sitedb(c->sites, (uint64_t)site)) return false;
  if (!check_link_filter(c->links, link)) return false;
  normalize_link_nvlink_normalizer(c->normalizer, link, sp);
  if (get_comply_robots_nvcrawler_config(c->config) && !check_robots_nvcrawler(c, link, sp)) {
    log_message_logger(c->log, LOG_INFO, MOD, "%s is excluded by robots.txt",
                       loggable_url_nvcrawler(shown, get_url_nvlink(link)));
    return false;
  }
  return true;
}

// Page handling (process_page_nvcrawler); *interrupted set when a stop came
// before all its documents were written.
int32_t handle_page(nvcrawler* c, nvlink* work, nvdoc* page, scratch_pool* sp, int32_t* interrupted);

// Adds an admitted link to the URL store; false when it is already there.
bool store_new(nvcrawler* c, nvlink* link) {
  const char* url = get_url_nvlink(link);
  if (contains_urldb(c->urls, url)) return false;
  const int64_t id = add_urldb(c->urls, url, get_seed_id_nvlink(link), get_site_id_nvlink(link),
                               cycle_url_prioritizer(c->prioritizer, url), link->depth);
  if (id < 0) return false;
  set_url_id_nvlink(link, id);
  return true;
}

// The per-thread work objects.
struct fetch_work {
  nvdoc* doc;
  scratch_pool* sp;
  nvlink* link;
  request_http* req;
  response_http* resp;
  d_strings* accept;
  d_string* s;
  d_string* t;
  d_string* shown;
};

void free_work(fetch_work& w) {
  free_nvdoc(w.doc);
  if (w.sp) release_scratch_pool(w.sp, w.sp->owner);
  free_nvlink(w.link);
  free_request_http(w.req);
  free_response_http(w.resp);
  if (w.accept) free_d_strings(w.accept, w.accept->owner);
  free_d_string(w.s);
  free_d_string(w.t);
  free_d_string(w.shown);
}

bool make_work(fetch_work& w, nvcrawler* c) {
  memset(&w, 0, sizeof w);
  w.doc = new_nvdoc();
  w.sp = new_scratch_pool();
  w.link = new_nvlink(nullptr);
  w.req = new_request_http();
  w.resp = new_response_http();
  w.accept = new_d_strings(8);
  w.s = new_d_string(256);
  w.t = new_d_string(256);
  w.shown = new_d_string(256);
  if (!w.doc || !w.sp || !w.link || !w.req || !w.resp || !w.accept || !w.s || !w.t || !w.shown) return false;
  set_chmap_nvdoc(w.doc, get_chmap_nvlink_normalizer(c->normalizer));
  return true;
}

// The standard headers for url, and Accept with the restricted MIME types.
void prepare_request(nvcrawler* c, fetch_work& w, const char* url) {
  prepare_headers_http_manager(w.req, c->http, url, w.sp);
  const uint64_t n = list_restricted_mime_doc_filter(w.accept, c->mime_filter);
  if (n) {
    reset_d_string(w.t);
    for (uint64_t i = 0; i < n; i++) {
      if (i) append_d_string(w.t, ", ");
      append_d_string(w.t, get_d_strings(nullptr, w.accept, (uint32_t)i));
    }
    set_field_header_http(w.req->header, "Accept", w.t->buf);
  }
}

// Taking a URL: 1 taken (and counted active), 0 none due yet (wait), -1 the thread ends.
int32_t take_url(nvcrawler* c, uint64_t* key, uint64_t* id, uint64_t* wait_ms) {
  const int32_t forever = get_forever_mode_nvcrawler_config(c->config) != 0;
  write_lock_rw_lock(c->lock);
  if (c->stop_requested || general_quota_filled_locked_nvcrawler(c)) {
    write_unlock_rw_lock(c->lock);
    return -1;
  }
  const uint64_t first = first_key_url_queue(c->queue);
  if (first == URL_QUEUE_EMPTY) {
    // The last URL is taken and counted under this lock, so an empty queue
    // with nobody busy means the work is done.
    if (c->active_fetches == 0 && !forever) {
      c->stop_requested = 1;
      write_unlock_rw_lock(c->lock);
      return -1;
    }
    write_unlock_rw_lock(c->lock);
    *wait_ms = forever ? 1000 : 200;
    return 0;
  }
  const uint64_t now = now_seconds();
  if (c->epoch + first > now) {
    write_unlock_rw_lock(c->lock);
    *wait_ms = 1000;
    return 0;
  }
  *id = pop_url_queue(c->queue, key);
  if (*id == URL_QUEUE_EMPTY) {
    write_unlock_rw_lock(c->lock);
    *wait_ms = 200;
    return 0;
  }
  c->active_fetches += 1;
  write_unlock_rw_lock(c->lock);
  return 1;
}

// The fetched page as the thread's document (N 200, 404 or 410).
void build_page(nvcrawler* c, fetch_work& w, int32_t status) {
  header_http* h = get_header_response_http(w.resp);
  uint64_t length = 0;
  const char* body = get_body_response_http(w.resp, &length);
  if (get_field_header_http(h, "Content-Encoding", w.t) && w.t->len) {
    d_string* decoded = new_d_string(length + 16);
    const uint64_t n = decoded ? decode_content_encoding(decoded, body, length, w.t->buf,
                                                          get_max_file_length_nvcrawler_config(c->config))
                               : 0;
    if (n) {
      set_bytes_d_string(get_body_string_response_http(w.resp), decoded->buf, n);
      set_body_length_response_http(w.resp, n);
    }
    free_d_string(decoded);
    body = get_body_response_http(w.resp, &length);
  }
  clear_nvdoc(w.doc);
  get_text_url_http(w.s, get_url_request_http(w.req));
  const char* link_url = get_url_nvlink(w.link);
  set_url_nvdoc(w.doc, strncmp(link_url, w.s->buf, w.s->len) ? w.s->buf : link_url);
  set_field_nvdoc(w.doc, "raw", body, length);
  set_link_source_field_nvdoc(w.doc, "raw");
  if (!get_field_header_http(h, "Content-Type", w.t)) reset_d_string(w.t);
  set_type_nvdoc(w.doc, (uint32_t)mime_kind(w.t->buf, body ? body : ""));
  set_field_nvdoc(w.doc, "contenttype", w.t->buf, w.t->len);
  const char* charset = find_charset_nvdoc(w.doc, w.t->buf);
  set_encoding_nvdoc(w.doc, charset_encoding_id(charset ? charset : ""));
  set_field_nvdoc(w.doc, "request", get_text_request_http(w.req), get_text_length_request_http(w.req));
  const int64_t n = write_status_line_http(w.resp, w.s);
  set_field_nvdoc(w.doc, "response", w.s->buf, n > 0 ? (uint64_t)n : 0);
  // The Last-Modified time reaches the URL's row once the page is handled
  // (fetch_one): a page a stop kept from being written is fetched whole again.
  if (status != 200) set_field_nvdoc(w.doc, "delete", "1", 1);
}

void retry(nvcrawler* c, nvlink* link, uint64_t id, int32_t status) {
  const bool transient = status == 500 || status == 502 || status == 503 || status == 504 || status == 408;
  if (transient && get_fetch_count_urldb(c->urls, id) <= get_net_retries_nvcrawler_config(c->config))
    enqueue_url_nvcrawler(c, link, 0, nullptr);
}

void revisit(nvcrawler* c, nvlink* link, uint64_t id, int32_t status, int32_t ok, int32_t changed, int64_t page_lm) {
  uint64_t cycle;
  if (status == 200 || status == 304) {
    uint64_t rule_cycle = 0, minimum = 0;
    int32_t fixed = 0;
    rule_url_prioritizer(c->prioritizer, get_url_nvlink(link), &rule_cycle, &minimum, &fixed);
    const int64_t lm = status == 200 ? page_lm : get_last_modified_urldb(c->urls, id);
    if (!fixed && (lm != 0 || !changed)) {
      if (rule_cycle == 0) return;
      cycle = adapt_cycle_urldb(c->urls, id, minimum, changed);
    } else {
      cycle = rule_cycle;
    }
  } else {
    cycle = get_revisit_cycle_urldb(c->urls, id);
  }
  if (cycle != 0 && cycle != ~(uint64_t)0) {
    push_url_queue(c->queue, to_crawl_time_nvcrawler(c, now_seconds()) + cycle, id);
    return;
  }
  if (!ok) retry(c, link, id, status);
}

void follow_redirect(nvcrawler* c, fetch_work& w) {
  header_http* h = get_header_response_http(w.resp);
  if (!get_field_header_http(h, "Location", w.t)) return;
  nvlink* target = new_nvlink(w.link->url);
  if (!target) return;
  resolve_link_url_http(w.s, get_url_request_http(w.req), w.t->buf);
  set_url_nvlink(target, w.s->buf);
  d_string* from = new_d_string(128);
  if (from) {
    loggable_url_nvcrawler(from, get_url_nvlink(w.link));
    log_message_logger(c->log, LOG_INFO, MOD, "Redirect to %s from %s", loggable_url_nvcrawler(w.shown, w.s->buf),
                       from->buf);
  }
  free_d_string(from);
  set_depth_nvlink(target, w.link->depth);
  set_seed_id_nvlink(target, get_seed_id_nvlink(w.link));
  set_site_id_nvlink(target, site_of(c, target->url));
  if (admit(c, target, w.sp, w.shown) && store_new(c, target)) enqueue_url_nvcrawler(c, target, 1, w.sp);
  free_nvlink(target);
}

// Reads the robots.txt of origin (the origin of u, whose site is site) into
// the site store; the robots guard is held. A file that cannot be read
// because it is not there (4xx, or more than five redirects) allows
// everything, and its empty rules are stored. One that cannot be reached (a
// 5xx answer, or no answer at all) refuses everything until it can be read:
// nothing is stored, and the origin is tried again once the net-retry wait
// has passed. False while the origin is unreachable.
bool read_robots(nvcrawler* c, url_http* u, uint64_t site, const char* origin, scratch_pool* sp) {
  const uint64_t now = to_crawl_time_nvcrawler(c, now_seconds());
  const uint32_t tried = find_hash_string(origin, c->robots_unreachable);
  if (tried != ABSENT_VALUE && now + 1 < (uint64_t)tried + get_net_retry_wait_nvcrawler_config(c->config))
    return false;
  fetch_work w;
  if (!make_work(w, c)) {
    free_work(w);
    return false;
  }
  d_string* location = new_d_string(128);
  d_string* robots_url = location ? new_d_string(128) : nullptr;
  bool reachable = false;
  if (robots_url) {
    set_printf_d_string(robots_url, "%s/robots.txt", origin);
    set_d_string(w.s, robots_url->buf);
    // A redirect is followed (five at most), across hosts too; the rules
    // found are those of the origin first asked.
    int32_t status = 0, ok = 0;
    for (int32_t hop = 0;; hop++) {
      clear_response_http(w.resp);
      prepare_request(c, w, w.s->buf);
      ok = get_url_http_manager(c->http, w.req, w.resp, w.sp);
      status = get_status_response_http(w.resp);
      if (ok || status < 300 || status > 399 || hop == 5) break;
      if (!get_field_header_http(get_header_response_http(w.resp), "Location", location) || !location->len) break;
      resolve_link_url_http(w.t, get_url_request_http(w.req), location->buf);
      url_http* next = new_url_from_text_http(w.t->buf);
      const bool followable = next && fetchable(next);
      free_url_http(next);
      if (!followable) break;
      set_d_string(w.s, w.t->buf);
    }
    d_strings* rules = new_d_strings(16);
    uint64_t n = 0;
    if (ok && status >= 200 && status <= 299) {
      get_user_agent_nvcrawler_config(w.t, c->config);
      uint64_t length = 0;
      const char* body = get_body_response_http(w.resp, &length);
      if (rules) n = parse_robots(rules, body ? body : "", u, w.t->buf, sp ? sp : w.sp);
      reachable = true;
    } else {
      log_message_logger(c->log, LOG_WARN, MOD, "Fail to download web robots %s",
                         loggable_url_nvcrawler(w.shown, robots_url->buf));
      // A server that answered 3xx or 4xx has no file for the crawler: no
      // rules. No answer (no connection, no header) or a 5xx is no verdict.
      const bool answered = get_header_response_http(w.resp)->count > 0;
      reachable = answered && status >= 200 && status <= 499;
    }
    if (reachable) {
      add_robots_sitedb(c->sites, site, origin, rules, rules ? n : 0);
    } else {
      set_hash_string(c->robots_unreachable, origin, (uint32_t)(now + 1));
    }
    if (rules) free_d_strings(rules, rules->owner);
  }
  free_d_string(location);
  free_d_string(robots_url);
  free_work(w);
  return reachable;
}

// One URL, from its politeness wait to its follow-up.
void fetch_one(nvcrawler* c, fetch_work& w, uint64_t id) {
  set_status_urldb(c->urls, id, 0);
  clear_nvlink(w.link);
  get_text_urldb(c->urls, w.s, id);
  set_url_nvlink(w.link, w.s->buf);
  set_url_id_nvlink(w.link, (int64_t)id);
  // A row mended after a damaged store knows no site: its host names it.
  int64_t site = get_site_id_urldb(c->urls, id);
  if (site < 0) site = site_of(c, w.link->url);
  set_site_id_nvlink(w.link, site);
  set_seed_id_nvlink(w.link, get_seed_id_urldb(c->urls, id));
  set_depth_nvlink(w.link, get_depth_urldb(c->urls, id));
  // The robots rules are weighed once more before the fetch: seeds, the URLs
  // of a resumed crawl and those a host queued met none on their way in, and
  // an origin whose robots.txt could not be reached refuses until it can.
  // A refused URL leaves the store (its row stays), so that it is weighed
  // again when a page links to it.
  if (get_comply_robots_nvcrawler_config(c->config) && !check_robots_nvcrawler(c, w.link, w.sp)) {
    log_message_logger(c->log, LOG_INFO, MOD, "%s is excluded by robots.txt",
                       loggable_url_nvcrawler(w.shown, get_url_nvlink(w.link)));
    remove_text_urldb(c->urls, id);
    return;
  }
  if (site >= 0) {
    const int64_t t = reserve_fetch_sitedb(c->sites, (uint64_t)site,
                                           (int64_t)get_interval_between_connections_nvcrawler_config(c->config));
    const int64_t now = (int64_t)now_seconds();
    if (t != -1 && t > now) wait_or_stop(c, (uint64_t)(t - now) * 1000);
    // Whole seconds are coarse: wait until the reserved second has begun.
    while (t != -1 && (int64_t)now_seconds() < t && !stop_seen(c)) sleep_ms(50);
    if (stop_seen(c)) return;
  }
  clear_response_http(w.resp);
  get_text_url_http(w.s, w.link->url);
  prepare_request(c, w, w.s->buf);
  const int64_t lm = get_last_modified_urldb(c->urls, id);
  if (lm != -1 && lm != 0) set_field_header_http(w.req->header, "If-Modified-Since", http_date(w.t, lm));
  const int32_t ok = get_url_http_manager(c->http, w.req, w.resp, w.sp);
  const int32_t status = get_status_response_http(w.resp);
  log_message_logger(c->log, LOG_INFO, MOD, "%s %d", loggable_url_nvcrawler(w.shown, get_url_nvlink(w.link)), status);
  // A stop before the page is handled leaves the URL in work (status 0):
  // the resume fetches it again.
  if (stop_seen(c)) return;
  count_fetch_urldb(c->urls, id, 0);
  const bool page = status == 200 || status == 404 || status == 410;
  const bool gone = status == 404 || status == 410;
  int32_t changed = 0, interrupted = 0;
  int64_t page_lm = 0;
  if (page) {
    build_page(c, w, status);
    if (status == 200 && has_field_header_http(get_header_response_http(w.resp), "Last-Modified"))
      page_lm = (int64_t)get_last_modified_header_http(get_header_response_http(w.resp));
    changed = handle_page(c, w.link, w.doc, w.sp, &interrupted);
  }
  // Its documents not all written, the page stays in work for the resume.
  if (interrupted) return;
  if (page_lm) set_last_modified_urldb(c->urls, id, page_lm);
  set_status_urldb(c->urls, id, status);
  const int32_t incremental = get_incremental_crawl_nvcrawler_config(c->config);
  if (!ok && !(status >= 300 && status <= 399 && !page)) {
    get_text_url_http(w.s, get_url_request_http(w.req));
    log_message_logger(c->log, LOG_WARN, MOD, "Fail to download url %s, response code=%d",
                       loggable_url_nvcrawler(w.shown, w.s->buf), status);
  }
  if (page) {
    if (gone) return;
    if (incremental)
      revisit(c, w.link, id, status, ok, changed, page_lm);
    else if (!ok)
      retry(c, w.link, id, status);
  } else if (ok) {
    if (incremental) revisit(c, w.link, id, status, ok, changed, page_lm);
  } else if (status >= 300 && status <= 399) {
    follow_redirect(c, w);
    if (incremental) revisit(c, w.link, id, status, ok, changed, page_lm);
  } else if (incremental) {
    revisit(c, w.link, id, status, ok, changed, page_lm);
  } else {
    retry(c, w.link, id, status);
  }
}

}  // namespace

uint64_t to_crawl_time_nvcrawler(nvcrawler* c, uint64_t t) { return t - c->epoch; }
uint64_t from_crawl_time_nvcrawler(nvcrawler* c, uint64_t key) { return key + c->epoch; }

const char* loggable_url_nvcrawler(d_string* out, const char* url) {
  set_d_string(out, url ? url : "");
  // Drop "user:password@" from the authority: log lines must not carry it.
  char* start = strstr(out->buf, "://");
  if (!start) return out->buf;
  start += 3;
  const size_t authority = strcspn(start, "/?#");
  char* at = nullptr;
  for (size_t i = 0; i < authority; i++)
    if (start[i] == '@') at = start + i;
  if (at) {
    memmove(start, at + 1, strlen(at + 1) + 1);
    out->len = strlen(out->buf);
  }
  return out->buf;
}

int32_t general_quota_filled_locked_nvcrawler(nvcrawler* c) {
  const uint64_t files = get_max_pages_nvcrawler_config(c->config);
  const uint64_t mbytes = get_max_mbytes_nvcrawler_config(c->config);
  if ((mbytes != 0 && c->crawled_bytes >= mbytes * 1048576ull) || (files != 0 && c->crawled_pages >= files)) {
    log_message_logger(c->log, LOG_INFO, MOD, "General quota has been filled");
    c->stop_requested = 1;
    return 1;
  }
  return 0;
}

uint64_t next_site_slot_nvcrawler(nvcrawler* c, url_http* url) {
  // An interval of 0 asks for no pacing: the site's URLs share one slot
  // instead of lining up a second apart.
  const uint64_t step = get_interval_between_connections_nvcrawler_config(c->config);
  const char* host = get_host_url_http(url);
  int64_t site = find_sitedb(c->sites, host);
  const uint64_t now_key = to_crawl_time_nvcrawler(c, now_seconds());
  if (site >= 0) {
    const int64_t stored = advance_slot_sitedb(c->sites, (uint64_t)site, (int64_t)step);
    if (stored != -1) return (uint64_t)stored;
  } else {
    site = find_or_add_sitedb(c->sites, host);
  }
  if (site >= 0) set_slot_sitedb(c->sites, (uint64_t)site, (int64_t)(now_key + step));
  return now_key;
}

int32_t enqueue_url_nvcrawler(nvcrawler* c, nvlink* link, int32_t front, scratch_pool*) {
  if (!c || !link) return 0;
  int64_t id = get_url_id_nvlink(link);
  if (id == -1) id = find_urldb(c->urls, get_url_nvlink(link));
  if (id < 0) return 0;
  uint64_t key;
  if (front) {
    const uint64_t first = first_key_url_queue(c->queue);
    const uint64_t now_key = to_crawl_time_nvcrawler(c, now_seconds());
    key = first < now_key ? first : now_key;
  } else {
    key = next_site_slot_nvcrawler(c, link->url);
  }
  push_url_queue(c->queue, key, (uint64_t)id);
  return 1;
}

int32_t requeue_url_nvcrawler(nvcrawler* c, nvlink* link) { return enqueue_url_nvcrawler(c, link, 0, nullptr); }

const char* robots_origin_nvcrawler(d_string* out, url_http* u) {
  set_printf_d_string(out, "%s://%s:%d", get_scheme_url_http(u) == URL_SCHEME_HTTPS ? "https" : "http",
                      get_host_url_http(u), (int)get_port_url_http(u));
  return out->buf;
}

int32_t check_robots_nvcrawler(nvcrawler* c, nvlink* link, scratch_pool* sp) {
  url_http* u = link->url;
  const int64_t site = site_of(c, u);
  if (site < 0) return 1;
  d_string* origin = new_d_string(128);
  d_string* target = origin ? new_d_string(128) : nullptr;
  if (!target) {
    free_d_string(origin);
    return 0;  // unweighed: not fetched
  }
  // Each origin (scheme, host and port) has a robots.txt of its own.
  robots_origin_nvcrawler(origin, u);
  if (!robots_known_sitedb(c->sites, (uint64_t)site, origin->buf)) {
    lock_mutex_cond(c->robots_guard);
    bool unreachable = false;
    if (!robots_known_sitedb(c->sites, (uint64_t)site, origin->buf))
      unreachable = !read_robots(c, u, (uint64_t)site, origin->buf, sp);
    unlock_mutex_cond(c->robots_guard);
    if (unreachable) {
      free_d_string(origin);
      free_d_string(target);
      return 0;
    }
  }
  // The path and query of the normalized URL are what the rules speak of.
  set_d_string(target, get_path_url_http(u));
  if (u->param_count) {
    d_string* query = new_d_string(64);
    if (query) {
      append_char_d_string(target, '?');
      append_d_string(target, write_query_url_http(query, u));
    }
    free_d_string(query);
  }
  const int32_t allowed =
      robots_allow_sitedb(c->sites, (uint64_t)site, origin->buf, target->buf, get_url_nvlink(link));
  free_d_string(origin);
  free_d_string(target);
  return allowed;
}

int32_t add_url_nvcrawler(nvcrawler* c, nvlink* link, scratch_pool* sp) {
  set_site_id_nvlink(link, site_of(c, link->url));
  d_string* shown = new_d_string(128);
  if (!shown) return 0;
  const bool ok = admit(c, link, sp, shown) && store_new(c, link);
  free_d_string(shown);
  return ok ? deliver_link_deliver(c->deliver, link) : 0;
}

int32_t add_seed_nvcrawler(nvcrawler* c, int64_t seed, const char* url, int32_t force) {
  nvlink* link = new_nvlink(nullptr);
  if (!link) return 0;
  set_url_nvlink(link, url);
  if (!fetchable(link->url)) {
    log_message_logger(c->log, LOG_WARN, MOD, "Fail to add a seed url %s", url);
    free_nvlink(link);
    return 0;
  }
  set_depth_nvlink(link, 1);
  set_seed_id_nvlink(link, seed);
  set_site_id_nvlink(link, site_of(c, link->url));
  const uint64_t cycle = cycle_url_prioritizer(c->prioritizer, url);
  normalize_link_nvlink_normalizer(c->normalizer, link, nullptr);
  int64_t id = find_urldb(c->urls, get_url_nvlink(link));
  if (id < 0) {
    id = add_urldb(c->urls, get_url_nvlink(link), seed, get_site_id_nvlink(link), cycle, 1);
    force = 1;
  }
  int32_t r = 0;
  if (id < 0) {
    r = 0;
  } else if (!force) {
    log_message_logger(c->log, LOG_WARN, MOD, "Fail to add a seed url %s", url);
  } else {
    set_url_id_nvlink(link, id);
    enqueue_url_nvcrawler(c, link, 1, nullptr);
    log_message_logger(c->log, LOG_INFO, MOD, "Added a seed url %s", url);
    r = 1;
  }
  free_nvlink(link);
  return r;
}

int32_t process_page_nvcrawler(nvcrawler* c, nvlink* work, nvdoc* page, request_http*, response_http*,
                               scratch_pool* sp) {
  int32_t interrupted = 0;
  return handle_page(c, work, page, sp, &interrupted);
}

namespace {

int32_t handle_page(nvcrawler* c, nvlink* work, nvdoc* page, scratch_pool* sp, int32_t* interrupted) {
  ptr_array* docs = new_ptr_array(4);
  ptr_array* generated = docs ? new_ptr_array(4) : nullptr;
  d_string* shown = generated ? new_d_string(128) : nullptr;
  if (!shown) {
    if (docs) free_array(docs);
    if (generated) free_array(generated);
    return 0;
  }
  const uint64_t n = run_nvdoc_pipeline(docs, c->pipeline, page);
  const bool deleted = get_field_nvdoc(page, "delete") != nullptr;
  const uint64_t max_depth = get_max_depth_nvcrawler_config(c->config);
  const int64_t seed = get_seed_id_nvlink(work);
  const uint64_t seed_depth = seed >= 0 ? get_seed_depth_nvcrawler_config(c->config, (uint64_t)seed) : 0;
  const int32_t keep_duplicates = get_keep_duplicates_nvcrawler_config(c->config);
  uint64_t raw_length = get_field_len_nvdoc(page, "raw");
  int32_t changed = 0;
  for (uint64_t i = 0; i < n; i++) {
    nvdoc* d = (nvdoc*)get_ptr_array(docs, i);
    if (!d) continue;
    if (!match_nvdoc_filter(c->doc_filter, d)) {
      log_message_logger(c->log, LOG_INFO, MOD, "Filter out a document from %s",
                         loggable_url_nvcrawler(shown, get_url_nvdoc(d)));
      continue;
    }
    const bool too_deep = (max_depth != 0 && work->depth >= max_depth) || (seed >= 0 && seed_depth != 0 && work->depth >= seed_depth);
    if (!too_deep) {
      const uint64_t depth = work->depth + 1;
      uint64_t delivered = 0;
      extract_links_nvlink_extractor(c->extractor, d);
      const uint64_t nl = get_link_count_nvdoc(d);
      for (uint64_t k = 0; k < nl; k++) {
        nvlink* l = get_link_nvdoc(d, k);
        if (!l) continue;
        set_depth_nvlink(l, depth);
        set_seed_id_nvlink(l, seed);
        set_site_id_nvlink(l, site_of(c, l->url));
        if (admit(c, l, sp, shown) && store_new(c, l) && deliver_link_deliver(c->deliver, l)) delivered++;
      }
      const uint64_t ng = generate_links_nvlink_generator(generated, c->generator, d);
      for (uint64_t k = 0; k < ng; k++) {
        nvlink* l = (nvlink*)get_ptr_array(generated, k);
        if (!l) continue;
        set_depth_nvlink(l, depth);
        l->encoding = NVDOC_UTF8;
        set_seed_id_nvlink(l, seed);
        set_site_id_nvlink(l, site_of(c, l->url));
        if (admit(c, l, sp, shown) && store_new(c, l) && deliver_link_deliver(c->deliver, l)) delivered++;
        free_nvlink(l);
        set_ptr_array(generated, k, nullptr);
      }
      log_message_logger(c->log, LOG_INFO, MOD, "Extracted out %lu links from %s", (unsigned long)delivered,
                         loggable_url_nvcrawler(shown, get_url_nvdoc(d)));
    }
    url_http* du = get_url_object_nvdoc(d);
    const int64_t site = du ? find_sitedb(c->sites, get_host_url_http(du)) : -1;
    if (deleted) {
      write_lock_rw_lock(c->lock);
      const int32_t filled = general_quota_filled_locked_nvcrawler(c);
      write_unlock_rw_lock(c->lock);
      if (filled) continue;
      if (site >= 0 && quota_filled_sitedb(c->sites, (uint64_t)site)) {
        log_message_logger(c->log, LOG_INFO, MOD, "Site %s quota has been filled", get_host_url_http(du));
        continue;
      }
      write_nvdoc_writer(c->writer, d);
      continue;
    }
    // A stop is seen before the duplicate detector records the document: a
    // document it records is written, so that a resume that fetches the
    // page again does not find it a duplicate of one never written.
    read_lock_rw_lock(c->lock);
    const int32_t stopped = c->stop_requested;
    read_unlock_rw_lock(c->lock);
    if (stopped) {
      changed = 1;
      *interrupted = 1;
      break;
    }
    if (keep_duplicates || detect_dup_nvdoc_detector(c->dup_detector, d) == 0) {
      changed = 1;
      write_lock_rw_lock(c->lock);
      const int32_t filled = general_quota_filled_locked_nvcrawler(c);
      write_unlock_rw_lock(c->lock);
      if (filled) continue;
      if (site >= 0 && quota_filled_sitedb(c->sites, (uint64_t)site)) {
        log_message_logger(c->log, LOG_INFO, MOD, "Site %s quota has been filled", get_host_url_http(du));
        continue;
      }
      if (write_nvdoc_writer(c->writer, d) == 1) {
        write_lock_rw_lock(c->lock);
        c->crawled_pages += 1;
        c->crawled_bytes += raw_length;
        general_quota_filled_locked_nvcrawler(c);
        write_unlock_rw_lock(c->lock);
        if (site >= 0) add_counts_sitedb(c->sites, (uint64_t)site, 1, (int64_t)raw_length);
      }
    } else {
      log_message_logger(c->log, LOG_INFO, MOD, "Get duplicate content from %s",
                         loggable_url_nvcrawler(shown, get_url_nvdoc(d)));
    }
  }
  for (uint64_t i = 0; i < n; i++) free_nvdoc((nvdoc*)get_ptr_array(docs, i));
  free_array(docs);
  free_array(generated);
  free_d_string(shown);
  return changed;
}

}  // namespace

void* fetch_thread_nvcrawler(void* arg) {
  nvcrawler* c = (nvcrawler*)arg;
  fetch_work w;
  if (!make_work(w, c)) {
    free_work(w);
    return nullptr;
  }
  while (!stop_seen(c)) {
    read_lock_rw_lock(c->lock);
    const int32_t state = c->run_state;
    read_unlock_rw_lock(c->lock);
    if (state == 2 || (count_url_queue(c->queue) == 0 && get_forever_mode_nvcrawler_config(c->config))) {
      // A backup that paused the crawl is taken by whichever thread finds the fetches ended.
      if (state == 2) backup_nvcrawler(c, 0);
      wait_or_stop(c, state == 2 ? 1000 : 10000);
      continue;
    }
    uint64_t key = 0, id = 0, wait_ms = 0;
    const int32_t taken = take_url(c, &key, &id, &wait_ms);
    if (taken < 0) break;
    if (taken == 0) {
      wait_or_stop(c, wait_ms);
      continue;
    }
    const int64_t site = get_site_id_urldb(c->urls, id);
    if (!*get_text_urldb(c->urls, w.s, id)) {
      end_fetch(c);
      continue;
    }
    if (site >= 0 && quota_filled_sitedb(c->sites, (uint64_t)site)) {
      remove_text_urldb(c->urls, id);
      end_fetch(c);
      continue;
    }
    fetch_one(c, w, id);
    end_fetch(c);
    backup_nvcrawler(c, 0);
  }
  free_work(w);
  return nullptr;
}

void* main_thread_nvcrawler(void* arg) {
  nvcrawler* c = (nvcrawler*)arg;
  write_lock_rw_lock(c->lock);
  c->next_backup_time = now_seconds() + get_backup_cycle_nvcrawler_config(c->config);
  write_unlock_rw_lock(c->lock);
  backup_nvcrawler(c, 1);
  // The administration service runs beside the fetch threads and ends with
  // the crawl's stop flag.
  pthread_t* admin = start_thread(admin_thread_nvcrawler, c);
  const uint64_t n = get_threads_nvcrawler_config(c->config);
  ptr_array* threads = new_ptr_array(n ? n : 1);
  uint64_t started = 0;
  for (uint64_t i = 0; threads && i < n; i++) {
    pthread_t* t = start_thread(fetch_thread_nvcrawler, c);
    if (!t) break;
    set_ptr_array(threads, started++, t);
  }
  // Without fetch threads the crawl lasts until it is stopped.
  if (started == 0)
    while (!stop_seen(c)) sleep_ms(200);
  for (uint64_t i = 0; i < started; i++) {
    pthread_t* t = (pthread_t*)get_ptr_array(threads, i);
    join_thread(t);
    free_mem(t);
  }
  if (threads) free_array(threads);
  // Fetch threads end only after a stop, but one that could not set itself up
  // ends without: the service must see the crawl is over.
  write_lock_rw_lock(c->lock);
  c->stop_requested = 1;
  write_unlock_rw_lock(c->lock);
  if (admin) {
    join_thread(admin);
    free_mem(admin);
  }
  backup_nvcrawler(c, 1);
  set_run_state_nvcrawler(c, 0);
  read_lock_rw_lock(c->callbacks->lock);
  nvcrawler_stop_fn stop = c->callbacks->stop;
  read_unlock_rw_lock(c->callbacks->lock);
  log_message_logger(c->log, LOG_INFO, MOD, "Crawler is finished");
  if (stop) stop();
  return nullptr;
}

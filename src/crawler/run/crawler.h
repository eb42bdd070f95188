// nvcrawler: the crawler a host holds. It owns every part of one crawl
// (configuration, stores, filters, extractors, writers, HTTP client state,
// logger), starts the supervisor thread that runs the crawl, and serves the
// crawler operations of the entry table. A setting changed through it is
// recorded in the configuration and, while the crawler runs (or is paused),
// applied at once to the part that uses it.
//
// Locks: the crawler's rw lock guards the state words (stop flag, run state,
// active fetches, the counters). It is always taken first; under it a thread
// may take one part's lock or the logger's mutex, never the other way round.
// No store lock is held across a network request or a sleep.
//
// Host sinks and callbacks (logging sinks, the stop callback, the HTTP start
// and end callbacks, writer and extractor callbacks) run on crawl threads and
// must not call back into the crawler: it may hold its own lock meanwhile.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/logger/logger.h"

struct credential_manager;
struct d_string;
struct d_strings;
struct dup_nvdoc_detector;
struct filter_rule_set;
struct hash_string;
struct http_manager;
struct link_deliver;
struct link_filter;
struct link_rewrite_rule_list;
struct mime_doc_filter;
struct model_registry;
struct nvcrawler_config;
struct nvcrawler_filter_rule;
struct nvdoc;
struct nvdoc_filter;
struct nvdoc_pipeline;
struct nvdoc_writer;
struct nvlink;
struct nvlink_extractor;
struct nvlink_generator;
struct nvlink_normalizer;
struct request_http;
struct response_http;
struct rw_lock;
struct scratch_pool;
struct sitedb;
struct url_http;
struct url_prioritizer;
struct url_queue;
struct url_render_filter;
struct urldb;
struct writer_registry;
struct writer_spec;
struct hash_string;
struct mutex_cond;

typedef void (*nvcrawler_stop_fn)(void);
typedef void (*nvcrawler_http_start_fn)(request_http* req, void* user);
typedef void (*nvcrawler_http_end_fn)(request_http* req, response_http* resp, void* user);
typedef void (*nvcrawler_cookie_expires_fn)(const char* key, const char* empty, uint64_t expiry, const char* name,
                                            const char* value, void* user);
typedef int32_t (*nvcrawler_writer_fn)(void* item, void* user);
typedef int32_t (*nvcrawler_extract_fn)(nvdoc* page, void* user);
typedef uint64_t (*nvcrawler_processor_fn)(struct ptr_array* out, nvdoc* doc, void* user);
typedef int32_t (*nvcrawler_dup_fn)(nvdoc* doc, void* user);

// The host's callbacks; all start empty. Its lock guards them.
struct callback_container {
  nvcrawler_stop_fn stop;
  nvcrawler_http_start_fn http_start;
  void* http_start_user;
  nvcrawler_http_end_fn http_end;
  void* http_end_user;
  nvcrawler_cookie_expires_fn cookie_expires;
  void* cookie_expires_user;
  rw_lock* lock;
};
static_assert(sizeof(callback_container) == 64);
static_assert(offsetof(callback_container, lock) == 56);

struct nvcrawler {
  rw_lock* lock;
  int32_t stop_requested;
  int32_t run_state;  // 0 not running, 1 running, 2 paused
  int32_t active_fetches;
  uint32_t state_before_backup;  // run state + 1 before a backup's pause, 0 none
  uint64_t next_backup_time;
  uint64_t epoch;  // queue keys count seconds from it
  uint64_t crawled_pages;
  uint64_t crawled_bytes;
  callback_container* callbacks;
  credential_manager* credentials;
  dup_nvdoc_detector* dup_detector;
  http_manager* http;
  link_deliver* deliver;
  link_filter* links;
  sitedb* sites;
  nvcrawler_config* config;
  nvdoc_filter* doc_filter;
  nvdoc_pipeline* pipeline;
  nvdoc_writer* writer;
  nvlink_extractor* extractor;
  nvlink_generator* generator;
  nvlink_normalizer* normalizer;
  url_queue* queue;
  url_render_filter* render_filter;
  url_prioritizer* prioritizer;
  urldb* urls;
  logger* log;
  mime_doc_filter* mime_filter;
  model_registry* models;
  writer_registry* writers;
  // Beyond the parts: the supervisor of the current start (joined by free),
  // the sites whose Basic credentials were already warned about over http,
  // the guard that lets one robots.txt fetch at a time, so that each site's file is read once,
  // and (under that guard) the origins whose robots.txt could not be reached: origin to the
  // crawl time of the last try + 1. Their URLs are refused until the file can be read.
  pthread_t* supervisor;
  d_strings* plain_http_sites;
  mutex_cond* robots_guard;
  hash_string* robots_unreachable;
};
static_assert(offsetof(nvcrawler, stop_requested) == 8);
static_assert(offsetof(nvcrawler, run_state) == 12);
static_assert(offsetof(nvcrawler, active_fetches) == 16);
static_assert(offsetof(nvcrawler, next_backup_time) == 24);
static_assert(offsetof(nvcrawler, epoch) == 32);
static_assert(offsetof(nvcrawler, crawled_pages) == 40);
static_assert(offsetof(nvcrawler, crawled_bytes) == 48);
static_assert(offsetof(nvcrawler, callbacks) == 56);
static_assert(offsetof(nvcrawler, writers) == 224);
static_assert(sizeof(nvcrawler) == 264);

// ---- life cycle and control
// A crawler with every part made and bound; nothing on disk, no thread. Null
// when memory is short (what was made is freed).
nvcrawler* new_nvcrawler(void);
// A new crawler with every part made (nothing on disk, no thread) whose
// configuration is a copy of config (null config: the defaults); config stays
// the caller's. Freed with free_nvcrawler. Null when memory is short.
nvcrawler* new_from_config_nvcrawler(nvcrawler_config* config);
// Frees the crawler and every part. A started crawler is stopped first and
// its supervisor joined, so no crawl thread is left. Nothing for null.
void free_nvcrawler(nvcrawler* c);
// Installs the crawler for mode 0 (new), 1 (resume) or 2 (recrawl) and starts
// the supervisor; 1 started, 0 not (a failed installation stops the crawler;
// a crawler already started gives 0).
int32_t start_nvcrawler(nvcrawler* c, int32_t mode);
// Asks crawler c's crawl to stop: logs "Crawler stopped manually" and sets the
// stop flag, then returns at once; the threads end after their current fetch
// (is_stopped_nvcrawler tells when). c must not be null.
void stop_nvcrawler(nvcrawler* c);
// Holds a running crawl: no new fetch starts until resume_nvcrawler (a running
// fetch ends). Nothing for a crawler that is not running (never started,
// already paused or ended). c must not be null.
void pause_nvcrawler(nvcrawler* c);
// Lets a crawl that pause_nvcrawler paused start new fetches again. Nothing
// for a crawler that is not paused (never started, running or ended), so a
// late resume cannot make an ended crawl look running. c must not be null.
void resume_nvcrawler(nvcrawler* c);
// 1 when crawler c is paused and no fetch is under way any more (a fetch
// running at the pause has ended), else 0; read under the crawler's lock. c
// must not be null.
int32_t is_paused_nvcrawler(nvcrawler* c);
// 1 when crawler c has no fetch under way and its URL queue is empty (nothing
// left to fetch now), else 0; read under the crawler's lock. c must not be
// null.
int32_t is_idle_nvcrawler(nvcrawler* c);
// 1 when crawler c is not running: never started, or its crawl has ended
// (run state 0); 0 while it runs or is paused. Read under the crawler's lock.
// c must not be null.
int32_t is_stopped_nvcrawler(nvcrawler* c);
// Progress words, read under the read lock at any time.
uint64_t get_crawled_pages_nvcrawler(nvcrawler* c);
uint64_t get_crawled_bytes_nvcrawler(nvcrawler* c);
// The run state word.
int32_t get_run_state_nvcrawler(nvcrawler* c);
// Writes crawler c's statistics to out: "number of crawled pages: %lu" and
// "bytes of crawled pages: %lu bytes" lines, then a dump of each part
// (callbacks, credentials, duplicate detector, HTTP client, filters, writers,
// URL queue and stores, configuration). c and out must not be null.
void print_statistics_nvcrawler(nvcrawler* c, FILE* out);
// Prepares the process for crawling: starts the socket layer and builds the
// process-wide HTML entity table when it is not built yet. Call it before the
// first crawler, from one thread; returns 1.
int32_t startup_nvcrawler(void);
// Frees the process-wide HTML entity table startup_nvcrawler built and
// unloads the TLS libraries the HTTP client loaded. Call it once at the end of
// the process, after every crawler is freed; no crawler may run meanwhile.
void cleanup_nvcrawler(void);
// Sends crawler c's log lines of level (0 to 5) to sink, called with the
// level, time text, module, message and user (null sink: none); another level
// logs "Fail to set logging callback: Unknow QBLOGGING level" at ERROR and
// changes nothing. c must not be null.
void set_logging_callback_nvcrawler(nvcrawler* c, int32_t level, logger_sink_fn sink, void* user);
// Installs fn, called with no argument on the supervisor thread once crawler
// c's crawl has stopped (null removes it); it must not call back into the
// crawler. Replaces an earlier one. c must not be null.
void set_stop_callback_nvcrawler(nvcrawler* c, nvcrawler_stop_fn fn);
// Installs fn, called on the fetch thread before each HTTP request is sent with
// the request and user (null removes it); it may run on several threads at
// once and must not call back into the crawler. c must not be null.
void set_http_start_callback_nvcrawler(nvcrawler* c, nvcrawler_http_start_fn fn, void* user);
// Installs fn, called on the fetch thread after each HTTP response with the
// request, the response and user (null removes it); it may run on several
// threads at once and must not call back into the crawler. Replaces an earlier
// one. c must not be null.
void set_http_end_callback_nvcrawler(nvcrawler* c, nvcrawler_http_end_fn fn, void* user);
// The duplicate detector created with the crawler.
dup_nvdoc_detector* get_dup_detector_nvcrawler(nvcrawler* c);
// 1 while running or paused (read lock).
int32_t is_running_nvcrawler(nvcrawler* c);

// ---- seeds and URLs
// Adds url as a seed of depth 0; ERROR "Seed %s is already exist." when it is one already.
void add_seed_url_nvcrawler(nvcrawler* c, const char* url);
// Adds url as a seed of crawler c whose links are followed depth levels deep,
// or updates the depth of a seed already there; returns the seed's index. -1
// when the seed already had this depth and force is 0, or when memory is
// short. While the crawl runs, the seed is also handed to it at once.
int64_t add_seed_url_depth_nvcrawler(nvcrawler* c, const char* url, uint64_t depth, int32_t force);
// Reads the seeds (URLs with their depths) of the seed file at path and adds or
// updates each (a seed already there with its depth counts only when force is
// set); the number added or changed.
uint64_t add_seed_file_nvcrawler(nvcrawler* c, const char* path, int32_t force);
// Sets how many link levels the crawl follows from the seed url (matched
// without regard to case) and returns 1; 0 when url is not a seed of crawler c.
// Recorded in the configuration, which the crawl reads for each page, so it
// applies at once. c must not be null.
int32_t set_seed_depth_nvcrawler(nvcrawler* c, const char* url, uint64_t depth);
// The depth (how many link levels the crawl follows from it; 0 the crawl's
// own limit) recorded for the seed URL url; -1 when url is not a seed of
// crawler c. c must not be null.
int64_t get_seed_depth_nvcrawler(nvcrawler* c, const char* url);
// The number of seed URLs the crawler holds (the bound for
// get_seed_nvcrawler's index); c not null.
uint64_t count_seeds_nvcrawler(nvcrawler* c);
// Copies the URL of seed i into out (not null) and returns out's text, "" when
// i is not less than the seed count; c not null.
const char* get_seed_nvcrawler(nvcrawler* c, uint64_t i, d_string* out);
// 0 when not running; else the admission's result for a new link of url
// (depth from the map's "depth" when present).
int32_t add_url_text_nvcrawler(nvcrawler* c, const char* url, hash_string* attributes, scratch_pool* sp);

// ---- rules, processors, writers
// Records the rule of the link filter (which links are followed) and applies it to a running
// crawl: the rule's type before a start, else the filter's answer (0 refused).
int32_t add_link_filter_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule);
// Records the rule of the document filter (which pages are kept) and applies
// it to a running crawl: the rule's type before a start, else the filter's
// answer (0 refused).
int32_t add_document_filter_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule);
// Removes every document filter rule (which pages are kept) from crawler c's
// configuration and, while it runs, from the running document filter. c must
// not be null.
void clear_document_filter_rules_nvcrawler(nvcrawler* c);
// Records a link generator: links matching the rule are rewritten by the list;
// the rule's type before a start, else the generator's answer (0 refused).
int32_t add_link_generate_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule, link_rewrite_rule_list* list);
// Removes every link generator rule (links matching a rule rewritten by a
// rewrite list) from crawler c's configuration and from its link generator.
// c must not be null.
void clear_link_generate_rules_nvcrawler(nvcrawler* c);
// Records a revisit rule: pages it matches are fetched again every cycle seconds (at
// least minimum); fixed keeps the cycle from adapting to changes. The rule's type
// before a start, else the prioritizer's answer (0 refused).
int32_t add_revisit_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule, uint64_t cycle, uint64_t minimum,
                                   int32_t fixed);
// Adds a revisit rule for the pages whose URL the regular expression regex
// matches: they are fetched again every cycle seconds, never sooner than
// minimum seconds; fixed non-zero keeps the cycle from adapting to changes.
// Applied at once while the crawl runs; a refusal is not returned. c and
// regex must not be null.
void add_restricted_revisit_regex_nvcrawler(nvcrawler* c, const char* regex, uint64_t cycle, uint64_t minimum,
                                            int32_t fixed);
// Adds a revisit rule for the pages whose URL the regular expression regex does
// not match: they are fetched again every cycle seconds, never sooner than
// minimum seconds; fixed non-zero keeps the cycle from adapting. A refusal
// is not returned. c and regex must not be null.
void add_excluded_revisit_regex_nvcrawler(nvcrawler* c, const char* regex, uint64_t cycle, uint64_t minimum,
                                          int32_t fixed);
// How many revisit rules crawler c's configuration holds (the bound for
// get_revisit_rule_nvcrawler's index). c must not be null.
uint64_t count_revisit_rules_nvcrawler(nvcrawler* c);
// Reads revisit rule i of crawler c: its rule string into out, its cycle and
// minimum seconds into *cycle and *minimum (each may be null); returns its
// fixed flag (non-zero: the cycle does not adapt), 0 for i beyond the rules.
int32_t get_revisit_rule_nvcrawler(nvcrawler* c, uint64_t i, d_string* out, uint64_t* cycle, uint64_t* minimum);
// A second slot counting the revisit rules recorded on crawler c so far (by
// add_revisit_rule_nvcrawler and the revisit regular-expression adders); the
// rules are numbered from 0. c must not be null.
uint64_t count_revisit_rules_2_nvcrawler(nvcrawler* c);
// A second slot reading revisit rule i (from 0) of crawler c: its text form
// into out, its cycle and minimum cycle in seconds into *cycle and *minimum
// (out, cycle and minimum may each be null). Returns the rule's fixed flag (1
// fixed, 0 adapting), and 0 with nothing written when i is not less than the
// rule count or no memory. c must not be null.
int32_t get_revisit_rule_2_nvcrawler(nvcrawler* c, uint64_t i, d_string* out, uint64_t* cycle, uint64_t* minimum);
// Adds a writer of kept pages as the writer_spec describes (a file, a socket, ...); 1, or 0 when a
// running crawl refuses it.
int32_t add_document_writer_nvcrawler(nvcrawler* c, writer_spec* spec);
// Adds a writer that hands every kept page whose URL matches regex to fn (on a crawl
// thread; it must not call back into the crawler); 1, or 0 when refused.
int32_t add_document_writer_callback_nvcrawler(nvcrawler* c, const char* regex, nvcrawler_writer_fn fn, void* user);
// Removes every writer of kept pages from crawler c's running writer (host
// callbacks included). The writers recorded in the configuration stay, so a
// later start installs them again. c must not be null.
void clear_document_writers_nvcrawler(nvcrawler* c);
// Adds a deliverer of the links found, as the writer_spec describes; 1, or 0 when refused.
int32_t add_link_deliver_nvcrawler(nvcrawler* c, writer_spec* spec);
// Removes every deliverer of found links from crawler c's running link
// deliverer. The deliverers recorded in the configuration stay, so a later
// start installs them again. c must not be null.
void clear_link_delivers_nvcrawler(nvcrawler* c);
// Adds a link extractor for the pages whose URL matches regex; 1, or 0 when refused.
int32_t add_link_extractor_nvcrawler(nvcrawler* c, const char* regex, nvcrawler_extract_fn fn, void* user);
// Adds a link extractor fn (called with user) for the pages the rule matches; 1, or 0
// when refused.
int32_t add_link_extractor_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule, nvcrawler_extract_fn fn,
                                          void* user);
// Removes every link extractor from crawler c's extractor: those the host
// added and, while the crawl runs, the configured ones its start installed (a
// later start installs the configured ones again). c must not be null.
void clear_link_extractors_nvcrawler(nvcrawler* c);
// Adds a duplicate test for the pages whose URL matches regex; 1, or 0 when refused.
int32_t add_dup_detection_nvcrawler(nvcrawler* c, const char* regex, nvcrawler_dup_fn fn, void* user);
// Adds a duplicate test fn (called with user) for the pages the rule matches; 1, or 0
// when refused.
int32_t add_dup_detection_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule, nvcrawler_dup_fn fn, void* user);
// Adds a processor that turns the pages whose URL matches regex into items; 1, or 0 when refused.
int32_t add_document_processor_nvcrawler(nvcrawler* c, const char* regex, nvcrawler_processor_fn fn, void* user);
// Adds a processor fn (called with user) that turns the pages the rule matches into
// items; 1, or 0 when refused.
int32_t add_document_processor_rule_nvcrawler(nvcrawler* c, nvcrawler_filter_rule* rule, nvcrawler_processor_fn fn,
                                              void* user);
// Removes every document processor (pages turned into items) from crawler c's
// configuration and its running pipeline. c must not be null.
void clear_document_processors_nvcrawler(nvcrawler* c);

// ---- settings (gets read the configuration; sets record and, while running, apply)
// Sets crawler c's name to a copy of name (null counts as ""), recorded in its
// configuration; a crawl without a work directory works in "work-<name>". c
// must not be null.
void set_name_nvcrawler(nvcrawler* c, const char* name);
// Copies the crawler's name into out (not null) and returns out's text ("" when
// no name is set); c not null.
const char* get_name_nvcrawler(nvcrawler* c, d_string* out);
// Sets how many fetch threads crawler c's crawl runs (1 by default); recorded
// in the configuration and read when the crawl starts. c must not be null.
void set_threads_nvcrawler(nvcrawler* c, uint64_t n);
// Returns how many fetch threads crawler c's crawl runs, as last set with set_threads_nvcrawler
// (1 by default). c must not be null.
uint64_t get_threads_nvcrawler(nvcrawler* c);
// Sets the directory of crawler c's stores, backups and log to a copy of dir
// (null counts as ""; empty: "work-<name>", or "work"), read when the crawl
// starts, which creates it. c must not be null.
void set_work_dir_nvcrawler(nvcrawler* c, const char* dir);
// Copies the directory of the crawler's stores, backups and log into out (not
// null) and returns out's text ("" when unset); c not null.
const char* get_work_dir_nvcrawler(nvcrawler* c, d_string* out);
// Sets the User-Agent text crawler c sends with each request to a copy of
// agent (null counts as ""); recorded in the configuration and applied at once
// while the crawl runs. c must not be null.
void set_user_agent_nvcrawler(nvcrawler* c, const char* agent);
// Copies the User-Agent text the crawler sends into out (not null) and returns
// out's text ("" when unset); c not null.
const char* get_user_agent_nvcrawler(nvcrawler* c, d_string* out);
// Sets the HTTP proxy crawler c fetches through to proxy ("host:port", with
// "http://" added in front when missing), stored only when a connection to it
// opens within three tries; returns 1, else 0 with the old proxy kept (logged
// "HTTP proxy server %s is unavailable" while the crawl runs). A null or empty
// text gives 0, so a proxy once set stays. c must not be null.
int32_t set_http_proxy_nvcrawler(nvcrawler* c, const char* proxy);
// Sets the HTTP proxy crawler c fetches through to proxy ("host:port", with
// "http://" added in front when missing) when a connection to it opens within
// three tries, applied at once while the crawl runs; otherwise the old proxy
// stays, logged "HTTP proxy server %s is unavailable" while running (a null
// or empty text included). Nothing is returned. c must not be null.
void set_http_proxy_void_nvcrawler(nvcrawler* c, const char* proxy);
// Copies crawler c's HTTP proxy URL into out (replacing it; "" when none is
// set) and returns out's text. c and out must not be null.
const char* get_http_proxy_nvcrawler(nvcrawler* c, d_string* out);
// Sets the seconds between two backups of crawler c's stores while its crawl
// runs (43200 by default); recorded in the configuration and used from the
// next backup on. c must not be null.
void set_backup_cycle_nvcrawler(nvcrawler* c, uint64_t seconds);
// Returns the seconds between two backups of crawler c's running crawl, as last set with
// set_backup_cycle_nvcrawler (43200, 12 hours, by default). c must not be null.
uint64_t get_backup_cycle_nvcrawler(nvcrawler* c);
// Sets the seconds a connection or a read of crawler c may wait before it
// fails (15 by default; values past 4294967295 are cut to it); applied at once
// while the crawl runs. c must not be null.
void set_net_timeout_nvcrawler(nvcrawler* c, uint64_t seconds);
// The seconds a connection or a read may wait before it fails (15 by default);
// c not null.
uint64_t get_net_timeout_nvcrawler(nvcrawler* c);
// Seconds one whole HTTP exchange may take (0: four times the net timeout;
// "transfer" of the "net-timeout" element); no slot of its own.
void set_transfer_timeout_nvcrawler(nvcrawler* c, uint64_t seconds);
// Seconds to wait before retrying a failed fetch, and how many retries (1 and 3 by default).
void set_net_retry_nvcrawler(nvcrawler* c, uint64_t wait, uint64_t retries);
// Sets the least seconds between two connections of crawler c to one site (1
// by default); recorded in the configuration and applied at once while the
// crawl runs. c must not be null.
void set_interval_nvcrawler(nvcrawler* c, uint64_t seconds);
// Returns the least number of seconds crawler c leaves between two connections to one site, as
// last set with set_interval_nvcrawler (1 by default). c must not be null.
uint64_t get_interval_nvcrawler(nvcrawler* c);
// Sets the default seconds before crawler c fetches a page again (0: pages are
// not revisited), for pages no revisit rule covers; recorded in the
// configuration and applied at once while the crawl runs. c must not be null.
void set_revisit_cycle_nvcrawler(nvcrawler* c, uint64_t seconds);
// The default seconds before a page is fetched again (0: pages are not
// revisited); c not null.
uint64_t get_revisit_cycle_nvcrawler(nvcrawler* c);
// With on non-zero crawler c's HTTP client follows redirects itself; with 0
// the crawl queues each redirect's target as a new link. Recorded in the
// configuration and applied at once while running. c must not be null.
void set_auto_redirect_nvcrawler(nvcrawler* c, int32_t on);
// Not 0 when the HTTP client follows redirects itself; 0 when the crawl queues
// redirect targets as links. c not null.
int32_t get_auto_redirect_nvcrawler(nvcrawler* c);
// With on non-zero crawler c fetches each site's robots.txt and obeys its
// rules; 0 ignores them. Recorded in the configuration and read for each URL,
// so it applies at once. c must not be null.
void set_comply_robots_nvcrawler(nvcrawler* c, int32_t on);
// Returns not 0 when crawler c fetches each site's robots rules and skips the URLs they forbid,
// 0 when it ignores them (the default for a new crawler), as last set with
// set_comply_robots_nvcrawler. c must not be null.
int32_t get_comply_robots_nvcrawler(nvcrawler* c);
// With on non-zero crawler c also looks for links inside scripts of the pages
// it fetches; 0 does not. Recorded in the configuration and read when the
// crawl starts. c must not be null.
void set_parse_javascript_nvcrawler(nvcrawler* c, int32_t on);
// Returns not 0 when crawler c also looks for links in the scripts of the pages it fetches, 0
// when it does not (the default), as last set with set_parse_javascript_nvcrawler. c must not
// be null.
int32_t get_parse_javascript_nvcrawler(nvcrawler* c);
// With on non-zero crawler c crawls incrementally: pages fetched again are
// checked for changes and revisited by their cycles; 0 turns that off.
// Recorded in the configuration. c must not be null.
void set_incremental_nvcrawler(nvcrawler* c, int32_t on);
// Not 0 when the crawl is incremental: pages fetched again are checked for
// changes and revisited by their cycles; c not null.
int32_t get_incremental_nvcrawler(nvcrawler* c);
// With on non-zero crawler c keeps (writes) pages that its duplicate test finds
// again; 0 drops them. Recorded in the configuration and read for each page,
// so it applies at once. c must not be null.
void set_keep_duplicates_nvcrawler(nvcrawler* c, int32_t on);
// Non-zero when crawler c keeps pages its duplicate test finds again, 0 when
// it drops them (read from the configuration). c must not be null.
int32_t get_keep_duplicates_nvcrawler(nvcrawler* c);
// Sets the deepest link level crawler c follows from a seed (0: no limit but
// the seeds' own depths); read for each page, so it applies at once. c must
// not be null.
void set_max_depth_nvcrawler(nvcrawler* c, uint64_t depth);
// Returns the deepest link level crawler c follows from a seed page, as last set with
// set_max_depth_nvcrawler; 0 (the default) means no limit other than the seeds' own depths. c
// must not be null.
uint64_t get_max_depth_nvcrawler(nvcrawler* c);
// With on non-zero crawler c's crawl does not stop once its URL queue is empty
// but waits for pages to revisit; 0 (the default) ends the crawl then.
// Recorded in the configuration. c must not be null.
void set_forever_nvcrawler(nvcrawler* c, uint64_t on);
// Not 0 when the crawl does not stop once its queue is empty but waits for
// revisits; c not null.
uint64_t get_forever_nvcrawler(nvcrawler* c);
// Sets the largest response body crawler c fetches, in bytes (10485760 by
// default); recorded in the configuration and applied at once while the
// crawl runs. c must not be null.
void set_max_file_length_nvcrawler(nvcrawler* c, uint64_t bytes);
// Returns the largest body, in bytes, crawler c fetches, as last set with
// set_max_file_length_nvcrawler (10485760, 10 MiB, by default). c must not be null.
uint64_t get_max_file_length_nvcrawler(nvcrawler* c);
// Sets how many pages crawler c fetches before its crawl stops (0: no limit),
// keeping the megabyte quota; recorded in the configuration. c must not be
// null.
void set_quota_files_nvcrawler(nvcrawler* c, uint64_t files);
// Returns the number of pages after which crawler c's crawl stops, as last set with
// set_quota_files_nvcrawler (0, the default: no limit). c must not be null.
uint64_t get_quota_files_nvcrawler(nvcrawler* c);
// Sets how many megabytes crawler c fetches before its crawl stops (0: no
// limit), keeping the page quota; recorded in the configuration. c must not be
// null.
void set_quota_mbytes_nvcrawler(nvcrawler* c, uint64_t mbytes);
// The number of megabytes fetched after which the crawl stops (0: no limit); c
// not null.
uint64_t get_quota_mbytes_nvcrawler(nvcrawler* c);
// Sets how many pages crawler c fetches from host at most (0: no limit; host
// matched without regard to case); recorded in the configuration and applied
// at once to a running crawl's site store. c must not be null.
void set_site_files_quota_nvcrawler(nvcrawler* c, const char* host, uint64_t files);
// The most pages the crawl fetches from host (matched without regard to case;
// null counts as ""); 0 for no limit or a host without a quota. c not null.
uint64_t get_site_files_quota_nvcrawler(nvcrawler* c, const char* host);
// Sets how many megabytes crawler c fetches from host at most (0: no limit;
// host matched without regard to case); recorded in the configuration and
// applied at once to a running crawl's site store. c must not be null.
void set_site_mbytes_quota_nvcrawler(nvcrawler* c, const char* host, uint64_t mbytes);
// The most megabytes the crawl fetches from host (matched without regard to
// case; null counts as ""); 0 for no limit or a host without a quota. c not
// null.
uint64_t get_site_mbytes_quota_nvcrawler(nvcrawler* c, const char* host);
// Adds a user and password crawler c answers a site's authorization request
// with (recorded in the configuration, and given to the running crawl at
// once); 1, or 0 when memory is short. c must not be null.
int32_t add_credential_nvcrawler(nvcrawler* c, const char* site, const char* user, const char* password);
// How many site credentials (site, user, password) crawler c holds (the bound
// for get_credential_nvcrawler's index). c must not be null.
uint64_t count_credentials_nvcrawler(nvcrawler* c);
// Site, user and password of entry i into the three strings (each may be null);
// 1, 0 beyond the list.
int32_t get_credential_nvcrawler(nvcrawler* c, uint64_t i, d_string* site, d_string* user, d_string* password);
// A cookie sent to the domain and path until its expiration (seconds since 1970); 1, or 0
// when memory is short.
int32_t add_cookie_nvcrawler(nvcrawler* c, const char* domain, const char* path, uint64_t expiration,
                             const char* name, const char* value);
// The cookies file read at the start (and reloaded); while running, the number of cookies
// read now.
uint64_t set_cookies_file_nvcrawler(nvcrawler* c, const char* path);
// Sets the seconds between two reloads of crawler c's cookies file by its
// administration service (0: never), read when that service starts. c must
// not be null.
void set_cookies_reload_nvcrawler(nvcrawler* c, uint64_t seconds);
// Returns the seconds between two reloads of crawler c's cookies file by its administration
// service, as last set with set_cookies_reload_nvcrawler (0, the default: never reloaded). c
// must not be null.
uint64_t get_cookies_reload_nvcrawler(nvcrawler* c);
// Adds ext to the URL extensions allowed (when any is given, only URLs with
// one of them are followed), applied at once to a running crawl; c not null.
void add_restricted_extension_nvcrawler(nvcrawler* c, const char* ext);
// The number of URL extensions allowed (when any is given, only those are
// followed) the crawler holds (the bound for
// get_restricted_extension_nvcrawler's index); c not null.
uint64_t count_restricted_extensions_nvcrawler(nvcrawler* c);
// Copies entry i of the URL extensions allowed (when any is given, only those
// are followed) into out (not null) and returns out's text, "" when i is not
// less than their count; c not null.
const char* get_restricted_extension_nvcrawler(nvcrawler* c, uint64_t i, d_string* out);
// Adds ext to the URL extensions refused, applied at once to a running crawl;
// c not null.
void add_excluded_extension_nvcrawler(nvcrawler* c, const char* ext);
// The number of URL extensions refused the crawler holds (the bound for
// get_excluded_extension_nvcrawler's index); c not null.
uint64_t count_excluded_extensions_nvcrawler(nvcrawler* c);
// Copies entry i of the URL extensions refused into out (not null) and returns
// out's text, "" when i is not less than their count; c not null.
const char* get_excluded_extension_nvcrawler(nvcrawler* c, uint64_t i, d_string* out);
// Adds regex to the regular expressions a followed URL must match, applied at
// once to a running crawl; c not null.
void add_restricted_regex_nvcrawler(nvcrawler* c, const char* regex);
// How many regular expressions a followed URL must match the crawler
// holds (the bound for get_restricted_regex_nvcrawler's index); c not null.
uint64_t count_restricted_regexes_nvcrawler(nvcrawler* c);
// Copies entry i of the regular expressions a followed URL must match into out
// (not null) and returns out's text, "" when i is not less than their count; c
// not null.
const char* get_restricted_regex_nvcrawler(nvcrawler* c, uint64_t i, d_string* out);
// Adds regex to the regular expressions a followed URL must not match, applied
// at once to a running crawl; c not null.
void add_excluded_regex_nvcrawler(nvcrawler* c, const char* regex);
// How many regular expressions a followed URL must not match the crawler
// holds (the bound for get_excluded_regex_nvcrawler's index); c not null.
uint64_t count_excluded_regexes_nvcrawler(nvcrawler* c);
// Copies entry i of the regular expressions a followed URL must not match into
// out (not null) and returns out's text, "" when i is not less than their
// count; c not null.
const char* get_excluded_regex_nvcrawler(nvcrawler* c, uint64_t i, d_string* out);
// Adds type to the MIME types of the pages crawler c keeps (once any is given,
// only pages of those types are kept); recorded in the configuration and
// applied at once while running. 1, or 0 when the running filter refuses it.
int32_t add_restricted_mimetype_nvcrawler(nvcrawler* c, const char* type);
// Adds type to the MIME types of the pages crawler c does not keep; recorded in
// the configuration and applied at once while running. Returns 1, or 0 when
// the running filter refuses it. c and type must not be null.
int32_t add_excluded_mimetype_nvcrawler(nvcrawler* c, const char* type);
// Removes every MIME type of kept pages and of refused pages from crawler c's
// configuration and its MIME filter, so pages of any type are kept. c must not
// be null.
void clear_mimetypes_nvcrawler(nvcrawler* c);

// ---- the crawl run (crawl_run.cpp)
void* main_thread_nvcrawler(void* crawler);
void* fetch_thread_nvcrawler(void* crawler);
int32_t process_page_nvcrawler(nvcrawler* c, nvlink* work, nvdoc* page, request_http* req, response_http* resp,
                               scratch_pool* sp);
int32_t add_seed_nvcrawler(nvcrawler* c, int64_t seed, const char* url, int32_t force);
int32_t add_url_nvcrawler(nvcrawler* c, nvlink* link, scratch_pool* sp);
// 1 when the link's (normalized) URL is allowed by the robots rules of its
// origin, whose robots.txt is fetched the first time the origin is met; 0
// while that robots.txt cannot be reached (asked again after the net-retry wait).
int32_t check_robots_nvcrawler(nvcrawler* c, nvlink* link, scratch_pool* sp);
// "http://host:port" or "https://host:port" of u (the port always written):
// the origin a robots.txt speaks for. Into out; its text.
const char* robots_origin_nvcrawler(d_string* out, url_http* u);
int32_t enqueue_url_nvcrawler(nvcrawler* c, nvlink* link, int32_t front, scratch_pool* sp);
uint64_t next_site_slot_nvcrawler(nvcrawler* c, url_http* url);
void set_run_state_nvcrawler(nvcrawler* c, int32_t state);
// Seconds since the crawl's epoch, and back.
uint64_t to_crawl_time_nvcrawler(nvcrawler* c, uint64_t t);
uint64_t from_crawl_time_nvcrawler(nvcrawler* c, uint64_t key);
// The general quota test under the write lock held by the caller: 1 when filled
// (INFO logged, stop flag set).
int32_t general_quota_filled_locked_nvcrawler(nvcrawler* c);
// The link's URL text without user name and password, for log lines.
const char* loggable_url_nvcrawler(d_string* out, const char* url);

// ---- installation (install.cpp)
int32_t install_nvcrawler(nvcrawler* c, int32_t mode);
int32_t get_urldb_work_dir_nvcrawler(nvcrawler* c, d_string* out, const char* work_dir);
int32_t get_sitedb_work_dir_nvcrawler(nvcrawler* c, d_string* out, const char* work_dir);
int32_t get_url_queue_work_dir_nvcrawler(nvcrawler* c, d_string* out, const char* work_dir);
int32_t get_dup_detector_work_dir_nvcrawler(nvcrawler* c, d_string* out, const char* work_dir);
// The path resolved against the current directory into out; null when it cannot be.
const char* resolve_path_nvcrawler(d_string* out, const char* path);
// Reads a cookies file into the HTTP client's jar; the number of cookies added.
uint64_t load_cookies_nvcrawler(nvcrawler* c, const char* path);
